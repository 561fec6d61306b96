/*
 * Checks how a TTerritory is saved and restored, and what it answers about its accounts, colours
 * and names. The record tests fill one territory, write it as binary, full JSON or basic JSON,
 * read the result into a differently built one and compare the two. In the binary and full JSON
 * forms the object links are not stored as such: the district comes back as a name, and zip codes
 * and accounts are looked up by ID in indexes the caller supplies. The remaining tests cover
 * queries over hosted accounts, recolouring, and the two-way link to a representative.
 */
#include <gtest/gtest.h>

#include "TerritoryGrid.h"
#include "TerritoryLevels.h"
#include "TestSupport.h"
#include "model/AccountIndex.h"
#include "model/ColorPalette.h"
#include "model/Person.h"
#include "model/ZipcodeIndex.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

TEST(TerritoryRecord, BinaryRoundTrip)
{
  TTerritoryGrid g(1, 2);
  TTestDistrict d("D7");
  d.SetIndex(3);
  TTerritory t("T1", 3, 2);
  t.SetName(QStringLiteral("Nord – Ost"));
  t.SetIndex(4);
  t.SetColor(RGBColor(10, 200, 30));
  t.SetLocked(true);
  t.SetVisible(false);
  t.SetLabelInPart(2);
  t.SetStoredRepID(QStringLiteral("R9"));
  t.SetDistrict(&d);
  t.AssignZips(ZipSet({g.Cell(0, 0)}), false);
  // The result is dropped because the call is made for its side effect: it fills the cached
  // contiguity answer, which the byte check below expects as contiguous 1 and calculated 1.
  t.IsContiguous();
  QByteArray bytes;
  TBinaryWriter w(bytes);
  t.Put(w);

  // Starts with an empty ID and zero lengths, so the three data values and two segment counts
  // expected below can come only from the record.
  TTerritory u(QString(), 0, 0);
  TBinaryReader r(bytes);
  u.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(u.ID(), QStringLiteral("T1"));
  EXPECT_EQ(u.Name(), t.Name());
  EXPECT_EQ(u.StoredRepID(), QStringLiteral("R9"));
  EXPECT_EQ(u.StoredRepName(), QStringLiteral("Open"));
  EXPECT_EQ(u.Index(), 4);
  // The district is restored as a remembered name, not as a link, which is why District() stays
  // null until someone connects it again.
  EXPECT_EQ(u.OldDistrictName(), QStringLiteral("D7"));
  EXPECT_EQ(u.District(), nullptr);
  EXPECT_EQ(u.Color(), t.Color());
  EXPECT_EQ(u.TextColor(), t.TextColor());
  EXPECT_TRUE(u.Locked());
  EXPECT_FALSE(u.Visible());
  EXPECT_EQ(u.LabelInPart(), 2);
  // The cell's values are not restored: the record supplies the lengths 3 and 2, and the totals
  // start again from zero.
  EXPECT_EQ(u.Data(), (TDataArray{0, 0, 0}));
  EXPECT_EQ(u.SegmentCounts(), (std::vector<std::int32_t>{0, 0}));
  // Equality holds although u has no zip codes and no district, so SameAs does not cover those
  // links.
  EXPECT_TRUE(u.SameAs(t));

  // Byte layout: version, strings, the district's index, flags.
  TBinaryReader check(bytes);
  EXPECT_EQ(check.ReadInt32("v"), 2);
  EXPECT_EQ(StreamReadString(check), QStringLiteral("T1"));
  // These strings are only stepped over. Reads are sequential, so leaving one out would shift the
  // fields that follow.
  StreamReadString(check);
  StreamReadString(check);
  StreamReadString(check);
  EXPECT_EQ(check.ReadInt32("index"), 4);
  EXPECT_EQ(StreamReadString(check), QStringLiteral("D7"));
  // The district's index 3 differs from the territory's own index 4, so swapping the two fields
  // would be noticed.
  EXPECT_EQ(check.ReadInt32("district index"), 3);
  EXPECT_EQ(check.ReadUInt32("colour"), RGBColor(10, 200, 30));
  check.ReadInt32("text");
  EXPECT_EQ(check.ReadUInt8("locked"), 1);
  EXPECT_EQ(check.ReadUInt8("visible"), 0);
  EXPECT_EQ(check.ReadUInt8("contiguous"), 1);
  EXPECT_EQ(check.ReadUInt8("calculated"), 1);
  EXPECT_EQ(check.ReadInt32("label"), 2);
  EXPECT_EQ(check.ReadInt32("data"), 3);
  EXPECT_EQ(check.ReadInt32("segments"), 2);
  t.UnassignZips(t.Zipcodes(), false);
}

TEST(TerritoryRecord, VersionOneAndDamagedRecords)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  // A record built by hand in the version 1 layout, with the fields in the same order as above but
  // no label. The empty name with index -1 describes a territory without a district.
  w.WriteInt32(1);
  for (const char* s : {"A", "B", "Open", "Open"})
    StreamWriteString(w, QString::fromLatin1(s));
  w.WriteInt32(0);
  StreamWriteString(w, QString());
  w.WriteInt32(-1);
  w.WriteInt32(255);
  w.WriteInt32(0);
  for (int i = 0; i < 4; ++i)
    w.WriteUInt8(0);
  w.WriteInt32(2);  // no label part in version 1
  w.WriteInt32(1);
  TTerritory t(QString(), 0, 0);
  // Set beforehand to show that reading version 1 leaves the label as it was instead of resetting
  // it.
  t.SetLabelInPart(5);
  TBinaryReader r(bytes);
  t.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(t.LabelInPart(), 5);
  EXPECT_EQ(t.DataCount(), 2);
  EXPECT_EQ(t.SegmentCountLength(), 1);

  // Dropping three bytes leaves one byte of the final four-byte segment count, so the read must
  // fail at the very end of the record.
  TBinaryReader cut(bytes.left(bytes.size() - 3));
  TTerritory u(QString(), 0, 0);
  EXPECT_THROW(u.Get(cut), EStreamError);
  // Replaces the final segment count of 1 with bytes that, lowest first, give 2147483647. Get must
  // answer such a length with EStreamError.
  QByteArray huge = bytes;
  huge.chop(4);
  huge.append(QByteArray("\xff\xff\xff\x7f", 4));
  TBinaryReader h(huge);
  EXPECT_THROW(u.Get(h), EStreamError);
}

TEST(TerritoryRecord, ProjectJsonRoundTripReadByPython)
{
  TTerritoryGrid g(1, 3);
  TTerritory t("T 1", 2, 2);
  t.SetName(QStringLiteral("Süd"));
  t.SetColor(RGBColor(1, 2, 3));
  t.SetLabelInPart(1);
  // Assigned out of order on purpose: the JSON is expected to list '0,0' before '0,2'. Likewise
  // the accounts b, B, a come out as a, b, B, and IDs differing only in case remain separate
  // accounts.
  t.AssignZips(ZipSet({g.Cell(0, 2), g.Cell(0, 0)}), false);
  t.AssignAccounts(g.AddAccount("b", nullptr, 1, 4));
  t.AssignAccounts(g.AddAccount("B", nullptr, 0, 4));
  t.AssignAccounts(g.AddAccount("a", nullptr, 0, 4));
  TJsonWriter w(true);
  t.WriteProperties(w);
  const QByteArray text = w.Text();

  // Parsing with Python checks the text independently of the C++ reader. A Python dict keeps
  // insertion order, so the printed keys also prove the order in which they were written.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
d = json.loads(sys.argv[1])
print(list(d.keys()))
print(d["Assigned Zip Codes"], d["Assigned Accounts"], d["Color"], d["Text Color"], d["Locked"], d["Visible"])
)PY",
                                      {QString::fromUtf8(text)});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(),
            QStringLiteral("['ID', 'Name', 'Color', 'Text Color', 'Locked', 'Visible', 'Label In Part', "
                           "'Data Length', 'Segment Count', 'Assigned Zip Codes', 'Assigned Accounts']\n"
                           "['0,0', '0,2'] ['a', 'b', 'B'] %1 %2 False True")
                .arg(RGBColor(1, 2, 3))
                .arg(t.TextColor()));

  // Read back: the zip codes merge into a shape, unknown and repeated IDs
  // are skipped.
  TZipcodeIndex zips;
  for (TZipcode* z : g.All())
    zips.insert(z);
  TAccountIndex accounts;
  for (const auto& a : g.fAccounts)
    accounts.insert(a.get());
  // A zip code or account belongs to one territory at a time, so t gives them up before u claims
  // the same objects.
  t.UnassignAccounts(t.Accounts());
  t.UnassignZips(t.Zipcodes(), false);
  TJsonDocument doc = JsonParse(text);
  // The grid has one row and three columns, so "99,99" matches nothing, and "0,0" is already in
  // the list. The count must therefore stay at 2.
  doc["Assigned Zip Codes"].PushBack("99,99", doc.GetAllocator());
  doc["Assigned Zip Codes"].PushBack("0,0", doc.GetAllocator());
  TTerritory u(QString(), 0, 0);
  u.ReadProperties(doc, zips, accounts);
  EXPECT_TRUE(u.SameAs(t));
  EXPECT_EQ(u.Zipcodes().Count(), 2);
  EXPECT_EQ(u.Accounts().Count(), 3);
  EXPECT_EQ(u.DataCount(), 2);
  // Counted again from the accounts: B and a are in segment 0, b is in segment 1.
  EXPECT_EQ(u.SegmentCounts(), (std::vector<std::int32_t>{2, 1}));
  EXPECT_NEAR(u.Area(), g.Cell(0, 0)->Area() + g.Cell(0, 2)->Area(), 1e-6 * u.Area());
  ExpectTerritoryConsistent(u, 2);
  u.UnassignAccounts(u.Accounts());
  u.UnassignZips(u.Zipcodes(), false);

  // Missing members: empty strings, false flags, colours and label kept.
  TTerritory m("M", 1, 1);
  m.SetColor(RGBColor(9, 9, 9));
  // "Color" is present here but is text, not a number, and is treated like a missing member.
  m.ReadProperties(JsonParse(R"({"Color":"red","Segment Count":3})"), zips, accounts);
  EXPECT_TRUE(m.ID().isEmpty());
  EXPECT_FALSE(m.Visible());
  EXPECT_EQ(m.Color(), RGBColor(9, 9, 9));
  EXPECT_EQ(m.SegmentCountLength(), 3);
}

TEST(TerritoryRecord, BasicJson)
{
  TTerritory t("T", 0, 0);
  t.SetColor(RGBColor(250, 10, 0));
  t.SetLocked(true);
  TJsonWriter w(false);
  t.WriteBasicProperties(w);
  // Basic JSON writes a colour as three components instead of one number. Red is the lowest byte,
  // then green, then blue, which is why the text colour is split with shifts of 0, 8 and 16.
  EXPECT_EQ(w.Text(), QByteArray(R"({"ID":"T","Name":"T","Color":{"Red":250,"Green":10,"Blue":0},"Text Color":)") +
                          R"({"Red":)" + QByteArray::number(t.TextColor() & 0xFF) + R"(,"Green":)" +
                          QByteArray::number((t.TextColor() >> 8) & 0xFF) + R"(,"Blue":)" +
                          QByteArray::number((t.TextColor() >> 16) & 0xFF) +
                          R"(},"Locked":true,"Visible":true,"Label In Part":0})");
  TTerritory u(QString(), 0, 0);
  u.ReadBasicProperties(JsonParse(w.Text()));
  EXPECT_TRUE(u.SameAs(t));
  TTerritory v("V", 0, 0);
  v.SetLabelInPart(4);
  v.ReadBasicProperties(JsonParse("{}"));
  // Unlike ReadProperties, the basic reader turns a missing colour into black, while the label is
  // still kept.
  EXPECT_EQ(v.Color(), clBlack);
  EXPECT_FALSE(v.Visible());
  EXPECT_EQ(v.LabelInPart(), 4);
}

TEST(TerritoryRecord, Queries)
{
  TTerritoryGrid g(1, 3);
  TTerritory a("A", 2, 3), b("B", 2, 3);
  a.AssignZips(ZipSet({g.Cell(0, 0), g.Cell(0, 1)}), false);
  b.AssignZips(ZipSet({g.Cell(0, 2)}), false);
  TAccount* own = g.AddAccount("own", g.Cell(0, 0), 0, 0);
  TAccount* away = g.AddAccount("away", g.Cell(0, 2), 1, 0);  // hosted by B
  TAccount* lost = g.AddAccount("lost", g.Cell(0, 1), 2, 0);  // hosted by A, in B
  TAccount* loose = g.AddAccount("loose", g.Cell(0, 1), 2, 0);
  TAccount* orphan = g.AddAccount("orphan", nullptr, 0, 0);
  orphan->SetLongitude(-78);
  orphan->SetLatitude(35.5);
  a.AssignAccounts(own);
  a.AssignAccounts(away);
  a.AssignAccounts(orphan);
  b.AssignAccounts(lost);
  (void)loose;
  TGeoBox box;
  // Counts accounts of A whose host zip code belongs to another territory. That is "away" alone,
  // because "orphan" has no host to disagree with. The box then covers the counted account.
  EXPECT_EQ(a.Overrides(&box), 1);
  EXPECT_DOUBLE_EQ(box.Minimum().Longitude(), g.Cell(0, 2)->Location().Longitude());
  // The opposite view: accounts hosted by A's zip codes but not assigned to A. Both "lost", which
  // is in B, and the unassigned "loose" count here, while UnassignedCount takes just "loose".
  EXPECT_EQ(a.LostOverrides(&box), 2);
  EXPECT_EQ(a.UnassignedCount(), 1);
  // own and orphan are in segment 0 and away is in segment 1, giving 3. Segment 2 gives 0 because
  // lost and loose do not belong to A.
  EXPECT_EQ(a.TotalVisibleAccounts({0, 1}), 3);
  EXPECT_EQ(a.TotalVisibleAccounts({2}), 0);
  const TGeoBox& accounts = a.AccountBox();
  // The box runs from own at -79.5 to away at -77.5; orphan at -78 lies between them.
  EXPECT_DOUBLE_EQ(accounts.Minimum().Longitude(), -79.5);
  EXPECT_DOUBLE_EQ(accounts.Maximum().Longitude(), -77.5);

  b.SetColor(RGBColor(0, 0, 255));
  EXPECT_TRUE(a.IsNeighborColor(RGBColor(0, 0, 255)));
  EXPECT_FALSE(a.IsNeighborColor(clWhite));  // its own colour does not count

  // Recolour: the palette's choice against B's colour; text colour and
  // Dirty stay.
  TColorPalette palette;
  palette.Add(RGBColor(0, 0, 255));
  palette.Add(RGBColor(255, 255, 0));
  const TColor match = a.ColorMatch(palette);
  EXPECT_EQ(match, RGBColor(255, 255, 0));
  // Cleared first, so that a flag set by Recolor would show. SetColor, by contrast, sets Dirty and
  // the text colour when the colour changes.
  a.SetDirty(false);
  const TColor text = a.TextColor();
  a.Recolor(palette);
  EXPECT_EQ(a.Color(), match);
  EXPECT_EQ(a.TextColor(), text);
  EXPECT_FALSE(a.Dirty());

  struct TName {
    const char* name;
    const char* full;
  };
  // An empty, blank or repeated name adds nothing to the ID, so the ID stands alone.
  for (const TName n : {TName{"", "A"}, TName{"  ", "A"}, TName{"A", "A"}, TName{"Alpha", "Alpha (A)"}}) {
    a.SetName(QString::fromLatin1(n.name));
    EXPECT_EQ(a.FullName(), QString::fromLatin1(n.full));
  }
  // Without bordering territories there are no weights: the palette's rule
  // gives black.
  TTerritory alone("Alone", 2, 3);
  alone.Recolor(palette);
  EXPECT_EQ(alone.Color(), clBlack);

  TTerritory c("C", 0, 0);
  c.CopyTerritory(a);
  EXPECT_TRUE(c.SameAs(a));
  c.SetLabelInPart(9);
  EXPECT_FALSE(c.SameAs(a));
}

TEST(TerritoryRecord, RepresentativeLink)
{
  TTerritory t("T", 0, 0);
  TTestDistrict d("D");
  t.SetDistrict(&d);
  TSalesRep ann(QStringLiteral("R1"), nullptr), bob(QStringLiteral("R2"), nullptr);
  ann.SetName(QStringLiteral("Ann Lee"));
  const int before = d.fCenterInvalidations;
  t.SetRep(&ann);
  EXPECT_EQ(ann.Territory(), &t);
  EXPECT_EQ(t.RepID(), ann.ID());
  EXPECT_EQ(t.RepName(), QStringLiteral("Ann Lee"));
  // A real change of representative invalidates the district's centre once; setting the same one
  // again must not.
  EXPECT_EQ(d.fCenterInvalidations, before + 1);
  t.SetRep(&ann);
  EXPECT_EQ(d.fCenterInvalidations, before + 1);
  t.SetRep(&bob);
  // The link is one to one and kept on both sides: taking bob also clears ann's pointer back to
  // the territory.
  EXPECT_EQ(ann.Territory(), nullptr);
  EXPECT_EQ(bob.Territory(), &t);
  t.SetRep(nullptr);
  EXPECT_EQ(bob.Territory(), nullptr);
  EXPECT_EQ(t.RepID(), QStringLiteral("Open"));
  // The stored copies of the binary record are not refreshed from the link.
  EXPECT_EQ(t.StoredRepID(), QStringLiteral("Open"));
}
