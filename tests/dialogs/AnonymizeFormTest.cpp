/*
 * Checks the form that gives reps new names from list files and, on request, deals the account
 * names out anew. The fixture moves the data root to a temporary folder, writes three short lists
 * there and seeds the model's random source, so the draws repeat from run to run. The tests set
 * the form's controls, call Anonymize and compare the alignment with a snapshot taken before. The
 * last test leaves the form's controls alone and reads the shipped lists.
 */
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>

#include "dialogs/AnonymizeForm.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Random.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/EditFormFixture.h"

namespace {

// The data root belongs to the whole process, so SetUp saves the one in force and TearDown puts it
// back for the tests that follow.
class TAnonymizeFormTest : public TEditFormFixture {
protected:
  void SetUp() override
  {
    TEditFormFixture::SetUp();
    ASSERT_TRUE(fRoot.isValid());
    fSavedRoot = DataRoot();
    SetDataRoot(fRoot.path());
    // Asked for after the root is switched, so that the lists land in the temporary folder.
    fFolder = GetDataFolder(QStringLiteral("Terivane"));
    WriteLists();
    ModelRandom().Seed(TRandomSource::kDefaultSeed);
    fForm.Prepare(*fCenter);
  }
  void TearDown() override { SetDataRoot(fSavedRoot); }

  void WriteLists()
  {
    // The lists differ in form: a byte order mark, "\r\n" and a non-ASCII letter here, a blank
    // line among the men. The reader has to cope with all of it to yield just seven names.
    WriteList("Females.txt", "\xEF\xBB\xBFZo\xC3\xAB\r\nAnna\r\n");
    WriteList("Males.txt", "Bert\n\nCarl\n");
    WriteList("Surnames.txt", "Dunne\nEvans\nFrost\n");
  }
  void WriteList(const char* name, const QByteArray& bytes)
  {
    QFile f(fFolder + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes reach the disk when f is closed at the end of the function, before the form reads
    // them.
    f.write(bytes);
  }
  int Women() const
  {
    int n = 0;
    for (const TSalesRep* p : fAlignment.Rep().List())
      n += p->Male() ? 0 : 1;
    return n;
  }
  QStringList AccountNames() const
  {
    QStringList names;
    for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i)
      names << fAlignment.Account()[i]->Name();
    return names;
  }

  // Declared before the form, so the folder outlives it.
  QTemporaryDir fRoot;
  QString fSavedRoot;
  QString fFolder;
  TAnonymizeForm fForm;
};

}  // namespace

TEST_F(TAnonymizeFormTest, OneUndoStepRestoresEveryNameAndGender)
{
  EXPECT_EQ(fForm.windowTitle(), "Anonymize Rep Names");
  EXPECT_EQ(fForm.sePercentWomen()->value(), 40);
  EXPECT_FALSE(fForm.cbAnonymizeAccounts()->isChecked());
  // Changed directly, before the snapshot, so the undo check also covers a gender set apart from
  // the form.
  Rep(QStringLiteral("P3"))->SetMale(false);
  const QByteArray before = AlignmentJson(fAlignment);
  const QStringList accounts = AccountNames();
  fForm.sePercentWomen()->setValue(50);
  fForm.cbAnonymizeAccounts()->setChecked(true);
  ASSERT_TRUE(fForm.Anonymize());
  const QSet<QString> firsts{"Zoë", "Anna", "Bert", "Carl"};
  const QSet<QString> surnames{"Dunne", "Evans", "Frost"};
  QSet<QString> names;
  for (const TSalesRep* p : fAlignment.Rep().List()) {
    QStringList parts = p->Name().split(' ');
    // No entry of the lists holds a space, so a full name splits into exactly first name and
    // surname.
    ASSERT_EQ(parts.size(), 2) << p->Name().toStdString();
    // With names as IDs a repeated name carries a number.
    if (fAlignment.Rep().NameIsID())
      parts[1].remove(QRegularExpression("[0-9]+$"));
    // The name goes in with its number, so the size of the set shows whether names are unique.
    names.insert(p->Name());
    EXPECT_TRUE(firsts.contains(parts[0]));
    EXPECT_TRUE(surnames.contains(parts[1]));
    EXPECT_EQ(p->Male(), parts[0] == "Bert" || parts[0] == "Carl") << p->Name().toStdString();
  }
  // Four first names and three surnames make 12 pairs for 16 people, so repeats are certain and
  // the numbers must tell them apart.
  if (fAlignment.Rep().NameIsID()) {
    EXPECT_EQ(names.size(), fAlignment.Rep().Count());
  }
  EXPECT_GT(Women(), 0);
  EXPECT_LT(Women(), fAlignment.Rep().Count());
  // IDs stay; every account name is one of the earlier names of another.
  const QStringList after = AccountNames();
  ASSERT_EQ(after.size(), accounts.size());
  int moved = 0;
  for (std::int32_t i = 0; i < fAlignment.Account().Count(); ++i) {
    // The number is padded to three digits: account 7 has the ID "A007".
    EXPECT_EQ(fAlignment.Account()[i]->ID(), QString("A%1").arg(i, 3, 10, QChar('0')));
    EXPECT_TRUE(accounts.contains(after[i]));
    // An account may draw its own name again, so the test asks for at least one move rather than
    // for all.
    moved += after[i] != accounts[i] ? 1 : 0;
  }
  EXPECT_GT(moved, 0);
  ASSERT_TRUE(fCenter->CanUndo());
  fCenter->Undo();
  // Nothing is left to undo after one step, so reps, genders and accounts were changed together.
  EXPECT_FALSE(fCenter->CanUndo());
  ExpectSameAlignment(before, AlignmentJson(fAlignment));
}

TEST_F(TAnonymizeFormTest, PercentageDecidesTheGenderAndUncheckedAccountsStay)
{
  const QStringList accounts = AccountNames();
  // All 16 people are counted. A value of 250 has to give the same result as 100.
  for (const auto& [percent, women] : {std::pair{0, 0}, std::pair{100, 16}, std::pair{250, 16}}) {
    fForm.sePercentWomen()->setValue(percent);
    ASSERT_TRUE(fForm.Anonymize());
    EXPECT_EQ(Women(), women) << percent;
    EXPECT_EQ(AccountNames(), accounts);
  }
}

TEST_F(TAnonymizeFormTest, TenThousandPeopleGiveFortyPercentWomen)
{
  TSalesRepList& people = fAlignment.Rep();
  // Fills the list up to 10000, counting the people already there, and spreads the new ones over
  // the first hundred zip codes.
  for (int k = 0; people.Count() < 10000; ++k)
    people.Add(std::make_unique<TSalesRep>(QString("N%1").arg(k), fAlignment.Zipcode().Zipcode(k % 100)));
  ASSERT_TRUE(fForm.Anonymize());
  // The percentage is still the form's initial 40. The standard deviation of the share is about
  // 0.005 for 10000 draws, so the tolerance is some four deviations wide.
  EXPECT_NEAR(Women() / 10000.0, 0.40, 0.02);
}

TEST_F(TAnonymizeFormTest, OneAccountKeepsItsName)
{
  TAlignmentAccounts& accounts = fAlignment.Account();
  // Deleting from the end keeps account 0 in its place.
  while (accounts.Count() > 1)
    accounts.Delete(accounts.Count() - 1);
  fForm.cbAnonymizeAccounts()->setChecked(true);
  // With no other account to swap names with, the call must still succeed.
  ASSERT_TRUE(fForm.Anonymize());
  EXPECT_EQ(accounts[0]->Name(), "Account 0");
}

TEST_F(TAnonymizeFormTest, MissingOrEmptyListChangesNothing)
{
  const QByteArray before = AlignmentJson(fAlignment);
  struct TCase {
    const char* fFile;
    QByteArray fBytes;  // empty: the file is removed
    const char* fMessage;
  };
  // Blank lines alone, a byte order mark alone and a missing file are all reported in the same
  // way.
  const TCase cases[] = {
      {"Males.txt", "\n \r\n", "List of Male Names does not exist"},
      {"Females.txt", "\xEF\xBB\xBF", "List of Female Names does not exist"},
      {"Surnames.txt", QByteArray(), "List of Surnames does not exist"},
  };
  for (const TCase& c : cases) {
    // Restores all three lists, so that each round has one bad list and the message can be tied to
    // it.
    WriteLists();
    if (c.fBytes.isEmpty())
      ASSERT_TRUE(QFile::remove(fFolder + QLatin1String(c.fFile)));
    else
      WriteList(c.fFile, c.fBytes);
    // Drops the prompts of the round before, so the count below is this round's.
    fPrompts.fRecords.clear();
    fForm.cbAnonymizeAccounts()->setChecked(true);
    EXPECT_FALSE(fForm.Anonymize());
    ASSERT_EQ(fPrompts.fRecords.size(), 1u);
    EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
    EXPECT_EQ(fPrompts.fRecords[0].fText, c.fMessage);
    EXPECT_FALSE(fCenter->CanUndo());
    // Compared with the snapshot from before the loop, so a change made in any round would show.
    EXPECT_EQ(AlignmentJson(fAlignment), before);
  }
}

TEST(TAnonymizeNameLists, ShippedListsHoldNames)
{
  for (const char* file : {"Females.txt", "Males.txt", "Surnames.txt"}) {
    // Climbs from the fixtures in tests/data to the top of the checkout and down to the shipped
    // lists.
    const QStringList names =
        TAnonymizeForm::ReadNameList(TestDataPath(QStringLiteral("../../data/terivane")) + QLatin1Char('/') + QLatin1String(file));
    EXPECT_GE(names.size(), 100) << file;
    // The set drops duplicates, so equal sizes mean that no name appears twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << file;
  }
}
