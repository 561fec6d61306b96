#pragma once
#include <QString>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/GeoBox.h"

// The points of a ring and the lengths of its segments in one block: room
// for Capacity() points, then for one length fewer. The counts are
// independent; entries past them are unset.
class TRingArrays {
public:
  TRingArrays() = default;
  TRingArrays(const TRingArrays&) = delete;
  TRingArrays& operator=(const TRingArrays&) = delete;
  TRingArrays(TRingArrays&& o) noexcept { Swap(o); }
  TRingArrays& operator=(TRingArrays&& o) noexcept
  {
    TRingArrays gone;
    gone.Swap(o);
    Swap(gone);
    return *this;
  }
  ~TRingArrays();

  TGeoVertex* Points() const { return static_cast<TGeoVertex*>(fBlock); }
  double* Lengths() const { return reinterpret_cast<double*>(Points() + fCapacity); }
  std::size_t PointCount() const { return fPoints; }
  std::size_t LengthCount() const { return fLengths; }
  std::size_t Capacity() const { return fCapacity; }

  // Room for n points (and n - 1 lengths); the contents stay.
  void Reserve(std::size_t n);
  // The room the contents need and no more.
  void ShrinkToFit() { Resize(std::max<std::size_t>(fPoints, fLengths > 0 ? fLengths + 1 : 0)); }
  void PushPoint(const TGeoVertex& v)
  {
    if (fPoints == fCapacity)
      Grow(fPoints + 1);
    Points()[fPoints++] = v;
  }
  void PushLength(double length)
  {
    if (fLengths + 1 >= fCapacity)
      Grow(fLengths + 2);
    Lengths()[fLengths++] = length;
  }
  // New points and lengths are unset until written (within the room).
  void SetPointCount(std::size_t n);
  // New lengths are 0.
  void SetLengthCount(std::size_t n);
  void ErasePoints(std::size_t from, std::size_t to);
  void EraseLengths(std::size_t from, std::size_t to);
  // Copies the arrays in, in the room there is when it is enough.
  void Assign(std::span<const TGeoVertex> points, std::span<const double> lengths);
  // Empties both arrays; the room stays.
  void Clear() { fPoints = fLengths = 0; }
  void Swap(TRingArrays& o) noexcept;

private:
  // Room for at least n points, growing as a vector does.
  void Grow(std::size_t n) { Reserve(std::max(n, 2 * std::size_t(fCapacity))); }
  // Exactly n points of room (at least the contents).
  void Resize(std::size_t n);

  void* fBlock = nullptr;
  std::uint32_t fPoints = 0;
  std::uint32_t fLengths = 0;
  std::uint32_t fCapacity = 0;
};

// One ring of a shape: its points (a closed ring repeats the first point as
// its last), the segments between consecutive points, box, area, perimeter,
// hole flag and centre. Points are kept in one contiguous array and segment
// lengths in another, both in one block; segment i runs from point i to point
// i + 1.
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
  // The whole part, tag included, moves; the other is left without points.
  TGeoPart(TGeoPart&& o) noexcept { *this = std::move(o); }
  TGeoPart& operator=(TGeoPart&& o) noexcept;

  // Appends a point; closes the ring (and returns true) when it agrees with
  // the first point within the point tolerance. Longitude first.
  bool AddPoint(double longitude, double latitude);
  bool AddPoint(const TGeoPoint& p) { return AddPoint(p.Longitude(), p.Latitude()); }
  bool AddPoint(const TGeoVertex& v) { return AddPoint(v.fLongitude, v.fLatitude); }
  // Takes a whole ring at once: points and the lengths of the segments
  // between them (one fewer); closes it when the last point agrees with the
  // first. Same result as adding the points one by one. The arrays are
  // copied into the room the part has when it is enough.
  void AssignRing(std::span<const TGeoVertex> points, std::span<const double> lengths);
  // Takes a ring as a file holds it: true latitude then longitude per point.
  // The same result as AddPoint of each point with its latitude made
  // Mercator, with one latitude conversion per point instead of three. An
  // empty part uses the room SetCapacity reserved.
  void AssignTrueRing(std::span<const double> latLon);
  bool Closed() const;
  // Takes over the other part's arrays with their room (that part is left
  // without points and room), so that a new ring can reuse the memory; this
  // part's own arrays are freed.
  void TakeArrays(TGeoPart& other);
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
  bool IsPoint() const { return NP() < 2; }
  int PointCount() const { return int(NP()); }
  int LineCount() const { return NP() == 0 ? 0 : int(NP()) - 1; }
  int Capacity() const { return int(fRing.Capacity()); }
  void SetCapacity(int n);
  const TGeoBox& Box() const { return fBox; }
  TGeoBox& Box() { return fBox; }
  const TGeoPoint& Center() const { return fCenter; }
  TGeoPoint& Center() { return fCenter; }
  std::int32_t Tag() const { return fTag; }
  void SetTag(std::int32_t tag) { fTag = tag; }

  TGeoPoint Point(int index) const { return TGeoPoint(Vertex(index)); }
  const TGeoVertex& Vertex(int index) const { return Pts()[CheckedPoint(std::size_t(index))]; }
  // Replaces a point; the two segments at it get new lengths.
  void SetPoint(int index, const TGeoPoint& p);
  std::span<const TGeoVertex> Vertices() const { return {Pts(), NP()}; }
  std::span<const double> Lengths() const { return {Lens(), NL()}; }
  TGeoLine Line(int index) const
  {
    const auto i = std::size_t(index);
    if (i + 1 >= NP() || i >= NL())
      OutOfRange(i, NL());
    return TGeoLine(Pts()[i], Pts()[i + 1], Lens()[i]);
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
  TGeoVertex* Pts() const { return fRing.Points(); }
  double* Lens() const { return fRing.Lengths(); }
  std::size_t NP() const { return fRing.PointCount(); }
  std::size_t NL() const { return fRing.LengthCount(); }
  // The index, or std::out_of_range past the points.
  std::size_t CheckedPoint(std::size_t index) const
  {
    if (index >= NP())
      OutOfRange(index, NP());
    return index;
  }
  [[noreturn]] static void OutOfRange(std::size_t index, std::size_t count);
  // Box and closing of a ring whose arrays were just assigned.
  void RingAssigned();
  void CloseRing();
  // Area, hole flag, perimeter and centre from the points of a closed ring.
  void Recalculate();
  void DeletePoint(std::size_t index);
  void DeleteRange(std::size_t from, std::size_t count);
  double SegmentLength(std::size_t i) const
  {
    const TGeoVertex &a = Pts()[i], &b = Pts()[i + 1];
    return StoredMiles(a.fLatitude, a.fLongitude, b.fLatitude, b.fLongitude);
  }
  void ReverseArrays();

  TRingArrays fRing;
  std::int32_t fTag = 0;
  bool fLinked = false; // first and last segments joined
  bool fHole = false;
  double fArea = 0;
  TGeoBox fBox;
  TGeoPoint fCenter;
  double fPerimiter = 0;
};
