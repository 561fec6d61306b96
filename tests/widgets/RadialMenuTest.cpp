/*
 * Checks the ring-shaped menu and its plain QMenu counterpart through real mouse and key events.
 * Clicks are aimed with SectorCenter and read back with SectorAt, so the tests need no fixed
 * coordinates. A sector either runs its action and closes the menu, or opens the sub-ring of its
 * action's QMenu in the same window. Sizes, label places and sector indexes refer to the ring
 * shown at that moment, so they have to be asked for again after a ring or caption changes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QRegion>
#include <cmath>
#include <QTest>

#include "widgets/RadialMenu.h"

namespace {

// The territory menu of the map: lock, hide, a disabled delete, and an
// "Export" sub-ring.
class TRadial : public ::testing::Test {
protected:
  // Each test starts with the menu open at its top ring. The caption is read when an action
  // triggers, so fRun records the text of that moment and not the one given here.
  void SetUp() override
  {
    fExportMenu.addAction(&fExportKml);
    fExportMenu.addSeparator();
    fExportMenu.addAction(&fExportShp);
    fExport.setMenu(&fExportMenu);
    fDelete.setEnabled(false);
    for (QAction* a : {&fLock, &fHide, &fDelete, &fExportKml, &fExportShp})
      QObject::connect(a, &QAction::triggered, [this, a]() { fRun << a->text(); });
    fMenu.fOnCloseUp = [this]() { ++fCloseUps; };
    fMenu.SetActions({&fLock, &fHide, &fDelete, &fExport});
    fMenu.Popup(QPoint(400, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  }

  // Positions are in the menu's own coordinates, as SectorCenter returns them.
  void Click(QPoint pos) { QTest::mouseClick(&fMenu, Qt::LeftButton, Qt::NoModifier, pos); }

  QAction fLock{"Lock"}, fHide{"Hide"}, fDelete{"Delete"}, fExport{"Export"};
  QAction fExportKml{"Export to KML"}, fExportShp{"Export to Shapefile"};
  QMenu fExportMenu;
  TRadialMenu fMenu;
  QStringList fRun;
  int fCloseUps = 0;
};

}  // namespace

TEST_F(TRadial, AClickRunsTheCommandAfterClosing)
{
  ASSERT_EQ(fMenu.CurrentActions().size(), 4);
  // Centre and index must be inverse to each other. Besides the indexes, SectorAt gives -1 for the
  // middle and -2 outside the circle.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(fMenu.SectorAt(fMenu.SectorCenter(i)), i);
  EXPECT_EQ(fMenu.SectorAt(QPoint(fMenu.Size() / 2, fMenu.Size() / 2)), -1);
  EXPECT_EQ(fMenu.SectorAt(QPoint(2, 2)), -2);

  Click(fMenu.SectorCenter(2));  // disabled: nothing, still open
  EXPECT_TRUE(fMenu.IsOpen());
  EXPECT_TRUE(fRun.isEmpty());

  fLock.setText("Unlock");  // live captions
  Click(fMenu.SectorCenter(0));
  EXPECT_FALSE(fMenu.IsOpen());
  EXPECT_EQ(fRun, QStringList({"Unlock"}));
  EXPECT_EQ(fCloseUps, 1);
}

TEST_F(TRadial, SubRingsAndKeyboard)
{
  Click(fMenu.SectorCenter(3));
  ASSERT_TRUE(fMenu.InSubRing());
  EXPECT_EQ(fMenu.CurrentActions(), QList<QAction*>({&fExportKml, &fExportShp}));  // separator skipped
  // Inside a sub-ring Escape goes back one level and leaves the menu open.
  QTest::keyClick(&fMenu, Qt::Key_Escape);
  EXPECT_FALSE(fMenu.InSubRing());
  EXPECT_TRUE(fMenu.IsOpen());

  QTest::keyClick(&fMenu, Qt::Key_Right);
  QTest::keyClick(&fMenu, Qt::Key_Right);
  // The first step lands on sector 0 and the second on sector 1.
  EXPECT_EQ(fMenu.Highlighted(), 1);
  QTest::keyClick(&fMenu, Qt::Key_Return);
  EXPECT_EQ(fRun, QStringList({"Hide"}));
  EXPECT_FALSE(fMenu.IsOpen());

  fMenu.Popup(QPoint(300, 300));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  Click(fMenu.SectorCenter(3));
  // SectorCenter is evaluated after the previous click, so it refers to the two-item sub-ring,
  // where index 1 is the shapefile export.
  Click(fMenu.SectorCenter(1));
  EXPECT_EQ(fRun, QStringList({"Hide", "Export to Shapefile"}));

  fMenu.Popup(QPoint(300, 300));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  EXPECT_FALSE(fMenu.InSubRing());  // every popup starts at the top ring
  Click(QPoint(fMenu.Size() / 2, fMenu.Size() / 2));  // centre closes
  EXPECT_FALSE(fMenu.IsOpen());
  // One for each real closing: the Return key, the shapefile click and the centre click. Leaving
  // the sub-ring with Escape does not count.
  EXPECT_EQ(fCloseUps, 3);
  // Renders the widget through its paint code even though it is closed.
  fMenu.grab();
}

// The eight items of the territory menu: every caption has room for each of
// its lines inside the circle, no two captions meet, and the picture is
// transparent and the window absent outside the circle, its edge antialiased.
TEST(RadialMenuPicture, RoomForEveryCaptionOnATransparentCircle)
{
  QAction properties("Properties"), lock("Unlock"), hide("Show"), color("Color"), smallest("Smallest Cluster"),
      zoom("Territory"), remove("Delete Territory"), exportItem("Export");
  QAction kml("KML"), geo("GeoJSON"), excel("Excel");
  QMenu exportMenu;
  exportMenu.addActions({&excel, &kml, &geo});
  exportItem.setMenu(&exportMenu);
  TRadialMenu menu;
  menu.SetActions({&properties, &lock, &hide, &color, &smallest, &zoom, &remove, &exportItem});
  menu.Popup(QPoint(500, 500));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  const QFontMetrics fm = menu.fontMetrics();
  const QPointF centre(menu.Size() / 2.0, menu.Size() / 2.0);
  const QList<QAction*> actions = menu.CurrentActions();
  ASSERT_EQ(actions.size(), 8);
  for (int i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(actions[i]->text().toStdString());
    const QRect label = menu.LabelRect(i);
    // Rebuilds the caption as it is drawn: an action with a submenu gets an arrow, which needs
    // room as well.
    QString caption = actions[i]->text();
    if (actions[i]->menu())
      caption += QStringLiteral(" \u25B8");
    // Word wrap breaks only between words, so each single word has to fit the label's width before
    // the wrapped height means anything.
    for (const QString& word : caption.split(QLatin1Char(' ')))
      EXPECT_LE(fm.horizontalAdvance(word), label.width()) << word.toStdString();
    const QRect needed = fm.boundingRect(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
    EXPECT_TRUE(label.contains(needed)) << needed.height() << " in " << label.height();
    // A circle is convex, so a label whose four corners are inside it lies inside it completely.
    for (const QPoint& corner : {label.topLeft(), label.topRight(), label.bottomLeft(), label.bottomRight()})
      EXPECT_LT(std::hypot(corner.x() - centre.x(), corner.y() - centre.y()), menu.OuterRadius());
    // Starting at i + 1 compares each pair once.
    for (int j = i + 1; j < actions.size(); ++j)
      EXPECT_FALSE(label.intersects(menu.LabelRect(j))) << j;
    EXPECT_EQ(menu.SectorAt(menu.SectorCenter(i)), i);
  }

  const QImage picture = menu.Picture();
  // Picture and widget have the same width, so one set of coordinates serves both the pixels and
  // the mask below.
  ASSERT_EQ(picture.width(), menu.Size());
  const int last = menu.Size() - 1;
  for (const QPoint& corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
    EXPECT_EQ(qAlpha(picture.pixel(corner)), 0);
    EXPECT_FALSE(menu.mask().contains(corner));
  }
  EXPECT_EQ(qAlpha(picture.pixel(centre.toPoint())), 255);
  EXPECT_TRUE(menu.mask().contains(centre.toPoint()));
  // Along a row through the centre the edge fades in over partly covered
  // pixels.
  int partial = 0;
  for (int x = 0; x < menu.Size() / 2; ++x) {
    // The row lies 0.6 of the radius above the centre, where the circle's left edge is 0.8 of the
    // radius from the middle (0.36 + 0.64 = 1). The edge crosses the row at a slant there.
    const int alpha = qAlpha(picture.pixel(x, int(centre.y()) - int(menu.OuterRadius() * 0.6)));
    partial += alpha > 0 && alpha < 255;
  }
  EXPECT_GE(partial, 1);
  // The sub-ring fits the same window.
  menu.Activate(7);
  // Index 7 is the export item, the only one here with a submenu.
  ASSERT_TRUE(menu.InSubRing());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(menu.SectorAt(menu.SectorCenter(i)), i);
  menu.Close();
}

TEST(PlainRadialMenu, SameInterfaceOverAMenu)
{
  QAction lock("Lock"), hide("Hide");
  TPlainRadialMenu plain;
  // The calls go through the interface, as a caller that does not know which menu it got would
  // make them; plain itself is used only to reach the QMenu.
  IRadialMenu& menu = plain;
  int closeUps = 0;
  menu.fOnCloseUp = [&closeUps]() { ++closeUps; };
  menu.SetActions({&lock, &hide});
  EXPECT_EQ(plain.Menu()->actions(), QList<QAction*>({&lock, &hide}));
  menu.Popup(QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.Menu()));
  EXPECT_TRUE(menu.IsOpen());
  menu.Close();
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(closeUps, 1);
}

TEST_F(TRadial, ACaptionChangedWhileOpenResizesTheRing)
{
  const int size = fMenu.Size();
  fHide.setText(QStringLiteral("Show Every Hidden Territory Of This District Again"));
  // The menu follows its actions' change notices, so the new text takes effect without another
  // Popup.
  EXPECT_GT(fMenu.Size(), size);
  // Setting the actions again keeps one notice per action.
  fMenu.SetActions({&fLock, &fHide, &fDelete, &fExport});
  fHide.setText(QStringLiteral("Hide"));
  // The size is computed from the current captions and can shrink again; it is not a maximum kept
  // since the popup opened.
  EXPECT_EQ(fMenu.Size(), size);
}
