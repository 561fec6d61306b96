#pragma once
#include <QtGlobal>

// Asks the kernel to back a large buffer that is about to be filled (JSON
// text, its UTF-16 form, file contents) with huge pages: such buffers are
// touched once from end to end, and huge pages take far fewer page faults.
// Only the whole 2 MB pages inside the buffer are advised; small buffers and
// other systems are left as they are. Changes no byte of the buffer.
void AdviseHugePages(void* data, qsizetype bytes);
