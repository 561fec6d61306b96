/*
 * Tests the window that installs a geography pack and the one that changes a pack's encoding,
 * using packs made by Python and no user. The installer is opened on a file first and then driven
 * through Next or by DoImport directly. Prompts are captured, and a subclass also records the
 * state of the installer's buttons at the moment a message appears.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "PackTestSupport.h"
#include "geography/ui/GeographyPackEncodeForm.h"
#include "geography/ui/ImportGeographyForm.h"
#include "support/Prompts.h"

namespace {

// Notes, for every message shown during an installation, whether the
// installer window could be closed or left by any button then.
class TWatchingPrompts : public TScriptedPrompts {
public:
  void Message(TPromptKind kind, const QString& title, const QString& text) override
  {
    // Without a form set, only the base class records the message. An entry is true as soon as one
    // way out is open, so the test expects only false.
    if (fForm)
      fLeavable << (fForm->CanClose() || fForm->btnCancel()->isEnabled() || fForm->btnFinish()->isEnabled() ||
                    fForm->btnBack()->isEnabled() || fForm->btnNext()->isEnabled());
    TScriptedPrompts::Message(kind, title, text);
  }
  TImportGeographyForm* fForm = nullptr;
  QList<bool> fLeavable;
};

class GeographyPackFormsTest : public ::testing::Test {
protected:
  QString Path(const QString& name) const { return fDir.filePath(name); }
  QTemporaryDir fDir;
  TWatchingPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
};

TEST_F(GeographyPackFormsTest, InstallerPagesProgressAndNoWayOutWhileInstalling)
{
  const QString pack = Path("p.tvg");
  // b.gbf is the entry that must fail; c.gbf after it shows whether extraction goes on.
  MakePythonPack(pack, {{"US\\geo\\a.gbf", QString(100000, 'a')}, {"US\\geo\\b.gbf", "b", false, 0},
                        {"US\\geo\\c.gbf", "c"}, {"readme.txt", "Counties 2020\r\nmore\r\n"}}, true);
  TImportGeographyForm form;
  fPrompts.fForm = &form;
  form.fDataFolder = Path("data");
  QDir().mkpath(form.fDataFolder);
  ASSERT_TRUE(form.Open(pack));
  form.show();
  // Only the first line of the ReadMe is shown.
  EXPECT_EQ(form.lbDescription()->text(), "Counties 2020");
  EXPECT_EQ(form.lbFileName()->text(), "p.tvg");
  EXPECT_EQ(form.lbTitle()->text(), "Import Geography Pack");
  EXPECT_FALSE(form.btnFinish()->isEnabled());
  // The installation runs inside this call, which returns with the completed page already current.
  form.Next();
  EXPECT_EQ(form.CurrentPage(), form.wcpCompleted());
  // The one failed entry was reported while nothing could close the window.
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith("Error Extracting File: US\\geo\\b.gbf"));
  EXPECT_EQ(fPrompts.fLeavable, QList<bool>({false, false}));
  // The last item handled is c.gbf, so the failed entry did not stop the run. Still nothing is
  // installed: a.gbf, though not reported as failed, is missing from the data folder at the end.
  EXPECT_EQ(form.lbItem()->text(), "Item: US\\geo\\c.gbf");
  EXPECT_GT(form.Progress()->value(), 0);
  EXPECT_LE(form.Progress()->value(), 100);
  EXPECT_FALSE(form.btnCancel()->isEnabled());
  EXPECT_TRUE(form.btnFinish()->isEnabled());
  EXPECT_TRUE(form.CanClose());
  form.Finish();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The old folder stays as it was: there was none, so nothing was created.
  EXPECT_FALSE(QFile::exists(Path("data/US/geo/a.gbf")));
}

TEST_F(GeographyPackFormsTest, APackWithoutReadMeAndARefusedPack)
{
  const QString pack = Path("p.tvg");
  MakePythonPack(pack, {{"US\\geo\\a.gbf", "a"}}, false);
  TImportGeographyForm form;
  form.fDataFolder = Path("data");
  QDir().mkpath(form.fDataFolder);
  ASSERT_TRUE(form.Open(pack));
  EXPECT_EQ(form.lbDescription()->text(), "No Description Found");
  form.DoImport();
  EXPECT_EQ(ReadTextFile(Path("data/US/geo/a.gbf")), "a");

  const QString bad = Path("bad.tvg");
  MakePythonPack(bad, {{"US\\geo\\a.gbf", "a"}, {"..\\..\\x", "x"}}, true);
  TImportGeographyForm refused;
  refused.fDataFolder = Path("data");
  // Open accepts the pack; the entry that climbs out of the folder is refused only by DoImport,
  // which names it and hides the window.
  ASSERT_TRUE(refused.Open(bad));
  refused.show();
  EXPECT_FALSE(refused.DoImport());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains("\"..\\..\\x\""));
  EXPECT_FALSE(refused.isVisible());
}

TEST_F(GeographyPackFormsTest, EncodeToolChoicesAndWrites)
{
  const QString pack = Path("p.tvg");
  MakePythonPack(pack, {{"US\\geo\\a.gbf", "a"}}, true);
  {
    TGeographyPackEncodeForm form;
    form.Open(pack);
    EXPECT_EQ(form.lbExample()->text(), "p.tvg");
    EXPECT_TRUE(form.rbTerivaneEncoding()->isChecked());
    EXPECT_TRUE(form.rbZipAndRename()->isEnabled());
    // The encoding the file already has: nothing is written.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QFile f(pack);
    // setFileTime needs an open file. With the time set back three days, a rewrite by the form
    // would show as a newer time.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    form.btnOKClick();
    EXPECT_EQ(QFileInfo(pack).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
  }
  {
    TGeographyPackEncodeForm form;
    form.Open(pack);
    // The blocks build on each other: p.tvg becomes p.zip here, and the next block gives p.zip the
    // Terivane encoding without renaming it, so the encoding is read from the content and not from
    // the extension.
    form.rbZipAndRename()->setChecked(true);
    form.btnOKClick();
    EXPECT_FALSE(QFile::exists(pack));
    EXPECT_EQ(ReadPackEncoding(Path("p.zip")), TGeoPackEncoding::gpZipfile);
  }
  {
    TGeographyPackEncodeForm form;
    form.Open(Path("p.zip"));
    EXPECT_TRUE(form.rbZipEncoding()->isChecked());
    EXPECT_FALSE(form.rbZipAndRename()->isEnabled());
    form.rbTerivaneEncoding()->setChecked(true);
    form.btnOKClick();
    EXPECT_EQ(ReadPackEncoding(Path("p.zip")), TGeoPackEncoding::gpTerivane);
    EXPECT_TRUE(TGeographyPackReader::IsValidPack(Path("p.zip")));
  }
  {
    // PK opens a zip signature, but these two bytes alone do not count as one, so no choice is
    // preselected.
    WriteTextFile(Path("short.tvg"), "PK");
    TGeographyPackEncodeForm form;
    form.Open(Path("short.tvg"));
    EXPECT_EQ(form.CurrentEncoding(), TGeoPackEncoding::gpOther);
    EXPECT_FALSE(form.rbTerivaneEncoding()->isChecked() || form.rbZipEncoding()->isChecked() ||
                 form.rbZipAndRename()->isChecked());
  }
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

}  // namespace
