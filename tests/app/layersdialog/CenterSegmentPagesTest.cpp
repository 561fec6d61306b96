/*
 * Drives the center pages and the segment pages of the layers dialog through their child controls
 * and checks what reaches the project and the view. A fixture test first writes values into the
 * model, then calls Open(), then looks controls up by object name, changes them and reads the
 * model back. Open() itself may correct stored values, so some tests check the model straight
 * after it. The segment fixture builds on the center fixture and adds the selection of a segment
 * in the tree, which decides whose values the page shows.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "LayersFixture.h"
#include "views/ui/SymbolList.h"
#include "app/layersdialog/ZoomControls.h"
#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"
#include "map/layers/FontQuality.h"
#include "map/layers/SegmentLabelLayer.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/GeoCenter.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"

namespace {

class TCenterPagesTest : public TLayersFormTest {
protected:
  // The lookup matches both the object name and the widget class, so changing either in the dialog
  // fails here. A function that returns a value cannot use ASSERT, so after a failed lookup it
  // still returns null and the caller goes on with it.
  template <class T> T* Control(const char* name) const
  {
    T* control = fDialog->findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
  }
  // Ownership of each element passes to the data definition, and the returned pointer is used only
  // to name it. Call it before Open() when the lists must offer the data columns.
  void AddNumeric(int count)
  {
    for (int i = 0; i < count; ++i)
      Project()
          .Alignment()
          .DataDefinition()
          .AddNumeric(std::make_unique<TDataDefinitionElement>(), false)
          ->SetName(QString("Field %1").arg(i));
  }
  TGeoCenter& Territories() { return Project().Alignment().Territory().Centers(); }
};

TEST(CenterPages, CalculationItemsAndIndexItems)
{
  // Several types share item 1, so an item alone does not tell the stored type. That is why
  // loading a page must not write the item back as a type.
  const struct {
    TCenterType fType;
    int fItem;
  } types[] = {{ctZipCentroids, 0}, {ctAccountCentroid, 1}, {ctArea, 2}, {ctData, 3},
               {ctPeople, 1},       {ctTerritories, 1},     {ctDistricts, 1}};
  for (const auto& t : types)
    EXPECT_EQ(TerritoryCalculationItem(t.fType), t.fItem) << int(t.fType);
  // The index is held to 0..count-1: 7 of 3 gives 2 and -1 of 3 gives 0. With no columns the
  // result is -1 whatever was stored, which a combo box takes as no selection.
  const struct {
    int fIndex, fCount, fItem;
  } indices[] = {{7, 3, 2}, {-1, 3, 0}, {1, 3, 1}, {-1, 0, -1}, {4, 0, -1}};
  for (const auto& i : indices)
    EXPECT_EQ(CenterIndexItem(i.fIndex, i.fCount), i.fItem) << i.fIndex << " of " << i.fCount;
}

TEST_F(TCenterPagesTest, LoadingRepairsWhatCannotBeComputed)
{
  // The repair is due only while there is no numeric field, so the test stops here if the fixture
  // project has one.
  ASSERT_EQ(Project().Alignment().DataDefinition().NumericCount(), 0);
  Territories().SetCenterType(ctData);
  Territories().SetCenterIndex(4);
  Open();
  auto* calculation = Control<QComboBox>("cbCenterCalculation");
  EXPECT_EQ(calculation->count(), 3);  // no "Data" without numeric data
  EXPECT_EQ(calculation->currentIndex(), 0);
  // Opening alone writes the repaired type and index back to the model; no control has been
  // touched yet.
  EXPECT_EQ(Territories().CenterType(), ctZipCentroids);
  EXPECT_EQ(Territories().CenterIndex(), -1);
  EXPECT_EQ(calculation->itemText(1), Project().Alignment().Account().AccountName() + " Centroids");
}

TEST_F(TCenterPagesTest, IndexHeldToTheColumnsAndPeopleKept)
{
  AddNumeric(3);
  // Each round stores a new index and opens again, and the controls are looked up afresh after
  // that. Stored 7 with three columns must show 2 and also be 2 in the model.
  for (const auto& [stored, shown] : {std::pair{7, 2}, std::pair{-1, 0}, std::pair{1, 1}}) {
    SCOPED_TRACE(stored);
    Territories().SetCenterType(ctData);
    Territories().SetCenterIndex(stored);
    Open();
    auto* index = Control<QComboBox>("cbCenterIndex");
    EXPECT_EQ(index->count(), 3);
    EXPECT_EQ(index->currentIndex(), shown);
    EXPECT_EQ(Territories().CenterIndex(), shown);
    EXPECT_FALSE(index->isHidden());
    EXPECT_EQ(Control<QComboBox>("cbCenterCalculation")->currentIndex(), 3);
  }
  // People has no entry of its own in the territory list and shows as item 1, like the account
  // centroid. The stored type has to survive loading, and the dialog must not count as changed.
  Territories().SetCenterType(ctPeople);
  Open();
  EXPECT_EQ(Control<QComboBox>("cbCenterCalculation")->currentIndex(), 1);
  EXPECT_EQ(Territories().CenterType(), ctPeople);
  EXPECT_TRUE(Control<QComboBox>("cbCenterIndex")->isHidden());
  EXPECT_FALSE(fDialog->Changed());
}

TEST_F(TCenterPagesTest, ChoosingACalculation)
{
  // One numeric field is enough to make item 3 exist, which is selected further down.
  AddNumeric(1);
  Territories().SetCenterType(ctZipCentroids);
  // With the centers switched on before opening, the enabled states below depend on the
  // calculation alone.
  View().SetShowTerritoryCenters(true);
  Open();
  auto* calculation = Control<QComboBox>("cbCenterCalculation");
  auto* contiguous = Control<QCheckBox>("cbxLargestContiguous");
  EXPECT_TRUE(contiguous->isEnabled());
  calculation->setCurrentIndex(1);
  EXPECT_EQ(Territories().CenterType(), ctAccountCentroid);
  EXPECT_FALSE(contiguous->isEnabled());
  calculation->setCurrentIndex(3);
  EXPECT_EQ(Territories().CenterType(), ctData);
  EXPECT_TRUE(contiguous->isEnabled());
  EXPECT_FALSE(Control<QComboBox>("cbCenterIndex")->isHidden());
  // Setting the opposite of the stored value makes sure the box really toggles, since Qt sends no
  // toggle signal when the state stays the same.
  contiguous->setChecked(!Territories().LargestContiguousArea());
  EXPECT_EQ(Territories().LargestContiguousArea(), contiguous->isChecked());

  // District and region lists: item 1 people, item 0 the level below.
  TGeoCenter& districts = Project().Alignment().District().Centers();
  TGeoCenter& regions = Project().Alignment().Region().Centers();
  Control<QComboBox>("cbDistrictCenterCalc")->setCurrentIndex(1);
  EXPECT_EQ(districts.CenterType(), ctPeople);
  Control<QComboBox>("cbDistrictCenterCalc")->setCurrentIndex(0);
  EXPECT_EQ(districts.CenterType(), ctTerritories);
  // Item 1 is picked first so that going back to 0 is a real change; a combo box does not signal
  // the selection of its current item.
  Control<QComboBox>("cbRegionCenterCalc")->setCurrentIndex(1);
  Control<QComboBox>("cbRegionCenterCalc")->setCurrentIndex(0);
  EXPECT_EQ(regions.CenterType(), ctDistricts);
}

TEST_F(TCenterPagesTest, VisibleBoxesAndDirectFields)
{
  View().SetShowRegionCenters(true);
  Open();
  auto* visible = Control<QCheckBox>("cbxRegionCenters");
  auto* slider = Control<TRangeSlider>("rsRegionCentersVisibleSlider");
  EXPECT_TRUE(visible->isChecked());
  visible->setChecked(false);
  EXPECT_FALSE(View().ShowRegionCenters());
  EXPECT_FALSE(slider->isEnabled());
  // The tick text is greyed by an explicit color, so it is checked apart from the enabled state.
  EXPECT_EQ(slider->TickTextColor(), QColor(192, 192, 192));
  visible->setChecked(true);
  EXPECT_TRUE(slider->isEnabled());
  TGeoCenter& regions = Project().Alignment().Region().Centers();
  slider->SetValues(3, 19);
  // The handler is called by hand, as setting the values is not relied on to trigger it. Slider
  // position 3 is expected to store 30, so positions and stored values are different scales.
  slider->fOnLeftChange(3);
  EXPECT_EQ(regions.VisibleAt(), 30);
  Control<QSpinBox>("seRegionCentersMaxSize")->setValue(77);
  EXPECT_EQ(regions.MaxSize(), 77);
  // The shape value is used directly as the list position, so the list has to keep the order of
  // the shape values.
  Control<TSymbolList>("cbRegionsCentersShapes")->setCurrentIndex(csDiamond);
  EXPECT_EQ(regions.Shape(), csDiamond);
  Control<TColorSelector>("ceRegionsCentersStroke")->Choose(QColor(0, 255, 0));
  EXPECT_EQ(regions.StrokeColor(), RGBColor(0, 255, 0));
}

class TSegmentPagesTest : public TCenterPagesTest {
protected:
  TSegmentList& Segments() { return Project().Alignment().Account().Segment(); }
  // The same index is used for the child node and for Segments(), so the tree must list the
  // segments in model order.
  void SelectSegment(int index) { Select(Child(fDialog->SegementListNode(), index)); }
};

TEST_F(TSegmentPagesTest, IndividualAloneChangesNothing)
{
  TSegmentSize& size = Segments().SegmentSize();
  size.SetSizeType(sstAllSame);
  Open();
  Select(fDialog->SegementListNode());
  auto* same = Control<QRadioButton>("rbSameSegmentSizes");
  auto* individual = Control<QRadioButton>("rbIndividualSegmentSizes");
  EXPECT_TRUE(same->isChecked());
  EXPECT_FALSE(Control<QSpinBox>("seAllMaxSize")->isHidden());
  // Individual only hides the common size box. The type changes later, when a single segment is
  // edited.
  individual->click();
  EXPECT_EQ(size.SizeType(), sstAllSame);
  EXPECT_TRUE(Control<QSpinBox>("seAllMaxSize")->isHidden());
  // Loaded again: still all the same.
  SelectSegment(1);
  // Leaving the node and coming back loads the page from the model again, which drops the unsaved
  // choice of the radio button.
  Select(fDialog->SegementListNode());
  EXPECT_TRUE(same->isChecked());
}

TEST_F(TSegmentPagesTest, AllTheSameAppliesAtOnceAndOneEditEndsIt)
{
  TSegmentSize& size = Segments().SegmentSize();
  size.SetSizeType(sstIndividual);
  // Three different sizes, 40, 10 and 20, show whose value wins: the common 40 overwrites both
  // segments as soon as the button is clicked.
  size.SetShapeSize(40);
  Segments()[1]->SetShapeSize(10);
  Segments()[2]->SetShapeSize(20);
  Open();
  Select(fDialog->SegementListNode());
  EXPECT_TRUE(Control<QRadioButton>("rbIndividualSegmentSizes")->isChecked());
  Control<QRadioButton>("rbSameSegmentSizes")->click();
  EXPECT_EQ(size.SizeType(), sstAllSame);
  EXPECT_EQ(Segments()[1]->ShapeSize(), 40);
  EXPECT_EQ(Segments()[2]->ShapeSize(), 40);
  Control<QSpinBox>("seAllMaxSize")->setValue(50);
  EXPECT_EQ(Segments()[2]->ShapeSize(), 50);
  SelectSegment(1);
  // One edit ends the common size: segment 1 becomes 12, while segment 2 and the common value both
  // stay at 50.
  Control<QSpinBox>("seMaxSegmentSize")->setValue(12);
  EXPECT_EQ(Segments()[1]->ShapeSize(), 12);
  EXPECT_EQ(size.SizeType(), sstIndividual);
  EXPECT_EQ(Segments()[2]->ShapeSize(), 50);
  EXPECT_EQ(size.ShapeSize(), 50);
  // Thresholds too.
  size.SetSizeType(sstAllSame);
  // The type was put back to all the same just above, so the switch to individual below can only
  // come from the threshold.
  auto* range = Control<TRangeSlider>("SegmentRangeSlider");
  range->SetValues(2, 19);
  range->fOnLeftChange(2);
  EXPECT_EQ(Segments()[1]->AppearsAt(), 21);
  EXPECT_EQ(size.SizeType(), sstIndividual);
}

TEST_F(TSegmentPagesTest, BorderColoursTransparencyAndRepaints)
{
  Open();
  SelectSegment(1);
  const TColorPalette& palette = *Segments().ColorPalette().Current();
  // The expected colors below take the slot modulo this count, so an empty palette must stop the
  // test.
  ASSERT_GT(palette.Count(), 0);
  const std::vector<TColor> custom = Control<TColorSwatch>("ceBorderColor")->CustomColors();
  ASSERT_EQ(custom.size(), 16u);
  for (int slot = 0; slot < 16; ++slot) {
    // Slots 13 and 14 are fixed to black and white and the others repeat the palette. With 10
    // colors, slot 12 would hold color 2 and slot 15 color 5.
    const TColor expected = slot == 13 ? clBlack : slot == 14 ? clWhite : palette.Color(slot % palette.Count());
    EXPECT_EQ(custom[std::size_t(slot)], expected) << slot;
  }
  // The answer has to be queued before Pick(), which asks for the color at once.
  fPrompts.QueueColor(RGBColor(1, 2, 3));
  Control<TColorSwatch>("ceBorderColor")->Pick();
  EXPECT_EQ(Segments()[1]->PenColor(), RGBColor(1, 2, 3));
  EXPECT_EQ(fPrompts.fColorRecords.back().fCustomColors, custom);

  auto* transparent = Control<QCheckBox>("cbTransparent");
  auto* fill = Control<TColorSwatch>("SegmentColor");
  EXPECT_TRUE(fill->isEnabled());
  transparent->setChecked(true);
  EXPECT_TRUE(Segments()[1]->Transparent());
  EXPECT_FALSE(fill->isEnabled());
  // The symbol list shows the outline only now.
  Segments()[1]->SetShapeSize(20);
  const QImage item = fDialog->ShapeList()->ItemPicture(ssRectangle, QSize(100, kSymbolItemHeight));
  // Column 50 is the middle of the 100 pixel wide picture. Without a fill the pixel there is grey
  // instead of the segment's color.
  EXPECT_EQ(item.pixelColor(50, 17), QColor(192, 192, 192));
  transparent->setChecked(false);
  EXPECT_TRUE(fill->isEnabled());
  // Another segment shows its own values.
  SelectSegment(2);
  // The pointers found for segment 1 are still used here: the page keeps its widgets and loads
  // them with the values of segment 2.
  EXPECT_FALSE(transparent->isChecked());
  EXPECT_EQ(Control<QSpinBox>("seMaxSegmentSize")->value(), Segments()[2]->ShapeSize());
}

TEST_F(TSegmentPagesTest, AccountLabelControls)
{
  Open();
  SelectSegment(1);
  TSegmentLabelLayer& labels = *View().SegmentLabelLayer()->LayerAt(1);
  auto* quality = Control<QComboBox>("cbSegmentFontQuality");
  ASSERT_EQ(quality->count(), 7);
  EXPECT_EQ(quality->itemText(6), "ClearType Natural");
  // The position in the list equals the font quality value, both when loading and when picking.
  EXPECT_EQ(quality->currentIndex(), int(labels.FontQuality()));
  EXPECT_EQ(quality->itemData(fqNonAntialiased, Qt::FontRole).value<QFont>().styleStrategy(),
            FontQualityStrategy(fqNonAntialiased));
  quality->setCurrentIndex(fqAntialiased);
  EXPECT_EQ(labels.FontQuality(), fqAntialiased);
  EXPECT_EQ(FontQualityName(labels.FontQuality()), "fqAntialiased");
  // The stroke colour through the plain dialog.
  fPrompts.QueueColor(RGBColor(9, 9, 9));
  Control<TColorSwatch>("shSegmentStrokeColor")->Pick();
  EXPECT_EQ(labels.FontStrokeColor(), RGBColor(9, 9, 9));
  EXPECT_TRUE(fPrompts.fColorRecords.back().fCustomColors.empty());
  Control<QSpinBox>("seMaxSegmentLabelFontSize")->setValue(99);
  EXPECT_EQ(labels.MaxSizeOfLabel(), 99);
  // Visible off disables every label control, the paste button too.
  Control<QCheckBox>("cbxSegmentLabelsVisible")->setChecked(false);
  EXPECT_FALSE(labels.Visible());
  // The names belong to different widget classes, so they are looked up as plain QWidget.
  for (const char* name : {"btnPaste", "cbSegmentFontQuality", "rsSegmentLabels", "shSegmentStrokeColor",
                           "cxFontNameComboBox2", "asgSegmentLabelGrid", "cbxShowSegmentStroke"})
    EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
}

}  // namespace
