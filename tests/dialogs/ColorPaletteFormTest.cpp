/*
 * Drives the colour palette dialog against a private data folder and scripted prompts, and checks
 * palette editing, file exchange, reset and saving. SetUp() points the data root at a temporary
 * folder and writes a known factory list, which the form loads in Open(). Tests queue the answers
 * a prompt will give before running the action, then read the recorded prompts. Palette order is
 * compared twice, once from the list and once from the tree, because the form has to keep both in
 * step. Python acts as an independent reader and writer of palette files.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "widgets/DialogWidgets.h"
#include "dialogs/ColorPaletteForm.h"
#include "model/ColorPalette.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"

namespace {

// Three factory palettes: "Four" (4 colours), "Five" (5), "Six" (6).
const char* const kFactory = R"({"Color Palettes":[
 {"Name":"Four","Color List":[{"Red":255,"Green":0,"Blue":0},{"Red":0,"Green":255,"Blue":0},
   {"Red":0,"Green":0,"Blue":255},{"Red":10,"Green":20,"Blue":30}]},
 {"Name":"Five","Color List":[{"Red":1,"Green":2,"Blue":3},{"Red":4,"Green":5,"Blue":6},{"Red":7,"Green":8,"Blue":9},
   {"Red":10,"Green":11,"Blue":12},{"Red":13,"Green":14,"Blue":15}]},
 {"Name":"Six","Color List":[{"Red":1,"Green":1,"Blue":1},{"Red":2,"Green":2,"Blue":2},{"Red":3,"Green":3,"Blue":3},
   {"Red":4,"Green":4,"Blue":4},{"Red":5,"Green":5,"Blue":5},{"Red":6,"Green":6,"Blue":6}]}]})";

// Holds the environment the form needs: a temporary data root, scripted prompts in place of real
// dialogs, and the form itself.
class TColorPaletteFormTest : public ::testing::Test {
protected:
  // The root is switched before the factory file is written, so the form finds these palettes and
  // not the ones of the real data folder. The old root is remembered first for TearDown().
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fSavedRoot = DataRoot();
    SetDataRoot(fDir.path());
    Write(TColorPaletteList::FactoryFileName(), kFactory);
  }
  // The data root outlives the fixture object, so it has to be put back for the tests that follow.
  // This runs before the members, and with them the temporary folder, are destroyed.
  void TearDown() override { SetDataRoot(fSavedRoot); }

  // A failed ASSERT_TRUE leaves only this helper, not the calling test, though the test is still
  // marked as failed. The file is flushed and closed when f goes out of scope.
  static void Write(const QString& fileName, const QByteArray& bytes)
  {
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // May be called again on the same form; the last test does so to start a new session after a
  // Confirm().
  void Open()
  {
    fForm.Prepare();
    fForm.show();
  }
  // Reads the names from the form's list. Compare with Nodes(), which reads what the tree shows.
  QStringList Names() const
  {
    QStringList names;
    for (int i = 0; i < fForm.ColorPaletteList().Count(); ++i)
      names << fForm.ColorPaletteList().Palette(i)->Name();
    return names;
  }
  // Reads the names from the tree, so a list change that was not carried over to the widget shows
  // up as a difference from Names().
  QStringList Nodes() const
  {
    QStringList names;
    for (int i = 0; i < fForm.tvPalettes()->topLevelItemCount(); ++i)
      names << fForm.tvPalettes()->topLevelItem(i)->text(0);
    return names;
  }
  // Turns a name into its place in the list. The name has to exist, as indexOf() gives -1 for one
  // that does not.
  void Select(const QString& name) { fForm.SelectPalette(Names().indexOf(name)); }
  QString TempFile(const QString& name) const { return fDir.filePath(name); }

  QTemporaryDir fDir;
  QString fSavedRoot;
  // Must come before fScope, which holds its address. Members are destroyed in reverse order, so
  // the form goes first, then the scope, then the prompts.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TColorPaletteForm fForm;
};

}  // namespace

TEST_F(TColorPaletteFormTest, DuplicateNamesAndRenameRefusesEmptyAndTakenNames)
{
  Open();
  EXPECT_EQ(Nodes(), (QStringList{"Four", "Five", "Six"}));
  EXPECT_EQ(fForm.CurrentPalette()->Name(), "Four");
  EXPECT_EQ(fForm.ColorListBox()->count(), 4);
  // Rows are labelled from zero, so the fourth colour reads "3".
  EXPECT_EQ(fForm.ColorListBox()->item(3)->text(), "3");
  fForm.actDuplicateExecute();
  // The first copy has become the current palette, so "Four" is selected again. Duplicating it
  // twice is what forces the suffix "2"; copying the copy would be another case.
  Select(QStringLiteral("Four"));
  fForm.actDuplicateExecute();
  EXPECT_EQ(Names(), (QStringList{"Four", "Five", "Six", "Four - Copy", "Four - Copy 2"}));
  EXPECT_EQ(Nodes(), Names());
  EXPECT_EQ(fForm.CurrentPalette()->Name(), "Four - Copy 2");
  EXPECT_EQ(fForm.CurrentPalette()->Count(), 4);

  QTreeWidgetItem* node = fForm.tvPalettes()->currentItem();
  // Neither an empty name nor one that another palette holds may get through. The node text is
  // checked as well as the palette, since both must keep the old name.
  for (const char* refused : {"", "Five"}) {
    fForm.RenamePalette(node, QString::fromUtf8(refused));
    EXPECT_EQ(node->text(0), "Four - Copy 2");
    EXPECT_EQ(fForm.CurrentPalette()->Name(), "Four - Copy 2");
  }
  fForm.RenamePalette(node, QStringLiteral("Mine"));
  EXPECT_EQ(node->text(0), "Mine");
  EXPECT_TRUE(fForm.ColorPaletteList().Contains(QStringLiteral("Mine")));
  EXPECT_FALSE(fForm.ColorPaletteList().Contains(QStringLiteral("Four - Copy 2")));

  fForm.actAddExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Name(), "New Color Palette");
  // A new palette starts with four colours, the fewest the dialog lets a palette keep.
  EXPECT_EQ(fForm.CurrentPalette()->Count(), 4);
}

TEST_F(TColorPaletteFormTest, PalettesKeepFourColoursAndTheListTwoPalettes)
{
  Open();
  fForm.SelectColor(1);
  EXPECT_FALSE(fForm.actDeleteColor()->isEnabled());
  // The action is disabled, yet its handler is called directly: the handler has to hold the limit
  // of four by itself.
  fForm.actDeleteColorExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Count(), 4);
  fForm.actAddColorExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Count(), 5);
  // The added colour goes to the end and becomes the selected row, index 4 of five.
  EXPECT_EQ(fForm.ColorListBox()->currentRow(), 4);
  fForm.SelectColor(1);
  // Copied before the deletion. Removing colour 1 moves colour 2 into its place, so this value
  // must then be found at index 1.
  const TColor third = fForm.CurrentPalette()->Color(2);
  ASSERT_TRUE(fForm.actDeleteColor()->isEnabled());
  fForm.actDeleteColorExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Count(), 4);
  EXPECT_EQ(fForm.CurrentPalette()->Color(1), third);
  EXPECT_EQ(fForm.ColorListBox()->count(), 4);
  EXPECT_EQ(fForm.ColorListBox()->currentRow(), 1);
  EXPECT_FALSE(fForm.actDeleteColor()->isEnabled());

  // A "No" keeps the palette.
  EXPECT_TRUE(fForm.actDelete()->isEnabled());
  // The first deletion takes this "No". No answer is queued for the second, and that one goes
  // through.
  fPrompts.QueueAnswer(false);
  fForm.actDeleteExecute();
  EXPECT_EQ(Names().size(), 3);
  fForm.actDeleteExecute();
  EXPECT_EQ(Names(), (QStringList{"Five", "Six"}));
  EXPECT_EQ(Nodes(), Names());
  EXPECT_FALSE(fForm.actDelete()->isEnabled());
  // Two palettes are left, the lower limit, so this direct call must change nothing.
  fForm.actDeleteExecute();
  EXPECT_EQ(Names().size(), 2);

  fForm.SelectPalette(0);
  EXPECT_FALSE(fForm.actUp()->isEnabled());
  // Moves "Five" from index 0 to 1. The selection stays with the palette and not with the
  // position, so it is now the last one and cannot move further down.
  fForm.actDownExecute();
  EXPECT_EQ(Names(), (QStringList{"Six", "Five"}));
  EXPECT_EQ(Nodes(), Names());
  EXPECT_EQ(fForm.CurrentPalette()->Name(), "Five");
  EXPECT_FALSE(fForm.actDown()->isEnabled());
}

TEST_F(TColorPaletteFormTest, ColoursFollowThePickerAndTheStandardColourList)
{
  Open();
  // Entry 0 of the combo box is "Custom Color", so a standard colour sits one place later there
  // than in this list.
  const TStandardColorList& standard = StandardColors();
  fForm.SelectColor(0);
  EXPECT_EQ(fForm.cbStandardColors()->itemText(0), "Custom Color");
  // RGB(255, 0, 0) is a standard colour; RGB(10, 20, 30) is not.
  EXPECT_EQ(fForm.cbStandardColors()->currentIndex(), standard.IndexOf(RGBColor(255, 0, 0)) + 1);
  fForm.SelectColor(3);
  EXPECT_EQ(fForm.cbStandardColors()->currentIndex(), 0);
  // Combo entry 5 stands for standard[4] because of that extra first entry. The choice must reach
  // both the palette and the picker.
  fForm.ChooseStandardColor(5);
  EXPECT_EQ(fForm.CurrentPalette()->Color(3), standard[4].Color());
  EXPECT_EQ(fForm.ColorPicker()->currentColor(), QColor(standard[4].Red(), standard[4].Green(), standard[4].Blue()));
  // This colour is not in the standard list, so the combo box has to fall back to entry 0.
  fForm.PickColor(QColor(11, 22, 33));
  EXPECT_EQ(fForm.CurrentPalette()->Color(3), RGBColor(11, 22, 33));
  EXPECT_EQ(fForm.cbStandardColors()->currentIndex(), 0);
  // Moves colour 3 to index 2, and the selected row follows it.
  fForm.actUpColorExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Color(2), RGBColor(11, 22, 33));
  EXPECT_EQ(fForm.ColorListBox()->currentRow(), 2);
}

TEST_F(TColorPaletteFormTest, ExportedPaletteIsReadByPython)
{
  Open();
  // The accents test the encoding of the file, while the colon and slash test the file name
  // offered in the prompt.
  fForm.RenamePalette(fForm.tvPalettes()->currentItem(), QStringLiteral("Été: Blue/Green"));
  const QString file = TempFile(QStringLiteral("out.tcp"));
  // The path the file prompt will hand back. The name the form proposes is recorded separately and
  // checked below.
  fPrompts.QueueFile(file);
  fForm.actExportExecute();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Export Color Palette to Disk");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, SafeFileComponent(QStringLiteral("Été: Blue/Green")) + ".tcp");
  EXPECT_FALSE(fPrompts.fFileRecords[0].fFileName.contains('/'));
  EXPECT_EQ(fPrompts.fFileRecords[0].fDefaultExtension, ".tcp");
  // The utf-8-sig codec reads the file with or without a byte order mark. The script checks
  // indentation, the exact set of colour keys and the range 0 to 255, then prints the colours in
  // file order.
  const TPeerResult peer = RunPeerPython(QStringLiteral(R"(
import json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('utf-8-sig')
assert '\n    ' in text, 'not indented'
p = json.loads(text)
assert p['Name'] == 'Été: Blue/Green', p['Name']
cl = p['Color List']
assert all(set(c) == {'Red', 'Green', 'Blue'} for c in cl)
assert all(0 <= c[k] <= 255 for c in cl for k in c)
print(';'.join('%d,%d,%d' % (c['Red'], c['Green'], c['Blue']) for c in cl))
)"),
                                         {file});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(), "255,0,0;0,255,0;0,0,255;10,20,30");

  // A file that cannot be written keeps the window open with the error.
  fPrompts.QueueFile(fDir.filePath(QStringLiteral("missing/folder/x.tcp")));
  // The target folder does not exist, so the file cannot be opened for writing and the failure has
  // to reach the prompts.
  fForm.actExportExecute();
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, "Error Exporting File");
}

TEST_F(TColorPaletteFormTest, ImportAddsOrReplacesAndRefusesBadFiles)
{
  const QString fresh = TempFile(QStringLiteral("fresh.tcp"));
  const QString same = TempFile(QStringLiteral("same.tcp"));
  const QString three = TempFile(QStringLiteral("three.tcp"));
  const QString junk = TempFile(QStringLiteral("junk.tcp"));
  // Colour i is written as (10i, 20 + i, 200 - i). The palettes get five, four and three colours:
  // a new name, a name already in the list, and one below the minimum of four.
  const TPeerResult peer = RunPeerPython(QStringLiteral(R"(
import json, sys
def write(path, name, n):
    cl = [{'Red': 10 * i, 'Green': 20 + i, 'Blue': 200 - i} for i in range(n)]
    with open(path, 'w', encoding='utf-8') as f:
        json.dump({'Name': name, 'Color List': cl}, f, indent=4, ensure_ascii=False)
write(sys.argv[1], 'Fresh Ünïcode', 5)
write(sys.argv[2], 'Five', 4)
write(sys.argv[3], 'Three', 3)
)"),
                                         {fresh, same, three});
  ASSERT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  // Valid JSON with a string where a number belongs, so it is the content that must be refused and
  // not the syntax.
  Write(junk, R"({"Name": "Junk", "Color List": [{"Red": "x"}]})");

  Open();
  // Several chosen files are passed as one string with line breaks. The two bad ones come first,
  // to show that a refusal does not stop the rest.
  fPrompts.QueueFile(three + "\n" + junk + "\n" + fresh + "\n" + same);
  fForm.actImportExecute();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Import Terivane Color Palette");
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  for (const auto& record : fPrompts.fRecords) {
    EXPECT_EQ(record.fKind, TPromptKind::pkError);
    EXPECT_EQ(record.fText, "Error Importing File");
  }
  // Errors come in the order of the chosen files, and each detail names its own file.
  EXPECT_TRUE(fPrompts.fRecords[0].fDetail.contains(three));
  EXPECT_TRUE(fPrompts.fRecords[1].fDetail.contains(junk));
  EXPECT_EQ(Names(), (QStringList{"Four", "Five", "Six", "Fresh Ünïcode"}));
  EXPECT_EQ(Nodes(), Names());
  // "Five" is replaced in its old place and not appended. As the last file imported, it is also
  // the current palette.
  const TColorPalette* five = fForm.ColorPaletteList().Palette(QStringLiteral("Five"));
  EXPECT_EQ(fForm.CurrentPalette(), five);
  ASSERT_EQ(five->Count(), 4);
  // Colour 3 by the script's formula: 10 * 3, 20 + 3 and 200 - 3.
  EXPECT_EQ(five->Color(3), RGBColor(30, 23, 197));
  EXPECT_EQ(fForm.ColorPaletteList().Palette(QStringLiteral("Fresh Ünïcode"))->Count(), 5);
}

TEST_F(TColorPaletteFormTest, ResetOfferedAsCommandLinks)
{
  Open();
  Select(QStringLiteral("Five"));
  fForm.PickColor(QColor(99, 99, 99));
  fForm.actAddExecute();
  // Adding a palette made the new one current, so the edited one is selected again before the
  // reset.
  Select(QStringLiteral("Five"));
  fPrompts.QueueTaskAnswer(kTaskCancel);
  fForm.actResetExecute();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fTitle, "Confirm Color Palette Reset");
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Note: This cannot be reversed");
  EXPECT_EQ(fForm.CurrentPalette()->Color(0), RGBColor(99, 99, 99));
  // This answer restores the factory colours but keeps the added palette, hence four names
  // afterwards.
  fPrompts.QueueTaskAnswer(kTaskWithout);
  fForm.actResetExecute();
  EXPECT_EQ(fForm.CurrentPalette()->Color(0), RGBColor(1, 2, 3));
  EXPECT_EQ(Names().size(), 4);
  // This answer goes further and drops the added palette as well, leaving the factory list with
  // its first palette current.
  fPrompts.QueueTaskAnswer(kTaskFirst);
  fForm.actResetExecute();
  EXPECT_EQ(Names(), (QStringList{"Four", "Five", "Six"}));
  EXPECT_EQ(Nodes(), Names());
  EXPECT_EQ(fForm.CurrentPalette()->Name(), "Four");
}

TEST_F(TColorPaletteFormTest, OkCleansAndSavesAndReportsAFailedSave)
{
  Open();
  fForm.PickColor(QColor(0, 255, 0));  // colour 0 now repeats colour 1
  fForm.Confirm();
  // Ownership passes to the test, so the list can be examined apart from the form.
  std::unique_ptr<TColorPaletteList> list = fForm.TakeList();
  ASSERT_TRUE(list);
  const TColorPalette* four = list->Palette(QStringLiteral("Four"));
  ASSERT_EQ(four->Count(), 4);
  // Cleaning keeps the first of two equal colours and changes the later one. The count stays at
  // four because the repeat is replaced, not removed.
  EXPECT_EQ(four->IndexOf(RGBColor(0, 255, 0)), 0);
  EXPECT_NE(four->Color(1), RGBColor(0, 255, 0));
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // A list loaded afresh shows that the replacement colour reached the disk and not just the list
  // handed over.
  TColorPaletteList saved{QString()};
  EXPECT_EQ(saved.Palette(QStringLiteral("Four"))->Color(1), four->Color(1));

  // A folder in the user file's place is kept beside the new file and named;
  // the list is saved and handed over.
  Open();
  // The earlier Confirm() wrote this file, so the removal must succeed before a folder can take
  // its name.
  ASSERT_TRUE(QFile::remove(TColorPaletteList::UserFileName()));
  ASSERT_TRUE(QDir().mkpath(TColorPaletteList::UserFileName()));
  fForm.Confirm();
  EXPECT_TRUE(fForm.TakeList());
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains(TColorPaletteList::UserFileName() + ".damaged"))
      << fPrompts.fRecords.back().fText.toStdString();
  // The folder is moved aside and not deleted, and an ordinary file takes its place.
  EXPECT_TRUE(QFileInfo(TColorPaletteList::UserFileName() + ".damaged").isDir());
  EXPECT_TRUE(QFileInfo(TColorPaletteList::UserFileName()).isFile());

  // Cancel hands nothing over.
  Open();
  // The form has only been opened, without Confirm(), so there is no list to take.
  EXPECT_FALSE(fForm.TakeList());
}
