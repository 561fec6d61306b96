// The layers dialog on the national project: the zip-code cells of the shared
// data with 200,000 accounts in 40 segments (one of 50,000 accounts), 20
// static layers and 10 road classes, offscreen. Segment 1 holds a single
// account, the target of the merge.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <memory>

#include "app/layersdialog/LabelGrid.h"
#include "app/layersdialog/LayersForm.h"
#include "views/ui/SymbolList.h"
#include "widgets/StateTree.h"
#include "bench/common/BenchSupport.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/TownLayer.h"
#include "map/view/MapView.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "geometry/ShapefileRecords.h"
#include "model/BaseGeography.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/BundledFonts.h"
#include "support/DataRoot.h"
#include "support/Preferences.h"
#include "views/ViewList.h"

namespace {

constexpr int kSegments = 40;
constexpr int kBigSegment = 50000;

struct TLayersProject {
  QTemporaryDir fRoot;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TPreferences> fPreferences;
  TMapView* fView = nullptr;

  TLayersProject()
  {
    SetDataRoot(fRoot.filePath("root"));
    fPreferences = std::make_unique<TPreferences>(fRoot.filePath("Terivane.ini"), fRoot.filePath("ColorStyles.ini"));
    TBaseGeography entry(Voronoi().fFileName);
    fProject = std::make_unique<TProject>();
    fProject->LoadBaseGeography(entry);
    TSalesForceAlignment& alignment = fProject->Alignment();
    FillNationalAlignment(alignment);
    // One account per segment makes the segments known to the views.
    for (int s = 0; s < kSegments; ++s) {
      auto a = std::make_unique<TAccount>(QString("SEG%1").arg(s), 2, 0);
      a->SetSegment(QString("Segment %1").arg(s));
      alignment.Account().Add(std::move(a));
    }
    for (int i = 0; i < kAccounts; ++i) {
      TAccount* a = alignment.Account().Find(QStringLiteral("ACC%1").arg(i, 7, 10, QLatin1Char('0')));
      a->SetSegment(QString("Segment %1").arg(i < kBigSegment ? 0 : 2 + i % (kSegments - 2)));
    }
    fView = dynamic_cast<TMapView*>(fProject->ViewList().CurrentView());
    TStaticLayerList& statics = fProject->StaticLayerList();
    for (int i = 0; i < 20; ++i) {
      auto* layer = new TStaticLayer(&fProject->MapZoom());
      layer->SetName(QString("Static %1").arg(i));
      statics.Add(layer);
      fView->StaticLayer()->Add(layer);
    }
    statics.ReZOrder();
    for (int i = 0; i < 10; ++i) {
      auto road = std::make_unique<TRoadsLayer>(QString("Road %1").arg(i), &fProject->MapZoom());
      fProject->RoadsLayerList()->Add(std::move(road));
    }
    fProject->RoadsLayerList()->ReZOrder();
  }
  ~TLayersProject() { SetDataRoot(QString()); }
};

TLayersProject* Project(benchmark::State& state)
{
  EnsureApplication();
  if (!VoronoiReady(state))
    return nullptr;
  static TLayersProject* project = nullptr;
  if (!project) {
    project = new TLayersProject;
    AtBenchmarksEnd([] {
      delete project;
      project = nullptr;
    });
  }
  if (!project->fView) {
    state.SkipWithError("no map view");
    return nullptr;
  }
  return project;
}

std::unique_ptr<TLayersForm> OpenDialog(TLayersProject& p)
{
  auto dialog = std::make_unique<TLayersForm>();
  dialog->Fill(*p.fProject, *p.fView, *p.fPreferences);
  dialog->show();
  QApplication::processEvents();
  return dialog;
}

// From Execute's filling to the dialog shown; freeing it is not timed.
void BM_LayersDialogOpen(benchmark::State& state)
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    dialog.reset();
  }
}
BENCHMARK(BM_LayersDialogOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One switch of a static layer, the master renumbered and the view's list
// sorted again when it comes back.
void BM_LayersDialogSwitchStaticLayer(benchmark::State& state)
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
  QTreeWidgetItem* node = dialog->StaticLayersNode()->child(10);
  for (auto _ : state)
    dialog->ChangeState(node);
}
BENCHMARK(BM_LayersDialogSwitchStaticLayer)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Dropping the 50,000-account segment on another (Ctrl: without the
// question); moving the accounts back is not timed.
void BM_LayersDialogMergeBigSegment(benchmark::State& state)
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
  QTreeWidgetItem* list = dialog->SegementListNode();
  for (auto _ : state) {
    QTreeWidgetItem* big = list->child(1);
    QTreeWidgetItem* other = list->child(2);
    dialog->TreeView()->setCurrentItem(big);
    QElapsedTimer timer;
    timer.start();
    dialog->TreeViewDragDrop(other, Qt::ControlModifier);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    // Back, with the target's one account.
    dialog->TreeView()->setCurrentItem(other);
    dialog->TreeViewDragDrop(big, Qt::ControlModifier);
  }
  state.counters["accounts"] = double(static_cast<TSegment*>(dialog->Object(list->child(1)))->Count());
}
BENCHMARK(BM_LayersDialogMergeBigSegment)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Selecting a node whose page loads on selection, alternating between two
// nodes of the kind so that every selection changes the page's object.
void SelectAlternately(benchmark::State& state, int first, int second, QTreeWidgetItem* (*parent)(TLayersForm&))
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
  QTreeWidgetItem* list = parent(*dialog);
  QTreeWidgetItem* nodes[2] = {list->child(first), list->child(second)};
  int i = 0;
  for (auto _ : state) {
    dialog->TreeView()->setCurrentItem(nodes[i]);
    i = 1 - i;
  }
}

void BM_LayersDialogSelectStaticLayer(benchmark::State& state)
{
  SelectAlternately(state, 3, 4, [](TLayersForm& d) { return d.StaticLayersNode(); });
}
BENCHMARK(BM_LayersDialogSelectStaticLayer)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LayersDialogSelectRoadClass(benchmark::State& state)
{
  SelectAlternately(state, 3, 4, [](TLayersForm& d) { return d.RoadsNode(); });
}
BENCHMARK(BM_LayersDialogSelectRoadClass)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LayersDialogSelectSegment(benchmark::State& state)
{
  SelectAlternately(state, 1, 2, [](TLayersForm& d) { return d.SegementListNode(); });
}
BENCHMARK(BM_LayersDialogSelectSegment)->Unit(benchmark::kMillisecond)->Iterations(200);

// The four label grids rebuilt with 10 lines each (the account grid of
// segment 1).
void BM_LayersDialogBuildLabelGrids(benchmark::State& state)
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  TMapView& view = *p->fView;
  const auto fill = [](auto& layer, auto type) {
    layer.Clear();
    for (int i = 0; i < 10; ++i)
      layer.Add(type);
  };
  fill(*view.TerritoryLabelLayer(), etAccounts);
  fill(*view.DistrictLabelLayer(), detName);
  fill(*view.RegionLabelLayer(), retAccounts);
  TSegmentLabelLayer& accounts = *view.SegmentLabelLayer()->LayerAt(1);
  accounts.ClearElements();
  for (int i = 0; i < 10; ++i)
    accounts.Add(std::make_unique<TSegmentLabelElement>(altName, &p->fProject->Alignment().DataDefinition()));
  std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
  dialog->TreeView()->setCurrentItem(dialog->SegementListNode()->child(1));
  for (auto _ : state)
    for (TLabelGridKind kind : {lgTerritory, lgDistrict, lgRegion, lgAccount})
      dialog->LabelGrid(kind)->Build();
  state.counters["rows"] = double(dialog->LabelGrid(lgAccount)->GridRowCount());
}
BENCHMARK(BM_LayersDialogBuildLabelGrids)->Unit(benchmark::kMillisecond)->Iterations(100);

// One item of the segment symbol list: the star in a 35-pixel item.
void BM_LayersDialogDrawSymbolItem(benchmark::State& state)
{
  EnsureApplication();
  TSymbolStyle style;
  style.fLimit = 200;
  style.fPenWidth = 2;
  for (auto _ : state)
    benchmark::DoNotOptimize(SegmentSymbolItem(4, QSize(220, kSymbolItemHeight), style));
}
BENCHMARK(BM_LayersDialogDrawSymbolItem)->Unit(benchmark::kMicrosecond);

// The 16,677 towns of the United States as the project's town file, written
// by the town list itself; false without the shared data.
bool LoadUsTowns(TLayersProject& p, const QString& folder)
{
  const QString shapes = SharedData("cities-geonames/us_cities.shp");
  if (!QFileInfo::exists(shapes))
    return false;
  TSHP shp;
  shp.LoadFromFile(shapes, 0, 1, 5);
  TCityList list;
  list.BeginUpdate();
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& shape = *shp.Shape(i);
    const TSHPPoint at = shape.Count() > 0 && !shape.Part(0)->Points().empty() ? shape.Part(0)->Points().front()
                                                                               : shape.Center();
    auto town = std::make_unique<TCity>();
    town->Name = shape.Name();
    town->Population = int(shape.Value());
    town->Latitude = LatitudeToMercator(at.y());
    town->Longitude = at.x();
    list.Add(std::move(town));
  }
  list.EndUpdate();
  list.SetPopulationThreshold(100000);
  const QString file = folder + "/Cities.tcd";
  list.SaveToFile(file);
  p.fProject->Cities()->LoadFromFile(file);
  return p.fProject->Cities()->CityList().Count() == 16677;
}

// "OK" after a change of the town font size: ranking with progress and the
// town file written.
void BM_LayersDialogOkAfterTownFontChange(benchmark::State& state)
{
  TLayersProject* p = Project(state);
  if (!p)
    return;
  QTemporaryDir folder;
  if (!LoadUsTowns(*p, folder.path())) {
    state.SkipWithError("cities-geonames not found (set TERIVANE_SHARED_DATA)");
    return;
  }
  TCitiesLayer& towns = *p->fProject->Cities();
  int size = towns.CityList().FontSize();
  for (auto _ : state) {
    std::unique_ptr<TLayersForm> dialog = OpenDialog(*p);
    size = size == 12 ? 13 : 12;
    dialog->findChild<QSpinBox*>("seCityFontSize")->setValue(size);
    QElapsedTimer timer;
    timer.start();
    dialog->btnOKClick();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (towns.CityList().FontSize() != size)
      state.SkipWithError("the font was not applied");
  }
  state.counters["towns"] = double(towns.CityList().Count());
  // Later benchmarks open the dialog without the towns.
  p->fProject->Cities()->Clear();
}
BENCHMARK(BM_LayersDialogOkAfterTownFontChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// The rep icon list over the 1,016 code points against the bundled font.
void BM_LayersDialogLoadRepIcons(benchmark::State& state)
{
  EnsureApplication();
  RegisterBundledFonts();
  std::size_t count = 0;
  for (auto _ : state)
    count = RepIconCodes("Ionicons").size();
  state.counters["icons"] = double(count);
}
BENCHMARK(BM_LayersDialogLoadRepIcons)->Unit(benchmark::kMillisecond);

}  // namespace
