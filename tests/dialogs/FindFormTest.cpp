/*
 * Drives the find window through a real project on a small generated grid: a search text becomes a
 * key, the key is matched against zip codes and then account names, and a hit moves the map and
 * fills the selection. The geography is written and loaded once for the suite, while project,
 * selection and form are new for each test. Most tests set the text and call the search directly,
 * so they need no waiting; the last two go through key events and the form's timer. A counter in
 * the refresh callback shows how often the form asked for a redraw.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs/FindForm.h"
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// The grid alignment with an account whose name holds a zip-code ID.
class TFindFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    sDir = new QTemporaryDir;
    sGrid = new TBaseGeography(WriteAlignmentGrid(sDir->path(), 1));
  }
  static void TearDownTestSuite()
  {
    // The geography goes before the temporary folder its file was written to.
    delete sGrid;
    delete sDir;
  }
  void SetUp() override
  {
    fProject.LoadBaseGeography(*sGrid);
    TAlignmentBuilder builder{fProject.Alignment()};
    builder.Build();
    builder.AddAccount("B7", 9, 1)->SetName("Store near 27003");
    // The size comes before the zoom, because the tests below compute pixels for a map 800 wide.
    fProject.MapZoom().SetWidth(800);
    fProject.MapZoom().SetHeight(600);
    fProject.MapZoom().ZoomToDefault(0);
    // The selection keeps working on the project's own zoom and alignment, so the project must
    // outlive it.
    fSelection = std::make_unique<TMapSelection>(&fProject.MapZoom(), &fProject.Alignment());
    fForm.Prepare(fProject, *fSelection, [this] { ++fRefreshes; });
    fForm.show();
  }
  void Type(const QString& text)
  {
    // Searching by hand here makes the result available at once instead of after the timer's 500
    // ms.
    fForm.edtFind()->setText(text);
    fForm.Search();
  }
  bool Red() const { return fForm.edtFind()->palette().color(QPalette::Text) == QColor(Qt::red); }

  static inline QTemporaryDir* sDir = nullptr;
  static inline TBaseGeography* sGrid = nullptr;
  // Members are destroyed in reverse order, so the form goes first, then the selection, then the
  // project both were given.
  TProject fProject;
  std::unique_ptr<TMapSelection> fSelection;
  int fRefreshes = 0;
  TFindForm fForm;
};

}  // namespace

TEST(FindFormKey, TrimmedWithAsciiLettersUpperCased)
{
  // Blanks inside a text stay, as in "STORE NEAR", and a text of blanks alone gives the same empty
  // key as no text.
  const std::pair<const char*, const char*> cases[] = {
      {"  ab12 ", "AB12"}, {"27003", "27003"}, {"", ""}, {"   ", ""}, {"Store Near", "STORE NEAR"}};
  for (const auto& [text, key] : cases)
    EXPECT_EQ(TFindForm::SearchKey(QString::fromLatin1(text)), QString::fromLatin1(key)) << text;
  // Letters beyond ASCII stay as typed.
  EXPECT_EQ(TFindForm::SearchKey(QStringLiteral("\u00e9a")), QStringLiteral("\u00e9A"));
}

TEST_F(TFindFormTest, ZipCodeWinsOverAnAccountName)
{
  // 27003 is both a zip code and part of the account name set in SetUp, so this input could match
  // either.
  Type(QStringLiteral(" 27003 "));
  ASSERT_NE(fForm.Zipcode(), nullptr);
  EXPECT_EQ(fForm.Zipcode()->ID(), "27003");
  EXPECT_EQ(fForm.Account(), nullptr);
  EXPECT_TRUE(fSelection->SelectedZips().Contains(fForm.Zipcode()));
  EXPECT_FALSE(fSelection->SelectedShape().Box().Empty());
  EXPECT_FALSE(Red());
  EXPECT_EQ(fRefreshes, 1);
  // The map shows the zip code's box with its margin.
  const TGeoBox& box = fForm.Zipcode()->Shape()->Box();
  const TMapZoom& zoom = fProject.MapZoom();
  EXPECT_LT(zoom.LongitudeToX(box.Minimum().Longitude()), zoom.LongitudeToX(box.Maximum().Longitude()));
  EXPECT_GE(zoom.LongitudeToX(box.Minimum().Longitude()), 0);
  EXPECT_LE(zoom.LongitudeToX(box.Maximum().Longitude()), 800);
}

TEST_F(TFindFormTest, AccountAnywhereInTheNameInAnyCase)
{
  // The text starts in the middle of "Store near 27003" and stops before its end, and it is no
  // complete zip code.
  Type(QStringLiteral("near 2700"));
  ASSERT_NE(fForm.Account(), nullptr);
  EXPECT_EQ(fForm.Account()->Name(), "Store near 27003");
  ASSERT_EQ(fSelection->SelectedAccounts().size(), 1u);
  const TMapZoom& zoom = fProject.MapZoom();
  // 400 is the middle of the 800 pixel map: the account is centred, give or take a pixel of
  // rounding.
  EXPECT_NEAR(zoom.LongitudeToX(fForm.Account()->Longitude()), 400, 1);
  EXPECT_FALSE(Red());
}

TEST_F(TFindFormTest, NothingFoundTurnsRedClearsAndRefreshesOnlyWhenSomethingWasShown)
{
  // A blank text counts as not found, but nothing was shown yet, so there is nothing to redraw.
  Type(QStringLiteral("   "));
  EXPECT_TRUE(Red());
  EXPECT_EQ(fRefreshes, 0);
  Type(QStringLiteral("27001"));
  EXPECT_EQ(fRefreshes, 1);
  // The zip code found before is now removed from the map, which takes the second refresh; the
  // miss after this one has nothing left to remove.
  Type(QStringLiteral("no such thing"));
  EXPECT_TRUE(Red());
  EXPECT_EQ(fRefreshes, 2);
  EXPECT_TRUE(fSelection->SelectedZips().Empty());
  EXPECT_TRUE(fSelection->SelectedAccounts().empty());
  Type(QStringLiteral("still nothing"));
  EXPECT_EQ(fRefreshes, 2);
}

TEST_F(TFindFormTest, QuickKeystrokesSearchOnce500msAfterTheLast)
{
  QElapsedTimer clock;
  clock.start();
  // Taken before each keystroke: the timer restarts inside it.
  qint64 last = -1;
  // Three pauses of 50 ms stay well below the 500 ms interval, so each key arrives while the timer
  // still runs.
  for (const char* key : {"2", "7", "0", "0"}) {
    if (last >= 0)
      QTest::qWait(50);
    last = clock.elapsed();
    QTest::keyClicks(fForm.edtFind(), QString::fromLatin1(key));
  }
  EXPECT_EQ(fForm.SearchCount(), 0);
  EXPECT_TRUE(fForm.Timer().isActive());
  EXPECT_EQ(fForm.Timer().interval(), 500);
  // Polls with an upper limit of five seconds, so a search that never comes fails the test instead
  // of hanging it.
  while (fForm.SearchCount() == 0 && clock.elapsed() < 5000)
    QTest::qWait(10);
  EXPECT_EQ(fForm.SearchCount(), 1);
  // A coarse timer may fire up to 5 % early.
  EXPECT_GE(clock.elapsed() - last, 475);
  // Waits longer than one whole interval to show that the timer does not fire a second time.
  QTest::qWait(600);
  EXPECT_EQ(fForm.SearchCount(), 1);
}

TEST_F(TFindFormTest, EnterSearchesAtOnceAndCloses)
{
  fForm.edtFind()->setText(QStringLiteral("nothing here"));
  // Return has to stop the pending timer as well, or a second search would follow on a closed
  // window.
  QTest::keyClick(fForm.edtFind(), Qt::Key_Return);
  EXPECT_EQ(fForm.SearchCount(), 1);
  EXPECT_FALSE(fForm.Timer().isActive());
  EXPECT_FALSE(fForm.isVisible());
}
