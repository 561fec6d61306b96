#pragma once
#include <functional>

class QMimeData;

// Puts the data on the desktop clipboard, which takes it, and checks that the
// clipboard holds every format of it afterwards; false when it refused (held
// by another program). Needs a QGuiApplication.
bool PutOnClipboard(QMimeData* data);

// Replaces the clipboard (tests): the function takes the data and answers
// whether it was accepted. An empty function restores the desktop's.
void SetClipboardWriter(std::function<bool(QMimeData*)> writer);
