#pragma once
#include <QString>
#include <cstdint>

#include "map/layers/MapLayer.h"
#include "model/Person.h"
#include "support/Json.h"

class TSalesRepList;

// The people of the alignment at their home locations: a male or female
// glyph of an icon font filled with the (darkened) colour of the area the
// person staffs and outlined in a contrasting colour, or in red when the
// person lives outside that area; names under the symbols at closer zoom.
class TRepLayer : public TMapLayer {
public:
  // The icon font and glyphs come from [Rep Icons] of the options file.
  TRepLayer(TMapZoom* zoom, TSalesRepList* repList);

  TSalesRepList* RepList() const { return fRepList; }

  // Setters mark the layer dirty (TerritoryColor only on a change);
  // NamesVisible and ShowRoles only store.
  std::int32_t MaxFontSize() const { return fMaxFontSize; }
  void SetMaxFontSize(std::int32_t v);
  std::int32_t MinSizeOfReps() const { return fMinSizeOfReps; }
  void SetMinSizeOfReps(std::int32_t v);
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& v);
  std::int32_t MinFontSize() const { return fMinFontSize; }
  void SetMinFontSize(std::int32_t v);
  std::int32_t ShowRepsAt() const { return fShowRepsAt; }
  void SetShowRepsAt(std::int32_t v);
  std::int32_t ShowNamesAt() const { return fShowNamesAt; }
  void SetShowNamesAt(std::int32_t v);
  std::int32_t MaxSizeOfReps() const { return fMaxSizeOfReps; }
  void SetMaxSizeOfReps(std::int32_t v);
  std::int32_t MaxRepsAt() const { return fMaxRepsAt; }
  void SetMaxRepsAt(std::int32_t v);
  bool Visible() const { return fVisible; }
  void SetVisible(bool v);
  bool NamesVisible() const { return fNamesVisible; }
  void SetNamesVisible(bool v) { fNamesVisible = v; }
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor v);
  bool TerritoryColor() const { return fTerritoryColor; }
  void SetTerritoryColor(bool v);
  const QString& IconFont() const { return fIconFont; }
  void SetIconFont(const QString& v);
  std::int32_t FemaleIcon() const { return fFemaleIcon; }
  void SetFemaleIcon(std::int32_t v);
  std::int32_t MaleIcon() const { return fMaleIcon; }
  void SetMaleIcon(std::int32_t v);
  double PercentDarker() const { return fDarker; }
  void SetPercentDarker(double v);
  bool ShowOutOfTerritory() const { return fShowOutOfTerritory; }
  void SetShowOutOfTerritory(bool v);
  TRepRoles ShowRoles() const { return fShowRoles; }
  void SetShowRoles(TRepRoles v) { fShowRoles = v; }
  TColor DefaultIconColor() const { return fDefaultIconColor; }
  void SetDefaultIconColor(TColor v);

  // The symbol font size and the name font size at a zoom.
  std::int32_t SymbolSizeAt(double ppd) const;
  std::int32_t NameSizeAt(double ppd) const;
  // The fill and outline colours of a person's symbol for the roles shown.
  TColor FillColor(const TSalesRep& rep, TRepRoles roles) const;
  TColor OutlineColor(const TSalesRep& rep, TRepRoles roles, TColor fill) const;

  void Draw(QImage& target, double left, double top) override;

  // Version 4 written; older records leave the later fields as they are.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete JSON object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

private:
  // Whether the person is drawn for the roles shown; strict hides a person
  // of an area that shows none of its members whatever its size.
  bool Shown(const TSalesRep& rep, TRepRoles roles, bool strict) const;

  TSalesRepList* fRepList;
  std::int32_t fMaxFontSize = 20;
  std::int32_t fMinSizeOfReps = 24;
  QString fFontName = QStringLiteral("Oswald");
  std::int32_t fMinFontSize = 12;
  std::int32_t fShowRepsAt = 100;
  std::int32_t fShowNamesAt = 500;
  std::int32_t fMaxSizeOfReps = 144;
  std::int32_t fMaxRepsAt = 1500;
  bool fVisible = true;
  bool fNamesVisible = true;
  TColor fFontColor = 0xFF0000;
  bool fTerritoryColor = true;
  QString fIconFont = QStringLiteral("Ionicons");
  std::int32_t fFemaleIcon = 62045;
  std::int32_t fMaleIcon = 61954;
  double fDarker = 0.5;
  bool fShowOutOfTerritory = true;
  TRepRoles fShowRoles{rrRep, rrFirstLineManager, rrSecondLineManager};
  TColor fDefaultIconColor = 0x000000;
};
