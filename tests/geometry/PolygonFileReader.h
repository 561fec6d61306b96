/*
 * Loads the whole file and walks its records by byte offset; the caller gets the shapes in record
 * order and owns them.
 */
#pragma once
// A small reader of polygon shapefiles (.shp) for tests and benchmarks: one
// TGeoShape per record, latitudes turned into the stored Mercator form.
#include <QFile>
#include <QtEndian>
#include <memory>
#include <stdexcept>
#include <vector>

#include "geometry/GeoShape.h"

inline std::vector<std::unique_ptr<TGeoShape>> ReadPolygonFile(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot open " + fileName.toStdString());
  const QByteArray data = file.readAll();
  const char* p = data.constData();
  const qsizetype size = data.size();
  auto le32 = [&](qsizetype at) { return qFromLittleEndian<qint32>(p + at); };
  auto dbl = [&](qsizetype at) { return qFromLittleEndian<double>(p + at); };
  std::vector<std::unique_ptr<TGeoShape>> shapes;
  qsizetype at = 100;
  while (at + 8 <= size) {
    // The record header is big-endian, unlike the contents, and counts 16-bit words without its
    // own 8 bytes: 64 means 128 bytes.
    const qsizetype length = qsizetype(qFromBigEndian<qint32>(p + at + 4)) * 2;
    const qsizetype rec = at + 8;
    if (rec + length > size)
      throw std::runtime_error("truncated record in " + fileName.toStdString());
    auto shape = std::make_unique<TGeoShape>();
    // Records of another type than 5, polygon, still give an empty shape, so indices keep matching
    // the record order.
    if (le32(rec) == 5) {
      const int parts = le32(rec + 36), points = le32(rec + 40);
      // The table of part starts, 4 bytes each, comes before the points: two parts put them at rec
      // + 52.
      const qsizetype pts = rec + 44 + 4 * qsizetype(parts);
      for (int i = 0; i < parts; ++i) {
        const int from = le32(rec + 44 + 4 * i);
        // A part ends where the next one starts, the last at the point total.
        const int to = i + 1 < parts ? le32(rec + 44 + 4 * (i + 1)) : points;
        auto part = std::make_unique<TGeoPart>();
        part->SetCapacity(to - from);
        for (int k = from; k < to; ++k)
          part->AddPoint(dbl(pts + 16 * k), LatitudeToMercator(dbl(pts + 16 * k + 8)));
        shape->Add(std::move(part));
      }
    }
    shapes.push_back(std::move(shape));
    at = rec + length;
  }
  return shapes;
}
