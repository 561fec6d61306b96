/*
 * Runs the export without the wizard and compares the files it writes with what the chosen items
 * call for. Tags on regions, districts and territories mark the choice, Make sets up a small run,
 * Execute writes it, and a Python script gets a JSON description of the run to check the folder
 * against. The alignment is one static object used by all tests, so a test that changes names or
 * IDs must put them back; tags are reset by the fixture. Other tests cover the settings file,
 * which each new TBatchExport reads in its constructor.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "CountyAlignment.h"
#include "TestSupport.h"
#include "docexport/BatchExport.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "support/Prompts.h"
#include "support/System.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"

namespace {

// Built on first use and kept until the program ends, so changes made by one test are seen by the
// next unless they are undone.
TCountyAlignment& County()
{
  static TCountyAlignment county;
  return county;
}

QString ReadScript()
{
  // BATCH_CHECKER is a path supplied by the build. If the file cannot be opened, the test is
  // marked as failed and an empty script is returned.
  QFile f(QStringLiteral(BATCH_CHECKER));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromUtf8(f.readAll());
}

// Scope marks: region R0 and its districts chosen with every territory; the
// first district of R1 chosen with its first territory only; R1 itself and
// its other districts unchosen; the district without a region unchosen with
// two chosen territories; one of the two territories without a district.
void MarkScope(TSalesForceAlignment& a)
{
  // A tag above 0 means chosen and -1 means unchosen. Everything starts unchosen, so the steps
  // below need to mark the chosen items alone.
  SetLevelTags(a, -1);
  TRegion* r0 = a.Region().Region(0);
  r0->SetTag(1);
  for (TDistrict* d : r0->Districts()) {
    d->SetTag(1);
    for (TTerritory* t : d->Territory())
      t->SetTag(1);
  }
  TDistrict* d1 = a.Region().Region(1)->Districts().front();
  d1->SetTag(1);
  d1->Territory().front()->SetTag(1);
  for (TDistrict* d : a.District().List())
    if (!d->Region()) {
      // Needs at least two territories in the district. The district itself keeps -1, which gives
      // the case of chosen territories below an unchosen parent.
      d->Territory()[0]->SetTag(1);
      d->Territory()[1]->SetTag(1);
    }
  for (TTerritory* t : a.Territory().List())
    if (!t->District()) {
      t->SetTag(1);
      break;
    }
}

// Returns full paths. Hidden files are included so that a name starting with a dot is not
// overlooked, and the list is sorted because the iterator promises no order.
QStringList FilesBelow(const QString& folder)
{
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    files.append(it.next());
  files.sort();
  return files;
}

class BatchExport : public ::testing::Test {
protected:
  // The map views made in SetUp hold pointers to the zoom and the layer list, so these two are
  // declared first and destroyed last.
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::unique_ptr<TTerritoryMapView> fTerritoryView;
  std::unique_ptr<TDistrictMapView> fDistrictView;
  std::unique_ptr<TRegionMapView> fRegionView;
  std::unique_ptr<TTerritoryTableView> fTerritoryTable;
  std::unique_ptr<TDistrictTableView> fDistrictTable;
  std::unique_ptr<TRegionTableView> fRegionTable;
  TScriptedPrompts fPrompts;
  std::unique_ptr<TPromptsScope> fScope;
  QTemporaryDir fDir;

  void SetUp() override
  {
    // A file left behind would change the starting values of every TBatchExport made in the test.
    QFile::remove(TBatchExport::SettingsFileName());
    fScope = std::make_unique<TPromptsScope>(&fPrompts);
    TSalesForceAlignment* a = &County().fAlignment;
    fTerritoryView = std::make_unique<TTerritoryMapView>(a, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fDistrictView = std::make_unique<TDistrictMapView>(a, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fRegionView = std::make_unique<TRegionMapView>(a, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    fTerritoryTable = std::make_unique<TTerritoryTableView>(nullptr, a);
    fDistrictTable = std::make_unique<TDistrictTableView>(nullptr, a);
    fRegionTable = std::make_unique<TRegionTableView>(nullptr, a);
    // This is the default choice. A test that needs another one clears it with SetLevelTags and -1
    // before it calls Make.
    MarkScope(County().fAlignment);
  }
  void TearDown() override { SetLevelTags(County().fAlignment, 0); }

  // A subfolder of the temporary folder, so description.json stays out of the checked tree and a
  // file that lands one folder too high can still be found.
  QString Out() const { return fDir.filePath(QStringLiteral("out")); }

  // A run at small sizes: Small Letter at 96 dpi, 300 x 200 pictures.
  std::unique_ptr<TBatchExport> Make(TExportLevel level)
  {
    QDir().mkpath(Out());
    auto batch = std::make_unique<TBatchExport>(Out(), &County().fAlignment, CountyContiguousBox(),
                                                fTerritoryView.get(), fDistrictView.get(), fRegionView.get(), nullptr,
                                                fTerritoryTable.get(), fDistrictTable.get(), fRegionTable.get());
    // The setters run after the constructor and so override values read from a settings file.
    // Prepare follows once level and sizes are known; tests still switch single outputs, prefix
    // and suffix between Make and Execute.
    batch->SetExportLevel(level);
    batch->SetPDFSize(psSmallLetter);
    batch->SetResolution(96);
    batch->SetPNGwidth(300);
    batch->SetPNGheight(200);
    batch->Prepare();
    return batch;
  }

  // Lists the whole alignment with its tags, unchosen items included, so the script can work out
  // by itself which files belong in the tree and report missing ones. Names are read at the time
  // of the call, so a test that renames items must call this before it restores them.
  QJsonObject Description(const TBatchExport& batch) const
  {
    const TSalesForceAlignment& a = County().fAlignment;
    QJsonObject d;
    d["folder"] = batch.Folder();
    // The array is indexed by the enum value, so its order has to match the enum.
    d["level"] = QString::fromLatin1(kExportLevelNames[batch.ExportLevel()]);
    d["prefix"] = batch.FilePrefix();
    d["suffix"] = batch.FileSuffix();
    d["words"] = QJsonObject{{"T", a.Territory().TerritoryName()}, {"Tp", a.Territory().TerritoryNamePlural()},
                             {"D", a.District().DistrictName()},   {"Dp", a.District().DistrictNamePlural()},
                             {"R", a.Region().RegionName()},       {"Rp", a.Region().RegionNamePlural()},
                             {"Ap", a.Account().AccountPlural()},  {"Zp", a.Zipcode().ShapeNamePlural()}};
    d["pdf"] = batch.ExportPDFs();
    d["png"] = batch.ExportPNGs();
    d["pptx"] = batch.ExportPowerPoint();
    d["xlsx"] = batch.ExportPacks();
    d["office"] = fOffice;
    d["unassignedDistrict"] = batch.ExportUnassignedDistrict();
    d["unassignedTerritory"] = batch.ExportUnassignedTerritory();
    d["pngWidth"] = batch.PNGwidth();
    d["pngHeight"] = batch.PNGheight();
    // Must agree with the paper size set in Make. At 72 points to the inch this is 5.5 x 8.5
    // inches, or 528 x 816 pixels at 96 dpi.
    d["paperPoints"] = QJsonArray{396, 612};
    QJsonArray regions, districts, territories;
    for (const TRegion* r : a.Region().List()) {
      QJsonArray ds;
      for (const TDistrict* x : r->Districts())
        ds.append(x->ID());
      regions.append(QJsonObject{{"id", r->ID()}, {"full", r->FullName()}, {"tag", r->Tag()}, {"districts", ds}});
    }
    for (const TDistrict* x : a.District().List()) {
      QJsonArray ts;
      for (const TTerritory* t : x->Territory())
        ts.append(t->ID());
      // Districts and territories name their parent by ID. A missing parent becomes a JSON null,
      // which cannot be mistaken for an ID.
      districts.append(QJsonObject{{"id", x->ID()},
                                   {"full", x->FullName()},
                                   {"tag", x->Tag()},
                                   {"region", x->Region() ? QJsonValue(x->Region()->ID()) : QJsonValue()},
                                   {"territories", ts}});
    }
    for (const TTerritory* t : a.Territory().List())
      territories.append(QJsonObject{{"id", t->ID()},
                                     {"full", t->FullName()},
                                     {"tag", t->Tag()},
                                     {"district", t->District() ? QJsonValue(t->District()->ID()) : QJsonValue()}});
    d["regions"] = regions;
    d["districts"] = districts;
    d["territories"] = territories;
    return d;
  }

  // Passes when the script exits with 0. The last line of its output starts with the number of
  // files checked, which is kept in fChecked for the caller.
  void CheckTree(const TBatchExport& batch)
  {
    const QString file = fDir.filePath(QStringLiteral("description.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(Description(batch)).toJson());
    // Closing flushes the text to disk before the other process reads it.
    f.close();
    const TPeerResult r = RunPeerPython(ReadScript(), {file}, 600000);
    EXPECT_EQ(r.fExitCode, 0) << r.fStdout.toStdString() << r.fStderr.toStdString();
    const QString last = r.fStdout.trimmed().split('\n').last();
    // A first word that is not a number converts to 0, so a script that ends without its summary
    // fails here as well.
    EXPECT_GE(last.section(' ', 0, 0).toInt(), 6) << last.toStdString();
    fChecked = last.section(' ', 0, 0).toInt();
  }
  // Stays 0 until CheckTree has read a count, so a check that broke off early cannot satisfy a
  // lower bound on it.
  int fChecked = 0;
  // LibreOffice opens every workbook too.
  bool fOffice = false;
};

class BatchExportLevels : public BatchExport, public ::testing::WithParamInterface<TExportLevel> {};

TEST_P(BatchExportLevels, WritesTheTreeOfTheLayoutWithValidFilesAndDecks)
{
  auto batch = Make(GetParam());
  ASSERT_FALSE(batch->TemplateFile().isEmpty()) << "the install step writes the template deck";
  ASSERT_TRUE(batch->ExportPacks());
  // Has to be set before CheckTree, which passes it on in the description. The other two levels go
  // without this check.
  fOffice = GetParam() == elRegions;
  std::vector<std::pair<QString, double>> progress;
  // The callback is called during Execute and stores each step in order, which lets the checks
  // below address the steps by index.
  batch->fOnProgress = [&](const QString& caption, double fraction) { progress.emplace_back(caption, fraction); };
  batch->Execute();
  EXPECT_TRUE(batch->Failures().empty()) << batch->Failures().front().fFile.toStdString() << ": "
                                         << batch->Failures().front().fReason.toStdString();
  CheckTree(*batch);
  EXPECT_GT(fChecked, 40) << "PDFs, pictures, decks and workbooks of the chosen items";

  // The national maps, then "National PNG Map" at 0 and again at k / N.
  const TSalesForceAlignment& a = County().fAlignment;
  // An ASSERT, because the lines below read up to index 5.
  ASSERT_GE(progress.size(), 6u);
  EXPECT_EQ(progress[0], std::make_pair("National " + a.Territory().TerritoryName() + " Map", 0.0));
  EXPECT_EQ(progress[3].first, "National Maps Complete");
  EXPECT_EQ(progress[4], std::make_pair(QStringLiteral("National PNG Map"), 0.0));
  EXPECT_EQ(progress[5].first, "National PNG Map");
  int chosen = 0;
  for (const TTerritory* t : a.Territory().List())
    chosen += t->Tag() > 0;
  for (const TDistrict* d : a.District().List())
    chosen += d->Tag() > 0;
  for (const TRegion* r : a.Region().List())
    chosen += r->Tag() > 0;
  // The three national maps count as one step each, and so does each chosen item. With 17 chosen
  // the total is 20: the maps end at 3 / 20 = 0.15 and the national picture at 4 / 20 = 0.2.
  const double total = 3 + chosen;
  EXPECT_DOUBLE_EQ(progress[3].second, 3 / total);
  EXPECT_DOUBLE_EQ(progress[5].second, 4 / total);
}

INSTANTIATE_TEST_SUITE_P(Levels, BatchExportLevels, ::testing::Values(elRegions, elDistricts, elNone));

TEST_F(BatchExport, NothingChosenWritesTheNationalOutputsOnly)
{
  SetLevelTags(County().fAlignment, -1);
  auto batch = Make(elRegions);
  batch->Execute();
  EXPECT_TRUE(batch->Failures().empty());
  CheckTree(*batch);
  // Every file must lie directly in the output folder, so no folder of a region or district may
  // hold one.
  for (const QString& f : FilesBelow(Out()))
    EXPECT_EQ(QFileInfo(f).absolutePath(), QDir(Out()).absolutePath()) << f.toStdString();
}

TEST_F(BatchExport, ChosenRegionWithoutChosenDistrictsGetsAPictureButNoMap)
{
  TSalesForceAlignment& a = County().fAlignment;
  SetLevelTags(a, -1);
  TRegion* r = a.Region().Region(0);
  r->SetTag(1);
  auto batch = Make(elRegions);
  batch->SetExportPowerPoint(false);
  batch->Execute();
  // The folder comes back with its trailing separator, so the file name can be appended directly.
  const QString folder = batch->RegionFolder(r);
  EXPECT_TRUE(QFileInfo::exists(folder + r->FullName() + ".png"));
  // Region and territory outputs differ here: the picture needs the region alone, while the map
  // needs chosen districts to show.
  EXPECT_FALSE(QFileInfo::exists(folder + r->FullName() + " Map.pdf"));
  CheckTree(*batch);
}

TEST_F(BatchExport, AFailingTerritoryMapIsListedAndTheRestIsWritten)
{
  TSalesForceAlignment& a = County().fAlignment;
  auto batch = Make(elDistricts);
  batch->SetExportPowerPoint(false);
  batch->SetExportPNGs(false);
  TTerritory* t = a.Region().Region(0)->Districts().front()->Territory().front();
  const QString blocked = batch->TerritoryFolder(t) + t->FullName() + " Map.pdf";
  // The entry inside keeps the blocking folder from being empty, so it cannot simply be removed or
  // replaced when the file is saved.
  ASSERT_TRUE(QDir().mkpath(blocked + "/inside")) << "a folder where the file would go";
  batch->Execute();
  // A failure on a single item is recorded with its path and does not stop Execute, unlike a
  // failure on a national map.
  ASSERT_EQ(batch->Failures().size(), 1u);
  EXPECT_EQ(batch->Failures()[0].fFile, blocked);
  // Cleared away before the check so that the place is empty and the script reports the file as
  // missing.
  QDir(blocked).removeRecursively();
  // Everything else is there.
  const QString file = fDir.filePath(QStringLiteral("description.json"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(Description(*batch)).toJson());
  f.close();
  const TPeerResult r = RunPeerPython(ReadScript(), {file}, 600000);
  // CheckTree is not used because it demands exit code 0. Here the script must exit with 1 and
  // name the blocked map first, relative to the output folder.
  EXPECT_EQ(r.fExitCode, 1);
  EXPECT_EQ(r.fStdout.trimmed().split('\n').value(0), "missing " + QDir(Out()).relativeFilePath(blocked))
      << r.fStdout.toStdString();
}

TEST_F(BatchExport, ATerritoryWorkbookThatCannotBeSavedIsListedAndTheRunGoesOn)
{
  TSalesForceAlignment& a = County().fAlignment;
  auto batch = Make(elDistricts);
  batch->SetExportPowerPoint(false);
  batch->SetExportPNGs(false);
  batch->SetExportPDFs(false);
  // The first territory of a fully chosen district, so that a neighbour in the same district comes
  // after it and can show that the run went on.
  TTerritory* t = a.Region().Region(0)->Districts().front()->Territory().front();
  const QString blocked = batch->TerritoryFolder(t) + t->FullName() + ".xlsx";
  ASSERT_TRUE(QDir().mkpath(blocked + "/inside")) << "a folder where the file would go";
  batch->Execute();
  ASSERT_EQ(batch->Failures().size(), 1u);
  EXPECT_EQ(batch->Failures()[0].fFile, blocked);
  EXPECT_FALSE(batch->Failures()[0].fReason.isEmpty());
  QDir(blocked).removeRecursively();
  const TTerritory* next = a.Region().Region(0)->Districts().front()->Territory()[1];
  EXPECT_TRUE(QFileInfo::exists(batch->TerritoryFolder(next) + next->FullName() + ".xlsx"));
  EXPECT_TRUE(QFileInfo::exists(batch->Folder() + "National Report.xlsx"));
}

TEST_F(BatchExport, AChosenDistrictWithoutChosenTerritoriesGetsNoWorkbookAndNoFolder)
{
  TSalesForceAlignment& a = County().fAlignment;
  SetLevelTags(a, -1);
  TDistrict* d = a.Region().Region(0)->Districts().front();
  d->SetTag(1);
  auto batch = Make(elDistricts);
  batch->SetExportPowerPoint(false);
  batch->SetExportPNGs(false);
  batch->SetExportPDFs(false);
  batch->Execute();
  EXPECT_TRUE(batch->Failures().empty());
  // The folder is expected to exist only if something is written to it. The national workbook is
  // then the single file of the run.
  EXPECT_FALSE(QFileInfo::exists(batch->DistrictFolder(d)));
  EXPECT_TRUE(QFileInfo::exists(batch->Folder() + "National Report.xlsx"));
  EXPECT_EQ(FilesBelow(Out()).size(), 1);
}

TEST_F(BatchExport, AStopAfterSomeItemsLeavesValidDecksAndNoFurtherOutputs)
{
  auto batch = Make(elRegions);
  batch->SetExportPNGs(false);
  batch->SetExportPacks(false);
  QStringList steps;
  batch->fOnProgress = [&](const QString& caption, double) {
    steps.append(caption);
    // The caption is appended before the test, so the count includes the current step. Captions of
    // territories start with S; at the third one the run is told to stop, while that territory is
    // still being worked on.
    if (caption.startsWith(QLatin1Char('S')) && steps.filter(QRegularExpression("^S")).size() == 3)
      batch->SetRunning(false);
  };
  batch->Execute();
  EXPECT_FALSE(batch->Running());
  const QStringList territorySteps = steps.filter(QRegularExpression("^S"));
  ASSERT_EQ(territorySteps.size(), 3) << "the current item finishes, nothing after it starts";
  int decks = 0;
  for (const QString& f : FilesBelow(Out())) {
    const QString base = QFileInfo(f).completeBaseName();
    if (f.endsWith(".pptx")) {
      ++decks;
      // A deck is a zip archive, and unzip -t reads every entry and checks it, so a deck that was
      // cut off by the stop would return a code other than 0.
      EXPECT_EQ(QProcess::execute("unzip", {"-tq", f}), 0) << f.toStdString();
    } else if (base.startsWith('S')) {
      // With pictures and workbooks off, these files are maps. Dropping the four characters of "
      // Map" turns "S1 Map" into "S1", which must be among the reported steps.
      EXPECT_TRUE(territorySteps.contains(base.chopped(4))) << f.toStdString();
    }
  }
  EXPECT_GE(decks, 3) << "national, region and district decks were saved";
}

TEST_F(BatchExport, HostileNamesStayInsideTheFolder)
{
  TSalesForceAlignment& a = County().fAlignment;
  TRegion* r = a.Region().Region(0);
  TDistrict* d = r->Districts().front();
  TTerritory* t1 = d->Territory()[0];
  TTerritory* t2 = d->Territory()[1];
  // Full names are the IDs alone while the names are blank.
  const QString oldR = r->ID(), oldD = d->ID(), old1 = t1->ID(), old2 = t2->ID();
  const QString oldWord = a.District().DistrictName();
  const QString names[] = {r->Name(), d->Name(), t1->Name(), t2->Name()};
  r->SetName("");
  d->SetName("");
  t1->SetName("");
  t2->SetName("");
  // Each ID brings another problem: a parent folder, a separator, a control character, and 300
  // characters where a file name may take 255 bytes. The word for districts and the prefix add
  // paths that climb upwards.
  r->SetID("..");
  d->SetID("a/b");
  t1->SetID(QString("x\001y"));
  t2->SetID(QString(300, QLatin1Char('n')));
  a.District().SetDistrictName("x/../../y");
  ASSERT_EQ(r->FullName(), "..");
  {
    auto batch = Make(elRegions);
    batch->SetFilePrefix("../x");
    batch->SetExportPowerPoint(false);
    batch->Execute();
    // Failures are reported without leaving the test, so the code that restores the names is still
    // reached.
    for (const TBatchFailure& f : batch->Failures())
      ADD_FAILURE() << f.fFile.toStdString() << ": " << f.fReason.toStdString();
    EXPECT_TRUE(batch->LongestExportFileName().startsWith(batch->Folder()));
  }
  r->SetID(oldR);
  d->SetID(oldD);
  t1->SetID(old1);
  t2->SetID(old2);
  a.District().SetDistrictName(oldWord);
  r->SetName(names[0]);
  d->SetName(names[1]);
  t1->SetName(names[2]);
  t2->SetName(names[3]);
  // The negative lookahead keeps the paths that do not start with the output folder. The folder is
  // escaped because characters such as dots have a meaning in the pattern. The search starts one
  // level higher, where a "../x" would end up.
  const QStringList outside = FilesBelow(fDir.path()).filter(QRegularExpression("^(?!" + QRegularExpression::escape(Out() + "/") + ")"));
  EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
  int inside = 0;
  for (const QString& f : FilesBelow(Out())) {
    ++inside;
    // The + 1 skips the separator after the folder, so the first part is not empty.
    for (const QString& part : f.mid(Out().length() + 1).split('/')) {
      EXPECT_NE(part, "..");
      // The limit is counted in bytes of UTF-8, not in characters.
      EXPECT_LE(part.toUtf8().size(), 255);
      for (QChar c : part)
        EXPECT_GE(c.unicode(), 32);
    }
    EXPECT_TRUE(f.endsWith(".pdf") || f.endsWith(".png") || f.endsWith(".xlsx")) << f.toStdString();
  }
  // Makes sure the loop above had files to look at.
  EXPECT_GT(inside, 10);
}

// Names the model accepts, each given to a chosen region, one of its
// districts and one of that district's territories: every file of the three
// is written (decks included) under the name the checker expects, never
// hidden, without non-characters, each component within the name limit.
struct TNameCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* fWhat;
  QString fName;
};

class BatchExportNames : public BatchExport, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(BatchExportNames, EveryFileOfTheItemsIsWritten)
{
  TSalesForceAlignment& a = County().fAlignment;
  SetLevelTags(a, -1);
  TRegion* r = a.Region().Region(0);
  TDistrict* d = r->Districts().front();
  TTerritory* t = d->Territory().front();
  // Saved for the same reason as in the test above: the names belong to the shared county.
  const QString old[] = {r->Name(), d->Name(), t->Name()};
  r->SetName(GetParam().fName);
  d->SetName(GetParam().fName);
  t->SetName(GetParam().fName);
  r->SetTag(1);
  d->SetTag(1);
  t->SetTag(1);
  {
    auto batch = Make(elRegions);
    batch->Execute();
    for (const TBatchFailure& f : batch->Failures())
      ADD_FAILURE() << f.fFile.toStdString() << ": " << f.fReason.toStdString();
    // Runs while the new names are in place, because the description has to carry the names the
    // files were written under.
    CheckTree(*batch);
  }
  r->SetName(old[0]);
  d->SetName(old[1]);
  t->SetName(old[2]);
  int decks = 0;
  for (const QString& f : FilesBelow(Out())) {
    decks += f.endsWith(".pptx");
    for (const QString& part : f.mid(Out().length() + 1).split('/')) {
      EXPECT_FALSE(part.startsWith('.')) << f.toStdString();
      EXPECT_LE(part.toUtf8().size(), 255) << f.toStdString();
      // Excludes U+FDD0 to U+FDEF as well as U+FFFE and U+FFFF. 0xFDD0 fails both halves of the
      // condition, while 0xFDF0 passes the second.
      for (QChar c : part)
        EXPECT_TRUE(c.unicode() < 0xFDD0 || (c.unicode() > 0xFDEF && c.unicode() < 0xFFFE)) << f.toStdString();
    }
  }
  // One region and one district are chosen, and each has its own deck next to the national one.
  EXPECT_EQ(decks, 3) << "national, region and district decks";
}

// The long name has 300 characters but 450 bytes in UTF-8, as each of the 150 accented letters
// takes two. Cutting it to 255 characters would still leave 405 bytes, so this case tells the two
// ways of counting apart.
INSTANTIATE_TEST_SUITE_P(
    Names, BatchExportNames,
    ::testing::Values(TNameCase{"Long", QString(150, QChar(0x00E9)) + QString(150, QLatin1Char('n'))},
                      TNameCase{"LeadingDot", QStringLiteral(".hidden")},
                      TNameCase{"NonCharacters", QStringLiteral("Non") + QChar(0xFFFE) + QStringLiteral("char") +
                                                     QChar(0xFFFF) + QChar(0xFDD0)},
                      TNameCase{"Quotes", QStringLiteral("Say \"Hi\" 'there'")},
                      TNameCase{"Slash", QStringLiteral("North/South")}),
    [](const ::testing::TestParamInfo<TNameCase>& info) { return std::string(info.param.fWhat); });

TEST_F(BatchExport, LongestFileNameFollowsTheLayout)
{
  auto batch = Make(elRegions);
  batch->SetExportPNGs(false);
  batch->SetExportPDFs(false);
  batch->SetExportPowerPoint(false);
  batch->SetExportPacks(false);
  // With all outputs off there is no file, and the result is empty rather than the folder.
  EXPECT_EQ(batch->LongestExportFileName(), "");
  batch->SetExportPNGs(true);
  batch->SetFileSuffix(QString(100, 'z'));
  const TSalesForceAlignment& a = County().fAlignment;
  const TDistrict* d = a.Region().Region(0)->Districts().front();
  // Searches the chosen territories that have both a district and a region, as those lie deepest
  // in this layout.
  const TTerritory* longestName = d->Territory().front();
  for (const TTerritory* t : a.Territory().List())
    if (t->Tag() > 0 && t->District() && t->District()->Region() && t->FullName().length() > longestName->FullName().length())
      longestName = t;
  const QString longest = batch->LongestExportFileName();
  EXPECT_TRUE(longest.startsWith(batch->Folder()));
  EXPECT_TRUE(longest.endsWith(QString(100, 'z') + ".png"));
  // This is a lower bound: a territory with a shorter name can still have the longer path if its
  // folders have longer names.
  EXPECT_GE(longest.length(), (batch->TerritoryFolder(longestName) + longestName->FullName() + QString(100, 'z') + ".png").length());
  // Workbooks count too: ".xlsx" is longer than ".png".
  batch->SetExportPacks(true);
  // The same item stays the longest and gains one character, as ".xlsx" has five and ".png" four.
  EXPECT_EQ(batch->LongestExportFileName(), longest.chopped(4) + ".xlsx");
}

// --- settings ---

struct TRawLoadCase {
  const char* fJson;
  std::function<void(const TBatchExport&)> fCheck;
};

TEST_F(BatchExport, SettingsFileRoundTripsAndIsReadWithoutTheSetterRules)
{
  {
    auto batch = Make(elDistricts);
    batch->SetMargins(1.5);
    batch->SetTitleSize(0.75);
    batch->SetExportPNGs(false);
    batch->SetPageOrientation(poPortrait);
    batch->SetTextDensity(TTextDensity::tdLowDetail);
    batch->SetFilePrefix(QString::fromUtf8("Préfix "));
    batch->SaveSettings();
  }
  // The script checks the raw bytes for the byte-order mark and the two-space indent, then decodes
  // with utf-8-sig, which drops the mark. The "|" after the prefix protects its trailing space
  // from the trimming below.
  const QString check = R"(
import json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
assert b'\n  "' in raw, 'not indented'
d = json.loads(raw.decode('utf-8-sig'))
print(','.join(d.keys()))
print(d['Resolution'], d['Margins'], d['Title Size'], d['Export PNGs'], d['Paper Size'], d['Text Density'],
      d['Paper Orientation'], d['Export Level'], d['PNG Height'], d['PNG Width'], d['File Prefix'] + '|')
)";
  const TPeerResult r = RunPeerPython(check, {TBatchExport::SettingsFileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Python keeps the keys in the order of the file, so this comparison fixes their order as well.
  EXPECT_EQ(r.fStdout.trimmed().split('\n').value(0),
            "Resolution,Margins,Title Size,Export National Maps,Export PowerPoint,Export Packs,Export PDFs,"
            "Export PNGs,Paper Size,Text Density,Paper Orientation,Export Level,PNG Height,PNG Width,File Prefix,"
            "File Suffix");
  EXPECT_EQ(r.fStdout.trimmed().split('\n').value(1),
            QString::fromUtf8("96 1.5 0.75 False psSmallLetter tdLowDetail poPortrait elDistricts 200 300 Préfix |"));
  TBatchExport again(Out(), &County().fAlignment, CountyContiguousBox(), nullptr, nullptr, nullptr);
  // The new object has read the file in its constructor. Its text must equal the bytes on disk, so
  // loading and saving again changes nothing.
  EXPECT_EQ(again.SettingsText(), [] {
    QFile f(TBatchExport::SettingsFileName());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }());

  // Loading follows other rules than the setters. A resolution of 50 is taken as it is, though
  // SetResolution raises it to 96, while 0 and -7 give the default of 500. Text that is not a JSON
  // object, or is cut off, leaves the defaults in place.
  const TRawLoadCase cases[] = {
      {R"({"Resolution": 50})", [](const TBatchExport& b) { EXPECT_EQ(b.Resolution(), 50); }},
      {R"({"Resolution": 0})", [](const TBatchExport& b) { EXPECT_EQ(b.Resolution(), 500); }},
      {R"({"Resolution": -7})", [](const TBatchExport& b) { EXPECT_EQ(b.Resolution(), 500); }},
      {R"({"Margins": -1})", [](const TBatchExport& b) { EXPECT_EQ(b.Margins(), -1); }},
      {R"({"Export PDFs": true})",
       [](const TBatchExport& b) {
         // Once the file holds an object, a switch that is absent counts as off, although pictures
         // are on by default. An absent number keeps its default.
         EXPECT_FALSE(b.ExportPNGs());
         EXPECT_TRUE(b.ExportPDFs());
         EXPECT_EQ(b.PNGwidth(), 1238);
       }},
      {R"({"PNG Width": 20001, "PNG Height": 15})",
       [](const TBatchExport& b) {
         // 20001 is one above the largest width and 15 one below the smallest height, so both
         // return to their defaults.
         EXPECT_EQ(b.PNGwidth(), 1238);
         EXPECT_EQ(b.PNGheight(), 640);
       }},
      {R"({"PNG Width": 20000, "PNG Height": 16})",
       [](const TBatchExport& b) {
         // Both limits are themselves accepted.
         EXPECT_EQ(b.PNGwidth(), 20000);
         EXPECT_EQ(b.PNGheight(), 16);
       }},
      {R"({"Paper Size": "psNoSuch"})", [](const TBatchExport& b) { EXPECT_EQ(b.PDFSize(), psLetter); }},
      {R"({"Paper Size": ""})", [](const TBatchExport& b) { EXPECT_EQ(b.PDFSize(), psLetter); }},
      {R"({"Paper Size": "psA3"})", [](const TBatchExport& b) { EXPECT_EQ(b.PDFSize(), psA3); }},
      {R"({"Text Density": "x", "Paper Orientation": "y", "Export Level": "z"})",
       [](const TBatchExport& b) {
         // Unknown names fall back one by one, each to the default of its own setting.
         EXPECT_EQ(b.TextDensity(), TTextDensity::tdNormal);
         EXPECT_EQ(b.PageOrientation(), poAuto);
         EXPECT_EQ(b.ExportLevel(), elRegions);
       }},
      {R"({"Export Level": "elNone", "File Prefix": 3})",
       [](const TBatchExport& b) {
         // A number is not accepted as a prefix, which stays empty, but the valid level in the
         // same file is still used.
         EXPECT_EQ(b.ExportLevel(), elNone);
         EXPECT_EQ(b.FilePrefix(), "");
       }},
      {R"([1, 2])", [](const TBatchExport& b) { EXPECT_TRUE(b.ExportPNGs()); }},
      {R"({"Resolution": )", [](const TBatchExport& b) { EXPECT_EQ(b.Resolution(), 500); }},
  };
  for (const TRawLoadCase& c : cases) {
    QFile f(TBatchExport::SettingsFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.fJson);
    // The constructor below opens the same file, so the text must be written out first.
    f.close();
    SCOPED_TRACE(c.fJson);
    TBatchExport b(Out(), &County().fAlignment, CountyContiguousBox(), nullptr, nullptr, nullptr);
    c.fCheck(b);
  }
  // Without a file the object starts from the defaults, and the setters can be tried alone: they
  // lift values that are too small to 96 and 0.
  QFile::remove(TBatchExport::SettingsFileName());
  TBatchExport b(Out(), &County().fAlignment, CountyContiguousBox(), nullptr, nullptr, nullptr);
  b.SetResolution(50);
  EXPECT_EQ(b.Resolution(), 96);
  b.SetMargins(-1);
  EXPECT_EQ(b.Margins(), 0);
}

// A folder in the settings file's place is kept beside the saved settings.
TEST_F(BatchExport, ASettingsSaveKeepsAFolderInTheFilesPlaceBesideIt)
{
  const QString name = TBatchExport::SettingsFileName();
  QFile::remove(name);
  // The entry inside shows later that the folder was moved with its contents and not created anew.
  ASSERT_TRUE(QDir().mkpath(name + "/inside"));
  {
    TBatchExport b(Out(), &County().fAlignment, CountyContiguousBox(), nullptr, nullptr, nullptr);
    EXPECT_NO_THROW(b.SaveSettings());
  }
  EXPECT_TRUE(QFileInfo(name).isFile());
  EXPECT_TRUE(QFileInfo(name + ".damaged/inside").isDir());
  // The fixture removes a settings file but not this folder, so the test has to clear it away
  // itself.
  QDir(name + ".damaged").removeRecursively();
  QFile::remove(name);
}

} // namespace

namespace {

TEST_F(BatchExport, AFailingNationalMapEndsTheRunNamingTheMap)
{
  QDir().mkpath(Out());
  // An empty box as the map area makes the first national map fail.
  TBatchExport batch(Out(), &County().fAlignment, TGeoBox(), fTerritoryView.get(), fDistrictView.get(),
                     fRegionView.get());
  batch.Prepare();
  // Execute throws for a national map instead of adding to Failures. The catch is written out
  // because the message is checked too: it must name the full path of the map, and the reason
  // after it is left open.
  try {
    batch.Execute();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    const QString text = QString::fromUtf8(e.what());
    EXPECT_TRUE(text.startsWith("The map " + Out() + "/" + County().fAlignment.Territory().TerritoryName() +
                                " Map.pdf could not be written: "))
        << e.what();
  }
}

} // namespace
