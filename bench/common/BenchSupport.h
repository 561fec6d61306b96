#pragma once
// What every benchmark executable shares: the data folders of this checkout,
// the offscreen GUI application, and the run itself inside a scratch folder
// that holds the data root and the temporary files and is removed at the end.

#include <QString>
#include <functional>

// A file of the shared national data: $TERIVANE_SHARED_DATA, else the
// "shared/data" folder beside this checkout.
QString SharedData(const QString& relative);

// A checked-in fixture (tests/data).
QString FixtureData(const QString& relative);

// The process's peak resident memory so far, in megabytes: since the start,
// or since the last ResetPeakRss.
double PeakRssMB();

// Starts the peak of PeakRssMB again from the memory resident now, so a
// benchmark's peak is its own and not an earlier one's of the same process.
void ResetPeakRss();

// Turns the first-run wizard and the welcome dialog off in the preferences of
// the current data root: a window started on it opens on the default project,
// where those modal dialogs would wait for a user.
void TurnOffStartDialogs();

// The offscreen GUI application that fonts and pictures need, made once and
// destroyed when the benchmarks have run (before static objects go).
void EnsureApplication();

// Runs release() once the benchmarks have run, before the application is
// destroyed and the scratch folder removed: for objects kept across
// benchmarks that hold windows, fonts or pictures.
void AtBenchmarksEnd(std::function<void()> release);

// Runs the benchmarks the arguments select with the data root, the Qt and
// XDG data and settings locations and the temporary folder (TMPDIR) in one
// scratch folder (its start dialogs off), then releases what AtBenchmarksEnd
// registered, waits for the parallel loops' worker threads to end, destroys
// the application of EnsureApplication and removes the scratch folder.
// Returns the process's exit code.
int RunBenchmarks(int argc, char** argv);
