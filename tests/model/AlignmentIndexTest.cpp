/*
 * Exercises the index that shares out a team size over zip codes and accounts and writes each
 * one's share into a target column. Each test fills a small fixture of zips, accounts and columns,
 * sets weights on the columns, the segments and the index itself, then runs Apply or CalcStats and
 * reads the results back from the same objects. One test recomputes the whole distribution in
 * Python from inputs dumped as JSON; the others use totals small enough to check by hand. The rest
 * covers statistics, column remapping and the JSON and binary forms of the settings. Since
 * accounts point at their host zips, the hosts have to be detached before the zips go away.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "AccountPeer.h"
#include "TestSupport.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The ring runs up, right, down and back, repeating its first point to close. The size sets the
// area that the geography weight works with, and the column count has to match the data definition
// of the fixture the zip goes into.
std::unique_ptr<TZipcode> SquareZip(const QString& id, double lon0, double lat0, double size, int columns)
{
  auto z = std::make_unique<TZipcode>(id, columns, 0);
  auto p = std::make_unique<TGeoPart>();
  p->AddPoint(lon0, lat0);
  p->AddPoint(lon0, lat0 + size);
  p->AddPoint(lon0 + size, lat0 + size);
  p->AddPoint(lon0 + size, lat0);
  p->AddPoint(lon0, lat0);
  z->EnsureShape().Add(std::move(p));
  return z;
}

// Columns 0 and 1 are data, column 2 the target.
struct TFixture {
  // Members are destroyed in reverse order, so the zips go before the accounts that point at them;
  // the destructor below depends on knowing this.
  TDataDefinition fDefinition;
  TAlignmentAccounts fAccounts;
  TIndexZipList fZips;
  TAlignmentIndex fIndex{&fDefinition, &fAccounts.Segment()};

  explicit TFixture(int columns = 3)
  {
    for (int i = 0; i < columns; ++i) {
      TDataDefinitionElement* e = fDefinition.AddNumeric(std::make_unique<TDataDefinitionElement>(), false);
      // Limits this wide leave test values unclipped, so a test that wants clipping has to set its
      // own.
      e->SetIndexMinimum(-1e9);
      e->SetIndexMaximum(1e9);
    }
  }
  // Ownership passes to the fixture; the returned pointer stays usable while the list grows,
  // because the list holds pointers and not the zips themselves.
  TZipcode* AddZip(std::unique_ptr<TZipcode> z)
  {
    fZips.push_back(std::move(z));
    return fZips.back().get();
  }
  // A null host makes an account without a place. Columns beyond the given values are not set
  // here, which is how callers leave the target column out.
  TAccount* AddAccount(const QString& id, TZipcode* host, const QString& segment, std::vector<double> values)
  {
    auto a = std::make_unique<TAccount>(id, fDefinition.NumericCount(), 0);
    a->SegmentNameChange(segment);
    for (std::size_t i = 0; i < values.size(); ++i)
      a->SetData(std::int32_t(i), values[i]);
    a->SetHostZip(host);
    return fAccounts.Add(std::move(a));
  }
  // Detaches every account while the zips still exist. Without this the accounts would outlive
  // their hosts and be left with dangling pointers.
  ~TFixture()
  {
    for (const auto& a : fAccounts.AccountList())
      a->SetHostZip(nullptr);
  }
  // Adds the zips' own values and the accounts' values. Hosted account totals kept by the zips are
  // left out, as they would count those accounts twice.
  double Total(int column) const
  {
    double t = 0;
    for (const auto& z : fZips)
      t += z->GetNumbericData(column);
    for (const auto& a : fAccounts.AccountList())
      t += a->GetData(column);
    return t;
  }
};

}  // namespace

TEST(AlignmentIndex, ApplyAgreesWithPython)
{
  TFixture f;
  TZipcode* big = f.AddZip(SquareZip("Z1", -80, 35, 0.5, 3));
  TZipcode* small = f.AddZip(SquareZip("Z2", -79, 35, 0.1, 3));
  TZipcode* mid = f.AddZip(SquareZip("Z3", -78, 35, 0.25, 3));
  // This point has no outline of its own, so for the geography weight it counts with the area of
  // its host Z3. P2 below has no host and counts with area 0, which leaves it only its column
  // shares.
  TZipcode* point = f.AddZip(std::make_unique<TZipcode>("P1", 3, 0));
  point->EnsureShape();
  point->SetHostZipcode(mid);
  TZipcode* orphanPoint = f.AddZip(std::make_unique<TZipcode>("P2", 3, 0));
  orphanPoint->EnsureShape();
  // With the limits set below, column 0 clips 0 up to 5 and account a2's 500 down to 200, giving a
  // total of 177 + 305 = 482. Column 1 clips -3 to 0 and 12 to 10, giving 16 + 15 = 31.
  const double zipValues[][2] = {{100, 5}, {40, -3}, {0, 12}, {25, 1}, {7, 0}};
  for (std::size_t k = 0; k < f.fZips.size(); ++k) {
    f.fZips[k]->SetNumbericData(0, zipValues[k][0]);
    f.fZips[k]->SetNumbericData(1, zipValues[k][1]);
    f.fZips[k]->SetNumbericData(2, 99);  // overwritten
  }
  f.AddAccount("a1", big, "Key", {30, 2, 5});
  f.AddAccount("a2", small, "Key", {500, 0, 5});
  f.AddAccount("a3", point, "", {10, 8, 5});
  // Without a host the area is 0, so a4 gets column, segment and total-accounts shares but nothing
  // from geography.
  f.AddAccount("a4", nullptr, "Other", {0, 1, 5});
  f.AddAccount("a5", mid, "Other", {60, 4, 5});
  TDataDefinitionElement* c0 = f.fDefinition.GetData(0);
  c0->SetIndexWeight(0.3);
  c0->SetIndexMinimum(5);
  c0->SetIndexMaximum(200);
  TDataDefinitionElement* c1 = f.fDefinition.GetData(1);
  c1->SetIndexWeight(0.2);
  c1->SetIndexMinimum(0);
  c1->SetIndexMaximum(10);
  f.fDefinition.GetData(2)->SetIndexWeight(0.7);  // the target's own weight never counts
  f.fAccounts.Segment().GetSegment(QStringLiteral("Key"))->SetIndexWeight(0.15);
  f.fAccounts.Segment().GetSegment(QStringLiteral("Other"))->SetIndexWeight(0.05);
  // Together the weights are 0.3 + 0.2 + 0.15 + 0.05 + 0.1 + 0.2 = 1, so the whole team size of 12
  // is handed out.
  f.fIndex.SetTotalAccountsWeight(0.1);
  f.fIndex.SetGeographyWeight(0.2);
  // The cap on a single geography score is the mean score divided by the geography weight and
  // multiplied by this value, here 1.5 / 0.2 = 7.5 times the mean. Zips and accounts each have
  // their own mean.
  f.fIndex.SetGeographyClipped(1.5);
  f.fIndex.SetTeamSize(12);
  f.fIndex.SetTargetSeries(2);
  f.fIndex.SetDataType(idtValue);
  f.fIndex.SetScaleValue(800);
  int resets = 0;
  f.fDefinition.GetData(2)->SetOnResetIndex([&](TDataDefinitionElement*) { ++resets; });

  // The inputs, for an independent computation.
  TJsonWriter w(false);
  w.StartObject();
  w.Key("zips");
  w.StartArray();
  for (const auto& z : f.fZips) {
    w.StartObject();
    JsonWriteString(w, z->ID(), "id");
    JsonWriteFloat(w, z->Area(), "area");
    JsonWriteBoolean(w, z->IsPoint(), "point");
    // Only P1 has a host to report; the Python walk from a point to its host ends with area 0 when
    // it finds none.
    JsonWriteString(w, z.get() == point ? mid->ID() : QString(), "host");
    w.Key("v");
    w.StartArray();
    for (int i = 0; i < 3; ++i)
      w.Double(z->GetNumbericData(i));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.Key("accounts");
  w.StartArray();
  for (const auto& a : f.fAccounts.AccountList()) {
    w.StartObject();
    JsonWriteString(w, a->HostZip() ? a->HostZip()->ID() : QString(), "host");
    JsonWriteString(w, a->Segment(), "segment");
    w.Key("v");
    w.StartArray();
    for (int i = 0; i < 3; ++i)
      w.Double(a->GetData(i));
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  QTemporaryDir dir;
  const QString file = WritePeerFile(dir, "inputs.json", w.Text());
  // The script repeats the weights, limits, team size and scale value as literals, so a change to
  // the setup above has to be made here too. It reads only columns 0 and 1 of each value list.
  // Geography is split between zips and accounts in proportion to their sums of capped scores,
  // then within each group by score. Output is the five zips followed by the five accounts, in
  // list order.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, math, sys
d = json.load(open(sys.argv[1]))
S = 12 * 1000.0
cols = [(0.3, 5, 200), (0.2, 0, 10)]
segw = {'Key': 0.15, 'Other': 0.05, '': 0.0}
zips, accs = d['zips'], d['accounts']
byid = {z['id']: z for z in zips}
def area(zid):
    z = byid.get(zid)
    while z is not None and z['point']:
        z = byid.get(z['host'])
    return z['area'] if z is not None else 0.0
vz = [0.0] * len(zips)
va = [0.0] * len(accs)
for i, (wt, lo, hi) in enumerate(cols):
    clip = lambda x: min(hi, max(lo, x))
    tot = sum(clip(z['v'][i]) for z in zips) + sum(clip(a['v'][i]) for a in accs)
    if abs(tot) > 1e-6:
        for k, z in enumerate(zips): vz[k] += S * wt / tot * clip(z['v'][i])
        for k, a in enumerate(accs): va[k] += S * wt / tot * clip(a['v'][i])
for name, wt in segw.items():
    members = [k for k, a in enumerate(accs) if a['segment'] == name]
    if abs(wt * len(members)) > 1e-6:
        for k in members: va[k] += S * wt / len(members)
for k in range(len(accs)): va[k] += S * 0.1 / len(accs)
W, C = 0.2, 1.5
gz = [math.sqrt(area(z['id'])) * vz[k] for k, z in enumerate(zips)]
ga = [math.sqrt(area(a['host'])) * va[k] for k, a in enumerate(accs)]
e = sum(gz) / len(zips) / W * C
l = sum(ga) / len(accs) / W * C
cz = [min(e, g) for g in gz]
ca = [min(l, g) for g in ga]
Z, A = sum(cz), sum(ca)
u = W * Z / (Z + A)
for k in range(len(zips)): vz[k] += S * u / Z * cz[k]
for k in range(len(accs)): va[k] += S * (W - u) / A * ca[k]
print(' '.join(repr(v * 800 / 1000) for v in vz + va))
)"),
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList expected = r.fStdout.trimmed().split(' ');
  ASSERT_EQ(expected.size(), 10);

  f.fIndex.Apply(f.fZips, f.fAccounts);
  // Collected in the order the script prints: zips first, then accounts.
  std::vector<double> got;
  for (const auto& z : f.fZips)
    got.push_back(z->GetNumbericData(2));
  for (const auto& a : f.fAccounts.AccountList())
    got.push_back(a->GetData(2));
  // The tolerance is relative for large values and never drops below 1e-9 for small ones.
  for (int k = 0; k < 10; ++k)
    EXPECT_NEAR(got[std::size_t(k)], expected[k].toDouble(), 1e-9 * std::max(1.0, std::fabs(got[std::size_t(k)])))
        << k;
  // Apply has to notify the target column once for the whole run, not once per value written.
  EXPECT_EQ(resets, 1);
  // The host zip codes' account totals follow the new values.
  EXPECT_DOUBLE_EQ(big->GetAccountData(2), f.fAccounts.Find("a1")->GetData(2));
  // The weights add up to 1 (the target's own weight aside would make 1.7).
  EXPECT_FALSE(f.fIndex.ValidTotal());
  // ValidTotal does count the target's weight, unlike Apply, so the sum only comes back to 1 once
  // that weight is cleared.
  f.fDefinition.GetData(2)->SetIndexWeight(0);
  EXPECT_TRUE(f.fIndex.ValidTotal());
  // Nothing is lost in the clipping or the geography split: 12 team members at 800 each make 9600.
  EXPECT_NEAR(f.Total(2), 12 * 800, 1e-6);
}

TEST(AlignmentIndex, SingleColumnSegmentsAndScaling)
{
  struct TCase {
    TAlignmentIndexDataType fType;
    double fScale;
    // The column total is 30 + 10 + 60 = 100, so Z1 gets 10 * 30 / 100 = 3 as FTEs, 3000 as a
    // value at scale 1000 and 1500 at scale 500.
    double fFactor;
  } cases[] = {{idtFTEs, 1000, 0.001}, {idtValue, 1000, 1}, {idtValue, 500, 0.5}};
  for (const TCase& c : cases) {
    TFixture f(2);
    f.AddZip(SquareZip("Z1", 0, 0, 1, 2))->SetNumbericData(0, 30);
    f.AddZip(SquareZip("Z2", 1, 0, 1, 2))->SetNumbericData(0, 10);
    f.AddAccount("a", nullptr, "", {60});
    f.fDefinition.GetData(0)->SetIndexWeight(1);
    f.fIndex.SetTeamSize(10);
    f.fIndex.SetTargetSeries(1);
    f.fIndex.SetDataType(c.fType);
    f.fIndex.SetScaleValue(c.fScale);
    f.fIndex.Apply(f.fZips, f.fAccounts);
    EXPECT_NEAR(f.fZips[0]->GetNumbericData(1), 10 * 30 / 100.0 * 1000 * c.fFactor, 1e-9);
    EXPECT_NEAR(f.fAccounts.Find("a")->GetData(1), 10 * 60 / 100.0 * 1000 * c.fFactor, 1e-9);
    EXPECT_NEAR(f.Total(1), 10000 * c.fFactor, 1e-9);
  }

  // Segment weight 0.2 over 4 accounts with team size 5: 250 each before
  // scaling; clipped totals of zero contribute nothing.
  TFixture f(2);
  // No zips are added, so Apply also has to cope with an empty zip list. The 0.8 on column 0 is
  // not passed on to the segment: 5 * 1000 * 0.2 / 4 = 250, which is 0.25 in the default FTE type.
  for (int i = 0; i < 4; ++i)
    f.AddAccount(QString::number(i), nullptr, "S", {0});
  f.AddAccount("other", nullptr, "", {0});
  f.fAccounts.Segment().GetSegment(QStringLiteral("S"))->SetIndexWeight(0.2);
  f.fDefinition.GetData(0)->SetIndexWeight(0.8);
  f.fIndex.SetTeamSize(5);
  f.fIndex.SetTargetSeries(1);
  f.fIndex.Apply(f.fZips, f.fAccounts);
  for (int i = 0; i < 4; ++i)
    EXPECT_DOUBLE_EQ(f.fAccounts.Find(QString::number(i))->GetData(1), 0.25);
  EXPECT_EQ(f.fAccounts.Find("other")->GetData(1), 0);

  // Two columns allow targets 0 and 1 only. The target is put back before the next check so that
  // the negative team size alone causes the throw.
  f.fIndex.SetTargetSeries(2);
  EXPECT_THROW(f.fIndex.Apply(f.fZips, f.fAccounts), std::invalid_argument);
  f.fIndex.SetTargetSeries(1);
  f.fIndex.SetTeamSize(-1);
  EXPECT_THROW(f.fIndex.Apply(f.fZips, f.fAccounts), std::invalid_argument);
}

TEST(AlignmentIndex, StatisticsByScope)
{
  TFixture f(2);
  TZipcode* z1 = f.AddZip(SquareZip("Z1", 0, 0, 1, 2));
  TZipcode* z2 = f.AddZip(SquareZip("Z2", 1, 0, 1, 2));
  z1->SetNumbericData(0, 1);
  z2->SetNumbericData(0, 10);
  // Z1 hosts a and b, so in the combined scope it counts as 1 + 2 + 3 = 6 against 10 for Z2.
  // Account c has no host and appears in the account scope only.
  f.AddAccount("a", z1, "", {2, 0});
  f.AddAccount("b", z1, "", {3, 0});
  f.AddAccount("c", nullptr, "", {4, 0});
  TDataDefinitionElement* e = f.fDefinition.GetData(0);
  struct TCase {
    TDataElementScope fScope;
    double fMin, fMax, fMean, fMedian;
  } cases[] = {
      {desZipcode, 1, 10, 5.5, 5.5},
      {desAccount, 2, 4, 3, 3},
      {desBoth, 6, 10, 8, 8},  // own value plus the hosted accounts
  };
  for (const TCase& c : cases) {
    e->SetDataScope(c.fScope);
    f.fIndex.CalcStats(*e, f.fZips, f.fAccounts);
    EXPECT_EQ(e->Minimum(), c.fMin) << int(c.fScope);
    EXPECT_EQ(e->Maximum(), c.fMax) << int(c.fScope);
    EXPECT_EQ(e->Mean(), c.fMean) << int(c.fScope);
    EXPECT_EQ(e->Median(), c.fMedian) << int(c.fScope);
  }
  // Four values 1, 2, 3, 10: median 2.5, mean 4.
  TFixture g(1);
  // Added out of order, so the median needs sorted values: (2 + 3) / 2 = 2.5.
  for (const double v : {10.0, 1.0, 3.0, 2.0})
    g.AddAccount(QString::number(v), nullptr, "", {v});
  g.fDefinition.GetData(0)->SetDataScope(desAccount);
  g.fIndex.CalcStats(g.fZips, g.fAccounts);
  EXPECT_EQ(g.fDefinition.GetData(0)->Median(), 2.5);
  EXPECT_EQ(g.fDefinition.GetData(0)->Mean(), 4);
  // No values: the start values stay.
  g.fDefinition.GetData(0)->SetDataScope(desZipcode);
  // The run before this one found values from 1 to 10, so CalcStats must return to its start
  // values first. A minimum above the maximum is what marks a column without values.
  g.fIndex.CalcStats(g.fZips, g.fAccounts);
  EXPECT_EQ(g.fDefinition.GetData(0)->Minimum(), 1e20);
  EXPECT_EQ(g.fDefinition.GetData(0)->Maximum(), -1e20);
  EXPECT_EQ(g.fDefinition.GetData(0)->Mean(), 0);
}

TEST(AlignmentIndex, SettingsColumnsAndStoredForms)
{
  TFixture f(3);
  TAlignmentIndex& x = f.fIndex;
  EXPECT_EQ(x.TeamSize(), -1);
  EXPECT_EQ(x.TargetSeries(), -1);
  EXPECT_EQ(x.GeographyClipped(), 1);
  EXPECT_EQ(x.ScaleValue(), 1000);
  EXPECT_EQ(x.DataType(), idtFTEs);
  // The list names the old columns that remain, in their new order. The target follows its column:
  // old column 2 sits at position 1 of {1, 2}, and a target that is not listed becomes -1.
  x.ConfigureData({0, 1});
  EXPECT_EQ(x.TargetSeries(), -1);
  x.SetTargetSeries(2);
  x.ConfigureData({1, 2});  // column 0 deleted
  EXPECT_EQ(x.TargetSeries(), 1);
  x.ConfigureData({0});  // the target deleted
  EXPECT_EQ(x.TargetSeries(), -1);

  f.fDefinition.GetData(0)->SetIndexWeight(0.5);
  // Brackets the tolerance: a sum of 0.999 is refused, while 0.9999995 is accepted.
  x.SetGeographyWeight(0.499);
  EXPECT_FALSE(x.ValidTotal());
  x.SetGeographyWeight(0.4999995);
  EXPECT_TRUE(x.ValidTotal());

  x.SetTeamSize(7.5);
  x.SetTargetSeries(1);
  x.SetTotalAccountsWeight(0.25);
  x.SetDataType(idtValue);
  x.SetScaleValue(640);
  TJsonWriter w(false);
  x.WriteProperties(w);
  // Pins the key order and the number format as well as the values, so renaming or reordering a
  // property fails here.
  EXPECT_EQ(w.Text(), QByteArray(R"({"Team Size":7.5,"Target Series":1,"Geography Weight":0.4999995,)"
                                 R"("Geography Clipped":1.0,"Total Accounts Weight":0.25,"Index Type":"idtValue",)"
                                 R"("Average Territory Scale Value":640.0})"));
  TFixture g(3);
  g.fIndex.ReadProperties(JsonParse(w.Text()));
  EXPECT_EQ(g.fIndex.TeamSize(), 7.5);
  EXPECT_EQ(g.fIndex.TargetSeries(), 1);
  EXPECT_EQ(g.fIndex.DataType(), idtValue);
  EXPECT_EQ(g.fIndex.ScaleValue(), 640);
  // An unknown type name or a value of the wrong kind leaves the current setting as it was.
  g.fIndex.ReadProperties(JsonParse(R"({"Index Type":"idtSomething","Team Size":"x"})"));
  EXPECT_EQ(g.fIndex.DataType(), idtValue);
  EXPECT_EQ(g.fIndex.TeamSize(), 7.5);
  g.fIndex.ReadProperties(JsonParse(R"({"Index Type":"idtFTEs"})"));
  EXPECT_EQ(g.fIndex.DataType(), idtFTEs);

  QByteArray bytes;
  TBinaryWriter bw(bytes);
  x.Put(bw);
  // The binary form is 40 bytes and, unlike the JSON, does not carry the scale value. That is why
  // the reader is given a scale of 5 beforehand and still has it after Get.
  EXPECT_EQ(bytes.size(), 4 + 8 + 4 + 8 + 8 + 8);
  TFixture h(3);
  h.fIndex.SetScaleValue(5);
  TBinaryReader br(bytes);
  h.fIndex.Get(br);
  EXPECT_EQ(h.fIndex.TeamSize(), 7.5);
  EXPECT_EQ(h.fIndex.TotalAccountsWeight(), 0.25);
  EXPECT_EQ(h.fIndex.DataType(), idtValue);
  EXPECT_EQ(h.fIndex.ScaleValue(), 5);
  h.fIndex.ResetWeights();
  EXPECT_EQ(h.fIndex.GeographyWeight(), 0);
  EXPECT_EQ(h.fIndex.GeographyClipped(), 1);
  EXPECT_EQ(h.fIndex.TotalAccountsWeight(), 0);
}

TEST(AlignmentIndex, ZipSetOverloads)
{
  // Runs the same calculation on the alignment's own zip container instead of the plain list. In
  // the combined scope Z1 reaches 30 + 60 = 90.
  TFixture f(2);
  TAlignmentZipcodes zips;
  TZipcode* z1 = zips.Add(SquareZip("Z1", 0, 0, 1, 2), false);
  zips.Add(SquareZip("Z2", 1, 0, 1, 2), false)->SetNumbericData(0, 10);
  z1->SetNumbericData(0, 30);
  f.AddAccount("a", z1, "", {60});
  f.fDefinition.GetData(0)->SetIndexWeight(1);
  f.fIndex.SetTeamSize(10);
  f.fIndex.SetTargetSeries(1);
  f.fIndex.Apply(zips, f.fAccounts);
  EXPECT_NEAR(z1->GetNumbericData(1), 3, 1e-12);
  EXPECT_NEAR(f.fAccounts.Find("a")->GetData(1), 6, 1e-12);
  f.fDefinition.GetData(0)->SetDataScope(desBoth);
  f.fIndex.CalcStats(zips, f.fAccounts);
  EXPECT_EQ(f.fDefinition.GetData(0)->Maximum(), 90);
  // The zip set is declared after the fixture and so destroyed before it. The account has to let
  // go of Z1 here, because the fixture's destructor would come too late.
  f.fAccounts.Find("a")->SetHostZip(nullptr);
}
