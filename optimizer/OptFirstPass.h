#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "optimizer/OptTerritory.h"
#include "optimizer/OptZipcode.h"

class TIslandList;
class TOptCriteria;

// The zip codes of one cluster (an island, a natural-boundary group or all)
// and the territories it is given: their centres by recursive bisection
// along the value-weighted line, then growth of every territory from its
// centre, the lightest territory taking its most probable free neighbour.
class TOptFirstPassCluster {
public:
  // Without criteria the inner loops run on the calling thread.
  explicit TOptFirstPassCluster(std::int32_t xClusterIndex, const TOptCriteria* xCriteria = nullptr)
      : fClusterIndex(xClusterIndex), fCriteria(xCriteria)
  {
  }

  const std::vector<TOptZipcode*>& ZipList() const { return fZipList; }
  const std::vector<TOptTerritory*>& TerritoryList() const { return fTerritoryList; }
  std::int32_t ClusterIndex() const { return fClusterIndex; }
  std::int32_t IslandIndex() const { return fIslandIndex; }
  double TotalValue() const { return fTotalValue; }
  std::int32_t FTEs() const { return std::int32_t(fTerritoryList.size()); }

  // Adds the value; the cluster stands for the zip code's island.
  void AddZip(TOptZipcode* z);
  void AddTerritory(TOptTerritory* t) { fTerritoryList.push_back(t); }
  // Moves every zip code into the other cluster (their cluster index too).
  void MoveZipsTo(TOptFirstPassCluster& other);
  // The plain mean location of the zip codes.
  TGeoVertex Centroid() const;

  // Nothing without a territory; otherwise ConnectZipGroups, SplitCluster,
  // CalculateProbabilities and GrowTerritories.
  void FindCenters();

  // Links the nearest zip codes of separate groups (drive time 0) until the
  // cluster's graph is connected.
  void ConnectZipGroups();
  // Gives every territory a distinct centre zip code (its only zip code);
  // with fewer zip codes than territories the surplus territories stay
  // empty, without a centre.
  void SplitCluster(std::vector<TOptZipcode*> zips, const std::vector<TOptTerritory*>& territories, double value);
  // The column sums of the inverse distances to the centres.
  void CalculateProbabilities();
  // The share of the zip code (by its Index) that the territory's centre
  // draws: inverse distance over the zip code's column sum.
  double Probability(const TOptTerritory& t, const TOptZipcode& z) const;
  void GrowTerritories();

private:
  // A neighbour that lies in this cluster.
  bool Inside(const TOptZipcode* z) const { return z->ClusterIndex() == fClusterIndex; }

  std::int32_t fClusterIndex;
  const TOptCriteria* fCriteria;
  std::int32_t fIslandIndex = -1;
  std::vector<TOptZipcode*> fZipList;
  std::vector<TOptTerritory*> fTerritoryList;
  double fTotalValue = 0;
  std::vector<double> fColumnSum;  // by zip code Index
};

// The starting alignment of a run: the zip codes in clusters by their
// cluster index, a share of the territories for each, then every cluster's
// territories placed and grown (clusters in parallel).
class TOptFirstPass {
public:
  // Renumbers the zip codes' cluster indexes and builds the clusters.
  // Dedicated islands that ask for more territories than there are raise
  // std::runtime_error "Too many dedicated island " + the plural.
  TOptFirstPass(TOptZipcodeList& xZipList, TOptTerritoryList& xTerritoryList, const TIslandList& xIslands,
                const TOptCriteria& xCriteria, const QString& territoryPlural = QStringLiteral("Territories"));
  TOptFirstPass(const TOptFirstPass&) = delete;
  TOptFirstPass& operator=(const TOptFirstPass&) = delete;

  const std::vector<std::unique_ptr<TOptFirstPassCluster>>& Clusters() const { return fClusterList; }
  void Execute();

private:
  void CreateZipClusters(const QString& territoryPlural);
  // A cluster that holds zip codes but got no territory joins the nearest
  // cluster that has some.
  void JoinEmptyClusters();

  TOptZipcodeList& fZipList;
  TOptTerritoryList& fTerritoryList;
  const TIslandList& fIslands;
  const TOptCriteria& fCriteria;
  std::vector<TOptTerritory*> fTerritoryStack;
  std::vector<std::unique_ptr<TOptFirstPassCluster>> fClusterList;
};
