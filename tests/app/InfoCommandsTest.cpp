/*
 * Checks the help, video, speed test, optimizer benchmark and update check commands of the main
 * window. Commands run through the registry, while messages are recorded by fPrompts and addresses
 * passed to the URL opener are caught by a lambda. The benchmark tests compare a JSON picture of
 * the alignment taken before the command with one taken after a single undo. The update check runs
 * against a local HTTPS server whose certificate is handed to the fetcher, so no outside server is
 * asked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include "AppTestSupport.h"
#include "CommandRows.h"
#include "HttpsTestServer.h"
#include "PackTestSupport.h"
#include "TestSupport.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "dialogs/InfoForms.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "project/Project.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/net/HttpFetcher.h"
#include "tests/commands/AlignmentJson.h"
#include "tools/GeographyBuild.h"

namespace {

class InfoCommandsTest : public TMainFormTest {
protected:
  TCommandRegistry& Commands() const { return *fForm->Commands(); }
};

TEST_F(InfoCommandsTest, EveryCommandIsRegisteredOnceWithItsCaptionAndShortcut)
{
  const std::initializer_list<TCommandRow> rows = {
      {"actApplicationUpdate", "Update Terivane Application", {}},
      {"actDownloadGeography", "Download && Install Geography", {}},
      {"actImportGeography", "Install Geography Pack", {}},
      {"actUpdateGeography", "Update Geography", QKeySequence(Qt::CTRL | Qt::Key_U)},
      {"actEncodeGeographyPack", "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)},
      {"actCreate", "Create", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
      {"actImportData", "Import Your Data", QKeySequence(Qt::CTRL | Qt::Key_I)},
      {"actImportThirdPartyData", "Import Third Party Data", {}},
      {"actCreateDataFile", "", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10)},
      {"actHelp", "", QKeySequence(Qt::Key_F1)},
      {"actVideos", "How-To Videos", {}},
      {"actSpeedTest", "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)},
      {"actOptimizerTesting", "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X)},
      {"actAdministrator", "Admin Tools", {}},
      {"actToggleJSON", "", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J)},
  };
  ExpectRegisteredOnce(Commands(), rows);
  // A command that still carries the tooltip for unavailable commands fails here, even if its
  // caption and shortcut are right.
  for (const TCommandRow& row : rows)
    EXPECT_NE(Commands().Action(QString::fromLatin1(row.fId))->toolTip(), kNotAvailableTip) << row.fId;
  // The videos need their address.
  fForm->Preferences().SetVideoTutorialsLink(QString());
  EXPECT_FALSE(Commands().Update(QStringLiteral("actVideos")));
  fForm->Preferences().SetVideoTutorialsLink(QStringLiteral("https://example.org/how-to-videos/"));
  // With an address set, the command still depends on the network, so the expected value is the
  // machine's own state.
  EXPECT_EQ(Commands().Update(QStringLiteral("actVideos")), InternetConnected());
  fForm->Preferences().SetVideoTutorialsLink(QString());
  EXPECT_TRUE(Commands().Update(QStringLiteral("actSpeedTest")));
  EXPECT_TRUE(Commands().Update(QStringLiteral("actOptimizerTesting")));
  EXPECT_TRUE(Commands().Update(QStringLiteral("actHelp")));
}

TEST_F(InfoCommandsTest, HelpOpensTheInstalledStartPage)
{
  // In the program's own window: no desktop browser is needed.
  std::vector<QUrl> opened;
  // Records any address given to the opener; the list has to stay empty, as help is shown in a
  // window of the program.
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return false;
  });
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actHelp")));
  SetUrlOpener(nullptr);
  EXPECT_TRUE(opened.empty());
  THelpWindow* help = fForm->HelpWindow();
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser()->source().toLocalFile(), TMainForm::HelpFileName());
  EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("First steps")));
  // A second call has to reuse the window, which the comparison of the pointers shows.
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actHelp")));
  EXPECT_EQ(fForm->HelpWindow(), help);  // one window
  EXPECT_TRUE(TMainForm::HelpFileName().endsWith(QStringLiteral("/Velnar/Terivane/Help/index.html")));
  // The installed page is the one built from the README.
  const QByteArray page = ReadTextFile(TMainForm::HelpFileName());
  EXPECT_TRUE(page.contains("<h2>First steps</h2>"));
  // Compares the bytes, so the installed page and the one in the default help folder may not
  // differ even in line ends.
  EXPECT_EQ(page, ReadTextFile(QDir(DefaultHelpFolder()).filePath(QStringLiteral("index.html"))));
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(InfoCommandsTest, TheVideosOpenTheirSettingOnly)
{
  std::vector<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  fForm->Preferences().SetVideoTutorialsLink(QStringLiteral("https://example.org/how-to-videos/"));
  // The result is kept and checked later, since a skip or a failing ASSERT would leave the test
  // before the link and the opener are put back. The opener must not outlive the list it refers
  // to.
  const bool ran = Commands().Execute(QStringLiteral("actVideos"));
  fForm->Preferences().SetVideoTutorialsLink(QString());
  SetUrlOpener(nullptr);
  if (!InternetConnected())
    GTEST_SKIP() << "the machine reports no network connection";
  EXPECT_TRUE(ran);
  ASSERT_EQ(opened.size(), 1u);
  // The address arrives exactly as set, with nothing added to it.
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/how-to-videos/")));
}

TEST_F(InfoCommandsTest, TheSpeedTestRendersOnlyOnAMap)
{
  fForm->resize(320, 240);
  // Handles the paints caused by the resize first, so that the difference below counts the renders
  // of the speed test alone.
  QApplication::processEvents();
  const int paints = fForm->PaintCount();
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actSpeedTest")));
  EXPECT_EQ(fForm->PaintCount() - paints, TMainForm::kSpeedTestRenders);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith(QStringLiteral("Time: "))) << fPrompts.fRecords[0].fText.toStdString();
  bool number = false;
  // Skips the six characters of the prefix, so "Time: 152" leaves "152". The conversion sets
  // number to false if anything but an integer follows, such as a unit.
  fPrompts.fRecords[0].fText.mid(6).toLongLong(&number);
  EXPECT_TRUE(number);

  // On a table: the notice and no render.
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actAddTerritoryTable")));
  QApplication::processEvents();
  ASSERT_FALSE(fForm->HasCurrentMapView());
  const int tablePaints = fForm->PaintCount();
  // The command still runs and returns true on a table; only its effect differs, with a message in
  // place of the renders.
  ASSERT_TRUE(Commands().Execute(QStringLiteral("actSpeedTest")));
  EXPECT_EQ(fForm->PaintCount(), tablePaints);
  ASSERT_EQ(fPrompts.fRecords.size(), 2u);
  EXPECT_EQ(fPrompts.fRecords[1].fText, "Must be a view of the map to do a speed test");
}

TEST_F(InfoCommandsTest, TheOptimizerBenchmarkIsOneUndoStepAndKeepsTheIslands)
{
  TSalesForceAlignment& alignment = *fForm->Alignment();
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("Births");
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  // Gives each county the same value in column 0, so the benchmark has something to balance.
  for (const auto& z : alignment.Zipcode().ZipcodeList())
    z->SetNumbericData(0, 100);
  TIslandList& islands = fForm->Project()->Islands();
  std::vector<TIslandStatus> before;
  for (const auto& island : islands) {
    // The size of before serves as the index: the first island is dedicated, the second remote,
    // the third dedicated again. The mixture would show if the command set all islands to one
    // status or shifted them.
    island->SetStatus(before.size() % 2 ? isRemote : isDedicated);
    before.push_back(island->Status());
  }
  // Taken after the column and the island statuses are set up, so that undoing the benchmark has
  // to lead back to exactly this state.
  const QByteArray json = AlignmentJson(alignment);
  // A title that is no number, so that the numeric title found below must come from the command.
  fForm->setWindowTitle(QStringLiteral("before"));

  ASSERT_TRUE(Commands().Execute(QStringLiteral("actOptimizerTesting")));
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_GT(alignment.Territory().Count(), 100);
  bool number = false;
  fForm->windowTitle().toLongLong(&number);
  EXPECT_TRUE(number) << fForm->windowTitle().toStdString();
  std::vector<TIslandStatus> after;
  for (const auto& island : islands)
    after.push_back(island->Status());
  EXPECT_EQ(after, before);

  ASSERT_TRUE(fForm->CommandCenter().CanUndo());
  fForm->CommandCenter().Undo();
  EXPECT_EQ(AlignmentJson(alignment), json);
  // One undo has used up the history, so the whole benchmark was a single step.
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
}

TEST_F(InfoCommandsTest, TheOptimizerBenchmarkReplacesTheTerritoriesOfTheAlignment)
{
  // 50 territories of consecutive counties, and the value to balance on the
  // accounts only: one account of 100 in every county, in its territory.
  TSalesForceAlignment& alignment = *fForm->Alignment();
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("Sales");
  alignment.DataDefinition().AddNumeric(std::move(column), true);
  TAlignmentZipcodes& zips = alignment.Zipcode();
  TTerritoryList& territories = alignment.Territory();
  std::vector<TTerritory*> old;
  for (int t = 0; t < 50; ++t) {
    auto territory = std::make_unique<TTerritory>(QString("Old %1").arg(t), alignment.DataDefinition().NumericCount(),
                                                  alignment.Account().Segment().Count());
    // The pointer is taken before the move gives the territory to the list, which owns it from
    // then on.
    old.push_back(territory.get());
    territories.Add(std::move(territory), true);
  }
  std::vector<TTerritoryZips> sets(old.size());
  // Splits the counties into 50 runs of nearly equal length by their index. With 3000 counties,
  // index 59 gives 2950 / 3000 = 0, index 60 gives 1 and index 2999 gives 49; as i stays below the
  // count, the result stays below 50.
  for (std::int32_t i = 0; i < zips.Count(); ++i)
    sets[std::size_t(i) * old.size() / std::size_t(zips.Count())].TryAdd(zips.Zipcode(i));
  for (std::size_t t = 0; t < old.size(); ++t)
    old[t]->AssignZips(sets[t], false);
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    TZipcode* z = zips.Zipcode(i);
    // The loop above put each county into a territory, so there is one to give the account to.
    TTerritory* t = z->Territory();
    auto account = std::make_unique<TAccount>("A" + z->ID(), alignment.DataDefinition().NumericCount(), 0);
    account->SetData(0, 100);
    account->SetLatitude(z->Location().Latitude());
    account->SetLongitude(z->Location().Longitude());
    // The list takes the account over, and the pointer it returns is used for the remaining links.
    TAccount* raw = alignment.Account().Add(std::move(account));
    // Host county and territory agree for each account at the start, so an override found after
    // the benchmark was made by it.
    raw->SetHostZip(z);
    t->AssignAccounts(raw);
  }
  // Empties the history after the preparation, so that the benchmark's step is the only one to
  // undo at the end.
  fForm->CommandCenter().Clear();
  const QByteArray json = AlignmentJson(alignment);

  ASSERT_TRUE(Commands().Execute(QStringLiteral("actOptimizerTesting")));
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // 300 territories, the old ones among them or gone; no account stays
  // behind as an override, and none of the new territories spreads over
  // the country.
  EXPECT_EQ(territories.Count(), 300);
  std::int32_t largest = 0, empty = 0;
  for (std::int32_t t = 0; t < territories.Count(); ++t) {
    // The comparison adds 1 for a territory without counties and 0 otherwise.
    empty += territories.Territory(t)->Zipcodes().Count() == 0;
    largest = std::max(largest, territories.Territory(t)->Zipcodes().Count());
  }
  EXPECT_EQ(empty, 0);
  // With 300 territories the average is a 300th of the counties, so the limit is about fifteen
  // times that. For 3000 counties the average is 10 and the largest must stay below 150.
  EXPECT_LT(largest, zips.Count() / 20);
  std::int32_t overrides = 0;
  // An account counts as an override when its territory is not that of its host county.
  for (const auto& a : alignment.Account().AccountList())
    overrides += a->Territory() != a->HostZip()->Territory();
  EXPECT_EQ(overrides, 0);

  ASSERT_TRUE(fForm->CommandCenter().CanUndo());
  fForm->CommandCenter().Undo();
  EXPECT_EQ(AlignmentJson(alignment), json);
  EXPECT_FALSE(fForm->CommandCenter().CanUndo());
}

// Adds a local HTTPS server that serves the files below fRoot, and a helper that runs the check
// and reads the notice. Tests write version files below fRoot and choose between them by the
// endpoint they pass.
class UpdateCheckTest : public InfoCommandsTest {
protected:
  void SetUp() override
  {
    InfoCommandsTest::SetUp();
    // A failure here keeps the test body from running, so no test works with a server that did not
    // start.
    ASSERT_TRUE(fServer.Error().isEmpty()) << fServer.Error().toStdString();
    fForm->SetVersionFetcherSetup([this](THttpFetcher& fetcher) {
      // Goes to the local server directly, whatever proxy the machine uses.
      fetcher.SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
      QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
      // Replaces the list of authorities with the server's own certificate, for this fetcher only;
      // without it the connection would be refused.
      ssl.setCaCertificates(QSslCertificate::fromData(fServer.CertificatePem(), QSsl::Pem));
      fetcher.SetSslConfiguration(ssl);
    });
  }
  void TearDown() override
  {
    // The endpoint is a preference of the window, so it is cleared while the base class still
    // keeps the window.
    fForm->Preferences().SetDownloadEndpoint(QString());
    InfoCommandsTest::TearDown();
  }
  // Runs the check; the update notice's new-version text, empty when none showed.
  QString Check(const QString& endpoint)
  {
    // The command reads the address from the preferences, so it has to be set before the command
    // runs.
    fForm->Preferences().SetDownloadEndpoint(endpoint);
    QString shown;
    QTimer poll;
    poll.setInterval(20);
    // Execute blocks while the notice is open, so the timer reads the text and closes it from
    // inside. The text must be read before close. The timer ends with this function, and so do the
    // locals it refers to.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* form = qobject_cast<TAppUpdateForm*>(QApplication::activeModalWidget())) {
        shown = form->lbNewVersion()->text();
        form->close();
      }
    });
    poll.start();
    Commands().Execute(QStringLiteral("actApplicationUpdate"));
    return shown;
  }

  // Has to be declared before fServer, which is built from its path.
  QTemporaryDir fRoot;
  THttpsTestServer fServer{fRoot.path()};
};

TEST_F(UpdateCheckTest, NewerEqualAndMissingVersionFiles)
{
  if (!InternetConnected())
    GTEST_SKIP() << "the machine reports no network connection";
  QTemporaryDir temp;
  const TTempFolderScope tempScope(temp.path());
  // The path below the endpoint is the one the command adds itself, so the endpoint ends at
  // "/newer".
  WriteTextFile(fRoot.filePath("newer/terivane/download/Terivane.ver"), "[General]\r\nVersion=999.0.0.0\r\n");
  // Uses the running version, so this case stays equal whatever version is built.
  WriteTextFile(fRoot.filePath("same/terivane/download/Terivane.ver"),
                "[General]\r\nVersion=" + TMainForm::RunningVersion().toLatin1() + "\r\n");
  EXPECT_EQ(Check(fServer.BaseUrl() + "/newer"), "999.0.0.0 Update Available!");
  EXPECT_EQ(Check(fServer.BaseUrl() + "/same"), TMainForm::RunningVersion() + " No Update Available");
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // No file exists below this address. The prompts were still empty before, so the first record is
  // the error of this call.
  EXPECT_EQ(Check(fServer.BaseUrl() + "/gone"), "");
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.startsWith("Could not check for updates: "))
      << fPrompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(UpdateCheckTest, AnEmptyEndpointFetchesNothing)
{
  if (!InternetConnected())
    GTEST_SKIP() << "the machine reports no network connection";
  // An empty result means that no notice opened; the message below is what the user gets instead.
  EXPECT_EQ(Check(QString()), "");
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "No download server is configured.");
}

}  // namespace
