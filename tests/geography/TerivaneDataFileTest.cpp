// Demographic data files: our writer against an independent python reader
// (struct and openpyxl), a python-written file with a gap column, and
// damaged headers.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "DataLoadFixture.h"
#include "TestSupport.h"
#include "geography/TerivaneDataFile.h"
#include "support/Streams.h"

namespace {

using TDataRows = std::vector<std::vector<TCellValue>>;

// Reads a .tdf by the layout: strings are an int32 count, then (when above
// zero) an int32 size of 2 and UTF-16LE units; the rest is an xlsx package.
const char* kPythonReader = R"(
import io, json, struct, sys
import openpyxl
data = open(sys.argv[1], "rb").read()
pos = 0
def i32():
    global pos
    v = struct.unpack_from("<i", data, pos)[0]; pos += 4; return v
def string():
    global pos
    n = i32()
    if n <= 0: return ""
    assert i32() == 2
    s = data[pos:pos + 2 * n].decode("utf-16-le"); pos += 2 * n; return s
def strings():
    return [string() for _ in range(i32())]
out = {"copyright": string(), "version": i32()}
out["reserved"] = data[pos]; pos += 1
out["reservedText"] = string()
out["title"] = string(); out["date"] = string()
out["ids"] = strings(); out["titles"] = strings()
ws = openpyxl.load_workbook(io.BytesIO(data[pos:])).worksheets[0]
out["a1"] = ws["A1"].value
out["d7"] = ws["D7"].value
print(json.dumps(out))
)";

// A file with an empty row-1 column between its two series.
const char* kPythonGapWriter = R"(
import io, struct, sys
import openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws["A1"] = "Gap"; ws["A2"] = "2021"
ws["B1"] = "P"; ws["B2"] = "Pop"; ws["D1"] = "Q"; ws["D2"] = "Income"; ws["D3"] = "x"
ws["A6"] = "z1"; ws["B6"] = 10; ws["C6"] = 99; ws["D6"] = 20.5
ws["A7"] = "z2"; ws["B7"] = 11; ws["D7"] = "n/a"
buf = io.BytesIO(); wb.save(buf)
def s(t):
    if not t: return struct.pack("<i", 0)
    return struct.pack("<ii", len(t), 2) + t.encode("utf-16-le")
head = s("(c) Gap") + struct.pack("<i", 1) + b"\0" + s("") + s("Gap") + s("2021")
head += struct.pack("<i", 2) + s("P") + s("Q") + struct.pack("<i", 2) + s("Pop") + s("Income")
open(sys.argv[1], "wb").write(head + buf.getvalue())
)";

// Each test works in its own temporary folder: rows become a workbook, the workbook becomes a
// .tdf, and the test reads that file back or damages its bytes first. The file names are fixed, so
// a second Make within a test writes to the same source.xlsx and out.tdf.
class TerivaneDataFile : public ::testing::Test {
protected:
  QString Path(const QString& name) const { return fDir.filePath(name); }
  QString Source(const TDataRows& rows) { return WriteTable(Path("source.xlsx"), rows); }
  QString Make(const TDataRows& rows, const QString& copyright = "  (c) Data Co  ")
  {
    const QString target = Path("out.tdf");
    TTerivaneDataFile::CreateDataFile(Source(rows), target, copyright, 0, QString());
    return target;
  }
  // Column A holds the title in row 1, the date in row 2 and the area keys from row 6 on. Each
  // further column is one series: its ID in row 1, its title in row 2, a currency mark in row 3
  // and its values from row 6. Rows 4 and 5 stay empty but have to be there, or the data would
  // move up.
  static TDataRows Sheet()
  {
    TDataRows r(7);
    r[0] = {TCellValue("Population"), TCellValue("POP"), TCellValue("INC"), TCellValue("AGE")};
    r[1] = {TCellValue("2020"), TCellValue("People"), TCellValue("Income"), TCellValue("Median age")};
    r[2] = {TCellValue(), TCellValue(), TCellValue("$")};
    r[5] = {TCellValue("10001"), TCellValue(5.0), TCellValue(70.5), TCellValue(30.0)};
    r[6] = {TCellValue("10002"), TCellValue(6.0), TCellValue(80.0), TCellValue(41.0)};
    return r;
  }
  QTemporaryDir fDir;
};

// Checks one file from two sides: the script reads the layout by its own rules, then
// TTerivaneDataFile reads the same bytes. A mistake that writer and reader had in common would
// show in the first half.
TEST_F(TerivaneDataFile, PythonReadsOurLayout)
{
  const QString file = Make(Sheet());
  const TPeerResult r = RunPeerPython(kPythonReader, {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_EQ(o["copyright"].toString(), "(c) Data Co");
  EXPECT_EQ(o["version"].toInt(), 1);
  EXPECT_EQ(o["reserved"].toInt(), 0);
  EXPECT_EQ(o["reservedText"].toString(), "");
  EXPECT_EQ(o["title"].toString(), "Population");
  EXPECT_EQ(o["date"].toString(), "2020");
  EXPECT_EQ(o["ids"].toArray(), QJsonArray({"POP", "INC", "AGE"}));
  EXPECT_EQ(o["titles"].toArray(), QJsonArray({"People", "Income", "Median age"}));
  EXPECT_EQ(o["a1"].toString(), "Population");
  // Cell D7 is the AGE value of the second data row. Finding it shows that the workbook follows
  // directly after the header strings and is embedded whole.
  EXPECT_EQ(o["d7"].toDouble(), 41.0);

  TTerivaneDataFile tdf(file);
  EXPECT_EQ(tdf.Copyright(), "(c) Data Co");
  EXPECT_EQ(tdf.SeriesID(), QStringList({"POP", "INC", "AGE"}));
  EXPECT_TRUE(tdf.Contains("INC"));
  EXPECT_EQ(tdf.GetData("10002", "INC"), 80.0);
  // A list of series gives their sum: 5 for POP and 30 for AGE make 35.
  EXPECT_EQ(tdf.GetData("10001", QStringList{"POP", "AGE"}), 35.0);
  // An unknown area and an unknown series both give 0 without an error, so a caller cannot tell
  // them from a real zero.
  EXPECT_EQ(tdf.GetData("99999", "POP"), 0.0);
  EXPECT_EQ(tdf.GetData("10001", "NONE"), 0.0);
  EXPECT_TRUE(tdf.IsCurrency("INC"));
  EXPECT_FALSE(tdf.IsCurrency("POP"));
  EXPECT_FALSE(tdf.IsCurrency("NONE"));
  // An empty list counts as currency, unlike an unknown ID, which does not.
  EXPECT_TRUE(tdf.IsCurrency(QStringList()));
}

TEST_F(TerivaneDataFile, HeaderEdgeCases)
{
  // Only column A is filled, so there are no series. The file must still be written and open with
  // an empty list.
  TTerivaneDataFile only(Make({{TCellValue("T")}, {TCellValue("D")}}, ""));
  EXPECT_TRUE(only.SeriesID().isEmpty());
  EXPECT_EQ(only.Copyright(), "");
  QFile f(Path("out.tdf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(4), QByteArray(4, '\0'));  // an empty copyright is a zero count
  QFile::remove(Path("out.tdf"));
  WriteFile(Path("plain.xlsx"), "not a workbook");
  EXPECT_THROW(TTerivaneDataFile::CreateDataFile(Path("plain.xlsx"), Path("x.tdf"), "c", 0, ""), std::runtime_error);
  // The failed import must leave nothing under the target name that could later be taken for a
  // data file.
  EXPECT_FALSE(QFile::exists(Path("x.tdf")));
}

// The header lists P and Q next to each other, but in the workbook P is column B and Q is column
// D, with a nameless column C between them.
TEST_F(TerivaneDataFile, GapColumnReadsTheNamedColumn)
{
  const QString file = Path("gap.tdf");
  const TPeerResult r = RunPeerPython(kPythonGapWriter, {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  TTerivaneDataFile tdf(file);
  EXPECT_EQ(tdf.Title(), "Gap");
  // Column C holds 99 in this row. A reader that took Q's position in the header list as its
  // column would return that instead of 20.5.
  EXPECT_EQ(tdf.GetData("z1", "Q"), 20.5);
  EXPECT_EQ(tdf.GetData("z1", "P"), 10.0);
  // The cell holds the text "n/a", which counts as 0.
  EXPECT_EQ(tdf.GetData("z2", "Q"), 0.0);
  // The mark in D3 is "x", so a series is currency by having a mark there, not only by a dollar
  // sign.
  EXPECT_TRUE(tdf.IsCurrency("Q"));
}

// Each case damages one thing in a valid file and expects the constructor to throw, with both the
// path and the damaged item in the message.
TEST_F(TerivaneDataFile, DamagedHeadersNameTheFile)
{
  const QByteArray good = [&] {
    QFile f(Make(Sheet()));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // Overwrites four bytes in a copy; data() detaches it, so the good bytes stay intact for the
  // next case. The offset must leave four bytes before the end.
  const auto patched = [&](int offset, std::int32_t value) {
    QByteArray b = good;
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  // Copyright 30 bytes, version 4, reserved byte 1 and text 4, title
  // "Population" 28, date "2020" 16: the series list count lies at 83.
  const struct {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"empty", QByteArray(), "copyright"},
      {"truncated", good.left(20), "needs at least 22 bytes"},
      {"negative string", patched(0, -5), "negative length"},
      {"huge string", patched(0, 0x7FFFFFF0), "string length"},
      {"bad character size", patched(4, 1), "expected 2"},
      {"negative list", patched(83, -1), "series IDs"},
      {"huge list", patched(83, 1 << 28), "series IDs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Path(QString::fromLatin1(c.name) + ".tdf");
    WriteFile(file, c.bytes);
    try {
      TTerivaneDataFile tdf(file);
      // Reached only when the constructor accepts the damaged file.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      const QString what = QString::fromUtf8(e.what());
      EXPECT_TRUE(what.contains(file) && what.contains(QString::fromLatin1(c.reason))) << e.what();
    }
  }
}

// A damaged workbook behind a sound header: the open succeeds, every cell
// access raises naming the file, and a file never asked is closed quietly.
TEST_F(TerivaneDataFile, DamagedWorkbookRaisesAtEveryAccess)
{
  QByteArray bytes = [&] {
    QFile f(Make(Sheet()));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // Finds the signature that opens a zip package, which is where the header ends. The header text
  // is UTF-16, where a zero byte follows each Latin letter, so "PK" cannot match inside it.
  const qsizetype zip = bytes.indexOf("PK\x03\x04");
  ASSERT_GT(zip, 0);
  // Leaves the start of the first zip entry and cuts off the directory at the end, without which
  // the package cannot be opened.
  bytes.truncate(zip + 40);
  const QString file = Path("damaged.tdf");
  WriteFile(file, bytes);
  { TTerivaneDataFile unasked(file); }
  TTerivaneDataFile tdf(file);
  // The series come from the header, so they are available although the workbook is broken.
  EXPECT_EQ(tdf.SeriesID(), QStringList({"POP", "INC", "AGE"}));
  // The second round shows that the first failure leaves no half-open workbook behind that would
  // answer with 0 instead of an error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      tdf.GetData("10001", "POP");
      ADD_FAILURE() << "no error at attempt " << attempt;
    } catch (const std::runtime_error& e) {
      const QString what = QString::fromUtf8(e.what());
      EXPECT_TRUE(what.contains(file) && what.contains("embedded workbook cannot be read")) << e.what();
    }
  }
}

}  // namespace
