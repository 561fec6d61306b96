#pragma once
#include <QString>

// The data root of the running tests, filled once with the default
// geography and the shared files (the install step of run.sh).
QString InstalledDataRoot();
