#pragma once
// The compact form the natural-boundaries search samples its members on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "optimizer/OptConurbations.h"
#include "optimizer/OptCriteria.h"
#include "support/Random.h"

namespace conurbation_search {

constexpr double kZero = 1e-12;
constexpr std::int32_t kRepairDepth = 50;

template <class TRandom> bool SampleClosed(bool zeroProduct, double probability, TRandom& random)
{
  return zeroProduct || random.NextDouble() < probability;
}

// The light stream of one member of one generation (xoshiro256**, seeded
// through splitmix64), drawn as the run's source draws: doubles in [0, 1)
// of 53 bits and integers by rejection.
class TMemberStream {
public:
  explicit TMemberStream(std::uint64_t seed)
  {
    for (std::uint64_t& word : fState) {
      seed += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t NextBits()
  {
    const std::uint64_t result = Rotate(fState[1] * 5, 7) * 9;
    const std::uint64_t t = fState[1] << 17;
    fState[2] ^= fState[0];
    fState[3] ^= fState[1];
    fState[1] ^= fState[2];
    fState[0] ^= fState[3];
    fState[2] ^= t;
    fState[3] = Rotate(fState[3], 45);
    return result;
  }
  double NextDouble() { return double(NextBits() >> 11) * 0x1.0p-53; }
  std::int64_t NextInt(std::int64_t n)
  {
    return UniformBelow(n, [this] { return NextBits(); });
  }

private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t fState[4];
};

// The nearest integer, halves to even.
inline std::int32_t RoundEven(double v) { return std::int32_t(std::nearbyint(v)); }

}  // namespace conurbation_search

// Conurbations and links as index arrays, and what one evaluation needs of
// its own: link states, tags, clusters and the flood stack. Build is the
// cluster building with its repairs; it allocates nothing once the scratch
// has been used.
class TOptConurbations::TSearch {
public:
  struct TClusterRecord {
    double fValue;
    std::int32_t fZipCount;
    std::int32_t fFTEs;
    std::int32_t fFirst;  // its conurbations: fOrder[fFirst ... fFirst + fCount)
    std::int32_t fCount;
    bool fInRange;
  };
  struct TScratch {
    std::vector<std::int32_t> fTag, fOrder, fStack, fExpand;
    std::vector<TClusterRecord> fClusters;
  };

  TSearch(const TOptConurbations& owner, const TOptCriteria& criteria, std::int32_t territoryCount)
      : fCriteria(criteria), fTerritoryCount(territoryCount), fIslandFTEs(owner.fIslandFTEs),
        fTotalValue(owner.totalValue)
  {
    const auto& conurbations = owner.fConurbationList;
    const auto& links = owner.fLinkList;
    fConurbations = std::int32_t(conurbations.size());
    fLinks = std::int32_t(links.size());
    fValue.resize(std::size_t(fConurbations));
    fZipCount.resize(std::size_t(fConurbations));
    fIsland.resize(std::size_t(fConurbations));
    fAdjacentStart.assign(std::size_t(fConurbations) + 1, 0);
    for (std::int32_t c = 0; c < fConurbations; ++c) {
      const TOptConurbation& con = *conurbations[std::size_t(c)];
      fValue[std::size_t(c)] = con.Value();
      fZipCount[std::size_t(c)] = con.ZipCount();
      fIsland[std::size_t(c)] = con.IslandIndex() >= 0;
      fAdjacentStart[std::size_t(c) + 1] = fAdjacentStart[std::size_t(c)] + std::int32_t(con.Neighbors().size());
    }
    fAdjacentConurbation.resize(std::size_t(fAdjacentStart.back()));
    fAdjacentLink.resize(std::size_t(fAdjacentStart.back()));
    for (std::int32_t c = 0; c < fConurbations; ++c) {
      std::int32_t at = fAdjacentStart[std::size_t(c)];
      for (const TOptConurbationNeighbor& n : conurbations[std::size_t(c)]->Neighbors()) {
        fAdjacentConurbation[std::size_t(at)] = n.Conurbation()->Index();
        fAdjacentLink[std::size_t(at)] = n.Link()->Index();
        ++at;
      }
    }
    fEnd1.resize(std::size_t(fLinks));
    fEnd2.resize(std::size_t(fLinks));
    fLinkValue.resize(std::size_t(fLinks));
    fZeroProduct.resize(std::size_t(fLinks));
    fProbability.resize(std::size_t(fLinks));
    for (std::int32_t l = 0; l < fLinks; ++l) {
      const TOptLink& link = *links[std::size_t(l)];
      fEnd1[std::size_t(l)] = link.Conurbation1()->Index();
      fEnd2[std::size_t(l)] = link.Conurbation2()->Index();
      fLinkValue[std::size_t(l)] = link.LinkValue();
      fZeroProduct[std::size_t(l)] = link.ZeroProduct();
      fProbability[std::size_t(l)] = link.ClosedProbability();
    }
    fNarrowing.resize(std::size_t(std::max(0, fTerritoryCount)) + 1);
    for (std::size_t n = 0; n < fNarrowing.size(); ++n)
      fNarrowing[n] = NarrowingOf(std::int32_t(n));
  }

  std::int32_t Links() const { return fLinks; }
  void SetProbability(std::int32_t l, double p) { fProbability[std::size_t(l)] = p; }

  void Prepare(TScratch& s) const
  {
    if (s.fTag.size() == std::size_t(fConurbations))
      return;
    s.fTag.resize(std::size_t(fConurbations));
    s.fOrder.resize(std::size_t(fConurbations));
    s.fStack.reserve(std::size_t(fConurbations));
    s.fExpand.reserve(std::size_t(fLinks));
    s.fClusters.reserve(std::size_t(fConurbations));
  }

  template <class TRandom> void Wobble(std::uint8_t* closed, TRandom& random) const
  {
    for (std::int32_t l = 0; l < fLinks; ++l)
      closed[l] = conurbation_search::SampleClosed(fZeroProduct[std::size_t(l)], fProbability[std::size_t(l)], random);
  }

  // The clusters of the closed states, opening links until every cluster
  // fits or the repair depth is reached; the fitness.
  template <class TRandom> std::int64_t Build(std::uint8_t* closed, TScratch& s, TRandom& random) const
  {
    Prepare(s);
    for (std::int32_t depth = 0;; ++depth) {
      Flood(closed, s);
      for (std::int32_t l = 0; l < fLinks; ++l)
        if (closed[l] && s.fTag[std::size_t(fEnd1[std::size_t(l)])] == s.fTag[std::size_t(fEnd2[std::size_t(l)])])
          closed[l] = 0;
      const bool outOfRange = Share(s);
      // A repair that opens no link leaves every later round as this one
      // (the same clusters, no draw): the result is already there.
      if (!outOfRange || depth >= conurbation_search::kRepairDepth || !OpenLinks(closed, s, random))
        break;
    }
    std::int64_t fitness = 0;
    for (std::int32_t l = 0; l < fLinks; ++l)
      if (closed[l])
        fitness += fLinkValue[std::size_t(l)];
    return fitness;
  }

private:
  void Flood(const std::uint8_t* closed, TScratch& s) const
  {
    std::fill(s.fTag.begin(), s.fTag.end(), -1);
    s.fClusters.clear();
    std::int32_t placed = 0;
    for (std::int32_t c = 0; c < fConurbations; ++c) {
      if (s.fTag[std::size_t(c)] != -1 || fIsland[std::size_t(c)])
        continue;
      const std::int32_t index = std::int32_t(s.fClusters.size());
      TClusterRecord record{0, 0, 0, placed, 0, true};
      s.fTag[std::size_t(c)] = index;
      s.fOrder[std::size_t(placed++)] = c;
      s.fStack.clear();
      s.fStack.push_back(c);
      while (!s.fStack.empty()) {
        const std::int32_t u = s.fStack.back();
        s.fStack.pop_back();
        for (std::int32_t k = fAdjacentStart[std::size_t(u)]; k < fAdjacentStart[std::size_t(u) + 1]; ++k) {
          const std::int32_t n = fAdjacentConurbation[std::size_t(k)];
          if (closed[fAdjacentLink[std::size_t(k)]] || s.fTag[std::size_t(n)] != -1)
            continue;
          s.fTag[std::size_t(n)] = index;
          s.fOrder[std::size_t(placed++)] = n;
          s.fStack.push_back(n);
        }
      }
      record.fCount = placed - record.fFirst;
      for (std::int32_t i = record.fFirst; i < placed; ++i) {
        record.fValue += fValue[std::size_t(s.fOrder[std::size_t(i)])];
        record.fZipCount += fZipCount[std::size_t(s.fOrder[std::size_t(i)])];
      }
      s.fClusters.push_back(record);
    }
  }

  // Shares the mainland territories by value and checks each cluster; true
  // when one is out of range.
  bool Share(TScratch& s) const
  {
    double m = double(fTerritoryCount - fIslandFTEs), r = fTotalValue;
    for (TClusterRecord& cluster : s.fClusters) {
      const std::int32_t n = std::fabs(r) <= conurbation_search::kZero ? 0 : conurbation_search::RoundEven(cluster.fValue / r * m);
      cluster.fFTEs = n;
      m -= n;
      r -= cluster.fValue;
    }
    const std::int32_t m0 = fTerritoryCount - fIslandFTEs;
    const double average = m0 != 0 ? fTotalValue / m0 : 0;
    bool out = false;
    for (TClusterRecord& cluster : s.fClusters) {
      cluster.fInRange = true;
      if (cluster.fFTEs == 0) {
        if (std::fabs(cluster.fValue) > conurbation_search::kZero)
          cluster.fInRange = false;
      } else if (cluster.fFTEs > cluster.fZipCount) {
        cluster.fInRange = false;
      } else {
        const double f = Narrowing(cluster.fFTEs);
        const double perFTE = cluster.fValue / cluster.fFTEs;
        if (perFTE > (1 + fCriteria.UpperTolerance() * f) * average ||
            perFTE < (1 + fCriteria.LowerTolerance() * f) * average)
          cluster.fInRange = false;
      }
      out = out || !cluster.fInRange;
    }
    return out;
  }

  // Opens one closed link out of each cluster out of range; false when no
  // such cluster has one.
  template <class TRandom> bool OpenLinks(std::uint8_t* closed, TScratch& s, TRandom& random) const
  {
    bool opened = false;
    for (std::int32_t index = 0; index < std::int32_t(s.fClusters.size()); ++index) {
      const TClusterRecord& cluster = s.fClusters[std::size_t(index)];
      if (cluster.fInRange)
        continue;
      // A closed link with both ends in the cluster was opened before, so
      // every closed link of a member leads out and is met once.
      s.fExpand.clear();
      for (std::int32_t i = cluster.fFirst; i < cluster.fFirst + cluster.fCount; ++i) {
        const std::int32_t u = s.fOrder[std::size_t(i)];
        for (std::int32_t k = fAdjacentStart[std::size_t(u)]; k < fAdjacentStart[std::size_t(u) + 1]; ++k)
          if (closed[fAdjacentLink[std::size_t(k)]])
            s.fExpand.push_back(fAdjacentLink[std::size_t(k)]);
      }
      const std::int32_t k = std::int32_t(s.fExpand.size());
      if (k == 0)
        continue;
      opened = true;
      if (k == 1) {
        closed[s.fExpand.front()] = 0;
        continue;
      }
      std::sort(s.fExpand.begin(), s.fExpand.end(), [this](std::int32_t a, std::int32_t b) {
        const double pa = fProbability[std::size_t(a)], pb = fProbability[std::size_t(b)];
        return pa < pb || (pa == pb && a < b);
      });
      const std::int64_t r1 = random.NextInt(k), r2 = random.NextInt(k);
      closed[s.fExpand[std::size_t(std::min(r1, r2))]] = 0;
    }
    return opened;
  }

  // How far a cluster of n territories may stray from the tolerance: the
  // full tolerance for one, half of it for many.
  static double NarrowingOf(std::int32_t n) { return 0.5 + 0.5 * std::exp(-(n - 1) / 4.0); }
  double Narrowing(std::int32_t n) const
  {
    return n >= 0 && std::size_t(n) < fNarrowing.size() ? fNarrowing[std::size_t(n)] : NarrowingOf(n);
  }

  const TOptCriteria& fCriteria;
  std::int32_t fTerritoryCount;
  std::int32_t fIslandFTEs;
  std::vector<double> fNarrowing;  // NarrowingOf(n) for n = 0 ... the territory count
  double fTotalValue;
  std::int32_t fConurbations = 0;
  std::int32_t fLinks = 0;
  std::vector<double> fValue;
  std::vector<std::int32_t> fZipCount;
  std::vector<std::uint8_t> fIsland;
  std::vector<std::int32_t> fAdjacentStart, fAdjacentConurbation, fAdjacentLink;
  std::vector<std::int32_t> fEnd1, fEnd2, fLinkValue;
  std::vector<std::uint8_t> fZeroProduct;
  std::vector<double> fProbability;
};

