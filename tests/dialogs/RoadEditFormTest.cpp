/*
 * Tests the road type editor on real files in a temporary folder. WriteTypes puts the .trd files
 * there, Open loads them into the form's list in ZOrder, edits change that list, and Export writes
 * it back. Files takes the folder's contents before and after, so a test can show which actions
 * reach the disk. WriteTypes has to run before Open, and answers to prompts are queued before the
 * call that asks.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <stdexcept>

#include "widgets/ColorSelector.h"
#include "dialogs/RoadEditForm.h"
#include "model/DataDefinition.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/RoadGrid.h"

namespace {

// The form is constructed with the fixture, before SetUp loads the alignment, so it receives the
// alignment later through Prepare in Open.
class RoadEditFormTest : public TRoadGridFixture {
protected:
  // Road types: Highways (ZOrder 2), Streets (ZOrder 5, two roads), Trails
  // (ZOrder 1, two pieces of one path that join end to end).
  void WriteTypes()
  {
    std::vector<std::unique_ptr<TRoad>> highways;
    highways.push_back(GridRoad({CellCentre(0, 0), CellCentre(0, 2)}, QStringLiteral("I-1")));
    // The last two numbers are speed and ZOrder. The order of writing and of file names is
    // Highways, Streets, Trails, while ZOrder gives Trails, Highways, Streets, so a missing sort
    // would show.
    WriteRoadType(QStringLiteral("Highways.trd"), QStringLiteral("Highways"), 65, 2, std::move(highways));
    std::vector<std::unique_ptr<TRoad>> streets;
    streets.push_back(GridRoad({CellCentre(1, 0), CellCentre(1, 1)}, QStringLiteral("Main")));
    streets.push_back(GridRoad({CellCentre(2, 0), CellCentre(2, 1)}, QStringLiteral("Elm")));
    WriteRoadType(QStringLiteral("Streets.trd"), QStringLiteral("Streets"), 30, 5, std::move(streets));
    std::vector<std::unique_ptr<TRoad>> trails;
    trails.push_back(GridRoad({CellCentre(0, 0), CellCentre(1, 0)}, QStringLiteral("Path")));
    // Starts at the centre of cell (1, 0), where the first piece ends. Joined, the two pieces have
    // 2 + 2 - 1 = 3 points.
    trails.push_back(GridRoad({CellCentre(1, 0), CellCentre(2, 0)}, QStringLiteral("Path")));
    WriteRoadType(QStringLiteral("Trails.trd"), QStringLiteral("Trails"), 10, 1, std::move(trails));
  }
  void Open()
  {
    ASSERT_TRUE(fForm.Prepare(fAlignment));
  }
  // Reads the tree, while Types reads the form's list. Comparing the two shows that they stay in
  // step.
  QStringList Captions() const
  {
    QStringList captions;
    for (int i = 0; i < fForm.tvRoads->topLevelItemCount(); ++i)
      captions << fForm.tvRoads->topLevelItem(i)->text(0);
    return captions;
  }
  QStringList Types() const
  {
    QStringList types;
    for (const auto& type : fForm.List())
      types << type->RoadType();
    return types;
  }
  // Every file of the road folder with its bytes.
  std::map<QString, QByteArray> Files() const
  {
    std::map<QString, QByteArray> files;
    // Hidden files are included, so a temporary file left behind by an export would show up as
    // well.
    for (const QString& name : QDir(fRoadFolder).entryList(QDir::Files | QDir::Hidden)) {
      QFile f(fRoadFolder + QLatin1Char('/') + name);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      files[name] = f.readAll();
    }
    return files;
  }
  void Rename(int index, const QString& text)
  {
    fForm.SetCurrentIndex(index);
    fForm.edRoadType->clear();
    // Real key presses are sent, so the form sees the name grow letter by letter from an empty
    // field.
    QTest::keyClicks(fForm.edRoadType, text);
  }

  TRoadEditForm fForm;
};

TEST_F(RoadEditFormTest, AFolderWithoutRoadFilesShowsTheErrorAndNoDialog)
{
  // The folder is found from the base file's path: geo/grid.gbf leads to "Cities & Roads" beside
  // geo. SetUp creates it without any road file.
  EXPECT_EQ(TRoadEditForm::RoadFolder(fGeography), QDir::cleanPath(fRoadFolder));
  EXPECT_FALSE(fForm.Prepare(fAlignment));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, QStringLiteral("No Road Files (.trd) in the selected folder"));
  EXPECT_TRUE(fForm.List().empty());
}

TEST_F(RoadEditFormTest, TypesLoadSortedByZOrderAndEditsStayInTheForm)
{
  WriteTypes();
  const auto before = Files();
  Open();
  EXPECT_EQ(Types(), QStringList({"Trails", "Highways", "Streets"}));
  EXPECT_EQ(Captions(), Types());
  EXPECT_EQ(fForm.CurrentIndex(), 0);
  fForm.SetCurrentIndex(2);
  EXPECT_EQ(fForm.edRoadType->text(), QStringLiteral("Streets"));
  EXPECT_EQ(fForm.lbRoadCount->text(), FormatNumber(2, 0, true));
  EXPECT_EQ(fForm.seSpeed->value(), 30);
  EXPECT_EQ(fForm.seSpeed->suffix(), QStringLiteral(" mph"));
  const struct {
    QSpinBox* fSpin;
    int fMinimum, fMaximum;
    const char* fSuffix;
  } spins[] = {{fForm.seMaxWidth, 1, 20, " Pixels"},
               {fForm.seAppearAt, 10, 20000, " PPD"},
               {fForm.seMaxWidthAt, 10, 20000, " PPD"},
               {fForm.seSpeed, 0, 255, " mph"}};
  for (const auto& s : spins) {
    EXPECT_EQ(s.fSpin->minimum(), s.fMinimum);
    EXPECT_EQ(s.fSpin->maximum(), s.fMaximum);
    EXPECT_EQ(s.fSpin->suffix(), QLatin1String(s.fSuffix));
  }

  // Each control writes its field at once; the name is trimmed and the node
  // keeps its caption.
  Rename(1, QStringLiteral("  Main Roads "));
  TRoadsLayer& highways = *fForm.List()[1];
  EXPECT_EQ(highways.RoadType(), QStringLiteral("Main Roads"));
  EXPECT_EQ(Captions()[1], QStringLiteral("Highways"));
  fForm.seSpeed->setValue(70);
  fForm.seMaxWidth->setValue(9);
  fForm.seAppearAt->setValue(1500);
  fForm.seMaxWidthAt->setValue(4000);
  // Pick asks for a colour at once, so the reply has to be waiting.
  fPrompts.QueueColor(RGBColor(10, 20, 30));
  fForm.spColor->Pick();
  EXPECT_EQ(highways.Speed(), 70);
  EXPECT_EQ(highways.MaxWidth(), 9);
  EXPECT_EQ(highways.AppearAt(), 1500);
  EXPECT_EQ(highways.MaxWidthAt(), 4000);
  EXPECT_EQ(highways.Color(), RGBColor(10, 20, 30));
  // Showing another type does not write into the edited one.
  fForm.SetCurrentIndex(0);
  // Showing Trails sets the speed box to 10. If that were taken as an edit of the type shown
  // before, Highways would drop from 70 to 10.
  EXPECT_EQ(highways.Speed(), 70);
  EXPECT_EQ(fForm.seSpeed->value(), 10);
  // Nothing reaches the files before Export.
  fForm.reject();
  EXPECT_EQ(Files(), before);
}

TEST_F(RoadEditFormTest, DeleteUpDownAndMergeChangeTheListOnly)
{
  WriteTypes();
  Open();
  // Up and Down exchange neighbours; ZOrder stays with each type.
  EXPECT_FALSE(fForm.actUp->isEnabled());
  EXPECT_TRUE(fForm.actDown->isEnabled());
  fForm.show();
  // The key clicks below need the tree to have the focus in an active window.
  QApplication::setActiveWindow(&fForm);
  fForm.tvRoads->setFocus();
  QTest::keyClick(fForm.tvRoads, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Types(), QStringList({"Highways", "Trails", "Streets"}));
  EXPECT_EQ(Captions(), Types());
  // The selection follows the moved type, so repeated presses carry the same one further.
  EXPECT_EQ(fForm.CurrentIndex(), 1);
  EXPECT_EQ(fForm.List()[1]->ZOrder(), 1);
  fForm.Down();
  EXPECT_FALSE(fForm.actDown->isEnabled());
  // Trails is already last, so the key must change nothing.
  QTest::keyClick(fForm.tvRoads, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Types(), QStringList({"Highways", "Streets", "Trails"}));
  fForm.Up();
  fForm.Up();
  EXPECT_EQ(Types(), QStringList({"Trails", "Highways", "Streets"}));
  EXPECT_FALSE(fForm.actUp->isEnabled());

  // A merge asks first (unless told not to) and keeps the target's settings.
  fPrompts.QueueAnswer(false);
  // The arguments are the source, the target and whether to ask. A No returns false and leaves the
  // list alone.
  EXPECT_FALSE(fForm.Merge(0, 2, true));
  EXPECT_EQ(fPrompts.fRecords.back().fText, QStringLiteral("Merge Trails into Streets?"));
  EXPECT_EQ(fForm.List().size(), 3u);
  fPrompts.QueueAnswer(true);
  EXPECT_TRUE(fForm.Merge(0, 2, true));
  EXPECT_EQ(Types(), QStringList({"Highways", "Streets"}));
  EXPECT_EQ(Captions(), Types());
  // The target stood at index 2. Removing the source at 0 moves it to 1, and it becomes the
  // current type.
  EXPECT_EQ(fForm.CurrentIndex(), 1);
  // Two trails and two streets. The pieces of the path are not joined by a merge.
  EXPECT_EQ(fForm.List()[1]->Count(), 4);
  EXPECT_EQ(fForm.List()[1]->Speed(), 30);
  EXPECT_EQ(fForm.List()[1]->ZOrder(), 5);
  EXPECT_EQ(fForm.lbRoadCount->text(), FormatNumber(4, 0, true));
  const std::size_t asked = fPrompts.fRecords.size();
  EXPECT_TRUE(fForm.Merge(1, 0, false));
  // Without the question no new prompt is recorded.
  EXPECT_EQ(fPrompts.fRecords.size(), asked);
  EXPECT_EQ(Types(), QStringList({"Highways"}));
  EXPECT_EQ(fForm.List()[0]->Count(), 5);
  // A type cannot be merged into itself.
  EXPECT_FALSE(fForm.Merge(0, 0, false));

  // The last type cannot be deleted.
  EXPECT_FALSE(fForm.actDelete->isEnabled());
  // Called directly, past the disabled action, so Delete has to check the count itself.
  fForm.Delete();
  EXPECT_EQ(fForm.List().size(), 1u);
}

TEST_F(RoadEditFormTest, DeleteNeedsTwoTypes)
{
  WriteTypes();
  Open();
  fForm.SetCurrentIndex(1);
  ASSERT_TRUE(fForm.actDelete->isEnabled());
  fForm.actDelete->trigger();
  EXPECT_EQ(Types(), QStringList({"Trails", "Streets"}));
  EXPECT_EQ(Captions(), Types());
  // Nothing is selected in between, so the first deletion must leave a current type for this one
  // to act on.
  fForm.actDelete->trigger();
  EXPECT_EQ(fForm.List().size(), 1u);
  EXPECT_FALSE(fForm.actDelete->isEnabled());
}

TEST_F(RoadEditFormTest, FileNamesOfRoadTypesStayInTheFolder)
{
  const QString folder = fRoadFolder;
  // A slash becomes a dash, a colon becomes a blank and a dash, and a question mark is dropped:
  // "A/B: C?" gives "A-B - C". Dots at either end go too, and a name with nothing left becomes
  // "_".
  const struct {
    const char* fType;
    const char* fFile;
  } rows[] = {
      {"Highways", "Highways.trd"},
      {"A/B: C?", "A-B - C.trd"},
      {"..", "_.trd"},
      {"../up", "-up.trd"},
      {"Main.", "Main.trd"},
  };
  for (const auto& row : rows) {
    const QString file = TRoadEditForm::RoadFileName(folder, QString::fromUtf8(row.fType));
    EXPECT_EQ(file, folder + QLatin1Char('/') + QString::fromUtf8(row.fFile)) << row.fType;
    EXPECT_TRUE(IsPathInside(file, folder)) << row.fType;
  }
  // This letter takes two bytes in UTF-8, so 300 of them make 600. The limit of 255 is in bytes
  // and includes ".trd", which leaves 251 for the name, or 125 such letters.
  const QString longName = TRoadEditForm::RoadFileName(folder, QString(300, QChar(0x00E9)));
  EXPECT_LE(QFileInfo(longName).fileName().toUtf8().size(), 255);
  // The cut has to come out of the name, not the ending.
  EXPECT_TRUE(longName.endsWith(QStringLiteral(".trd")));
}

TEST_F(RoadEditFormTest, ExportReplacesTheRoadFilesOnlyWhenAllAreWritten)
{
  WriteTypes();
  // Settings beside a file take precedence when it is loaded; Export leaves
  // them alone.
  {
    TIniFile ini(fRoadFolder + QStringLiteral("/Streets.ini"));
    // Streets.trd itself says 30, so a speed of 25 after loading can be told apart as coming from
    // the ini.
    ini.WriteInteger("General", "Speed", 25);
    ASSERT_TRUE(ini.TryUpdateFile());
  }
  const auto before = Files();
  Open();
  Rename(0, QStringLiteral("Paths"));
  // Answers Yes to the question about simplifying, which Export asks before it writes.
  fPrompts.QueueAnswer(true);
  ASSERT_TRUE(fForm.Export());
  EXPECT_EQ(fPrompts.fRecords.back().fText, QStringLiteral("Would you like to simplify the road network?"));
  EXPECT_EQ(fForm.result(), QDialog::Accepted);
  const auto after = Files();
  std::vector<QString> names;
  for (const auto& [name, bytes] : after)
    names.push_back(name);
  // Trails.trd is gone because its type is now called Paths, and no temporary file is left.
  EXPECT_EQ(names, std::vector<QString>({"Highways.trd", "Paths.trd", "Streets.ini", "Streets.trd"}));
  // Written files take the user's mode, as every file the program writes.
  EXPECT_EQ(FileMode(fRoadFolder + QStringLiteral("/Paths.trd")), 0666 & ~UserUmask());
  // An untouched type reads back byte for byte; the ini is as it was.
  EXPECT_EQ(after.at("Highways.trd"), before.at("Highways.trd"));
  EXPECT_EQ(after.at("Streets.ini"), before.at("Streets.ini"));
  // The renamed type, simplified: its two pieces are one road.
  const auto paths = TRoadsLayer::LoadFromFile(fRoadFolder + QStringLiteral("/Paths.trd"), nullptr);
  EXPECT_EQ(paths->RoadType(), QStringLiteral("Paths"));
  EXPECT_EQ(paths->Count(), 1);
  EXPECT_EQ(paths->GetRoad(0).Count(), 3);
  EXPECT_EQ(paths->ZOrder(), 1);
  const auto streets = TRoadsLayer::LoadFromFile(fRoadFolder + QStringLiteral("/Streets.trd"), nullptr);
  EXPECT_EQ(streets->Speed(), 25);
}

TEST_F(RoadEditFormTest, AFailedWriteLeavesEveryOldFile)
{
  WriteTypes();
  const auto before = Files();
  Open();
  Rename(0, QStringLiteral("Paths"));
  int calls = 0;
  // Stands in for the writing of a single type and fails on the second call. The list is Paths,
  // Highways, Streets, so the first has been written by then and Highways fails.
  fForm.fRoadFileWriter = [&](TRoadsLayer& type, const QString& fileName) {
    if (++calls == 2)
      throw std::runtime_error("No space left on device");
    type.SaveRoadFile(fileName);
  };
  fPrompts.QueueAnswer(false);
  EXPECT_FALSE(fForm.Export());
  // Export stops at the first failure and does not try Streets.
  EXPECT_EQ(calls, 2);
  // Paths.trd must not remain either, although its write succeeded.
  EXPECT_EQ(Files(), before);
  ASSERT_FALSE(fPrompts.fRecords.empty());
  const QString message = fPrompts.fRecords.back().fText;
  EXPECT_EQ(fPrompts.fRecords.back().fKind, TPromptKind::pkError);
  // The message has to name the road file by its path in the road folder, along with the writer's
  // own error text.
  EXPECT_TRUE(message.contains(fRoadFolder + QStringLiteral("/Highways.trd"))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
  EXPECT_NE(fForm.result(), QDialog::Accepted);
  // The next Export writes them all.
  fForm.fRoadFileWriter = [](TRoadsLayer& type, const QString& fileName) { type.SaveRoadFile(fileName); };
  // Each Export asks about simplifying again, so it needs an answer of its own.
  fPrompts.QueueAnswer(false);
  EXPECT_TRUE(fForm.Export());
  EXPECT_TRUE(QFile::exists(fRoadFolder + QStringLiteral("/Paths.trd")));
  // The old file of the renamed type goes once an export has succeeded.
  EXPECT_FALSE(QFile::exists(fRoadFolder + QStringLiteral("/Trails.trd")));
}

TEST_F(RoadEditFormTest, TypesThatWouldShareAFileAreRefused)
{
  WriteTypes();
  const auto before = Files();
  Open();
  // The slash turns into a dash in the file name, so both types would be written to High-ways.trd
  // although their names differ.
  Rename(0, QStringLiteral("High/ways"));
  Rename(1, QStringLiteral("High-ways"));
  EXPECT_FALSE(fForm.Export());
  // One prompt in all: the refusal comes before the question about simplifying, for which no
  // answer is queued.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  const QString message = fPrompts.fRecords[0].fText;
  EXPECT_TRUE(message.contains(QStringLiteral("\"High/ways\""))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("\"High-ways\""))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("High-ways.trd"))) << message.toStdString();
  EXPECT_EQ(Files(), before);
}

}  // namespace
