/*
 * Plans which representatives give up their territory and which open representatives fill vacant
 * ones, then carries the plan out. The two Calculate methods store pairs of representative and
 * territory without changing who holds what; DoReassignments applies them through the command
 * center. Assignment considers only people and territories that are free when it runs, so
 * unassignments must be applied before it can use what they release. It matches residents first if
 * asked to, then pairs without alternatives, and leaves the rest to a cost solver or, under the
 * performance criteria, to rounds by rating.
 */
#include "optimizer/AssignPersonnel.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/SparseAssignment.h"
#include "support/JsonHelpers.h"

namespace {

// The price of a cell that is no candidate. It lies above kLargestAcceptedCost, so a row the
// solver could only place on such a cell is recognised and left unassigned.
constexpr double kNoCandidateCost = 100000;
constexpr double kLargestAcceptedCost = 80000;
// Starting bound of the nearest searches; negated, it starts the search for the top rating.
constexpr double kFarBound = 100000000;

// In each of these tables the position of a name is its enumerator's value: FromName casts the
// position and the Name functions index with the value. The names are also what the settings
// store, so a renamed entry makes stored settings fall back to the default.
const std::array<const char*, 4> kCloseByNames = {"cbEdge", "cbCenter", "cbEdgeAndCenter", "cbEdgeOrCenter"};
const std::array<const char*, 4> kUnassignNames = {"ucAll", "ucOutsideTerritory", "ucLowPerformance",
                                                   "ucLowPerformanceOutsideTerritory"};
const std::array<const char*, 4> kTiebreakNames = {"tcEdge", "tcCenter", "tcPerformanceEdge", "tcPerformanceCenter"};

// The member of that name; the fallback for a name that is no member.
template <class T> T FromName(const QString& name, const std::array<const char*, 4>& names, T fallback)
{
  for (std::size_t i = 0; i < names.size(); ++i)
    if (name == QLatin1String(names[i]))
      return T(i);
  return fallback;
}

// Great-circle miles between two stored locations.
double Miles(double latitude1, double longitude1, double latitude2, double longitude2)
{
  return StoredMiles(latitude1, longitude1, latitude2, longitude2);
}

bool HasEdge(const TTerritory* t)
{
  // One unit with a real outline is enough; point units and units without a shape contribute none.
  for (const TZipcode* z : t->Zipcodes())
    if (!z->IsPoint() && z->Shape() && z->Shape()->Count() > 0)
      return true;
  return false;
}

bool Inside(const TTerritory* t, const TSalesRep* r) { return t->InTerritory(r->Longitude(), r->Latitude()); }

// The nearest to the territory's centre in planar degrees (stored latitude);
// the first of equals.
TSalesRep* NearestCenter(TTerritory* t, const std::vector<TSalesRep*>& group)
{
  // Returns nullptr for an empty group.
  const double y = t->CenterLatitude(), x = t->CenterLongitude();
  TSalesRep* best = nullptr;
  double bound = kFarBound;
  for (TSalesRep* r : group)
    if (const double d = std::hypot(r->Longitude() - x, r->Latitude() - y); d < bound) {
      bound = d;
      best = r;
    }
  return best;
}

// A resident ends the walk; else the nearest to the edge. Among residents,
// the nearest to the centre.
TSalesRep* NearestEdge(TTerritory* t, const std::vector<TSalesRep*>& group)
{
  TSalesRep* best = nullptr;
  double bound = kFarBound;
  for (TSalesRep* r : group) {
    if (Inside(t, r)) {
      // The bound of 0 marks that a resident was found; which resident wins is settled after the
      // loop.
      best = r;
      bound = 0;
      break;
    }
    const double d = t->EdgeToPoint(r->Longitude(), r->Latitude());
    // A negative distance counts as no answer, so that representative cannot win.
    if (d >= 0 && d < bound) {
      bound = d;
      best = r;
    }
  }
  // Someone standing just on the border also gives a bound near 0. With no resident in the group
  // the list stays empty and that person is returned.
  if (best && std::fabs(bound) <= 1e-6) {
    std::vector<TSalesRep*> residents;
    for (TSalesRep* r : group)
      if (Inside(t, r))
        residents.push_back(r);
    if (!residents.empty())
      return NearestCenter(t, residents);
  }
  return best;
}

TSalesRep* Tiebreak(TTerritory* t, const std::vector<TSalesRep*>& group, TTiebreakCriteria criteria)
{
  switch (criteria) {
  case tcCenter:
    return NearestCenter(t, group);
  case tcEdge:
    return NearestEdge(t, group);
  case tcPerformanceEdge:
  case tcPerformanceCenter: {
    // The performance criteria keep only the top rating and then decide by distance: of ratings 3,
    // 5 and 5, the two fives go on to the edge or centre rule. The inner call gets a plain
    // distance criterion, so the recursion is one level deep.
    double top = -kFarBound;
    for (const TSalesRep* r : group)
      top = std::max(top, r->PerformanceRating());
    std::vector<TSalesRep*> best;
    for (TSalesRep* r : group)
      if (std::fabs(r->PerformanceRating() - top) <= 1e-6)
        best.push_back(r);
    return Tiebreak(t, best, criteria == tcPerformanceEdge ? tcEdge : tcCenter);
  }
  }
  return nullptr;
}

// The solver's cost of a pair: the centre distance, or the edge distance less
// a bonus for a pair found by its centre alone (nearer centres first).
double PairCost(const TAssignmentPair& p, bool byEdge)
{
  if (!byEdge)
    return p.DistanceToCenter();
  // An edge distance of 0 with a centre distance of 4 costs -0.25, and with 0.5 it costs -2, so
  // both rank ahead of a pair 3 miles from the edge, which costs 3. Below 0.001 a fixed bonus
  // avoids dividing by zero.
  double bonus = 0;
  if (std::fabs(p.DistanceToEdge()) <= 0.00001)
    bonus = p.DistanceToCenter() < 0.001 ? 10000 : 1 / p.DistanceToCenter();
  return p.DistanceToEdge() - bonus;
}

// Candidate pairs of the open territories and representatives, each side
// numbered in the order it was opened.
struct TCandidates {
  std::vector<TTerritory*> fTerritories;
  std::vector<TSalesRep*> fReps;
  // Owns the pairs; the two lists below borrow them. Each pair is allocated on its own, so the
  // borrowed pointers hold while this vector grows.
  std::vector<std::unique_ptr<TAssignmentPair>> fPairs;
  // Indexed by the position in fTerritories; fByRep likewise by the position in fReps. A pair
  // stands in both, which shows at once how many alternatives either side has.
  std::vector<std::vector<TAssignmentPair*>> fByTerritory;
  std::vector<std::vector<TAssignmentPair*>> fByRep;
  std::vector<bool> fTerritoryOpen, fRepOpen;
  QHash<const TTerritory*, std::size_t> fTerritoryIndex;
  QHash<const TSalesRep*, std::size_t> fRepIndex;
};

}  // namespace

// A value outside the table raises std::out_of_range, here and in the next two.
QString CloseByCriteriaName(TCloseByCriteria v) { return QLatin1String(kCloseByNames.at(v)); }
QString UnassignCriteriaName(TUnassignCriteria v) { return QLatin1String(kUnassignNames.at(v)); }
QString TiebreakCriteriaName(TTiebreakCriteria v) { return QLatin1String(kTiebreakNames.at(v)); }

std::vector<TSalesRep*> TAssignPersonnel::Unassignments() const
{
  std::vector<TSalesRep*> v;
  v.reserve(fUnassignedReps.size());
  for (const auto& [r, t] : fUnassignedReps)
    v.push_back(r);
  return v;
}

std::int32_t TAssignPersonnel::GetLiveOutsideTerritory() const
{
  // Tests the planned pairs against the territories as they are now, so the count can change after
  // a territory does, without a new calculation.
  std::int32_t n = 0;
  for (const auto& [r, t] : fAssignDictionary)
    if (!Inside(t, r))
      ++n;
  return n;
}

void TAssignPersonnel::CalculateUnassignments(TSalesForceAlignment& alignment)
{
  fRepList = alignment.Rep().List();
  fUnassignedReps.clear();
  for (TSalesRep* r : fRepList) {
    if (!r->IsRep() || !r->Territory())
      continue;
    // Kept as a function so that the geometry is consulted only by the criteria that need it.
    // Living outside is not enough: the distance must also exceed the limit.
    const auto outside = [&] { return !r->LivesInTerritory() && r->ToEdgeOfGeography() > fDistanceToEdge; };
    // Strictly below the limit: with a limit of 3, a rating of 3 is not low.
    const bool low = fPerformanceRating > r->PerformanceRating();
    bool chosen = false;
    switch (fUnassignCriteria) {
    case ucAll:
      chosen = true;
      break;
    case ucOutsideTerritory:
      chosen = outside();
      break;
    case ucLowPerformance:
      chosen = low;
      break;
    case ucLowPerformanceOutsideTerritory:
      chosen = low && outside();
      break;
    }
    // The territory is stored too, so that DoReassignments can tell whether the person still holds
    // it.
    if (chosen)
      fUnassignedReps.emplace_back(r, r->Territory());
  }
}

void TAssignPersonnel::CalculateAssignments(TSalesForceAlignment& alignment)
{
  fAssignDictionary.clear();
  fDisplacedReps.clear();
  QSet<const TSalesRep*> assigned;
  // Each match goes through here, which keeps the set in step with the plan; the displaced
  // representatives are worked out from that set at the end.
  const auto assign = [&](TSalesRep* r, TTerritory* t) {
    fAssignDictionary.emplace_back(r, t);
    assigned.insert(r);
  };

  // Open representatives and vacant territories.
  std::vector<TSalesRep*> reps;
  // Someone chosen by CalculateUnassignments still holds a territory until DoReassignments has
  // run, and is not open before then.
  for (TSalesRep* r : alignment.Rep().List())
    if (r->IsRep() && !r->Territory())
      reps.push_back(r);
  std::vector<TTerritory*> territories;
  const TTerritoryList& list = alignment.Territory();
  for (std::int32_t i = 0; i < list.Count(); ++i)
    if (!list.Territory(i)->Rep())
      territories.push_back(list.Territory(i));

  // Residents first.
  if (fLiveInTerritoryPriority) {
    QSet<const TTerritory*> taken;
    for (TTerritory* t : territories) {
      std::vector<TSalesRep*> residents;
      for (TSalesRep* r : reps)
        if (Inside(t, r))
          residents.push_back(r);
      if (residents.empty())
        continue;
      // Territories choose in list order. Tiebreak can return nobody, and the territory then stays
      // vacant for the later stages.
      TSalesRep* chosen = residents.size() == 1 ? residents.front() : Tiebreak(t, residents, fTiebreakCriteria);
      if (!chosen)
        continue;
      assign(chosen, t);
      // Leaves the pool at once, so that a later territory cannot take the same person.
      reps.erase(std::find(reps.begin(), reps.end(), chosen));
      taken.insert(t);
    }
    std::erase_if(territories, [&](const TTerritory* t) { return taken.contains(t); });
  }
  // Those still to be matched. Whoever of them is not assigned by the end is displaced.
  fRepList = reps;

  // Candidates.
  TCandidates c;
  c.fTerritories = territories;
  c.fReps = reps;
  c.fByTerritory.resize(territories.size());
  c.fByRep.resize(reps.size());
  c.fTerritoryOpen.assign(territories.size(), true);
  c.fRepOpen.assign(reps.size(), true);
  // These maps lead from a pair back to the position of either side in the lists and open flags.
  for (std::size_t i = 0; i < territories.size(); ++i)
    c.fTerritoryIndex.insert(territories[i], i);
  for (std::size_t i = 0; i < reps.size(); ++i)
    c.fRepIndex.insert(reps[i], i);
  // Each distance then costs one cos and one acos.
  std::vector<TGreatCirclePoint> repPoints;
  repPoints.reserve(reps.size());
  for (const TSalesRep* r : reps)
    repPoints.push_back(GreatCirclePoint(MercatorToLatitude(r->Latitude()), r->Longitude()));
  // The representatives by true latitude: a distance is never shorter than
  // the arc between the two latitudes, so only a band can be close enough.
  std::vector<std::size_t> byLatitude(reps.size());
  // Sorts positions rather than people, so that reps and repPoints stay aligned.
  for (std::size_t ri = 0; ri < reps.size(); ++ri)
    byLatitude[ri] = ri;
  std::stable_sort(byLatitude.begin(), byLatitude.end(), [&](std::size_t a, std::size_t b) {
    return repPoints[a].fLatitude < repPoints[b].fLatitude;
  });
  std::vector<std::size_t> band;
  for (std::size_t ti = 0; ti < territories.size(); ++ti) {
    TTerritory* t = territories[ti];
    if (t->Rep())
      continue;
    const double cy = t->CenterLatitude(), cx = t->CenterLongitude();
    const TGreatCirclePoint centre = GreatCirclePoint(MercatorToLatitude(cy), cx);
    // A territory without polygon zip codes has no edge: only the centre
    // tests can make candidates of it.
    const bool edge = HasEdge(t);
    // The distance from the centre to the farthest corner of the bounding box. With 30 miles to
    // that corner and an edge limit of 10, nobody beyond 40 miles from the centre can be close to
    // the edge. A territory without a shape keeps 0.
    double radius = 0;
    if (edge && t->Shape()) {
      const TGeoBox& box = t->Shape()->Box();
      for (double y : {box.Minimum().Latitude(), box.Maximum().Latitude()})
        for (double x : {box.Minimum().Longitude(), box.Maximum().Longitude()})
          radius = std::max(radius, Miles(cy, cx, y, x));
    }
    // No representative farther from the centre than this is a candidate.
    const double reach = fCloseByCriteria == cbCenter || !edge ? fDistanceToCenter : radius + fDistanceToEdge;
    // The negated test also turns away a reach that is not a number. A territory without an edge
    // can go on only under the two criteria that a centre distance alone can satisfy.
    if (!(reach >= 0) || (!edge && fCloseByCriteria != cbCenter && fCloseByCriteria != cbEdgeOrCenter))
      continue;
    // Miles become degrees of latitude, roughly 69 miles each, so a reach of 138 miles gives a
    // band of about 2 degrees either way. The slight enlargement keeps rounding from cutting off
    // someone exactly at the limit.
    const double degrees = reach / (kEarthRadiusMiles * kDegToRad) * (1 + 1e-9) + 1e-6;
    const auto first = std::lower_bound(byLatitude.begin(), byLatitude.end(), centre.fLatitude - degrees,
                                        [&](std::size_t a, double y) { return repPoints[a].fLatitude < y; });
    const auto last = std::upper_bound(first, byLatitude.end(), centre.fLatitude + degrees,
                                       [&](double y, std::size_t a) { return y < repPoints[a].fLatitude; });
    band.assign(first, last);
    // Pairs must not arise in latitude order, because a later choice between equal distances goes
    // to the pair that was made first.
    std::sort(band.begin(), band.end());  // in the personnel list's order
    for (const std::size_t ri : band) {
      TSalesRep* r = reps[ri];
      const double dc = GreatCircleDistance(repPoints[ri], centre);
      const bool nearCenter = dc <= fDistanceToCenter;
      bool candidate = false;
      double de = 0;
      if (fCloseByCriteria == cbCenter) {
        candidate = nearCenter;
      } else if (!edge) {
        candidate = fCloseByCriteria == cbEdgeOrCenter && nearCenter;
      } else if (dc <= radius + fDistanceToEdge) {
        // The edge distance is computed only for people who passed the cheaper centre test.
        de = t->EdgeToPoint(r->Longitude(), r->Latitude());
        const bool nearEdge = de >= 0 && de <= fDistanceToEdge;
        candidate = fCloseByCriteria == cbEdge            ? nearEdge
                    : fCloseByCriteria == cbEdgeAndCenter ? nearEdge && nearCenter
                                                          : nearEdge || nearCenter;
        // A pair accepted for its centre alone may have a negative edge distance; it becomes 0,
        // which earns the bonus in PairCost. A positive distance beyond the limit is kept.
        if (!nearEdge)
          de = std::max(de, 0.0);
      }
      if (!candidate)
        continue;
      auto pair = std::make_unique<TAssignmentPair>(r, t);
      pair->SetDistanceToEdge(de);
      pair->SetDistanceToCenter(dc);
      // The borrowed pointers are taken before the pair moves into its owner, since the local
      // pointer is empty afterwards.
      c.fByTerritory[ti].push_back(pair.get());
      c.fByRep[ri].push_back(pair.get());
      c.fPairs.push_back(std::move(pair));
    }
  }

  // Unique matches leave before any solver.
  QSet<const TAssignmentPair*> droppedPairs;
  // A pair is settled here only if neither side has another. If territory A has just R as a
  // candidate but R could also take B, both stay open for the solver, which weighs the two.
  for (std::size_t ti = 0; ti < territories.size(); ++ti) {
    const auto& pairs = c.fByTerritory[ti];
    if (pairs.empty()) {
      c.fTerritoryOpen[ti] = false;
      continue;
    }
    if (pairs.size() != 1)
      continue;
    TAssignmentPair* p = pairs.front();
    const std::size_t ri = c.fRepIndex.value(p->Rep());
    if (c.fByRep[ri].size() == 1 && c.fRepOpen[ri]) {
      assign(p->Rep(), p->Territory());
      c.fTerritoryOpen[ti] = false;
      c.fRepOpen[ri] = false;
      droppedPairs.insert(p);
    }
  }
  // Someone without a candidate pair would only add an empty row to the solver.
  for (std::size_t ri = 0; ri < reps.size(); ++ri)
    if (c.fByRep[ri].empty())
      c.fRepOpen[ri] = false;
  std::vector<TAssignmentPair*> pairs;  // the remaining pairs in order
  for (const auto& p : c.fPairs)
    if (!droppedPairs.contains(p.get()) && c.fTerritoryOpen[c.fTerritoryIndex.value(p->Territory())] &&
        c.fRepOpen[c.fRepIndex.value(p->Rep())])
      pairs.push_back(p.get());

  // Solves rows x columns over the pairs whose sides are numbered, and
  // assigns the rows whose column is a candidate.
  // Solves representatives (rows) against territories (columns) on the
  // candidate cells, every other cell at the no-candidate cost, and assigns
  // the rows whose column is a candidate.
  const auto solve = [&](const std::vector<TSalesRep*>& rows, const std::vector<TTerritory*>& cols, bool byEdge,
                         QSet<const TTerritory*>* taken) {
    if (rows.empty() || cols.empty())
      return;
    QHash<const TSalesRep*, std::int32_t> rowOf;
    QHash<const TTerritory*, std::int32_t> colOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Row and column numbers overwrite the tags of the people and territories, and stay there
      // after the calculation.
      rows[i]->SetTag(std::int32_t(i));
      rowOf.insert(rows[i], std::int32_t(i));
    }
    for (std::size_t j = 0; j < cols.size(); ++j) {
      cols[j]->SetTag(std::int32_t(j));
      colOf.insert(cols[j], std::int32_t(j));
    }
    std::vector<TSparseCell> cells;
    for (const TAssignmentPair* p : pairs) {
      const auto row = rowOf.constFind(p->Rep());
      const auto col = colOf.constFind(p->Territory());
      // Pairs with a side outside this round are skipped. The cap keeps a candidate from costing
      // more than a cell that is none.
      if (row != rowOf.constEnd() && col != colOf.constEnd())
        cells.push_back({row.value(), col.value(), std::min(PairCost(*p, byEdge), kNoCandidateCost)});
    }
    const std::vector<std::int32_t> columns =
        SolveSparseAssignment(std::int32_t(rows.size()), std::int32_t(cols.size()), cells, kNoCandidateCost);
    // Looks up what each chosen cell cost. A row placed on a cell that is no candidate finds no
    // match and keeps the no-candidate cost.
    std::vector<double> costOf(rows.size(), kNoCandidateCost);
    for (const TSparseCell& c : cells)
      if (columns[std::size_t(c.fRow)] == c.fCol)
        costOf[std::size_t(c.fRow)] = std::min(costOf[std::size_t(c.fRow)], c.fCost);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // A negative column means that the row got none; a cost above the limit means that it got no
      // acceptable one. Both stay unassigned.
      if (columns[i] < 0 || costOf[i] > kLargestAcceptedCost)
        continue;
      assign(rows[i], cols[std::size_t(columns[i])]);
      if (taken)
        taken->insert(cols[std::size_t(columns[i])]);
    }
  };

  std::vector<TSalesRep*> openReps;
  for (std::size_t ri = 0; ri < reps.size(); ++ri)
    if (c.fRepOpen[ri])
      openReps.push_back(reps[ri]);
  // Under a pure distance criterion all open representatives compete at once. No later round
  // follows, so the territories taken need no record.
  if (fTiebreakCriteria == tcEdge || fTiebreakCriteria == tcCenter) {
    std::vector<TTerritory*> openTerritories;
    for (std::size_t ti = 0; ti < territories.size(); ++ti)
      if (c.fTerritoryOpen[ti])
        openTerritories.push_back(territories[ti]);
    solve(openReps, openTerritories, fTiebreakCriteria == tcEdge, nullptr);
  } else {
    const bool byEdge = fTiebreakCriteria == tcPerformanceEdge;
    // Best ratings first; equal ratings keep the order of the personnel list.
    std::stable_sort(openReps.begin(), openReps.end(), [](const TSalesRep* a, const TSalesRep* b) {
      return a->PerformanceRating() > b->PerformanceRating();
    });
    QSet<const TTerritory*> taken;
    // Each turn handles one tier of equal ratings: 5, 5, 4 and 3 make the tiers {5, 5}, {4} and
    // {3}. A tier chooses before the next one is looked at, so a lower rating never takes a
    // territory from a higher one. Ratings are compared with the first of the tier, not with their
    // predecessor, so small differences cannot add up.
    for (std::size_t first = 0; first < openReps.size();) {
      std::size_t end = first + 1;
      while (end < openReps.size() &&
             std::fabs(openReps[end]->PerformanceRating() - openReps[first]->PerformanceRating()) <= 0.00001)
        ++end;
      const std::vector<TSalesRep*> tier(openReps.begin() + std::ptrdiff_t(first),
                                         openReps.begin() + std::ptrdiff_t(end));
      for (std::size_t i = 0; i < tier.size(); ++i)
        tier[i]->SetTag(std::int32_t(i));
      first = end;
      // A tier of one needs no solver and takes its nearest free territory. The plain distance is
      // compared here, without the bonus of PairCost, and the first of equals wins.
      if (tier.size() == 1) {
        TAssignmentPair* best = nullptr;
        double bound = 10000000000.0;
        for (TAssignmentPair* p : c.fByRep[c.fRepIndex.value(tier.front())]) {
          if (taken.contains(p->Territory()) || !c.fTerritoryOpen[c.fTerritoryIndex.value(p->Territory())])
            continue;
          const double d = byEdge ? p->DistanceToEdge() : p->DistanceToCenter();
          if (d < bound) {
            bound = d;
            best = p;
          }
        }
        if (best) {
          assign(best->Rep(), best->Territory());
          taken.insert(best->Territory());
        }
        continue;
      }
      const QSet<const TSalesRep*> members(tier.begin(), tier.end());
      // Columns are the free territories that someone in this tier is a candidate for, each once,
      // in pair order. An empty list makes solve return without assigning anyone.
      std::vector<TTerritory*> cols;
      QSet<const TTerritory*> listed;
      for (const TAssignmentPair* p : pairs)
        if (members.contains(p->Rep()) && !taken.contains(p->Territory()) && !listed.contains(p->Territory())) {
          listed.insert(p->Territory());
          cols.push_back(p->Territory());
        }
      solve(tier, cols, byEdge, &taken);
    }
  }

  // Includes those who never had a candidate.
  for (TSalesRep* r : fRepList)
    if (!assigned.contains(r))
      fDisplacedReps.push_back(r);
  fRepList.clear();
}

void TAssignPersonnel::DoReassignments(TCommandCenter& commandCenter) const
{
  TSalesForceAlignment* alignment = commandCenter.Alignment();
  if (!alignment)
    return;
  const std::vector<TSalesRep*>& people = alignment->Rep().List();
  // The plan holds plain pointers and may be older than the alignment. Both sides are looked up by
  // address first, and their members are read only if they still belong to it.
  const QSet<const TSalesRep*> persons(people.begin(), people.end());
  QSet<const TTerritory*> territories;
  for (std::int32_t i = 0; i < alignment->Territory().Count(); ++i)
    territories.insert(alignment->Territory().Territory(i));

  std::vector<TAssignment> unassign;
  // Someone who has changed territory since the calculation is left alone.
  for (const auto& [r, t] : fUnassignedReps)
    if (persons.contains(r) && territories.contains(t) && r->Territory() == t)
      unassign.emplace_back(r, t);
  // Unassignments come first, in an action scope of their own: the tests for the assignments below
  // need the territories and people they release. With nothing to do, no scope is opened.
  if (!unassign.empty()) {
    TActionScope step(commandCenter);
    for (const auto& [r, t] : unassign)
      commandCenter.ChangeRep(t, nullptr);
  }
  std::vector<TAssignment> assign;
  for (const auto& [r, t] : fAssignDictionary)
    if (persons.contains(r) && territories.contains(t) && !t->Rep() && !r->Territory())
      assign.emplace_back(r, t);
  if (!assign.empty()) {
    TActionScope step(commandCenter);
    // Tested again before each change, since an earlier one in this loop may have filled the
    // territory or placed the person.
    for (const auto& [r, t] : assign)
      if (!t->Rep() && !r->Territory())
        commandCenter.ChangeRep(t, r);
  }
}

void TAssignPersonnel::ResetTasks()
{
  // Drops the plan only; limits and criteria stay.
  fUnassignedReps.clear();
  fDisplacedReps.clear();
  fAssignDictionary.clear();
}

void TAssignPersonnel::ReadProperties(const TJsonValue& xNode)
{
  QString name;
  JsonReadFloat(xNode, fDistanceToCenter, "Distance To Center");
  JsonReadString(xNode, name, "Unassign Criteria", QString());
  // An empty name leaves the current criterion in place, while an unknown one selects the fallback
  // given here. The other two criteria follow the same rule.
  if (!name.isEmpty())
    fUnassignCriteria = FromName(name, kUnassignNames, ucOutsideTerritory);
  JsonReadFloat(xNode, fDistanceToEdge, "Distance To Edge");
  JsonReadFloat(xNode, fPerformanceRating, "Performance Rating");
  JsonReadBoolean(xNode, fLiveInTerritoryPriority, "Priority To Living In Territory", false);
  JsonReadString(xNode, name, "Close By Criteria", QString());
  if (!name.isEmpty())
    fCloseByCriteria = FromName(name, kCloseByNames, cbEdge);
  JsonReadString(xNode, name, "Tiebreak Criteria", QString());
  if (!name.isEmpty())
    fTiebreakCriteria = FromName(name, kTiebreakNames, tcCenter);
}

void TAssignPersonnel::WriteProperties(TJsonWriter& writer) const
{
  // Keys must match those in ReadProperties. Criteria are written by name, so stored settings do
  // not depend on enumerator values.
  writer.StartObject();
  JsonWriteFloat(writer, fDistanceToCenter, "Distance To Center");
  JsonWriteString(writer, UnassignCriteriaName(fUnassignCriteria), "Unassign Criteria");
  JsonWriteFloat(writer, fDistanceToEdge, "Distance To Edge");
  JsonWriteFloat(writer, fPerformanceRating, "Performance Rating");
  JsonWriteBoolean(writer, fLiveInTerritoryPriority, "Priority To Living In Territory");
  JsonWriteString(writer, CloseByCriteriaName(fCloseByCriteria), "Close By Criteria");
  JsonWriteString(writer, TiebreakCriteriaName(fTiebreakCriteria), "Tiebreak Criteria");
  writer.EndObject();
}
