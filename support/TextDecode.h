#pragma once
#include <QByteArray>
#include <QString>

// Reads a text file of the user's: by its byte-order mark, else as UTF-8 when
// valid, else as Windows-1252.
QString DecodeUserText(const QByteArray& bytes);

// Why decoded text is no text file: the line and code of its first control
// character other than tab, line and page breaks and a DOS end-of-file mark
// (binary data); empty for text.
QString TextDamage(const QString& text);

// A text file the program reads on its own (a link file, a name list):
// false for a missing file; one that cannot be opened or holds binary data
// is reported once (ReportDamagedFile) and gives false, so the caller goes
// on without it.
bool ReadInstalledText(const QString& fileName, QString& text);
