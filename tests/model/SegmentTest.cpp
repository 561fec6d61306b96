/*
 * Exercises a segment list both alone and inside an account set, where accounts point at their
 * segment by name and by index. Position 0 holds the unnamed unassigned segment, and accounts land
 * there when their own segment is deleted. Adding, renaming, exchanging, deleting and merging must
 * keep three things in step: the name lookup, each segment's index and the accounts' copies of
 * both. The later tests write segments to the binary and JSON forms and read them back, with
 * altered or hand-built input for the edge cases.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "AccountPeer.h"
#include "TestSupport.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/Segment.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The segment name is set while the account is still outside the set, so it is Add that has to
// match the name to a segment, creating one when none exists. The set takes ownership; the
// returned pointer is just for looking at the account afterwards.
TAccount* AddAccount(TAlignmentAccounts& set, const QString& id, const QString& segment)
{
  auto a = std::make_unique<TAccount>(id, 1, 0);
  a->SegmentNameChange(segment);
  return set.Add(std::move(a));
}

// Follows the linked accounts from the segment's head until Next gives null, so the result keeps
// the link order and a segment without accounts gives an empty vector.
std::vector<TAccount*> Chain(const TSegment* s)
{
  std::vector<TAccount*> out;
  for (TAccount* a = s->FirstAccount(); a; a = a->Next())
    out.push_back(a);
  return out;
}

}  // namespace

TEST(Segment, NewListHoldsTheUnassignedSegment)
{
  TSegmentList list;
  ASSERT_EQ(list.Count(), 1);
  const TSegment* u = list.GetSegment(0);
  EXPECT_TRUE(u->Name().isEmpty());
  EXPECT_EQ(u->Index(), 0);
  EXPECT_EQ(u->Shape(), ssCircle);
  EXPECT_TRUE(u->Transparent());
  const TColor fill = list.ColorPalette().Current()->Color(0);
  EXPECT_EQ(u->FillColor(), fill);
  EXPECT_EQ(u->PenColor(), ContrastTextColor(fill));
  // The empty name is a valid key and finds the unassigned segment. An unknown name gives null,
  // while an index past the end throws.
  EXPECT_EQ(list.GetSegment(QString()), u);
  EXPECT_EQ(list.GetSegment(QStringLiteral("none")), nullptr);
  EXPECT_THROW(list.GetSegment(1), std::out_of_range);
  EXPECT_THROW(list.Integrity(), std::runtime_error);

  // A segment outside a list has index -1 and its own default shape, a rectangle; joining a list
  // replaces both.
  const TSegment fresh("x");
  EXPECT_EQ(fresh.Index(), -1);
  EXPECT_EQ(fresh.Shape(), ssRectangle);
  EXPECT_EQ(fresh.FillColor(), 255u);
  EXPECT_EQ(fresh.ShapeSize(), 32);
  EXPECT_EQ(fresh.AppearsAt(), 60);
  EXPECT_EQ(fresh.MaxSizeAt(), 1500);
  EXPECT_EQ(fresh.CallDuration(), 1.0 / 6.0);
  EXPECT_TRUE(fresh.UseInProximityCalculation());
}

TEST(Segment, AddGivesUniqueNamesShapesAndColours)
{
  TSegmentList list;
  std::vector<TSegment*> added;
  // The handler is set after construction, so the unassigned segment is not reported and four
  // additions give four calls.
  list.SetOnAddSegment([&](void*, TSegment* s) { added.push_back(s); });
  // Three segments ask for the name "A"; the second and third get the suffixes (1) and (2) instead
  // of being refused.
  for (int i = 0; i < 4; ++i)
    list.Add(std::make_unique<TSegment>(i < 3 ? "A" : "B"));
  ASSERT_EQ(list.Count(), 5);
  const TColorPalette* palette = list.ColorPalette().Current();
  const struct {
    const char* fName;
    TSegmentShape fShape;
  } expected[] = {{"A", ssCircle}, {"A (1)", ssRoundedRectangle}, {"A (2)", ssDiamond}, {"B", ssRectangle}};
  for (int i = 1; i <= 4; ++i) {
    const TSegment* s = list.GetSegment(i);
    EXPECT_EQ(s->Name(), QString::fromLatin1(expected[i - 1].fName));
    EXPECT_EQ(s->Shape(), expected[i - 1].fShape);
    EXPECT_EQ(s->Index(), i);
    // The colour follows the position and wraps round when the list is longer than the palette.
    EXPECT_EQ(s->FillColor(), palette->Color(i % palette->Count()));
    EXPECT_EQ(s->PenColor(), ContrastTextColor(s->FillColor()));
    EXPECT_EQ(list.GetSegment(s->Name()), s);
  }
  EXPECT_EQ(added.size(), 4u);
}

TEST(Segment, RenamingKeepsNamesUniqueAndRenamesAccounts)
{
  TAlignmentAccounts set;
  TSegmentList& list = set.Segment();
  TAccount* b1 = AddAccount(set, "1", "B");
  AddAccount(set, "2", "A");
  TSegment* b = list.GetSegment(QStringLiteral("B"));
  // Unlike Add, a rename to a taken name throws, and it must do so before anything changes: name,
  // lookup and account all still say "B".
  EXPECT_THROW(b->SetName(QStringLiteral("A")), std::invalid_argument);
  EXPECT_EQ(b->Name(), QStringLiteral("B"));
  EXPECT_EQ(list.GetSegment(QStringLiteral("B")), b);
  EXPECT_EQ(b1->Segment(), QStringLiteral("B"));

  // A successful rename has to replace the lookup key as well, so the old name finds nothing, and
  // it carries the new name to the accounts without detaching them.
  b->SetName(QStringLiteral("C"));
  EXPECT_EQ(list.GetSegment(QStringLiteral("C")), b);
  EXPECT_EQ(list.GetSegment(QStringLiteral("B")), nullptr);
  EXPECT_EQ(b1->Segment(), QStringLiteral("C"));
  EXPECT_EQ(b->Count(), 1);
}

TEST(Segment, DeleteAndExchangeReindexAccounts)
{
  TAlignmentAccounts set;
  TSegmentList& list = set.Segment();
  TAccount* a = AddAccount(set, "a", "A");
  TAccount* b1 = AddAccount(set, "b1", "B");
  TAccount* b2 = AddAccount(set, "b2", "B");
  TAccount* c = AddAccount(set, "c", "C");
  // Two accounts share "B", so four accounts make three named segments plus the unassigned one.
  ASSERT_EQ(list.Count(), 4);
  std::vector<std::pair<std::int32_t, std::int32_t>> swaps;
  list.SetOnExchangeSegments([&](TSegmentList*, std::int32_t i1, std::int32_t i2) { swaps.emplace_back(i1, i2); });
  // "A" at 1 and "B" at 2 trade places. Accounts store the index too, so those of both segments
  // must be updated.
  list.Exchange(1, 2);
  EXPECT_EQ(swaps, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 2}}));
  EXPECT_EQ(list.GetSegment(1)->Name(), QStringLiteral("B"));
  EXPECT_EQ(list.GetSegment(1)->Index(), 1);
  EXPECT_EQ(b1->SegmentIndex(), 1);
  EXPECT_EQ(b2->SegmentIndex(), 1);
  EXPECT_EQ(a->SegmentIndex(), 2);

  // Delete position 1 ("B", two accounts) of four.
  TSegment* deleted = nullptr;
  // Starts at a value no list can have, so a handler that never ran would show.
  std::int32_t countWhenAnnounced = -1;
  list.SetOnDeleteSegment([&](TSegmentList* l, TSegment* s) {
    deleted = s;
    countWhenAnnounced = l->Count();
  });
  // The order is now unassigned, B, A, C. Removing position 1 moves A from 2 to 1 and C from 3 to
  // 2, and both accounts of B fall back to position 0. The handler runs while the list still
  // counts four.
  list.Delete(1);
  EXPECT_NE(deleted, nullptr);
  EXPECT_EQ(countWhenAnnounced, 4);
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(list.GetSegment(i)->Index(), i);
  EXPECT_EQ(b1->Segment(), QString());
  EXPECT_EQ(b1->SegmentIndex(), 0);
  EXPECT_EQ(b2->SegmentIndex(), 0);
  EXPECT_EQ(list.GetSegment(0)->Count(), 2);
  EXPECT_EQ(a->SegmentIndex(), 1);
  EXPECT_EQ(c->SegmentIndex(), 2);
  EXPECT_EQ(list.GetSegment(QStringLiteral("B")), nullptr);
  // The unassigned segment can't be deleted, which is a different error from an index past the
  // end; 3 was valid until the deletion above.
  EXPECT_THROW(list.Delete(0), std::invalid_argument);
  EXPECT_THROW(list.Delete(3), std::out_of_range);

  // Merge moves every account by name.
  list.GetSegment(1)->Merge(*list.GetSegment(2));
  EXPECT_EQ(c->Segment(), QStringLiteral("A"));
  EXPECT_EQ(c->SegmentIndex(), 1);
  EXPECT_EQ(list.GetSegment(2)->Count(), 0);
  // The moved account comes before the one already there. The emptied source segment stays in the
  // list.
  EXPECT_EQ(Chain(list.GetSegment(1)), (std::vector<TAccount*>{c, a}));
}

TEST(Segment, IndexWeightsAndCommonSize)
{
  TAlignmentAccounts set;
  TSegmentList& list = set.Segment();
  TSegment* empty = list.Add(std::make_unique<TSegment>("E"));
  AddAccount(set, "1", "F");
  list.GetSegment(QStringLiteral("F"))->SetIndexWeight(0.3);
  // Segment "E" has no accounts. A weight of 0.5 on it makes the weights invalid, though the total
  // is just 0.8; zero passes, and so does a tiny remainder such as 0.0000005.
  for (const auto& [w, valid] : {std::pair{0.5, false}, std::pair{0.0, true}, std::pair{0.0000005, true}}) {
    empty->SetIndexWeight(w);
    EXPECT_EQ(list.ValidIndexWeights(), valid) << w;
  }
  // The last loop value is still set on "E", hence 0.3 + 0.0000005.
  EXPECT_NEAR(list.TotalIndexWeight(), 0.3000005, 1e-12);
  list.ResetWeights();
  EXPECT_EQ(list.TotalIndexWeight(), 0);

  TSegmentSize& size = list.SegmentSize();
  // While sizes are individual, the common size leaves the segments alone, so "E" keeps 32.
  size.SetShapeSize(40);
  EXPECT_EQ(empty->ShapeSize(), 32);
  size.SetSizeType(sstAllSame);
  // With sstAllSame in force, each setter reaches every segment, the unassigned one included.
  size.SetShapeSize(41);
  size.SetAppearsAt(70);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.GetSegment(i)->ShapeSize(), 41);
    EXPECT_EQ(list.GetSegment(i)->AppearsAt(), 70);
    EXPECT_EQ(list.GetSegment(i)->MaxSizeAt(), 1500);
  }
}

TEST(Segment, BinaryRecordsAndVersionOne)
{
  TSegmentList list;
  TSegment* s = list.Add(std::make_unique<TSegment>("Key"));
  s->SetIndexWeight(0.25);
  s->SetCoverage(2);
  s->SetColWidth(77);
  s->SetPenWidth(3);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  list.Put(w);

  TSegmentList back;
  std::vector<QString> announced;
  // Reading reports the unassigned segment too, under its empty name, and replaces the one the new
  // list already held: the count is 2, not 3.
  back.SetOnAddSegment([&](void*, TSegment* x) { announced.push_back(x->Name()); });
  TBinaryReader r(bytes);
  back.Get(r);
  // Reader and writer must agree on the record length; leftover bytes would mean a field was
  // skipped.
  EXPECT_TRUE(r.AtEnd());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(announced, (std::vector<QString>{QString(), QStringLiteral("Key")}));
  const TSegment* k = back.GetSegment(QStringLiteral("Key"));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->IndexWeight(), 0.25);
  EXPECT_EQ(k->Coverage(), 2);
  EXPECT_EQ(k->ColWidth(), 77);
  EXPECT_EQ(k->PenWidth(), 3);
  EXPECT_EQ(k->FillColor(), s->FillColor());
  EXPECT_EQ(k->Shape(), ssCircle);
  EXPECT_TRUE(back.GetSegment(0)->Transparent());

  // Version 1 has no weight: a new segment keeps 0.
  QByteArray v1;
  TBinaryWriter w1(v1);
  s->Put(w1);
  // The first byte carries the record version, and the weight is the last field, eight bytes long.
  // Changing one and cutting the other turns a current record into a version 1 record.
  v1[0] = 1;
  v1.chop(8);
  TSegment old("x");
  TBinaryReader r1(v1);
  old.Get(r1);
  EXPECT_TRUE(r1.AtEnd());
  EXPECT_EQ(old.Name(), QStringLiteral("Key"));
  EXPECT_EQ(old.IndexWeight(), 0);

  // A name stored twice is refused.
  QByteArray twice;
  TBinaryWriter w2(twice);
  // Built by hand because a list can't produce it: Add would have renamed the second "Key".
  // Reading throws instead of adding a suffix.
  w2.WriteInt32(1);
  w2.WriteInt32(2);
  s->Put(w2);
  s->Put(w2);
  TBinaryReader r2(twice);
  EXPECT_THROW(back.Get(r2), std::invalid_argument);
}

TEST(Segment, JsonSectionReadByPythonAndSortedOnReading)
{
  TAlignmentAccounts set;
  TSegmentList& list = set.Segment();
  AddAccount(set, "1", "Key");
  AddAccount(set, "2", "Small");
  list.GetSegment(QStringLiteral("Small"))->SetIndexWeight(0.5);
  list.SegmentSize().SetSizeType(sstAllSame);
  TJsonWriter w(false);
  list.WriteProperties(w);
  QTemporaryDir dir;
  const QString file = WritePeerFile(dir, "segments.json", w.Text());
  // Python's parser keeps the order of keys, so the output checks the order of members as well as
  // their values.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
print(','.join(d.keys()))
print(','.join(d['Unassigned Segment'].keys()))
print(d['Unassigned Segment']['Shape'], d['Unassigned Segment']['Transparent'])
print(','.join(d['Segment Info'].keys()))
print(' '.join('%s=%d:%s:%s' % (k, v['Index'], v['Shape'], v['Index Weight']) for k, v in d['Segment Info'].items()))
print(json.dumps(d['Segment Size']))
)"),
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 6) << r.fStdout.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Unassigned Segment,Segment Info,Segment Size"));
  EXPECT_EQ(lines[1], QStringLiteral("Index,Shape,Shape Size,Appears At,Max Size At,Fill Color,Pen Color,Pen Width,"
                                     "Transparent,Column Width,Coverage,Frequency,Call Duration,"
                                     "Use in Proximity Calculation,Index Weight"));
  EXPECT_EQ(lines[2], QStringLiteral("ssCircle True"));
  EXPECT_EQ(lines[3], QStringLiteral("Key,Small"));
  // Python prints 0.0 only for a number written with a fraction or exponent, so a weight of zero
  // must not be written as a plain 0.
  EXPECT_EQ(lines[4], QStringLiteral("Key=1:ssCircle:0.0 Small=2:ssRoundedRectangle:0.5"));
  EXPECT_EQ(lines[5], QStringLiteral(R"({"Segment Size Type": "sstAllSame", "Shape Size": 32, "Appears At": 60, "Max Size At": 1500})"));

  // A file whose segments carry indexes 2 and 1 ends sorted by them, the
  // accounts following.
  TAlignmentAccounts other;
  TAccount* p = AddAccount(other, "p", "P");
  TAccount* q = AddAccount(other, "q", "Q");
  // P and Q start at 1 and 2, and the file reverses them. "New" is not in the list yet and gets
  // created, while "Bad" is not an object and is skipped, which leaves four segments.
  const TJsonDocument doc = JsonParse(R"({"Unassigned Segment":{"Index":0},
    "Segment Info":{"P":{"Index":2,"Shape":"ssStar","Fill Color":65280},"Q":{"Index":1},"New":{"Index":3},"Bad":5}})");
  other.Segment().ReadProperties(doc);
  TSegmentList& ol = other.Segment();
  ASSERT_EQ(ol.Count(), 4);
  EXPECT_EQ(ol.GetSegment(1)->Name(), QStringLiteral("Q"));
  EXPECT_EQ(ol.GetSegment(2)->Name(), QStringLiteral("P"));
  EXPECT_EQ(ol.GetSegment(3)->Name(), QStringLiteral("New"));
  EXPECT_EQ(ol.GetSegment(2)->Shape(), ssStar);
  EXPECT_EQ(ol.GetSegment(2)->FillColor(), 65280u);
  EXPECT_EQ(p->SegmentIndex(), 2);
  EXPECT_EQ(q->SegmentIndex(), 1);
  EXPECT_FALSE(ol.GetSegment(1)->Transparent());  // missing reads as false
  EXPECT_EQ(ol.SegmentSize().SizeType(), sstIndividual);
}

TEST(Segment, BasicJsonForm)
{
  TSegment s("Gold");
  s.SetIndex(4);
  s.SetFillColor(RGBColor(10, 20, 30));
  s.SetTransparent(true);
  TJsonWriter w(false);
  s.WriteBasicProperties(w);
  // This form carries the name as a member and splits colours into components, whereas the list
  // section uses the name as key and accepts a colour as one number.
  EXPECT_EQ(w.Text(), QByteArray(R"({"Name":"Gold","Index":4,"Shape":"ssRectangle","Shape Size":32,"Appears At":60,)"
                                 R"("Max Size At":1500,"Fill Color":{"Red":10,"Green":20,"Blue":30},)"
                                 R"("Pen Color":{"Red":0,"Green":0,"Blue":0},"Pen Width":1,"Transparent":true,)"
                                 R"("Column Width":-1})"));
  TSegment t("old");
  // Black is the default pen, so another colour is needed to show that reading resets it.
  t.SetPenColor(RGBColor(1, 1, 1));
  t.SetTransparent(true);
  // Missing members are cleared, not kept: the name becomes empty, the pen black and the
  // transparency false.
  t.ReadBasicProperties(JsonParse(R"({"Index":2})"));
  EXPECT_TRUE(t.Name().isEmpty());
  EXPECT_EQ(t.Index(), 2);
  EXPECT_EQ(t.PenColor(), clBlack);
  EXPECT_FALSE(t.Transparent());
  // Reads into the same object again, so the full form must overwrite what the sparse one left
  // behind.
  t.ReadBasicProperties(JsonParse(w.Text()));
  EXPECT_EQ(t.Name(), QStringLiteral("Gold"));
  EXPECT_EQ(t.FillColor(), RGBColor(10, 20, 30));
}
