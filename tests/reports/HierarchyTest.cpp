/*
 * Checks the functions that climb from zipcodes, accounts, people and territories to districts,
 * regions and their managers, along with the head counts per role. The main test writes the
 * model's direct links and the functions' answers to one JSON file, and a Python script derives
 * the answers again from the links alone and lists the differences. Both sides label results with
 * the same keys, such as "T 06" for a territory, so a change to a key or to the order of values
 * has to be made in both. A second test covers empty levels and a person with two roles.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "ReportFixture.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/Hierarchy.h"

using reports::AccountDistrict;
using reports::AccountDistrictManager;
using reports::AccountRegion;
using reports::AccountRegionManager;
using reports::AccountRep;
using reports::DistrictManager;
using reports::DistrictRegion;
using reports::DistrictRegionManager;
using reports::RegionManager;
using reports::RepDistrict;
using reports::RepRegion;
using reports::TAlignmentStatistics;
using reports::THeadCounts;
using reports::TerritoryDistrict;
using reports::TerritoryDistrictManager;
using reports::TerritoryRegion;
using reports::TerritoryRegionManager;
using reports::TerritoryRep;
using reports::ZipcodeDistrict;
using reports::ZipcodeDistrictManager;
using reports::ZipcodeRegion;
using reports::ZipcodeRegionManager;
using reports::ZipcodeRep;
using reports::ZipcodeTerritory;

namespace {

// Walks the links of the dump and compares every accessor and head count.
const char* kHierarchyPython = R"PY(
import json, sys
d = json.load(open(sys.argv[1]))
terr = {t["id"]: t for t in d["territories"]}
dist = {x["id"]: x for x in d["districts"]}
reg = {r["id"]: r for r in d["regions"]}
zip_terr = {}
for t in d["territories"]:
    for z in t["zips"]:
        zip_terr[z] = t["id"]
def t_district(t): return terr[t]["district"]
def d_region(x): return dist[x]["region"] if x else None
def t_region(t): return d_region(t_district(t))
def d_manager(x): return dist[x]["manager"] if x else None
def r_manager(r): return reg[r]["manager"] if r else None
want = {}
for t in terr:
    want["T " + t] = [t_district(t), t_region(t), d_manager(t_district(t)), r_manager(t_region(t)), terr[t]["rep"]]
for x in dist:
    want["D " + x] = [d_region(x), d_manager(x), r_manager(d_region(x))]
for r in reg:
    want["R " + r] = [r_manager(r)]
for z in d["zips"]:
    t = zip_terr.get(z)
    want["Z " + z] = [t] + ([t_district(t), t_region(t), terr[t]["rep"], d_manager(t_district(t)), r_manager(t_region(t))] if t else [None] * 5)
for a in d["accounts"]:
    t = a["territory"]
    want["A " + a["id"]] = ([t_district(t), t_region(t), terr[t]["rep"], d_manager(t_district(t)), r_manager(t_region(t))] if t else [None] * 5)
for p in d["people"]:
    district = p["district"] or (t_district(p["territory"]) if p["territory"] else None)
    if p["region"]: region = p["region"]
    elif p["district"]: region = d_region(p["district"])
    elif p["territory"]: region = t_region(p["territory"])
    else: region = None
    want["P " + p["id"]] = [district, region]
# Head counts: people counted where they live, once per role asked.
for role in range(3):
    tc = {t: 0 for t in terr}
    for p in d["people"]:
        if role in p["roles"] and p["host"] in zip_terr:
            tc[zip_terr[p["host"]]] += 1
    for t in terr: want["HT%d %s" % (role, t)] = [tc[t]]
    for x in dist: want["HD%d %s" % (role, x)] = [sum(tc[t] for t in dist[x]["territories"])]
    for r in reg: want["HR%d %s" % (role, r)] = [sum(tc[t] for x in reg[r]["districts"] for t in dist[x]["territories"])]
got = d["got"]
bad = {k: [want.get(k), got.get(k)] for k in set(want) | set(got) if want.get(k) != got.get(k)}
print(json.dumps({"checked": len(want), "bad": dict(list(bad.items())[:20])}))
)PY";

// A null pointer becomes JSON null, which Python reads as None. Missing links can thus be compared
// like any other value.
QJsonValue Id(const TSalesRep* p) { return p ? QJsonValue(p->ID()) : QJsonValue(); }
QJsonValue Id(const TCustomRep* p) { return p ? QJsonValue(p->ID()) : QJsonValue(); }
template <class T> QJsonValue Id(const T* o) { return o ? QJsonValue(o->ID()) : QJsonValue(); }

TEST(Hierarchy, AccessorsAndHeadCountsMatchABruteForce)
{
  auto a = BuildReportAlignment();
  // Edge cases on top of the shared content: a person managing the district
  // outside every region while covering a territory of a region; an account
  // without territory whose host is assigned.
  TSalesRep* edge = a->Rep().Add(std::make_unique<TSalesRep>("Edge", a->Territory().Find("06")->Zipcodes().Count()
                                                                         ? *a->Territory().Find("06")->Zipcodes().begin()
                                                                         : nullptr));
  // With two roles this person must be counted once as a rep and once as a first line manager.
  edge->SetRoles({rrRep, rrFirstLineManager});
  edge->SetDistrict(a->District().Find("ISL"));
  auto acc = std::make_unique<TAccount>("Lonely", a->DataDefinition().NumericCount(), 0);
  TAccount* lonely = a->Account().Add(std::move(acc));
  // The host zipcode belongs to a territory but the account itself does not, so this tells a
  // lookup through the account's own link from one through its host.
  lonely->SetHostZip(a->Zipcode().Zipcode(0));
  // If the host had no territory, the null results expected below would prove nothing.
  ASSERT_NE(a->Zipcode().Zipcode(0)->Territory(), nullptr);

  // A person's own district comes before the one of a covered territory. As that district has no
  // region, the answer is null; the search must not go on to the territory's region.
  EXPECT_EQ(RepRegion(edge), nullptr);
  EXPECT_EQ(RepDistrict(edge), a->District().Find("ISL"));
  EXPECT_EQ(AccountDistrict(lonely), nullptr);
  EXPECT_EQ(AccountRep(lonely), nullptr);

  // These arrays carry only direct links, the script's sole input, while "got" holds what the
  // functions under test return.
  QJsonArray territories, districts, regions, zips, accounts, people;
  QJsonObject got;
  const TSalesForceAlignment& al = *a;
  for (TTerritory* t : a->Territory().List()) {
    QJsonArray codes;
    for (TZipcode* z : t->Zipcodes())
      codes.append(z->ID());
    territories.append(QJsonObject{{"id", t->ID()}, {"district", Id(t->District())}, {"rep", Id(t->Rep())},
                                   {"zips", codes}});
    // Values are compared by position: district, region, district manager, region manager, rep.
    // The script builds its list in the same order.
    got["T " + t->ID()] = QJsonArray{Id(TerritoryDistrict(t)), Id(TerritoryRegion(t)), Id(TerritoryDistrictManager(t)),
                                     Id(TerritoryRegionManager(t)), Id(TerritoryRep(t))};
  }
  for (TDistrict* d : a->District().List()) {
    QJsonArray ts;
    for (TTerritory* t : d->Territory())
      ts.append(t->ID());
    districts.append(QJsonObject{{"id", d->ID()}, {"region", Id(d->Region())}, {"manager", Id(d->Manager())},
                                 {"territories", ts}});
    got["D " + d->ID()] = QJsonArray{Id(DistrictRegion(d)), Id(DistrictManager(d)), Id(DistrictRegionManager(d))};
  }
  for (TRegion* r : a->Region().List()) {
    QJsonArray ds;
    for (TDistrict* d : r->Districts())
      ds.append(d->ID());
    regions.append(QJsonObject{{"id", r->ID()}, {"manager", Id(r->Manager())}, {"districts", ds}});
    got["R " + r->ID()] = QJsonArray{Id(RegionManager(r))};
  }
  // Zipcodes outside a territory are included as well; the script expects six nulls for them.
  for (TZipcode* z : a->Zipcode().SortedZipList()) {
    zips.append(z->ID());
    // Here the rep comes before the two managers, unlike in the territory entries, where it is
    // last.
    got["Z " + z->ID()] = QJsonArray{Id(ZipcodeTerritory(z)), Id(ZipcodeDistrict(z)), Id(ZipcodeRegion(z)),
                                     Id(ZipcodeRep(z)), Id(ZipcodeDistrictManager(z)), Id(ZipcodeRegionManager(z))};
  }
  for (std::int32_t i = 0; i < a->Account().Count(); ++i) {
    TAccount* x = a->Account().GetAccount(i);
    accounts.append(QJsonObject{{"id", x->ID()}, {"territory", Id(x->Territory())}});
    // Five values without the territory itself, so an account that has none, like the one added
    // above, must give five nulls.
    got["A " + x->ID()] = QJsonArray{Id(AccountDistrict(x)), Id(AccountRegion(x)), Id(AccountRep(x)),
                                     Id(AccountDistrictManager(x)), Id(AccountRegionManager(x))};
  }
  for (TSalesRep* p : a->Rep().List()) {
    QJsonArray roles;
    // Roles are written as numbers, and the script loops over 0, 1 and 2. The three enumerators
    // must keep these values, or the head count keys would no longer match.
    for (TRepRole role : {rrRep, rrFirstLineManager, rrSecondLineManager})
      if (p->Roles().Contains(role))
        roles.append(int(role));
    // "host" is where the person lives and decides the head counts. "territory", "district" and
    // "region" are the person's own assignments and decide the "P" entries.
    people.append(QJsonObject{{"id", p->ID()}, {"roles", roles}, {"host", Id(p->HostZip())},
                              {"territory", Id(p->Territory())}, {"district", Id(p->District())},
                              {"region", Id(p->Region())}});
    got["P " + p->ID()] = QJsonArray{Id(RepDistrict(p)), Id(RepRegion(p))};
  }
  // Head counts are available in two ways, from this object and from a separate call for each
  // territory, district or region. They are compared with each other here, and only the single
  // results go into the JSON, so the script confirms both.
  const THeadCounts gathered(al);
  for (TRepRole role : {rrRep, rrFirstLineManager, rrSecondLineManager}) {
    const QString r = QString::number(int(role));
    for (TTerritory* t : a->Territory().List()) {
      // People count in the territory that contains their host zipcode, not in the one they cover.
      // Someone whose host lies in no territory is not counted at all.
      const int single = TAlignmentStatistics::PeopleInTerritory(al, t, role);
      EXPECT_EQ(gathered.InTerritory(t, role), single);
      got["HT" + r + " " + t->ID()] = QJsonArray{single};
    }
    for (TDistrict* d : a->District().List()) {
      // The script expects the sum over the district's territories, so territories with 2 and 3
      // reps give 5.
      const int single = TAlignmentStatistics::PeopleInDistrict(al, d, role);
      EXPECT_EQ(gathered.InDistrict(d, role), single);
      got["HD" + r + " " + d->ID()] = QJsonArray{single};
    }
    for (TRegion* g : a->Region().List()) {
      // Sums two levels down, through the region's districts to their territories. People in a
      // district without a region appear in no regional count.
      const int single = TAlignmentStatistics::PeopleInRegion(al, g, role);
      EXPECT_EQ(gathered.InRegion(g, role), single);
      got["HR" + r + " " + g->ID()] = QJsonArray{single};
    }
  }
  // The directory is deleted with this object, so it has to live until the script has read the
  // file.
  QTemporaryDir dir;
  QFile f(dir.filePath("hierarchy.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{"territories", territories}, {"districts", districts}, {"regions", regions},
                                    {"zips", zips}, {"accounts", accounts}, {"people", people}, {"got", got}})
              .toJson(QJsonDocument::Compact));
  // Closing flushes buffered output; otherwise the script could read a truncated file.
  f.close();
  const QJsonObject result = RunPeerJson(kHierarchyPython, {f.fileName()}).object();
  // "checked" is the number of expected entries. The lower bound stops an almost empty dump from
  // passing merely because it contains no differences.
  EXPECT_GT(result["checked"].toInt(), 3000);
  // The script compares the union of both key sets, so an entry present on one side only counts as
  // a difference too. It returns at most 20 of them, each as a pair of expected and actual values.
  EXPECT_EQ(result["bad"].toObject(), QJsonObject()) << QJsonDocument(result["bad"].toObject()).toJson().toStdString();
}

TEST(Hierarchy, EmptyLevelsCountNobody)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  // Neither object is added to the alignment or given any children, so there is nothing to sum and
  // the count must be 0 instead of an error.
  TDistrict empty("Empty");
  TRegion none("None");
  for (TRepRole role : {rrRep, rrFirstLineManager, rrSecondLineManager}) {
    EXPECT_EQ(TAlignmentStatistics::PeopleInDistrict(a, &empty, role), 0);
    EXPECT_EQ(TAlignmentStatistics::PeopleInRegion(a, &none, role), 0);
  }
  // No manager lives on the islands.
  const THeadCounts counts(a);
  EXPECT_EQ(counts.InDistrict(a.District().Find("ISL"), rrFirstLineManager), 0);
  EXPECT_EQ(counts.InDistrict(a.District().Find("ISL"), rrSecondLineManager), 0);
  // The South Atlantic manager is also a rep: counted once for each role.
  TSalesRep* both = a.Rep().GetSalesRep(QStringLiteral("DM SA"));
  // The person, the host zipcode and its territory are all needed to determine the home territory,
  // so the test stops here if one is missing.
  ASSERT_TRUE(both && both->HostZip() && both->HostZip()->Territory());
  TTerritory* home = both->HostZip()->Territory();
  int reps = 0, dms = 0;
  // Counts by hand who lives in the home territory, using the role queries of each person in place
  // of the statistics code.
  for (TSalesRep* p : a.Rep().List())
    if (p->HostZip() && p->HostZip()->Territory() == home) {
      // Each query adds 1 or 0, so a person holding both roles raises both totals.
      reps += p->IsRep();
      dms += p->IsDistrictManager();
    }
  EXPECT_EQ(TAlignmentStatistics::PeopleInTerritory(a, home, rrRep), reps);
  EXPECT_EQ(TAlignmentStatistics::PeopleInTerritory(a, home, rrFirstLineManager), dms);
  // Guards against comparing zero with zero: the manager looked up above lives in this territory
  // and must be among those counted.
  EXPECT_GE(dms, 1);
}

}  // namespace
