#include <benchmark/benchmark.h>

#include "bench/common/BenchSupport.h"
#include "bench/model/CompactTerritories.h"
#include "bench/model/NationalAlignment.h"
#include "bench/model/VoronoiGeography.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <memory>

#include "docexport/ExportViewForm.h"
#include "docexport/RenderThread.h"
#include "docexport/render/GeoClip.h"
#include "docexport/render/GeoLabel.h"
#include "docexport/render/HighResExport.h"
#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"

// Pages of the national alignment (37,396 zip-code cells, 500 territories,
// 50 districts, 10 regions, 200,000 accounts) over the contiguous states, on
// one thread, and the ring clipper on its cells.

namespace {

TGeoBox Contiguous()
{
  TGeoBox box;
  box.Assign(-125, LatitudeToMercator(24));
  box.Add(-66, LatitudeToMercator(50));
  return box;
}

struct TNation : TVoronoiAlignment {
  void SetSymbols(bool on)
  {
    for (auto set : {&THighResExport::SetShowAccounts, &THighResExport::SetShowAccountLabels,
                     &THighResExport::SetShowCities, &THighResExport::SetShowPeople, &THighResExport::SetShowCenters,
                     &THighResExport::SetShowLabels, &THighResExport::SetShowLegend})
      (fPage.get()->*set)(on);
  }
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  TRoadsLayerList fRoads{&fZoom};
  std::unique_ptr<TTerritoryMapView> fView;
  std::unique_ptr<THighResExport> fPage;

  TNation()
  {
    if (!fError.isEmpty())
      return;
    FillNationalAlignment(fAlignment);
    ColorTerritories(fAlignment.Territory(), 10);
    fView = std::make_unique<TTerritoryMapView>(&fAlignment, &fZoom, &fMaster, nullptr, &fRoads, nullptr, nullptr);
    fView->SetShowTerritoryBoundary(true);
    fView->SetShowDistricts(true);
    fView->SetShowRegions(true);
    fView->ZipcodeLayer()->SetShowZipsAt(0); // zip mode at the national scale
    fPage = std::make_unique<THighResExport>(fView.get(), Contiguous());
    fPage->SetPaperSize(psLetter);
    fPage->SetOrientation(poLandscape);
    fPage->SetResolution(300);
    fPage->SetOpenAfterSave(false);
    fPage->SetShowBoundaries(true);
    // Areas, boundaries and the title; the symbol benchmarks switch on theirs.
    SetSymbols(false);
    fPage->Prepare();
  }
};

TNation& Nation()
{
  static TNation nation;
  return nation;
}

bool Ready(benchmark::State& state)
{
  EnsureApplication();
  return Nation().Ready(state);
}

void BM_NationalPageDraw(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(psLetter);
  for (auto _ : state) {
    page.SetView(Contiguous());
    QImage image = page.CreatePageBitmap(page.View(), false);
    QPainter painter(&image);
    page.DrawView(painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_NationalPageDraw)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NationalPagePNGFile(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(psLetter);
  QTemporaryDir dir;
  const QString file = dir.filePath("page.png");
  for (auto _ : state) {
    page.SetView(Contiguous());
    QImage image;
    page.DrawTerritories(image, nullptr, false);
    THighResExport::SavePNG(image, file);
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_NationalPagePNGFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void PdfFile(benchmark::State& state, THiResPaperSize size)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetPaperSize(size);
  QTemporaryDir dir;
  const QString file = dir.filePath("page.pdf");
  for (auto _ : state) {
    page.SetView(Contiguous());
    page.DrawView(file);
  }
  state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
  page.SetPaperSize(psLetter);
}

void BM_NationalPagePDFFile(benchmark::State& state) { PdfFile(state, psLetter); }
BENCHMARK(BM_NationalPagePDFFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NationalPageA0PDFFile(benchmark::State& state) { PdfFile(state, psA0); }
BENCHMARK(BM_NationalPageA0PDFFile)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every cell against a box over the middle of the country that takes about
// a fifth of them; only those crossing its edge are cut.
void BM_ClipAllCells(benchmark::State& state)
{
  if (!Ready(state))
    return;
  const TAlignmentZipcodes& zips = Nation().fAlignment.Zipcode();
  TGeoBox box;
  box.Assign(-100, LatitudeToMercator(33));
  box.Add(-85, LatitudeToMercator(43));
  TGeoClip clip;
  std::int64_t inside = 0, crossing = 0;
  for (auto _ : state) {
    inside = crossing = 0;
    for (const auto& zip : zips.ZipcodeList()) {
      const TGeoShape* shape = zip->Shape();
      if (!shape || !box.Intersect(shape->Box()))
        continue;
      ++inside;
      if (box.Contains(shape->Box()))
        continue;
      ++crossing;
      benchmark::DoNotOptimize(clip.Clip(*shape, box));
    }
  }
  state.counters["cells"] = double(zips.Count());
  state.counters["meeting"] = double(inside);
  state.counters["cut"] = double(crossing);
}
BENCHMARK(BM_ClipAllCells)->Unit(benchmark::kMillisecond);

// One ring of 100,000 vertices (a circle) against a box through its middle.
void BM_ClipLargeRing(benchmark::State& state)
{
  constexpr int kPoints = 100000;
  TGeoShape shape;
  auto part = std::make_unique<TGeoPart>();
  part->SetCapacity(kPoints + 1);
  for (int i = 0; i < kPoints; ++i) {
    const double a = -2 * M_PI * i / kPoints; // clockwise
    part->AddPoint(-95 + 5 * std::cos(a), 40 + 5 * std::sin(a));
  }
  part->AddPoint(-90, 40);
  shape.Add(std::move(part));
  TGeoBox box;
  box.Assign(-97, 36);
  box.Add(-88, 42);
  TGeoClip clip;
  for (auto _ : state)
    benchmark::DoNotOptimize(clip.Clip(shape, box));
  state.counters["points"] = double(shape.Part(0).PointCount());
}
BENCHMARK(BM_ClipLargeRing)->Unit(benchmark::kMillisecond);

// A renderer made while the defaults file holds what it would write.
void BM_CreateWithUnchangedDefaults(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport first(Nation().fView.get(), Contiguous());
  for (auto _ : state) {
    THighResExport page(Nation().fView.get(), Contiguous());
    benchmark::DoNotOptimize(page.Resolution());
  }
}
BENCHMARK(BM_CreateWithUnchangedDefaults)->Unit(benchmark::kMicrosecond);

} // namespace

// The national page with its 200,000 account symbols, less the same page
// without them, as the counter "symbols_ms".
void BM_AccountSymbols(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TNation& nation = Nation();
  THighResExport& page = *nation.fPage;
  page.SetPaperSize(psLetter);
  auto draw = [&](bool accounts) {
    page.SetShowAccounts(accounts);
    page.SetView(Contiguous());
    QImage image = page.CreatePageBitmap(page.View(), false);
    QPainter painter(&image);
    const auto start = std::chrono::steady_clock::now();
    page.DrawView(painter);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (TSegmentLayer* layer : [&] {
         std::vector<TSegmentLayer*> v;
         for (int i = 0; i < nation.fView->SegmentLayer()->Count(); ++i)
           v.push_back(nation.fView->SegmentLayer()->Items(i));
         return v;
       }()) {
    layer->SetVisible(true);
    layer->Segment()->SetAppearsAt(0);
  }
  double with = 0, without = 0;
  for (auto _ : state) {
    with += draw(true);
    without += draw(false);
  }
  state.counters["symbols_ms"] = (with - without) / double(state.iterations());
  state.counters["accounts"] = double(nation.fAlignment.Account().Count());
}
BENCHMARK(BM_AccountSymbols)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2,000 three-line labels on a Letter page at 300 per inch.
void BM_ThreeLineLabels(benchmark::State& state)
{
  EnsureApplication();
  QImage page(3300, 2550, QImage::Format_RGB32);
  const int dpm = int(std::lrint(300 / 0.0254));
  page.setDotsPerMeterX(dpm);
  page.setDotsPerMeterY(dpm);
  page.fill(Qt::white);
  TGeoLabel label;
  label.SetFontSize(12);
  for (const char* text : {"Territory 1234", "1,234 Accounts", "56.7%"})
    label.Lines().push_back(std::make_unique<TLabelLine>(QString::fromLatin1(text), 0x202020));
  const QRect paper(150, 150, 3000, 2250);
  for (auto _ : state) {
    QPainter painter(&page);
    for (int i = 0; i < 2000; ++i) {
      label.SetLongitude(200 + (i * 37) % 2900);
      label.SetLatitude(-(200 + (i * 53) % 2150));
      label.DrawLabels(painter, paper, 1, 0, 0, 0);
    }
  }
}
BENCHMARK(BM_ThreeLineLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first preview the dialog renders: a render copy of the national page
// with every symbol step on.
void BM_FirstPreview(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TNation& nation = Nation();
  nation.SetSymbols(true);
  THighResExport& page = *nation.fPage;
  page.SetPaperSize(psLetter);
  page.SetView(Contiguous());
  page.Prepare();
  for (auto _ : state) {
    TRenderThread render(page);
    render.HiResExport().SetResolution(300);
    render.HiResExport().SetView(Contiguous());
    render.Execute();
    if (render.Failed())
      state.SkipWithError(render.Error().toStdString().c_str());
  }
  nation.SetSymbols(false);
}
BENCHMARK(BM_FirstPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// Resident memory now, in bytes (VmRSS).
double ResidentBytes()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith("VmRSS:"))
      return line.simplified().split(' ').value(1).toDouble() * 1024;
  return 0;
}

// Lets the event loop run for a while.
void Spin(int ms)
{
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

// The dialog on the national page at Letter 300 per inch: ten title changes
// 30 ms apart while a 10 ms timer measures how long the GUI thread is away
// ("gui_wait_ms", the longest gap beyond the timer's interval), and the
// resident memory above the idle dialog sampled meanwhile, in page bitmaps
// ("peak_pages").
void BM_DialogQuickChanges(benchmark::State& state)
{
  if (!Ready(state))
    return;
  TNation& nation = Nation();
  nation.SetSymbols(true);
  QFile::remove(THighResExport::DefaultsFileName());
  double worstGap = 0, worstPages = 0;
  for (auto _ : state) {
    TExportViewForm form;
    form.Setup(nation.fView.get(), Contiguous(), Contiguous());
    form.open();
    form.WaitForRenders();
    Spin(100);
    const double idle = ResidentBytes();
    const double page = double(form.HiDef().MemoryLoad());
    double peak = idle;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double gap = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      gap = std::max(gap, double(now - last - 10));
      last = now;
      peak = std::max(peak, ResidentBytes());
    });
    probe.start();
    auto* title = form.findChild<QLineEdit*>(QStringLiteral("teTitle"));
    for (int i = 0; i < 10; ++i) {
      title->setText(QStringLiteral("Title %1").arg(i));
      Spin(30);
    }
    while (form.RendersInSet() > 0)
      Spin(20);
    probe.stop();
    worstGap = std::max(worstGap, gap);
    worstPages = std::max(worstPages, (peak - idle) / page);
    form.reject();
  }
  state.counters["gui_wait_ms"] = worstGap;
  state.counters["peak_pages"] = worstPages;
  nation.SetSymbols(false);
}
BENCHMARK(BM_DialogQuickChanges)->Unit(benchmark::kMillisecond)->Iterations(2);

// The copy each render starts from, made on the GUI thread.
void BM_RenderCopy(benchmark::State& state)
{
  if (!Ready(state))
    return;
  THighResExport& page = *Nation().fPage;
  page.SetView(Contiguous());
  page.DrawPreview();
  for (auto _ : state)
    benchmark::DoNotOptimize(THighResExport::Copy(page));
}
// No budget limit: the part of each render made on the GUI thread, reported without a limit.
BENCHMARK(BM_RenderCopy)->Unit(benchmark::kMicrosecond);

// The dialog benchmark shows a window: a widget application.
int main(int argc, char** argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunBenchmarks(argc, argv);
}
