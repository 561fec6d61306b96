/*
 * Checks what happens before the main window is in use: the test for installed data files, the run
 * that ends when they are missing, the command-line switches and the splash window. The data root
 * and the splash are process-wide, so a test that changes one puts it back or closes it for the
 * tests that follow. TScratchRoot does this for the data root by swapping in a temporary folder
 * for its own lifetime. Windows that block their caller are answered by a timer queued beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/InstalledCorrectly.h"
#include "app/SplashForm.h"
#include "app/StartUp.h"
#include "support/DataRoot.h"

namespace {

// A data root of its own for one test, restored afterwards.
class TScratchRoot {
public:
  // The old root is read in the initializer list, before the body switches to the new one. On the
  // way out the destructor body runs before fDir is destroyed, so the root is switched back while
  // the folder still exists.
  TScratchRoot() : fBefore(DataRoot()) { SetDataRoot(fDir.path()); }
  ~TScratchRoot() { SetDataRoot(fBefore); }
  // Opening a file for writing does not create its folders, so they are made first. The ASSERT
  // leaves only this helper, not the calling test.
  void Touch(const QString& relative)
  {
    const QString path = fDir.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  QString Path(const QString& relative) const { return fDir.path() + QLatin1Char('/') + relative; }

private:
  QTemporaryDir fDir;
  QString fBefore;
};

}  // namespace

TEST(InstallationCheck, FoldersAndFiles)
{
  struct TCase {
    const char* fName;
    std::vector<const char*> fFiles;
    bool fExpected;
  };
  // Geography counts at any depth tried here (US/deep/deeper/a.gbf passes), while a style file
  // must lie directly in Common (Common/sub/s.tsf fails). Either palette file name is enough, and
  // so is a .vbf in place of a .gbf.
  const std::vector<TCase> cases = {
      {"complete", {"Velnar/Terivane/US/a.gbf", "Velnar/Common/s.tsf", "Velnar/Common/Color Palettes.json"}, true},
      {"nested geography",
       {"Velnar/Terivane/US/deep/deeper/a.gbf", "Velnar/Common/s.tsf", "Velnar/Common/ColorPalette.ini"},
       true},
      {"only a newer .vbf", {"Velnar/Terivane/US/a.vbf", "Velnar/Common/s.tsf", "Velnar/Common/ColorPalette.ini"},
       true},
      {"styles only in a subfolder",
       {"Velnar/Terivane/US/a.gbf", "Velnar/Common/sub/s.tsf", "Velnar/Common/Color Palettes.json"},
       false},
      {"no palette file", {"Velnar/Terivane/US/a.gbf", "Velnar/Common/s.tsf"}, false},
      {"no geography", {"Velnar/Common/s.tsf", "Velnar/Common/Color Palettes.json"}, false},
      {"nothing", {}, false},
  };
  for (const TCase& c : cases) {
    // A new root for each row, so that files of one case cannot satisfy the next.
    TScratchRoot root;
    for (const char* f : c.fFiles)
      root.Touch(QString::fromUtf8(f));
    EXPECT_EQ(TInstalledCorrectlyForm::InstalledCorrectly(), c.fExpected) << c.fName;
    // The check makes the two folders it looks in.
    EXPECT_TRUE(QFileInfo(root.Path("Velnar/Terivane")).isDir()) << c.fName;
    // In the "nothing" row no file was touched, so the folder can only come from the check itself.
    EXPECT_TRUE(QFileInfo(root.Path("Velnar/Common")).isDir()) << c.fName;
  }
}

TEST(InstallationCheck, InstalledDataPasses)
{
  InstalledDataRoot();
  EXPECT_TRUE(TInstalledCorrectlyForm::InstalledCorrectly());
}

TEST(InstallationCheck, MissingStyleFileShowsTheWindowAndEnds)
{
  TScratchRoot root;
  root.Touch("Velnar/Terivane/US/a.gbf");
  root.Touch("Velnar/Common/Color Palettes.json");
  QString caption, text;
  bool sawMainWindow = false;
  // Queued before the run because RunTerivane does not return while the window waits for its
  // button. The timer fires once events are processed, notes what is on screen and clicks OK to
  // let the run end.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("MainForm") && w->isVisible())
        sawMainWindow = true;
      if (auto* form = qobject_cast<TInstalledCorrectlyForm*>(w); form && form->isVisible()) {
        caption = form->windowTitle();
        text = form->UpperLabel()->text();
        form->btnOK()->click();
      }
    }
  });
  EXPECT_EQ(RunTerivane({}), 1);
  EXPECT_EQ(caption, QStringLiteral("Invalid Configuratuon"));
  EXPECT_TRUE(text.contains(QStringLiteral("not installed correctly")) || text.contains(QStringLiteral("installed correctly")));
  EXPECT_FALSE(sawMainWindow);
  EXPECT_FALSE(SplashForm());
  // No preferences were made.
  EXPECT_FALSE(QFileInfo::exists(root.Path("Velnar/Terivane/Terivane.ini")));
}

TEST(Switches, WholeParametersIgnoringCase)
{
  struct TCase {
    QStringList fParameters;
    const char* fSwitch;
    bool fExpected;
  };
  // Paths may begin with a slash, so "/home/u/sales/x.terivane" contains "/s" and
  // "/Srv/maps/a.terivane" starts with "/S". Only a parameter equal to the switch as a whole may
  // count.
  const std::vector<TCase> cases = {
      {{"/S"}, "/S", true},
      {{"/s"}, "/S", true},
      {{"x.terivane", "/s"}, "/S", true},
      {{"/home/u/sales/x.terivane"}, "/S", false},
      {{"/silent"}, "/S", false},
      {{"/Srv/maps/a.terivane"}, "/S", false},
      {{"a", "/shp"}, "/SHP", true},
      {{"/SHPX"}, "/SHP", false},
      {{}, "/S", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(HasSwitch(c.fParameters, QString::fromLatin1(c.fSwitch)), c.fExpected)
        << c.fParameters.join(' ').toStdString();
}

TEST(Splash, ProgressTextAndSuppression)
{
  TSplashForm* splash = CreateSplashForm();
  ASSERT_EQ(SplashForm(), splash);
  // The switch keeps the window hidden, but the progress label is still maintained and can be read
  // below.
  splash->Execute({QStringLiteral("/s")});
  EXPECT_FALSE(splash->isVisible());
  EXPECT_EQ(splash->lbProgress()->text(), QStringLiteral("Initializing"));
  EXPECT_EQ(splash->lbProgress()->palette().color(QPalette::WindowText), QColor(64, 64, 64));
  // 0.456 is 45.6 percent, shown as 46.
  splash->UpDateProgress(nullptr, QStringLiteral("Loading"), 0.456);
  EXPECT_EQ(splash->lbProgress()->text(), QStringLiteral("Loading: 46%"));
  // A negative fraction means no known progress: the text is shown without a percentage.
  splash->UpDateProgress(nullptr, QStringLiteral("Loading"), -1);
  EXPECT_EQ(splash->lbProgress()->text(), QStringLiteral("Loading"));
  // 0.125 is exact in binary, so 12.5 is a true tie and must give 12, not 13.
  splash->UpDateProgress(nullptr, QStringLiteral("Half"), 0.125);  // halves to even
  EXPECT_EQ(splash->lbProgress()->text(), QStringLiteral("Half: 12%"));
  CloseSplashForm();
  EXPECT_FALSE(SplashForm());
  CloseSplashForm();  // nothing to close

  splash = CreateSplashForm();
  // The path contains "/s" but is not the switch, so this splash is shown.
  splash->Execute({QStringLiteral("/home/u/sales/a.terivane")});
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), QSize(700, 432));
  CloseSplashForm();
}

// A report shown during the start-up is not covered by the splash, which
// stays on top: the splash is hidden while it shows, nested windows included.
TEST(Splash, StepsAsideForTheReportsOfTheStartUp)
{
  CreateSplashForm()->Execute({});
  ASSERT_TRUE(SplashForm()->isVisible());
  // Before and After nest like brackets. Two Before calls need two After calls: the first After
  // leaves the splash hidden, the second shows it.
  TSplashAside aside;
  aside.Before();
  EXPECT_FALSE(SplashForm()->isVisible());
  aside.Before();  // a question asked from the report
  aside.After();
  EXPECT_FALSE(SplashForm()->isVisible());
  aside.After();
  EXPECT_TRUE(SplashForm()->isVisible());
  aside.After();  // unmatched: nothing
  EXPECT_TRUE(SplashForm()->isVisible());
  // A splash already gone stays gone; one suppressed is not shown.
  CloseSplashForm();
  aside.Before();
  aside.After();
  EXPECT_FALSE(SplashForm());
  CreateSplashForm()->Execute({QStringLiteral("/S")});
  aside.Before();
  aside.After();
  EXPECT_FALSE(SplashForm()->isVisible());
  CloseSplashForm();
}

TEST(Parameters, DataRootSwitchIsTakenOut)
{
  const QString before = DataRoot();
  QStringList parameters;
  // The program name, the switch and its value are removed and the rest keeps its order. The
  // switch also sets the process-wide data root, which is why the old one is put back at the end.
  ASSERT_TRUE(ProgramParameters({"terivane", "--data-root", "/tmp/x-root", "a.terivane", "/S"}, parameters));
  EXPECT_EQ(parameters, QStringList({"a.terivane", "/S"}));
  EXPECT_EQ(DataRoot(), QStringLiteral("/tmp/x-root"));
  // The switch without a value makes the call fail.
  EXPECT_FALSE(ProgramParameters({"terivane", "--data-root"}, parameters));
  SetDataRoot(before);
}
