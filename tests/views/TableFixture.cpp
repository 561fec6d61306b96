/*
 * Builds a fresh sales force alignment for each table test from a county base file written once
 * per suite. SetUp follows a fixed order because later steps read earlier ones: geography, numeric
 * fields, accounts with segments, territories, assignments, districts, people, and last the
 * command center. NewView connects a table view to the fixture's grid and icon, while Col and
 * RowOf turn a column kind or territory id into grid positions. A free function counts how often a
 * comparison breaks the ordering rules.
 */
#include "TableFixture.h"

#include <QDir>
#include <set>

#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "tests/model/AlignmentZipcodesFixture.h"

QTemporaryDir* TableFixture::sDir = nullptr;

void TableFixture::SetUpTestSuite()
{
  sDir = new QTemporaryDir;
  WriteCountyBaseFile(sDir->path());
}

void TableFixture::TearDownTestSuite()
{
  // Deleting the QTemporaryDir also removes its files. The pointer returns to null because suites
  // derived from this fixture share the one static.
  delete sDir;
  sDir = nullptr;
}

void TableFixture::SetUp()
{
  // A fatal failure in SetUp makes gtest skip the test body, so a missing base file is reported
  // here.
  ASSERT_TRUE(QFileInfo::exists(sDir->filePath("nc.gbf")));
  fPreferences = std::make_unique<TPreferences>(sDir->filePath("Terivane.ini"), sDir->filePath("ColorStyles.ini"));
  fAlignment = std::make_unique<TSalesForceAlignment>();
  TSalesForceAlignment& a = *fAlignment;
  TBaseGeography entry;
  entry.SetFileName(sDir->filePath("nc.gbf"));
  a.LoadBaseGeography(entry);
  TAlignmentZipcodes& zips = a.Zipcode();
  ASSERT_EQ(zips.Count(), 100);

  TDataDefinition& dd = a.DataDefinition();
  for (const char* name : {"Sales", "Visits"}) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetName(name);
    dd.AddNumeric(std::move(e), true);
  }
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    // Sales differ for each county (i = 2 gives 1074), while the second field only takes 0 to 6
    // and so has ties.
    zips.Zipcode(i)->SetNumbericData(0, 1000.0 + 37 * i);
    zips.Zipcode(i)->SetNumbericData(1, double(i % 7));
  }

  // Twelve counties of which none touches another, then the rest in order.
  std::vector<TZipcode*> isolated;
  std::set<const TZipcode*> blocked;
  for (std::int32_t i = 0; i < zips.Count() && isolated.size() < 12; ++i) {
    TZipcode* z = zips.Zipcode(i);
    // Taking a county blocks its neighbors too, so a later pick cannot border an earlier one.
    if (blocked.count(z))
      continue;
    isolated.push_back(z);
    blocked.insert(z);
    for (std::int32_t k = 0; k < z->Neighbors().Count(); ++k)
      blocked.insert(z->Neighbors()[k]->Zipcode());
  }
  ASSERT_EQ(isolated.size(), 12u);

  // Accounts first, so that the segments exist before the territories.
  std::vector<TAccount*> accounts;
  const char* segments[] = {nullptr, "Retail", "Clinic"};
  for (std::int32_t i = 0; i < zips.Count(); i += 2) {
    TZipcode* z = zips.Zipcode(i);
    auto acc = std::make_unique<TAccount>(QString("A%1").arg(i, 3, 10, QChar('0')), dd.NumericCount(), 0);
    TAccount* raw = a.Account().Add(std::move(acc));
    raw->SetLatitude(z->Location().Latitude());
    raw->SetLongitude(z->Location().Longitude());
    raw->SetHostZip(z);
    // i is even, so i % 3 cycles through 0, 2, 1: account 0 gets no segment, 2 Clinic, 4 Retail.
    if (segments[i % 3])
      raw->SetSegment(segments[i % 3]);
    accounts.push_back(raw);
  }
  ASSERT_EQ(a.Account().Segment().Count(), 3);

  TTerritoryList& territories = a.Territory();
  const auto add = [&](const QString& id) {
    auto t = std::make_unique<TTerritory>(id, dd.NumericCount(), a.Account().Segment().Count());
    TTerritory* raw = t.get();
    territories.Add(std::move(t), false);
    return raw;
  };
  TTerritory* parts = add("TP");
  std::vector<TTerritory*> plain;
  for (int k = 1; k <= 7; ++k)
    plain.push_back(add(QString("T%1").arg(k)));
  add("T9");  // no zip codes
  territories.SetUpdating(true);
  for (TZipcode* z : isolated)
    parts->AssignZips(z, false, nullptr, false);
  int next = 0;
  for (std::int32_t i = 0; i < zips.Count(); ++i) {
    TZipcode* z = zips.Zipcode(i);
    if (z->Territory())
      continue;
    // next counts only the 88 counties left over, so the index stays within 0 to 6: 12 * 7 / 88 is
    // 0, 13 * 7 / 88 is 1, 87 * 7 / 88 is 6.
    plain[std::size_t(next++ * 7 / 88)]->AssignZips(z, false, nullptr, false);
  }
  territories.SetUpdating(false);
  for (std::size_t k = 0; k < accounts.size(); ++k) {
    TAccount* acc = accounts[k];
    TTerritory* home = acc->HostZip()->Territory();
    // Every fifth account is an override of the next territory.
    if (k % 5 == 2)
      home = territories.Territory((home->Index() + 1) % 8);
    home->AssignAccounts(acc);
  }

  auto d1 = std::make_unique<TDistrict>("D1");
  auto d2 = std::make_unique<TDistrict>("D2");
  d2->SetName("North");
  TDistrict* raw1 = d1.get();
  TDistrict* raw2 = d2.get();
  a.District().Add(std::move(d1), false);
  a.District().Add(std::move(d2), false);
  T("T1")->SetDistrict(raw1);
  T("T2")->SetDistrict(raw2);
  T("T3")->SetDistrict(raw2);

  TSalesRepList& people = a.Rep();
  people.SetNameIsID(false);
  people.SetRepsCalled("Rep");
  const auto person = [&](const QString& id, const QString& name, TTerritory* t) {
    // Without a territory, or with one that has no zip codes, the person is placed at the first
    // county.
    TSalesRep* p = people.Add(std::make_unique<TSalesRep>(id, t && !t->Zipcodes().Empty() ? *t->Zipcodes().begin()
                                                                                          : zips.Zipcode(0)));
    p->SetNameIsID(false);
    p->SetName(name);
    if (t)
      p->SetTerritory(t);
    return p;
  };
  // P1 is named like its id, P3 keeps another name with the flag on, and P4 has no territory.
  person("P1", "P1", T("T1"));
  person("P2", "Ann Lee", T("T2"));
  person("P3", "Bo Chen", T("T3"))->SetNameIsID(true);
  person("P4", "Cy Free", nullptr);

  fCenter = std::make_unique<TCommandCenter>(fAlignment.get(), fPreferences.get(), nullptr);
  fZoom.SetWidth(800);
  fZoom.SetHeight(600);
  fCenter->SetMapZoom(&fZoom);
}

void TableFixture::TearDown()
{
  // The grid is a member and outlives a test's views, so it lets go of its events first. The
  // center goes before the alignment it points to.
  fGrid.SetEvents(nullptr);
  fCenter.reset();
  fAlignment.reset();
}

std::unique_ptr<TTerritoryTableView> TableFixture::NewView(bool setup)
{
  auto view = std::make_unique<TTerritoryTableView>(fCenter.get());
  view->SetGrid(&fGrid);
  view->SetPreferences(fPreferences.get());
  view->SetTableIcon(&fIcon);
  if (setup)
    view->SetupView();
  return view;
}

// A negative index matches any index of that kind. The result is -1 when no shown column fits.
int TableFixture::Col(const TTerritoryTableView& view, std::uint8_t kind, std::int32_t index) const
{
  const auto& shown = view.VisibleColumns();
  for (std::size_t c = 0; c < shown.size(); ++c)
    if (shown[c]->ColumnType() == kind && (index < 0 || shown[c]->Index() == index))
      return int(c);
  return -1;
}

int TableFixture::RowOf(const TTerritoryTableView& view, const QString& id) const
{
  const auto& rows = view.TerritoryList();
  // Grid rows 0 and 1 precede the territories, so list position 0 is row 2.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->ID() == id)
      return int(i) + 2;
  return -1;
}

TTerritory* TableFixture::T(const QString& id) const
{
  return fAlignment->Territory().Find(id);
}

int StrictWeakOrderingFaults(std::size_t n, const std::function<int(std::size_t, std::size_t)>& compare)
{
  // Storing the results first keeps the calls to compare at n * n, although the check below visits
  // n * n * n triples.
  std::vector<int> c(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      c[i * n + j] = compare(i, j);
  const auto less = [&](std::size_t a, std::size_t b) { return c[a * n + b] < 0; };
  const auto same = [&](std::size_t a, std::size_t b) { return !less(a, b) && !less(b, a); };
  int faults = 0;
  for (std::size_t i = 0; i < n; ++i) {
    faults += less(i, i);
    for (std::size_t j = 0; j < n; ++j) {
      faults += less(i, j) && less(j, i);
      // A broken equivalence counts in both directions: if 0 ties with 1 and 1 with 2, but 0 comes
      // before 2, the triples 0,1,2 and 2,1,0 give two faults.
      for (std::size_t k = 0; k < n; ++k)
        faults += (less(i, j) && less(j, k) && !less(i, k)) + (same(i, j) && same(j, k) && !same(i, k));
    }
  }
  return faults;
}
