/*
 * Runs whole merges on small projects on disk and checks the merged alignment, the recorded
 * changes and the conflicts. The fixture writes one base project; Derive makes edited copies of it
 * from lists of operations, and Merge takes them through SetBaseFile, Add, CheckGeography, Execute
 * and CreateConflicts in that order. The position of a file in the list is its priority, so f1
 * wins over f2 when they disagree. The remaining tests call TMergeTerivane directly to check its
 * file list, the geography check, the progress reports, a failed load and the saved result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Merge.h"
#include "project/MergeReport.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "tests/model/AlignmentFixture.h"
#include "tests/project/MergeFixture.h"

namespace {

using TOps = QJsonArray;

// One edit for DeriveProject: the name of the operation first, then its arguments, as in zip,
// 27000, South.
QJsonArray Op(std::initializer_list<QJsonValue> values) { return QJsonArray(values); }

// A base project on the grid geography (the alignment of the model tests
// and two tasks) saved as base.terivane, and files derived from it.
class TMergeTest : public ::testing::Test {
protected:
  // Has to run before Derive, which reads the base file, and before any merge, which looks for the
  // geography in the same folder.
  void SetUp() override
  {
    fGeography = WriteMergeBase(GeographyFolder(), BaseFile());
  }

  QString BaseFile() const { return fDir.filePath("base.terivane"); }
  QString GeographyFolder() const { return fDir.filePath("geo"); }

  // Derived files f1, f2, ... in list order.
  QStringList Derive(const std::vector<TOps>& files, const QString& sub = QString())
  {
    QStringList names;
    const QString folder = sub.isEmpty() ? fDir.path() : fDir.filePath(sub);
    // The sub folder of a case does not exist yet, and the derived project is to be written into
    // it.
    QDir().mkpath(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
      // Names count from 1, so files[0] becomes f1, the file with the highest priority.
      const QString name = folder + QStringLiteral("/f%1.terivane").arg(i + 1);
      EXPECT_TRUE(DeriveProject(BaseFile(), name, files[i]));
      names << name;
    }
    return names;
  }

  // Returns the merge object rather than the project, as the callers read both the merged project
  // and the report through it. The check is not fatal, because the function returns a value; a
  // mismatch is recorded and the merge still goes on.
  std::unique_ptr<TMergeTerivane> Merge(const QStringList& files)
  {
    auto merge = std::make_unique<TMergeTerivane>(nullptr, GeographyFolder());
    // The base is set before the files are added, since Add leaves out a file that is the base.
    merge->SetBaseFile(BaseFile());
    for (const QString& file : files)
      merge->Add(file);
    EXPECT_TRUE(merge->CheckGeography({}));
    merge->Execute({});
    // Execute only records the changes of each file; the conflicts are worked out from those
    // records afterwards.
    merge->MergeReport().CreateConflicts();
    return merge;
  }

  QTemporaryDir fDir;
  TBaseGeography fGeography;
};

// An unassigned zip code gives an empty string. The zip code itself must exist, as its pointer is
// used unchecked. The index is that of the grid: 0 stands for 27000 and 12 for 27012.
QString TerritoryOfZip(const TSalesForceAlignment& a, int k)
{
  const TTerritory* t = a.Zipcode().Zipcode(Code(k))->Territory();
  return t ? t->ID() : QString();
}

// Keeps two outcomes apart that both lack a territory: "<deleted>" when the account is gone, an
// empty string when it exists unassigned.
QString TerritoryOfAccount(const TSalesForceAlignment& a, const char* id)
{
  const TAccount* account = a.Account().Find(QString::fromLatin1(id));
  if (!account)
    return QStringLiteral("<deleted>");
  return account->Territory() ? account->Territory()->ID() : QString();
}

std::size_t ConflictsOf(const TMergeReport& report, TMergeList list) { return report.Conflicts(list).size(); }

}  // namespace

TEST_F(TMergeTest, AddSkipsTheBaseFileAndRepeats)
{
  TMergeTerivane merge(nullptr, GeographyFolder());
  merge.SetBaseFile(BaseFile());
  // Four calls leave two entries: the base file is refused, and A.TERIVANE repeats a.terivane
  // because names are compared without regard to case. None but the base exists on disk, so Add
  // works on names alone.
  merge.Add(BaseFile());
  merge.Add(fDir.filePath("a.terivane"));
  merge.Add(fDir.filePath("A.TERIVANE"));
  merge.Add(fDir.filePath("b.json"));
  ASSERT_EQ(merge.MergeFileCount(), 2);
  // The list goes from a, b to b, a; deleting index 0 then removes b.json and leaves a.terivane as
  // the only entry, which makes index 1 out of range.
  merge.Exchange(0, 1);
  EXPECT_EQ(merge.MergeFile(0), fDir.filePath("b.json"));
  merge.Delete(0);
  EXPECT_EQ(merge.MergeFiles(), QStringList{fDir.filePath("a.terivane")});
  EXPECT_THROW(merge.Delete(1), std::out_of_range);
}

TEST_F(TMergeTest, EdgeCases)
{
  // Entry i of fFiles holds the edits of file i + 1, and an empty list gives an unchanged copy. A
  // fatal assertion in fCheck leaves only that function; the loop goes on with the next case.
  struct TCase {
    const char* fName;
    std::vector<TOps> fFiles;
    std::function<void(const TSalesForceAlignment&, const TMergeReport&)> fCheck;
  };
  const std::vector<TCase> cases = {
      {"two different moves: the first file wins",
       {TOps{Op({"zip", "27000", "South"})}, TOps{Op({"zip", "27000", "West"})}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         // Both files take 27000 out of North, f1 to South and f2 to West. The project follows f1,
         // and the lost move remains visible as the conflicting side.
         EXPECT_EQ(TerritoryOfZip(a, 0), "South");
         ASSERT_EQ(ConflictsOf(r, TMergeList::mlZipcodes), 1u);
         const TConflict& c = *r.Conflicts(TMergeList::mlZipcodes).front();
         EXPECT_EQ(c.Assignment().ToID(), "South");
         EXPECT_EQ(c.Assignment().FromID(), "North");
         EXPECT_EQ(c.Conflict().ToID(), "West");
         EXPECT_EQ(r.ConflictCount(), 1);
       }},
      {"a move against an unchanged file",
       {TOps{}, TOps{Op({"zip", "27012", "North"}), Op({"zip", "27003", "West"})}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         // An unchanged file records nothing, so the moves of f2 are applied without a conflict
         // even though f1 ranks higher. The origin of the first record is empty, which marks a zip
         // code that had no territory.
         EXPECT_EQ(TerritoryOfZip(a, 12), "North");
         EXPECT_EQ(TerritoryOfZip(a, 3), "West");
         EXPECT_EQ(r.Elements(TMergeList::mlZipcodes).size(), 2u);
         EXPECT_EQ(r.Elements(TMergeList::mlZipcodes).front()->FromID(), QString());
         EXPECT_EQ(r.ConflictCount(), 0);
         // The shapes follow the moves.
         EXPECT_TRUE(a.Territory().Find("West")->Shape()->IsPointInShape(a.Zipcode().Zipcode(Code(3))->Location()));
       }},
      {"an account deleted by one file and left alone by the other",
       {TOps{}, TOps{Op({"delete account", "A4"})}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         // The deletion has to reach the lists that point to the account as well: its zip code has
         // no accounts left, and South keeps two.
         EXPECT_EQ(TerritoryOfAccount(a, "A4"), "<deleted>");
         EXPECT_EQ(a.Zipcode().Zipcode(Code(30))->Accounts().Count(), 0);
         EXPECT_EQ(a.Territory().Find("South")->Accounts().Count(), 2);
         EXPECT_EQ(r.ConflictCount(), 0);
       }},
      {"reassigned by the first file, deleted by a later one: stays reassigned",
       {TOps{Op({"account", "A1", "South"})}, TOps{Op({"delete account", "A1"})}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         // Deleting counts as a change like any other, so priority decides here and in the next
         // case, and each of the two leaves one conflict.
         EXPECT_EQ(TerritoryOfAccount(a, "A1"), "South");
         EXPECT_EQ(ConflictsOf(r, TMergeList::mlAccounts), 1u);
       }},
      {"deleted by the first file, reassigned by a later one: deleted",
       {TOps{Op({"delete account", "A1"})}, TOps{Op({"account", "A1", "South"})}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         EXPECT_EQ(TerritoryOfAccount(a, "A1"), "<deleted>");
         EXPECT_EQ(ConflictsOf(r, TMergeList::mlAccounts), 1u);
       }},
      {"a deleted territory that still holds zip codes stays",
       {TOps{Op({"delete territory", "West"})}, TOps{Op({"zip", "27013", "West"})}},
       [](const TSalesForceAlignment& a, const TMergeReport&) {
         // f1 deletes West while f2 moves 27013 into it. The move is applied, so West cannot go;
         // it remains with that one zip code and without a district. 27012 ends up without a
         // territory.
         const TTerritory* west = a.Territory().Find("West");
         ASSERT_NE(west, nullptr);
         EXPECT_EQ(west->Zipcodes().Count(), 1);
         EXPECT_EQ(west->District(), nullptr);
         EXPECT_EQ(TerritoryOfZip(a, 12), QString());
       }},
      {"a territory deleted by every file goes",
       {TOps{Op({"delete territory", "West"})}, TOps{Op({"delete territory", "West"})}},
       [](const TSalesForceAlignment& a, const TMergeReport&) {
         // Nothing holds West any longer, so it is removed, and D2 must not go on counting it.
         EXPECT_EQ(a.Territory().Find("West"), nullptr);
         EXPECT_EQ(a.District().Find("D2")->TerritoryCount(), 0);
       }},
      {"a district added with its region, new territory and person, changed parents",
       {TOps{Op({"add region", "R2"}), Op({"add district", "D3", "R2"}), Op({"add territory", "East"}),
             Op({"district", "East", "D3"}), Op({"zip", "27005", "East"}), Op({"district", "South", "D2"}),
             Op({"add person", "Zoe", "27005", "East"})},
        TOps{}},
       [](const TSalesForceAlignment& a, const TMergeReport& r) {
         // The district is tested for null before its region is followed, and the region before
         // its ID is read.
         const TDistrict* d3 = a.District().Find("D3");
         ASSERT_NE(d3, nullptr);
         ASSERT_NE(d3->Region(), nullptr);
         EXPECT_EQ(d3->Region()->ID(), "R2");
         const auto& districts = r.Elements(TMergeList::mlDistricts);
         ASSERT_EQ(districts.size(), 1u);
         // "New" takes the place of a former parent when the entity did not exist in the base.
         EXPECT_EQ(districts[0]->FromID(), "New");
         EXPECT_EQ(districts[0]->ToID(), "R2");
         const TTerritory* east = a.Territory().Find("East");
         ASSERT_NE(east, nullptr);
         EXPECT_EQ(east->District(), d3);
         EXPECT_EQ(east->Color(), TColor(255));
         EXPECT_EQ(TerritoryOfZip(a, 5), "East");
         EXPECT_EQ(a.Territory().Find("South")->District()->ID(), "D2");
         const TSalesRep* zoe = a.Rep().GetSalesRep(QStringLiteral("Zoe"));
         ASSERT_NE(zoe, nullptr);
         // The link between person and territory is kept on both sides, and the merge has to set
         // both.
         EXPECT_EQ(zoe->Territory(), east);
         EXPECT_EQ(east->Rep(), zoe);
         ASSERT_NE(zoe->HostZip(), nullptr);
         EXPECT_EQ(zoe->HostZip()->ID(), Code(5));
         // Zoe is the only change to a person. The territory list gets two entries: East placed in
         // D3, and South moved to D2.
         EXPECT_EQ(r.Elements(TMergeList::mlSalesReps).size(), 1u);
         // Regions are never recorded; the territories' parents are.
         EXPECT_EQ(r.Elements(TMergeList::mlTerritories).size(), 2u);
       }},
      {"a task completed in any file is completed",
       {TOps{}, TOps{Op({"complete task", "Check South"})}},
       [](const TSalesForceAlignment&, const TMergeReport&) {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // The loop variable is a reference into the vector, so the pointer difference is the index of
    // the case. Each case thus gets its own folder, and the f1 and f2 of one do not mix with those
    // of another.
    const QString sub = QStringLiteral("case%1").arg(&c - cases.data());
    auto merge = Merge(Derive(c.fFiles, sub));
    ASSERT_NE(merge->MergedProject(), nullptr);
    c.fCheck(merge->MergedProject()->Alignment(), merge->MergeReport());
    // Tasks are checked for every case, since a merge must keep both tasks whatever else it
    // changes.
    const TTaskList& tasks = merge->MergedProject()->TaskList();
    ASSERT_EQ(tasks.Count(), 2);
    // The second task may be completed only in the case of that name. The text is repeated here,
    // so the case and this line have to be renamed together; std::string makes it a comparison of
    // text and not of pointers.
    EXPECT_EQ(tasks.Task(1)->Completed(), c.fName == std::string("a task completed in any file is completed"));
  }
}

TEST_F(TMergeTest, GeographyCheck)
{
  struct TCase {
    TOps fOps;
    bool fFits;
  } cases[] = {
      {TOps{}, true},
      {TOps{Op({"version", 12})}, false},
      {TOps{Op({"shape id", "OTHERZIP"})}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.fOps).toJson().toStdString());
    // The unchanged file comes first and the edited one second, so a check that stopped after the
    // first file would accept all three rounds.
    const QStringList files = Derive({TOps{}, c.fOps}, QStringLiteral("check"));
    TMergeTerivane merge(nullptr, GeographyFolder());
    merge.SetBaseFile(BaseFile());
    for (const QString& file : files)
      merge.Add(file);
    // A successful check must end at exactly 1.0. A failed one may stop earlier and only has to
    // have reported something.
    std::vector<double> fractions;
    EXPECT_EQ(merge.CheckGeography([&](const QString& first, const QString&, double f) {
      EXPECT_EQ(first, "Checking Geography");
      fractions.push_back(f);
    }),
              c.fFits);
    ASSERT_FALSE(fractions.empty());
    if (c.fFits) {
      EXPECT_EQ(fractions.back(), 1.0);
    }
  }
  // A file that is no project at all makes the check return false; it does not throw. The empty
  // callback shows that progress is optional.
  TMergeTerivane unreadable(nullptr, GeographyFolder());
  unreadable.SetBaseFile(BaseFile());
  WriteFile(fDir.filePath("junk.terivane"), "not a project");
  unreadable.Add(fDir.filePath("junk.terivane"));
  EXPECT_FALSE(unreadable.CheckGeography({}));
}

TEST_F(TMergeTest, UnreadableBodyEndsWithoutResultAndRunsOnce)
{
  // A JSON object that is no project: the header reads, the load does not.
  WriteFile(fDir.filePath("header.json"), QByteArray(R"({"Copyright Notice":"Velnar Terivane","Shape ID":"GRIDZIP",)"
                                                     R"("Version of Geography":11,"Country":"United States"})"));
  TMergeTerivane merge(nullptr, GeographyFolder());
  merge.SetBaseFile(BaseFile());
  // A good file goes first, so the failure of the second comes while there is already something to
  // merge.
  merge.Add(Derive({TOps{}}).front());
  merge.Add(fDir.filePath("header.json"));
  ASSERT_TRUE(merge.CheckGeography({}));
  // Written out instead of EXPECT_THROW because the start of the message, with the path of the
  // failing file, is checked too.
  try {
    merge.Execute({});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot Load File " + fDir.filePath("header.json")))
        << e.what();
  }
  EXPECT_EQ(merge.MergedProject(), nullptr);
  // A merge object runs once, even when the run failed. The second call is a logic_error, a misuse
  // by the caller, unlike the runtime_error for the file.
  EXPECT_THROW(merge.Execute({}), std::logic_error);
}

TEST_F(TMergeTest, ProgressInPhaseOrder)
{
  auto merge = std::make_unique<TMergeTerivane>(nullptr, GeographyFolder());
  merge->SetBaseFile(BaseFile());
  for (const QString& file : Derive({TOps{Op({"zip", "27000", "South"})}, TOps{}}))
    merge->Add(file);
  ASSERT_TRUE(merge->CheckGeography({}));
  QStringList seen;
  merge->Execute([&](const QString& first, const QString& second, double) {
    // When the first text names a derived file the step stands in the second one, otherwise in the
    // first. Repeats in a row are dropped, so many reports within one phase count once.
    const QString step = first == "f1.terivane" || first == "f2.terivane" ? second : first;
    if (seen.isEmpty() || seen.back() != step)
      seen << step;
  });
  // File names and empty texts can still be left as steps. They are taken out so that only the
  // phases are compared.
  seen.removeAll(QStringLiteral("f1.terivane"));
  seen.removeAll(QStringLiteral("f2.terivane"));
  seen.removeAll(QString());
  // The result loads while the base and the files load on other threads.
  EXPECT_EQ(seen, (QStringList{"Creating Merged File", "Loading Base File", "Files Created", "Adding New Entities",
                               "Deleting Old Entities", "Merging Assignments", "Cleaning Up", "Merge Complete"}));
}

TEST_F(TMergeTest, MergedProjectSavedAndReopened)
{
  // Each file brings a zip move and an account change, and none of them touch the same item, so
  // all four must show up in the result.
  auto merge = Merge(Derive({TOps{Op({"zip", "27000", "South"}), Op({"account", "A2", "West"})},
                             TOps{Op({"zip", "27012", "North"}), Op({"delete account", "A4"})}}));
  const QString saved = fDir.filePath("merged.terivane");
  merge->MergedProject()->SaveFile(saved);
  // A new catalogue over the same folder, so the saved project has to find its geography again by
  // itself.
  TBaseGeographyList catalogue(false, GeographyFolder());
  auto reopened = TProject::OpenFile(saved, catalogue);
  const TSalesForceAlignment& a = reopened->Alignment();
  EXPECT_EQ(TerritoryOfZip(a, 0), "South");
  EXPECT_EQ(TerritoryOfZip(a, 12), "North");
  // 27001 was touched by neither file and keeps its territory from the base.
  EXPECT_EQ(TerritoryOfZip(a, 1), "North");
  EXPECT_EQ(TerritoryOfAccount(a, "A2"), "West");
  EXPECT_EQ(TerritoryOfAccount(a, "A4"), "<deleted>");
  // Five accounts are left once A4 is gone.
  EXPECT_EQ(a.Account().Count(), 5);
  EXPECT_EQ(reopened->ViewList().Count(), merge->MergedProject()->ViewList().Count());
}
