/*
 * Changes, saves and loads one level's centre settings, and turns the centre enums into text and
 * back. The criteria setters and ConfigureData report a change through ChangeCriteria, whereas
 * ReadProperties stores into the fields directly, so loading notifies nobody. Enum values travel
 * through the JSON as names, and writing and reading share the same two name tables.
 */
#include "model/GeoCenter.h"

#include <algorithm>

#include "support/JsonHelpers.h"

namespace {

// Indexed by the enum value, so the order must follow TCenterType. Saved settings hold these
// texts: after a renaming, older settings no longer match and get the default type.
const char* const kCenterTypeNames[kCenterTypeCount] = {"ctZipCentroids", "ctAccountCentroid", "ctArea",
                                                        "ctPeople",       "ctData",            "ctTerritories",
                                                        "ctDistricts"};
const char* const kCenterShapeNames[kCenterShapeCount] = {"csStar", "csCircle", "csSquare", "csDiamond"};

// Exact, case-sensitive search in which the position becomes the enum value: "ctArea" is found at
// 2 and gives ctArea. Without a match the value stays untouched, and the caller chooses the
// fallback.
template <class E, int N> bool FromName(const QString& name, const char* const (&names)[N], E& value)
{
  for (int i = 0; i < N; ++i)
    if (name == QLatin1String(names[i])) {
      value = E(i);
      return true;
    }
  return false;
}

}  // namespace

QString CenterTypeName(TCenterType type)
{
  // The range test keeps a value cast from a stray number from reading past the table; it gives a
  // null string instead.
  return int(type) < kCenterTypeCount ? QString::fromLatin1(kCenterTypeNames[type]) : QString();
}

QString CenterShapeName(TCenterShape shape)
{
  return int(shape) < kCenterShapeCount ? QString::fromLatin1(kCenterShapeNames[shape]) : QString();
}

bool CenterTypeFromName(const QString& name, TCenterType& type) { return FromName(name, kCenterTypeNames, type); }

bool CenterShapeFromName(const QString& name, TCenterShape& shape) { return FromName(name, kCenterShapeNames, shape); }

void TGeoCenter::ChangeCriteria()
{
  // Calling an empty std::function throws std::bad_function_call, so settings without a handler
  // must skip the call.
  if (fOnChangeCriteria)
    fOnChangeCriteria(*this);
}

void TGeoCenter::SetCenterType(TCenterType v)
{
  if (v == fCenterType)
    return;
  fCenterType = v;
  ChangeCriteria();
}

void TGeoCenter::SetCenterIndex(std::int32_t v)
{
  if (v == fIndex)
    return;
  fIndex = v;
  ChangeCriteria();
}

void TGeoCenter::SetLargestContiguousArea(bool v)
{
  if (v == fLargestContiguousArea)
    return;
  fLargestContiguousArea = v;
  ChangeCriteria();
}

void TGeoCenter::ConfigureData(const TDataDefinitionArray& xDataConfiguration)
{
  if (fCenterType != ctData)
    return;
  // Position in the array is the new column, the element its old index. With fIndex 2 and {0, 2,
  // -1} the match is at 1, so the index becomes 1.
  const auto it = std::find(xDataConfiguration.begin(), xDataConfiguration.end(), fIndex);
  // The sign test matters because -1 marks an added column: an unset index of -1 would otherwise
  // match it.
  if (fIndex >= 0 && it != xDataConfiguration.end()) {
    fIndex = std::int32_t(it - xDataConfiguration.begin());
  } else {
    // Both fields are assigned directly, not through the setters, so that the handler runs once
    // and sees a consistent pair.
    fIndex = -1;
    fCenterType = ctZipCentroids;
  }
  ChangeCriteria();
}

void TGeoCenter::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, CenterTypeName(fCenterType), "Center Type");
  JsonWriteString(writer, CenterShapeName(fCenterShape), "Center Shape");
  JsonWriteInteger(writer, fIndex, "Center Index");
  JsonWriteBoolean(writer, fLargestContiguousArea, "Largest Contiguous Area");
  JsonWriteInteger(writer, fVisibleAt, "Visible At");
  JsonWriteInteger(writer, fMaxAt, "Maximum At");
  JsonWriteInteger(writer, fMaxSize, "Maximum Size");
  JsonWriteInteger(writer, fMinSize, "Minimum Size");
  JsonWriteRGB(writer, fFillColor, "Fill Color");
  JsonWriteRGB(writer, fStrokeColor, "Stroke Color");
  JsonWriteString(writer, fLegendText, "Legend Text");
  writer.EndObject();
}

void TGeoCenter::ReadProperties(const TJsonValue& xNode)
{
  QString name;
  JsonReadString(xNode, name, "Center Type", QString());
  // An empty name keeps the present type; only a text that matches no member falls back to the
  // default type.
  if (!name.isEmpty() && !CenterTypeFromName(name, fCenterType))
    fCenterType = fDefaultType;
  name.clear();
  JsonReadString(xNode, name, "Center Shape", QString());
  if (!name.isEmpty() && !CenterShapeFromName(name, fCenterShape))
    fCenterShape = csStar;
  JsonReadInteger(xNode, fIndex, "Center Index");
  JsonReadBoolean(xNode, fLargestContiguousArea, "Largest Contiguous Area", false);
  JsonReadInteger(xNode, fVisibleAt, "Visible At");
  JsonReadInteger(xNode, fMaxAt, "Maximum At");
  JsonReadInteger(xNode, fMaxSize, "Maximum Size");
  JsonReadInteger(xNode, fMinSize, "Minimum Size");
  JsonReadRGB(xNode, fFillColor, "Fill Color", clBlack);
  JsonReadRGB(xNode, fStrokeColor, "Stroke Color", clBlack);
  JsonReadString(xNode, fLegendText, "Legend Text", QString());
}
