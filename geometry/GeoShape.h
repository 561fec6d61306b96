#pragma once
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "geometry/GeoPart.h"

class TGeoShapeList;

// The outline of one geography unit or group of them: rings ordered by area,
// largest first, with total area (holes subtracted), perimeter, box and the
// centre of the largest ring. Merge builds the outline of many shapes by
// cancelling the edges two of them share (the dissolve); DeMerge takes shapes
// back out the same way.
//
// A shape of one part whose box, area, centre and perimeter are exactly the
// part's (nearly every unit of a geography) holds that part in itself and
// those values once, and a new shape holds nothing else; any other shape
// keeps its parts and its own values in a second block. Changes go through the shape's operations; the mutable
// accessors (EditBox, EditCenter, EditPart) give a shape values of its own.
class TGeoShape {
public:
  using TOnCenterAreaChanged = std::function<void(TGeoShape& sender, const TGeoPoint& center, double area)>;

  TGeoShape() = default;
  // Latitude first: the centre at that point, the box given it.
  TGeoShape(double latitude, double longitude);
  TGeoShape(const TGeoShape&) = delete;
  TGeoShape& operator=(const TGeoShape&) = delete;
  ~TGeoShape();

  // The dissolved outline of every shape of the list; the inputs are not
  // changed. With holeCheck, hole flags follow nesting instead of direction.
  static std::unique_ptr<TGeoShape> Merge(const TGeoShapeList& list, bool holeCheck = false);

  // Takes the part in (cleaned, ordered by area) or frees it when it has 3
  // points or fewer after cleaning.
  void Add(std::unique_ptr<TGeoPart> part);
  void Add(TGeoPart&& part);
  // The centre to the point and the point into the box, then Add: a unit's
  // ring at its location as a geography is read. A shape without parts
  // makes no second block when its values become the part's.
  void AddAt(const TGeoPoint& start, TGeoPart&& part);
  void Delete(int index);
  void Delete(const TGeoPart* part);
  // Frees the parts; the centre stays.
  void Clear();
  void Copy(const TGeoShape& other);
  // Replaces the parts by the dissolve of the list plus this shape.
  void MergeShapeList(const TGeoShapeList& list);
  void MergeShape(const TGeoShape& shape);
  // Builds a shape of copies of the part (and hole) and merges it in.
  void MergePart(const TGeoPart& part, const TGeoPart* hole = nullptr);
  // Removes the shapes from this outline.
  void DeMerge(const TGeoShapeList& list);
  void DeMerge(const TGeoShape& shape);
  // Every ring changes direction and hole flag.
  void Reverse();
  // Cuts spike loops and drops rings under 0.01 square miles (keeping one).
  void RemoveArtifacts();
  // Reorders the parts by area, largest first.
  void Sort();
  // Moves part index of the other shape here.
  void TransferPart(TGeoShape& other, int index);
  // The first solid part and a later hole whose centre lies in it.
  bool GetPartWithHole(const TGeoPart*& part, const TGeoPart*& hole) const;

  // Latitude first; inside an odd number of parts.
  bool IsPointInShape(double latitude, double longitude) const;
  bool IsPointInShape(const TGeoPoint& p) const { return IsPointInShape(p.Latitude(), p.Longitude()); }
  // Latitude first: 0 inside, else the least miles to a border.
  double MilesToShape(double latitude, double longitude) const;
  bool IsNeighbor(const TGeoShape& other) const;
  bool IsNeighbor(const TGeoPart& part) const;
  double CommonBorder(const TGeoPart& part) const;
  // min(1, 4 pi A / P^2); 0 without perimeter.
  double Compactness() const;
  bool ContainsBigHole(double threshold) const;
  bool IsPoint() const;
  bool Empty() const { return IsPoint(); }
  [[noreturn]] void Integrity() const;

  int Count() const { return fMore ? int(fMore->fParts.size()) : fOne.PointCount() > 0 ? 1 : 0; }
  int SolidCount() const;
  const TGeoBox& Box() const { return fMore ? fMore->fBox : fOne.Box(); }
  double Area() const { return fMore ? fMore->fArea : fOne.Area(); }
  double Perimiter() const { return fMore ? fMore->fPerimiter : fOne.Perimiter(); }
  const TGeoPoint& Center() const { return fMore ? fMore->fCenter : fOne.Center(); }
  // The box and centre to change in place.
  TGeoBox& EditBox() { return Expand().fBox; }
  TGeoPoint& EditCenter() { return Expand().fCenter; }
  const TOnCenterAreaChanged& OnCenterAreaChanged() const { return THandlerTable<TOnCenterAreaChanged>::Get(this); }
  void SetOnCenterAreaChanged(TOnCenterAreaChanged handler)
  {
    THandlerTable<TOnCenterAreaChanged>::Set(this, std::move(handler));
  }
  const TGeoPart& Part(int index) const { return Parts()[CheckedPart(index)]; }
  // The part to change in place; the shape's own values stay as they are.
  TGeoPart& EditPart(int index)
  {
    const std::size_t i = CheckedPart(index);
    return Expand().fParts[i];
  }
  // Replaces the entry without any bookkeeping.
  void SetPart(int index, std::unique_ptr<TGeoPart> part);

  // "Latitude","Longitude","Area","Points","Hole" per part ("Country.csv").
  void ExportCSV(const QString& fileName) const;
  // Text dump of the points, one column pair per part.
  void SaveToFile(const QString& fileName, const TGeoPoint* point = nullptr) const;
  // Centre, area, box, int32 n, n part records.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // {"Parts": [...]}.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  // The parts with the shape's own box, area, centre and perimeter.
  struct TMore {
    std::vector<TGeoPart> fParts;
    TGeoBox fBox;
    double fArea = 0;
    TGeoPoint fCenter;
    double fPerimiter = 0;
  };

  // The dissolve; the arrays of the parts in reuse (inputs of the merge that
  // are freed after it) hold the new rings where they are large enough.
  static std::unique_ptr<TGeoShape> Dissolve(const TGeoShapeList& list, bool holeCheck,
                                             std::vector<TGeoPart>* reuse);
  std::span<const TGeoPart> Parts() const
  {
    return fMore ? std::span<const TGeoPart>(fMore->fParts) : std::span<const TGeoPart>(&fOne, std::size_t(Count()));
  }
  std::size_t CheckedPart(int index) const;
  // The parts and values in the second block (made from the part held in
  // the shape when there is none).
  TMore& Expand();
  // Whether the block's values are exactly the part's.
  static bool HasValuesOf(const TMore& m, const TGeoPart& p);
  // Back into the shape when one part with points is left whose values are
  // the shape's, or none and the values of a new shape.
  void Compact();
  // The operations on the second block; the public ones compact after them.
  void AddPart(TGeoPart&& part);
  // Add to a shape without parts (and a start as AddAt's), without the
  // second block while the values stay the part's.
  void AddFirst(TGeoPart&& part, const TGeoPoint* start);
  void DeleteAt(std::size_t index);
  void ClearParts();
  void TakeParts(TGeoShape& from);

  // Without the second block: the one part (points), or none (no points)
  // with the values of a new part.
  TGeoPart fOne;
  std::unique_ptr<TMore> fMore;
};

// A list of shapes that does not own them.
class TGeoShapeList {
public:
  TGeoShapeList() = default;
  TGeoShapeList(std::initializer_list<const TGeoShape*> shapes) : fList(shapes) {}
  virtual ~TGeoShapeList() = default;

  void Add(const TGeoShape* shape);
  void Delete(int index) { fList.erase(fList.begin() + index); }
  virtual void Clear() { fList.clear(); }
  int Count() const { return int(fList.size()); }
  int Capacity() const { return int(fList.capacity()); }
  void SetCapacity(int n)
  {
    if (n >= 0)
      fList.reserve(std::size_t(n));
  }
  const TGeoShape* Shape(int index) const { return fList.at(std::size_t(index)); }
  void SetShape(int index, const TGeoShape* shape) { fList.at(std::size_t(index)) = shape; }
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }
  // One line per point of every part of every shape: longitude,latitude.
  void SaveToFile(const QString& fileName) const;
  bool Integrity(bool errorLog = false) const;

private:
  std::vector<const TGeoShape*> fList;
};
