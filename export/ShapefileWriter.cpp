/*
 * Turns a feature collection into the members of one or two shapefile sets, polygons and points
 * apart because a shapefile holds a single shape type. WriteCollection checks the coordinates,
 * derives the base name and runs WriteSet once per set. WriteSet builds the .shp and .shx bytes in
 * memory, gets the attributes from AttributeTable and adds each written member to a shared list of
 * open QSaveFile objects. The commits start only when both sets are in that list. Table rows and
 * shape records pair up by position, so SetFeatures and WriteSet have to leave out the same
 * features.
 */
#include "export/ShapefileWriter.h"

#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "export/ExportText.h"

namespace {

// Shape type codes of the shapefile format, stored in the file header and again at the start of
// each record's content.
constexpr std::int32_t kPolygon = 5;
constexpr std::int32_t kPoint = 1;

// The format mixes byte orders: record headers and the first header fields are big-endian, the
// shape content is little-endian. Converting the value before its bytes are copied gives the same
// file on every host.
void PutInt32BE(QByteArray& out, std::int32_t v)
{
  const std::uint32_t be = qToBigEndian(std::uint32_t(v));
  out.append(reinterpret_cast<const char*>(&be), 4);
}

void PutInt32LE(QByteArray& out, std::int32_t v)
{
  const std::uint32_t le = qToLittleEndian(std::uint32_t(v));
  out.append(reinterpret_cast<const char*>(&le), 4);
}

// The swap for a big-endian host is done on the 64-bit pattern, so no double with swapped bytes
// ever exists. The target needs no alignment, but 8 bytes of room.
void StoreDouble(char* out, double v)
{
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = qToLittleEndian(bits);
  std::memcpy(out, &bits, 8);
}

void PutDouble(QByteArray& out, double v)
{
  char bytes[8];
  StoreDouble(bytes, v);
  out.append(bytes, 8);
}

// Overwrites four bytes that are already in the array, so at + 4 must not exceed its size.
// WriteSet needs it for the file length, which is known only at the end.
void SetInt32BE(QByteArray& out, qsizetype at, std::int32_t v)
{
  const std::uint32_t be = qToBigEndian(std::uint32_t(v));
  std::memcpy(out.data() + at, &be, 4);
}

bool IsPoint(const TExportFeature& f) { return f.GeometryType() == egtPoint; }

// The features of one set: the point features, or the polygon features that
// have a polygon (rows and shape records correspond one to one).
std::vector<const TExportFeature*> SetFeatures(const TExportFeatureCollection& collection, bool points)
{
  // Collection order is kept. This filter must agree with the skips in WriteSet, else a row would
  // describe another shape than the record of the same number.
  std::vector<const TExportFeature*> out;
  for (const TExportFeature* f : collection.Features())
    if (points ? IsPoint(*f) : !IsPoint(*f) && !f->Polygons().empty())
      out.push_back(f);
  return out;
}

// Visits each outer ring before its holes, in stored order. WriteSet walks a feature several times
// and needs the same order each time, so that the part starts fit the points.
template <typename TVisit>
void ForEachRing(const TExportFeature& f, TVisit visit)
{
  for (const TExportPolygon& p : f.Polygons()) {
    visit(p.OuterRing());
    for (const TExportRing& h : p.Holes())
      visit(h);
  }
}

// The number as a numeric dBASE value: "0.######", or for a value whose
// whole digits alone would not fit a field, the shortest exact form; empty
// for a value that is not finite. Into text, replacing what it held.
void PutNumberText(std::string& text, double value)
{
  text.clear();
  if (!std::isfinite(value))
    return;
  AppendPlainNumber(text, value);
  // 1e300 in plain digits has 301 characters. std::to_chars gives "1e+300" instead, the shortest
  // text that reads back as the same double; such a text fits the 32-byte buffer for any double,
  // so its error code is not looked at.
  if (text.size() > 254) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, r.ptr);
  }
}

// A column while the table is planned. fNumeric starts as the kind of the first value seen, and
// the second pass of AttributeTable can only turn it off.
struct TColumn {
  QString fName;
  int fRank;
  bool fNumeric;
};

} // namespace

TShapefileWriter::TShapefileWriter(std::unique_ptr<TExportWriterOptions> options) : TExportWriter(std::move(options))
{
}

QString TShapefileWriter::UniqueFieldName(const QString& name, QStringList& usedNames)
{
  // The number replaces the tail of the name, so the result stays within 10 characters. With
  // TERRITORYN in use, "TerritoryName" becomes "Territory1", and at n = 10 "Territor10". Names are
  // compared in upper case, but the returned one keeps its case.
  QString candidate = name.left(10);
  for (int n = 1; usedNames.contains(candidate.toUpper()); ++n) {
    const QString digits = QString::number(n);
    candidate = name.left(10 - digits.size()) + digits;
  }
  usedNames.append(candidate.toUpper());
  return candidate;
}

QByteArray TShapefileWriter::ProjectionText()
{
  return QByteArrayLiteral("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                           "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]\r\n");
}

// Only creates the object; the callers open it. A QSaveFile collects its data in a temporary file
// and replaces the target on commit().
std::unique_ptr<QSaveFile> TShapefileWriter::OpenMember(const QString& fileName)
{
  return std::make_unique<QSaveFile>(fileName);
}

void TShapefileWriter::WriteMember(const QString& fileName, const QByteArray& bytes, TMembers& members)
{
  std::unique_ptr<QSaveFile> file = OpenMember(fileName);
  // A short write counts as a failure too. On the throw the local file object is destroyed without
  // a commit, which discards its data; on success it moves into members and stays open for the
  // commit in WriteCollection.
  if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size())
    throw std::runtime_error(QStringLiteral("%1: %2").arg(fileName, file->errorString()).toStdString());
  members.push_back(std::move(file));
}

TShapefileWriter::TBox TShapefileWriter::CollectionBounds(const TExportFeatureCollection& collection, bool points)
{
  // The box starts inverted, so the first point sets all four sides.
  const double big = std::numeric_limits<double>::max();
  TBox box{big, big, -big, -big};
  const auto widen = [&box](double x, double y) {
    box.fXmin = std::min(box.fXmin, x);
    box.fYmin = std::min(box.fYmin, y);
    box.fXmax = std::max(box.fXmax, x);
    box.fYmax = std::max(box.fYmax, y);
  };
  for (const TExportFeature* f : collection.Features()) {
    if (IsPoint(*f) != points)
      continue;
    if (points)
      widen(f->Longitude(), f->Latitude());
    else
      // Holes lie inside their outer ring.
      for (const TExportPolygon& p : f->Polygons())
        for (const TExportCoord& c : p.OuterRing().Points())
          widen(c.Longitude, c.Latitude);
  }
  return box;
}

// Three passes over the same features: the first assigns properties to columns, the second settles
// the column kinds, the third writes the rows. The kinds need a pass of their own because AddField
// wants them before the first record, while the last feature may still turn a column to text.
TDBFWriter TShapefileWriter::AttributeTable(const TExportFeatureCollection& collection, bool points) const
{
  const std::vector<const TExportFeature*> features = SetFeatures(collection, points);
  // The columns: every property name in first-seen order, as many times as
  // one feature repeats it; a column is numeric when all its values are,
  // else text (numbers then written as their text). Features of one level
  // mostly have the same names, so the previous feature's mapping is tried
  // first.
  std::vector<TColumn> columns;
  QHash<QString, std::vector<int>> byName; // name -> column of each rank
  // The column of each property, per distinct run of names.
  std::vector<std::vector<int>> mappings;
  std::vector<std::size_t> featureMapping(features.size());
  const TExportFeature* previous = nullptr;
  for (std::size_t k = 0; k < features.size(); ++k) {
    const auto& properties = features[k]->Properties();
    // The sizes are compared first because std::equal gets no end for the second range and would
    // read past a shorter list.
    if (previous && previous->Properties().size() == properties.size() &&
        std::equal(properties.begin(), properties.end(), previous->Properties().begin(),
                   [](const TExportProperty& a, const TExportProperty& b) { return a.Name() == b.Name(); })) {
      // previous is set only after the first feature, so k is at least 1 here.
      featureMapping[k] = featureMapping[k - 1];
      previous = features[k];
      continue;
    }
    QHash<QString, int> rank;
    std::vector<int> mapped;
    mapped.reserve(properties.size());
    for (const TExportProperty& p : properties) {
      // The first occurrence of a name in a feature has rank 0, the next rank 1. A feature with
      // Note twice thus fills two columns, and a later one with a single Note fills only the first
      // of them. Ranks rise one at a time, so one push_back is enough to make ranks[r] exist.
      const int r = rank[p.Name()]++;
      std::vector<int>& ranks = byName[p.Name()];
      if (int(ranks.size()) <= r) {
        ranks.push_back(int(columns.size()));
        columns.push_back({p.Name(), r, p.IsNumeric()});
      }
      mapped.push_back(ranks[std::size_t(r)]);
    }
    featureMapping[k] = mappings.size();
    mappings.push_back(std::move(mapped));
    previous = features[k];
  }
  std::size_t textBytes = 0;
  for (std::size_t k = 0; k < features.size(); ++k) {
    const auto& properties = features[k]->Properties();
    const std::vector<int>& mapped = mappings[featureMapping[k]];
    for (std::size_t i = 0; i < properties.size(); ++i) {
      // A single text value turns the whole column to text. Features that share a mapping are
      // still checked value by value, since only their names were compared.
      if (!properties[i].IsNumeric()) {
        columns[std::size_t(mapped[i])].fNumeric = false;
        textBytes += std::size_t(properties[i].ValueStr().size());
      } else {
        // An estimate of a number's length; textBytes only sizes the reservation.
        textBytes += 12;
      }
    }
  }

  TDBFWriter table;
  table.SetEncoding(fEncoding);
  QStringList used;
  for (const TColumn& c : columns) {
    // Uniqueness is judged on the converted name, since that is the one the table stores.
    const QString name = UniqueFieldName(TDBFWriter::AsciiName(c.fName), used);
    if (c.fNumeric)
      table.AddField(name, 'N', 20, 6);
    else
      table.AddField(name, 'C', 254, 0);
  }
  table.Reserve(features.size(), features.size() * columns.size(), textBytes);
  std::vector<const TExportProperty*> row;
  std::string number;
  for (std::size_t k = 0; k < features.size(); ++k) {
    // Columns without a property in this feature stay null and become empty values below, so each
    // record gets exactly one value per column, in column order.
    row.assign(columns.size(), nullptr);
    const auto& properties = features[k]->Properties();
    const std::vector<int>& mapped = mappings[featureMapping[k]];
    for (std::size_t i = 0; i < properties.size(); ++i)
      row[std::size_t(mapped[i])] = &properties[i];
    table.StartRecord();
    for (const TExportProperty* p : row) {
      if (!p) {
        table.AddUtf8Value("", 0);
      } else if (p->IsNumeric()) {
        PutNumberText(number, p->ValueNum());
        table.AddUtf8Value(number.data(), number.size());
      } else {
        table.AddValue(p->ValueStr());
      }
    }
  }
  table.FitFieldLengths();
  return table;
}

// Builds the whole .shp in memory and notes the offset and length of each record, from which the
// .shx follows. Both are counted in 16-bit words, as the format demands, hence the divisions by 2.
void TShapefileWriter::WriteSet(const QString& base, const TExportFeatureCollection& collection, bool points,
                                TMembers& members)
{
  const TBox box = CollectionBounds(collection, points);
  const std::int32_t shapeType = points ? kPoint : kPolygon;
  // The 100-byte header that .shp and .shx share: seven big-endian integers (28 bytes), two
  // little-endian ones (8) and eight doubles (64). words is the length of the whole file, header
  // included. The last four doubles are the Z and M ranges, which flat shapes leave at zero.
  const auto header = [&](QByteArray& out, std::int32_t words) {
    PutInt32BE(out, 9994);
    for (int i = 0; i < 5; ++i)
      PutInt32BE(out, 0);
    PutInt32BE(out, words);
    PutInt32LE(out, 1000);
    PutInt32LE(out, shapeType);
    for (double v : {box.fXmin, box.fYmin, box.fXmax, box.fYmax, 0.0, 0.0, 0.0, 0.0})
      PutDouble(out, v);
  };

  std::vector<const TExportFeature*> features;
  std::size_t pointCount = 0, rings = 0;
  for (const TExportFeature* f : collection.Features()) {
    if (IsPoint(*f) != points)
      continue;
    features.push_back(f);
    ForEachRing(*f, [&](const TExportRing& r) {
      ++rings;
      pointCount += r.Points().size();
    });
  }
  QByteArray shp;
  // A polygon record takes 52 bytes plus 4 per ring and 16 per point, a point record 28, so 60 per
  // feature covers both and the array need not grow.
  shp.reserve(qsizetype(100 + features.size() * 60 + rings * 4 + pointCount * 16));
  // The length of 50 words covers the header alone and is replaced once the records are in.
  header(shp, 50);
  std::vector<std::pair<std::int32_t, std::int32_t>> index; // offset, content length (words)
  std::int32_t record = 1;
  const int n = int(features.size());
  for (int i = 0; i < n; ++i) {
    const TExportFeature& f = *features[std::size_t(i)];
    // Skipped before record and index advance, so record numbers stay consecutive and in step with
    // the table rows.
    if (!points && f.Polygons().empty())
      continue;
    if (OnProgress())
      ReportProgress(QStringLiteral("Writing ") + f.Name(), i, n);
    if (points) {
      // The offset is taken before the record header is appended, because an index entry points at
      // that header. The content is 4 bytes of type and 16 of coordinates, so 10 words.
      index.emplace_back(std::int32_t(shp.size() / 2), 10);
      PutInt32BE(shp, record);
      PutInt32BE(shp, 10);
      PutInt32LE(shp, kPoint);
      PutDouble(shp, f.Longitude());
      PutDouble(shp, f.Latitude());
    } else {
      // Counted in 64 bits, so that the sums can be checked against the 32-bit limits before they
      // are narrowed.
      std::int64_t parts = 0, count = 0;
      double xmin = std::numeric_limits<double>::max(), ymin = xmin, xmax = -xmin, ymax = -xmin;
      ForEachRing(f, [&](const TExportRing& r) {
        ++parts;
        count += std::int64_t(r.Points().size());
        for (const TExportCoord& c : r.Points()) {
          xmin = std::min(xmin, c.Longitude);
          ymin = std::min(ymin, c.Latitude);
          xmax = std::max(xmax, c.Longitude);
          ymax = std::max(ymax, c.Latitude);
        }
      });
      // The fixed 44 bytes are the type (4), the box (32) and the two counts (8). One ring of 5
      // points gives (4 + 80 + 44) / 2 = 64 words.
      const std::int64_t words = (4 * parts + 16 * count + 44) / 2;
      // The 4 added words are the record header. The test precedes the first append of the record,
      // and both the record's offset and the final file length then fit a signed 32-bit field.
      if (words > std::numeric_limits<std::int32_t>::max() / 2 ||
          shp.size() / 2 + words + 4 > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error(QStringLiteral("%1.shp: more than a shapefile can hold").arg(base).toStdString());
      index.emplace_back(std::int32_t(shp.size() / 2), std::int32_t(words));
      PutInt32BE(shp, record);
      PutInt32BE(shp, std::int32_t(words));
      PutInt32LE(shp, kPolygon);
      for (double v : {xmin, ymin, xmax, ymax})
        PutDouble(shp, v);
      PutInt32LE(shp, std::int32_t(parts));
      PutInt32LE(shp, std::int32_t(count));
      // A part start is the index of the ring's first point in the record's joint point list:
      // rings of 5 and 4 points start at 0 and 5.
      std::int32_t first = 0;
      ForEachRing(f, [&](const TExportRing& r) {
        PutInt32LE(shp, first);
        first += std::int32_t(r.Points().size());
      });
      ForEachRing(f, [&](const TExportRing& r) {
        const qsizetype at = shp.size();
        // The array grows once per ring, not once per number. The pointer is taken after the
        // resize, which may move the data.
        shp.resize(at + qsizetype(r.Points().size() * 16));
        char* out = shp.data() + at;
        for (const TExportCoord& c : r.Points()) {
          StoreDouble(out, c.Longitude);
          StoreDouble(out + 8, c.Latitude);
          out += 16;
        }
      });
    }
    ++record;
  }
  // Offset 24 is the length field: the file code and five zeros before it take 6 * 4 bytes.
  SetInt32BE(shp, 24, std::int32_t(shp.size() / 2));

  QByteArray shx;
  shx.reserve(qsizetype(100 + 8 * index.size()));
  // An index entry has 8 bytes, or 4 words, so three records make 50 + 12 = 62 words.
  header(shx, std::int32_t(50 + 4 * index.size()));
  for (const auto& [offset, length] : index) {
    PutInt32BE(shx, offset);
    PutInt32BE(shx, length);
  }

  const TDBFWriter table = AttributeTable(collection, points);
  WriteMember(base + ".shp", shp, members);
  WriteMember(base + ".shx", shx, members);
  {
    const QString dbf = base + ".dbf";
    std::unique_ptr<QSaveFile> file = OpenMember(dbf);
    if (!file->open(QIODevice::WriteOnly))
      throw std::runtime_error(QStringLiteral("%1: %2").arg(dbf, file->errorString()).toStdString());
    table.WriteTable(*file, dbf);
    members.push_back(std::move(file));
  }
  WriteMember(base + ".prj", ProjectionText(), members);
  WriteMember(base + ".cpg", table.CodePageText(), members);
}

QString TShapefileWriter::WriteCollection(const QString& fileName, const TExportFeatureCollection& collection)
{
  // Nothing to write is no error: no file is made and the empty result means success.
  if (collection.Features().empty())
    return QString();
  // A coordinate that is not finite would be stored as a NaN no reader takes
  // for a shape: nothing is written.
  if (const QString reason = NonFiniteCoordinateReason(collection); !reason.isEmpty())
    return QStringLiteral("Error saving shapefile: ") + reason;
  const QFileInfo info(fileName);
  // Only the last suffix is cut: "out/a.b.shp" gives the base "out/a.b".
  const QString base =
      info.suffix().isEmpty() ? fileName : info.path() + QLatin1Char('/') + info.completeBaseName();
  bool polygons = false, points = false;
  for (const TExportFeature* f : collection.Features())
    (IsPoint(*f) ? points : polygons) = true;
  TMembers members;
  try {
    if (polygons)
      WriteSet(base, collection, false, members);
    if (points)
      WriteSet(polygons ? base + QStringLiteral("_points") : base, collection, true, members);
    // Reached only after each member was written. commit() also returns false when an earlier
    // write to that file failed.
    for (const auto& member : members)
      if (!member->commit())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(member->fileName(), member->errorString()).toStdString());
  } catch (const std::exception& e) {
    // The exception ends here and the caller gets only its text. Returning destroys members, and a
    // QSaveFile without a commit drops its temporary file.
    return QStringLiteral("Error saving shapefile: ") + QString::fromUtf8(e.what());
  }
  return QString();
}
