#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>

#include "support/Colors.h"

// Whether none, some or all of the territories under a district, a region or
// a whole level are locked (or visible).
enum TManagementLevelToggleState { mltNone, mltSome, mltAll };

// The state of members by a flag: none (also for no members), all or some.
TManagementLevelToggleState ToggleStateOfFlags(std::int32_t count, std::int32_t withFlag);
// The state of a level from its members' states, counting only members with
// territories: some as soon as one is some, none when none is all, all when
// every one is all, else some.
TManagementLevelToggleState CombineToggleStates(std::int32_t counted, std::int32_t all, std::int32_t some);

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

// The attributes of the basic (repository) form of a district or a region.
struct TBasicLevelAttributes {
  QString fName;
  QString fID;
  TColor fColor = clBlack;
  TColor fTextColor = clBlack;
  std::int32_t fLabelInPart = 0;
};

// A complete object: "Name", "Unique ID", "Color" and "Text Color" as RGB
// objects, "Label In Part".
void WriteBasicLevelAttributes(TJsonWriter& writer, const QString& name, const QString& id, TColor color,
                               TColor textColor, std::int32_t labelInPart);
// Missing names are empty, missing colours black, a missing label part keeps
// the value given.
TBasicLevelAttributes ReadBasicLevelAttributes(const TJsonValue& node, std::int32_t labelInPart);
