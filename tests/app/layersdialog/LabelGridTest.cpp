/*
 * Checks the grid in which the label lines of territories, districts, regions and accounts are
 * edited. The tables of type texts are tested on their own; the fixture tests fill a label layer,
 * open the dialog, act on the grid and read the layer back. Grid row 0 is the header, so grid row
 * r shows line r - 1 of the layer, with the color swatch in column 0, the type in 1, the item in 2
 * and the caption in 3. Qt's own calls on the grid count rows without the header. Lines and data
 * fields are set up before Open(), because the grid and its lists are built from them.
 */
#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include "LayersFixture.h"
#include "app/layersdialog/LabelGrid.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "widgets/ColorSelector.h"
#include "support/Preferences.h"

namespace {

// These short words differ from the ones the fixture tests see, such as "Territory" and
// "District", so a text that is hard-coded instead of built from the words shows up.
const TLabelWords kWords{"Terr", "Terrs", "Dist", "Dists", "Reg", "Acct", "Accts"};

// A type has two texts: fFilled is what a freshly built grid shows in the cell, fEntry is what the
// drop-down offers. They differ for some types, for example "Number of Terrs" against "Terr
// Count".
struct TTypeCase {
  TLabelGridKind fKind;
  int fType;
  const char* fFilled;
  const char* fEntry;
};

TEST(LabelGridTypes, FilledTextsAndListEntries)
{
  const TTypeCase cases[] = {
      {lgTerritory, etID, "Terr ID", "Terr ID"},
      {lgTerritory, etRepName, "Rep Name", "Rep Name"},
      {lgTerritory, etDistrict, "Dist", "Terr Dist"},
      {lgTerritory, etAccounts, "Terr Accts", "Terr Accts"},
      {lgTerritory, etData, "Terr Data", "Terr Data"},
      {lgDistrict, detName, "Dist Name", "Dist Name"},
      {lgDistrict, detManagerID, "Manager ID", "Manager's ID"},
      {lgDistrict, detManagerName, "Manager Name", "Manager's Name"},
      {lgDistrict, detTerritoryCount, "Number of Terrs", "Terr Count"},
      {lgDistrict, detAccounts, "Dist Accts", "Dist Accts"},
      {lgRegion, retManagerID, "Manager ID", "Manager's ID"},
      {lgRegion, retDistrictCount, "Number of Dists", "Dist Count"},
      {lgRegion, retTerritoryCount, "Number of Terrs", "Terr Count"},
      {lgRegion, retArea, "Area of Reg", "Area"},
      {lgRegion, retCompactness, "Compactness of Reg", "Compactness"},
      {lgRegion, retData, "Reg Data", "Reg Data"},
      {lgAccount, altID, "Acct ID", "Acct ID"},
      {lgAccount, altNumericData, "Acct Numeric Data", "Acct Numeric Data"},
      {lgAccount, altTextData, "Acct Text Data", "Acct Text Data"},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.fFilled);
    EXPECT_EQ(LabelTypeText(c.fKind, c.fType, kWords), c.fFilled);
    // With all three flags set no optional entry is left out, and only then can the type value
    // serve as the position in the list.
    const TLabelTypeList list = LabelTypeList(c.fKind, kWords, true, true, true);
    // Stops before the list is indexed past its end.
    ASSERT_GT(list.fEntries.size(), c.fType);
    EXPECT_EQ(list.fEntries[c.fType], c.fEntry);  // at the position of its value
    EXPECT_EQ(list.fTypes[std::size_t(c.fType)], c.fType);
  }
}

TEST(LabelGridTypes, OptionalEntries)
{
  EXPECT_EQ(LabelTypeList(lgTerritory, kWords, false, false, false).fEntries.size(), 6);
  EXPECT_EQ(LabelTypeList(lgDistrict, kWords, true, false, false).fEntries.size(), 7);
  EXPECT_EQ(LabelTypeList(lgRegion, kWords, false, true, true).fEntries.size(), 9);
  // Text fields but no account numeric fields: the text entry at position 2.
  const TLabelTypeList accounts = LabelTypeList(lgAccount, kWords, true, false, true);
  EXPECT_EQ(accounts.fEntries, QStringList({"Acct ID", "Acct Name", "Acct Text Data"}));
  // The text type moves up to position 2, where the numeric type would otherwise be. A position
  // therefore has to be translated through fTypes and must not be used as the type itself.
  EXPECT_EQ(accounts.fTypes, std::vector<int>({altID, altName, altTextData}));
  EXPECT_EQ(LabelTypeList(lgAccount, kWords, true, true, false).fTypes,
            std::vector<int>({altID, altName, altNumericData}));
}

class TLabelGridTest : public TLayersFormTest {
protected:
  // Numeric fields by scope and account text fields, before the dialog opens.
  void AddNumeric(const QString& name, TDataElementScope scope)
  {
    // The definition takes ownership; the returned pointer is used only to finish the new element.
    TDataDefinitionElement* e = Definition().AddNumeric(std::make_unique<TDataDefinitionElement>(), false);
    e->SetName(name);
    e->SetDataScope(scope);
  }
  void AddText(const QString& name)
  {
    Definition().AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), false)->SetName(name);
  }
  TDataDefinition& Definition() { return Project().Alignment().DataDefinition(); }
  TTerritoryLabelLayer& TerritoryLabels() { return *View().TerritoryLabelLayer(); }
  TLabelGrid& Grid(TLabelGridKind kind) { return *fDialog->LabelGrid(kind); }
  // The account grid of segment 1 ("Gold").
  TLabelGrid& AccountGrid()
  {
    // There is one account grid for all segments, so the segment has to be selected before the
    // grid is used.
    Select(Child(fDialog->SegementListNode(), 1));
    return Grid(lgAccount);
  }
  TSegmentLabelLayer& GoldLabels() { return *View().SegmentLabelLayer()->LayerAt(1); }
  // Replaces the territory lines by one line per type.
  void TerritoryLines(std::initializer_list<std::pair<TTerritoryLabelElementType, int>> lines)
  {
    // The layer's own lines go first, so that row numbers in the tests are known. The indexes are
    // stored as given, even where a type has no items.
    TerritoryLabels().Clear();
    for (const auto& [type, index] : lines)
      TerritoryLabels().Add(type)->SetIndex(index);
  }
};

TEST_F(TLabelGridTest, ItemCellsAndListsByType)
{
  // The order of adding gives the definition index: Sales is 0 and Calls is 1.
  AddNumeric("Sales", desBoth);
  AddNumeric("Calls", desBoth);
  TerritoryLines({{etAccounts, -1}, {etAccounts, 0}, {etAccounts, 1}, {etData, 1}, {etName, 0}});
  Open();
  TLabelGrid& grid = Grid(lgTerritory);
  // Five lines and the header.
  ASSERT_EQ(grid.GridRowCount(), 6);
  // For the accounts types -1 means all accounts, 0 means no segment and 1 is the first real
  // segment. The same index 1 on a data line means the second field, "Calls".
  EXPECT_EQ(grid.CellText(1, 2), "All Accounts");
  EXPECT_EQ(grid.CellText(2, 2), "No Segment");
  EXPECT_EQ(grid.CellText(3, 2), Project().Alignment().Account().Segment()[1]->Name());
  EXPECT_EQ(grid.CellText(4, 2), "Calls");
  EXPECT_EQ(grid.CellText(5, 2), "");
  EXPECT_EQ(grid.EditorItems(1, 2), QStringList({"All Accounts", "No Segment", "Gold", "Silver"}));
  EXPECT_EQ(grid.EditorSelection(3, 2), 2);
  EXPECT_EQ(grid.EditorItems(4, 2), QStringList({"Sales", "Calls"}));
  EXPECT_EQ(grid.EditorSelection(4, 2), 1);
  // Position p means Index p - 1 for the accounts types, p for the data types.
  grid.ComboChange(1, 2, 3);
  // Position 3 is "Silver", stored as 3 - 1 = 2.
  EXPECT_EQ(TerritoryLabels().Items(0)->Index(), 2);
  EXPECT_EQ(grid.CellText(1, 2), "Silver");
  grid.ComboChange(4, 2, 0);
  EXPECT_EQ(TerritoryLabels().Items(3)->Index(), 0);
  EXPECT_EQ(grid.CellText(4, 2), "Sales");
}

TEST_F(TLabelGridTest, EditableCells)
{
  TerritoryLines({{etAccounts, -1}, {etName, 0}});
  Open();
  const TLabelGrid& grid = Grid(lgTerritory);
  // The refused cells are the header, the swatch column, the item cell of a name line, which has
  // no items, and row 3 past the last line.
  struct TCase {
    int r, c;
    bool editable;
  } cases[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 3, true},
               {2, 1, true},  {2, 2, false}, {2, 3, true}, {3, 1, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(grid.CanEditCell(c.r, c.c), c.editable) << c.r << "," << c.c;
  // The swatch column cannot be selected.
  EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsSelectable);
  // item() counts without the header, so its row 0 is grid row 1.
  EXPECT_TRUE(grid.item(0, 1)->flags() & Qt::ItemIsSelectable);
}

TEST_F(TLabelGridTest, PickingATypeSetsItsItem)
{
  AddNumeric("Sales", desBoth);
  // The indexes 3 and 5 are unusual on purpose: they show whether a change of type resets the
  // index or leaves it alone.
  TerritoryLines({{etID, 0}, {etAccounts, 3}, {etName, 5}});
  View().DistrictLabelLayer()->Clear();
  View().DistrictLabelLayer()->Add(detID);
  Open();
  TLabelGrid& grid = Grid(lgTerritory);
  grid.ComboChange(1, 1, etAccounts);
  EXPECT_EQ(TerritoryLabels().Items(0)->LabelType(), etAccounts);
  // A change to an accounts type starts at -1, all accounts. A change to a data type further down
  // starts at 0, the first field.
  EXPECT_EQ(TerritoryLabels().Items(0)->Index(), -1);
  EXPECT_EQ(grid.CellText(1, 2), "All Accounts");
  // The type the line has already: nothing changes.
  grid.ComboChange(2, 1, etAccounts);
  // Picking the current type again must not reset the item, so the 3 stays.
  EXPECT_EQ(TerritoryLabels().Items(1)->Index(), 3);
  grid.ComboChange(2, 1, etData);
  EXPECT_EQ(TerritoryLabels().Items(1)->Index(), 0);
  EXPECT_EQ(grid.CellText(2, 2), "Sales");
  // A type without items clears the cell and keeps Index.
  grid.ComboChange(2, 1, etRepID);
  EXPECT_EQ(grid.CellText(2, 2), "");
  EXPECT_EQ(TerritoryLabels().Items(1)->Index(), 0);
  grid.ComboChange(3, 1, etDistrict);
  EXPECT_EQ(grid.CellText(3, 1), "Territory District");
  // The district type has no items either, so the 5 stored for the name line is still there.
  EXPECT_EQ(TerritoryLabels().Items(2)->Index(), 5);

  // The picked entry shows until the grid is rebuilt.
  TLabelGrid& districts = Grid(lgDistrict);
  // The cell takes the text of the picked entry, and Build() replaces it with the filled text.
  // Both grids are checked, since the texts differ in each.
  districts.ComboChange(1, 1, detManagerID);
  EXPECT_EQ(districts.CellText(1, 1), "Manager's ID");
  districts.Build();
  EXPECT_EQ(districts.CellText(1, 1), "Manager ID");
  grid.Build();
  EXPECT_EQ(grid.CellText(3, 1), "District");
}

TEST_F(TLabelGridTest, AccountGridWithTextButNoAccountNumericFields)
{
  // A field for zip codes only does not apply to accounts, so the list gets no entry for numeric
  // data and the text entry moves to position 2.
  AddNumeric("Households", desZipcode);
  AddText("Note");
  AddText("Tier");
  GoldLabels().ClearElements();
  GoldLabels().Add(std::make_unique<TSegmentLabelElement>(altName, &Definition()));
  Open();
  TLabelGrid& grid = AccountGrid();
  ASSERT_EQ(grid.GridRowCount(), 2);
  EXPECT_EQ(grid.EditorItems(1, 1), QStringList({"Account ID", "Account Name", "Account Text Data"}));
  // Position 2 has to be translated to the text type here; taken as a type value it would give
  // numeric data.
  grid.ComboChange(1, 1, 2);
  EXPECT_EQ(GoldLabels().Element(0)->LabelType(), altTextData);
  EXPECT_EQ(GoldLabels().Element(0)->Index(), 0);
  EXPECT_EQ(grid.CellText(1, 2), "Note");
  // A text line shows at the last position; an index past the list is held.
  EXPECT_EQ(grid.EditorSelection(1, 1), 2);
  // The index is changed behind the grid's back. With two text fields the editor shows 7 as
  // position 1, the last one, and the pick below then stores that 1.
  GoldLabels().Element(0)->SetIndex(7);
  EXPECT_EQ(grid.EditorSelection(1, 2), 1);
  grid.ComboChange(1, 2, 1);
  EXPECT_EQ(GoldLabels().Element(0)->Index(), 1);
}

TEST_F(TLabelGridTest, AccountNumericItemsAreTheFieldsThatApplyToAccounts)
{
  // Definition indexes are Households 0, Calls 1 and Visits 2. The item list leaves out
  // Households, so its positions 0 and 1 stand for the indexes 1 and 2.
  AddNumeric("Households", desZipcode);
  AddNumeric("Calls", desAccount);
  AddNumeric("Visits", desBoth);
  GoldLabels().ClearElements();
  GoldLabels().Add(std::make_unique<TSegmentLabelElement>(altID, &Definition()));
  Open();
  TLabelGrid& grid = AccountGrid();
  grid.ComboChange(1, 1, altNumericData);
  EXPECT_EQ(GoldLabels().Element(0)->Index(), 1);  // the definition index of "Calls"
  EXPECT_EQ(grid.CellText(1, 2), "Calls");
  EXPECT_EQ(grid.EditorItems(1, 2), QStringList({"Calls", "Visits"}));
  grid.ComboChange(1, 2, 1);
  // Position 1 in the list is "Visits", stored as definition index 2.
  EXPECT_EQ(GoldLabels().Element(0)->Index(), 2);
  EXPECT_EQ(grid.EditorSelection(1, 2), 1);
  GoldLabels().Element(0)->SetIndex(0);  // a zip-code field: no item
  // An index that is not among the offered fields selects nothing. It is not moved to a neighbor,
  // unlike a text index past the end.
  EXPECT_EQ(grid.EditorSelection(1, 2), -1);
}

TEST_F(TLabelGridTest, LineCommandsAndTheirRules)
{
  TerritoryLines({{etName, 0}});
  Open();
  TLabelGrid& grid = Grid(lgTerritory);
  auto* visible = fDialog->findChild<QCheckBox*>("cbxTerritoryLabelVisible");
  auto* add = fDialog->findChild<QAction*>("actAddLabel");
  auto* remove = fDialog->findChild<QAction*>("atDeleteLabel");
  auto* up = fDialog->findChild<QAction*>("actUpLabel");
  auto* down = fDialog->findChild<QAction*>("actDownLabel");
  // The actions are used through these pointers from here on, so a missing one ends the test.
  ASSERT_TRUE(visible && add && remove && up && down);
  // The button works through its default action, so triggering the action covers the button too.
  ASSERT_EQ(fDialog->findChild<QToolButton*>("btnDeleteLabel")->defaultAction(), remove);
  // The box has to be checked first, because an unchecked box disables the commands whatever row
  // is current.
  visible->setChecked(true);
  grid.SetCurrentGridRow(1);
  EXPECT_TRUE(add->isEnabled());
  EXPECT_FALSE(remove->isEnabled());  // the last line stays
  EXPECT_FALSE(up->isEnabled());
  EXPECT_FALSE(down->isEnabled());

  add->trigger();
  ASSERT_EQ(TerritoryLabels().Count(), 2);
  // No numeric data: an accounts line for all accounts.
  EXPECT_EQ(TerritoryLabels().Items(1)->LabelType(), etAccounts);
  EXPECT_EQ(grid.CellText(2, 2), "All Accounts");
  // A new line starts with the layer's font color.
  EXPECT_EQ(TerritoryLabels().Items(1)->Color(), TerritoryLabels().FontColor());
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_TRUE(down->isEnabled());
  down->trigger();
  // The current row follows the moved line, so Up and Down act on the same line again. At the
  // bottom only Up remains.
  EXPECT_EQ(grid.CurrentGridRow(), 2);
  EXPECT_EQ(TerritoryLabels().Items(1)->LabelType(), etName);
  EXPECT_EQ(grid.CellText(2, 1), "Territory Name");
  EXPECT_FALSE(down->isEnabled());
  EXPECT_TRUE(up->isEnabled());
  up->trigger();
  EXPECT_EQ(grid.CurrentGridRow(), 1);
  EXPECT_EQ(TerritoryLabels().Items(0)->LabelType(), etName);
  // This removes the name line in row 1. The accounts line is left as the only one, and Remove is
  // locked again.
  remove->trigger();
  EXPECT_EQ(TerritoryLabels().Count(), 1);
  EXPECT_EQ(TerritoryLabels().Items(0)->LabelType(), etAccounts);
  EXPECT_EQ(grid.GridRowCount(), 2);
  EXPECT_FALSE(remove->isEnabled());

  // An unchecked Visible box disables all four and the lines stay.
  visible->setChecked(false);
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(grid.isEnabled());
  EXPECT_FALSE(TerritoryLabels().Visible());
  EXPECT_EQ(TerritoryLabels().Count(), 1);
}

TEST_F(TLabelGridTest, AnAccountLineTurnsTheAccountLabelsOn)
{
  View().SetShowAccountLabels(false);
  // The layer of the segment is visible while the view's account labels are off, so the command is
  // available and only the view's flag has to change.
  GoldLabels().SetVisible(true);
  Open();
  TLabelGrid& grid = AccountGrid();
  // The number of lines the layer starts with is not assumed. The new line is found at index
  // before, and the grid has before + 2 rows with the header.
  const int before = GoldLabels().Count();
  fDialog->findChild<QAction*>("actAddSegmentLabel")->trigger();
  ASSERT_EQ(GoldLabels().Count(), before + 1);
  EXPECT_EQ(GoldLabels().Element(before)->LabelType(), altName);
  EXPECT_EQ(grid.GridRowCount(), before + 2);
  EXPECT_TRUE(View().ShowAccountLabels());
}

TEST_F(TLabelGridTest, CaptionsAndColours)
{
  TerritoryLines({{etName, 0}});
  TerritoryLabels().Items(0)->SetColor(0x00FF00);
  Open();
  TLabelGrid& grid = Grid(lgTerritory);
  // The caption is stored as typed: leading spaces, angle brackets and the ampersand are all kept.
  grid.CellValidate(1, 3, "  <b>&");
  EXPECT_EQ(TerritoryLabels().Items(0)->Caption(), "  <b>&");
  grid.CellValidate(1, 3, "");
  EXPECT_EQ(TerritoryLabels().Items(0)->Caption(), "");
  // An empty answer means the color dialog was cancelled. The color stays, but the request is
  // still recorded, hence two records below.
  fPrompts.QueueColor(std::nullopt);
  grid.ClickCell(1, 0);
  EXPECT_EQ(TerritoryLabels().Items(0)->Color(), 0x00FF00u);
  fPrompts.QueueColor(TColor(0x123456));
  grid.ClickCell(1, 0);
  EXPECT_EQ(TerritoryLabels().Items(0)->Color(), 0x123456u);
  ASSERT_EQ(fPrompts.fColorRecords.size(), 2u);
  // The dialog opens on the line's present color, which the cancelled request left unchanged.
  EXPECT_EQ(fPrompts.fColorRecords[1].fColor, 0x00FF00u);
  EXPECT_TRUE(fPrompts.fColorRecords[1].fCustomColors.empty());
  // Another column asks nothing.
  grid.ClickCell(1, 1);
  EXPECT_EQ(fPrompts.fColorRecords.size(), 2u);
}

TEST_F(TLabelGridTest, BandsAndSwatchesLightenedWhileDisabled)
{
  const TColor pastel = Preferences().GridPastleColor();
  // If the band color were white, odd and even rows could not be told apart.
  ASSERT_NE(pastel, clWhite);
  TerritoryLines({{etName, 0}, {etID, 0}});
  // TColor keeps red in the lowest byte, so 0x0000CC is the red that is compared as QColor(0xCC,
  // 0, 0) below.
  TerritoryLabels().Items(0)->SetColor(0x0000CC);
  TerritoryLabels().SetVisible(true);
  GoldLabels().ClearElements();
  GoldLabels().Add(std::make_unique<TSegmentLabelElement>(altName, &Definition()))->SetColor(0x0000CC);
  GoldLabels().SetVisible(true);
  Open();
  fDialog->show();
  TLabelGrid& territory = Grid(lgTerritory);
  TLabelGrid& accounts = Grid(lgAccount);
  // Each grid is probed on its own page.
  const auto probe = [this](TLabelGrid& grid, int r) {
    if (&grid == fDialog->LabelGrid(lgAccount))
      Select(Child(fDialog->SegementListNode(), 1));
    else
      Select(Node(lnTerritories));
    fDialog->PageControl()->setCurrentWidget(grid.parentWidget());
    // Pending layout and paint events have to run after the page change, before the picture is
    // taken.
    QCoreApplication::processEvents();
    const QImage image = grid.viewport()->grab().toImage();
    // The model counts without the header, hence r - 1.
    const QRect cell = grid.visualRect(grid.model()->index(r - 1, 0));
    const QRect swatch = TLabelGrid::SwatchRect(cell);
    const QRect band = grid.visualRect(grid.model()->index(r - 1, 3));
    struct {
      QColor fCentre, fEdge, fInner, fBand, fBorder;
    } p{image.pixelColor(swatch.center()), image.pixelColor(swatch.left(), swatch.center().y()),
        image.pixelColor(swatch.left() + 1, swatch.center().y()), image.pixelColor(band.left() + 2, band.top() + 2),
        image.pixelColor(band.left() + 3, band.bottom())};
    return p;
  };
  const QRect cell = territory.visualRect(territory.model()->index(0, 0));
  const QRect swatch = TLabelGrid::SwatchRect(cell);
  // The swatch is a square of the cell's height, centered in the cell and then inset by 2 pixels
  // on each side. A cell of 40 by 20 gives an offset of 10 + 2 = 12 and a height of 16.
  EXPECT_EQ(swatch.left() - cell.left(), (cell.width() - cell.height()) / 2 + 2);
  EXPECT_EQ(swatch.height(), cell.height() - 4);

  auto p = probe(territory, 1);
  // In a cell narrower than it is high, the centering offset would be negative.
  ASSERT_GT(cell.width(), cell.height());
  EXPECT_EQ(p.fCentre, QColor(0xCC, 0, 0));
  EXPECT_EQ(p.fEdge, QColor(0xCC, 0, 0));
  // A territory swatch has an edge in its own color, then a white line, then the color again. The
  // account swatch below has a black line one pixel further in instead.
  EXPECT_EQ(p.fInner, QColor(Qt::white));
  EXPECT_EQ(p.fBand, ColorToQColor(pastel));  // row 1 is odd
  EXPECT_EQ(probe(territory, 2).fBand, QColor(Qt::white));
  EXPECT_EQ(probe(territory, 2).fBorder, QColor(0x80, 0x80, 0x80));  // the solid closing border
  p = probe(accounts, 1);
  EXPECT_EQ(p.fEdge, accounts.BandColor(1));  // shrunk by one more pixel
  EXPECT_EQ(p.fInner, QColor(Qt::black));
  EXPECT_EQ(p.fCentre, QColor(0xCC, 0, 0));

  fDialog->findChild<QCheckBox*>("cbxTerritoryLabelVisible")->setChecked(false);
  // The last probe left segment 1 selected, so this box acts on the Gold layer.
  fDialog->findChild<QCheckBox*>("cbxSegmentLabelsVisible")->setChecked(false);
  EXPECT_FALSE(GoldLabels().Visible());
  const QColor light = ColorToQColor(LightenColor(0x0000CC, 0.5));
  EXPECT_EQ(probe(territory, 1).fCentre, light);
  EXPECT_EQ(probe(accounts, 1).fCentre, light);
  // The lightening covers the black frame as well as the fill.
  EXPECT_EQ(probe(accounts, 1).fInner, ColorToQColor(LightenColor(clBlack, 0.5)));
}

TEST_F(TLabelGridTest, CopyingFontsAsksAndLeavesSizes)
{
  Open();
  Select(Child(fDialog->SegementListNode(), 1));
  TSegmentLabelLayerList& list = *View().SegmentLabelLayer();
  // Layers 1 and 2 are used below, so at least three are needed.
  ASSERT_GE(list.Count(), 3);
  TSegmentLabelLayer& gold = *list.LayerAt(1);
  TSegmentLabelLayer& silver = *list.LayerAt(2);
  gold.SetFontName("Courier");
  gold.SetFontColor(0x112233);
  gold.SetFontStrokeColor(0x445566);
  // The opposite of Silver's setting, so that copying it makes a visible difference.
  gold.SetFontShowStroke(!silver.FontShowStroke());
  gold.SetMaxSizeOfLabel(77);
  gold.SetShowLabelsAt(99);
  // The size and the threshold of Silver are noted before copying. They belong to each segment and
  // must not take over Gold's 77 and 99.
  const int size = silver.MaxSizeOfLabel();
  const int at = silver.ShowLabelsAt();
  // The first round cancels the question, and Silver must keep its own font. The second round
  // accepts it and copies.
  fPrompts.QueueTaskAnswer(kTaskCancel);
  fDialog->btnPasteClick();
  EXPECT_NE(silver.FontName(), "Courier");
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Would you like to copy the font settings to all other segments?");
  fPrompts.QueueTaskAnswer(kTaskFirst);
  fDialog->btnPasteClick();
  EXPECT_EQ(silver.FontName(), "Courier");
  EXPECT_EQ(silver.FontColor(), 0x112233u);
  EXPECT_EQ(silver.FontStrokeColor(), 0x445566u);
  EXPECT_EQ(silver.FontShowStroke(), gold.FontShowStroke());
  EXPECT_EQ(silver.MaxSizeOfLabel(), size);
  EXPECT_EQ(silver.ShowLabelsAt(), at);
}

}  // namespace

namespace {

TEST_F(TLabelGridTest, TheCellEditorsFollowTheRules)
{
  TerritoryLines({{etID, 0}, {etName, 0}});
  Open();
  // The dialog is shown and the territory page selected, so that the cell editors open in a
  // visible grid.
  fDialog->show();
  Select(Node(lnTerritories));
  TLabelGrid& grid = Grid(lgTerritory);
  auto* visible = fDialog->findChild<QCheckBox*>("cbxTerritoryLabelVisible");
  visible->setChecked(true);
  auto* add = fDialog->findChild<QAction*>("actAddLabel");
  QCoreApplication::processEvents();
  ASSERT_TRUE(add->isEnabled());
  // A drop-down without typing, pre-selected at the line's type.
  grid.setCurrentCell(0, 1);
  // Model row 0 is grid row 1, the line with the ID type.
  grid.edit(grid.model()->index(0, 1));
  auto* combo = grid.findChild<QComboBox*>();
  ASSERT_TRUE(combo);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->currentIndex(), int(etID));
  // The commands learn of the open editor only when events are processed, so the events have to
  // run before the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(add->isEnabled());  // not while a cell is edited
  combo->setCurrentIndex(etRepName);
  // The delegate's signals are sent by hand in the order a user would cause them. The value must
  // be committed first, because closing gives the editor up.
  grid.itemDelegate()->commitData(combo);
  grid.itemDelegate()->closeEditor(combo);
  QCoreApplication::processEvents();
  EXPECT_EQ(TerritoryLabels().Items(0)->LabelType(), etRepName);
  EXPECT_EQ(grid.CellText(1, 1), "Rep Name");
  EXPECT_TRUE(add->isEnabled());
  // No editor where the line has no items.
  grid.setCurrentCell(1, 2);
  grid.edit(grid.model()->index(1, 2));
  // The name line has no items, so edit() leads to no editor and the grid must not believe it is
  // editing.
  EXPECT_FALSE(grid.Editing());
  grid.setCurrentCell(1, 3);
  grid.edit(grid.model()->index(1, 3));
  // A combo box that is not editable has no line edit inside, so the one found here is the caption
  // editor.
  auto* line = grid.findChild<QLineEdit*>();
  ASSERT_TRUE(line);
  line->setText("Name:");
  grid.itemDelegate()->commitData(line);
  grid.itemDelegate()->closeEditor(line);
  EXPECT_EQ(TerritoryLabels().Items(1)->Caption(), "Name:");
}

}  // namespace
