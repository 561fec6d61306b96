/*
 * Runs the geography download dialog against a local HTTPS server that serves a temporary folder,
 * and checks what the dialog shows, installs and leaves behind. A test writes a pack list,
 * configures the form, calls Start and lets the event loop run until ListReady; it then ticks
 * rows, clicks Download and waits for DownloadDone. Messages land in scripted prompts instead of
 * on the screen, so a test can count them. The last test reads list files directly, without dialog
 * or server.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSslCertificate>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "GeographyHeaderFile.h"
#include "TestSupport.h"
#include "HttpsTestServer.h"
#include "PackTestSupport.h"
#include "widgets/StateTree.h"
#include "geography/ServerGeography.h"
#include "geography/ui/DownloadGeographyForm.h"
#include "support/Prompts.h"
#include "support/net/HttpFetcher.h"

namespace {

const char* const kPackList = "packs/geography.ini";

class DownloadGeographyFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fServer.Error().isEmpty()) << fServer.Error().toStdString();
    QDir().mkpath(Data());
    // Installed: US counties version 1 and the only UK pack.
    WriteGeographyHeader(Data("US/US Counties 2017/c.gbf"), "US", "COUNTY", "US Counties", 1);
    WriteGeographyHeader(Data("UK/Postcodes/p.gbf"), "UK", "PC", "UK Postcodes", 1);
    QDir().mkpath(Served("packs"));
    MakePythonPack(Served("packs/c2.tvg"), {{"US\\US Counties 2020\\a.gbf", "A2"}, {"ReadMe.txt", "v2\r\n"}}, true);
    MakePythonPack(Served("packs/c1.tvg"), {{"US\\US Counties 2017\\c.gbf", "C1"}}, false);
    // The %2F parts are plain characters of the file name on disk, so the pack lies inside packs.
    // The URL in StandardList carries the same text, to see whether it can influence where the
    // form saves.
    MakePythonPack(Served("packs/..%2F..%2Fx.tvg"), {{"CA\\FSA\\b.gbf", "B"}}, true);
    // Planted in the shared temporary folder: never read, never deleted.
    WriteTextFile(fShared.filePath("geography.ini"), "[p]\nName=Planted\nCountry=ZZ\nURL=https://127.0.0.1/p.tvg\n");
    WriteTextFile(fShared.filePath("old.tvg"), "old");
    WriteTextFile(fShared.filePath("sub/older.tvg"), "older");
    fSharedBefore = TreeSnapshot(fShared.path());
  }

  void WriteList(const QString& text) { WriteTextFile(Served("terivane/geography-packs/geography.ini"), text.toUtf8()); }
  QString Data(const QString& relative = QString()) const { return fData.filePath(relative); }
  QString Served(const QString& relative) const { return fRoot.filePath(relative); }
  QString Url(const QString& path) const { return fServer.BaseUrl() + path; }

  // Must run before Start. Setting the CA list replaces the system's certificates, so the form
  // accepts the test server's certificate and no public one. NoProxy keeps a proxy configured on
  // the machine out of the loopback requests, and fAllowUrl returns true only for the host
  // 127.0.0.1.
  void Configure(TDownloadGeographyForm& form)
  {
    form.fDataFolder = Data();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromData(fServer.CertificatePem(), QSsl::Pem));
    form.Fetcher().SetSslConfiguration(ssl);
    form.Fetcher().SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    form.Fetcher().SetTimeout(5000);
    form.Fetcher().fAllowUrl = [](const QUrl& url) { return url.host() == QLatin1String("127.0.0.1"); };
  }

  // The sections cover the cases of the tree: an older and a newer pack of one kind, an http
  // address, a country whose only pack is installed, and a pack without a Name. File order differs
  // from the order shown, so sorting is tested too. The arguments must go into a single arg call:
  // the last one contains %2F, and a further chained arg would take its %2 for a placeholder.
  QString StandardList() const
  {
    return QStringLiteral("[one]\nName=Counties\nCountry=US\nID=COUNTY\nVintage=2017\nVersion=1\nURL=%1\n"
                          "[two]\nName=Zip Codes\nCountry=US\nID=ZIP\nVintage=2021\nVersion=3\n"
                          "URL=http://127.0.0.1:%2/packs/z.tvg\n"
                          "[three]\nName=Counties\nCountry=US\nID=COUNTY\nVintage=2020\nVersion=2\nURL=%3\n"
                          "[four]\nName=Postcodes\nCountry=UK\nID=PC\nVintage=2019\nVersion=1\nURL=%4\n"
                          "[five]\nCountry=CA\nID=FSA\nVersion=1\nVintage=2016\nURL=%5\nOther=ignored\n")
        .arg(Url("/packs/c1.tvg"), QString::number(fServer.Port()), Url("/packs/c2.tvg"), Url("/packs/uk.tvg"),
             Url("/packs/..%2F..%2Fx.tvg?token=1&name=../../y.tvg"));
  }

  // Members are built in this order and destroyed in reverse: the folders exist before the scope
  // and the server that take their paths, and fPrompts outlives fPromptsScope, which is given its
  // address.
  QTemporaryDir fRoot;
  QTemporaryDir fData;
  QTemporaryDir fShared;
  QStringList fSharedBefore;
  TTempFolderScope fTempScope{fShared.path()};
  THttpsTestServer fServer{fRoot.path()};
  TScriptedPrompts fPrompts;
  TPromptsScope fPromptsScope{&fPrompts};
};

// Row texts of the tree: country rows plain, pack rows indented, a disabled
// row marked with "-".
QStringList TreeRows(const TStateTree& tree)
{
  QStringList rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* country = tree.topLevelItem(i);
    rows << (country->isDisabled() ? "-" : "") + country->text(0);
    for (int j = 0; j < country->childCount(); ++j) {
      const QTreeWidgetItem* row = country->child(j);
      rows << QStringLiteral("  %1%2 | %3 | %4")
                  .arg(row->isDisabled() ? "-" : "", row->text(0), row->text(1), row->text(2));
    }
  }
  return rows;
}

TEST_F(DownloadGeographyFormTest, ListSortedGroupedAndMarked)
{
  WriteList(StandardList());
  TDownloadGeographyForm form;
  Configure(form);
  form.Start(fServer.BaseUrl() + "/");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListReady(); }, 30000));
  EXPECT_TRUE(fPrompts.fRecords.empty());
  // The US heading names Counties once for its two packs and leaves out Zip Codes, whose row
  // cannot be fetched. Version 2 comes before version 1 although the file lists it later. Version
  // 1 of COUNTY and of PC match the headers written in SetUp and so read Installed.
  EXPECT_EQ(TreeRows(*form.Tree()), QStringList({
                                        "CA (Invalid)",
                                        "  Invalid | v 1 (2016) | ",
                                        "-United Kingdom (Postcodes)",
                                        "  -Postcodes | v 1 (2019) | Installed",
                                        "USA (Counties)",
                                        "  Counties | v 2 (2020) | ",
                                        "  -Counties | v 1 (2017) | Installed",
                                        "  -Zip Codes | v 3 (2021) | Not https",
                                    }));
  EXPECT_FALSE(form.btnDownload()->isEnabled());
  EXPECT_EQ(form.pcDownload()->currentWidget(), form.tsSelect());
  EXPECT_EQ(form.windowTitle(), "Download && Install Geography");
  // The list was read from this window's private folder and gone from it.
  EXPECT_TRUE(QDir(form.TempFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  // The mask keeps the nine access bits (0777), so the check asks for exactly 0700 and ignores
  // extras such as an inherited set-group-ID bit.
  EXPECT_EQ(std::filesystem::status(form.TempFolder().toStdString()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // Ticking a country ticks its fetchable packs, installed ones included;
  // unticking one leaves Download on while another is ticked.
  QTreeWidgetItem* usa = form.Tree()->topLevelItem(2);
  form.ToggleRow(usa);
  // State 2 means ticked and 1 unticked. The installed pack at index 1 gets 2 although its row is
  // disabled; the http pack at index 2 stays at 1.
  EXPECT_EQ(TStateTree::State(usa->child(0)), 2);
  EXPECT_EQ(TStateTree::State(usa->child(1)), 2);
  EXPECT_EQ(TStateTree::State(usa->child(2)), 1);
  EXPECT_TRUE(form.btnDownload()->isEnabled());
  form.ToggleRow(usa->child(0));
  EXPECT_TRUE(form.btnDownload()->isEnabled());
  form.ToggleRow(usa->child(1));  // disabled: unchanged
  EXPECT_TRUE(form.btnDownload()->isEnabled());
  // With one pack ticked and another not, toggling the country clears it rather than filling it
  // up, so Download goes off.
  form.ToggleRow(usa);
  EXPECT_FALSE(form.btnDownload()->isEnabled());
  // A disabled country row does nothing.
  form.ToggleRow(form.Tree()->topLevelItem(1));
  EXPECT_EQ(TStateTree::State(form.Tree()->topLevelItem(1)->child(0)), 1);
  EXPECT_FALSE(form.btnDownload()->isEnabled());
}

TEST_F(DownloadGeographyFormTest, TickedPacksInstallUnderNamesOfOurOwn)
{
  WriteList(StandardList());
  TDownloadGeographyForm form;
  Configure(form);
  form.Start(fServer.BaseUrl());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListReady(); }, 30000));
  form.ToggleRow(form.Tree()->topLevelItem(0)->child(0));
  form.ToggleRow(form.Tree()->topLevelItem(2)->child(0));
  const QString temp = form.TempFolder();
  form.btnDownloadClick();
  EXPECT_EQ(form.pcDownload()->currentWidget(), form.tsProgress());
  EXPECT_FALSE(form.CanClose());
  ASSERT_EQ(form.Transfers().size(), 2u);
  // File names count the transfers from 1 and take nothing from the URL, which for this pack ends
  // in name=../../y.tvg. Transfers follow the tree, CA before US.
  EXPECT_EQ(form.Transfers()[0].fFileName, temp + "/pack-1.tvg");
  EXPECT_EQ(form.Transfers()[0].fDescription, "CA: Invalid (v1 2016)");
  EXPECT_EQ(form.Transfers()[1].fFileName, temp + "/pack-2.tvg");
  EXPECT_EQ(form.Transfers()[1].fDescription, "US: Counties (v2 2020)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.DownloadDone(); }, 30000));
  for (const auto& r : fPrompts.fRecords)
    ADD_FAILURE() << r.fText.toStdString();
  EXPECT_EQ(form.pcDownload()->currentWidget(), form.tsNewGeography());
  EXPECT_EQ(form.btnCancel()->text(), "OK");
  EXPECT_TRUE(form.btnCancel()->isEnabled());
  EXPECT_TRUE(form.CanClose());
  EXPECT_EQ(ReadTextFile(Data("CA/FSA/b.gbf")), "B");
  EXPECT_EQ(ReadTextFile(Data("US/US Counties 2020/a.gbf")), "A2");
  EXPECT_TRUE(QFile::exists(Data("US/US Counties 2017/c.gbf")));
  EXPECT_FALSE(QFile::exists(Data("US/US Counties 2020/ReadMe.txt")));
  EXPECT_TRUE(QDir(temp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  form.btnCancelClick();
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(TreeSnapshot(fShared.path()), fSharedBefore);
}

TEST_F(DownloadGeographyFormTest, AFailedPackStopsTheDownloadAndKeepsEarlierInstalls)
{
  const struct {
    const char* fBadPath;
    const char* fErrorPart;
  } cases[] = {{"/packs/missing.tvg", "Not Found"}, {"/redirect-http/packs/c2.tvg", "redirect"}};
  for (const auto& c : cases) {
    // fPrompts and the data folder outlive one round; without a reset the second case would find
    // the first one's message and CA file.
    fPrompts.fRecords.clear();
    QDir(Data("CA")).removeRecursively();
    // CA, DE and FR sort in this order, so the bad pack lies between two good ones. FR's address
    // delivers c2.tvg, whose entry belongs under US, so the missing US Counties 2020 file below
    // shows that the third pack was not installed. The %2F again calls for one arg call.
    WriteList(QStringLiteral("[a]\nName=A\nCountry=CA\nID=FSA\nVersion=1\nURL=%1\n"
                             "[b]\nName=B\nCountry=DE\nID=PLZ\nVersion=1\nURL=%2\n"
                             "[c]\nName=C\nCountry=FR\nID=CP\nVersion=1\nURL=%3\n")
                  .arg(Url("/packs/..%2F..%2Fx.tvg"), Url(c.fBadPath), Url("/packs/c2.tvg")));
    TDownloadGeographyForm form;
    Configure(form);
    form.Start(fServer.BaseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListReady(); }, 30000));
    for (int i = 0; i < 3; ++i)
      form.ToggleRow(form.Tree()->topLevelItem(i));
    const QString temp = form.TempFolder();
    form.btnDownloadClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.DownloadDone(); }, 30000));
    ASSERT_EQ(fPrompts.fRecords.size(), 1u) << c.fBadPath;
    EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
    EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(c.fErrorPart, Qt::CaseInsensitive))
        << fPrompts.fRecords[0].fText.toStdString();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(ReadTextFile(Data("CA/FSA/b.gbf")), "B");
    EXPECT_FALSE(QFile::exists(Data("US/US Counties 2020/a.gbf")));
    EXPECT_FALSE(QFileInfo::exists(temp));
  }
  EXPECT_EQ(TreeSnapshot(fShared.path()), fSharedBefore);
}

TEST_F(DownloadGeographyFormTest, AListThatCannotBeFetchedShowsTheErrorAndAnEmptyTree)
{
  for (const QString& endpoint : {fServer.BaseUrl() + "/nowhere", QStringLiteral("http://127.0.0.1:%1").arg(fServer.Port())}) {
    fPrompts.fRecords.clear();
    TDownloadGeographyForm form;
    Configure(form);
    form.Start(endpoint);
    // ListReady turns true after a failed fetch too, so the wait ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListReady(); }, 30000));
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    // Whether the machine has a connection decides the kind of message, so the expectation asks
    // the same question at run time.
    EXPECT_EQ(fPrompts.fRecords[0].fKind, InternetConnected() ? TPromptKind::pkError : TPromptKind::pkInformation);
    EXPECT_EQ(form.Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(form.btnDownload()->isEnabled());
  }
  EXPECT_EQ(TreeSnapshot(fShared.path()), fSharedBefore);
}

TEST_F(DownloadGeographyFormTest, CancelStopsARunningTransferSilently)
{
  WriteList(QStringLiteral("[a]\nName=A\nCountry=CA\nID=FSA\nVersion=1\nURL=%1\n").arg(Url("/stall")));
  TDownloadGeographyForm form;
  Configure(form);
  form.Start(fServer.BaseUrl());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ListReady(); }, 30000));
  form.ToggleRow(form.Tree()->topLevelItem(0));
  const QString temp = form.TempFolder();
  form.btnDownloadClick();
  // The frame cannot close the window while the pack is fetched.
  EXPECT_FALSE(form.close());
  // Waiting for the partial file makes sure that Cancel meets a transfer already writing to disk.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(temp + "/pack-1.tvg"); }, 10000));
  EXPECT_TRUE(form.Fetcher().Busy());
  // No event loop runs between the click and the checks, so stopping the fetch and removing the
  // partial file and its folder must happen inside the call.
  form.btnCancelClick();
  EXPECT_FALSE(form.Fetcher().Busy());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(fPrompts.fRecords.empty());
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_FALSE(QFileInfo::exists(Data("CA")));
}

TEST(ServerGeographyList, ReadsAnyTextEncodingAndSorts)
{
  QTemporaryDir dir;
  const TBaseGeographyList none(false, dir.path());
  // Windows-1252 text without a mark; "Version" missing reads 0.
  const QByteArray cp1252 = "[x]\r\nName=Caf\xE9\r\nCountry=FR\r\nID=B\r\n[y]\r\nName=N\r\nCountry=FR\r\nID=a\r\nVersion=4\r\n"
                            "[z]\r\nCountry=FR\r\nID=a\r\nVersion=7\r\n";
  WriteTextFile(dir.filePath("l.ini"), cp1252);
  auto list = TServerGeographyList::FromFile(dir.filePath("l.ini"), none);
  ASSERT_EQ(list->Count(), 3);
  // "a" before "B" in the house order; then newest first.
  EXPECT_EQ(list->Item(0)->Version(), 7);
  EXPECT_EQ(list->Item(0)->Name(), "Invalid");
  EXPECT_EQ(list->Item(1)->Version(), 4);
  EXPECT_EQ(list->Item(2)->Name(), QString::fromUtf8("Caf\xC3\xA9"));
  EXPECT_EQ(list->Item(2)->Version(), 0);
  // The first three bytes are the UTF-8 byte order mark; left in place, they would hide the
  // opening bracket of the section.
  WriteTextFile(dir.filePath("u.ini"), "\xEF\xBB\xBF[x]\nName=Caf\xC3\xA9\n");
  EXPECT_EQ(TServerGeographyList::FromFile(dir.filePath("u.ini"), none)->Item(0)->Name(),
            QString::fromUtf8("Caf\xC3\xA9"));
  // A missing file yields an empty list, not a null pointer.
  EXPECT_EQ(TServerGeographyList::FromFile(dir.filePath("none.ini"), none)->Count(), 0);
  EXPECT_EQ(CountryDisplayName("US"), "USA");
  EXPECT_EQ(CountryDisplayName("UK"), "United Kingdom");
  EXPECT_EQ(CountryDisplayName("CA"), "CA");
}

}  // namespace
