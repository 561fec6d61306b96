/*
 * Exercises the table colour styles and the ini file that holds them: a style derived from one
 * colour, the default list, fallbacks for missing sections and keys, and saving. A TColorStyleList
 * is loaded from a TIniFile; deleting and exchanging styles stays in memory until Save, while a
 * setter or a new current index writes its own key at once. The style's index names its section,
 * so a setter called after styles have moved writes to the new place.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/ColorStyle.h"
#include "support/IniFile.h"

TEST(ColorStyle, MadeFromOneColour)
{
  const TColorStyle dark(RGBColor(0, 0, 139));
  EXPECT_EQ(dark.TableHeaderColor(), RGBColor(0, 0, 139));
  EXPECT_EQ(dark.TableHeaderFontColor(), clWhite);
  // Half of blue 139 is 69.5, which rounds to 70.
  EXPECT_EQ(dark.TableLineColor(), DarkenColor(RGBColor(0, 0, 139), 0.5));
  // Moves each channel three quarters of the way to white: red 0 becomes 191 and blue 139 becomes
  // 226.
  EXPECT_EQ(dark.TableListColor(), LightenColor(RGBColor(0, 0, 139), 0.75));
  EXPECT_EQ(dark.TableHighlightColor(), LightenColor(RGBColor(0, 0, 139), 0.9));
  EXPECT_EQ(dark.TitleFontColor(), clBlack);
  // 8421504 is 0x808080, a grey with each channel at 128.
  EXPECT_EQ(dark.TitleLineColor(), 8421504u);
  EXPECT_EQ(dark.FontName(), "Calibri");
  EXPECT_EQ(dark.FontSize(), 10);
  EXPECT_EQ(dark.Name(), "");
  // A light header colour turns the header text from white to black.
  EXPECT_EQ(TColorStyle(RGBColor(255, 255, 200)).TableHeaderFontColor(), clBlack);
}

TEST(ColorStyle, MissingFileGivesEighteenDefaultsThatPythonReads)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("ColorStyles.ini");
  TIniFile ini(path);
  TColorStyleList list(ini);
  ASSERT_EQ(list.Count(), 18);
  EXPECT_FALSE(QFile::exists(path));  // building writes nothing
  EXPECT_EQ(list.CurrentStyle(), 0);
  EXPECT_EQ(list.Current().Name(), "Velnar Orange");
  const TColorStyle& first = list[0];
  EXPECT_EQ(first.TableHeaderColor(), RGBColor(255, 102, 0));
  EXPECT_EQ(first.TableListColor(), LightenColor(RGBColor(128, 128, 128), 0.7));
  EXPECT_EQ(first.TableHighlightColor(), LightenColor(RGBColor(255, 102, 0), 0.8));
  EXPECT_EQ(first.TableLineColor(), clBlack);
  EXPECT_EQ(first.TitleLineColor(), 8421504u);
  EXPECT_EQ(list[1].Name(), "Orange");
  // Red sits in the low byte: 36095 is 0x008CFF, that is red 255, green 140 and blue 0.
  EXPECT_EQ(list[1].TableHeaderColor(), 36095u);
  EXPECT_EQ(list[4].TableHeaderColor(), 755384u);
  EXPECT_EQ(list[17].Name(), "Gray");
  EXPECT_EQ(list[17].TableHeaderColor(), 11119017u);
  for (int i = 0; i < list.Count(); ++i)
    EXPECT_EQ(list[i].Index(), i);

  list.Save();
  // A second reader shows that the file is ordinary UTF-16 ini text and not merely something
  // TIniFile understands. configparser turns key names into lower case, hence the spelling of the
  // list, and keeps the order in which they were written.
  const QString check = R"PY(
import sys, configparser
p = configparser.ConfigParser(interpolation=None)
p.read(sys.argv[1], encoding="utf-16")
keys = ["name", "fontname", "tablelinecolor", "fontsize", "tableheadercolor", "tableheaderfontcolor",
        "tablelistcolor", "tablehighlightcolor", "titlefontcolor", "titlelinecolor"]
n = int(p["ColorStyles"]["count"])
for i in range(n):
    s = p["ColorStyle%d" % i]
    assert list(s.keys()) == keys, list(s.keys())
    for k in keys[2:]:
        int(s[k])
print(n, p["ColorStyles"]["current"], p["ColorStyle0"]["name"], p["ColorStyle1"]["tableheadercolor"],
      p["ColorStyle17"]["name"], sep="|")
)PY";
  const TPeerResult peer = RunPeerPython(check, {path});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(), "18|0|Velnar Orange|36095|Gray");

  // Read back: the same styles.
  TColorStyleList again{TIniFile(path)};
  ASSERT_EQ(again.Count(), 18);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(again[i].Name(), list[i].Name());
    EXPECT_EQ(again[i].TableListColor(), list[i].TableListColor());
    EXPECT_EQ(again[i].TitleLineColor(), list[i].TitleLineColor());
    EXPECT_EQ(again[i].FontSize(), 10);
  }
}

TEST(ColorStyle, MissingSectionsAndUnknownFontsTakeDefaults)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("ColorStyles.ini");
  TIniFile ini(path);
  // Section 0 lacks most keys, section 1 is missing, section 2 is spelt in lower case and section
  // 5 lies beyond the count of 3. The missing one still has to give a style, made of defaults.
  ini.SetText("[ColorStyles]\nCount=3\nCurrent=2\n[ColorStyle0]\nName=Mine\nFontName=No Such Font 123\n"
              "FontSize=14\nTableHeaderColor=255\n[colorstyle2]\nname=Third\n"
              "[ColorStyle5]\nName=Left over\n");
  TColorStyleList list(ini);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Current().Name(), "Third");
  // Only the unknown font is replaced; the size and header colour from the same section are kept.
  EXPECT_EQ(list[0].FontName(), "Calibri");
  EXPECT_EQ(list[0].FontSize(), 14);
  EXPECT_EQ(list[0].TableHeaderColor(), 255u);
  const TColorStyle& second = list[1];
  EXPECT_EQ(second.Name(), "New Color Style");
  EXPECT_EQ(second.FontName(), "Calibri");
  // A style with no section gets size 12, whereas one made from a colour has 10.
  EXPECT_EQ(second.FontSize(), 12);
  EXPECT_EQ(second.TableLineColor(), clBlack);
  EXPECT_EQ(second.TableHeaderColor(), 36095u);
  EXPECT_EQ(second.TableHeaderFontColor(), clWhite);
  // This is 36095 lightened by 0.2: green goes from 140 to 140 + 0.2 * 115 = 163, blue from 0 to
  // 51.
  EXPECT_EQ(second.TableListColor(), RGBColor(255, 163, 51));
  EXPECT_EQ(second.TableHighlightColor(), 11788021u);
  EXPECT_EQ(second.TitleFontColor(), 8421504u);
  EXPECT_EQ(second.TitleLineColor(), RGBColor(64, 64, 64));
  const QStringList families = QFontDatabase::families();
  // A machine may offer no font families, and then there is no known name to try.
  if (!families.isEmpty()) {
    TIniFile other(dir.filePath("x.ini"));
    other.WriteString("ColorStyle0", "FontName", families.first());
    EXPECT_EQ(TColorStyle::Read(other, 0)->FontName(), families.first());
  }

  // The braces matter: with QString() this line would declare a function.
  TIniFile negative(QString{});
  // A negative count is read as an empty list, and Current then throws because there is no style
  // to return.
  negative.SetText("[ColorStyles]\nCount=-1\n");
  TColorStyleList empty(negative);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_THROW(empty.Current(), std::out_of_range);
}

TEST(ColorStyle, SettersWriteTheirKeyToTheStyleSection)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("ColorStyles.ini");
  // Braces again, since parentheses would make this a function declaration with a parameter named
  // path.
  TColorStyleList list{TIniFile(path)};
  // Puts the eighteen sections on disk first, so that the checks below can tell single keys from a
  // full save.
  list.Save();
  TIniFile::WriteStringValue(path, "Other", "Kept", "yes");

  list.Delete(0);
  EXPECT_EQ(list.Count(), 17);
  EXPECT_EQ(list[0].Name(), "Orange");
  EXPECT_EQ(list[0].Index(), 0);
  EXPECT_EQ(list[1].Index(), 1);
  list[0].SetName("Renamed");
  list[1].SetFontSize(22);
  list[1].SetTableLineColor(0x123456);
  // The exchanged styles trade indexes. "Renamed" was written to ColorStyle0 before this line and
  // stays there in the file, while its title colour, set afterwards, goes to ColorStyle2.
  list.Exchange(0, 2);
  EXPECT_EQ(list[2].Name(), "Renamed");
  list[2].SetTitleFontColor(77);

  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("ColorStyle0", "Name"), "Renamed");
  EXPECT_EQ(ini.ReadInteger("ColorStyle1", "FontSize"), 22);
  EXPECT_EQ(ini.ReadInteger("ColorStyle1", "TableLineColor"), 0x123456);
  EXPECT_EQ(ini.ReadInteger("ColorStyle2", "TitleFontColor"), 77);
  EXPECT_EQ(ini.ReadString("Other", "Kept"), "yes");
  EXPECT_EQ(ini.ReadInteger("ColorStyles", "Count"), 18);  // memory changes only until Save

  // An equal value writes nothing, a new current index is written at once.
  QFile::remove(path);
  list.SetCurrentStyle(0);
  list[0].SetFontSize(list[0].FontSize());
  EXPECT_FALSE(QFile::exists(path));
  list.SetCurrentStyle(3);
  EXPECT_EQ(TIniFile(path).ReadInteger("ColorStyles", "Current"), 3);
  // Just the changed key is written, so the new file has a single section.
  EXPECT_EQ(TIniFile(path).Sections(), QStringList({"ColorStyles"}));

  // Seventeen styles are left, so 16 is the last valid index.
  EXPECT_THROW(list.Style(17), std::out_of_range);
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  // The replaced style is handed back to the caller, who then owns it. It is "Red" because the
  // exchange brought the style from place 2 to place 0.
  auto old = list.SetStyle(0, std::make_unique<TColorStyle>(clWhite));
  EXPECT_EQ(old->Name(), "Red");
}

TEST(ColorStyle, SaveIntoAnUnwritablePlaceRaises)
{
  QTemporaryDir dir;
  // A plain file stands where the path needs a folder, so the write fails whatever rights the test
  // runs with.
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TColorStyleList list{TIniFile(dir.filePath("file/ColorStyles.ini"))};
  EXPECT_THROW(list.Save(), EIniWriteError);
  list[0].SetName("still in memory");  // errors of setters are ignored
  EXPECT_EQ(list[0].Name(), "still in memory");
}
