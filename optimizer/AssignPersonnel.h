#pragma once
// Proposes and applies changes to which sales representative staffs which
// territory: representatives to take off their territories, and
// representatives without a territory for the vacant ones (residents first,
// then those close by, competition settled by a tiebreak and the Hungarian
// solver). A proposal changes nothing until DoReassignments applies it
// through the command center. Main thread only.

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/Json.h"

class TCommandCenter;
class TSalesForceAlignment;
class TSalesRep;
class TTerritory;

enum TCloseByCriteria : std::uint8_t { cbEdge, cbCenter, cbEdgeAndCenter, cbEdgeOrCenter };
enum TUnassignCriteria : std::uint8_t { ucAll, ucOutsideTerritory, ucLowPerformance, ucLowPerformanceOutsideTerritory };
enum TTiebreakCriteria : std::uint8_t { tcEdge, tcCenter, tcPerformanceEdge, tcPerformanceCenter };

// One candidate pairing of a representative with a vacant territory;
// distances in miles.
class TAssignmentPair {
public:
  TAssignmentPair(TSalesRep* rep, TTerritory* territory) : fTerritory(territory), fRep(rep) {}
  TSalesRep* Rep() const { return fRep; }
  TTerritory* Territory() const { return fTerritory; }
  double DistanceToEdge() const { return fDistanceToEdge; }
  void SetDistanceToEdge(double v) { fDistanceToEdge = v; }
  double DistanceToCenter() const { return fDistanceToCenter; }
  void SetDistanceToCenter(double v) { fDistanceToCenter = v; }

private:
  double fDistanceToCenter = 0;
  TTerritory* fTerritory;
  double fDistanceToEdge = 0;
  TSalesRep* fRep;
};

class TAssignPersonnel {
public:
  using TAssignment = std::pair<TSalesRep*, TTerritory*>;

  TTiebreakCriteria TiebreakCriteria() const { return fTiebreakCriteria; }
  void SetTiebreakCriteria(TTiebreakCriteria v) { fTiebreakCriteria = v; }
  bool LiveInTerritoryPriority() const { return fLiveInTerritoryPriority; }
  void SetLiveInTerritoryPriority(bool v) { fLiveInTerritoryPriority = v; }
  TUnassignCriteria UnassignCriteria() const { return fUnassignCriteria; }
  void SetUnassignCriteria(TUnassignCriteria v) { fUnassignCriteria = v; }
  double PerformanceRating() const { return fPerformanceRating; }
  void SetPerformanceRating(double v) { fPerformanceRating = v; }
  // Miles.
  double DistanceToCenter() const { return fDistanceToCenter; }
  void SetDistanceToCenter(double v) { fDistanceToCenter = v; }
  double DistanceToEdge() const { return fDistanceToEdge; }
  void SetDistanceToEdge(double v) { fDistanceToEdge = v; }
  TCloseByCriteria CloseByCriteria() const { return fCloseByCriteria; }
  void SetCloseByCriteria(TCloseByCriteria v) { fCloseByCriteria = v; }

  std::int32_t AssignedCount() const { return std::int32_t(fAssignDictionary.size()); }
  std::int32_t DisplacedCount() const { return std::int32_t(fDisplacedReps.size()); }
  std::int32_t UnassignedCount() const { return std::int32_t(fUnassignedReps.size()); }
  // The proposed unassignments, in the personnel list's order.
  std::vector<TSalesRep*> Unassignments() const;
  // After CalculateUnassignments: every person of the alignment.
  const std::vector<TSalesRep*>& AssignedReps() const { return fRepList; }
  // The proposed assignments in the order they were made.
  const std::vector<TAssignment>& Assignments() const { return fAssignDictionary; }
  const std::vector<TSalesRep*>& DisplacedReps() const { return fDisplacedReps; }
  // Proposed pairs whose territory does not hold the representative's
  // location.
  std::int32_t GetLiveOutsideTerritory() const;

  void CalculateUnassignments(TSalesForceAlignment& alignment);
  // Overwrites the Tag of the territories and representatives that reach a
  // solver.
  void CalculateAssignments(TSalesForceAlignment& alignment);
  // At most two undo steps: the unassignments, then the assignments. A
  // person or territory that is no longer in the alignment, or whose state
  // changed since the proposal (the person left that territory, the
  // territory has a representative again, the person has a territory), is
  // skipped.
  void DoReassignments(TCommandCenter& commandCenter) const;
  void ResetTasks();

  void ReadProperties(const TJsonValue& xNode);
  void WriteProperties(TJsonWriter& writer) const;

private:
  // Person and the territory it had when proposed.
  std::vector<TAssignment> fUnassignedReps;
  std::vector<TSalesRep*> fRepList;
  std::vector<TAssignment> fAssignDictionary;
  std::vector<TSalesRep*> fDisplacedReps;
  TTiebreakCriteria fTiebreakCriteria = tcCenter;
  bool fLiveInTerritoryPriority = true;
  TUnassignCriteria fUnassignCriteria = ucOutsideTerritory;
  double fPerformanceRating = 0;
  double fDistanceToCenter = 100;
  double fDistanceToEdge = 30;
  TCloseByCriteria fCloseByCriteria = cbEdge;
};

QString CloseByCriteriaName(TCloseByCriteria v);
QString UnassignCriteriaName(TUnassignCriteria v);
QString TiebreakCriteriaName(TTiebreakCriteria v);
