/*
 * Drives the edit dialog for sales people through its own widgets and checks the alignment, the
 * undo history in fCenter and what the fields show. A test prepares the form with fCenter, opens
 * it, picks a person with Select and enters text with Commit. An accepted change becomes a step in
 * the history, and Cancel takes the dialog's steps back. Whole states are compared through the
 * alignment's JSON, taken before the dialog opens. LastAction counts from 0, so one step in an
 * empty history gives 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>

#include "EditFormFixture.h"
#include "widgets/DialogWidgets.h"
#include "dialogs/RepEditForm.h"

namespace {

// The form is a member here, so it is destroyed before the base fixture's members, among them the
// fCenter it was prepared with.
class RepEditForm : public TEditFormFixture {
protected:
  void Open()
  {
    fForm.Prepare(*fCenter);
    fForm.open();
  }
  // Finds the row through Listed(), which relies on the list widget having the same order. A
  // failed ASSERT leaves this helper but not the test that called it.
  void Select(TSalesRep* person)
  {
    const auto listed = fForm.Listed();
    const auto at = std::find(listed.begin(), listed.end(), person);
    ASSERT_NE(at, listed.end());
    fForm.lbPeople->setCurrentRow(int(at - listed.begin()));
    ASSERT_EQ(fForm.Selected(), person);
  }
  static void Commit(QLineEdit* edit, const QString& text)
  {
    edit->setText(text);
    // setText does not emit editingFinished, so it is emitted by hand, as Enter or a loss of focus
    // would do.
    Q_EMIT edit->editingFinished();
  }
  // Three edits of two people, each its own step.
  void ThreeEdits()
  {
    Select(Rep("P3"));
    Commit(fForm.teJobTitle, "Lead");
    Commit(fForm.teCity, "Raleigh");
    Select(Rep("P12"));
    // P12 starts as male, so this click clears the box and an undo has to bring true back.
    fForm.cbxMale->click();
  }

  TRepEditForm2 fForm;
};

TEST_F(RepEditForm, ThreeEditsThenCancelGiveTheOpeningAndNoRedo)
{
  // A step from before the dialog, which Cancel must keep. Here last is 0, the three edits raise
  // it to 3, and Cancel has to return it to 0 rather than to an empty history.
  fCenter->ChangeTerritoryName(fAlignment.Territory().Territory(0), "Main window step");
  const QByteArray opening = AlignmentJson(fAlignment);
  const std::int32_t last = fCenter->LastAction();
  Open();
  ThreeEdits();
  EXPECT_EQ(fCenter->LastAction(), last + 3);
  fForm.btnCancel->click();
  EXPECT_EQ(Split(AlignmentJson(fAlignment)).fRest, Split(opening).fRest);
  EXPECT_EQ(Split(AlignmentJson(fAlignment)).fPeople, Split(opening).fPeople);
  EXPECT_FALSE(fCenter->CanRedo());
  EXPECT_EQ(fCenter->LastAction(), last);
  // -1 is the bookmark's value once the dialog is closed, by Cancel here and by OK in the tests
  // below.
  EXPECT_EQ(fCenter->Bookmark(), -1);
}

TEST_F(RepEditForm, OkKeepsThreeStepsThatUndoOneByOne)
{
  const QByteArray opening = AlignmentJson(fAlignment);
  Open();
  ThreeEdits();
  fForm.btnOK->click();
  EXPECT_EQ(fCenter->Bookmark(), -1);
  EXPECT_EQ(Rep("P3")->JobTitle(), "Lead");
  // The history was empty, so three steps end at index 2. The undos below depend on this, hence
  // the ASSERT.
  ASSERT_EQ(fCenter->LastAction(), 2);
  // Steps come back in reverse order: first the click on P12, then the city, then the job title.
  fCenter->Undo();
  EXPECT_TRUE(Rep("P12")->Male());
  EXPECT_EQ(Rep("P3")->City(), "Raleigh");
  fCenter->Undo();
  EXPECT_EQ(Rep("P3")->City(), "");
  EXPECT_EQ(Rep("P3")->JobTitle(), "Lead");
  fCenter->Undo();
  EXPECT_EQ(Split(AlignmentJson(fAlignment)).fRest, Split(opening).fRest);
  EXPECT_EQ(Split(AlignmentJson(fAlignment)).fPeople, Split(opening).fPeople);
  EXPECT_FALSE(fCenter->CanUndo());
}

TEST_F(RepEditForm, OpenAndOkLeaveTheHistoryAndUndoStartsDisabled)
{
  fCenter->ChangeTerritoryName(fAlignment.Territory().Territory(0), "Step");
  ASSERT_TRUE(fCenter->CanUndo());
  Open();
  EXPECT_FALSE(fForm.actUndo->isEnabled());
  // The step made before opening is out of reach while the dialog is open. It can be undone again
  // after OK, although nothing was edited.
  EXPECT_FALSE(fCenter->CanUndo());
  fForm.btnOK->click();
  EXPECT_EQ(fCenter->Count(), 1);
  EXPECT_EQ(fCenter->LastAction(), 0);
  EXPECT_TRUE(fCenter->CanUndo());
  EXPECT_EQ(fCenter->Bookmark(), -1);
}

TEST_F(RepEditForm, SelectingEveryPersonThenCancelChangesNoByte)
{
  // People without a home zip code are shown with an empty field.
  fAlignment.Rep().Add(std::make_unique<TSalesRep>("Homeless 1", nullptr));
  fAlignment.Rep().Add(std::make_unique<TSalesRep>("Homeless 2", nullptr));
  // Taken after both people are added, so they belong to the expected bytes.
  const QByteArray opening = AlignmentJson(fAlignment);
  Open();
  for (TSalesRep* person : fForm.Listed()) {
    // Each selection refills the fields from code. If that filling counted as an edit, the count
    // of 0 at the end would fail.
    Select(person);
    if (!person->HostZip()) {
      EXPECT_TRUE(fForm.teZipcode->text().isEmpty());
    }
  }
  fForm.btnCancel->click();
  EXPECT_EQ(AlignmentJson(fAlignment), opening);
  EXPECT_EQ(fCenter->Count(), 0);
}

TEST_F(RepEditForm, EmptyOrDuplicateIDsAreRefusedAndTheFieldsComeBack)
{
  struct TCase {
    // Chooses the field that holds the ID: teName when true, teUniqueID when false.
    bool fNameIsID;
    QString fText;
    QString fError;
  };
  const TCase cases[] = {
      {false, "  ", "Error: ID cannot be empty"},
      {false, "P4", "Error: ID already exists"},
      {true, "", "Error: ID cannot be empty"},
      {true, "P4", "Error: ID already exists"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fText.toStdString() + (c.fNameIsID ? " name" : " id"));
    fAlignment.Rep().SetNameIsID(c.fNameIsID);
    // A new form for each case, prepared after SetNameIsID so that it opens under that case's
    // setting.
    TRepEditForm2 form;
    form.Prepare(*fCenter);
    form.open();
    const auto listed = form.Listed();
    form.lbPeople->setCurrentRow(int(std::find(listed.begin(), listed.end(), Rep("P3")) - listed.begin()));
    QLineEdit* edit = c.fNameIsID ? form.teName : form.teUniqueID;
    ASSERT_TRUE(edit->isEnabled());
    Commit(edit, c.fText);
    EXPECT_TRUE(form.lbError->isVisibleTo(&form));
    EXPECT_EQ(form.lbError->text(), c.fError);
    // P3 has the same ID and name, so both fields must read P3 again whichever one was refused.
    EXPECT_EQ(form.teUniqueID->text(), "P3");
    EXPECT_EQ(form.teName->text(), "P3");
    EXPECT_EQ(Rep("P3")->ID(), "P3");
    EXPECT_EQ(fCenter->Count(), 0);
    form.btnCancel->click();
  }
}

TEST_F(RepEditForm, APersonAddedUnderTheDistrictManagerFilterHasThatRoleOnly)
{
  Open();
  // Triggering Rep and SLM after All takes those roles out of the list and leaves the first line
  // managers.
  fForm.actFilterAll->trigger();
  fForm.actFilterRep->trigger();
  fForm.actFilterSLM->trigger();
  ASSERT_FALSE(fForm.actFilterAll->isChecked());
  for (TSalesRep* person : fForm.Listed())
    EXPECT_TRUE(person->IsDistrictManager());
  fForm.actAdd->trigger();
  TSalesRep* added = fForm.Selected();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Roles(), TRepRoles({rrFirstLineManager}));
  EXPECT_EQ(added->HostZip(), fAlignment.Zipcode().FirstNonePoint());
  const auto listed = fForm.Listed();
  EXPECT_NE(std::find(listed.begin(), listed.end(), added), listed.end());
  // Index 0 means that adding the person, with role and home zip code, is a single step.
  EXPECT_EQ(fCenter->LastAction(), 0);
}

TEST_F(RepEditForm, DeletingTheLastAndTheOnlyItem)
{
  Open();
  fForm.actFilterAll->trigger();
  fForm.actFilterRep->trigger();
  fForm.actFilterFLM->trigger();
  ASSERT_EQ(fForm.Listed().size(), 2u);  // the two regional managers
  TSalesRep* first = fForm.Listed()[0];
  // Row 1 is the last row, so after the deletion the selection has to move back to row 0. The
  // second deletion then empties the list.
  fForm.lbPeople->setCurrentRow(1);
  fForm.actDelete->trigger();
  ASSERT_EQ(fForm.Listed().size(), 1u);
  EXPECT_EQ(fForm.Selected(), first);
  EXPECT_EQ(fForm.lbPeople->currentRow(), 0);
  fForm.actDelete->trigger();
  EXPECT_TRUE(fForm.Listed().empty());
  EXPECT_EQ(fForm.Selected(), nullptr);
  for (QLineEdit* e : {fForm.teUniqueID, fForm.teName, fForm.teCity, fForm.teZipcode}) {
    EXPECT_TRUE(e->text().isEmpty());
    EXPECT_FALSE(e->isEnabled());
  }
  EXPECT_FALSE(fForm.actDelete->isEnabled());
  EXPECT_EQ(fAlignment.Rep().Count(), 14);
  fForm.btnCancel->click();
  // Both deletions were steps of this dialog, so Cancel brings the count from 14 back to 16.
  EXPECT_EQ(fAlignment.Rep().Count(), 16);
}

TEST_F(RepEditForm, TheWheelAndTheArrowKeysChangeNoAssignment)
{
  Open();
  Select(Rep("P2"));
  TTerritory* before = Rep("P2")->Territory();
  const int index = fForm.cbTerritory->currentIndex();
  // A plain combo box changes its item on arrow keys and on the wheel, which would reassign the
  // person by accident.
  for (int key : {Qt::Key_Down, Qt::Key_Up}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(fForm.cbTerritory, &press);
  }
  for (TColorComboBox* combo : {fForm.cbTerritory, fForm.cbDistrict, fForm.cbRegion}) {
    const int at = combo->currentIndex();
    // An angle of -120 is one notch of a common mouse wheel, turned towards the user.
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentIndex(), at);
  }
  EXPECT_EQ(fForm.cbTerritory->currentIndex(), index);
  EXPECT_EQ(Rep("P2")->Territory(), before);
  EXPECT_EQ(fCenter->Count(), 0);
}

TEST_F(RepEditForm, AssignmentListsAreNearestFirstOrByIDForTheDefaultHome)
{
  // The expected order below is worked out from the shapes, so they have to exist first.
  for (TTerritory* t : fAlignment.Territory().List())
    t->CreateShape();
  for (TSalesRep* person : fAlignment.Rep().List()) {
    const auto& items = fAlignment.Territory().List();
    const TGeoPoint home(person->Longitude(), person->Latitude());
    // The expected order is built separately as a list of indexes, which leaves items untouched
    // for the comparison.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](std::size_t i) {
      const TGeoShape* s = items[i]->Shape();
      // A territory without a shape gets -1, below any squared distance, so it sorts ahead of
      // those with one.
      if (!s || s->Count() == 0)
        return -1.0;
      const double dx = s->Center().Longitude() - home.Longitude();
      const double dy = s->Center().Latitude() - home.Latitude();
      // The squared distance gives the same order as the distance, so no root is needed.
      return dx * dx + dy * dy;
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // Equal keys keep their original order: shapeless items at indexes 1 and 4 both have -1, and
      // 1 comes first.
      return key(a) < key(b) || (key(a) == key(b) && a < b);
    });
    const auto sorted = SortForPerson(items, *person, true);
    ASSERT_EQ(sorted.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(sorted[i], items[order[i]]);
  }
  // By ordinal ID: "T10" before "T2".
  const auto byID = SortForPerson(fAlignment.Territory().List(), *Rep("P0"), false);
  EXPECT_TRUE(std::is_sorted(byID.begin(), byID.end(), [](auto* a, auto* b) { return a->ID() < b->ID(); }));
  EXPECT_EQ(byID[1]->ID(), "T1");
  // Numeric order would have put T2 at this place.
  EXPECT_EQ(byID[2]->ID(), "T10");
}

// By character code "adam" would come last, since "a" (97) lies after "Z" (90). Ignoring case puts
// it first.
TEST_F(RepEditForm, PeopleAreListedByNameCaseInsensitive)
{
  fAlignment.Rep().Add(std::make_unique<TSalesRep>("adam", nullptr));
  fAlignment.Rep().Add(std::make_unique<TSalesRep>("Zed", nullptr));
  Open();
  const auto listed = fForm.Listed();
  // The fixture's 16 people and the two added here.
  ASSERT_EQ(listed.size(), 18u);
  EXPECT_EQ(listed.front()->Name(), "adam");
  EXPECT_EQ(listed.back()->Name(), "Zed");
  EXPECT_EQ(fForm.lbPeople->item(0)->text(), "adam");
}

TEST_F(RepEditForm, AZipEnteredIsStoredAndAnUnknownOneRefused)
{
  fAlignment.Rep().Add(std::make_unique<TSalesRep>("Homeless", nullptr));
  Open();
  Select(Rep("Homeless"));
  Commit(fForm.teZipcode, "nowhere");
  EXPECT_FALSE(fForm.lbError2->isHidden());
  // The person has no home, so the refused text gives way to an empty field.
  EXPECT_TRUE(fForm.teZipcode->text().isEmpty());
  EXPECT_EQ(fCenter->Count(), 0);
  TZipcode* zip = fAlignment.Zipcode().Zipcode(5);
  // The blanks around the ID must be trimmed before the lookup, or this zip code would be unknown
  // too.
  Commit(fForm.teZipcode, " " + zip->ID() + " ");
  EXPECT_EQ(Rep("Homeless")->HostZip(), zip);
  EXPECT_EQ(fCenter->Count(), 1);
}

TEST_F(RepEditForm, NameIsIDClearsTheHistoryAndNoKeepsEverything)
{
  fAlignment.Rep().SetNameIsID(false);
  Open();
  Select(Rep("P3"));
  Commit(fForm.teJobTitle, "Lead");
  // The answer is queued first because the click asks its question at once.
  fPrompts.QueueAnswer(false);
  fForm.cbxNameIsID->click();
  // The click had already set the box, so a No has to clear it again.
  EXPECT_FALSE(fForm.cbxNameIsID->isChecked());
  EXPECT_EQ(fCenter->Count(), 1);
  fPrompts.QueueAnswer(true);
  fForm.cbxNameIsID->click();
  EXPECT_TRUE(fAlignment.Rep().NameIsID());
  EXPECT_EQ(fCenter->Count(), 0);
  EXPECT_FALSE(fForm.teUniqueID->isEnabled());
  fForm.btnOK->click();
}

}  // namespace

namespace {

TEST_F(RepEditForm, PromptWordsAreNeverStoredAndOnlyChangedTextsAre)
{
  Open();
  Select(Rep("P5"));
  EXPECT_EQ(fForm.teCity->placeholderText(), "City");
  EXPECT_EQ(fForm.teStreet1->placeholderText(), "Street");
  EXPECT_EQ(fForm.teState->placeholderText(), "State or Province");
  EXPECT_TRUE(fForm.teStreet2->placeholderText().isEmpty());
  EXPECT_TRUE(fForm.teCity->text().isEmpty());
  // Blanks trim to an empty text, which equals the stored city, so no step is made.
  Commit(fForm.teCity, "   ");
  Commit(fForm.teJobTitle, "");
  EXPECT_EQ(fCenter->Count(), 0);
  Commit(fForm.teEmail, " a@b.c ");
  EXPECT_EQ(Rep("P5")->Email(), "a@b.c");
  // The same address without blanks equals what was stored, so the count stays at 1.
  Commit(fForm.teEmail, "a@b.c");
  EXPECT_EQ(fCenter->Count(), 1);
  fForm.btnOK->click();
}

}  // namespace
