/*
 * Runs the main form's road editor and road analysis commands through the command registry, with
 * their real dialogs. The dialogs run an event loop inside Execute, so a zero timer started
 * beforehand does the clicking and copies what it sees into local variables. Both tests make sure
 * that the alignment's own neighbour links stay as they were. The road file lives in a folder
 * derived from the geography's file name, not in a temporary directory, so the fixture has to
 * remove it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "dialogs/RoadAnalysisForm.h"
#include "dialogs/RoadEditForm.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"

namespace {

class RoadCommandsTest : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    fFolder = TRoadEditForm::RoadFolder(Zips().FileName());
    // Remembers whether the folder was there already, so TearDown removes only one that a test
    // made. rmdir also refuses a folder that still has files in it.
    fMadeFolder = !QFileInfo::exists(fFolder);
  }
  void TearDown() override
  {
    QFile::remove(RoadFile());
    if (fMadeFolder)
      QDir().rmdir(fFolder);
    TMainFormTest::TearDown();
  }
  TAlignmentZipcodes& Zips() const { return fForm->Alignment()->Zipcode(); }
  QString RoadFile() const { return fFolder + QStringLiteral("/Test Streets.trd"); }
  TZipcode* Zip(const char* id) const { return Zips().Zipcode(QLatin1String(id)); }
  // One road from Shawnee over Douglas to Johnson county, by their centres.
  std::unique_ptr<TRoadsLayer> Streets() const
  {
    auto layer = std::make_unique<TRoadsLayer>(QStringLiteral("Test Streets"), nullptr);
    auto road = std::make_unique<TRoad>(QStringLiteral("Road"));
    for (const char* id : {kShawnee, kShawnee, kJohnson})
      road->Add(Zip(id)->Location());
    layer->Add(std::move(road));
    return layer;
  }
  int LinkCount() const
  {
    // A total over the neighbour lists, meant for comparing before and after; one link added to a
    // single zip code raises it by 1.
    int n = 0;
    for (const auto& z : Zips().ZipcodeList())
      n += z->Neighbors().Count();
    return n;
  }

  QString fFolder;
  bool fMadeFolder = false;
};

TEST_F(RoadCommandsTest, EditRoadsOpensTheEditorOnTheAlignmentsRoadFolder)
{
  ASSERT_TRUE(fForm->Commands()->Update(QStringLiteral("actEditRoads")));
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actEditRoads"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  // No road file: the error and no dialog.
  QFile::remove(RoadFile());
  // Other road files in the folder would make the editor open and the expected error stay away.
  if (!QDir(fFolder).entryList({QStringLiteral("*.trd")}, QDir::Files).isEmpty())
    GTEST_SKIP() << "the installed geography has road files";
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* form = qobject_cast<TRoadEditForm*>(QApplication::activeModalWidget())) {
      opened = true;
      form->reject();
    }
  });
  EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actEditRoads")));
  // Uses up the zero timer if no dialog ran it. Left pending, it would fire inside the second
  // dialog and reject that one.
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fText, QStringLiteral("No Road Files (.trd) in the selected folder"));

  // With a road file the editor opens on it; Cancel leaves it as it was.
  ASSERT_TRUE(QDir().mkpath(fFolder));
  Streets()->SaveRoadFile(RoadFile());
  QFile file(RoadFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  QString folder;
  int types = 0;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TRoadEditForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    opened = true;
    folder = form->Folder();
    types = int(form->List().size());
    // Typed but then cancelled, so a file that differs from the bytes read before would mean that
    // Cancel had saved.
    form->edRoadType->setText(QStringLiteral("Renamed"));
    form->btnCancel->click();
  });
  const int links = LinkCount();
  EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actEditRoads")));
  EXPECT_TRUE(opened);
  EXPECT_EQ(folder, fFolder);
  EXPECT_EQ(types, 1);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(LinkCount(), links);
}

TEST_F(RoadCommandsTest, RoadAnalysisWorksOnItsOwnZipCodes)
{
  ASSERT_TRUE(fForm->Commands()->Update(QStringLiteral("actRoadAnalysis")));
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actRoadAnalysis"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Q));
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("connected.brg"));
  fPrompts.fFileAnswers.push_back({target});
  const int links = LinkCount();
  int roads = 0;
  // The project may have no road layer list at all, which counts as 0 roads; otherwise the roads
  // of every layer are summed.
  for (int i = 0; fForm->Project()->RoadsLayerList() && i < fForm->Project()->RoadsLayerList()->Count(); ++i)
    roads += fForm->Project()->RoadsLayerList()->Items(i)->Count();
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TRoadAnalysisForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    opened = true;
    EXPECT_EQ(form->lbTask->text(), QStringLiteral("Task Progress"));
    ASSERT_TRUE(form->Zipcodes());
    // The dialog has a separate set with the same file name but without the point zip codes: its
    // count is the alignment's count less PointZipCount().
    EXPECT_NE(form->Zipcodes(), &Zips());
    EXPECT_EQ(form->Zipcodes()->FileName(), Zips().FileName());
    EXPECT_EQ(form->Zipcodes()->Count(), Zips().Count() - Zips().PointZipCount());
    EXPECT_EQ(form->AllRoads()->RoadType(), QStringLiteral("All"));
    EXPECT_EQ(form->AllRoads()->Count(), roads);
    // Merged only after the road count was checked, as the extra road would upset that comparison.
    form->AllRoads()->Merge(*Streets());
    form->btnDriveTimeCalculate->click();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Time = 0 mins"));
    form->btnCalculate->click();
  });
  EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actRoadAnalysis")));
  EXPECT_TRUE(opened);
  // Shawnee and Johnson county share no border: one new link, in the
  // dialog's zip codes only.
  EXPECT_EQ(LinkCount(), links);
  EXPECT_FALSE(Zip(kShawnee)->Neighbors().Contains(Zip(kJohnson)));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, QStringLiteral("Save Connected Zips"));
  EXPECT_EQ(fPrompts.fFileRecords[0].fTypes[0].fCaption, QStringLiteral("Bridge Files"));
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Without the Text flag the bytes come back unchanged, so the CR LF ending is compared as
  // written. A second line, such as the same pair the other way round, would fail the test.
  EXPECT_EQ(file.readAll(), QByteArray(kShawnee) + "|" + kJohnson + "\r\n");
}

}  // namespace
