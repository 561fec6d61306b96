// The conurbation link editor on the county alignment with a generated
// conurbations file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "views/ui/TableGridWidget.h"
#include "dialogs/tools/ConurbationLinkEditForm.h"
#include "optimizer/OptConurbations.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/common/TestSupport.h"

namespace {

// Runs the link editor against a conurbations file that Generate writes next to the base file in a
// temporary folder. Prepare loads the file into the optimizer's link list and the grid, Enter
// types into a value cell as a user would, and btnOKClick writes the links back. Results are
// checked outside the form too: ReadBytes fetches the raw bytes for comparison and LinksByPython
// parses the file with a separate JSON reader. Messages land in fPrompts as records. Generate has
// to run before Prepare; without the file Prepare returns false and only reports.
QByteArray ReadBytes(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the file with python's json: the links as "c1|c2|value" in file
// order.
QStringList LinksByPython(const QString& fileName)
{
  const TPeerResult r = RunPeerPython(QStringLiteral(R"PY(
import json, sys
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8-sig"))
for l in doc["Links"]:
    print("%s|%s|%d" % (l["Conurbation 1"], l["Conurbation 2"], l["Link Value"]))
)PY"),
                                      {fileName});
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a list.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r.fStdout.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Works on a project whose base file lies in fFolder. The preferences take their paths from fDir
// and the project takes the preferences, so the members have to stay in this order.
class ConurbationLinkEditFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    fFolder = fDir.filePath("geo");
    ASSERT_TRUE(QDir().mkpath(fFolder));
    WriteCountyBaseFile(fFolder);
    BuildCountyAlignment(fProject.Alignment(), fFolder + "/nc.gbf", 7);
    ASSERT_FALSE(HasFatalFailure());
    fFile = fProject.ConurbationFileName();
    ASSERT_EQ(fFile, fFolder + "/nc.conurbations");
  }
  void Generate() { TOptConurbations::Generate(fProject.Alignment().Territory(), fFile); }
  int Row(const QString& c1, const QString& c2) const
  {
    const TTableGrid& grid = fForm.LinkGrid();
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cell(1, r) == c1 && grid.Cell(2, r) == c2)
        return r;
    return -1;
  }
  // Types the text into the value cell of the row and ends the edit.
  void Enter(int row, const QString& text)
  {
    TTableGrid& grid = fForm.LinkGrid();
    ASSERT_TRUE(grid.UserStartEdit(TConurbationLinkEditForm::kValueCol, row));
    grid.UserEditText(text);
    // False commits the typed text. A failed ASSERT above leaves only this helper, not the calling
    // test.
    grid.UserEndEdit(false);
  }

  QTemporaryDir fDir;
  QString fFolder;
  QString fFile;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TPreferences fPreferences{fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini")};
  TProject fProject{&fPreferences};
  TConurbationLinkEditForm fForm;
};

}  // namespace

TEST_F(ConurbationLinkEditFormTest, MissingFileShowsTheMessageAndNoDialog)
{
  EXPECT_FALSE(fForm.Prepare(fProject, fPreferences));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains("conurbation file doesn't exist"));
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains("exporting"));
  // Execute returns without showing anything.
  fForm.Execute(fProject, fPreferences);
  EXPECT_FALSE(fForm.isVisible());
  EXPECT_EQ(fPrompts.fRecords.size(), 2u);
}

TEST_F(ConurbationLinkEditFormTest, DamagedFileShowsTheErrorWithTheFileName)
{
  Generate();
  QByteArray text = ReadBytes(fFile);
  const int at = text.indexOf("\"Conurbation 2\"");
  ASSERT_GT(at, 0);
  // Skips the key and its colon to the opening quote of the value, so that a name X becomes
  // nowhere-X. The file stays valid JSON but names a conurbation that does not exist, so the
  // failure comes from the lookup and not from the parser.
  const int quote = text.indexOf('"', text.indexOf(':', at) + 1);
  text.insert(quote + 1, "nowhere-");
  QFile f(fFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  EXPECT_FALSE(fForm.Prepare(fProject, fPreferences));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  // The file name and the reason may be split between text and detail, so the two are searched as
  // one.
  const QString shown = fPrompts.fRecords[0].fText + fPrompts.fRecords[0].fDetail;
  EXPECT_TRUE(shown.contains(fFile)) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Item not found")) << shown.toStdString();
}

TEST_F(ConurbationLinkEditFormTest, GridShowsTheLinksSortedWithTheirLooks)
{
  Generate();
  ASSERT_TRUE(fForm.Prepare(fProject, fPreferences));
  const TTableGrid& grid = fForm.LinkGrid();
  const auto& links = fForm.ConurbationOptimize()->LinkList();
  ASSERT_GT(links.size(), 5u);
  ASSERT_EQ(grid.RowCount(), int(links.size()) + 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.Cell(0, 0), "#");
  EXPECT_EQ(grid.Cell(1, 0), "Conurbation 1");
  EXPECT_EQ(grid.Cell(2, 0), "Conurbation 2");
  EXPECT_EQ(grid.Cell(3, 0), "Link Value");
  EXPECT_FALSE(grid.Look().fFloatingFooter);
  for (int r = 1; r < grid.RowCount(); ++r) {
    EXPECT_EQ(grid.Cell(0, r), QString::number(r) + ".");
    EXPECT_EQ(grid.Cell(3, r), "1");
    if (r > 1) {
      // The zero character ends the first name before the second begins. "A" with "Z" then sorts
      // before "AB" with "C", as the pairs do; joined bare, "AZ" would come after "ABC". Demanding
      // less than 0 also rules out the same pair twice in a row.
      const QString before = grid.Cell(1, r - 1) + QChar(0) + grid.Cell(2, r - 1);
      const QString here = grid.Cell(1, r) + QChar(0) + grid.Cell(2, r);
      EXPECT_LT(QString::compare(before, here, Qt::CaseSensitive), 0) << r;
    }
  }
  EXPECT_EQ(grid.FocusCol(), 3);
  EXPECT_EQ(grid.FocusRow(), 1);

  // Only the values are selectable and editable.
  EXPECT_FALSE(fForm.LinkGridCanEditCell(1, 1));
  EXPECT_FALSE(fForm.LinkGridCanEditCell(3, 0));
  EXPECT_TRUE(fForm.LinkGridCanEditCell(3, 2));
  EXPECT_FALSE(fForm.LinkGridSelectCell(0, 2));
  EXPECT_TRUE(fForm.LinkGridSelectCell(3, 2));
  EXPECT_EQ(fForm.LinkGridGetEditorType(3, 2), TGridEditor::geInteger);
  EXPECT_EQ(fForm.LinkGridGetEditorType(2, 2), TGridEditor::geNone);
  // A click on a name keeps the row but lands on the value column.
  fForm.LinkGrid().UserSelectCell(1, 4);
  EXPECT_EQ(grid.FocusCol(), 3);
  EXPECT_EQ(grid.FocusRow(), 4);

  // Centred; grey dotted lines, solid 2 px under the last row; odd rows pastel.
  EXPECT_EQ(fForm.LinkGridGetAlignment(0, 0), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_EQ(fForm.LinkGridGetAlignment(3, 5), Qt::AlignHCenter | Qt::AlignVCenter);
  EXPECT_FALSE(fForm.LinkGridGetCellBorder(1, 0));
  const auto dotted = fForm.LinkGridGetCellBorder(1, 1);
  ASSERT_TRUE(dotted);
  EXPECT_TRUE(dotted->fDotted);
  EXPECT_EQ(dotted->fWidth, 1);
  EXPECT_EQ(dotted->fColor, RGBColor(128, 128, 128));
  const auto last = fForm.LinkGridGetCellBorder(2, grid.RowCount() - 1);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->fDotted);
  EXPECT_EQ(last->fWidth, 2);
  TGridCellLook odd, even;
  fForm.LinkGridGetCellColor(1, 1, odd);
  fForm.LinkGridGetCellColor(1, 2, even);
  EXPECT_EQ(odd.fBackground, fPreferences.GridPastleColor());
  EXPECT_EQ(even.fBackground, clWhite);
}

TEST_F(ConurbationLinkEditFormTest, EntriesAreWholeNumbersRaisedToZero)
{
  Generate();
  ASSERT_TRUE(fForm.Prepare(fProject, fPreferences));
  // Grid row 2 shows element 1, as row 0 is the header. The optimizer owns the link; the pointer
  // is only borrowed.
  TOptLink* link = fForm.ConurbationOptimize()->LinkList()[1].get();
  struct TCase {
    const char* fText;
    std::int32_t fValue;
    const char* fShown;
  };
  // The cases run in order on the same cell. -3 is accepted and raised to 0, whereas 2.5, text and
  // the empty string are refused and leave the 7 of the case before them.
  for (const TCase& c : {TCase{"1234", 1234, "1,234"}, TCase{"-3", 0, "0"}, TCase{"7", 7, "7"},
                         TCase{"2.5", 7, "7"}, TCase{"text", 7, "7"}, TCase{"", 7, "7"}}) {
    SCOPED_TRACE(c.fText);
    Enter(2, c.fText);
    EXPECT_EQ(link->LinkValue(), c.fValue);
    EXPECT_EQ(fForm.LinkGrid().Cell(3, 2), c.fShown);
  }
  // The editor opens on the bare value.
  link->SetLinkValue(12345);
  // The cell groups thousands, as in 1,234, but the editor must start without the separator.
  EXPECT_EQ(fForm.LinkGridGetEditText(3, 2), "12345");
  ASSERT_TRUE(fForm.LinkGrid().UserStartEdit(3, 2));
  EXPECT_EQ(fForm.LinkGrid().EditState().fEditText, "12345");
  fForm.LinkGrid().UserEndEdit(true);
}

TEST_F(ConurbationLinkEditFormTest, OkWritesTheSortedFileAndCancelWritesNothing)
{
  Generate();
  const QByteArray before = ReadBytes(fFile);
  ASSERT_TRUE(fForm.Prepare(fProject, fPreferences));
  fForm.show();
  Enter(3, "9");
  fForm.btnCancelClick();
  EXPECT_EQ(fForm.result(), QDialog::Rejected);
  EXPECT_EQ(ReadBytes(fFile), before);

  // A fresh form reads the file again, so the 9 cancelled above can't carry over.
  TConurbationLinkEditForm form;
  ASSERT_TRUE(form.Prepare(fProject, fPreferences));
  form.show();
  const QString c1 = form.LinkGrid().Cell(1, 3), c2 = form.LinkGrid().Cell(2, 3);
  ASSERT_TRUE(form.LinkGrid().UserStartEdit(3, 3));
  form.LinkGrid().UserEditText("42");
  form.LinkGrid().UserEndEdit(false);
  form.btnOKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(fPrompts.fRecords.empty());
  const QStringList links = LinksByPython(fFile);
  ASSERT_EQ(links.size(), form.LinkGrid().RowCount() - 1);
  QStringList sorted = links;
  // Sorted on the two names as separate fields; comparing whole lines would let the | and the
  // value take part.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    const QStringList x = a.split('|'), y = b.split('|');
    return x[0] != y[0] ? x[0] < y[0] : x[1] < y[1];
  });
  EXPECT_EQ(links, sorted);
  EXPECT_TRUE(links.contains(c1 + "|" + c2 + "|42"));
  // The generated links have the value 1, so the edited link is the only one that can match.
  EXPECT_EQ(links.filter("|42").size(), 1);
}

TEST_F(ConurbationLinkEditFormTest, FailedSaveShowsTheReasonAndKeepsTheDialogAndTheFile)
{
  Generate();
  const QByteArray before = ReadBytes(fFile);
  ASSERT_TRUE(fForm.Prepare(fProject, fPreferences));
  fForm.show();
  Enter(1, "5");
  {
    // Permissions do not stop every user, so the checks run only when the lock took hold. The
    // block ends the lock before the folder is removed further down.
    TReadOnlyFolder locked(fFolder);
    if (locked.Locked()) {
      fForm.btnOKClick();
      EXPECT_TRUE(fForm.isVisible());
      ASSERT_EQ(fPrompts.fRecords.size(), 1u);
      EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
      EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(fFile)) << fPrompts.fRecords[0].fText.toStdString();
      EXPECT_EQ(ReadBytes(fFile), before);
      EXPECT_EQ(fForm.LinkGrid().Cell(3, 1), "5");
    }
  }
  // A folder that is gone fails for every user.
  fPrompts.fRecords.clear();
  ASSERT_TRUE(QDir(fFolder).removeRecursively());
  fForm.btnOKClick();
  EXPECT_TRUE(fForm.isVisible());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(fFile)) << fPrompts.fRecords[0].fText.toStdString();
  EXPECT_EQ(fForm.LinkGrid().Cell(3, 1), "5");
  // The entered 5 survives in the grid and in the link, so the user can try OK again.
  EXPECT_EQ(fForm.ConurbationOptimize()->LinkList()[0]->LinkValue(), 5);
  fForm.btnCancelClick();
}
