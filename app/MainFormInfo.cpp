// The update check, help, the how-to videos and the developer commands of
// the main window.
#include "app/MainForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "app/HelpWindow.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/RibbonBar.h"
#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "dialogs/InfoForms.h"
#include "map/view/MapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/net/HttpFetcher.h"
#include "support/net/VersionCheck.h"

namespace {

const QString kTitle = QStringLiteral("Terivane");

void Inform(const QString& text) { Prompts().Message(TPromptKind::pkInformation, kTitle, text); }

}  // namespace

// A version set on the application object wins; the compiled-in TERIVANE_VERSION is used only when
// that string is empty. The update check compares the result with the newest version it finds, so
// either source has to give a comparable text.
QString TMainForm::RunningVersion()
{
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral(TERIVANE_VERSION) : version;
}

// The relative path is appended without a separator, so the folder from GetDataFolder has to end
// in one.
QString TMainForm::HelpFileName() { return GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("Help/index.html"); }

THelpWindow* TMainForm::HelpWindow() const { return fHelpWindow; }

// Only the update action is returned, for the caller to use directly; the other commands are
// reached through the registry by their id.
QAction* TMainForm::RegisterInfoCommands()
{
  TCommand update;
  update.fId = QStringLiteral("actApplicationUpdate");
  update.fCaption = QStringLiteral("Update Terivane Application");
  update.fIcon = QStringLiteral("refresh");
  update.fLacking = Needs(ndNotBusy | ndInternet);
  update.fExecute = [this] { actApplicationUpdateExecute(); };
  QAction* updateAction = fCommands->Register(update);

  TCommand help;
  help.fId = QStringLiteral("actHelp");
  help.fShortcut = QKeySequence(Qt::Key_F1);
  help.fExecute = [this] {
    const QString file = HelpFileName();
    // A help file that cannot be opened is reported with the cause.
    if (!QFileInfo::exists(file)) {
      Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("The help file %1 is missing.").arg(file));
      return;
    }
    // Created at the first request and then reused, so a second F1 shows the page in the same
    // window. The main window is its parent and deletes it.
    if (!fHelpWindow)
      fHelpWindow = new THelpWindow(this);
    fHelpWindow->ShowPage(file);
  };
  fCommands->Register(help);

  TCommand videos;
  videos.fId = QStringLiteral("actVideos");
  videos.fCaption = QStringLiteral("How-To Videos");
  videos.fIcon = QStringLiteral("world");
  // A missing address is reported before a missing connection, because connecting would not help
  // while there is nothing to open.
  videos.fLacking = [this] {
    if (fPreferences->VideoTutorialsLink().trimmed().isEmpty())
      return QStringLiteral("Needs the address of the videos: set it in the program's settings");
    return Lacks(ndInternet);
  };
  videos.fExecute = [this] {
    const QString link = fPreferences->VideoTutorialsLink().trimmed();
    if (!OpenLink(link))
      Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("Cannot open %1").arg(link));
  };
  fCommands->Register(videos);

  TCommand speed;
  speed.fId = QStringLiteral("actSpeedTest");
  speed.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z);
  speed.fLacking = Needs(ndNotBusy);
  speed.fExecute = [this] { actSpeedTestExecute(); };
  fCommands->Register(speed);

  TCommand benchmark;
  benchmark.fId = QStringLiteral("actOptimizerTesting");
  benchmark.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X);
  // The benchmark dereferences the project without testing it, and the command center when it
  // builds the optimizer, so both have to exist before it may run.
  benchmark.fEnabled = [this] { return !IsBusy() && fProject && fCommandCenter; };
  benchmark.fExecute = [this] { actOptimizerTestingExecute(); };
  fCommands->Register(benchmark);
  return updateAction;
}

void TMainForm::actApplicationUpdateExecute()
{
  // Asked again although the command already needs a connection, since the connection can drop
  // between enabling and running.
  if (!InternetConnected()) {
    Inform(QStringLiteral("No internet connection"));
    return;
  }
  const QString endpoint = fPreferences->DownloadEndpoint().trimmed();
  if (endpoint.isEmpty()) {
    Inform(QString::fromLatin1(TAppUpdateForm::kNoDownloadServer));
    return;
  }
  TVersionCheck check;
  {
    // The wait cursor lives just for the fetch: its scope ends before the error prompt or the form
    // opens, as both wait for the user.
    const TWaitCursor wait;
    check = CheckNewestVersion(endpoint, kUpdateCheckTimeoutMs, fPrepareVersionFetcher);
  }
  if (!check.fError.isEmpty()) {
    Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("Could not check for updates: ") + check.fError);
    return;
  }
  const QString running = RunningVersion();
  TAppUpdateForm form(this);
  form.Execute(running, check.fNewest, IsUpdateAvailable(check.fNewest, running),
               fPreferences->DownloadPageLink().trimmed());
}

void TMainForm::actSpeedTestExecute()
{
  if (!HasCurrentMapView() || !MapZoom()) {
    Inform(QStringLiteral("Must be a view of the map to do a speed test"));
    return;
  }
  QElapsedTimer stopwatch;
  stopwatch.start();
  {
    const TWaitCursor wait;
    for (int i = 0; i < kSpeedTestRenders; ++i) {
      // Each pass dirties the zoom again before it renders, so that later passes repeat the work.
      // repaint() paints at once, while update() could merge the passes into a single paint and
      // falsify the time.
      MapZoom()->SetToDirty();
      RenderCurrentMap();
      fPaintBox->repaint();
    }
  }
  // The figure is the total for all passes in milliseconds, not the time of one render.
  Inform(QStringLiteral("Time: ") + QString::number(stopwatch.elapsed()));
}

void TMainForm::actOptimizerTestingExecute()
{
  TSalesForceAlignment& alignment = *Alignment();
  // Every zip code and every territory: the result replaces the alignment's
  // territories, which a scope without them would leave behind, holding
  // their accounts as overrides.
  TOptScope scope;
  for (const auto& zip : alignment.Zipcode().ZipcodeList())
    scope.Zipcodes().push_back(zip.get());
  for (TTerritory* territory : alignment.Territory().List())
    scope.Territories().push_back(territory);
  scope.SetTerritoryCount(kBenchmarkTerritories);
  TOptCriteria criteria;
  criteria.SetOptimizerTestValues();

  // The run ignores every island; the project keeps the statuses it had.
  TIslandList& islands = fProject->Islands();
  // Statuses are kept by position, so each returns to its own island only if the run leaves the
  // order of the list alone.
  std::vector<TIslandStatus> statuses;
  for (const auto& island : islands) {
    statuses.push_back(island->Status());
    island->SetStatus(isIgnored);
  }
  // Restores when the function ends, also when the optimizer throws. The double bound covers a
  // list whose length changed: with five saved statuses and three islands left, three are written;
  // with six islands, the sixth keeps the status it has.
  struct TRestoreIslands {
    TIslandList& fIslands;
    const std::vector<TIslandStatus>& fStatuses;
    ~TRestoreIslands()
    {
      for (std::int32_t i = 0; i < fIslands.Count() && std::size_t(i) < fStatuses.size(); ++i)
        fIslands[i]->SetStatus(fStatuses[std::size_t(i)]);
    }
  } restore{islands, statuses};

  QElapsedTimer stopwatch;
  stopwatch.start();
  {
    const TWaitCursor wait;
    TOptimizer optimizer(*fCommandCenter, islands, fProject->Conurbations(), criteria, scope,
                         alignment.Territory().TerritoryNamePlural());
    optimizer.Execute();
  }
  SetDebugCaption(QString::number(stopwatch.elapsed()));
  RefreshView();
}
