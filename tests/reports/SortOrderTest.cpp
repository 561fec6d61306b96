/*
 * Checks the order in which the table reports sort their items, for every kind of column and in
 * both directions. Each test supplies a function that finds the related ID or name of an item
 * directly from the model, and CheckEverySort runs all sorts, records order and keys, and lets a
 * python script sort the same items independently. A sort leaves its numeric key in the TagValue
 * of the items, which are shared by all reports on the alignment, so the keys have to be read
 * before the next sort runs. The last test compares some of those keys with the model itself.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "ReportFixture.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "reports/DistrictTableReport.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"

using reports::TDistrictTableColumnType;
using reports::TDistrictTableReport;
using reports::TKindInfo;
using reports::TRegionTableColumnType;
using reports::TRegionTableReport;
using reports::TSortPattern;
using reports::TTerritoryTableColumnType;
using reports::TTerritoryTableReport;
using reports::dtcCenterZipcode;
using reports::dtcDMID;
using reports::dtcDMName;
using reports::dtcRMID;
using reports::dtcRMName;
using reports::dtcRegionID;
using reports::dtcRegionName;
using reports::kfNumericSort;
using reports::rtcCenterZipcode;
using reports::rtcRMID;
using reports::rtcRMName;
using reports::ttcCenterZipcode;
using reports::ttcDMID;
using reports::ttcDMName;
using reports::ttcDistanceToEdge;
using reports::ttcDistrictID;
using reports::ttcDistrictName;
using reports::ttcLivesInGeography;
using reports::ttcRMID;
using reports::ttcRMName;
using reports::ttcRegionID;
using reports::ttcRegionName;
using reports::ttcRepID;
using reports::ttcRepName;
using reports::ttcSegment;
using reports::ttcZipcodeCount;

namespace {

// Sorts the items of every case with the comparer tables and prints the
// cases whose order differs from ours.
const char* kSortPython = R"PY(
import functools, json, sys
data = json.load(open(sys.argv[1]))
items = data["items"]
def units(s): return s.encode("utf-16-be")
def ordinal(a, b): return (units(a) > units(b)) - (units(a) < units(b))
def fold(s): return "".join(c.upper() if "a" <= c <= "z" else c for c in s)
def folded(a, b): return ordinal(fold(a), fold(b))
def num(a, b): return (a > b) - (a < b)
def comparer(case):
    kind, pattern, sign = case["kind"], case["pattern"], 1 if case["asc"] else -1
    def cmp(x, y):
        if pattern == "numeric":
            c = num(case["keys"][x["id"]], case["keys"][y["id"]]) or ordinal(x["id"], y["id"])
        elif pattern == "id":
            c = ordinal(x["id"], y["id"])
        elif pattern == "name":
            c = ordinal(x["name"], y["name"]) or ordinal(x["id"], y["id"])
        elif pattern == "color":
            c = num(x["light"], y["light"])
        else:
            a, b = x["related"].get(kind), y["related"].get(kind)
            if a is not None and b is not None:
                c = ordinal(a, b)
                if c == 0:
                    c = folded(x["id"], y["id"]) if pattern == "related" else ordinal(x["id"], y["id"])
            elif a is not None or b is not None:
                c = 1 if a is not None else -1
            else:
                c = ordinal(x["id"], y["id"])
        return sign * c
    return cmp
bad = []
for case in data["cases"]:
    want = [i["id"] for i in sorted(items, key=functools.cmp_to_key(comparer(case)))]
    if want != case["order"]:
        bad.append({"kind": case["kind"], "asc": case["asc"], "want": want, "got": case["order"]})
print(json.dumps({"cases": len(data["cases"]), "bad": bad}))
)PY";

// The numeric flag takes precedence over the pattern. The script has no branch named center: it
// shares the last branch with related and differs in the tie-break, where related folds the
// letters a to z in the IDs and center compares them as they are.
const char* PatternName(TSortPattern p, bool numeric)
{
  if (numeric)
    return "numeric";
  switch (p) {
  case TSortPattern::ID: return "id";
  case TSortPattern::Name: return "name";
  case TSortPattern::Color: return "color";
  case TSortPattern::CenterZip: return "center";
  case TSortPattern::Related: return "related";
  case TSortPattern::Numeric: break;
  }
  return "numeric";
}

// Casts 0 to kindCount - 1 to TKind, so the kinds must be numbered without gaps, and a new kind is
// tested only once the caller's count is raised. The function related returns the text an item is
// sorted by, or nothing if the item has no such relation.
template <class TReport, class TKind, class TItem>
void CheckEverySort(TReport& report, const std::vector<TItem*>& all,
                    const std::function<std::optional<QString>(TKind, TItem*)>& related, int kindCount)
{
  QJsonArray items, cases;
  for (TItem* item : all) {
    // Only the lightness goes to the script. Its color comparison has no tie-break, and python's
    // sort is stable, so items of equal lightness are expected to stay in the order of all,
    // ascending and descending alike.
    double h, s, l;
    ColorToHSL(item->Color(), h, s, l);
    QJsonObject keys;
    // An item without a related object gets no entry at all, which the script tells apart from an
    // empty text. Such items come first in ascending order and last in descending order, and are
    // ordered by ID among themselves.
    for (int k = 0; k < kindCount; ++k)
      if (const auto key = related(TKind(k), item))
        keys[TReport::Info(TKind(k)).fName] = *key;
    items.append(QJsonObject{{"id", item->ID()}, {"name", item->Name()}, {"light", l}, {"related", keys}});
  }
  for (int k = 0; k < kindCount; ++k) {
    const TKind kind = TKind(k);
    const TKindInfo& info = TReport::Info(kind);
    // An indexed kind is sorted on its indexes 0 and 1, giving four cases with both directions;
    // other kinds give two and use index -1.
    const int indexes = TReport::IsIndexed(kind) ? 2 : 1;
    for (int index = 0; index < indexes; ++index)
      for (bool ascending : {true, false}) {
        report.SetSortType(kind);
        report.SetSortIndex(TReport::IsIndexed(kind) ? index : -1);
        report.SetSortAscending(ascending);
        // Sorting is also what fills TagValue, so the loop below collects the keys at once, before
        // the next case overwrites them.
        const auto order = report.SortedItems(nullptr);
        QJsonArray ids;
        QJsonObject keys;
        for (TItem* item : order) {
          ids.append(item->ID());
          keys[item->ID()] = item->TagValue();
        }
        // The keys are sent for every pattern, but the script looks at them for numeric only.
        cases.append(QJsonObject{{"kind", info.fName},
                                 {"pattern", PatternName(info.fSort, info.fFlags & kfNumericSort)},
                                 {"asc", ascending},
                                 {"order", ids},
                                 {"keys", keys}});
      }
  }
  QTemporaryDir dir;
  QFile f(dir.filePath("sorts.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{"items", items}, {"cases", cases}}).toJson());
  f.close();
  const QJsonObject result = RunPeerJson(kSortPython, {f.fileName()}).object();
  // Guards against an empty result: if the script printed nothing usable, the list of bad cases
  // would be empty too and the next check would pass.
  EXPECT_EQ(result["cases"].toInt(), cases.size());
  EXPECT_EQ(result["bad"].toArray(), QJsonArray())
      << QJsonDocument(result["bad"].toArray()).toJson().left(3000).toStdString();
}

// Turns a null object into no key, while an object with an empty ID or name still counts as having
// one.
template <class T> std::optional<QString> IdOf(const T* o) { return o ? std::optional<QString>(o->ID()) : std::nullopt; }
template <class T> std::optional<QString> NameOf(const T* o)
{
  return o ? std::optional<QString>(o->Name()) : std::nullopt;
}

// These helpers accept or produce null at every step, so they can be chained. For a territory of
// ISL the district exists, RegionOf gives null because that district has no region, and RMOf then
// gives null too.
TDistrict* DistrictOf(const TTerritory* t) { return dynamic_cast<TDistrict*>(t->District()); }
TRegion* RegionOf(const TDistrict* d) { return d ? dynamic_cast<TRegion*>(d->Region()) : nullptr; }
TCustomRep* DMOf(const TDistrict* d) { return d ? d->Manager() : nullptr; }
TCustomRep* RMOf(const TRegion* r) { return r ? r->Manager() : nullptr; }

TEST(SortOrder, TerritoryKindsFollowTheComparerTables)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TTerritoryTableReport report(a, nullptr);
  // The full std::function type is spelled out because CheckEverySort deduces TKind from it, which
  // it could not do from a bare lambda.
  const std::function<std::optional<QString>(TTerritoryTableColumnType, TTerritory*)> related =
      [](TTerritoryTableColumnType kind, TTerritory* t) -> std::optional<QString> {
    TDistrict* d = DistrictOf(t);
    TRegion* r = RegionOf(d);
    switch (kind) {
    case ttcCenterZipcode: return IdOf(t->Center());
    case ttcDistrictID: return IdOf(d);
    case ttcDistrictName: return NameOf(d);
    case ttcRegionID: return IdOf(r);
    case ttcRegionName: return NameOf(r);
    case ttcRepID: return IdOf(t->Rep());
    case ttcRepName: return NameOf(t->Rep());
    case ttcDMID: return IdOf(DMOf(d));
    case ttcDMName: return NameOf(DMOf(d));
    case ttcRMID: return IdOf(RMOf(r));
    case ttcRMName: return NameOf(RMOf(r));
    // Reached by kinds whose pattern needs no related text. A related kind forgotten here would
    // make the script sort by ID alone and show up as a bad case wherever the report's order
    // differs.
    default: return std::nullopt;
    }
  };
  CheckEverySort(report, a.Territory().List(), related, 33);
}

// Same scheme one level up: the region and its manager are reached from the district. ISL has
// neither manager nor region, so it exercises the branch for missing keys in each of those kinds.
TEST(SortOrder, DistrictKindsFollowTheComparerTables)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TDistrictTableReport report(a, nullptr);
  const std::function<std::optional<QString>(TDistrictTableColumnType, TDistrict*)> related =
      [](TDistrictTableColumnType kind, TDistrict* d) -> std::optional<QString> {
    TRegion* r = RegionOf(d);
    switch (kind) {
    case dtcCenterZipcode: return IdOf(d->Center());
    case dtcRegionID: return IdOf(r);
    case dtcRegionName: return NameOf(r);
    case dtcDMID: return IdOf(DMOf(d));
    case dtcDMName: return NameOf(DMOf(d));
    case dtcRMID: return IdOf(RMOf(r));
    case dtcRMName: return NameOf(RMOf(r));
    default: return std::nullopt;
    }
  };
  CheckEverySort(report, a.District().List(), related, 21);
}

// Region 2 has no manager and supplies the missing key for the two manager kinds.
TEST(SortOrder, RegionKindsFollowTheComparerTables)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TRegionTableReport report(a, nullptr);
  const std::function<std::optional<QString>(TRegionTableColumnType, TRegion*)> related =
      [](TRegionTableColumnType kind, TRegion* r) -> std::optional<QString> {
    switch (kind) {
    case rtcCenterZipcode: return IdOf(r->Center());
    case rtcRMID: return IdOf(RMOf(r));
    case rtcRMName: return NameOf(RMOf(r));
    default: return std::nullopt;
    }
  };
  CheckEverySort(report, a.Region().List(), related, 17);
}

// The numeric keys are the Part's: a few against the model directly.
TEST(SortOrder, TerritoryKeysAreStoredOncePerItem)
{
  TSalesForceAlignment& a = *ReportWorld().fAlignment;
  TTerritoryTableReport report(a, nullptr);
  // Sorts for the side effect only: the returned order is ignored and the checks read the keys
  // left in TagValue. Each call replaces the keys of the one before.
  const auto keys = [&](TTerritoryTableColumnType kind, std::int32_t index) {
    report.SetSortType(kind);
    report.SetSortIndex(index);
    report.SortedItems(nullptr);
  };
  keys(ttcLivesInGeography, -1);
  for (TTerritory* t : a.Territory().List()) {
    const auto* rep = dynamic_cast<TSalesRep*>(t->Rep());
    // The condition groups as (no rep, or rep lives inside) ? 1 : 0, so a vacant territory counts
    // as 1 and only a rep living elsewhere gives 0.
    EXPECT_EQ(t->TagValue(), !rep || rep->LivesInTerritory() ? 1 : 0) << t->ID().toStdString();
  }
  keys(ttcZipcodeCount, -1);
  for (TTerritory* t : a.Territory().List())
    EXPECT_EQ(t->TagValue(), t->Zipcodes().Count());
  // The distance key is 0 for a vacant territory and for a rep living inside; otherwise it is the
  // rep's distance to the edge, which has to be positive.
  keys(ttcDistanceToEdge, -1);
  int outside = 0;
  for (TTerritory* t : a.Territory().List()) {
    const auto* rep = dynamic_cast<TSalesRep*>(t->Rep());
    if (rep && !rep->LivesInTerritory()) {
      ++outside;
      EXPECT_DOUBLE_EQ(t->TagValue(), rep->ToEdgeOfGeography());
      EXPECT_GT(t->TagValue(), 0);
    } else {
      EXPECT_EQ(t->TagValue(), 0);
    }
  }
  // Makes sure the branch for reps outside really ran. The fixture houses every fifth rep in the
  // neighbouring territory, which gives more than the three required here.
  EXPECT_GE(outside, 3);
  // A stale segment index sorts by ID.
  keys(ttcSegment, 99);
  // Index 99 is far beyond the three segments. Unlike the column constructor, the sort does not
  // throw but falls back to the IDs, in ascending order as the report was never told otherwise.
  const auto order = report.SortedItems(nullptr);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](auto* x, auto* y) { return x->ID() < y->ID(); }));
}

}  // namespace
