#pragma once
#include <QString>
#include <span>
#include <vector>

#include "geometry/GeoBox.h"

// One ring of a shape: its points (a closed ring repeats the first point as
// its last), the segments between consecutive points, box, area, perimeter,
// hole flag and centre. Points are kept in one contiguous array and segment
// lengths in another; segment i runs from point i to point i + 1.
//
// With x = longitude and y = stored latitude, a clockwise ring has a positive
// signed area and is solid, a counterclockwise one is a hole; a ring takes
// its hole flag from its direction when it closes.
class TGeoPart {
public:
  TGeoPart() = default;
  // A copy built from the other part's points (tag not copied).
  TGeoPart(const TGeoPart& o);
  TGeoPart& operator=(const TGeoPart&) = delete;

  // Appends a point; closes the ring (and returns true) when it agrees with
  // the first point within the point tolerance. Longitude first.
  bool AddPoint(double longitude, double latitude);
  bool AddPoint(const TGeoPoint& p) { return AddPoint(p.Longitude(), p.Latitude()); }
  bool AddPoint(const TGeoVertex& v) { return AddPoint(v.fLongitude, v.fLatitude); }
  // Takes a whole ring at once: points and the lengths of the segments
  // between them (one fewer); closes it when the last point agrees with the
  // first. Same result as adding the points one by one.
  void AssignRing(std::vector<TGeoVertex> points, std::vector<double> lengths);
  // Takes a ring as a file holds it: true latitude then longitude per point.
  // The same result as AddPoint of each point with its latitude made
  // Mercator, with one latitude conversion per point instead of three. An
  // empty part uses the room SetCapacity reserved.
  void AssignTrueRing(std::span<const double> latLon);
  bool Closed() const;
  // Hands the point and length arrays over (the part is left without
  // points), so that a new ring can reuse their memory.
  void TakeBuffers(std::vector<TGeoVertex>& points, std::vector<double>& lengths);
  void ClosePolygon();
  // Frees the points; area, perimeter and hole flag keep their values.
  void Clear();
  // Removes one point and rejoins the ring.
  void Delete(int index);
  // Closes an open end and cuts spikes (A, B, A); true when nothing changed.
  bool Clean();
  // Cuts out loops that return to an earlier point.
  void RemoveSpikes();
  // Reverses the direction and toggles the hole flag.
  void ReversePoints();
  void RecreateBox();
  // Deletes the points strictly between i1 and i2 along the ring.
  void DeleteSegment(int i1, int i2);

  // Signed spherical area (square miles), positive for a clockwise ring.
  double CalculateArea() const;
  double CalculatePerimiter() const;
  void CalculateCenter();
  // Even-odd test. Longitude first.
  bool IsPointInPart(double longitude, double latitude) const;
  bool IsPointInPart(const TGeoPoint& p) const { return IsPointInPart(p.Longitude(), p.Latitude()); }
  bool IsBoxInPart(const TGeoBox& box) const;
  bool IsHoleInPart(const TGeoPart& other) const;
  // The boxes intersect and some segment midpoints agree (zero tolerance).
  bool IsNeighbor(const TGeoPart& other) const;
  // Miles of this ring's segments that match segments of the other.
  double CommonBorder(const TGeoPart& other) const;
  bool ContainsLine(const TGeoLine& line) const;
  bool SameAs(const TGeoPart& other) const;
  // Latitude first; segments of no length are skipped; 1e40 without segments.
  double MilesToBorder(double latitude, double longitude) const;
  // Planar 4 pi A / P^2 in stored degrees (not capped).
  double Compactness() const;
  [[noreturn]] void Integrity() const;
  // Text dump of the points (stored values).
  void SaveToFile(const QString& fileName) const;
  // One "latitude,longitude" line per point (stored values), also put on the clipboard.
  void Write(const QString& fileName) const;

  bool IsHole() const { return fHole; }
  // Reverses the ring when its direction disagrees with the new flag.
  void SetIsHole(bool hole);
  double Area() const { return fArea; }
  void SetArea(double area) { fArea = area; }
  double Perimiter() const { return fPerimiter; }
  bool IsPoint() const { return fPoints.size() < 2; }
  int PointCount() const { return int(fPoints.size()); }
  int LineCount() const { return fPoints.empty() ? 0 : int(fPoints.size()) - 1; }
  int Capacity() const { return int(fPoints.capacity()); }
  void SetCapacity(int n);
  const TGeoBox& Box() const { return fBox; }
  TGeoBox& Box() { return fBox; }
  const TGeoPoint& Center() const { return fCenter; }
  TGeoPoint& Center() { return fCenter; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t tag) { fTag = tag; }

  TGeoPoint Point(int index) const { return TGeoPoint(fPoints.at(std::size_t(index))); }
  const TGeoVertex& Vertex(int index) const { return fPoints.at(std::size_t(index)); }
  // Replaces a point; the two segments at it get new lengths.
  void SetPoint(int index, const TGeoPoint& p);
  std::span<const TGeoVertex> Vertices() const { return fPoints; }
  std::span<const double> Lengths() const { return fLengths; }
  TGeoLine Line(int index) const
  {
    const auto i = std::size_t(index);
    return TGeoLine(fPoints.at(i), fPoints.at(i + 1), fLengths.at(i));
  }
  // Ring neighbours of a segment; -1 at the open ends of an unclosed ring.
  int NextLineIndex(int index) const;
  int PreviousLineIndex(int index) const;

  // Hole byte, area, box, centre, int32 n, n points (true latitudes).
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // {"Latitudes": [...true], "Longitudes": [...]}.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  void CloseRing();
  // Area, hole flag, perimeter and centre from the points of a closed ring.
  void Recalculate();
  void DeletePoint(std::size_t index);
  void DeleteRange(std::size_t from, std::size_t count);
  double SegmentLength(std::size_t i) const
  {
    const TGeoVertex &a = fPoints[i], &b = fPoints[i + 1];
    return StoredMiles(a.fLatitude, a.fLongitude, b.fLatitude, b.fLongitude);
  }
  void ReverseArrays();

  std::vector<TGeoVertex> fPoints;
  std::vector<double> fLengths;
  bool fLinked = false; // first and last segments joined
  bool fHole = false;
  double fArea = 0;
  TGeoBox fBox;
  TGeoPoint fCenter;
  double fPerimiter = 0;
  std::int32_t fTag = 0;
};
