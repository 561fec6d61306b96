#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// The notice written first in every project file; the file check wants the
// maker's and the product's names in it.
QString ProjectCopyrightNotice();

// True when the file name's extension, in lower case, is ".terivane": the
// compressed form. Any other name is the plain JSON form.
bool IsCompressedProjectFileName(const QString& fileName);

// The file bytes of a project for its unindented UTF-8 JSON text: one zlib
// stream (fastest level) of the text as a binary string, or the UTF-8 text
// after a byte-order mark.
QByteArray ProjectFileBytes(const QByteArray& jsonText, bool compressed);

// One zlib stream (RFC 1950) of the bytes at the zlib level (0 to 9 or
// Z_DEFAULT_COMPRESSION), deflated in parallel pieces of 4 MiB, each ended by
// a sync flush, joined with their combined checksum.
QByteArray DeflateInPieces(const QByteArray& data, int level);

// Writes the bytes to the open temporary file; the default writes them at
// once. A writer that throws or returns false abandons the save.
using TProjectFileWriter = std::function<bool(QIODevice& device, const QByteArray& bytes)>;

// Writes the project file in the form its extension picks, through a
// temporary file renamed over the old one: a failure leaves an existing file
// as it was. Raises "Error Saving File" for the compressed form and
// "Cannot write <file>: <reason>" for the plain form.
void SaveProjectFile(const QString& fileName, const QByteArray& jsonText, const TProjectFileWriter& writer = {});

// The text of a compressed project file written in independent pieces of
// 4 MiB of its binary string (each deflated alone and ended by a sync flush,
// as ProjectFileBytes writes them), inflated piece by piece in parallel.
// False, with nothing to keep, for any other layout or damage: the stream is
// then inflated in one pass.
bool InflateProjectPieces(const QByteArray& packed, QString& text);

// The first bytes, at most `bytes`, of the UTF-8 text LoadProjectFileText
// gives, read from the file's start only; empty when that cannot be read.
// The last character may be cut.
QByteArray LoadProjectFileTextStart(const QString& fileName, qsizetype bytes);

// The JSON text of a project file as UTF-8, the form chosen by the extension.
// A compressed file that cannot be read or inflated, or whose content is not
// one binary string, raises "Error Loading File"; a text file that cannot be
// read raises "Cannot read <file>: <reason>". The text of a plain file is
// decoded by its byte-order mark (UTF-8 without one).
QByteArray LoadProjectFileText(const QString& fileName);
