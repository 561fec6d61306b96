#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/District.h"
#include "model/LevelList.h"

class TBinaryReader;
class TBinaryWriter;
class TColorPaletteList;
class TGeoCenter;

// The alignment's districts: each Index equal to its position, found by ID,
// with the level's words, palettes, column widths and centre settings.
class TDistrictList : public TLevelTotals<TDistrictList, TDistrict> {
public:
  // The list frees its districts when listOwner is true.
  explicit TDistrictList(bool listOwner = true);
  ~TDistrictList();
  TDistrictList(const TDistrictList&) = delete;
  TDistrictList& operator=(const TDistrictList&) = delete;

  std::int32_t Count() const { return fList.Count(); }
  const std::vector<TDistrict*>& List() const { return fList.List(); }
  const QHash<QString, TDistrict*>& Lookup() const { return fList.Lookup(); }
  bool ListOwner() const { return fList.Owner(); }
  // Empties the dictionary and the list, freeing owned districts (no
  // detaching: the whole level goes).
  void Clear();
  // An owning list takes ownership; an Index of 0 or more inserts there (an
  // extracted district returns to its place), else it is appended. A
  // non-owning list appends and keeps the Index. A registered ID raises
  // "Duplicates not allowed", a position beyond the end
  // std::out_of_range, both before the list changes (the caller keeps the
  // district). With setNewColor the colour at (count after adding) modulo the
  // palette's colour count.
  void Add(TDistrict* district, bool setNewColor);
  void Add(std::unique_ptr<TDistrict> district, bool setNewColor);
  // Inserts at the position with a new colour.
  void Insert(TDistrict* district, std::int32_t index);
  // Detaches the district from its territories, region and manager, then
  // frees it (when owned). A district that is not at its position is looked
  // for by identity; one not in the list raises std::out_of_range.
  void Delete(std::int32_t index);
  void Delete(TDistrict* district);
  // Out of the list and the dictionary, not freed; keeps its Index and its
  // links. nullptr when it was not in the list; the caller owns it now.
  TDistrict* Extract(TDistrict* district);
  // The dictionary alone, for re-keying a district whose ID changes.
  void ExtractID(const QString& id) { fList.ExtractID(id); }
  // A key present raises "Duplicates not allowed".
  void AddID(const QString& id, TDistrict* district) { fList.AddID(id, district); }
  TDistrict* Find(const QString& id) const { return fList.Find(id); }
  TDistrict* GetDistrict(const QString& id) const { return Find(id); }
  // Range-checked (std::out_of_range).
  TDistrict* GetDistrict(std::int32_t index) const;
  TDistrict* District(std::int32_t index) const { return GetDistrict(index); }
  // The district word, a blank and the smallest free number from 1.
  QString GetNewID() const;
  void ReIndex();
  // By Index, ascending; no re-indexing.
  void Sort();
  void RemoveGeography();
  // Rebuilds the dirty district shapes in a parallel loop.
  void CreateShapes();
  // Takes the territory out of its district's list (found by the district's
  // ID here); the territory's District is not changed.
  void DeleteTerritory(TTerritory* territory);
  // A bordering territory of another district has the district's colour.
  bool IsNeigborColor(const TDistrict& district) const;

  const QString& DistrictName() const { return fDistrictName; }
  // Also the centre legend: the word + " Centers".
  void SetDistrictName(const QString& value);
  const QString& DistrictNamePlural() const { return fDistrictNamePlural; }
  void SetDistrictNamePlural(const QString& value) { fDistrictNamePlural = value; }
  TColorPaletteList& ColorPalettes() const { return *fColorPalettes; }
  QString GetColorPaletteName() const;
  QString ColorPaletteName() const { return GetColorPaletteName(); }
  // An unknown name makes the first palette current.
  void SetColorPaletteName(const QString& value);
  TDistrictColumnWidth& ColumnWidth() const { return *fColumnWidth; }
  TGeoCenter& Centers() const { return *fCenters; }
  // Every district's CenterType from the settings.
  void CentersChanged();

  // With TotalAccounts, TotalArea, AverageCompactness, TotalData,
  // TotalSegmentCount, TotalVisibleAccounts, TotalLocked, TotalVisible, the
  // Checked tests, Locked and Visible of the shared totals.
  std::int32_t TotalTerritories() const;
  std::int32_t EmptyCount() const;
  std::int32_t UnassignedCount() const;

  // "District Name", "Plural of District Name", "Color Palette", "Column
  // Widths", "District Center Criteria", "District List".
  void WriteProperties(TJsonWriter& writer) const;
  // Adds the districts read to those in the list.
  void ReadProperties(const TJsonValue& node, const QHash<QString, TTerritory*>& territoryLookup);
  // The legacy binary section.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // One line per district: its name, then a tab and the ID of each territory.
  // False when the file could not be written.
  bool Write(const QString& fileName) const;
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

private:
  void NewColor(TDistrict& district);

  TLevelList<TDistrict> fList;
  std::unique_ptr<TColorPaletteList> fColorPalettes;
  QString fDistrictName = QStringLiteral("District");
  QString fDistrictNamePlural = QStringLiteral("Districts");
  std::unique_ptr<TDistrictColumnWidth> fColumnWidth;
  std::unique_ptr<TGeoCenter> fCenters;
};
