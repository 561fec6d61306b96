/*
 * Checks that TIniFile reads, edits and saves INI files without losing anything, in UTF-16 with a
 * byte order mark and in UTF-8. An instance loads its file, is edited in memory and writes only on
 * UpdateFile, whereas the static Write...Value functions reload the file, change one key and save
 * at once. Results are verified by a second instance, by the raw bytes or by a Python script.
 * Section and key names match in any letter case, but the spelling in the file is kept.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <vector>

#include "TestSupport.h"
#include "support/IniFile.h"
#include "support/Prompts.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadBytes(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Restores the default locale after a test switched it.
struct TLocaleScope {
  // Members are initialised before the constructor's body runs, so this holds the old default by
  // the time setDefault is called.
  QLocale fSaved;
  explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleScope() { QLocale::setDefault(fSaved); }
};

}  // namespace

TEST(IniFile, MissingFileReadsEmptyAndSavesUtf16WithBom)
{
  QTemporaryDir dir;
  // The folder "sub" is missing, so UpdateFile has to create it.
  const QString path = dir.filePath("sub/Settings.ini");
  TIniFile ini(path);
  EXPECT_FALSE(ini.Existed());
  EXPECT_TRUE(ini.Sections().isEmpty());
  EXPECT_EQ(ini.ReadString("A", "B", "dflt"), "dflt");
  ini.WriteString("General", "Name", QString::fromUtf8("Zoë – 北"));
  ini.WriteInteger("General", "Count", -7);
  ini.UpdateFile();
  const QByteArray bytes = ReadBytes(path);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The length is given explicitly because the text contains zero bytes: in little-endian UTF-16
  // each of these letters is followed by one.
  EXPECT_EQ(bytes.mid(2, 4), QByteArray("[\0G\0", 4));
  TIniFile again(path);
  EXPECT_TRUE(again.Existed());
  EXPECT_EQ(again.ReadString("general", "NAME"), QString::fromUtf8("Zoë – 北"));
  EXPECT_EQ(again.ReadInteger("GENERAL", "count"), -7);
}

TEST(IniFile, ValueParsingTable)
{
  TIniFile ini(QString{});
  ini.SetText("[S]\nhex=0x00FF8C\ndollar=$10\nneg=-12\nbad=12abc\nempty=\n"
              "full=0xFFFFFFFF\nbig=99999999999\nt=1\nf=0\nnz=-3\nword=true\n"
              "pt=2.5\ncomma=2,5\nthousands=1,234.5\neuro=1.234,5\nexp=1e-05\nnotnum=abc\n");
  // An entry that is not a whole number gives the default, not its leading digits, so "12abc"
  // reads as 5. Hexadecimal fills 32 bits and 0xFFFFFFFF becomes -1, while a decimal number too
  // large for them gives the default.
  struct Case { const char* key; int def; int value; } ints[] = {
      {"hex", 0, 0xFF8C}, {"dollar", 0, 16}, {"neg", 0, -12}, {"bad", 5, 5},
      {"empty", 6, 6}, {"full", 0, -1}, {"big", 3, 3}, {"missing", 9, 9}};
  for (const auto& c : ints)
    EXPECT_EQ(ini.ReadInteger("s", c.key, c.def), c.value) << c.key;
  EXPECT_TRUE(ini.ReadBool("S", "t", false));
  EXPECT_FALSE(ini.ReadBool("S", "f", true));
  EXPECT_TRUE(ini.ReadBool("S", "nz", false));
  EXPECT_TRUE(ini.ReadBool("S", "word", true));  // not an integer: the default
  EXPECT_FALSE(ini.ReadBool("S", "word", false));
  // A separator on its own is the decimal sign; with two kinds the last one is. The default of -1
  // is a value no valid entry here has.
  struct FCase { const char* key; double value; } floats[] = {
      {"pt", 2.5}, {"comma", 2.5}, {"thousands", 1234.5}, {"euro", 1234.5}, {"exp", 1e-5},
      {"notnum", -1.0}, {"empty", -1.0}, {"missing", -1.0}};
  for (const auto& c : floats)
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", c.key, -1.0), c.value) << c.key;
}

TEST(IniFile, FloatsAreLocaleIndependentAndRoundTrip)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("f.ini");
  // Includes values such as 1/3 that come back exactly only if enough digits are written.
  const double values[] = {2.0, 0.1, 1.0 / 3.0, 1000.0, 0.003, -1234.5678, 1e-7, 12345678901.0};
  {
    // German and French both use a decimal comma, so a dependence on the locale would show when
    // writing here or when reading below.
    TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    TIniFile ini(path);
    for (int i = 0; i < int(std::size(values)); ++i)
      ini.WriteFloat("F", QString("v%1").arg(i), values[i]);
    ini.UpdateFile();
    EXPECT_FALSE(ini.Text().contains(','));
  }
  {
    TLocaleScope french(QLocale(QLocale::French, QLocale::France));
    TIniFile ini(path);
    for (int i = 0; i < int(std::size(values)); ++i)
      EXPECT_EQ(ini.ReadFloat("F", QString("v%1").arg(i)), values[i]) << i;
  }
  TLocaleScope us(QLocale(QLocale::English, QLocale::UnitedStates));
  TIniFile ini(path);
  // A whole number is stored without a decimal part.
  EXPECT_EQ(ini.ReadString("F", "v0"), "2");
  EXPECT_EQ(ini.ReadFloat("F", "v2"), 1.0 / 3.0);
}

TEST(IniFile, KeepsForeignLinesAndSpellingsAcrossSingleKeyWrites)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Terivane.ini");
  const QString script = R"PY(
import sys
text = "; written elsewhere\r\n[General]\r\nDefault Country=Canada\r\nFile Format=2\r\n\r\n" \
       "[Touch Align]\r\nRadius=12.5\r\n[Other Owner]\r\nColour=0x00FF00\r\nMiXeD=Yes\r\n"
open(sys.argv[1], "w", encoding="utf-16", newline="").write(text)
)PY";
  ASSERT_EQ(RunPeerPython(script, {path}).fExitCode, 0);
  // Confirms that the peer wrote a little-endian file with its mark, which is the form under test.
  ASSERT_TRUE(ReadBytes(path).startsWith("\xFF\xFE"));

  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("other owner", "colour"), 0xFF00);
  EXPECT_EQ(ini.ReadString("OTHER OWNER", "mixed"), "Yes");
  EXPECT_EQ(ini.ReadInteger("general", "FILE FORMAT"), 2);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Touch Align", "Radius"), 12.5);
  EXPECT_EQ(ini.Sections(), QStringList({"General", "Touch Align", "Other Owner"}));
  EXPECT_EQ(ini.Keys("general"), QStringList({"Default Country", "File Format"}));

  // Another owner changes the file after we loaded it; our single-key writes
  // reload first, so its change survives.
  TIniFile::WriteStringValue(path, "Touch Align", "Radius", "20");
  // The names are given in lower case on purpose: the script below looks them up as "General" and
  // "File Format", so the existing line must have been changed without respelling it or adding a
  // second one.
  TIniFile::WriteIntegerValue(path, "general", "file format", 1);
  TIniFile::WriteBoolValue(path, "View", "High Res World", true);
  TIniFile::WriteFloatValue(path, "View", "ZoomScale", 2.5);

  // Setting optionxform to str stops configparser from lowering key names, so a changed spelling
  // makes the lookup fail. The script also checks that the comment on the first line is still
  // there.
  const QString check = R"PY(
import sys, configparser
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
raw = open(sys.argv[1], encoding="utf-16").read()
assert raw.startswith("; written elsewhere"), raw[:40]
p.read_string(raw)
print(p["General"]["Default Country"], p["General"]["File Format"], p["Touch Align"]["Radius"],
      p["Other Owner"]["Colour"], p["Other Owner"]["MiXeD"], p["View"]["High Res World"],
      p["View"]["ZoomScale"], sep="|")
)PY";
  const TPeerResult peer = RunPeerPython(check, {path});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(), "Canada|1|20|0x00FF00|Yes|1|2.5");
}

TEST(IniFile, Utf8FilesStayUtf8)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("ColorPalette.ini");
  TIniFile ini(path, TIniEncoding::ieUtf8);
  ini.WriteString("Palette 0", "Name", QString::fromUtf8("Métro"));
  ini.WriteInteger("Palette 0", "Color 0", 255);
  ini.UpdateFile();
  // UTF-8 is written without a mark, and lines end in CR LF.
  EXPECT_EQ(ReadBytes(path), QByteArray("[Palette 0]\r\nName=M\xC3\xA9tro\r\nColor 0=255\r\n"));
  TIniFile::WriteIntegerValue(path, "palette 0", "COLOR 1", 1, TIniEncoding::ieUtf8);
  TIniFile again(path, TIniEncoding::ieUtf8);
  EXPECT_EQ(again.ReadString("Palette 0", "Name"), QString::fromUtf8("Métro"));
  // The new key joins the existing section and keeps the spelling it was written with.
  EXPECT_EQ(again.Keys("Palette 0"), QStringList({"Name", "Color 0", "COLOR 1"}));
  // A UTF-16 file is still read when the caller expects UTF-8, by its mark.
  TIniFile wide(dir.filePath("w.ini"));
  wide.WriteString("A", "B", "c");
  wide.UpdateFile();
  EXPECT_EQ(TIniFile(dir.filePath("w.ini"), TIniEncoding::ieUtf8).ReadString("a", "b"), "c");
}

TEST(IniFile, EditingOperations)
{
  TIniFile ini(QString{});
  ini.SetText("[A]\nx=1\n\n[B]\ny=2\n[a]\nz=3\n");
  ini.WriteString("A", "w", "new");  // after the last entry, before the blank line
  EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\nw=new\r\n\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
  // [A] and [a] are one section in two blocks, listed once under the first spelling.
  EXPECT_EQ(ini.Sections(), QStringList({"A", "B"}));
  ini.WriteString("B", "y", "two\nlines");
  EXPECT_EQ(ini.ReadString("B", "y"), "two\nlines");
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("A", "x"));
  // Both blocks have to go; if the second were left, SectionExists would still find it.
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.SectionValues("B"), QStringList({"y=two\nlines"}));

  // Lines of other owners keep their spelling and spacing; only changed ones are rewritten.
  ini.SetText("[O]\n  Spaced Key = some value \nTabbed\t=\t1\n");
  // Writing the value already there leaves the line alone, odd spacing included. A new value
  // rewrites the line without the tabs, but still as "Tabbed".
  ini.WriteString("o", "SPACED KEY", "some value");
  ini.WriteString("O", "tabbed", "2");
  EXPECT_EQ(ini.Text(), "[O]\r\n  Spaced Key = some value \r\nTabbed=2\r\n");
}

TEST(IniFile, FailedSaveRaisesAndKeepsTheOldFile)
{
  QTemporaryDir dir;
  const QString blocker = dir.filePath("notafolder");
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The parent of this path is a regular file, so no folder can be made and each save must fail.
  // UpdateFile and the static write throw, while TryUpdateFile returns false and fills in the
  // text.
  TIniFile ini(blocker + "/x.ini");
  ini.WriteInteger("A", "B", 1);
  EXPECT_THROW(ini.UpdateFile(), EIniWriteError);
  QString error;
  EXPECT_FALSE(ini.TryUpdateFile(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_THROW(TIniFile::WriteIntegerValue(blocker + "/x.ini", "A", "B", 2), EIniWriteError);
  EXPECT_EQ(ReadBytes(blocker), QByteArray("x"));
}

// Every value the program writes reads back as written, from the file: control
// characters, unpaired surrogates, white space at the ends and quotes are
// escaped; any other value is stored as it is.
TEST(IniFile, EveryValueWrittenReadsBackFromTheFile)
{
  struct TCase {
    QString fName;
    QString fValue;
    QString fStored;  // the line's value as stored; empty: not checked
  };
  std::vector<TCase> cases;
  // Covers 0x00 to 0x1F. The letters around each character keep it away from the ends, where white
  // space is a case of its own.
  for (char16_t u = 0; u < 0x20; ++u)
    cases.push_back({QStringLiteral("control character 0x%1").arg(int(u), 2, 16, QLatin1Char('0')),
                     QStringLiteral("a") + QChar(u) + QStringLiteral("b"), QString()});
  cases.push_back({"a title holding ESC", QStringLiteral("Sales \x1B North"), "\"Sales \\u001b North\""});
  cases.push_back({"two lines", "two\r\nlines", "\"two\\r\\nlines\""});
  cases.push_back({"a lone high surrogate", QString(QChar(0xD800)) + "x", "\"\\ud800x\""});
  cases.push_back({"a lone low surrogate", QString(QChar(0xDC00)), "\"\\udc00\""});
  cases.push_back({"a pair", QString::fromUtf8("\xF0\x9F\x97\xBA map"), QString::fromUtf8("\xF0\x9F\x97\xBA map")});
  cases.push_back({"spaces at the ends", "  padded\t", "\"  padded\\t\""});
  // Left as it is, this value would look like the escaped form and lose its quotes on reading, so
  // it is escaped as well. A lone quote or quotes further inside cannot be mistaken for it and are
  // stored unchanged.
  cases.push_back({"a quoted value", "\"quoted\"", "\"\\\"quoted\\\"\""});
  cases.push_back({"a Windows folder", "C:\\new\\temp", "C:\\new\\temp"});
  cases.push_back({"quotes inside", "say \"hi\"!", "say \"hi\"!"});
  cases.push_back({"a lone quote", "\"", "\""});
  cases.push_back({"empty", "", ""});
  QTemporaryDir dir;
  const QString path = dir.filePath("Values.ini");
  for (const TIniEncoding encoding : {TIniEncoding::ieUtf16, TIniEncoding::ieUtf8}) {
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.fName.toStdString());
      // Two separate writes, so the second has to reload what is on disk. A value that made the
      // file unreadable would cost the Keep entry here or in the next round.
      TIniFile::WriteStringValue(path, "Settings", "Keep", "1", encoding);
      TIniFile::WriteStringValue(path, "Settings", "Value", c.fValue, encoding);
      const TIniFile read(path, encoding);
      EXPECT_TRUE(read.Damage().isEmpty()) << read.Damage().toStdString();
      EXPECT_EQ(read.ReadString("Settings", "Value"), c.fValue);
      EXPECT_EQ(read.ReadString("Settings", "Keep"), "1");
      EXPECT_EQ(read.Keys("Settings"), QStringList({"Keep", "Value"}));
      // Tests for null, not for empty: the row whose stored text is "" is checked too and must
      // give a line that ends right after "Value=".
      if (!c.fStored.isNull()) {
        EXPECT_TRUE(read.Text().contains("Value=" + c.fStored + "\r\n")) << read.Text().toStdString();
      }
      EXPECT_EQ(TIniFile::DecodeValue(TIniFile::EncodeValue(c.fValue)), c.fValue);
    }
    EXPECT_TRUE(prompts.fRecords.empty());
    // The second encoding must start with a new file, because an existing UTF-16 file would be
    // recognised by its mark.
    QFile::remove(path);
  }
  // Text between quotes that is no escaped form reads as it stands.
  for (const QString& text : {QStringLiteral("\"C:\\x\""), QStringLiteral("\"a\"b\""), QStringLiteral("\"\\u12\""),
                             QStringLiteral("\"end\\\"")})
    EXPECT_EQ(TIniFile::DecodeValue(text), text) << text.toStdString();
}

// A file an earlier version wrote with a control character in a value (it
// only took out line ends) is text: it reads whole, and a setting saved keeps
// every other key.
TEST(IniFile, AControlCharacterAnEarlierVersionWroteIsNoDamage)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Terivane.ini");
  const QString title = QStringLiteral("North ") + QChar(0x1B) + QStringLiteral(" Region");
  {
    // The block closes the file, so its bytes are on disk before the first read.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The mark is added by hand because this encoder writes none by default.
    f.write(QByteArray("\xFF\xFE", 2) +
            QStringEncoder(QStringConverter::Utf16LE)(
                QStringLiteral("[Settings]\r\nKeep1=first\r\nKeep2=second\r\nTitle=") + title + "\r\n"));
  }
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const TIniFile before(path);
  EXPECT_TRUE(before.Damage().isEmpty()) << before.Damage().toStdString();
  EXPECT_EQ(before.ReadString("Settings", "Keep1"), "first");
  EXPECT_EQ(before.ReadString("Settings", "Title"), title);
  // Saving one key rewrites the whole file, and this is the moment when the title or the other
  // keys could get lost.
  TIniFile::WriteIntegerValue(path, "Settings", "Zoom", 5);
  const TIniFile after(path);
  EXPECT_EQ(after.Keys("Settings"), QStringList({"Keep1", "Keep2", "Title", "Zoom"}));
  EXPECT_EQ(after.ReadString("Settings", "Keep2"), "second");
  EXPECT_EQ(after.ReadString("Settings", "Title"), title);
  EXPECT_EQ(after.ReadInteger("Settings", "Zoom"), 5);
  EXPECT_TRUE(prompts.fRecords.empty());
  // Treating the file as damaged would show as a prompt or as a copy with this ending; neither may
  // appear.
  EXPECT_FALSE(QFile::exists(path + ".damaged"));
}
