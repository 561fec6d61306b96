#pragma once
#include <limits>
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/GeoBox.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/DataDefinition.h"
#include "model/GeoCenter.h"
#include "model/ZipcodeSet.h"
#include "support/Colors.h"
#include "support/IdentitySet.h"

class TAccount;
class TBinaryReader;
class TBinaryWriter;
class TColorPalette;
class TCustomDistrict;
class TCustomRep;
class TTerritory;
class TTerritoryList;
class TZipcode;
class TAccountIndex;
class TZipcodeIndex;

// The zip codes of a territory, or a set of them to move: insertion-ordered,
// by identity.
class TTerritoryZips : public TZipcodeSet {
public:
  // True for at most one zip code, or when every zip code has the territory
  // of the first one (in set order) that has one; all unassigned counts as
  // one territory. An unassigned zip code beside assigned ones gives false.
  bool AllSameTerritory() const;
};

// The accounts of a territory, or a set of them to move.
class TTerritoryAccounts : public TIdentitySet<TAccount> {
public:
  // The same rule as for zip codes.
  bool AllSameTerritory() const;
};

// Territories not owned (a district's, a selection).
using TSimpleTerritoryList = std::vector<TTerritory*>;

// A value per territory, in the order the territories were first entered.
class TDictTerritoryValue {
public:
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  bool Contains(const TTerritory* t) const { return fIndex.contains(t); }
  // 0 when absent.
  double Value(const TTerritory* t) const;
  // Adds to the entry, creating it with the amount when absent.
  void Add(TTerritory* t, double amount);
  void SetValue(TTerritory* t, double value);
  void Clear();
  const std::vector<std::pair<TTerritory*, double>>& Items() const { return fList; }

private:
  std::vector<std::pair<TTerritory*, double>> fList;
  QHash<const TTerritory*, std::size_t> fIndex;
};

// The territory list's deletion event.
using TOnTerritoryChange = std::function<void(TTerritoryList* sender, TTerritory* territory)>;
// The zip code at a point (longitude first), asked by Center for a territory
// without zip codes.
using TOnGetClosestZipcode = std::function<TZipcode*(TTerritory* sender, double longitude, double latitude)>;

enum TCompactnessMeasure : std::uint8_t {
  cmAreaCircumference,
  cmAreaConvexHullCircumference,
  cmConvexHullAreaCircumference
};

// The lowest level of the sales hierarchy: a named, coloured set of zip codes
// and accounts with a running total per numeric data column, an account count
// per segment, the boundary merged from its zip codes' shapes, a cached
// centre, a district and a representative. Every reassignment goes through
// the assign and unassign operations, which keep totals, counts, shapes and
// caches consistent in one pass.
class TTerritory {
public:
  // Name equal to the ID, white fill with black text, dataCount zero totals
  // and segmentCount zero counts.
  TTerritory(const QString& xID, std::int32_t xDataCount, std::int32_t segmentCount);
  // Frees what the territory owns; zip codes, accounts, district and
  // representative are not touched (callers unassign first).
  ~TTerritory();
  TTerritory(const TTerritory&) = delete;
  TTerritory& operator=(const TTerritory&) = delete;

  // --- attributes -------------------------------------------------------
  const QString& ID() const { return fID; }
  void SetID(const QString& v) { fID = v; }
  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  // Position in the territory list; -1 until placed.
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  TColor Color() const { return fColor; }
  // An unchanged colour does nothing; otherwise the text colour follows the
  // colour rule and the territory becomes dirty.
  void SetColor(TColor value);
  TColor TextColor() const { return fTextColor; }
  void SetTextColor(TColor v) { fTextColor = v; }
  TCustomDistrict* District() const { return fDistrict; }
  // Stores the district, then leaves the old district's territory list and
  // joins the new one's (TCustomDistrict::TerritoryLeft / TerritoryJoined).
  void SetDistrict(TCustomDistrict* value);
  // The district key of a legacy record, resolved by the alignment.
  const QString& OldDistrictName() const { return fOldDistrictName; }
  void SetOldDistrictName(const QString& v) { fOldDistrictName = v; }
  TCustomRep* Rep() const { return fRep; }
  // Keeps both sides in step (the person's Territory) and invalidates the
  // district's centre.
  void SetRep(TCustomRep* value);
  // The stored copies of the binary record ("Open" at creation).
  const QString& StoredRepID() const { return _fRepID; }
  void SetStoredRepID(const QString& v) { _fRepID = v; }
  const QString& StoredRepName() const { return _fRepName; }
  void SetStoredRepName(const QString& v) { _fRepName = v; }
  const TTerritoryZips& Zipcodes() const { return fZipcodeList; }
  const TTerritoryAccounts& Accounts() const { return fAccountList; }
  bool Updating() const { return fUpdating; }
  // Entering marks the territory dirty; leaving it rebuilds a dirty
  // territory's shape and marks its district's shape dirty.
  void SetUpdating(bool value);
  // Never nullptr; replaced by CreateShape (keep no reference across it).
  TGeoShape* Shape() const { return fShape.get(); }
  std::int32_t DataCount() const { return std::int32_t(fData.size()); }
  // Keeps the leading totals, new ones 0.
  void SetDataCount(std::int32_t n);
  const TDataArray& Data() const { return fData; }
  // Range-checked: a bad index raises std::out_of_range.
  double GetData(std::int32_t xIndex) const;
  // Stores only a value that differs.
  void SetData(std::int32_t xIndex, double value);
  std::int32_t SegmentCountLength() const { return std::int32_t(fSegmentCount.size()); }
  // Resizes the counts, new ones 0.
  void SetSegmentCountLength(std::int32_t n);
  const std::vector<std::int32_t>& SegmentCounts() const { return fSegmentCount; }
  // A bad index raises std::out_of_range.
  std::int32_t GetSegmentCount(std::int32_t xIndex) const;
  void SetSegmentCount(std::int32_t xIndex, std::int32_t value);
  double TagValue() const { return fTagValue; }
  void SetTagValue(double v) { fTagValue = v; }
  bool Checked() const { return fChecked; }
  void SetChecked(bool v) { fChecked = v; }
  bool Locked() const { return fLocked; }
  void SetLocked(bool v) { fLocked = v; }
  // Set by every change that alters what a map shows; atomic because the
  // list's parallel loops write it.
  bool Dirty() const { return fDirty.load(std::memory_order_relaxed); }
  void SetDirty(bool v) { fDirty.store(v, std::memory_order_relaxed); }
  bool Visible() const { return fVisible; }
  // Marks the territory dirty, also for an unchanged value.
  void SetVisible(bool value);
  std::int32_t LabelInPart() const { return fLabelInPart; }
  void SetLabelInPart(std::int32_t v) { fLabelInPart = v; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t v) { fTag = v; }
  TCompactnessMeasure CompactnessMeasure() const { return fCompactnessMeasure; }
  void SetCompactnessMeasure(TCompactnessMeasure v) { fCompactnessMeasure = v; }
  // Kept for callers; the territory never fills it.
  std::vector<TCustomRep*>& RepList() { return fRepList; }

  // --- assignments --------------------------------------------------------
  // Moves the set's zip codes here (with their following accounts when
  // includeAccounts); a set spread over several territories moves one source
  // territory at a time. Shapes are patched on the sides not in update mode.
  void AssignZips(const TTerritoryZips& xZips, bool includeAccounts);
  // One zip code. With updateShape it joins xZipList (or a temporary set;
  // a zip code already in xZipList raises "Duplicates not allowed") and the
  // set form runs on it; without, the fast form moves values and membership
  // only (for loading in update mode).
  void AssignZips(TZipcode* xZip, bool includeAccounts, TTerritoryZips* xZipList, bool updateShape);
  // Takes the zip codes out, leaving them unassigned; members of other
  // territories are skipped.
  void UnassignZips(const TTerritoryZips& xZips, bool includeAccounts);
  void UnassignZip(TZipcode* xZip, bool includeAccounts);
  // Moves the account here from wherever it is (this territory included).
  void AssignAccounts(TAccount* xAccount);
  void AssignAccounts(const TTerritoryAccounts& xAccounts);
  // Takes the account out, leaving it unassigned; an account of another
  // territory is skipped.
  void UnassignAccounts(TAccount* xAccount);
  void UnassignAccounts(const TTerritoryAccounts& xAccounts);
  // Per new column the old column index or -1 (a new column, total 0).
  void ConfigureData(const TDataDefinitionArray& xDataConfiguration);
  void AddSegment();
  void DeleteSegment(std::int32_t iSegment);
  void ExchangeSegments(std::int32_t i1, std::int32_t i2);

  // --- shape, contiguity, parts ---------------------------------------------
  // Rebuilds the shape from scratch: the merge of the non-point zip codes'
  // shapes, or an empty shape at the point zip codes' mean location.
  void CreateShape();
  // Square miles.
  double Area() const;
  // Clears the shape; the zip codes stay assigned.
  void RemoveGeography();
  // One group through neighbour links. With a box: the box frames the whole
  // territory or, when split, its smallest detached group. Leaves each zip
  // code's group number in its Tag.
  bool IsContiguous(TGeoBox* xBox = nullptr);
  // Connected groups of zip codes (0 without zip codes); cached.
  std::int32_t PartsCount();
  // Labels each zip code's Tag with the number of its connected group in
  // order of discovery (first, first + 1, ...) through neighbour links
  // inside the territory; zip codes start as unvisited. Iterative, with the
  // caller's work stack. Returns the number of groups.
  std::int32_t FloodFill(std::int32_t unvisited, std::int32_t first, std::vector<TZipcode*>& stack);
  // The convex hull of the zip codes' locations, cached; owned here.
  const TGeoPart& ConvexHull();
  // min(1, 4 pi area / hull perimeter^2); 0 without zip codes or perimeter.
  double Compactness();
  // At least two zip codes that are not point zip codes.
  bool HasEnoughZips() const;
  // The bordering territories with the summed border length of the links.
  void FindNeighbors(TDictTerritoryValue& xDict) const;
  double Border(const TTerritory* xTerritory) const;
  // Longitude first.
  bool InTerritory(double longitude, double latitude) const;
  bool InTerritory(const TGeoPoint& point) const;
  // Inside the shape or within the radius (degrees) of its centre.
  bool InRadius(const TGeoPoint& xPoint, double xRadius) const;
  // Miles to the nearest boundary vertex; -1 without one. Longitude first.
  double EdgeToPoint(double longitude, double latitude) const;
  double EdgeToPoint(const TGeoPoint& point) const;

  // --- centre -----------------------------------------------------------
  // Stored form (Mercator latitude); computed when the cache is invalid.
  double CenterLatitude();
  double CenterLongitude();
  // The zip code that stands for the centre; nullptr without a centre.
  TZipcode* Center();
  // Computes and caches the centre for the type (with the territory's own
  // grouping and weight settings).
  void CalculateCenter(TCenterType xCenterType);
  bool ValidCenter() const { return fValidCenter.load(std::memory_order_relaxed); }
  void InvalidateCenter() { fValidCenter.store(false, std::memory_order_relaxed); }
  // Weighted mean of the accounts' locations (weight 1 for index -1).
  void FindAccountCenter(std::int32_t xDataIndex, double& xLongitude, double& xLatitude) const;
  TCenterType CenterType() const { return fCenterType; }
  // The three centre setters store a new value and invalidate the centre.
  void SetCenterType(TCenterType value);
  std::int32_t CenterIndex() const { return fCenterIndex; }
  void SetCenterIndex(std::int32_t value);
  bool CenterLargestArea() const { return fCenterLargestArea; }
  void SetCenterLargestArea(bool value);
  const TOnGetClosestZipcode& OnGetClosestZipcode() const { return fOnGetClosestZipcode; }
  void SetOnGetClosestZipcode(TOnGetClosestZipcode v) { fOnGetClosestZipcode = std::move(v); }

  // --- queries ----------------------------------------------------------
  // Sum of the counts of the listed segment indexes.
  std::int32_t TotalVisibleAccounts(const std::vector<std::int32_t>& visibleSet) const;
  // Accounts here whose host lies outside the territory; the box (reset
  // first) gets their locations.
  std::int32_t Overrides(TGeoBox* aBox = nullptr) const;
  // Accounts hosted here that are unassigned or elsewhere.
  std::int32_t LostOverrides(TGeoBox* aBox = nullptr) const;
  std::int32_t UnassignedCount() const;
  // Frames every account's location; owned here.
  const TGeoBox& AccountBox();
  bool IsNeighborColor(TColor aColor) const;
  // The palette colour most different from the bordering territories'.
  TColor ColorMatch(const TColorPalette& aPalette) const;
  // Stores ColorMatch as the fill colour (text colour and Dirty unchanged).
  void Recolor(const TColorPalette& xPalette);
  // "Open" without a representative.
  QString RepID() const;
  QString RepName() const;
  // The ID alone when the name equals it or is blank; else "name (ID)".
  QString FullName() const;
  // ID, name, both colours, lock, visibility and label part, as plain copies.
  void CopyTerritory(const TTerritory& xTerritory);
  bool SameAs(const TTerritory& xTerritory) const;
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  // --- records ----------------------------------------------------------
  // The legacy binary record, version 2 (no assignments, totals or counts).
  void Put(TBinaryWriter& stream) const;
  // Reads version 1 or 2: the district ID into OldDistrictName, zero totals
  // and counts of the stored lengths, shape cleared.
  void Get(TBinaryReader& stream);
  // One complete object of the project file, with the assigned zip code and
  // account IDs sorted.
  void WriteProperties(TJsonWriter& writer) const;
  // Attributes, lengths, then the assignments through the lookups (unknown
  // and repeated IDs skipped).
  void ReadProperties(const TJsonValue& xNode, const TZipcodeIndex& zipLookup,
                      const TAccountIndex& accountLookup);
  // The zip codes and accounts a record assigns, found through the lookups
  // (unknown and repeated IDs skipped); only reads, so records can be
  // resolved in parallel.
  struct TAssignments {
    TTerritoryZips fZips;
    TTerritoryAccounts fAccounts;
    // Codes the lookup does not know (left out), counted, the first few kept.
    std::int32_t fUnknownZips = 0;
    QStringList fFirstUnknownZips;
  };
  static constexpr int kNamedInNotes = 5;
  static TAssignments ReadAssignments(const TJsonValue& xNode, const TZipcodeIndex& zipLookup,
                                      const TAccountIndex& accountLookup);
  // Attributes and lengths only.
  // maxDataLength and maxSegmentCount bound the counts the record declares
  // (they size its arrays); a count above them raises an error naming it.
  void ReadRecordProperties(const TJsonValue& xNode, std::int32_t maxDataLength = kNoReadLimit,
                            std::int32_t maxSegmentCount = kNoReadLimit);
  static constexpr std::int32_t kNoReadLimit = std::numeric_limits<std::int32_t>::max();
  // Takes the zip codes (accounts not following), then the accounts.
  void TakeAssignments(const TAssignments& assigned);
  // One complete object of the attributes, colours as RGB objects.
  void WriteBasicProperties(TJsonWriter& writer) const;
  void ReadBasicProperties(const TJsonValue& xNode);

private:
  void ZipcodesNotify();
  void AccountsNotify();
  void AddZip(TZipcode* zip);
  void RemoveZip(TZipcode* zip);
  void AddZipValues(const TZipcode* zip, double sign);
  void AddAccountValues(const TAccount* account, double sign);
  void DistrictMarks(TTerritory* oldTerritory);
  void AssignFrom(const TTerritoryZips& xZips, bool includeAccounts);
  std::int32_t FloodFill(std::int32_t unvisited, std::int32_t first) { return FloodFill(unvisited, first, fStack); }

  QString fName;
  TDataArray fData;
  TTerritoryZips fZipcodeList;
  TColor fColor = clWhite;
  TColor fTextColor = clBlack;
  QString fID;
  TTerritoryAccounts fAccountList;
  bool fUpdating = false;
  std::unique_ptr<TGeoShape> fShape;
  TCustomDistrict* fDistrict = nullptr;
  std::int32_t fIndex = -1;
  std::atomic<bool> fDirty{true};
  double fTagValue = 0;
  bool fLocked = false;
  std::vector<std::int32_t> fSegmentCount;
  TCustomRep* fRep = nullptr;
  QString _fRepID = QStringLiteral("Open");
  QString _fRepName = QStringLiteral("Open");
  bool fChecked = false;
  bool fContiguousCalculated = false;
  bool fIsContiguous = true;
  std::int32_t fPartsCount = -1;
  bool fVisible = true;
  std::int32_t fLabelInPart = 0;
  QString fOldDistrictName;
  std::vector<TCustomRep*> fRepList;
  bool fConvexHullValid = false;
  std::unique_ptr<TGeoPart> fConvexHull;
  std::int32_t fTag = 0;
  std::unique_ptr<TGeoBox> fAccountBox;
  TCompactnessMeasure fCompactnessMeasure = cmAreaCircumference;
  std::atomic<bool> fValidCenter{false};
  double fCenterLatitude = 0;
  double fCenterLongitude = 0;
  std::int32_t fCenterIndex = -1;
  TCenterType fCenterType = ctArea;
  bool fCenterLargestArea = false;
  std::vector<TZipcode*> fStack;
  std::vector<TCenterCalculationElement> fCenterCalcList;
  TOnGetClosestZipcode fOnGetClosestZipcode;
};
