#pragma once
#include <QByteArray>

// The file form of the recent-files list and the repository files: the text
// of an indented TJsonWriter re-indented to four spaces a level, CR LF line
// ends, preceded by the UTF-8 byte-order mark.
QByteArray IndentedJsonFileText(const QByteArray& prettyText);
