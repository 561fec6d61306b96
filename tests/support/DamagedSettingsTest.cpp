// Settings and side files that cannot be read: reported once with their name
// and the reason, read as their defaults, and left as they are by the writes
// the program makes on its own until a setting is saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <QCoreApplication>
#include <functional>
#include <limits>
#include <vector>

#include "support/ColorStyle.h"
#include "support/FormSize.h"
#include "support/IniFile.h"
#include "support/JsonSettings.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/TextDecode.h"
#include "tests/common/DamagedFileTestSupport.h"

namespace {

// WriteOnly truncates, so a second call replaces the content. A failed ASSERT leaves only this
// helper, and the calling test goes on with the failure recorded.
void Write(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A missing file and an empty one both give empty bytes, so comparing with known content also
// fails when the file has vanished.
QByteArray Read(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DamagedSettings, IniFilesThatAreNoTextReadEmptyAndAreReportedOnce)
{
  // Cut UTF-16 and a NUL count as damage. Accented 8-bit letters, tabs, a form feed and a closing
  // 0x1A do not, and the key in such a file must still read as 1.
  struct TCase {
    const char* fName;
    QByteArray fBytes;
    bool fDamaged;
  };
  // Chopping one byte leaves half of a two-byte unit, and mid(2) drops the byte-order mark. The
  // NUL case passes its length, 5 + 5 + 1 + 2 = 13, because the text would otherwise end at the
  // NUL.
  const TCase cases[] = {
      {"binary data", BinaryGarbage(), true},
      {"UTF-16 cut in the middle of a character", Utf16IniBytes("[A]\r\nKey=1\r\n").chopped(1), true},
      {"UTF-16 without its byte-order mark, cut", Utf16IniBytes("[A]\r\nKey=1\r\n").mid(2).chopped(1), true},
      {"a NUL inside UTF-8 text", QByteArray("[A]\r\nKey=1\x00\r\n", 13), true},
      {"8-bit text with accents", QByteArray("[A]\r\nKey=1\r\nName=caf\xE9\r\n"), false},
      {"tabs, a page break and a DOS end mark", QByteArray("[A]\r\n\tKey=1\r\n\f\r\n\x1A"), false},
      {"UTF-16 text", Utf16IniBytes("[A]\r\nKey=1\r\n"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    QTemporaryDir dir;
    const QString path = dir.filePath("Settings.ini");
    Write(path, c.fBytes);
    // The prompts have to be in place before the first load, since loading is what reports the
    // damage.
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    const TIniFile first(path);
    const TIniFile second(path);
    EXPECT_EQ(first.Damage().isEmpty(), !c.fDamaged) << first.Damage().toStdString();
    // 7 is the default passed in: a damaged file answers as if the key were absent.
    EXPECT_EQ(first.ReadInteger("A", "Key", 7), c.fDamaged ? 7 : 1);
    EXPECT_EQ(ErrorsNaming(prompts, path), c.fDamaged ? 1 : 0) << "the second load reports nothing";
    EXPECT_EQ(IsDamagedFile(path), c.fDamaged);
    if (!c.fDamaged)
      continue;
    EXPECT_TRUE(prompts.fRecords[0].fText.contains(first.Damage())) << prompts.fRecords[0].fText.toStdString();
    // The program's own writes leave it; the first setting saved writes it anew.
    EXPECT_FALSE(TIniFile::AutoWriteStringValue(path, "A", "Auto", "1"));
    EXPECT_EQ(Read(path), c.fBytes);
    TIniFile::WriteStringValue(path, "A", "Saved", "2");
    EXPECT_FALSE(IsDamagedFile(path));
    const TIniFile written(path);
    EXPECT_TRUE(written.Damage().isEmpty());
    // Neither the old content nor the refused "Auto" reaches the new file.
    EXPECT_EQ(written.Sections(), QStringList{"A"});
    EXPECT_EQ(written.Keys("A"), QStringList{"Saved"});
    // The same call that was refused above succeeds now that the file is no longer marked as
    // damaged.
    EXPECT_TRUE(TIniFile::AutoWriteStringValue(path, "A", "Auto", "1"));
    EXPECT_EQ(ErrorsNaming(prompts, path), 1);
  }
}

TEST(DamagedSettings, AFileIsReportedAgainOnlyOnceItChanged)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Side.txt");
  Write(path, BinaryGarbage());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  QString text;
  EXPECT_FALSE(ReadInstalledText(path, text));
  EXPECT_FALSE(ReadInstalledText(path, text));
  ASSERT_EQ(ErrorsNaming(prompts, path), 1);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("binary data")) << prompts.fRecords[0].fText.toStdString();
  // Doubling the bytes changes the file, which makes the next failed read a new event to report.
  Write(path, BinaryGarbage() + BinaryGarbage());
  EXPECT_FALSE(ReadInstalledText(path, text));
  EXPECT_EQ(ErrorsNaming(prompts, path), 2);
  // Mended, it reads, and is no longer held damaged.
  Write(path, "Ann\nBob\n");
  EXPECT_TRUE(ReadInstalledText(path, text));
  EXPECT_EQ(text, "Ann\nBob\n");
  EXPECT_FALSE(IsDamagedFile(path));
  // A missing file fails to read too, but absence is not damage and nothing is reported.
  EXPECT_FALSE(ReadInstalledText(dir.filePath("missing.txt"), text));
  EXPECT_EQ(ErrorsNaming(prompts, dir.filePath("missing.txt")), 0);

  // A report made off the GUI thread is shown on it.
  const QString other = dir.filePath("Other.txt");
  Write(other, BinaryGarbage());
  QThread* thread = QThread::create([&] { ReportDamagedFile(other, QStringLiteral("why")); });
  thread->start();
  // The thread must have finished before it is deleted, and before the next line can tell that its
  // report is still waiting.
  thread->wait();
  delete thread;
  // The worker is done, yet nothing has been shown: the prompt waits for the GUI thread and
  // appears once processEvents runs.
  EXPECT_EQ(ErrorsNaming(prompts, other), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(ErrorsNaming(prompts, other), 1);
}

TEST(DamagedSettings, JsonSettingsFilesAndWholeNumbers)
{
  QTemporaryDir dir;
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  TJsonDocument doc;
  EXPECT_FALSE(ReadJsonSettingsObject(dir.filePath("missing.json"), doc));
  EXPECT_TRUE(prompts.fRecords.empty());
  int n = 0;
  // Garbage, JSON that breaks off, an array in place of an object, and an empty file are refused
  // alike. Each gets a file of its own, because reports are counted per path, and is read twice to
  // show a single report.
  for (const QByteArray& bytes : {BinaryGarbage(), QByteArray("{\"A\": "), QByteArray("[1, 2]"), QByteArray("")}) {
    const QString path = dir.filePath(QStringLiteral("s%1.json").arg(++n));
    Write(path, bytes);
    EXPECT_FALSE(ReadJsonSettingsObject(path, doc));
    EXPECT_FALSE(ReadJsonSettingsObject(path, doc));
    EXPECT_EQ(ErrorsNaming(prompts, path), 1) << bytes.toStdString();
  }
  const QString good = dir.filePath("good.json");
  Write(good, "{\"A\": 3}");
  ASSERT_TRUE(ReadJsonSettingsObject(good, doc));

  // The value starts at -1, outside the allowed 0 to 100, so -1 afterwards marks an entry that was
  // refused. 2.0 passes as a whole number, while 2.5 and the quoted "5" do not. 4294967296 is
  // 2^32: cut to 32 bits it would become 0 and wrongly fit the range.
  struct TWhole {
    const char* fText;
    std::int32_t fRead;  // -1: left as it was
  };
  const TWhole wholes[] = {{"5", 5},        {"0", 0},         {"100", 100},    {"101", -1},      {"-1", -1},
                           {"2.5", -1},     {"2.0", 2},       {"1e20", -1},    {"-1e20", -1},    {"\"5\"", -1},
                           {"true", -1},    {"null", -1},     {"[5]", -1},     {"4294967296", -1},
                           {"18446744073709551615", -1}};
  for (const TWhole& w : wholes) {
    SCOPED_TRACE(w.fText);
    const TJsonDocument d = JsonParse(QByteArray("{\"N\": ") + w.fText + "}");
    std::int32_t value = -1;
    JsonReadSettingInteger(d, value, "N", 0, 100);
    EXPECT_EQ(value, w.fRead);
  }
}

TEST(DamagedSettings, PreferencesOfADamagedFileTakeTheDefaultsAndLeaveItUntilASettingIsSaved)
{
  QTemporaryDir dir;
  const QString ini = dir.filePath("Terivane.ini");
  const QString styles = dir.filePath("ColorStyles.ini");
  // The text holds First Run=0 and Mode=3, but the missing last byte makes the whole file damaged,
  // so neither may be used: the checks expect a first run and the default mode.
  const QByteArray damaged = Utf16IniBytes("[General]\r\nFirst Run=0\r\nMode=3\r\n").chopped(1);
  Write(ini, damaged);
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  {
    TPreferences prefs(ini, styles);
    EXPECT_TRUE(prefs.FirstTime());
    EXPECT_EQ(prefs.DefaultMode(), dmTouchAlign);
    EXPECT_EQ(ErrorsNaming(prompts, ini), 1);
    EXPECT_EQ(Read(ini), damaged) << "not written at start-up";
    // A second object on the same file starts with the defaults as well, without another prompt.
    TPreferences again(ini, styles);
    EXPECT_EQ(ErrorsNaming(prompts, ini), 1);
    EXPECT_EQ(Read(ini), damaged);
    // The user saves a setting: the file is written anew.
    prefs.SetDefaultMode(dmPan);
  }
  // Both earlier objects are gone by now, so dmPan can only come from the file.
  TPreferences mended(ini, styles);
  EXPECT_EQ(mended.DefaultMode(), dmPan);
  // First Run=0 from the damaged content was not carried into the new file.
  EXPECT_TRUE(mended.FirstTime());
  EXPECT_EQ(ErrorsNaming(prompts, ini), 1);
}

TEST(DamagedSettings, DamagedTableStylesGiveTheDefaultStylesAndAreKept)
{
  // The first three cases are readable ini text with values that do not fit together or are too
  // large. They are treated like binary data: the complete default list is used, one error is
  // shown and the file stays as it is.
  struct TCase {
    const char* fName;
    QByteArray fBytes;
  };
  const TCase cases[] = {
      {"too many styles", Utf16IniBytes("[ColorStyles]\r\nCount=2000000000\r\n")},
      {"a current style outside the list", Utf16IniBytes("[ColorStyles]\r\nCount=1\r\nCurrent=3\r\n[ColorStyle0]\r\nName=A\r\n")},
      {"a negative current style", Utf16IniBytes("[ColorStyles]\r\nCount=0\r\nCurrent=-1\r\n")},
      {"binary data", BinaryGarbage()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    QTemporaryDir dir;
    const QString styles = dir.filePath("ColorStyles.ini");
    Write(styles, c.fBytes);
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TPreferences prefs(dir.filePath("Terivane.ini"), styles);
    EXPECT_EQ(prefs.ColorStyle().Count(), 18);
    EXPECT_EQ(prefs.ColorStyle().Current().Name(), "Velnar Orange");
    EXPECT_EQ(ErrorsNaming(prompts, styles), 1);
    EXPECT_EQ(Read(styles), c.fBytes);
  }
  // A style list that fits raises nothing, a negative count included.
  TIniFile negative(QString{});
  // Current=9 does no harm beside a negative count, whereas Current=3 with a count of 1 is
  // reported above.
  negative.SetText("[ColorStyles]\nCount=-1\nCurrent=9\n");
  EXPECT_NO_THROW(TColorStyleList{negative});
}

TEST(DamagedSettings, WindowPlacementsAreNotSavedOverADamagedFile)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("FormSize.ini");
  Write(path, BinaryGarbage());
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const QRect designed(10, 10, 400, 300);
  // With nothing to restore, the designed size comes back.
  EXPECT_EQ(RestoreFormPlacement("Main", designed, false, path).fBounds.size(), designed.size());
  // Placement saves count as the program's own writes, so neither call may replace the damaged
  // bytes.
  SaveFormPlacement("Main", QRect(0, 0, 640, 480), false, path);
  SaveFormSize("Other", QRect(0, 0, 320, 240), path);
  EXPECT_EQ(Read(path), BinaryGarbage());
  EXPECT_EQ(ErrorsNaming(prompts, path), 1);
}

TEST(DamagedSettings, TextDamageNamesTheLineOfTheFirstControlCharacter)
{
  // Tab, line feed, carriage return, form feed, vertical tab and 0x1A are the control characters
  // that text may hold.
  EXPECT_TRUE(TextDamage("a\tb\r\nc\fd\v\x1A").isEmpty());
  EXPECT_TRUE(TextDamage(QString::fromUtf8("caf\u00e9\n\u20ac")).isEmpty());
  const QString damage = TextDamage(QString("one\ntwo\nthr") + QChar(0) + "ee");
  EXPECT_TRUE(damage.startsWith("Line 3 holds the control character 0x00")) << damage.toStdString();
  EXPECT_TRUE(TextDamage(QString("x") + QChar(0x1B)).contains("0x1b"));
}

namespace {

// What may stand in a settings file's place that is no file of the program's.
struct TPlace {
  const char* fName;
  std::function<void(const QString&)> fMake;
  // A part of the wording that the prompt has to contain for this place.
  const char* fReason;
};

// Each maker builds its obstacle at the given path, where nothing may exist yet. The link loop is
// a link to itself, and the device is reached through a link to /dev/zero, which ties these cases
// to Unix-like systems.
std::vector<TPlace> DamagedPlaces()
{
  return {
      {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + "/inside")); }, "folder"},
      {"a link loop", [](const QString& p) { ASSERT_TRUE(QFile::link(p, p)); }, "link loop"},
      {"a link to nothing", [](const QString& p) { ASSERT_TRUE(QFile::link(p + ".gone", p)); }, "cannot be reached"},
      {"a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, "device"},
      {"an oversized file",
       [](const QString& p) {
         // One byte over the bound is enough, and resize sets the length without any content being
         // prepared.
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(kSettingsFileBound + 1));
       },
       "at most"},
  };
}

}  // namespace

// A folder, a link loop, a device or an oversized file in a settings file's
// place: reported once, left as it is, the defaults used; the program's own
// writes leave it, and a setting saved keeps it beside the new file.
TEST(DamagedSettings, WhatStandsInASettingsFilesPlaceIsKeptAsItIs)
{
  // Gives ini and JSON files the same shape, so that one loop body tries both kinds in each of the
  // five places, ten runs in all.
  struct TKind {
    const char* fName;
    std::function<bool(const QString&)> fRead;  // true when settings were read
    std::function<void(const QString&)> fSave;  // a setting the user saves
  };
  const TKind kinds[] = {
      {"ini", [](const QString& p) { return TIniFile(p).ValueExists("A", "Key"); },
       [](const QString& p) { TIniFile::WriteStringValue(p, "A", "Key", "1"); }},
      {"JSON",
       [](const QString& p) {
         TJsonDocument doc;
         return ReadJsonSettingsObject(p, doc);
       },
       [](const QString& p) { SaveSettingsFile(p, "{\"Key\": 1}"); }},
  };
  for (const TKind& kind : kinds)
    for (const TPlace& place : DamagedPlaces()) {
      SCOPED_TRACE(std::string(kind.fName) + ", " + place.fName);
      QTemporaryDir dir;
      const QString path = dir.filePath("Settings");
      place.fMake(path);
      // Taken before the first read, this state serves twice: the place must be unchanged after
      // the refused write, and the moved copy must still match it.
      const QByteArray before = PlaceState(path);
      TScriptedPrompts prompts;
      TPromptsScope scope(&prompts);
      EXPECT_FALSE(kind.fRead(path));
      EXPECT_FALSE(kind.fRead(path));
      // An ASSERT, because the next line reads the first record.
      ASSERT_EQ(ErrorsNaming(prompts, path), 1);
      EXPECT_TRUE(prompts.fRecords[0].fText.contains(place.fReason)) << prompts.fRecords[0].fText.toStdString();
      EXPECT_TRUE(IsDamagedFile(path));
      // The ini writer is used for the JSON kind too: the refusal depends on the path being marked
      // as damaged, not on the format.
      EXPECT_FALSE(TIniFile::AutoWriteStringValue(path, "A", "Auto", "1"));
      EXPECT_EQ(PlaceState(path), before);
      // The user saves a setting: what stood there moves beside the new file.
      ASSERT_NO_THROW(kind.fSave(path));
      EXPECT_EQ(PlaceState(path + ".damaged"), before);
      EXPECT_TRUE(QFileInfo(path).isFile());
      EXPECT_TRUE(kind.fRead(path));
      // The notice about the kept copy is looked for among all the records, since its place in the
      // order is not fixed here. It does not count as a second error, as the last check shows.
      bool told = false;
      for (const auto& r : prompts.fRecords)
        told = told || (r.fText.contains(path + ".damaged") && r.fText.contains("kept"));
      EXPECT_TRUE(told);
      EXPECT_EQ(ErrorsNaming(prompts, path), 1);
    }
}

// A damaged file is kept beside the new one under a name not yet taken.
TEST(DamagedSettings, KeptCopiesAreNumbered)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("FormSize.ini");
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  for (int n = 1; n <= 3; ++n) {
    // Each round adds a different number of bytes, so a copy that was overwritten by a later one
    // would be noticed.
    const QByteArray damaged = BinaryGarbage() + QByteArray(n, 'x');
    Write(path, damaged);
    EXPECT_FALSE(TIniFile(path).Damage().isEmpty());
    TIniFile::WriteIntegerValue(path, "Main", "Width", n);
    // The first copy carries no number; the next two end in .damaged2 and .damaged3.
    const QString kept = path + ".damaged" + (n > 1 ? QString::number(n) : QString());
    EXPECT_EQ(Read(kept), damaged) << kept.toStdString();
    EXPECT_EQ(TIniFile(path).ReadInteger("Main", "Width"), n);
  }
  // Nothing is kept of a file that reads.
  TIniFile::WriteIntegerValue(path, "Main", "Width", 9);
  // .damaged4 is the name a fourth copy would have taken.
  EXPECT_FALSE(QFile::exists(path + ".damaged4"));
  // A kept copy that cannot be made (its name would be too long) leaves the
  // file as it is and raises.
  const QString longName = dir.filePath(QString(250, 'n'));
  // The name has 250 characters, and ".damaged" would make it 258, more than the 255 that common
  // file systems allow.
  Write(longName, BinaryGarbage());
  EXPECT_FALSE(TIniFile(longName).Damage().isEmpty());
  EXPECT_THROW(TIniFile::WriteIntegerValue(longName, "Main", "Width", 1), EIniWriteError);
  EXPECT_THROW(SaveSettingsFile(longName, "{}"), std::runtime_error);
  EXPECT_EQ(Read(longName), BinaryGarbage());
}

// A whole-number setting that is no whole number in its range is described.
TEST(DamagedSettings, WholeNumberFaultsAreDescribed)
{
  const TJsonDocument d = JsonParse(QByteArray(R"({"Population": 150.5, "Count": 3})"));
  // 7 must survive: 150.5 lies between 1 and 1000 but is not whole, so the variable is left
  // untouched.
  std::int32_t population = 7;
  std::int32_t count = 0;
  QStringList faults;
  JsonReadSettingInteger(d, population, "Population", 1, 1000, &faults);
  JsonReadSettingInteger(d, count, "Count", 1, 1000, &faults);
  EXPECT_EQ(population, 7);
  EXPECT_EQ(count, 3);
  // The valid "Count" adds no entry, so the list holds the one refused setting.
  ASSERT_EQ(faults.size(), 1);
  EXPECT_EQ(faults[0], "\"Population\" holds 150.5, where a whole number from 1 to 1000 belongs.");
}
