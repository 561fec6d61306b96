#pragma once

// The seeded hashes of the Qt library (QString, QByteArray and raw-bytes keys
// of QHash and QSet) run 256-bit AES instructions on processors that have
// them and return with the upper halves of the vector registers dirty. Every
// plain SSE instruction after that waits on them, in that thread, until they
// are cleared: the maths library (sinh, atan, nearbyint) then runs about ten
// times slower. The linker sends every call of those hashes in this program
// through a wrapper (--wrap, see support/CMakeLists.txt) that clears the
// upper halves after the hash, so no later loop depends on a call of its own.

// Clears the upper halves of the vector registers where the processor has
// them. Safe at a call boundary: no vector register carries a value across it.
void ClearUpperVectorState() noexcept;

// Whether the upper halves of the vector registers are in use now: the
// processor's XINUSE flag of that state. Returns false where the processor
// does not report it (see UpperVectorStateVisible).
bool UpperVectorStateDirty() noexcept;

// Whether the processor reports the state UpperVectorStateDirty reads.
bool UpperVectorStateVisible() noexcept;
