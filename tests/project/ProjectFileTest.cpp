/*
 * Checks that project text survives the trip to disk in two forms, UTF-8 behind a byte order mark
 * and a zlib stream of UTF-16 code units behind an eight-byte header, and that the header members
 * read from it are judged rightly. Much of it is crossed with python scripts, which read what the
 * writer made or make files for the loader, so a mistake shared by our writer and reader still
 * shows. The header tests compare the geography a file names with a small catalogue built in
 * memory. Each test works in its own temporary folder, and a script's exit code is asserted before
 * its output or files are used.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "model/BaseGeography.h"
#include "project/ProjectFile.h"
#include "support/DetailedError.h"
#include "project/TerivaneFileInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// The version is pasted in as raw JSON, not quoted, so a caller picks its type as well as its
// value: 4 gives a number, "5" with its quotes a string, 1e12 a number too large for an int. The
// other arguments are not escaped either and must hold no quotes or backslashes.
QByteArray HeaderJson(const QString& notice, const QString& country, const QString& shapeID, const QByteArray& version)
{
  return QStringLiteral(R"({"Copyright Notice":"%1","Terivane Version Number":"1.0.0.0","Country":"%2",)"
                        R"("Description":"Zip Codes","Shape ID":"%3","Version of Geography":)")
             .arg(notice, country, shapeID)
             .toUtf8() +
         version + R"(,"Alignment":{"Name":"caf\u00e9 \u2603"}})";
}

// A catalogue with "USA" / "ZIP" in versions 3 and 4 and "USA" / "COUNTY" 1.
class TCatalogue {
public:
  TCatalogue() : fList(false, fDir.path())
  {
    TCountryBaseGeography* usa = fList.GetCountry(QStringLiteral("USA"));
    // An entry carries just its country, shape ID and version and has no file behind it, which is
    // enough for matching against a project's header.
    auto add = [&](const QString& id, int version) {
      auto geo = std::make_unique<TBaseGeography>();
      geo->SetCountry(QStringLiteral("USA"));
      geo->SetShapeTypeID(id);
      geo->SetFileVersion(version);
      // The list takes ownership, so geo is empty after this line.
      usa->GetBaseGeographyType(id)->Add(std::move(geo), false);
    };
    add(QStringLiteral("ZIP"), 3);
    add(QStringLiteral("ZIP"), 4);
    add(QStringLiteral("COUNTY"), 1);
    // ZIP is the one type here with two versions, so only its list has an order to settle.
    usa->GetBaseGeographyType(QStringLiteral("ZIP"))->VersionSort();
  }
  const TBaseGeographyList& List() const { return fList; }

private:
  // Must stay declared before fList: members are initialised in declaration order, and fList is
  // constructed from this folder's path.
  QTemporaryDir fDir;
  TBaseGeographyList fList;
};

// Takes the compressed file and the plain one. The inflated bytes must be two little-endian 32-bit
// integers, the count of code units and the size 2, then exactly 2 * n bytes of UTF-16. The pairs
// hook keeps objects as lists of pairs, so the printed keys show the order in the file. The name
// is printed escaped to keep the output ASCII whatever the console's encoding.
const char* const kReadCompressed = R"(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[0] == 0x78 and data[1] == 0x01, 'zlib header %r' % data[:2]
raw = zlib.decompress(data)
n, size = struct.unpack('<ii', raw[:8])
assert size == 2 and len(raw) == 8 + 2 * n, (n, size, len(raw))
text = raw[8:].decode('utf-16-le')
assert '\n' not in text and ': ' not in text
keys = [k for k, _ in json.loads(text, object_pairs_hook=lambda p: p)]
plain = open(sys.argv[2], 'rb').read()
assert plain[:3] == b'\xef\xbb\xbf'
assert json.loads(plain[3:].decode('utf-8')) == json.loads(text)
root = json.loads(text)
print(root['Alignment']['Name'].encode('unicode_escape').decode())
print(','.join(keys))
)";

} // namespace

// One text is saved under two names, and the extension alone selects the form. Failed assertions
// in the script end it with a nonzero exit code, which is how layout errors reach this test.
TEST(ProjectFile, BothFormsReadByPythonPeer)
{
  QTemporaryDir dir;
  const QByteArray json = HeaderJson("Velnar Terivane", "USA", "ZIP", "4");
  const QString packed = dir.filePath("a.terivane");
  const QString plain = dir.filePath("a.json");
  SaveProjectFile(packed, json);
  SaveProjectFile(plain, json);
  const TPeerResult r = RunPeerPython(kReadCompressed, {packed, plain});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].trimmed(), QStringLiteral("caf\\xe9 \\u2603"));
  EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Copyright Notice,Terivane Version Number,Country,Description,"
                                               "Shape ID,Version of Geography,Alignment"));
  // The loader returns the bytes that were saved: the byte order mark is gone, and the JSON
  // escapes are still undecoded.
  EXPECT_EQ(LoadProjectFileText(packed), json);
  EXPECT_EQ(LoadProjectFileText(plain), json);
}

// Covers input our own writer does not produce: another deflate level, an upper-case extension,
// UTF-16 with a byte order mark, and UTF-8 without one. The letter ü is stored as itself here
// (ensure_ascii=False), so a wrong choice of encoding would spoil the name.
TEST(ProjectFile, PythonMadeFilesOpen)
{
  QTemporaryDir dir;
  const TPeerResult r = RunPeerPython(R"(
import json, struct, sys, zlib, os
d = sys.argv[1]
root = {'Copyright Notice': 'copyright velnar, terivane', 'Country': 'usa', 'Description': 'Zip Codes',
        'Shape ID': 'ZIP', 'Version of Geography': 3, 'Alignment': {'Name': 'Z\u00fcrich'}}
text = json.dumps(root, separators=(',', ':'), ensure_ascii=False)
units = text.encode('utf-16-le')
raw = struct.pack('<ii', len(units) // 2, 2) + units
open(os.path.join(d, 'p.terivane'), 'wb').write(zlib.compress(raw, 1))
open(os.path.join(d, 'Upper.TERIVANE'), 'wb').write(zlib.compress(raw, 9))
open(os.path.join(d, 'p.json'), 'wb').write(b'\xef\xbb\xbf' + text.encode('utf-8'))
open(os.path.join(d, 'p16.json'), 'wb').write(b'\xff\xfe' + units)
open(os.path.join(d, 'nobom.json'), 'wb').write(text.encode('utf-8'))
)",
                                      {dir.path()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  TCatalogue catalogue;
  for (const char* name : {"p.terivane", "Upper.TERIVANE", "p.json", "p16.json", "nobom.json"}) {
    SCOPED_TRACE(name);
    TTerivaneFileInfo info(dir.filePath(name), catalogue.List());
    EXPECT_FALSE(info.LoadError());
    EXPECT_TRUE(info.IsTerivaneFile());
    ASSERT_NE(info.JSON(), nullptr);
    EXPECT_EQ(QString::fromUtf8((*info.JSON())["Alignment"]["Name"].GetString()), QStringLiteral(u"Z\u00fcrich"));
    // Reported as the file spells it, although the catalogue entry it matches is "USA".
    EXPECT_EQ(info.Country(), QStringLiteral("usa"));
    EXPECT_EQ(info.Geography(), QStringLiteral("Zip Codes"));
    EXPECT_EQ(info.GeographyID(), QStringLiteral("ZIP"));
    ASSERT_FALSE(info.MissingGeography());
    // Version 4 is in the catalogue too; an exact match on 3 is preferred to the newer one.
    EXPECT_EQ(info.CreatedVersion(), 3);
    EXPECT_EQ(info.InstalledVersion(), 3);
    EXPECT_FALSE(info.OldGeograph());
  }
}

// Both words must occur in the notice, in either letter case and with other text around them. A
// notice that is a number or is absent counts as a refusal, not as a load error.
TEST(ProjectFile, NoticeMustNameMakerAndProduct)
{
  struct TCase {
    QByteArray fNoticeMember;
    bool fAccepted;
  } cases[] = {
      {R"("Copyright Notice":"Velnar Terivane",)", true},
      {R"("Copyright Notice":"(c) velnar - terivane project",)", true},
      {R"("Copyright Notice":"Velnar",)", false},
      {R"("Copyright Notice":"Terivane",)", false},
      {R"("Copyright Notice":42,)", false},
      {"", false},
  };
  QTemporaryDir dir;
  TCatalogue catalogue;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fNoticeMember.toStdString());
    const QString file = dir.filePath("n.terivane");
    // Each notice member brings its own trailing comma, so the case without one still yields valid
    // JSON.
    SaveProjectFile(file, "{" + c.fNoticeMember + R"("Country":"USA"})");
    TTerivaneFileInfo info(file, catalogue.List());
    EXPECT_FALSE(info.LoadError());
    EXPECT_EQ(info.IsTerivaneFile(), c.fAccepted);
  }
}

// The country matches regardless of case, the shape ID only exactly: "zip" finds nothing. When the
// version asked for is not there, the highest one stands in, so both 5 and 2 give 4. A version
// that is a string or does not fit an int reads as 0.
TEST(ProjectFile, GeographyFoundNotStrictly)
{
  struct TCase {
    const char* fShapeID;
    QByteArray fVersion;
    int fCreated;
    int fInstalled; // 0: missing
    bool fOld;
  } cases[] = {
      {"ZIP", "3", 3, 3, false},  {"ZIP", "5", 5, 4, true},   {"ZIP", "2", 2, 4, false},
      {"ZIP", "\"5\"", 0, 4, false}, {"zip", "3", 3, 0, true}, {"TRACT", "1", 1, 0, true},
      {"ZIP", "1e12", 0, 4, false},
  };
  QTemporaryDir dir;
  TCatalogue catalogue;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.fShapeID) + " " + c.fVersion.toStdString());
    const QString file = dir.filePath("g.json");
    SaveProjectFile(file, HeaderJson("Velnar Terivane", "usa", c.fShapeID, c.fVersion));
    TTerivaneFileInfo info(file, catalogue.List());
    EXPECT_EQ(info.CreatedVersion(), c.fCreated);
    EXPECT_EQ(info.MissingGeography(), c.fInstalled == 0);
    EXPECT_EQ(info.InstalledVersion(), c.fInstalled);
    // The geography counts as old when the file's version exceeds the installed one: 5 against 4
    // is old, 2 against 4 is not. A missing geography has installed version 0, so 3 against 0 is
    // old too.
    EXPECT_EQ(info.OldGeograph(), c.fOld);
  }
}

// Separates two kinds of failure. Bytes that cannot be turned into text make the constructor
// throw, while text that is not a project object leaves a usable info with LoadError set and no
// JSON.
TEST(ProjectFile, DamagedFiles)
{
  QTemporaryDir dir;
  TCatalogue catalogue;
  const QByteArray json = HeaderJson("Velnar Terivane", "USA", "ZIP", "4");
  const QByteArray packed = ProjectFileBytes(json, true);
  // Inflated, this is a count of zero with no size field after it, shorter than the eight-byte
  // header the writer makes.
  QByteArray emptyString(4, '\0');

  // Compressed files that cannot be inflated into one binary string.
  const QByteArray broken[] = {packed.left(packed.size() / 2), json, QByteArray(), packed.left(2),
                               ProjectFileBytes("", false).mid(3) + "x"};
  // The last entry is an empty plain file without its three-byte mark, plus "x": a single byte,
  // 0x78, which is also how a zlib stream begins. The two-byte entry is a zlib header with no data
  // behind it.
  for (const QByteArray& bytes : broken) {
    const QString file = dir.filePath("d.terivane");
    WriteFile(file, bytes);
    try {
      TTerivaneFileInfo info(file, catalogue.List());
      ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
    } catch (const EDetailedError& e) {
      EXPECT_STREQ(e.what(), "Error Loading File");
      // The detail names the file and a cause.
      EXPECT_TRUE(e.Detail().startsWith(file + ": ")) << e.Detail().toStdString();
      // Path and ": " take file.size() + 2 characters, so this demands a cause of at least nine.
      EXPECT_GT(e.Detail().size(), file.size() + 10) << e.Detail().toStdString();
    }
  }

  // Read, but not a project: an empty string, compressed bytes named .json,
  // JSON whose root is not an object, text that is not JSON.
  WriteFile(dir.filePath("e.terivane"), qCompress(emptyString).mid(4));
  // The packed bytes are refused under .json because the extension, not the content, decides how a
  // file is read. The last text lacks its closing brace.
  const std::pair<QString, QByteArray> refused[] = {
      {"z.json", packed}, {"a.json", "[1,2]"}, {"t.json", "{\"Copyright Notice\":\"Velnar Terivane\""}};
  for (const auto& [name, bytes] : refused)
    WriteFile(dir.filePath(name), bytes);
  for (const char* name : {"e.terivane", "z.json", "a.json", "t.json"}) {
    SCOPED_TRACE(name);
    TTerivaneFileInfo info(dir.filePath(name), catalogue.List());
    EXPECT_TRUE(info.LoadError());
    EXPECT_FALSE(info.IsTerivaneFile());
    EXPECT_EQ(info.JSON(), nullptr);
  }
  // A file that is not there throws as well; it is not reported through LoadError.
  EXPECT_THROW(TTerivaneFileInfo(dir.filePath("missing.json"), catalogue.List()), std::runtime_error);
}

// The writer is passed in so that a failure can be forced after half the bytes have gone out, once
// by an exception and once by a false return. Both must surface as an exception from the save,
// with the earlier file byte for byte intact.
TEST(ProjectFile, FailedSaveKeepsTheOldFile)
{
  QTemporaryDir dir;
  for (const char* name : {"s.terivane", "s.json"}) {
    SCOPED_TRACE(name);
    const QString file = dir.filePath(name);
    SaveProjectFile(file, R"({"Copyright Notice":"old"})");
    const QByteArray old = ReadFile(file);
    const TProjectFileWriter halfThenFail = [](QIODevice& device, const QByteArray& bytes) {
      device.write(bytes.left(bytes.size() / 2));
      throw std::runtime_error("disk full");
      // Never reached, but it gives the lambda the return type bool; with the throw alone it would
      // be void.
      return true;
    };
    const TProjectFileWriter halfThenFalse = [](QIODevice& device, const QByteArray& bytes) {
      device.write(bytes.left(bytes.size() / 2));
      return false;
    };
    for (const auto& writer : {halfThenFail, halfThenFalse}) {
      try {
        SaveProjectFile(file, HeaderJson("Velnar Terivane", "USA", "ZIP", "4"), writer);
        ADD_FAILURE() << "save reported success";
      } catch (const std::runtime_error& e) {
        // The message differs by form: a fixed title for compressed files, a text naming the file
        // for plain ones.
        if (IsCompressedProjectFileName(file))
          EXPECT_STREQ(e.what(), "Error Saving File");
        else
          EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Cannot write " + file)) << e.what();
      }
      EXPECT_EQ(ReadFile(file), old);
    }
  }
  // Just the two project files remain after four failed saves. Hidden entries are listed too, so a
  // temporary with a leading dot would be counted.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  // A folder that does not exist.
  EXPECT_THROW(SaveProjectFile(dir.filePath("no/such.terivane"), "{}"), std::runtime_error);
}

// A save cut off before its final rename leaves its temporary file; the next
// successful save of the same project removes it, and only it.
TEST(ProjectFile, SaveRemovesStaleTemporariesOfItsOwn)
{
  QTemporaryDir dir;
  // An hour either way keeps the cases clear of clock granularity: the past files are plainly
  // older than the coming save, the future one plainly newer.
  const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
  const QDateTime future = QDateTime::currentDateTime().addSecs(3600);
  for (const char* name : {"s.terivane", "s.json"}) {
    SCOPED_TRACE(name);
    const QString file = dir.filePath(name);
    const QByteArray json = HeaderJson("Velnar Terivane", "USA", "ZIP", "4");
    const QByteArray bytes = ProjectFileBytes(json, IsCompressedProjectFileName(file));
    SaveProjectFile(file, json);
    struct TCase {
      QString fSuffix;
      QByteArray fBytes;
      QDateTime fTime;
      bool fRemoved;
    };
    // Removal needs everything at once: a suffix of exactly six letters, a mix of cases that goes
    // beyond a leading capital (".Backup" stays, ".AbcDef" goes), content that is empty or begins
    // like the project's, and a time before the save.
    const TCase cases[] = {
        {".CIvJxs", bytes, past, true},                    // a whole temporary
        {".qWertz", bytes.left(bytes.size() / 2), past, true},  // cut off while written
        {".AbcDef", QByteArray(), past, true},             // cut off before a write
        {".backup", bytes, past, false},                  // the user's copies
        {".Backup", bytes, past, false},
        {".ABCDEF", bytes, past, false},
        {".AbC1ef", bytes, past, false},
        {".AbCdefg", bytes, past, false},
        {".AbCde", bytes, past, false},
        {".XyZabc", "some other text", past, false},      // not a project file
        {".MnOpqr", bytes, future, false},                // another save under way
    };
    for (const TCase& c : cases) {
      QFile f(file + c.fSuffix);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.fBytes);
      // Flushed before the time is set, since buffered bytes written out on closing would renew
      // the modification time.
      ASSERT_TRUE(f.flush());
      ASSERT_TRUE(f.setFileTime(c.fTime, QFileDevice::FileModificationTime));
    }
    // Has a suffix that is removed for s, but belongs to project t, so only the base name protects
    // it.
    const QString other = dir.filePath(QStringLiteral("t.") + QFileInfo(file).suffix() + QStringLiteral(".CIvJxs"));
    WriteFile(other, bytes);
    QFile otherFile(other);
    // Qt sets a file's time only while it is open. The old date ensures that age is not what
    // spares this file.
    ASSERT_TRUE(otherFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(otherFile.setFileTime(past, QFileDevice::FileModificationTime));

    SaveProjectFile(file, json);
    for (const TCase& c : cases)
      EXPECT_EQ(QFileInfo::exists(file + c.fSuffix), !c.fRemoved) << c.fSuffix.toStdString();
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(ReadFile(file), bytes);
  }
}

// The start of the text of each form is read from the start of the file.
TEST(ProjectFile, TextStartOfEachForm)
{
  QTemporaryDir dir;
  // The text mixes numbers with characters beyond ASCII, so its size in bytes differs from its
  // count of code units.
  QByteArray text = R"({"Copyright Notice":"Velnar Terivane","Items":[)";
  for (int i = 0; i < 20000; ++i)
    text += QByteArray::number(i) + (i % 5 ? "," : R"("caf\u00e9 â¬",)");
  text += "0]}";
  const QString compressed = dir.filePath("p.terivane");
  const QString plain = dir.filePath("p.json");
  SaveProjectFile(compressed, text);
  SaveProjectFile(plain, text);
  const QString wide = dir.filePath("wide.json");
  const QString other = dir.filePath("other.terivane");
  // Derives two more forms from the plain file, skipping its three-byte mark: UTF-16 with a mark,
  // and a stream deflated in one go at level 9.
  const TPeerResult made = RunPeerPython(R"(
import sys, zlib
text = open(sys.argv[1], 'rb').read()[3:].decode('utf-8')
open(sys.argv[2], 'wb').write(b'\xff\xfe' + text.encode('utf-16-le'))
units = text.encode('utf-16-le')
open(sys.argv[3], 'wb').write(zlib.compress(len(units).__floordiv__(2).to_bytes(4, 'little') + (2).to_bytes(4, 'little') + units, 9))
)",
                                         {plain, wide, other});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  for (const QString& file : {compressed, plain, wide, other}) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_EQ(LoadProjectFileText(file), text);
    // The limit n is in bytes of UTF-8. The largest, 4194304, exceeds the whole text.
    for (const qsizetype n : {qsizetype(1), qsizetype(100), qsizetype(4096), qsizetype(1) << 22}) {
      const QByteArray start = LoadProjectFileTextStart(file, n);
      EXPECT_TRUE(text.startsWith(start));
      EXPECT_LE(start.size(), n);
      // A start may come out shorter than asked, but from 4096 on it must reach half of n or the
      // whole text: at least 2048 bytes for 4096, and everything for 4194304. For smaller n no
      // lower bound is set.
      if (n >= 4096) {
        EXPECT_GE(start.size(), std::min(n / 2, text.size()));
      }
    }
  }
  // Unlike LoadProjectFileText, which throws, reading a start yields an empty result for a missing
  // or unreadable file.
  EXPECT_TRUE(LoadProjectFileTextStart(dir.filePath("none.terivane"), 100).isEmpty());
  WriteFile(dir.filePath("bad.terivane"), "not deflated");
  EXPECT_TRUE(LoadProjectFileTextStart(dir.filePath("bad.terivane"), 100).isEmpty());
}

// Texts of several pieces read back as they were written, whether their
// pieces hold ASCII alone, other characters, or some of each.
TEST(ProjectFile, LargeTextsOfEveryKindOfPieceReadBack)
{
  QTemporaryDir dir;
  QByteArray ascii = R"({"Items":[)";
  for (int i = 0; i < 1500000; ++i)
    ascii += QByteArray::number(i % 9973) + ",";
  ascii += "0]}";
  QByteArray mixed = ascii;
  // One insertion at the middle leaves the rest pure ASCII. Its last character lies outside the
  // 16-bit range and becomes two code units, so counting characters instead of units would go
  // wrong.
  mixed.insert(mixed.size() / 2, "\"caf\xc3\xa9 \xf0\x9f\x97\xba\",");
  QByteArray wide = ascii;
  // Puts a euro sign into every stretch of about 100000 bytes. Each step lands beyond the six
  // bytes just inserted, so no character is split.
  for (qsizetype at = 20; at < wide.size(); at += 100000)
    wide.insert(at, "\"\xe2\x82\xac\",");
  // Guards the premise of several pieces: over 6291456 characters, twice that in UTF-16 bytes.
  ASSERT_GT(ascii.size(), 3 << 21);
  for (const QByteArray& text : {ascii, mixed, wide}) {
    const QString file = dir.filePath("t.terivane");
    SaveProjectFile(file, text);
    QString units;
    // Asserted apart from the loader, which would also succeed by inflating in one pass and so
    // hide a failure here.
    ASSERT_TRUE(InflateProjectPieces(ReadFile(file), units));
    EXPECT_EQ(units, QString::fromUtf8(text));
    EXPECT_EQ(LoadProjectFileText(file), text);
  }
}

// A text of several megabytes is deflated in pieces joined into one stream:
// python's zlib reads it whole, and our reader gets the text back; a byte
// changed in a piece or a dropped tail is refused.
TEST(ProjectFile, LargeTextIsOneZlibStream)
{
  QTemporaryDir dir;
  QByteArray text = R"({"Copyright Notice":"Velnar Terivane","Items":[)";
  // qint64 is needed: the last product, 399999 * 7919 = 3167592081, would overflow a 32-bit int.
  for (int i = 0; i < 400000; ++i)
    text += QByteArray::number(qint64(i) * 7919 % 100003) + (i % 3 ? "," : R"("\u00e9\u20ac",)");
  text += "0]}";
  const QString file = dir.filePath("big.terivane");
  SaveProjectFile(file, text);
  const QByteArray packed = ReadFile(file);
  // Prints a count and a hash so that megabytes need not pass through the output. The hash is
  // taken after re-encoding to UTF-8, which makes it comparable with the hash of text.
  const TPeerResult r = RunPeerPython(R"(
import hashlib, struct, sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
n, size = struct.unpack('<ii', raw[:8])
assert size == 2 and len(raw) == 8 + 2 * n
print(n, hashlib.sha1(raw[8:].decode('utf-16-le').encode('utf-8')).hexdigest())
)",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QString units = QString::fromUtf8(text);
  // Keeps the string above 8388608 bytes, so the test does not shrink to a single piece unnoticed.
  ASSERT_GT(units.size() * 2, 2 << 22);
  EXPECT_EQ(r.fStdout.trimmed(),
            QString::number(units.size()) + " " + QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
  EXPECT_EQ(LoadProjectFileText(file), text);
  // Our own layout is inflated in its pieces, in parallel. The same string
  // deflated whole, or flushed at other places, is read in one pass.
  QString pieces;
  ASSERT_TRUE(InflateProjectPieces(packed, pieces));
  EXPECT_EQ(pieces, units);
  const QString other = dir.filePath("other.terivane");
  const QString flushed = dir.filePath("flushed.terivane");
  // Rewrites the same inflated bytes twice: as one unbroken stream, and with a sync flush after
  // every 3000000 bytes, which places the breaks elsewhere than our writer does.
  const TPeerResult made = RunPeerPython(R"(
import sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
open(sys.argv[2], 'wb').write(zlib.compress(raw, 6))
c = zlib.compressobj(1)
out = b''.join(c.compress(raw[i:i + 3000000]) + c.flush(zlib.Z_SYNC_FLUSH) for i in range(0, len(raw), 3000000))
open(sys.argv[3], 'wb').write(out + c.flush())
)",
                                         {file, other, flushed});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();
  for (const QString& f : {other, flushed}) {
    QString none;
    // A foreign layout must be declined with the output left empty, so that the loader can fall
    // back to reading the stream whole.
    EXPECT_FALSE(InflateProjectPieces(ReadFile(f), none)) << f.toStdString();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(LoadProjectFileText(f), text) << f.toStdString();
  }

  QByteArray flipped = packed;
  // XOR with a nonzero value changes the byte whatever it was.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
  // Dropping one byte leaves the deflated data complete and cuts only the Adler-32 checksum that
  // ends a zlib stream, so the checksum has to be read as well.
  const QByteArray broken[] = {flipped, packed.left(packed.size() - 1), packed.left(packed.size() / 3)};
  for (const QByteArray& bytes : broken) {
    WriteFile(file, bytes);
    EXPECT_THROW(LoadProjectFileText(file), std::runtime_error);
  }
}

// Tests the joining of pieces on plain bytes, without the project header. The script requires the
// stream to end (d.eof) with nothing after it, which rules out several streams laid end to end.
TEST(ProjectFile, DeflatedPiecesAreOneZlibStreamAtEachLevel)
{
  QTemporaryDir dir;
  QByteArray data;
  // Grows past 9437184 bytes to make several pieces. Products are again taken in qint64.
  for (int i = 0; data.size() < (qsizetype(9) << 20); ++i)
    data.append(QByteArray::number(qint64(i) * 7919 % 100003)).append(i % 3 ? ',' : '\n');
  // In zlib, -1 stands for the default level, which is 6, so these two share a header.
  for (int level : {1, 6, -1, 9}) {
    SCOPED_TRACE(level);
    const QString file = dir.filePath(QStringLiteral("l%1.z").arg(level));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(DeflateInPieces(data, level));
    // Closed before the script runs, so that no bytes are still waiting in the buffer.
    f.close();
    const TPeerResult r = RunPeerPython(R"(
import hashlib, sys, zlib
raw = open(sys.argv[1], 'rb').read()
d = zlib.decompressobj()
out = d.decompress(raw) + d.flush()
assert d.eof and not d.unused_data
print(raw[0], raw[1], len(out), hashlib.md5(out).hexdigest())
)",
                                        {file});
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    // The second header byte records the level class: 0x01 fastest, 0x9C default, 0xDA best.
    // Python prints it in decimal, so level 6 begins "120 156".
    const int flg = level == 1 ? 0x01 : level == 9 ? 0xDA : 0x9C;
    EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("120 %1 %2 %3")
                                       .arg(flg)
                                       .arg(data.size())
                                       .arg(QString::fromLatin1(
                                           QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex())));
  }
}
