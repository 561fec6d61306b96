#pragma once
// Declares at namespace scope a name that LocalA.cpp defines for its own.
int Scale(long value);
