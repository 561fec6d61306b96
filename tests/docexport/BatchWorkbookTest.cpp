// The workbooks of the batch export on the county alignment: the territory
// workbook read back by openpyxl, the group workbooks, the failures of a
// save and a run without a folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CountyAlignment.h"
#include "TestSupport.h"
#include "docexport/BatchExport.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/DataDefinition.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "project/Project.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryParts.h"
#include "views/TerritoryTableView.h"

namespace {

// The first call builds the alignment and later calls return the same one, because loading the
// counties and adding accounts to each is a lot to repeat per test. A test that changes it has to
// put the old value back, or the tests after it see the change.
TCountyAlignment& WorkbookCounty()
{
  static TCountyAlignment* county = [] {
    auto* c = new TCountyAlignment;
    auto sales = std::make_unique<TDataDefinitionElement>();
    sales->SetName(QStringLiteral("Sales"));
    sales->SetDecimals(2);
    c->fAlignment.DataDefinition().AddNumeric(std::move(sales), true);
    return c;
  }();
  return *county;
}

QString ReadWorkbookScript(const char* file)
{
  QFile f(QString::fromUtf8(WORKBOOK_CHECKERS) + QLatin1Char('/') + QLatin1String(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
  return QString::fromUtf8(f.readAll());
}

// Members are destroyed in reverse order, so the order here matters: the view goes before the zoom
// and the layer list whose addresses it was given, the prompt scope before its prompts, and the
// preferences before the folder that holds their files.
class BatchWorkbooks : public ::testing::Test {
protected:
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fTerritoryView;
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;

  TSalesForceAlignment& A() const { return WorkbookCounty().fAlignment; }

  void SetUp() override
  {
    // Settings left by an earlier test or run would otherwise still be there when a batch is
    // prepared.
    QFile::remove(TBatchExport::SettingsFileName());
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
    fTerritoryView = std::make_unique<TTerritoryMapView>(&A(), &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }

  // A batch export of the one-territory command: no folder, only the
  // territory map.
  std::unique_ptr<TBatchExport> Single()
  {
    auto batch = std::make_unique<TBatchExport>(QString(), &A(), CountyContiguousBox(), fTerritoryView.get(), nullptr,
                                                nullptr, fPreferences.get());
    batch->Prepare();
    return batch;
  }

  QJsonObject Words() const
  {
    const TSalesForceAlignment& a = A();
    return QJsonObject{{"T", a.Territory().TerritoryName()}, {"D", a.District().DistrictName()},
                       {"R", a.Region().RegionName()},       {"A", a.Account().AccountName()},
                       {"Ap", a.Account().AccountPlural()},  {"Z", a.Zipcode().ShapeName()},
                       {"Zp", a.Zipcode().ShapeNamePlural()}, {"Rep", a.Rep().RepsCalled()},
                       {"DM", a.Rep().DMsCalled()},          {"RM", a.Rep().RMsCalled()}};
  }

  // A missing person becomes JSON null and not an empty string, so the checker can tell nobody
  // from somebody with an empty name.
  static void Person(QJsonObject& o, const TCustomRep* rep, const char* name, const char* id)
  {
    o[name] = rep ? QJsonValue(rep->Name()) : QJsonValue();
    o[id] = rep ? QJsonValue(rep->ID()) : QJsonValue();
  }

  // What the checker needs of a territory workbook.
  QJsonObject Book(const QString& file, TTerritory* t, int paper) const
  {
    // The area is passed on unchanged when the alignment counts in miles, else multiplied by the
    // square kilometres in a square mile: 100 becomes about 259.
    QJsonObject o{{"name", t->Name()},
                  {"id", t->ID()},
                  {"zips", t->Zipcodes().Count()},
                  {"accounts", t->Accounts().Count()},
                  {"area", A().Zipcode().Miles() ? t->Area() : t->Area() * 2.5899881103360003}};
    Person(o, t->Rep(), "repName", "repId");
    // The chain may end early: a territory without a district gives null for both levels, and a
    // district without a region gives null for the region alone. The names, IDs and managers below
    // follow from these two pointers.
    const auto* d = static_cast<const TDistrict*>(t->District());
    const auto* r = d ? static_cast<const TRegion*>(d->Region()) : nullptr;
    o["districtName"] = d ? QJsonValue(d->Name()) : QJsonValue();
    o["districtId"] = d ? QJsonValue(d->ID()) : QJsonValue();
    o["regionName"] = r ? QJsonValue(r->Name()) : QJsonValue();
    o["regionId"] = r ? QJsonValue(r->ID()) : QJsonValue();
    Person(o, d ? d->Manager() : nullptr, "dmName", "dmId");
    Person(o, r ? r->Manager() : nullptr, "rmName", "rmId");
    QJsonArray segments, accountIds, zipIds;
    const TSegmentList& list = A().Account().Segment();
    for (int i = 0; i < list.Count(); ++i)
      segments.append(QJsonArray{list.GetSegment(i)->Name(), t->GetSegmentCount(i)});
    for (const TAccount* a : t->Accounts().Items())
      accountIds.append(a->ID());
    for (const TZipcode* z : t->Zipcodes().Items())
      zipIds.append(z->ID());
    o["segments"] = segments;
    o["accountIds"] = accountIds;
    o["zipIds"] = zipIds;
    TTerritoryPartsList parts;
    parts.Execute(t, "", "", true, false);
    o["parts"] = parts.Count();
    const TColorStyle& s = fPreferences->ColorStyle().Current();
    const QJsonObject style{{"list", qint64(s.TableListColor())},      {"highlight", qint64(s.TableHighlightColor())},
                            {"line", qint64(s.TableLineColor())},      {"header", qint64(s.TableHeaderColor())},
                            {"headerFont", qint64(s.TableHeaderFontColor())}, {"title", qint64(s.TitleLineColor())}};
    return QJsonObject{{"file", file}, {"territory", o}, {"paper", paper}, {"style", style}};
  }

  // Describes the alignment and the given books in one JSON file, then runs the checker once with
  // that file's path as its argument. The exit code is the verdict, and both output streams are
  // shown when it is not 0.
  void Check(const QJsonArray& books)
  {
    const TSalesForceAlignment& a = A();
    const TDataDefinition& dd = a.DataDefinition();
    QJsonArray data, accountTexts, accountData, zipData;
    for (int i = 0; i < dd.NumericCount(); ++i)
      data.append(QJsonArray{dd.GetData(i)->Name(), dd.GetData(i)->ExcelMask()});
    for (int i = 0; i < dd.AccountTextCount(); ++i)
      accountTexts.append(dd.AccountTextData(i)->Name());
    for (int i = 0; i < dd.AccountDataCount(false); ++i)
      accountData.append(dd.GetAccountData(i)->Name());
    for (int i = 0; i < dd.ZipDataCount(false); ++i)
      zipData.append(dd.GetZipData(i)->Name());
    const QJsonObject d{{"words", Words()},
                        {"hasDistricts", a.District().Count() > 0},
                        {"hasRegions", a.Region().Count() > 0},
                        {"miles", a.Zipcode().Miles()},
                        {"data", data},
                        {"accountTexts", accountTexts},
                        {"accountData", accountData},
                        {"zipData", zipData},
                        {"books", books}};
    const QString file = fDir.filePath(QStringLiteral("workbooks.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(d).toJson());
    // Closing writes out what is still buffered; the Python process opens the file by its path
    // next.
    f.close();
    const TPeerResult r = RunPeerPython(ReadWorkbookScript("check_workbook.py"), {file}, 300000);
    EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
  }
};

TEST_F(BatchWorkbooks, TerritoryWorkbookHoldsItsFiveSheetsAsLaidOut)
{
  TSalesForceAlignment& a = A();
  // A territory in a district of a region, whose representative has a name
  // of its own; one without a district; the paper follows the preferences.
  TTerritory* inRegion = nullptr;
  TTerritory* alone = nullptr;
  // Each pointer keeps its first match. The county alignment supplies both: person 0 is given the
  // territory at index 0, which lies in D0 of R0, and the last two states have no district.
  for (TTerritory* t : a.Territory().List()) {
    if (!inRegion && t->Rep() && t->District() && t->District()->Region())
      inRegion = t;
    if (!alone && !t->District())
      alone = t;
  }
  ASSERT_TRUE(inRegion && alone);
  const QString oldName = inRegion->Rep()->Name();
  // The alignment is shared, so the name is put back at the end. The checks up to there are
  // EXPECTs, or an ASSERT inside Check that leaves Check alone, so a failed one does not skip that
  // step.
  inRegion->Rep()->SetName(QStringLiteral("Pat Lee"));
  const QString first = fDir.filePath("first.xlsx");
  const QString second = fDir.filePath("second.xlsx");
  {
    // The paper size is set before each batch is made: setting 1 is expected as paper 1 in the
    // first book, setting 0 as paper 9 in the second.
    fPreferences->SetExportPaperSize(1);
    auto batch = Single();
    EXPECT_TRUE(batch->CreateTerritoryExcel(inRegion, first));
  }
  {
    fPreferences->SetExportPaperSize(0);
    auto batch = Single();
    EXPECT_TRUE(batch->CreateTerritoryExcel(alone, second));
    EXPECT_TRUE(batch->Failures().empty());
  }
  // Book reads the representative's name now, so it has to run while the name is still Pat Lee.
  Check(QJsonArray{Book(first, inRegion, 1), Book(second, alone, 9)});
  inRegion->Rep()->SetName(oldName);
}

TEST_F(BatchWorkbooks, ARepresentativeWhoseIDIsTheNameLeavesTheIDValueEmpty)
{
  TTerritory* t = nullptr;
  for (TTerritory* x : A().Territory().List())
    if (x->Rep() && x->Rep()->Name() == x->Rep()->ID())
      t = x;
  ASSERT_TRUE(t);
  const QString file = fDir.filePath("same.xlsx");
  auto batch = Single();
  ASSERT_TRUE(batch->CreateTerritoryExcel(t, file));
  const TPeerResult r = RunPeerPython(R"(
import sys, openpyxl
s = openpyxl.load_workbook(sys.argv[1])["Summary"]
print(repr(s["A3"].value), repr(s["B3"].value), repr(s["A4"].value), repr(s["B4"].value))
)",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QString rep = A().Rep().RepsCalled();
  // repr puts quotes round text and prints an empty cell as a bare None, so the two cannot be
  // mistaken for each other. With the word Rep and the name Person 57 the line is 'Rep' 'Person
  // 57' 'Rep ID:' None.
  EXPECT_EQ(r.fStdout.trimmed(),
            QString("'%1' '%2' '%1 ID:' None").arg(rep, t->Rep()->Name()));
}

TEST_F(BatchWorkbooks, ANewProjectsTerritoryWorkbookNamesItsManagers)
{
  // A project made as the new-project command makes it, on the
  // preferences' words.
  TProject project(fPreferences.get());
  // Fills the project's own alignment instead of the shared one, so the labels come from the words
  // a new project starts with.
  TCountyAlignment county(&project.Alignment());
  TSalesForceAlignment& a = project.Alignment();
  TTerritory* t = nullptr;
  for (TTerritory* x : a.Territory().List())
    if (!t && x->District() && x->District()->Region())
      t = x;
  ASSERT_TRUE(t);
  TMapZoom zoom;
  TStaticLayerList master(&zoom, true);
  TTerritoryMapView view(&a, &zoom, &master, nullptr, nullptr, nullptr, nullptr);
  TBatchExport batch(QString(), &a, CountyContiguousBox(), &view, nullptr, nullptr, fPreferences.get());
  batch.Prepare();
  const QString file = fDir.filePath("new.xlsx");
  ASSERT_TRUE(batch.CreateTerritoryExcel(t, file));
  const TPeerResult r = RunPeerPython(R"(
import sys, openpyxl
s = openpyxl.load_workbook(sys.argv[1])["Summary"]
print("\n".join(str(s.cell(row=k, column=1).value) for k in range(1, 13)))
)",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList labels = r.fStdout.trimmed().split('\n');
  for (const char* label : {"Sales Rep", "Sales Rep ID:", "District Manager:", "District Manager ID:",
                            "Region Manager:", "Region Manager ID:"})
    EXPECT_TRUE(labels.contains(QString::fromLatin1(label))) << label << " in " << labels.join(" | ").toStdString();
  // A label is a word followed by a suffix, so an empty word would leave just ':' or ' ID:' in the
  // cell. contains compares whole entries, so 'Region Manager:' does not count as a match.
  EXPECT_FALSE(labels.contains(":")) << labels.join(" | ").toStdString();
  EXPECT_FALSE(labels.contains(" ID:")) << labels.join(" | ").toStdString();
}

TEST_F(BatchWorkbooks, AFailedSaveNamesTheFileAndTheReason)
{
  const QString folder = fDir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  // Holds the folder read-only until the test ends; being a local, it is released before the
  // fixture removes the temporary folder.
  TReadOnlyFolder lock(folder);
  ASSERT_TRUE(lock.Locked());
  const QString file = folder + "/t.xlsx";
  auto batch = Single();
  // A save that fails throws, unlike a missing folder, which returns false and adds to Failures().
  // The reason's text depends on the system, so it is just checked for being there.
  try {
    batch->CreateTerritoryExcel(A().Territory().Territory(0), file);
    FAIL() << "the save should fail";
  } catch (const EWorkbookSaveError& e) {
    EXPECT_EQ(e.File(), file);
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("The workbook " + file + " could not be saved: "))
        << e.what();
    EXPECT_FALSE(e.Reason().isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(BatchWorkbooks, WithoutAFolderNothingIsWrittenRelativeToIt)
{
  auto batch = Single();
  EXPECT_TRUE(batch->Folder().isEmpty());
  const QString cwd = QDir::currentPath();
  // A name without a folder would be resolved against the current directory, so that is moved to
  // the temporary folder, where a stray workbook can be found. It is moved back before the ASSERT,
  // which could leave the test early.
  QDir::setCurrent(fDir.path());
  EXPECT_FALSE(batch->CreateTerritoryExcel(A().Territory().Territory(0), QString()));
  QDir::setCurrent(cwd);
  ASSERT_EQ(batch->Failures().size(), 1u);
  EXPECT_EQ(batch->Failures()[0].fReason, "No output folder");
  EXPECT_TRUE(QDir(fDir.path()).entryList({"*.xlsx"}, QDir::Files).isEmpty());
  // An empty folder joined with '/' and a file name would point at the root.
  EXPECT_TRUE(QDir("/").entryList({"*.xlsx"}, QDir::Files).isEmpty());
}

} // namespace
