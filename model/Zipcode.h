#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/GeoPoint.h"
#include "model/DataDefinition.h"

class TGeoShape;
class TCustomAccount;
class TCustomZipcode;
class TTerritory;
class TZipcode;

// The accounts a zip code hosts, by account ID, in the order they joined.
// Each entry keeps the account's numeric values so that the owning zip code
// takes them out of its account totals when the account leaves. Owns nothing.
class TZipAccounts {
public:
  struct TEntry {
    QString fID;
    TCustomAccount* fAccount = nullptr;
    const TDataArray* fData = nullptr;  // the account's values, owned by the account
  };

  // The unit told of each account that leaves (none: nobody is told).
  explicit TZipAccounts(TCustomZipcode* owner) : fOwner(owner) {}
  TZipAccounts(const TZipAccounts&) = delete;
  TZipAccounts& operator=(const TZipAccounts&) = delete;

  std::int32_t Count() const { return fBody ? std::int32_t(fBody->fList.size()) : 0; }
  bool Contains(const QString& id) const { return Position(id) != kAbsent; }
  TCustomAccount* Find(const QString& id) const;
  const TEntry& Entry(std::int32_t i) const { return Entries().at(std::size_t(i)); }
  const std::vector<TEntry>& Entries() const;
  // A second account with the same ID raises std::invalid_argument.
  void Add(const QString& id, TCustomAccount* account, const TDataArray* data);
  // Removes the account, reporting it first; false when absent.
  bool Remove(const QString& id);
  // Removes every account, reporting each.
  void Clear();
  // Room for that many accounts in all.
  void Reserve(std::int32_t n);
  // Nobody is told of later removals.
  void Detach() { fOwner = nullptr; }

private:
  static constexpr std::size_t kAbsent = std::size_t(-1);
  // A unit hosts a few accounts as a rule: short lists are searched, an
  // index by ID is kept from this many entries on.
  static constexpr std::size_t kIndexFrom = 16;
  std::size_t Position(const QString& id) const;
  void Removed(const TEntry& entry) const;
  // A unit of a geography just loaded hosts no account: the list and its
  // index are made with the first.
  struct TBody {
    std::vector<TEntry> fList;
    QHash<QString, std::size_t> fIndex;
  };
  TBody& Body();
  std::unique_ptr<TBody> fBody;
  TCustomZipcode* fOwner;
};

// One geography unit: code, name, location, shape, numeric and text data and
// the accounts it hosts. A unit whose shape has no parts is a point unit.
class TCustomZipcode {
public:
  TCustomZipcode(const QString& xID, std::int32_t dataCount, std::int32_t textCount);
  virtual ~TCustomZipcode();
  TCustomZipcode(const TCustomZipcode&) = delete;
  TCustomZipcode& operator=(const TCustomZipcode&) = delete;

  const QString& ID() const { return fID; }
  void SetID(const QString& v) { fID = v; }
  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  std::int32_t VisibleIndex() const { return fVisibleIndex; }
  void SetVisibleIndex(std::int32_t v) { fVisibleIndex = v; }
  TZipAccounts& Accounts() { return fAccounts; }
  const TZipAccounts& Accounts() const { return fAccounts; }
  TGeoPoint& Location() { return fLocation; }
  const TGeoPoint& Location() const { return fLocation; }
  // Absent (nullptr) after RemoveGeography.
  TGeoShape* Shape() const { return fShape.get(); }
  // Fetches the cache line of the shape's link ahead of use (a walk over
  // units scattered in memory).
  void PrefetchShape() const { __builtin_prefetch(&fShape); }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t v) { fTag = v; }
  double TagValue() const { return ReadColumns().fTagValue; }
  void SetTagValue(double v) { Columns().fTagValue = v; }
  std::int32_t ConurbationIndex() const { return ReadColumns().fConurbationIndex; }
  void SetConurbationIndex(std::int32_t v) { Columns().fConurbationIndex = v; }
  std::int32_t IslandIndex() const { return ReadColumns().fIslandIndex; }
  void SetIslandIndex(std::int32_t v) { Columns().fIslandIndex = v; }
  // A shape exists and has no parts.
  bool IsPoint() const;

  std::int32_t NumericDataCount() const { return std::int32_t(ReadColumns().fNumeric.size()); }
  // Resizes both the values and the account totals (new entries 0).
  void SetNumericDataCount(std::int32_t n);
  std::int32_t TextDataCount() const { return std::int32_t(ReadColumns().fText.size()); }
  void SetTextDataCount(std::int32_t n);
  const TDataArray& NumericData() const { return ReadColumns().fNumeric; }
  const TDataArray& AccountData() const { return ReadColumns().fAccount; }
  const QStringList& TextData() const { return ReadColumns().fText; }

  // 0 for an index outside the columns.
  double GetNumbericData(std::int32_t xIndex) const;
  // Range-checked: a bad index raises std::out_of_range.
  virtual void SetNumbericData(std::int32_t xIndex, double value);
  double GetAccountData(std::int32_t xIndex) const;
  virtual void SetAccountData(std::int32_t xIndex, double value);
  QString GetTextData(std::int32_t xIndex) const;
  void SetTextData(std::int32_t xIndex, const QString& value);

  // Re-maps the columns to a new order (for each new column the old index or
  // -1); an old index outside the columns raises std::out_of_range and
  // changes nothing.
  void ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration);
  void ConfigureTextData(const TDataDefinitionArray& xDataConfiguration);

  // Square miles.
  double Area() const;
  void DefineCenter();
  bool IsPointInZip(const TGeoPoint& point, double pointZipTolerance) const;
  bool InRadius(const TGeoPoint& point, double radius) const;
  // Stored form.
  void RandomPoint(double& latitude, double& longitude) const;
  // Minutes at the speed (miles per hour); -1 below speed 1 or without a unit.
  std::int32_t TravelTime(const TCustomZipcode* other, std::int32_t speed) const;
  std::int32_t SegmentCount(std::int32_t segmentIndex) const;
  double DistanceToEdge() const { return 0; }

  // Frees the shape and leaves it absent.
  virtual void RemoveGeography();
  // Gives the unit an empty shape again (the geography loaders).
  TGeoShape& EnsureShape();
  // Hands the shape over, leaving the unit without one; takes one over.
  std::unique_ptr<TGeoShape> ExtractShape();
  void SetShape(std::unique_ptr<TGeoShape> shape);

  virtual void Get(TBinaryReader& stream);
  virtual void Put(TBinaryWriter& stream) const;
  // The numeric values only; reading adds them to those held.
  virtual void GetStreamData(TBinaryReader& stream);
  virtual void PutStreamData(TBinaryWriter& stream) const;

  // The segment of a hosted account, for SegmentCount; set by the accounts.
  using TAccountSegment = std::int32_t (*)(const TCustomAccount*);
  static void SetAccountSegmentReader(TAccountSegment reader) { sAccountSegment = reader; }

protected:
  void CheckColumn(std::int32_t xIndex, const char* what) const;

private:
  friend class TZipAccounts;
  void AccountRemoved(const TZipAccounts::TEntry& entry);

  // The numeric values, the account totals (as many), the texts and the
  // values few units are given. A unit without columns (every unit of a
  // geography just loaded) holds none.
  struct TColumns {
    TDataArray fNumeric;
    TDataArray fAccount;
    QStringList fText;
    double fTagValue = 0;
    std::int32_t fConurbationIndex = -1;
    std::int32_t fIslandIndex = -1;
  };
  const TColumns& ReadColumns() const;
  TColumns& Columns();

  std::unique_ptr<TColumns> fColumns;
  TZipAccounts fAccounts{this};
  TGeoPoint fLocation;
  std::unique_ptr<TGeoShape> fShape;
  QString fName;
  QString fID;
  std::int32_t fIndex = -1;
  std::int32_t fTag = 0;
  std::int32_t fVisibleIndex = -1;

  static TAccountSegment sAccountSegment;
};

// One neighbour link. Links are held by value in arrays, six or so per
// unit: packed to 4-byte alignment they take 20 bytes instead of 24.
#pragma pack(push, 4)
class TNeighbor {
public:
  TNeighbor() = default;
  TNeighbor(TZipcode* zip, std::int32_t travelTime, double border)
      : fZip(zip), fBorder(border), fTravelTime(travelTime)
  {
  }
  TZipcode* Zipcode() const { return fZip; }
  std::int32_t TravelTime() const { return fTravelTime; }
  void SetTravelTime(std::int32_t v) { fTravelTime = v; }
  double Border() const { return fBorder; }
  void SetBorder(double v) { fBorder = v; }

private:
  TZipcode* fZip = nullptr;
  double fBorder = 0;
  std::int32_t fTravelTime = 0;
};
#pragma pack(pop)
static_assert(sizeof(TNeighbor) == 20);

// A unit's neighbour links in insertion order, at most one per unit. A link
// pointer the list hands out is valid until the next Add or Delete.
class TNeighborList {
public:
  TNeighborList() = default;
  TNeighborList(const TNeighborList& o);
  TNeighborList& operator=(const TNeighborList& o);
  TNeighborList(TNeighborList&& o) noexcept;
  TNeighborList& operator=(TNeighborList&& o) noexcept;
  ~TNeighborList() = default;

  std::int32_t Count() const { return std::int32_t(fCount); }
  // A second link to the same unit raises std::invalid_argument; the list
  // stays unchanged.
  void Add(std::unique_ptr<TNeighbor> link);
  TNeighbor* Add(TZipcode* zip, std::int32_t travelTime, double border = 0);
  bool Contains(const TZipcode* zip) const { return GetNeighbor(zip) != nullptr; }
  void Delete(TNeighbor* link);
  // Range-checked.
  void Delete(std::int32_t index);
  // An absent unit raises std::out_of_range.
  void Delete(const TZipcode* zip);
  TNeighbor* GetNeighbor(const TZipcode* zip) const;
  // Range-checked.
  TNeighbor* GetNeighbor(std::int32_t index) const;
  TNeighbor* operator[](std::int32_t index) const { return GetNeighbor(index); }
  // Removes the links; the room stays.
  void Clear() { fCount = 0; }
  // Room for count links, so that adding them allocates the list once.
  void Reserve(std::int32_t count);

private:
  void Erase(std::uint32_t index);

  // Links are few per unit: a scan is the dictionary. They are held by value
  // in one array (a pointer and two counts: every unit has a list); a
  // link's address holds until the list changes.
  std::unique_ptr<TNeighbor[]> fLinks;
  std::uint32_t fCount = 0;
  std::uint32_t fCapacity = 0;
};

// A zip code as it lives in an alignment: its territory, its host when it is
// a point unit, and its neighbours.
class TZipcode : public TCustomZipcode {
public:
  using TOnGetHostEvent = std::function<TZipcode*(TZipcode*)>;

  TZipcode(const QString& xID, std::int32_t dataCount, std::int32_t textCount);
  ~TZipcode() override;

  TTerritory* Territory() const { return fTerritory; }
  void SetTerritory(TTerritory* v) { fTerritory = v; }
  TNeighborList& Neighbors() { return fNeighbors; }
  const TNeighborList& Neighbors() const { return fNeighbors; }
  // A boundary vendor's placeholder: an ID of exactly 5 characters ending in
  // "MX" or "MH" (case-sensitive).
  bool IsPseudoZip() const;
  const TOnGetHostEvent& OnGetHost() const;
  void SetOnGetHost(TOnGetHostEvent v);
  // One handler shared by many units (the set's host finder).
  void SetOnGetHost(std::shared_ptr<const TOnGetHostEvent> v) { fOnGetHost = std::move(v); }
  // A unit with a shape (or none) is its own host; a point unit asks
  // OnGetHost once and caches the answer.
  TZipcode* HostZipcode();
  void SetHostZipcode(TZipcode* v) { fHostZipcode = v; }

  void SetNumbericData(std::int32_t xIndex, double value) override;
  void RemoveGeography() override;
  void DeleteNeighbor(const TZipcode* xZip);
  bool IsIsland() const;
  bool IsPseudoPoint() const;
  // Every hosted account names this unit as its host.
  bool Integrity() const;

  // The territory side of a changed value (total - old + new); registered by
  // the territories.
  using TTerritoryDataChange = void (*)(TTerritory*, std::int32_t column, double oldValue, double newValue);
  static void SetTerritoryDataChange(TTerritoryDataChange f) { sTerritoryDataChange = f; }
  static TTerritoryDataChange TerritoryDataChange() { return sTerritoryDataChange; }
  // Whether a hosted account names this unit as its host; registered by the
  // accounts.
  using TAccountHostCheck = bool (*)(const TCustomAccount*, const TZipcode*);
  static void SetAccountHostCheck(TAccountHostCheck f) { sAccountHostCheck = f; }

  // Neighbours are resolved by index in the set's list (range-checked).
  void Get(TBinaryReader& stream, const std::vector<std::unique_ptr<TZipcode>>& zipList);
  void Put(TBinaryWriter& stream) const override;
  void ReadProperties(const TJsonValue& object);
  void WriteProperties(TJsonWriter& writer) const;

private:
  using TCustomZipcode::Get;

  TZipcode* fHostZipcode = nullptr;
  std::shared_ptr<const TOnGetHostEvent> fOnGetHost;
  TNeighborList fNeighbors;
  TTerritory* fTerritory = nullptr;

  static TTerritoryDataChange sTerritoryDataChange;
  static TAccountHostCheck sAccountHostCheck;
};
