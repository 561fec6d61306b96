/*
 * Runs TPreferences against INI files, mostly in a temporary folder, and looks at the results from
 * three sides: its getters, TIniFile and a Python ConfigParser. Constructing an instance loads the
 * file, corrects what it cannot use and stores the Save keys; after that a setter normally writes
 * its own key when the value changes, or holds back while Updating is on. Some tests delete the
 * file after construction so that its return shows a write. The last one records the calls that
 * carry chart settings to a chart.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// Preferences on files of a temporary folder.
struct TPrefsFolder {
  // Removes the folder when it is destroyed, so an instance made from it has to be declared later
  // to go first.
  QTemporaryDir fDir;
  QString Ini() const { return fDir.filePath("Terivane.ini"); }
  QString Styles() const { return fDir.filePath("ColorStyles.ini"); }
  // Each call loads the files anew, so a second instance shows what reached the disk and not what
  // the first still holds in memory.
  std::unique_ptr<TPreferences> Make() const { return std::make_unique<TPreferences>(Ini(), Styles()); }
};

// Every key Save writes, with its default as it is stored.
const char* const kSavedKeys[][3] = {
    {"General", "File Format", "1"}, {"General", "Mode", "8"}, {"General", "Scope", "0"},
    {"General", "Color Palette", "Metro"}, {"General", "Show Welcome", "1"},
    {"General", "Ignore Gender", "0"}, {"General", "Snap To Territories", "0"},
    {"General", "Check Geography On Open", "1"}, {"General", "Low Resource Mode", "0"},
    {"General", "Options Page", "0"}, {"View", "LatLongFormat", "0"}, {"View", "DPI", "96"},
    {"View", "ZoomScale", "2"}, {"View", "High Res World", "0"}, {"View", "SeaColor", "14532517"},
    {"View", "WorldColor", "9221330"}, {"View", "UnassignedColor", "11787773"},
    {"View", "Multi-Core Render", "1"}, {"Ribbon Color Scheme", "ColorScheme", "0"},
    {"Ribbon Color Scheme", "ColorAccent", "1"}, {"Geography", "SHP Folder", ""},
    {"Geography", "ShowOldGeography", "0"}, {"Grid", "Style", "4"}, {"Grid", "FontSize", "10"},
    {"Grid", "FontName", "Oswald"}, {"Grid", "PastleColor", "15269096"},
    {"Grid", "HighlightColor", "16050428"}, {"Grid", "SelectionColor", "15387318"},
    {"Query Form", "Action", "0"}, {"Query Form", "Page", "0"}, {"Query Form", "Zip Sort", "0"},
    {"Query Form", "Zip Sort Index", "0"}, {"Query Form", "Show Address", "0"},
    {"Query Form", "Show Segment", "1"}, {"Query Form", "Show Lat Long", "0"},
    {"Query Form", "Show Override", "0"}, {"Query Form", "Show Account Numeric Data", "1"},
    {"Query Form", "Show Account Text Data", "0"}, {"Charts", "Bold Axis Labels", "1"},
    {"Charts", "Font", "Oswald"}, {"Charts", "Title Color", "8421504"},
    {"Export Chart", "Theme", "0"}, {"Export Chart", "Bevel", "0"}, {"Export Chart", "Width", "850"},
    {"Export Chart", "Height", "450"}, {"Export Chart", "FileFormat", "4"},
    {"Export Chart", "Legend", "0"}, {"Export Chart", "Color", "16777215"},
    {"Touch Align", "Lock Overrides", "1"}, {"Touch Align", "Point Follows Host", "1"},
    {"Cities", "Density", "1"}, {"Cities", "City Font Color", "0"}, {"Clean-up", "Max Radius", "1000"},
    {"Gravity", "Decay", "0.5"}, {"Gravity", "Miles", "50"}, {"Bivariate", "Show Territories", "1"},
    {"Bivariate", "Show Territory Labels", "0"}, {"Naming", "Territory", "Territory"},
    {"Naming", "Territory Plural", "Territories"}, {"Naming", "District", "District"},
    {"Naming", "District Plural", "Districts"}, {"Naming", "Region", "Region"},
    {"Naming", "Region Plural", "Regions"}, {"Naming", "Account", "Account"},
    {"Naming", "Account Plural", "Accounts"}, {"Naming", "Rep", "Sales Rep"},
    {"Naming", "Rep Plural", "Sales Reps"}, {"Naming", "DM Name", "District Manager"},
    {"Naming", "DM Plural", "District Managers"}, {"Naming", "RM Name", "Region Manager"},
    {"Naming", "RM Plural", "Region Managers"},
    {"Links", "Video Tutorials", ""}, {"Links", "Download Page", ""},
};

}  // namespace

TEST(Preferences, MissingFileGivesDefaultsAndAFileThatPythonReads)
{
  TPrefsFolder folder;
  auto prefs = folder.Make();
  EXPECT_EQ(prefs->DefaultMode(), dmTouchAlign);
  EXPECT_EQ(prefs->ColorPalette(), "Metro");
  EXPECT_DOUBLE_EQ(prefs->ZoomScale(), 2.0);
  // Colours are stored as one number with red in the low byte: 165 + 191 * 256 + 221 * 65536 =
  // 14532517, the SeaColor of the table.
  EXPECT_EQ(prefs->SeaColor(), RGBColor(165, 191, 221));
  EXPECT_EQ(prefs->WorldColor(), RGBColor(210, 180, 140));
  EXPECT_EQ(prefs->UnassignedColor(), RGBColor(253, 221, 179));
  EXPECT_EQ(prefs->GridPastleColor(), RGBColor(232, 252, 232));
  EXPECT_EQ(prefs->MaleIcon(), 0xF202);
  EXPECT_EQ(prefs->FemaleIcon(), 0xF25D);
  EXPECT_EQ(prefs->IconFont(), "Ionicons");
  EXPECT_EQ(prefs->RepNamePlural(), "Sales Reps");
  EXPECT_DOUBLE_EQ(prefs->CoastTolerance(), 0.003);
  EXPECT_TRUE(prefs->FirstTime());
  EXPECT_EQ(prefs->QueryFormTerritorySortIndex(), -1);
  EXPECT_TRUE(prefs->QueryFormRegionSortAscending());
  EXPECT_FALSE(prefs->Updating());
  EXPECT_EQ(prefs->ColorStyle().Count(), 18);
  EXPECT_TRUE(QFile::exists(folder.Styles()));

  // optionxform = str keeps the case of the keys, which ConfigParser would lower, and without
  // interpolation a percent sign stays plain text.
  const QString dump = R"PY(
import sys, configparser
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1], encoding="utf-16")
for s in p.sections():
    for k, v in p[s].items():
        print("%s|%s|%s" % (s, k, v))
)PY";
  const TPeerResult peer = RunPeerPython(dump, {folder.Ini()});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  QStringList expected;
  for (const auto& k : kSavedKeys) {
    // The memory of the test machine decides this default.
    const QString value = QString(k[1]) == "Low Resource Mode"
                              ? QString(prefs->LowResourceMode() ? "1" : "0") : QString(k[2]);
    expected << QString("%1|%2|%3").arg(k[0], k[1], value);
  }
  QStringList got = peer.fStdout.split('\n', Qt::SkipEmptyParts);
  // Sorting takes the order in the file out of the comparison, while a missing, extra or doubled
  // line still fails.
  expected.sort();
  got.sort();
  EXPECT_EQ(got, expected);  // every Save key, and none of the others
}

TEST(Preferences, SettersWriteOnlyChangedValues)
{
  TPrefsFolder folder;
  auto prefs = folder.Make();
  // With the file gone, setters given the current values must not bring it back.
  QFile::remove(folder.Ini());
  prefs->SetDPI(96);
  prefs->SetColorPalette("Metro");
  prefs->SetZoomScale(2.0);
  EXPECT_FALSE(QFile::exists(folder.Ini()));
  prefs->SetDPI(120);
  // Values below the range are raised to its lower end: 0.5 becomes 1.1 here and -3 becomes 0
  // below.
  prefs->SetZoomScale(0.5);
  prefs->SetMaxRadius(-3);
  prefs->SetTerritoryName(QString::fromUtf8("Gebiet ü"));
  prefs->SetDefaultMode(dmPan);
  prefs->SetSeaColor(0x00FFFFFF);
  prefs->SetHistogramBins(12);  // not in Save, written by its setter
  prefs->SetGridHighlightColor(1);  // changes the field only
  EXPECT_DOUBLE_EQ(prefs->ZoomScale(), 1.1);
  EXPECT_DOUBLE_EQ(prefs->MaxRadius(), 0.0);
  EXPECT_EQ(prefs->GridHighlightColor(), 1u);
  const TIniFile ini(folder.Ini());
  // The sections stand in the order of their first write. There is no Grid among them, which shows
  // that a setter adds its own key and does not store the whole Save set.
  EXPECT_EQ(ini.Sections(), QStringList({"View", "Clean-up", "Naming", "General", "Charts"}));
  EXPECT_EQ(ini.ReadInteger("View", "DPI"), 120);
  EXPECT_EQ(ini.ReadString("View", "ZoomScale"), "1.1");
  EXPECT_EQ(ini.ReadString("Clean-up", "Max Radius"), "0");
  EXPECT_EQ(ini.ReadString("Naming", "Territory"), QString::fromUtf8("Gebiet ü"));
  EXPECT_EQ(ini.ReadInteger("General", "Mode"), int(dmPan));
  EXPECT_EQ(ini.ReadInteger("View", "SeaColor"), 0xFFFFFF);
  EXPECT_EQ(ini.ReadInteger("Charts", "Histogram Bins"), 12);

  auto again = folder.Make();
  EXPECT_EQ(again->DPI(), 120);
  EXPECT_EQ(again->HistogramBins(), 12);
  EXPECT_EQ(again->DefaultMode(), dmPan);
  EXPECT_EQ(again->TerritoryName(), QString::fromUtf8("Gebiet ü"));
  EXPECT_EQ(again->GridHighlightColor(), 16050428u);  // written by neither setter nor file
}

TEST(Preferences, UpdatingBatchWritesOnce)
{
  TPrefsFolder folder;
  auto prefs = folder.Make();
  QFile::remove(folder.Ini());
  // While this is on, setters change the fields only. Switching it off stores the Save keys once,
  // with the last of the ten values.
  prefs->SetUpdating(true);
  for (int i = 0; i < 10; ++i)
    prefs->SetOptionsPage(i + 1);
  prefs->SetLastTab(7);  // not a Save key: lost when the batch ends
  EXPECT_FALSE(QFile::exists(folder.Ini()));
  prefs->SetUpdating(false);
  ASSERT_TRUE(QFile::exists(folder.Ini()));
  EXPECT_EQ(TIniFile(folder.Ini()).ReadInteger("General", "Options Page"), 10);
  EXPECT_FALSE(TIniFile(folder.Ini()).ValueExists("Layers Form", "Last Tab"));
  // Only the change from on to off writes, so a second off leaves the file missing.
  QFile::remove(folder.Ini());
  prefs->SetUpdating(false);  // already off
  EXPECT_FALSE(QFile::exists(folder.Ini()));
}

TEST(Preferences, ForeignFileValuesFixedKeysAndEnumerations)
{
  TPrefsFolder folder;
  // The file differs from what Save writes: other case in names, a hexadecimal number, decimal
  // commas and values out of range. newline="" keeps Python from changing the line ends, and
  // utf-16 puts a byte order mark in front.
  const QString script = R"PY(
import sys
text = "[general]\r\nDEFAULT COUNTRY=Canada\r\nmode=99\r\nScope=2\r\nfile format=0x2\r\n" \
       "Show Welcome=7\r\n[View]\r\nLatLongFormat=-1\r\nZoomScale=2,5\r\nDPI=abc\r\n" \
       "[Touch Align]\r\nRadius=17.5\r\n[Grid]\r\nPastleColor=255\r\n[Query Form]\r\nAction=7\r\n" \
       "Page=3\r\nID Width=40\r\n[Thematic Styles]\r\nCategory=Sales\r\nStyle=Blue\r\n" \
       "[Cities]\r\nDensity=1.234,5\r\n"
open(sys.argv[1], "w", encoding="utf-16", newline="").write(text)
)PY";
  ASSERT_EQ(RunPeerPython(script, {folder.Ini()}).fExitCode, 0);
  auto prefs = folder.Make();
  EXPECT_EQ(prefs->DefaultMode(), dmTouchAlign);  // out of range
  EXPECT_EQ(prefs->DefaultScope(), 2);            // raw byte, kept
  EXPECT_EQ(prefs->FileFormat(), 2);
  EXPECT_TRUE(prefs->ShowWelcomeAtStart());
  EXPECT_EQ(prefs->LatitudeLongitudeFormat(), llfDecimal);
  // The comma is read as the decimal sign, 2,5 as 2.5. In 1.234,5 below, the point then groups
  // thousands, giving 1234.5.
  EXPECT_DOUBLE_EQ(prefs->ZoomScale(), 2.5);
  EXPECT_EQ(prefs->DPI(), 96);
  // The file says 255, but this key is fixed: the default wins over the stored value and replaces
  // it in the file.
  EXPECT_EQ(prefs->GridPastleColor(), 15269096u);
  EXPECT_EQ(prefs->QueryAction(), qaNewTerritory);
  EXPECT_EQ(prefs->QueryFormPage(), 3);
  // The 40 in the file is not loaded, yet it has to survive there, as the last check shows.
  EXPECT_EQ(prefs->QueryFormIDWidth(), 0);
  EXPECT_DOUBLE_EQ(prefs->CityDensity(), 1234.5);

  prefs->SetRMPlural("Area Managers");
  // Section names are matched by case here, so finding the new mode under "general" shows that it
  // went into the section as the file spelled it, and not into a second one named "General".
  const QString check = R"PY(
import sys, configparser
p = configparser.ConfigParser(interpolation=None)
p.read(sys.argv[1], encoding="utf-16")
print(p["general"]["default country"], p["Touch Align"]["radius"], p["Thematic Styles"]["category"],
      p["Thematic Styles"]["style"], p["Grid"]["pastlecolor"], p["View"]["zoomscale"],
      p["Query Form"]["id width"], p["general"]["mode"], p["Naming"]["rm plural"], sep="|")
)PY";
  const TPeerResult peer = RunPeerPython(check, {folder.Ini()});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // Keys outside the Save set, such as default country and radius, keep their text, while mode 99
  // has become the default 8.
  EXPECT_EQ(peer.fStdout.trimmed(), "Canada|17.5|Sales|Blue|15269096|2.5|40|8|Area Managers");
}

TEST(Preferences, LocaleSwitchBetweenWriteAndReadChangesNothing)
{
  TPrefsFolder folder;
  // A default QLocale copies the one in force. It is put back as soon as the second instance has
  // loaded, so that later tests do not run under the switched one.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  {
    auto prefs = folder.Make();
    prefs->SetZoomScale(2.75);
    prefs->SetGravityDecay(0.125);
    prefs->SetMinimumIsland(0.0005);
    // A third has no finite binary form, so equality below holds only if enough digits are written
    // to restore the same double.
    prefs->SetCityDensity(1.0 / 3.0);
  }
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto prefs = folder.Make();
  QLocale::setDefault(saved);
  EXPECT_EQ(prefs->ZoomScale(), 2.75);
  EXPECT_EQ(prefs->GravityDecay(), 0.125);
  EXPECT_EQ(prefs->MinimumIsland(), 0.0005);
  EXPECT_EQ(prefs->CityDensity(), 1.0 / 3.0);
  EXPECT_FALSE(TIniFile(folder.Ini()).Text().contains("2,75"));
}

TEST(Preferences, TwoInstancesKeepEachOthersSingleKeyWrites)
{
  TPrefsFolder folder;
  auto main = folder.Make();
  auto dialog = folder.Make();
  main->SetLastNode(5);
  dialog->SetLastTab(2);
  TIniFile::WriteStringValue(folder.Ini(), "Touch Align", "Radius", "9");
  // Both instances still hold what they loaded before the other's writes. This write must
  // therefore touch its key in the current file and not store main's older view over it.
  main->SetDPI(144);
  const TIniFile ini(folder.Ini());
  EXPECT_EQ(ini.ReadInteger("Layers Form", "Last Node"), 5);
  EXPECT_EQ(ini.ReadInteger("Layers Form", "Last Tab"), 2);
  EXPECT_EQ(ini.ReadInteger("Touch Align", "Radius"), 9);
  EXPECT_EQ(ini.ReadInteger("View", "DPI"), 144);
}

TEST(Preferences, UnwritableFolderKeepsValuesInMemoryAndReportsOnce)
{
  QTemporaryDir dir;
  // A plain file stands where the path needs a folder, so creating anything below it fails
  // whatever rights the user has.
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  {
    TPreferences prefs(dir.filePath("file/Terivane.ini"), dir.filePath("file/ColorStyles.ini"));
    EXPECT_EQ(prefs.ColorStyle().Count(), 18);
    prefs.SetDPI(200);
    EXPECT_EQ(prefs.DPI(), 200);
    EXPECT_EQ(prompts.fBeeps, 1);
    TPreferences second(dir.filePath("file/Terivane.ini"), dir.filePath("file/ColorStyles.ini"));
  }
  // Two instances, two unwritable files: one report for the run.
  EXPECT_EQ(prompts.fRecords.size(), 1u);
  for (const auto& record : prompts.fRecords)
    EXPECT_TRUE(record.fText.contains("cannot be written"));
}

TEST(Preferences, DefaultFilesLieInTheDataFolders)
{
  TPreferences prefs;
  EXPECT_EQ(prefs.FileName(), GetIniFileName("Terivane"));
  EXPECT_TRUE(QFile::exists(GetDataFolder("Terivane") + "Terivane.ini"));
  EXPECT_TRUE(QFile::exists(GetDataFolder("Common") + "ColorStyles.ini"));
  // The flag outweighs the number: with true even 2.0 does not count as low, while with false 3.0
  // does and 8.0 does not.
  EXPECT_FALSE(TPreferences::DefaultLowResourceMode(2.0, true));
  EXPECT_TRUE(TPreferences::DefaultLowResourceMode(3.0, false));
  EXPECT_FALSE(TPreferences::DefaultLowResourceMode(8.0, false));
}

namespace {

// Turns each call into one line of text, so that a single list comparison checks the calls, their
// arguments and their order.
class TChartRecorder : public IChartPreferencesTarget {
public:
  QStringList fCalls;
  static QString Axis(TChartAxis a) { return a == caLeft ? "left" : a == caRight ? "right" : "bottom"; }
  void UsePlainCanvas() override { fCalls << "canvas"; }
  void SetTitleFont(const QString& f, TColor c) override { fCalls << "title " + f + " " + QString::number(c); }
  void SetAxisTitleFontName(TChartAxis a, const QString& f) override { fCalls << Axis(a) + " font " + f; }
  void SetAxisGridDotted(TChartAxis a) override { fCalls << Axis(a) + " dotted"; }
  void SetLegendFontName(const QString& f) override { fCalls << "legend " + f; }
  void SetSeriesMarksFontName(const QString& f) override { fCalls << "marks " + f; }
  void SetFootFont(const QString& f, TColor c) override { fCalls << "foot " + f + " " + QString::number(c); }
  void SetCanvasFontName(const QString& f) override { fCalls << "canvas font " + f; }
  void SetAxisTitleBold(TChartAxis a, bool b) override { fCalls << Axis(a) + (b ? " bold" : " plain"); }
  void HideBackWallPen() override { fCalls << "back wall"; }
};

}  // namespace

TEST(Preferences, ChartPreferences)
{
  TPrefsFolder folder;
  auto prefs = folder.Make();
  // Neither value is the default, so a chart fed with defaults would fail the comparison.
  prefs->SetChartFont("Liberation Sans");
  prefs->SetChartBoldAxisLabels(false);
  TChartRecorder chart;
  prefs->SetChartPreferences(chart);
  // 8421504 is 0x808080, the default grey of the title. The right axis gets a font but no dotted
  // grid, and the bold settings follow in the order left, right, bottom, unlike the fonts.
  EXPECT_EQ(chart.fCalls,
            QStringList({"canvas", "title Liberation Sans 8421504", "left font Liberation Sans", "left dotted",
                         "bottom font Liberation Sans", "bottom dotted", "right font Liberation Sans",
                         "legend Liberation Sans", "marks Liberation Sans", "foot Liberation Sans 0",
                         "canvas font Liberation Sans", "left plain", "right plain", "bottom plain",
                         "back wall"}));
}
