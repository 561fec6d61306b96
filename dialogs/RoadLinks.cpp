/*
 * Turns roads into links between zip codes. A point lookup over a grid tells which zip code holds
 * a road point; the two walks use it to list where a road passes from one zip code into another,
 * as bridges or as drive times. The walks only read the zip codes and append to their own step
 * list, so that RunRoadWalks can run many at once while the calling thread applies the results in
 * road order. The index and the link snapshot must be made before the walks start. The remaining
 * functions derive speeds, add a link in both directions and save link files.
 */
#include "dialogs/RoadLinks.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include "support/Parallel.h"

#include "geography/ZipLinks.h"
#include "geometry/GeoBox.h"
#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/Zipcode.h"
#include "support/Prompts.h"

namespace {

std::vector<int> Speeds(const std::vector<TRoadsLayer*>& roadTypes)
{
  std::vector<int> speeds;
  speeds.reserve(roadTypes.size());
  for (const TRoadsLayer* type : roadTypes)
    speeds.push_back(type->Speed());
  return speeds;
}

TZipcode* ZipAt(const TZipPointIndex& zips, const TGeoPoint& point) { return zips.Find(point); }

}  // namespace

double BridgeSpeed(const std::vector<TRoadsLayer*>& roadTypes) { return TZipLinkFile::DefaultSpeed(Speeds(roadTypes)); }

// With road types at 55 and 30 the result is 0.5 x 30 = 15; a slowest type of 15 gives 7.5, raised
// to 10. An empty list starts from the cap and gives 35.
double DefaultDriveSpeed(const std::vector<TRoadsLayer*>& roadTypes)
{
  double slowest = kRoadSpeedCap;
  for (const TRoadsLayer* type : roadTypes)
    slowest = std::min(slowest, double(type->Speed()));
  return std::max(kMinimumRoadSpeed, kDriveTimeSpeedFactor * slowest);
}

// Builds the grid as one flat array: every cell's positions lie together in fPositions, and fStart
// tells where each cell begins. The boxes are read here once, so a later change of an outline or
// of the sorted list would leave the index wrong.
TZipPointIndex::TZipPointIndex(const TAlignmentZipcodes& zips) : fZips(zips)
{
  const auto& sorted = zips.SortedZipList();
  std::vector<std::int32_t> outlined;
  std::vector<double> sizes;
  TGeoBox bounds;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const TZipcode* zip = sorted[i];
    // A zip code without an outline, or one that is only a point, can't hold a point and stays out
    // of the grid. When none is left fStart stays empty, which Find takes as "no zip code
    // anywhere".
    if (!zip->Shape() || zip->IsPoint())
      continue;
    const TGeoBox& box = zip->Shape()->Box();
    outlined.push_back(std::int32_t(i));
    sizes.push_back(std::max(box.Maximum().Longitude() - box.Minimum().Longitude(),
                             box.Maximum().Latitude() - box.Minimum().Latitude()));
    // The first box is assigned rather than added, so that the bounds don't depend on what an
    // unset box holds.
    if (outlined.size() == 1)
      bounds.Assign(box);
    else
      bounds.Add(box);
  }
  if (outlined.empty())
    return;
  fWest = bounds.Minimum().Longitude();
  fSouth = bounds.Minimum().Latitude();
  const double width = bounds.Maximum().Longitude() - fWest, height = bounds.Maximum().Latitude() - fSouth;
  // Cells twice the median outline: a few outlines a cell where they are
  // dense; at most 4 M cells.
  std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
  // The floor of 1e-6 keeps the step above zero when the outlines have no extent. Bounds of 10 by
  // 10 degrees with a median outline of 0.1 give a step of 0.2, hence 51 columns and 51 rows; the
  // cell limit would only ask for 0.005.
  fStep = std::max({2 * sizes[sizes.size() / 2], 1e-6, std::sqrt(width * height / 4e6)});
  fColumns = std::int32_t(width / fStep) + 1;
  fRows = std::int32_t(height / fStep) + 1;
  // The range of columns and rows a box meets, both ends included. Clamping keeps a box on the
  // outer edge inside the grid in spite of rounding.
  const auto span = [&](const TGeoBox& box, std::int32_t& c0, std::int32_t& c1, std::int32_t& r0, std::int32_t& r1) {
    c0 = std::clamp(std::int32_t((box.Minimum().Longitude() - fWest) / fStep), 0, fColumns - 1);
    c1 = std::clamp(std::int32_t((box.Maximum().Longitude() - fWest) / fStep), 0, fColumns - 1);
    r0 = std::clamp(std::int32_t((box.Minimum().Latitude() - fSouth) / fStep), 0, fRows - 1);
    r1 = std::clamp(std::int32_t((box.Maximum().Latitude() - fSouth) / fStep), 0, fRows - 1);
  };
  fStart.assign(std::size_t(fColumns) * std::size_t(fRows) + 1, 0);
  // The first pass counts the entries of each cell one place to the right; the second sums the
  // counts into start offsets and then places the positions. Cells with 2, 0 and 3 entries count
  // as 0, 2, 0, 3 and become the starts 0, 2, 2, 5. The extra element at the end lets the last
  // cell be read like the others.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::int32_t> fill;
    if (pass == 1) {
      for (std::size_t c = 1; c < fStart.size(); ++c)
        fStart[c] += fStart[c - 1];
      fPositions.resize(std::size_t(fStart.back()));
      // A moving copy of the starts marks the next free slot of each cell, so fStart itself stays
      // intact.
      fill.assign(fStart.begin(), fStart.end() - 1);
    }
    for (const std::int32_t position : outlined) {
      std::int32_t c0, c1, r0, r1;
      span(sorted[std::size_t(position)]->Shape()->Box(), c0, c1, r0, r1);
      for (std::int32_t r = r0; r <= r1; ++r)
        for (std::int32_t c = c0; c <= c1; ++c) {
          const std::size_t cell = std::size_t(r) * std::size_t(fColumns) + std::size_t(c);
          if (pass == 0)
            ++fStart[cell + 1];
          else
            fPositions[std::size_t(fill[cell]++)] = position;
        }
    }
  }
}

TZipcode* TZipPointIndex::Find(const TGeoPoint& point) const
{
  if (fStart.empty())
    return nullptr;
  const double x = (point.Longitude() - fWest) / fStep, y = (point.Latitude() - fSouth) / fStep;
  // Written as a negation so that a coordinate that is not a number is refused too; it must not
  // reach the conversion to an index below.
  if (!(x >= 0 && y >= 0 && x < fColumns && y < fRows))
    return nullptr;
  const std::size_t cell = std::size_t(std::int32_t(y)) * std::size_t(fColumns) + std::size_t(std::int32_t(x));
  const auto& sorted = fZips.SortedZipList();
  std::int32_t start = -1;
  std::int64_t best = -1;
  TZipcode* found = nullptr;
  for (std::int32_t k = fStart[cell]; k < fStart[cell + 1]; ++k) {
    const std::int32_t position = fPositions[std::size_t(k)];
    TZipcode* zip = sorted[std::size_t(position)];
    // The box test is cheap and rejects most outlines of the cell before the exact test has to
    // run.
    if (!zip->Shape()->Box().PointInBox(point) || !zip->IsPointInZip(point, 0))
      continue;
    // The longitude search is put off until some zip code really holds the point, and is then
    // reused for the other candidates of the cell.
    if (start < 0)
      start = fZips.SearchLongitude(point.Longitude());
    // Find's order: the start, then one up, one down, two up, two down...
    const std::int64_t rank = position == start  ? 0
                              : position > start ? 2 * std::int64_t(position - start) - 1
                                                 : 2 * std::int64_t(start - position);
    if (best < 0 || rank < best) {
      best = rank;
      found = zip;
    }
  }
  return found;
}

// Sorted once here because Contains finds a pair by binary search.
TLinkSnapshot::TLinkSnapshot(const TAlignmentZipcodes& zips)
{
  for (const auto& zip : zips.ZipcodeList())
    for (std::int32_t i = 0; i < zip->Neighbors().Count(); ++i)
      fLinks.emplace_back(zip.get(), zip->Neighbors()[i]->Zipcode());
  std::sort(fLinks.begin(), fLinks.end());
}

bool TLinkSnapshot::Contains(const TZipcode* from, const TZipcode* to) const
{
  return std::binary_search(fLinks.begin(), fLinks.end(), std::make_pair(from, to));
}

bool LinkBothWays(TZipcode* from, TZipcode* to, std::int32_t minutes)
{
  if (from->Neighbors().Contains(to))
    return false;
  from->Neighbors().Add(to, minutes, 0);
  // A link back that already exists keeps its own minutes.
  if (!to->Neighbors().Contains(from))
    to->Neighbors().Add(from, minutes, 0);
  return true;
}

bool CrossesAnotherZip(const TZipPointIndex& zips, const TGeoPoint& startPoint, const TGeoPoint& endPoint)
{
  const double miles = startPoint.Miles(endPoint);
  if (miles < kShortRoadStep)
    return false;
  const TZipcode* startZip = ZipAt(zips, startPoint);
  const TZipcode* endZip = ZipAt(zips, endPoint);
  // A sample in no zip code doesn't count as a crossing, nor does one in the zip code of either
  // end.
  const auto inAnother = [&](double longitude, double latitude) {
    const TZipcode* zip = ZipAt(zips, TGeoPoint(longitude, latitude));
    return zip && zip != startZip && zip != endZip;
  };
  if (miles < kMidpointRoadStep)
    return inAnother((startPoint.Longitude() + endPoint.Longitude()) / 2,
                     (startPoint.Latitude() + endPoint.Latitude()) / 2);
  // The short steps have returned by now, so miles is never zero here. A step of 0.2 miles gives a
  // fraction of about 0.284 and samples at 0.284, 0.568 and 0.852; the next would pass 1 and ends
  // the loop. The samples run from the end point towards the start point, which doesn't matter for
  // the answer.
  const double step = kShortRoadStep / miles;
  for (int k = 1;; ++k) {
    const double f = k * step;
    if (f >= 1)
      return false;
    if (inAnother(startPoint.Longitude() * f + endPoint.Longitude() * (1 - f),
                  startPoint.Latitude() * f + endPoint.Latitude() * (1 - f)))
      return true;
  }
}

void WalkBridges(const TZipPointIndex& zips, const TLinkSnapshot& links, const TRoad& road, bool crossingTest,
                 TRoadZipSteps& steps)
{
  const auto points = road.Points();
  const int n = int(points.size());
  if (n == 0)
    return;
  TZipcode* first = ZipAt(zips, TGeoPoint(points[0]));
  TZipcode* last = ZipAt(zips, TGeoPoint(points[std::size_t(n - 1)]));
  // Also ends the walk for a road of one point, and when neither end lies in a zip code, as both
  // are then null. Past this line at least one end is known.
  if (first == last)
    return;
  TZipcode* current = first ? first : last;
  TGeoPoint at(points[first ? 0 : std::size_t(n - 1)]);
  const auto examine = [&](int index) {
    const TGeoPoint point(points[std::size_t(index)]);
    TZipcode* zip = ZipAt(zips, point);
    if (!zip)
      return;
    // The snapshot doesn't grow during the walk, so a road that goes back and forth can append the
    // same pair twice; LinkBothWays adds nothing the second time. The lookup in the snapshot comes
    // first because the crossing test costs several point searches.
    if (zip != current && !links.Contains(current, zip) && !(crossingTest && CrossesAnotherZip(zips, at, point)))
      steps.push_back({current, zip, 0});
    // Moves on even when the step was refused, so the next step is judged from the zip code the
    // road is now in. Points in no zip code leave both values alone, and the next step then spans
    // the gap.
    current = zip;
    at = point;
  };
  if (first)
    for (int i = 2; i <= n - 1; ++i)
      examine(i);
  else
    for (int i = n - 2; i >= 0; --i)
      examine(i);
}

void WalkDriveTimes(const TZipPointIndex& zips, const TRoad& road, std::int32_t speed, TRoadZipSteps& steps)
{
  const auto points = road.Points();
  const int n = int(points.size());
  if (n == 0)
    return;
  TZipcode* current = ZipAt(zips, TGeoPoint(points[0]));
  TZipcode* last = ZipAt(zips, TGeoPoint(points[std::size_t(n - 1)]));
  if (current == last || !current)
    return;
  // Stops as soon as the zip code of the last point is reached, even if the road leaves it again
  // later. When the last point lies in none, last is null and the walk runs through the remaining
  // points.
  for (int i = 2; i < n - 1 && current != last; ++i) {
    const TGeoPoint point(points[std::size_t(i)]);
    // Testing the current zip code first saves the index search for most points. It also keeps the
    // walk in the current zip code where outlines overlap.
    if (current->IsPointInZip(point, 0))
      continue;
    TZipcode* zip = ZipAt(zips, point);
    if (!zip || zip == current)
      continue;
    // The minutes are worked out between the two zip codes, not along the road.
    steps.push_back({current, zip, current->TravelTime(zip, speed)});
    current = zip;
  }
}

void RunOnWorkerThread(const std::function<void(const TPostToCaller& post)>& job)
{
  QObject receiver;
  QEventLoop loop;
  std::exception_ptr jobError;
  std::exception_ptr postedError;
  // Atomic because the calling thread sets it and the worker reads it. postedError is touched by
  // the calling thread alone, and jobError is read only after the wait.
  std::atomic<bool> failed{false};
  const TPostToCaller post = [&](std::function<void()> call) {
    if (failed.load())
      return false;
    QMetaObject::invokeMethod(
        &receiver,
        [&, call = std::move(call)] {
          if (postedError)
            return;
          try {
            call();
          } catch (...) {
            postedError = std::current_exception();
            failed.store(true);
          }
        },
        Qt::QueuedConnection);
    return true;
  };
  std::unique_ptr<QThread> thread(QThread::create([&] {
    try {
      job(post);
    } catch (...) {
      jobError = std::current_exception();
    }
  }));
  // Delivered after everything the job posted.
  QObject::connect(thread.get(), &QThread::finished, &receiver, [&] { loop.quit(); }, Qt::QueuedConnection);
  thread->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The worker uses locals of this function by reference, so it must have ended before they go. An
  // error of a posted function is raised ahead of one from the job.
  thread->wait();
  if (postedError)
    std::rethrow_exception(postedError);
  if (jobError)
    std::rethrow_exception(jobError);
}

void RunRoadWalks(std::int32_t count, const std::function<void(std::int32_t road, TRoadZipSteps& steps)>& walk,
                  const std::function<void(std::int32_t road, const TRoadZipSteps& steps)>& apply)
{
  // Blocks let applying begin while later roads are still being walked. A count of 10000 makes
  // blocks of 4096, 4096 and 1808 roads.
  constexpr std::int32_t kBlock = 4096;
  RunOnWorkerThread([&](const TPostToCaller& post) {
    for (std::int32_t first = 0; first < count; first += kBlock) {
      const std::int32_t n = std::min(kBlock, count - first);
      // Each walk writes to its own slot, so no lock is needed. The shared pointer keeps the block
      // alive until its posted function has run, by which time the job may be several blocks
      // ahead.
      auto block = std::make_shared<std::vector<TRoadZipSteps>>(std::size_t(n));
      par::parallel_for(par::blocked_range<std::int32_t>(0, n, 16), [&](const par::blocked_range<std::int32_t>& range) {
        for (std::int32_t i = range.begin(); i != range.end(); ++i)
          walk(first + i, (*block)[std::size_t(i)]);
      });
      if (!post([&apply, block, first] {
            for (std::size_t i = 0; i < block->size(); ++i)
              apply(first + std::int32_t(i), (*block)[i]);
          }))
        return;
    }
  });
}

void WriteLinkLines(const QString& fileName, const QStringList& lines, bool utf16)
{
  QString text;
  for (const QString& line : lines)
    text += line + QStringLiteral("\r\n");
  QByteArray bytes;
  if (utf16) {
    // The length is given explicitly, and the characters follow in memory order at two bytes each,
    // which matches this mark on a little-endian machine. The one line "A" makes 2 + 6 = 8 bytes.
    bytes = QByteArray("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  } else {
    bytes = text.toUtf8();
  }
  QSaveFile file(fileName);
  // An existing file is replaced only by the commit; a failure before it leaves the old contents
  // in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(
        QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()).toStdString());
}

QString AskLinkFileName(const QString& title, const QString& typeCaption, const QString& geographyFileName)
{
  const QFileInfo geography(geographyFileName);
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{typeCaption, QStringLiteral("*.brg")}};
  setup.fDefaultExtension = QStringLiteral(".brg");
  setup.fFolder = geography.absolutePath();
  // Only the last suffix is dropped: "Area.2.geo" suggests "Area.2.brg".
  setup.fFileName = geography.absolutePath() + QLatin1Char('/') + geography.completeBaseName() + QStringLiteral(".brg");
  setup.fOverwritePrompt = true;
  const QString fileName = Prompts().SaveFile(setup);
  return fileName.isEmpty() ? QString() : ApplyDefaultExtension(fileName, setup);
}
