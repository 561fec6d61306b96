#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <functional>
#include <vector>

// The file form of the recent-files list and the repository files: the text
// of an indented TJsonWriter re-indented to four spaces a level, CR LF line
// ends, preceded by the UTF-8 byte-order mark.
QByteArray IndentedJsonFileText(const QByteArray& prettyText);
// The same of a text given as pieces that follow each other, re-indented in
// parallel; with endLine, the last line too ends with CR LF.
QByteArray IndentedJsonFileText(const std::vector<QByteArrayView>& prettyPieces, bool endLine);

class TJsonWriter;

// The file form (last line ended too) of an indented document whose last
// container, begun by `open`, holds `count` items (elements, or members with
// their keys) written by `item`, and which `close` ends; `close` writes only
// the ends of what `open` began. The items are written in parallel blocks, each
// by a writer begun by `open`, and the text is the one a single writer gives.
QByteArray IndentedJsonFileText(const std::function<void(TJsonWriter&)>& open, std::size_t count,
                                const std::function<void(TJsonWriter&, std::size_t)>& item,
                                const std::function<void(TJsonWriter&)>& close);
