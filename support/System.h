#pragma once
#include <QString>
#include <cstdint>

// The program's version, "major.minor.release.build".
QString GetProgramVersion();

// Reads a number whose decimal separator may be '.' or ',': the last of the two
// in the text is the decimal separator and every other one is dropped as a
// thousands separator ("1,234.5" and "1.234,5" give 1234.5; "1,234" gives
// 1.234). The same under every locale. Raises std::invalid_argument on text
// that is not a number.
double StrToFloatAnySeparator(const QString& text);

// Total physical memory in gigabytes (bytes / 2^30).
double GetPhysicalMemoryGB();
// Bytes of physical memory available to new work (MemAvailable of
// /proc/meminfo; the free memory of sysinfo where that line is missing).
std::int64_t GetAvailablePhysicalMemory();
// Makes GetAvailablePhysicalMemory answer the given bytes (tests); a
// negative value returns to the system's figure.
void SetAvailablePhysicalMemoryOverride(std::int64_t bytes);
// True when the running system is a 64-bit x86 one.
bool IsX64OperatingSystem();

// Key states as the application last saw them. Ctrl and Shift come from the
// window system; other keys (Qt::Key codes) are tracked from the key events
// the application receives.
bool IsControlKeyDown();
bool IsShiftKeyDown();
bool IsKeyDown(int key);
// Starts watching the application's key events for IsKeyDown (called once at
// start-up; IsKeyDown starts it too).
void TrackKeyStates();
