#pragma once
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// A zip archive built in memory, each entry deflated under its name (UTF-8);
// raises std::runtime_error when the archive cannot be made.
QByteArray ZipInMemory(const std::vector<std::pair<QString, QByteArray>>& entries);
