#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "DamagedFileTestSupport.h"
#include "TestSupport.h"
#include "app/SplashForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/WizardForm.h"
#include "commands/CommandCenter.h"
#include "dialogs/AnonymizeForm.h"
#include "geography/DataLoad.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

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
    EXPECT_EQ(ErrorsNaming(prompts, damaged), 1);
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

namespace {

QString WriteDamaged(const QString& path, const QByteArray& bytes)
{
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
  return path;
}

QString Program(const char* name) { return GetDataFolder(QStringLiteral("Terivane")) + QLatin1String(name); }
QString Common(const char* name) { return GetDataFolder(QStringLiteral("Common")) + QLatin1String(name); }
QString Geography(const char* extension)
{
  return Program("US/US Counties 2017/US Counties 2017") + QLatin1String(extension);
}

// Runs a command whose modal window is closed (cancelled) as soon as it
// shows; true when one showed.
bool ExecuteAndClose(TMainForm& form, const char* id)
{
  bool shown = false;
  auto* timer = new QTimer(&form);
  int ticks = 0;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, &shown, ticks]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal || ++ticks > 500) {
      timer->stop();
      timer->deleteLater();
    }
    if (!modal)
      return;
    shown = true;
    if (auto* wizard = qobject_cast<TWizardForm*>(modal))
      wizard->Cancel();
    else if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
  timer->start(10);
  EXPECT_TRUE(form.Commands()->Execute(QString::fromLatin1(id))) << id;
  return shown;
}

// The optimizer window, which reads Optimizer.json, opened over a numeric
// field and cancelled.
void OpenOptimizer(TMainForm& form, TScriptedPrompts&)
{
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("Births");
  const std::int32_t index = form.Alignment()->DataDefinition().NumericCount();
  form.Alignment()->DataDefinition().AddNumeric(std::move(column), true);
  for (const auto& z : form.Alignment()->Zipcode().ZipcodeList())
    z->SetNumbericData(index, 100);
  EXPECT_TRUE(ExecuteAndClose(form, "actOptimizer"));
}

// The view export window, which reads High-Resolution-Export.json, opened and
// cancelled.
void OpenViewExport(TMainForm& form, TScriptedPrompts&) { EXPECT_TRUE(ExecuteAndClose(form, "actExportViewAsPDF")); }

// The main window opened over the county data root, as the program starts.
std::unique_ptr<TMainForm> OpenCountyWindow()
{
  auto form = std::make_unique<TMainForm>(QStringList());
  form->resize(800, 600);
  form->show();
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->Alignment() && form->Alignment()->Zipcode().Count() == 3230);
  return form;
}

}  // namespace

// Every settings, style and side file the program reads on its own, at
// start-up or when a window opens, damaged in turn: the window opens, the
// file is named once with the reason, its settings take their defaults, the
// file stays as it was (or, once a setting is saved there, is kept beside the
// new one as "<name>.damaged"), and a project still opens.
TEST(DamagedInstall, EveryFileReadAtStartUpOrWhenAWindowOpensIsReportedOnceAndLeftOut)
{
  struct TCase {
    const char* fName;
    std::function<QString()> fInstall;           // the damaged file's path
    std::function<void(TMainForm&, TScriptedPrompts&)> fOpen = {};  // the window that reads it; none: start-up
  };
  const TCase cases[] = {
      {"Terivane.ini cut in the middle of a character",
       [] { return WriteDamaged(Program("Terivane.ini"), Utf16IniBytes("[General]\nFirst Run=0\nShow Welcome=0\n").chopped(1)); }},
      {"FormSize.ini of binary data", [] { return WriteDamaged(Program("FormSize.ini"), BinaryGarbage()); }},
      {"ColorStyles.ini listing two thousand million styles",
       [] { return WriteDamaged(Common("ColorStyles.ini"), Utf16IniBytes("[ColorStyles]\nCount=2000000000\nCurrent=0\n")); }},
      {"ColorStyles.ini whose current style is not listed",
       [] {
         return WriteDamaged(Common("ColorStyles.ini"),
                             Utf16IniBytes("[ColorStyles]\nCount=2\nCurrent=7\n[ColorStyle0]\nName=A\n[ColorStyle1]\nName=B\n"));
       }},
      {"a style file whose count is out of range",
       [] { return WriteDamaged(Common("Damaged.tsf"), Utf16IniBytes("[Blues]\nCount=999999999\nR0=10\n")); }},
      {"a style file whose count is no number",
       [] { return WriteDamaged(Common("Damaged.tsf"), Utf16IniBytes("[Blues]\nCount=many\nR0=10\n")); }},
      {"a style file of binary data", [] { return WriteDamaged(Common("Damaged.tsf"), BinaryGarbage()); }},
      {"Color Palettes.json cut short",
       [] {
         QFile::remove(Common("User Color Palettes.json"));
         QFile factory(Common("Color Palettes.json"));
         EXPECT_TRUE(factory.open(QIODevice::ReadOnly));
         const QByteArray bytes = factory.readAll();
         factory.close();
         return WriteDamaged(Common("Color Palettes.json"), bytes.left(bytes.size() / 2));
       }},
      {"User Color Palettes.json cut short",
       [] { return WriteDamaged(Common("User Color Palettes.json"), "{\"Color Palettes\": [{\"Name\": \"Mine\""); }},
      {"MRU.json cut short",
       [] { return WriteDamaged(Program("MRU.json"), "{\"Most Recently Used Files\": [{\"File Name\": "); }},
      {"the conurbations of binary data", [] { return WriteDamaged(Geography(".conurbations"), BinaryGarbage()); }},
      {"the islands cut short",
       [] { return WriteDamaged(Geography(".islands"), "{\"Islands\": [{\"Name\": \"Keys\", \"Box\": "); }},
      {"the islands of another type", [] { return WriteDamaged(Geography(".islands"), "[{\"Name\": \"Keys\"}]"); }},
      {"the links of binary data", [] { return WriteDamaged(Geography(".brg"), BinaryGarbage()); }},
      {"the default zoom with a latitude that is no number",
       [] { return WriteDamaged(Program("US/US Counties 2017/Zoom.ini"), Utf16IniBytes("[DefaultZoom]\nMaxLatitude=north\n")); }},
      {"the country's Default.ini of binary data", [] { return WriteDamaged(Program("US/Default.ini"), BinaryGarbage()); }},
      {"Optimizer.json of binary data", [] { return WriteDamaged(Program("Optimizer.json"), BinaryGarbage()); },
       OpenOptimizer},
      {"Export.ini of binary data", [] { return WriteDamaged(Program("Export.ini"), BinaryGarbage()); },
       [](TMainForm& form, TScriptedPrompts&) {
         form.CommandCenter().AddTerritory()->SetName("East");
         EXPECT_TRUE(ExecuteAndClose(form, "actExportKML"));
       }},
      {"High-Resolution-Export.json of another type",
       [] { return WriteDamaged(Program("High-Resolution-Export.json"), "\"A4 Landscape\""); },
       OpenViewExport},
      {"Batch-Export.json cut short",
       [] { return WriteDamaged(Program("Batch-Export.json"), "{\"Export Maps\": tr"); },
       [](TMainForm& form, TScriptedPrompts& prompts) {
         form.CommandCenter().AddTerritory()->SetName("East");
         const QString folder = Program("Batch");
         QDir().mkpath(folder);
         prompts.QueueFile(folder);
         EXPECT_TRUE(ExecuteAndClose(form, "actBatchPNG"));
       }},
      {"Job Titles.json cut short", [] { return WriteDamaged(Program("Job Titles.json"), "{\"Sales Rep\": 0, \"D"); },
       [](TMainForm& form, TScriptedPrompts&) {
         const QString sheet = WriteDamaged(Program("People.csv"), "ID,Name,Title\n1,Ann,Sales Rep\n");
         TLoadDataEvent load(form.Project(), &form.Preferences(), sheet);
         load.LoadJobTitles();
         ASSERT_NE(load.JobTitlesDB(), nullptr);
         EXPECT_EQ(load.JobTitlesDB()->count(form.Alignment()->Rep().RepsCalled()), 1u);
       }},
      {"a name list of binary data", [] { return WriteDamaged(Program("Females.txt"), BinaryGarbage()); },
       [](TMainForm&, TScriptedPrompts&) { EXPECT_TRUE(TAnonymizeForm::ReadNameList(Program("Females.txt")).isEmpty()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    TDamagedRoot root(true);
    const QString damaged = c.fInstall();
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    auto form = OpenCountyWindow();
    ASSERT_NE(form->Alignment(), nullptr);
    // Not written over by the program on its own, or the user's copy set
    // aside under another name.
    const auto expectKept = [&](const char* when) {
      const bool asideKept = QFile::exists(damaged + ".damaged");
      QFile after(asideKept ? damaged + ".damaged" : damaged);
      ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << when;
      EXPECT_EQ(after.readAll(), bytes) << when;
    };
    expectKept("at start-up");
    if (c.fOpen) {
      EXPECT_EQ(ErrorsNaming(prompts, damaged), 0) << "read before its window opens";
      c.fOpen(*form, prompts);
      QApplication::processEvents();
      expectKept("once its window closed");
    }
    EXPECT_EQ(ErrorsNaming(prompts, damaged), 1);
    for (const auto& r : prompts.fRecords)
      if (r.fKind == TPromptKind::pkError && r.fText.contains(damaged)) {
        EXPECT_TRUE(r.fText.contains("cannot be read and is left out")) << r.fText.toStdString();
      }

    // The rest works: a project saved and opened again.
    const QString project = root.Folder() + QStringLiteral("Saved.terivane");
    ASSERT_NO_THROW(form->Project()->Save(project));
    const int errors = int(std::count_if(prompts.fRecords.begin(), prompts.fRecords.end(),
                                         [](const auto& r) { return r.fKind == TPromptKind::pkError; }));
    form->LoadFile(project);
    EXPECT_EQ(form->DocumentName(), project);
    EXPECT_EQ(int(std::count_if(prompts.fRecords.begin(), prompts.fRecords.end(),
                                [](const auto& r) { return r.fKind == TPromptKind::pkError; })),
              errors)
        << prompts.fRecords.back().fText.toStdString() << " " << prompts.fRecords.back().fDetail.toStdString();
    EXPECT_EQ(ErrorsNaming(prompts, damaged), 1);
    form->SetProjectDirty(false);
    // A setting saved and the program closed: the file is still there as it
    // was, or kept beside the new one.
    form->Preferences().SetDefaultMode(form->Preferences().DefaultMode() == dmPan ? dmTouchAlign : dmPan);
    form.reset();
    expectKept("once the program closed");
  }
}


// A folder, a link loop, a device or an oversized file in the place of each
// file the program reads on its own, at start-up or when its window opens:
// the window opens, the file is named once, and after a setting was saved
// and the program closed what stood there is still there, unchanged, or kept
// beside it as "<name>.damaged".
TEST(DamagedInstall, WhatStandsInAFilesPlaceIsNamedOnceAndNeverWrittenOver)
{
  struct TFile {
    const char* fName;
    std::function<QString()> fPath;
    bool fSettings;  // bounded in size
    std::function<void(TMainForm&, TScriptedPrompts&)> fOpen = {};  // the window that reads it; none: start-up
  };
  const TFile files[] = {
      {"Terivane.ini", [] { return Program("Terivane.ini"); }, true},
      {"FormSize.ini", [] { return Program("FormSize.ini"); }, true},
      {"MRU.json", [] { return Program("MRU.json"); }, true},
      {"ColorStyles.ini", [] { return Common("ColorStyles.ini"); }, true},
      {"User Color Palettes.json", [] { return Common("User Color Palettes.json"); }, true},
      {"the country's Default.ini", [] { return Program("US/Default.ini"); }, true},
      {"the palettes of an older version",
       [] {
         // Read only where neither palettes file is.
         QFile::remove(Common("Color Palettes.json"));
         QFile::remove(Common("User Color Palettes.json"));
         return Common("ColorPalette.ini");
       },
       true},
      {"Optimizer.json", [] { return Program("Optimizer.json"); }, true, OpenOptimizer},
      {"High-Resolution-Export.json", [] { return Program("High-Resolution-Export.json"); }, true, OpenViewExport},
      {"the towns", [] { return Program("US/Cities & Roads/Cities.tcd"); }, false},
      {"a road file", [] { return Program("US/Cities & Roads/Main.trd"); }, false},
      {"the country's outline", [] { return Geography(".cbf"); }, false},
      {"the natural boundaries", [] { return Geography(".conurbations"); }, false},
      {"the world", [] { return Program("World/World.wbf"); }, false},
      {"the retired codes", [] { return Program("US/US Counties 2017/old.xlsx"); }, false},
  };
  struct TKind {
    const char* fName;
    std::function<void(const QString&)> fMake;
    bool fSettingsOnly;
  };
  const TKind kinds[] = {
      {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p + "/inside")); }, false},
      {"a link loop", [](const QString& p) { ASSERT_TRUE(QFile::link(p, p)); }, false},
      {"a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, false},
      {"an oversized file",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(kSettingsFileBound + 2));
       },
       true},
  };
  for (const TFile& file : files)
    for (const TKind& kind : kinds) {
      if (kind.fSettingsOnly && !file.fSettings)
        continue;
      SCOPED_TRACE(std::string(file.fName) + ", " + kind.fName);
      TDamagedRoot root(true);
      const QString path = file.fPath();
      QFile::remove(path);
      QDir().mkpath(QFileInfo(path).path());
      kind.fMake(path);
      const QByteArray before = PlaceState(path);
      TScriptedPrompts prompts;
      TPromptsScope scope(&prompts);
      auto form = OpenCountyWindow();
      if (file.fOpen) {
        EXPECT_EQ(ErrorsNaming(prompts, path), 0) << "read before its window opens";
        file.fOpen(*form, prompts);
        QApplication::processEvents();
      }
      EXPECT_EQ(ErrorsNaming(prompts, path), 1);
      // A setting saved, and the program closed.
      form->Preferences().SetDefaultMode(form->Preferences().DefaultMode() == dmPan ? dmTouchAlign : dmPan);
      form->SetProjectDirty(false);
      form.reset();
      const bool kept = InstalledPlaceExists(path + ".damaged");
      EXPECT_EQ(PlaceState(kept ? path + ".damaged" : path), before);
      EXPECT_EQ(ErrorsNaming(prompts, path), 1);
      if (kept) {
        bool told = false;
        for (const auto& r : prompts.fRecords)
          told = told || r.fText.contains(path + ".damaged");
        EXPECT_TRUE(told);
      }
    }
}
