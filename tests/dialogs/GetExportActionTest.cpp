// The export table question: its answers, the preview and the settings it
// stores at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QPainter>
#include <QTimer>

#include "TestSupport.h"
#include "widgets/ColorSelector.h"
#include "dialogs/GetExportAction.h"
#include "support/ColorStyle.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// The headings expected along both edges of the preview. Index 0 is the empty corner there, so
// heading i is entry i - 1 and the 24 names fill 1 to 24.
const char* const kGreek[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta",
                              "Iota", "Kappa", "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi",
                              "Rho", "Sigma", "Tau", "Upsilon", "Phi", "Chi", "Psi", "Omega"};

class GetExportAction : public ::testing::Test {
protected:
  void SetUp() override
  {
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
    fPreferences->ColorStyle().Save();
  }

  // Runs the modal question; once it shows, act on it.
  TExportActionTask Answer(const std::function<void(TGetExportAction&)>& act)
  {
    TGetExportAction form;
    // Queued before Execute starts, the call runs inside the modal loop. Without it Execute would
    // wait for a user and not return.
    QTimer::singleShot(0, [&] {
      if (auto* shown = qobject_cast<TGetExportAction*>(QApplication::activeModalWidget()))
        act(*shown);
    });
    return form.Execute(fPreferences.get());
  }

  // Collects the number cells row by row, leaving out row 0 and column 0 with the names.
  static QStringList Numbers(TGetExportAction& form)
  {
    QStringList cells;
    for (int r = 1; r < TGetExportAction::kPreviewSize; ++r)
      for (int c = 1; c < TGetExportAction::kPreviewSize; ++c)
        cells << form.PreviewGrid()->Cell(c, r);
    return cells;
  }

  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  TScriptedPrompts fPrompts;
  // Declared after the prompts it points to, so it is destroyed before them.
  TPromptsScope fScope{&fPrompts};
};

TEST_F(GetExportAction, EachButtonAnswersAndTheCloseBoxCancels)
{
  const struct {
    const char* fName;
    std::function<void(TGetExportAction&)> fAct;
    TExportActionTask fTask;
  } cases[] = {
      {"Save", [](TGetExportAction& f) { f.btnSave()->click(); }, eatSave},
      {"Copy", [](TGetExportAction& f) { f.btnCopy()->click(); }, eatCopy},
      {"Cancel", [](TGetExportAction& f) { f.btnCancel()->click(); }, eatCancel},
      {"close box", [](TGetExportAction& f) { f.close(); }, eatCancel},
  };
  // Each case opens a form of its own, since an answer ends the modal loop.
  for (const auto& c : cases)
    EXPECT_EQ(Answer(c.fAct), c.fTask) << c.fName;
}

TEST_F(GetExportAction, ThePreviewHoldsTheGreekNamesAndNewNumbersAtEachOpening)
{
  TGetExportAction form;
  form.Prepare(fPreferences.get());
  TTableGrid& grid = *form.PreviewGrid();
  ASSERT_EQ(grid.ColCount(), 25);
  ASSERT_EQ(grid.RowCount(), 25);
  EXPECT_EQ(grid.FixedRows(), 0);
  EXPECT_EQ(grid.Cell(0, 0), "");
  for (int i = 1; i < 25; ++i) {
    EXPECT_EQ(grid.Cell(0, i), kGreek[i - 1]);
    EXPECT_EQ(grid.Cell(i, 0), kGreek[i - 1]);
  }
  // Kept as the numbers of the first opening, to compare with those after the second Prepare.
  const QStringList first = Numbers(form);
  for (const QString& cell : first) {
    bool ok = false;
    const int n = cell.toInt(&ok);
    EXPECT_TRUE(ok && n >= 0 && n <= 999) << cell.toStdString();
  }
  // Columns 1 to 24 share one width.
  for (int c = 2; c < 25; ++c)
    EXPECT_EQ(grid.ColWidth(c), grid.ColWidth(1));
  form.Prepare(fPreferences.get());
  // With 24 by 24 numbers between 0 and 999, two equal fillings by chance are practically
  // impossible.
  EXPECT_NE(Numbers(form), first);
  EXPECT_EQ(form.Pages()->currentIndex(), 0);
  EXPECT_EQ(form.Pages()->tabText(0), "Preview");
}

TEST_F(GetExportAction, ThePreviewTakesTheStyleColours)
{
  TGetExportAction form;
  form.Prepare(fPreferences.get());
  const TColorStyle& style = fPreferences->ColorStyle().Current();
  // One cell for each kind of look: the name row on top, the name column at the left and a number
  // cell inside.
  const struct {
    int fCol, fRow;
    TColor fBackground, fFont;
    bool fBold;
    Qt::Alignment fAlign;
  } cases[] = {
      {3, 0, style.TableHeaderColor(), style.TableHeaderFontColor(), true, Qt::AlignCenter},
      {0, 5, style.TableListColor(), clBlack, false, Qt::AlignLeft | Qt::AlignVCenter},
      {4, 7, clWhite, clBlack, false, Qt::AlignRight | Qt::AlignVCenter},
  };
  for (const auto& c : cases) {
    TGridCellLook look;
    form.GetCellColor(c.fCol, c.fRow, look);
    // Stops here when no background was set, because the next line dereferences it.
    ASSERT_TRUE(look.fBackground);
    EXPECT_EQ(*look.fBackground, c.fBackground);
    EXPECT_EQ(look.fFontColor, c.fFont);
    EXPECT_EQ(look.fBold, c.fBold);
    EXPECT_EQ(form.GetAlignment(c.fCol, c.fRow), c.fAlign);
  }
  // The borders are drawn in the table line colour.
  QImage cell(40, 20, QImage::Format_ARGB32_Premultiplied);
  // White ground lets the checks below tell drawn border pixels from untouched ones.
  cell.fill(Qt::white);
  {
    // The painter must end before the pixels are read, hence the inner block.
    QPainter p(&cell);
    form.CustomCellDraw(24, 24, p, cell.rect());
  }
  // In a cell of 40 by 20 the bottom edge is y = 19 and the right edge x = 39; the point (20, 10)
  // in the middle has to stay white.
  EXPECT_EQ(QColor(cell.pixel(20, 19)).rgb(), ColorToQColor(style.TableLineColor()).rgb());
  EXPECT_EQ(QColor(cell.pixel(39, 10)).rgb(), ColorToQColor(style.TableLineColor()).rgb());
  EXPECT_EQ(QColor(cell.pixel(20, 10)).rgb(), QColor(Qt::white).rgb());
}

TEST_F(GetExportAction, ChangesAreStoredAtOnceAndSurviveCancel)
{
  // The answer waiting for the colour question that Pick asks further down.
  fPrompts.QueueColor(TColor(0x123456));
  const TExportActionTask task = Answer([](TGetExportAction& f) {
    // The style is chosen first, because font size and header colour are stored in the style that
    // is current at that moment. Both are looked up under ColorStyle2 below.
    f.cbSetStyle()->setCurrentIndex(2);
    f.seFontSize()->setValue(14);
    f.cbSetPaperSize()->setCurrentIndex(0);
    // Flipping the box makes this a real change whatever its state was at the opening.
    f.cbxOpen()->setChecked(!f.cbxOpen()->isChecked());
    f.Swatch(TGetExportAction::swTableHeader)->Pick();
    f.close();
  });
  EXPECT_EQ(task, eatCancel);
  ASSERT_EQ(fPrompts.fColorRecords.size(), 1u);
  // Reads the files with Python's configparser, independent of the program's own ini code. Setting
  // optionxform to str keeps the case of the key names, and without interpolation a percent sign
  // is plain text.
  const TPeerResult r = RunPeerPython(R"(
import configparser, sys
def read(name):
    c = configparser.ConfigParser(interpolation=None)
    c.optionxform = str
    c.read_string(open(name, encoding="utf-16").read())
    return c
styles = read(sys.argv[1])
prefs = read(sys.argv[2])
print(styles["ColorStyles"]["Current"], styles["ColorStyle2"]["FontSize"], styles["ColorStyle2"]["TableHeaderColor"],
      prefs["Export"]["PaperSize"], prefs["Export"]["OpenInExcel"])
)",
                                      {fDir.filePath("ColorStyles.ini"), fDir.filePath("Terivane.ini")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const bool open = fPreferences->ExportOpenExcel();
  // The colour is stored as a decimal number: 0x123456 is 1193046, so the output is "2 14 1193046
  // 0" followed by 1 or 0 for the open box.
  EXPECT_EQ(r.fStdout.trimmed(), QString("2 14 %1 0 %2").arg(0x123456).arg(open ? 1 : 0));
  EXPECT_EQ(fPreferences->ColorStyle().CurrentStyle(), 2);
  EXPECT_EQ(fPreferences->ColorStyle().Style(2).TableHeaderColor(), TColor(0x123456));
}

} // namespace
