#pragma once
// The legacy binary project file: its header and the body of records.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TProject;

// The format number written; readers take those below 9.
constexpr std::int32_t kLegacyProjectFormat = 8;

// The title that opens the file: the program and its maker with the year.
QString LegacyProjectTitle();
// The whole file: title, format, the geography's country, description,
// shape-type ID and version, an empty reserved string, then one zlib stream
// (default level) of the alignment, static layer list and view list records.
QByteArray LegacyProjectImage(const TProject& project);
