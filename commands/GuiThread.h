#pragma once

// Whether the caller runs on the thread of the application object (true
// when there is none yet).
bool OnGuiThread();

// Every change to the document runs on the GUI thread: debug builds stop
// with a fatal message when a change comes from another thread.
#ifndef QT_NO_DEBUG
void AssertGuiThread(const char* where);
#else
inline void AssertGuiThread(const char*) {}
#endif
