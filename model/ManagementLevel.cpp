/*
 * Holds the rules that districts and regions share: full name, label colour, toggle state and two
 * JSON forms of their attributes. The plain form writes into an object the caller has opened and
 * stores colours as integers; the basic form opens and closes its own object and stores them as
 * RGB. Nothing here keeps state, and the member names of each writer must match those of its
 * reader.
 */
#include "model/ManagementLevel.h"

#include "support/JsonHelpers.h"

TColor TextColorForFill(TColor fill)
{
  return IsDarkColor(fill) ? LightenColor(fill, 0.7) : DarkenColor(fill, 0.7);
}

QString LevelFullName(const QString& name, const QString& id)
{
  if (name == id || name.trimmed().isEmpty())
    return id;
  return name + QStringLiteral(" (") + id + QLatin1Char(')');
}

std::int32_t LevelStoredColor(TColor c)
{
  return std::int32_t(IsSystemColor(c) ? ResolveColor(c) : c);
}

void WriteLevelAttributes(TJsonWriter& writer, const QString& name, const QString& id, TColor color, TColor textColor,
                          std::int32_t labelInPart)
{
  JsonWriteString(writer, name, "Name");
  JsonWriteString(writer, id, "Unique ID");
  JsonWriteInteger(writer, LevelStoredColor(color), "Color");
  JsonWriteInteger(writer, LevelStoredColor(textColor), "Text Color");
  JsonWriteInteger(writer, labelInPart, "Label In Part");
}

// The struct is passed by value but its members are references, so each read lands in the caller's
// own fields.
void ReadLevelAttributes(const TJsonValue& node, TLevelAttributes a)
{
  JsonReadString(node, a.fName, "Name", QString());
  JsonReadString(node, a.fID, "Unique ID", QString());
  JsonReadColor(node, a.fColor, "Color");
  JsonReadColor(node, a.fTextColor, "Text Color");
  JsonReadInteger(node, a.fLabelInPart, "Label In Part");
}

TManagementLevelToggleState ToggleStateOfFlags(std::int32_t count, std::int32_t withFlag)
{
  // Tested before the comparison with count, so that 0 of 0 gives none and not all.
  if (withFlag == 0)
    return mltNone;
  return withFlag == count ? mltAll : mltSome;
}

TManagementLevelToggleState CombineToggleStates(std::int32_t counted, std::int32_t all, std::int32_t some)
{
  if (some > 0)
    return mltSome;
  if (all == 0)
    return mltNone;
  // Reached only when no member is in the some state: 2 of 3 gives mltSome, 3 of 3 gives mltAll.
  return all == counted ? mltAll : mltSome;
}

void WriteBasicLevelAttributes(TJsonWriter& writer, const QString& name, const QString& id, TColor color,
                               TColor textColor, std::int32_t labelInPart)
{
  writer.StartObject();
  JsonWriteString(writer, name, "Name");
  JsonWriteString(writer, id, "Unique ID");
  JsonWriteRGB(writer, color, "Color");
  JsonWriteRGB(writer, textColor, "Text Color");
  JsonWriteInteger(writer, labelInPart, "Label In Part");
  writer.EndObject();
}

TBasicLevelAttributes ReadBasicLevelAttributes(const TJsonValue& node, std::int32_t labelInPart)
{
  TBasicLevelAttributes a;
  JsonReadString(node, a.fName, "Name", QString());
  JsonReadString(node, a.fID, "Unique ID", QString());
  JsonReadRGB(node, a.fColor, "Color", clBlack);
  JsonReadRGB(node, a.fTextColor, "Text Color", clBlack);
  a.fLabelInPart = labelInPart;
  JsonReadInteger(node, a.fLabelInPart, "Label In Part");
  return a;
}
