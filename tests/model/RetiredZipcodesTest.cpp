/*
 * Tests a list of old zip codes with their locations, which is filled from the workbook old.xlsx
 * of a folder or by hand. The constructor takes the folder, gives an empty list when the folder or
 * the workbook is missing, and throws on a damaged workbook. ReadOrReport wraps that reading for
 * callers who must go on: the error becomes one prompt and the list stays empty.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/RetiredZipcodes.h"
#include "support/Prompts.h"
#include "support/Workbook.h"
#include "support/XlsFile.h"

TEST(RetiredZipcodes, ReadsTheFirstLocatedRowOfEachCode) {
  QTemporaryDir dir;
  // Found without a trailing delimiter and whatever the case of its name.
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("workbook/old.xlsx")), dir.filePath(QStringLiteral("OLD.xlsx"))));
  TOldZipcodeList list(dir.path());
  EXPECT_EQ(list.Count(), 2);
  const TOldZipcode* zip = list.Find(QStringLiteral("01001"));
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zip->Name(), QStringLiteral("01001"));
  // The workbook holds degrees; the list keeps the latitude in its Mercator form and the longitude
  // unchanged.
  EXPECT_DOUBLE_EQ(zip->Latitude(), LatitudeToMercator(42.06));
  EXPECT_DOUBLE_EQ(zip->Longitude(), -72.61);
  EXPECT_TRUE(list.ContainsKey(QStringLiteral("04000")));
  // Latitude 0, longitude 0 and a text latitude have no location.
  for (const char* code : {"02000", "03000", "05000", "  01001 ", ""})
    EXPECT_FALSE(list.ContainsKey(QString::fromLatin1(code))) << code;
}

TEST(RetiredZipcodes, MissingHeadingOnlyAndDamagedWorkbooks) {
  QTemporaryDir dir;
  EXPECT_EQ(TOldZipcodeList(dir.path()).Count(), 0);
  EXPECT_EQ(TOldZipcodeList(dir.filePath(QStringLiteral("no such folder"))).Count(), 0);
  {
    // The block ends the life of the writing object before the file is read and later overwritten.
    TkvXLSFile xls(1, true);
    xls.Cell(1, 1).SetValue(QStringLiteral("Zipcode"));
    xls.Cell(1, 2).SetValue(QStringLiteral("Latitude"));
    xls.Save(dir.filePath(QStringLiteral("old.xlsx")));
  }
  EXPECT_EQ(TOldZipcodeList(dir.path() + QLatin1Char('/')).Count(), 0);
  QFile damaged(dir.filePath(QStringLiteral("old.xlsx")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The bytes begin with the signature of a zip archive, which an xlsx file is, so the reader
  // cannot reject the file by its first four bytes alone.
  damaged.write("PK\x03\x04 not a workbook");
  damaged.close();
  EXPECT_THROW(TOldZipcodeList(dir.path()), EXlsError);
}

// A damaged workbook read for a geography is reported once, naming it, and
// gives an empty list.
TEST(RetiredZipcodes, DamagedWorkbookIsReportedAndLeftOut) {
  QTemporaryDir dir;
  const QString workbook = dir.filePath(QStringLiteral("old.xlsx"));
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("damaged/install/old.xlsx")), workbook));
  // While the scope lives, prompts go to this object, which records them without showing anything.
  // That lets the test count them and inspect their text.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const std::unique_ptr<TOldZipcodeList> list = TOldZipcodeList::ReadOrReport(dir.path());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0);
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(workbook)) << prompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(QStringLiteral("not a workbook")));
  // A good one is read without a word.
  QFile::remove(workbook);
  ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("workbook/old.xlsx")), workbook));
  EXPECT_EQ(TOldZipcodeList::ReadOrReport(dir.path())->Count(), 2);
  EXPECT_EQ(prompts.fRecords.size(), 1u);
}

TEST(RetiredZipcodes, ItemsKeepTheOrderAdded) {
  TOldZipcodeList list;
  for (const char* code : {"30301", "10001", "20001"})
    list.Add(std::make_unique<TOldZipcode>(QString::fromLatin1(code), 1, 1));
  // Added again: the new value in the old place.
  list.Add(std::make_unique<TOldZipcode>(QStringLiteral("10001"), 2, 2));
  list.Remove(QStringLiteral("30301"));
  // Removing a code that is not in the list does nothing.
  list.Remove(QStringLiteral("99999"));
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.Items()[0]->Name(), "10001");
  EXPECT_EQ(list.Items()[0]->Latitude(), 2);
  EXPECT_EQ(list.Items()[1]->Name(), "20001");
  // Items and Find must lead to the same object, also for an entry that was replaced and has moved
  // up after a removal.
  EXPECT_EQ(list.Items()[0], list.Find(QStringLiteral("10001")));
}
