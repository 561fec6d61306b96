// What the main window says: its caption, its status bar, the tips of
// commands that cannot run, the grids' column widths, documents it cannot open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include "AppTestSupport.h"
#include "widgets/CommandRegistry.h"
#include "widgets/MainStatusBar.h"
#include "widgets/RibbonBar.h"
#include "widgets/ViewTabBar.h"
#include "views/ui/TableGridWidget.h"
#include "commands/CommandCenter.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/Files.h"
#include "support/Links.h"
#include "views/TableGrid.h"

namespace {

class WindowTexts : public TMainFormTest {
protected:
  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  QString Tip(const char* id) const { return Commands().Action(QString::fromLatin1(id))->toolTip(); }
  // Opens a table by each command, each holding its texts.
  void OpenTablesHoldingTheirTexts(std::initializer_list<const char*> commands)
  {
    for (const char* command : commands) {
      SCOPED_TRACE(command);
      Commands().UpdateAll();
      ASSERT_TRUE(Commands().Execute(QString::fromLatin1(command)));
      QApplication::processEvents();
      ASSERT_TRUE(fForm->TableGrid());
      ExpectColumnsHoldTheirTexts(*fForm->TableGrid());
    }
  }
  // Shows the tabs from the first on again, each table holding its texts.
  void ExpectTablesFromHoldTheirTexts(int first)
  {
    for (int i = first; i < fForm->ViewCount(); ++i) {
      SCOPED_TRACE(i);
      fForm->ChromeTabs()->SetActiveIndex(i);
      QApplication::processEvents();
      ASSERT_TRUE(fForm->TableGrid());
      ExpectColumnsHoldTheirTexts(*fForm->TableGrid());
    }
  }
  QTemporaryDir fDir;
};

TEST_F(WindowTexts, TheCaptionNamesTheDocumentMarksChangesAndComesBackAfterTheInfoTab)
{
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("Terivane[*]"));
  EXPECT_FALSE(fForm->isWindowModified());

  // An edit marks the caption; Save As names the file and clears the mark:
  // the file holds every change, so closing asks nothing.
  MakeTerritory(*fForm, {kShawnee});
  Commands().UpdateAll();
  EXPECT_TRUE(fForm->isWindowModified());
  const QString file = fDir.filePath(QStringLiteral("spring plan.terivane"));
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actSaveAs")));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("spring plan.terivane[*] - Terivane"));
  EXPECT_FALSE(fForm->isWindowModified());
  EXPECT_FALSE(fForm->ProjectDirty());
  const size_t asked = fPrompts.fRecords.size();
  EXPECT_TRUE(fForm->close());
  EXPECT_EQ(fPrompts.fRecords.size(), asked);
  fForm->show();

  // The timings of the Info tab give way to the document once another tab
  // is chosen.
  TRibbonBar* ribbon = fForm->Ribbon();
  ASSERT_TRUE(ribbon->ActivateTab(ribbon->Tab(QStringLiteral("rtInfo"))));
  fForm->SetDebugCaption(QStringLiteral("12 PPD:40"));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("12 PPD:40"));
  ASSERT_TRUE(ribbon->ActivateTab(ribbon->Tab(QStringLiteral("rtTerritoryMap"))));
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("spring plan.terivane[*] - Terivane"));
}

TEST_F(WindowTexts, EverySaveLeavesTheProjectCleanAndNamedAndAFailedOneDirty)
{
  const QString folder = fDir.filePath(QStringLiteral("repository")) + QLatin1Char('/');
  const struct TCase {
    const char* fCommand;
    QString fTarget;  // what the dialog answers
    QString fCaption;
  } cases[] = {
      {"actSaveAs", fDir.filePath(QStringLiteral("plan.terivane")), QStringLiteral("plan.terivane[*] - Terivane")},
      {"actSaveAs", fDir.filePath(QStringLiteral("plan.json")), QStringLiteral("plan.json[*] - Terivane")},
      {"actSave", QString(), QStringLiteral("plan.json[*] - Terivane")},
      {"actSaveAsRepository", folder, QStringLiteral("repository[*] - Terivane")},
      {"actSaveRepository", QString(), QStringLiteral("repository[*] - Terivane")},
  };
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fCommand);
    MakeTerritory(*fForm, {kShawnee});
    Commands().UpdateAll();
    ASSERT_TRUE(fForm->isWindowModified());
    EXPECT_EQ(Commands().Action(QStringLiteral("actSaveRepository"))->isEnabled(), bool(fForm->Repository()));
    if (qstrcmp(c.fCommand, "actSaveAsRepository") == 0)
      fPrompts.QueueAnswer(false);  // not saved to the file first
    if (!c.fTarget.isEmpty())
      fPrompts.QueueFile(c.fTarget);
    ASSERT_TRUE(Commands().Execute(QString::fromLatin1(c.fCommand)));
    EXPECT_FALSE(fForm->ProjectDirty());
    EXPECT_FALSE(fForm->isWindowModified());
    EXPECT_EQ(fForm->windowTitle(), c.fCaption);
    // Nothing left to save to the repository.
    EXPECT_FALSE(Commands().Action(QStringLiteral("actSaveRepository"))->isEnabled());
  }

  // A save that fails leaves the mark, the name and the repository as they
  // were: a plain file stands where the folder would be.
  MakeTerritory(*fForm, {kDouglas});
  const QString blocker = fDir.filePath(QStringLiteral("blocker"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  fPrompts.QueueFile(blocker + QStringLiteral("/plan.terivane"));
  EXPECT_FALSE(fForm->actSaveAsExecute());
  fPrompts.QueueAnswer(false);  // not saved to the file first
  fPrompts.QueueFile(blocker + QLatin1Char('/'));
  EXPECT_FALSE(fForm->actSaveAsRepositoryExecute());
  Commands().UpdateAll();
  EXPECT_TRUE(fForm->ProjectDirty());
  EXPECT_TRUE(fForm->isWindowModified());
  EXPECT_EQ(fForm->windowTitle(), QStringLiteral("repository[*] - Terivane"));
  ASSERT_TRUE(fForm->Repository());
  EXPECT_EQ(fForm->Repository()->RootFolder(), folder);
  EXPECT_TRUE(Commands().Action(QStringLiteral("actSaveRepository"))->isEnabled());
}

TEST_F(WindowTexts, TheBenchmarkFigureGivesWayToTheCaptionAtTheNextChange)
{
  TSalesForceAlignment& alignment = *fForm->Alignment();
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName(QStringLiteral("Births"));
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    z->SetNumbericData(0, 100);
  const QString caption = fForm->windowTitle();
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actOptimizerTesting")));
  bool number = false;
  fForm->windowTitle().toLongLong(&number);
  EXPECT_TRUE(number) << fForm->windowTitle().toStdString();
  // Undo is a change of the project too.
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actUndo")));
  EXPECT_EQ(fForm->windowTitle(), caption);
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actOptimizerTesting")));
  MakeTerritory(*fForm, {kShawnee});
  EXPECT_EQ(fForm->windowTitle(), caption);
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

// The whole country in 500 territories named "Territory 1" to "Territory
// 500", every fifth without a district, with sales in the billions.
void MakeNationalAlignment(TMainForm& form)
{
  TSalesForceAlignment& a = *form.Alignment();
  auto sales = std::make_unique<TDataDefinitionElement>();
  sales->SetName(QStringLiteral("Sales"));
  sales->SetDecimals(0);
  sales->SetPrefix(QStringLiteral("$"));
  a.DataDefinition().AddNumeric(std::move(sales), true);
  const std::int32_t data = a.DataDefinition().NumericCount();
  const std::int32_t segments = a.Account().Segment().Count();
  a.District().Add(std::make_unique<TDistrict>(QStringLiteral("D1")), false);
  TDistrict* district = a.District().Find(QStringLiteral("D1"));
  district->SetName(QStringLiteral("Mountain West"));
  constexpr int kTerritories = 500;
  std::vector<TTerritoryZips> zips(kTerritories);
  int k = 0;
  for (const auto& zip : a.Zipcode().ZipcodeList())
    zips[std::size_t(k++ % kTerritories)].Add(zip.get());
  for (int t = 0; t < kTerritories; ++t) {
    const QString id = QString::number(t + 1);
    a.Territory().Add(std::make_unique<TTerritory>(id, data, segments), false);
    TTerritory* territory = a.Territory().Find(id);
    territory->SetName(QStringLiteral("Territory %1").arg(t + 1));
    if (t % 5)
      territory->SetDistrict(district);
    form.CommandCenter().AssignZips(territory, zips[std::size_t(t)]);
    territory->SetData(data - 1, 1234567890.0 + 1000.0 * t);
  }
}

TEST_F(WindowTexts, EveryTableAndChartHoldsItsTextsAtNationalSize)
{
  MakeNationalAlignment(*fForm);
  OpenTablesHoldingTheirTexts({"actAddTerritoryTable", "actAddDistrictTable"});
  SCOPED_TRACE("chart");
  Commands().UpdateAll();
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actAddTerritoryChart")));
  QApplication::processEvents();
  ASSERT_TRUE(fForm->ChartGrid());
  ExpectColumnsHoldTheirTexts(*fForm->ChartGrid());
}

// Tables opened on an empty start and filled afterwards: columns sized to
// their texts follow the longer names, totals and "Unassigned" that come.
TEST_F(WindowTexts, ColumnsSizedToTheirTextsFollowTextsThatGrowAfterwards)
{
  const int first = fForm->ViewCount();
  OpenTablesHoldingTheirTexts({"actAddTerritoryTable", "actAddDistrictTable", "actAddRegionTable"});
  MakeNationalAlignment(*fForm);
  ExpectTablesFromHoldTheirTexts(first);
}

// Edits that lengthen texts after the tables were sized to them: a territory
// moved out of its district shows "Unassigned" where every other shows the
// district's short ID, and the area total grows from one zip code's to the
// whole country's.
TEST_F(WindowTexts, ColumnsSizedToTheirTextsWidenAsEditsLengthenThem)
{
  TSalesForceAlignment& a = *fForm->Alignment();
  a.District().Add(std::make_unique<TDistrict>(QStringLiteral("D1")), false);
  TDistrict* district = a.District().Find(QStringLiteral("D1"));
  district->SetName(QStringLiteral("D1"));
  const std::int32_t data = a.DataDefinition().NumericCount();
  const std::int32_t segments = a.Account().Segment().Count();
  for (int t = 1; t <= 500; ++t) {
    const QString id = QString::number(t);
    a.Territory().Add(std::make_unique<TTerritory>(id, data, segments), false);
    TTerritory* territory = a.Territory().Find(id);
    territory->SetName(QStringLiteral("Territory %1").arg(t));
    territory->SetDistrict(district);
  }
  const auto& zips = a.Zipcode().ZipcodeList();
  ASSERT_GT(zips.size(), 1u);
  TTerritory* first = a.Territory().Find(QStringLiteral("1"));
  TTerritoryZips one;
  one.Add(zips.front().get());
  fForm->CommandCenter().AssignZips(first, one);
  const int views = fForm->ViewCount();
  OpenTablesHoldingTheirTexts({"actAddTerritoryTable", "actAddDistrictTable"});

  fForm->CommandCenter().DistrictAssignTerritory(a.Territory().Find(QStringLiteral("2")), nullptr);
  TTerritoryZips rest;
  for (std::size_t z = 1; z < zips.size(); ++z)
    rest.Add(zips[z].get());
  fForm->CommandCenter().AssignZips(first, rest);
  QApplication::processEvents();
  ExpectTablesFromHoldTheirTexts(views);
}

TEST_F(WindowTexts, AFailingOpenerIsReportedWithTheFileItsStatusAndItsFolder)
{
  // The desktop's opener, as it ends when no program takes the file.
  QTemporaryDir bin;
  {
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
  const QString file = fDir.filePath(QStringLiteral("territories.xlsx"));
  {
    QFile book(file);
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
  }
  const auto waitForRecords = [this](size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (fPrompts.fRecords.size() < count && clock.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::AllEvents, 50);
  };
  fPrompts.QueueAnswer(true);  // the folder is opened instead
  EXPECT_TRUE(ShellOpen(file));  // started
  waitForRecords(2);
  qputenv("PATH", path);
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  const QString text = fPrompts.fRecords[0].fText;
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open ") + QDir::toNativeSeparators(file) + QStringLiteral("\n\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("exit status 3: no program to open this kind of file was found.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("no method available for opening"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("Open the folder that holds it, ") +
                            QDir::toNativeSeparators(QFileInfo(file).absolutePath()) + QLatin1Char('?')))
      << text.toStdString();
  // The folder fails the same way, and is reported without a further offer.
  const QString folderText = fPrompts.fRecords[1].fText;
  EXPECT_TRUE(folderText.startsWith(QStringLiteral("Cannot open ") +
                                    QDir::toNativeSeparators(QFileInfo(file).absolutePath()) + QStringLiteral("\n\n")))
      << folderText.toStdString();
  EXPECT_FALSE(folderText.contains(QStringLiteral("Open the folder"))) << folderText.toStdString();
}

}  // namespace
