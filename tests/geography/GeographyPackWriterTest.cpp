/*
 * Packs a small data tree with CollectPackFiles and WriteGeographyPack, then checks the result
 * from three sides: Python's zipfile, the unzip tool and the project's own installer. Files are
 * first gathered in pack order and then written under names relative to the data folder. The
 * second test covers refusals, where no pack may be left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "geography/GeographyPack.h"

namespace {

class PackWriterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fData = fDir.filePath("data");
    WriteTextFile(fData + "/US/US Counties/counties.gbf", QByteArray(20000, 'g'));
    WriteTextFile(fData + "/US/US Counties/sub/side.txt", "side");
    WriteTextFile(fData + "/US/Cities & Roads/roads.trd", "roads");
    WriteTextFile(fData + "/US/Cities & Roads/roads.ini", "ini");
    WriteTextFile(fData + "/US/Cities & Roads/towns.tcd", "towns");
    WriteTextFile(fData + "/US/Third-Party Data/C/pop.terivane_data", "pop");
  }
  QString Geography() const { return fData + "/US/US Counties/counties.gbf"; }
  QTemporaryDir fDir;
  QString fData;
};

TEST_F(PackWriterTest, PacksInTheLayoutOrderAndPythonAndUnzipReadThem)
{
  const QStringList files = CollectPackFiles(Geography(), {true, true, true, "C"});
  QStringList names;
  for (const QString& f : files)
    names << PackEntryName(f, fData);
  // The order matters on install: the folder of the first entry is the one that gets replaced, so
  // this pack replaces Cities & Roads and only adds to the geography folder.
  EXPECT_EQ(names, QStringList({"US\\Cities & Roads\\roads.trd", "US\\Cities & Roads\\roads.ini",
                                "US\\Cities & Roads\\towns.tcd", "US\\Third-Party Data\\C\\pop.terivane_data",
                                "US\\US Counties\\counties.gbf", "US\\US Counties\\sub\\side.txt"}));
  const QString pack = fDir.filePath("out.tvg");
  WriteGeographyPack(pack, Geography(), fData, files, {"Counties of \u00c9tats", "second"});
  EXPECT_EQ(ReadPackEncoding(pack), TGeoPackEncoding::gpTerivane);
  // Hidden files are listed too, so a temporary file left beside the pack would show.
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.tvg"}));

  // The pack carries the gpTerivane encoding, so a copy is switched to gpZipfile for the foreign
  // readers; the original is kept for the install below.
  const QString plain = fDir.filePath("plain.zip");
  QFile::copy(pack, plain);
  WritePackEncoding(plain, TGeoPackEncoding::gpZipfile);
  const TPeerResult r = RunPeerPython(R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.compress_type, i.flag_bits & 0x800, len(z.read(i)))
print(z.read('ReadMe.txt').decode('cp1252').replace('\r\n', '|'))
)PY", {plain});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.split('\n'), QStringList({"US\\Cities & Roads\\roads.trd 8 0 5", "US\\Cities & Roads\\roads.ini 8 0 3",
                                                "US\\Cities & Roads\\towns.tcd 8 0 5",
                                                "US\\Third-Party Data\\C\\pop.terivane_data 8 0 3",
                                                "US\\US Counties\\counties.gbf 8 0 20000",
                                                "US\\US Counties\\sub\\side.txt 8 0 4", "ReadMe.txt 8 0 27",
                                                "Counties of \u00c9tats|second|", ""}));
  QProcess unzip;
  unzip.start("unzip", {"-t", plain});
  ASSERT_TRUE(unzip.waitForFinished(60000));
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

  // Our own pack installs like any other, into a fresh data folder.
  const QString other = fDir.filePath("other");
  QDir().mkpath(other);
  TGeographyPackReader reader(pack);
  EXPECT_EQ(reader.Description(), "Counties of \u00c9tats");
  TGeographyPackInstaller installer;
  installer.Install(reader, other);
  EXPECT_TRUE(installer.Messages().isEmpty());
  EXPECT_EQ(ReadTextFile(other + "/US/US Counties/sub/side.txt"), "side");
  // Zip times have a resolution of two seconds.
  EXPECT_NEAR(double(QFileInfo(other + "/US/US Counties/counties.gbf").lastModified().toSecsSinceEpoch()),
              double(QFileInfo(Geography()).lastModified().toSecsSinceEpoch()), 2.0);
}

TEST_F(PackWriterTest, RefusesShallowGeographyFoldersAndNamesOutsideTheData)
{
  // Lies directly in US, one folder too high to have a geography folder of its own.
  WriteTextFile(fData + "/US/flat.gbf", "flat");
  const QString pack = fDir.filePath("out.tvg");
  EXPECT_THROW(WriteGeographyPack(pack, fData + "/US/flat.gbf", fData, {fData + "/US/flat.gbf"}, {}), std::runtime_error);
  WriteTextFile(fDir.filePath("elsewhere/x.gbf"), "x");
  EXPECT_THROW(PackEntryName(fDir.filePath("elsewhere/x.gbf"), fData), std::runtime_error);
  // The geography itself is fine here, but the listed file lies outside the data folder; that
  // fails the write as a whole and leaves neither out.tvg nor a temporary file.
  EXPECT_THROW(WriteGeographyPack(pack, Geography(), fData, {fDir.filePath("elsewhere/x.gbf")}, {}), std::runtime_error);
  EXPECT_FALSE(QFile::exists(pack));
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
