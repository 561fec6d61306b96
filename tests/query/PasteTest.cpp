// The paste wizard on the hand-made alignment, with three numeric zip codes
// east of the grid ("00501", "00502" and "27601", five-digit codes) and an
// account "27601" hosted by "00502": parsing, pages, the map display and the
// actions.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>

#include "QueryFixture.h"
#include "TestSupport.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/zoom/MapZoom.h"
#include "model/RetiredZipcodes.h"
#include "model/Zipcode.h"
#include "query/PasteForm.h"
#include "tests/commands/AlignmentJson.h"

namespace {

// Returns the IDs in list order, so a failed comparison prints readable texts instead of pointers.
template <class T> QStringList Ids(const std::vector<T*>& list)
{
  QStringList ids;
  for (const T* x : list)
    ids << x->ID();
  return ids;
}

// One expected row of the wizard's list. The defaulted comparison lets EXPECT_EQ take whole
// vectors of rows, so order and length are checked too.
struct TExpected {
  QString fRawID;
  char fKind;  // 'a' account, 'z' zip code, '-' not recognised
  bool operator==(const TExpected&) const = default;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same unnamed
// namespace as TExpected.
void PrintTo(const TExpected& e, std::ostream* os)
{
  *os << '{' << e.fRawID.toStdString() << ' ' << e.fKind << '}';
}

}  // namespace

// Keeps the wizard of the running test in fPaste and works it as a user would: a clipboard text,
// grid checks, page buttons. A failed ASSERT inside a helper leaves only that helper; the test
// body goes on.
class PasteTest : public QueryFixture {
protected:
  void SetUp() override
  {
    // Comes first, since the code below uses the project, command centre and selection it creates.
    QueryFixture::SetUp();
    TAlignmentZipcodes& zips = A().Zipcode();
    zips.SetShapeType(stNumeric);
    zips.SetCharacterCount(5);
    const char* ids[] = {"00501", "00502", "27601"};
    for (int i = 0; i < 3; ++i) {
      auto z = std::make_unique<TZipcode>(QString::fromLatin1(ids[i]), 2, 0);
      // Unit squares one degree apart: 00501 covers longitude -70 to -69, 00502 -68 to -67 and
      // 27601 -66 to -65, each at latitude 40 to 41.
      const double x = -70 + 2 * i, y = 40;
      auto part = std::make_unique<TGeoPart>();
      part->AddPoint(x, y);
      part->AddPoint(x, y + 1);
      part->AddPoint(x + 1, y + 1);
      part->AddPoint(x + 1, y);
      // The first point again closes the ring.
      part->AddPoint(x, y);
      z->EnsureShape().Add(std::move(part));
      z->Location().SetLongitude(x + 0.5);
      z->Location().SetLatitude(y + 0.5);
      zips.Add(std::move(z), false);
    }
    zips.Sort();
    auto old = std::make_unique<TOldZipcodeList>();
    // The retired code lies on the centre of 00501's square, at latitude 40.5 and longitude -69.5.
    old->Add(std::make_unique<TOldZipcode>("99999", 40.5, -69.5));
    zips.SetOldZipcodes(std::move(old));
    TZipcode* host = zips.Zipcode("00502");
    // The account carries the ID of one zip code but sits on another, so the text "27601" fits
    // both kinds and a mix-up shows.
    auto acc = std::make_unique<TAccount>("27601", 2, 0);
    TAccount* raw = A().Account().Add(std::move(acc));
    raw->SetLatitude(host->Location().Latitude());
    raw->SetLongitude(host->Location().Longitude());
    raw->SetHostZip(host);
    raw->SetName("Both Ways");
    fCenter->SetMapZoom(&fProject->MapZoom());
    // The fixture preselects four territories; the wizard starts without them.
    fSelection->SelectedTerritories().Clear();
  }
  void TearDown() override
  {
    // The wizard goes before the base class takes down the scripted prompts.
    fPaste.reset();
    QueryFixture::TearDown();
  }
  // The wizard on the text; false when it did not open.
  bool OpenPaste(const QString& text)
  {
    // The text has to be on the clipboard before Prepare, which reads it while opening.
    QApplication::clipboard()->setText(text);
    fPaste = std::make_unique<TPasteForm>();
    return fPaste->Prepare(*fCenter, *fSelection, *fPreferences, [this] { ++fRefreshes; });
  }
  std::vector<TExpected> Listed() const
  {
    std::vector<TExpected> list;
    // Recognition is asked first, so the type of an entry that was not found never reaches the
    // result.
    for (const auto& item : fPaste->PasteList())
      list.push_back({item->fRawID, !item->Recognized() ? '-' : item->fType == ptAccount ? 'a' : 'z'});
    return list;
  }
  // Checks every entry of the wizard's list through the grid.
  void Toggle(int index) { ASSERT_TRUE(fPaste->PasteGrid().UserToggleCheck(0, index + 1)); }
  // On the task page with the button chosen.
  void ChooseTask(QRadioButton* (TPasteForm::*button)() const)
  {
    // A mixed text starts on the type page and a text of one kind further on, so the helper walks
    // to the task page instead of counting clicks.
    while (fPaste->CurrentPage() != fPaste->wpTask()) {
      ASSERT_TRUE(fPaste->btnNext()->isEnabled());
      fPaste->Next();
    }
    // unique_ptr has no ->* operator, hence the raw pointer.
    QRadioButton* rb = (fPaste.get()->*button)();
    ASSERT_TRUE(rb->isEnabled());
    rb->click();
    ASSERT_TRUE(fPaste->btnFinish()->isEnabled());
  }
  // Finish as one undo step back to the JSON before, byte for byte.
  void FinishAsOneStep()
  {
    // Needs an empty undo stack on entry, or the CanUndo check after one undo would find older
    // steps. It also demands a change in the JSON, so an action that does nothing is tested
    // without it. The final redo leaves the change in place for the caller's checks.
    const QByteArray before = AlignmentJson(A());
    fPaste->Finish();
    const QByteArray after = AlignmentJson(A());
    EXPECT_NE(after, before);
    ASSERT_TRUE(fCenter->CanUndo());
    fCenter->Undo();
    EXPECT_EQ(AlignmentJson(A()), before);
    EXPECT_FALSE(fCenter->CanUndo());
    fCenter->Redo();
    EXPECT_EQ(AlignmentJson(A()), after);
  }
  std::unique_ptr<TPasteForm> fPaste;
};

TEST_F(PasteTest, ClipboardTextsGiveTheirLists)
{
  struct TCase {
    const char* fName;
    QString fText;
    std::vector<TExpected> fList;
  };
  // Tabs and line ends both separate entries, and empty cells vanish. In the repeats case "
  // 00501", "501" and "00501 " all come down to the zip code already listed, so two rows remain.
  // Entries that match nothing are not merged, which is why "nope" appears twice.
  const TCase cases[] = {
      {"spreadsheet block", "A00\t00501\t\r\nA01\t\tx2760\r\n\t00502\tA02\r\n",
       {{"A00", 'a'}, {"00501", 'z'}, {"A01", 'a'}, {"x2760", '-'}, {"00502", 'z'}, {"A02", 'a'}}},
      {"repeats listed once", "A00\nA00\n00501\n 00501\n501\r\n00501 ", {{"A00", 'a'}, {"00501", 'z'}}},
      {"account before zip code", "27601\t00501", {{"27601", 'a'}, {"00501", 'z'}}},
      {"short code cleaned", "501\tA03", {{"501", 'z'}, {"A03", 'a'}}},
      {"spaces kept, account exact", " 00502 \t A03", {{" 00502 ", 'z'}, {" A03", '-'}}},
      {"retired code not found", "99999\tA04", {{"99999", '-'}, {"A04", 'a'}}},
      {"unrecognised twice", "nope\nA05\nnope", {{"nope", '-'}, {"A05", 'a'}, {"nope", '-'}}},
  };
  // A retired code would be found with the retired codes consulted.
  ASSERT_TRUE(A().Zipcode().Find("99999", true));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    ASSERT_TRUE(OpenPaste(c.fText));
    EXPECT_EQ(Listed(), c.fList);
    const TTableGrid& g = fPaste->PasteGrid();
    // Row 0 is the header, so entry i stands in row i + 1.
    ASSERT_EQ(g.RowCount(), int(c.fList.size()) + 1);
    for (std::size_t i = 0; i < c.fList.size(); ++i) {
      EXPECT_EQ(g.Cell(1, int(i) + 1), c.fList[i].fRawID);
      // Recognised entries open checked, the others unchecked.
      EXPECT_EQ(g.CheckState(0, int(i) + 1) == TGridCheck::gcChecked, c.fList[i].fKind != '-');
      if (c.fList[i].fKind == '-') {
        EXPECT_EQ(g.Cell(2, int(i) + 1) + g.Cell(3, int(i) + 1), "--");
      }
    }
    fPaste.reset();
  }
}

TEST_F(PasteTest, TheStartPageFollowsTheContent)
{
  struct TCase {
    QString fText;
    TClipboardDataType fType;
    bool fTypePage;
    bool fNext, fBack;
  };
  // With one kind recognised the type page is skipped; only the mixed text offers the choice. With
  // nothing recognised the type falls back to accounts and Next is off. Back is off throughout, as
  // the wizard stands on its first page.
  const TCase cases[] = {
      {"A00\nA01", cdtAccount, false, true, false},
      {"00501\n00502", cdtZipcode, false, true, false},
      {"A00\n00501", cdtBoth, true, true, false},
      {"nothing\nknown", cdtAccount, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fText.toStdString());
    ASSERT_TRUE(OpenPaste(c.fText));
    EXPECT_EQ(fPaste->DataType(), c.fType);
    EXPECT_EQ(fPaste->CurrentPage() == fPaste->wpType(), c.fTypePage);
    EXPECT_EQ(fPaste->btnNext()->isEnabled(), c.fNext);
    EXPECT_EQ(fPaste->btnBack()->isEnabled(), c.fBack);
    EXPECT_TRUE((c.fType == cdtAccount ? fPaste->rbAccount()
                 : c.fType == cdtZipcode ? fPaste->rbZipcode()
                                         : fPaste->rbBoth())
                    ->isChecked());
    fPaste.reset();
  }
}

TEST_F(PasteTest, NoEntryShowsTheMessageAndNoWizard)
{
  // Separators and blanks alone give no entry: Prepare returns false after a single message, and
  // the form stays in fPaste unseen.
  EXPECT_FALSE(OpenPaste("\t \r\n\n  "));
  ASSERT_EQ(fPrompts->fRecords.size(), 1u);
  EXPECT_EQ(fPrompts->fRecords[0].fKind, TPromptKind::pkInformation);
  EXPECT_EQ(fPrompts->fRecords[0].fText, "No Zip Code or Account IDs were found on the clipboard");
  EXPECT_FALSE(fPaste->isVisible());
}

TEST_F(PasteTest, ATypeChangeRebuildsTheListFromTheTextReadAtOpening)
{
  ASSERT_TRUE(OpenPaste("A00\n00501\n27601"));
  Toggle(0);  // A00 off
  // All three entries are recognised at first, 27601 as an account, so one uncheck leaves two.
  EXPECT_EQ(fPaste->IncludedCount(), 2);
  // The clipboard changes meanwhile; the list is still of the first text.
  QApplication::clipboard()->setText("A07");
  fPaste->rbZipcode()->click();
  EXPECT_EQ(fPaste->DataType(), cdtZipcode);
  // Only zip codes are looked up now: A00 drops out and 27601 turns from account to zip code.
  EXPECT_EQ(Listed(), (std::vector<TExpected>{{"A00", '-'}, {"00501", 'z'}, {"27601", 'z'}}));
  EXPECT_EQ(fPaste->IncludedCount(), 2);
  fPaste->rbAccount()->click();
  // If the uncheck of A00 had survived the rebuild, the count below would be 1.
  EXPECT_EQ(Listed(), (std::vector<TExpected>{{"A00", 'a'}, {"00501", '-'}, {"27601", 'a'}}));
  EXPECT_EQ(fPaste->IncludedCount(), 2);  // every recognised entry checked again
  EXPECT_EQ(fPaste->ClipBoardText(), "A00\n00501\n27601");
}

TEST_F(PasteTest, ChecksDriveTheHighlightZoomAndButtons)
{
  ASSERT_TRUE(OpenPaste("A00\n00501\n00502"));
  // Opening may repaint as well, so later counts are taken relative to this value.
  const int refreshes = fRefreshes;
  EXPECT_EQ(Ids(fSelection->SelectedZips().Items()), QStringList({"00501", "00502"}));
  ASSERT_EQ(fSelection->SelectedAccounts().size(), 1u);
  // Two separate unit squares add up to 2; the bound leaves room for rounding.
  EXPECT_GT(fSelection->SelectedShape().Area(), 1.9);
  // The box of the checked entries widened by 3 % is the zoom's.
  const TGeoBox zoomed = fProject->MapZoom().Box();
  fPaste->Next();
  ASSERT_EQ(fPaste->CurrentPage(), fPaste->wpList());
  EXPECT_TRUE(fPaste->btnBack()->isEnabled());
  // Deleting accounts is not offered while a zip code is checked.
  EXPECT_FALSE(fPaste->rbDeleteAccounts()->isEnabled());
  Toggle(1);
  Toggle(2);  // zip codes off: accounts only
  EXPECT_EQ(fRefreshes, refreshes + 2);
  EXPECT_TRUE(fSelection->SelectedZips().Empty());
  EXPECT_EQ(fSelection->SelectedShape().Count(), 0);
  EXPECT_TRUE(fPaste->rbDeleteAccounts()->isEnabled());
  EXPECT_TRUE(fPaste->rbUnassignAccounts()->isEnabled());
  // With one kind left there is no type to choose, so the list page becomes the first.
  EXPECT_FALSE(fPaste->btnBack()->isEnabled());
  // A single account gives a box of no area: the zoom stays.
  EXPECT_TRUE(fPaste->Box().IsZeroArea());
  EXPECT_TRUE(fProject->MapZoom().Box().Equal(zoomed));
  Toggle(0);
  EXPECT_FALSE(fPaste->btnNext()->isEnabled());
  fPaste->Cancel();
  EXPECT_TRUE(fSelection->SelectedAccounts().empty());
  // Two repaints were counted above; unchecking the last entry and Cancel together add two more.
  EXPECT_EQ(fRefreshes, refreshes + 4);
}

TEST_F(PasteTest, ASinglePastedAccountLeavesTheZoom)
{
  TGeoBox box;
  box.Assign(TGeoPoint(-80, 35));
  box.Add(TGeoPoint(-60, 45));
  fProject->MapZoom().SetZoom(box);
  // Read back from the zoom, so the comparison holds even if SetZoom adjusts the box.
  const TGeoBox before = fProject->MapZoom().Box();
  ASSERT_TRUE(OpenPaste("A03"));
  EXPECT_TRUE(fProject->MapZoom().Box().Equal(before));
  // 27601x matches nothing, but the square of 00501 has an area by itself and moves the zoom.
  ASSERT_TRUE(OpenPaste("00501\t27601x"));
  EXPECT_FALSE(fProject->MapZoom().Box().Equal(before));
}

TEST_F(PasteTest, AssignAndCreateMoveTheZipsAccountsUnderTheScope)
{
  // "00502" hosts the account "27601".
  for (TAlignmentScope scope : {asZipsAccounts, asZips}) {
    SCOPED_TRACE(int(scope));
    fCenter->SetAlignmentScope(scope);
    ASSERT_TRUE(OpenPaste("00502\n00501"));
    ChooseTask(&TPasteForm::rbAssignToTerritory);
    // T1 is called Alpha too, so the item is told apart by its ID.
    const int t6 = fPaste->cbxTerritories()->findText("T6 (Alpha)");
    ASSERT_GE(t6, 0);
    fPaste->cbxTerritories()->setCurrentIndex(t6);
    FinishAsOneStep();
    EXPECT_EQ(A().Zipcode().Zipcode("00502")->Territory(), T("T6"));
    // The account follows its host zip code under asZipsAccounts; under asZips it must stay where
    // it was.
    EXPECT_EQ(A().Account().Find("27601")->Territory() == T("T6"), scope == asZipsAccounts);
    // Puts the alignment back, and Clear empties the undo stack for the next scope.
    fCenter->Undo();
    fCenter->Clear();
    fPaste.reset();
  }
  fCenter->SetAlignmentScope(asZipsAccounts);
  ASSERT_TRUE(OpenPaste("00502\nA00"));
  ChooseTask(&TPasteForm::rbNewTerritory);
  FinishAsOneStep();
  TTerritory* t = A().Account().Find("27601")->Territory();
  ASSERT_TRUE(t);
  EXPECT_EQ(A().Zipcode().Zipcode("00502")->Territory(), t);
  EXPECT_EQ(A().Account().Find("A00")->Territory(), t);
  // 27601 came along with its host zip code, A00 was pasted itself.
  EXPECT_EQ(t->Accounts().Count(), 2);
  // Closing empties the selection.
  EXPECT_TRUE(fSelection->SelectedZips().Empty());
  EXPECT_TRUE(fSelection->SelectedAccounts().empty());
}

TEST_F(PasteTest, UnassignAndDeleteAreOneStepEachAndNothingRecordsNothing)
{
  ASSERT_TRUE(OpenPaste("A00\nA08\nA01"));  // A08 has no territory
  ChooseTask(&TPasteForm::rbUnassignAccounts);
  FinishAsOneStep();
  EXPECT_FALSE(A().Account().Find("A00")->Territory());
  EXPECT_FALSE(A().Account().Find("A01")->Territory());
  // FinishAsOneStep leaves its step on the stack, which would spoil the CanUndo check below.
  fCenter->Clear();

  // Both accounts sit in row 4, which belongs to no territory, so unassigning them changes nothing
  // and must record nothing.
  ASSERT_TRUE(OpenPaste("A08\nA09"));
  ChooseTask(&TPasteForm::rbUnassignAccounts);
  const QByteArray before = AlignmentJson(A());
  fPaste->Finish();
  EXPECT_EQ(AlignmentJson(A()), before);
  EXPECT_FALSE(fCenter->CanUndo());

  ASSERT_TRUE(OpenPaste("A02\nA03"));
  ChooseTask(&TPasteForm::rbDeleteAccounts);
  FinishAsOneStep();
  EXPECT_FALSE(A().Account().Find("A02"));
  EXPECT_FALSE(A().Account().Find("A03"));
}
