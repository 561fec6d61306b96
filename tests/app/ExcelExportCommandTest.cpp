/*
 * Drives the Excel export command through its keyboard shortcut and checks what reaches the
 * export. A model with zips, territories, districts, regions, accounts and reps is built first,
 * then a runner that stands in for the wizard is installed. Ctrl+E calls that runner, which
 * compares the lists it receives with the model's own by pointer and position.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "export/ExportLists.h"
#include "export/ui/ExportToExcelForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"

namespace {

class ExcelExportCommand : public TMainFormTest {
protected:
  void TearDown() override
  {
    // The runner captures locals of the test body by reference, so it must not stay installed once
    // the body has returned.
    SetExcelExportRunner({});
    TMainFormTest::TearDown();
  }
};

template <class T> std::vector<T*> Raw(const std::vector<std::unique_ptr<T>>& list)
{
  std::vector<T*> raw;
  for (const auto& item : list)
    raw.push_back(item.get());
  return raw;
}

TEST_F(ExcelExportCommand, CtrlEOpensTheWizardWithEveryObjectInModelOrder)
{
  ZoomToEasternKansas(*fForm);
  TSalesForceAlignment& a = *fForm->Alignment();
  TCommandCenter& center = fForm->CommandCenter();
  for (const char* name : {"West", "East", "Middle"})
    center.AddTerritory()->SetName(QString::fromLatin1(name));
  // D1 goes in before D0, and C2 before C1, so an export list sorted by ID would differ from one
  // kept in insertion order.
  a.District().Add(std::make_unique<TDistrict>("D1"), true);
  a.District().Add(std::make_unique<TDistrict>("D0"), true);
  a.Region().Add(std::make_unique<TRegion>("R0"), true);
  for (const char* id : {"C2", "C1"})
    a.Account().Add(std::make_unique<TAccount>(QString::fromLatin1(id), 0, 1));
  a.Rep().Add(std::make_unique<TSalesRep>("P1", nullptr));

  int runs = 0;
  SetExcelExportRunner([&](TProject& project, TExportLists& lists, TPreferences& preferences, QWidget* parent) {
    ++runs;
    EXPECT_EQ(&project.Alignment(), &a);
    EXPECT_EQ(&preferences, &fForm->Preferences());
    EXPECT_EQ(parent, fForm.get());
    EXPECT_EQ(lists.ZipList(), Raw(a.Zipcode().ZipcodeList()));
    EXPECT_EQ(lists.AccountList(), Raw(a.Account().AccountList()));
    EXPECT_EQ(lists.TerritoryList(), a.Territory().List());
    EXPECT_EQ(lists.DistrictList(), a.District().List());
    EXPECT_EQ(lists.RegionList(), a.Region().List());
    EXPECT_EQ(lists.PersonnelList(), a.Rep().List());
    // Two empty lists would also compare equal; this makes the zip comparison count.
    EXPECT_FALSE(lists.ZipList().empty());
  });
  ASSERT_TRUE(fForm->Commands()->Update("actExportToExcel"));
  fForm->activateWindow();
  QApplication::setActiveWindow(fForm.get());
  QTest::keyClick(fForm.get(), Qt::Key_E, Qt::ControlModifier);
  // The expectations inside the runner count only if it ran, and exactly once.
  EXPECT_EQ(runs, 1);
}

} // namespace
