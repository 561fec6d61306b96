#pragma once
// Repairs common defects of an alignment: unassigned zip codes (by their
// accounts' majority, by the closest territory, point zip codes by their
// host), unassigned accounts, account overrides and small incontiguous parts
// of territories. Every change goes through the command center; the caller
// brackets Execute with one compound action. Main thread only.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/Territory.h"

class TAccount;
class TCommandCenter;
class TSalesForceAlignment;
class TZipcode;

enum TCleanMode : std::uint8_t {
  cmZipSegment,
  cmClosestTerritory,
  cmPointZips,
  cmAccounts,
  cmOverrideGain,
  cmOverrideLoss,
  cmIncontiguous
};

// Bit n for the member of ordinal n.
class TCleanModeSet {
public:
  constexpr TCleanModeSet() = default;
  constexpr TCleanModeSet(std::initializer_list<TCleanMode> modes)
  {
    for (TCleanMode m : modes)
      Include(m);
  }
  constexpr bool Contains(TCleanMode m) const { return (fBits >> m) & 1u; }
  constexpr void Include(TCleanMode m) { fBits = std::uint8_t(fBits | (1u << m)); }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr std::uint8_t Bits() const { return fBits; }
  constexpr bool operator==(const TCleanModeSet&) const = default;

private:
  std::uint8_t fBits = 0;
};

// What the incontiguous pass did with the parts after each territory's
// largest: moved, or kept because of their size or because no adjacent
// territory (with a centre) could take them.
struct TIncontiguousResult {
  std::int32_t fMoved = 0;
  std::int32_t fKeptLarge = 0;
  std::int32_t fKeptIsolated = 0;
};

// The result for the user: the parts moved and why the others stayed, with
// the threshold as shown to the user (e.g. "5.00 miles²") and the display
// words of a territory.
QString IncontiguousResultText(const TIncontiguousResult& result, const QString& threshold,
                               const QString& territoryName, const QString& territoryPlural);

class TCleanAlignment {
public:
  explicit TCleanAlignment(TCommandCenter& commandCenter);

  TCleanModeSet Mode() const { return fMode; }
  void SetMode(TCleanModeSet v) { fMode = v; }
  // The customer segment whose accounts are counted; -1 counts all.
  std::int32_t Segment() const { return fSegment; }
  void SetSegment(std::int32_t v) { fSegment = v; }
  // Miles; a negative value is stored as 0.
  double Radius() const { return fRadius; }
  void SetRadius(double v);
  // Square miles: smaller parts are moved.
  double Area() const { return fArea; }
  void SetArea(double v) { fArea = v; }

  // Runs the chosen passes in the fixed order zip segment, point zips,
  // closest territory, accounts, override gain, override loss, incontiguous.
  // The territories are the only receivers of unassigned zip codes and
  // accounts, and the ones whose parts are examined. A zip code or account
  // met twice in one pass raises std::invalid_argument "Duplicates not
  // allowed".
  void Execute(const TSimpleTerritoryList& territoryList, const std::vector<TZipcode*>& zipList,
               const std::vector<TAccount*>& accountList);
  // The last run's incontiguous pass (all zero when it did not run).
  const TIncontiguousResult& IncontiguousResult() const { return fIncontiguous; }

private:
  void ZipSegment();
  void PointZips();
  void ClosestTerritory();
  void Accounts();
  void Overrides(bool gain);
  void Incontiguous();

  TCommandCenter& fCommandCenter;
  TSalesForceAlignment* fAlignment;
  std::vector<TZipcode*> fZipList;
  TSimpleTerritoryList fTerritoryList;
  std::vector<TAccount*> fAccountList;
  TCleanModeSet fMode;
  std::int32_t fSegment = -1;
  double fRadius = 200;
  double fArea = 1;
  TIncontiguousResult fIncontiguous;
};
