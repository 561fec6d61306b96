/*
 * Drives the map of a real main form with synthetic mouse, wheel and key events and checks what
 * the brush, pan, zoom and menu tools do to the alignment, the view and the undo history. The
 * fixture shows a new form for each test, selects the touch-align brush and zooms to eastern
 * Kansas, so counties can be addressed by the pixel their id maps to. Tests that paint begin with
 * a stroke that creates a territory, then compare zip code assignments and the last action number
 * before and after the step under test. Checks that concern a gesture in progress send press, move
 * and release separately instead of using the stroke helper.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/MapPaintBox.h"
#include "widgets/CommandRegistry.h"
#include "widgets/Icons.h"
#include "widgets/RadialMenu.h"
#include "widgets/RibbonBar.h"
#include "widgets/DialogWidgets.h"
#include "dialogs/PropertyForms.h"
#include "model/TerritoryList.h"
#include "views/TableGrid.h"
#include "dialogs/RepEditForm.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoBox.h"
#include "map/view/TouchAlign.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

// Shared state is the form and its paint box. The helpers read through the form at each call, so
// they follow the current view and alignment.
class MapInteractionTest : public ::testing::Test {
protected:
  // The form is shown and its events processed before any pixel position is asked for, so that the
  // paint box has its real size. A failed ASSERT here skips the test body, but TearDown still
  // runs.
  void SetUp() override
  {
    InstalledDataRoot();
    fForm = std::make_unique<TMainForm>(QStringList());
    fForm->resize(1000, 700);
    fForm->show();
    QApplication::processEvents();
    fBox = fForm->MapPaintBox();
    // The brush is fetched only after its tool command has run; the radius is then set on that
    // brush.
    ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actTouchAlign")));
    ASSERT_TRUE(fForm->TouchAlignBrush());
    // The ring is kept small because the tests rely on a stroke at one county leaving its
    // neighbours unassigned.
    fForm->TouchAlignBrush()->SetPixelRadius(10);
    ZoomToEasternKansas(*fForm);
  }
  // Destroying the form here, and not with the fixture, ends it while the scripted prompts and
  // their scope are still in place. The null check covers a SetUp that failed before the form was
  // made.
  void TearDown() override
  {
    if (fForm)
      fForm->SetProjectDirty(false);
    fForm.reset();
  }

  // Tests dereference the result directly, so the id must belong to a zip code in the loaded
  // alignment.
  TZipcode* Zip(const char* id) const { return fForm->Alignment()->Zipcode().Find(QString::fromLatin1(id), false); }
  // Nothing is cached here: after a zoom or pan, ask again rather than reuse an earlier point.
  QPoint At(const char* id) const { return ZipPixel(*fForm, id); }
  // A stroke through the points, pressed at the first.
  void Stroke(Qt::MouseButton button, std::initializer_list<QPoint> points)
  {
    // The list must hold at least one point, since the first is read unconditionally.
    const QPoint first = *points.begin();
    QTest::mousePress(fBox, button, Qt::NoModifier, first);
    QPoint last = first;
    // The first pass runs from the first point to itself, so even a one-point stroke sends moves
    // at the pressed position. Later passes interpolate: from (100, 50) to (180, 90) the moves
    // advance by (10, 5) and the eighth lands exactly on the target. Each step is computed from
    // the segment's start, so rounding does not build up.
    for (const QPoint& p : points) {
      // Small steps, as a hand moves.
      for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(fBox, last + (p - last) * i / 8);
      // Moved on only after the inner loop, which needs the segment's start unchanged for all
      // eight steps.
      last = p;
    }
    QTest::mouseRelease(fBox, button, Qt::NoModifier, last);
  }
  void Wheel(int delta, Qt::KeyboardModifiers modifiers, const QPoint& at)
  {
    // The pixel delta is left empty and only the vertical angle delta is set; 120 is one notch of
    // an ordinary wheel. sendEvent delivers synchronously, so callers can check the effect as soon
    // as this returns.
    QWheelEvent event(QPointF(at), QPointF(fBox->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fBox, &event);
  }
  int Radius() const { return fForm->TouchAlignBrush()->PixelRadius(); }
  TCommandCenter& Center() const { return fForm->CommandCenter(); }

  // Declared before the scope that points to it, so it is constructed first and destroyed last.
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::unique_ptr<TMainForm> fForm;
  // Belongs to the form and must not be used once the form is reset.
  TMapPaintBox* fBox = nullptr;
};

}  // namespace

// The second stroke starts inside an existing territory, so it extends that one instead of making
// another. One undo must take back both counties it gained, and one redo must return them.
TEST_F(MapInteractionTest, StrokeFromATerritoryOverUnassignedCountiesIsOneUndoStep)
{
  // A first stroke on unassigned ground makes a territory.
  Stroke(Qt::LeftButton, {At(kShawnee)});
  TTerritory* territory = Zip(kShawnee)->Territory();
  ASSERT_TRUE(territory);
  EXPECT_FALSE(Zip(kDouglas)->Territory());
  // Taken after the first stroke, so the later comparison counts the second stroke alone.
  const int steps = Center().LastAction();

  // From inside it across Douglas to Johnson.
  Stroke(Qt::LeftButton, {At(kShawnee), At(kDouglas), At(kJohnson)});
  EXPECT_EQ(Zip(kDouglas)->Territory(), territory);
  EXPECT_EQ(Zip(kJohnson)->Territory(), territory);
  EXPECT_EQ(Center().LastAction(), steps + 1);
  EXPECT_FALSE(fForm->TouchAlignBrush()->InProgress());
  EXPECT_EQ(fForm->MapCursorNumber(), 1);  // black ring again

  // Keyboard shortcuts are matched against the active window, so the form has to be active before
  // Ctrl+Z is sent.
  fForm->activateWindow();
  QApplication::setActiveWindow(fForm.get());
  QTest::keyClick(fForm.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(Zip(kDouglas)->Territory());
  EXPECT_FALSE(Zip(kJohnson)->Territory());
  // Shawnee came from the first stroke, so it stays assigned: the undo went back by one step and
  // no further.
  EXPECT_EQ(Zip(kShawnee)->Territory(), territory);
  QTest::keyClick(fForm.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Zip(kDouglas)->Territory(), territory);
  EXPECT_EQ(Zip(kJohnson)->Territory(), territory);
}

// The gesture is held open between press and release, because the red ring and the disabled undo
// exist only in that interval.
TEST_F(MapInteractionTest, UndoIsDisabledDuringAStrokeAndTheRingTurnsRed)
{
  // Gives the history something to undo; otherwise undo would be disabled for that reason and the
  // check during the stroke would show nothing.
  Stroke(Qt::LeftButton, {At(kShawnee)});
  // The action's state is refreshed explicitly before each look at isEnabled, here and after the
  // stroke begins and ends.
  fForm->Commands()->Update(QStringLiteral("actUndo"));
  EXPECT_TRUE(fForm->Commands()->Action(QStringLiteral("actUndo"))->isEnabled());
  QTest::mousePress(fBox, Qt::LeftButton, Qt::NoModifier, At(kShawnee));
  QTest::mouseMove(fBox, At(kDouglas));
  EXPECT_TRUE(fForm->IsTouchAlignInProgress());
  // The radius of 10 gives ring 1 in black; the red ring of the same size is 20 higher.
  EXPECT_EQ(fForm->MapCursorNumber(), 21);
  EXPECT_EQ(fForm->BrushRing().Color(), QColor(204, 0, 0));
  EXPECT_EQ(fForm->BrushRing().Center(), At(kDouglas));
  EXPECT_EQ(fForm->BrushRing().Radius(), 10);
  fForm->Commands()->Update(QStringLiteral("actUndo"));
  EXPECT_FALSE(fForm->Commands()->Action(QStringLiteral("actUndo"))->isEnabled());
  // Execute must refuse as well, so that undo cannot reach the history through the registry while
  // a stroke is open.
  EXPECT_FALSE(fForm->Commands()->Execute(QStringLiteral("actUndo")));
  QTest::mouseRelease(fBox, Qt::LeftButton, Qt::NoModifier, At(kDouglas));
  fForm->Commands()->Update(QStringLiteral("actUndo"));
  EXPECT_TRUE(fForm->Commands()->Action(QStringLiteral("actUndo"))->isEnabled());
  EXPECT_EQ(fForm->BrushRing().Color(), QColor(0, 0, 0));
  EXPECT_EQ(fBox->cursor().shape(), Qt::CrossCursor);
}

// What lies under the press decides the whole gesture: an assigned county opens the menu, an
// unassigned one begins an erasing stroke that then clears the assigned counties it crosses.
TEST_F(MapInteractionTest, RightButtonErasesFromUnassignedGroundAndOpensTheMenuOnATerritory)
{
  Stroke(Qt::LeftButton, {At(kShawnee), At(kDouglas)});
  TTerritory* territory = Zip(kDouglas)->Territory();
  ASSERT_TRUE(territory);
  ASSERT_FALSE(Zip(kJohnson)->Territory());

  // Pressed on an assigned county: the radial menu, nothing erased.
  const int steps = Center().LastAction();
  QTest::mousePress(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  EXPECT_TRUE(fForm->TerritoryRadialMenu()->IsOpen());
  EXPECT_EQ(fForm->RadialTerritory(), territory);
  // The caption names what the command would do next, and the territory is unlocked at this point.
  EXPECT_EQ(fForm->Commands()->Action(QStringLiteral("actLockUnlock"))->text(), QStringLiteral("Lock"));
  QTest::mouseRelease(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  // The menu is closed before the next gesture so that the stroke starts on the bare map.
  fForm->TerritoryRadialMenu()->Close();
  EXPECT_EQ(Center().LastAction(), steps);
  EXPECT_EQ(Zip(kDouglas)->Territory(), territory);

  // From unassigned Johnson westwards: the stroke erases.
  Stroke(Qt::RightButton, {At(kJohnson), At(kDouglas), At(kShawnee)});
  EXPECT_FALSE(Zip(kDouglas)->Territory());
  EXPECT_FALSE(Zip(kShawnee)->Territory());
  EXPECT_EQ(Center().LastAction(), steps + 1);
  // The erase made the territory empty; its radial target is gone with it
  // once it leaves the list.
  Center().Undo();
  // Compared by pointer: undo must give the county back to the same territory object, not to a new
  // one like it.
  EXPECT_EQ(Zip(kDouglas)->Territory(), territory);
}

TEST_F(MapInteractionTest, LockedTerritoriesAreUntouched)
{
  Stroke(Qt::LeftButton, {At(kDouglas)});
  TTerritory* locked = Zip(kDouglas)->Territory();
  ASSERT_TRUE(locked);
  Center().ChangeLock(locked, true);
  // Read after the lock change, which would otherwise blur the count of what the strokes add.
  const int steps = Center().LastAction();

  // A press on the locked territory starts nothing.
  Stroke(Qt::LeftButton, {At(kDouglas), At(kJohnson)});
  EXPECT_EQ(Center().LastAction(), steps);
  EXPECT_FALSE(Zip(kJohnson)->Territory());

  // A stroke from elsewhere passes over it.
  Stroke(Qt::LeftButton, {At(kShawnee), At(kDouglas), At(kJohnson)});
  EXPECT_EQ(Zip(kDouglas)->Territory(), locked);
  // This stroke began on unassigned ground, so it makes a second territory while the locked one in
  // its path keeps its county.
  ASSERT_TRUE(Zip(kShawnee)->Territory());
  EXPECT_NE(Zip(kShawnee)->Territory(), locked);
  // Erasing over it too.
  Stroke(Qt::RightButton, {At(kJohnson), At(kDouglas)});
  EXPECT_EQ(Zip(kDouglas)->Territory(), locked);

  // L held: a click unlocks it.
  QTest::keyPress(fBox, Qt::Key_L);
  // The toggle mode lasts only while the key is down, so the click has to fall between key press
  // and release.
  EXPECT_TRUE(fForm->AppMode().Contains(amLockToggle));
  QTest::mouseClick(fBox, Qt::LeftButton, Qt::NoModifier, At(kDouglas));
  QTest::keyRelease(fBox, Qt::Key_L);
  EXPECT_FALSE(fForm->AppMode().Contains(amLockToggle));
  EXPECT_FALSE(locked->Locked());
}

TEST_F(MapInteractionTest, BrushRadiusKeysAndControlWheelStayWithinTheirLimits)
{
  // The keys move the radius by 10 and clip it to 10..200. From 195 the step would reach 205 and
  // stops at 200; from 15 it would reach 5 and stops at 10.
  struct TCase {
    int fStart;
    int fKey;
    int fExpected;
  } cases[] = {{50, Qt::Key_BracketRight, 60}, {195, Qt::Key_BracketRight, 200}, {200, Qt::Key_BracketRight, 200},
               {50, Qt::Key_BracketLeft, 40},  {15, Qt::Key_BracketLeft, 10},     {10, Qt::Key_BracketLeft, 10}};
  for (const TCase& c : cases) {
    fForm->TouchAlignBrush()->SetPixelRadius(c.fStart);
    QTest::keyClick(fBox, Qt::Key(c.fKey));
    EXPECT_EQ(Radius(), c.fExpected) << c.fStart << " " << c.fKey;
  }
  const QPoint centre(500, 300);
  fForm->TouchAlignBrush()->SetPixelRadius(190);
  // Remembered to show at the end that the Ctrl wheel turned only the brush radius and left the
  // scale alone.
  const double ppd = fForm->MapZoom()->PixelsPerDegree();
  Wheel(-120, Qt::ControlModifier, centre);  // towards the user: larger
  EXPECT_EQ(Radius(), 200);
  Wheel(-120, Qt::ControlModifier, centre);
  EXPECT_EQ(Radius(), 200);
  fForm->TouchAlignBrush()->SetPixelRadius(20);
  // A touchpad's small steps add up to one notch.
  Wheel(40, Qt::ControlModifier, centre);
  // Two steps of 40 make 80, short of a notch, so the radius stays at 20. The third completes 120
  // and takes off 10.
  Wheel(40, Qt::ControlModifier, centre);
  EXPECT_EQ(Radius(), 20);
  Wheel(40, Qt::ControlModifier, centre);
  EXPECT_EQ(Radius(), 10);
  Wheel(120, Qt::ControlModifier, centre);
  EXPECT_EQ(Radius(), 10);
  EXPECT_DOUBLE_EQ(fForm->MapZoom()->PixelsPerDegree(), ppd);  // no zoom meanwhile
  // The ring follows the radius; the cursor number its tenth.
  fForm->TouchAlignBrush()->SetPixelRadius(45);
  // 45 grows to 55, and 55 / 10 in whole numbers gives cursor 5, while the drawn ring keeps the
  // exact 55.
  QTest::keyClick(fBox, Qt::Key_BracketRight);
  EXPECT_EQ(fForm->MapCursorNumber(), 5);
  QTest::mouseMove(fBox, centre);
  EXPECT_EQ(fForm->BrushRing().Radius(), 55);
  // A QRect built from two corners includes both, so the ring's rectangle must span at least 111
  // pixels each way.
  EXPECT_TRUE(fForm->BrushRing().Rect().contains(QRect(centre - QPoint(55, 55), centre + QPoint(55, 55))));
}

// The geographic position under the cursor is read before each notch and must map back to the same
// pixel, within one, afterwards.
TEST_F(MapInteractionTest, WheelZoomKeepsThePointUnderTheCursor)
{
  TMapZoom& zoom = *fForm->MapZoom();
  const QSize size = fBox->size();
  // Both points lie off the centre, since a zoom about the centre would pass unnoticed there.
  for (const QPoint at : {QPoint(size.width() / 5, size.height() / 4), QPoint(size.width() * 3 / 4, size.height() * 2 / 3)}) {
    // One notch in doubles the scale and one notch out halves it, so each point ends at the scale
    // it started from.
    for (int delta : {120, -120}) {
      const double longitude = zoom.CalcLongitude(at.x());
      const double latitude = zoom.CalcLatitude(at.y());
      const double ppd = zoom.PixelsPerDegree();
      Wheel(delta, Qt::NoModifier, at);
      EXPECT_NEAR(zoom.PixelsPerDegree(), delta > 0 ? 2 * ppd : ppd / 2, 1e-6 * ppd);
      EXPECT_NEAR(zoom.LongitudeToX(longitude), at.x(), 1);
      EXPECT_NEAR(zoom.LatitudeToY(latitude), at.y(), 1);
    }
  }
  // Ctrl with the pan tool zooms as well.
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actPan")));
  // With the brush the same gesture changes the radius; with the pan tool it must reach the zoom.
  const double ppd = zoom.PixelsPerDegree();
  Wheel(120, Qt::ControlModifier, QPoint(400, 300));
  EXPECT_NEAR(zoom.PixelsPerDegree(), 2 * ppd, 1e-6 * ppd);
}

// Follows one geographic point: it starts under the press at (300, 200) and must end under the
// release at (380, 150), with the scale unchanged.
TEST_F(MapInteractionTest, PanDragMovesTheMapByTheDrag)
{
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actPan")));
  EXPECT_EQ(fForm->AppMode(), TAppMode{amPan});
  // Choosing the tool also stores it as the default mode in the preferences.
  EXPECT_EQ(fForm->Preferences().DefaultMode(), dmPan);
  TMapZoom& zoom = *fForm->MapZoom();
  const QPoint from(300, 200), to(380, 150);
  const double longitude = zoom.CalcLongitude(from.x());
  const double latitude = zoom.CalcLatitude(from.y());
  const double ppd = zoom.PixelsPerDegree();
  QTest::mousePress(fBox, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_TRUE(fForm->Panning());
  QTest::mouseMove(fBox, (from + to) / 2);
  QTest::mouseMove(fBox, to);
  // Only the picture moves during the drag.
  EXPECT_EQ(zoom.LongitudeToX(longitude), from.x());
  // The zoom takes over the new position only on release; until then its conversions still answer
  // for the old view.
  QTest::mouseRelease(fBox, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_FALSE(fForm->Panning());
  EXPECT_EQ(zoom.PixelsPerDegree(), ppd);
  EXPECT_NEAR(zoom.LongitudeToX(longitude), to.x(), 1);
  EXPECT_NEAR(zoom.LatitudeToY(latitude), to.y(), 1);

  // Space held over the brush pans too, and no stroke is made.
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actTouchAlign")));
  // The pointer is put inside the map before the key goes down, as the key is meant to act on the
  // tool there.
  QCursor::setPos(fBox->mapToGlobal(QPoint(10, 10)));
  const int steps = Center().LastAction();
  fForm->FormKeyDown(Qt::Key_Space, Qt::NoModifier);
  EXPECT_TRUE(fForm->AppMode().Contains(amTempPan));
  QTest::mousePress(fBox, Qt::LeftButton, Qt::NoModifier, to);
  // Dragging from the earlier end back to the earlier start returns the followed point to its
  // first column, which the last check uses.
  QTest::mouseMove(fBox, from);
  QTest::mouseRelease(fBox, Qt::LeftButton, Qt::NoModifier, from);
  fForm->FormKeyUp(Qt::Key_Space, Qt::NoModifier);
  EXPECT_FALSE(fForm->AppMode().Contains(amTempPan));
  // An unchanged action number shows that the drag panned and did not paint, although the brush is
  // the selected tool.
  EXPECT_EQ(Center().LastAction(), steps);
  EXPECT_NEAR(zoom.LongitudeToX(longitude), from.x(), 1);
}

TEST_F(MapInteractionTest, ZoomToolsAndHeldKeys)
{
  TMapZoom& zoom = *fForm->MapZoom();
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actZoomIn")));
  const double ppd = zoom.PixelsPerDegree();
  // A degenerate drag zooms about the release point by the zoom scale.
  QTest::mousePress(fBox, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
  // The drag has a height of 60 but no width, so it spans no area to zoom to.
  QTest::mouseMove(fBox, QPoint(300, 360));
  QTest::mouseRelease(fBox, Qt::LeftButton, Qt::NoModifier, QPoint(300, 360));
  EXPECT_NEAR(zoom.PixelsPerDegree(), 2 * ppd, 1e-6 * ppd);
  // A right click zooms out one step.
  QTest::mouseClick(fBox, Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
  // Back at the starting scale, which the rectangle check below needs as its base.
  EXPECT_NEAR(zoom.PixelsPerDegree(), ppd, 1e-6 * ppd);
  // A rectangle half the window each way doubles the scale.
  const int w = fBox->width(), h = fBox->height();
  QTest::mousePress(fBox, Qt::LeftButton, Qt::NoModifier, QPoint(w / 4, h / 4));
  QTest::mouseMove(fBox, QPoint(w / 2, h / 2));
  QTest::mouseMove(fBox, QPoint(w * 3 / 4, h * 3 / 4));
  QTest::mouseRelease(fBox, Qt::LeftButton, Qt::NoModifier, QPoint(w * 3 / 4, h * 3 / 4));
  // The tolerance is wider here because the corners are whole pixels, so the rectangle is not
  // exactly half the window.
  EXPECT_NEAR(zoom.PixelsPerDegree(), 2 * ppd, 0.02 * ppd);
  // Held keys: R is not taken by the zoom tool; the tool keeps its cursor.
  QTest::keyPress(fBox, Qt::Key_R);
  EXPECT_FALSE(fForm->AppMode().Contains(amTempRecolor));
  QTest::keyRelease(fBox, Qt::Key_R);
  EXPECT_EQ(fForm->MapCursorNumber(), 72);

  // With the brush, R held recolours and an auto-repeat changes nothing.
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actTouchAlign")));
  QTest::keyPress(fBox, Qt::Key_R);
  EXPECT_TRUE(fForm->AppMode().Contains(amTempRecolor));
  EXPECT_EQ(fForm->MapCursorNumber(), 77);
  // The last argument marks the event as auto-repeat, as sent while a key stays down. Treating it
  // as a real release would end the temporary mode with R still held.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(fBox, &repeat);
  EXPECT_TRUE(fForm->AppMode().Contains(amTempRecolor));
  QTest::keyRelease(fBox, Qt::Key_R);
  EXPECT_FALSE(fForm->AppMode().Contains(amTempRecolor));
  EXPECT_EQ(fForm->MapCursorNumber(), 1);
}

TEST_F(MapInteractionTest, ToolCommandsWork)
{
  TCommandRegistry& commands = *fForm->Commands();
  EXPECT_EQ(commands.Action(QStringLiteral("actMapLayers"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  EXPECT_EQ(commands.Action(QStringLiteral("actUndo"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  // The stored brush; the radius edit shows the brush's radius.
  fForm->Preferences().SetDefaultMode(dmTouchAlign);
  fForm->TouchAlignBrush()->SetPixelRadius(70);
  fForm->SetDefaultMode();
  EXPECT_EQ(fForm->AppMode(), TAppMode{amTouchAlign});
  auto* radius = fForm->findChild<TRibbonSpinEdit*>(QStringLiteral("seRadius"));
  ASSERT_TRUE(radius);
  EXPECT_EQ(radius->Value(), 70);
  EXPECT_TRUE(radius->isEnabled());
  // The link works both ways: the edit showed the brush's radius, and a value set in the edit must
  // reach the brush.
  radius->Editor()->setValue(120);
  EXPECT_EQ(Radius(), 120);
  // Only Accounts gives way to zip codes and accounts under the brush.
  fForm->CommandCenter().SetAlignmentScope(asAccounts);
  ASSERT_TRUE(commands.Execute(QStringLiteral("actTouchAlign")));
  EXPECT_EQ(fForm->CommandCenter().AlignmentScope(), asZipsAccounts);
  EXPECT_TRUE(commands.IsChecked(QStringLiteral("actZipAccounts")));
  ASSERT_TRUE(commands.Execute(QStringLiteral("actOnlyZips")));
  EXPECT_EQ(fForm->CommandCenter().AlignmentScope(), asZips);
  // The preference holds the scope as a number: 1 for zip codes only, 0 for zip codes with
  // accounts.
  EXPECT_EQ(fForm->Preferences().DefaultScope(), 1);
  ASSERT_TRUE(commands.Execute(QStringLiteral("actZipAccounts")));
  EXPECT_EQ(fForm->Preferences().DefaultScope(), 0);
}

// Checks the number chosen for a set of modes first, then the cursors behind the numbers, then the
// rectangles the ring reports for repainting. Held toggles and temporary modes win over the tool
// they are combined with.
TEST_F(MapInteractionTest, CursorNumbersOfTheToolSets)
{
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign, amLockToggle}, 50, true), 78);
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign, amHideToggle}, 50, true), -20);
  EXPECT_EQ(MapCursorNumber(TAppMode{amPan, amTempRecolor}, 50, true), 77);
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign, amTempPan}, 50, true), 71);
  EXPECT_EQ(MapCursorNumber(TAppMode{amZoomOut}, 50, true), 73);
  EXPECT_EQ(MapCursorNumber(TAppMode{amDistance}, 50, true), -20);
  // A radius of 200 gives 200 / 10 = 20. A radius of 5 would give 0 and is raised to 1, the
  // smallest ring.
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign}, 200, true), 20);
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign}, 5, true), 1);
  // The optimize rings begin 40 higher: 40 + 30 / 10 = 43.
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchOptimize}, 30, true), 43);
  EXPECT_EQ(MapCursorNumber(TAppMode{amTouchAlign}, 30, false), kCursorDefault);
  EXPECT_EQ(MapCursorNumber(TAppMode{amQueryLasso, amActiveQuery}, 30, true), kCursorUnchanged);
  TCursorTable table;
  table.Load();
  EXPECT_EQ(table.Count(), 70);
  EXPECT_TRUE(table.Contains(78));
  // Each cursor of the table is the picture of its number, made when asked for.
  for (int number : {1, 20, 43, 60}) {
    const QCursor cursor = table.Cursor(number);
    EXPECT_EQ(cursor.hotSpot(), QPoint(BrushRingRadius(number), BrushRingRadius(number))) << number;
    EXPECT_EQ(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              BrushRingImage(number)) << number;
  }
  EXPECT_EQ(table.Cursor(71).hotSpot(), NamedMapCursor(QStringLiteral("PAN")).hotSpot());
  EXPECT_EQ(table.Cursor(-20).shape(), Qt::WhatsThisCursor);
  // 61 lies just past the rings and yields the plain arrow.
  EXPECT_EQ(table.Cursor(61).shape(), Qt::ArrowCursor);
  EXPECT_EQ(BrushRingColor(21), QColor(204, 0, 0));
  EXPECT_EQ(BrushRingColor(60), QColor(0, 0, 204));
  // Moving the ring repaints the old and the new ring only.
  TBrushRing ring;
  // Show returns the area to repaint: the new ring alone at first, the old and new together after
  // a move, and nothing when position, radius and colour are unchanged. Hide returns the ring last
  // shown.
  const QRect first = ring.Show(QPoint(100, 100), 20, Qt::black);
  EXPECT_EQ(first, TBrushRing::RingRect(QPoint(100, 100), 20));
  const QRect moved = ring.Show(QPoint(110, 100), 20, Qt::black);
  EXPECT_EQ(moved, TBrushRing::RingRect(QPoint(100, 100), 20).united(TBrushRing::RingRect(QPoint(110, 100), 20)));
  EXPECT_TRUE(ring.Show(QPoint(110, 100), 20, Qt::black).isEmpty());
  EXPECT_EQ(ring.Hide(), TBrushRing::RingRect(QPoint(110, 100), 20));
}

TEST_F(MapInteractionTest, RadialTargetGoesWithItsTerritory)
{
  Stroke(Qt::LeftButton, {At(kDouglas)});
  TTerritory* territory = Zip(kDouglas)->Territory();
  ASSERT_TRUE(territory);
  // The id is kept because the territory leaves the list on undo; from then on it is looked up by
  // id and its pointer is not followed.
  const QString id = territory->ID();
  QTest::mousePress(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  QTest::mouseRelease(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  EXPECT_EQ(fForm->RadialTerritory(), territory);
  fForm->TerritoryRadialMenu()->Close();
  // Undoing the stroke that made the territory takes it away, and the
  // menu's commands with it.
  Center().Undo();
  ASSERT_FALSE(fForm->Alignment()->Territory().Find(id));
  EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  fForm->Commands()->Update(QStringLiteral("actLockUnlock"));
  EXPECT_FALSE(fForm->Commands()->Action(QStringLiteral("actLockUnlock"))->isEnabled());
}

TEST_F(MapInteractionTest, SmallestClusterZoomsToTheContiguityBoxAsGiven)
{
  Stroke(Qt::LeftButton, {At(kShawnee), At(kDouglas)});
  TTerritory* territory = Zip(kDouglas)->Territory();
  ASSERT_TRUE(territory);
  TGeoBox box;
  // Called for the box it fills in; the answer itself is not needed.
  territory->IsContiguous(&box);
  QTest::mousePress(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  QTest::mouseRelease(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
  fForm->TerritoryRadialMenu()->Close();
  // Closing the menu does not clear its target, and the zoom commands below act on that target.
  ASSERT_EQ(fForm->RadialTerritory(), territory);

  // The contiguity box carries its margin already: the zoom is that box's.
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actZoomSmallestShape")));
  // The scale after the command is compared with a direct zoom to the box. Had the command added a
  // margin of its own, the area would be larger and the scale smaller.
  const double ppd = fForm->MapZoom()->PixelsPerDegree();
  fForm->MapZoom()->SetZoom(box);
  EXPECT_DOUBLE_EQ(fForm->MapZoom()->PixelsPerDegree(), ppd);
  // A contiguous territory: the Territory zoom widens its shape box once, to
  // the same view.
  ASSERT_TRUE(fForm->Commands()->Execute(QStringLiteral("actZoomTerritory")));
  EXPECT_NEAR(fForm->MapZoom()->PixelsPerDegree(), ppd, ppd * 1e-9);
}

// The territory is placed in a district and that district in a region, so one right click on
// Douglas can serve either level, depending on the map shown.
TEST_F(MapInteractionTest, LevelLockAndVisibleItemsCheckedWhenAllTheirTerritoriesAre)
{
  Stroke(Qt::LeftButton, {At(kShawnee), At(kDouglas)});
  TTerritory* territory = Zip(kDouglas)->Territory();
  ASSERT_TRUE(territory);
  TDistrict* district = Center().DistrictAdd(QStringLiteral("D1"), QStringLiteral("East"));
  Center().DistrictAssignTerritory(territory, district);
  TRegion* region = Center().RegionAdd(QStringLiteral("R1"), QStringLiteral("Plains"));
  Center().RegionAssignDistrict(district, region);

  // The states are held as functions, not values, because they are read again after every toggle.
  struct TCase {
    const char* fAddMap;
    const char* fPrefix;
    std::function<TManagementLevelToggleState()> fLocked, fVisible;
  };
  const TCase cases[] = {
      {"actAddDistrictMap", "actDistrict", [&] { return district->Locked(); }, [&] { return district->Visible(); }},
      {"actAddRegionMap", "actRegion", [&] { return region->Locked(); }, [&] { return region->Visible(); }},
  };
  TCommandRegistry& commands = *fForm->Commands();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fPrefix);
    commands.UpdateAll();
    ASSERT_TRUE(commands.Execute(QString::fromLatin1(c.fAddMap)));
    QApplication::processEvents();
    // The right click makes the district or region under Douglas the target of the commands run
    // below.
    QTest::mousePress(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
    QTest::mouseRelease(fBox, Qt::RightButton, Qt::NoModifier, At(kDouglas));
    const QString prefix = QString::fromLatin1(c.fPrefix);
    // Each item toggles twice; it is checked when all territories are locked
    // (shown).
    const std::tuple<const char*, std::function<TManagementLevelToggleState()>, bool> items[] = {
        {"Lock", c.fLocked, true}, {"Visible", c.fVisible, false}};
    for (const auto& [item, state, checkedFirst] : items) {
      SCOPED_TRACE(item);
      QAction* action = commands.Action(prefix + QString::fromLatin1(item));
      ASSERT_TRUE(action->isEnabled());
      for (bool checked : {checkedFirst, !checkedFirst}) {
        ASSERT_TRUE(commands.Execute(prefix + QString::fromLatin1(item)));
        EXPECT_EQ(state(), checked ? mltAll : mltNone);
        EXPECT_EQ(action->isChecked(), checked);
      }
    }
    // Both menus are closed whichever level was tested, so the next pass starts with neither open.
    fForm->DistrictRadialMenu()->Close();
    fForm->RegionRadialMenu()->Close();
  }
}

TEST_F(MapInteractionTest, CtrlRightClickOpensTheTerritoryPropertiesWithTheTerritoryHighlighted)
{
  Stroke(Qt::LeftButton, {At(kShawnee)});
  TTerritory* territory = Zip(kShawnee)->Territory();
  ASSERT_TRUE(territory);
  const int steps = Center().LastAction();
  // Set only inside the callback, after the form is found, so it proves that the dialog really
  // appeared.
  bool opened = false;
  int highlighted = 0;
  // Queued before the press, because the modal dialog holds up the press until it closes. The
  // timer fires in the dialog's own event loop, inspects the form and cancels it, which lets the
  // test go on.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TTerritoryPropertiesForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    opened = true;
    EXPECT_EQ(form->teID->text(), territory->ID());
    EXPECT_EQ(form->Grid().Cell(0, 0), fForm->Alignment()->Territory().TerritoryName() + " Data");
    // Counted while the dialog is open, since the highlight is expected to be gone once it closes.
    highlighted = fForm->CurrentMapView()->Selected()->SelectedShape().Count();
    form->btnCancel->click();
  });
  QTest::mousePress(fBox, Qt::RightButton, Qt::ControlModifier, At(kShawnee));
  QTest::mouseRelease(fBox, Qt::RightButton, Qt::ControlModifier, At(kShawnee));
  EXPECT_TRUE(opened);
  EXPECT_GT(highlighted, 0);
  // Ctrl sends the right click to the dialog instead of the menu, so no radial target may be left
  // behind either.
  EXPECT_FALSE(fForm->TerritoryRadialMenu()->IsOpen());
  EXPECT_EQ(fForm->CurrentMapView()->Selected()->SelectedShape().Count(), 0);
  EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  // Cancelling must add no step to the history and leave no action open.
  EXPECT_EQ(Center().LastAction(), steps);
  EXPECT_FALSE(Center().LiveAction());
}

// A person is added inside the editor and then the dialog is cancelled; neither the personnel list
// nor the main history may show a trace of it.
TEST_F(MapInteractionTest, EditPersonnelOpensTheEditorAndCancelKeepsTheHistory)
{
  Stroke(Qt::LeftButton, {At(kShawnee)});
  const int steps = Center().LastAction();
  bool opened = false;
  // The callback has to be waiting before the command runs, as Execute returns only when the modal
  // editor is closed.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TRepEditForm2*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    opened = true;
    // The editor's undo starts disabled although the main history already holds the stroke, so the
    // two are separate.
    EXPECT_FALSE(form->actUndo->isEnabled());
    form->actAdd->trigger();
    form->btnCancel->click();
  });
  const int people = fForm->Alignment()->Rep().Count();
  EXPECT_TRUE(fForm->Commands()->Execute(QStringLiteral("actEditReps")));
  EXPECT_TRUE(opened);
  EXPECT_EQ(fForm->Alignment()->Rep().Count(), people);
  EXPECT_EQ(Center().LastAction(), steps);
  // The stroke can still be undone and nothing waits to be redone, so the cancelled edit did not
  // pass through this history.
  EXPECT_TRUE(Center().CanUndo());
  EXPECT_FALSE(Center().CanRedo());
}
