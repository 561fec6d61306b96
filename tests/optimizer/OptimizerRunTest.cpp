// A whole run on the grid alignment through a real command center.
#include <set>
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <map>
#include <memory>

#include "commands/CommandCenter.h"
#include "tests/commands/AlignmentJson.h"
#include "model/DataDefinition.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/OptConurbations.h"
#include "optimizer/Optimizer.h"
#include "optimizer/OptimizerRunController.h"
#include "support/Random.h"
#include "OptCounties.h"
#include "tests/model/GridAlignment.h"

namespace {

// Territory ID -> its zip IDs, and account ID -> territory ID; "-" for none.
using TSnapshot = std::map<QString, QStringList>;

// Holds all that a TOptimizer takes. A test builds its territories, fills the scope with ScopeAll,
// makes the optimizer with Run and compares Snapshot results from before and after.
class OptimizerRun : public ::testing::Test, public TGridAlignment {
public:
  OptimizerRun()
  {
    // Two numeric fields make 0 and 1 the valid data indexes; the tests of refused runs use -1, 2
    // and 5.
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName("Sales");
    fAlignment.DataDefinition().AddNumeric(std::move(e), false);
    auto e2 = std::make_unique<TDataDefinitionElement>();
    e2->SetName("Calls");
    fAlignment.DataDefinition().AddNumeric(std::move(e2), false);
    fCriteria.SetDataIndex(0);
    fCriteria.SetMultiCore(mcSingleProcessor);
  }

  // Reduces the alignment to a value that can be compared with ==. A territory without zip codes
  // doesn't appear, since a key is made by the first zip code that needs it; tests that care about
  // empty ones check TerritoryCount too.
  TSnapshot Snapshot() const
  {
    TSnapshot s;
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      const TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      s[z->Territory() ? z->Territory()->ID() : QString("-")].push_back(z->ID());
    }
    // Sorted, so that the order of the zip codes in the alignment doesn't count in a comparison.
    for (auto& [id, zips] : s)
      zips.sort();
    // Accounts share the map, and the prefix keeps their keys apart from the territory IDs. Just
    // the accounts a test has put into fAccounts are covered.
    for (TAccount* a : fAccounts)
      s["account " + a->ID()].push_back(a->Territory() ? a->Territory()->ID() : QString("-"));
    return s;
  }
  // Every zip code in scope, with the given territories.
  void ScopeAll(std::int32_t count, std::initializer_list<TTerritory*> territories = {})
  {
    // The zip codes of these territories come in here, and the loop below adds those without a
    // territory, so none is entered twice. Zip codes of a territory that isn't passed stay out of
    // the scope. Territories must therefore be built before this call.
    for (TTerritory* t : territories)
      fScope.AddTerritoryAndZips(t);
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      if (!z->Territory())
        fScope.Zipcodes().push_back(z);
    }
    // The number of territories wanted after the run, existing ones included: 2 with three
    // territories passed means one has to go.
    fScope.SetTerritoryCount(count);
  }
  // Both ends count: rows 0 to 2 are three full rows of the grid.
  TTerritory* Rows(const QString& id, int from, int to)
  {
    TTerritoryZips zips;
    for (int r = from; r <= to; ++r)
      for (int c = 0; c < kSide; ++c)
        zips.TryAdd(Cell(r, c));
    return AddTerritoryOf(id, zips);
  }
  // Builds the optimizer but doesn't start it, so a test can set hooks or request a stop before
  // Execute.
  std::unique_ptr<TOptimizer> Run()
  {
    auto run = std::make_unique<TOptimizer>(fCenter, fIslands, fCriteria, fScope);
    return run;
  }
  std::int32_t TerritoryCount() const { return fAlignment.Territory().Count(); }

  // fAlignment belongs to the base class, so it exists before this member is built and outlives
  // it.
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TIslandList fIslands;
  TOptCriteria fCriteria;
  TOptScope fScope;
  std::vector<TAccount*> fAccounts;
};

}  // namespace

TEST_F(OptimizerRun, CleanSheetCreatesTheTerritoriesInOneStep)
{
  // No territory is passed, so all four have to be created.
  ScopeAll(4);
  const TSnapshot before = Snapshot();
  auto run = Run();
  run->Execute();
  EXPECT_TRUE(run->Result().Committed);
  EXPECT_EQ(run->Result().Created, 4);
  EXPECT_EQ(run->Result().Deleted, 0);
  EXPECT_EQ(TerritoryCount(), 4);
  const TSnapshot after = Snapshot();
  EXPECT_EQ(after.count("-"), 0u) << "every zip code placed";
  // Colour clashes removed among neighbours.
  for (std::int32_t i = 0; i < TerritoryCount(); ++i)
    EXPECT_GT(fAlignment.Territory().Territory(i)->Zipcodes().Count(), 0);
  // One Undo must take back both the new territories and the assignments; a second step left on
  // the stack would fail the CanUndo check after it.
  ASSERT_TRUE(fCenter.CanUndo());
  fCenter.Undo();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fCenter.CanUndo());
  fCenter.Redo();
  EXPECT_EQ(Snapshot(), after);
}

TEST_F(OptimizerRun, CancelBeforeChangesNothingStopBeforeCommitsTheFirstPass)
{
  // Both requests are set before Execute. A cancel drops the result, while a stop still lets the
  // first pass finish and be committed.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "stop");
    TTerritory* a = Rows("A", 0, 2);
    TTerritory* b = Rows("B", 3, 5);
    ScopeAll(2, {a, b});
    const TSnapshot before = Snapshot();
    auto run = Run();
    if (cancel)
      run->SetCancel(true);
    else
      run->SetStop(true);
    // A cancel counts as a stop as well, so code that polls Stop() ends for either request.
    EXPECT_TRUE(run->Stop());
    run->Execute();
    EXPECT_EQ(run->Result().Committed, !cancel);
    EXPECT_EQ(fCenter.CanUndo(), !cancel);
    if (cancel)
      EXPECT_EQ(Snapshot(), before);
    else {
      EXPECT_EQ(TerritoryCount(), 2);  // both live on
      EXPECT_EQ(run->Result().Created, 0);
    }
    // Clears up for the next round, which builds A and B again. The optimizer and the undo history
    // go before the territories, so neither is left when those are deleted.
    run.reset();
    fCenter.Clear();
    fScope = TOptScope();
    while (TerritoryCount() > 0) {
      TTerritory* t = fAlignment.Territory().Territory(0);
      // The zip codes are released first; otherwise ScopeAll would find them still assigned in the
      // next round.
      t->UnassignZips(t->Zipcodes(), false);
      fAlignment.Territory().Delete(t);
    }
  }
}

TEST_F(OptimizerRun, ExistingTerritoriesLiveOnAndALoweredCountDeletesInTheSameStep)
{
  TTerritory* a = Rows("A", 0, 1);
  TTerritory* b = Rows("B", 2, 3);
  TTerritory* c = Rows("C", 4, 5);
  // Three territories for a count of 2: one is deleted, none created.
  ScopeAll(2, {a, b, c});
  const TSnapshot before = Snapshot();
  auto run = Run();
  run->Execute();
  EXPECT_EQ(run->Result().Deleted, 1);
  EXPECT_EQ(run->Result().Created, 0);
  ASSERT_EQ(TerritoryCount(), 2);
  EXPECT_EQ(Snapshot().count("-"), 0u);
  // A single Undo has to bring back the deleted territory along with its zip codes.
  fCenter.Undo();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fCenter.CanUndo());
}

TEST_F(OptimizerRun, ExceptionBetweenCommitStepsLeavesNoTrace)
{
  // The commit reports its steps by number to fOnCommitStep. Each round throws at a later one, so
  // more work has been done that must be rolled back.
  for (int failAt : {2, 3, 4, 5}) {
    SCOPED_TRACE(failAt);
    TOptScope scope;
    fScope = TOptScope();
    // A and B are built in the first round and reused afterwards, so a rollback that damaged them
    // would also upset the rounds that follow.
    if (TerritoryCount() == 0) {
      Rows("A", 0, 1);
      Rows("B", 2, 5);
    }
    // A count of 3 with two territories makes the commit create one, which the rollback has to
    // remove again.
    ScopeAll(3, {fAlignment.Territory().Territory(0), fAlignment.Territory().Territory(1)});
    const TSnapshot before = Snapshot();
    // The JSON covers more of the alignment than the snapshot of zip codes and territories does.
    const QByteArray json = AlignmentJson(fAlignment);
    auto run = Run();
    run->fOnCommitStep = [&](int step) {
      if (step == failAt)
        throw std::runtime_error("injected");
    };
    EXPECT_THROW(run->Execute(), std::runtime_error);
    EXPECT_EQ(Snapshot(), before);
    ExpectSameAlignment(json, AlignmentJson(fAlignment));
    EXPECT_EQ(TerritoryCount(), 2);
    // The failed commit must leave neither an undo step nor a redo step, nor an action still open.
    EXPECT_FALSE(fCenter.CanUndo());
    EXPECT_FALSE(fCenter.CanRedo());
    EXPECT_FALSE(fCenter.LiveAction());
  }
}

TEST_F(OptimizerRun, OverridesKeepTheirTerritoryUnlessReset)
{
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "kept");
    // OUT isn't passed to ScopeAll, so it lies outside the scope. The raw pointer is kept for the
    // comparisons, as ownership moves to the alignment.
    auto outside = std::make_unique<TTerritory>("OUT", kColumns, fAlignment.Account().Segment().Count());
    TTerritory* out = outside.get();
    fAlignment.Territory().Add(std::move(outside), false);
    // The account is placed in OUT while its zip code has no territory, which makes it an
    // override.
    fAccounts = {AddAccountAt(NewAccount(reset ? "R" : "K"), Cell(2, 2), 1000, out)};
    ScopeAll(2);
    fCriteria.SetResetOverrides(reset);
    auto run = Run();
    run->Execute();
    // With the reset the account has to leave OUT; without it, the run may move the zip code under
    // it but not the account.
    const TAccount* account = fAccounts[0];
    if (reset)
      EXPECT_NE(account->Territory(), out);
    else
      EXPECT_EQ(account->Territory(), out);
    EXPECT_NE(Cell(2, 2)->Territory(), out);
    run.reset();
    // Takes the new territories away again, so the zip codes are unassigned when the next round
    // calls ScopeAll.
    fCenter.Undo();
    fCenter.Clear();
    fScope = TOptScope();
  }
}

TEST_F(OptimizerRun, IgnoredIslandEndsUnassignedRemoteIslandFollowsItsServingTerritory)
{
  // The place in fIslands is the island index set on the cells below: 0 for the ignored island, 1
  // for the remote one.
  TIsland* ignored = fIslands.Add(std::make_unique<TIsland>());
  ignored->SetStatus(isIgnored);
  TIsland* remote = fIslands.Add(std::make_unique<TIsland>());
  remote->SetStatus(isRemote);
  // A remote island needs this zip code; Check refuses one without it.
  remote->SetServicedFrom(Cell(0, 0));
  Cell(5, 5)->SetIslandIndex(0);
  Cell(5, 4)->SetIslandIndex(1);
  // Both island cells start inside A, so the ignored one must really be taken out, not just left
  // alone.
  TTerritory* a = Rows("A", 0, 5);
  ScopeAll(2, {a});
  auto run = Run();
  run->Execute();
  EXPECT_EQ(Cell(5, 5)->Territory(), nullptr);
  ASSERT_NE(Cell(0, 0)->Territory(), nullptr);
  // The two cells lie in opposite parts of the grid, so they share a territory through the serving
  // link and not because they are near each other.
  EXPECT_EQ(Cell(5, 4)->Territory(), Cell(0, 0)->Territory());
  run.reset();
  Cell(5, 5)->SetIslandIndex(-1);
  Cell(5, 4)->SetIslandIndex(-1);
}

TEST_F(OptimizerRun, ChecksRefuseAndChangeNothing)
{
  // Each case breaks one thing in a setup that would otherwise run, and names the exact message
  // expected.
  struct Case {
    const char* name;
    std::function<void(OptimizerRun&)> setUp;
    const char* message;
  } cases[] = {
      {"no data field", [](OptimizerRun& t) { t.fCriteria.SetDataIndex(-1); },
       "The data to balance is not a numeric data field (index -1)"},
      {"a text or missing field", [](OptimizerRun& t) { t.fCriteria.SetDataIndex(2); },
       "The data to balance is not a numeric data field (index 2)"},
      {"dedicated islands ask for every territory",
       [](OptimizerRun& t) {
         TIsland* i = t.fIslands.Add(std::make_unique<TIsland>());
         i->SetStatus(isDedicated);
         // Three dedicated territories equal the count of 3 set by ScopeAll, so reaching the count
         // is already refused, not just passing it.
         i->SetFTEs(3);
         t.Cell(5, 5)->SetIslandIndex(0);
       },
       "Too many dedicated island Territories"},
      {"remote island without its serving zip code",
       [](OptimizerRun& t) {
         t.fIslands.Add(std::make_unique<TIsland>())->SetStatus(isRemote);
         t.Cell(5, 5)->SetIslandIndex(0);
       },
       "Island \"\" is served from the mainland but has no serving zip code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back what an earlier case changed. The scope is replaced because ScopeAll appends to
    // it, and setUp comes last so that its change stands.
    fIslands.Clear();
    fCriteria.SetDataIndex(0);
    fScope = TOptScope();
    ScopeAll(3);
    c.setUp(*this);
    const TSnapshot before = Snapshot();
    auto run = Run();
    // Caught by hand rather than with EXPECT_THROW, as the text is compared too.
    try {
      run->Execute();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(fCenter.CanUndo());
    // The island index is kept on the cell and not in fIslands, so clearing the list wouldn't be
    // enough.
    Cell(5, 5)->SetIslandIndex(-1);
  }
}

TEST_F(OptimizerRun, PointZipCodeFollowsItsHost)
{
  auto point = std::make_unique<TZipcode>("P", kColumns, 0);
  // The point shares the location of Cell(3, 3) and names it as host; its value of 500 should
  // count there.
  point->Location() = Cell(3, 3)->Location();
  point->SetNumbericData(0, 500);
  point->SetHostZipcode(Cell(3, 3));
  TZipcode* p = point.get();
  fAlignment.Zipcode().Add(std::move(point), false);
  ScopeAll(3);
  auto run = Run();
  // The steps are called one by one, so that the zip list can be examined between Prepare and the
  // search.
  run->Check();
  run->Prepare();
  const TOptZipcode* host = run->ZipList().Find(Cell(3, 3)->ID());
  ASSERT_NE(host, nullptr);
  // A cell holds 1 + row * kSide + column, to which the point adds its 500. With six cells a side
  // that is 22 + 500 = 522.
  EXPECT_EQ(host->Value(), 1 + 3 * kSide + 3 + 500.0);
  // The point has no entry of its own, so its value isn't counted twice.
  EXPECT_EQ(run->ZipList().Find("P"), nullptr);
  // The point follows when it is a neighbour of its host.
  Cell(3, 3)->Neighbors().Add(p, 0);
  run->RunPasses();
  run->Commit();
  ASSERT_NE(Cell(3, 3)->Territory(), nullptr);
  EXPECT_EQ(p->Territory(), Cell(3, 3)->Territory());
  run.reset();
  // Takes back the link added above, once the optimizer is gone.
  Cell(3, 3)->Neighbors().Delete(p);
}

namespace {

// Runs the controller and waits for its end on the event loop.
QString RunToEnd(TOptimizerRunController& controller, const std::function<void()>& afterStart = {})
{
  // Stays in place if the timer ends the loop, so a run that hangs fails the caller's comparison.
  // An empty string means the run ended without an error.
  QString error = "not ended";
  QEventLoop loop;
  // Set before Start, so the end can't come before there is a callback for it.
  controller.fOnDone = [&](const QString& e) {
    error = e;
    loop.quit();
  };
  controller.Start();
  if (afterStart)
    afterStart();
  // Ends the wait after 60 seconds if the controller hasn't reported.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  return error;
}

}  // namespace

TEST_F(OptimizerRun, WorkerRunsThePassesTheGuiThreadCommits)
{
  ScopeAll(4);
  auto run = Run();
  QThread* passes = nullptr;
  QThread* commit = nullptr;
  // The hooks note the thread they are called on. They must be set before the optimizer is moved
  // into the controller, since run is null after that.
  run->fOnRunPasses = [&] { passes = QThread::currentThread(); };
  run->fOnCommitStep = [&](int) { commit = QThread::currentThread(); };
  TOptimizerRunController controller(std::move(run));
  EXPECT_EQ(RunToEnd(controller), "");
  EXPECT_EQ(controller.Optimizer(), nullptr);  // freed
  // The search has to be off this thread, and the commit, which changes the alignment, on it.
  EXPECT_NE(passes, QThread::currentThread());
  EXPECT_EQ(commit, QThread::currentThread());
  EXPECT_EQ(controller.Result().Created, 4);
  EXPECT_FALSE(controller.Cancelled());
  EXPECT_EQ(TerritoryCount(), 4);
  EXPECT_TRUE(fCenter.CanUndo());
}

TEST_F(OptimizerRun, WorkerExceptionStillReportsTheEnd)
{
  ScopeAll(4);
  const TSnapshot before = Snapshot();
  auto run = Run();
  // Thrown on the worker thread, where no caller could catch it; the controller has to carry the
  // text over to fOnDone.
  run->fOnRunPasses = [] { throw std::runtime_error("worker failed"); };
  TOptimizerRunController controller(std::move(run));
  EXPECT_EQ(RunToEnd(controller), "worker failed");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fCenter.CanUndo());
}

TEST_F(OptimizerRun, CommitExceptionIsHandedOn)
{
  TTerritory* a = Rows("A", 0, 5);
  ScopeAll(3, {a});
  const TSnapshot before = Snapshot();
  auto run = Run();
  // Fails in the middle of the commit, inside the event loop. The error must arrive through
  // fOnDone, with the steps before it rolled back.
  run->fOnCommitStep = [](int step) {
    if (step == 4)
      throw std::runtime_error("commit failed");
  };
  TOptimizerRunController controller(std::move(run));
  EXPECT_EQ(RunToEnd(controller), "commit failed");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(fCenter.CanUndo());
  EXPECT_FALSE(fCenter.CanRedo());
}

TEST_F(OptimizerRun, RefusedStartChangesNothing)
{
  ScopeAll(4);
  // Just 0 and 1 exist. Building the optimizer accepts the index; the refusal comes from Start,
  // thrown straight to its caller and not reported through fOnDone.
  fCriteria.SetDataIndex(5);
  TOptimizerRunController controller(Run());
  EXPECT_THROW(controller.Start(), std::runtime_error);
  EXPECT_FALSE(controller.Running());
  EXPECT_FALSE(fCenter.CanUndo());
}

// Whenever the request arrives (before, during or after the search), a
// cancel leaves the alignment as it was and a stop commits.
class OptimizerRunLarge : public ::testing::Test, public TGridAlignment {
public:
  // 16 cells a side give 256 zip codes, a longer search than on the default grid, so a request has
  // more time to arrive during it.
  OptimizerRunLarge() : TGridAlignment(16)
  {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName("Sales");
    fAlignment.DataDefinition().AddNumeric(std::move(e), false);
    fCriteria.SetDataIndex(0);
    // There are no territories yet, so the zip codes go into the scope directly.
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i)
      fScope.Zipcodes().push_back(fAlignment.Zipcode().Zipcode(i));
    fScope.SetTerritoryCount(12);
  }
  TCommandCenter fCenter{&fAlignment, nullptr, {}};
  TIslandList fIslands;
  TOptCriteria fCriteria;
  TOptScope fScope;
};

TEST_F(OptimizerRunLarge, CancelOrStopWhileRunning)
{
  // The cancel has to come first: it leaves no territories, so the stop starts from a clean sheet
  // too. After the stop 12 remain, and a cancel after it couldn't end with 0.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "stop");
    TOptimizerRunController controller(std::make_unique<TOptimizer>(fCenter, fIslands, fCriteria, fScope));
    // The request goes out right after Start, before the event loop runs. Neither request is an
    // error, hence the empty text.
    EXPECT_EQ(RunToEnd(controller, [&] { cancel ? controller.SetCancel() : controller.SetStop(); }), "");
    EXPECT_EQ(controller.Cancelled(), cancel);
    EXPECT_EQ(controller.Result().Committed, !cancel);
    EXPECT_EQ(fAlignment.Territory().Count(), cancel ? 0 : 12);
    EXPECT_EQ(fCenter.CanUndo(), !cancel);
  }
}

TEST_F(OptimizerRunLarge, SameSeedSameAlignmentOnOneAndAllCores)
{
  std::vector<std::map<QString, QString>> results;
  for (TMultCoreType cores : {mcSingleProcessor, mcAllProcessors}) {
    fCriteria.SetMultiCore(cores);
    // Seeded anew in each round and before the optimizer is built, since a zip list takes its seed
    // from ModelRandom when it is constructed.
    ModelRandom().Seed(46);
    TOptimizer run(fCenter, fIslands, fCriteria, fScope);
    run.Execute();
    std::map<QString, QString> zipToTerritory;
    for (std::int32_t i = 0; i < fAlignment.Zipcode().Count(); ++i) {
      const TZipcode* z = fAlignment.Zipcode().Zipcode(i);
      zipToTerritory[z->ID()] = z->Territory() ? z->Territory()->ID() : "-";
    }
    results.push_back(zipToTerritory);
    // The second run must start from the same unassigned zip codes as the first.
    fCenter.Undo();
  }
  // Territory IDs are compared as well, so the same grouping under other IDs would fail.
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(OptimizerRun, UndoRestoresTheStartingJsonRedoTheResult)
{
  TTerritory* a = Rows("A", 0, 1);
  TTerritory* b = Rows("B", 2, 3);
  Rows("C", 4, 5);  // outside the scope
  fAccounts = {AddAccountAt(NewAccount("X"), Cell(1, 1), 10, a), AddAccountAt(NewAccount("Y"), Cell(3, 3), 20, b)};
  // The zip codes of C have a territory that isn't passed, so they stay out. Two territories for a
  // count of 3 leave one to create.
  ScopeAll(3, {a, b});
  const QByteArray start = AlignmentJson(fAlignment);
  auto run = Run();
  run->Execute();
  EXPECT_EQ(run->Result().Created, 1);
  const QByteArray result = AlignmentJson(fAlignment);
  // Makes sure the run changed something; otherwise the checks of Undo and Redo would pass without
  // proving anything.
  EXPECT_NE(result, start);
  fCenter.Undo();
  ExpectSameAlignment(start, AlignmentJson(fAlignment));
  fCenter.Redo();
  ExpectSameAlignment(result, AlignmentJson(fAlignment));
  EXPECT_FALSE(fCenter.CanRedo());
}

// The North Carolina counties balanced on BIR74: a clean sheet, then a run
// over its result with everything in scope, which keeps the territories.
TEST(OptimizerCounties, CleanSheetThenRerunKeepsTheTerritories)
{
  TCountyBirths counties;
  // A fatal failure inside Load ends just Load, so it is checked here to end the test as well.
  ASSERT_NO_FATAL_FAILURE(counties.Load());
  TSalesForceAlignment alignment;
  TBaseGeography entry;
  entry.SetFileName(counties.fDir.filePath("nc.gbf"));
  alignment.LoadBaseGeography(entry);
  ASSERT_EQ(alignment.Zipcode().Count(), 100);
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("BIR74");
  // Read before the column is added: the old count is the index the new column gets.
  const std::int32_t index = alignment.DataDefinition().NumericCount();
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  double total = 0;
  // The births are both the data to balance and the weight for the share kept further down.
  for (const auto& z : alignment.Zipcode().ZipcodeList()) {
    z->SetNumbericData(index, counties.fBirths.at(z->ID()));
    total += counties.fBirths.at(z->ID());
  }
  TCommandCenter center(&alignment, nullptr, {});
  TIslandList islands;
  TOptCriteria criteria;
  criteria.SetDataIndex(index);
  criteria.SetNaturalBoundaries(false);
  // The same 30 percent either way that the check of each territory uses below.
  criteria.SetLowerTolerance(-0.3);
  criteria.SetUpperTolerance(0.3);

  TOptScope sheet;
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    sheet.Zipcodes().push_back(z.get());
  sheet.SetTerritoryCount(6);
  const QByteArray start = AlignmentJson(alignment);
  TOptimizer first(center, islands, criteria, sheet);
  first.Execute();
  ASSERT_EQ(alignment.Territory().Count(), 6);
  std::map<QString, QString> placed;
  for (const auto& z : alignment.Zipcode().ZipcodeList()) {
    ASSERT_NE(z->Territory(), nullptr) << z->ID().toStdString();
    placed[z->ID()] = z->Territory()->ID();
  }
  for (std::int32_t i = 0; i < 6; ++i) {
    const TTerritory* t = alignment.Territory().Territory(i);
    // The mean is total / 6. If it were 100, a territory could hold 70 to 130.
    EXPECT_NEAR(t->GetData(index), total / 6, 0.3 * total / 6) << t->ID().toStdString();
  }
  const QByteArray afterFirst = AlignmentJson(alignment);

  // No count is set here: the scope has to arrive at six from the territories added, or the rerun
  // would create or delete some.
  TOptScope all;
  for (std::int32_t i = 0; i < alignment.Territory().Count(); ++i)
    all.AddTerritoryAndZips(alignment.Territory().Territory(i));
  TOptimizer again(center, islands, criteria, all);
  again.Execute();
  EXPECT_EQ(again.Result().Created, 0);
  EXPECT_EQ(again.Result().Deleted, 0);
  double kept = 0;
  // Weighted by births, so moving a small county costs less than moving a large one.
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    if (z->Territory() && z->Territory()->ID() == placed[z->ID()])
      kept += counties.fBirths.at(z->ID());
  EXPECT_GE(kept / total, 0.8);

  // Each run is one step, and they are undone in reverse: first back to the result of the clean
  // sheet, then to the start.
  center.Undo();
  ExpectSameAlignment(afterFirst, AlignmentJson(alignment));
  center.Undo();
  ExpectSameAlignment(start, AlignmentJson(alignment));
}

namespace {

// West (columns 0-2) and east (3-5) halves as two linked conurbations; the
// zip codes tagged by their column, all but `untagged`.
std::unique_ptr<TOptConurbations> Halves(TGridAlignment& grid, int linkValue, const TZipcode* untagged = nullptr)
{
  auto con = std::make_unique<TOptConurbations>();
  // The order of adding gives the indexes used for the cells below: 0 for west, 1 for east.
  TOptConurbation* west = con->AddConurbation(std::make_unique<TOptConurbation>("West"));
  TOptConurbation* east = con->AddConurbation(std::make_unique<TOptConurbation>("East"));
  con->AddLink(west, east, linkValue);
  for (int r = 0; r < TGridAlignment::kSide; ++r)
    for (int c = 0; c < TGridAlignment::kSide; ++c) {
      TZipcode* z = grid.Cell(r, c);
      // Column 2 still gets 0 and column 3 gets 1. Every cell is written, so a second call on the
      // same grid replaces the earlier tags, the -1 included.
      z->SetConurbationIndex(z == untagged ? -1 : c < 3 ? 0 : 1);
    }
  return con;
}

}  // namespace

TEST_F(OptimizerRun, NaturalBoundariesKeepTerritoriesInsideTheirClusters)
{
  fCriteria.SetDepthOfOptimization(dooSimpleBalance);
  fCriteria.SetPopulation(10);
  fCriteria.SetNaturalBoundaries(true);
  ScopeAll(4);
  const auto con = Halves(*this, 5);
  TOptimizer run(fCenter, fIslands, con.get(), fCriteria, fScope);
  run.Execute();
  EXPECT_FALSE(run.Result().NaturalBoundariesLeftOut);
  EXPECT_TRUE(NaturalBoundariesReport(run.Result()).isEmpty());
  ASSERT_NE(run.Conurbations(), nullptr);
  // There is one link, with the value 5, and the expected fitness is that value.
  EXPECT_EQ(run.Conurbations()->BestFitness(), 5);
  ASSERT_EQ(TerritoryCount(), 4);
  for (std::int32_t i = 0; i < TerritoryCount(); ++i) {
    // Holds true for a western zip code and false for an eastern one. Size 1 means one side only;
    // 2 would be a crossing, and 0 a territory without zip codes.
    std::set<bool> sides;
    const TTerritory* t = fAlignment.Territory().Territory(i);
    for (std::int32_t k = 0; k < fAlignment.Zipcode().Count(); ++k) {
      const TZipcode* z = fAlignment.Zipcode().Zipcode(k);
      if (z->Territory() == t)
        sides.insert(z->ConurbationIndex() == 0);
    }
    EXPECT_EQ(sides.size(), 1u) << t->ID().toStdString() << " crosses the boundary";
  }
  // The run worked on its own copy.
  EXPECT_EQ(con->ConurbationList()[0]->ZipCount(), 0);
}

TEST_F(OptimizerRun, AZipCodeWithoutConurbationRunsWithoutNaturalBoundaries)
{
  fCriteria.SetNaturalBoundaries(true);
  ScopeAll(4);
  // One zip code without a conurbation is enough to drop the boundaries for the whole run, which
  // still commits its four territories.
  const auto con = Halves(*this, 5, Cell(2, 2));
  TOptimizer run(fCenter, fIslands, con.get(), fCriteria, fScope);
  run.Execute();
  EXPECT_TRUE(run.Result().Committed);
  EXPECT_TRUE(run.Result().NaturalBoundariesLeftOut);
  EXPECT_EQ(run.Result().ZipsWithoutConurbation, 1);
  EXPECT_TRUE(NaturalBoundariesReport(run.Result()).contains("Natural boundaries left out"));
  EXPECT_TRUE(run.Conurbations()->ClusterList().empty());
  EXPECT_EQ(TerritoryCount(), 4);

  // Not asked for, nothing is left out; zero-value links are not copied.
  fCriteria.SetNaturalBoundaries(false);
  // Tags Cell(2, 2) as well this time, so the earlier gap can't affect the second run.
  const auto zero = Halves(*this, 0);
  TOptimizer plain(fCenter, fIslands, zero.get(), fCriteria, fScope);
  // Checked before Execute: the link of value 0 is already left out when the optimizer copies the
  // conurbations.
  EXPECT_TRUE(plain.Conurbations()->LinkList().empty());
  plain.Execute();
  EXPECT_FALSE(plain.Result().NaturalBoundariesLeftOut);
}
