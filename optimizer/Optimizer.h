#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <QString>

#include "model/Territory.h"
#include "optimizer/OptTerritory.h"
#include "optimizer/OptZipcode.h"

class TAccount;
class TCommandCenter;
class TIslandList;
class TOptConurbations;
class TOptCriteria;
class TOptScope;
class TOptSearch;
class TSalesForceAlignment;
class TZipcode;

// What a committed run changed, for the caller to show.
struct TOptimizerResult {
  std::int32_t Created = 0;
  std::int32_t Deleted = 0;
  // Territories the first pass could not form (no zip codes left for them).
  std::int32_t NotFormed = 0;
  bool Committed = false;
  // Natural boundaries were asked for on a geography with conurbations but
  // left out: this many optimizer zip codes lie in no conurbation.
  bool NaturalBoundariesLeftOut = false;
  std::int32_t ZipsWithoutConurbation = 0;
};

// What the run's result says about natural boundaries left out, for the
// windows that show the result (zip codes named by the plural given); empty
// when they were not.
QString NaturalBoundariesReport(const TOptimizerResult& result, const QString& zipPlural = QStringLiteral("zip codes"));

// One optimization over one scope: the scope's zip codes become optimizer
// zip codes (Prepare), the passes rebuild the territories on them, the
// result is matched with the existing territories (overlap, then distance)
// and written back through the command center as one undoable step
// (Commit). Execute runs it all on the calling thread; a worker runs
// RunPasses between a Prepare and a Commit on the GUI thread. Created,
// run once, freed.
class TOptimizer {
public:
  // The criteria, scope and islands stay the caller's and must outlive the
  // run; the plural names territories in messages.
  TOptimizer(TCommandCenter& xCommandCenter, TIslandList& xIslands, const TOptCriteria& xCriteria,
             TOptScope& xScope, const QString& territoryPlural = QStringLiteral("Territories"));
  // With the geography's conurbations (nullptr for none): the run works on
  // its own copy without the links of value 0.
  TOptimizer(TCommandCenter& xCommandCenter, TIslandList& xIslands, const TOptConurbations* xConurbations,
             const TOptCriteria& xCriteria, TOptScope& xScope,
             const QString& territoryPlural = QStringLiteral("Territories"));
  ~TOptimizer();
  TOptimizer(const TOptimizer&) = delete;
  TOptimizer& operator=(const TOptimizer&) = delete;

  bool Cancel() const { return fCancel.load(); }
  // Cancel also stops a running search; the commit is then skipped.
  void SetCancel(bool value);
  bool Stop() const { return fStop.load(); }
  // Stops a running search too; the best alignment so far is committed.
  void SetStop(bool value);

  // Refuses, with a message naming what is wrong, a run that cannot go:
  // a data index that names no numeric field, dedicated islands that ask
  // for as many territories as there are, a remote island without its
  // serving zip code. Changes nothing.
  void Check() const;
  // Check, Prepare, RunPasses, Commit.
  void Execute();
  // The optimizer zip codes, territories and overrides of the scope; asks
  // point zip codes for their hosts and makes the scope territories'
  // centres valid (GUI thread).
  void Prepare();
  // Natural boundaries when asked for and every optimizer zip code lies in
  // a conurbation (else the result says they were left out), the first
  // pass, the search (unless stopped or cancelled) and the
  // mapping onto the existing territories; touches only the run's own
  // objects and reads the alignment.
  void RunPasses();
  // Writes the result (nothing when cancelled) as one compound action; an
  // exception inside leaves the alignment as before with no undo or redo
  // step, and reaches the caller.
  void Commit();

  const TOptimizerResult& Result() const { return fResult; }
  const TOptZipcodeList& ZipList() const { return fZipList; }
  const TOptTerritoryList& TerritoryList() const { return fTerritoryList; }
  // The run's copy of the conurbations; nullptr for none.
  const TOptConurbations* Conurbations() const { return fConurbations.get(); }
  // Test seams: called at the start of RunPasses, and before each commit
  // step (2 ... 5).
  std::function<void()> fOnRunPasses;
  std::function<void(int step)> fOnCommitStep;

private:
  void CommitSteps(TSimpleTerritoryList& created);
  void NaturalBoundaries();
  void Step(int step)
  {
    if (fOnCommitStep)
      fOnCommitStep(step);
  }
  void Merge(TZipcode* zip, TOptZipcode* into);
  double ZipValue(const TZipcode* zip) const;
  bool Override(const TAccount* account) const { return fOverrides.count(account) != 0; }

  TCommandCenter& fCommandCenter;
  TSalesForceAlignment& fAlignment;
  const TOptCriteria& fCriteria;
  TOptScope& fScope;
  TIslandList& fIslands;
  std::unique_ptr<TOptConurbations> fConurbations;
  QString fTerritoryPlural;
  std::atomic<bool> fCancel{false};
  std::atomic<bool> fStop{false};
  TOptZipcodeList fZipList;
  TOptTerritoryList fTerritoryList;
  std::mutex fSearchLock;  // guards fSearch against SetStop
  std::unique_ptr<TOptSearch> fSearch;
  std::unordered_set<const TAccount*> fOverrides;
  std::unordered_set<const TTerritory*> fTerritoryLookup;
  std::unordered_map<const TZipcode*, TOptZipcode*> fZipMatch;
  std::unordered_map<const TOptZipcode*, TZipcode*> fSource;
  TOptimizerResult fResult;
};
