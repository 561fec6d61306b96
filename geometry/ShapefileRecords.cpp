/*
 * Builds shapefile geometry from the bottom up: points go into parts and parts into shapes, with
 * box, centre and area derived on the way. A part that returns to its first point closes into a
 * ring, whose signed area marks it as outline or hole. Fill a part before adding it to a shape,
 * which reads its box and closedness at that moment. Centres outside their outline are redrawn
 * from ModelRandom(), so building geometry can advance that source.
 */
#include "geometry/ShapefileRecords.h"

#include "support/Random.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double kRecordDegToRad = std::numbers::pi / 180.0;
constexpr int kCentreTries = 1000;

TSHPPoint RandomPointIn(const TSHPBox& box) {
  TRandomSource& random = ModelRandom();
  const double rx = random.NextDouble();
  const double ry = random.NextDouble();
  return {box.MinX() + rx * (box.MaxX() - box.MinX()), box.MinY() + ry * (box.MaxY() - box.MinY())};
}

QString Fixed8(double v) { return QString::number(v, 'f', 8); }

// QSaveFile replaces the target only on commit, so a failed write leaves an existing file intact.
void SaveText(const QString& fileName, const QString& text) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    throw std::runtime_error(
        QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

}  // namespace

// ---------------------------------------------------------------- point, box

bool TSHPPoint::Equal(const TSHPPoint& other) const {
  // Tolerance applies per axis and is not transitive: a may equal b and b equal c while a differs
  // from c.
  return std::abs(fx - other.fx) <= kSHPTolerance && std::abs(fy - other.fy) <= kSHPTolerance;
}

double TSHPPoint::Distance2(const TSHPPoint& other) const {
  const double dx = fx - other.fx;
  const double dy = fy - other.fy;
  return dx * dx + dy * dy;
}

void TSHPBox::Assign(const TSHPPoint& p) {
  fMinX = fMaxX = p.fx;
  fMinY = fMaxY = p.fy;
}

void TSHPBox::Expand(const TSHPPoint& p) {
  if (Empty()) {
    Assign(p);
    return;
  }
  fMinX = std::min(fMinX, p.fx);
  fMaxX = std::max(fMaxX, p.fx);
  fMinY = std::min(fMinY, p.fy);
  fMaxY = std::max(fMaxY, p.fy);
}

void TSHPBox::Expand(const TSHPBox& box) {
  if (Empty()) {
    Assign(box);
    return;
  }
  fMinX = std::min(fMinX, box.fMinX);
  fMaxX = std::max(fMaxX, box.fMaxX);
  fMinY = std::min(fMinY, box.fMinY);
  fMaxY = std::max(fMaxY, box.fMaxY);
}

bool TSHPBox::IsPointInBox(const TSHPPoint& p) const {
  return fMinX <= p.fx && p.fx <= fMaxX && fMinY <= p.fy && p.fy <= fMaxY;
}

// ---------------------------------------------------------------------- part

TSHPPart::TSHPPart(const TSHPPart& other)
    : fHole(other.fHole),
      fBox(other.fBox),
      fCenter(other.fCenter),
      fIsland(other.fIsland),
      fArea(other.Area()),
      fClosed(other.fClosed) {
  fList.reserve(other.fList.size());
  for (const TSHPPoint& p : other.fList) Add(p);
}

// Spherical ring area, cached until the points change; clockwise is positive. The ring (0,0),
// (0,1), (1,1), (1,0) sums to 2 * pi/180 * sin(1 degree), about 0.000609, before scaling. A
// repeated closing point adds nothing, and fewer than three points give 0.
double TSHPPart::Area() const {
  if (fAreaValid) return fAreaCache;
  const std::size_t n = fList.size();
  double sum = 0;
  if (n >= 3) {
    for (std::size_t i = 0; i < n; ++i) {
      const TSHPPoint& prev = fList[(i + n - 1) % n];
      const TSHPPoint& next = fList[(i + 1) % n];
      sum += (next.fx - prev.fx) * kRecordDegToRad * std::sin(fList[i].fy * kRecordDegToRad);
    }
  }
  fAreaCache = sum * kSHPAreaRadius2 / 2;
  fAreaValid = true;
  return fAreaCache;
}

const TSHPPoint* TSHPPart::Point(int index) const {
  if (index < 0 || index >= PointCount()) return nullptr;
  return &fList[std::size_t(index)];
}

// Invalidates the cached area but leaves box, centre and hole flag alone; CalculatePointHosts
// therefore sets the centre itself.
void TSHPPart::SetPoint(int index, const TSHPPoint& p) {
  if (index < 0 || index >= PointCount()) return;
  fList[std::size_t(index)] = p;
  fAreaValid = false;
}

std::optional<TSHPLine> TSHPPart::Line(int index) const {
  const int lines = LineCount();
  if (index < 0 || index >= lines) return std::nullopt;
  TSHPLine line;
  line.fStartingPoint = fList[std::size_t(index)];
  line.fEndPoint = fList[std::size_t(index) + 1];
  line.fPrevious = index > 0 ? index - 1 : fClosingLine;
  line.fNext = index + 1 < lines ? index + 1 : (index == fClosingLine ? 0 : -1);
  return line;
}

void TSHPPart::Add(const TSHPPoint& p) {
  // Dropping repeats of the last point means the second point never equals the first, so closing
  // takes at least three.
  if (!fList.empty() && p.Equal(fList.back())) return;
  fList.push_back(p);
  fBox.Expand(p);
  fAreaValid = false;
  if (fList.size() == 1) {
    fCenter = p;
    return;
  }
  if (p.Equal(fList.front())) CloseRing();
}

// Runs each time the outline returns to its start; an anticlockwise ring has negative area and
// becomes a hole.
void TSHPPart::CloseRing() {
  fClosingLine = LineCount() - 1;
  ComputeCenter();
  fArea = Area();
  fHole = fArea < 0;
  fClosed = true;
}

void TSHPPart::ComputeCenter() {
  const std::size_t n = fList.size();
  if (n == 0) {
    fCenter = {};
    return;
  }
  if (n <= 2) {
    fCenter = fList.front();
    return;
  }
  // The cross products sum to twice the signed area, hence the divisor 3s. For (0,0), (0,2),
  // (2,2), (2,0), s is -8 and cx and cy are -24, giving (1,1).
  double s = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TSHPPoint& pj = fList[(i + n - 1) % n];
    const TSHPPoint& pi = fList[i];
    const double c = pj.fx * pi.fy - pj.fy * pi.fx;
    s += c;
    cx += (pj.fx + pi.fx) * c;
    cy += (pj.fy + pi.fy) * c;
  }
  // With almost no area the division would blow up, so the points are averaged without the last,
  // which repeats the first.
  if (std::abs(s) < 1e-10) {
    double ax = 0, ay = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      ax += fList[i].fx;
      ay += fList[i].fy;
    }
    fCenter = {ax / double(n - 1), ay / double(n - 1)};
  } else {
    fCenter = {cx / (3 * s), cy / (3 * s)};
  }
  // The centroid of a concave ring can lie outside it. Random points in the box are tried instead;
  // after 1000 misses the last one stays.
  for (int tries = 0; tries < kCentreTries && !IsPointInside(fCenter); ++tries)
    fCenter = RandomPointIn(fBox);
}

void TSHPPart::Delete(int index) {
  if (fList.empty() || index != PointCount() - 1) return;
  if (LineCount() - 1 == fClosingLine) fClosingLine = -1;
  fList.pop_back();
  fAreaValid = false;
}

bool TSHPPart::IsClosed() const { return fList.size() >= 2 && fList.front().Equal(fList.back()); }

bool TSHPPart::IsPointInside(const TSHPPoint& p) const {
  if (!fBox.IsPointInBox(p)) return false;
  const std::size_t n = fList.size();
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const TSHPPoint& a = fList[i];
    const TSHPPoint& b = fList[j];
    // Casts a ray towards larger x and flips at each crossing. The half-open test skips horizontal
    // edges, which would divide by zero. In a square from 0 to 2, point (1,1) crosses only the
    // side at x = 2, so it is inside.
    if (((a.fy <= p.fy && p.fy < b.fy) || (b.fy <= p.fy && p.fy < a.fy)) &&
        p.fx < (b.fx - a.fx) * (p.fy - a.fy) / (b.fy - a.fy) + a.fx)
      inside = !inside;
  }
  return inside;
}

// Writes y before x, the reverse of TSHPShape::Write.
void TSHPPart::Write(const QString& fileName) const {
  QString text;
  for (const TSHPPoint& p : fList) text += Fixed8(p.fy) + u',' + Fixed8(p.fx) + QStringLiteral("\r\n");
  SaveText(fileName, text);
}

// ---------------------------------------------------------------- shape list

TSHPShape* TSHPShapeList::Shape(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
  return fList[std::size_t(index)];
}

void TSHPShapeList::SetShape(int index, TSHPShape* shape) {
  if (index < 0 || index >= Count())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
  fList[std::size_t(index)] = shape;
}

bool TSHPShapeList::Contains(const TSHPShape* shape) const {
  return std::find(fList.begin(), fList.end(), shape) != fList.end();
}

void TSHPShapeList::Add(TSHPShape* shape) {
  if (!fDuplicates && Contains(shape)) return;
  fList.push_back(shape);
}

void TSHPShapeList::SetAllowDuplicates(bool allow) {
  if (fDuplicates && !allow) {
    // Keeps the first of each pointer and drops nulls: A, B, null, A becomes A, B.
    std::vector<TSHPShape*> kept;
    for (TSHPShape* s : fList)
      if (s && std::find(kept.begin(), kept.end(), s) == kept.end()) kept.push_back(s);
    fList.swap(kept);
  }
  fDuplicates = allow;
}

// --------------------------------------------------------------------- shape

TSHPShape::TSHPShape() { fAdjacent.SetAllowDuplicates(false); }

TSHPShape::TSHPShape(const TSHPShape& other)
    : fName(other.fName),
      fBox(other.fBox),
      fID(other.fID),
      fAdjacent(other.fAdjacent),
      fIndex(other.fIndex),
      fCenter(other.fCenter) {
  fList.reserve(other.fList.size());
  for (const auto& part : other.fList) Add(std::make_unique<TSHPPart>(*part));
}

TSHPShape::~TSHPShape() { TSHPShape::Clear(); }

void TSHPShape::Clear() { fList.clear(); }

double TSHPShape::Area() const {
  double sum = 0;
  for (const auto& part : fList) sum += part->Area();
  return sum;
}

TSHPPart* TSHPShape::Part(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return fList[std::size_t(index)].get();
}

void TSHPShape::Add(std::unique_ptr<TSHPPart> part) {
  if (!part) return;
  fBox.Expand(part->Box());
  // Read before the move, which leaves part null.
  const bool closed = part->IsClosed();
  fList.push_back(std::move(part));
  if (closed) ComputeCenter();
}

// Takes the centre of the part with the largest absolute area. That point may fall in a hole,
// which is a separate part, so it is tested against the whole shape and redrawn if outside.
void TSHPShape::ComputeCenter() {
  const TSHPPart* largest = nullptr;
  double best = -1e30;
  for (const auto& part : fList) {
    const double a = std::abs(part->Area());
    if (a > best) {
      best = a;
      largest = part.get();
    }
  }
  if (!largest) return;
  fCenter = largest->Center();
  for (int tries = 0; tries < kCentreTries && !IsPointInside(fCenter); ++tries)
    fCenter = RandomPointIn(largest->Box());
}

// An empty shape counts as a point; otherwise the first part decides.
bool TSHPShape::IsPoint() const { return fList.empty() || fList.front()->PointCount() <= 1; }

bool TSHPShape::IsPointInside(const TSHPPoint& p) const {
  if (!fBox.IsPointInBox(p) || IsPoint()) return false;
  bool inside = false;
  // Even-odd over the parts: a point inside both an outline and its hole flips twice and ends
  // outside.
  for (const auto& part : fList)
    if (part->IsPointInside(p)) inside = !inside;
  return inside;
}

int TSHPShape::ValidCount() const {
  return int(std::count_if(fList.begin(), fList.end(), [](const auto& p) { return p->IsValid(); }));
}

// Relies on island flags set beforehand by CalculateIslands. percentOfLargest is a fraction: with
// a largest area of 500 and 0.1, an island of 30 goes and one of 60 stays. Areas of 100 or more
// are kept regardless.
void TSHPShape::DeleteSmallParts(double percentOfLargest) {
  double largest = 0;
  for (const auto& part : fList) largest = std::max(largest, part->Area());
  // Runs backwards so that erasing does not shift the indexes still to visit.
  for (std::size_t i = fList.size(); i-- > 0;) {
    const double a = fList[i]->Area();
    if (fList[i]->Island() && a < 100 && std::abs(a) < largest * percentOfLargest)
      fList.erase(fList.begin() + std::ptrdiff_t(i));
  }
  fBox.Reset();
  for (const auto& part : fList) fBox.Expand(part->Box());
}

void TSHPShape::Write() const {
  // The ID comes from the file: keep it to one safe file-name component.
  QString id = fID;
  for (QChar& c : id)
    if (c == u'/' || c == u'\\' || c.unicode() < 32) c = u'_';
  if (id == QLatin1String(".") || id == QLatin1String("..")) id = QStringLiteral("_");
  QString text;
  // Part k gets k + 1 commas between x and y, so each part has its own y column. Two parts give
  // "x,y" and "x,,y", and the centre "x,,,y".
  for (int k = 0; k < Count(); ++k)
    for (const TSHPPoint& p : fList[std::size_t(k)]->Points())
      text += Fixed8(p.fx) + QString(k + 1, u',') + Fixed8(p.fy) + QStringLiteral("\r\n");
  text += Fixed8(fCenter.fx) + QString(Count() + 1, u',') + Fixed8(fCenter.fy) + QStringLiteral("\r\n");
  SaveText(QStringLiteral("SHP Shape ") + id + QStringLiteral(".csv"), text);
}
