/*
 * Drives the property dialogs of territories, districts and regions and the quick-add dialogs
 * through their own widgets, and checks what reaches the alignment and the undo history. A
 * property form changes the model while it is open, inside a live action: OK leaves the edits as
 * one step, and Cancel takes them back. Tests therefore compare the alignment's JSON, or single
 * fields, before and after. Forms are prepared before they are used, which Open() does for the
 * property forms. The grid is checked through its cells, its paint hook and the pixels of the
 * shown widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "EditFormFixture.h"
#include "widgets/ColorSelector.h"
#include "widgets/DialogWidgets.h"
#include "views/ui/TableGridWidget.h"
#include "dialogs/PropertyForms.h"
#include "dialogs/QuickAddForms.h"
#include "model/ColorPalette.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"

namespace {

class PropertyForms : public TEditFormFixture {
protected:
  // Sets the size file before Prepare(), so form sizes go to a temporary folder. The callback
  // counts into the fixture, so the form must not outlive the test, which holds for the local
  // forms used here.
  template <class TForm, class T>
  void Open(TForm& form, T* object, const TGeoPoint& click = TGeoPoint())
  {
    form.SetFormSizeFile(fSizes.filePath("FormSize.ini"));
    form.Prepare(object, fAlignment, nullptr, *fCenter, [this] { ++fRefreshes; }, QPoint(100, 100), click);
    form.open();
  }
  static void ChooseRep(QComboBox* combo, TSalesRep* person)
  {
    // People are stored in the box as void pointers, so the search needs a value of exactly that
    // type.
    const int at = combo->findData(QVariant::fromValue<void*>(person));
    ASSERT_GE(at, 0);
    combo->setCurrentIndex(at);
    // Qt sends activated() for a user's choice and not for setCurrentIndex(), so it is emitted by
    // hand to reach the form's handler.
    Q_EMIT combo->activated(at);
  }
  QByteArray Json() const { return AlignmentJson(fAlignment); }

  QTemporaryDir fSizes;
  int fRefreshes = 0;
};

TEST_F(PropertyForms, TerritoryEditsThenOkLeaveOneStepThatRestoresAll)
{
  TTerritory* t = fAlignment.Territory().Territory(4);
  const QByteArray opening = Json();
  TTerritoryPropertiesForm form;
  Open(form, t);
  form.teName->setText("North");
  form.ocsColor->Choose(QColor(10, 20, 30));
  ChooseRep(form.cbRep, Rep("P9"));
  // The model already has the new name before OK is clicked.
  EXPECT_EQ(t->Name(), "North");
  EXPECT_EQ(t->Rep(), Rep("P9"));
  EXPECT_GT(fRefreshes, 0);
  form.btnOK->click();
  EXPECT_FALSE(fCenter->LiveAction());
  // Three edits in one form make one step, so a single Undo() must bring all of them back.
  ASSERT_EQ(fCenter->Count(), 1);
  fCenter->Undo();
  EXPECT_EQ(Split(Json()).fRest, Split(opening).fRest);
  EXPECT_EQ(Split(Json()).fPeople, Split(opening).fPeople);
}

TEST_F(PropertyForms, TerritoryEditsThenCancelLeaveTheModelAndOneRedoStep)
{
  TTerritory* t = fAlignment.Territory().Territory(4);
  const QByteArray opening = Json();
  TTerritoryPropertiesForm form;
  Open(form, t);
  form.teName->setText("North");
  form.ocsColor->Choose(QColor(10, 20, 30));
  ChooseRep(form.cbRep, Rep("P9"));
  form.btnCancel->click();
  EXPECT_FALSE(fCenter->LiveAction());
  EXPECT_EQ(Split(Json()).fRest, Split(opening).fRest);
  EXPECT_EQ(Split(Json()).fPeople, Split(opening).fPeople);
  // Cancel undoes the step but keeps it in the history: Count() is 1, nothing can be undone, and a
  // redo would apply the edits again.
  EXPECT_FALSE(fCenter->CanUndo());
  EXPECT_TRUE(fCenter->CanRedo());
  EXPECT_EQ(fCenter->Count(), 1);
}

// The three forms are left by OK, by Cancel and by closing the window. None of these may leave a
// step or an open action when nothing was changed.
TEST_F(PropertyForms, NoChangeAddsNothing)
{
  TTerritoryPropertiesForm territory;
  Open(territory, fAlignment.Territory().Territory(0));
  territory.btnOK->click();
  TDistrictPropertyForm district;
  Open(district, fAlignment.District().District(0));
  district.btnCancel->click();
  TRegionPropertyForm region;
  Open(region, fAlignment.Region().Region(0));
  region.close();
  EXPECT_EQ(fCenter->Count(), 0);
  EXPECT_FALSE(fCenter->LiveAction());
}

TEST_F(PropertyForms, DistrictAndRegionEditsUndoAsOneStep)
{
  const QByteArray opening = Json();
  {
    TDistrictPropertyForm form;
    Open(form, fAlignment.District().District(1));
    form.teName->setText("East");
    // click() acts like the user and sends clicked(), which setChecked() would not.
    form.cbxLocked->click();
    ChooseRep(form.cbRep, Rep("P10"));
    const int r0 = form.cbRegion->findText("R0");
    form.cbRegion->setCurrentIndex(r0);
    Q_EMIT form.cbRegion->activated(r0);
    EXPECT_EQ(fAlignment.District().District(1)->Region(), fAlignment.Region().Region(0));
    form.btnOK->click();
  }
  {
    TRegionPropertyForm form;
    Open(form, fAlignment.Region().Region(1));
    form.teName->setText("West");
    form.btnCancel->click();
  }
  EXPECT_EQ(fAlignment.Region().Region(1)->Name(), "R1");
  // The cancelled region step lies undone behind the district's step at index 0, so the Undo()
  // below takes back the district edits.
  ASSERT_EQ(fCenter->LastAction(), 0);
  fCenter->Undo();
  EXPECT_EQ(Split(Json()).fRest, Split(opening).fRest);
}

TEST_F(PropertyForms, ManagersOfferedHoldTheRoleNearestFirst)
{
  TDistrictPropertyForm form;
  TDistrict* d = fAlignment.District().District(0);
  Open(form, d);
  const auto& reps = form.SortedReps();
  ASSERT_EQ(reps.size(), 4u);
  for (std::size_t i = 0; i < reps.size(); ++i) {
    EXPECT_TRUE(reps[i]->IsDistrictManager());
    if (i > 0) {
      // The list is in ascending order of TagValue, and equal values are allowed.
      EXPECT_LE(reps[i - 1]->TagValue(), reps[i]->TagValue());
    }
  }
  // The four managers plus the entry at index 0 that stands for no person.
  EXPECT_EQ(form.cbRep->count(), 5);
  form.btnCancel->click();
}

TEST_F(PropertyForms, EmptyOrTakenIDsAreRefusedWithOkDisabled)
{
  struct TCase {
    QString fText;
    QString fError;
  };
  // Blank text, the ID of another district, and a free ID. The expected error text also decides
  // the case: empty means the ID is accepted.
  for (const TCase& c : {TCase{"  ", "Cannot Be Empty"}, TCase{"D2", "Already Exists"}, TCase{"D9", ""}}) {
    SCOPED_TRACE(c.fText.toStdString());
    TDistrictPropertyForm form;
    Open(form, fAlignment.District().District(0));
    form.teID->setText(c.fText);
    EXPECT_EQ(form.teID->Validate(), c.fError.isEmpty());
    EXPECT_EQ(form.teID->ErrorText(), c.fError);
    EXPECT_EQ(form.btnOK->isEnabled(), c.fError.isEmpty());
    // An accepted ID is applied at once, while a refused one leaves "D0" in the model and "D2" or
    // blanks just in the box.
    EXPECT_EQ(fAlignment.District().District(0)->ID(), c.fError.isEmpty() ? c.fText : QString("D0"));
    form.btnCancel->click();
    // Also holds after "D9" had been applied, since Cancel takes the change back.
    EXPECT_EQ(fAlignment.District().District(0)->ID(), "D0");
  }
}

TEST_F(PropertyForms, SetClickedTakesThePartUnderTheClickOutsideTheHistory)
{
  // The territory with the most shape parts (islands).
  TTerritory* islands = nullptr;
  for (TTerritory* t : fAlignment.Territory().List()) {
    // The shape has to be created before its parts can be counted. With equal counts the first
    // territory is kept.
    t->CreateShape();
    if (t->Shape() && (!islands || t->Shape()->Count() > islands->Shape()->Count()))
      islands = t;
  }
  ASSERT_NE(islands, nullptr);
  ASSERT_GE(islands->Shape()->Count(), 4);
  const TGeoPart& fourth = islands->Shape()->Part(3);
  // A point inside the fourth part and no earlier one.
  TGeoPoint inside = fourth.Center();
  // The centre of an irregular part can lie outside it or within another part, so both conditions
  // are asserted before the point is used.
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(islands->Shape()->Part(i).IsPointInPart(inside));
  ASSERT_TRUE(fourth.IsPointInPart(inside));
  {
    TTerritoryPropertiesForm form;
    Open(form, islands, inside);
    form.cxButton1->click();
    // The box counts parts from 1 and the model from 0, so the fourth part shows as 4 and is
    // stored as 3.
    EXPECT_EQ(form.seLabelInPart->value(), 4);
    EXPECT_EQ(islands->LabelInPart(), 3);
    form.btnCancel->click();
  }
  // Cancel doesn't take this change back, and no step was added for it.
  EXPECT_EQ(islands->LabelInPart(), 3);
  EXPECT_EQ(fCenter->Count(), 0);
  {
    TTerritoryPropertiesForm form;
    // This point hits no part of the territory, so the click leaves the label where the first form
    // put it.
    Open(form, islands, TGeoPoint(0, 0));
    form.cxButton1->click();
    EXPECT_EQ(form.seLabelInPart->value(), 4);
    EXPECT_EQ(islands->LabelInPart(), 3);
    form.btnOK->click();
  }
}

TEST_F(PropertyForms, APersonAddedWithoutTheRoleIsAddedNotAssigned)
{
  TTerritory* t = fAlignment.Territory().Territory(11);
  TTerritoryPropertiesForm form;
  Open(form, t);
  auto manager = std::make_unique<TSalesRep>("New DM", nullptr);
  // With this role alone the person can't hold a territory, so AddRep() adds him to the list and
  // leaves the box at index 0.
  manager->SetRoles(TRepRoles{rrFirstLineManager});
  form.AddRep(std::move(manager));
  EXPECT_NE(Rep("New DM"), nullptr);
  EXPECT_EQ(t->Rep(), nullptr);
  EXPECT_EQ(form.cbRep->currentIndex(), 0);
  // No roles are set here: those given by the constructor are enough for the person to be assigned
  // as well.
  form.AddRep(std::make_unique<TSalesRep>("New Rep", nullptr));
  EXPECT_EQ(t->Rep(), Rep("New Rep"));
  EXPECT_EQ(form.cbRep->currentText(), "New Rep");
  // Both people were added inside the form's action, so Cancel removes them again.
  form.btnCancel->click();
  EXPECT_EQ(Rep("New Rep"), nullptr);
  EXPECT_EQ(Rep("New DM"), nullptr);
}

TEST_F(PropertyForms, TheGridWithoutNumericDataHoldsTitleAccountsAndSegments)
{
  ASSERT_EQ(fAlignment.DataDefinition().NumericCount(), 0);
  const TSegmentList& segments = fAlignment.Account().Segment();
  TTerritoryPropertiesForm form;
  TTerritory* t = fAlignment.Territory().Territory(2);
  Open(form, t);
  TTableGrid& grid = form.Grid();
  // One title row and one accounts row, then a row for every segment.
  ASSERT_EQ(grid.RowCount(), 2 + segments.Count());
  EXPECT_EQ(grid.Cell(0, 0), "Territory Data");
  ASSERT_TRUE(grid.SpanAt(0, 0));
  EXPECT_EQ(grid.SpanAt(0, 0)->fColSpan, 4);
  EXPECT_EQ(grid.Cell(0, 1), fAlignment.Account().AccountPlural());
  EXPECT_EQ(grid.Cell(2, 2), "No Segment");
  // The cells show thousands separators, which toInt() doesn't accept by default: "1,234" has to
  // become "1234".
  for (int s = 0; s < segments.Count(); ++s)
    EXPECT_EQ(grid.Cell(3, 2 + s).remove(',').toInt(), t->GetSegmentCount(s));
  // Text that isn't a number also converts to 0, so at least one real count must be above zero for
  // the loop to prove anything.
  EXPECT_GT(t->GetSegmentCount(0), 0);
  EXPECT_EQ(grid.ColWidth(0), 0);
  EXPECT_EQ(grid.ColWidth(1), 30);
  form.grab();  // paints the symbols and lines
  form.btnCancel->click();
}

TEST(CustomColorSet, CyclesThePaletteWithBlackAndWhiteInSlotsFourteenAndFifteen)
{
  const std::vector<TColor> colors = CustomColorSet({1, 2, 3});
  ASSERT_EQ(colors.size(), 16u);
  // The palette entry is the slot index modulo 3: slots 0, 3, 12 and 15 give entry 0. Slots 13 and
  // 14 are overwritten but still counted, otherwise slot 15 would hold 2.
  EXPECT_EQ(colors[0], 1u);
  EXPECT_EQ(colors[3], 1u);
  EXPECT_EQ(colors[12], 1u);
  EXPECT_EQ(colors[13], clBlack);
  EXPECT_EQ(colors[14], clWhite);
  EXPECT_EQ(colors[15], 1u);
}

class QuickAdd : public TEditFormFixture {};

TEST_F(QuickAdd, PersonValidationAndTheNameIsIDCopy)
{
  fAlignment.Rep().SetNameIsID(true);
  TQuickAddRepForm form;
  form.Prepare(fAlignment, TRepRoles{});
  EXPECT_FALSE(form.teRepID->isEnabled());
  form.teRepName->setText(" Ann ");
  // While the name is the ID, the ID box is locked and follows the name without its outer blanks.
  EXPECT_EQ(form.teRepID->text(), "Ann");
  EXPECT_FALSE(form.btnAdd->isEnabled());
  form.teZipcode->setText("no such");
  // The form is never shown, so isVisible() would be false either way. isHidden() tells whether
  // the label itself was hidden.
  EXPECT_FALSE(form.lbZipOK->isHidden());
  form.teZipcode->setText(fAlignment.Zipcode().Zipcode(3)->ID());
  EXPECT_TRUE(form.lbZipOK->isHidden());
  EXPECT_FALSE(form.btnAdd->isEnabled());  // no role yet
  form.cbxDistrictManager->click();
  EXPECT_TRUE(form.btnAdd->isEnabled());
  // The name serves as the ID here, so typing the ID of an existing person is a duplicate.
  form.teRepName->setText("P4");
  EXPECT_FALSE(form.btnAdd->isEnabled());
  EXPECT_EQ(form.lbError->text(), "Person already exists!");
  form.teRepName->setText("Ann");
  form.btnAdd->click();
  // Hands the person over to the caller. The form doesn't add anyone to the alignment itself, as
  // the last check shows.
  std::unique_ptr<TSalesRep> person = form.TakePerson();
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->ID(), "Ann");
  EXPECT_EQ(person->HostZip(), fAlignment.Zipcode().Zipcode(3));
  EXPECT_EQ(person->Roles(), TRepRoles({rrFirstLineManager}));
  EXPECT_EQ(fAlignment.Rep().GetSalesRep("Ann"), nullptr);
}

TEST_F(QuickAdd, DistrictPresetAddInsideTheOpenActionAndCancel)
{
  {
    TQuickAddDistrictForm form;
    form.Prepare(*fCenter);
    EXPECT_EQ(form.teID->text(), "District 1");
    EXPECT_TRUE(form.btnAdd->isEnabled());
    form.teID->clear();
    EXPECT_FALSE(form.btnAdd->isEnabled());
    form.teID->setText("D1");
    EXPECT_FALSE(form.btnAdd->isEnabled());
    form.btnCancel->click();
    EXPECT_EQ(form.District(), nullptr);
    EXPECT_EQ(fCenter->Count(), 0);
  }
  // With an action already open, the region joins it: Count() stays 0 after the add, and
  // EndAction(true) takes the region back. The pointer from Region() must not be used after that.
  ASSERT_TRUE(fCenter->BeginAction());
  TQuickAddRegionForm form;
  form.Prepare(*fCenter);
  form.teName->setText("South");
  form.btnAdd->click();
  ASSERT_NE(form.Region(), nullptr);
  EXPECT_EQ(form.Region()->ID(), "Region 1");
  EXPECT_EQ(form.Region()->Name(), "South");
  EXPECT_EQ(fCenter->Count(), 0);
  fCenter->EndAction(true);
  EXPECT_EQ(fAlignment.Region().GetRegion("Region 1"), nullptr);
}

TEST_F(QuickAdd, QueryCancelStillReportsBothBoxes)
{
  TQueryAccountsRepsForm form;
  form.cbxRep->setChecked(false);
  // Both start as the opposite of the expected result, so the test fails if Execute() leaves
  // either one unwritten on Cancel.
  bool accounts = false, reps = true;
  // Execute() blocks in its own event loop. The timer fires inside that loop and clicks Cancel, so
  // it has to be set up first.
  QTimer::singleShot(0, &form, [&form] { form.btnCancel->click(); });
  EXPECT_FALSE(form.Execute(accounts, reps));
  EXPECT_TRUE(accounts);
  EXPECT_FALSE(reps);
}

}  // namespace

namespace {

TEST_F(PropertyForms, AutomaticIsThePaletteColourAtTheIndexAndTheLabelSwatchOffersThePalette)
{
  TTerritory* t = fAlignment.Territory().Territory(5);
  const TColorPalette* palette =
      fAlignment.Territory().ColorPalettes().Palette(fAlignment.Territory().ColorPaletteName());
  ASSERT_TRUE(palette);
  TTerritoryPropertiesForm form;
  Open(form, t);
  // Territory 5 takes palette entry 5 as its automatic colour.
  const TColor automatic = palette->Color(5);
  EXPECT_EQ(QColorToColor(form.ocsColor->AutomaticColor()), ColorToRGB24(automatic));
  const std::vector<TColor>& custom = form.ceTextColor->CustomColors();
  ASSERT_EQ(custom.size(), 16u);
  EXPECT_EQ(custom[0], palette->Color(0));
  EXPECT_EQ(custom[13], clBlack);
  EXPECT_EQ(custom[14], clWhite);
  // Another colour is chosen first, so going back to automatic has to change something. Both
  // choices still end up as one step.
  form.ocsColor->Choose(QColor(1, 2, 3));
  form.ocsColor->ChooseAutomatic();
  EXPECT_EQ(ColorToRGB24(t->Color()), ColorToRGB24(automatic));
  form.btnOK->click();
  EXPECT_EQ(fCenter->Count(), 1);
}

}  // namespace

TEST_F(PropertyForms, TheSharedGridPaintsBodyRowsLinesAndSegmentSymbols)
{
  TSegmentList& segments = fAlignment.Account().Segment();
  // The test needs two segment rows, one for each look, so a second segment is added if the
  // alignment has fewer.
  if (segments.Count() < 2)
  {
    segments.Add(std::make_unique<TSegment>(QStringLiteral("Gold")));
    fAlignment.Territory().AddSegment();
  }
  ASSERT_GE(segments.Count(), 2);
  // Red is the lowest byte of a TColor, so this value must appear as Qt::red in the pixels below.
  const TColor red = 0x0000FF;
  const std::pair<TSegmentShape, bool> looks[] = {{ssRectangle, true}, {ssRectangle, false}};
  for (int s = 0; s < 2; ++s) {
    TSegment* segment = segments.GetSegment(s);
    segment->SetShape(looks[s].first);
    segment->SetFillColor(red);
    segment->SetPenColor(red);
    segment->SetTransparent(looks[s].second);
  }
  TDistrictPropertyForm form;
  Open(form, fAlignment.District().District(0));
  form.resize(360, 520);
  // The resize has to be processed before the column widths and pixels are read.
  QApplication::processEvents();
  TTableGrid& grid = form.Grid();
  EXPECT_EQ(grid.FixedRows(), 1);
  // The accounts row is merged and drawn like the title; segment rows are
  // body rows.
  const QModelIndex accounts = grid.index(1, 0);
  EXPECT_TRUE(accounts.data(TTableGrid::FixedLookRole).toBool());
  EXPECT_TRUE(accounts.data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(accounts.data(TTableGrid::BorderRole).isValid());
  const QColor pastel = ColorToQColor(15269096);  // the default pastel, without preferences
  for (int row : {2, 3})
    for (int c = 1; c < 4; ++c) {
      SCOPED_TRACE(QString("row %1 column %2").arg(row).arg(c).toStdString());
      const QModelIndex i = grid.index(row, c);
      // Rows alternate by grid row number: row 2 is white and row 3 has the pastel fill.
      EXPECT_EQ(i.data(Qt::BackgroundRole).value<QColor>(), row % 2 ? pastel : QColor(Qt::white));
      EXPECT_FALSE(i.data(Qt::FontRole).value<QFont>().bold());
      EXPECT_EQ(i.data(Qt::TextAlignmentRole).toInt(),
                int((c == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
      EXPECT_EQ(i.data(TTableGrid::BorderRole).toList(), (QVariantList{true, QColor(128, 128, 128), 1}));
      EXPECT_FALSE(grid.flags(i) & Qt::ItemIsSelectable);
    }
  // The paint hook draws a filled symbol in the cell's left square and only
  // the outline of a transparent one.
  for (int s = 0; s < 2; ++s) {
    QImage cell(30, 20, QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter painter(&cell);
      grid.CustomCellDraw(1, 2 + s, painter, cell.rect());
    }
    // In a cell 30 wide and 20 high the symbol fills the left 20 by 20 square. (10, 10) is its
    // centre, (2, 10) lies on its left outline, and (25, 10) is to the right of it.
    EXPECT_EQ(QColor(cell.pixel(10, 10)), looks[s].second ? QColor(Qt::white) : QColor(Qt::red)) << s;
    EXPECT_EQ(QColor(cell.pixel(2, 10)), QColor(Qt::red)) << s;
    EXPECT_EQ(QColor(cell.pixel(25, 10)), QColor(Qt::white)) << s;
  }
  // Through the widget: the symbol, the row fill and the stretching column.
  TGridTableView* body = form.asgGrid->BodyView();
  const QImage shown = body->viewport()->grab().toImage();
  const QRect symbol = body->visualRect(body->model()->index(2, 1));  // grid row 3, the second segment
  // Half the row height from the left edge is the centre of the symbol square, red because the
  // second segment is filled. The pixel near the right edge shows the row fill.
  EXPECT_EQ(QColor(shown.pixel(symbol.left() + symbol.height() / 2, symbol.center().y())), QColor(Qt::red));
  EXPECT_EQ(QColor(shown.pixel(symbol.right() - 1, symbol.top() + 2)), pastel);
  // Column 2 takes what columns 1 (30 wide) and 3 leave of the viewport. Column 0 has no width.
  EXPECT_EQ(body->columnWidth(2), body->viewport()->width() - 30 - grid.ColWidth(3));
  EXPECT_GT(grid.ColWidth(3), QFontMetrics(grid.GridFont()).horizontalAdvance(grid.Cell(3, 2)) + 5);
  form.btnCancel->click();
}
