// The main window's data commands: the data-load wizard from "Import Your
// Data", and the rule of "Import Third Party Data".

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "geography/ui/DataLoadForm.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Workbook.h"

namespace {

class DataCommandsTest : public TMainFormTest {
protected:
  QTemporaryDir fDir;
};

TEST_F(DataCommandsTest, ImportYourDataRunsTheWizardAndMarksTheProjectDirty)
{
  // The zip codes come from the project that the form already has open, so the IDs put in the
  // sheet below are ones its geography knows.
  TAlignmentZipcodes& zips = fForm->Project()->Alignment().Zipcode();
  ASSERT_GT(zips.Count(), 2);
  TkvXLSFile xls(true);
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue("ID"));
  xls.SetCellValue(1, 2, TCellValue("Zip"));
  // Row 1 holds the headings and rows 2 to 4 one account each, A2 to A4, which gives the count of
  // 3 expected after the import.
  for (int r = 2; r <= 4; ++r) {
    xls.SetCellValue(r, 1, TCellValue(QString("A%1").arg(r)));
    xls.SetCellValue(r, 2, TCellValue(zips.Zipcode(r)->ID()));
  }
  const QString file = fDir.filePath("accounts.xlsx");
  xls.Save(file);
  fForm->SetProjectDirty(false);
  fPrompts.QueueFile(file);
  bool reachedEnd = false;
  // The wizard is modal, so trigger() does not return until it ends. The timer is therefore set
  // first and fires inside the wizard's own event loop. If no wizard is up, reachedEnd stays false
  // and the test fails.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TDataLoadForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    TColumnMapping& m = *form->Mapping();
    // The column headed ID becomes the account ID and the other one, Zip, the account's zip code.
    for (const auto& e : form->DataLoad()->Elements())
      m.DropOnType({m.ColumnNode(e.get())}, m.TypeNode(e->Name() == "ID" ? dtAccountID : dtAccountZipcode));
    form->Next();
    form->Next();
    // The page is read before the third Next, which leaves it.
    reachedEnd = form->CurrentPage() == form->tsProcess();
    form->Next();
  });
  QAction* action = fForm->Commands()->Action(QStringLiteral("actImportData"));
  fForm->Commands()->UpdateAll();
  ASSERT_TRUE(action->isEnabled());
  EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  action->trigger();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Data File to Import");
  EXPECT_TRUE(reachedEnd);
  EXPECT_EQ(fForm->Project()->Alignment().Account().Count(), 3);
  EXPECT_TRUE(fForm->ProjectDirty());
  EXPECT_EQ(fForm->FreezeDepth(), 0);
}

TEST_F(DataCommandsTest, ThirdPartyDataNeedsADataFile)
{
  const TAlignmentZipcodes& zips = fForm->Project()->Alignment().Zipcode();
  // The file goes beside the geography's zip code file, not into fDir, because the rule under test
  // depends on that folder.
  const QString file = QFileInfo(zips.FileName()).dir().filePath("test-only.terivane_data");
  QAction* action = fForm->Commands()->Action(QStringLiteral("actImportThirdPartyData"));
  fForm->Commands()->UpdateAll();
  EXPECT_FALSE(action->isEnabled());
  {
    // The inner block closes the file, so its bytes are on disk before the rule is evaluated
    // again.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
  }
  fForm->Commands()->UpdateAll();
  EXPECT_TRUE(action->isEnabled());
  // The folder outlives the test, and a leftover file would enable the command at the start of the
  // next run.
  QFile::remove(file);
  ASSERT_TRUE(fForm->Commands()->Action(QStringLiteral("actCreateDataFile")));
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actCreateDataFile"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10));
}

}  // namespace
