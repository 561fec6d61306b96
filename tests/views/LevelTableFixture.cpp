/*
 * Extends the base fixture's alignment with districts, regions and managers and links them, so
 * that a table has both filled and empty upper levels to show. SetUp runs the base first because
 * the links need its alignment, and it swaps the URL opener for one that records paths; TearDown
 * takes that opener out again. D, R and P find items by ID, for the links made here and for the
 * tests.
 */
#include "LevelTableFixture.h"

#include <QUrl>

#include "model/DistrictList.h"
#include "support/Links.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

void LevelTableFixture::SetUp()
{
  TableFixture::SetUp();
  SetUrlOpener([this](const QUrl& url) {
    fOpened << url.toLocalFile();
    return true;
  });
  TSalesForceAlignment& a = *fAlignment;
  for (const char* id : {"D3", "D4", "D5"})
    a.District().Add(std::make_unique<TDistrict>(id), false);
  D("D4")->SetName("Coast");
  T("T4")->SetDistrict(D("D4"));
  T("T5")->SetDistrict(D("D4"));
  T("T6")->SetDistrict(D("D5"));
  T("T7")->SetDistrict(D("D5"));
  for (const char* id : {"R1", "R2", "R3"})
    a.Region().Add(std::make_unique<TRegion>(id), false);
  R("R1")->SetName("East");
  D("D1")->SetRegion(R("R1"));
  D("D2")->SetRegion(R("R1"));
  D("D4")->SetRegion(R("R2"));
  D("D3")->SetRegion(R("R2"));
  TSalesRepList& people = a.Rep();
  const auto manager = [&](const QString& id, const QString& name, TTerritory* near, bool district) {
    // The rep is placed at the first zipcode of near, so that territory must have at least one.
    TSalesRep* p = people.Add(std::make_unique<TSalesRep>(id, *near->Zipcodes().begin()));
    p->SetNameIsID(false);
    p->SetName(name);
    if (district)
      p->SetIsDistrictManager(true);
    else
      p->SetIsRegionalManager(true);
    return p;
  };
  D("D1")->SetManager(manager("M1", "Dee Ma", T("T1"), true));
  manager("M2", "M2", T("T6"), true);
  manager("M3", "Eve Ng", T("T4"), true);
  R("R1")->SetManager(manager("N1", "Ray Ro", T("T2"), false));
  manager("N2", "Sal Su", T("T6"), false);
}

void LevelTableFixture::TearDown()
{
  // The opener holds this, so it must be gone before the fixture is destroyed.
  SetUrlOpener({});
  TableFixture::TearDown();
}

TDistrict* LevelTableFixture::D(const QString& id) const
{
  return fAlignment->District().Find(id);
}

TRegion* LevelTableFixture::R(const QString& id) const
{
  return fAlignment->Region().Find(id);
}

TSalesRep* LevelTableFixture::P(const QString& id) const
{
  for (TSalesRep* p : fAlignment->Rep().List())
    if (p->ID() == id)
      return p;
  return nullptr;
}
