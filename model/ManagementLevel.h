#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>

#include "support/Colors.h"

// Whether none, some or all of the territories under a district, a region or
// a whole level are locked (or visible).
enum TManagementLevelToggleState { mltNone, mltSome, mltAll };

// The label colour that goes with a fill colour: a dark fill gets its colour
// lightened by 0.7, a light one its colour darkened to 70 %.
TColor TextColorForFill(TColor fill);

// A colour as the JSON records keep it as a plain integer: a system colour
// resolved to its RGB, any other value as stored.
std::int32_t LevelStoredColor(TColor c);

// The ID alone when the name equals it or is blank; else "name (ID)".
QString LevelFullName(const QString& name, const QString& id);

// The display attributes a district and a region keep in their JSON objects.
struct TLevelAttributes {
  QString& fName;
  QString& fID;
  TColor& fColor;
  TColor& fTextColor;
  std::int32_t& fLabelInPart;
};

// "Name", "Unique ID", "Color", "Text Color", "Label In Part" into the object
// the caller has opened; colours as plain integers (system colours resolved).
void WriteLevelAttributes(TJsonWriter& writer, const QString& name, const QString& id, TColor color, TColor textColor,
                          std::int32_t labelInPart);
// The same members: a missing name or ID empties it, a missing colour or
// label part keeps the old value; colours are taken as stored.
void ReadLevelAttributes(const TJsonValue& node, TLevelAttributes attributes);
