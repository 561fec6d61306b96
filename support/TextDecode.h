#pragma once
#include <QByteArray>
#include <QString>

// Reads a text file of the user's: by its byte-order mark, else as UTF-8 when
// valid, else as Windows-1252.
QString DecodeUserText(const QByteArray& bytes);
