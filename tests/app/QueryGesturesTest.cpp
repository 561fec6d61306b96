// The query tools on the map of the county geography: lasso, circle and
// double-click gestures, the window each opens through the window's set of
// modal windows (a recording set here), and the highlight around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineF>
#include <QMouseEvent>
#include <algorithm>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/MapPaintBox.h"
#include "app/ModalWindows.h"
#include "widgets/CommandRegistry.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "query/MapQueryTerritoryForm.h"
#include "support/Preferences.h"
#include "views/TableGrid.h"

namespace {

// One query window the main window asked for.
struct TQueryCall {
  TQueryWindowKind fKind;
  // Counts are copied while the window is being asked for, because the selection is emptied once
  // the gesture ends.
  int fRegions = 0, fDistricts = 0, fTerritories = 0, fZips = 0, fAccounts = 0;
  // The zip codes and territories belong to the alignment; these pointers serve only to compare
  // identities.
  std::vector<const TZipcode*> fZipList;
  std::vector<const TTerritory*> fTerritoryList;
  // In screen coordinates, as handed to the window.
  QPoint fPoint;
  TAppMode fAppMode;   // handed to the window
  TAppMode fFormMode;  // the main window's while the window runs
  // Above zero when the map was frozen at the moment the window opened.
  int fFreezeDepth = 0;
};

// Records each query window and returns at once; a test may run more while
// the "window" is up.
class TRecordingWindows : public TModalWindows {
public:
  // Keeps references only: the form takes ownership of this object, while the list of calls
  // belongs to the fixture and is read there after each gesture.
  TRecordingWindows(TMainForm& form, std::vector<TQueryCall>& calls) : fForm(form), fCalls(calls) {}

  // No gesture in these tests leads to a paste window, so the call is ignored.
  void Paste(TCommandCenter&, TMapSelection&, TPreferences&, TOnRefreshDisplay) override {}

  void Query(TQueryWindowKind kind, TCommandCenter& command, TProject& project, TMapSelection& selection,
             TAppMode appMode, TOnRefreshDisplay onRefreshDisplay, TPreferences& preferences,
             const QPoint& point) override
  {
    TQueryCall c;
    c.fKind = kind;
    c.fRegions = selection.SelectedRegions().Count();
    c.fDistricts = selection.SelectedDistricts().Count();
    c.fTerritories = selection.SelectedTerritories().Count();
    c.fZips = selection.SelectedZips().Count();
    c.fAccounts = int(selection.SelectedAccounts().size());
    for (const TZipcode* z : selection.SelectedZips())
      c.fZipList.push_back(z);
    for (const TTerritory* t : selection.SelectedTerritories())
      c.fTerritoryList.push_back(t);
    c.fPoint = point;
    c.fAppMode = appMode;
    // Read from the form itself rather than from the argument, so that a test can tell the mode
    // handed over from the mode the main window is in.
    c.fFormMode = fForm.AppMode();
    c.fFreezeDepth = fForm.FreezeDepth();
    // Stored before the callback runs, so that the call is on record even when the callback
    // throws.
    fCalls.push_back(c);
    // An empty std::function would throw when called, so a test that sets none gets a window that
    // closes at once. The refresh callback is moved because this is its last use.
    if (fWhileOpen)
      fWhileOpen(kind, command, project, selection, std::move(onRefreshDisplay), preferences, point);
  }

  std::function<void(TQueryWindowKind, TCommandCenter&, TProject&, TMapSelection&, TOnRefreshDisplay,
                     TPreferences&, const QPoint&)>
      fWhileOpen;

private:
  TMainForm& fForm;
  std::vector<TQueryCall>& fCalls;
};

class QueryGesturesTest : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    fBox = fForm->MapPaintBox();
    auto windows = std::make_unique<TRecordingWindows>(*fForm, fCalls);
    // The raw pointer is taken before the form becomes the owner; tests use it to set fWhileOpen.
    fWindows = windows.get();
    fForm->SetModalWindows(std::move(windows));
    ZoomToEasternKansas(*fForm);
    // Grabbing the map makes it draw at the new zoom before the first gesture is sent to it.
    GrabMap(*fForm);
  }
  void TearDown() override
  {
    if (fForm) {
      // The stored tool and scope stay those of the other tests.
      fForm->Preferences().SetDefaultMode(dmTouchAlign);
      fForm->Preferences().SetDefaultScope(0);
    }
    TMainFormTest::TearDown();
  }

  TSalesForceAlignment& Alignment() const { return *fForm->Alignment(); }
  TCommandCenter& Center() const { return fForm->CommandCenter(); }
  // The result is not checked for null, so the ids passed here must be zip codes of the county
  // geography.
  TZipcode* Zip(const char* id) const { return Alignment().Zipcode().Find(QString::fromLatin1(id), false); }
  QPoint At(const char* id) const { return ZipPixel(*fForm, id); }
  TMapSelection& Selection() const { return *fForm->CurrentMapView()->Selected(); }
  // Executes whatever command id it gets, so the tests use it for the scope commands as well as
  // for the tools.
  void Tool(const char* id) const { ASSERT_TRUE(fForm->Commands()->Execute(QString::fromLatin1(id))) << id; }

  // The leading :: reaches the shared helper; without it the name would find this method itself.
  TTerritory* MakeTerritory(std::initializer_list<const char*> ids) const { return ::MakeTerritory(*fForm, ids); }
  TAccount* AddAccount(const QString& id, const char* zip) const
  {
    // The account gets as many numeric values as the alignment has columns at this moment, so
    // columns should be added before accounts.
    auto a = std::make_unique<TAccount>(id, Alignment().DataDefinition().NumericCount(), 0);
    a->SetSegment(QStringLiteral("Stores"));
    TZipcode* host = Zip(zip);
    // The account sits exactly on its zip code's location, so a gesture that covers that point
    // takes both, subject to the scope.
    a->SetLatitude(host->Location().Latitude());
    a->SetLongitude(host->Location().Longitude());
    TAccount* account = Alignment().Account().Add(std::move(a));
    // Add has taken ownership by now, so the host is set through the pointer it returned.
    account->SetHostZip(host);
    return account;
  }

  void Send(QEvent::Type type, const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
  {
    // Qt reports the button that caused the event separately from those held. A move is caused by
    // none, and a release reports the state after it, with nothing held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(p), QPointF(fBox->mapToGlobal(p)), button, buttons, modifiers);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // When it returns, the handlers have finished, including the query window a release may open.
    QApplication::sendEvent(fBox, &event);
  }
  // A double-click as it arrives: a press and a release, the double-click in
  // place of the second press, and its release.
  void DoubleClick(const QPoint& p) const
  {
    Send(QEvent::MouseButtonPress, p);
    Send(QEvent::MouseButtonRelease, p);
    Send(QEvent::MouseButtonDblClick, p);
    Send(QEvent::MouseButtonRelease, p);
  }
  // A drag pressed at the first point through the others in small steps;
  // the cursor rests at the last when the button is released.
  void Drag(const std::vector<QPoint>& points, Qt::KeyboardModifiers press = Qt::NoModifier,
            Qt::KeyboardModifiers move = Qt::NoModifier, Qt::KeyboardModifiers release = Qt::NoModifier) const
  {
    PressAndMove(points, press, move);
    // The cursor is moved before the release because the own-level windows open at the cursor's
    // position, and events made by hand do not move it.
    QCursor::setPos(fBox->mapToGlobal(points.back()));
    Send(QEvent::MouseButtonRelease, points.back(), release);
  }
  // The drag without its release: eight moves from each point to the next.
  void PressAndMove(const std::vector<QPoint>& points, Qt::KeyboardModifiers press = Qt::NoModifier,
                    Qt::KeyboardModifiers move = Qt::NoModifier) const
  {
    // With a single point the loop below does nothing, so the call is a bare press.
    Send(QEvent::MouseButtonPress, points.front(), press);
    // Multiplying before dividing keeps short steps from rounding to nothing, and the eighth move
    // lands exactly on the next point. A leg 80 pixels long gives moves at 10, 20 and so on up to
    // 80.
    for (std::size_t k = 1; k < points.size(); ++k)
      for (int i = 1; i <= 8; ++i)
        Send(QEvent::MouseMove, points[k - 1] + (points[k] - points[k - 1]) * i / 8, move);
  }
  // A closed rectangle round the locations of the zip codes, margin pixels
  // beyond them.
  std::vector<QPoint> Lasso(std::initializer_list<const char*> ids, int margin = 6) const
  {
    QRect box;
    // Each location counts as one pixel, because uniting with an empty rectangle would add
    // nothing; the null rectangle at the start drops out in the first union.
    for (const char* id : ids)
      box |= QRect(At(id), QSize(1, 1));
    // For locations (100, 50) and (160, 80) and a margin of 6 the corners are (94, 44), (166, 44),
    // (166, 86) and (94, 86). The first corner is repeated at the end to close the path.
    box.adjust(-margin, -margin, margin, margin);
    return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()};
  }
  void ExpectPointInMap(const TQueryCall& call) const
  {
    // The recorded point is on the screen, so it is mapped back to the paint box before it is
    // compared with the box's area.
    EXPECT_TRUE(fBox->rect().contains(fBox->mapFromGlobal(call.fPoint))) << call.fPoint.x() << "," << call.fPoint.y();
  }
  // After a gesture: no highlight, no gesture, the tool alone, the map thawed.
  void ExpectIdle(TAppMode tool) const
  {
    // The mode is a set, so equality with the tool alone also shows that no gesture or
    // double-click mark is left in it.
    EXPECT_EQ(fForm->AppMode(), tool);
    EXPECT_EQ(Selection().SelectedZips().Count(), 0);
    EXPECT_TRUE(Selection().SelectedAccounts().empty());
    EXPECT_EQ(Selection().SelectedTerritories().Count(), 0);
    EXPECT_EQ(Selection().SelectedShape().Count(), 0);
    EXPECT_EQ(fForm->MouseData().OriginalClick(), TMouseData::kUnset);
    EXPECT_EQ(fForm->MouseData().ClickCount(), 0);
    EXPECT_EQ(fForm->ButtonsDown(), Qt::NoButton);
    EXPECT_EQ(fForm->FreezeDepth(), 0);
  }

  TMapPaintBox* fBox = nullptr;
  std::vector<TQueryCall> fCalls;
  // Not owned; valid as long as the form keeps the recorder it was given.
  TRecordingWindows* fWindows = nullptr;
};

}  // namespace

TEST_F(QueryGesturesTest, AccountsOnlyLassoSelectsAccountsAndOpensTheZipWindow)
{
  for (const char* id : {kShawnee, kDouglas, kJohnson})
    AddAccount(QStringLiteral("A") + QString::fromLatin1(id), id);
  Tool("actLassoSelect");
  EXPECT_EQ(fForm->AppMode(), TAppMode{amQueryLasso});
  // Choosing a tool also stores it as the default mode, which is why TearDown resets that
  // preference.
  EXPECT_EQ(fForm->Preferences().DefaultMode(), dmLasso);
  EXPECT_EQ(fForm->MapCursorNumber(), 75);
  Tool("actOnlyAccounts");
  ASSERT_EQ(Center().AlignmentScope(), asAccounts);

  const std::vector<QPoint> lasso = Lasso({kShawnee, kDouglas, kJohnson});
  // Only the press is sent, enough to see the gesture's mark in the mode before any move.
  PressAndMove({lasso[0]});
  EXPECT_TRUE(fForm->AppMode().Contains(amActiveQuery));
  EXPECT_EQ(Selection().Color(), TMapSelection::kDefaultColor);
  PressAndMove(lasso);
  // The lasso has the press point and one per move.
  EXPECT_EQ(fForm->MouseData().ClickCount(), 1 + 8 * int(lasso.size() - 1));
  // The zip codes under the lasso stay out because the scope is accounts only, yet the window that
  // opens is still the zip-code one.
  EXPECT_EQ(Selection().SelectedZips().Count(), 0);
  EXPECT_EQ(Selection().SelectedAccounts().size(), 3u);
  Send(QEvent::MouseButtonRelease, lasso.back());

  ASSERT_EQ(fCalls.size(), 1u);
  const TQueryCall& c = fCalls[0];
  EXPECT_EQ(c.fKind, TQueryWindowKind::qwZipcodes);
  EXPECT_EQ(c.fZips, 0);
  EXPECT_EQ(c.fAccounts, 3);
  EXPECT_EQ(c.fTerritories, 0);
  // The map is frozen while the window is up; ExpectIdle checks at the end that the depth is back
  // at 0.
  EXPECT_GT(c.fFreezeDepth, 0);
  // The zip-code window gets the tool set without the gesture's mark, and
  // the release point on the screen.
  EXPECT_EQ(c.fAppMode, TAppMode{amQueryLasso});
  EXPECT_EQ(c.fFormMode, TAppMode{amQueryLasso});
  EXPECT_EQ(c.fPoint, fBox->mapToGlobal(lasso.back()));
  ExpectPointInMap(c);
  ExpectIdle(TAppMode{amQueryLasso});
}

TEST_F(QueryGesturesTest, EachToolTakesItsOperationByScope)
{
  for (const char* id : {kShawnee, kDouglas, kJohnson})
    AddAccount(QStringLiteral("A") + QString::fromLatin1(id), id);
  TTerritory* douglas = MakeTerritory({kDouglas});
  // Only Douglas's account belongs to the territory, so the own-level cases expect one account
  // while the lower-level ones expect three.
  Center().AssignAccount(Alignment().Account().Find(QStringLiteral("A") + QString::fromLatin1(kDouglas)), douglas);
  ASSERT_EQ(douglas->Accounts().Count(), 1);
  const QPoint centre = At(kDouglas);
  // A circle from Douglas out past Shawnee and Johnson.
  const int reach = int(1.3 * qMax(QLineF(centre, At(kShawnee)).length(), QLineF(centre, At(kJohnson)).length()));
  // The press is the circle's centre and the distance dragged is its radius.
  const std::vector<QPoint> circle = {centre, centre + QPoint(reach / 2, 0), centre + QPoint(reach, 0)};
  struct TCase {
    const char* fTool;
    const char* fScope;
    bool fCircle;
    TQueryWindowKind fKind;
    // Whether the three zip codes are expected in the selection; when false there must be none at
    // all.
    bool fZips;
    int fAccounts;
  } cases[] = {
      {"actLassoSelect", "actZipAccounts", false, TQueryWindowKind::qwZipcodes, true, 3},
      {"actLassoSelect", "actOnlyZips", false, TQueryWindowKind::qwZipcodes, true, 0},
      {"actLassoSelect", "actOnlyAccounts", false, TQueryWindowKind::qwZipcodes, false, 3},
      {"actCircleSelect", "actZipAccounts", true, TQueryWindowKind::qwZipcodes, true, 3},
      {"actCircleSelect", "actOnlyZips", true, TQueryWindowKind::qwZipcodes, true, 0},
      {"actCircleSelect", "actOnlyAccounts", true, TQueryWindowKind::qwZipcodes, false, 3},
      // The own-level tools take the territory and all of it.
      {"actTerritorySelect", "actOnlyAccounts", false, TQueryWindowKind::qwTerritories, true, 1},
      {"actTerritoryCircleSelect", "actOnlyZips", true, TQueryWindowKind::qwTerritories, true, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.fTool) + " " + c.fScope);
    // Both tool and scope are set in every case, so no case depends on what the one before it
    // left.
    Tool(c.fTool);
    Tool(c.fScope);
    // Cleared in each pass, so the first entry belongs to this gesture.
    fCalls.clear();
    Drag(c.fCircle ? circle : Lasso({kShawnee, kDouglas, kJohnson}));
    ASSERT_EQ(fCalls.size(), 1u);
    const TQueryCall& call = fCalls[0];
    EXPECT_EQ(call.fKind, c.fKind);
    EXPECT_EQ(call.fAccounts, c.fAccounts);
    if (c.fKind == TQueryWindowKind::qwTerritories) {
      EXPECT_EQ(call.fTerritoryList, std::vector<const TTerritory*>{douglas});
      // Scope has no say at this level: the territory brings its one zip code even under accounts
      // only, and its one account even under zip codes only.
      EXPECT_EQ(call.fZips, 1);
      // The own-level windows take the cursor's position.
      EXPECT_EQ(call.fPoint, QCursor::pos());
    } else {
      EXPECT_EQ(call.fTerritories, 0);
      const bool all = std::find(call.fZipList.begin(), call.fZipList.end(), Zip(kShawnee)) != call.fZipList.end() &&
                       std::find(call.fZipList.begin(), call.fZipList.end(), Zip(kDouglas)) != call.fZipList.end() &&
                       std::find(call.fZipList.begin(), call.fZipList.end(), Zip(kJohnson)) != call.fZipList.end();
      // A false result would also fit one or two of the zip codes being there, so the next check
      // demands that the list be empty when none is expected.
      EXPECT_EQ(all, c.fZips);
      EXPECT_EQ(call.fZips > 0, c.fZips);
    }
    EXPECT_EQ(call.fAppMode.Contains(amActiveQuery), false);
    ExpectPointInMap(call);
    // The current mode is passed in because the tool differs by case. Its comparison therefore
    // holds by itself, and the gesture's mark is checked on its own line below.
    ExpectIdle(fForm->AppMode());
    EXPECT_FALSE(fForm->AppMode().Contains(amActiveQuery));
  }
}

TEST_F(QueryGesturesTest, DistrictMapLassoOfDistrictsAndTerritoriesOpensTheDistrictWindow)
{
  TTerritory* shawnee = MakeTerritory({kShawnee});
  TTerritory* douglas = MakeTerritory({kDouglas});
  TTerritory* johnson = MakeTerritory({kJohnson});
  TDistrict* west = Center().DistrictAdd(QStringLiteral("W"), QStringLiteral("West"));
  TDistrict* east = Center().DistrictAdd(QStringLiteral("E"), QStringLiteral("East"));
  Center().DistrictAssignTerritory(shawnee, west);
  Center().DistrictAssignTerritory(douglas, west);
  Center().DistrictAssignTerritory(johnson, east);
  fForm->AddDistrictMapView();
  // The added view is the last one, so its tab index is the view count less one.
  fForm->ChromeTabs()->SetActiveIndex(fForm->ViewCount() - 1);
  ASSERT_EQ(ViewKindOf(*fForm->CurrentView()), vkDistrictMap);
  // The new view is drawn before the gestures, because the box now shows a different map.
  GrabMap(*fForm);

  // The lower-level lasso on a district map takes territories.
  Tool("actLassoSelect");
  Drag(Lasso({kShawnee, kDouglas, kJohnson}));
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fCalls[0].fKind, TQueryWindowKind::qwTerritories);
  EXPECT_EQ(fCalls[0].fTerritories, 3);
  EXPECT_EQ(fCalls[0].fDistricts, 0);
  ExpectPointInMap(fCalls[0]);

  // The own-level lasso takes districts and their territories: the district
  // window wins.
  Tool("actTerritorySelect");
  // The calls are not cleared between the two gestures, so this one is found at index 1.
  Drag(Lasso({kShawnee, kDouglas, kJohnson}));
  ASSERT_EQ(fCalls.size(), 2u);
  EXPECT_EQ(fCalls[1].fKind, TQueryWindowKind::qwDistricts);
  // West holds two territories and East one, each of a single zip code, which gives 2 districts, 3
  // territories and 3 zip codes.
  EXPECT_EQ(fCalls[1].fDistricts, 2);
  EXPECT_EQ(fCalls[1].fTerritories, 3);
  EXPECT_EQ(fCalls[1].fZips, 3);
  EXPECT_EQ(fCalls[1].fPoint, QCursor::pos());
  ExpectPointInMap(fCalls[1]);
  ExpectIdle(TAppMode{amQueryPolygonTerritory});
}

TEST_F(QueryGesturesTest, ShiftAtReleaseOrEscapeOpensNoWindowAndDropsTheHighlight)
{
  Tool("actLassoSelect");
  const std::vector<QPoint> lasso = Lasso({kShawnee, kDouglas, kJohnson});
  PressAndMove(lasso);
  ASSERT_EQ(Selection().SelectedZips().Count(), 3);
  ASSERT_GT(Selection().SelectedShape().Count(), 0);
  // Taken before the release, while the highlight is still on the map, for the comparison below.
  const QImage during = GrabMap(*fForm);
  Send(QEvent::MouseButtonRelease, lasso.back(), Qt::ShiftModifier);
  EXPECT_TRUE(fCalls.empty());
  ExpectIdle(TAppMode{amQueryLasso});
  // The map no longer shows the highlight.
  const QImage after = GrabMap(*fForm);
  // Counts the pixels that have exactly the highlight's default colour; near shades do not count.
  const auto red = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        n += image.pixel(x, y) == PixelColor(TMapSelection::kDefaultColor) ? 1 : 0;
    return n;
  };
  // More than 50 pixels means an outline was really drawn, so that the zero afterwards shows it
  // disappearing and not a highlight that was never there.
  EXPECT_GT(red(during), 50);
  EXPECT_EQ(red(after), 0);

  // Esc ends the lasso the same way.
  PressAndMove(lasso);
  ASSERT_EQ(Selection().SelectedZips().Count(), 3);
  // The key is given to the form directly; true means it was used.
  EXPECT_TRUE(fForm->FormKeyDown(Qt::Key_Escape, Qt::NoModifier));
  ExpectIdle(TAppMode{amQueryLasso});
  // The button is still down when Esc ends the gesture, so its release arrives later and must
  // neither open a window nor start anything.
  Send(QEvent::MouseButtonRelease, lasso.back());
  EXPECT_TRUE(fCalls.empty());
  ExpectIdle(TAppMode{amQueryLasso});
}

TEST_F(QueryGesturesTest, ControlAtThePressKeepsTheLassoToTheFilterElement)
{
  // A filter layer of three elements, one per county of the row.
  auto layer = std::make_unique<TStaticLayer>(fForm->MapZoom());
  for (const char* id : {kShawnee, kDouglas, kJohnson}) {
    auto element = std::make_unique<TStaticElement>();
    element->SetName(QString::fromLatin1(id));
    // The shape is copied, so the element has its own outline and leaves the zip code's untouched.
    element->Shape().Copy(*Zip(id)->Shape());
    layer->Add(std::move(element));
  }
  // Sorted once after all three elements are in, before the layer is used as a filter.
  layer->SortElements();
  // The same layer goes to the project's list and to the view as a raw pointer, so the unique_ptr
  // must let go of it first.
  TStaticLayer* filter = layer.release();
  fForm->Project()->StaticLayerList().Add(filter);
  TMapView& view = *fForm->CurrentMapView();
  view.StaticLayer()->Add(filter);
  view.StaticLayer()->SetFilterLayer(filter);
  // Shawnee and Douglas get an account and Johnson none: a lasso without a limit finds two, one
  // limited to Douglas finds one.
  AddAccount(QStringLiteral("A-S"), kShawnee);
  AddAccount(QStringLiteral("A-D"), kDouglas);
  Tool("actLassoSelect");
  Tool("actZipAccounts");

  // Pressed in Douglas with Ctrl, round all three with Ctrl held.
  const QPoint press = At(kDouglas) + QPoint(0, 4);
  const std::vector<QPoint> box = Lasso({kShawnee, kDouglas, kJohnson});
  const QPoint bottom(press.x(), box[2].y());
  // The path runs from the press straight down to the box's lower edge, round the four corners and
  // back up the same line. The two vertical legs coincide and enclose nothing, so the lasso covers
  // the whole box although it starts inside Douglas.
  const std::vector<QPoint> lasso = {press, bottom, box[3], box[0], box[1], box[2], bottom, press};
  // The three modifiers are those of the press, the moves and the release, in that order.
  Drag(lasso, Qt::ControlModifier, Qt::ControlModifier, Qt::ControlModifier);
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fCalls[0].fZipList, std::vector<const TZipcode*>{Zip(kDouglas)});
  EXPECT_EQ(fCalls[0].fAccounts, 1);
  // The zip-code window empties the zip scope.
  EXPECT_TRUE(Selection().ZipsInScope().Empty());

  // Without Ctrl at the press the scope is the gesture's: none, whatever
  // the earlier gesture left.
  Drag(lasso, Qt::NoModifier, Qt::ControlModifier, Qt::NoModifier);
  ASSERT_EQ(fCalls.size(), 2u);
  EXPECT_EQ(fCalls[1].fZips, 3);
  EXPECT_EQ(fCalls[1].fAccounts, 2);
  // Ctrl at the press but not while moving: no limit either.
  Drag(lasso, Qt::ControlModifier, Qt::NoModifier, Qt::NoModifier);
  ASSERT_EQ(fCalls.size(), 3u);
  EXPECT_EQ(fCalls[2].fZips, 3);
  // Ctrl pressed during the drag re-runs the step with the limit.
  PressAndMove(lasso, Qt::ControlModifier);
  EXPECT_EQ(Selection().SelectedZips().Count(), 3);
  // No mouse move is sent here; the key alone must cut the selection from three zip codes to one.
  fForm->FormKeyDown(Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(Selection().SelectedZips().Count(), 1);
  EXPECT_TRUE(Selection().SelectedZips().Contains(Zip(kDouglas)));
  Send(QEvent::MouseButtonRelease, lasso.back(), Qt::ControlModifier);
  ASSERT_EQ(fCalls.size(), 4u);
  EXPECT_EQ(fCalls[3].fZips, 1);
}

TEST_F(QueryGesturesTest, DoubleClickOnAPointZipSymbolOpensTheZipWindow)
{
  // Douglas as a point zip code: its location only.
  TZipcode* point = Zip(kDouglas);
  // Without its outline the zip code can be hit only through its symbol, which is what the offsets
  // below test.
  point->Shape()->Clear();
  ASSERT_TRUE(point->IsPoint());
  AddAccount(QStringLiteral("A-D"), kDouglas);
  TMapView& view = *fForm->CurrentMapView();
  // Symbols of half side 8 at any zoom.
  TZipcodeLayer& zips = *view.ZipcodeLayer();
  zips.SetShowPointZipsAt(1);
  zips.SetMaxPointZipsAt(2);
  zips.SetMaxPointZipSize(8);
  zips.SetPointZipSize(8);
  // Fixes the size the cases rely on: offsets of 5 and 7 pixels lie within the half side of 8, and
  // 12 lies outside.
  ASSERT_EQ(zips.PointZipSizeAt(fForm->MapZoom()->PixelsPerDegree()), 8);
  Tool("actCircleSelect");
  const QPoint at = At(kDouglas);
  struct TCase {
    QPoint fOffset;
    bool fHit;
  } cases[] = {{QPoint(5, 0), true}, {QPoint(0, -7), true}, {QPoint(12, 0), false}};
  for (const TCase& c : cases) {
    // Puts both offsets into one number for the failure message: (5, 0) reads 500, (0, -7) reads
    // -7 and (12, 0) reads 1200.
    SCOPED_TRACE(c.fOffset.x() * 100 + c.fOffset.y());
    fCalls.clear();
    QCursor::setPos(fBox->mapToGlobal(at + c.fOffset));
    DoubleClick(at + c.fOffset);
    ASSERT_EQ(fCalls.size(), c.fHit ? 1u : 0u);
    if (c.fHit) {
      EXPECT_EQ(fCalls[0].fKind, TQueryWindowKind::qwZipcodes);
      EXPECT_EQ(fCalls[0].fZipList, std::vector<const TZipcode*>{point});
      EXPECT_EQ(fCalls[0].fAccounts, 1);
      // Unlike a lasso's window, this one is handed the double-click mark together with the tool.
      EXPECT_EQ(fCalls[0].fAppMode, (TAppMode{amQueryCircle, amDoubleClick}));
      EXPECT_EQ(fCalls[0].fPoint, fBox->mapToGlobal(at + c.fOffset));
      EXPECT_GT(fCalls[0].fFreezeDepth, 0);
      ExpectPointInMap(fCalls[0]);
      // Until the posted end the mouse is ignored.
      EXPECT_TRUE(fForm->AppMode().Contains(amDoubleClick));
    }
    // The end of a double-click is posted rather than done at once, so events must run before the
    // idle state can be expected.
    QApplication::processEvents();
    ExpectIdle(TAppMode{amQueryCircle});
  }
  // Only zip codes: the window gets the zip code without its account.
  Tool("actOnlyZips");
  fCalls.clear();
  QCursor::setPos(fBox->mapToGlobal(at));
  // An offset of (3, 3) is still inside the symbol, so what is tested here is the scope.
  DoubleClick(at + QPoint(3, 3));
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fCalls[0].fAccounts, 0);
  // Lets the posted end run before the test finishes.
  QApplication::processEvents();
}

TEST_F(QueryGesturesTest, DoubleClickLevelsAndUnassignedGround)
{
  TTerritory* douglas = MakeTerritory({kDouglas});
  TDistrict* district = Center().DistrictAdd(QStringLiteral("D"), QStringLiteral("D"));
  Center().DistrictAssignTerritory(douglas, district);
  struct TCase {
    const char* fTool;
    const char* fZip;
    // The number of windows expected for this case, not to be confused with the fixture's list of
    // the same name.
    int fCalls;
    TQueryWindowKind fKind;
  } cases[] = {
      // An own-level double-click on unassigned ground does nothing.
      {"actTerritorySelect", kJohnson, 0, TQueryWindowKind::qwTerritories},
      {"actTerritoryCircleSelect", kDouglas, 1, TQueryWindowKind::qwTerritories},
      {"actLassoSelect", kJohnson, 1, TQueryWindowKind::qwZipcodes},
      {"actLassoSelect", kDouglas, 1, TQueryWindowKind::qwZipcodes},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.fTool) + " " + c.fZip);
    Tool(c.fTool);
    // Read from the form after the tool is chosen, so the table needs no column for the mode to
    // return to.
    const TAppMode tool = fForm->AppMode();
    fCalls.clear();
    // The cursor is put on the clicked point because the window's position is compared with it
    // below.
    QCursor::setPos(fBox->mapToGlobal(At(c.fZip)));
    DoubleClick(At(c.fZip));
    ASSERT_EQ(int(fCalls.size()), c.fCalls);
    if (c.fCalls > 0) {
      EXPECT_EQ(fCalls[0].fKind, c.fKind);
      if (c.fKind == TQueryWindowKind::qwTerritories) {
        EXPECT_EQ(fCalls[0].fTerritoryList, std::vector<const TTerritory*>{douglas});
      } else {
        EXPECT_EQ(fCalls[0].fZipList, std::vector<const TZipcode*>{Zip(c.fZip)});
        // The lower-level tool takes the zip code alone, even in Douglas, which belongs to a
        // territory.
        EXPECT_EQ(fCalls[0].fTerritories, 0);
      }
      EXPECT_EQ(fCalls[0].fPoint, QCursor::pos());
      ExpectPointInMap(fCalls[0]);
    }
    QApplication::processEvents();
    ExpectIdle(tool);
  }

  // On the district map the lower-level tool double-clicks a territory and
  // the own-level one its district.
  fForm->AddDistrictMapView();
  fForm->ChromeTabs()->SetActiveIndex(fForm->ViewCount() - 1);
  GrabMap(*fForm);
  QCursor::setPos(fBox->mapToGlobal(At(kDouglas)));
  for (const char* id : {"actLassoSelect", "actTerritorySelect"}) {
    Tool(id);
    fCalls.clear();
    DoubleClick(At(kDouglas));
    ASSERT_EQ(fCalls.size(), 1u) << id;
    // Wrapping one side in std::string compares the characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(fCalls[0].fKind, id == std::string("actLassoSelect") ? TQueryWindowKind::qwTerritories
                                                                   : TQueryWindowKind::qwDistricts);
    // One in both cases: the territory clicked, or the only territory of the clicked district.
    EXPECT_EQ(fCalls[0].fTerritories, 1);
    QApplication::processEvents();
  }
}

TEST_F(QueryGesturesTest, TheReleaseQueuedBehindADoubleClickStartsNoSelection)
{
  Tool("actLassoSelect");
  const QPoint at = At(kDouglas);
  QCursor::setPos(fBox->mapToGlobal(at));
  // The double-click arrives in place of the second press; its release and
  // a move follow before the posted end.
  Send(QEvent::MouseButtonPress, at);
  Send(QEvent::MouseButtonRelease, at);
  // The first click of the pair must not open anything by itself.
  EXPECT_TRUE(fCalls.empty());
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(fBox->mapToGlobal(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // Sent by hand instead of through DoubleClick, so that the state can be checked before the
  // second release.
  QApplication::sendEvent(fBox, &dbl);
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fCalls[0].fKind, TQueryWindowKind::qwZipcodes);
  EXPECT_FALSE(fForm->AppMode().Contains(amActiveQuery));
  EXPECT_EQ(fForm->MouseData().OriginalClick(), TMouseData::kUnset);
  // No events have been processed yet, so the double-click has not ended and this move and release
  // must be ignored.
  Send(QEvent::MouseMove, at + QPoint(20, 0));
  Send(QEvent::MouseButtonRelease, at + QPoint(20, 0));
  EXPECT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(fForm->MouseData().ClickCount(), 0);
  EXPECT_FALSE(fForm->AppMode().Contains(amActiveQuery));
  QApplication::processEvents();
  ExpectIdle(TAppMode{amQueryLasso});
  // Afterwards the mouse counts again.
  Drag(Lasso({kShawnee, kDouglas}));
  // One window from the double-click and one from the drag.
  EXPECT_EQ(fCalls.size(), 2u);
}

TEST_F(QueryGesturesTest, TheMapWhileTheTerritoryWindowIsOpenShowsTheCheckedTerritories)
{
  TTerritory* shawnee = MakeTerritory({kShawnee});
  MakeTerritory({kDouglas});
  TTerritory* johnson = MakeTerritory({kJohnson});
  const TMapZoom& zoom = *fForm->MapZoom();
  // Red on the row of a county's location, from the location out to beyond
  // its far edge (west for Shawnee, east for Johnson).
  const auto redOnRow = [&](const QImage& map, const TTerritory* territory, const char* id, bool west) {
    const QPoint at = At(id);
    const TGeoBox& box = territory->Shape()->Box();
    // The scan ends 3 pixels beyond the outline so that its full width is covered: with the
    // location at x = 200 and the west edge at 120, columns 117 to 200 are read. Only the outer
    // edges of the row are used, since an edge shared with Douglas could be red because of the
    // neighbour.
    const int edge = west ? zoom.LongitudeToX(box.Minimum().Longitude()) - 3
                          : zoom.LongitudeToX(box.Maximum().Longitude()) + 3;
    // The column is checked against the image before the pixel is read, because the edge may lie
    // outside the visible map.
    for (int x = qMin(at.x(), edge); x <= qMax(at.x(), edge); ++x)
      if (x >= 0 && x < map.width() && map.pixel(x, at.y()) == PixelColor(TMapSelection::kDefaultColor))
        return true;
    return false;
  };
  // A fatal failure inside the callback leaves only the callback, so the flag is what tells the
  // test that it ran to its end.
  bool shownWhileOpen = false;
  QImage before, afterUncheck;
  fWindows->fWhileOpen = [&](TQueryWindowKind kind, TCommandCenter& command, TProject& project,
                             TMapSelection& selection, TOnRefreshDisplay refresh,
                             TPreferences& preferences, const QPoint& point) {
    ASSERT_EQ(kind, TQueryWindowKind::qwTerritories);
    TMapQueryTerritoryForm form;
    // The form is prepared as the real window would be but not run as a dialog, so the callback
    // can work its grid directly.
    form.Prepare(command, project, selection, std::move(refresh), preferences, point);
    ASSERT_EQ(form.TerritoryList().size(), 3u);
    before = GrabMap(*fForm);
    // Johnson unchecked: its outline leaves the map at once.
    int row = -1;
    for (std::size_t i = 0; i < form.TerritoryList().size(); ++i)
      if (form.TerritoryList()[i]->Territory == johnson)
        row = int(i) + 2;
    ASSERT_GE(row, 2);
    ASSERT_TRUE(form.TerritoryGrid().UserToggleCheck(0, row));
    // Taken while the callback is still running, so it shows the effect of the toggle and not of
    // the window closing.
    afterUncheck = GrabMap(*fForm);
    shownWhileOpen = true;
  };
  Tool("actTerritorySelect");
  Drag(Lasso({kShawnee, kDouglas, kJohnson}));
  ASSERT_TRUE(shownWhileOpen);
  EXPECT_TRUE(redOnRow(before, shawnee, kShawnee, true));
  EXPECT_TRUE(redOnRow(before, johnson, kJohnson, false));
  // Shawnee stays checked, so its outline must survive: the toggle removes one territory, not the
  // whole highlight.
  EXPECT_TRUE(redOnRow(afterUncheck, shawnee, kShawnee, true));
  EXPECT_FALSE(redOnRow(afterUncheck, johnson, kJohnson, false));
  // Closed: the highlight is gone.
  const QImage after = GrabMap(*fForm);
  EXPECT_FALSE(redOnRow(after, shawnee, kShawnee, true));
  ExpectIdle(TAppMode{amQueryPolygonTerritory});
}

TEST_F(QueryGesturesTest, AStoredQueryToolIsAppliedAtStartUp)
{
  const struct {
    TDefaultMode fMode;
    TAlignmentMode fTool;
    const char* fId;
    int fCursor;
  } cases[] = {{dmLasso, amQueryLasso, "actLassoSelect", 75},
               {dmCicleLasso, amQueryCircle, "actCircleSelect", 74},
               {dmLassoTerritories, amQueryPolygonTerritory, "actTerritorySelect", 76},
               {dmCircleTerritories, amQueryCircleTerritory, "actTerritoryCircleSelect", 74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fId);
    // Stored before the second form is built, since the tool is taken over in its construction.
    // TearDown resets the preference afterwards.
    fForm->Preferences().SetDefaultMode(c.fMode);
    TMainForm form{QStringList()};
    EXPECT_EQ(form.AppMode(), TAppMode{c.fTool});
    EXPECT_TRUE(form.Commands()->IsChecked(QString::fromLatin1(c.fId)));
    EXPECT_EQ(form.MapCursorNumber(), c.fCursor);
    // The form is destroyed at the end of each pass, so its project is marked unchanged first.
    form.SetProjectDirty(false);
  }
}

TEST_F(QueryGesturesTest, AWindowThatFailsIsShownAndTheGestureStillEnds)
{
  // The recorder stores the call before it runs this, so the failed window still counts in fCalls.
  fWindows->fWhileOpen = [](TQueryWindowKind, TCommandCenter&, TProject&, TMapSelection&,
                            TOnRefreshDisplay, TPreferences&, const QPoint&) {
    throw std::runtime_error("Window failed");
  };
  Tool("actLassoSelect");
  Drag(Lasso({kShawnee, kDouglas}));
  ASSERT_EQ(fCalls.size(), 1u);
  // The exception does not reach the test: it is caught on the way and its text becomes the one
  // error prompt.
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_EQ(fPrompts.fRecords[0].fText, QStringLiteral("Window failed"));
  ExpectIdle(TAppMode{amQueryLasso});

  // A double-click's window too; the mouse counts again afterwards.
  QCursor::setPos(fBox->mapToGlobal(At(kDouglas)));
  DoubleClick(At(kDouglas));
  ASSERT_EQ(fCalls.size(), 2u);
  // Nothing was cleared in between, so this is the lasso's error plus the one from the
  // double-click.
  EXPECT_EQ(fPrompts.fRecords.size(), 2u);
  QApplication::processEvents();
  ExpectIdle(TAppMode{amQueryLasso});
}
