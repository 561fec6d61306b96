/*
 * Builds a small alignment in memory for each test, together with the preferences, command centre,
 * selection and scripted prompts that a query window needs. SetUp works from the bottom up,
 * because each layer refers to the one before: zip codes and numeric fields, accounts on the zip
 * codes, territories over them, then districts and representatives. Open puts a window on the
 * finished data, and Row and Column read its grids back as texts. Dialog answers and opened files
 * go through fPrompts and fOpened, so tests run unattended and can check what was asked.
 */
#pragma once
// A hand-made alignment for the query windows: a 6 x 6 grid of unit-degree
// zip codes, six territories of four cells (T1..T6; rows 4 and 5 stay
// unassigned) in two districts (D1 over T1..T3, "North" (D2) over T4, T5;
// T6 in none), two numeric fields, two account segments (the first
// unnamed), accounts with and without a territory, two representatives.
// The selection holds T5, T1, T4 and T2, in that order.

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
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "query/MapQueryTerritoryForm.h"
#include "support/Preferences.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "tests/model/TerritoryGrid.h"
#include "tests/query/QueryPrinters.h"

// Prints a list of a and b as ["a", "b"]. An empty list and a list of one empty text look alike,
// both as [""].
inline void PrintTo(const QStringList& list, std::ostream* os)
{
  *os << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

class QueryFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    // Both files lie in the temporary folder, so the tests leave the user's own settings alone.
    fPreferences = std::make_unique<TPreferences>(fDir.filePath("Terivane.ini"), fDir.filePath("ColorStyles.ini"));
    fProject = std::make_unique<TProject>(fPreferences.get());
    TSalesForceAlignment& a = A();
    TTerritoryGrid grid(6, 6);
    for (auto& z : grid.fZips)
      a.Zipcode().Add(std::move(z), false);
    // Sorted once after all are added, before Cell looks zip codes up by ID.
    a.Zipcode().Sort();
    a.Zipcode().SetShapeName("Zip Code");
    a.Zipcode().SetShapeNamePlural("Zip Codes");
    TDataDefinition& dd = a.DataDefinition();
    for (const char* name : {"Sales", "Visits"}) {
      auto e = std::make_unique<TDataDefinitionElement>();
      e->SetName(name);
      dd.AddNumeric(std::move(e), false);
    }
    // Accounts on cells (r, r) and (r, 5 - r); segment "Retail" on odd ones.
    int k = 0;
    // Account k sits in row k / 2: A00 on 0,0, A01 on 0,5, up to A11 on 5,0. Names count down from
    // Account 11 and Sales cycles through 0, 10, 20, 30, so sorting by ID, name or value gives
    // different orders.
    for (int r = 0; r < 6; ++r)
      for (int c : {r, 5 - r}) {
        auto acc = std::make_unique<TAccount>(QString("A%1").arg(k, 2, 10, QChar('0')), 2, 0);
        TAccount* raw = a.Account().Add(std::move(acc));
        TZipcode* z = Cell(r, c);
        raw->SetLatitude(z->Location().Latitude());
        raw->SetLongitude(z->Location().Longitude());
        raw->SetHostZip(z);
        raw->SetName(QString("Account %1").arg(11 - k));
        raw->SetCity(k % 3 == 0 ? "Raleigh" : "Durham");
        raw->SetData(0, 10.0 * (k % 4));
        raw->SetData(1, 1);
        if (k % 2)
          raw->SetSegment("Retail");
        ++k;
      }
    // Read after the accounts, because Retail comes into being with the first odd one; each
    // territory is built with this number.
    const int segments = a.Account().Segment().Count();
    const char* names[] = {"Alpha", "Beta", "T3", "Delta", "Echo", "Alpha"};
    for (int t = 0; t < 6; ++t) {
      auto terr = std::make_unique<TTerritory>(QString("T%1").arg(t + 1), 2, segments);
      TTerritory* raw = terr.get();
      a.Territory().Add(std::move(terr), false);
      raw->SetName(names[t]);
      raw->SetColor(0x102030 * (t + 1));
      // For T5, t is 4, which gives rows 2 and 3 and columns 2 and 3.
      const int r0 = (t / 3) * 2, c0 = (t % 3) * 2;
      TTerritoryZips zips;
      for (int r = r0; r < r0 + 2; ++r)
        for (int c = c0; c < c0 + 2; ++c)
          zips.TryAdd(Cell(r, c));
      raw->AssignZips(zips, false);
    }
    // Needs the zip codes assigned above. Hosts in rows 4 and 5 have no territory, so A08 to A11
    // stay without one.
    for (const auto& acc : a.Account().AccountList())
      if (TTerritory* home = acc->HostZip()->Territory())
        home->AssignAccounts(acc.get());
    auto d1 = std::make_unique<TDistrict>("D1");
    auto d2 = std::make_unique<TDistrict>("D2");
    d2->SetName("North");
    TDistrict* raw1 = d1.get();
    TDistrict* raw2 = d2.get();
    a.District().Add(std::move(d1), false);
    a.District().Add(std::move(d2), false);
    for (const char* id : {"T1", "T2", "T3"})
      T(id)->SetDistrict(raw1);
    for (const char* id : {"T4", "T5"})
      T(id)->SetDistrict(raw2);
    a.Rep().SetNameIsID(false);
    a.Rep().SetRepsCalled("Rep");
    const auto person = [&](const QString& id, const QString& name, TTerritory* t) {
      TSalesRep* p = a.Rep().Add(std::make_unique<TSalesRep>(id, Cell(0, 0)));
      p->SetNameIsID(false);
      p->SetName(name);
      if (t)
        p->SetTerritory(t);
      return p;
    };
    person("P1", "Ann Lee", T("T1"));
    person("P2", "Bo Chen", nullptr);

    fCenter = std::make_unique<TCommandCenter>(&a, fPreferences.get(), TOnCommandNotify());
    fSelection = std::make_unique<TMapSelection>(&fProject->MapZoom(), &a);
    // Not in ID order, so a test can tell the window's own sorting from the order of selection.
    for (const char* id : {"T5", "T1", "T4", "T2"})
      fSelection->SelectedTerritories().Add(T(id));
    fPrompts = std::make_unique<TScriptedPrompts>();
    fPromptsScope = std::make_unique<TPromptsScope>(fPrompts.get());
    // Records the path and reports success, so no program is started.
    SetUrlOpener([this](const QUrl& url) {
      fOpened << url.toLocalFile();
      return true;
    });
  }

  void TearDown() override
  {
    // The window goes first, while the objects it was prepared with still exist.
    fForm.reset();
    fPromptsScope.reset();
    // The opener captures this and must not outlast the test.
    SetUrlOpener({});
  }

  TSalesForceAlignment& A() const { return fProject->Alignment(); }
  TZipcode* Cell(int r, int c) const { return A().Zipcode().Zipcode(QString("%1,%2").arg(r).arg(c)); }
  // Null when no territory has the ID, which tests use to see a deletion.
  TTerritory* T(const QString& id) const { return A().Territory().Find(id); }

  // A prepared window on the selection.
  TMapQueryTerritoryForm& Open()
  {
    // Replaces an earlier window, so references from a previous call are dead afterwards.
    fForm = std::make_unique<TMapQueryTerritoryForm>();
    fForm->Prepare(*fCenter, *fProject, *fSelection, [this] { ++fRefreshes; }, *fPreferences, QPoint(100, 100));
    return *fForm;
  }

  // The texts of a grid row.
  static QStringList Row(const TTableGrid& grid, int row)
  {
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
      cells << grid.Cell(c, row);
    return cells;
  }
  // The texts of one column over the data rows.
  static QStringList Column(const TTableGrid& grid, int col)
  {
    QStringList cells;
    // Leaves out the two header rows at the top and the total row at the bottom.
    for (int r = 2; r < grid.RowCount() - 1; ++r)
      cells << grid.Cell(col, r);
    return cells;
  }

  // Declared in order of dependence. Destruction runs backwards, so the window and command centre
  // go before the project, and the project before the preferences it points to.
  QTemporaryDir fDir;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TCommandCenter> fCenter;
  std::unique_ptr<TMapSelection> fSelection;
  std::unique_ptr<TScriptedPrompts> fPrompts;
  std::unique_ptr<TPromptsScope> fPromptsScope;
  std::unique_ptr<TMapQueryTerritoryForm> fForm;
  int fRefreshes = 0;
  QStringList fOpened;  // files handed to the desktop
};
