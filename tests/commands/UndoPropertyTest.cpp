// Random edits through the command center on a real county alignment: undo
// of everything gives the starting JSON again, redo of everything the end
// state. People go back to the end of their list when a deletion or a
// rename is undone, so the "People" array is compared as a set keyed by
// "ID"; everything else byte for byte.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <random>

#include "AlignmentJson.h"
#include "CountyAlignment.h"
#include "FakeTasks.h"
#include "commands/CommandCenter.h"
#include "commands/TerritoryTasks.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Json.h"
#include "support/Streams.h"
#include "tests/model/AlignmentZipcodesFixture.h"

namespace {

// Makes random edits on one alignment through its command center. All choices come from one
// generator, so the seed fixes the run, and each added or removed draw changes everything after
// it. Both references must outlive the editor.
class TRandomEditor {
public:
  TRandomEditor(TSalesForceAlignment& alignment, TCommandCenter& center, std::uint32_t seed)
      : fA(alignment), fC(center), fRandom(seed)
  {
  }

  // Gives 0 to n - 1. n must not be 0, so lists that can run empty are checked before they are
  // drawn from.
  int Pick(int n) { return int(fRandom() % std::uint32_t(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  TZipcode* Zip() { return fA.Zipcode().Zipcode(Pick(fA.Zipcode().Count())); }
  TTerritory* Territory() { return fA.Territory().Territory(Pick(fA.Territory().Count())); }
  TTerritory* TerritoryOrNone() { return Chance(20) ? nullptr : Territory(); }
  // Edit() deletes accounts and people, so either list may become empty and the result null. It
  // deletes no territory, district or region, so those need no such check.
  TAccount* Account() { return fA.Account().Count() ? fA.Account().GetAccount(Pick(fA.Account().Count())) : nullptr; }
  TSalesRep* Person() { return fA.Rep().Count() ? fA.Rep().GetSalesRep(Pick(fA.Rep().Count())) : nullptr; }
  TSalesRep* PersonOrNone() { return Chance(20) ? nullptr : Person(); }
  TDistrict* District() { return fA.District().District(Pick(fA.District().Count())); }
  TRegion* Region() { return fA.Region().Region(Pick(fA.Region().Count())); }
  // The counter is shared by all prefixes and never goes back, so no name or ID is handed out
  // twice by the same editor, not even after an undo.
  QString Fresh(const char* prefix) { return QString("%1 %2").arg(prefix).arg(++fSerial); }

  TTerritoryZips Zips(int most)
  {
    // Draws between one and the given number of times. The same zip code may come up more than
    // once, hence TryAdd.
    TTerritoryZips zips;
    for (int i = 1 + Pick(most); i > 0; --i)
      zips.TryAdd(Zip());
    return zips;
  }
  TTerritoryAccounts Accounts(int most)
  {
    // May come back empty when all accounts have been deleted.
    TTerritoryAccounts accounts;
    for (int i = 1 + Pick(most); i > 0; --i)
      if (TAccount* a = Account())
        accounts.TryAdd(a);
    return accounts;
  }

  // One edit of the vocabulary, chosen at random.
  void Edit()
  {
    // Both are drawn before the switch, whichever case follows, and are null when their list is
    // empty. Cases that use them check first and otherwise do nothing.
    TSalesRep* p = Person();
    TAccount* account = Account();
    // Cases 0 to 22 are written out and 23 is the default. Three of the 24 assign zip codes, so
    // one edit in eight does that.
    switch (Pick(24)) {
    case 0:
    case 1:
    case 2:
      fC.AssignZips(Territory(), Zips(8));
      break;
    case 3:
      fC.UnassignZips(Zips(4));
      break;
    case 4:
      fC.AssignAccounts(Territory(), Accounts(5));
      break;
    case 5:
      fC.UnassignAccounts(Accounts(3));
      break;
    case 6:
      if (account)
        fC.AssignAccount(account, Territory());
      break;
    case 7:
      if (account)
        fC.ResetOverride(account);
      break;
    case 8:
      if (account)
        fC.DeleteAccount(account);
      break;
    case 9:
      if (account)
        fC.RenameAccount(account, Fresh("Account"));
      break;
    case 10:
      fC.AddRep(std::make_unique<TSalesRep>(Fresh("Person"), Chance(70) ? Zip() : nullptr));
      break;
    case 11:
      // Half of the draws are skipped, which slows down the emptying of the list that most later
      // cases need.
      if (p && Chance(50))
        fC.DeleteRep(p);
      break;
    case 12:
      fC.ChangeRep(TerritoryOrNone(), PersonOrNone());
      break;
    case 13:
      fC.ChangeManager(District(), PersonOrNone());
      break;
    case 14:
      fC.ChangeManager(Region(), PersonOrNone());
      break;
    case 15:
      if (p)
        fC.ChangeRepName(p, Fresh("Name"));
      break;
    case 16:
      if (p)
        fC.ChangeRepID(p, Fresh("ID"));
      break;
    case 17:
      // Values 0 to 7 cover each combination of three role bits, none at all included.
      if (p)
        fC.ChangeRepRoles(p, TRepRoles(std::uint8_t(Pick(8))));
      break;
    case 18:
      if (p)
        fC.ChangeRepZipcode(p, Chance(80) ? Zip() : nullptr);
      break;
    case 19:
      if (p) {
        const QString text = Fresh("Text");
        switch (Pick(8)) {
        case 0: fC.ChangeRepJobTitle(p, text); break;
        case 1: fC.ChangeRepStreet1(p, text); break;
        case 2: fC.ChangeRepStreet2(p, text); break;
        case 3: fC.ChangeRepCity(p, text); break;
        case 4: fC.ChangeRepState(p, text); break;
        case 5: fC.ChangeRepEmail(p, text); break;
        case 6: fC.ChangeRepPhoneNumber(p, text); break;
        default: fC.ChangeRepSex(p, Chance(50)); break;
        }
      }
      break;
    case 20:
      if (p)
        fC.ChangeRepPerformanceRating(p, Pick(1000) / 100.0);
      break;
    case 21:
      Record(std::make_unique<TRecolorTerritory>(Territory(), TColor(fRandom() & 0xFFFFFF)));
      break;
    case 22: {
      TTerritory* t = Territory();
      // Both branches switch the present value over, so the task changes something each time.
      if (Chance(50))
        Record(std::make_unique<TLockTerritory>(t, !t->Locked()));
      else
        Record(std::make_unique<TTerritoryVisible>(t, !t->Visible()));
      break;
    }
    default: {
      TTerritory* t = Territory();
      Record(std::make_unique<TTerritoryIDName>(&fA, t, Fresh("T"), Fresh("Territory")));
      break;
    }
    }
  }

  // A step: one edit, a compound action of a few, or a little undo and
  // redo on the way (which later edits cut off).
  void Step()
  {
    // Of ten steps on average, six are single edits, two are compound actions, one undoes and one
    // redoes.
    const int kind = Pick(10);
    if (kind < 6) {
      Edit();
    } else if (kind < 8) {
      fC.BeginAction();
      // Two to four edits. Some may have nothing to work on, so the action can hold fewer changes
      // than that.
      for (int i = 2 + Pick(3); i > 0; --i)
        Edit();
      fC.EndAction(Chance(10));
    } else if (kind == 8) {
      // Undoes one or two steps, checking each time because there may be fewer left.
      for (int i = 1 + Pick(2); i > 0 && fC.CanUndo(); --i)
        fC.Undo();
    } else if (fC.CanRedo()) {
      fC.Redo();
    }
  }

private:
  // The territory tasks go in as their operations record them: performed
  // first.
  void Record(std::unique_ptr<TCustomUndoTask> task)
  {
    // Done before the task is handed over. Should it raise, nothing has been recorded.
    task->Redo();
    fC.AddTask(std::move(task));
  }

  TSalesForceAlignment& fA;
  TCommandCenter& fC;
  std::mt19937 fRandom;
  int fSerial = 0;
};

struct UndoProperty : ::testing::Test {
  static void SetUpTestSuite()
  {
    // Written once and shared by the tests of the suite, which only load the base file. Each test
    // builds its own alignment from it.
    sDir = new QTemporaryDir;
    WriteCountyBaseFile(sDir->path());
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }

  // A fatal failure in here returns only to the caller, so each test checks HasFatalFailure()
  // right after the call.
  void Build(TSalesForceAlignment& a, std::uint32_t seed)
  {
    BuildCountyAlignment(a, sDir->filePath("nc.gbf"), seed);
  }

  // A pointer, so the directory can be removed when the suite ends rather than at program exit.
  static QTemporaryDir* sDir;
};

QTemporaryDir* UndoProperty::sDir = nullptr;

TEST_F(UndoProperty, UndoAllGivesTheStartAndRedoAllTheEnd)
{
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TSalesForceAlignment alignment;
    Build(alignment, seed);
    ASSERT_FALSE(HasFatalFailure());
    TCommandCenter center(&alignment, nullptr, {});
    const QByteArray start = AlignmentJson(alignment);
    TRandomEditor editor(alignment, center, seed);
    for (int i = 0; i < 200; ++i)
      editor.Step();
    const QByteArray end = AlignmentJson(alignment);
    const std::int32_t last = center.LastAction();
    // Steps undone along the way may have been cut off, so the number left is checked: an index
    // above 20 means at least 22 steps.
    ASSERT_GT(last, 20);
    // Both parts must have changed, or the comparison after the undo would hold without proving
    // anything.
    EXPECT_NE(Split(start).fRest, Split(end).fRest);
    EXPECT_NE(Split(start).fPeople, Split(end).fPeople);

    // LastAction() is the index of the last step still in effect and falls below 0 when none is
    // left.
    while (center.LastAction() >= 0)
      center.Undo();
    ExpectSameAlignment(start, AlignmentJson(alignment));
    while (center.LastAction() < last)
      center.Redo();
    ExpectSameAlignment(end, AlignmentJson(alignment));
    // The shapes and totals the tasks patched match a rebuild.
    for (TTerritory* t : alignment.Territory().List()) {
      // Read first, because CreateShape() replaces the patched shape with one built from the zip
      // codes.
      const double patched = t->Shape()->Area();
      t->CreateShape();
      // Relative to the area, with 1 added so that a territory without zip codes still has a
      // tolerance of 1e-6.
      EXPECT_NEAR(patched, t->Shape()->Area(), 1e-6 * (1 + patched)) << t->ID().toStdString();
    }
  }
}

// An action that moves most zip codes at once, as an optimizer result does:
// territories emptied, one deleted and one added, everything dealt out again
// with the list in update mode. Its undo gives the start, its redo the
// result with each shape byte for byte as the action left it; after either,
// every shape is the one its zip codes make and no territory is left in
// update mode, also when a task fails partway.
TEST_F(UndoProperty, ALargeActionRestoresTheShapesItLeft)
{
  // Writes each territory's shape out as bytes, keyed by ID, since undo and redo may bring a
  // territory back as another object.
  const auto shapes = [](const TSalesForceAlignment& a) {
    QMap<QString, QByteArray> bytes;
    for (TTerritory* t : a.Territory().List()) {
      TBinaryWriter writer(bytes[t->ID()]);
      t->Shape()->Put(writer);
    }
    return bytes;
  };
  const auto expectSame = [](const QMap<QString, QByteArray>& got, const QMap<QString, QByteArray>& want) {
    // The keys are compared first: looking up a missing ID would just give an empty array. The
    // assertion leaves only this lambda, not the test.
    ASSERT_EQ(got.keys(), want.keys());
    for (auto it = want.begin(); it != want.end(); ++it)
      EXPECT_TRUE(got[it.key()] == it.value()) << it.key().toStdString();
  };
  const auto expectRebuilt = [&](TSalesForceAlignment& a) {
    // The bytes are kept before the rebuild and compared after it. This is stricter than comparing
    // areas: the points and their order must match too.
    const QMap<QString, QByteArray> kept = shapes(a);
    for (TTerritory* t : a.Territory().List()) {
      EXPECT_FALSE(t->Updating()) << t->ID().toStdString();
      t->CreateShape();
    }
    expectSame(kept, shapes(a));
  };
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a task fails on redo" : "every task runs");
    TSalesForceAlignment alignment;
    Build(alignment, 4);
    ASSERT_FALSE(HasFatalFailure());
    TCommandCenter center(&alignment, nullptr, {});
    const QByteArray start = AlignmentJson(alignment);

    TTerritoryList& list = alignment.Territory();
    // Everything up to EndAction() becomes one step, so a single undo has to take all of it back.
    ASSERT_TRUE(center.BeginAction());
    list.SetUpdating(true);
    // Copied out of the list, which changes below when one territory is deleted and another added.
    std::vector<TTerritory*> kept(list.List().begin(), list.List().begin() + 6);
    for (TTerritory* t : kept) {
      center.UnassignAccounts(t->Accounts());
      center.UnassignZips(t->Zipcodes());
    }
    center.DeleteTerritory(list.Territory(6));
    kept.push_back(center.AddTerritory());
    std::vector<TTerritoryZips> zips(kept.size());
    // Takes up whatever has no territory now and deals it over the seven kept ones by index, so
    // that zip code 8 goes to the second. Zip codes of territories left untouched are passed over.
    for (std::int32_t i = 0; i < alignment.Zipcode().Count(); ++i)
      if (TZipcode* z = alignment.Zipcode().Zipcode(i); !z->Territory())
        zips[std::size_t(i) % kept.size()].TryAdd(z);
    for (std::size_t k = 0; k < kept.size(); ++k)
      center.AssignZips(kept[k], zips[k]);
    int value = 0;
    QStringList log;
    // Added last, so when its redo fails all the other tasks of the action have already been
    // redone and must be rolled back. The command center owns the task; this pointer is only for
    // setting the failure later.
    auto* fake = static_cast<TFakeTask*>(center.AddTask(std::make_unique<TFakeTask>("last", value, 1, log)));
    list.SetUpdating(false);
    center.EndAction();
    const QByteArray end = AlignmentJson(alignment);
    const QMap<QString, QByteArray> endShapes = shapes(alignment);
    ASSERT_NE(Split(start).fRest, Split(end).fRest);

    center.Undo();
    ExpectSameAlignment(start, AlignmentJson(alignment));
    expectRebuilt(alignment);
    // Set only now, so that the action itself and its undo run normally in both rounds.
    fake->fFailRedo = failing;
    if (failing) {
      EXPECT_THROW(center.Redo(), std::invalid_argument);
      // A failed redo must leave the alignment where the undo had put it, not halfway.
      ExpectSameAlignment(start, AlignmentJson(alignment));
    } else {
      center.Redo();
      ExpectSameAlignment(end, AlignmentJson(alignment));
      expectSame(shapes(alignment), endShapes);
    }
    // Runs after either outcome, so a rollback must also end update mode and leave shapes that fit
    // their zip codes.
    expectRebuilt(alignment);
  }
}

}  // namespace
