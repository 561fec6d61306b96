#pragma once
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "support/TaskProgress.h"

class TIslandList;
class TOptCluster;
class TOptConurbation;
class TOptCriteria;
class TOptScope;
class TOptZipcodeList;
class TRandomSource;
class TTerritoryList;
class TZipcode;

// How a conurbation's value compares with the territories it would hold
// (order is significant: it indexes the initial link table).
enum TAutonomy { autNoValue, autLow, autOneFTEBalanced, autLowBalanced, autHighBalanced, autHigh };

// A boundary between two neighbouring conurbations with the weight of
// keeping it (LinkValue) and the learning search's state: whether it holds
// in the current sample (Closed), how likely it is to hold, and its state
// in the best and worst samples seen.
class TOptLink {
public:
  TOptLink(TOptConurbation* xConurbation1, TOptConurbation* xConurbation2)
      : fConurbation2(xConurbation2), fConurbation1(xConurbation1)
  {
  }

  TOptConurbation* Conurbation1() const { return fConurbation1; }
  TOptConurbation* Conurbation2() const { return fConurbation2; }
  std::int32_t LinkValue() const { return fLinkValue; }
  void SetLinkValue(std::int32_t v) { fLinkValue = v; }
  bool Closed() const { return fClosed; }
  void SetClosed(bool v) { fClosed = v; }
  double ClosedProbability() const { return fClosedProbability; }
  void SetClosedProbability(double v) { fClosedProbability = v; }
  bool BestClosed() const { return fBestClosed; }
  void SetBestClosed(bool v) { fBestClosed = v; }
  bool WorstClosed() const { return fWorstClosed; }
  void SetWorstClosed(bool v) { fWorstClosed = v; }
  // Position in the owner's link list.
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }

  // Not best-closed, probability one half.
  void Reset();
  // Closed when the two values multiply to zero, else with the probability.
  void Wobble(TRandomSource& random);
  // Towards the best sample (and away from the worst when they differ),
  // slower for an open link between conurbations of balanced autonomy,
  // then the mutation.
  void Learn(const TOptCriteria& criteria, TRandomSource& random);
  // 0 (undecided) to 1 (certain).
  double Convergence() const;
  bool OptClosed() const { return fClosedProbability >= 0.5; }
  void StoreAsBest() { fBestClosed = fClosed; }
  void StoreAsWorst() { fWorstClosed = fClosed; }
  void RestoreBest() { fClosed = fBestClosed; }
  // Whether the two conurbations' values multiply to zero.
  bool ZeroProduct() const;

private:
  TOptConurbation* fConurbation2;
  TOptConurbation* fConurbation1;
  std::int32_t fLinkValue = 1;
  bool fClosed = false;
  double fClosedProbability = 0.5;
  bool fBestClosed = false;
  bool fWorstClosed = false;
  std::int32_t fIndex = -1;
};

// A neighbouring conurbation and the link to it.
class TOptConurbationNeighbor {
public:
  TOptConurbationNeighbor(TOptConurbation* xNeighbor, TOptLink* xLink) : fLink(xLink), fConurbation(xNeighbor) {}
  TOptLink* Link() const { return fLink; }
  TOptConurbation* Conurbation() const { return fConurbation; }

private:
  TOptLink* fLink;
  TOptConurbation* fConurbation;
};

// A named area of the geography with its shape, its links to neighbouring
// conurbations and the totals of the optimizer zip codes inside it.
class TOptConurbation {
public:
  explicit TOptConurbation(const QString& xID) : fID(xID) {}
  TOptConurbation(const TOptConurbation&) = delete;
  TOptConurbation& operator=(const TOptConurbation&) = delete;
  // ID, zip count, state, index, island index, shape and hull; no links,
  // neighbours, value, autonomy or tag.
  static std::unique_ptr<TOptConurbation> Clone(const TOptConurbation& xConurbation);

  const QString& ID() const { return fID; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  const std::vector<TOptConurbationNeighbor>& Neighbors() const { return fNeighbors; }
  void AddNeighbor(TOptConurbation* xNeighbor, TOptLink* xLink) { fNeighbors.emplace_back(xNeighbor, xLink); }
  // The cluster of the search, -1 for none.
  std::int32_t Tag() const { return fClusterTag; }
  void SetTag(std::int32_t v) { fClusterTag = v; }
  TGeoShape& Shape() { return fShape; }
  const TGeoShape& Shape() const { return fShape; }
  double Value() const { return fValue; }
  void SetValue(double v) { fValue = v; }
  const QString& State() const { return fState; }
  void SetState(const QString& v) { fState = v; }
  TAutonomy Autonomous() const { return fAutonomous; }
  void SetAutonomous(TAutonomy v) { fAutonomous = v; }
  std::int32_t IslandIndex() const { return fIslandIndex; }
  void SetIslandIndex(std::int32_t v) { fIslandIndex = v; }
  // nullptr until set.
  const TGeoPart* ConvexHull() const { return fConvexHull.get(); }
  void SetConvexHull(std::unique_ptr<TGeoPart> hull) { fConvexHull = std::move(hull); }
  std::int32_t ZipCount() const { return fZipCount; }
  void SetZipCount(std::int32_t v) { fZipCount = v; }

  // Files the link under the other conurbation's ID and appends it; a second
  // link to the same conurbation raises std::invalid_argument "Duplicates
  // not allowed".
  void AddLink(TOptLink* xLink);
  bool TryGetLink(const QString& xID, TOptLink*& xLink) const;
  std::int32_t LinkCount() const { return std::int32_t(fLinkList.size()); }
  // Range-checked.
  TOptLink* GetLink(std::int32_t index) const { return fLinkList.at(std::size_t(index)); }

private:
  QString fID;
  QHash<QString, TOptLink*> fLinkDict;
  std::vector<TOptLink*> fLinkList;
  std::int32_t fClusterTag = -1;
  TGeoShape fShape;
  double fValue = 0;
  std::int32_t fIndex = -1;
  std::vector<TOptConurbationNeighbor> fNeighbors;
  TAutonomy fAutonomous = autNoValue;
  std::int32_t fIslandIndex = -1;
  std::unique_ptr<TGeoPart> fConvexHull;
  QString fState;
  std::int32_t fZipCount = 0;
};

// The conurbations of a geography and their links, read from and written
// to the ".conurbations" file beside the geography file; finds the
// conurbation of a point, tags zip codes with it, and runs the
// natural-boundaries search on an optimizer run's own copy.
class TOptConurbations {
public:
  // Reads the file unless the name is blank; the progress goes from 0 to 1
  // under "Conurbations". A link to an unknown ID raises std::invalid_argument
  // "Item not found"; a second conurbation with one ID or a second link
  // between two conurbations "Duplicates not allowed"; a file that cannot be
  // opened or holds no JSON object raises EJsonError.
  explicit TOptConurbations(const QString& xConurbationFile = QString(), const TOnTaskProgress& xOnProgress = {});
  ~TOptConurbations();
  TOptConurbations(const TOptConurbations&) = delete;
  TOptConurbations& operator=(const TOptConurbations&) = delete;

  // An independent copy; with RemoveZeroLinks links of value 0 are left out.
  static std::unique_ptr<TOptConurbations> Clone(const TOptConurbations& xConurbations, bool RemoveZeroLinks);
  // Writes a new file of one conurbation per territory (its shape without
  // slivers, its district as state) and a link between every two
  // neighbouring territories, once, keeping the values of the links an old
  // file of that name has (an old file that cannot be read raises "<file>:
  // <reason>"). Returns an object without conurbations. A failed write
  // raises naming the file and the reason; the old file stays.
  static std::unique_ptr<TOptConurbations> Generate(const TTerritoryList& xTerritoryList, const QString& xFileName);
  // Sorts, then writes the conurbations without state, 5 decimals, and the
  // links in sorted order. Raises as Generate.
  void Save();
  // The links by the IDs of conurbation 1, then 2 (ordinal); the look-up
  // order by the exact (longitude, latitude) of the shape centres.
  void Sort();
  // The conurbation whose shape holds the point, else the first in look-up
  // order whose widened box does; nullptr for none.
  TOptConurbation* Find(double longitude, double latitude) const;
  // Each zip code's conurbation index from the conurbation at its location;
  // then every zip code still at -1 takes that of the nearest tagged zip
  // code (earlier ones of this step count). When none is placed, all stay.
  void SetIndex(const std::vector<TZipcode*>& xZipList) const;
  bool TryGetLink(const QString& xCon1, const QString& xCon2, TOptLink*& xLink) const;

  // Appends a conurbation (its Index set); a second one with its ID raises
  // "Duplicates not allowed".
  TOptConurbation* AddConurbation(std::unique_ptr<TOptConurbation> xConurbation);
  // A new link of both conurbations with their neighbour entries.
  TOptLink* AddLink(TOptConurbation* xConurbation1, TOptConurbation* xConurbation2, std::int32_t xLinkValue);
  // nullptr for an unknown ID.
  TOptConurbation* Conurbation(const QString& xID) const { return fConurbationLookup.value(xID, nullptr); }

  const QString& FileName() const { return fFileName; }
  void SetFileName(const QString& v) { fFileName = v; }
  const std::vector<std::unique_ptr<TOptConurbation>>& ConurbationList() const { return fConurbationList; }
  const std::vector<TOptConurbation*>& SortedConurbationList() const { return fSortedConurbationList; }
  const std::vector<std::unique_ptr<TOptLink>>& LinkList() const { return fLinkList; }
  const std::vector<TOptCluster*>& ClusterList() const { return fClusterList; }
  const std::vector<TOptCluster*>& IslandClusterList() const { return fIslandClusterList; }

  // The natural-boundaries search over the optimizer zip codes, whose
  // conurbation indexes must address the list: every zip code's
  // ClusterIndex becomes its conurbation's cluster and its neighbour links
  // into other clusters go. The members of a generation may run in
  // parallel, each on its own random stream from (seed, generation,
  // member); the result does not depend on the number of cores.
  void Optimize(TOptZipcodeList& ZipList, const TOptCriteria& xCriteria, const TOptScope& xScope,
                const TIslandList& xIslands);
  // After Optimize: generations run, best fitness, territories reserved for
  // the island clusters.
  std::int32_t Generations() const { return fGenerations; }
  std::int64_t BestFitness() const { return fBestFitness; }
  std::int32_t IslandFTEs() const { return fIslandFTEs; }
  double TotalValue() const { return totalValue; }

  // Search steps, exposed for their tests: totals and autonomy of the
  // conurbations from the zip codes, one island cluster per dedicated
  // island with FTEs, and the initial link probabilities.
  void PrepareSearch(TOptZipcodeList& ZipList, const TOptCriteria& xCriteria, const TOptScope& xScope,
                     const TIslandList& xIslands);
  // The clusters of the links' current Closed states (repairing at most 50
  // times, random picks from the source) into ClusterList; the fitness:
  // the summed value of the links closed afterwards.
  std::int64_t BuildClusters(TRandomSource& random);

private:
  class TSearch;
  void LoadConurbationFile(const QString& fileName);
  TOptCluster* NewCluster();
  void ReleaseClusters();
  void ClassifyAutonomy();
  void AssignZips(TOptZipcodeList& ZipList) const;

  QString fFileName;
  std::vector<std::unique_ptr<TOptCluster>> fClusterStore;  // every cluster made
  std::vector<TOptCluster*> fClusterList;
  std::vector<TOptCluster*> fIslandClusterList;
  std::vector<TOptCluster*> fClusterStack;  // spare clusters
  std::vector<std::unique_ptr<TOptLink>> fLinkList;
  std::vector<std::unique_ptr<TOptConurbation>> fConurbationList;
  std::vector<TOptConurbation*> fSortedConurbationList;
  QHash<QString, TOptConurbation*> fConurbationLookup;
  const TOptCriteria* fCriteria = nullptr;
  const TOptScope* fScope = nullptr;
  const TIslandList* fIslands = nullptr;
  std::int32_t fIslandFTEs = 0;
  double totalValue = 0;
  std::int64_t fWorstFitness = 2147483647;
  std::int64_t fBestFitness = -2147483647;
  std::int32_t fGenerations = 0;
  std::unique_ptr<TSearch> fSearch;  // the compact form the search samples
};
