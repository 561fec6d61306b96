/*
 * Keeps a set of towns in three sort orders, works out the zoom from which each label clears those
 * of more populous towns, and paints the towns due at the current zoom. One vector owns the towns
 * and two others point into it, so the three must change together. Ranking sorts, measures the
 * labels, then compares pairs in parallel; loading takes the stored results from the file instead.
 * The layer walks the longitude order across the visible box and tests each town's stored zoom
 * against a density-adjusted one. Latitudes are projected in memory and in degrees on disk.
 */
#include "map/layers/TownLayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include "support/Parallel.h"
#include "support/SanitizerSync.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "geometry/GeoPoint.h"
#include "geometry/Projection.h"
#include "map/layers/LayerFiles.h"
#include "map/zoom/MapZoom.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Name count, latitude, longitude, population, half sizes, AppearsAt.
constexpr std::size_t kMinTownRecord = 4 + 8 + 8 + 4 + 4 + 4 + 8;
// Two labels whose centres agree within this (in degrees) on an axis never
// part on that axis.
constexpr double kSamePlace = 0.000001;
// The scale used for an axis on which two labels coincide. The smaller of the two axis scales
// counts, so the other axis normally decides; if both coincide, the less populous town gets
// 150000.
constexpr double kNeverApart = 150000;

} // namespace

QString CityDensityFileName(const QString& townFileName)
{
  return LayerIniName(townFileName);
}

TCityList::TCityList(const TPreferences* preferences)
{
  if (preferences)
    fFontColor = preferences->CityFontColor();
}

TCityList::~TCityList() = default;

void TCityList::Add(std::unique_ptr<TCity> city)
{
  // The raw pointers are taken before the move below empties the argument.
  fLongSorted.push_back(city.get());
  fPopSorted.push_back(city.get());
  fList.push_back(std::move(city));
  // Outside an update each call sorts all three orders, so bulk adding belongs between BeginUpdate
  // and EndUpdate.
  if (!fUpdating)
    Sort();
}

void TCityList::EndUpdate()
{
  // Without an open update this does nothing. Updates are a flag, not a count: the first EndUpdate
  // closes however many BeginUpdate calls came before.
  if (fUpdating)
    Sort();
  fUpdating = false;
}

void TCityList::Clear()
{
  // The pointer orders go first, so they hold no pointers to destroyed towns.
  fLongSorted.clear();
  fPopSorted.clear();
  fList.clear();
}

TCity* TCityList::GetCity(int index, TCityIndexType type) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Town index " + std::to_string(index) + " out of range");
  switch (type) {
  case tiAppearance:
    return fList[std::size_t(index)].get();
  case tiLongitude:
    return fLongSorted[std::size_t(index)];
  case tiPopulation:
    return fPopSorted[std::size_t(index)];
  }
  return nullptr;
}

int TCityList::FindIndex(double longitude) const
{
  if (fLongSorted.empty())
    return -1;
  // The binary search needs the longitude order sorted. With longitudes 1, 3, 3, 7 a search for 3
  // gives index 1 and a search for 8 gives index 3.
  const auto it = std::lower_bound(fLongSorted.begin(), fLongSorted.end(), longitude,
                                   [](const TCity* c, double lon) { return c->Longitude < lon; });
  // Here the returned town lies west of the longitude, so a caller must still test its position,
  // as Draw does with its box.
  if (it == fLongSorted.end())
    return Count() - 1;
  return int(it - fLongSorted.begin());
}

void TCityList::Sort()
{
  // Sorting moves the owning pointers, not the towns, so the addresses held by the other two
  // orders stay valid.
  std::stable_sort(fList.begin(), fList.end(),
                   [](const std::unique_ptr<TCity>& a, const std::unique_ptr<TCity>& b) { return a->AppearsAt > b->AppearsAt; });
  std::stable_sort(fLongSorted.begin(), fLongSorted.end(), [](const TCity* a, const TCity* b) {
    if (a->Longitude != b->Longitude)
      return a->Longitude < b->Longitude;
    return a->Latitude > b->Latitude;
  });
  std::stable_sort(fPopSorted.begin(), fPopSorted.end(),
                   [](const TCity* a, const TCity* b) { return a->Population > b->Population; });
}

void TCityList::SetFontName(const QString& name)
{
  if (name == fFontName)
    return;
  fFontName = name;
  CalculateVisibility();
}

void TCityList::SetFontSize(int size)
{
  if (size == fFontSize)
    return;
  fFontSize = size;
  CalculateVisibility();
}

// Sets both values before ranking, so a change of name and size costs one ranking instead of two.
void TCityList::SetFont(const QString& name, int size)
{
  if (name == fFontName && size == fFontSize)
    return;
  fFontName = name;
  fFontSize = size;
  CalculateVisibility();
}

// Reads into a separate list and takes over its contents only after the whole file has been read.
// The font colour and the progress handler are not in the file and stay as they are.
void TCityList::LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress)
{
  TCityList loaded;
  ReadLayerStream(fileName, [&](TBinaryReader& stream) {
    loaded.fFontName = StreamReadString(stream);
    loaded.fFontSize = stream.ReadInt32("town font size");
    loaded.fPopThreshold = stream.ReadInt32("population threshold");
    const int n = stream.ReadCount("town count", kMinTownRecord);
    loaded.fList.reserve(std::size_t(n));
    // Stops Add from sorting after each town; the single Sort after the loop does it once.
    loaded.fUpdating = true;
    for (int i = 0; i < n; ++i) {
      // With 2049 towns the reports come at i = 0, 1024 and 2048, as 0, 0.5 and 1.
      if (i % 1024 == 0 && onLoadProgress)
        onLoadProgress(this, "Cities", n > 1 ? double(i) / (n - 1) : 0.0);
      auto city = std::make_unique<TCity>();
      city->Name = StreamReadString(stream);
      city->Latitude = LatitudeToMercator(ReadFiniteDouble(stream, "town latitude"));
      city->Longitude = ReadFiniteDouble(stream, "town longitude");
      city->Population = stream.ReadInt32("town population");
      city->Height2 = stream.ReadInt32("town half height");
      city->Width2 = stream.ReadInt32("town half width");
      city->AppearsAt = stream.ReadDouble("town appearance zoom");
      loaded.Add(std::move(city));
    }
    loaded.Sort();
    loaded.fUpdating = false;
  });
  fFontName = loaded.fFontName;
  fFontSize = loaded.fFontSize;
  fPopThreshold = loaded.fPopThreshold;
  // Moving a vector leaves the towns where they are, so the moved pointer orders still match the
  // moved owners.
  fList = std::move(loaded.fList);
  fLongSorted = std::move(loaded.fLongSorted);
  fPopSorted = std::move(loaded.fPopSorted);
  fUpdating = false;
}

// Field order and widths must match LoadFromFile. Half sizes and appearance zooms are stored too,
// so a loaded list can be drawn without ranking it again.
void TCityList::SaveToFile(const QString& fileName) const
{
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(fFontSize);
  stream.WriteInt32(fPopThreshold);
  stream.WriteInt32(std::int32_t(fList.size()));
  for (const auto& city : fList) {
    StreamWriteString(stream, city->Name);
    stream.WriteDouble(MercatorToLatitude(city->Latitude));
    stream.WriteDouble(city->Longitude);
    stream.WriteInt32(city->Population);
    stream.WriteInt32(city->Height2);
    stream.WriteInt32(city->Width2);
    stream.WriteDouble(city->AppearsAt);
  }
  WriteLayerFile(fileName, bytes);
}

// The order matters: ranking compares each town with those before it in population order and needs
// the half sizes that Measure sets.
void TCityList::CalculateVisibility()
{
  Sort();
  Measure();
  RankVisibility();
}

void TCityList::Measure()
{
  // Labels of populous towns are measured 4 sizes larger. One digit gives the height for every
  // name, so it depends on the font alone; the width is measured per name. Halves are integers: a
  // width of 45 gives 22.
  const QFont normal = LayerFont(fFontName, fFontSize);
  const QFont large = LayerFont(fFontName, fFontSize + 4);
  const int normalHeight2 = LayerTextSize(normal, "8").height() / 2;
  const int largeHeight2 = LayerTextSize(large, "8").height() / 2;
  for (TCity* city : fPopSorted) {
    const bool big = city->Population >= fPopThreshold;
    city->Height2 = big ? largeHeight2 : normalHeight2;
    city->Width2 = LayerTextSize(big ? large : normal, city->Name).width() / 2;
  }
}

void TCityList::RankVisibility()
{
  // The handler serves one ranking and is dropped even when the list is empty. A moved-from
  // std::function has an unspecified state, hence the explicit reset.
  const TCityProgressNotify progress = std::move(fOnCityProgress);
  fOnCityProgress = nullptr;
  const int n = Count();
  if (n == 0)
    return;

  // The positions and half sizes in population order, read by every body.
  const std::size_t count = std::size_t(n);
  std::vector<double> lat(count), lon(count), h(count), w(count);
  for (int i = 0; i < n; ++i) {
    const TCity* c = fPopSorted[std::size_t(i)];
    lat[std::size_t(i)] = c->Latitude;
    lon[std::size_t(i)] = c->Longitude;
    h[std::size_t(i)] = c->Height2;
    w[std::size_t(i)] = c->Width2;
  }

  std::atomic<int> finished{0};
  std::atomic<bool> stop{false};
  std::mutex failureMutex;
  std::exception_ptr failure;
  // Keeps the first exception and tells the loop to stop. Failures may arise on several threads,
  // so they are stored under a lock and rethrown at the end on the caller's thread.
  auto fail = [&](std::exception_ptr e) {
    const std::lock_guard lock(failureMutex);
    if (!failure)
      failure = e;
    stop = true;
  };

  QCoreApplication* app = QCoreApplication::instance();
  const bool eventLoop = app && QThread::currentThread() == app->thread();
  QEventLoop loop;
  std::mutex progressMutex;
  auto report = [&](const QString& name, double fraction) {
    auto call = [&] {
      // The handler may run inside the event loop, and Qt does not support exceptions passing
      // through that, so they are caught here.
      try {
        progress(nullptr, name, fraction);
      } catch (...) {
        fail(std::current_exception());
      }
    };
    if (eventLoop) {
      SanitizedBlockingCall(&loop, call);
    } else {
      // Without the event loop, reports come straight from the parallel bodies; the lock keeps two
      // of them from entering the handler at once.
      const std::lock_guard lock(progressMutex);
      call();
    }
  };

  auto body = [&](int i) {
    const double lati = lat[std::size_t(i)], loni = lon[std::size_t(i)];
    const double hi = h[std::size_t(i)], wi = w[std::size_t(i)];
    const double* plat = lat.data();
    const double* plon = lon.data();
    const double* ph = h.data();
    const double* pw = w.data();
    // No town gets less than 10, and the most populous, having nothing to compare with, gets
    // exactly 10.
    double best = 10;
    for (int j = 0; j < i; ++j) {
      const double dlat = std::fabs(lati - plat[j]);
      const double dlon = std::fabs(loni - plon[j]);
      // Half sizes are pixels and distances are degrees, so each quotient is the pixels per degree
      // at which the boxes just part on that axis. Half widths 30 and 20 at 0.5 degrees give 100;
      // half heights 8 and 8 at 0.1 give 160. Parting on one axis is enough, so the pair needs
      // 100, and the largest need over all pairs wins.
      const double a = dlat <= kSamePlace ? kNeverApart : (hi + ph[j]) / dlat;
      const double b = dlon <= kSamePlace ? kNeverApart : (wi + pw[j]) / dlon;
      best = std::max(best, std::min(a, b));
    }
    TCity* town = fPopSorted[std::size_t(i)];
    // Each body writes only its own town and reads the shared arrays, so no lock is needed.
    town->AppearsAt = best;
    // Bodies finish out of order, so the fraction comes from the number finished, not from i. Each
    // count is seen by one body, so no multiple of 1024 is reported twice.
    const int c = ++finished;
    if (progress && c % 1024 == 0)
      report(town->Name, double(c) / n);
  };
  auto run = [&] {
    try {
      par::parallel_for(par::blocked_range<int>(0, n, 16), [&](const par::blocked_range<int>& r) {
        for (int i = r.begin(); i != r.end() && !stop; ++i)
          body(i);
      });
    } catch (...) {
      fail(std::current_exception());
    }
  };

  // The task works on this function's locals by reference, so the function must not return before
  // the task has ended.
  if (eventLoop) {
    // The task ends by posting the quit, which runs inside exec.
    QThreadPool::globalInstance()->start([&] {
      run();
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
  } else {
    run();
  }
  if (failure)
    std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------

TCitiesLayer::TCitiesLayer(TMapZoom* zoom, const TPreferences* preferences)
  : TMapLayer(zoom, false), fCityList(std::make_unique<TCityList>(preferences))
{
  // The layer draws with its own copy of the colour; a later change of the list's font colour
  // reaches it only through LoadFromFile.
  fColor = fCityList->FontColor();
}

TCitiesLayer::~TCitiesLayer() = default;

void TCitiesLayer::Clear()
{
  fCityList->Clear();
  SetMapState(msDirty);
}

void TCitiesLayer::LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress)
{
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return;
  fCityList->LoadFromFile(fileName, onLoadProgress);
  // Set after the list has loaded, so an error leaves the former name and density in place.
  fFileName = fileName;
  const TIniFile ini(CityDensityFileName(fileName));
  fCityDensity = ini.ReadFloat("Cities", "Density", 1.0);
  fColor = fCityList->FontColor();
  SetMapState(msDirty);
}

void TCitiesLayer::SetCityDensity(double value)
{
  if (value == fCityDensity)
    return;
  // The new density applies before it is written, so it stays in force even when the write fails
  // or no town file is loaded.
  fCityDensity = value;
  SetMapState(msDirty);
  if (fFileName.isEmpty() || !QFileInfo(fFileName).isFile())
    return;
  const QString ini = CityDensityFileName(fFileName);
  try {
    TIniFile::WriteFloatValue(ini, "Cities", "Density", value);
  } catch (const EIniWriteError& e) {
    Prompts().Message(TPromptKind::pkWarning, "Towns",
                      "The town density could not be saved to " + ini + ": " + QString::fromStdString(e.what()));
  }
}

void TCitiesLayer::SetStrokeColor(TColor value)
{
  if (value == fStrokeColor)
    return;
  fStrokeColor = value;
  SetMapState(msDirty);
}

void TCitiesLayer::SetShowStroke(bool value)
{
  if (value == fShowStroke)
    return;
  fShowStroke = value;
  SetMapState(msDirty);
}

void TCitiesLayer::SetColor(TColor value)
{
  if (value == fColor)
    return;
  fColor = value;
  SetMapState(msDirty);
}

void TCitiesLayer::Draw(QImage& target, double left, double top)
{
  ClearLayerPicture(target);
  const double ppd = Zoom() ? Zoom()->PixelsPerDegree() : 0;
  SetMapBox(target, left, top, ppd);
  const TCityList& list = *fCityList;
  if (list.Count() == 0 || ppd <= 0)
    return;
  // Density scales only the zoom above 10. At 60 pixels per degree a density of 1 gives 50 / 2.5 +
  // 10 = 30, and 2.5 gives 60.
  const double d = (ppd - 10) * fCityDensity / 2.5 + 10;

  QPainter painter(&target);
  const QFont normal = LayerFont(list.FontName(), list.FontSize());
  const QFont large = LayerFont(list.FontName(), list.FontSize() + 4);
  const int normalAscent = QFontMetrics(normal, &target).ascent();
  const int largeAscent = QFontMetrics(large, &target).ascent();
  const QColor color = LayerColor(fColor);
  const QColor stroke = LayerColor(fStrokeColor);
  const QColor black(0, 0, 0);
  const TGeoBox& box = MapBox();
  const QFont* current = nullptr;

  // Starting at the left edge and stopping past the right one limits the walk to the towns in the
  // visible band; this relies on the longitude order being sorted.
  for (int i = list.FindIndex(box.Minimum().Longitude()); i < list.Count(); ++i) {
    const TCity& town = *list.GetCity(i, tiLongitude);
    if (town.Longitude > box.Maximum().Longitude())
      break;
    // The negated comparison also skips a town whose stored zoom is not a number. A town whose own
    // point lies outside the box is left out, even if its label would reach in.
    if (!(d > town.AppearsAt) || !box.PointInBox(town.Longitude, town.Latitude))
      continue;
    const bool big = town.Population > list.PopulationThreshold();
    const QFont& font = big ? large : normal;
    if (current != &font) {
      painter.setFont(font);
      current = &font;
    }
    const int x = GeoToPixel(town.Longitude - left, ppd);
    const int y = GeoToPixel(top - town.Latitude, ppd);
    painter.fillRect(QRect(x - 2, y - 2, 4, 4), black);
    const int tx = x - town.Width2;
    // drawText wants the baseline, so the ascent is added to the label's top. With y = 100,
    // Height2 = 8 and an ascent of 12 the top is 81 and the baseline 93; the label ends at 97,
    // just above the marker that starts at 98.
    const int ty = y - 2 * town.Height2 - 3 + (big ? largeAscent : normalAscent);
    // The outline is the name drawn nine times, shifted by up to one pixel each way, and must come
    // before the name itself.
    if (fShowStroke) {
      painter.setPen(stroke);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          painter.drawText(QPoint(tx + dx, ty + dy), town.Name);
    }
    painter.setPen(color);
    painter.drawText(QPoint(tx, ty), town.Name);
  }
}

void TCitiesLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteRGB(writer, fColor, "Color");
  JsonWriteBoolean(writer, fShowStroke, "Show Stroke");
  JsonWriteRGB(writer, fStrokeColor, "Stroke Color");
  writer.EndObject();
}

void TCitiesLayer::ReadProperties(const TJsonValue& obj)
{
  TColor color = fColor, strokeColor = fStrokeColor;
  bool showStroke = fShowStroke;
  JsonReadRGB(obj, color, "Color", clBlack);
  JsonReadBoolean(obj, showStroke, "Show Stroke", false);
  JsonReadRGB(obj, strokeColor, "Stroke Color", clBlack);
  // Going through the setters marks the layer dirty only if a value really changed.
  SetColor(color);
  SetShowStroke(showStroke);
  SetStrokeColor(strokeColor);
}
