#pragma once
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The raw geometry of a shapefile before it becomes the system's own:
// x is the longitude and y the true latitude in degrees, as stored in the
// file. Two coordinates are equal within 1e-6.

inline constexpr double kSHPTolerance = 1e-6;
// Square of the sphere radius (miles) of the area formula.
inline constexpr double kSHPAreaRadius2 = 15654264.163209;

struct TSHPPoint {
  double fx = 0;
  double fy = 0;

  TSHPPoint() = default;
  TSHPPoint(double x, double y) : fx(x), fy(y) {}

  double x() const { return fx; }
  double y() const { return fy; }
  void SetX(double v) { fx = v; }
  void SetY(double v) { fy = v; }

  bool Equal(const TSHPPoint& other) const;
  // Squared planar distance in square degrees.
  double Distance2(const TSHPPoint& other) const;
};

// A box whose four values are all exactly 0 is Empty; growing it copies.
class TSHPBox {
public:
  double MinX() const { return fMinX; }
  double MaxX() const { return fMaxX; }
  double MinY() const { return fMinY; }
  double MaxY() const { return fMaxY; }
  void SetMinX(double v) { fMinX = v; }
  void SetMaxX(double v) { fMaxX = v; }
  void SetMinY(double v) { fMinY = v; }
  void SetMaxY(double v) { fMaxY = v; }
  bool Empty() const { return fMinX == 0 && fMaxX == 0 && fMinY == 0 && fMaxY == 0; }

  void Reset() { *this = TSHPBox(); }
  void Assign(const TSHPBox& box) { *this = box; }
  void Assign(const TSHPPoint& p);
  void Expand(const TSHPPoint& p);
  void Expand(const TSHPBox& box);
  // Edges included.
  bool IsPointInBox(const TSHPPoint& p) const;

private:
  double fMaxX = 0;
  double fMaxY = 0;
  double fMinX = 0;
  double fMinY = 0;
};

// One edge of a part: line k joins point k and point k + 1. Previous and
// Next are line indices, -1 at the ends of an open chain.
struct TSHPLine {
  TSHPPoint fStartingPoint;
  TSHPPoint fEndPoint;
  int fPrevious = -1;
  int fNext = -1;

  const TSHPPoint& StartingPoint() const { return fStartingPoint; }
  const TSHPPoint& EndPoint() const { return fEndPoint; }
  int Previous() const { return fPrevious; }
  int Next() const { return fNext; }
  // The exact average of the end points.
  TSHPPoint MidPoint() const {
    return {(fStartingPoint.fx + fEndPoint.fx) / 2, (fStartingPoint.fy + fEndPoint.fy) / 2};
  }
};

// One ring or point set. Points are held in file order; a closed ring repeats
// its first point at the end. The ring closes when a point equal to the first
// arrives: its area (positive clockwise, negative for a hole), hole flag and an
// interior centre are then computed.
class TSHPPart {
public:
  TSHPPart() = default;
  // A copy: the same flags, centre and box, points added anew.
  TSHPPart(const TSHPPart& other);
  TSHPPart& operator=(const TSHPPart&) = delete;

  int PointCount() const { return int(fList.size()); }
  int LineCount() const { return fList.empty() ? 0 : int(fList.size()) - 1; }
  bool Hole() const { return fHole; }
  bool Closed() const { return fClosed; }
  // Signed area in square miles, over the current points.
  double Area() const;
  // The area recorded when the ring closed.
  double ClosedArea() const { return fArea; }
  bool Island() const { return fIsland; }
  void SetIsland(bool v) { fIsland = v; }
  const TSHPBox& Box() const { return fBox; }
  void SetBox(const TSHPBox& box) { fBox = box; }
  const TSHPPoint& Center() const { return fCenter; }
  void SetCenter(const TSHPPoint& p) { fCenter = p; }

  // nullptr outside the list.
  const TSHPPoint* Point(int index) const;
  void SetPoint(int index, const TSHPPoint& p);
  // Empty outside the list.
  std::optional<TSHPLine> Line(int index) const;
  const std::vector<TSHPPoint>& Points() const { return fList; }

  // Appends a point; a repeat of the last point is dropped.
  void Add(const TSHPPoint& p);
  // Removes the last point and line; any other index changes nothing.
  void Delete(int index);

  bool IsClosed() const;
  bool IsEmpty() const { return fList.size() < 4; }
  bool IsValid() const { return fList.size() > 3 && LineCount() > 2; }
  // Even-odd rule, half-open in y.
  bool IsPointInside(const TSHPPoint& p) const;
  // One line per point: y, x.
  void Write(const QString& fileName) const;

private:
  void CloseRing();
  void ComputeCenter();

  std::vector<TSHPPoint> fList;
  bool fHole = false;
  TSHPBox fBox;
  TSHPPoint fCenter;
  bool fIsland = false;
  double fArea = 0;
  bool fClosed = false;
  int fClosingLine = -1;  // the line that closed the ring, while it is linked
  mutable double fAreaCache = 0;
  mutable bool fAreaValid = false;
};

class TSHPShape;

// References to shapes, owning none.
class TSHPShapeList {
public:
  int Count() const { return int(fList.size()); }
  // Raises std::out_of_range outside the list.
  TSHPShape* Shape(int index) const;
  void SetShape(int index, TSHPShape* shape);
  // Appends, unless duplicates are not allowed and the shape is listed.
  void Add(TSHPShape* shape);
  bool Contains(const TSHPShape* shape) const;
  void Clear() { fList.clear(); }
  bool AllowDuplicates() const { return fDuplicates; }
  // Turning duplicates off removes repeats (the first stays) and empty entries.
  void SetAllowDuplicates(bool allow);
  auto begin() const { return fList.begin(); }
  auto end() const { return fList.end(); }

private:
  std::vector<TSHPShape*> fList;
  bool fDuplicates = true;
};

// One shapefile record: its parts, box, centre, ID and name, a value, its
// position in the reader and its neighbours.
class TSHPShape {
public:
  TSHPShape();
  // A copy of ID, name, index, box, centre, neighbours and parts; not the value.
  TSHPShape(const TSHPShape& other);
  TSHPShape& operator=(const TSHPShape&) = delete;
  virtual ~TSHPShape();
  // Frees every part.
  virtual void Clear();

  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  const QString& ID() const { return fID; }
  void SetID(const QString& v) { fID = v; }
  TSHPShapeList& Adjacent() { return fAdjacent; }
  const TSHPShapeList& Adjacent() const { return fAdjacent; }
  const TSHPBox& Box() const { return fBox; }
  void SetBox(const TSHPBox& box) { fBox = box; }
  int Index() const { return fIndex; }
  void SetIndex(int v) { fIndex = v; }
  const TSHPPoint& Center() const { return fCenter; }
  void SetCenter(const TSHPPoint& p) { fCenter = p; }
  double Value() const { return fValue; }
  void SetValue(double v) { fValue = v; }

  int Count() const { return int(fList.size()); }
  // Sum of the parts' signed areas: holes subtract.
  double Area() const;
  // nullptr outside the list.
  TSHPPart* Part(int index) const;

  // Takes the part, grows the box and, for a closed ring, recomputes the centre.
  void Add(std::unique_ptr<TSHPPart> part);
  // No part, or a first part of at most one point.
  bool IsPoint() const;
  // Parity of the parts that hold the point.
  bool IsPointInside(const TSHPPoint& p) const;
  int ValidCount() const;
  // Frees island parts under 100 square miles and under the given fraction of
  // the largest part's area.
  void DeleteSmallParts(double percentOfLargest);
  // Points and centre to "SHP Shape <ID>.csv" in the current folder.
  void Write() const;

private:
  void ComputeCenter();

  std::vector<std::unique_ptr<TSHPPart>> fList;
  QString fName;
  TSHPBox fBox;
  QString fID;
  TSHPShapeList fAdjacent;
  int fIndex = -1;
  TSHPPoint fCenter;
  double fValue = 0;
};
