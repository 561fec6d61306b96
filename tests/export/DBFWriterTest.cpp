/*
 * Pins down the bytes TDBFWriter produces for a dBase table, and the files it saves. The tests add
 * fields, then records, and read the result at fixed offsets: a 32-byte header, 32 bytes for each
 * field, a 0x0D terminator, the records with one leading byte each, and a closing 0x1A.
 * FitFieldLengths comes after the records, because the widths it sets depend on their values.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "export/DBFWriter.h"

namespace {

// The casts matter: where char is signed, a byte such as 0xFF would otherwise extend to a negative
// int and swamp the high byte. The caller keeps at + 1 inside the array.
std::uint32_t LE16(const QByteArray& b, int at) { return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8; }

std::uint32_t LE32(const QByteArray& b, int at) { return LE16(b, at) | LE16(b, at + 2) << 16; }

TEST(DBFWriter, TableWithoutFieldsIsHeaderTerminatorAndOneByteRecords)
{
  TDBFWriter w;
  w.AddRecord({});
  w.AddRecord({"surplus"});
  const QByteArray b = w.TableBytes(QDate(2024, 5, 6));
  ASSERT_EQ(b.size(), 33 + 2 + 1);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(std::uint8_t(b[1]), 124);
  EXPECT_EQ(b[2], 5);
  EXPECT_EQ(b[3], 6);
  EXPECT_EQ(LE32(b, 4), 2u);
  EXPECT_EQ(LE16(b, 8), 33u);
  EXPECT_EQ(LE16(b, 10), 1u);
  EXPECT_EQ(b.mid(12, 20), QByteArray(20, '\0'));
  EXPECT_EQ(b[32], 0x0D);
  EXPECT_EQ(b.mid(33), QByteArray("  \x1A"));
}

TEST(DBFWriter, YearByteIsClamped)
{
  // The byte holds the year minus 1900, so 2155 is the last year that fits (255). Later years stay
  // at 255 instead of wrapping, as 2200 would to 44.
  const std::pair<int, int> years[] = {{1899, 0}, {1900, 0}, {2024, 124}, {2155, 255}, {2200, 255}};
  for (const auto& [year, byte] : years)
    EXPECT_EQ(std::uint8_t(TDBFWriter().TableBytes(QDate(year, 1, 31))[1]), byte) << year;
}

TEST(DBFWriter, DescriptorsAndRecordsByteForByte)
{
  TDBFWriter w;
  w.AddField("Population2020", 'N', 20, 6);
  w.AddField(QString::fromUtf8("Größe"), 'C', 4, 0);
  // The name slot is 11 bytes with a closing zero, which leaves ten characters.
  EXPECT_EQ(w.Field(0).Name, "Population");
  w.AddRecord({"12.5", QString::fromUtf8("東京")});
  w.AddRecord({"7"});
  const QByteArray b = w.TableBytes(QDate(2026, 12, 16));
  // Two fields give a 97-byte header and 25-byte records, so the table is 97 + 50 + 1 = 148 bytes.
  const int header = 32 * 2 + 33, record = 1 + 20 + 4;
  ASSERT_EQ(b.size(), header + 2 * record + 1);
  EXPECT_EQ(LE16(b, 8), std::uint32_t(header));
  EXPECT_EQ(LE16(b, 10), std::uint32_t(record));
  const QByteArray d0 = b.mid(32, 32), d1 = b.mid(64, 32);
  EXPECT_EQ(d0.left(11), QByteArray("Population\0", 11));
  EXPECT_EQ(d0[11], 'N');
  EXPECT_EQ(d0.mid(12, 4), QByteArray(4, '\0'));
  EXPECT_EQ(d0[16], 20);
  EXPECT_EQ(d0[17], 6);
  EXPECT_EQ(d0.mid(18), QByteArray(14, '\0'));
  // Names are ASCII whatever the encoding.
  EXPECT_EQ(d1.left(11), QByteArray("Gr??e\0\0\0\0\0\0", 11));
  EXPECT_EQ(d1[11], 'C');
  EXPECT_EQ(b[header - 1], 0x0D);
  // A three-byte character in a four-byte field keeps one character and a
  // space; the missing value is spaces.
  EXPECT_EQ(b.mid(header, record), QByteArray(" 12.5                ") + QByteArray::fromHex("e69db1") + " ");
  EXPECT_EQ(b.mid(header + record, record), QByteArray(" 7") + QByteArray(23, ' '));
  EXPECT_EQ(b.back(), 0x1A);
}

TEST(DBFWriter, EncodingsAndFittedWidths)
{
  struct TCase {
    TDBFEncoding fEncoding;
    QByteArray fValue;
    const char* fCodePage;
  };
  // The same text takes 11, 7 and 7 bytes: ü and ß need two bytes each in UTF-8 and 東 three, while
  // a character the encoding lacks becomes one question mark.
  const TCase cases[] = {{dbeUTF8, QByteArray::fromHex("47 72 c3 bc c3 9f 65 20 e6 9d b1"), "UTF-8\r\n"},
                         {dbeISO8859_1, QByteArray::fromHex("47 72 fc df 65 20 3f"), "ISO-8859-1\r\n"},
                         {dbeASCII, QByteArray("Gr??e ?"), "ASCII\r\n"}};
  for (const TCase& c : cases) {
    TDBFWriter w;
    w.SetEncoding(c.fEncoding);
    w.AddField("Text", 'C', 254, 0);
    w.AddField("Number", 'N', 20, 6);
    w.AddRecord({QString::fromUtf8("Grüße 東"), "1"});
    // The 30 digits widen the number field from 20 to 30; the empty text widens nothing.
    w.AddRecord({"", QString(30, '9')});
    w.FitFieldLengths();
    EXPECT_EQ(w.Field(0).Length, c.fValue.size());
    EXPECT_EQ(w.Field(1).Length, 30);
    const QByteArray b = w.TableBytes(QDate(2026, 1, 1));
    EXPECT_EQ(b.mid(32 * 2 + 33 + 1, int(c.fValue.size())), c.fValue);
    EXPECT_EQ(w.CodePageText(), c.fCodePage);
  }
  // Widths stay within 1 to 254 bytes for text and at least 20 for numbers.
  TDBFWriter w;
  w.AddField("Empty", 'C', 254, 0);
  w.AddField("Long", 'C', 254, 0);
  w.AddField("Small", 'N', 20, 6);
  w.AddRecord({"", QString(300, 'x'), "1"});
  w.FitFieldLengths();
  EXPECT_EQ(w.Field(0).Length, 1);
  EXPECT_EQ(w.Field(1).Length, 254);
  EXPECT_EQ(w.Field(2).Length, 20);
}

TEST(DBFWriter, FilesAndTheLimitsOfTheFormat)
{
  QTemporaryDir dir;
  TDBFWriter w;
  w.SetEncoding(dbeISO8859_1);
  w.AddField("A", 'C', 3, 0);
  w.AddRecord({"abc"});
  const QString dbf = dir.filePath("t.dbf");
  w.SaveToFile(dbf);
  w.WriteCPGFile(dbf);
  QFile table(dbf), cpg(dir.filePath("t.cpg"));
  ASSERT_TRUE(table.open(QIODevice::ReadOnly));
  EXPECT_EQ(table.readAll().mid(32 + 33), QByteArray(" abc\x1A"));
  ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
  EXPECT_EQ(cpg.readAll(), "ISO-8859-1\r\n");

  // Past the 16-bit record length: a clear error naming the file, nothing
  // written.
  TDBFWriter wide;
  // 300 fields of 254 bytes make a record of 76201 bytes, above the 65535 that 16 bits hold, while
  // the header of 9633 bytes still fits.
  for (int i = 0; i < 300; ++i)
    wide.AddField(QString("F%1").arg(i), 'C', 254, 0);
  const QString target = dir.filePath("wide.dbf");
  try {
    wide.SaveToFile(target);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("wide.dbf"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(QFile::exists(target));
  // Past the 16-bit header length.
  TDBFWriter many;
  // 2100 descriptors need 2100 * 32 + 33 = 67233 header bytes, while the record of 2101 bytes
  // would fit.
  for (int i = 0; i < 2100; ++i)
    many.AddField(QString("F%1").arg(i), 'C', 1, 0);
  EXPECT_THROW(many.SaveToFile(target), std::runtime_error);
  EXPECT_FALSE(QFile::exists(target));
}

} // namespace
