/*
 * Checks the welcome window and the form that deletes recent entries, both of which read one
 * recent list found by name. SetUp fills that list with a file, a folder and an entry meant to
 * vanish, and TearDown empties it again, since it outlives the objects that open it. Dialogs and
 * web links are answered by scripted prompts and a replaced opener, so no real window or browser
 * is needed. Results are read from the form, from a newly opened list or from the stored file.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "dialogs/WelcomeForm.h"
#include "project/MRU.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"

namespace {

bool Touch(const QString& fileName)
{
  // The folders are created first, as opening a file for writing does not create them. The file is
  // closed when f goes out of scope.
  QDir().mkpath(QFileInfo(fileName).path());
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

bool HasColor(const QImage& picture, QColor color)
{
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y).rgb() == color.rgb())
        return true;
  return false;
}

class TWelcomeFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const QString deep = fDir.filePath("a rather long folder name/and another long folder name/");
    fFile = deep + "project.terivane";
    fFolder = deep + "repository";
    fGone = deep + "gone.terivane";
    ASSERT_TRUE(Touch(fFile));
    ASSERT_TRUE(Touch(fGone));
    ASSERT_TRUE(QDir().mkpath(fFolder));
    {
      TMRU mru(QStringLiteral("Terivane"), 10);
      // Entry 0 is deleted until none is left, because the others move up after each deletion.
      while (mru.Count() > 0)
        mru.Delete(0);
      // The latest addition comes first, so the rows read file, folder, gone.
      mru.AddRecent(fGone);
      mru.AddRecent(fFolder);
      mru.AddRecent(fFile);
    }
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
  }
  void TearDown() override
  {
    TMRU mru(QStringLiteral("Terivane"), 10);
    while (mru.Count() > 0)
      mru.Delete(0);
  }

  QTemporaryDir fDir;
  QString fFile, fFolder, fGone;
  std::unique_ptr<TPreferences> fPreferences;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
};

}  // namespace

TEST_F(TWelcomeFormTest, RowsShowFileFolderAndVanishedEntryInTheirColours)
{
  TWelcomeForm form;
  form.Prepare(*fPreferences);
  form.show();
  ASSERT_TRUE(QFile::remove(fGone));  // after the list was read
  ASSERT_EQ(form.lbxFileList()->count(), 3);
  EXPECT_TRUE(form.lbxFileList()->isEnabled());
  EXPECT_GE(form.Limit(), 40);
  EXPECT_LE(form.Limit(), 60);
  const QColor expected[] = {Qt::black, Qt::blue, QColor(128, 128, 128)};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QString text = form.lbxFileList()->item(row)->text();
    EXPECT_EQ(text, ShortenPath(form.MRU()->RecentFile(row), form.Limit()));
    // The picture is drawn now, after the removal, so the third row is grey although the file
    // existed when the list was read.
    EXPECT_TRUE(HasColor(form.RowPicture(row, false, false), expected[row]));
  }
  EXPECT_EQ(TWelcomeForm::EntryColor(fGone), QColor(128, 128, 128));
  // A double click (here: taking the entry) answers the full name.
  form.lbxFileList()->setCurrentRow(2);
  form.TakeEntry();
  EXPECT_EQ(form.NewFileName(), fGone);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TWelcomeFormTest, LimitShrinksWithTheWidthBetween60And40)
{
  const QString path = QStringLiteral("/aa/bb/cc/dd/ee/ff/gg/hh/ii/jj/kk/ll/mm/nn/oo/pp/qq/rr/ss/project.terivane");
  const std::vector<TMRUEntry> entries = {{path, false}};
  QFont font;
  // A very wide list gets the upper bound and a list of 10 pixels the lower one, even though 40
  // characters do not fit there.
  EXPECT_EQ(RecentFileLimit(entries, font, 100000), 60);
  EXPECT_EQ(RecentFileLimit(entries, font, 10), 40);
  const QFontMetrics metrics(font);
  const int narrow = metrics.horizontalAdvance(ShortenPath(path, 40));
  // If both lengths were equally wide in this font, the test could not tell a shrunken limit from
  // the full one.
  ASSERT_LT(narrow, metrics.horizontalAdvance(ShortenPath(path, 60)));
  // The extra 4 pixels are not used for text: the shortened path must still fit into the narrow
  // width itself.
  const int middle = RecentFileLimit(entries, font, narrow + 4);
  EXPECT_LT(middle, 60);
  EXPECT_GE(middle, 40);
  EXPECT_LE(metrics.horizontalAdvance(ShortenPath(path, middle)), narrow);
  // A file name of 60 characters or more never shortens the limit.
  const std::vector<TMRUEntry> longName = {{"/x/" + QString(70, 'n') + ".terivane", false}};
  EXPECT_EQ(RecentFileLimit(longName, font, 10), 60);
}

TEST_F(TWelcomeFormTest, ClickTimerBlankMapShowWelcomeAndLinks)
{
  TWelcomeForm form;
  form.Prepare(*fPreferences);
  form.show();
  EXPECT_FALSE(form.btnVideos()->isEnabled());
  form.cbxShowWelcome()->setChecked(false);
  // New preferences read the files again, which shows that the change was stored at once and not
  // when the form closes.
  EXPECT_FALSE(TPreferences(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")).ShowWelcomeAtStart());
  form.lbxFileList()->setCurrentRow(0);
  // The signal is emitted by hand. A single click starts the timer and does not take the entry
  // yet.
  form.lbxFileList()->itemClicked(form.lbxFileList()->item(0));
  EXPECT_TRUE(form.Timer().isActive());
  EXPECT_EQ(form.Timer().interval(), 1000);
  form.btnBlankMap()->click();
  // The blank map wins over the row selected above: no file name is answered.
  EXPECT_TRUE(form.NewFileName().isEmpty());

  fPreferences->SetVideoTutorialsLink(QStringLiteral("https://example.org/videos"));
  QList<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  TWelcomeForm second;
  second.Prepare(*fPreferences);
  second.show();
  EXPECT_TRUE(second.btnVideos()->isEnabled());
  second.btnVideos()->click();
  // Removes the opener, which holds a reference to the local list, before that list goes out of
  // scope.
  SetUrlOpener({});
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/videos")});
  EXPECT_TRUE(second.isVisible());
  // The open dialog: cancelled shows the welcome again, a file closes.
  fPrompts.QueueFile(QString());
  second.btnOpenClick();
  EXPECT_TRUE(second.isVisible());
  fPrompts.QueueFile(fFile);
  second.btnImportClick();
  EXPECT_EQ(second.NewFileName(), fFile);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Open Terivane File from Disk");
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fMask, "*.terivane;*.tvb;*.ptv;*.xlsx;*.xlsm;*.xls;*.csv;*.json");
  EXPECT_EQ(fPrompts.fFileRecords[1].fTitle, "Import Your Data from Excel");
  EXPECT_EQ(fPrompts.fFileRecords[1].fTypes[0].fCaption, "Microsoft Excel Files");
  EXPECT_EQ(fPrompts.fFileRecords[1].fTypes[0].fMask, "*.xlsx;*.xls;*.xlsm");
}

TEST_F(TWelcomeFormTest, DeleteWithEveryTickEmptiesTheList)
{
  QString json;
  {
    // The inner block destroys the form before its list file is read from outside.
    TDeleteMRUForm form;
    form.Prepare();
    form.show();
    ASSERT_EQ(form.clbMRU()->count(), 3);
    json = form.MRU()->FileName();
    // The test ticks nothing itself: after Prepare every entry is already ticked.
    form.btnDelete()->click();
  }
  const TPeerResult r = RunPeerPython(
      QStringLiteral("import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8-sig'))\nprint(json.dumps(d))"),
      {json});
  // Checked first, because a failed script prints nothing and would pass the two searches below.
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_FALSE(r.fStdout.contains("terivane")) << r.fStdout.toStdString();
  EXPECT_FALSE(r.fStdout.contains("repository")) << r.fStdout.toStdString();
  EXPECT_EQ(TMRU(QStringLiteral("Terivane"), 10).Count(), 0);
}

TEST_F(TWelcomeFormTest, DeleteRemovesOnlyTickedEntries)
{
  {
    TDeleteMRUForm form;
    form.Prepare();
    form.SetAllChecked(false);
    // Row 1 is the folder, so the file and the gone entry must remain, in their old order.
    form.clbMRU()->item(1)->setCheckState(Qt::Checked);
    form.btnDelete()->click();
  }
  TMRU mru(QStringLiteral("Terivane"), 10);
  ASSERT_EQ(mru.Count(), 2);
  EXPECT_EQ(mru.RecentFile(0), fFile);
  EXPECT_EQ(mru.RecentFile(1), fGone);
}

TEST_F(TWelcomeFormTest, EmptyListIsDisabledAndBlankMapAnswersNothing)
{
  {
    // The list is emptied in its own block, so this object is gone before the form opens the list.
    TMRU mru(QStringLiteral("Terivane"), 10);
    while (mru.Count() > 0)
      mru.Delete(0);
  }
  TWelcomeForm form;
  form.Prepare(*fPreferences);
  form.show();
  EXPECT_EQ(form.lbxFileList()->count(), 0);
  EXPECT_FALSE(form.lbxFileList()->isEnabled());
  form.btnBlankMap()->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.NewFileName().isEmpty());
}
