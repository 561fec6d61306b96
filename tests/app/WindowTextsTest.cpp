// What the main window says: its caption, its status bar, the tips of
// commands that cannot run, the grids' column widths, documents it cannot open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include "AppTestSupport.h"
#include "app/ui/CommandRegistry.h"
#include "app/ui/MainStatusBar.h"
#include "app/ui/RibbonBar.h"
#include "app/ui/TableGridWidget.h"
#include "map/zoom/MapZoom.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Links.h"
#include "views/TableGrid.h"

namespace {

class WindowTexts : public TMainFormTest {
protected:
  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  QString Tip(const char* id) const { return Commands().Action(QString::fromLatin1(id))->toolTip(); }
  QTemporaryDir fDir;
};

TEST_F(WindowTexts, TheCaptionNamesTheDocumentMarksChangesAndComesBackAfterTheInfoTab)
{
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("Terivane[*]"));
  EXPECT_FALSE(fForm->isWindowModified());

  // An edit marks the caption; saving names the file, and clears the mark.
  MakeTerritory(*fForm, {kShawnee});
  fForm->SetProjectDirty(true);
  Commands().UpdateAll();
  EXPECT_TRUE(fForm->isWindowModified());
  const QString file = fDir.filePath(QStringLiteral("spring plan.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("spring plan.terivane[*] - Terivane"));
  // The mark follows the question closing would ask.
  EXPECT_EQ(fForm->isWindowModified(), fForm->ProjectDirty());
  ASSERT_TRUE(fForm->actSaveExecute());
  EXPECT_FALSE(fForm->isWindowModified());

  // The timings of the Info tab give way to the document once another tab
  // is chosen.
  TRibbonBar* ribbon = fForm->Ribbon();
  ASSERT_TRUE(ribbon->ActivateTab(ribbon->Tab(QStringLiteral("rtInfo"))));
  fForm->SetDebugCaption(QStringLiteral("12 PPD:40"));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("12 PPD:40"));
  ASSERT_TRUE(ribbon->ActivateTab(ribbon->Tab(QStringLiteral("rtTerritoryMap"))));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("spring plan.terivane[*] - Terivane"));
}

TEST_F(WindowTexts, AProjectOpenedFromTheCommandLineIsNamed)
{
  const QString file = fDir.filePath(QStringLiteral("east.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(fForm->actSaveAsExecute());
  fForm.reset();
  fForm = std::make_unique<TMainForm>(QStringList{file});
  fForm->resize(1000, 700);
  fForm->show();
  QApplication::processEvents();
  EXPECT_EQ(QFileInfo(fForm->DocumentName()).fileName(), QStringLiteral("east.terivane"));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("east.terivane[*] - Terivane"));
}

TEST_F(WindowTexts, TheStatusBarNamesItsCountAndFollowsEveryZoom)
{
  QApplication::processEvents();
  fForm->UpdateGeographyCount();
  EXPECT_EQ(fForm->StatusBar()->CountCaption()->text(),
            fForm->Alignment()->Territory().TerritoryNamePlural() + QLatin1Char(':'));
  // A zoom the window did not make itself (a find, a paste) shows at once.
  TMapZoom& zoom = *fForm->MapZoom();
  ZoomToEasternKansas(*fForm);
  EXPECT_EQ(fForm->StatusBar()->ZoomLabel()->text(), QStringLiteral("Zoom Level %1").arg(zoom.GetZoomLevel()));
  zoom.ZoomAtPixel(100, 100, 0.5);
  EXPECT_EQ(fForm->StatusBar()->ZoomLabel()->text(), QStringLiteral("Zoom Level %1").arg(zoom.GetZoomLevel()));
}

TEST_F(WindowTexts, CommandsThatCannotRunSayWhatTheyNeed)
{
  TSalesForceAlignment& a = *fForm->Alignment();
  ASSERT_EQ(a.Rep().Count(), 0);
  Commands().UpdateAll();
  const struct {
    const char* fId;
    QString fNeeds;
  } rows[] = {
      {"actAnonymize", QStringLiteral("Needs at least one person: load your personnel first")},
      {"actExportOldZipcodeAlignment", QStringLiteral("old.xlsx")},
      {"actUndo", QStringLiteral("Nothing to undo")},
  };
  for (const auto& r : rows) {
    QAction* action = Commands().Action(QString::fromLatin1(r.fId));
    ASSERT_TRUE(action) << r.fId;
    EXPECT_FALSE(action->isEnabled()) << r.fId;
    EXPECT_TRUE(action->toolTip().contains(r.fNeeds)) << r.fId << ": " << action->toolTip().toStdString();
  }
  // The shortcuts of the hidden commands say it in the status bar.
  fForm->activateWindow();
  QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(fForm.get(), &press);
  EXPECT_TRUE(fForm->StatusBar()->currentMessage().endsWith(
      QStringLiteral("Needs at least one person: load your personnel first")))
      << fForm->StatusBar()->currentMessage().toStdString();
  QKeyEvent old(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(fForm.get(), &old);
  EXPECT_TRUE(fForm->StatusBar()->currentMessage().contains(QStringLiteral("old.xlsx")))
      << fForm->StatusBar()->currentMessage().toStdString();
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // Once the need is met the tip is the command's own again.
  MakeTerritory(*fForm, {kShawnee});
  Commands().UpdateAll();
  EXPECT_TRUE(Commands().Action(QStringLiteral("actUndo"))->isEnabled());
  EXPECT_FALSE(Tip("actUndo").contains(QStringLiteral("Nothing to undo")));
}

TEST_F(WindowTexts, GridColumnsHoldTheirTextsUnderOneRowOfTitles)
{
  MakeTerritory(*fForm, {kShawnee, kDouglas});
  MakeTerritory(*fForm, {kJohnson});
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actAddTerritoryTable")));
  QApplication::processEvents();
  TTableGridWidget* widget = fForm->TableGrid();
  ASSERT_TRUE(widget);
  TTableGrid& grid = *widget->Model();
  ASSERT_GT(grid.RowCount(), grid.FixedRows());
  // No strip of the header view's own sits above the title rows.
  EXPECT_FALSE(widget->HeaderView()->horizontalHeader()->isVisible());
  EXPECT_EQ(widget->HeaderView()->height(),
            widget->HeaderView()->rowHeight(0) * widget->HeaderView()->model()->rowCount());
  // Every single-column text fits its column, bold titles and margins too.
  ExpectColumnsHoldTheirTexts(*widget);
}

TEST_F(WindowTexts, HelpThatCannotBeOpenedIsReportedWithItsFileAndCause)
{
  SetUrlOpener([](const QUrl&) { return false; });
  Commands().Execute(QStringLiteral("actHelp"));
  SetUrlOpener(nullptr);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  const QString text = fPrompts.fRecords[0].fText;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open ") + QDir::toNativeSeparators(TMainForm::HelpFileName())))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(OpenFailureCause())) << text.toStdString();
  EXPECT_FALSE(OpenFailureCause().isEmpty());
}

}  // namespace
