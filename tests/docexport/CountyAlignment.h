#pragma once
// The county alignment of the page tests: the county geography that the
// install step builds, one territory per state (in state-code order),
// districts of five states, regions of three districts, two states without a
// district and one district without a region; three account segments with
// three accounts per county at seeded offsets; 60 people at county
// locations, 20 in each role.
#include <QString>
#include <map>
#include <memory>
#include <stdexcept>

#include "geometry/GeoBox.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Random.h"
#include "tools/GeographyBuild.h"

// The contiguous states of the county geography's default zoom.
inline TGeoBox CountyContiguousBox()
{
  TGeoBox b;
  b.Assign(kCountyZoomMinLongitude, LatitudeToMercator(kCountyZoomMinLatitude));
  b.Add(kCountyZoomMaxLongitude, LatitudeToMercator(kCountyZoomMaxLatitude));
  return b;
}

// Every region, district and territory of the alignment tagged (1 chosen
// for the batch export, -1 left out, 0 untouched).
inline void SetLevelTags(TSalesForceAlignment& a, int tag)
{
  for (TRegion* r : a.Region().List())
    r->SetTag(tag);
  for (TDistrict* d : a.District().List())
    d->SetTag(tag);
  for (TTerritory* t : a.Territory().List())
    t->SetTag(tag);
}

struct TCountyAlignment {
  static constexpr int kStatesPerDistrict = 5;
  static constexpr int kDistrictsPerRegion = 3;
  static constexpr int kAccountsPerCounty = 3;
  static constexpr int kPeople = 60;

  std::unique_ptr<TSalesForceAlignment> fOwn;
  TSalesForceAlignment& fAlignment;
  std::map<QString, TTerritory*> fStates; // by state code

  // Installs the county geography under the current data root when missing;
  // builds into the given alignment (a project's), else into one of its own.
  explicit TCountyAlignment(TSalesForceAlignment* into = nullptr)
      : fOwn(into ? nullptr : std::make_unique<TSalesForceAlignment>()), fAlignment(into ? *into : *fOwn)
  {
    InstallDataFiles(DefaultSourceDataFolder());
    TBaseGeography entry;
    entry.SetFileName(GetDataFolder(QStringLiteral("Terivane")) + QLatin1String(kCountyGeographyFolder) + kCountyGeographyFile);
    fAlignment.LoadBaseGeography(entry);
    TAlignmentZipcodes& zips = fAlignment.Zipcode();
    if (zips.Count() == 0)
      throw std::runtime_error("the county geography has no counties");
    for (int s = 0; s < 3; ++s)
      fAlignment.Account().Segment().Add(std::make_unique<TSegment>(QString("Segment %1").arg(s + 1)));

    TTerritoryList& territories = fAlignment.Territory();
    territories.SetUpdating(true);
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      fStates[zips.Zipcode(i)->ID().left(2)] = nullptr;
    for (auto& [code, territory] : fStates) {
      auto t = std::make_unique<TTerritory>("S" + code, 0, fAlignment.Account().Segment().Count());
      territory = t.get();
      territories.Add(std::move(t), true);
    }
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      fStates[zips.Zipcode(i)->ID().left(2)]->AssignZips(zips.Zipcode(i), false, nullptr, false);

    // Districts of five states in code order; the last two states stay out.
    const int withDistrict = int(fStates.size()) - 2;
    int index = 0;
    TDistrict* district = nullptr;
    for (auto& [code, territory] : fStates) {
      if (index >= withDistrict)
        break;
      if (index % kStatesPerDistrict == 0) {
        auto d = std::make_unique<TDistrict>(QString("D%1").arg(index / kStatesPerDistrict));
        district = d.get();
        fAlignment.District().Add(std::move(d), true);
      }
      territory->SetDistrict(district);
      ++index;
    }
    // Regions of three districts; the last district stays out.
    const int districts = fAlignment.District().Count();
    for (int d = 0; d + 1 < districts; ++d) {
      if (d % kDistrictsPerRegion == 0)
        fAlignment.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(d / kDistrictsPerRegion)), true);
      fAlignment.District().District(d)->SetRegion(fAlignment.Region().Region(fAlignment.Region().Count() - 1));
    }

    TRandomSource random(74);
    fAlignment.Account().SetUpdating(true);
    for (std::int32_t i = 0; i < zips.Count(); ++i) {
      TZipcode* host = zips.Zipcode(i);
      for (int k = 0; k < kAccountsPerCounty; ++k) {
        auto a = std::make_unique<TAccount>(QString("%1-%2").arg(host->ID()).arg(k), 0, 0);
        a->SetName(QString("Account %1-%2").arg(host->ID()).arg(k));
        a->SetLatitude(host->Location().Latitude() + (random.NextDouble() - 0.5) * 0.05);
        a->SetLongitude(host->Location().Longitude() + (random.NextDouble() - 0.5) * 0.05);
        a->SetSegmentIndex(k);
        TAccount* raw = fAlignment.Account().Add(std::move(a));
        raw->SetHostZip(host);
        if (host->Territory())
          host->Territory()->AssignAccounts(raw);
      }
    }
    fAlignment.Account().SetUpdating(false);
    for (int p = 0; p < kPeople; ++p) {
      TZipcode* home = zips.Zipcode(std::int32_t(random.NextInt(zips.Count())));
      TSalesRep* rep = fAlignment.Rep().Add(std::make_unique<TSalesRep>(QString("Person %1").arg(p), home));
      if (p % 3 == 0)
        rep->SetTerritory(territories.Territory(p / 3 % territories.Count()));
      else if (p % 3 == 1)
        rep->SetDistrict(fAlignment.District().District(p / 3 % districts));
      else
        rep->SetRegion(fAlignment.Region().Region(p / 3 % fAlignment.Region().Count()));
    }
    territories.SetUpdating(false);
  }
};
