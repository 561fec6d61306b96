#pragma once
#include <QByteArray>
#include <QString>

class TScriptedPrompts;

// The error prompts whose text names the file.
int ErrorsNaming(const TScriptedPrompts& prompts, const QString& fileName);
// Text as a UTF-16LE ini file with its byte-order mark, lines ended by CR LF.
QByteArray Utf16IniBytes(const QString& text);
// Bytes of no text format: many byte values, NUL first.
QByteArray BinaryGarbage();
// What stands at a path, to compare before and after: a link's target, a
// folder's entries, a file's bytes; empty for nothing.
QByteArray PlaceState(const QString& path);
