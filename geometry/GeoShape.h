#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"

class TGeoShapeList;

// The owned parts of a shape in order: a contiguous array like a vector's,
// whose first entry lives in the list itself, so that a shape of one part
// (nearly every unit of a geography) allocates no array.
class TGeoPartList {
public:
  using value_type = std::unique_ptr<TGeoPart>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  TGeoPartList() = default;
  TGeoPartList(TGeoPartList&& o) noexcept { Take(o); }
  TGeoPartList& operator=(TGeoPartList&& o) noexcept
  {
    if (&o != this) {
      Free();
      Take(o);
    }
    return *this;
  }
  ~TGeoPartList() { Free(); }

  std::size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  std::size_t capacity() const { return fMany ? fCapacity : 1; }
  value_type* data() { return fMany ? fMany : &fOne; }
  const value_type* data() const { return fMany ? fMany : &fOne; }
  iterator begin() { return data(); }
  iterator end() { return data() + fSize; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + fSize; }
  value_type& operator[](std::size_t i) { return data()[i]; }
  const value_type& operator[](std::size_t i) const { return data()[i]; }
  value_type& at(std::size_t i);
  const value_type& at(std::size_t i) const;
  value_type& back() { return data()[fSize - 1]; }
  const value_type& back() const { return data()[fSize - 1]; }

  void reserve(std::size_t n);
  iterator insert(const_iterator at, value_type part);
  void push_back(value_type part) { insert(end(), std::move(part)); }
  iterator erase(const_iterator at);
  // Frees the parts; the room stays.
  void clear();

private:
  void Free();
  void Take(TGeoPartList& o);

  value_type fOne;                // the only entry while fMany is absent
  value_type* fMany = nullptr;    // the array once more than one entry was needed
  std::uint32_t fSize = 0;
  std::uint32_t fCapacity = 0;    // of fMany
};

// The outline of one geography unit or group of them: rings ordered by area,
// largest first, with total area (holes subtracted), perimeter, box and the
// centre of the largest ring. Merge builds the outline of many shapes by
// cancelling the edges two of them share (the dissolve); DeMerge takes shapes
// back out the same way.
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

  int Count() const { return int(fList.size()); }
  int SolidCount() const;
  const TGeoBox& Box() const { return fBox; }
  TGeoBox& Box() { return fBox; }
  double Area() const { return fArea; }
  double Perimiter() const { return fPerimiter; }
  const TGeoPoint& Center() const { return fCenter; }
  TGeoPoint& Center() { return fCenter; }
  const TOnCenterAreaChanged& OnCenterAreaChanged() const { return THandlerTable<TOnCenterAreaChanged>::Get(this); }
  void SetOnCenterAreaChanged(TOnCenterAreaChanged handler)
  {
    THandlerTable<TOnCenterAreaChanged>::Set(this, std::move(handler));
  }
  const TGeoPart& Part(int index) const { return *fList.at(std::size_t(index)); }
  TGeoPart& Part(int index) { return *fList.at(std::size_t(index)); }
  // Replaces the entry without any bookkeeping.
  void SetPart(int index, std::unique_ptr<TGeoPart> part) { fList.at(std::size_t(index)) = std::move(part); }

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
  // The dissolve; the arrays of the parts in reuse (inputs of the merge that
  // are freed after it) hold the new rings where they are large enough.
  static std::unique_ptr<TGeoShape> Dissolve(const TGeoShapeList& list, bool holeCheck, TGeoPartList* reuse);
  void TakeParts(TGeoShape& from);

  TGeoPartList fList;
  TGeoBox fBox;
  double fArea = 0;
  TGeoPoint fCenter;
  double fPerimiter = 0;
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
