/*
 * Tests the wizard that sets up a project: how its choices become words, how saved preferences
 * select the buttons, and what completing it does to the open project and the ini file. Each form
 * is prepared with a geography catalogue, the current project or none, the preferences and a
 * style. After Finish or closing, Complete tells whether the wizard went through and hands over a
 * new project if one was built. The suite installs one good and one damaged geography, and each
 * test starts with a removed ini file. Preferences on disk are compared through Python, apart from
 * the program's own reader.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "dialogs/NewForm.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// A file that cannot be opened reads as empty, so a comparison before and after also works when
// the ini file does not exist yet.
QByteArray ReadAll(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The [Naming] and [General] keys of an ini file as python's configparser
// reads them from UTF-16.
QString PeerIni(const QString& fileName)
{
  // Prints one line for each key, such as "Naming District = Area". The keys are sorted, so two
  // outputs can be compared whatever their order in the file, and a section that is absent is
  // skipped.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"PY(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-16')
for s in ('Naming', 'General'):
    if c.has_section(s):
        for k in sorted(c[s]):
            print(s, k, '=', c[s][k])
)PY"),
                                      {fileName});
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string.
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return r.fStdout;
}

// The grid geography installed once in a good and once, damaged, in a
// second folder.
class TNewFormTest : public ::testing::Test {
protected:
  // Writing the grids is shared by the suite; the tests read these folders and do not change them.
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    WriteAlignmentGrid(sDir->filePath("good"), 1);
    WriteAlignmentGrid(sDir->filePath("bad"), 1);
    const QString bad = sDir->filePath("bad/v1/grid.gbf");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts the file to 60 percent of its size. Its beginning stays intact, so the catalogue still
    // lists the geography and the damage shows when it is loaded.
    ASSERT_TRUE(f.resize(f.size() * 6 / 10));
  }
  static void TearDownTestSuite()
  {
    delete sDir;
    sDir = nullptr;
  }
  void SetUp() override
  {
    // Must come before the preferences are constructed, so that they start from their defaults and
    // not from what the previous test stored.
    QFile::remove(GetIniFileName(QStringLiteral("Terivane")));
    fPreferences = std::make_unique<TPreferences>();
  }
  static QString Folder(const char* name) { return sDir->filePath(QString::fromLatin1(name)); }

  static inline QTemporaryDir* sDir = nullptr;
  TScriptedPrompts fPrompts;
  // Sends the program's questions and messages to the scripted prompts while the fixture lives.
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TPreferences> fPreferences;
  TNewForm fForm;
};

}  // namespace

TEST(NewFormWords, AccountSingularOfAnOtherPlural)
{
  // Just a small final "s" is dropped, and not when it is the whole word: "Patients" becomes
  // "Patient", while "PATIENTS" and "s" stay.
  const std::pair<const char*, const char*> cases[] = {
      {"Patients", "Patient"}, {"Staff", "Staff"}, {"S", "S"}, {"s", "s"}, {"PATIENTS", "PATIENTS"}, {"", ""}};
  for (const auto& [plural, singular] : cases)
    EXPECT_EQ(AccountSingular(QString::fromLatin1(plural)), QString::fromLatin1(singular)) << plural;
}

TEST_F(TNewFormTest, WordsOfEveryChoice)
{
  TBaseGeographyList catalogue(false, Folder("good"));
  fForm.Prepare(catalogue, nullptr, *fPreferences, nsNewProject);
  // The five choices of one run through the wizard, the text typed beside each and the ten words
  // expected from them.
  struct TCase {
    QRadioButton* fType;
    QRadioButton* fRep;
    QString fRepText;
    QRadioButton* fAccount;
    QString fAccountText;
    QRadioButton* fFirst;
    QString fFirstText;
    QRadioButton* fSecond;
    QString fSecondText;
    TNewProjectWords fWords;
  };
  // Typed names are trimmed, so " Nurse " gives "Nurse" and "Nurses". For accounts the typed word
  // is the plural and the singular is derived from it, the other way round from the rest. Empty
  // names are not rejected: they give "" and "s".
  const TCase cases[] = {
      {fForm.rbSalesTerritoryDesign(), fForm.rbSalesRep(), {}, fForm.rbAccounts(), {}, fForm.rbDistricts(), {},
       fForm.rbRegion2(), {},
       {"Sales Rep", "Sales Reps", "Account", "Accounts", "Territory", "Territories", "District", "Districts",
        "Region", "Regions"}},
      {fForm.rbFranchiseTerritoryDesign(), fForm.rbSalesExecutive(), {}, fForm.rbCustomers(), {}, fForm.rbRegions(),
       {}, fForm.rbArea2(), {},
       {"Sales Executive", "Sales Executives", "Customer", "Customers", "Franchise Territory",
        "Franchise Territories", "Region", "Regions", "Area", "Areas"}},
      {fForm.rbServiceTerritories(), fForm.rbTerritoryManager(), {}, fForm.rbClients(), {}, fForm.rbAreas(), {},
       fForm.rbDistrict2(), {},
       {"Territory Manager", "Territory Managers", "Client", "Clients", "Service Territory", "Service Territories",
        "Area", "Areas", "District", "Districts"}},
      {fForm.rbSalesTerritoryDesign(), fForm.rbOtherRepName(), " Nurse ", fForm.rbOtherAccounts(), " Patients ",
       fForm.rbOtherFLM(), " Zone ", fForm.rbOtherSLM(), " Division ",
       {"Nurse", "Nurses", "Patient", "Patients", "Territory", "Territories", "Zone", "Zones", "Division",
        "Divisions"}},
      {fForm.rbSalesTerritoryDesign(), fForm.rbOtherRepName(), "", fForm.rbOtherAccounts(), "Staff",
       fForm.rbOtherFLM(), "", fForm.rbOtherSLM(), "", {"", "s", "Staff", "Staff", "Territory", "Territories", "",
                                                        "s", "", "s"}},
      {fForm.rbSalesTerritoryDesign(), fForm.rbSalesRep(), {}, fForm.rbOtherAccounts(), "S", fForm.rbDistricts(),
       {}, fForm.rbRegion2(), {},
       {"Sales Rep", "Sales Reps", "S", "S", "Territory", "Territories", "District", "Districts", "Region",
        "Regions"}},
      {fForm.rbSalesTerritoryDesign(), fForm.rbSalesRep(), {}, fForm.rbOtherAccounts(), "CLIENTS",
       fForm.rbDistricts(), {}, fForm.rbRegion2(), {},
       {"Sales Rep", "Sales Reps", "CLIENTS", "CLIENTS", "Territory", "Territories", "District", "Districts",
        "Region", "Regions"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    // Numbered, because several cases share the same project type and would look alike in a
    // failure.
    SCOPED_TRACE(n++);
    c.fType->setChecked(true);
    c.fRep->setChecked(true);
    // Cases with a fixed choice pass a null text, which clears what an earlier case typed.
    fForm.teSalesRepName()->setText(c.fRepText);
    c.fAccount->setChecked(true);
    fForm.teOtherAccount()->setText(c.fAccountText);
    // The first line is chosen before the second, because its choice disables the same word there.
    c.fFirst->setChecked(true);
    fForm.teTerritoryGroup()->setText(c.fFirstText);
    c.fSecond->setChecked(true);
    fForm.teTerritoryGroup2()->setText(c.fSecondText);
    EXPECT_EQ(fForm.Words(), c.fWords);
  }
}

TEST_F(TNewFormTest, PreselectionComparesExactly)
{
  struct TCase {
    QString fRep, fTerritory, fAccounts, fDistrict, fRegion;
    // Pointers to the accessors and not to buttons, since the form is created anew for each case.
    QRadioButton* (TNewForm::*fRepButton)() const;
    QRadioButton* (TNewForm::*fTypeButton)() const;
    QRadioButton* (TNewForm::*fAccountButton)() const;
    QRadioButton* (TNewForm::*fFirstButton)() const;
    QRadioButton* (TNewForm::*fSecondButton)() const;
  };
  // The last case differs from known names by its small letters alone. It therefore falls to the
  // "other" buttons, except for the project type, which goes back to the sales territory.
  const TCase cases[] = {
      {"Sales Executive", "Franchise Territory", "Customers", "Region", "Area", &TNewForm::rbSalesExecutive,
       &TNewForm::rbFranchiseTerritoryDesign, &TNewForm::rbCustomers, &TNewForm::rbRegions, &TNewForm::rbArea2},
      {"Territory Manager", "Service Territory", "Clients", "Area", "District", &TNewForm::rbTerritoryManager,
       &TNewForm::rbServiceTerritories, &TNewForm::rbClients, &TNewForm::rbAreas, &TNewForm::rbDistrict2},
      {"sales rep", "territory", "accounts", "district", "region", &TNewForm::rbOtherRepName,
       &TNewForm::rbSalesTerritoryDesign, &TNewForm::rbOtherAccounts, &TNewForm::rbOtherFLM, &TNewForm::rbOtherSLM},
  };
  TBaseGeographyList catalogue(false, Folder("good"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fRep.toStdString());
    // The preferences must be complete before Prepare, which chooses the buttons from them.
    fPreferences->SetRepName(c.fRep);
    fPreferences->SetTerritoryName(c.fTerritory);
    fPreferences->SetAccountNamePlural(c.fAccounts);
    fPreferences->SetDistrictName(c.fDistrict);
    fPreferences->SetRegionName(c.fRegion);
    TNewForm form;
    form.Prepare(catalogue, nullptr, *fPreferences, nsNewProject);
    EXPECT_TRUE((form.*c.fRepButton)()->isChecked());
    EXPECT_TRUE((form.*c.fTypeButton)()->isChecked());
    EXPECT_TRUE((form.*c.fAccountButton)()->isChecked());
    EXPECT_TRUE((form.*c.fFirstButton)()->isChecked());
    EXPECT_TRUE((form.*c.fSecondButton)()->isChecked());
    EXPECT_TRUE(form.rbYes()->isChecked());
    // The group names are filled in even when a fixed button is selected, so switching to "other"
    // starts from the stored word.
    EXPECT_EQ(form.teTerritoryGroup()->text(), c.fDistrict);
    EXPECT_EQ(form.teTerritoryGroup2()->text(), c.fRegion);
    if (form.rbOtherRepName()->isChecked()) {
      EXPECT_EQ(form.teSalesRepName()->text(), c.fRep);
      // A name of the user's own goes into the title unchanged, without a plural or capitals.
      EXPECT_EQ(form.wpAccounts()->Title(), "Whom Do sales rep Visit?");
      EXPECT_EQ(form.teOtherAccount()->text(), c.fAccounts);
    }
  }
}

TEST_F(TNewFormTest, FirstLineWordIsTakenFromTheSecondLine)
{
  TBaseGeographyList catalogue(false, Folder("good"));
  fForm.Prepare(catalogue, nullptr, *fPreferences, nsNewProject);
  // The second line starts on Region by default; otherwise the next step would take nothing away.
  ASSERT_TRUE(fForm.rbRegion2()->isChecked());
  // Region now names the first line, so it must lose both its selection and its availability in
  // the second. District is free again.
  fForm.rbRegions()->setChecked(true);
  EXPECT_FALSE(fForm.rbRegion2()->isEnabled());
  EXPECT_FALSE(fForm.rbRegion2()->isChecked());
  EXPECT_TRUE(fForm.rbDistrict2()->isEnabled());
  // A typed name blocks none of the fixed words, so both are on offer.
  fForm.rbOtherFLM()->setChecked(true);
  EXPECT_TRUE(fForm.rbRegion2()->isEnabled());
  EXPECT_TRUE(fForm.rbDistrict2()->isEnabled());
  // The page texts use the short form "Sales Execs", unlike the words for the project, which say
  // "Sales Executives".
  fForm.rbSalesExecutive()->setChecked(true);
  EXPECT_EQ(fForm.wpAccounts()->Title(), "Whom Do Sales Execs Visit?");
  EXPECT_EQ(fForm.wpAccounts()->Description(), "What is the best description for whom Sales Execs visit?");
}

TEST_F(TNewFormTest, PagesButtonsAndCaptionsByStyle)
{
  TBaseGeographyList catalogue(false, Folder("good"));
  // In the welcome style there is no Cancel button and no page about defaults, and the geography
  // counts as the default anyway.
  fForm.Prepare(catalogue, nullptr, *fPreferences, nsWelcome);
  fForm.show();
  EXPECT_EQ(fForm.CurrentPage(), fForm.wpWelcome());
  EXPECT_FALSE(fForm.btnCancel()->isVisible());
  // Finish works from the first page on, so the user can accept all preselected answers at once.
  EXPECT_TRUE(fForm.btnFinish()->isEnabled());
  fForm.Next();
  EXPECT_EQ(fForm.lbTitle()->text(), "Default Geography");
  EXPECT_FALSE(fForm.cbDefault()->isVisible());
  EXPECT_EQ(fForm.cbxCountry()->count(), 1);
  EXPECT_EQ(fForm.cbxGeography()->count(), 1);
  EXPECT_FALSE(fForm.PageVisible(fForm.IndexOf(fForm.wpDefaults())));

  // The same catalogue in the other style: it skips the welcome page and offers to make the
  // geography the default.
  TNewForm other;
  other.Prepare(catalogue, nullptr, *fPreferences, nsNewProject);
  other.show();
  EXPECT_EQ(other.CurrentPage(), other.wpGeography());
  EXPECT_EQ(other.lbTitle()->text(), "Geography");
  EXPECT_TRUE(other.btnCancel()->isVisible());
  EXPECT_TRUE(other.cbDefault()->isVisible());
  // geography, type, reps, first line, second line, accounts, defaults
  const TWizardPage* order[] = {other.wpProjectType(), other.wpRepNames(), other.wpFLM(), other.wpRegions(),
                                other.wpAccounts(), other.wpDefaults()};
  for (const TWizardPage* page : order) {
    // Checked before each step, so Finish is seen enabled on all pages but the last.
    EXPECT_TRUE(other.btnFinish()->isEnabled());
    other.Next();
    EXPECT_EQ(other.CurrentPage(), page);
  }
}

TEST_F(TNewFormTest, CloseBoxReturnsFalseAndChangesNothing)
{
  TBaseGeographyList catalogue(false, Folder("good"));
  TProject current(fPreferences.get());
  // The raw bytes are compared here, which would also reveal a file rewritten with the same
  // values.
  const QByteArray before = ReadAll(fPreferences->FileName());
  fForm.Prepare(catalogue, &current, *fPreferences, nsWelcome);
  fForm.show();
  // Closing without Finish is what makes Complete return false below.
  fForm.close();
  std::unique_ptr<TProject> created;
  EXPECT_FALSE(fForm.Complete(created));
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(ReadAll(fPreferences->FileName()), before);
  // The project given to Prepare keeps its default name, as choices are applied by Complete and
  // not while the wizard is open.
  EXPECT_EQ(current.Alignment().Territory().TerritoryName(), "Territory");
}

TEST_F(TNewFormTest, DamagedGeographyKeepsTheOpenProjectAndThePreferences)
{
  TBaseGeographyList good(false, Folder("good"));
  TProject current(fPreferences.get());
  current.LoadBaseGeography(*good.DefaultBaseGeography());
  // Clears any mark left by loading, so that a dirty project at the end could come just from the
  // wizard.
  current.SetDirty(false);
  const QString ini = fPreferences->FileName();
  const QString peerBefore = PeerIni(ini);

  TBaseGeographyList bad(false, Folder("bad"));
  // The damaged file has to be listed, or the test would not get as far as loading it.
  ASSERT_EQ(bad.Count(), 1) << bad.SkippedFiles().join('\n').toStdString();
  fForm.Prepare(bad, &current, *fPreferences, nsNewProject);
  fForm.show();
  // Two choices that would leave traces if the failure came too late: a new name in the project
  // and a new default in the ini file.
  fForm.rbFranchiseTerritoryDesign()->setChecked(true);
  fForm.cbDefault()->setChecked(true);
  fForm.Finish();
  std::unique_ptr<TProject> created;
  // Finish was pressed, but loading fails in here. It must happen before the names or preferences
  // are touched.
  EXPECT_FALSE(fForm.Complete(created));
  EXPECT_EQ(created, nullptr);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  // The message names the damaged file, so the user knows which one to replace.
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(Folder("bad/v1/grid.gbf"))) << fPrompts.fRecords[0].fText.toStdString();
  EXPECT_FALSE(current.Dirty());
  EXPECT_EQ(current.Alignment().Territory().TerritoryName(), "Territory");
  // The geography loaded before is still there: the open project was not emptied for the new one.
  EXPECT_GT(current.Alignment().Zipcode().Count(), 0);
  EXPECT_EQ(PeerIni(ini), peerBefore);
  EXPECT_FALSE(PeerIni(ini).contains("Franchise"));
}

TEST_F(TNewFormTest, NewProjectIsBuiltAsideAndNoKeepsThePreferences)
{
  TBaseGeographyList good(false, Folder("good"));
  TProject current(fPreferences.get());
  const QString peerBefore = PeerIni(fPreferences->FileName());
  fForm.Prepare(good, &current, *fPreferences, nsNewProject);
  fForm.show();
  fForm.rbServiceTerritories()->setChecked(true);
  // "No" on the defaults page: the words are meant for this project and not for later ones.
  fForm.rbNo()->setChecked(true);
  fForm.Finish();
  std::unique_ptr<TProject> created;
  ASSERT_TRUE(fForm.Complete(created));
  // The new project is a separate object handed to the caller, so the current one can stay open
  // until it is replaced.
  ASSERT_NE(created, nullptr);
  EXPECT_GT(created->Alignment().Zipcode().Count(), 0);
  EXPECT_EQ(created->Alignment().Territory().TerritoryName(), "Service Territory");
  // The managers are named as the preferences name them.
  EXPECT_EQ(created->Alignment().Rep().DMsCalled(), "District Manager");
  EXPECT_EQ(created->Alignment().Rep().DMsCalledPlural(), "District Managers");
  EXPECT_EQ(created->Alignment().Rep().RMsCalled(), "Region Manager");
  EXPECT_EQ(created->Alignment().Rep().RMsCalledPlural(), "Region Managers");
  // Neither the open project nor the preferences take on "Service Territory", in memory or on
  // disk.
  EXPECT_EQ(current.Alignment().Territory().TerritoryName(), "Territory");
  EXPECT_EQ(fPreferences->TerritoryName(), "Territory");
  EXPECT_EQ(PeerIni(fPreferences->FileName()), peerBefore);
}

TEST_F(TNewFormTest, WelcomeOnTheCurrentGeographyKeepsTheProject)
{
  TBaseGeographyList good(false, Folder("good"));
  TProject current(fPreferences.get());
  // The geography preselected by the form is then the one already loaded, which is the condition
  // for keeping the project.
  current.LoadBaseGeography(*good.DefaultBaseGeography());
  // A marker: it would be missing from a project that was built anew.
  current.TaskList().Add(QStringLiteral("keep me"));
  fForm.Prepare(good, &current, *fPreferences, nsWelcome);
  fForm.show();
  fForm.rbFranchiseTerritoryDesign()->setChecked(true);
  fForm.rbOtherAccounts()->setChecked(true);
  fForm.teOtherAccount()->setText(QStringLiteral("Patients"));
  fForm.rbAreas()->setChecked(true);
  fForm.Finish();
  std::unique_ptr<TProject> created;
  ASSERT_TRUE(fForm.Complete(created));
  // True together with a null project means success without a replacement; the choices went into
  // the current project instead.
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(current.TaskList().Count(), 1);
  EXPECT_EQ(current.Alignment().Territory().TerritoryName(), "Franchise Territory");
  // Derived from the typed plural "Patients"; the plural itself is what the ini file stores.
  EXPECT_EQ(current.Alignment().Account().AccountName(), "Patient");
  EXPECT_EQ(current.Alignment().District().DistrictNamePlural(), "Areas");
  // "Yes" is the preselected answer on the hidden defaults page, so the welcome style writes the
  // words to the preferences.
  const QString peer = PeerIni(fPreferences->FileName());
  EXPECT_TRUE(peer.contains("Naming Territory = Franchise Territory")) << peer.toStdString();
  EXPECT_TRUE(peer.contains("Naming Account Plural = Patients")) << peer.toStdString();
  EXPECT_TRUE(peer.contains("Naming District = Area")) << peer.toStdString();
  // The chosen geography is saved as the default without a tick, since its check box is hidden in
  // this style.
  EXPECT_TRUE(peer.contains("General Default Country = " + good.Item(0)->Name())) << peer.toStdString();
}
