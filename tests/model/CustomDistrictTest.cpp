/*
 * Checks what districts and regions share: naming, colours, shape state, the link between the two,
 * and their binary and JSON forms. Two small subclasses override the virtual methods with
 * constants, the stored shape or simple recording, so the results under test come from the base
 * classes. Setup calls can themselves mark shapes dirty, so the tests of that flag clear it just
 * before the call they examine. Saved forms are compared with an exact size or text, then read
 * into an object that holds other values, which tells a restored field from one that was left
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../geometry/GeometryTestSupport.h"
#include "model/CustomDistrict.h"
#include "model/CustomRegion.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {
// The least concrete district: the stored shape as it is, counting reads.
class TTestDistrict : public TCustomDistrict {
public:
  using TCustomDistrict::TCustomDistrict;
  // Raised by GetShape, so a test can tell that a base method went through the virtual getter and
  // not straight to the stored shape.
  int fShapeReads = 0;
  double GetData(std::int32_t) const override { return 0; }
  std::int32_t GetSegmentCount(std::int32_t) const override { return 0; }
  std::int32_t TotalAccounts() const override { return 0; }

protected:
  TManagementLevelToggleState GetLocked() const override { return mltNone; }
  void DoSetLocked(TManagementLevelToggleState) override {}
  void DoSetVisible(TManagementLevelToggleState) override {}
  TManagementLevelToggleState GetVisible() const override { return mltAll; }
  TGeoShape* GetShape() override
  {
    ++fShapeReads;
    return ShapeField();
  }
};

// A region that records the district side of the link.
class TTestRegion : public TCustomRegion {
public:
  using TCustomRegion::TCustomRegion;
  // Holds plain addresses and owns nothing; the districts are local variables of the tests.
  std::vector<TCustomDistrict*> fDistricts;
  double GetData(std::int32_t) const override { return 0; }
  std::int32_t GetSegmentCount(std::int32_t) const override { return 0; }
  std::int32_t TotalAccounts() const override { return 0; }
  void CreateShape() override {}
  void DistrictJoined(TCustomDistrict& d) override
  {
    // A second join by the same district adds nothing, so the list tells who is linked, not how
    // many calls arrived.
    if (std::find(fDistricts.begin(), fDistricts.end(), &d) == fDistricts.end())
      fDistricts.push_back(&d);
  }
  // Erasing by value does nothing when the pointer is absent, so a leave without an earlier join
  // is accepted here.
  void DistrictLeft(TCustomDistrict& d) override { std::erase(fDistricts, &d); }

protected:
  TManagementLevelToggleState GetLocked() const override { return mltSome; }
  TGeoShape* GetShape() override { return ShapeField(); }
  TManagementLevelToggleState GetVisible() const override { return mltSome; }
  void DoSetLocked(TManagementLevelToggleState) override {}
  void DoSetVisible(TManagementLevelToggleState) override {}
};

// WriteProperties of a district or region writes only the members, so the braces have to be opened
// and closed around it. The column widths further down differ: they write their own object.
template <class T> QByteArray JsonOf(const T& unit)
{
  TJsonWriter writer(false);
  writer.StartObject();
  unit.WriteProperties(writer);
  writer.EndObject();
  return writer.Text();
}
} // namespace

TEST(CustomDistrict, DefaultsOfANewDistrictAndRegion)
{
  TTestDistrict d(QStringLiteral("D1"));
  EXPECT_EQ(d.ID(), QStringLiteral("D1"));
  EXPECT_EQ(d.Name(), QStringLiteral("D1"));
  EXPECT_EQ(d.Color(), clBlack);
  EXPECT_EQ(d.TextColor(), clWhite);
  EXPECT_EQ(d.Index(), -1);
  EXPECT_TRUE(d.DirtyShape());
  EXPECT_EQ(d.LabelInPart(), 0);
  EXPECT_EQ(d.Region(), nullptr);
  // A new district has an empty shape, not a null one. Integrity depends on that difference: it
  // holds with no parts, and fails once SetShape(nullptr) takes the shape away.
  ASSERT_NE(d.Shape(), nullptr);
  EXPECT_EQ(d.Shape()->Count(), 0);
  EXPECT_TRUE(d.Integrity());
  d.SetShape(nullptr);
  EXPECT_FALSE(d.Integrity());

  TTestRegion r(QStringLiteral("R1"));
  EXPECT_EQ(r.Color(), clNone);
  EXPECT_EQ(r.TextColor(), clBlack);
  EXPECT_EQ(r.Index(), -1);
  EXPECT_TRUE(r.DirtyShape());
  EXPECT_EQ(r.FullName(), QStringLiteral("R1"));
  // The value comes from the GetLocked override above, which shows that the public getter asks the
  // subclass.
  EXPECT_EQ(r.Locked(), mltSome);
}

TEST(CustomDistrict, FullName)
{
  struct Case {
    const char* fName;
    const char* fExpected;
  };
  // A name that is blank after trimming, or equal to the ID, gives the ID alone; otherwise the
  // result is the name with the ID in brackets. Trimming serves only the blank test: " D7" differs
  // from "D7" and keeps its leading space in the output.
  const Case cases[] = {{"   ", "D7"}, {"", "D7"}, {"D7", "D7"}, {"North", "North (D7)"}, {" D7", " D7 (D7)"}};
  for (const Case& c : cases) {
    TTestDistrict d(QStringLiteral("D7"));
    d.SetName(QString::fromUtf8(c.fName));
    EXPECT_EQ(d.FullName(), QString::fromUtf8(c.fExpected)) << c.fName;
    TTestRegion r(QStringLiteral("D7"));
    r.SetName(QString::fromUtf8(c.fName));
    EXPECT_EQ(r.FullName(), QString::fromUtf8(c.fExpected)) << c.fName;
  }
}

TEST(CustomDistrict, ColourRuleDerivesTheTextColour)
{
  struct Case {
    TColor fColor;
    TColor fText;
  };
  // Each channel moves by 70 %: a dark 93 becomes 93 + 0.7 * 162 = 206.4, so 206, and a light 94
  // becomes 65.8, so 66. The second value shows rounding, not truncation. The 93 and 94 rows lie
  // on either side of the threshold, so a change from "below" to "at or below" would show.
  const Case cases[] = {
      {clBlack, RGBColor(178, 178, 178)},    // dark: lightened by 0.7
      {clWhite, RGBColor(178, 178, 178)},    // light: darkened to 70 %
      {RGBColor(94, 94, 94), RGBColor(66, 66, 66)},     // luminance exactly 94: light
      {RGBColor(93, 93, 93), RGBColor(206, 206, 206)},  // just below: dark
      {RGBColor(200, 0, 0), RGBColor(238, 178, 178)},   // 77*200/256 < 94: dark
  };
  for (const Case& c : cases) {
    TTestDistrict d(QStringLiteral("D"));
    // SetColor derives the text colour only when the colour changes. A new district is already
    // black, so without this step the clBlack case would keep its white text.
    d.SetColor(RGBColor(1, 2, 3));
    d.SetColor(c.fColor);
    EXPECT_EQ(d.TextColor(), c.fText) << std::hex << c.fColor;
    TTestRegion r(QStringLiteral("R"));
    // No other colour is needed first here, because a new region starts at clNone and every case
    // is a change.
    r.SetColor(c.fColor);
    EXPECT_EQ(r.TextColor(), c.fText) << std::hex << c.fColor;
  }

  // The same colour again keeps a text colour set directly.
  TTestDistrict d(QStringLiteral("D"));
  d.SetColor(clWhite);
  d.SetTextColor(RGBColor(1, 2, 3));
  d.SetColor(clWhite);
  EXPECT_EQ(d.TextColor(), RGBColor(1, 2, 3));
  // A new district is black with white text: black again changes nothing.
  TTestDistrict fresh(QStringLiteral("F"));
  fresh.SetColor(clBlack);
  EXPECT_EQ(fresh.TextColor(), clWhite);
}

TEST(CustomDistrict, CopyAndSameAttributes)
{
  TTestDistrict a(QStringLiteral("A")), b(QStringLiteral("B"));
  a.SetName(QStringLiteral("Alpha"));
  a.SetColor(RGBColor(10, 20, 30));
  // Has to come after SetColor, which would replace it with a derived text colour.
  a.SetTextColor(RGBColor(1, 1, 1));
  a.SetLabelInPart(3);
  EXPECT_FALSE(b.SameAttributes(a));
  b.CopyAttributes(a);
  // The ID is identity, not an attribute: it is neither copied nor compared, so SameAttributes is
  // true below although the IDs are "A" and "B".
  EXPECT_EQ(b.ID(), QStringLiteral("B"));
  EXPECT_EQ(b.Name(), QStringLiteral("Alpha"));
  EXPECT_EQ(b.Color(), a.Color());
  EXPECT_EQ(b.TextColor(), RGBColor(1, 1, 1)); // as stored, not derived
  EXPECT_EQ(b.LabelInPart(), 3);
  EXPECT_TRUE(b.SameAttributes(a));
  b.SetLabelInPart(0);
  EXPECT_TRUE(b.SameAttributes(a)); // the label part is not compared
  b.SetTextColor(clWhite);
  EXPECT_FALSE(b.SameAttributes(a));
}

TEST(CustomDistrict, InRadius)
{
  TTestDistrict d(QStringLiteral("D"));
  // No parts: false even at the centre.
  EXPECT_FALSE(d.InRadius(TGeoPoint(0, 0), 10));
  // InRadius has to ask GetShape even when there turn out to be no parts, or a subclass that
  // prepares its shape in that getter would be tested against stale data.
  EXPECT_GE(d.fShapeReads, 1);

  auto shape = std::make_unique<TGeoShape>();
  shape->Add(Square(0, 0, 2)); // longitude 0..2, latitude 0..2, centre (1, 1)
  d.SetShape(std::move(shape));
  EXPECT_TRUE(d.InRadius(TGeoPoint(1.5, 0.5), 0));   // inside the shape
  // The centre is at (1, 1), so the distance is exactly 1.5 and the radius limit is inclusive.
  EXPECT_TRUE(d.InRadius(TGeoPoint(2.5, 1), 1.5));   // outside, within 1.5 of the centre
  // With radius 0.4 the box reaches only to longitude 2.4, short of 2.5.
  EXPECT_FALSE(d.InRadius(TGeoPoint(2.5, 1), 0.4));  // box rejection
  // The box grown by 1 reaches 3 on both axes and lets the point through, but its distance from
  // the centre is about 1.98, more than the radius.
  EXPECT_FALSE(d.InRadius(TGeoPoint(2.4, 2.4), 1));  // near the box, beyond the centre radius
  EXPECT_FALSE(d.InRadius(TGeoPoint(1, -5), 3));     // below the box by more than the radius
  d.SetShape(nullptr);
  EXPECT_FALSE(d.InRadius(TGeoPoint(1, 1), 1));
}

TEST(CustomDistrict, DirtyShapeMarksTheRegionAndRemoveGeographyDoesNot)
{
  // Declared before the district, so the region outlives the object that points to it.
  TTestRegion r(QStringLiteral("R"));
  TTestDistrict d(QStringLiteral("D"));
  d.SetRegion(&r);
  // Both flags start out true, so they are cleared here; otherwise the region's flag would prove
  // nothing after the district is marked.
  r.SetDirtyShape(false);
  d.SetDirtyShape(false);
  EXPECT_FALSE(r.DirtyShape());
  d.SetDirtyShape(true);
  EXPECT_TRUE(r.DirtyShape());

  auto shape = std::make_unique<TGeoShape>();
  shape->Add(Square(0, 0, 1));
  d.SetShape(std::move(shape));
  // The pointer is kept because RemoveGeography must empty the same shape object; code that holds
  // the address still sees a valid shape with no parts.
  TGeoShape* kept = d.Shape();
  d.SetDirtyShape(false);
  r.SetDirtyShape(false);
  d.RemoveGeography();
  EXPECT_EQ(d.Shape(), kept);
  EXPECT_EQ(kept->Count(), 0);
  EXPECT_TRUE(d.DirtyShape());
  // SetDirtyShape(true) passes the mark up to the region, while RemoveGeography marks only the
  // district. A caller that also needs the region marked has to do that separately.
  EXPECT_FALSE(r.DirtyShape());

  r.SetShape(std::make_unique<TGeoShape>());
  r.Shape()->Add(Square(0, 0, 1));
  // Cleared after the shape has been filled, so the mark checked below can come only from
  // RemoveGeography.
  r.SetDirtyShape(false);
  r.RemoveGeography();
  EXPECT_EQ(r.Shape()->Count(), 0);
  EXPECT_TRUE(r.DirtyShape());
}

TEST(CustomDistrict, RegionLinkMovesBetweenRegions)
{
  TTestRegion r1(QStringLiteral("R1")), r2(QStringLiteral("R2"));
  TTestDistrict d(QStringLiteral("D"));
  d.SetRegion(&r1);
  // Setting the same region again must leave the district linked exactly as before.
  d.SetRegion(&r1);
  EXPECT_EQ(r1.fDistricts, std::vector<TCustomDistrict*>{&d});
  // A move has two sides: the old region is told that the district left and the new one that it
  // joined. Setting null below does only the first.
  d.SetRegion(&r2);
  EXPECT_EQ(d.Region(), &r2);
  EXPECT_TRUE(r1.fDistricts.empty());
  EXPECT_EQ(r2.fDistricts, std::vector<TCustomDistrict*>{&d});
  d.SetRegion(nullptr);
  EXPECT_TRUE(r2.fDistricts.empty());
}

TEST(CustomDistrict, BinaryRecordRoundTripsAndTakesTheNameAsID)
{
  TTestDistrict d(QStringLiteral("D-1"));
  d.SetName(QStringLiteral("Nörth"));
  d.SetColor(RGBColor(10, 200, 30));
  d.SetTextColor(RGBColor(5, 6, 7));
  d.SetIndex(4);
  d.SetLabelInPart(2);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  d.Put(w);
  // version, name (count, size, 5 units), colour, text colour, index, label part
  ASSERT_EQ(bytes.size(), 4 + 4 + 4 + 10 + 4 * 4);

  TTestRegion region(QStringLiteral("R"));
  TTestDistrict back(QStringLiteral("other"));
  // The link and the two cleared flags let the test see that Get marks the district's shape dirty
  // and passes the mark to the region.
  back.SetRegion(&region);
  region.SetDirtyShape(false);
  back.SetDirtyShape(false);
  // Tag value and checked state are not part of the record. Get resets them to 0 and false instead
  // of keeping what the object had.
  back.SetTagValue(9);
  back.SetChecked(true);
  back.SetColor(clWhite);
  TBinaryReader r(bytes);
  back.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.Name(), QStringLiteral("Nörth"));
  // The record stores no ID. Get uses the name for it, so the original "D-1" is lost once the name
  // differs.
  EXPECT_EQ(back.ID(), QStringLiteral("Nörth"));
  EXPECT_EQ(back.Color(), RGBColor(10, 200, 30));
  EXPECT_EQ(back.TextColor(), RGBColor(5, 6, 7)); // as stored
  EXPECT_EQ(back.Index(), 4);
  EXPECT_EQ(back.LabelInPart(), 2);
  EXPECT_EQ(back.TagValue(), 0);
  EXPECT_FALSE(back.Checked());
  EXPECT_TRUE(back.DirtyShape());
  EXPECT_TRUE(region.DirtyShape());
}

TEST(CustomDistrict, VersionOneRecordKeepsTheLabelPartAndCutRecordsFail)
{
  QByteArray bytes;
  TBinaryWriter w(bytes);
  // A version 1 record ends after the index, so the reader must not look for a label part, and the
  // 5 set below has to survive.
  w.WriteInt32(1);
  StreamWriteString(w, QStringLiteral("East"));
  w.WriteInt32(std::int32_t(clNone));
  w.WriteInt32(-2147483643); // a system colour (0x80000005) read back as stored
  w.WriteInt32(7);
  TTestDistrict d(QStringLiteral("D"));
  d.SetLabelInPart(5);
  TBinaryReader r(bytes);
  d.Get(r);
  EXPECT_EQ(d.ID(), QStringLiteral("East"));
  EXPECT_EQ(d.Color(), clNone);
  EXPECT_EQ(d.TextColor(), 0x80000005u);
  EXPECT_EQ(d.Index(), 7);
  EXPECT_EQ(d.LabelInPart(), 5);

  TTestDistrict full(QStringLiteral("F"));
  QByteArray record;
  TBinaryWriter fw(record);
  full.Put(fw);
  // The cuts fall inside the version, inside the two numbers that precede the name's characters,
  // and inside the final label part. Each must raise an error, not leave a district that looks
  // complete.
  for (int cut : {2, 10, int(record.size()) - 1}) {
    TTestDistrict target(QStringLiteral("T"));
    TBinaryReader cr(record.left(cut));
    EXPECT_THROW(target.Get(cr), EStreamError) << cut;
  }
}

TEST(CustomDistrict, JsonMembersInOrderAndReadBack)
{
  TTestDistrict d(QStringLiteral("D9"));
  d.SetName(QString());
  d.SetColor(RGBColor(0, 0, 255));
  d.SetLabelInPart(1);
  // Red is the low byte of a colour, so pure blue is 255 * 65536 = 16711680. The text colour was
  // derived by SetColor: (178, 178, 255) gives 178 + 178 * 256 + 16711680 = 16757426.
  EXPECT_EQ(JsonOf(d), QByteArray(R"({"Name":"","Unique ID":"D9","Color":16711680,"Text Color":16757426,"Label In Part":1})"));

  TTestRegion r(QStringLiteral("R9"));
  r.SetTextColor(0xFF000005); // a system colour is written resolved
  const QByteArray regionJson = JsonOf(r);
  const TJsonDocument rdoc = JsonParse(regionJson);
  EXPECT_EQ(rdoc["Color"].GetInt(), std::int32_t(clNone));
  EXPECT_FALSE(IsSystemColor(TColor(rdoc["Text Color"].GetInt())));
  TTestRegion rback(QStringLiteral(""));
  rback.ReadProperties(rdoc);
  EXPECT_EQ(rback.ID(), QStringLiteral("R9"));
  EXPECT_EQ(rback.Name(), QStringLiteral("R9"));
  EXPECT_EQ(rback.Color(), clNone);

  const TJsonDocument doc = JsonParse(JsonOf(d));
  TTestDistrict back(QStringLiteral("x"));
  back.ReadProperties(doc);
  EXPECT_EQ(back.ID(), QStringLiteral("D9"));
  EXPECT_TRUE(back.Name().isEmpty());
  EXPECT_EQ(back.Color(), d.Color());
  EXPECT_EQ(back.TextColor(), d.TextColor());
  EXPECT_EQ(back.LabelInPart(), 1);
}

TEST(CustomDistrict, JsonMissingAndWrongKindMembers)
{
  TTestDistrict d(QStringLiteral("D"));
  d.SetColor(RGBColor(9, 9, 9));
  d.SetLabelInPart(4);
  // Members differ in how they treat bad input: a missing name is emptied, while a colour of the
  // wrong kind and a missing label part leave the current value.
  d.ReadProperties(JsonParse(R"({"Unique ID":"Z","Color":"red","Text Color":123})"));
  EXPECT_TRUE(d.Name().isEmpty()); // a missing name empties it
  EXPECT_EQ(d.ID(), QStringLiteral("Z"));
  EXPECT_EQ(d.Color(), RGBColor(9, 9, 9)); // wrong kind: kept
  EXPECT_EQ(d.TextColor(), 123u);          // taken as stored
  EXPECT_EQ(d.LabelInPart(), 4);

  TTestRegion r(QStringLiteral("R"));
  // A name of the wrong kind counts as missing, and a missing ID is emptied too, while the colour
  // keeps its default.
  r.ReadProperties(JsonParse(R"({"Name":5})"));
  EXPECT_TRUE(r.Name().isEmpty());
  EXPECT_TRUE(r.ID().isEmpty());
  EXPECT_EQ(r.Color(), clNone);
}

TEST(CustomDistrict, ColumnWidths)
{
  TDistrictColumnWidth w;
  w.SetID(11);
  w.SetName(120);
  w.SetManager(90);
  w.SetTerritoryCount(40);
  TJsonWriter jw(false);
  w.WriteProperties(jw);
  EXPECT_EQ(jw.Text(), QByteArray(R"({"ID":11,"Name":120,"Manager":90,"Territory Count":40})"));
  TDistrictColumnWidth wj;
  wj.ReadProperties(JsonParse(jw.Text()));
  EXPECT_EQ(wj.ID(), 11);
  EXPECT_EQ(wj.TerritoryCount(), 40);

  QByteArray bytes;
  TBinaryWriter bw(bytes);
  w.Put(bw);
  ASSERT_EQ(bytes.size(), 16);
  TDistrictColumnWidth wb;
  // Differs from the 11 in the source object, so the last check can tell a kept ID from one that
  // was read.
  wb.SetID(3);
  TBinaryReader br(bytes);
  wb.Get(br);
  EXPECT_EQ(wb.Name(), 120);
  EXPECT_EQ(wb.Manager(), 90);
  EXPECT_EQ(wb.TerritoryCount(), 40);
  EXPECT_EQ(wb.ID(), 3); // not in the binary form

  TRegionColumnWidth rw;
  rw.SetID(1);
  rw.SetName(2);
  rw.SetManager(3);
  rw.SetTerritoryCount(4);
  rw.SetDistrictCount(5);
  TJsonWriter rjw(false);
  rw.WriteProperties(rjw);
  EXPECT_EQ(rjw.Text(), QByteArray(R"({"ID":1,"Name":2,"Manager":3,"Territory Count":4,"District Count":5})"));
  TRegionColumnWidth rr;
  // Absent keys leave a column width alone, so this 77 must still be there after a read that names
  // only the district count.
  rr.SetManager(77);
  rr.ReadProperties(JsonParse(R"({"District Count":8})"));
  EXPECT_EQ(rr.DistrictCount(), 8);
  EXPECT_EQ(rr.Manager(), 77);
}
