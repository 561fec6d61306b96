#pragma once
// Zip-code links made from roads: the walks along a road that find the zip
// codes it joins, the crossing test, the derived speeds, the link files, and
// the runner that walks roads on worker threads while the calling thread
// applies each road's result in road order.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TAlignmentZipcodes;
class TGeoPoint;
class TRoad;
class TRoadsLayer;
class TZipcode;

// Upper bound of the slowest road speed the derived speeds start from.
constexpr double kRoadSpeedCap = 70;
constexpr double kBridgeSpeedFactor = 0.6;
constexpr double kDriveTimeSpeedFactor = 0.5;
// Lower bound of both derived speeds.
constexpr double kMinimumRoadSpeed = 10;
// 300 feet: a shorter road step never crosses a zip code; also the sampling
// step of the crossing test.
constexpr double kShortRoadStep = 0.056818181818181816;
// 600 feet: below it only the midpoint of a step is tested.
constexpr double kMidpointRoadStep = 0.11363636363636363;

// The speed of new bridges: max(10, 0.6 x min(70, slowest road type)).
double BridgeSpeed(const std::vector<TRoadsLayer*>& roadTypes);
// The default drive speed: max(10, 0.5 x min(70, slowest road type)).
double DefaultDriveSpeed(const std::vector<TRoadsLayer*>& roadTypes);

// One change of zip code along a road: from, to and the minutes of the step
// (the drive-time walk only).
struct TRoadZipStep {
  TZipcode* fFrom = nullptr;
  TZipcode* fTo = nullptr;
  std::int32_t fMinutes = 0;
};
using TRoadZipSteps = std::vector<TRoadZipStep>;

// The links of a zip-code set as they were when it was made: the walks on
// worker threads read it while the calling thread adds links to the set.
class TLinkSnapshot {
public:
  explicit TLinkSnapshot(const TAlignmentZipcodes& zips);
  // Whether from had a link to to.
  bool Contains(const TZipcode* from, const TZipcode* to) const;

private:
  std::vector<std::pair<const TZipcode*, const TZipcode*>> fLinks;
};

// A new link from one zip code to another and back, with the minutes and no
// border; false (nothing added) when the first had a link to the second.
bool LinkBothWays(TZipcode* from, TZipcode* to, std::int32_t minutes);

// The zip code that holds a point (no tolerance: point zip codes never do),
// the same one the set's Find gives: among the zip codes that hold the point
// the first in Find's order, which starts at the longitude's position of the
// sorted list and alternates up and down from it. A grid over the outlines'
// boxes names the few zip codes to test, so that a point outside every zip
// code costs no scan of the list. The set must not change while it is used.
class TZipPointIndex {
public:
  explicit TZipPointIndex(const TAlignmentZipcodes& zips);
  TZipcode* Find(const TGeoPoint& point) const;
  const TAlignmentZipcodes& Zipcodes() const { return fZips; }

private:
  const TAlignmentZipcodes& fZips;
  double fWest = 0, fSouth = 0, fStep = 0.1;
  std::int32_t fColumns = 0, fRows = 0;
  // Per grid cell (row-major) the sorted-list positions of the zip codes
  // whose outline box meets it: fStart[c] to fStart[c + 1] in fPositions.
  std::vector<std::int32_t> fStart;
  std::vector<std::int32_t> fPositions;
};

// Whether the straight step between two road points (stored coordinates)
// passes through a zip code other than those of its ends: never below 300
// feet; below 600 feet the midpoint is tested, else a point every 300 feet.
bool CrossesAnotherZip(const TZipPointIndex& zips, const TGeoPoint& startPoint, const TGeoPoint& endPoint);

// The bridge walk of one road. From the zip code of the first point (the
// points from index 2 on), or when that point lies in none from the zip code
// of the last point backwards (from index n - 2 down to 0); nothing when both
// ends lie in the same zip code or in none. Every step into a zip code other
// than the current one that had no link from it (and, with crossingTest,
// does not cross a third zip code) is appended; the current zip code and
// point follow every point that lies in a zip code.
void WalkBridges(const TZipPointIndex& zips, const TLinkSnapshot& links, const TRoad& road, bool crossingTest,
                 TRoadZipSteps& steps);
// The drive-time walk of one road: from the zip code of the first point
// towards that of the last (nothing when they are equal or the first point
// lies in none), the points from index 2 while below n - 1, each step into
// another zip code with its minutes at the speed (1 or more).
void WalkDriveTimes(const TZipPointIndex& zips, const TRoad& road, std::int32_t speed, TRoadZipSteps& steps);

// Runs job on a worker thread while the calling thread's event loop runs,
// user input excluded; post queues a function to run on the calling thread,
// in posting order, and answers false (queueing nothing) once a posted
// function failed, so that the job can stop. Returns once the job and every
// posted function ran; an error of the job or of a posted function (after
// which later posted functions are skipped) is raised here.
using TPostToCaller = std::function<bool(std::function<void()>)>;
void RunOnWorkerThread(const std::function<void(const TPostToCaller& post)>& job);

// Walks roads 0..count-1 on worker threads, in blocks, the roads of a block
// in parallel, and hands every road's steps to apply on the calling thread in
// road order (roads without steps included).
void RunRoadWalks(std::int32_t count, const std::function<void(std::int32_t road, TRoadZipSteps& steps)>& walk,
                  const std::function<void(std::int32_t road, const TRoadZipSteps& steps)>& apply);

// Writes the lines, each ended by CR LF, through a temporary file: as
// UTF-16LE with a byte-order mark, or as UTF-8. A failure raises naming the
// file and the reason.
void WriteLinkLines(const QString& fileName, const QStringList& lines, bool utf16);

// Asks where to save a link file: a save dialog with the title and the one
// file type (".brg"), opening on the geography file's name with ".brg" in its
// folder, asking before overwriting. The chosen name with the extension, or
// empty when cancelled.
QString AskLinkFileName(const QString& title, const QString& typeCaption, const QString& geographyFileName);
