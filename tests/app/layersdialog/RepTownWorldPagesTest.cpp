/*
 * Checks the rep, town and world pages of the map-layers dialog by driving their controls and
 * reading the layers, the preferences and the saved files. Most controls act on the layer at once,
 * but the town font and the world resolution wait for the OK button. Tests queue the answers to
 * prompts before the action that asks, then look at the recorded prompts and progress windows.
 * Files are compared byte by byte or parsed by a separate Python script, so the checks do not lean
 * on the program's own readers. The world tests also swap the files in a data folder and put them
 * back afterwards.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QRawFont>
#include <QSpinBox>
#include <QTemporaryDir>

#include "LayersFixture.h"
#include "TestSupport.h"
#include "widgets/ColorSelector.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/RepLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "support/ProgressWindow.h"
#include "project/Project.h"
#include "support/BundledFonts.h"
#include "support/Files.h"
#include "support/Preferences.h"

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// means something only if the first reading is known not to be empty.
QByteArray Bytes(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the progress windows a job opens.
class TProgressCount {
public:
  TProgressCount()
  {
    // The factory is shared by the whole program and captures this object, so the counter has to
    // outlive each job that may open a window. The destructor takes the factory out again.
    SetProgressWindowFactory([this] {
      auto window = std::make_unique<TRecordingWindow>(this);
      return std::unique_ptr<IProgressWindow>(std::move(window));
    });
  }
  ~TProgressCount() { SetProgressWindowFactory({}); }
  int fWindows = 0;
  QStringList fCaptions;

private:
  struct TRecordingWindow : THeadlessProgressWindow {
    explicit TRecordingWindow(TProgressCount* owner) : fOwner(owner) { ++owner->fWindows; }
    void ProgressUpdate(const void* sender, const QString& caption, double fraction) override
    {
      // A job reports the same caption with many fractions, so only a change of caption is stored:
      // A, A, B is kept as A, B. A caption that returns later is listed again.
      if (fOwner->fCaptions.isEmpty() || fOwner->fCaptions.back() != caption)
        fOwner->fCaptions << caption;
      THeadlessProgressWindow::ProgressUpdate(sender, caption, fraction);
    }
    // Not owned; points back to the counter that receives the numbers.
    TProgressCount* fOwner;
  };
};

class TRepTownWorldTest : public TLayersFormTest {
protected:
  // Finds a control of the open dialog by type and object name. A miss is reported with the name
  // and gives null. The pointer belongs to the current dialog and must be fetched again after each
  // Open.
  template <class T> T* Control(const char* name) const
  {
    T* control = fDialog->findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
  }
  TRepLayer& Reps() { return *View().RepLayer(); }
  // A town file of a few towns, through the town list's own writer, loaded
  // as the project's town layer.
  TCitiesLayer& LoadTowns()
  {
    TCityList list;
    const struct {
      const char* fName;
      int fPopulation;
      double fLatitude, fLongitude;
    } towns[] = {{"Topeka", 127000, 39.05, -95.68}, {"Lawrence", 88000, 38.97, -95.24},
                 {"Olathe", 125000, 38.88, -94.82}, {"Manhattan", 52000, 39.18, -96.57}};
    for (const auto& t : towns) {
      auto town = std::make_unique<TCity>();
      town->Name = t.fName;
      town->Population = t.fPopulation;
      // Latitudes are held in Mercator form while longitudes stay in degrees, so only the latitude
      // is converted.
      town->Latitude = LatitudeToMercator(t.fLatitude);
      town->Longitude = t.fLongitude;
      list.Add(std::move(town));
    }
    // Oswald at size 11 is the starting font that the later tests compare with.
    list.SetFont("Oswald", 11);
    fTownFile = fDir.filePath("Cities.tcd");
    list.SaveToFile(fTownFile);
    TCitiesLayer& layer = *Project().Cities();
    layer.LoadFromFile(fTownFile);
    layer.SetCityDensity(0.5);  // writes the density ini
    return layer;
  }
  // Deletes itself and the files in it when the fixture is destroyed, so each test has its own
  // town file.
  QTemporaryDir fDir;
  QString fTownFile;
};

// Compares the offered codes with the font itself over the whole range from 0xF100 to 0xF4F7, in
// both directions: no missing glyph is offered and no existing one is left out.
TEST_F(TRepTownWorldTest, TheIconListHoldsOnlyGlyphsOfTheIconFont)
{
  ASSERT_TRUE(RegisterBundledFonts().contains("Ionicons"));
  const std::vector<int> codes = RepIconCodes("Ionicons");
  const QRawFont font = QRawFont::fromFont(QFont("Ionicons"));
  ASSERT_TRUE(font.isValid());
  int lacking = 0;
  for (int code = 0xF100; code <= 0xF4F7; ++code) {
    const bool offered = std::find(codes.begin(), codes.end(), code) != codes.end();
    EXPECT_EQ(offered, font.supportsCharacter(uint(code))) << std::hex << code;
    lacking += font.supportsCharacter(uint(code)) ? 0 : 1;
  }
  // The range must contain gaps in this font, or the comparison above would pass without any
  // filtering.
  EXPECT_GT(lacking, 0);
  ASSERT_GT(codes.size(), 17u);
  EXPECT_EQ(codes[0], 0xF202);  // the preferred ones first
  // The first 17 places are for the preferred icons, and 0xF3F8 has to be among them although its
  // code lies far along the range.
  EXPECT_LT(std::find(codes.begin(), codes.end(), 0xF3F8) - codes.begin(), 17);
  // Without the font the list stays whole.
  EXPECT_EQ(RepIconCodes("No Such Icon Font").size(), std::size_t(0xF4F7 - 0xF100 + 1));

  Reps().SetIconFont("Ionicons");
  // An icon outside the list leaves the box without a selection, and opening the dialog must not
  // replace the stored code.
  Reps().SetMaleIcon(0x41);  // not in the list
  Reps().SetFemaleIcon(codes[3]);
  Open();
  EXPECT_EQ(fDialog->Icons(), codes);
  auto* male = Control<QComboBox>("cbMaleIcon");
  auto* female = Control<QComboBox>("cbFemaleIcon");
  EXPECT_EQ(male->count(), int(codes.size()));
  EXPECT_EQ(male->currentIndex(), -1);
  EXPECT_EQ(female->currentIndex(), 3);
  EXPECT_EQ(male->font().family(), "Ionicons");
  EXPECT_EQ(Reps().MaleIcon(), 0x41);
}

// Choosing an icon changes the project's rep layer whatever the answer is. The answer only decides
// whether the choice also becomes the default in the preferences.
TEST_F(TRepTownWorldTest, TheDefaultIconQuestion)
{
  RegisterBundledFonts();
  Reps().SetIconFont("Ionicons");
  const int before = Preferences().MaleIcon();
  Open();
  auto* male = Control<QComboBox>("cbMaleIcon");
  fPrompts.QueueAnswer(false);
  // Emits the signal that Qt sends when a user picks an entry; setting the index from code would
  // not send it.
  male->activated(2);
  EXPECT_EQ(Reps().MaleIcon(), fDialog->Icons()[2]);
  EXPECT_EQ(Preferences().MaleIcon(), before);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Would you like to make this the default for future projects?");
  fPrompts.QueueAnswer(true);
  male->activated(5);
  EXPECT_EQ(Preferences().MaleIcon(), fDialog->Icons()[5]);
  // The file is decoded as UTF-16 and parsed outside the program, which confirms that the new
  // default is on disk while the dialog is still open.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
c = configparser.ConfigParser(); c.optionxform = str
with open(sys.argv[1], encoding='utf-16') as f: c.read_file(f)
print(c['Rep Icons']['Male'])
)PY",
                                      {Preferences().FileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed().toInt(), fDialog->Icons()[5]);
}

// The layer stores the share of brightness that remains, while the box shows how much is taken
// away: 0.75 shows as 25, 0 stores 1.0 and 90 stores 0.1.
TEST_F(TRepTownWorldTest, DarkerShowsAndStoresPercentages)
{
  Reps().SetTerritoryColor(true);
  Reps().SetPercentDarker(0.75);
  Open();
  auto* darker = Control<QSpinBox>("seDarker");
  EXPECT_EQ(darker->value(), 25);
  EXPECT_DOUBLE_EQ(Reps().PercentDarker(), 0.75);
  darker->setValue(0);
  EXPECT_DOUBLE_EQ(Reps().PercentDarker(), 1.0);
  darker->setValue(90);
  EXPECT_DOUBLE_EQ(Reps().PercentDarker(), 0.1);
  // isHidden reads the control's own flag, while isVisible would also depend on the dialog being
  // on screen.
  EXPECT_FALSE(darker->isHidden());
  Control<QCheckBox>("cbRepColor")->setChecked(false);
  EXPECT_TRUE(darker->isHidden());
  EXPECT_FALSE(Reps().TerritoryColor());
}

TEST_F(TRepTownWorldTest, NamesVisibleEnablesTheNameControls)
{
  Reps().SetNamesVisible(false);
  Reps().SetShowNamesAt(160);
  Open();
  auto* names = Control<QSlider>("tsShowRepNames");
  // Slider positions stand for steps of a scale that is not proportional: 160 is position 8, and
  // position 12 gives 805. Opening must not write a rounded value back.
  EXPECT_EQ(names->value(), 8);
  EXPECT_EQ(Reps().ShowNamesAt(), 160);
  EXPECT_FALSE(names->isEnabled());
  EXPECT_FALSE(Control<TColorSwatch>("spDefaultIconColor")->isEnabled());
  Control<QCheckBox>("cbRepNameVisible")->setChecked(true);
  EXPECT_TRUE(Reps().NamesVisible());
  EXPECT_TRUE(names->isEnabled());
  EXPECT_TRUE(Control<QFontComboBox>("fcbRepNameFont")->isEnabled());
  names->setValue(12);
  EXPECT_EQ(Reps().ShowNamesAt(), 805);
}

// Guards against controls that write to their layer or to the preferences while they are being
// filled.
TEST_F(TRepTownWorldTest, OpeningAndClosingWritesNothing)
{
  LoadTowns();
  // These values match what the dialog will hold, so writing the last node on destruction leaves
  // the file the same. They must be set before the snapshots are taken.
  Preferences().SetLastNode(0);
  Preferences().SetCityDensity(0.5);
  const QByteArray ini = Bytes(Preferences().FileName());
  const QByteArray density = Bytes(CityDensityFileName(fTownFile));
  const QByteArray towns = Bytes(fTownFile);
  ASSERT_FALSE(ini.isEmpty());
  ASSERT_FALSE(density.isEmpty());
  Open();
  EXPECT_EQ(Control<QSpinBox>("seTownDensity")->value(), 50);
  fDialog->close();
  // Closing is not enough for this check, since the last node is written when the dialog is
  // destroyed.
  fDialog.reset();
  EXPECT_EQ(Bytes(Preferences().FileName()), ini);
  EXPECT_EQ(Bytes(CityDensityFileName(fTownFile)), density);
  EXPECT_EQ(Bytes(fTownFile), towns);
}

TEST_F(TRepTownWorldTest, TheDensityIsWrittenWhenChanged)
{
  TCitiesLayer& layer = LoadTowns();
  Open();
  // The box holds a percentage, so 250 is stored as 2.5. It takes effect without OK, in the layer,
  // the preferences and the density file, which a fresh layer then reads back.
  Control<QSpinBox>("seTownDensity")->setValue(250);
  EXPECT_DOUBLE_EQ(layer.CityDensity(), 2.5);
  EXPECT_DOUBLE_EQ(Preferences().CityDensity(), 2.5);
  TCitiesLayer reread(&Project().MapZoom());
  reread.LoadFromFile(fTownFile);
  EXPECT_DOUBLE_EQ(reread.CityDensity(), 2.5);
}

// OK with an untouched font must neither recalculate nor rewrite the file; a changed size does
// both exactly once.
TEST_F(TRepTownWorldTest, OkAppliesTheTownFontOnlyWhenItChanged)
{
  TCitiesLayer& layer = LoadTowns();
  const QByteArray towns = Bytes(fTownFile);
  TProgressCount progress;
  Open();
  fDialog->btnOKClick();
  EXPECT_EQ(progress.fWindows, 0);
  EXPECT_EQ(Bytes(fTownFile), towns);

  Open();
  Control<QSpinBox>("seCityFontSize")->setValue(17);
  EXPECT_EQ(layer.CityList().FontSize(), 11);  // only at OK
  fDialog->btnOKClick();
  EXPECT_EQ(progress.fWindows, 1);
  EXPECT_EQ(progress.fCaptions.value(0), "Calculating Visibility");
  EXPECT_EQ(layer.CityList().FontSize(), 17);
  EXPECT_EQ(layer.CityList().FontName(), "Oswald");
  // Walks the binary town file field by field. A string is a length, then a character size of 2
  // and the UTF-16 text, with nothing after a length of zero. The script fails unless the last
  // town ends exactly at the end of the file, so a change of layout shows up here. Names are
  // sorted because their order in the file is not part of the check.
  const TPeerResult r = RunPeerPython(R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read(); p = 0
def take(f):
    global p
    v = struct.unpack_from(f, b, p); p += struct.calcsize(f); return v
def s():
    n, = take('<i')
    if n <= 0: return ''
    size, = take('<i'); assert size == 2
    global p
    t = b[p:p + 2 * n].decode('utf-16-le'); p += 2 * n; return t
font = s(); size, threshold, n = take('<iii')
names = []
for _ in range(n):
    names.append(s()); take('<ddiiid')
assert p == len(b)
print(font, size, n, ','.join(sorted(names)))
)PY",
                                      {fTownFile});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "Oswald 17 4 Lawrence,Manhattan,Olathe,Topeka");
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(TRepTownWorldTest, AFailedTownSaveWarnsAndKeepsTheFont)
{
  TCitiesLayer& layer = LoadTowns();
  // The town file's name taken by a folder: the save cannot replace it.
  ASSERT_TRUE(QFile::remove(fTownFile));
  // The folder makes the write fail on purpose, while the layer in memory still holds its towns.
  ASSERT_TRUE(QDir().mkdir(fTownFile));
  Open();
  Control<QSpinBox>("seCityFontSize")->setValue(14);
  fDialog->btnOKClick();
  EXPECT_EQ(layer.CityList().FontSize(), 14);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkWarning);
  const QString text = fPrompts.fRecords[0].fText;
  EXPECT_TRUE(text.startsWith("The city label settings could not be saved to\r\n" + fTownFile + "\r\n\r\n"))
      << text.toStdString();
  // The message must be longer than its fixed text plus the path, which means that some reason
  // follows the blank line.
  EXPECT_GT(text.size(), QString("The city label settings could not be saved to\r\n\r\n\r\n").size() +
                             fTownFile.size());
}

// A layer without a file name still takes the new font and recalculates visibility, hence one
// progress window, but there is nothing to save and so no warning.
TEST_F(TRepTownWorldTest, WithoutATownFileNothingIsSaved)
{
  TCitiesLayer& layer = *Project().Cities();
  layer.Clear();
  ASSERT_TRUE(layer.FileName().isEmpty());
  ASSERT_EQ(View().CitiesLayer(), &layer);
  TProgressCount progress;
  Open();
  Control<QSpinBox>("seCityFontSize")->setValue(layer.CityList().FontSize() + 1);
  // Read back from the box because it may limit the value to its own range.
  const int size = Control<QSpinBox>("seCityFontSize")->value();
  fDialog->btnOKClick();
  EXPECT_EQ(layer.CityList().FontSize(), size);
  EXPECT_EQ(progress.fWindows, 1);
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(TRepTownWorldTest, TheCloseBoxSkipsTheTownFont)
{
  TCitiesLayer& layer = LoadTowns();
  Open();
  Control<QSpinBox>("seCityFontSize")->setValue(30);
  fDialog->close();
  EXPECT_EQ(layer.CityList().FontSize(), 11);
}

// A picked colour goes to the layer at once and is added to the swatch's custom colours, without
// repeating one that is already there.
TEST_F(TRepTownWorldTest, EarthColourCustomColours)
{
  TWorldLayer* world = Project().World();
  ASSERT_TRUE(world);
  world->SetWorldColor(0x8CB4D2);
  world->SetSeaColor(0x123456);
  Open();
  auto* earth = Control<TColorSwatch>("shEarthColor");
  EXPECT_EQ(earth->CustomColors(), std::vector<TColor>({0x8CB4D2}));
  EXPECT_EQ(Control<TColorSwatch>("shSeaColor")->CustomColors(), std::vector<TColor>({0xDDBFA5, 0x123456}));
  fPrompts.QueueColor(TColor(0x00FF00));
  earth->Pick();
  EXPECT_EQ(world->WorldColor(), 0x00FF00u);
  EXPECT_EQ(earth->CustomColors(), std::vector<TColor>({0x8CB4D2, 0x00FF00}));
  fPrompts.QueueColor(TColor(0x0000FF));
  earth->Pick();
  // The second pick is offered the list as it stood before that pick, so blue is not in it yet.
  EXPECT_EQ(fPrompts.fColorRecords.back().fCustomColors, std::vector<TColor>({0x8CB4D2, 0x00FF00}));
  EXPECT_EQ(world->WorldColor(), 0x0000FFu);
  // Flips the box away from the layer's current value, because setting a box to the state it
  // already has sends no signal.
  Control<QCheckBox>("cbxCountryLabels")->setChecked(!world->ShowLabels());
  EXPECT_EQ(world->ShowLabels(), Control<QCheckBox>("cbxCountryLabels")->isChecked());
}

// Two world files of different size, written by the world layer itself from
// the natural-earth countries (110m and 50m).
class TWorldResolutionTest : public TRepTownWorldTest {
protected:
  // Copies each shape of a shapefile into a country of a new world layer, part by part, and saves
  // the result. nameField is the column that holds the country's name, and it differs between the
  // two sources.
  static void WriteWorld(const QString& shapes, int nameField, const QString& fileName)
  {
    TSHP shp;
    shp.LoadFromFile(shapes, nameField, nameField);
    TWorldLayer world(nullptr);
    world.SetName(QFileInfo(fileName).baseName());
    world.BeginUpdate();
    for (int i = 0; i < shp.Count(); ++i) {
      auto shape = std::make_unique<TGeoShape>();
      for (int p = 0; p < shp.Shape(i)->Count(); ++p) {
        auto part = std::make_unique<TGeoPart>();
        for (const TSHPPoint& point : shp.Shape(i)->Part(p)->Points())
          part->AddPoint(point.x(), LatitudeToMercator(std::clamp(point.y(), -85.0, 85.0)));
        shape->Add(std::move(part));
      }
      auto country = std::make_unique<TCountryShape>(shp.Shape(i)->Name());
      country->SetShape(std::move(shape));
      world.Add(std::move(country));
    }
    world.EndUpdate();
    world.SaveToFile(fileName);
  }
  void SetUp() override
  {
    TRepTownWorldTest::SetUp();
    fWorldFolder = GetDataFolder("Terivane") + "World";
    QDir().mkpath(fWorldFolder);
    // World files already in the folder are read into memory before they are deleted, so that the
    // test sees only its own two. This comes before the possible skip because TearDown also runs
    // after a skipped SetUp.
    for (const QString& old : QDir(fWorldFolder).entryList({"*.wbf"}, QDir::Files))
      fKept[old] = Bytes(fWorldFolder + "/" + old);
    for (const QString& old : fKept.keys())
      QFile::remove(fWorldFolder + "/" + old);
    SKIP_WITHOUT_SHARED_DATA("world-countries-natural-earth/countries_50m.shp");
    const QString natural = SharedDataPath("world-countries-natural-earth");
    WriteWorld(TestDataPath("world/naturalearth_lowres.shp"), 2, fWorldFolder + "/low.wbf");
    WriteWorld(natural + "/countries_50m.shp", 1, fWorldFolder + "/high.wbf");
    ASSERT_GT(QFileInfo(fWorldFolder + "/high.wbf").size(), QFileInfo(fWorldFolder + "/low.wbf").size());
  }
  void TearDown() override
  {
    // The test's own files go first. A kept file could have the same name, and it would be lost if
    // it were restored before this removal.
    QFile::remove(fWorldFolder + "/low.wbf");
    QFile::remove(fWorldFolder + "/high.wbf");
    for (auto it = fKept.begin(); it != fKept.end(); ++it) {
      QFile f(fWorldFolder + "/" + it.key());
      if (f.open(QIODevice::WriteOnly))
        f.write(it.value());
    }
    TRepTownWorldTest::TearDown();
  }
  QString fWorldFolder;
  QMap<QString, QByteArray> fKept;
};

// Opens the dialog three times: the first question is declined, the second accepted, and the third
// time nothing is asked because the box was not changed.
TEST_F(TWorldResolutionTest, HighResolutionAsksAndReloads)
{
  Preferences().SetHighResWorld(false);
  Project().LoadWorld(false);
  const int lowCount = Project().World()->Count();
  ASSERT_GT(lowCount, 100);
  TProgressCount progress;
  Open();
  auto* highRes = Control<QCheckBox>("cbxHighRes");
  EXPECT_FALSE(highRes->isChecked());
  // No: nothing changes.
  highRes->setChecked(true);
  // Remembered so that a declined question can be shown to leave the very same layer object in
  // place.
  TWorldLayer* before = Project().World();
  fPrompts.QueueAnswer(false);
  fDialog->btnOKClick();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            "Would you like to change to a high resolution image for other country boundaries?");
  EXPECT_FALSE(Preferences().HighResWorld());
  EXPECT_EQ(Project().World(), before);
  EXPECT_EQ(progress.fWindows, 0);
  // Yes: the preference, progress, and the larger world in every view.
  Open();
  // The earlier pointer belonged to the previous dialog. The box needs ticking again because the
  // declined change was not kept.
  highRes = Control<QCheckBox>("cbxHighRes");
  highRes->setChecked(true);
  fPrompts.QueueAnswer(true);
  fDialog->btnOKClick();
  EXPECT_TRUE(Preferences().HighResWorld());
  EXPECT_EQ(progress.fWindows, 1);
  EXPECT_EQ(progress.fCaptions.value(0), "Initializing");
  EXPECT_GT(Project().World()->Count(), lowCount);
  // Loading may replace the project's world layer, so the view has to point to the current one.
  EXPECT_EQ(View().WorldLayer(), Project().World());
  // Unchanged box: no question.
  Open();
  fDialog->btnOKClick();
  EXPECT_EQ(fPrompts.fRecords.size(), 2u);
}

}  // namespace
