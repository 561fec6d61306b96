/*
 * Drives the form that turns territory or district shapes into a static layer, then adds the layer
 * to the project, saves it to a file, or both. The fixture builds a project with shapes, map views
 * and one library layer, prepares the form on it, and answers dialogs from a script. Answers have
 * to be queued before Finish, which asks for them. Layer files are read back by the program's own
 * reader and by a Python script, and KML files by xmllint and GDAL, so a mistake shared by writer
 * and reader would still show.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>

#include "../../map/layers/LayerPeer.h"
#include "../ExportShapes.h"
#include "TestSupport.h"
#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"
#include "export/KMLExport.h"
#include "export/ui/ExportAsStaticForm.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Prompts.h"
#include "views/StoredView.h"

namespace {

// An independent reader of the layer file: the header, then each element's
// name, part count and the stored areas of its parts.
const char* kSbfPeer = R"PY(
r = R(open(sys.argv[1], 'rb').read())
o = {}
o['version'], = r.take('<i')
o['name'] = r.s(); o['id'] = r.s()
o['auto'], = r.take('<B')
o['z'], o['appear'], o['width'], o['color'], o['full'] = r.take('<iiiIi')
o['halo'], o['labels'] = r.take('<BB')
r.take('<iiiI'); r.s()
n, = r.take('<i'); es = []
for _ in range(n):
    v, = r.take('<i'); name = r.s(); r.take('<i'); r.take('<dd')
    r.take('<dd'); r.take('<d'); r.take('<4d'); parts, = r.take('<i')
    area = 0.0
    for _ in range(parts):
        hole, a = r.take('<Bd'); r.take('<4d'); r.take('<dd'); m, = r.take('<i')
        r.take('<%dd' % (2 * m))
        area += -a if hole else a
    es.append({'name': name, 'parts': parts, 'area': area})
assert r.p == len(r.b), 'trailing bytes'
o['elements'] = es
print(json.dumps(o))
)PY";

// xmllint, then GDAL's KML reader: the placemark names.
const char* kKmlPeer = R"PY(
import json, subprocess, sys
from osgeo import gdal
gdal.UseExceptions()
path = sys.argv[1]
if not path.lower().endswith('.kmz'):
    lint = subprocess.run(['xmllint', '--noout', path], capture_output=True, text=True)
    assert lint.returncode == 0, lint.stderr
else:
    import zipfile
    z = zipfile.ZipFile(path)
    name = z.namelist()[0]
    open(path + '.kml', 'wb').write(z.read(name))
    lint = subprocess.run(['xmllint', '--noout', path + '.kml'], capture_output=True, text=True)
    assert lint.returncode == 0, lint.stderr
ds = gdal.OpenEx(path, gdal.OF_VECTOR)
names = [f.GetField('Name') for i in range(ds.GetLayerCount()) for f in ds.GetLayer(i)]
print(json.dumps(names))
)PY";

class ExportAsStatic : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The KML settings outlive a test in this file, so it is removed first; otherwise a compress
    // flag stored by one test would carry over into the next.
    QFile::remove(TKMLExport::SettingsFileName());
    TSalesForceAlignment& a = fProject.Alignment();
    a.Territory().SetTerritoryName("Area");
    a.Territory().SetTerritoryNamePlural("Areas");
    // Squares one degree wide with a gap of one degree, and of different heights: T0 reaches 35.5,
    // T1 36 and T3 37. Each area is therefore unlike the others, and a swapped element would be
    // noticed.
    for (int k = 0; k < 4; ++k) {
      auto t = std::make_unique<TTerritory>(QString("T%1").arg(k), 0, 0);
      TTerritory* raw = t.get();
      a.Territory().Add(std::move(t), false);
      // T2 has no shape and is left out.
      if (k != 2)
        raw->Shape()->Add(Square(-80 + 2 * k, 35, -79 + 2 * k, 35 + 0.5 * (k + 1)));
      // T2 goes into the vector as well, so that the index matches the number in the name.
      fTerritories.push_back(raw);
    }
    auto district = std::make_unique<TDistrict>(QString("D0"));
    TDistrict* raw = district.get();
    a.District().Add(std::move(district), true);
    for (TTerritory* t : fTerritories)
      t->SetDistrict(raw);
    // District shapes are made from their territories, so this has to follow the assignment above.
    a.District().CreateShapes();

    // The map views share the zoom and the layer lists of the project, which the context hands
    // over as one set.
    const TMapViewContext c = fProject.ViewContext();
    for (int k = 0; k < 2; ++k)
      fProject.ViewList().Add(std::make_unique<TTerritoryMapView>(c.fAlignment, c.fMasterZoom,
                                                                   c.fMasterStaticLayerList, c.fCitiesLayer,
                                                                   c.fRoadLayersList, c.fWorldLayer, c.fCountryLayer));
    // A view that is no map: adding a layer must pass over it, and MapViews skips it by its cast.
    fProject.ViewList().Add(std::make_unique<TStoredView>(&fProject.Alignment(), vtTerritoryChart));
    // A library layer drawn below the new one (higher ZOrder first).
    auto library = std::make_unique<TStaticLayer>(&fProject.MapZoom());
    library->SetZOrder(5);
    fLibrary = library.get();
    // The master list takes the layer over, and fLibrary stays as a plain pointer for comparing.
    // The map views get that same object, not a copy.
    fProject.StaticLayerList().Add(library.release());
    for (TMapView* map : MapViews())
      map->StaticLayer()->Add(fLibrary);
    // The setup has changed the project, so the flag is cleared here. A dirty project at the end
    // of a test is then the work of the form.
    fProject.SetDirty(false);
    // Prepare comes after the project is filled, since the choice of levels depends on which ones
    // it has.
    fForm.Prepare(fProject);
    fForm.show();
  }

  std::vector<TMapView*> MapViews()
  {
    std::vector<TMapView*> maps;
    for (int i = 0; i < fProject.ViewList().Count(); ++i)
      if (auto* map = dynamic_cast<TMapView*>(fProject.ViewList().View(i)))
        maps.push_back(map);
    return maps;
  }

  // Goes from the first page to the options, the fourth, and sets the two boxes. It must be called
  // once per form and only from the first page, so a test makes its other choices before it. A
  // failed ASSERT leaves just this helper, not the test.
  void ToOptions(bool add, bool save)
  {
    fForm.Next();
    fForm.Next();
    fForm.Next();
    ASSERT_EQ(fForm.CurrentIndex(), 3);
    fForm.cbAddToProject()->setChecked(add);
    fForm.cbSave()->setChecked(save);
  }

  QJsonObject ReadSbf(const QString& fileName)
  {
    // The script uses names that only the helpers define, so they have to stand in front of it.
    const TPeerResult r = RunPeerPython(QString(kLayerPeerHelpers) + kSbfPeer, {fileName});
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  }

  // The order of the members matters: fScope holds the address of fPrompts and has to end before
  // it. The form comes last and is destroyed first, while the project it was prepared with still
  // exists.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::vector<TTerritory*> fTerritories;
  TStaticLayer* fLibrary = nullptr;
  QTemporaryDir fDir;
  TExportAsStaticForm fForm;
};

TEST_F(ExportAsStatic, OpensOnTheTerritoryLevelWithItsDefaults)
{
  const TMapZoom& zoom = fProject.MapZoom();
  EXPECT_EQ(fForm.lbTitle()->text(), "Export as Static Layer:");
  EXPECT_EQ(fForm.lbDescription()->text(), "Select the level to export");
  EXPECT_EQ(fForm.rbTerritories()->text(), "Areas");
  EXPECT_TRUE(fForm.rbTerritories()->isChecked());
  EXPECT_TRUE(fForm.rbDistricts()->isEnabled());
  // No regions in this alignment.
  EXPECT_FALSE(fForm.rbRegions()->isEnabled());
  // The text is built from the name of the level in the singular, here the custom "Area"; the
  // districts below have no custom name and give "District".
  EXPECT_EQ(fForm.teDescription()->text(), "Old Area Boundaries");
  EXPECT_EQ(QColorToColor(fForm.ocsStaticColor()->Color()), TColor(0x800000));
  EXPECT_EQ(fForm.seMaxStaticWidth()->value(), 5);
  EXPECT_EQ(fForm.seMaxStaticWidth()->suffix(), " px");
  // The ends of the slider are zoom levels, converted from 80 and 1000 pixels per degree.
  EXPECT_EQ(fForm.rsStaticLayer()->Left(), zoom.PPD2ZoomLevel(80));
  EXPECT_EQ(fForm.rsStaticLayer()->Right(), zoom.PPD2ZoomLevel(1000));
  EXPECT_FALSE(fForm.btnFinish()->isEnabled());

  // A change of level replaces both the description and the colour with the defaults of that
  // level.
  fForm.rbDistricts()->click();
  EXPECT_EQ(fForm.teDescription()->text(), "Old District Boundaries");
  EXPECT_EQ(QColorToColor(fForm.ocsStaticColor()->Color()), TColor(0x008000));

  ToOptions(false, false);
  EXPECT_FALSE(fForm.cbAddToProject()->isChecked() || fForm.cbSave()->isChecked());
  // With neither box ticked there would be no result, so Finish stays off even on the last page;
  // either box alone turns it on.
  EXPECT_FALSE(fForm.btnFinish()->isEnabled());
  fForm.cbSave()->setChecked(true);
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
  fForm.cbSave()->setChecked(false);
  fForm.cbAddToProject()->setChecked(true);
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
}

TEST_F(ExportAsStatic, ZoomRangeFromTheSliderEnds)
{
  const TMapZoom& zoom = fProject.MapZoom();
  const struct {
    int fLeft, fRight, fAppearLevel, fFullLevel;
  } cases[] = {{12, 12, 11, 13}, {4, 12, 4, 12}, {0, 0, -1, 1}, {19, 19, 18, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fLeft << "/" << c.fRight);
    const TStaticZoomRange range = StaticZoomRange(zoom, c.fLeft, c.fRight);
    // The expected values are rounded to the nearest whole number, since plain conversion to int
    // would cut the fraction off.
    EXPECT_EQ(range.fAppearAt, int(std::nearbyint(zoom.ZoomLevel2PPD(c.fAppearLevel))));
    EXPECT_EQ(range.fShowFullWidthAt, int(std::nearbyint(zoom.ZoomLevel2PPD(c.fFullLevel))));
  }
}

TEST_F(ExportAsStatic, FileTypeSwitchesTheDefaultExtension)
{
  const char* expected[] = {".sbf", ".kml", ".kmz"};
  // The type index of the dialog counts from 1, the array from 0.
  for (int index = 1; index <= 3; ++index) {
    TFileDialogSetup setup;
    setup.fTypeIndex = index;
    TExportAsStaticForm::StaticFileTypeChange(setup);
    EXPECT_EQ(setup.fDefaultExtension, expected[index - 1]);
  }
}

TEST_F(ExportAsStatic, AddedToProjectAndSavedAsLayerFile)
{
  // The blanks at both ends must be gone in the suggested file name, the layer's name and the name
  // stored in the file.
  fForm.teDescription()->setText("  Old Areas 2024  ");
  fForm.rsStaticLayer()->SetValues(4, 12);
  fForm.seMaxStaticWidth()->setValue(3);
  ToOptions(true, true);
  const QString fileName = fDir.filePath("Frozen.sbf");
  fPrompts.QueueFile(fileName);
  fForm.Finish();
  EXPECT_FALSE(fForm.isVisible());
  // No message may appear on the way; the file dialog is recorded separately.
  EXPECT_TRUE(fPrompts.fRecords.empty());

  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const auto& dialog = fPrompts.fFileRecords[0];
  EXPECT_EQ(dialog.fTitle, "Save Static Layer");
  // The suggestion comes from the description, while the file gets the name that was queued as the
  // answer.
  EXPECT_EQ(dialog.fFileName, "Old Areas 2024.sbf");
  EXPECT_EQ(dialog.fDefaultExtension, ".sbf");
  ASSERT_EQ(dialog.fTypes.size(), 3u);
  EXPECT_EQ(dialog.fTypes[0].fMask, "*.sbf");
  EXPECT_EQ(dialog.fTypes[1].fMask, "*.kml");
  EXPECT_EQ(dialog.fTypes[2].fMask, "*.kmz");
  // The layer file alone.
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList{"Frozen.sbf"});

  // Master list first, every map view holds it after its sort.
  TStaticLayerList& master = fProject.StaticLayerList();
  ASSERT_EQ(master.Count(), 2);
  TStaticLayer* layer = master.Items(0);
  EXPECT_EQ(layer->Name(), "Old Areas 2024");
  EXPECT_TRUE(layer->CustomLayer());
  EXPECT_FALSE(layer->AutoLoad());
  EXPECT_EQ(layer->ZOrder(), 20);
  EXPECT_EQ(layer->LineWidth(), 3);
  const TMapZoom& zoom = fProject.MapZoom();
  EXPECT_EQ(layer->AppearAt(), int(std::nearbyint(zoom.ZoomLevel2PPD(4))));
  EXPECT_EQ(layer->ShowFullWidthAt(), int(std::nearbyint(zoom.ZoomLevel2PPD(12))));
  ASSERT_EQ(MapViews().size(), 2u);
  for (TMapView* map : MapViews()) {
    ASSERT_EQ(map->StaticLayer()->Count(), 2);
    // The order differs from that of the master list: sorting by ZOrder puts the library layer
    // with 5 before the new one with 20.
    EXPECT_EQ(map->StaticLayer()->Items(0), fLibrary);
    EXPECT_EQ(map->StaticLayer()->Items(1), layer);
  }
  EXPECT_TRUE(fProject.Dirty());

  // Read back by our reader and by the peer.
  TStaticLayer back(&fProject.MapZoom());
  back.LoadFromFile(fileName);
  // Three elements from four territories, as T2 has no shape.
  ASSERT_EQ(back.Count(), 3);
  const QJsonObject o = ReadSbf(fileName);
  EXPECT_EQ(o["name"].toString(), "Old Areas 2024");
  EXPECT_EQ(o["z"].toInt(), 20);
  EXPECT_EQ(o["width"].toInt(), 3);
  EXPECT_EQ(o["color"].toInt(), 0x800000);
  const QJsonArray elements = o["elements"].toArray();
  ASSERT_EQ(elements.size(), 3);
  const char* names[] = {"T0", "T1", "T3"};
  // Positions in fTerritories for the three elements. From the third on they differ from the
  // element index, because T2 is skipped.
  const int shaped[] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject e = elements[i].toObject();
    EXPECT_EQ(e["name"].toString(), names[i]);
    EXPECT_EQ(e["parts"].toInt(), 1);
    // The script adds up the areas stored with the parts, counting holes as negative, so this
    // checks the written numbers and not a new calculation from the points.
    EXPECT_NEAR(e["area"].toDouble(), fTerritories[std::size_t(shaped[i])]->Shape()->Area(), 1e-6) << names[i];
  }
}

TEST_F(ExportAsStatic, KmlAndKmzByTheNamesExtension)
{
  const struct {
    const char* fAnswer;
    const char* fWritten;
    bool fZip;
  } cases[] = {{"Layer.kml", "Layer.kml", false},
               // The extension decides, whatever type the dialog shows.
               {"Layer.KMZ", "Layer.KMZ", true},
               {"Layer.txt", "Layer.kml", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fAnswer);
    // A new form for each case, because Finish closes the one it ran on and the pages start from
    // the first again.
    TExportAsStaticForm form;
    form.Prepare(fProject);
    form.show();
    form.Next();
    form.Next();
    form.Next();
    form.cbSave()->setChecked(true);
    fPrompts.QueueFile(fDir.filePath(c.fAnswer));
    form.Finish();
    const QString written = fDir.filePath(c.fWritten);
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A zip archive starts with the letters PK, so the content must match the extension and not
    // just the name.
    EXPECT_EQ(f.read(2) == "PK", c.fZip);
    f.close();
    // A newly made exporter has to find the choice of the form in the stored settings. The third
    // case follows a compressed one, so it also shows that the flag is switched off again.
    TKMLExport settings(fProject);
    EXPECT_EQ(settings.Compress(), c.fZip);
    const TPeerResult r = RunPeerPython(kKmlPeer, {written});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QJsonArray names = QJsonDocument::fromJson(r.fStdout.toUtf8()).array();
    EXPECT_EQ(names, QJsonArray({"T0", "T1", "T3"}));
    // The first and the third case write the same name, so a file left over could pass for the
    // later result.
    QFile::remove(written);
  }
  // Saving only adds nothing to the project.
  EXPECT_EQ(fProject.StaticLayerList().Count(), 1);
  EXPECT_FALSE(fProject.Dirty());
}

TEST_F(ExportAsStatic, SkippedLayerFileInUseStillAddsToTheProject)
{
  const QString fileName = fDir.filePath("Busy.sbf");
  // Creates the target and, beside it, the lock file that marks it as being in use by another
  // program.
  for (const QString& name : {fileName, fDir.filePath(".~lock.Busy.sbf#")}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  ToOptions(true, true);
  fPrompts.QueueFile(fileName);
  // The answer is no, so the file is given up and the old content has to survive.
  fPrompts.QueueAnswer(false);
  fForm.Finish();
  // Asked once, by the layer's own save.
  EXPECT_EQ(fPrompts.fRecords.size(), 1u);
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "old");
  // Giving up the file does not cancel the other choice: the layer still joins the library layer
  // in the project.
  EXPECT_EQ(fProject.StaticLayerList().Count(), 2);
  EXPECT_TRUE(fProject.Dirty());
}

TEST_F(ExportAsStatic, NothingToExport)
{
  // The shapes are cleared after Prepare has run, so the form has to look at them when it finishes
  // and not rely on what it saw at the start.
  for (TTerritory* t : fTerritories)
    t->Shape()->Clear();
  ToOptions(true, true);
  fForm.Finish();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Nothing to Export!");
  // The message comes before any file dialog, although saving was chosen, so the user is not asked
  // for a name in vain.
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
  EXPECT_EQ(fProject.StaticLayerList().Count(), 1);
  EXPECT_FALSE(fProject.Dirty());
}

TEST_F(ExportAsStatic, DistrictLevelTakesTheDistrictShapes)
{
  fForm.rbDistricts()->click();
  ToOptions(true, false);
  fForm.Finish();
  TStaticLayer* layer = fProject.StaticLayerList().Items(0);
  // Four territories share the district, so the level gives a single element with the shape made
  // in SetUp.
  ASSERT_EQ(layer->Count(), 1);
  EXPECT_EQ(layer->GetElement(0).Name(), "D0");
  EXPECT_EQ(layer->Color(), TColor(0x008000));
  // Only adding was ticked, so no file name may be asked for.
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
}

}  // namespace
