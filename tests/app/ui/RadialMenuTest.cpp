/*
 * Checks the ring-shaped popup menu through simulated mouse and key events, and a plain menu
 * offered through the same interface. The fixture opens a ring of four actions before each of its
 * tests; triggered commands append their caption to fRun and each closing bumps fCloseUps. Tests
 * click at the point SectorCenter gives for an index, then read both.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "app/ui/RadialMenu.h"

namespace {

// The territory menu of the map: lock, hide, a disabled delete, and an
// "Export" sub-ring.
class TRadial : public ::testing::Test {
protected:
  void SetUp() override
  {
    fExportMenu.addAction(&fExportKml);
    fExportMenu.addSeparator();
    fExportMenu.addAction(&fExportShp);
    fExport.setMenu(&fExportMenu);
    fDelete.setEnabled(false);
    // fExport is left out because picking it opens its sub-ring. The text is read when the action
    // fires, so a caption changed after setup is the one logged.
    for (QAction* a : {&fLock, &fHide, &fDelete, &fExportKml, &fExportShp})
      QObject::connect(a, &QAction::triggered, [this, a]() { fRun << a->text(); });
    fMenu.fOnCloseUp = [this]() { ++fCloseUps; };
    fMenu.SetActions({&fLock, &fHide, &fDelete, &fExport});
    fMenu.Popup(QPoint(400, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  }

  void Click(QPoint pos) { QTest::mouseClick(&fMenu, Qt::LeftButton, Qt::NoModifier, pos); }

  // The menus are given pointers to these actions; being declared first, the actions are destroyed
  // last.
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
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(fMenu.SectorAt(fMenu.SectorCenter(i)), i);
  // The centre answers -1 and a point outside the ring -2, so both stay apart from real indexes.
  EXPECT_EQ(fMenu.SectorAt(QPoint(TRadialMenu::kSize / 2, TRadialMenu::kSize / 2)), -1);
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
  QTest::keyClick(&fMenu, Qt::Key_Escape);
  EXPECT_FALSE(fMenu.InSubRing());
  EXPECT_TRUE(fMenu.IsOpen());

  // Nothing is highlighted after leaving the sub-ring, so two steps go to 0 and then to 1, Hide.
  QTest::keyClick(&fMenu, Qt::Key_Right);
  QTest::keyClick(&fMenu, Qt::Key_Right);
  EXPECT_EQ(fMenu.Highlighted(), 1);
  QTest::keyClick(&fMenu, Qt::Key_Return);
  EXPECT_EQ(fRun, QStringList({"Hide"}));
  EXPECT_FALSE(fMenu.IsOpen());

  fMenu.Popup(QPoint(300, 300));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  Click(fMenu.SectorCenter(3));
  Click(fMenu.SectorCenter(1));
  EXPECT_EQ(fRun, QStringList({"Hide", "Export to Shapefile"}));

  fMenu.Popup(QPoint(300, 300));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMenu));
  EXPECT_FALSE(fMenu.InSubRing());  // every popup starts at the top ring
  Click(QPoint(TRadialMenu::kSize / 2, TRadialMenu::kSize / 2));  // centre closes
  EXPECT_FALSE(fMenu.IsOpen());
  // One closing each for Hide, the Shapefile export and the centre click; moving between rings
  // adds none.
  EXPECT_EQ(fCloseUps, 3);
  fMenu.grab();
}

TEST(PlainRadialMenu, SameInterfaceOverAMenu)
{
  QAction lock("Lock"), hide("Hide");
  TPlainRadialMenu plain;
  // Callback and calls go through the interface; plain serves only to reach the QMenu underneath.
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
