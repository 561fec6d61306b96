/*
 * Checks the base geography catalogue against files made by a separate Python writer, so reader
 * and writer do not share code. Tests build a folder of country subfolders, construct a list over
 * it and then look up countries, types and versions. Two kinds of ini file carry state between
 * lists: the preferences file with the default country, and a country's Default.ini with its
 * default type. Files must be in place before the list is constructed, and a second list shows
 * what the first one stored. Further tests cover skipped files, the heads of legacy project files,
 * and how the default moves on when a file is dropped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "BaseGeographyPeer.h"
#include "TestSupport.h"
#include "model/BaseGeography.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Streams.h"

namespace {

// Writes a base file with the independent peer writer. Without units, the
// header's unit count gets as many units without shape, so the file holds
// what its header declares.
void PeerWrite(const QString& path, const QJsonObject& header, QJsonArray units = {})
{
  // Generated codes start at 10000, so a ShapeCount of 3 gives 10000, 10001 and 10002. A count of
  // 0 leaves the array empty and the file is a header alone.
  if (units.isEmpty())
    for (int i = 0; i < header["ShapeCount"].toInt(); ++i)
      units.append(QJsonObject{{"code", QString::number(10000 + i)}, {"name", ""}, {"lon", -78.0}, {"lat", 35.0},
                               {"parts", QJsonArray{}}, {"links", QJsonArray{}}});
  // Tests pass paths such as US/zip.vbf inside a new temporary folder, so the country folder has
  // to be made before the peer can write there.
  QDir().mkpath(QFileInfo(path).path());
  // The spec lives in its own temporary folder, outside the one the catalogue scans, and goes away
  // when this function returns, after the peer has run.
  QTemporaryDir tmp;
  const QString spec = tmp.filePath("spec.json");
  QFile f(spec);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{"header", header}, {"units", units}}).toJson());
  // Closing flushes the JSON to disk. The peer is another process and could otherwise read a
  // partial spec.
  f.close();
  const TPeerResult r = RunPeerPython(kBaseGeographyPeer, {"write", spec, path});
  // A failed ASSERT leaves only this helper. The calling test runs on, so a missing file then
  // shows up again in its own checks.
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

// The description is built from the type ID, so "ZIP5" gives "ZIP5 codes". With the default count
// of 0, PeerWrite adds no units.
QJsonObject Header(const QString& country, const QString& typeID, int version, int count = 0)
{
  return {{"Title", "Terivane Base Geography - Velnar 2026"},
          {"Country", country},
          {"ShapeTypeID", typeID},
          {"Description", typeID + " codes"},
          {"FileVersion", version},
          {"ShapeCount", count}};
}

// Reads a UTF-16 ini file with python and prints section.key.
QString PeerIniValue(const QString& file, const QString& section, const QString& key)
{
  // The fallback text tells an absent key from an empty value, and end="" keeps print from adding
  // a newline that would break the comparison. Setting optionxform to str keeps the case of key
  // names. A missing byte-order mark trips the assert and comes back as a non-zero exit code.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
raw = open(sys.argv[1], "rb").read()
assert raw[:2] == b"\xff\xfe", "no UTF-16LE byte-order mark"
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read_string(raw.decode("utf-16"))
print(c.get(sys.argv[2], sys.argv[3], fallback="<missing>"), end="")
)PY",
                                      {file, section, key});
  // A fatal ASSERT is allowed only in functions returning void, so this one uses EXPECT and
  // returns whatever was printed.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r.fStdout;
}

// Python's utf-16 codec puts the byte-order mark first, and the newline argument turns "\n" in the
// text into CR LF. The backslashes are doubled so that Python, not C++, reads the escapes.
void PeerIniWrite(const QString& file, const QString& text)
{
  QDir().mkpath(QFileInfo(file).path());
  const TPeerResult r = RunPeerPython(
      "import sys\nopen(sys.argv[1], 'w', encoding='utf-16', newline='\\r\\n').write(sys.argv[2])", {file, text});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

// GoogleTest makes a new fixture object for each test, so the folder starts empty every time and
// is removed with the object.
class BaseGeographyCatalogue : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    // The trailing slash lets tests append "US/zip.vbf" directly.
    fFolder = fDir.path() + "/";
    // The name of the preferences file does not depend on fDir, so a default country stored by an
    // earlier test would otherwise decide the result of the next one.
    QFile::remove(GetIniFileName("Terivane"));
  }
  QTemporaryDir fDir;
  QString fFolder;
};

}  // namespace

TEST_F(BaseGeographyCatalogue, HeaderFieldsFromPeerFile)
{
  QJsonObject h = Header("US", "ZIP5", 7, 2);
  h["Copyright"] = "© Data";
  h["DateAsText"] = "2026-01";
  h["Example"] = "02134";
  h["ShapeName"] = "Zip Code";
  h["ShapeNamePlural"] = "Zip Codes";
  h["ShapeType"] = 0x103;  // only the low byte counts
  h["CharacterCount"] = 5;
  h["Delimiter"] = "-";
  h["NumericFormat"] = "00000";
  h["Currency"] = "Dollar";
  h["CurrencyPrefix"] = "$";
  h["CurrencySuffix"] = " USD";
  h["CurrencyDecimals"] = 2;
  // A geography without a file answers true for Miles, as checked below, so 0 is the value that
  // shows the field was really read.
  h["Miles"] = 0;
  const QString path = fFolder + "US/zip.vbf";
  PeerWrite(path, h);
  const TBaseGeography g(path);
  EXPECT_EQ(g.FileName(), path);
  EXPECT_EQ(g.Country(), "US");
  EXPECT_EQ(g.Copyright(), "© Data");
  EXPECT_EQ(g.Description(), "ZIP5 codes");
  EXPECT_EQ(g.DateAsText(), "2026-01");
  EXPECT_EQ(g.FileVersion(), 7);
  EXPECT_EQ(g.Example(), "02134");
  EXPECT_EQ(g.ShapeCount(), 2);
  EXPECT_EQ(g.ShapeName(), "Zip Code");
  EXPECT_EQ(g.ShapeNamePlural(), "Zip Codes");
  // 0x103 & 0xFF is 3, which has to come out as stDelimiterPlusChar. The upper byte must not
  // disturb the result.
  EXPECT_EQ(g.ShapeType(), stDelimiterPlusChar);
  EXPECT_EQ(g.CharacterCount(), 5);
  EXPECT_EQ(g.Delimiter(), QChar('-'));
  EXPECT_EQ(g.NumericFormat(), "00000");
  EXPECT_EQ(g.ShapeTypeID(), "ZIP5");
  EXPECT_EQ(g.Currency(), "Dollar");
  EXPECT_EQ(g.CurrencyPrefix(), "$");
  EXPECT_EQ(g.CurrencySuffix(), " USD");
  EXPECT_EQ(g.CurrencyDecimals(), 2);
  EXPECT_FALSE(g.Miles());

  const TBaseGeography empty;
  EXPECT_EQ(empty.Delimiter(), QChar(' '));
  EXPECT_TRUE(empty.Miles());
  EXPECT_EQ(empty.ShapeType(), stNumeric);
}

TEST_F(BaseGeographyCatalogue, VersionsFindAndExists)
{
  PeerWrite(fFolder + "US/zip3.gbf", Header("US", "ZIP", 3, 10));
  // The upper-case extension is deliberate: .gbf, .VBF and .vbf all have to be found by the scan.
  PeerWrite(fFolder + "US/zip5.VBF", Header("US", "ZIP", 5, 12));
  PeerWrite(fFolder + "US/county.vbf", Header("US", "COUNTY", 1, 3));
  // With false the list keeps every version of a type. With true, as further down, it keeps the
  // oldest alone.
  const TBaseGeographyList list(false, fFolder);
  EXPECT_TRUE(list.SkippedFiles().isEmpty()) << list.SkippedFiles().join("\n").toStdString();
  ASSERT_EQ(list.Count(), 1);
  TCountryBaseGeography* us = list.Item(0);
  TBaseGeographyType* zip = us->GetBaseGeographyType("ZIP");
  // Versions of a type are held in ascending order, 3 then 5, and Current is the newest.
  ASSERT_EQ(zip->Count(), 2);
  EXPECT_EQ(zip->Item(0)->FileVersion(), 3);
  EXPECT_EQ(zip->Current()->FileVersion(), 5);
  // Version 4 is not there. Without the exact flag Find settles for 5; with it the result is null,
  // so callers asking for an exact version must check the pointer.
  EXPECT_EQ(list.Find("US", "ZIP", 4, false)->FileVersion(), 5);
  EXPECT_EQ(list.Find("US", "ZIP", 4, true), nullptr);
  EXPECT_TRUE(list.Exists("US", "ZIP", 3));
  EXPECT_TRUE(list.Exists("us", "ZIP", 5));   // country in any case
  EXPECT_FALSE(list.Exists("US", "zip", 5));  // type ID exactly
  EXPECT_EQ(list.Find("FR"), nullptr);
  EXPECT_EQ(us->Count(), 2);  // county and zip, in scan order
  EXPECT_EQ(us->Item(0)->UniqueID(), "COUNTY");
  EXPECT_EQ(us->Item(1)->Index(), 1);

  const TBaseGeographyList oldest(true, fFolder);
  TBaseGeographyType* z = oldest.Item(0)->GetBaseGeographyType("ZIP");
  ASSERT_EQ(z->Count(), 1);
  EXPECT_EQ(z->Item(0)->FileVersion(), 3);
}

TEST_F(BaseGeographyCatalogue, DefaultCountryInPreferences)
{
  PeerWrite(fFolder + "Norway/a.vbf", Header("Norway", "FYLKE", 1, 5));
  {
    // With one country in the folder, that country becomes the default. The preferences file is
    // read while the list is still alive, so the choice is stored without waiting for the
    // destructor.
    const TBaseGeographyList list(false, fFolder);
    ASSERT_NE(list.DefaultCountry(), nullptr);
    EXPECT_EQ(list.DefaultCountry()->Name(), "Norway");
    EXPECT_EQ(PeerIniValue(GetIniFileName("Terivane"), "General", "Default Country"), "Norway");
  }
  // Removing the stored Norway forces a new choice, now among three countries. US is taken
  // although Canada and Norway come before it by name.
  QFile::remove(GetIniFileName("Terivane"));
  PeerWrite(fFolder + "US/zip.vbf", Header("US", "ZIP", 1, 5));
  PeerWrite(fFolder + "Canada/fsa.vbf", Header("Canada", "FSA", 1, 5));
  {
    const TBaseGeographyList list(false, fFolder);
    ASSERT_NE(list.DefaultCountry(), nullptr);
    EXPECT_EQ(list.DefaultCountry()->Name(), "US");
    ASSERT_NE(list.DefaultBaseGeography(), nullptr);
    EXPECT_EQ(list.DefaultBaseGeography()->ShapeTypeID(), "ZIP");
  }
  PeerIniWrite(GetIniFileName("Terivane"), "[Other]\nKeep=1\n[General]\nDefault Country=Canada\n");
  {
    TBaseGeographyList list(false, fFolder);
    EXPECT_EQ(list.DefaultCountry()->Name(), "Canada");
    // Setting the default writes through at once, and the unrelated [Other] section has to survive
    // the rewrite.
    list.SetDefaultCountry(list.Find("Norway"));
    EXPECT_EQ(PeerIniValue(GetIniFileName("Terivane"), "General", "Default Country"), "Norway");
    EXPECT_EQ(PeerIniValue(GetIniFileName("Terivane"), "Other", "Keep"), "1");
  }
  // A stored country without any files still yields an entry bearing its name, but there is no
  // geography behind it. A non-null DefaultCountry therefore does not promise a non-null
  // DefaultBaseGeography.
  PeerIniWrite(GetIniFileName("Terivane"), "[General]\nDefault Country=Atlantis\n");
  const TBaseGeographyList list(false, fFolder);
  ASSERT_NE(list.DefaultCountry(), nullptr);
  EXPECT_EQ(list.DefaultCountry()->Name(), "Atlantis");
  EXPECT_EQ(list.DefaultBaseGeography(), nullptr);
}

TEST_F(BaseGeographyCatalogue, DefaultGeographyFromDefaultIni)
{
  PeerWrite(fFolder + "US/a.vbf", Header("US", "SMALL", 1, 10));
  PeerWrite(fFolder + "US/b1.vbf", Header("US", "BIG", 1, 20));
  PeerWrite(fFolder + "US/b2.vbf", Header("US", "BIG", 2, 5));
  PeerWrite(fFolder + "US/c.vbf", Header("US", "EMPTY", 1, 0));
  const QString ini = fFolder + "US/Default.ini";
  // GONE matches no type in the folder, so the stored default cannot be used and a new one is
  // worked out.
  PeerIniWrite(ini, "[General]\nDefault=GONE\nOther=x\n");
  {
    TBaseGeographyList list(false, fFolder);
    TCountryBaseGeography* us = list.Find("US");
    ASSERT_NE(us->DefaultGeography(), nullptr);
    // Oldest files count 10 for SMALL, 20 for BIG and 0 for EMPTY, so BIG wins. Judged by newest
    // files BIG would have 5 and lose to SMALL.
    EXPECT_EQ(us->DefaultGeography()->UniqueID(), "BIG");  // most units in its oldest file
    EXPECT_EQ(PeerIniValue(ini, "General", "Default"), "BIG");
    EXPECT_EQ(PeerIniValue(ini, "General", "Other"), "x");
    // The type was picked by the count in version 1, yet the geography handed out is its newest
    // version, 2.
    EXPECT_EQ(list.DefaultBaseGeography()->FileVersion(), 2);
    us->SetDefaultGeography(us->GetBaseGeographyType("SMALL"));
    EXPECT_EQ(PeerIniValue(ini, "General", "Default"), "SMALL");
  }
  TBaseGeographyList again(false, fFolder);
  EXPECT_EQ(again.Find("US")->DefaultGeography()->UniqueID(), "SMALL");
}

TEST_F(BaseGeographyCatalogue, DamagedAndUnsafeFilesAreSkipped)
{
  PeerWrite(fFolder + "US/good.vbf", Header("US", "ZIP", 1, 5));
  // The folder is US in all these files. It is the country or type ID inside the header that gets
  // the file rejected.
  PeerWrite(fFolder + "US/evil.vbf", Header("../../etc", "ZIP", 1, 5));
  PeerWrite(fFolder + "US/evil2.vbf", Header("US", "a/b", 1, 5));
  PeerWrite(fFolder + "US/dots.vbf", Header("..", "ZIP", 1, 5));
  PeerWrite(fFolder + "US/long.vbf", Header("US", "ZIP", 2, 0));  // header only: the cut below ends in it
  QFile whole(fFolder + "US/long.vbf");
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  whole.close();
  QFile cut(fFolder + "US/cut.vbf");
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  // Dropping the last three bytes ends the file inside its header, so reading the header already
  // fails.
  cut.write(bytes.left(bytes.size() - 3));
  cut.close();
  QFile junk(fFolder + "US/junk.gbf");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(3000, '\xff'));
  junk.close();
  QFile empty(fFolder + "US/empty.gbf");
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  const TBaseGeographyList list(false, fFolder);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0)->Name(), "US");
  EXPECT_EQ(list.Item(0)->Count(), 1);
  // good.vbf and long.vbf are versions 1 and 2 of the same type, hence one type with two items. A
  // header without units is still catalogued.
  EXPECT_EQ(list.Item(0)->Item(0)->Count(), 2);
  const QString skipped = list.SkippedFiles().join("\n");
  EXPECT_EQ(list.SkippedFiles().size(), 6) << skipped.toStdString();
  for (const char* name : {"evil.vbf", "evil2.vbf", "dots.vbf", "cut.vbf", "junk.gbf", "empty.gbf"})
    EXPECT_TRUE(skipped.contains(name)) << name;
  // Constructing a geography directly throws, whereas the list turns the same failure into an
  // entry in SkippedFiles.
  EXPECT_THROW(TBaseGeography(fFolder + "US/cut.vbf"), EStreamError);
  EXPECT_THROW(TBaseGeography(fFolder + "US/missing.vbf"), std::runtime_error);

  // Only the exact names "." and ".." are refused for their dots; "..." passes. Either slash, a
  // control character such as tab, or an empty name also fails.
  struct {
    const char* name;
    bool plain;
  } names[] = {{"US", true}, {"United Kingdom", true}, {"", false}, {".", false}, {"..", false},
               {"a/b", false}, {"a\\b", false}, {"a\tb", false}, {"...", true}};
  for (const auto& n : names)
    EXPECT_EQ(IsPlainName(n.name), n.plain) << n.name;
}

TEST_F(BaseGeographyCatalogue, LegacyFileInspection)
{
  PeerWrite(fFolder + "US/zip.vbf", Header("US", "ZIP", 4, 5));
  const TBaseGeographyList list(false, fFolder);
  // A legacy head: title, format, Country, Description, ShapeTypeID, version.
  auto legacy = [&](const QString& name, const QString& title, int format, const QString& country, int version) {
    QByteArray bytes;
    TBinaryWriter w(bytes);
    StreamWriteString(w, title);
    w.WriteInt32(format);
    StreamWriteString(w, country);
    StreamWriteString(w, "Zip codes");
    StreamWriteString(w, "ZIP");
    w.WriteInt32(version);
    QFile f(fFolder + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return fFolder + name;
  };
  const QString good = legacy("a.tvb", "Terivane Project - Velnar 2025", 8, "us", 3);
  const QString newer = legacy("b.tvb", "Terivane Project - Velnar 2025", 9, "US", 4);
  const QString other = legacy("c.tvb", "Some Program - Velnar", 2, "US", 4);
  // Both expected words are present, but the title is 100 + 15 = 115 characters long and is
  // refused for that.
  const QString longTitle = legacy("d.tvb", QString(100, 'T') + "Terivane Velnar", 2, "US", 4);
  const QString nowhere = legacy("e.tvb", "Terivane Project - Velnar 2025", 2, "FR", 4);
  QFile(fFolder + "empty.tvb").open(QIODevice::WriteOnly);

  EXPECT_TRUE(TBaseGeographyList::IsValidProjectFile(good));
  // A base geography file passes this check as well as a project file.
  EXPECT_TRUE(TBaseGeographyList::IsValidProjectFile(fFolder + "US/zip.vbf"));
  EXPECT_FALSE(TBaseGeographyList::IsValidProjectFile(other));
  EXPECT_FALSE(TBaseGeographyList::IsValidProjectFile(longTitle));
  EXPECT_FALSE(TBaseGeographyList::IsValidProjectFile(fFolder + "empty.tvb"));
  EXPECT_FALSE(TBaseGeographyList::IsValidProjectFile(fFolder + "missing.tvb"));
  EXPECT_TRUE(TBaseGeographyList::CanReadFileFormat(good));
  EXPECT_FALSE(TBaseGeographyList::CanReadFileFormat(newer));
  EXPECT_EQ(TBaseGeographyList::FileCountry(good), "us");
  EXPECT_EQ(TBaseGeographyList::FileDescription(good), "Zip codes");
  EXPECT_EQ(TBaseGeographyList::FileGeography(good), "ZIP");
  EXPECT_EQ(TBaseGeographyList::FileVersion(good), 3);
  // Both are outputs: created takes the version stored in the project file, 3, and installed the
  // version in the catalogue, 4. When nothing matches, installed becomes -1 and the result is
  // null.
  std::int32_t created = 0, installed = 0;
  ASSERT_NE(list.FileBaseGeography(good, created, installed), nullptr);
  EXPECT_EQ(created, 3);
  EXPECT_EQ(installed, 4);
  EXPECT_EQ(list.FileBaseGeography(nowhere, created, installed), nullptr);
  EXPECT_EQ(installed, -1);
  EXPECT_TRUE(list.CanReadFile(good));
  // Reading needs a known format and an installed geography. This file has US ZIP 4 installed but
  // format 9, while the next has an accepted format but no FR files.
  EXPECT_FALSE(list.CanReadFile(newer));
  EXPECT_FALSE(list.CanReadFile(nowhere));
  // The field readers throw on a file too short to hold a head, so IsValidProjectFile, which
  // answers false instead, is the one to ask first.
  EXPECT_THROW(TBaseGeographyList::FileVersion(fFolder + "empty.tvb"), std::exception);
}

// A header declaring more units than the file can hold is skipped, so it is
// never the default for its count; a catalogued file that fails to load is
// skipped in turn and the next default is chosen.
TEST_F(BaseGeographyCatalogue, UnreadableFilesAreNeverTheDefault)
{
  // QFile::copy does not create folders, so the country folder must exist first.
  QDir().mkpath(fFolder + "US");
  ASSERT_TRUE(QFile::copy(TestDataPath("damaged/install/huge-count.gbf"), fFolder + "US/huge.gbf"));
  ASSERT_TRUE(QFile::copy(TestDataPath("damaged/install/truncated.gbf"), fFolder + "US/truncated.gbf"));
  PeerWrite(fFolder + "US/small.vbf", Header("US", "SMALL", 1, 2));
  TBaseGeographyList list(false, fFolder);
  ASSERT_EQ(list.Skipped().size(), 1u);
  EXPECT_EQ(list.Skipped()[0].fFileName, fFolder + "US/huge.gbf");
  EXPECT_TRUE(list.Skipped()[0].fReason.contains("unit count 2147483647")) << list.Skipped()[0].fReason.toStdString();
  // The truncated file declares 3 units and fits that count: it is the default
  // until its load fails.
  TBaseGeography* first = list.DefaultBaseGeography();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ShapeTypeID(), "TRUNC");
  // Skip takes the geography out of the choice and records the reason. TRUNC led with 3 units
  // against 2, so SMALL is next.
  EXPECT_TRUE(list.Skip(first, "Damaged data: cut"));
  ASSERT_EQ(list.Skipped().size(), 2u);
  EXPECT_EQ(list.Skipped()[1].fFileName, fFolder + "US/truncated.gbf");
  ASSERT_NE(list.DefaultBaseGeography(), nullptr);
  EXPECT_EQ(list.DefaultBaseGeography()->ShapeTypeID(), "SMALL");
  EXPECT_TRUE(list.Skip(list.DefaultBaseGeography(), "gone"));
  EXPECT_EQ(list.DefaultBaseGeography(), nullptr);
  // A file the catalogue does not hold is not skipped.
  const TBaseGeography outside(fFolder + "US/truncated.gbf");
  // The object was built from a file the list once held, but it is not the list's own, so Skip
  // returns false and the count stays at 1 + 2 = 3.
  EXPECT_FALSE(list.Skip(&outside, "not listed"));
  EXPECT_EQ(list.Skipped().size(), 3u);
}
