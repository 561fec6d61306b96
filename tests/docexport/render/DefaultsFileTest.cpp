/*
 * Checks how THighResExport keeps its settings in a JSON defaults file and takes them back when a
 * new object is created. Tests put the file into a known state, through SaveDefaults or by writing
 * raw text, and then call Create and look at the object it returns. Broken or unsuitable members
 * must fall back one at a time, and an unchanged file must stay untouched. The last parts cover
 * text density, copying between objects, and the prompt shown when the file cannot be written.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "PageFixture.h"
#include "support/Prompts.h"
#include "TestSupport.h"
#include <QDir>
#include <QFileInfo>

namespace {

// The expected order in the file, compared as a list, so a key that is added, renamed or moved has
// to change here too.
const QStringList kKeys = {"Font Size", "Font Name", "Font Color", "Resolution", "Top Margin", "Left Margin",
                           "Right Margin", "Bottom Margin", "Title Size", "Show Zip Code Boundaries",
                           "Paper Orientation", "Custom Height Inches", "Custom Width Inches",
                           "Custom Height Pixels", "Custom Width Pixels", "Open After Save", "Export File Type",
                           "Paper Size", "City Magnification"};

class DefaultsFile : public PageFixture {
protected:
  std::unique_ptr<TTerritoryMapView> fView;
  void SetUp() override
  {
    PageFixture::SetUp();
    fView = MakeView<TTerritoryMapView>();
  }
  // The export gets a bare pointer to the fixture's view, so it must not outlive the fixture.
  std::unique_ptr<THighResExport> Create() { return std::make_unique<THighResExport>(fView.get(), GridBox()); }
  // A failed ASSERT leaves only this helper, not the test that called it. The file is closed when
  // f goes out of scope, so the text is complete before the next Create.
  static void WriteDefaults(const QByteArray& text)
  {
    QFile f(THighResExport::DefaultsFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // A missing or unreadable file gives an empty array, the same as an empty file.
  static QByteArray ReadDefaults()
  {
    QFile f(THighResExport::DefaultsFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(DefaultsFile, TheFirstCreationWritesTheNineteenKeysInOrder)
{
  {
    auto hiRes = Create();
    hiRes->SetFontColor(RGBColor(1, 2, 3));
    hiRes->SetPaperSize(psA3);
    hiRes->SetOrientation(poAuto);
    hiRes->Magnification().SetCities(0.75);
    hiRes->SaveDefaults();
  }
  // QJsonObject sorts its keys, so it cannot show the order in the file. Python keeps that order
  // and returns the keys as an array. The utf-8-sig codec drops the byte order mark, which is
  // checked separately below.
  const QString script = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8-sig') as f:
    text = f.read()
d = json.loads(text)
print(json.dumps({"keys": list(d.keys()), "values": d, "indented": text.startswith('{\n')}))
)";
  const TPeerResult r = RunPeerPython(script, {THighResExport::DefaultsFileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  QStringList keys;
  for (const QJsonValue& k : out["keys"].toArray())
    keys << k.toString();
  EXPECT_EQ(keys, kKeys);
  EXPECT_TRUE(out["indented"].toBool());
  const QJsonObject v = out["values"].toObject();
  // Red is the lowest byte: 1 + 512 + 196608 = 197121.
  EXPECT_EQ(v["Font Color"].toInt(), 1 + 256 * 2 + 65536 * 3);
  EXPECT_EQ(v["Paper Size"].toString(), "psA3");
  EXPECT_EQ(v["Paper Orientation"].toString(), "poAuto");
  EXPECT_EQ(v["Export File Type"].toString(), "etPDF");
  EXPECT_EQ(v["Resolution"].toInt(), 300);
  EXPECT_EQ(v["City Magnification"].toDouble(), 0.75);
  EXPECT_TRUE(ReadDefaults().startsWith("\xEF\xBB\xBF"));

  // A second object must start from what the first one saved. Cities is the only magnification
  // among the keys, so Countries still has its own default.
  auto again = Create();
  EXPECT_EQ(again->FontColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(again->PaperSize(), psA3);
  EXPECT_EQ(again->Orientation(), poAuto);
  EXPECT_EQ(again->Magnification().Cities(), 0.75);
  EXPECT_EQ(again->Magnification().Countries(), 0.5);
}

// Each case writes one text and checks the settings of an object created from it. Members are
// judged singly: one that is missing, of the wrong kind or out of range falls back, and its
// neighbours are still read.
TEST_F(DefaultsFile, MembersAreReadOneByOne)
{
  struct TCase {
    const char* fName;
    QByteArray fJson;
    std::function<void(const THighResExport&)> fCheck;
  };
  // The font name tells two kinds of fallback apart. An object without the key gives an empty
  // name, while text that is not a JSON object leaves "Arial" in place.
  const TCase cases[] = {
      {"missing keys", "{}",
       [](const THighResExport& h) {
         EXPECT_EQ(h.FontName(), "");
         EXPECT_FALSE(h.OpenAfterSave());
         EXPECT_FALSE(h.ShowZipBoundaries());
         EXPECT_EQ(h.Margins().fLeft, 0.5);
         EXPECT_EQ(h.Resolution(), 300);
         EXPECT_EQ(h.PaperSize(), psLetter); // from the geography (miles)
       }},
      {"unknown names", R"({"Paper Size": "psB5", "Paper Orientation": "sideways", "Export File Type": "etSVG"})",
       [](const THighResExport& h) {
         EXPECT_EQ(h.PaperSize(), psLetter);
         EXPECT_EQ(h.Orientation(), poLandscape);
         EXPECT_EQ(h.ExportFileType(), etPDF);
       }},
      {"empty names", R"({"Paper Size": "", "Paper Orientation": "", "Export File Type": "etPNG"})",
       [](const THighResExport& h) {
         EXPECT_EQ(h.PaperSize(), psLetter);
         EXPECT_EQ(h.ExportFileType(), etPNG);
       }},
      {"wrong kinds",
       R"({"Font Size": "big", "Font Name": 12, "Left Margin": true, "Open After Save": 1, "Resolution": "600",
           "Custom Width Pixels": [1], "Paper Size": 3, "Top Margin": 0.75})",
       [](const THighResExport& h) {
         EXPECT_EQ(h.FontSize(), 14);
         EXPECT_EQ(h.FontName(), "");
         EXPECT_EQ(h.Margins().fLeft, 0.5);
         EXPECT_FALSE(h.OpenAfterSave());
         EXPECT_EQ(h.Resolution(), 300);
         EXPECT_EQ(h.CustomWidthPixels(), 816);
         EXPECT_EQ(h.PaperSize(), psLetter);
         EXPECT_EQ(h.Margins().fTop, 0.75); // the rest is still read
       }},
      {"numbers that do not fit", R"({"Resolution": 3.5, "Custom Height Pixels": 1e20, "Font Color": 5e9})",
       [](const THighResExport& h) {
         // 3.5 is not a whole number, 1e20 is too large for an int, and 5e9 is above 4294967295,
         // the largest 32-bit colour value.
         EXPECT_EQ(h.Resolution(), 300);
         EXPECT_EQ(h.CustomHeightPixels(), 1056);
         EXPECT_EQ(h.FontColor(), 0u);
       }},
      {"raw values", R"({"Resolution": 50, "Custom Width Pixels": 20, "Custom Height Inches": 0.2, "Font Name": "Liberation Sans"})",
       [](const THighResExport& h) {
         // Small positive values are taken as they stand, with no lower limit applied on reading;
         // the next two cases show that zero and negative resolutions fall back to 300.
         EXPECT_EQ(h.Resolution(), 50);
         EXPECT_EQ(h.CustomWidthPixels(), 20);
         EXPECT_EQ(h.CustomHeightInches(), 0.2);
         EXPECT_EQ(h.FontName(), "Liberation Sans");
       }},
      {"no resolution", R"({"Resolution": 0})", [](const THighResExport& h) { EXPECT_EQ(h.Resolution(), 300); }},
      {"negative resolution", R"({"Resolution": -96})",
       [](const THighResExport& h) { EXPECT_EQ(h.Resolution(), 300); }},
      {"not an object", "[1, 2]", [](const THighResExport& h) { EXPECT_EQ(h.FontName(), "Arial"); }},
      {"not JSON", "{\"Font Name\": ", [](const THighResExport& h) { EXPECT_EQ(h.FontName(), "Arial"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // The file is given the same byte order mark that saving writes, so the reader has to cope
    // with it in every case.
    WriteDefaults(QByteArray("\xEF\xBB\xBF") + c.fJson);
    // The temporary object lives until the end of the whole statement, so the reference stays
    // valid throughout the check.
    c.fCheck(*Create());
  }
}

TEST_F(DefaultsFile, AnUnchangedFileIsNotRewritten)
{
  Create();
  const QString name = THighResExport::DefaultsFileName();
  // Setting the time back an hour makes a rewrite visible even when it follows within the same
  // tick of the file clock.
  const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
  {
    QFile f(name);
    // ReadWrite leaves the content alone, where WriteOnly would empty the file. setFileTime needs
    // the file to be open.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  const QByteArray before = ReadDefaults();
  Create();
  EXPECT_EQ(QFileInfo(name).lastModified(), old);
  // The opposite case: a changed resolution must reach the file, seen in both its time and its
  // content.
  auto hiRes = Create();
  hiRes->SetResolution(600);
  hiRes->SaveDefaults();
  EXPECT_NE(QFileInfo(name).lastModified(), old);
  EXPECT_NE(ReadDefaults(), before);
}

TEST_F(DefaultsFile, TextDensityAndCopies)
{
  auto hiRes = Create();
  hiRes->Magnification().SetPeople(0.9);
  // Switching to custom keeps the 0.9 set by hand, while switching to normal replaces it with 0.5.
  hiRes->SetTextDensity(TTextDensity::tdCustom);
  EXPECT_EQ(hiRes->Magnification().People(), 0.9);
  hiRes->SetTextDensity(TTextDensity::tdNormal);
  EXPECT_EQ(hiRes->Magnification().People(), 0.5);
  hiRes->SetTextDensity(TTextDensity::tdMinimum);
  EXPECT_EQ(hiRes->Magnification().Centers(), 1);
  // Under the minimum density a value of 3 does not take hold; the label magnification reads back
  // as 1.
  hiRes->Magnification().SetLabels(3);
  EXPECT_EQ(hiRes->Magnification().Labels(), 1);
  hiRes->SetResolution(200);
  hiRes->SetTitle("T");

  auto copy = THighResExport::Copy(*hiRes);
  EXPECT_EQ(copy->Resolution(), 200);
  EXPECT_EQ(copy->Title(), "T");
  EXPECT_EQ(copy->Magnification().Centers(), 1);
  // Copy and Duplicate treat a reduced source differently. A new copy takes over its 96, but
  // Duplicate into an existing object leaves that object's 200.
  copy->SetReducedResolutionPreview(true);
  copy->SetResolution(96);
  auto reduced = THighResExport::Copy(*copy);
  EXPECT_EQ(reduced->Resolution(), 96);
  hiRes->Duplicate(*copy);
  EXPECT_EQ(hiRes->Resolution(), 200) << "a reduced copy leaves the receiver's resolution";
}

} // namespace

namespace {

TEST_F(DefaultsFile, AWriteFailureIsReportedOncePerProcess)
{
  const QString name = THighResExport::DefaultsFileName();
  // Opening a path for writing fails when a folder has that name, which forces the error without
  // touching permissions.
  ASSERT_TRUE(QDir().mkpath(name)); // a folder where the file should be
  TScriptedPrompts prompts;
  {
    // Prompts go to the scripted object while the scope lasts. Two separate exports fail inside
    // it, yet one record is expected, so the report must be remembered outside the single object.
    TPromptsScope scope(&prompts);
    Create();
    Create();
  }
  // The folder is removed before the assertions, because a fatal failure would return early and
  // leave it in the way of later tests.
  QDir(name).removeRecursively();
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(name)) << prompts.fRecords[0].fText.toStdString();
}

} // namespace
