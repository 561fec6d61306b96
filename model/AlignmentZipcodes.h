#pragma once
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/GeoPoint.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/Zipcode.h"
#include "model/ZipcodeIndex.h"
#include "model/ZipcodeSet.h"
#include "support/TaskProgress.h"

class TBinaryReader;
class TBinaryWriter;
class TGeoPart;
class TGeoShape;
class TOldZipcodeList;
class TJsonWriter;

// The retired codes that lookups met, each with its replacement, in the order
// in which they were first met.
class TRetiredZips {
public:
  using TPair = std::pair<QString, QString>;
  bool contains(const QString& code) const { return fPosition.contains(code); }
  QString value(const QString& code) const
  {
    const auto it = fPosition.constFind(code);
    return it == fPosition.cend() ? QString() : fPairs[std::size_t(*it)].second;
  }
  // A code met before keeps its place.
  void insert(const QString& code, const QString& replacement)
  {
    const auto it = fPosition.constFind(code);
    if (it != fPosition.cend()) {
      fPairs[std::size_t(*it)].second = replacement;
      return;
    }
    fPosition.insert(code, qsizetype(fPairs.size()));
    fPairs.emplace_back(code, replacement);
  }
  void clear()
  {
    fPairs.clear();
    fPosition.clear();
  }
  qsizetype size() const { return qsizetype(fPairs.size()); }
  bool isEmpty() const { return fPairs.empty(); }
  std::vector<TPair>::const_iterator begin() const { return fPairs.begin(); }
  std::vector<TPair>::const_iterator end() const { return fPairs.end(); }
  const std::vector<TPair>& Pairs() const { return fPairs; }

private:
  std::vector<TPair> fPairs;
  QHash<QString, qsizetype> fPosition;
};

// The geography units of one alignment with the header of the base geography
// they came from. The list keeps file order (a unit's position is its Index
// and the neighbour position of the base file); a second list holds the same
// units by location longitude for the searches.
class TAlignmentZipcodes : public TGeographyHeader {
public:
  using TZipList = std::vector<std::unique_ptr<TZipcode>>;

  TAlignmentZipcodes();
  // Loads the base file with its shapes and links, then the link file of the
  // same name with the extension ".brg" ("left|right" lines).
  TAlignmentZipcodes(const QString& fileName, const TOnTaskProgress& onLoadProgress);
  virtual ~TAlignmentZipcodes();
  TAlignmentZipcodes(const TAlignmentZipcodes&) = delete;
  TAlignmentZipcodes& operator=(const TAlignmentZipcodes&) = delete;

  // Header.
  std::int32_t PointZipCount() const { return fPointZipCount; }
  bool HasDriveTime() const { return fHasDriveTime; }
  void SetHasDriveTime(bool v) { fHasDriveTime = v; }
  std::int32_t GeographyVersion() const { return fFileVersion; }
  void SetGeographyVersion(std::int32_t v) { fFileVersion = v; }

  // Retired codes met by Find, each with its replacement's code or
  // "No Replacement", in the order met.
  const TRetiredZips& RetiredZips() const { return fRetired; }
  void ClearRetiredZips() { fRetired.clear(); }
  // Absent until a base file is loaded.
  const TOldZipcodeList* OldZipcodes() const { return fOldZipcodes.get(); }
  void SetOldZipcodes(std::unique_ptr<TOldZipcodeList> list);
  const TZipcodeIndex& ZipcodeDict() const { return fDictionary; }
  const TZipList& ZipcodeList() const { return fZipList; }
  const std::vector<TZipcode*>& SortedZipList() const { return fSortedZipList; }
  // Work lists of KeepHostAndPointTogether.
  const std::vector<TZipcode*>& AddList() const { return fAddList; }
  const std::vector<TZipcode*>& RemoveList() const { return fRemoveList; }

  std::int32_t Count() const { return std::int32_t(fZipList.size()); }
  // Range-checked.
  TZipcode* Zipcode(std::int32_t index) const;
  // nullptr when absent.
  TZipcode* Zipcode(const QString& code) const { return fDictionary.value(code, nullptr); }
  TZipcode* SortedZipcode(std::int32_t index) const;
  std::int32_t Capacity() const { return std::int32_t(fZipList.capacity()); }
  void SetCapacity(std::int32_t v);

  // A code already present raises std::invalid_argument and adds nothing.
  TZipcode* Add(std::unique_ptr<TZipcode> zip, bool doSort);
  virtual void Delete(std::int32_t xIndex, bool doReIndex);
  virtual void Delete(TZipcode* zip, bool doReIndex);
  // Frees the units; the header stays.
  void Clear();
  void Sort();
  bool SortedOK() const;
  void ReIndex();

  // Loads the catalogue entry's file with the link edits ("*.brg") of its
  // folder. All or nothing: a failure raises and leaves the set as it was.
  // A set that ReadBaseFile made of the same file with its shapes is taken
  // instead when the shapes are wanted.
  void LoadBaseFile(const TBaseGeography& baseGeography, bool includeGeography,
                    const TOnTaskProgress& onLoadProgress = {}, std::unique_ptr<TAlignmentZipcodes> read = nullptr);
  // The set LoadBaseFile loads, made on its own (ahead of the load that
  // takes it); progress names `sender`.
  static std::unique_ptr<TAlignmentZipcodes> ReadBaseFile(const TBaseGeography& baseGeography, bool includeGeography,
                                                          const TOnTaskProgress& onLoadProgress, const void* sender);
  // Writes the set as a base file through a temporary file. False when the
  // user cancelled while the file was in use or the folder is not writable
  // (after telling the user); a write error raises.
  bool SaveBaseFile(const QString& fileName);
  // The header of a base file holding this set.
  TBaseGeography Header() const;

  // The legacy binary section.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream, const TBaseGeography& baseGeography, bool includeShapes,
           const TOnTaskProgress& onLoadProgress = {});
  // {"Zip Code List": {code: record, ...}} in code order; the live list
  // keeps its order.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& xNode, const TBaseGeography& baseGeography, bool includeShapes,
                      const TOnTaskProgress& onLoadProgress, std::int32_t numericCount,
                      std::int32_t textCount, std::unique_ptr<TAlignmentZipcodes> read = nullptr);

  void ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration);
  void ConfigureTextData(const TDataDefinitionArray& xDataConfiguration);
  void UpdateNewZipcodes(std::int32_t numericCount);
  void SetTag(std::int32_t xValue);
  void RemoveGeography();
  std::int32_t MaximumNeighbors() const;
  TZipcode* FirstNonePoint() const;
  // "<folder of FileName>/../Third-Party Data/<ShapeTypeID>/"; empty when
  // ShapeTypeID is not one plain name.
  QString ThirdPartyDataFolder() const;
  // The code in the geography's form.
  QString Clean(const QString& code, std::int32_t number) const;
  [[noreturn]] void Integrity() const;

  // Searches, in stored coordinates (Mercator latitude, degrees).
  TZipcode* Find(const TGeoPoint& xPoint, double pointZipTolerance) const;
  // The position of the sorted list where Find starts for a longitude (it
  // then alternates one up, one down, two up...).
  std::int32_t SearchLongitude(double longitude) const;
  TZipcode* Find(double latitude, double longitude, double pointZipTolerance) const;
  TZipcode* Find(const QString& code, bool includeOldZipcodes);

  // Form 1: units in the circle, appended.
  void FindSelected(const TGeoPoint& point, double radius, std::vector<TZipcode*>& result) const;
  // Form 2: units whose location lies in the part, appended.
  void FindSelected(const TGeoPart& part, std::vector<TZipcode*>& result) const;
  // Form 3: form 1 without the units of the given set.
  void FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& exclude,
                    std::vector<TZipcode*>& result) const;
  // Form 4: units in the circle added to the set; members already there are
  // left as they are.
  void FindSelected(const TGeoPoint& point, double radius, TZipcodeSet& result) const;
  // Form 5: form 4 without the units of the given set.
  void FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& exclude,
                    TZipcodeSet& result) const;
  // Form 6: the brush. The result is emptied first; a non-empty scope limits
  // it to the scope's units.
  void FindSelected(const TGeoPoint& point, double radius, const TZipcodeSet& scope, bool onlyUnassigned,
                    bool notLocked, TZipcodeSet& result) const;
  // Units whose location lies in the shape; the set is emptied first.
  void ZipsInShape(const TGeoShape& shape, TZipcodeSet& result) const;
  void KeepHostAndPointTogether(TZipcodeSet& selection);
  void CalculatePointHosts();
  void DeletePointZips();

  // Whether a territory is unlocked and visible; registered by the
  // territories. Without it every territory passes.
  using TTerritoryOpen = bool (*)(const TTerritory*);
  static void SetTerritoryOpen(TTerritoryOpen f) { sTerritoryOpen = f; }
  static TTerritoryOpen TerritoryOpen() { return sTerritoryOpen; }

private:
  void SetHostFinder(TZipcode* zip);
  void TakeOver(TAlignmentZipcodes& other);
  void ReadHeader(const TBaseGeography& header);
  void LoadImage(const QString& fileName, bool includeGeography, const TOnTaskProgress& onLoadProgress,
                 const void* sender);
  void ApplyLinkFiles(const QString& folder);
  void ApplyLinkFile(const QString& fileName);
  void ScanCircle(const TGeoPoint& point, double radius, const std::function<void(TZipcode*)>& take) const;
  static bool PassesFilters(const TZipcode* zip, bool onlyUnassigned, bool notLocked);

  std::int32_t fPointZipCount = 0;
  std::unique_ptr<TOldZipcodeList> fOldZipcodes;
  std::vector<TZipcode*> fAddList;
  std::vector<TZipcode*> fRemoveList;
  bool fHasDriveTime = false;
  TRetiredZips fRetired;
  TZipcodeIndex fDictionary;
  TZipList fZipList;
  std::vector<TZipcode*> fSortedZipList;
  // Every unit's OnGetHost, shared by them (made with the first unit).
  std::shared_ptr<const TZipcode::TOnGetHostEvent> fHostFinder;

  static TTerritoryOpen sTerritoryOpen;
};
