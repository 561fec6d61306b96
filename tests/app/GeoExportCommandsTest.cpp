/*
 * Tests the map form's geographic and workbook exports from command to written file. The fixture
 * builds territories from counties, and tests of the territory menu first right-click the map to
 * choose the territory that the command works on. File names are queued in the scripted prompts
 * before a command runs, and the recorded dialogs are checked afterwards. Modal forms are answered
 * by timers set before the command. The output is then read back, as JSON in the test or as KML
 * and workbooks by a Python script.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RadialMenu.h"
#include "commands/CommandCenter.h"
#include "dialogs/QuickAddForms.h"
#include "export/KMLExport.h"
#include "export/ui/ExportGeoForm.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Files.h"
#include "support/Links.h"

namespace {

class GeoExportCommands : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    ZoomToEasternKansas(*fForm);
    // Both terms hold characters that file names replace: "Area/Zone" becomes "Area-Zone" and
    // "Areas: All" becomes "Areas - All" in proposed names, while titles and property names keep
    // them as they are.
    fForm->Alignment()->Territory().SetTerritoryName("Area/Zone");
    fForm->Alignment()->Territory().SetTerritoryNamePlural("Areas: All");
  }

  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  bool Run(const char* id) const { return Commands().Execute(QString::fromLatin1(id)); }

  // Adds a named territory holding one county's zip; a null county leaves it without zips and so
  // without a shape.
  TTerritory* Territory(const char* county, const QString& name) const
  {
    TCommandCenter& center = fForm->CommandCenter();
    TTerritory* territory = center.AddTerritory();
    territory->SetName(name);
    if (county) {
      TTerritoryZips zips;
      zips.Add(fForm->Alignment()->Zipcode().Find(QString::fromLatin1(county), false));
      center.AssignZips(territory, zips);
    }
    return territory;
  }

  QJsonDocument ReadJson(const QString& fileName, QByteArray* raw = nullptr) const
  {
    QFile f(fileName);
    // A file that cannot be opened gives empty text and so an empty document, which makes the
    // caller's expectations fail instead of stopping the test here. The raw text is handed out for
    // checks on layout that parsing would lose.
    const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (raw)
      *raw = text;
    return QJsonDocument::fromJson(text);
  }

  QTemporaryDir fDir;
};

TEST_F(GeoExportCommands, GeoJSONOfAllTerritoriesIsCompactAndSkipsShapelessOnes)
{
  // With no territory at all the command is disabled; a single one enables it, even without a
  // shape.
  EXPECT_FALSE(Commands().Update("actExportGeoJSON"));
  Territory(nullptr, "Empty");
  // Territories without shapes: no dialog, nothing said.
  EXPECT_TRUE(Commands().Update("actExportGeoJSON"));
  // Execute returns true although nothing is exported, so the result alone doesn't tell whether a
  // file was written.
  ASSERT_TRUE(Run("actExportGeoJSON"));
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.empty());

  Territory(kShawnee, "West");
  Territory(kDouglas, "Middle");
  const QString file = fDir.filePath("all.geojson");
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actExportGeoJSON"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fKind, TScriptedPrompts::TFileRecord::fdSave);
  EXPECT_EQ(r.fTitle, "Save Areas: All as a GeoJSON file");
  EXPECT_EQ(r.fFileName, "Areas - All.geojson");
  EXPECT_EQ(r.fDefaultExtension, ".geojson");
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "GeoJSON File");
  EXPECT_EQ(r.fTypes[0].fMask, "*.geojson");
  QByteArray raw;
  const QJsonObject doc = ReadJson(file, &raw).object();
  // Compact output has no line breaks, whereas indented JSON would have them.
  EXPECT_FALSE(raw.contains('\n'));
  EXPECT_EQ(doc["type"], "FeatureCollection");
  QStringList names;
  for (const QJsonValue& f : doc["features"].toArray())
    names << f.toObject()["properties"].toObject()["Area/Zone Name"].toString();
  // Three territories exist by now; "Empty" is left out and the other two keep the order in which
  // they were added.
  EXPECT_EQ(names, (QStringList{"West", "Middle"}));
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(GeoExportCommands, TerritoryMenuWritesOneFeature)
{
  EXPECT_FALSE(Commands().Contains("actExportTerritoryGeoJSON"));
  TTerritory* territory = Territory(kDouglas, "North <East>");
  // The right click on the county's pixel sets RadialTerritory, which the command reads. Closing
  // the menu afterwards keeps that choice.
  QTest::mousePress(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
  QTest::mouseRelease(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
  fForm->TerritoryRadialMenu()->Close();
  ASSERT_EQ(fForm->RadialTerritory(), territory);
  const QString file = fDir.filePath("one.geojson");
  fPrompts.QueueFile(file);
  EXPECT_TRUE(Commands().Update("actExportGeoJSONTerritory"));
  ASSERT_TRUE(Run("actExportGeoJSONTerritory"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Area/Zone as a GeoJSON file");
  // The slash turns into a dash and the angle brackets into parentheses, so "North <East>" is
  // proposed as "North (East)".
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, "Area-Zone - North (East).geojson");
  // The command clears the chosen territory, so another run needs another click on the map.
  EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  QByteArray raw;
  const QJsonObject feature = ReadJson(file, &raw).object();
  EXPECT_FALSE(raw.contains('\n'));
  // One territory is written as a bare Feature, not as a FeatureCollection with a single member.
  EXPECT_EQ(feature["type"], "Feature");
  EXPECT_EQ(feature["properties"].toObject()["Area/Zone ID"], territory->ID());
  EXPECT_EQ(feature["properties"].toObject()["fill-opacity"], 0.5);
}

// A KML file or a KMZ archive: "zip <entry>" or "text", then the names of
// the document and its placemarks.
const char* const kReadKml = R"PY(
import sys, zipfile
import xml.etree.ElementTree as ET
path = sys.argv[1]
if zipfile.is_zipfile(path):
    z = zipfile.ZipFile(path)
    names = z.namelist()
    data = z.read(names[0])
    print('zip ' + ','.join(names))
else:
    data = open(path, 'rb').read()
    print('text')
root = ET.fromstring(data)
for e in root.iter():
    if e.tag.endswith('Document') or e.tag.endswith('Placemark'):
        print(''.join(c.text or '' for c in e if c.tag.endswith('name')))
)PY";

TEST_F(GeoExportCommands, TerritoryKMLRemembersKMZAndAsksAboutAccountsAndReps)
{
  TTerritory* territory = Territory(kDouglas, "");
  // A name equal to the ID is the special case in which the proposed file name gives the ID just
  // once.
  territory->SetName(territory->ID());
  const bool compress = TKMLExport(*fForm->Project()).Compress();
  // The compress setting outlives the TKMLExport object that sets it. The destructor puts the old
  // value back even when a failed ASSERT leaves the test early.
  struct TRestore {
    TProject& fProject;
    bool fCompress;
    ~TRestore() { TKMLExport(fProject).SetCompress(fCompress); }
  } restore{*fForm->Project(), compress};
  // A known start: the first dialog has to propose KML whatever was stored before.
  TKMLExport(*fForm->Project()).SetCompress(false);

  // Picks the territory on the map, answers the question with OK (or
  // Cancel) and runs the command.
  const auto run = [&](bool ok, bool* asked) {
    QTest::mousePress(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
    QTest::mouseRelease(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
    ASSERT_EQ(fForm->RadialTerritory(), territory);
    // ok and asked are copied because the timer may fire after this lambda has returned if no form
    // opens. In that case asked stays false and the caller's check fails.
    QTimer::singleShot(0, [&, ok, asked] {
      auto* form = qobject_cast<TQueryAccountsRepsForm*>(QApplication::activeModalWidget());
      if (!form)
        return;
      *asked = form->cbxAccounts->isChecked() && form->cbxRep->isChecked();
      (ok ? form->btnOK : form->btnCancel)->click();
    });
    ASSERT_TRUE(Run("actExportTerritoryKML"));
    // The menu was left open after the click, so closing it is up to the command.
    EXPECT_FALSE(fForm->TerritoryRadialMenu()->IsOpen());
    EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  };
  EXPECT_EQ(Commands().Action("actExportTerritoryKML")->text(), "KML");
  EXPECT_TRUE(Commands().Update("actExportTerritoryKML"));

  // Cancelling the question shows no file dialog.
  bool asked = false;
  run(false, &asked);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(fPrompts.fFileRecords.empty());

  // KMZ chosen in a dialog that proposed KML.
  asked = false;
  // The second argument is the file type picked, counted from 1: KML is 1 and KMZ is 2. The name
  // has no extension, and the KMZ choice turns it into first.kmz.
  fPrompts.QueueFile(fDir.filePath("first"), 2);
  run(true, &asked);
  EXPECT_TRUE(asked);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  {
    const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
    EXPECT_EQ(r.fTitle, "Save Territory KML / KMZ File");
    ASSERT_EQ(r.fTypes.size(), 2u);
    EXPECT_EQ(r.fTypes[0].fCaption, "KML File");
    EXPECT_EQ(r.fTypes[0].fMask, "*.kml");
    EXPECT_EQ(r.fTypes[1].fCaption, "KMZ File");
    EXPECT_EQ(r.fTypes[1].fMask, "*.kmz");
    EXPECT_EQ(r.fTypeIndex, 1);
    EXPECT_EQ(r.fDefaultExtension, ".kml");
    // A name equal to the ID, after the word whose slash is cleaned.
    EXPECT_EQ(r.fFileName, MakeValidFileName("Area/Zone - " + territory->ID() + ".kml"));
  }
  TPeerResult read = RunPeerPython(kReadKml, {fDir.filePath("first.kmz")});
  ASSERT_EQ(read.fExitCode, 0) << read.fStderr.toStdString();
  // The archive's first entry carries the base name of the file with the .kml extension.
  EXPECT_TRUE(read.fStdout.startsWith("zip first.kml\n")) << read.fStdout.toStdString();
  // Names inside the document keep the slash that the file name had to give up.
  EXPECT_TRUE(read.fStdout.contains("Area/Zone: " + territory->ID() + "\n")) << read.fStdout.toStdString();

  // The next export proposes KMZ; choosing KML is remembered in turn.
  territory->SetName("North: <East>");
  fPrompts.QueueFile(fDir.filePath("second.kml"), 1);
  run(true, &asked);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 2u);
  {
    const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[1];
    // The KMZ choice of the previous export is now the preselected type and also sets the default
    // extension.
    EXPECT_EQ(r.fTypeIndex, 2);
    EXPECT_EQ(r.fDefaultExtension, ".kmz");
    // The colon becomes " -", so "North: <East>" ends up as "North - (East)" after the "Area-Zone
    // - " prefix.
    EXPECT_EQ(r.fFileName, "Area-Zone - North - (East).kmz");
  }
  read = RunPeerPython(kReadKml, {fDir.filePath("second.kml")});
  ASSERT_EQ(read.fExitCode, 0) << read.fStderr.toStdString();
  EXPECT_TRUE(read.fStdout.startsWith("text\n")) << read.fStdout.toStdString();
  EXPECT_FALSE(TKMLExport(*fForm->Project()).Compress());
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(GeoExportCommands, ExportGeographyShapesOpensTheWizardFromTheAdministratorTools)
{
  QAction* action = Commands().Action("actExportGeoFiles");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), "Export Geography Shapes");
  EXPECT_TRUE(fForm->AdminToolsMenu()->actions().contains(action));
  // Needs at least one territory, like the GeoJSON command.
  EXPECT_FALSE(Commands().Update("actExportGeoFiles"));
  Territory(kJohnson, "East");
  EXPECT_TRUE(Commands().Update("actExportGeoFiles"));
  QString caption;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TExportGeoForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    // The check box is labelled with the plural set in SetUp. If the wizard doesn't open, caption
    // stays empty and the comparison below fails.
    caption = form->cbTerritories()->text();
    // Ends the modal loop; Run would not return otherwise.
    form->Cancel();
  });
  ASSERT_TRUE(Run("actExportGeoFiles"));
  EXPECT_EQ(caption, "Areas: All");
  // Cancelling must leave no freeze of the form pending.
  EXPECT_EQ(fForm->FreezeDepth(), 0);
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(GeoExportCommands, TerritoryMenuExcelOpensTheWorkbookOnlyWhenItWasWritten)
{
  TTerritory* territory = Territory(kDouglas, "");
  territory->SetName(territory->ID());
  QStringList opened;
  // Replaces the opening of links, so the test records the paths and no spreadsheet program
  // starts.
  SetUrlOpener([&](const QUrl& url) {
    opened << url.toLocalFile();
    return true;
  });
  const auto pick = [&] {
    QTest::mousePress(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
    QTest::mouseRelease(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
    fForm->TerritoryRadialMenu()->Close();
    ASSERT_EQ(fForm->RadialTerritory(), territory);
  };
  // Into a folder that cannot be written: the error names the file, nothing
  // is opened.
  const QString locked = fDir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  {
    TReadOnlyFolder lock(locked);
    // Where the folder stays writable the save would succeed and the error path would go untested.
    ASSERT_TRUE(lock.Locked());
    pick();
    fPrompts.QueueFile(locked + "/one.xlsx");
    EXPECT_TRUE(Commands().Update("actExportTerritoryToExcel"));
    // The command counts as executed even though saving fails; the failure shows only in the
    // recorded message.
    ASSERT_TRUE(Run("actExportTerritoryToExcel"));
  }
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fTitle, "Save to Excel File");
  EXPECT_EQ(r.fDefaultExtension, ".xlsx");
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "Excel File");
  EXPECT_EQ(r.fTypes[0].fMask, "*.xlsx");
  // The name equals the ID: the ID alone, its slash replaced.
  ASSERT_TRUE(territory->ID().contains('/'));
  EXPECT_EQ(r.fFileName, MakeValidFileName(territory->ID()) + ".xlsx");
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith("The workbook " + locked + "/one.xlsx could not be saved: "))
      << fPrompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(opened.isEmpty());
  // A wait cursor must not be left behind when saving fails.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Into a writable folder the workbook is written and opened.
  pick();
  const QString file = fDir.filePath("one.xlsx");
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actExportTerritoryToExcel"));
  EXPECT_EQ(opened, QStringList{file});
  // Still the one message from the failed save; the successful one adds none.
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
  // The opener refers to the local list opened, so it is removed before that list goes out of
  // scope.
  SetUrlOpener(nullptr);
  const TPeerResult peer = RunPeerPython(R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print(",".join(book.sheetnames), len(book["Map"]._images))
)",
                                         {file});
  // Sheet names come in workbook order, joined by commas. The 1 at the end is no part of a name:
  // it is the number of images on the Map sheet.
  EXPECT_EQ(peer.fStdout.trimmed(), "Summary," + fForm->Alignment()->Account().AccountPlural() + "," +
                                        fForm->Alignment()->Zipcode().ShapeNamePlural() + ",Map,Contiguous Parts 1");
}

} // namespace
