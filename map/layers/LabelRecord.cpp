/*
 * Writes and reads label records as plain fields in a fixed order, with nothing in the stream to
 * tell one field from the next. Each Put function and its Get counterpart must therefore change
 * together. A header ends with the line count, and the caller then handles that many lines one by
 * one on the same stream.
 */
#include "map/layers/LabelRecord.h"

#include <string>

#include "support/Streams.h"

namespace {

// A line record holds at least its four integers and the caption's count.
constexpr std::size_t kLineBytes = 5 * sizeof(std::int32_t);

// Joins the two words into the name of the value being read: "district label" and "zoom" give
// "district label zoom".
std::int32_t ReadNamed(TBinaryReader& stream, const char* subject, const char* what)
{
  return stream.ReadInt32((std::string(subject) + ' ' + what).c_str());
}

}  // namespace

void PutLabelRecord(TBinaryWriter& stream, const TLabelRecordSettings& settings, std::int32_t count)
{
  // The names bind by position and four neighbours share one integer type, so swapping two of them
  // would still compile and silently exchange their values.
  const auto& [fontName, fontColor, showLabelAt, maxSize, minSize, maxLabelAt, visible] = settings;
  stream.WriteInt32(1);
  StreamWriteString(stream, fontName);
  stream.WriteInt32(std::int32_t(fontColor));
  stream.WriteInt32(showLabelAt);
  stream.WriteInt32(maxSize);
  stream.WriteInt32(minSize);
  stream.WriteInt32(maxLabelAt);
  stream.WriteBool(visible);
  stream.WriteInt32(count);
}

TLabelRecordSettings GetLabelRecord(TBinaryReader& stream, const char* subject, std::int32_t& count)
{
  TLabelRecordSettings settings;
  // The names refer into settings, so assigning to them fills the tuple that is returned.
  auto& [fontName, fontColor, showLabelAt, maxSize, minSize, maxLabelAt, visible] = settings;
  ReadNamed(stream, subject, "version");
  fontName = StreamReadString(stream);
  fontColor = TColor(ReadNamed(stream, subject, "font colour"));
  showLabelAt = ReadNamed(stream, subject, "zoom");
  maxSize = ReadNamed(stream, subject, "largest size");
  minSize = ReadNamed(stream, subject, "smallest size");
  maxLabelAt = ReadNamed(stream, subject, "largest zoom");
  visible = stream.ReadBool((std::string(subject) + " visibility").c_str());
  // A line takes at least 20 bytes, so 100 bytes left can hold no more than 5 lines.
  count = stream.ReadCount((std::string(subject) + " lines").c_str(), kLineBytes);
  return settings;
}

void PutLabelLine(TBinaryWriter& stream, const TLabelLineRecord& line)
{
  stream.WriteInt32(1);
  stream.WriteInt32(std::int32_t(line.fColor));
  StreamWriteString(stream, line.fCaption);
  stream.WriteInt32(line.fIndex);
  stream.WriteInt32(line.fType);
}

TLabelLineRecord GetLabelLine(TBinaryReader& stream, const char* subject)
{
  TLabelLineRecord line;
  ReadNamed(stream, subject, "line version");
  line.fColor = TColor(ReadNamed(stream, subject, "line colour"));
  line.fCaption = StreamReadString(stream);
  line.fIndex = ReadNamed(stream, subject, "line index");
  line.fType = ReadNamed(stream, subject, "line type");
  return line;
}
