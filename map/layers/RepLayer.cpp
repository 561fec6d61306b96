/*
 * Draws people as icon-font glyphs at their home coordinates, with names below them at closer
 * zoom, and stores the layer's settings. Draw masks a person's roles with the roles to show, and
 * the masked set then decides visibility, fill and outline, so these three agree on which area
 * counts. Sizes grow with the zoom through one linear ramp. Settings travel two ways: a versioned
 * binary record whose field order Put and Get share, and a JSON object with named keys.
 */
#include "map/layers/RepLayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "map/layers/LayerFiles.h"
#include "map/layers/StrokedText.h"
#include "map/zoom/MapZoom.h"
#include "model/District.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "support/BundledFonts.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// TColor keeps red in the lowest byte, so 0x0000FF is red and not blue.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kBlack = 0x000000;

// From min at showAt growing linearly to max at maxAt, the fraction taken to
// the nearest integer.
std::int32_t Ramp(double ppd, std::int32_t showAt, std::int32_t maxAt, std::int32_t min, std::int32_t max)
{
  // The second test keeps the divisor positive when both zoom limits coincide or are reversed; max
  // is then used at once. A ppd below showAt would give less than min, so Draw checks the zoom
  // before it asks for a size.
  if (ppd < maxAt && showAt < maxAt)
    return min + std::int32_t(std::lrint(double(max - min) * (ppd - showAt) / double(maxAt - showAt)));
  return max;
}

QString Glyph(std::int32_t code)
{
  // The code is a Unicode code point. Converting from UCS-4 also handles codes above 0xFFFF, which
  // need two QChars.
  const char32_t c = char32_t(code);
  return QString::fromUcs4(&c, 1);
}

}  // namespace

TRepLayer::TRepLayer(TMapZoom* zoom, TSalesRepList* repList) : TMapLayer(zoom, false), fRepList(repList)
{
  // The options file overrides the font and both glyph codes; the fallbacks given here equal the
  // member defaults in the header.
  RegisterBundledFonts();
  const TIniFile ini(GetIniFileName(QStringLiteral("Terivane")));
  const QString section = QStringLiteral("Rep Icons");
  fIconFont = ini.ReadString(section, QStringLiteral("Font"), QStringLiteral("Ionicons"));
  fMaleIcon = ini.ReadInteger(section, QStringLiteral("Male"), 61954);
  fFemaleIcon = ini.ReadInteger(section, QStringLiteral("Female"), 62045);
}

void TRepLayer::SetMaxFontSize(std::int32_t v) { StoreSetting(fMaxFontSize, v, true); }
void TRepLayer::SetMinSizeOfReps(std::int32_t v) { StoreSetting(fMinSizeOfReps, v, true); }
void TRepLayer::SetFontName(const QString& v) { StoreSetting(fFontName, v, true); }
void TRepLayer::SetMinFontSize(std::int32_t v) { StoreSetting(fMinFontSize, v, true); }
void TRepLayer::SetShowRepsAt(std::int32_t v) { StoreSetting(fShowRepsAt, v, true); }
void TRepLayer::SetShowNamesAt(std::int32_t v) { StoreSetting(fShowNamesAt, v, true); }
void TRepLayer::SetMaxSizeOfReps(std::int32_t v) { StoreSetting(fMaxSizeOfReps, v, true); }
void TRepLayer::SetMaxRepsAt(std::int32_t v) { StoreSetting(fMaxRepsAt, v, true); }
void TRepLayer::SetVisible(bool v) { StoreSetting(fVisible, v, true); }
void TRepLayer::SetFontColor(TColor v) { StoreSetting(fFontColor, v, true); }
void TRepLayer::SetTerritoryColor(bool v) { StoreSetting(fTerritoryColor, v); }
void TRepLayer::SetIconFont(const QString& v) { StoreSetting(fIconFont, v, true); }
void TRepLayer::SetFemaleIcon(std::int32_t v) { StoreSetting(fFemaleIcon, v, true); }
void TRepLayer::SetMaleIcon(std::int32_t v) { StoreSetting(fMaleIcon, v, true); }
void TRepLayer::SetPercentDarker(double v) { StoreSetting(fDarker, v, true); }
void TRepLayer::SetShowOutOfTerritory(bool v) { StoreSetting(fShowOutOfTerritory, v, true); }
void TRepLayer::SetDefaultIconColor(TColor v) { StoreSetting(fDefaultIconColor, v, true); }

// With the header's defaults, a zoom of 800 lies halfway between 100 and 1500, so the size is 24 +
// 120 * 700 / 1400 = 84.
std::int32_t TRepLayer::SymbolSizeAt(double ppd) const
{
  return Ramp(ppd, fShowRepsAt, fMaxRepsAt, fMinSizeOfReps, fMaxSizeOfReps);
}

// Names start at their own zoom but reach full size at fMaxRepsAt, as the symbols do. With the
// defaults, a zoom of 1000 gives 12 + 8 * 500 / 1000 = 16.
std::int32_t TRepLayer::NameSizeAt(double ppd) const
{
  return Ramp(ppd, fShowNamesAt, fMaxRepsAt, fMinFontSize, fMaxFontSize);
}

// The highest role that has an area wins: region, then district, then territory. A manager role
// without its area falls through to the next test, so someone who is both manager and rep can
// still take the territory's colour.
TColor TRepLayer::FillColor(const TSalesRep& rep, TRepRoles roles) const
{
  if (!fTerritoryColor)
    return fDefaultIconColor;
  if (roles.Contains(rrSecondLineManager) && rep.Region())
    return DarkenColor(rep.Region()->Color(), fDarker);
  if (roles.Contains(rrFirstLineManager) && rep.District())
    return DarkenColor(rep.District()->Color(), fDarker);
  // A manager who is not also a rep must not take a territory's colour, even if a territory is
  // set.
  if (!roles.Contains(rrRep))
    return fDefaultIconColor;
  if (rep.Territory())
    return DarkenColor(rep.Territory()->Color(), fDarker);
  return fDefaultIconColor;
}

// Follows the same role order as FillColor, so the red outline refers to the area that gave the
// fill. It also works with fTerritoryColor off, when the fill is the default colour but the
// residence test still applies.
TColor TRepLayer::OutlineColor(const TSalesRep& rep, TRepRoles roles, TColor fill) const
{
  const TColor contrast = IsDarkColor(fill) ? kWhite : kBlack;
  if (!fShowOutOfTerritory)
    return contrast;
  if (roles.Contains(rrSecondLineManager) && rep.Region())
    return rep.LivesInRegion() ? contrast : kRed;
  if (roles.Contains(rrFirstLineManager) && rep.District())
    return rep.LivesInDistrict() ? contrast : kRed;
  if (roles.Contains(rrRep) && rep.Territory())
    return rep.LivesInTerritory() ? contrast : kRed;
  return contrast;
}

// One hidden area is enough to hide the person, even if another of the roles would be visible. A
// region at mltNone without districts keeps its manager's symbol (strict false) but not the name
// (strict true); districts without territories behave alike. The territory test ignores strict.
bool TRepLayer::Shown(const TSalesRep& rep, TRepRoles roles, bool strict) const
{
  if (roles.Empty())
    return false;
  if (roles.Contains(rrSecondLineManager) && rep.Region() && rep.Region()->Visible() == mltNone &&
      (strict || rep.Region()->DistrictCount() > 0))
    return false;
  if (roles.Contains(rrFirstLineManager) && rep.District() && rep.District()->Visible() == mltNone &&
      (strict || rep.District()->TerritoryCount() > 0))
    return false;
  if (roles.Contains(rrRep) && rep.Territory() && !rep.Territory()->Visible())
    return false;
  // Reads the box that SetMapBox stored, so Draw must set it before the first call.
  return MapBox().PointInBox(rep.Longitude(), rep.Latitude());
}

void TRepLayer::Draw(QImage& target, double left, double top)
{
  // Clearing comes before the early returns, so a hidden layer or a zoom that is too low leaves a
  // blank picture and not the previous one.
  ClearLayerPicture(target);
  if (!Zoom() || target.isNull() || !fRepList)
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  if (ppd < fShowRepsAt || !fVisible)
    return;
  QPainter canvas(&target);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  QFont icons = LayerFont(fIconFont, SymbolSizeAt(ppd));
  icons.setStyleStrategy(QFont::NoAntialias);
  canvas.setFont(icons);
  const QString female = Glyph(fFemaleIcon);
  const QString male = Glyph(fMaleIcon);
  const QFontMetrics iconMetrics = canvas.fontMetrics();
  // Half the female glyph's width centres both glyphs, so male symbols use the same horizontal
  // offset.
  const int gw = iconMetrics.horizontalAdvance(female) / 2;
  const int gh = iconMetrics.height() / 2;
  SetMapBox(target, left, top, ppd);
  // The outline is 8 percent of the glyph height but at least one pixel: a height of 84 gives
  // 6.72, rounded to 7.
  const int e = std::max(1, int(std::lrint(2 * gh * 0.08)));
  // Both glyph outlines are built once and reused for each person; only position and colours
  // change in the loop.
  TStrokedTextPath malePath, femalePath;
  BuildTextPath(canvas, malePath, male);
  BuildTextPath(canvas, femalePath, female);
  const bool ignoreGender = fRepList->IgnoreGender();
  for (TSalesRep* rep : fRepList->List()) {
    // Roles that are not to be shown are masked out here. If none remain, Shown rejects the
    // person.
    const TRepRoles roles(std::uint8_t(rep->Roles().Bits() & fShowRoles.Bits()));
    if (!Shown(*rep, roles, false))
      continue;
    const TColor fill = FillColor(*rep, roles);
    const TColor outline = OutlineColor(*rep, roles, fill);
    const int x = GeoToPixel(rep->Longitude() - left, ppd) - gw;
    // Latitude grows upwards and pixel rows grow downwards, hence top minus latitude, while x uses
    // longitude minus left.
    const int y = GeoToPixel(top - rep->Latitude(), ppd) - gh;
    DrawTextPath(canvas, rep->Male() || ignoreGender ? malePath : femalePath, x, y, e, fill, outline);
  }

  // Names need a zoom strictly above fShowNamesAt, whereas symbols already appear at exactly
  // fShowRepsAt. The names get a second pass, so no symbol is painted over a name.
  if (!(ppd > fShowNamesAt && fNamesVisible))
    return;
  canvas.setFont(LayerFont(fFontName, NameSizeAt(ppd)));
  const QFontMetrics metrics = canvas.fontMetrics();
  // The white stroke is 7 percent of the text height, never under 2 pixels: a height of 40 gives
  // 2.8, rounded to 3.
  const int w = std::max(2, int(std::lrint(metrics.height() * 0.07)));
  for (TSalesRep* rep : fRepList->List()) {
    const TRepRoles roles(std::uint8_t(rep->Roles().Bits() & fShowRoles.Bits()));
    if (!Shown(*rep, roles, true))
      continue;
    const int x = GeoToPixel(rep->Longitude() - left, ppd) - metrics.horizontalAdvance(rep->Name()) / 2;
    // gh is still half the height of the icon font, which moves the name down from the home
    // location by half a symbol.
    const int y = GeoToPixel(top - rep->Latitude(), ppd) + gh;
    DrawStrokedText(canvas, rep->Name(), x, y, w, fFontColor, kWhite);
  }
}

// The order of the fields is the format, and Get must read them in the same order. The default
// icon colour is not part of this record; only the JSON form carries it.
void TRepLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(4);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(std::int32_t(fFontColor));
  stream.WriteInt32(fMaxFontSize);
  stream.WriteInt32(fMinFontSize);
  stream.WriteInt32(fMinSizeOfReps);
  stream.WriteInt32(fMaxSizeOfReps);
  stream.WriteInt32(fShowRepsAt);
  stream.WriteInt32(fShowNamesAt);
  stream.WriteInt32(fMaxRepsAt);
  stream.WriteBool(fVisible);
  stream.WriteBool(fNamesVisible);
  stream.WriteBool(fTerritoryColor);
  stream.WriteDouble(fDarker);
  stream.WriteBool(fShowOutOfTerritory);
  StreamWriteString(stream, fIconFont);
  stream.WriteInt32(fMaleIcon);
  stream.WriteInt32(fFemaleIcon);
  // 1 means reps alone and 2 means both manager levels. Other combinations are written as 0, which
  // Get reads as all three roles.
  std::int32_t code = 0;
  if (fShowRoles == TRepRoles{rrRep})
    code = 1;
  else if (fShowRoles == TRepRoles{rrFirstLineManager, rrSecondLineManager})
    code = 2;
  stream.WriteInt32(code);
}

// Assigns the fields directly and so bypasses the dirty marking done by the setters.
void TRepLayer::Get(TBinaryReader& stream)
{
  const std::int32_t version = stream.ReadInt32("personnel layer version");
  fFontName = StreamReadString(stream);
  fFontColor = TColor(stream.ReadInt32("personnel layer font colour"));
  fMaxFontSize = stream.ReadInt32("personnel layer largest name size");
  fMinFontSize = stream.ReadInt32("personnel layer smallest name size");
  fMinSizeOfReps = stream.ReadInt32("personnel layer smallest symbol size");
  fMaxSizeOfReps = stream.ReadInt32("personnel layer largest symbol size");
  fShowRepsAt = stream.ReadInt32("personnel layer symbol zoom");
  fShowNamesAt = stream.ReadInt32("personnel layer name zoom");
  fMaxRepsAt = stream.ReadInt32("personnel layer largest zoom");
  fVisible = stream.ReadBool("personnel layer visibility");
  fNamesVisible = stream.ReadBool("personnel layer name visibility");
  fTerritoryColor = stream.ReadBool("personnel layer territory colour");
  // The version 3 fields are tested before the version 2 fields because Put writes the darkening
  // ahead of the icon font. Swapping the two blocks would read the wrong bytes. A version 2 record
  // goes straight from the territory colour to the icon font.
  if (version >= 3) {
    fDarker = stream.ReadDouble("personnel layer darkening");
    fShowOutOfTerritory = stream.ReadBool("personnel layer out-of-territory outline");
  }
  if (version >= 2) {
    fIconFont = StreamReadString(stream);
    fMaleIcon = stream.ReadInt32("personnel layer male glyph");
    fFemaleIcon = stream.ReadInt32("personnel layer female glyph");
  }
  if (version >= 4) {
    switch (stream.ReadInt32("personnel layer roles")) {
    case 1:
      fShowRoles = TRepRoles{rrRep};
      break;
    case 2:
      fShowRoles = TRepRoles{rrFirstLineManager, rrSecondLineManager};
      break;
    default:
      fShowRoles = TRepRoles{rrRep, rrFirstLineManager, rrSecondLineManager};
      break;
    }
  }
}

void TRepLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fFontName, "Font");
  // The font colour is stored as a plain integer but the default icon colour in the RGB form, so
  // ReadProperties needs a different reader for each.
  JsonWriteInteger(writer, std::int32_t(fFontColor), "Font Color");
  JsonWriteRGB(writer, fDefaultIconColor, "Default Icon Color");
  JsonWriteString(writer, fIconFont, "Icon Font");
  JsonWriteInteger(writer, fMaxFontSize, "Maximum Font Size");
  JsonWriteInteger(writer, fMinFontSize, "Minimum Font Size");
  JsonWriteInteger(writer, fMinSizeOfReps, "Minimum Size of Reps");
  JsonWriteInteger(writer, fMaxSizeOfReps, "Maximum Size of Reps");
  JsonWriteInteger(writer, fShowRepsAt, "Show Reps At");
  JsonWriteInteger(writer, fShowNamesAt, "Show Names At");
  JsonWriteInteger(writer, fMaxRepsAt, "Maximum Reps At");
  JsonWriteBoolean(writer, fTerritoryColor, "Territory Color");
  JsonWriteFloat(writer, fDarker, "Darker");
  JsonWriteBoolean(writer, fShowOutOfTerritory, "Show Out Of Territory");
  JsonWriteInteger(writer, fMaleIcon, "Male Icon");
  JsonWriteInteger(writer, fFemaleIcon, "Female Icon");
  // One flag per role, so any combination of the three survives a round trip through JSON.
  JsonWriteBoolean(writer, fShowRoles.Contains(rrRep), "Show Reps");
  JsonWriteBoolean(writer, fShowRoles.Contains(rrFirstLineManager), "Show First Line Managers");
  JsonWriteBoolean(writer, fShowRoles.Contains(rrSecondLineManager), "Show Second Line Managers");
  JsonWriteBoolean(writer, fNamesVisible, "Names Visible");
  JsonWriteBoolean(writer, fVisible, "Visible");
  writer.EndObject();
}

void TRepLayer::ReadProperties(const TJsonValue& node)
{
  JsonReadString(node, fFontName, "Font", QString());
  JsonReadColor(node, fFontColor, "Font Color");
  JsonReadRGB(node, fDefaultIconColor, "Default Icon Color", kBlack);
  JsonReadString(node, fIconFont, "Icon Font", QString());
  JsonReadInteger(node, fMaxFontSize, "Maximum Font Size");
  JsonReadInteger(node, fMinFontSize, "Minimum Font Size");
  JsonReadInteger(node, fMinSizeOfReps, "Minimum Size of Reps");
  JsonReadInteger(node, fMaxSizeOfReps, "Maximum Size of Reps");
  JsonReadInteger(node, fShowRepsAt, "Show Reps At");
  JsonReadInteger(node, fShowNamesAt, "Show Names At");
  JsonReadInteger(node, fMaxRepsAt, "Maximum Reps At");
  JsonReadBoolean(node, fTerritoryColor, "Territory Color", false);
  JsonReadFloat(node, fDarker, "Darker");
  JsonReadBoolean(node, fShowOutOfTerritory, "Show Out Of Territory", false);
  JsonReadInteger(node, fMaleIcon, "Male Icon");
  JsonReadInteger(node, fFemaleIcon, "Female Icon");
  bool reps = false, first = false, second = false;
  JsonReadBoolean(node, reps, "Show Reps", false);
  JsonReadBoolean(node, first, "Show First Line Managers", false);
  JsonReadBoolean(node, second, "Show Second Line Managers", false);
  // Starts from an empty set so that the three flags replace the former roles and do not add to
  // them.
  fShowRoles = TRepRoles();
  fShowRoles.Set(rrRep, reps);
  fShowRoles.Set(rrFirstLineManager, first);
  fShowRoles.Set(rrSecondLineManager, second);
  JsonReadBoolean(node, fNamesVisible, "Names Visible", false);
  JsonReadBoolean(node, fVisible, "Visible", false);
}
