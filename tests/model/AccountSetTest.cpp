/*
 * Exercises the account set through its public calls and checks that its parallel views of the
 * same accounts stay in step: the list that owns them, the lookup by ID, the order by longitude
 * and latitude, and the chain and count of each segment. Most tests build accounts with
 * AddAccount(), change the set, then compare these views. Territories are stood in for by bare
 * addresses and recording hooks, while zip codes are real objects whose totals must follow their
 * accounts. The JSON and binary tests write a set, read it back and also feed in damaged or odd
 * input.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "AccountPeer.h"
#include "TestSupport.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/Zipcode.h"
#include "support/Collation.h"
#include "support/JsonHelpers.h"
#include "support/Random.h"
#include "support/Streams.h"
#include "tests/model/HookScope.h"

namespace {

// The address serves purely as an identity to compare and to use as a map key. There is no
// TTerritory behind it, so nothing may read through the pointer.
TTerritory* FakeTerritory(int& tag) { return reinterpret_cast<TTerritory*>(&tag); }

// Builds an account with two numeric columns and no text columns. The segment name and position
// are set before Add(), which files the account by them. The set owns the result, so the returned
// pointer is good until the account is deleted or the set is cleared. Longitude comes before
// latitude here, the reverse of FindClosest().
TAccount* AddAccount(TAlignmentAccounts& set, const QString& id, const QString& segment = QString(),
                     double lon = 0, double lat = 0)
{
  auto a = std::make_unique<TAccount>(id, 2, 0);
  a->SegmentNameChange(segment);
  a->SetLongitude(lon);
  a->SetLatitude(lat);
  return set.Add(std::move(a));
}

// Follows the links from the head of the chain, so the result also shows the order in which
// accounts were linked in.
std::vector<QString> ChainIDs(const TSegment* s)
{
  std::vector<QString> out;
  for (TAccount* a = s->FirstAccount(); a; a = a->Next())
    out.push_back(a->ID());
  return out;
}

// Records the territory side of the accounts.
struct TTerritorySide {
  // Sums the changes per territory and segment index. The members are static because the hook
  // lambdas capture nothing and have no object to write to.
  static inline std::map<std::pair<TTerritory*, int>, int> fSegmentCounts;
  static inline std::vector<std::pair<TTerritory*, TAccount*>> fUnassigned;
  static TAccountTerritoryLinks Links()
  {
    fSegmentCounts.clear();
    fUnassigned.clear();
    TAccountTerritoryLinks links;
    links.fSegmentCount = [](TTerritory* t, std::int32_t s, std::int32_t d) { fSegmentCounts[{t, s}] += d; };
    // Besides recording the pair, the hook clears the account's territory, so the account does not
    // go on pointing at a fake one.
    links.fUnassign = [](TTerritory* t, TAccount* a) {
      fUnassigned.emplace_back(t, a);
      a->SetTerritory(nullptr);
    };
    return links;
  }
  // Declaring a TTerritorySide at the top of a test is enough: Links() runs while this member is
  // initialized, which empties both records before the hooks go in.
  THookScope<TAccountTerritoryLinks> fHook{&TAccount::TerritoryLinks, &TAccount::SetTerritoryLinks, Links()};
};

}  // namespace

TEST(AccountSet, DuplicateIDLeavesTheSetUnchanged)
{
  TAlignmentAccounts set;
  EXPECT_EQ(set.AccountName(), QStringLiteral("Account"));
  EXPECT_EQ(set.AccountPlural(), QStringLiteral("Accounts"));
  std::vector<TSegment*> announced;
  set.SetOnAddSegment([&](void*, TSegment* s) { announced.push_back(s); });
  AddAccount(set, "A", "Key");
  AddAccount(set, "B", "Key");
  AddAccount(set, "C", "Key");
  auto dup = std::make_unique<TAccount>("B", 2, 0);
  dup->SegmentNameChange("Other");
  // Add() takes the pointer by reference and moves from it when it accepts the account. On a
  // refused ID it returns null, and the segment "Other" must not appear either: the count stays at
  // 2, the unnamed segment at index 0 and "Key" at 1.
  EXPECT_EQ(set.Add(std::move(dup)), nullptr);
  ASSERT_NE(dup, nullptr);  // still the caller's
  EXPECT_EQ(set.Count(), 3);
  ASSERT_EQ(set.Segment().Count(), 2);
  const TSegment* key = set.Segment().GetSegment(1);
  EXPECT_EQ(key->Name(), QStringLiteral("Key"));
  EXPECT_EQ(key->Count(), 3);
  // Each account is linked in at the head, so the chain runs from newest to oldest.
  EXPECT_EQ(ChainIDs(key), (std::vector<QString>{"C", "B", "A"}));
  EXPECT_EQ(announced.size(), 1u);
  for (const auto& a : set.AccountList()) {
    EXPECT_EQ(a->SegmentIndex(), 1);
    EXPECT_TRUE(a->Integrity());
  }
  EXPECT_EQ(set.Find("B"), set.GetAccount(1));
  // The ID lookup respects case, unlike Search().
  EXPECT_EQ(set.Find("b"), nullptr);
  EXPECT_THROW(set.GetAccount(3), std::out_of_range);
  EXPECT_THROW(set.GetSortedAccount(-1), std::out_of_range);
  EXPECT_THROW(set.Integrity(), std::runtime_error);
}

TEST(AccountSet, SegmentChangesFollowChainsAndTerritoryCounts)
{
  TTerritorySide side;
  int tag = 0;
  TAlignmentAccounts set;
  TAccount* a1 = AddAccount(set, "1", "A");
  TAccount* a2 = AddAccount(set, "2", "A");
  AddAccount(set, "3", "B");
  a1->SetTerritory(FakeTerritory(tag));
  const TSegment* A = set.Segment().GetSegment(QStringLiteral("A"));
  const TSegment* B = set.Segment().GetSegment(QStringLiteral("B"));
  // Before this call chain A is 2, 1 and chain B is 3. Account 1 leaves A and goes in at the head
  // of B, which gives 2 and 1, 3. The territory hears of one account less in A and one more in B.
  a1->SetSegment("B");
  EXPECT_EQ((TTerritorySide::fSegmentCounts[{FakeTerritory(tag), A->Index()}]), -1);
  EXPECT_EQ((TTerritorySide::fSegmentCounts[{FakeTerritory(tag), B->Index()}]), 1);
  EXPECT_EQ(A->Count(), 1);
  EXPECT_EQ(B->Count(), 2);
  EXPECT_EQ(ChainIDs(A), (std::vector<QString>{"2"}));
  EXPECT_EQ(ChainIDs(B), (std::vector<QString>{"1", "3"}));
  EXPECT_EQ(a1->SegmentIndex(), B->Index());

  // A new name makes a segment that only the segment list announces.
  int setAnnounced = 0, listAnnounced = 0;
  set.SetOnAddSegment([&](void*, TSegment*) { ++setAnnounced; });
  set.Segment().SetOnAddSegment([&](void*, TSegment*) { ++listAnnounced; });
  a2->SetSegment("C");
  // The set's own event belongs to Add(). A segment born from SetSegment() reaches just the
  // listener on the segment list.
  EXPECT_EQ(setAnnounced, 0);
  EXPECT_EQ(listAnnounced, 1);
  // Account 2 was the last one in A. The emptied segment stays in the list, so the pointer A is
  // still good.
  EXPECT_EQ(A->Count(), 0);
  EXPECT_EQ(A->FirstAccount(), nullptr);
  AddAccount(set, "4", "D");
  // Adding an account with the new segment "D" raises both events, which brings the list's count
  // to 2.
  EXPECT_EQ(setAnnounced, 1);
  EXPECT_EQ(listAnnounced, 2);
}

TEST(AccountSet, ExtractAndDeleteDetachEverything)
{
  TTerritorySide side;
  int tag = 0;
  TZipcode zip("Z", 2, 0);
  TAlignmentAccounts set;
  TAccount* a = AddAccount(set, "a", "S", 1, 1);
  TAccount* b = AddAccount(set, "b", "S", 2, 2);
  TAccount* c = AddAccount(set, "c", "T", 3, 3);
  const TSegment* S = set.Segment().GetSegment(QStringLiteral("S"));
  const TSegment* T = set.Segment().GetSegment(QStringLiteral("T"));

  // Head of a chain, then the only account of one.
  std::unique_ptr<TAccount> xb = set.Extract(b);
  // Chain S was b, a. With the head gone, a must become the first account and lose its link back
  // to b.
  EXPECT_EQ(S->FirstAccount(), a);
  EXPECT_EQ(a->Previous(), nullptr);
  EXPECT_EQ(S->Count(), 1);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Find("b"), nullptr);
  std::unique_ptr<TAccount> xc = set.Extract(c);
  EXPECT_EQ(T->FirstAccount(), nullptr);
  EXPECT_EQ(T->Count(), 0);
  // The pointer is still valid, since xc keeps the account alive, but the set no longer holds it
  // and refuses.
  EXPECT_THROW(set.Extract(c), std::invalid_argument);
  EXPECT_EQ(set.GetSortedAccount(0), a);
  EXPECT_THROW(set.GetSortedAccount(1), std::out_of_range);

  // Delete takes the account out of its territory, its zip code and its chain.
  a->SetData(0, 7);
  a->SetHostZip(&zip);
  a->SetTerritory(FakeTerritory(tag));
  // The zip code's total took in the 7 when the account joined it, so the deletion has to take the
  // same 7 out again.
  ASSERT_EQ(zip.AccountData()[0], 7);
  set.Delete(a);
  EXPECT_EQ(set.Count(), 0);
  EXPECT_EQ(zip.Accounts().Count(), 0);
  EXPECT_EQ(zip.AccountData()[0], 0);
  // The account is destroyed by now, so just the territory of the recorded pair may be looked at.
  ASSERT_EQ(TTerritorySide::fUnassigned.size(), 1u);
  EXPECT_EQ(TTerritorySide::fUnassigned[0].first, FakeTerritory(tag));
  EXPECT_EQ(S->Count(), 0);
  EXPECT_EQ(S->FirstAccount(), nullptr);
  EXPECT_TRUE(zip.Integrity());
  EXPECT_THROW(set.Delete(xb.get()), std::invalid_argument);
  // The literal 0 picks the overload that takes an index, not the one that takes a pointer. The
  // set is empty, so index 0 is out of range.
  EXPECT_THROW(set.Delete(0), std::out_of_range);

  // Clear empties every chain.
  AddAccount(set, "d", "S");
  set.Clear();
  // Clear() drops the accounts but keeps the segments, so S can still be asked.
  EXPECT_EQ(S->Count(), 0);
  EXPECT_EQ(S->FirstAccount(), nullptr);
}

TEST(AccountSet, ExtractOfManyCompactsOnceAndChecksFirst)
{
  TAlignmentAccounts set;
  TAccount* a = AddAccount(set, "a", "S", 1, 1);
  TAccount* b = AddAccount(set, "b", "S", 2, 2);
  TAccount* c = AddAccount(set, "c", "T", 3, 3);
  TAccount* d = AddAccount(set, "d", "S", 4, 4);
  TAlignmentAccounts other;
  TAccount* stranger = AddAccount(other, "x", "S", 5, 5);
  const TSegment* S = set.Segment().GetSegment(QStringLiteral("S"));

  // A stranger or a repeat leaves the set as it was.
  for (const std::vector<TAccount*>& bad : {std::vector<TAccount*>{b, stranger}, std::vector<TAccount*>{b, b}}) {
    // In both lists the valid b comes first. An Extract() that removed while it checked would
    // already have taken b out before it met the stranger or the repeat, so the whole list has to
    // be checked before anything moves.
    EXPECT_THROW(set.Extract(bad), std::invalid_argument);
    EXPECT_EQ(set.Count(), 4);
    EXPECT_EQ(set.Find("b"), b);
    EXPECT_EQ(S->Count(), 3);
  }
  // The result follows the order of the request, d then b, not that of the set. The accounts left
  // behind, a and c, close up and keep their order, and chain S shrinks from d, b, a to a alone.
  std::vector<std::unique_ptr<TAccount>> taken = set.Extract(std::vector<TAccount*>{d, b});
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].get(), d);
  EXPECT_EQ(taken[1].get(), b);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set[0], a);
  EXPECT_EQ(set[1], c);
  EXPECT_EQ(set.Find("d"), nullptr);
  EXPECT_EQ(S->Count(), 1);
  EXPECT_EQ(S->FirstAccount(), a);
  EXPECT_EQ(a->Next(), nullptr);
  EXPECT_EQ(set.GetSortedAccount(0), a);
  EXPECT_EQ(set.GetSortedAccount(1), c);
  // Back in, as an undo puts them.
  for (auto& account : taken)
    ASSERT_TRUE(set.Add(std::move(account)));
  EXPECT_EQ(set.Count(), 4);
  EXPECT_EQ(S->Count(), 3);
}

TEST(AccountSet, FindClosestCases)
{
  TAlignmentAccounts set;
  EXPECT_EQ(set.FindClosest(0, 0, 1), nullptr);
  AddAccount(set, "far", QString(), 10, 10);
  AddAccount(set, "near", QString(), 0.05, 0);
  // FindClosest() takes latitude, longitude, radius. The account "near" lies 0.05 away, so it is
  // inside 0.1 but outside 0.01.
  EXPECT_EQ(set.FindClosest(0, 0, 0.1)->ID(), QStringLiteral("near"));
  EXPECT_EQ(set.FindClosest(0, 0, 0.01), nullptr);
  // Strictly within the radius.
  EXPECT_EQ(set.FindClosest(0, 0, 0.05), nullptr);
  // Equal distances: the first found wins (upward before downward).
  TAlignmentAccounts tie;
  AddAccount(tie, "left", QString(), -1, 0);
  AddAccount(tie, "mid", QString(), 0, 5);
  AddAccount(tie, "right", QString(), 1, 0);
  // By longitude the order is left, mid, right. From longitude 0 the walk goes up first and finds
  // "right" at distance 1; "left" is just as far, and an equal distance does not replace it. "mid"
  // is 5 away, outside the radius of 2.
  EXPECT_EQ(tie.FindClosest(0, 0, 2)->ID(), QStringLiteral("right"));

  // The point lies between a probed account and an unprobed one beyond it.
  TAlignmentAccounts gap;
  for (const auto& [id, lon] : {std::pair{"a", 0.0}, {"b", 0.5}, {"c", 2.0}, {"d", 3.0}, {"e", 4.0}})
    AddAccount(gap, id, QString(), lon, 0);
  // Longitude 1.9 falls between b at 0.5 and c at 2.0. Only c, 0.1 away, is within 0.5, so a
  // search that starts at b and gives up because b is 1.4 away would miss it.
  ASSERT_NE(gap.FindClosest(0, 1.9, 0.5), nullptr);
  EXPECT_EQ(gap.FindClosest(0, 1.9, 0.5)->ID(), QStringLiteral("c"));
}

TEST(AccountSet, FindClosestAgreesWithBruteForce)
{
  TRandomSource rnd(42);
  TAlignmentAccounts set;
  // With updating on, the order by position is left alone until updating is switched off below.
  // The searches need that order, so they come after the switch.
  set.SetUpdating(true);
  // Longitudes fall on a grid of 0.05: a draw of 0.5123 gives floor(204.92) / 20 = 10.2, so -89.8.
  // With 3000 accounts on some 400 grid values, many share a longitude.
  for (int i = 0; i < 3000; ++i) {
    // Clustered and repeated longitudes test the walks.
    const double lon = -100 + std::floor(rnd.NextDouble() * 400) / 20;
    AddAccount(set, QString::number(i), QString(), lon, 30 + rnd.NextDouble() * 20);
  }
  set.SetUpdating(false);
  for (int q = 0; q < 2000; ++q) {
    const double lat = 28 + rnd.NextDouble() * 24, lon = -102 + rnd.NextDouble() * 24;
    const double radius = q % 3 == 0 ? 0.05 : 3;
    const TAccount* best = nullptr;
    // Starting from the squared radius and comparing with a strict less-than gives this loop the
    // same limit as FindClosest(): an account exactly on the radius does not count.
    double bestD = radius * radius;
    for (const auto& a : set.AccountList()) {
      const double dx = a->Longitude() - lon, dy = a->Latitude() - lat;
      if (dx * dx + dy * dy < bestD) {
        bestD = dx * dx + dy * dy;
        best = a.get();
      }
    }
    const TAccount* found = set.FindClosest(lat, lon, radius);
    if (!best) {
      EXPECT_EQ(found, nullptr) << q;
      continue;
    }
    ASSERT_NE(found, nullptr) << q;
    const double dx = found->Longitude() - lon, dy = found->Latitude() - lat;
    // Distances are compared instead of accounts, since two accounts may be equally close and
    // either would be right. Both sides use the same arithmetic, so exact equality holds.
    EXPECT_EQ(dx * dx + dy * dy, bestD) << q;
  }
  // Outside update mode each added account takes its place in the order.
  AddAccount(set, "x", QString(), -100.0001, 40);
  // -100.0001 lies below the lowest longitude drawn above, -100, so the new account has to come
  // first.
  EXPECT_EQ(set.GetSortedAccount(0)->ID(), QStringLiteral("x"));
  for (int i = 1; i < set.Count(); ++i) {
    const TAccount* p = set.GetSortedAccount(i - 1);
    const TAccount* n = set.GetSortedAccount(i);
    ASSERT_TRUE(p->Longitude() < n->Longitude() ||
                (p->Longitude() == n->Longitude() && p->Latitude() <= n->Latitude()));
  }
}

TEST(AccountSet, SearchAndIDs)
{
  TAlignmentAccounts set;
  AddAccount(set, "1")->SetName("ACME WIDGETS");
  AddAccount(set, "2")->SetName("Ärzte Haus");
  EXPECT_EQ(set.Search("widg")->ID(), QStringLiteral("1"));
  EXPECT_EQ(set.Search("ärz")->ID(), QStringLiteral("2"));
  // An empty key finds nothing, although an empty string is contained in every name.
  EXPECT_EQ(set.Search(QString()), nullptr);
  EXPECT_EQ(set.Search("nothing"), nullptr);
  // Letters compared without case; a name outside ASCII is compared in upper
  // case, where U+00DF is SS and U+017F and U+0131 become S and I.
  struct TCase {
    const char16_t* fName;
    const char16_t* fKey;
    bool fFound;
  };
  // The signs @ and ` differ by the same single bit as a capital and its small letter, so folding
  // by that bit alone would wrongly find "B`@" in "Ab@`{". Spaces count one for one, so two of
  // them do not match one. Accents are kept: "CAFE" does not find "Café", nor "ärz" the plain
  // "arzte".
  const TCase cases[] = {
      {u"Main Street Deli", u"street d", true}, {u"Main Street Deli", u"STREET  D", false},
      {u"abc", u"abcd", false},                  {u"x[y]z", u"[Y]", true},
      {u"Ab@`{", u"b@`{", true},                 {u"Ab@`{", u"B`@", false},
      {u"Stra\u00dfe", u"STRASSE", true},        {u"Stra\u00dfe", u"ss", true},
      {u"Caf\u00e9 Nord", u"nord", true},        {u"Caf\u00e9 Nord", u"CAFE", false},
      {u"Ba\u017Fe", u"BASE", true},             {u"\u0131nn", u"INN", true},
      {u"\u00e4rzte", u"\u00c4RZ", true},         {u"arzte", u"\u00e4rz", false},
  };
  for (const TCase& c : cases) {
    TAlignmentAccounts one;
    AddAccount(one, "a")->SetName(QString::fromUtf16(c.fName));
    EXPECT_EQ(one.Search(QString::fromUtf16(c.fKey)) != nullptr, c.fFound)
        << QString::fromUtf16(c.fName).toStdString() << " / " << QString::fromUtf16(c.fKey).toStdString();
  }
  // The old entry shows that GetAccountIDs() replaces the list instead of adding to it.
  QStringList ids{"stale"};
  set.GetAccountIDs(ids);
  EXPECT_EQ(ids, (QStringList{"1", "2"}));
  // The first account in the list that holds the key.
  AddAccount(set, "3")->SetName("widget two");
  EXPECT_EQ(set.Search("WIDGET")->ID(), QStringLiteral("1"));
}

TEST(AccountSet, SearchOverManyAccountsFindsTheFirstInTheList)
{
  TAlignmentAccounts set;
  set.SetUpdating(true);
  for (int i = 0; i < 40000; ++i)
    AddAccount(set, QString::number(i))->SetName(QStringLiteral("Account %1").arg(i));
  set.SetUpdating(false);
  // The names are set out of list order, and "Blue Her" matches 17000, 17001 and 31000. The lowest
  // index must win, however the search divides its work.
  set.GetAccount(31000)->SetName(QStringLiteral("Blue Heron Inn"));
  set.GetAccount(17000)->SetName(QStringLiteral("blue heron"));
  set.GetAccount(17001)->SetName(QStringLiteral("BLUE HERON"));
  set.GetAccount(39999)->SetName(QStringLiteral("Stra\u00dfe"));
  EXPECT_EQ(set.Search(QStringLiteral("Blue Her"))->ID(), QStringLiteral("17000"));
  EXPECT_EQ(set.Search(QStringLiteral("heron inn"))->ID(), QStringLiteral("31000"));
  EXPECT_EQ(set.Search(QStringLiteral("strasse"))->ID(), QStringLiteral("39999"));
  // "Account 3999" is also the start of the names 39990 to 39998, which come later in the list.
  EXPECT_EQ(set.Search(QStringLiteral("ACCOUNT 3999"))->ID(), QStringLiteral("3999"));
  EXPECT_EQ(set.Search(QStringLiteral("no such name")), nullptr);
}

TEST(AccountSet, ConfigureColumnsOfEveryAccount)
{
  TAlignmentAccounts set;
  auto a = std::make_unique<TAccount>("a", 2, 2);
  a->SetData(0, 1);
  a->SetData(1, 2);
  a->SetTextData(1, "t");
  set.Add(std::move(a));
  set.Add(std::make_unique<TAccount>("b", 2, 1));
  // Entry i names the old column that new column i takes, and -1 leaves it at zero. For "a" the
  // values 1, 2 become 2, 0.
  set.ConfigureNumericData({1, -1});
  EXPECT_EQ(set.GetAccount(0)->Data(), (TDataArray{2, 0}));
  // "b" has one text column only: nothing changes anywhere.
  EXPECT_THROW(set.ConfigureTextData({1, 0}), std::out_of_range);
  // The mapping is valid for "a", which comes first, and fails at "b". That "a" still has its old
  // texts shows that every account is checked before one is changed.
  EXPECT_EQ(set.GetAccount(0)->TextData(), (QStringList{"", "t"}));
  set.ConfigureTextData({0, -1});
  EXPECT_EQ(set.GetAccount(0)->TextData(), (QStringList{"", ""}));
}

TEST(AccountSet, JsonSectionWrittenByIDAndReadByPython)
{
  TZipcode zip("27514", 2, 0);
  TAlignmentAccounts set;
  for (const char* id : {"B2", "A1", "a0"}) {
    // The latitude is held in its Mercator form. The JSON carries degrees, which is why the script
    // below prints 35.5.
    TAccount* a = AddAccount(set, id, id[0] == 'B' ? "Key" : "", -79, LatitudeToMercator(35.5));
    a->SetData(1, 2.5);
  }
  set.Find("A1")->SetHostZip(&zip);
  set.ColumnWidth().City = 120;
  TJsonWriter w(false);
  set.WriteProperties(w, true);
  QStringList order;
  set.GetAccountIDs(order);
  // The order is by collation, where case does not separate a0 from A1. A comparison by character
  // code would give A1, B2, a0.
  EXPECT_EQ(order, (QStringList{"a0", "A1", "B2"}));

  QTemporaryDir dir;
  const QString file = WritePeerFile(dir, "accounts.json", w.Text());
  // A second JSON reader checks the text independently. Python dictionaries keep the order of the
  // members, so keys() shows the order written, and each '-' stands for a member that was left out
  // because the account has no segment or host.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
print(','.join(d.keys()))
print(d['Account Name'], d['Account Name Plural'])
print(' '.join(a['ID'] + ':' + a.get('Segment', '-') + ':' + a.get('Host Zip Code', '-') + ':%.6f' % a['Latitude']
               for a in d['Account List']))
print(','.join(d['Column Widths'].keys()))
print(d['Column Widths']['City'], ','.join(d['Segments']['Segment Info'].keys()))
)"),
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QStringList lines = r.fStdout.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 5) << r.fStdout.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Account Name,Account Name Plural,Account List,Segments,Column Widths"));
  EXPECT_EQ(lines[1], QStringLiteral("Account Accounts"));
  EXPECT_EQ(lines[2], QStringLiteral("a0:-:-:35.500000 A1:-:27514:35.500000 B2:Key:-:35.500000"));
  EXPECT_EQ(lines[3], QStringLiteral("Name,ID,Street,Street 2,City,State,Zip Code,Latitude,Longitude,Territory,Segment"));
  EXPECT_EQ(lines[4], QStringLiteral("120 Key"));

  // Read back against a zip dictionary: hosts linked, totals right.
  TZipcode zip2("27514", 2, 0);
  TAlignmentAccounts back;
  std::vector<std::pair<QString, double>> progress;
  back.ReadProperties(
      JsonParse(w.Text()), [&](const QString& id) { return id == "27514" ? &zip2 : nullptr; },
      [&](const void*, const QString& caption, double f) { progress.emplace_back(caption, f); });
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Find("A1")->HostZip(), &zip2);
  // All three accounts carry 2.5 in this column, but just A1 names the host, so the total is 2.5
  // and not 7.5.
  EXPECT_EQ(zip2.AccountData(), (TDataArray{0, 2.5}));
  EXPECT_EQ(back.Segment().GetSegment(1)->Name(), QStringLiteral("Key"));
  EXPECT_EQ(back.Find("B2")->SegmentIndex(), 1);
  EXPECT_EQ(back.ColumnWidth().City, 120);
  EXPECT_EQ(back.ColumnWidth().Name, -1);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0], std::make_pair(QStringLiteral("Accounts:"), 0.0));
  EXPECT_EQ(progress[1], std::make_pair(QStringLiteral("Account: "), 0.0));
  EXPECT_EQ(progress[2], std::make_pair(QStringLiteral("Account: Completed"), 1.0));
  back.Find("A1")->SetHostZip(nullptr);
  set.Find("A1")->SetHostZip(nullptr);
}

TEST(AccountSet, LargeJsonSectionIsTheSameWrittenInBlocksAndReadInParallel)
{
  // Enough accounts for the compact writer's parallel blocks.
  TAlignmentAccounts set;
  TRandomSource rnd(11);
  for (int i = 0; i < 9000; ++i) {
    // The random part may repeat and puts the IDs out of order. The index at the end keeps them
    // distinct, so no account is refused as a duplicate.
    TAccount* a = AddAccount(set, QStringLiteral("ID%1").arg(int(rnd.NextInt(1000000)), 6, 10, QChar('0')) +
                                      QString::number(i), i % 3 ? "Key" : "", -79 + i * 1e-4, 0.0);
    a->SetData(0, i * 0.25);
    a->SetName(QStringLiteral("Caf") + QChar(0xE9) + QStringLiteral(" %1").arg(i));
  }
  TJsonWriter compact(false), pretty(true);
  set.WriteProperties(compact, true);
  set.WriteProperties(pretty, true);
  const TJsonDocument a = JsonParse(compact.Text()), b = JsonParse(pretty.Text());
  EXPECT_TRUE(a == b);
  ASSERT_EQ(a["Account List"].Size(), 9000u);

  TAlignmentAccounts back;
  back.ReadProperties(a, nullptr);
  ASSERT_EQ(back.Count(), 9000);
  TJsonWriter again(false);
  back.WriteProperties(again, true);
  // Comparing bytes shows that nothing is lost or rounded on the way: order, segments and numbers
  // must all come back exactly.
  EXPECT_EQ(again.Text(), compact.Text());
  // The letter is written as its two UTF-8 bytes, not as an escape.
  EXPECT_TRUE(compact.Text().contains("\"Name\":\"Caf\xc3\xa9 17\""));
}

// A list in order but for one record in a later block, or at the seam of
// two blocks, is written in order.
TEST(AccountSet, LargeJsonSectionInOrderWhateverBlockIsOutOfIt)
{
  // Index 8192 is the seam, the other two lie inside later blocks. The remaining IDs rise from
  // ID00001, and "ID0" sorts ahead of them all, so the one record at index out has to travel
  // across blocks to the very front.
  for (const int out : {8192, 8300, 16500}) {
    SCOPED_TRACE(out);
    TAlignmentAccounts set;
    for (int i = 0; i < 17000; ++i)
      AddAccount(set, i == out ? QStringLiteral("ID0") : QStringLiteral("ID%1").arg(i + 1, 5, 10, QChar('0')), "", -79,
                 0.0);
    TJsonWriter w(false);
    set.WriteProperties(w, false);
    const TJsonDocument doc = JsonParse(w.Text());
    QStringList ids, sorted;
    for (const TJsonValue& a : doc["Account List"].GetArray())
      ids.append(QString::fromUtf8(a["ID"].GetString()));
    sorted = ids;
    CollateSort(sorted);
    // A faulty merge could drop or repeat records and still leave a sorted list, hence the count
    // as well.
    EXPECT_EQ(ids.size(), 17000);
    EXPECT_EQ(ids.front(), "ID0");
    EXPECT_EQ(ids, sorted);
  }
}

TEST(AccountSet, JsonDuplicatesAndMalformedRecordsAreSkipped)
{
  TZipcode z1("Z1", 1, 0), z2("Z2", 1, 0);
  auto lookup = [&](const QString& id) { return id == "Z1" ? &z1 : id == "Z2" ? &z2 : nullptr; };
  TAlignmentAccounts set;
  set.ReadProperties(JsonParse(R"({"Account List":[
      {"ID":"A","Data":[1],"Host Zip Code":"Z1"},
      "not an account", 5, null,
      {"ID":"A","Data":[10],"Host Zip Code":"Z1"},
      {"ID":"A","Data":[100],"Host Zip Code":"Z2"},
      {"ID":"B","Data":[2],"Host Zip Code":"nowhere"},
      {"ID":"C","Data":[3]}]})"),
                     lookup);
  // What remains is A, B and C. The first A wins and the later two are dropped before they reach a
  // host, so z1 totals 1 rather than 11 and z2 stays at 0. An unknown host leaves B without one
  // instead of failing the read.
  EXPECT_EQ(set.Count(), 3);
  // The document gives no names, and reading clears the defaults "Account" and "Accounts".
  EXPECT_TRUE(set.AccountName().isEmpty());
  EXPECT_TRUE(set.AccountPlural().isEmpty());
  EXPECT_EQ(set.Find("A")->GetData(0), 1);
  EXPECT_EQ(z1.Accounts().Count(), 1);
  EXPECT_EQ(z1.AccountData(), TDataArray{1});
  EXPECT_EQ(z2.Accounts().Count(), 0);
  EXPECT_EQ(z2.AccountData(), TDataArray{0});
  EXPECT_TRUE(set.Find("B")->IsOrphan());
  EXPECT_TRUE(z1.Integrity());
  EXPECT_EQ(set.Segment().GetSegment(0)->Count(), 3);

  set.Find("A")->SetHostZip(nullptr);
}

TEST(AccountSet, BinaryForm)
{
  TAlignmentAccounts set;
  set.SetAccountName("Customer");
  set.SetAccountPlural("Customers");
  AddAccount(set, "x", "Key", 3, 4)->SetData(1, 9);
  AddAccount(set, "y", QString(), 1, 2);
  set.ColumnWidth().Segment = 55;
  set.ColumnWidth().Name = 11;
  QByteArray bytes;
  TBinaryWriter w(bytes);
  set.Put(w);

  TAlignmentAccounts back;
  std::vector<QString> captions;
  TBinaryReader r(bytes);
  back.Get(r, [&](const void*, const QString& c, double) { captions.push_back(c); });
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.AccountName(), QStringLiteral("Customer"));
  EXPECT_EQ(back.AccountPlural(), QStringLiteral("Customers"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetAccount(0)->ID(), QStringLiteral("x"));
  EXPECT_EQ(back.GetAccount(0)->Data(), (TDataArray{0, 9}));
  // Reading rebuilds the order by position: y at longitude 1 precedes x at 3, while the list keeps
  // x first.
  EXPECT_EQ(back.GetSortedAccount(0)->ID(), QStringLiteral("y"));
  EXPECT_EQ(back.Segment().GetSegment(QStringLiteral("Key"))->Count(), 1);
  EXPECT_EQ(back.ColumnWidth().Segment, 55);
  EXPECT_EQ(back.ColumnWidth().Name, 11);
  EXPECT_EQ(captions, (std::vector<QString>{"Customer", "Customer: ", "Customer: Completed"}));

  // Column widths in their binary order: Name, ID, ... Segment, Territory.
  QByteArray widths;
  TBinaryWriter ww(widths);
  TAccountColumnWidths cw;
  cw.Segment = 5;
  cw.Territory = 6;
  cw.Put(ww);
  // The 48 bytes are twelve four-byte values. The last two are Segment and then Territory, the
  // other way round from the JSON member order.
  ASSERT_EQ(widths.size(), 48);
  EXPECT_EQ(widths.right(8), QByteArray("\5\0\0\0\6\0\0\0", 8));

  // A damaged count fails clearly instead of reserving room for it.
  QByteArray bad = bytes;
  QByteArray segments;
  TBinaryWriter ws(segments);
  set.Segment().Put(ws);
  // 24 and 26 are the two names, each eight bytes plus two per character: "Customer" takes 8 + 16
  // and "Customers" 8 + 18. The check below confirms the offset, so a changed layout fails there
  // instead of damaging some other field.
  const int countAt = 4 + 24 + 26 + 4 + int(segments.size());
  ASSERT_EQ(bytes.mid(countAt, 8), QByteArray("\2\0\0\0\1\0\0\0", 8));
  // Setting the lowest and highest byte turns the count 2 into 0x7F00007F, about 2.1 billion. It
  // is still positive, so a test for negative counts would not catch it.
  bad[countAt] = '\x7f';
  bad[countAt + 3] = '\x7f';
  TAlignmentAccounts broken;
  TBinaryReader rb(bad);
  EXPECT_THROW(broken.Get(rb), EStreamError);
}
