// The natural-boundaries search: population-based incremental learning over
// the closed states of the conurbation links.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>

#include "optimizer/Islands.h"
#include "optimizer/OptCluster.h"
#include "optimizer/OptConurbationSearch.h"
#include "optimizer/OptConurbations.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptParallel.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptZipcode.h"
#include "support/Random.h"

namespace {

using conurbation_search::SampleClosed;
using conurbation_search::TMemberStream;
using conurbation_search::kZero;


// Initial closed probability by the autonomy of conurbation 1 (row) and of
// conurbation 2 (column).
constexpr std::array<std::array<double, 6>, 6> kInitialClosed{{
    {0.5, 0.5, 0.7, 0.6, 0.6, 0.5},
    {0.5, 0.5, 0.6, 0.5, 0.4, 0.25},
    {0.7, 0.6, 0.75, 0.65, 0.65, 0.4},
    {0.6, 0.5, 0.6, 0.6, 0.5, 0.4},
    {0.6, 0.4, 0.65, 0.6, 0.5, 0.5},
    {0.5, 0.25, 0.4, 0.4, 0.5, 0.3},
}};

bool Extreme(TAutonomy a) { return a == autLow || a == autHigh; }

// Adding a constant, xor-shifting and multiplying by an odd number can each be undone modulo 2^64,
// so different inputs never mix to the same output.
std::uint64_t Mix(std::uint64_t x)
{
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// The stream of one member of one generation.
std::uint64_t MemberSeed(std::uint64_t seed, std::int32_t generation, std::int32_t member)
{
  // The seed depends on nothing but these three numbers, so a member draws the same stream
  // whichever thread evaluates it. The casts through 32 bits keep a negative number from being
  // sign-extended.
  return Mix(Mix(seed ^ Mix(std::uint64_t(std::uint32_t(generation)))) + std::uint64_t(std::uint32_t(member)));
}

bool Converged(TDepthOfOptimization depth, std::int32_t generations, double meanConvergence)
{
  // Simple balance stops on the generation count alone; the other depths also stop early once the
  // links are decided. An overnight run with a mean convergence of 0.998 ends at once, with 0.99
  // it goes on to 3000 generations.
  switch (depth) {
  case dooSimpleBalance:
    return generations >= 500;
  case dooSimpleShapeAndBalance:
    return generations >= 1000 || meanConvergence > 0.99;
  case dooExhancedShapeAndBalance:
    return generations >= 1500 || meanConvergence > 0.995;
  case dooOvernight:
    return generations >= 3000 || meanConvergence > 0.997;
  }
  // A depth outside the cases counts as converged, so the loop in Optimize still ends.
  return true;
}

}  // namespace

// --- TOptLink ----------------------------------------------------------------

void TOptLink::Reset()
{
  fBestClosed = false;
  fClosedProbability = 0.5;
}

bool TOptLink::ZeroProduct() const { return std::fabs(fConurbation1->Value() * fConurbation2->Value()) <= kZero; }

void TOptLink::Wobble(TRandomSource& random) { fClosed = SampleClosed(ZeroProduct(), fClosedProbability, random); }

// Moves the probability towards the state the link has in the best member, and faster when the
// worst member had the opposite state. With rates 0.1 and 0.075, p = 0.5 and a closed best, p
// becomes 0.55 if the worst is closed too and 0.5875 if it is open.
void TOptLink::Learn(const TOptCriteria& criteria, TRandomSource& random)
{
  double lr = criteria.LearnRate(), nl = criteria.NegativeLearnRate();
  // An open link learns at a quarter of the rates, at half when one of its conurbations is autLow
  // or autHigh, and at the full rates when both are. fClosed must therefore be set before the
  // call.
  if (!fClosed) {
    const int extremes = int(Extreme(fConurbation1->Autonomous())) + int(Extreme(fConurbation2->Autonomous()));
    const double divisor = extremes == 0 ? 4 : extremes == 1 ? 2 : 1;
    lr /= divisor;
    nl /= divisor;
  }
  const double t = fBestClosed ? 1 : 0;
  double& p = fClosedProbability;
  if (fBestClosed == fWorstClosed)
    p = p * (1 - lr) + t * lr;
  else
    p = p * (1 - lr - nl) + t * (lr + nl);
  if (criteria.MutationRate() > random.NextDouble()) {
    // The draw is rounded to 0 or 1, so a mutation pulls the probability towards one of the two
    // ends, not to a random value between them.
    const double b = std::nearbyint(random.NextDouble());
    p = p * (1 - criteria.MutationShift()) + b * criteria.MutationShift();
  }
}

// 0 at a probability of 0.5 and 1 at either end; 0.9 and 0.1 both give 0.8.
double TOptLink::Convergence() const { return std::fabs(fClosedProbability - 0.5) / 0.5; }

TOptConurbations::~TOptConurbations() = default;

// --- The search ---------------------------------------------------------------

void TOptConurbations::ClassifyAutonomy()
{
  const double territories = fScope->TerritoryCount();
  const double a = territories != 0 ? totalValue / territories : 0;
  const double upper = (1 + fCriteria->UpperTolerance()) * a;
  // The tolerance is added, so a bound below the average needs a negative LowerTolerance.
  const double lower = (1 + fCriteria->LowerTolerance()) * a;
  double r = totalValue, t = territories;
  for (const auto& c : fConurbationList) {
    const double v = c->Value();
    const double h = (std::fabs(r) <= kZero || std::fabs(t) <= kZero) ? 0 : std::nearbyint(v / r * t);
    t -= h;
    r -= v;
    TAutonomy autonomy;
    if (std::fabs(v) <= kZero)
      autonomy = autNoValue;
    else if (h == 0 || lower > v / h)
      autonomy = autLow;
    else if (h == 1 && upper >= v)
      autonomy = autOneFTEBalanced;
    else if (a >= v / h)
      autonomy = autLowBalanced;
    else if (upper >= v / h)
      autonomy = autHighBalanced;
    else
      autonomy = autHigh;
    c->SetAutonomous(autonomy);
  }
}

void TOptConurbations::PrepareSearch(TOptZipcodeList& ZipList, const TOptCriteria& xCriteria, const TOptScope& xScope,
                                     const TIslandList& xIslands)
{
  // Only the addresses are kept, so the three objects must stay alive while the search is in use.
  fCriteria = &xCriteria;
  fScope = &xScope;
  fIslands = &xIslands;
  for (const auto& c : fConurbationList) {
    c->SetValue(0);
    c->SetZipCount(0);
  }
  totalValue = 0;
  for (const TOptZipcode* z : ZipList) {
    // An index outside the list, -1 included, makes at() throw std::out_of_range. The last zip
    // code counted decides the island index of its conurbation.
    TOptConurbation& c = *fConurbationList.at(std::size_t(z->ConurbationIndex()));
    c.SetValue(c.Value() + z->Value());
    c.SetZipCount(c.ZipCount() + 1);
    c.SetIslandIndex(z->IslandIndex());
    if (z->IslandIndex() == -1)
      totalValue += z->Value();
  }
  ClassifyAutonomy();

  // One cluster per dedicated island that asks for territories, holding all
  // of its conurbations: its territories are reserved once.
  fClusterList.clear();
  fIslandClusterList.clear();
  fClusterStack.clear();
  // The lists are emptied first, because all stored clusters become spare again here and may be
  // handed out anew.
  for (const auto& c : fClusterStore)
    fClusterStack.push_back(c.get());
  fIslandFTEs = 0;
  for (std::int32_t i = 0; i < xIslands.Count(); ++i) {
    const TIsland& island = *xIslands[i];
    if (island.Status() != isDedicated || island.FTEs() <= 0)
      continue;
    TOptCluster* cluster = nullptr;
    for (const auto& c : fConurbationList)
      if (c->IslandIndex() == i) {
        if (!cluster) {
          cluster = NewCluster();
          fIslandClusterList.push_back(cluster);
        }
        cluster->Add(c.get());
      }
    // An island without conurbations gets no cluster, and its FTEs are left out of fIslandFTEs.
    if (!cluster)
      continue;
    fIslandFTEs += island.FTEs();
    cluster->SetFTEs(island.FTEs());
    // This index is provisional; Optimize replaces it when it appends the island clusters to the
    // built ones.
    cluster->SetIndex(std::int32_t(fIslandClusterList.size()) - 1);
  }

  for (const auto& link : fLinkList) {
    link->Reset();
    // Replaces the 0.5 that Reset leaves. The autonomies serve as row and column numbers, so
    // ClassifyAutonomy must have run, and the table has to follow the numeric order of TAutonomy.
    link->SetClosedProbability(
        kInitialClosed[std::size_t(link->Conurbation1()->Autonomous())][std::size_t(link->Conurbation2()->Autonomous())]);
  }
  fSearch = std::make_unique<TSearch>(*this, xCriteria, xScope.TerritoryCount());
}

std::int64_t TOptConurbations::BuildClusters(TRandomSource& random)
{
  if (!fSearch)
    throw std::logic_error("The clusters are built on a prepared search");
  std::vector<std::uint8_t> closed(fLinkList.size());
  for (std::size_t l = 0; l < fLinkList.size(); ++l)
    closed[l] = fLinkList[l]->Closed();
  TSearch::TScratch scratch;
  const std::int64_t fitness = fSearch->Build(closed.data(), scratch, random);
  // Build gets the states as a writable array, so the links take over whatever it left there.
  for (std::size_t l = 0; l < fLinkList.size(); ++l)
    fLinkList[l]->SetClosed(closed[l] != 0);
  ReleaseClusters();
  // AssignZips reads the tags as cluster indexes; starting from -1 keeps one from an earlier build
  // from being taken for a current cluster.
  for (const auto& c : fConurbationList)
    c->SetTag(-1);
  for (const TSearch::TClusterRecord& record : scratch.fClusters) {
    TOptCluster* cluster = NewCluster();
    // A record is a range of fOrder: first 4 and count 3 take the conurbations listed at positions
    // 4, 5 and 6.
    for (std::int32_t i = record.fFirst; i < record.fFirst + record.fCount; ++i)
      cluster->Add(fConurbationList[std::size_t(scratch.fOrder[std::size_t(i)])].get());
    cluster->SetFTEs(record.fFTEs);
    cluster->SetinRange(record.fInRange);
    fClusterList.push_back(cluster);
    cluster->SetIndex(std::int32_t(fClusterList.size()) - 1);
  }
  return fitness;
}

void TOptConurbations::Optimize(TOptZipcodeList& ZipList, const TOptCriteria& xCriteria, const TOptScope& xScope,
                                const TIslandList& xIslands)
{
  PrepareSearch(ZipList, xCriteria, xScope, xIslands);
  TSearch& search = *fSearch;
  const std::int32_t links = search.Links();
  // At least one member is needed, because the last row is read after every generation.
  const std::int32_t population = std::max(1, xCriteria.Population());
  const std::uint64_t seed = ZipList.Seed();
  TRandomSource& random = ZipList.Random();

  // Each member samples into its own row; the evaluating threads take a free
  // scratch of their own.
  std::vector<std::uint8_t> rows(std::size_t(population) * std::size_t(std::max(links, 1)));
  std::vector<std::int64_t> fitness(static_cast<std::size_t>(population));
  const std::size_t slots = std::size_t(std::max(1, xCriteria.CoreCount())) + 2;
  std::vector<TSearch::TScratch> scratch(slots);
  std::unique_ptr<std::atomic<bool>[]> busy(new std::atomic<bool>[slots]);
  for (std::size_t i = 0; i < slots; ++i)
    busy[i].store(false);
  const auto row = [&](std::int32_t member) { return rows.data() + std::size_t(member) * std::size_t(links); };

  fBestFitness = -2147483647;
  fGenerations = 0;
  for (;;) {
    const std::int32_t generation = fGenerations;
    OptParallelFor(xCriteria, population, [&](std::int32_t member) {
      std::size_t slot = 0;
      for (;; slot = (slot + 1) % slots) {
        bool expected = false;
        // The acquire here pairs with the release at the end of the member, so what the previous
        // holder wrote to the scratch is visible before it is reused.
        if (busy[slot].compare_exchange_strong(expected, true, std::memory_order_acquire))
          break;
        if (slot + 1 == slots)
          std::this_thread::yield();
      }
      TMemberStream memberRandom(MemberSeed(seed, generation, member));
      std::uint8_t* closed = row(member);
      search.Wobble(closed, memberRandom);
      fitness[std::size_t(member)] = search.Build(closed, scratch[slot], memberRandom);
      busy[slot].store(false, std::memory_order_release);
    });
    fWorstFitness = 2147483647;
    std::int32_t best = -1, worst = -1;
    for (std::int32_t member = 0; member < population; ++member) {
      const std::int64_t f = fitness[std::size_t(member)];
      // The best fitness lasts over all generations, the worst is found anew in each. A member
      // that raises the best is not considered as worst: with 4 as best so far, 5, 3, 8 make the
      // third member best and the second worst, while 5, 6, 8 leave no worst and the links keep
      // their earlier worst state.
      if (f > fBestFitness) {
        fBestFitness = f;
        best = member;
      } else if (f < fWorstFitness) {
        fWorstFitness = f;
        worst = member;
      }
    }
    const std::uint8_t* last = row(population - 1);
    double convergence = 0;
    for (std::int32_t l = 0; l < links; ++l) {
      TOptLink& link = *fLinkList[std::size_t(l)];
      if (best >= 0)
        link.SetBestClosed(row(best)[l] != 0);
      if (worst >= 0)
        link.SetWorstClosed(row(worst)[l] != 0);
      // Learn scales its rates by this state, so the last member's sample has to be stored before
      // the call.
      link.SetClosed(last[l] != 0);
      link.Learn(xCriteria, random);
      // The search gets the learned value here so that the next generation can sample from it. No
      // member is running at this point, so the update needs no lock.
      search.SetProbability(l, link.ClosedProbability());
      convergence += link.Convergence();
    }
    ++fGenerations;
    if (Converged(xCriteria.DepthOfOptimization(), fGenerations, links > 0 ? convergence / links : 0))
      break;
  }

  for (const auto& link : fLinkList)
    link->RestoreBest();
  // Members are numbered below population and generations below fGenerations, so this pair has not
  // seeded any member.
  TRandomSource finalRandom(MemberSeed(seed, fGenerations, population));  // few draws
  BuildClusters(finalRandom);
  // Appended after BuildClusters has filled the list and before the zip codes are assigned. After
  // 7 built clusters the first island cluster gets index 7.
  for (TOptCluster* island : fIslandClusterList) {
    fClusterList.push_back(island);
    island->SetIndex(std::int32_t(fClusterList.size()) - 1);
  }
  AssignZips(ZipList);
}

void TOptConurbations::AssignZips(TOptZipcodeList& ZipList) const
{
  const auto tagOf = [this](const TOptZipcode* z) {
    return fConurbationList.at(std::size_t(z->ConurbationIndex()))->Tag();
  };
  for (TOptZipcode* z : ZipList)
    z->SetClusterIndex(tagOf(z));
  // The links that lead to another cluster are erased for good, so later walks over Neighbors stay
  // inside one cluster. Conurbations still tagged -1 count as one group and keep the links among
  // themselves.
  for (TOptZipcode* z : ZipList) {
    const std::int32_t tag = z->ClusterIndex();
    auto& neighbors = z->Neighbors();
    neighbors.erase(std::remove_if(neighbors.begin(), neighbors.end(),
                                   [&](const TOptNeighbor& n) { return tagOf(n.Zip()) != tag; }),
                    neighbors.end());
  }
}
