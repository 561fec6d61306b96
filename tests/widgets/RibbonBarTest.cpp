/*
 * Checks the ribbon and its parts: contextual tabs, galleries, the editors of a group, its buttons
 * and the application menu. One rule runs through the tests: a value set by the program is silent,
 * while a change made through the inner widget is reported by callback. The tests therefore fill a
 * control first, confirm that nothing was reported, and only then act on its editor or list. Tests
 * that click on positions or measure painted pixels first show the widget and wait for exposure or
 * process pending events, because Qt applies layout and fonts through the event loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "widgets/ColorSelector.h"
#include "widgets/RibbonBar.h"

namespace {

// The main window's ribbon in small: four fixed tabs, the map and touch-align
// contexts and the chart context; chart and touch-align tabs are never
// remembered.
class TRibbonFixture : public ::testing::Test {
protected:
  // The callback is set after the tabs exist, so fChanges holds nothing from building the ribbon.
  // Contextual tabs are added last and start hidden; the captions test relies on that order to
  // find the map's tab.
  void SetUp() override
  {
    fHome = fRibbon.AddTab("rtHome", "Home");
    fLayers = fRibbon.AddTab("rtLayers", "Layers");
    fRibbon.AddTab("rtTools", "Tools");
    fRibbon.AddTab("rtInfo", "Info");
    fMapContext = fRibbon.AddContext("Territory Map", "Territory Map", QColor(0, 120, 215));
    fTouchContext = fRibbon.AddContext("Touch Align", "Touch Align", QColor(200, 80, 0));
    fChartContext = fRibbon.AddContext("Simple Chart", "Simple Chart", QColor(0, 150, 60));
    fMap = fRibbon.AddTab("rtTerritoryMap", "Map", fMapContext);
    fTouch = fRibbon.AddTab("rtTouchAlign", "Touch Align", fTouchContext);
    fChart = fRibbon.AddTab("rtSimpleChart", "Chart", fChartContext);
    fRibbon.SetRemembered(fTouch, false);
    fRibbon.SetRemembered(fChart, false);
    fRibbon.fOnTabChanging = [this](TRibbonPage* page) { fChanges << page->Name(); };
    fRibbon.resize(900, 140);
    fRibbon.show();
  }

  // What the main window does when the current view changes kind.
  void ShowContexts(std::initializer_list<TRibbonContext*> contexts)
  {
    // Within the update the active tab may lose its context and be replaced without a report.
    // Hiding everything first means that a context missing from the list ends up hidden.
    fRibbon.BeginUpdate();
    fRibbon.HideAllContexts();
    for (TRibbonContext* c : contexts)
      fRibbon.SetContextVisible(c, true);
    fRibbon.EndUpdate();
  }

  TRibbonBar fRibbon;
  TRibbonPage *fHome, *fLayers, *fMap, *fTouch, *fChart;
  TRibbonContext *fMapContext, *fTouchContext, *fChartContext;
  QStringList fChanges;
};

}  // namespace

TEST_F(TRibbonFixture, ContextualTabsShowAndHideWithTheRememberedTab)
{
  // The first tab added is active without any call to activate it.
  EXPECT_EQ(fRibbon.ActiveTab(), fHome);
  EXPECT_FALSE(fRibbon.TabVisible(fMap));
  EXPECT_FALSE(fRibbon.ActivateTab(fMap));  // hidden tabs cannot be activated

  // A territory map becomes current; the user picks the map tab.
  ShowContexts({fMapContext});
  EXPECT_TRUE(fRibbon.TabVisible(fMap));
  EXPECT_FALSE(fRibbon.TabVisible(fChart));
  ASSERT_TRUE(fRibbon.ActivateTab(fMap));
  // The remembered tab follows what is activated, except for tabs excluded with SetRemembered.
  EXPECT_EQ(fRibbon.RememberedTab(), fMap);

  // The touch-align tool shows its tab beside the map's; choosing it is not remembered.
  fRibbon.SetContextVisible(fTouchContext, true);
  ASSERT_TRUE(fRibbon.ActivateTab(fTouch));
  EXPECT_EQ(fRibbon.RememberedTab(), fMap);

  // A chart becomes current: its tab shows and is activated, the map's hides.
  ShowContexts({fChartContext});
  EXPECT_FALSE(fRibbon.TabVisible(fMap));
  EXPECT_FALSE(fRibbon.TabVisible(fTouch));
  ASSERT_TRUE(fRibbon.ActivateTab(fChart));
  EXPECT_EQ(fRibbon.ActiveTab(), fChart);
  EXPECT_EQ(fRibbon.RememberedTab(), fMap);

  // Back to a map: the tab from before the chart returns.
  ShowContexts({fMapContext});
  // The chart tab is hidden now, so the ribbon has already moved elsewhere, and only the explicit
  // call below brings back the map tab.
  EXPECT_NE(fRibbon.ActiveTab(), fChart);
  ASSERT_TRUE(fRibbon.ActivateRememberedTab());
  EXPECT_EQ(fRibbon.ActiveTab(), fMap);
  // Four activations, four entries. The moves forced by the two context switches are absent
  // because they happened inside a batch update.
  EXPECT_EQ(fChanges, QStringList({"rtTerritoryMap", "rtTouchAlign", "rtSimpleChart", "rtTerritoryMap"}));

  // Without a batch update, hiding the active tab's context moves to a
  // visible tab and reports it.
  fRibbon.SetContextVisible(fMapContext, false);
  ASSERT_NE(fRibbon.ActiveTab(), nullptr);
  EXPECT_TRUE(fRibbon.TabVisible(fRibbon.ActiveTab()));
  // The fifth entry is the move just forced by hiding the context.
  EXPECT_EQ(fChanges.size(), 5);
  // With the map tab hidden, the call may fail or settle on another tab, but it must not end on
  // the map.
  EXPECT_FALSE(fRibbon.ActivateRememberedTab() && fRibbon.ActiveTab() == fMap);
}

TEST_F(TRibbonFixture, CaptionsOfTabsAndContextsFollowTheVocabulary)
{
  fRibbon.SetContextCaption(fMapContext, "District Map");
  fRibbon.SetTabCaption(fMap, "Zip Codes");
  EXPECT_EQ(fMapContext->Caption(), "District Map");
  EXPECT_EQ(fRibbon.TabCaption(fMap), "Zip Codes");
  // Lookup uses the fixed names given at creation, so changed captions do not affect it.
  EXPECT_EQ(fRibbon.Tab("rtTerritoryMap"), fMap);
  EXPECT_EQ(fRibbon.Context("Touch Align"), fTouchContext);
  EXPECT_EQ(fMap->Context(), fMapContext);
  ShowContexts({fMapContext});
  fRibbon.SetContextCaption(fMapContext, "A Much Longer District Map Caption");
  // The lone tab of the context widens to carry its caption.
  const int mapIndex = fRibbon.TabBar()->count() - 3;
  // Hidden tabs keep their place in the tab bar: 4 fixed and 3 contextual tabs make 7, and 7 - 3 =
  // 4 is the map's. This check guards that index before the width is measured.
  ASSERT_EQ(fRibbon.TabCaption(fMap), fRibbon.TabBar()->tabText(mapIndex));
  EXPECT_GE(fRibbon.TabBar()->tabRect(mapIndex).width(),
            fRibbon.TabBar()->fontMetrics().horizontalAdvance("A Much Longer District Map Caption"));
  fRibbon.grab();  // paints the context strip
}

TEST(RibbonGallery, ClicksGiveTheirTagAndSelectingIsSilent)
{
  TRibbonGallery gallery(5, QSize(87, 45));
  std::vector<int> clicked;
  gallery.fOnItemClick = [&clicked](int tag) { clicked.push_back(tag); };
  const int group = gallery.AddGroup();
  QPixmap glyph(87, 45);
  glyph.fill(Qt::white);
  // Tags start at 100 so that a tag cannot be mistaken for a position.
  for (int i = 0; i < 7; ++i)
    gallery.AddItem(group, QString("Palette %1").arg(i), glyph, 100 + i);
  gallery.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
  QListWidget* list = gallery.GroupList(group);
  ASSERT_EQ(gallery.ItemCount(group), 7);

  for (int position : {3, 0, 6}) {
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list.
    const QRect r = list->visualItemRect(list->item(position));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  EXPECT_EQ(clicked, std::vector<int>({103, 100, 106}));
  EXPECT_EQ(gallery.SelectedTag(), 106);
  // Five columns: the sixth item starts the second row.
  EXPECT_GT(list->visualItemRect(list->item(5)).top(), list->visualItemRect(list->item(4)).top());

  // SelectItem takes a position, so 2 selects tag 102. It does not call fOnItemClick, which is why
  // the click count below is still 3.
  EXPECT_TRUE(gallery.SelectItem(group, 2));
  EXPECT_EQ(gallery.SelectedTag(), 102);
  EXPECT_FALSE(gallery.SelectItem(group, 7));  // beyond the items: kept
  // Only one group was added, so there is no group 1. A refused call leaves the selection alone.
  EXPECT_FALSE(gallery.SelectItem(1, 0));
  EXPECT_EQ(gallery.SelectedTag(), 102);
  EXPECT_EQ(clicked.size(), 3u);

  gallery.Clear();
  EXPECT_EQ(gallery.GroupCount(), 0);
  // -1 stands for no selection.
  EXPECT_EQ(gallery.SelectedTag(), -1);
}

TEST(RibbonGroup, EditorsReportUserChangesButNotFills)
{
  TRibbonGroup group("Options");
  std::vector<double> spins, numbers;
  std::vector<int> combos;
  std::vector<bool> checks;
  std::vector<QColor> colours;
  // The numbers are the lowest value, the highest value and the step, as the clamping and stepping
  // below show.
  TRibbonSpinEdit* radius = group.AddSpinEdit("Radius", 10, 200, 5, 0, " px");
  radius->fOnChange = [&spins](double v) { spins.push_back(v); };
  TRibbonCombo* combo = group.AddCombo("Data");
  combo->fOnChange = [&combos](int i) { combos.push_back(i); };
  TRibbonCheck* check = group.AddCheck("Show");
  check->fOnChange = [&checks](bool b) { checks.push_back(b); };
  TRibbonColorEdit* colour = group.AddColorEdit("Color");
  colour->fOnChange = [&colours](const QColor& c) { colours.push_back(c); };
  TRibbonNumberEdit* bound = group.AddNumberEdit("Lower", "#,##0.00");
  bound->fOnChange = [&numbers](double v) { numbers.push_back(v); };

  radius->SetValue(50);
  // Replacing the items changes the current index inside the combo box, and even that must stay
  // silent.
  combo->SetItems({"Sales", "Workload"}, 1);
  combo->SetIndex(0);
  check->SetChecked(true);
  colour->SetColor(Qt::red);
  bound->SetValue(1.5);
  EXPECT_TRUE(spins.empty() && combos.empty() && checks.empty() && colours.empty() && numbers.empty());
  EXPECT_EQ(radius->Value(), 50);
  EXPECT_EQ(radius->Editor()->text(), "50 px");
  EXPECT_EQ(bound->Editor()->text(), "1.50");

  // From here on the inner editors are driven directly, which counts as a user change. One step
  // from 50 gives 55, and 500 is cut to 200, hence the two spin reports.
  radius->Editor()->stepBy(1);
  radius->Editor()->setValue(500);  // clamped to the range
  // The index was set to 0 above, so this is a real change and gives one report.
  combo->Editor()->setCurrentIndex(1);
  // The box was checked by the program, so the click clears it and reports false.
  check->Editor()->click();
  colour->Editor()->Choose(Qt::blue);
  bound->Editor()->clear();
  QTest::keyClicks(bound->Editor(), "2.5");
  EXPECT_EQ(spins, std::vector<double>({55, 200}));
  EXPECT_EQ(combos, std::vector<int>({1}));
  EXPECT_EQ(checks, std::vector<bool>({false}));
  EXPECT_EQ(colours, std::vector<QColor>({QColor(Qt::blue)}));
  // Typing is reported as it goes: "2" gives 2, "2." adds nothing, and "2.5" gives 2.5. Clearing
  // the text before that is not reported, because an empty text is no number.
  EXPECT_EQ(numbers, std::vector<double>({2, 2.5}));
  EXPECT_EQ(TColorSelector::StandardColors().size(), 40);
}

TEST(RibbonNumberEdit, DisplayFormatUntilTypedInThenTheEditFormat)
{
  const struct {
    const char* display;
    const char* edit;
    double value;
    const char* shown;
    const char* typing;
  } cases[] = {
      {"#,##0%", "###0.###", -15, "-15%", "-15"},
      {"#,##0%", "###0.###", 12.3456, "12%", "12.346"},
      {"\"$\"#,##0.00", "", 1234.5, "$1,234.50", "1234.5"},
      {"#,##0", "", 3.25, "3", "3.25"},
      {"", "", 1e6, "1000000", "1000000"},
  };
  for (const auto& c : cases) {
    TRibbonNumberEdit edit("Value");
    std::vector<double> reported;
    edit.fOnChange = [&reported](double v) { reported.push_back(v); };
    edit.SetDisplayFormat(c.display);
    edit.SetEditFormat(c.edit);
    edit.SetValue(c.value);
    EXPECT_EQ(edit.Editor()->text(), c.shown) << c.display;
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason), out(QEvent::FocusOut, Qt::MouseFocusReason);
    // The focus event is delivered directly and handled before the call returns, so the test needs
    // neither a shown window nor real keyboard focus.
    QApplication::sendEvent(edit.Editor(), &in);
    EXPECT_EQ(edit.Editor()->text(), c.typing) << c.display;
    QApplication::sendEvent(edit.Editor(), &out);
    EXPECT_EQ(edit.Editor()->text(), c.shown) << c.display;
    EXPECT_TRUE(reported.empty()) << c.display;
    // Compares with the exact value: showing 12.3456 as "12%" or "12.346" must not write the
    // rounded text back.
    EXPECT_EQ(edit.Value(), c.value);
  }

  // What is typed is reported; leaving shows it in the display format, or
  // the last number when the text is none.
  TRibbonNumberEdit edit("Percentage");
  std::vector<double> reported;
  edit.fOnChange = [&reported](double v) { reported.push_back(v); };
  edit.SetDisplayFormat("#,##0%");
  edit.SetEditFormat("###0.###");
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason), out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit.Editor(), &in);
  edit.Editor()->clear();
  QTest::keyClicks(edit.Editor(), "-30");
  QApplication::sendEvent(edit.Editor(), &out);
  // The lone "-" typed first is no number and is skipped; "-3" and "-30" are reported as they
  // appear.
  EXPECT_EQ(reported, std::vector<double>({-3, -30}));
  EXPECT_EQ(edit.Editor()->text(), "-30%");
  QApplication::sendEvent(edit.Editor(), &in);
  edit.Editor()->setText("-");
  QApplication::sendEvent(edit.Editor(), &out);
  // "-" cannot be read as a number, so leaving the field restores the last one, and nothing new is
  // reported.
  EXPECT_EQ(edit.Editor()->text(), "-30%");
  EXPECT_EQ(reported.size(), 2u);
}

TEST(RibbonNumberEdit, NumbersOutsideItsRangeAreNotReported)
{
  TRibbonNumberEdit edit("Percentage");
  edit.SetRange(0, 100);
  std::vector<double> reported;
  edit.fOnChange = [&reported](double v) { reported.push_back(v); };
  // setText is enough to cause a report, so the editor reacts to any change of its text and not
  // just to key presses.
  for (const char* text : {"40", "101", "-5", "100", "0"})
    edit.Editor()->setText(QString::fromLatin1(text));
  // Both ends of the range are allowed: 100 and 0 are reported, 101 and -5 are dropped.
  EXPECT_EQ(reported, std::vector<double>({40, 100, 0}));
}

TEST(RibbonGroup, DropDownAndSplitButtons)
{
  TRibbonGroup group("Home");
  QAction addView("Add View"), lasso("Lasso");
  lasso.setCheckable(true);
  QMenu views, tools;
  views.addAction("District Map");
  tools.addAction("Circle");
  int lassoRuns = 0;
  QObject::connect(&lasso, &QAction::triggered, [&lassoRuns]() { ++lassoRuns; });
  QToolButton* drop = group.AddDropDownButton(&addView, &views);
  QToolButton* split = group.AddSplitButton(&lasso, &tools, false);
  QToolButton* large = group.AddLargeButton(&addView);
  QToolButton* small = group.AddSmallButton(&lasso);
  // With InstantPopup the whole button opens the menu. With MenuButtonPopup only the arrow part
  // does, and the rest runs the action.
  EXPECT_EQ(drop->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(split->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(split->menu(), &tools);
  EXPECT_EQ(large->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(small->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  group.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
  // Four pixels from the left edge is well away from the arrow, so the click runs the action
  // instead of opening the menu.
  QTest::mouseClick(split, Qt::LeftButton, Qt::NoModifier, QPoint(4, split->height() / 2));
  EXPECT_EQ(lassoRuns, 1);
  // The button mirrors the action's checked state, which the click has toggled.
  EXPECT_TRUE(split->isChecked());
  EXPECT_EQ(split->text(), "Lasso");
}

TEST(ApplicationMenu, RecentPaneAndCommandsRunAfterTheDropDownCloses)
{
  TApplicationMenu menu("File");
  QAction open("Open");
  // Starts as true, so it turns false only if the command really ran and found the popup hidden.
  bool popupOpenWhenRun = true;
  QObject::connect(&open, &QAction::triggered,
                   [&]() { popupOpenWhenRun = menu.PopupWidget()->isVisible(); });
  menu.AddAction(&open);
  menu.AddSeparator();
  QMenu exports;
  exports.addAction("Export to KML");
  menu.AddMenu("Export", "file-export", &exports);
  // Captions and paths are parallel lists: the caption at an index belongs to the file at the same
  // index.
  menu.SetRecentFiles({"1 Accounts.terivane", "2 West"}, {"/data/Accounts.terivane", "/data/West"});
  EXPECT_EQ(menu.RecentCaptions(), QStringList({"1 Accounts.terivane", "2 West"}));
  int recentIndex = -1;
  QString recentFile;
  menu.fOnRecentClick = [&](int index, const QString& file) {
    recentIndex = index;
    recentFile = file;
  };
  menu.show();

  menu.Popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.PopupWidget()));
  QListWidget* recent = menu.RecentList();
  QTest::mouseClick(recent->viewport(), Qt::LeftButton, Qt::NoModifier,
                    recent->visualItemRect(recent->item(1)).center());
  // The popup is gone as soon as the click returns, while the callback may come later from the
  // event loop, hence the wait that follows.
  EXPECT_FALSE(menu.PopupWidget()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&]() { return recentIndex == 1; }, 1000));
  // The callback receives the path, not the numbered caption that the list shows.
  EXPECT_EQ(recentFile, "/data/West");

  menu.Popup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.PopupWidget()));
  QToolButton* openButton = nullptr;
  for (QToolButton* b : menu.PopupWidget()->findChildren<QToolButton*>())
    if (b->text() == "Open")
      openButton = b;
  // Stops the test here, since the lines below use the pointer.
  ASSERT_NE(openButton, nullptr);
  open.setText("Open...");
  // The button follows the action's text even while the popup is open.
  EXPECT_EQ(openButton->text(), "Open...");
  QTest::mouseClick(openButton, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !popupOpenWhenRun; }, 1000));
}

// The strip above the tabs holds a whole line of the context captions at any
// font size, below its colour bar.
TEST_F(TRibbonFixture, ContextCaptionsHaveRoomForTheirLine)
{
  ShowContexts({fMapContext, fTouchContext});
  for (int points : {8, 10, 14, 20}) {
    SCOPED_TRACE(points);
    QFont font = fRibbon.font();
    font.setPointSize(points);
    fRibbon.setFont(font);
    fRibbon.resize(900, 300);
    // The new font and size reach the child widgets through pending events, so measuring before
    // this could read the old layout.
    QApplication::processEvents();
    const int line = QFontMetrics(font).height();
    // One text line plus three pixels is the least height the strip may have.
    EXPECT_GE(fRibbon.ContextStripHeight(), line + 3);
    const QRect tab = fRibbon.TabBar()->tabRect(fRibbon.TabBar()->currentIndex());
    // The tab's corner is converted to ribbon coordinates, so that it can be compared with the
    // strip's height. The tab must begin at or below the strip's lower edge.
    EXPECT_GE(fRibbon.TabBar()->mapTo(&fRibbon, tab.topLeft()).y(), fRibbon.ContextStripHeight());
  }
}

// A selected gallery item keeps its glyph's own colours; the selection shows
// around it.
TEST(RibbonGallery, SelectedGlyphIsNotTinted)
{
  TRibbonGallery gallery(5, QSize(87, 45));
  const int group = gallery.AddGroup();
  const QColor swatch(10, 200, 30);
  for (int i = 0; i < 3; ++i) {
    QPixmap glyph(87, 45);
    glyph.fill(swatch);
    gallery.AddItem(group, QStringLiteral("Palette %1").arg(i), glyph, i);
  }
  gallery.resize(600, 200);
  gallery.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
  QListWidget* list = gallery.GroupList(group);
  // Views can paint a selection differently with and without focus, so focus is requested before
  // the picture is taken.
  list->setFocus();
  // The second round also covers an item that was selected and no longer is.
  for (int selected : {0, 2}) {
    SCOPED_TRACE(selected);
    ASSERT_TRUE(gallery.SelectItem(group, selected));
    QApplication::processEvents();
    const QImage picture = list->viewport()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
      const QRect rect = list->visualItemRect(list->item(i));
      int exact = 0;
      // Counts the pixels in the item's rectangle that have exactly the swatch colour. A tint of
      // even one level would make them differ.
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
          exact += QColor(picture.pixel(x, y)) == swatch;
      // A glyph has 87 * 45 = 3915 pixels, and nine tenths, 3523, must be unchanged. The rest
      // leaves room for a frame or a smoothed edge.
      EXPECT_GE(exact, 87 * 45 * 9 / 10) << i;
    }
  }
}

TEST(RibbonNumberEdit, ALongValueWidensTheEditorAndShowsFromItsFirstDigit)
{
  TRibbonNumberEdit edit("Radius");
  edit.SetDisplayFormat("#,##0.0\" miles\"");
  edit.SetValue(100);
  QLineEdit* editor = edit.Editor();
  ASSERT_EQ(editor->text(), "100.0 miles");
  // Text width alone is not enough: the constant adds the room the editor needs around its text.
  const int needed = editor->fontMetrics().horizontalAdvance(editor->text()) + TRibbonNumberEdit::kEditorTextRoom;
  EXPECT_GE(editor->maximumWidth(), needed);
  // With the cursor at the start, a line edit too narrow for its text shows the beginning and not
  // the end.
  EXPECT_EQ(editor->cursorPosition(), 0);
  // A short value keeps the usual width.
  edit.SetDisplayFormat("#,##0");
  edit.SetValue(5);
  // The editor also narrows again after it was widened; the limit follows the current text.
  EXPECT_EQ(editor->maximumWidth(), TRibbonNumberEdit::kEditorWidth);
  // A value far longer than the usual width widens the editor to hold it.
  edit.SetDisplayFormat("#,##0.0\" square miles per territory\"");
  edit.SetValue(1234567);
  const int wide = editor->fontMetrics().horizontalAdvance(editor->text()) + TRibbonNumberEdit::kEditorTextRoom;
  // Makes sure that the text really exceeds the usual width. Otherwise the check below would pass
  // without any widening.
  ASSERT_GT(wide, TRibbonNumberEdit::kEditorWidth);
  EXPECT_GE(editor->maximumWidth(), wide);
}
