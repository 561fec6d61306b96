#pragma once
#include <QString>
#include <cstdint>
#include <tuple>

#include "support/Colors.h"

class TBinaryReader;
class TBinaryWriter;

// The legacy record of the district labels and of the account labels: a
// version, the settings below in this order, the number of lines and the
// line records.
// FontName, FontColor, ShowLabelsAt, MaxSizeOfLabel, MinSizeOfLabel,
// MaxLabelAt, Visible.
using TLabelRecordSettings = std::tuple<QString, TColor, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool>;

// A line record: version 1, Color, Caption, Index and the line's type as an
// int32.
struct TLabelLineRecord {
  TColor fColor = 0;
  QString fCaption;
  std::int32_t fIndex = 0;
  std::int32_t fType = 0;
};

// Writes the version, the settings and the count; the caller writes the
// lines.
void PutLabelRecord(TBinaryWriter& stream, const TLabelRecordSettings& settings, std::int32_t count);
// Reads the version (ignored) and the settings; the count of lines that
// follow, checked against the bytes left. `subject` names the record in
// errors ("district label").
TLabelRecordSettings GetLabelRecord(TBinaryReader& stream, const char* subject, std::int32_t& count);

void PutLabelLine(TBinaryWriter& stream, const TLabelLineRecord& line);
TLabelLineRecord GetLabelLine(TBinaryReader& stream, const char* subject);
