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

void ReadLevelAttributes(const TJsonValue& node, TLevelAttributes a)
{
  JsonReadString(node, a.fName, "Name", QString());
  JsonReadString(node, a.fID, "Unique ID", QString());
  JsonReadColor(node, a.fColor, "Color");
  JsonReadColor(node, a.fTextColor, "Text Color");
  JsonReadInteger(node, a.fLabelInPart, "Label In Part");
}
