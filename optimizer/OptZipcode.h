#pragma once
#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "geometry/GeoPoint.h"
#include "support/PriorityQueue.h"
#include "support/Random.h"

class TOptZipcode;
class TZipcode;

// A link to a neighbouring optimizer zip code with the travel time the
// geography stores for the pair.
struct TOptNeighbor {
  TOptNeighbor() = default;
  TOptNeighbor(TOptZipcode* xZip, std::int32_t xTravelTime) : fZip(xZip), fDriveTime(xTravelTime) {}
  TOptZipcode* Zip() const { return fZip; }
  std::int32_t DriveTime() const { return fDriveTime; }

  TOptZipcode* fZip = nullptr;
  std::int32_t fDriveTime = 0;
};

// The optimizer's light-weight copy of a zip code: ID, location (stored
// plane: longitude, Mercator latitude), area, the value to balance, links to
// neighbouring optimizer zip codes, a random hash and the working fields of
// the passes. AssignedTo is the only mark of membership: the index of the
// optimizer territory that holds it (-1 for none), kept by that territory.
class TOptZipcode {
public:
  // From an alignment zip code; the hash takes four draws of the source.
  TOptZipcode(const TZipcode& xZip, TRandomSource& random);
  TOptZipcode(const TOptZipcode&) = delete;
  TOptZipcode& operator=(const TOptZipcode&) = delete;

  TGeoVertex Location() const { return {fLongitude, fLatitude}; }
  double Longitude() const { return fLongitude; }
  double Latitude() const { return fLatitude; }
  std::uint64_t Hash() const { return fHash; }
  const QString& ID() const { return fID; }
  double Value() const { return fValue; }
  void SetValue(double v) { fValue = v; }
  // Square miles.
  double Area() const { return fArea; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t v) { fTag = v; }
  std::vector<TOptNeighbor>& Neighbors() { return fNeighbors; }
  const std::vector<TOptNeighbor>& Neighbors() const { return fNeighbors; }
  std::int32_t ConurbationIndex() const { return fConurbationIndex; }
  void SetConurbationIndex(std::int32_t v) { fConurbationIndex = v; }
  std::int32_t IslandIndex() const { return fIslandIndex; }
  void SetIslandIndex(std::int32_t v) { fIslandIndex = v; }
  std::int32_t ClusterIndex() const { return fClusterIndex; }
  void SetClusterIndex(std::int32_t v) { fClusterIndex = v; }
  double FloatTag() const { return fFloatTag; }
  void SetFloatTag(double v) { fFloatTag = v; }
  // Relaxed atomic: pairs split side by side may look at a bordering zip
  // code another pair is moving.
  std::int32_t AssignedTo() const { return fAssignedTo.load(std::memory_order_relaxed); }
  void SetAssignedTo(std::int32_t v) { fAssignedTo.store(v, std::memory_order_relaxed); }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }

  // Four uniform draws of 0 ... 65534 in bits 0-15, 16-31, 32-47 and 48-63.
  static std::uint64_t NewHash(TRandomSource& random);

private:
  double fLongitude;
  double fLatitude;
  std::uint64_t fHash;
  QString fID;
  double fValue = 0;
  double fArea;
  std::int32_t fTag = 0;
  std::vector<TOptNeighbor> fNeighbors;
  std::int32_t fConurbationIndex;
  std::int32_t fIslandIndex;
  std::int32_t fClusterIndex;
  double fFloatTag = 0;
  std::atomic<std::int32_t> fAssignedTo{-1};
  std::int32_t fIndex = -1;
};

// The optimizer zip codes of one run, owned, in the order added, with their
// look-up by ID and the run's random source: seeded once (by default from
// the model's source, so reseeding that fixes a run) and keeping its seed.
class TOptZipcodeList {
public:
  explicit TOptZipcodeList(std::uint64_t seed = ModelRandom().NextBits());
  TOptZipcodeList(const TOptZipcodeList&) = delete;
  TOptZipcodeList& operator=(const TOptZipcodeList&) = delete;

  std::uint64_t Seed() const { return fSeed; }
  TRandomSource& Random() { return fRandom; }

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Range-checked.
  TOptZipcode* operator[](std::int32_t i) const { return fList.at(std::size_t(i)); }
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }
  void Reserve(std::int32_t n);
  // A new optimizer zip code of the alignment zip code; a second one with
  // the same ID raises std::invalid_argument "Duplicates not allowed".
  TOptZipcode* Add(const TZipcode& xZip);
  // nullptr when no optimizer zip code has that ID.
  TOptZipcode* Find(const QString& id) const { return fLookup.value(id, nullptr); }
  // The optimizer zip code made of that alignment zip code, or nullptr.
  TOptZipcode* Match(const TZipcode* xZip) const
  {
    const std::int32_t* at = fMatch.Find(xZip);
    return at ? fList[std::size_t(*at)] : nullptr;
  }
  // Every optimizer zip code gets, in order, a link for each neighbour of
  // its alignment zip code that is itself in the list, with the neighbour's
  // travel time; the links made before are replaced.
  void LinkNeighbors();

private:
  std::uint64_t fSeed;
  TRandomSource fRandom;
  std::deque<TOptZipcode> fStore;  // stable addresses, few allocations
  std::vector<TOptZipcode*> fList;
  std::vector<const TZipcode*> fSources;  // the alignment zip code of each entry
  QHash<QString, TOptZipcode*> fLookup;
  TkvPositionMap<const TZipcode*> fMatch;  // position in fList
};
