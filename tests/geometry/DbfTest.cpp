/*
 * Tests the DBF reader on tables built in memory and written to a temporary folder, on stored
 * sample tables, and against GDAL's reading of the same files. Fields count from 0 and records
 * from 1. SetRecordID jumps straight to a record, deleted or not, while First and Next walk over
 * the undeleted ones, and both ways move the same position. A missing file gives a reader with
 * neutral answers, whereas a damaged header or an unreadable number raises an error that names the
 * file.
 */
#include "geometry/Dbf.h"

#include "ShapefileTestData.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <stdexcept>

namespace {

// A record of this layout takes 31 bytes: one for the deletion mark, 20 for NAME and 10 for POP.
const std::vector<TDbfFieldSpec> kNamePop = {{"NAME", 'C', 20}, {"POP", 'N', 10}};

}  // namespace

TEST(DbfReader, FieldOffsetsAndTrimmedValues) {
  QTemporaryDir dir;
  const QString path = WriteTestFile(
      dir, "t.dbf",
      MakeDbf(kNamePop, {{false, {"Ashe", "       123"}}, {false, {"  Dare  ", ""}}}));
  TDBFReader dbf(path);
  ASSERT_TRUE(dbf.Active());
  EXPECT_EQ(dbf.FieldCount(), 2);
  EXPECT_EQ(dbf.RecordCount(), 2);
  EXPECT_EQ(dbf.GetFieldName(1), "POP");
  EXPECT_EQ(dbf.GetFieldType(1), 'N');
  EXPECT_EQ(dbf.GetFieldLength(0), 20);
  EXPECT_EQ(dbf.GetFieldIndex("POP"), 1);
  EXPECT_EQ(dbf.GetFieldIndex("pop"), -1);  // case-sensitive
  dbf.SetRecordID(1);
  EXPECT_EQ(dbf.GetString(0), "Ashe");
  EXPECT_EQ(dbf.GetString(1), "123");
  EXPECT_DOUBLE_EQ(dbf.GetNumber(1), 123);
  // Index 2 is one past the last field and reads as empty text instead of raising.
  EXPECT_EQ(dbf.GetString(2), "");
  dbf.SetRecordID(2);
  EXPECT_EQ(dbf.GetString(0), "Dare");
  EXPECT_DOUBLE_EQ(dbf.GetNumber(1), 0);  // empty numeric
  EXPECT_EQ(dbf.ColumnNames(), "NAME,POP");
  // The empty POP keeps its place, hence the comma at the end.
  EXPECT_EQ(dbf.RowCSL(), "Dare,");
}

// A field filled with asterisks is how DBF marks a number that is null or did not fit; it reads as
// 0. Signs and exponents are accepted.
TEST(DbfReader, NumbersUseDotAndNullsReadAsZero) {
  QTemporaryDir dir;
  const QString path = WriteTestFile(
      dir, "n.dbf",
      MakeDbf({{"V", 'F', 12}},
              {{false, {"   -1.25e+03"}}, {false, {"**********"}}, {false, {"+7.5"}},
               {false, {"1,5"}}}));
  TDBFReader dbf(path);
  const double expected[] = {-1250, 0, 7.5};
  for (int r = 1; r <= 3; ++r) {
    dbf.SetRecordID(r);
    EXPECT_DOUBLE_EQ(dbf.GetNumber(0), expected[r - 1]) << r;
  }
  // Outside the try block on purpose: loading the record must succeed, and only the conversion of
  // the field may raise.
  dbf.SetRecordID(4);
  try {
    dbf.GetNumber(0);
    // FAIL returns from the test and throws nothing, so the handler below sees only the reader's
    // own error.
    FAIL() << "a comma decimal must not parse";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains("n.dbf")) << e.what();
    EXPECT_TRUE(QString(e.what()).contains("record 4")) << e.what();
  }
}

TEST(DbfReader, DeletedRecordsAndRandomAccess) {
  QTemporaryDir dir;
  const QString path = WriteTestFile(
      dir, "d.dbf",
      MakeDbf(kNamePop, {{true, {"one"}}, {true, {"two"}}, {false, {"three"}},
                         {true, {"four"}}, {false, {"five"}}}));
  TDBFReader dbf(path);
  // First only sets the position before the first record. The Next after it loads one, here
  // passing over the deleted records 1 and 2 to reach 3.
  ASSERT_TRUE(dbf.First());
  ASSERT_TRUE(dbf.Next());
  EXPECT_EQ(dbf.GetString(0), "three");
  EXPECT_EQ(dbf.RecordID(), 3);
  ASSERT_TRUE(dbf.Next());
  EXPECT_EQ(dbf.GetString(0), "five");
  // Eof is already true while the last record is loaded and still readable, before Next has
  // failed.
  EXPECT_TRUE(dbf.Eof());
  EXPECT_FALSE(dbf.Next());

  dbf.SetRecordID(4);  // deleted, still loaded
  EXPECT_EQ(dbf.GetString(0), "four");
  EXPECT_TRUE(dbf.Deleted());
  ASSERT_TRUE(dbf.Next());  // continues after record 4
  EXPECT_EQ(dbf.GetString(0), "five");

  // Past the end: empty fields, not the previous record's.
  dbf.SetRecordID(6);
  EXPECT_EQ(dbf.GetString(0), "");
  dbf.SetRecordID(1000000);
  // Two empty fields still give their one separator.
  EXPECT_EQ(dbf.RowCSL(), ",");
}

TEST(DbfReader, MissingFileIsInactiveAndNeutral) {
  TDBFReader dbf("/nonexistent/folder/none.dbf");
  EXPECT_FALSE(dbf.Active());
  EXPECT_EQ(dbf.FieldCount(), 0);
  EXPECT_EQ(dbf.GetFieldIndex("NAME"), -1);
  EXPECT_EQ(dbf.GetFieldLength(0), -1);
  EXPECT_EQ(dbf.GetFieldType(0), char(0));
  EXPECT_EQ(dbf.GetString(0), "");
  EXPECT_FALSE(dbf.First());
  EXPECT_FALSE(dbf.Next());
  // Eof stays false on an inactive reader, so a loop has to end on the result of Next; one that
  // waited for Eof would never stop.
  EXPECT_FALSE(dbf.Eof());
}

TEST(DbfReader, VersionsIncludingMemoTablesAreRead) {
  QTemporaryDir dir;
  for (unsigned char version : {0x03, 0x30, 0xF5, 0x83}) {
    const QString path = WriteTestFile(
        dir, QString("v%1.dbf").arg(version),
        MakeDbf({{"ID", 'C', 5}, {"NOTE", 'M', 10}}, {{false, {"00501", "         7"}}}, version));
    TDBFReader dbf(path);
    ASSERT_TRUE(dbf.Active()) << int(version);
    EXPECT_EQ(dbf.FieldCount(), 2);
    dbf.SetRecordID(1);
    EXPECT_EQ(dbf.GetString(0), "00501");
    EXPECT_EQ(dbf.GetString(1), "");  // memo block number, not text
  }
}

// The text encoding is settled from three sources: a .cpg file beside the table, the language byte
// in the header, and the bytes themselves. With the same byte 0x57, text that is valid UTF-8 reads
// as UTF-8 and other text as Latin-1: in the Latin-1 sample E7 would need a continuation byte
// after it, and E3 is none.
TEST(DbfReader, CodePages) {
  QTemporaryDir dir;
  const QByteArray latin1 = "Na\xE7\xE3o";  // "Nação" in Latin-1 / cp1252
  const QByteArray utf8 = "Na\xC3\xA7\xC3\xA3o";
  const QByteArray cp437 = "C\xA2rdoba";   // "Córdoba"
  const QByteArray sjis = "\x93\x8C\x8B\x9E";  // "東京"
  struct TCase {
    const char* fName;
    QByteArray fBytes;
    unsigned char fLdid;
    // A null pointer means that no .cpg file is written. In cpg_wins the file overrides byte 0x13,
    // which selects Japanese in the case before it, and its line end must be ignored; an unknown
    // name falls back to the header byte.
    const char* fCpg;
    QString fExpected;
  } cases[] = {
      {"utf8_ldid0", utf8, 0x00, nullptr, QString::fromUtf8("Nação")},
      {"utf8_ldid57", utf8, 0x57, nullptr, QString::fromUtf8("Nação")},
      {"latin_ldid57", latin1, 0x57, nullptr, QString::fromUtf8("Nação")},
      {"latin_ldid0", latin1, 0x00, nullptr, QString::fromUtf8("Nação")},
      {"dos_ldid1b", cp437, 0x1B, nullptr, QString::fromUtf8("Córdoba")},
      {"sjis_ldid13", sjis, 0x13, nullptr, QString::fromUtf8("東京")},
      {"cpg_wins", latin1, 0x13, "ISO-8859-1\r\n", QString::fromUtf8("Nação")},
      {"cpg_number", cp437, 0x00, "437", QString::fromUtf8("Córdoba")},
      {"cpg_utf8", utf8, 0x57, "UTF-8", QString::fromUtf8("Nação")},
      {"cpg_unknown", latin1, 0x57, "no-such-codepage", QString::fromUtf8("Nação")},
  };
  for (const TCase& c : cases) {
    const QString path = WriteTestFile(dir, QString(c.fName) + ".dbf",
                                   MakeDbf({{"NAME", 'C', 12}}, {{false, {c.fBytes}}}, 0x03, c.fLdid));
    // Written before the reader is opened, and under the case's own name, so it cannot affect the
    // other tables in the folder.
    if (c.fCpg) WriteTestFile(dir, QString(c.fName) + ".cpg", c.fCpg);
    TDBFReader dbf(path);
    dbf.SetRecordID(1);
    EXPECT_EQ(dbf.GetString(0), c.fExpected) << c.fName << " via " << dbf.CodePage().toStdString();
  }
}

TEST(DbfReader, DamagedHeadersRaiseNamingTheFile) {
  QTemporaryDir dir;
  QByteArray good = MakeDbf(kNamePop, {{false, {"x", "1"}}});
  QByteArray tooLongHeader = good;
  // Bytes 8 and 9 hold the header length, low byte first. FF 7F makes 32,767, far more than this
  // one-record file contains.
  tooLongHeader[8] = char(0xFF);
  tooLongHeader[9] = char(0x7F);
  QByteArray fieldPastRecord = good;
  fieldPastRecord[10] = 5;  // record length 5, fields need 31
  // Less than the 32 bytes of the fixed part of the header.
  QByteArray tooShort = good.left(20);
  QByteArray negativeCount = good;
  // Byte 7 is the highest of the record count, so a count of 1 becomes -2,147,483,647 when read as
  // a signed number.
  negativeCount[7] = char(0x80);
  for (const auto& [name, bytes] :
       std::vector<std::pair<QString, QByteArray>>{{"header.dbf", tooLongHeader},
                                                    {"field.dbf", fieldPastRecord},
                                                    {"short.dbf", tooShort},
                                                    {"count.dbf", negativeCount}}) {
    const QString path = WriteTestFile(dir, name, bytes);
    try {
      TDBFReader dbf(path);
      FAIL() << name.toStdString() << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(QString(e.what()).contains(name)) << e.what();
    }
  }
}

TEST(DbfReader, LengthsAreUnsigned16Bit) {
  QTemporaryDir dir;
  // One field of 255 bytes repeated: a record of 40,801 bytes, above 32,767.
  std::vector<TDbfFieldSpec> fields;
  std::vector<QByteArray> values;
  // The field specs are given pointers into these strings, so the strings must stay in place. All
  // names are therefore added before the first pointer is taken in the second loop, as a growing
  // vector would move them.
  static std::vector<std::string> names;
  // The static vector survives a repeated run of the test in one process and would otherwise keep
  // the old names in front.
  names.clear();
  for (int i = 0; i < 160; ++i) names.push_back(QByteArray("F").append(QByteArray::number(i)).toStdString());
  for (int i = 0; i < 160; ++i) {
    fields.push_back({names[std::size_t(i)].c_str(), 'C', 255});
    values.push_back(QByteArray::number(i));
  }
  const QString path = WriteTestFile(dir, "wide.dbf", MakeDbf(fields, {{false, values}, {false, values}}));
  TDBFReader dbf(path);
  ASSERT_EQ(dbf.FieldCount(), 160);
  dbf.SetRecordID(2);
  // The last field starts 1 + 159 * 255 = 40,546 bytes into the record, and record 2 lies a
  // further 40,801 bytes on; as signed 16-bit values both would turn negative.
  EXPECT_EQ(dbf.GetString(159), "159");
  EXPECT_EQ(dbf.GetFieldName(159), "F159");
}

TEST(DbfReader, TableWithoutFields) {
  TDBFReader dbf(TestDataPath("shapes/storms_xyz.dbf"));
  ASSERT_TRUE(dbf.Active());
  EXPECT_EQ(dbf.FieldCount(), 0);
  EXPECT_GT(dbf.RecordCount(), 0);
  QTemporaryDir dir;
  // Each record here is nothing but its deletion mark.
  TDBFReader empty(WriteTestFile(dir, "e.dbf", MakeDbf({}, {{false, {}}})));
  ASSERT_TRUE(empty.Active());
  EXPECT_EQ(empty.FieldCount(), 0);
  empty.SetRecordID(1);
  EXPECT_EQ(empty.GetString(0), "");
}

// Every field of every record against GDAL's reading of the same table.
TEST(DbfReader, RealTablesMatchGdal) {
  const char* script = R"PY(
import json, sys
from osgeo import ogr, gdal
gdal.UseExceptions()
out = {}
for path in sys.argv[1:]:
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    fields = [defn.GetFieldDefn(i) for i in range(defn.GetFieldCount())]
    rows = []
    for feat in lyr:
        row = []
        for i, f in enumerate(fields):
            if f.GetType() in (ogr.OFTInteger, ogr.OFTInteger64, ogr.OFTReal):
                row.append(feat.GetFieldAsDouble(i) if feat.IsFieldSetAndNotNull(i) else None)
            else:
                row.append(feat.GetFieldAsString(i))
        rows.append(row)
    out[path] = {"fields": [f.GetName() for f in fields], "rows": rows}
print(json.dumps(out))
)PY";
  const QStringList files = {TestDataPath("shapes/nc.dbf"), TestDataPath("shapes/olinda1.dbf"),
                             TestDataPath("shapes/naturalearth_cities.dbf"),
                             TestDataPath("shapes/tokyomet262.dbf"),
                             TestDataPath("shapes/fylk-val.dbf"), TestDataPath("shapes/us_states.dbf")};
  const TPeerResult peer = RunPeerPython(script, files);
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  const QJsonObject all = QJsonDocument::fromJson(peer.fStdout.toUtf8()).object();
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    const QJsonObject expected = all.value(file).toObject();
    const QJsonArray names = expected.value("fields").toArray();
    const QJsonArray rows = expected.value("rows").toArray();
    TDBFReader dbf(file);
    ASSERT_EQ(dbf.FieldCount(), names.size());
    // The rows are paired by position below, so both readers must agree on the number of records
    // before any value is compared.
    ASSERT_EQ(dbf.RecordCount(), rows.size());
    for (int i = 0; i < dbf.FieldCount(); ++i) EXPECT_EQ(dbf.GetFieldName(i), names[i].toString());
    int mismatches = 0;
    dbf.First();
    int r = 0;
    while (dbf.Next()) {
      const QJsonArray row = rows[r++].toArray();
      for (int i = 0; i < dbf.FieldCount(); ++i) {
        if (dbf.IsNumeric(i)) {
          // GDAL reports a null number as None, which arrives as JSON null; the reader gives 0 for
          // it.
          const double want = row[i].isNull() ? 0.0 : row[i].toDouble();
          // The tolerance is relative for values above 1 and absolute below: 2,000,000 may differ
          // by 0.002, and 0.5 by 1e-9.
          if (std::abs(dbf.GetNumber(i) - want) > 1e-9 * std::max(1.0, std::abs(want))) ++mismatches;
        } else if (dbf.GetString(i) != row[i].toString()) {
          // Only the first few differences are printed, so one wrong encoding does not flood the
          // log; the total is still checked after the loop.
          if (++mismatches < 5)
            ADD_FAILURE() << "record " << r << " field " << i << ": "
                          << dbf.GetString(i).toStdString() << " vs " << row[i].toString().toStdString();
        }
      }
    }
    // Shows that the walk reached the last row, since a loop that ended early would otherwise
    // leave no mismatch behind.
    EXPECT_EQ(r, rows.size());
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(DbfReader, LatinOneTableKeepsAccents) {
  TDBFReader dbf(TestDataPath("shapes/olinda1.dbf"));
  dbf.SetRecordID(50);
  EXPECT_EQ(dbf.GetString(dbf.GetFieldIndex("NM_BAIR")), QString::fromUtf8("Alto da Nação"));
  TDBFReader capitals(TestDataPath("shapes/capitals.dbf"));
  capitals.SetRecordID(10);
  // DOS text without a code-page mark: read as Windows-1252, ASCII intact.
  EXPECT_EQ(capitals.CodePage(), "CP1252");
  // The letter between these two parts is a DOS byte read under another code page, so only the
  // plain letters around it are compared.
  EXPECT_TRUE(capitals.GetString(2).startsWith("C")) << capitals.GetString(2).toStdString();
  EXPECT_TRUE(capitals.GetString(2).endsWith("rdoba"));
}
