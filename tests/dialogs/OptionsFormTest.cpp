// The options dialog on the county alignment, with its own preferences file
// and a catalogue of three countries.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QComboBox>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "widgets/ColorSelector.h"
#include "commands/CommandCenter.h"
#include "dialogs/OptionsForm.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "support/IniFile.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/dialogs/EditFormFixture.h"
#include "tests/common/TestSupport.h"
#include "views/TableGrid.h"
#include "views/ViewList.h"

namespace {

// Counts the times a file of a folder is written in place or renamed into
// place (the way every settings write ends).
class TWriteCounter {
public:
  // The watch is set on the folder, not the file: a file renamed into place is a new inode, which
  // a watch on the old file would miss. Count() then picks out the one name.
  TWriteCounter(const QString& folder, const QString& name) : fName(name.toStdString())
  {
    // Non-blocking, so that read() in Count() returns -1 once the queue is empty instead of
    // waiting for another event.
    fFd = inotify_init1(IN_NONBLOCK);
    fWatch = inotify_add_watch(fFd, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  // Closing the descriptor also removes its watch, and a copied counter would close it twice, so
  // copying is deleted.
  ~TWriteCounter() { close(fFd); }
  TWriteCounter(const TWriteCounter&) = delete;
  TWriteCounter& operator=(const TWriteCounter&) = delete;
  bool Valid() const { return fFd >= 0 && fWatch >= 0; }
  // Drains the events queued so far and adds them to a running total, so a second call returns the
  // count since construction, not since the last call.
  int Count()
  {
    // The bytes are read as inotify_event structures, so the buffer needs their alignment. One
    // read() may return several events.
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fFd, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n;) {
        // A name is present only when len is above zero. It ends in a null and may be padded with
        // more, so the comparison stops at the right place.
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && fName == event->name)
          ++fCount;
        // Events vary in length: the fixed header is followed by len bytes of name and padding,
        // and both must be skipped to reach the next one.
        p += sizeof(inotify_event) + event->len;
      }
    return fCount;
  }

private:
  std::string fName;
  int fFd = -1;
  int fWatch = -1;
  int fCount = 0;
};

// The three channels differ within each colour and between the two, so swapped channels or
// mixed-up land and sea fail the comparisons.
constexpr TColor kLand = 0x102030;
constexpr TColor kSea = 0x405060;

// SetUp() builds a project, a preferences file, a catalogue and a command center for every test.
// The test then calls Open() and works on the form's widgets.
class OptionsFormTest : public TCountyBaseFixture {
protected:
  void SetUp() override
  {
    BuildCountyAlignment(fProject.Alignment(), sDir->filePath("nc.gbf"), 7);
    // A failed ASSERT inside a helper leaves just that helper, so the failure is checked here
    // before the rest builds on a half-made alignment.
    ASSERT_FALSE(HasFatalFailure());
    fIniFile = fDir.filePath("prefs/Terivane.ini");
    // The folder has to exist before a TWriteCounter can watch it.
    ASSERT_TRUE(QDir().mkpath(fDir.filePath("prefs")));
    fPreferences = std::make_unique<TPreferences>(fIniFile, fDir.filePath("prefs/ColorStyles.ini"));
    fCatalogue = std::make_unique<TBaseGeographyList>(false, fDir.filePath("catalogue"));
    for (const char* name : {"Canada", "Mexico"}) {
      auto country = std::make_unique<TCountryBaseGeography>(QString::fromLatin1(name), fCatalogue->DataFolder());
      for (const char* type : {"Postal", "Provinces"}) {
        auto t = std::make_unique<TBaseGeographyType>(QString::fromLatin1(type), QString::fromLatin1(type) + " Units");
        // The type is filled before it is moved into the country, because the move leaves t empty.
        t->Add(std::make_unique<TBaseGeography>(), false);
        country->Add(std::move(t));
      }
      fCatalogue->Add(std::move(country));
    }
    fCenter = std::make_unique<TCommandCenter>(&fProject.Alignment(), nullptr, TOnCommandNotify{});
  }

  // Replaces the form of an earlier call, so a reference returned before is dead after the next
  // Open(). QDialog::open() returns at once, which lets the test go on driving the widgets.
  TOptionsForm& Open(int page = 0)
  {
    fForm = std::make_unique<TOptionsForm>();
    fForm->Prepare(fProject, *fPreferences, *fCatalogue, page, fCenter.get());
    fForm->open();
    return *fForm;
  }

  // One word cell as the user types it.
  void TypeWord(int row, int column, const QString& text)
  {
    // Words are counted from 0 below one heading row, and the grid takes the column first:
    // TypeWord(3, 1, ...) edits column 1 of grid row 4.
    TTableGrid& grid = fForm->NamingGrid();
    ASSERT_TRUE(grid.UserStartEdit(column, row + 1));
    grid.UserEditText(text);
    grid.UserEndEdit();
  }

  // Keys of the ini file as Python's configparser reads the UTF-16 file.
  QJsonObject ReadIni() const
  {
    // A second reader checks the file, so an error shared by the program's own ini reading and
    // writing can't hide. Setting optionxform keeps the case of the keys, and the result is flat:
    // section "View" with key "DPI" becomes "View/DPI".
    const TPeerResult r = RunPeerPython(R"PY(
import configparser, json, sys
ini = configparser.RawConfigParser()
ini.optionxform = str
with open(sys.argv[1], encoding="utf-16") as f:
    ini.read_file(f)
print(json.dumps({s + "/" + k: v for s in ini.sections() for k, v in ini.items(s)}))
)PY",
                                        {fIniFile});
    // ASSERT can't be used in a function that returns a value. If the script printed nothing, the
    // object is empty and the callers' comparisons fail too.
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  }

  // Members are destroyed in reverse order: the form goes first, while the project, preferences,
  // catalogue and center it was given still exist, and the folder goes last.
  QTemporaryDir fDir;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  QString fIniFile;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TBaseGeographyList> fCatalogue;
  std::unique_ptr<TCommandCenter> fCenter;
  std::unique_ptr<TOptionsForm> fForm;
};

}  // namespace

TEST(OptionsForm, ZoomWheelPositionsFollowTheTable)
{
  // The nearest table value wins: 1.3 is 0.086 from 1.214 but 0.028 from 1.328, so it gives 2.
  // Scales beyond either end take the end position.
  const struct {
    double fScale;
    int fPosition;
  } cases[] = {
      {2.0, 5},                   // 2.078 is nearer than 1.76
      {(1.76 + 2.078) / 2, 5},    // an exact tie goes up
      {(1.1 + 1.214) / 2, 1},
      {1.25, 1},                  // strictly nearer the lower value
      {1.3, 2},
      {4.5, 10},
      {5.0, 10},
      {1.1, 0},
      {1.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TOptionsForm::ZoomScaleToPosition(c.fScale), c.fPosition) << c.fScale;
  const double scales[] = {1.1, 1.214, 1.328, 1.441, 1.76, 2.078, 2.562, 3.047, 3.531, 4.016, 4.5};
  for (int position = 0; position <= 10; ++position) {
    EXPECT_DOUBLE_EQ(TOptionsForm::PositionToZoomScale(position), scales[position]);
    EXPECT_EQ(TOptionsForm::ZoomScaleToPosition(scales[position]), position);
  }
  // A position off the table gives the first scale at both ends, so 11 yields 1.1 and not 4.5,
  // unlike the clamping in the other direction.
  EXPECT_DOUBLE_EQ(TOptionsForm::PositionToZoomScale(-1), 1.1);
  EXPECT_DOUBLE_EQ(TOptionsForm::PositionToZoomScale(11), 1.1);
}

TEST_F(OptionsFormTest, TheRememberedPageIsClampedAndOnlyItSurvivesCancel)
{
  // With pages 0 to 3, 7 becomes 3 and -2 becomes 0. The clamped page is already in the
  // preferences while the form is open, before reject().
  for (const auto& [asked, shown] : {std::pair{7, 3}, std::pair{-2, 0}, std::pair{2, 2}}) {
    Open(asked);
    EXPECT_EQ(fForm->PageIndex(), shown) << asked;
    EXPECT_EQ(fPreferences->OptionsPage(), shown) << asked;
    fForm->reject();
  }
  TOptionsForm& form = Open(0);
  // Taken with the form already open, so the later comparison shows just what the edits and Cancel
  // wrote.
  const TIniFile before(fIniFile);
  EXPECT_EQ(form.tbZoomWheel->value(), 5);  // the default scale 2
  fPrompts.QueueColor(kLand);
  form.ceLandColor->Pick();
  TypeWord(0, 1, "Franchise");
  form.seDPI->setValue(200);
  form.cbxSaveAsDefault->setChecked(true);
  form.ShowPage(1);
  form.btnCancel->click();
  EXPECT_FALSE(form.OK());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fProject.Alignment().Territory().TerritoryName(), "Territory");
  EXPECT_NE(fProject.ViewList().UnassignedColor(), kLand);
  EXPECT_EQ(fPreferences->DPI(), 96);
  TIniFile after(fIniFile);
  EXPECT_EQ(after.ReadString("General", "Options Page"), "1");
  // ShowPage(1) changed the remembered page. With the old value put back, the whole texts can be
  // compared, and any other key written by Cancel would show.
  after.WriteString("General", "Options Page", before.ReadString("General", "Options Page"));
  EXPECT_EQ(after.Text(), before.Text());
}

TEST_F(OptionsFormTest, OkWritesTheSettingsOnceAndSplitsProjectAndDefaults)
{
  // The project-only round comes first because it must leave the defaults alone, so the second
  // round still starts from them.
  for (const bool asDefault : {false, true}) {
    SCOPED_TRACE(asDefault ? "as default" : "project only");
    TOptionsForm& form = Open(2);
    const QString defaultWords = fPreferences->TerritoryName();
    TypeWord(0, 1, "  Franchise ");
    TypeWord(0, 2, " Franchises");
    TypeWord(3, 1, "Customer");
    // The answer has to be queued before Pick() asks for a colour.
    fPrompts.QueueColor(kLand);
    form.ceLandColor->Pick();
    fPrompts.QueueColor(kSea);
    form.ceSeaColor->Pick();
    // Flipped instead of set, so the new value differs from the stored one whatever that is.
    form.cbxLowResourceMode->setChecked(!fPreferences->LowResourceMode());
    const bool lowResource = form.cbxLowResourceMode->isChecked();
    form.cbxIgnoreGender->setChecked(true);
    form.cbxSnapToTerritories->setChecked(true);
    form.seDPI->setValue(144);
    form.tbZoomWheel->setValue(8);
    form.cbColorScheme->setCurrentIndex(3);
    form.rbMinutesSeconds->setChecked(true);
    // The country comes first, since the geography box then lists that country's two types. Index
    // 1 is "Provinces".
    form.cbCountry->setCurrentIndex(form.cbCountry->findText("Mexico"));
    ASSERT_EQ(form.cbGeography->count(), 2);
    form.cbGeography->setCurrentIndex(1);
    form.cbxSaveAsDefault->setChecked(asDefault);

    // Created just before the click, so writes made while opening the form aren't counted.
    TWriteCounter writes(fDir.filePath("prefs"), "Terivane.ini");
    ASSERT_TRUE(writes.Valid());
    form.btnOK->click();
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_TRUE(form.OK());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(fPreferences->Updating());

    // The project takes its settings either way, the words trimmed.
    const TSalesForceAlignment& a = fProject.Alignment();
    EXPECT_EQ(a.Territory().TerritoryName(), "Franchise");
    EXPECT_EQ(a.Territory().TerritoryNamePlural(), "Franchises");
    EXPECT_EQ(a.Account().AccountName(), "Customer");
    EXPECT_TRUE(a.IgnoreGender());
    EXPECT_EQ(fProject.ViewList().UnassignedColor(), kLand);
    EXPECT_EQ(fProject.ViewList().SeaColor(), kSea);
    EXPECT_EQ(fProject.ViewList().LowResourceMode(), lowResource);
    EXPECT_TRUE(fProject.ViewList().SnapToTerritories());
    // Country and geography are applied in both rounds. The geography goes to Default.ini in the
    // country's own folder, not to the preferences file.
    EXPECT_EQ(fCatalogue->DefaultCountry()->Name(), "Mexico");
    ASSERT_TRUE(fCatalogue->DefaultCountry()->DefaultGeography());
    EXPECT_EQ(fCatalogue->DefaultCountry()->DefaultGeography()->UniqueID(), "Provinces");
    EXPECT_EQ(TIniFile(fCatalogue->DataFolder() + "Mexico/Default.ini").ReadString("General", "Default"), "Provinces");

    const QJsonObject ini = ReadIni();
    // Always the program's.
    EXPECT_EQ(ini["View/DPI"].toString(), "144");
    // Slider position 8 is entry 8 of the zoom table, counted from 0, hence 3.531.
    EXPECT_EQ(ini["View/ZoomScale"].toString(), "3.531");
    EXPECT_EQ(ini["View/LatLongFormat"].toString(), "1");
    EXPECT_EQ(ini["Ribbon Color Scheme/ColorScheme"].toString(), "3");
    // The program's only as defaults.
    EXPECT_EQ(ini["View/UnassignedColor"].toString(), QString::number(asDefault ? kLand : 11787773));
    EXPECT_EQ(ini["View/SeaColor"].toString(), QString::number(asDefault ? kSea : 14532517));
    EXPECT_EQ(ini["Naming/Territory"].toString(), asDefault ? "Franchise" : defaultWords);
    EXPECT_EQ(ini["Naming/Territory Plural"].toString(), asDefault ? "Franchises" : "Territories");
    EXPECT_EQ(ini["Naming/Account"].toString(), asDefault ? "Customer" : "Account");
    EXPECT_EQ(ini["General/Ignore Gender"].toString(), asDefault ? "1" : "0");
    EXPECT_EQ(ini["General/Snap To Territories"].toString(), asDefault ? "1" : "0");
    EXPECT_EQ(ini["General/Low Resource Mode"].toString() == "1", asDefault ? lowResource : !lowResource);
    EXPECT_EQ(ini["General/Options Page"].toString(), "2");

    // Back to the defaults for the second round.
    fProject.Alignment().Territory().SetTerritoryName("Territory");
    fProject.Alignment().Territory().SetTerritoryNamePlural("Territories");
    fProject.Alignment().Account().SetAccountName("Account");
    // After the project-only round this is the value already stored, so the second round flips the
    // box to the same state again.
    fPreferences->SetLowResourceMode(!lowResource);
  }
}

TEST_F(OptionsFormTest, RepNameIsIDReKeysEveryPersonAndClearsTheHistory)
{
  TSalesRepList& people = fProject.Alignment().Rep();
  people.SetNameIsID(false);
  // Person 4 gets the name of person 3, and the other names are unique.
  for (int k = 0; k < people.Count(); ++k)
    people.GetSalesRep(k)->SetName(k == 4 ? QString("Person 3") : QString("Person %1").arg(k));
  fCenter->RenameAccount(fProject.Alignment().Account().GetAccount(0), "Renamed");
  ASSERT_TRUE(fCenter->CanUndo());
  TOptionsForm& form = Open(2);
  EXPECT_FALSE(form.cbxNameIsID->isChecked());
  form.cbxNameIsID->setChecked(true);
  form.btnOK->click();
  EXPECT_TRUE(form.OK());
  EXPECT_FALSE(fPreferences->Updating());
  EXPECT_TRUE(people.NameIsID());
  for (int k = 0; k < people.Count(); ++k) {
    const TSalesRep* p = people.GetSalesRep(k);
    // The second holder of a name gets a 2 appended: "Person 3" becomes "Person 32". This needs a
    // list of at most 32 people, or a real "Person 32" would clash.
    EXPECT_EQ(p->ID(), k == 4 ? QString("Person 32") : p->Name());
    // Looking up the new ID must find the same object, so the lookup has followed the change of
    // IDs.
    EXPECT_EQ(people.GetSalesRep(p->ID()), p);
  }
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(OptionsFormTest, ANameIDClashAppliesNothingAndKeepsTheDialogOpen)
{
  TSalesRepList& people = fProject.Alignment().Rep();
  people.SetNameIsID(false);
  // The second Ann Lee would take the ID "Ann Lee2", the name of P15.
  people.GetSalesRep(3)->SetName("Ann Lee");
  people.GetSalesRep(4)->SetName("Ann Lee");
  people.GetSalesRep(15)->SetName("Ann Lee2");
  fCenter->RenameAccount(fProject.Alignment().Account().GetAccount(0), "Renamed");
  const TCountryBaseGeography* country = fCatalogue->DefaultCountry();
  TOptionsForm& form = Open(2);
  const QString before = TIniFile(fIniFile).Text();
  form.cbxNameIsID->setChecked(true);
  // Further edits on several settings, so that the refusal has to hold back all of them and not
  // just the check box.
  form.seDPI->setValue(300);
  TypeWord(0, 1, "Franchise");
  form.cbCountry->setCurrentIndex(form.cbCountry->findText("Canada"));
  TWriteCounter writes(fDir.filePath("prefs"), "Terivane.ini");
  form.btnOK->click();
  EXPECT_EQ(writes.Count(), 0);
  EXPECT_FALSE(form.OK());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(fPreferences->Updating());
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText,
            "Duplicates not allowed: the ID \"Ann Lee2\" would name both Ann Lee (ID P4) and Ann Lee2 (ID P15)");
  EXPECT_FALSE(people.NameIsID());
  EXPECT_EQ(people.GetSalesRep(4)->ID(), "P4");
  EXPECT_EQ(fPreferences->DPI(), 96);
  EXPECT_EQ(fProject.Alignment().Territory().TerritoryName(), "Territory");
  EXPECT_EQ(fCatalogue->DefaultCountry(), country);
  EXPECT_TRUE(fCenter->CanUndo());
  EXPECT_EQ(TIniFile(fIniFile).Text(), before);
  // Switched off again, OK goes through.
  form.cbxNameIsID->setChecked(false);
  // The refused form kept its other edits, so this OK writes the DPI of 300 typed before the
  // clash.
  form.btnOK->click();
  EXPECT_TRUE(form.OK());
  EXPECT_EQ(fPreferences->DPI(), 300);
}

TEST_F(OptionsFormTest, ResetColorAsksThenRestoresTheDefault)
{
  TOptionsForm& form = Open(0);
  form.ceSeaColor->SetColor(ColorToQColor(kSea));
  // The one queued answer refuses the first reset. The later two find the queue empty and go
  // ahead.
  fPrompts.QueueAnswer(false);
  form.ResetColor(form.ceSeaColor);
  EXPECT_EQ(QColorToColor(form.ceSeaColor->Color()), kSea);
  form.ResetColor(form.ceSeaColor);
  EXPECT_EQ(QColorToColor(form.ceSeaColor->Color()), TColor(TOptionsForm::kDefaultSeaColor));
  form.ceLandColor->SetColor(ColorToQColor(kLand));
  form.ResetColor(form.ceLandColor);
  EXPECT_EQ(QColorToColor(form.ceLandColor->Color()), TColor(TOptionsForm::kDefaultLandColor));
  // The refused question is recorded as well: two for the sea, then one for land at index 2.
  ASSERT_EQ(fPrompts.fRecords.size(), 3u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Do you want to reset the color for the sea?");
  EXPECT_EQ(fPrompts.fRecords[2].fText, "Do you want to reset the color for land?");
  EXPECT_EQ(fPrompts.fRecords[2].fKind, TPromptKind::pkWarning);
}
