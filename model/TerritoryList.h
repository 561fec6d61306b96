#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/District.h"
#include "model/GeoCenter.h"
#include "model/LevelList.h"
#include "model/Territory.h"
#include "support/TaskProgress.h"

class TBinaryReader;
class TAccountIndex;
class TZipcodeIndex;
class TBinaryWriter;
class TColorPaletteList;
class TAccount;


// Widths of the territory table's columns; -1 leaves the table's default.
class TTerritoryColumnWidth {
public:
  std::int32_t Name() const { return fName; }
  void SetName(std::int32_t value) { fName = value; }
  std::int32_t District() const { return fDistrict; }
  void SetDistrict(std::int32_t value) { fDistrict = value; }
  std::int32_t Zipcodes() const { return fZipcodes; }
  void SetZipcodes(std::int32_t value) { fZipcodes = value; }
  std::int32_t ID() const { return fID; }
  void SetID(std::int32_t value) { fID = value; }
  std::int32_t RepID() const { return fRepID; }
  void SetRepID(std::int32_t value) { fRepID = value; }

  // Version 1, then ID, Name, Zipcodes, District, RepID.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // A complete object: "ID", "Name", "Zip Code", "District", "Rep ID".
  void WriteProperties(TJsonWriter& writer) const;
  // Absent members leave the width as it was.
  void ReadProperties(const TJsonValue& node);

private:
  std::int32_t fName = -1;
  std::int32_t fDistrict = -1;
  std::int32_t fZipcodes = -1;
  std::int32_t fID = -1;
  std::int32_t fRepID = -1;
};

// The alignment's territories in the user's order (each Index equal to its
// position), found by ID, with the level's words, palettes, column widths and
// centre settings. Switching update mode and computing all centres run in
// parallel, one territory per iteration.
class TTerritoryList {
public:
  // The list frees its territories when listOwner is true.
  explicit TTerritoryList(bool listOwner = true);
  ~TTerritoryList();
  TTerritoryList(const TTerritoryList&) = delete;
  TTerritoryList& operator=(const TTerritoryList&) = delete;

  std::int32_t Count() const { return fList.Count(); }
  const std::vector<TTerritory*>& List() const { return fList.List(); }
  const QHash<QString, TTerritory*>& Lookup() const { return fList.Lookup(); }
  bool ListOwner() const { return fList.Owner(); }
  std::int32_t Capacity() const { return std::int32_t(fList.List().capacity()); }
  // Below the count, the list is cut first (freeing owned territories).
  void SetCapacity(std::int32_t value);

  // Empties the list (freeing owned territories) and the dictionary; no
  // deletion events.
  void Clear();
  // Makes the ID unique (an empty name becomes the ID). An owning list takes
  // ownership: an Index of 0 or more inserts there (an extracted territory
  // returns to its place), else it is appended. A non-owning list appends
  // and keeps the Index. A position beyond the end raises std::out_of_range
  // before the list changes. With updateColor the palette's next colour.
  // Then the centre settings and the update mode.
  void Add(TTerritory* territory, bool updateColor);
  void Add(std::unique_ptr<TTerritory> territory, bool updateColor);
  // OnDeleteTerritory first, then out of the dictionary and the list (freed
  // when owned). A territory that is not at its position is looked for by
  // identity; one not in the list raises std::out_of_range.
  void Delete(std::int32_t index);
  void Delete(TTerritory* territory);
  // Out of the dictionary and the list, not freed, keeping its Index; then
  // OnDeleteTerritory. nullptr when it was not in the list; the caller owns
  // it now.
  TTerritory* Extract(TTerritory* territory);
  void ExtractID(const QString& id) { fList.ExtractID(id); }
  // A key present raises "Duplicates not allowed".
  void AddID(const QString& id, TTerritory* territory) { fList.AddID(id, territory); }
  TTerritory* Find(const QString& id) const { return fList.Find(id); }
  TTerritory* GetTerritory(const QString& id) const { return Find(id); }
  // Range-checked (std::out_of_range).
  TTerritory* GetTerritory(std::int32_t index) const;
  TTerritory* Territory(std::int32_t index) const { return GetTerritory(index); }
  TTerritory* Territory(const QString& id) const { return Find(id); }
  // The wanted ID when free, else "wanted n"; for an empty one "word n".
  QString GetUniqueID(const QString& wanted) const;
  void ReIndex();

  // Stores the mode, then switches every territory in parallel; leaving it
  // rebuilds each dirty territory's shape.
  bool Updating() const { return fUpdating; }
  void SetUpdating(bool value);
  // Every territory's centre for its own type, in parallel.
  void CalculateCenters();
  void InvalidateCenters();
  void ConfigureData(const TDataDefinitionArray& dataConfiguration);
  void AddSegment();
  void DeleteSegment(std::int32_t segment);
  void ExchangeSegments(std::int32_t a, std::int32_t b);
  void RemoveGeography();
  // Territories of the list (all when nullptr) that share a border with a
  // territory of their colour take the palette's next colours.
  void RemoveColorClashes(const TSimpleTerritoryList* territories);

  bool AllDirty() const;
  void SetAllDirty(bool value);
  const QString& TerritoryName() const { return fTerritoryName; }
  // Also the centre legend: the word + " Centers".
  void SetTerritoryName(const QString& value);
  const QString& TerritoryNamePlural() const { return fTerritoryNamePlural; }
  void SetTerritoryNamePlural(const QString& value) { fTerritoryNamePlural = value; }
  TColorPaletteList& ColorPalettes() const { return *fColorPalettes; }
  QString ColorPaletteName() const;
  void SetColorPaletteName(const QString& value);
  TTerritoryColumnWidth& ColumnWidth() const { return *fColumnWidth; }
  TGeoCenter& Centers() const { return *fCenters; }
  // Every territory's centre type, index and largest-group flag from the
  // settings.
  void CentersChanged();
  TManagementLevelToggleState Visible() const;
  // Any value but none shows every territory (each marked dirty).
  void SetVisible(TManagementLevelToggleState value);
  TManagementLevelToggleState Locked() const;
  void SetLocked(TManagementLevelToggleState value);
  const TOnTerritoryChange& OnDeleteTerritory() const { return fOnDeleteTerritory; }
  void SetOnDeleteTerritory(TOnTerritoryChange handler) { fOnDeleteTerritory = std::move(handler); }
  const TOnGetClosestZipcode& OnGetClosestZipcode() const { return fOnGetClosestZipcode; }
  // Handed on to every territory.
  void SetOnGetClosestZipcode(TOnGetClosestZipcode handler);

  std::int32_t TotalAccounts() const;
  std::int32_t TotalZipcount() const;
  double TotalArea() const;
  double TotalData(std::int32_t index) const;
  std::int32_t TotalSegmentCount(std::int32_t index) const;
  std::int32_t TotalVisibleAccounts(const std::vector<std::int32_t>& visibleSet) const;
  std::int32_t TotalOverrides() const;
  std::int32_t TotalContiguous() const;
  std::int32_t TotalLocked() const;
  std::int32_t TotalVisible() const;
  std::int32_t UnassignedCount() const;
  std::int32_t NoRepCount() const;
  std::int32_t EmptyCount() const;
  double AverageCompactness() const;
  bool AllChecked() const;
  bool NoneChecked() const;
  bool SomeChecked() const;

  // The legacy binary record.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream, const TOnTaskProgress& onLoadProgress = {});
  // "Territory Name", "Plural of Territory Name", "Color Palette", "Column
  // Widths", "Territory Center Criteria", "Territory List".
  void WriteProperties(TJsonWriter& writer) const;
  // Clears the list first; IDs are taken as they are (a repeated one raises
  // "Duplicates not allowed" before that territory is read).
  // What the last ReadProperties left out or moved: zip codes its geography
  // lacks, and zip codes listed in two territories (the later keeps them).
  struct TReadNotes {
    std::int32_t fLeftOut = 0;
    QStringList fFirstLeftOut;
    std::int32_t fMoved = 0;
    QStringList fFirstMoved;  // "code (from, to)"
  };
  const TReadNotes& ReadNotes() const { return fReadNotes; }
  // One text for the user naming the counts and the first few of each; empty
  // when nothing was left out or moved. plural: the zip codes' term.
  QString ReadNotesText(const QString& plural) const;
  // The most data columns and segments a territory record read may declare.
  void SetReadLimits(std::int32_t dataColumns, std::int32_t segments)
  {
    fReadDataLimit = dataColumns;
    fReadSegmentLimit = segments;
  }
  void ReadProperties(const TJsonValue& node, const TZipcodeIndex& zipLookup, const TAccountIndex& accountLookup,
                      const TOnTaskProgress& onLoadProgress = {});
  // One territory ID per line, UTF-8; false when the file could not be
  // written.
  bool Write(const QString& fileName) const;
  bool Integrity() const;

private:
  void TakeSettings(TTerritory& territory) const;
  // A territory read from a file: its ID is checked before it is read.
  void CheckReadID(const QString& id) const { fList.CheckID(id); }

  TLevelList<TTerritory> fList;
  bool fUpdating = false;
  std::unique_ptr<TColorPaletteList> fColorPalettes;
  QString fTerritoryName = QStringLiteral("Territory");
  QString fTerritoryNamePlural = QStringLiteral("Territories");
  TOnTerritoryChange fOnDeleteTerritory;
  std::unique_ptr<TTerritoryColumnWidth> fColumnWidth;
  std::unique_ptr<TGeoCenter> fCenters;
  TOnGetClosestZipcode fOnGetClosestZipcode;
  TReadNotes fReadNotes;
  std::int32_t fReadDataLimit = TTerritory::kNoReadLimit;
  std::int32_t fReadSegmentLimit = TTerritory::kNoReadLimit;
};
