/*
 * Drives the geographic export wizard from the format page to the written files. The fixture
 * builds a project with four territories, two districts and four accounts, prepares the form with
 * it and answers the save dialog through scripted prompts. ToOptions walks to the options page
 * with the wanted levels, a test may then set scopes and must queue a file name, and Export starts
 * the run and reports how the window closed. Results are judged by the names in the temporary
 * folder, by the ids in the GeoJSON output and by the recorded errors.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "../ExportShapes.h"
#include "export/ui/ExportGeoForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

class ExportGeoForm : public ::testing::Test {
protected:
  void SetUp() override
  {
    TSalesForceAlignment& a = fProject.Alignment();
    a.Territory().SetTerritoryName("Area");
    a.Territory().SetTerritoryNamePlural("Areas");
    // The project takes ownership of each territory; the raw pointers in fTerritories stay usable
    // because fProject lives as long as the fixture. Square k covers longitudes -80 + 2k to -79 +
    // 2k, so neighbours never touch.
    for (int k = 0; k < 4; ++k) {
      auto t = std::make_unique<TTerritory>(QString("T%1").arg(k), 0, a.Account().Segment().Count());
      TTerritory* raw = t.get();
      a.Territory().Add(std::move(t), false);
      raw->Shape()->Add(Square(-80 + 2 * k, 35, -79 + 2 * k, 36));
      fTerritories.push_back(raw);
    }
    // Territories are shared out in pairs: D0 gets T0 and T1, D1 gets T2 and T3.
    for (int d = 0; d < 2; ++d) {
      auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
      TDistrict* raw = district.get();
      a.District().Add(std::move(district), true);
      fTerritories[std::size_t(2 * d)]->SetDistrict(raw);
      fTerritories[std::size_t(2 * d + 1)]->SetDistrict(raw);
    }
    a.District().CreateShapes();
    // Accounts of T0, T1 and T3, and one without a territory.
    for (int k = 0; k < 4; ++k) {
      auto account = std::make_unique<TAccount>(QString("C%1").arg(k), 0, 1);
      // The account sits in the middle of square k; for k = 1 that is -77.5, between -78 and -77.
      // C2 lies inside T2 as well but is not assigned to it, so the tests can tell assignment from
      // position.
      account->SetLongitude(-79.5 + 2 * k);
      account->SetLatitude(LatitudeToMercator(35.5));
      TAccount* raw = a.Account().Add(std::move(account));
      if (k != 2)
        fTerritories[std::size_t(k)]->AssignAccounts(raw);
    }
    // The form closes by itself after an export; without a delay the short wait in Export is
    // enough.
    fForm.fCloseDelay = 0;
    fForm.Prepare(fProject);
    fForm.show();
  }

  // From the format page to the options page.
  void ToOptions(TExportGeoForm::TFormat format, std::initializer_list<QCheckBox*> levels)
  {
    fForm.rbFormat(format)->setChecked(true);
    fForm.Next();
    // All four boxes are set, not just the wanted ones, because checks from an earlier round would
    // otherwise remain.
    for (QCheckBox* box : {fForm.cbTerritories(), fForm.cbDistricts(), fForm.cbRegions(), fForm.cbAccounts()})
      box->setChecked(std::find(levels.begin(), levels.end(), box) != levels.end());
    fForm.Next();
    fForm.Next();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(fForm.CurrentIndex(), 3);
  }

  // Export from the options page; true when the window closed accepted.
  bool Export()
  {
    // A false result has two meanings: the save dialog was cancelled and the options page (index
    // 3) is still shown, or the run failed and the window did not close as accepted. Callers tell
    // them apart by the page index or isVisible.
    fForm.Next();
    if (fForm.CurrentIndex() == 3)
      return false;
    // The close may still be waiting in the event loop, which gets 50 ms to run here.
    if (fForm.isVisible())
      QTest::qWait(50);
    return !fForm.isVisible() && fForm.result() == QDialog::Accepted;
  }

  // Sorted by name, so expected lists must be in that order too: a dot sorts before an underscore,
  // which puts Map.kml ahead of Map_accounts.kml.
  QStringList Files() const { return QDir(fDir.path()).entryList(QDir::Files, QDir::Name); }

  QJsonObject ReadJson(const QString& name) const
  {
    QFile f(fDir.filePath(name));
    // A file that cannot be opened gives an empty object, so a missing export shows up as an empty
    // id list.
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
  }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::vector<TTerritory*> fTerritories;
  QTemporaryDir fDir;
  TExportGeoForm fForm;
};

TEST_F(ExportGeoForm, PagesCaptionsAndVisibility)
{
  EXPECT_EQ(fForm.windowTitle(), "Export Geographic Data");
  EXPECT_EQ(fForm.size(), QSize(680, 520));
  EXPECT_EQ(fForm.CurrentIndex(), 0);
  EXPECT_EQ(fForm.lbTitle()->text(), "Select Export Format");
  EXPECT_FALSE(fForm.btnBack()->isEnabled());
  EXPECT_FALSE(fForm.btnFinish()->isVisible());
  EXPECT_TRUE(fForm.cbCompress()->isVisible());
  EXPECT_FALSE(fForm.rgEncoding()->isVisible());
  fForm.rbFormat(TExportGeoForm::efShapefile)->setChecked(true);
  // The compress box and the encoding group depend on the format: choosing shapefile hides the
  // first and shows the second.
  EXPECT_FALSE(fForm.cbCompress()->isVisible());
  EXPECT_TRUE(fForm.rgEncoding()->isVisible());
  fForm.Next();
  EXPECT_EQ(fForm.lbTitle()->text(), "What to Export");
  EXPECT_TRUE(fForm.lblShapefileNote()->isVisible());
  // The captions use the names set in SetUp, the plural here and the singular in the scope title
  // below.
  EXPECT_EQ(fForm.cbTerritories()->text(), "Areas");
  EXPECT_TRUE(fForm.cbTerritories()->isChecked());
  EXPECT_TRUE(fForm.cbDistricts()->isEnabled());
  // No regions in this alignment.
  EXPECT_FALSE(fForm.cbRegions()->isEnabled());
  EXPECT_TRUE(fForm.cbAccounts()->isEnabled());
  fForm.cbAccounts()->setChecked(true);
  fForm.Next();
  EXPECT_EQ(fForm.lbTitle()->text(), "Export Scope");
  EXPECT_EQ(fForm.rgScope(0)->title(), " Area Scope ");
  // Only levels checked on the page before get a scope group: index 0 is the territories and index
  // 3 the accounts.
  const bool visible[] = {true, false, false, true};
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(fForm.rgScope(level)->isVisible(), visible[level]) << level;
  EXPECT_EQ(fForm.btnNext()->text(), "Next >");
  fForm.Next();
  EXPECT_EQ(fForm.lbTitle()->text(), "Options");
  EXPECT_EQ(fForm.btnNext()->text(), "Export");
  EXPECT_EQ(fForm.seDecimals()->value(), 6);
  // A cancelled save dialog returns to the options page.
  EXPECT_FALSE(Export());
  EXPECT_EQ(fForm.CurrentIndex(), 3);
  EXPECT_TRUE(fForm.btnBack()->isVisible() && fForm.btnNext()->isVisible());
  // No answer was queued, so the dialog counted as cancelled, but its record still shows what was
  // asked.
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fDefaultExtension, ".shp");
  ASSERT_EQ(fPrompts.fFileRecords[0].fTypes.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.shp");
  fForm.Back();
  EXPECT_EQ(fForm.CurrentIndex(), 2);

  // A project without districts and accounts leaves those levels disabled.
  TProject single;
  TExportGeoForm other;
  other.Prepare(single);
  EXPECT_FALSE(other.cbDistricts()->isEnabled());
  EXPECT_FALSE(other.cbAccounts()->isEnabled());
}

// One round of the format test: the format, the name answered in the save dialog, the state of the
// compress box and the files expected, in the order Files() lists them.
struct TFormatCase {
  TExportGeoForm::TFormat fFormat;
  const char* fAnswer;
  bool fCompress;
  QStringList fFiles;
};

TEST_F(ExportGeoForm, EveryFormatWritesOneFileOrSetPerLevel)
{
  // A shapefile is a set of five files here, so three levels make fifteen.
  const QStringList shp{"Map.cpg",          "Map.dbf",          "Map.prj",          "Map.shp",
                        "Map.shx",          "Map_accounts.cpg", "Map_accounts.dbf", "Map_accounts.prj",
                        "Map_accounts.shp", "Map_accounts.shx", "Map_districts.cpg", "Map_districts.dbf",
                        "Map_districts.prj", "Map_districts.shp", "Map_districts.shx"};
  // The territories take the answered name and the other levels add their own suffix to it. A
  // missing extension is added, as for Map; a given one is kept, so Map.json stays while the files
  // beside it get .topojson. The third round shows the name winning over the compress box: Map.kml
  // stays Map.kml with the box checked.
  const TFormatCase cases[] = {
      {TExportGeoForm::efKML, "Map.kml", false, {"Map.kml", "Map_accounts.kml", "Map_districts.kml"}},
      // The answered name decides whether a KMZ is written.
      {TExportGeoForm::efKML, "Map.KMZ", false, {"Map.KMZ", "Map_accounts.kmz", "Map_districts.kmz"}},
      {TExportGeoForm::efKML, "Map.kml", true, {"Map.kml", "Map_accounts.kml", "Map_districts.kml"}},
      {TExportGeoForm::efGeoJSON, "Map", false, {"Map.geojson", "Map_accounts.geojson", "Map_districts.geojson"}},
      {TExportGeoForm::efTopoJSON, "Map.json", false, {"Map.json", "Map_accounts.topojson", "Map_districts.topojson"}},
      {TExportGeoForm::efShapefile, "Map.shp", false, shp},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.fAnswer);
    // All rounds share one folder and one form. Old files would be listed again, and the form,
    // closed by the export before, has to be put back on page 0 and shown.
    for (const QString& f : Files())
      QFile::remove(fDir.filePath(f));
    fForm.SetCurrentPage(0);
    fForm.show();
    fForm.cbCompress()->setChecked(c.fCompress);
    ToOptions(c.fFormat, {fForm.cbTerritories(), fForm.cbDistricts(), fForm.cbAccounts()});
    fPrompts.QueueFile(fDir.filePath(c.fAnswer));
    EXPECT_TRUE(Export());
    EXPECT_EQ(fForm.lblProgress()->text(), "Export Complete");
    EXPECT_EQ(fForm.pbProgress()->value(), 100);
    EXPECT_EQ(Files(), c.fFiles);
    if (c.fFormat == TExportGeoForm::efKML) {
      QFile f(fDir.filePath(c.fFiles[0]));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      // A KMZ is a zip archive, which starts with the letters PK; a plain KML must not.
      EXPECT_EQ(f.read(2) == "PK", QString(c.fAnswer).endsWith(".KMZ"));
    }
  }
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(ExportGeoForm, AFailureIsShownAndTheOtherLevelsStillRun)
{
  QFile blocker(fDir.filePath("plain"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ToOptions(TExportGeoForm::efGeoJSON, {fForm.cbTerritories(), fForm.cbAccounts()});
  // The territories' target runs through a regular file; the accounts go
  // beside it under their own name, which fails the same way.
  fPrompts.QueueFile(fDir.filePath("plain/Map.geojson"));
  EXPECT_FALSE(Export());
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(fForm.result(), QDialog::Rejected);
  EXPECT_NE(fForm.lblProgress()->text(), "Export Complete");
  // Two errors mean that the accounts were still tried after the territories had failed; a run
  // that stopped at the first failure would leave one.
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Error saving " + fDir.filePath("plain/Map.geojson"));
  EXPECT_EQ(fPrompts.fRecords[1].fText, "Error saving " + fDir.filePath("plain/Map_accounts.geojson"));
}

TEST_F(ExportGeoForm, ExportedTerritoriesOnlyTakesTheAccountsOfTheCollectedTerritories)
{
  fTerritories[1]->SetVisible(false);
  ToOptions(TExportGeoForm::efGeoJSON, {fForm.cbTerritories(), fForm.cbAccounts()});
  fForm.rbScope(0, TExportGeoForm::esVisible)->setChecked(true);
  fForm.rbScope(3, TExportGeoForm::esExportedTerritories)->setChecked(true);
  fPrompts.QueueFile(fDir.filePath("Map.geojson"));
  EXPECT_TRUE(Export());
  const auto ids = [this](const QString& file, const QString& member) {
    QStringList out;
    for (const QJsonValue& f : ReadJson(file)["features"].toArray())
      out << f.toObject()["properties"].toObject()[member].toString();
    return out;
  };
  // T1 is hidden and so not exported. C1 drops out with it, and C2 drops out because it has no
  // territory at all.
  EXPECT_EQ(ids("Map.geojson", "Area ID"), (QStringList{"T0", "T2", "T3"}));
  EXPECT_EQ(ids("Map_accounts.geojson", "Account ID"), (QStringList{"C0", "C3"}));
}

TEST_F(ExportGeoForm, VisibleOnlyAccountsKeepThoseWithoutTerritory)
{
  fTerritories[1]->SetVisible(false);
  ToOptions(TExportGeoForm::efGeoJSON, {fForm.cbAccounts()});
  fForm.rbScope(3, TExportGeoForm::esVisible)->setChecked(true);
  fPrompts.QueueFile(fDir.filePath("Only.geojson"));
  EXPECT_TRUE(Export());
  EXPECT_EQ(Files(), QStringList{"Only.geojson"});
  QStringList out;
  for (const QJsonValue& f : ReadJson("Only.geojson")["features"].toArray())
    out << f.toObject()["properties"].toObject()["Account ID"].toString();
  // The visible scope leaves out only C1, whose territory is hidden; C2 has no territory that
  // could hide it. With accounts as the only level, the file takes the answered name without a
  // suffix.
  EXPECT_EQ(out, (QStringList{"C0", "C2", "C3"}));
}

} // namespace
