#pragma once
#include <QString>
#include <cstdint>
#include <vector>

class TAlignmentZipcodes;
class TZipcode;

// One line of a zip-code link file ("kind|ID1|ID2|minutes") whose two IDs
// name units of the set: "+" links them, "-" parts them.
struct TLinkLine {
  QString fKind;
  TZipcode* fZip1 = nullptr;
  TZipcode* fZip2 = nullptr;
  std::int32_t fMinutes = 0;  // 0 when missing or not a whole number
};

// The lines of a link file with at least three fields whose units both exist
// (IDs tested trimmed, looked up as written), in file order. The file is
// decoded by its byte-order mark, else as UTF-8 when valid, else as
// Windows-1252; a missing file gives none, and so does one that holds binary
// data, reported once.
std::vector<TLinkLine> ReadLinkLines(const TAlignmentZipcodes& zips, const QString& fileName);
