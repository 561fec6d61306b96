/*
 * Checks the pages of the layers dialog: a control must show what its layer stores, and a change
 * by the user must reach the layer, view or settings file at once. Tests set the stored values,
 * open the dialog, select a node where the page needs one, and then work the controls found by
 * object name. Loading a page must not write back, since sliders have far fewer positions than
 * there are thresholds and would round the stored value.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include "LayersFixture.h"
#include "TestSupport.h"
#include "app/layersdialog/ZoomControls.h"
#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/Legend.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/ColorPalette.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"

namespace {

class TLayersPagesTest : public TLayersFormTest {
protected:
  // Looks the control up by object name and type. A mismatch is reported with the name, and the
  // caller receives null.
  template <class T> T* Control(const char* name) const
  {
    T* control = fDialog->findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
  }
  // A thumb moved as the user would: the thumbs where the drag left them,
  // then the handler of the thumb that moved.
  static void MoveLeft(TRangeSlider& slider, int left, int right)
  {
    slider.SetValues(left, right);
    slider.fOnLeftChange(left);
  }
  static void MoveRight(TRangeSlider& slider, int left, int right)
  {
    slider.SetValues(left, right);
    slider.fOnRightChange(right);
  }
  // Sets both thresholds before opening, so that the page loads them rather than receiving them as
  // a change.
  TStaticLayer* SelectedStaticLayer(int appearAt, int fullWidthAt)
  {
    TStaticLayer* layer = AddStaticLayer("Counties", true);
    layer->SetAppearAt(appearAt);
    layer->SetShowFullWidthAt(fullWidthAt);
    Open();
    Select(Child(fDialog->StaticLayersNode(), fDialog->StaticLayersNode()->childCount() - 1));
    return layer;
  }
};

// Checks the conversion between slider position and pixels per degree in both directions, and then
// through the slider itself.
TEST_F(TLayersPagesTest, PositionsAndThresholds)
{
  const TMapZoom& zoom = Project().MapZoom();
  ASSERT_EQ(zoom.MinPixelsPerDegree(), 10);
  ASSERT_EQ(zoom.MaxPixelsPerDegree(), 15000);
  // The levels grow by a constant factor: the values fit 10 * 1500^(position / 20), rounded.
  // Position 8 gives 186 and position 12 gives 805. The last position, 19, gives 10406, one step
  // below the maximum of 15000.
  const struct {
    int fPosition, fPPD;
  } table[] = {{0, 10}, {2, 21}, {3, 30}, {8, 186}, {12, 805}, {19, 10406}};
  TStaticLayer* layer = SelectedStaticLayer(10, 10406);
  auto* slider = Control<TRangeSlider>("rsStaticLayer");
  for (const auto& row : table) {
    SCOPED_TRACE(row.fPosition);
    EXPECT_EQ(PositionThreshold(zoom, row.fPosition), row.fPPD);
    EXPECT_EQ(ThresholdPosition(zoom, row.fPPD), row.fPosition);
    // The right thumb rests at 19, so the left one is tried below it; in the same way the right
    // thumb is tried above 0.
    if (row.fPosition < 19) {
      MoveLeft(*slider, row.fPosition, 19);
      EXPECT_EQ(layer->AppearAt(), row.fPPD);
    }
    if (row.fPosition > 0) {
      MoveRight(*slider, 0, row.fPosition);
      EXPECT_EQ(layer->ShowFullWidthAt(), row.fPPD);
    }
  }
  // Both thumbs on one place store levels one apart; the thumbs stay.
  MoveLeft(*slider, 8, 8);
  // With both thumbs on 8, the left one stores the level of position 7 and the right one that of
  // position 9, so the two thresholds stay apart.
  EXPECT_EQ(layer->AppearAt(), PositionThreshold(zoom, 7));
  MoveRight(*slider, 8, 8);
  EXPECT_EQ(layer->ShowFullWidthAt(), PositionThreshold(zoom, 9));
  EXPECT_EQ(slider->Left(), 8);
  EXPECT_EQ(slider->Right(), 8);
}

// 160 is no slider level: it lies between position 7 and position 8 (186) and is shown at 8. 15000
// lies above the last level and is shown at 19.
TEST_F(TLayersPagesTest, AStoredThresholdStaysUntilAThumbMoves)
{
  TStaticLayer* layer = SelectedStaticLayer(160, 15000);
  auto* slider = Control<TRangeSlider>("rsStaticLayer");
  EXPECT_EQ(slider->Left(), 8);
  EXPECT_EQ(slider->Right(), 19);
  EXPECT_EQ(layer->AppearAt(), 160);
  EXPECT_EQ(layer->ShowFullWidthAt(), 15000);
  // Selecting the node again loads it again, still without storing.
  Select(fDialog->StaticLayersNode());
  Select(Child(fDialog->StaticLayersNode(), fDialog->StaticLayersNode()->childCount() - 1));
  EXPECT_EQ(layer->AppearAt(), 160);
  // The thumb stays on 8, yet its handler now stores that level, 186. The right threshold keeps
  // 15000 because its thumb did not move.
  MoveLeft(*slider, 8, 19);
  EXPECT_EQ(layer->AppearAt(), 186);
  EXPECT_EQ(layer->ShowFullWidthAt(), 15000);
}

// A QSlider signals a change when its value is set by code too, so filling the page could store
// rounded values. The thresholds 160 and 500 and the Changed flag show that this does not happen.
TEST_F(TLayersPagesTest, OpeningNeverRoundsTheZipThresholds)
{
  TZipcodeLayer& zips = *View().ZipcodeLayer();
  zips.SetShowZipsAt(160);
  zips.SetShowLabelAt(500);
  Open();
  auto* boundaries = Control<QSlider>("ZipcodeTrackBar");
  auto* labels = Control<QSlider>("ZipLabelsTrackBar");
  EXPECT_EQ(boundaries->value(), 8);
  EXPECT_EQ(zips.ShowZipsAt(), 160);
  EXPECT_EQ(zips.ShowLabelAt(), 500);
  EXPECT_EQ(labels->value(), ThresholdPosition(Project().MapZoom(), 500));
  EXPECT_FALSE(fDialog->Changed());
  boundaries->setValue(3);
  EXPECT_EQ(zips.ShowZipsAt(), 30);
  EXPECT_TRUE(fDialog->Changed());
}

// Switching the box off disables the controls of the page and greys the slider's tick text;
// switching it on again brings them back with the threshold still at 160.
TEST_F(TLayersPagesTest, AVisibleBoxEnablesItsPage)
{
  TTerritoryLayer& layer = *View().TerritoryLayer();
  layer.SetAppearAt(160);
  View().SetShowTerritoryBoundary(true);
  Open();
  auto* visible = Control<QCheckBox>("cbxTerritoryBoundariesVisible");
  auto* slider = Control<TRangeSlider>("rsTerritoryBoundary");
  // The caption uses the project's own word for a territory.
  EXPECT_EQ(visible->text(), Project().Alignment().Territory().TerritoryName() + " Boundaries Visible");
  EXPECT_TRUE(visible->isChecked());
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_NE(slider->TickTextColor(), QColor(192, 192, 192));
  visible->setChecked(false);
  EXPECT_FALSE(View().ShowTerritoryBoundary());
  for (const char* name : {"rsTerritoryBoundary", "csTerritoryBorder", "seMaximumTerritoryWidth", "cbxOnlyVisible"})
    EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
  EXPECT_EQ(slider->TickTextColor(), QColor(192, 192, 192));
  visible->setChecked(true);
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(layer.AppearAt(), 160);
  // The office selector writes at once.
  Control<TColorSelector>("csTerritoryBorder")->Choose(QColor(0, 0, 204));
  EXPECT_EQ(layer.Color(), RGBColor(0, 0, 204));
}

TEST_F(TLayersPagesTest, TheLabelSliderGoesThroughTheLayersSetters)
{
  TTerritoryLabelLayer& labels = *View().TerritoryLabelLayer();
  labels.SetShowLabelsAt(160);
  labels.SetVisible(false);
  Open();
  auto* slider = Control<TRangeSlider>("TerritoryLabelSlider");
  EXPECT_EQ(slider->Left(), 8);
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>("cbxShowLocks")->isEnabled());
  // Set to rendered first, so that the dirty state checked below can come only from moving the
  // slider.
  labels.SetMapState(msMainRendered);
  // The slider is disabled while the labels are hidden, but the helper calls its handler directly.
  // Position 12 stores 805.
  MoveLeft(*slider, 12, 19);
  EXPECT_EQ(labels.ShowLabelsAt(), 805);
  EXPECT_EQ(labels.MapState(), msDirty);
  Control<QSpinBox>("seMinTerritoryFont")->setValue(30);
  EXPECT_EQ(labels.MinSizeOfLabel(), 30);
}

// One layer at most is the filter. Checking the box for the second layer replaces the first, and
// clearing it for the current filter leaves none.
TEST_F(TLayersPagesTest, TheFilterLayerIsExclusive)
{
  TStaticLayer* first = AddStaticLayer("Counties", true);
  TStaticLayer* second = AddStaticLayer("Rivers", true);
  View().StaticLayer()->SetFilterLayer(nullptr);
  Open();
  QTreeWidgetItem* list = fDialog->StaticLayersNode();
  const int n = list->childCount();
  auto* filter = Control<QCheckBox>("cbFilterLayer");
  // The two layers were added last, so they are the last two children: Counties at n - 2 and
  // Rivers at n - 1.
  Select(Child(list, n - 2));
  EXPECT_FALSE(filter->isChecked());
  filter->setChecked(true);
  EXPECT_EQ(View().StaticLayer()->FilterLayer(), first);
  Select(Child(list, n - 1));
  EXPECT_FALSE(filter->isChecked());
  filter->setChecked(true);
  EXPECT_EQ(View().StaticLayer()->FilterLayer(), second);
  Select(Child(list, n - 2));
  EXPECT_FALSE(filter->isChecked());
  Select(Child(list, n - 1));
  EXPECT_TRUE(filter->isChecked());
  filter->setChecked(false);
  EXPECT_EQ(View().StaticLayer()->FilterLayer(), nullptr);
}

TEST_F(TLayersPagesTest, TheSwatchOffersThePaletteAndCancelKeepsTheColour)
{
  TStaticLayer* layer = SelectedStaticLayer(10, 10406);
  layer->SetColor(0x00FF00);
  // The colour was set after the page had been loaded, so another node is selected in between to
  // load it again.
  Select(fDialog->StaticLayersNode());
  Select(Child(fDialog->StaticLayersNode(), fDialog->StaticLayersNode()->childCount() - 1));
  auto* swatch = Control<TColorSwatch>("shStaticLayer");
  const TColorPalette& palette = *Project().Alignment().Account().Segment().ColorPalette().Current();
  // An empty answer stands for Cancel.
  fPrompts.QueueColor(std::nullopt);
  swatch->Pick();
  EXPECT_EQ(layer->Color(), 0x00FF00u);
  fPrompts.QueueColor(TColor(0x0000FF));
  swatch->Pick();
  EXPECT_EQ(layer->Color(), 0x0000FFu);
  // TColor keeps red in the lowest byte, so 0x0000FF is pure red, QColor(255, 0, 0).
  EXPECT_EQ(swatch->Color(), QColor(255, 0, 0));
  ASSERT_EQ(fPrompts.fColorRecords.size(), 2u);
  const TColorRequest& request = fPrompts.fColorRecords[0];
  EXPECT_EQ(request.fColor, 0x00FF00u);
  ASSERT_EQ(int(request.fCustomColors.size()), palette.Count());
  for (int i = 0; i < palette.Count(); ++i)
    EXPECT_EQ(request.fCustomColors[std::size_t(i)], palette.Color(i));
}

TEST_F(TLayersPagesTest, TheOfficeSelectorAsksThroughThePrompts)
{
  TColorSelector selector;
  std::vector<QColor> chosen;
  selector.fOnChange = [&chosen](const QColor& c) { chosen.push_back(c); };
  selector.SetColor(QColor(1, 2, 3));
  fPrompts.QueueColor(std::nullopt);
  selector.MoreColors();
  EXPECT_TRUE(chosen.empty());
  fPrompts.QueueColor(RGBColor(10, 20, 30));
  selector.MoreColors();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], QColor(10, 20, 30));
  // The second request still starts from 1, 2, 3, because the cancelled one changed neither the
  // colour nor the listener's record.
  EXPECT_EQ(fPrompts.fColorRecords.back().fColor, RGBColor(1, 2, 3));
}

TEST_F(TLayersPagesTest, EveryRoadChangeWritesItsSettings)
{
  TRoadsLayerList* master = Project().RoadsLayerList();
  ASSERT_TRUE(master);
  QTemporaryDir dir;
  TRoadsLayer layer("Interstate", &Project().MapZoom());
  auto road = std::make_unique<TRoad>("R");
  road->Add(TGeoVertex{-80, 35});
  road->Add(TGeoVertex{-79, 36});
  layer.Add(std::move(road));
  const QString file = dir.filePath("Interstate.trd");
  layer.SaveToFile(file);
  master->Add(TRoadsLayer::LoadFromFile(file, &Project().MapZoom()));
  // The road class was added last, and its node is the last child as well.
  TRoadsLayer* loaded = master->Items(master->Count() - 1);
  Open();
  Select(Child(fDialog->RoadsNode(), fDialog->RoadsNode()->childCount() - 1));
  Control<QSpinBox>("seMaxRoadWidth")->setValue(7);
  // Position 3 is the level 30, which the script below must find as "Visible At".
  MoveLeft(*Control<TRangeSlider>("rsRoad"), 3, 19);
  Control<TColorSelector>("ocsRoadColor")->Choose(QColor(0, 0, 255));
  EXPECT_EQ(loaded->MaxWidth(), 7);
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, sys
c = configparser.ConfigParser(); c.optionxform = str
with open(sys.argv[1], encoding='utf-16') as f: c.read_file(f)
g = c['General']
print(g['Max Width'], g['Visible At'], g['Color'])
)PY",
                                      {LayerIniName(file)});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "7 30 " + QString::number(RGBColor(0, 0, 255)));
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // A folder in the settings file's place is named once, kept beside the new
  // settings file, and the value kept.
  ASSERT_TRUE(QFile::remove(LayerIniName(file)));
  // A folder with the settings file's name makes the next write impossible until it is moved
  // aside.
  ASSERT_TRUE(QDir().mkdir(LayerIniName(file)));
  // Two changes follow, so that a write after the folder has been moved is covered too.
  Control<QSpinBox>("seMaxRoadWidth")->setValue(8);
  Control<QSpinBox>("seMaxRoadWidth")->setValue(9);
  EXPECT_EQ(loaded->MaxWidth(), 9);
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains(LayerIniName(file) + ".damaged"))
      << fPrompts.fRecords.back().fText.toStdString();
  EXPECT_TRUE(QFileInfo(LayerIniName(file) + ".damaged").isDir());
  EXPECT_TRUE(QFileInfo(LayerIniName(file)).isFile());
}

TEST_F(TLayersPagesTest, AutoFitShowsTheMinimumSize)
{
  TCustomLegend* legend = View().Legend();
  ASSERT_TRUE(legend);
  legend->SetAutoSize(false);
  legend->SetVisible(true);
  Open();
  auto* autoFit = Control<QCheckBox>("cbAutoFitLegend");
  auto* minimum = Control<QSpinBox>("seMinLegendFontSize");
  EXPECT_FALSE(autoFit->isChecked());
  // Uses isHidden rather than isVisible: the dialog is not shown in these tests, so isVisible
  // would be false for each of its controls.
  EXPECT_TRUE(minimum->isHidden());
  autoFit->setChecked(true);
  EXPECT_TRUE(legend->AutoSize());
  EXPECT_FALSE(minimum->isHidden());
  Control<QCheckBox>("cbLegendVisible")->setChecked(false);
  EXPECT_FALSE(legend->Visible());
  EXPECT_FALSE(autoFit->isEnabled());
  // Hiding this legend disables its own options, but the box for the centers legend stays usable.
  EXPECT_TRUE(Control<QCheckBox>("cbCentersLegendVisible")->isEnabled());
}

}  // namespace
