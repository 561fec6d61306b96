#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/SplashForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/IniFile.h"

namespace {

// A data root of its own with the installed county geography (or none) and
// damaged files from tests/data/damaged/install.
class TDamagedRoot {
public:
  explicit TDamagedRoot(bool withCounties) : fBefore(InstalledDataRoot())
  {
    const QString installed = GetDataFolder(QStringLiteral("Terivane"));
    const QString common = GetDataFolder(QStringLiteral("Common"));
    SetDataRoot(fDir.path());
    CopyFolder(common, GetDataFolder(QStringLiteral("Common")));
    if (withCounties)
      CopyFolder(installed + QStringLiteral("US/US Counties 2017"), Folder() + QStringLiteral("US/US Counties 2017"));
  }
  ~TDamagedRoot() { SetDataRoot(fBefore); }
  static QString Folder() { return GetDataFolder(QStringLiteral("Terivane")); }
  // Copies a reproducer to a path under the program's data folder.
  static QString Install(const QString& reproducer, const QString& relative)
  {
    const QString to = Folder() + relative;
    QDir().mkpath(QFileInfo(to).path());
    EXPECT_TRUE(QFile::copy(TestDataPath(QStringLiteral("damaged/install/") + reproducer), to)) << to.toStdString();
    return to;
  }

private:
  static void CopyFolder(const QString& from, const QString& to)
  {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) << name.toStdString();
  }
  QString fBefore;
  QTemporaryDir fDir;
};

// Errors naming the file among the prompts.
int ReportsNaming(const TScriptedPrompts& prompts, const QString& fileName)
{
  int n = 0;
  for (const auto& r : prompts.fRecords)
    if (r.fKind == TPromptKind::pkError && r.fText.contains(fileName))
      ++n;
  return n;
}

}  // namespace

// Each damaged installed file is reported once with its name and the
// reader's message; the window opens on what can be read.
TEST(DamagedInstall, StartUpReportsTheFileAndGoesOnWithoutIt)
{
  struct TCase {
    const char* fName;
    bool fCounties;
    std::function<QString()> fInstall;  // the damaged file's path
    const char* fReason;
    int fZipcodes;
  };
  const TCase cases[] = {
      {"unit count 0x7fffffff beside the counties", true,
       [] { return TDamagedRoot::Install("huge-count.gbf", "US/huge-count.gbf"); }, "unit count 2147483647", 3230},
      {"truncated geography set as the default", true,
       [] {
         TIniFile::WriteStringValue(TDamagedRoot::Folder() + "US/Default.ini", "General", "Default", "TRUNC");
         return TDamagedRoot::Install("truncated.gbf", "US/truncated.gbf");
       },
       "Damaged data", 3230},
      {"damaged retired-code workbook", true, [] { return TDamagedRoot::Install("old.xlsx", "US/US Counties 2017/old.xlsx"); },
       "not a workbook", 3230},
      {"truncated world outline", true, [] { return TDamagedRoot::Install("truncated.wbf", "World/truncated.wbf"); },
       "Damaged data", 3230},
      {"only a truncated geography", false,
       [] { return TDamagedRoot::Install("truncated.gbf", "US/truncated.gbf"); }, "Damaged data", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TDamagedRoot root(c.fCounties);
    const QString damaged = c.fInstall();
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    // As the program starts: the splash shows the progress of the load.
    CreateSplashForm()->Execute({});
    auto form = std::make_unique<TMainForm>(QStringList());
    form->resize(800, 600);
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ReportsNaming(prompts, damaged), 1);
    for (const auto& r : prompts.fRecords)
      if (r.fText.contains(damaged)) {
        EXPECT_TRUE(r.fText.contains(c.fReason)) << r.fText.toStdString();
      }
    ASSERT_NE(form->Alignment(), nullptr);
    EXPECT_EQ(form->Alignment()->Zipcode().Count(), c.fZipcodes);
    // Without a geography the window says so.
    bool saysNone = false;
    for (const auto& r : prompts.fRecords)
      saysNone = saysNone || r.fText.startsWith(QStringLiteral("No base geography could be loaded"));
    EXPECT_EQ(saysNone, c.fZipcodes == 0);
    form->SetProjectDirty(false);
    form.reset();
    CloseSplashForm();
  }
}
