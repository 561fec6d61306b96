/*
 * Builds a small, fully known sales alignment in memory, plus the objects a query window needs
 * around it, so that tests can state expected cells, totals and lists as literals. SetUp fills the
 * model from the bottom up: zip codes, data fields, accounts, territories, districts, regions and
 * managers, then the command center, selection and scripted prompts. Open hands these to a window
 * of the requested type and counts its refresh callbacks in fRefreshes. TearDown ends the prompts
 * scope and takes back the URL opener.
 */
#pragma once
// A hand-made alignment for the district and region query windows: a 6 x 6
// grid of unit-degree zip codes, 18 territories of two cells (row r, cells
// 2k and 2k + 1: T01..T18), six districts ("x 1".."x 5" with three or four
// territories each, "x 10" with none) in three regions (R1: x 1, x 2;
// R2: x 3, x 4; R3: x 5, x 10), two numeric fields, two account segments
// (the first unnamed), accounts on the diagonal, and managers: "Dana"
// manages x 1, "Eli" none (both district managers), "Rae" manages R1 and
// "Sol" none (both regional managers).

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "commands/CommandCenter.h"
#include "map/view/MapSelection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "tests/model/TerritoryGrid.h"
#include "tests/query/QueryPrinters.h"

class LevelQueryFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
    fProject = std::make_unique<TProject>(fPreferences.get());
    TSalesForceAlignment& a = A();
    TTerritoryGrid grid(6, 6);
    for (auto& z : grid.fZips)
      a.Zipcode().Add(std::move(z), false);
    // Sorted once, after the whole grid has been added; Cell looks the codes up by "row,column" ID
    // from here on.
    a.Zipcode().Sort();
    a.Zipcode().SetShapeName("Zip Code");
    a.Zipcode().SetShapeNamePlural("Zip Codes");
    TDataDefinition& dd = a.DataDefinition();
    // The order fixes the field indexes: Sales is field 0 and Visits field 1 in the SetData calls
    // on accounts.
    for (const char* name : {"Sales", "Visits"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      dd.AddNumeric(std::move(e), false);
    }
    int k = 0;
    for (int r = 0; r < 6; ++r) {
      auto acc = std::make_unique<TAccount>(QString("A%1").arg(k, 2, 10, QChar('0')), 2, 0);
      TAccount* raw = a.Account().Add(std::move(acc));
      TZipcode* z = Cell(r, r);
      raw->SetLatitude(z->Location().Latitude());
      raw->SetLongitude(z->Location().Longitude());
      // The host zip code later decides which territory the account falls into.
      raw->SetHostZip(z);
      raw->SetName(QString("Account %1").arg(k));
      raw->SetData(0, 10.0 * (k + 1));
      raw->SetData(1, 1);
      // Odd k, so A01, A03 and A05 are Retail; A00, A02 and A04 stay in the unnamed segment, which
      // the grids caption "Unassigned".
      if (k % 2)
        raw->SetSegment("Retail");
      ++k;
    }
    // Read after the accounts are in, because naming "Retail" above adds the second segment and
    // each territory is built with this count.
    const int segments = a.Account().Segment().Count();
    for (int t = 0; t < 18; ++t) {
      auto terr = std::make_unique<TTerritory>(QString("T%1").arg(t + 1, 2, 10, QChar('0')), 2, segments);
      TTerritory* raw = terr.get();
      a.Territory().Add(std::move(terr), false);
      raw->SetName(raw->ID());
      raw->SetColor(0x010203 * (t + 1));
      // For t = 10, r is 3 and c0 is 2, so T11 takes cells "3,2" and "3,3".
      const int r = t / 3, c0 = (t % 3) * 2;
      TTerritoryZips zips;
      zips.TryAdd(Cell(r, c0));
      zips.TryAdd(Cell(r, c0 + 1));
      raw->AssignZips(zips, false);
    }
    // Has to follow the zip assignment, since an account finds its territory through its host zip.
    // The diagonal puts A00 to A05 into T01, T04, T08, T11, T15 and T18.
    for (const auto& acc : a.Account().AccountList())
      if (TTerritory* home = acc->HostZip()->Territory())
        home->AssignAccounts(acc.get());
    const char* districts[] = {"x 1", "x 2", "x 3", "x 4", "x 5", "x 10"};
    // Index of each district's first territory; the next entry ends the range. "x 3" takes 8 to
    // 10, which is T09 to T11, and "x 10" starts at 18 and so gets none.
    const int firsts[] = {0, 4, 8, 11, 15, 18};
    for (int d = 0; d < 6; ++d) {
      auto district = std::make_unique<TDistrict>(districts[d]);
      TDistrict* raw = district.get();
      a.District().Add(std::move(district), false);
      raw->SetName(districts[d]);
      raw->SetColor(0x203040 * (d + 1));
      for (int t = firsts[d]; t < (d < 5 ? firsts[d + 1] : 18); ++t)
        a.Territory().Territory(t)->SetDistrict(raw);
    }
    // A name unlike the ID lets a test tell the two columns apart; "R2" gets one below for the
    // same use.
    D("x 2")->SetName("Second");
    for (int r = 0; r < 3; ++r) {
      auto region = std::make_unique<TRegion>(QString("R%1").arg(r + 1));
      TRegion* raw = region.get();
      a.Region().Add(std::move(region), false);
      raw->SetName(raw->ID());
      raw->SetColor(0x405060 * (r + 1));
      // Pairs districts by list position, so it relies on the order in which they were added. In
      // ordinal ID order "x 10" would come second and land in R1.
      a.District().District(2 * r)->SetRegion(raw);
      a.District().District(2 * r + 1)->SetRegion(raw);
    }
    Rg("R2")->SetName("South");
    a.Rep().SetNameIsID(false);
    a.Rep().SetDMsCalled("DM");
    a.Rep().SetRMsCalled("RM");
    const auto person = [&](const QString& id, const QString& name, TZipcode* home) {
      TSalesRep* p = a.Rep().Add(std::make_unique<TSalesRep>(id, home));
      p->SetNameIsID(false);
      p->SetName(name);
      p->SetIsRep(false);
      return p;
    };
    TSalesRep* dana = person("P1", "Dana", Cell(0, 0));
    dana->SetIsDistrictManager(true);
    D("x 1")->SetManager(dana);
    person("P2", "Eli", Cell(5, 5))->SetIsDistrictManager(true);
    TSalesRep* rae = person("P3", "Rae", Cell(0, 0));
    rae->SetIsRegionalManager(true);
    Rg("R1")->SetManager(rae);
    person("P4", "Sol", Cell(5, 5))->SetIsRegionalManager(true);

    // The model above is filled directly and not through commands, so the undo history starts
    // empty, which the one-step checks rely on.
    fCenter = std::make_unique<TCommandCenter>(&a, fPreferences.get(), TOnCommandNotify());
    fSelection = std::make_unique<TMapSelection>(&fProject->MapZoom(), &a);
    fPrompts = std::make_unique<TScriptedPrompts>();
    fPromptsScope = std::make_unique<TPromptsScope>(fPrompts.get());
    // Opened files are recorded instead of launched. The lambda holds this fixture's address, so
    // TearDown must replace it.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }

  void TearDown() override
  {
    fPromptsScope.reset();
    SetUrlOpener({});
  }

  TSalesForceAlignment& A() const { return fProject->Alignment(); }
  TZipcode* Cell(int r, int c) const { return A().Zipcode().Zipcode(QString("%1,%2").arg(r).arg(c)); }
  TTerritory* T(const QString& id) const { return A().Territory().Find(id); }
  TDistrict* D(const QString& id) const { return A().District().Find(id); }
  TRegion* Rg(const QString& id) const { return A().Region().Find(id); }

  // A prepared window of the level on the selection.
  template <class Form> std::unique_ptr<Form> Open()
  {
    auto form = std::make_unique<Form>();
    form->Prepare(*fCenter, *fProject, *fSelection, [this] { ++fRefreshes; }, *fPreferences, QPoint(100, 100));
    return form;
  }

  static QStringList Row(const TTableGrid& grid, int row)
  {
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
      cells << grid.Cell(c, row);
    return cells;
  }
  static QStringList Column(const TTableGrid& grid, int col)
  {
    QStringList cells;
    // Leaves out the two header rows and the totals row.
    for (int r = 2; r < grid.RowCount() - 1; ++r)
      cells << grid.Cell(col, r);
    return cells;
  }
  template <class List> static QStringList Ids(const List& list)
  {
    QStringList ids;
    for (const auto* x : list)
      ids << x->ID();
    return ids;
  }

  // Members are destroyed in reverse order, so the center and selection go before the project they
  // point into, and the directory with the option files goes last.
  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TCommandCenter> fCenter;
  std::unique_ptr<TMapSelection> fSelection;
  std::unique_ptr<TScriptedPrompts> fPrompts;
  std::unique_ptr<TPromptsScope> fPromptsScope;
  int fRefreshes = 0;
  QStringList fOpened;
};
