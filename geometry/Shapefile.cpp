/*
 * Reads a shapefile and its attribute table into a list of shapes, or turns a point shapefile into
 * a workbook. Both paths check the header, then walk the records with ForEachRecord, which hands a
 * bounded reader and the record number to a callback; the number picks the attribute record.
 * Loading fills a separate object and swaps it in at the end, so an error on the way leaves the
 * current contents alone. The list is kept with a flag telling whether it is ordered by ID, which
 * decides how GetIndex searches.
 */
#include "geometry/Shapefile.h"

#include "geometry/Dbf.h"
#include "geometry/ShapefileFiles.h"
#include "support/Workbook.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::int32_t kFileCode = 9994;
constexpr std::int32_t kVersion = 1000;
constexpr int kHeaderSize = 100;

QByteArray ReadWholeFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EShapefileError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()),
                          fileName);
  QByteArray data = file.readAll();
  // A read that fails midway still returns the bytes it got, so the error state has to be asked
  // for separately.
  if (file.error() != QFileDevice::NoError)
    throw EShapefileError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()),
                          fileName);
  return data;
}

// The format mixes byte orders: the file code and the record headers are big-endian, the remaining
// values read here little-endian. The cast to unsigned char keeps bytes above 127 from being
// sign-extended into the higher ones.
std::int32_t BigInt32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}

std::int32_t LittleInt32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}

// The bits are gathered in an integer and copied over, so neither the host's byte order nor the
// alignment of p matters.
double LittleDouble(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Seven decimal places, halves to even.
double Round7(double v) { return std::nearbyint(v * 10000000.0) / 10000000.0; }

// Multipoint files count as point files. A type outside the four listed, the null shape 0
// included, gives sftInvalid.
TSHPFileType TypeOfHeader(std::int32_t shapeType) {
  switch (shapeType) {
    case 1:
    case 8: return sftPoints;
    case 3: return sftLines;
    case 5: return sftPolygons;
    default: return sftInvalid;
  }
}

// Reads within one record's content; every read is checked against its end.
class TRecordReader {
public:
  // Neither the bytes nor the file name is copied; both must outlive the reader.
  TRecordReader(const char* data, std::int64_t size, const QString& fileName, int record)
      : fData(data), fSize(size), fFileName(fileName), fRecord(record) {}

  std::int32_t Int() {
    Need(4);
    const std::int32_t v = LittleInt32(fData + fPos);
    fPos += 4;
    return v;
  }
  // A coordinate or a box edge: NaN and infinity are damage.
  double Double() {
    Need(8);
    const double v = LittleDouble(fData + fPos);
    if (!std::isfinite(v))
      Fail(QStringLiteral("the coordinate at byte %1 of the record is not a finite number").arg(fPos));
    fPos += 8;
    return v;
  }
  TSHPPoint Point() {
    const double x = Double();
    return {x, Double()};
  }
  TSHPBox Box() {
    TSHPBox box;
    box.SetMinX(Double());
    box.SetMinY(Double());
    box.SetMaxX(Double());
    box.SetMaxY(Double());
    return box;
  }
  std::int64_t Left() const { return fSize - fPos; }
  [[noreturn]] void Fail(const QString& what) const {
    throw EShapefileError(
        QStringLiteral("Damaged shapefile %1, record %2: %3").arg(fFileName).arg(fRecord).arg(what),
        fFileName, fRecord);
  }

private:
  // Runs before the bytes are touched, so a short record raises instead of reading into the next
  // one.
  void Need(std::int64_t n) const {
    if (fPos + n > fSize) Fail(QStringLiteral("the content is shorter than its shape needs"));
  }

  const char* fData;
  std::int64_t fSize;
  std::int64_t fPos = 0;
  const QString& fFileName;
  int fRecord;
};

// The shape of one polygon or line record; parts too small for their kind
// are left out.
void ReadPolyRecord(TRecordReader& in, TSHPShape& shape, bool polygon, std::int64_t& pointCount,
                    const QString& fileName, int record) {
  TSHPBox box = in.Box();
  box.SetMinX(Round7(box.MinX()));
  box.SetMinY(Round7(box.MinY()));
  box.SetMaxX(Round7(box.MaxX()));
  box.SetMaxY(Round7(box.MaxY()));
  const std::int32_t partCount = in.Int();
  const std::int32_t count = in.Int();
  if (partCount < 0)
    throw EShapefileError(QStringLiteral("Invalid Part Count in Shape Record (record %1 of %2)")
                              .arg(record)
                              .arg(fileName),
                          fileName, record);
  if (count < 0) in.Fail(QStringLiteral("negative point count %1").arg(count));
  // The sizes are widened to 64 bits because a count near 2^31 times 16 would overflow an int.
  // Testing before the vectors are made also bounds their size by the record: 2 parts and 10
  // points need 8 + 160 = 168 bytes.
  if (std::int64_t(partCount) * 4 + std::int64_t(count) * 16 > in.Left())
    in.Fail(QStringLiteral("%1 parts and %2 points do not fit its content").arg(partCount).arg(count));
  std::vector<std::int32_t> starts(std::size_t(partCount) + 1);
  for (std::int32_t j = 0; j < partCount; ++j) {
    starts[std::size_t(j)] = in.Int();
    const std::int32_t previous = j > 0 ? starts[std::size_t(j) - 1] : 0;
    // Starts may repeat, which makes an empty part, but may not fall or pass the point count; the
    // slicing below relies on this to stay inside points.
    if (starts[std::size_t(j)] < previous || starts[std::size_t(j)] > count)
      in.Fail(QStringLiteral("part %1 starts at point %2, outside 0 to %3 or before the part before it")
                  .arg(j + 1)
                  .arg(starts[std::size_t(j)])
                  .arg(count));
  }
  // The extra entry ends the last part: starts 0 and 5 with 9 points give the ranges 0 to 4 and 5
  // to 8.
  starts[std::size_t(partCount)] = count;
  std::vector<TSHPPoint> points(static_cast<std::size_t>(count));
  for (TSHPPoint& p : points) {
    p = in.Point();
    p.fx = Round7(p.fx);
    p.fy = Round7(p.fy);
  }
  // Polygon rings need more than 3 points; a line needs 2.
  const int minimum = polygon ? 4 : 2;
  for (std::int32_t j = 0; j < partCount; ++j) {
    auto part = std::make_unique<TSHPPart>();
    for (std::int32_t k = starts[std::size_t(j)]; k < starts[std::size_t(j) + 1]; ++k) {
      part->Add(points[std::size_t(k)]);
      // Points are counted before the size test, so those of a part that is then left out are
      // included.
      ++pointCount;
    }
    if (part->PointCount() >= minimum) shape.Add(std::move(part));
  }
  // The shape gets the record's own box, rounded like the points, rather than one measured from
  // the parts that were kept.
  shape.SetBox(box);
}

// ID to name pairs from the workbook beside a shapefile: column 1 the ID,
// column 2 the name, as displayed; rows with a blank ID or name are skipped.
QHash<QString, QString> ReadNameTable(const QString& shpName) {
  QHash<QString, QString> names;
  const QString xlsx = FindSibling(shpName, QStringLiteral("xlsx"));
  // The workbook is optional; without it the table is empty and the names come from the attribute
  // table.
  if (xlsx.isEmpty()) return names;
  TkvXLSFile book;
  book.Open(xlsx);
  for (int row = 1; row <= book.RowCount(); ++row) {
    const QString id = book.Cell(row, 1).AsString();
    const QString name = book.Cell(row, 2).AsString();
    // Trimming serves the blank test alone: the ID is stored with its spaces and must match the
    // attribute value exactly. When an ID occurs twice, the later row replaces the earlier.
    if (!id.trimmed().isEmpty() && !name.trimmed().isEmpty()) names.insert(id, name);
  }
  return names;
}

// The header checks every reader of a shapefile makes; returns the header's
// shape type.
std::int32_t CheckHeader(const QByteArray& data, const QString& shpName) {
  const char* d = data.constData();
  // The code is tested before the full header length, so a short file of another kind is reported
  // as no shapefile rather than as a damaged one.
  if (data.size() < 4 || BigInt32(d) != kFileCode)
    throw EShapefileError(QStringLiteral("Not a Shape File"), shpName);
  if (data.size() < kHeaderSize)
    throw EShapefileError(QStringLiteral("Damaged shapefile %1: the header is incomplete").arg(shpName),
                          shpName);
  if (LittleInt32(d + 28) != kVersion)
    throw EShapefileError(QStringLiteral("Incorrect File Version"), shpName);
  return LittleInt32(d + 32);
}

// Needs the full header to be present, so callers run CheckHeader first. The four edges are taken
// as stored, without rounding.
TSHPBox HeaderBox(const char* d) {
  TSHPBox box;
  box.SetMinX(LittleDouble(d + 36));
  box.SetMinY(LittleDouble(d + 44));
  box.SetMaxX(LittleDouble(d + 52));
  box.SetMaxY(LittleDouble(d + 60));
  return box;
}

// Walks the records of the file: each record's number and a reader bounded
// by its content. A record that leaves the file raises.
template <typename TVisit>
void ForEachRecord(const QByteArray& data, const QString& shpName, TVisit visit) {
  const char* d = data.constData();
  const std::int64_t size = data.size();
  std::int64_t pos = kHeaderSize;
  int ordinal = 0;
  while (pos < size) {
    ++ordinal;
    if (pos + 8 > size)
      throw EShapefileError(
          QStringLiteral("Damaged shapefile %1: record %2 is cut off").arg(shpName).arg(ordinal),
          shpName, ordinal);
    const std::int32_t record = BigInt32(d + pos);
    // The header gives the length in 16-bit words. A point record declares 10, so 20 bytes: the
    // first one starts at 100 and the next at 100 + 8 + 20 = 128.
    const std::int64_t contentBytes = std::int64_t(BigInt32(d + pos + 4)) * 2;
    // The content must hold at least the 4-byte shape type; this also catches zero and negative
    // lengths, which would otherwise stall the walk or send it backwards.
    if (contentBytes < 4 || pos + 8 + contentBytes > size)
      throw EShapefileError(QStringLiteral("Damaged shapefile %1: record %2 declares %3 bytes, "
                                           "beyond the end of the file")
                                .arg(shpName)
                                .arg(record)
                                .arg(contentBytes),
                            shpName, record);
    TRecordReader in(d + pos + 8, contentBytes, shpName, record);
    // The step uses the declared length, so a visitor may leave part of the content unread without
    // shifting the next record.
    pos += 8 + contentBytes;
    visit(record, in);
  }
}

// Every shape record needs its attribute record: a table with fewer records
// than the shapefile is refused, naming both files and both counts.
void CheckRecordCounts(int records, const QString& shpName, const TDBFReader& dbf, const QString& dbfName) {
  if (dbf.Active() && dbf.StoredRecordCount() < records)
    throw EShapefileError(QStringLiteral("The attribute table %1 has %2 records, fewer than the %3 records of %4")
                              .arg(dbfName)
                              .arg(dbf.StoredRecordCount())
                              .arg(records)
                              .arg(shpName),
                          shpName);
}

// Loads the attribute record of a shape record; a number outside the table
// gives empty fields.
void SelectRecord(TDBFReader& dbf, int record) {
  // Clearing matters: otherwise the fields of the record loaded before would be taken for this
  // shape's.
  if (record > 0)
    dbf.SetRecordID(record);
  else
    dbf.ClearRecord();
}

}  // namespace

TSHP::TSHP() = default;
TSHP::~TSHP() = default;

// The list keeps ownership; the pointer is good until the shape is replaced or removed.
TSHPShape* TSHP::Shape(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return fList[std::size_t(index)].get();
}

// Hands back the shape that was replaced, or the given one when the index is out of range, so the
// caller owns whatever is returned. The new ID may break the order, hence the cleared flag.
std::unique_ptr<TSHPShape> TSHP::SetShape(int index, std::unique_ptr<TSHPShape> shape) {
  if (index < 0 || index >= Count()) return shape;
  std::swap(fList[std::size_t(index)], shape);
  fSorted = false;
  return shape;
}

// These three setters reload the files with one setting changed. The new setting takes effect
// through the final swap, so a failed load keeps the old one.
void TSHP::SetFileName(const QString& fileName) { LoadFromFile(fileName, fIDIndex, fNameIndex); }
void TSHP::SetIDIndex(int index) { LoadFromFile(fFileName, index, fNameIndex); }
void TSHP::SetNameIndex(int index) { LoadFromFile(fFileName, fIDIndex, index); }

void TSHP::Swap(TSHP& other) {
  std::swap(fList, other.fList);
  std::swap(fFileName, other.fFileName);
  std::swap(fSHPFileType, other.fSHPFileType);
  std::swap(fNameIndex, other.fNameIndex);
  std::swap(fBox, other.fBox);
  std::swap(fPointCount, other.fPointCount);
  std::swap(fIDIndex, other.fIDIndex);
  std::swap(fSorted, other.fSorted);
}

// Returns without a change when either the shp or the dbf file is not found. Other failures raise
// before the swap at the end.
void TSHP::LoadFromFile(const QString& fileName, int idIndex, int nameIndex, int populationIndex) {
  const QString shpName = FindSibling(fileName, QStringLiteral("shp"));
  const QString dbfName = FindSibling(fileName, QStringLiteral("dbf"));
  if (shpName.isEmpty() || dbfName.isEmpty()) return;

  const QHash<QString, QString> names = ReadNameTable(shpName);
  TDBFReader dbf(dbfName);
  const QByteArray data = ReadWholeFile(shpName);

  TSHP loaded;
  loaded.fFileName = fileName;
  loaded.fIDIndex = idIndex;
  loaded.fNameIndex = nameIndex;
  const std::int32_t headerType = CheckHeader(data, shpName);
  loaded.fSHPFileType = TypeOfHeader(headerType);
  if (loaded.fSHPFileType == sftInvalid)
    throw EShapefileError(QStringLiteral("Invalid Shape Type "), shpName, 0,
                          QStringLiteral("The shapefile %1 declares shape type %2; only points (1), lines (3), "
                                         "polygons (5) and multipoints (8) can be read.")
                              .arg(shpName)
                              .arg(headerType));
  // Set before the records are walked, because Add widens this box by each shape it takes.
  loaded.fBox = HeaderBox(data.constData());

  int records = 0;
  ForEachRecord(data, shpName, [&](int record, TRecordReader& in) {
    // Counts records that yield no shape too, since those also need an attribute record.
    ++records;
    auto shape = std::make_unique<TSHPShape>();
    SelectRecord(dbf, record);
    const QString id = idIndex == -1 ? QString() : dbf.GetString(idIndex);
    // An index of -1 means no such field, and the name then falls back to the ID. With ID "A1" and
    // no name field the name is "A1", unless the workbook lists another for it.
    QString name = nameIndex == -1 ? id : dbf.GetString(nameIndex);
    if (!id.isEmpty()) {
      const auto named = names.constFind(id);
      if (named != names.constEnd()) name = named.value();
    }
    shape->SetID(id);
    shape->SetName(name);
    if (populationIndex >= 0) shape->SetValue(dbf.GetNumber(populationIndex));

    // The record's own type, not the header's, selects the layout. Other types add no part, and
    // such a shape is dropped below.
    const std::int32_t type = in.Int();
    if (type == 1) {
      auto part = std::make_unique<TSHPPart>();
      part->Add(in.Point());
      TSHPBox box;
      // A point record stores no box, so one is made from the point itself.
      box.Assign(*part->Point(0));
      part->SetBox(box);
      shape->Add(std::move(part));
      shape->SetBox(box);
      ++loaded.fPointCount;
    } else if (type == 8) {
      // The points of a multipoint record go into a single part. Unlike polygon and line
      // coordinates, they are not rounded to seven places.
      const TSHPBox box = in.Box();
      const std::int32_t count = in.Int();
      if (count < 0 || std::int64_t(count) * 16 > in.Left())
        in.Fail(QStringLiteral("%1 points do not fit its content").arg(count));
      auto part = std::make_unique<TSHPPart>();
      part->SetBox(box);
      for (std::int32_t k = 0; k < count; ++k) {
        part->Add(in.Point());
        ++loaded.fPointCount;
      }
      shape->Add(std::move(part));
      shape->SetBox(box);
    } else if (type == 3 || type == 5) {
      ReadPolyRecord(in, *shape, type == 5, loaded.fPointCount, shpName, record);
    }
    if (shape->Count() > 0) loaded.Add(std::move(shape));
  });
  // The number of records is known only after the walk; a short table is still refused before
  // anything is swapped in.
  CheckRecordCounts(records, shpName, dbf, dbfName);
  loaded.SortByID();
  // Add numbered the shapes in file order, which the sort has just changed.
  loaded.Renumber();
  // The previous contents move into the local object and are freed with it on return.
  Swap(loaded);
}

// Writes the attribute fields followed by latitude and longitude, one row per record below a
// heading row. The object holds no shapes afterwards, just the file's point count, type and box.
void TSHP::ConvertToExcel(const QString& shpFileName, const QString& excelFileName) {
  const QString shpName = FindSibling(shpFileName, QStringLiteral("shp"));
  const QString dbfName = FindSibling(shpFileName, QStringLiteral("dbf"));
  if (shpName.isEmpty() || dbfName.isEmpty()) return;

  TDBFReader dbf(dbfName);
  const QByteArray data = ReadWholeFile(shpName);
  // Stricter than loading: multipoint files are refused, since a row has room for one position.
  if (CheckHeader(data, shpName) != 1)
    throw EShapefileError(QStringLiteral("Not a Point Shapefile"), shpName);

  TkvXLSFile book(1, true);
  const int fields = dbf.FieldCount();
  for (int f = 0; f < fields; ++f) book.Cell(1, f + 1).SetValue(dbf.GetFieldName(f));
  book.Cell(1, fields + 1).SetValue(QStringLiteral("Latitude"));
  book.Cell(1, fields + 2).SetValue(QStringLiteral("Longitude"));
  int row = 1;
  std::int64_t points = 0;
  ForEachRecord(data, shpName, [&](int record, TRecordReader& in) {
    ++row;
    SelectRecord(dbf, record);
    TSHPPoint p;
    // A record of another type still takes a row, with its attributes and a default-constructed
    // point, so rows stay in step with records.
    if (in.Int() == 1) {
      p = in.Point();
      ++points;
    }
    for (int f = 0; f < fields; ++f) {
      if (dbf.IsNumeric(f))
        book.Cell(row, f + 1).SetValue(dbf.GetNumber(f));
      else
        book.Cell(row, f + 1).SetValue(dbf.GetString(f));
    }
    book.Cell(row, fields + 1).SetValue(p.y());
    book.Cell(row, fields + 2).SetValue(p.x());
  });
  // The heading is row 1, so row - 1 is the number of records. The check comes before Save, so a
  // mismatch writes no workbook.
  CheckRecordCounts(row - 1, shpName, dbf, dbfName);
  book.Save(ReplaceExtension(excelFileName, QStringLiteral("xlsx")));

  // Must come before the assignments below it, as it also resets the file name, the name index and
  // the sort flag.
  Clear();
  fPointCount = points;
  fSHPFileType = sftPoints;
  fBox = HeaderBox(data.constData());
}

// Reads the first 36 bytes, just enough to reach the shape type at offset 32. A file that cannot
// be opened raises, while one that is no shapefile gives sftInvalid.
TSHPFileType TSHP::GetSHPFileType(const QString& fileName) {
  const QString shpName = ReplaceExtension(fileName, QStringLiteral("shp"));
  QFile file(shpName);
  if (!file.open(QIODevice::ReadOnly))
    throw EShapefileError(QStringLiteral("Cannot open %1: %2").arg(shpName, file.errorString()),
                          shpName);
  const QByteArray head = file.read(36);
  if (head.size() < 36 || BigInt32(head.constData()) != kFileCode ||
      LittleInt32(head.constData() + 28) != kVersion)
    return sftInvalid;
  return TypeOfHeader(LittleInt32(head.constData() + 32));
}

void TSHP::Add(std::unique_ptr<TSHPShape> shape) {
  if (!shape) return;
  // A point shape takes its first point as centre.
  if (shape->IsPoint() && shape->Count() > 0 && shape->Part(0)->PointCount() > 0)
    shape->SetCenter(*shape->Part(0)->Point(0));
  fBox.Expand(shape->Box());
  // Comparing with the last shape is enough to keep the flag right while shapes are appended; an
  // equal ID does not break the order.
  if (!fList.empty() && shape->ID() < fList.back()->ID()) fSorted = false;
  // Count() before the push is the position the shape is about to take.
  shape->SetIndex(Count());
  fList.push_back(std::move(shape));
}

void TSHP::Add(const TSHP& other) {
  // Line files and already mixed sets are not merged; the call then does nothing.
  if (other.fSHPFileType != sftPoints && other.fSHPFileType != sftPolygons) return;
  // Shapes are copied, so the other set keeps its own.
  for (const auto& shape : other.fList) Add(std::make_unique<TSHPShape>(*shape));
  SortByID();
  // In each run of equal IDs, walking from its end, a point gives way to the
  // shape before it and a polygon stays; one shape per ID remains.
  std::vector<std::unique_ptr<TSHPShape>> kept;
  kept.reserve(fList.size());
  std::size_t end = fList.size();
  while (end > 0) {
    std::size_t begin = end - 1;
    while (begin > 0 && fList[begin - 1]->ID() == fList[end - 1]->ID()) --begin;
    std::size_t survivor = end - 1;
    // For a run of point, polygon, point the last point gives way to the polygon, which then
    // stays. A run of points alone ends at its first.
    for (std::size_t i = end - 1; i-- > begin;)
      if (fList[survivor]->IsPoint()) survivor = i;
    // The move leaves a null in the old list. The next run starts below begin, so it is not looked
    // at again, and shapes that lost are freed with the old list.
    kept.push_back(std::move(fList[survivor]));
    end = begin;
  }
  // The runs were collected from the end, so this restores ascending IDs and keeps the sort flag
  // true.
  std::reverse(kept.begin(), kept.end());
  fList.swap(kept);
  Renumber();
  if (other.fSHPFileType != fSHPFileType) fSHPFileType = sftPolygonAndPoints;
}

void TSHP::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Removing a shape cannot disturb the order of the rest, so the sort flag stands.
  fList.erase(fList.begin() + index);
}

void TSHP::Clear() {
  fList.clear();
  fFileName.clear();
  fNameIndex = 0;
  // An empty list is in order, and Add clears the flag when an ID arrives out of turn.
  fSorted = true;
}

// Both searches return the last shape with the ID, or -1. With A, B, B, C a search for B finds the
// upper bound at 3 and returns 2; the unsorted scan runs from the end to give the same choice.
int TSHP::GetIndex(const QString& id) const {
  if (fSorted) {
    const auto it = std::upper_bound(fList.begin(), fList.end(), id,
                                     [](const QString& v, const auto& s) { return v < s->ID(); });
    if (it == fList.begin() || (*(it - 1))->ID() != id) return -1;
    return int(it - fList.begin()) - 1;
  }
  for (int i = Count() - 1; i >= 0; --i)
    if (fList[std::size_t(i)]->ID() == id) return i;
  return -1;
}

void TSHP::SortByID() {
  // Stable, so shapes with equal IDs keep the order they were added in, which the merge of two
  // sets depends on.
  std::stable_sort(fList.begin(), fList.end(),
                   [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
  fSorted = true;
}

// Makes each shape's index its list position again; needed after a step that reorders or thins the
// list.
void TSHP::Renumber() {
  for (std::size_t i = 0; i < fList.size(); ++i) fList[i]->SetIndex(int(i));
}
