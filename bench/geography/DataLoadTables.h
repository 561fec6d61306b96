/*
 * Builds the benchmark input tables inside one temporary directory and hands out their paths
 * through a single shared object. The first call of Tables() runs the constructor, which reads the
 * ZIP points, fills the CSV text and the workbook in one loop so both hold the same rows, then
 * derives the zip-code table from the cells' DBF. When US.txt cannot be opened, fError is set and
 * the paths stay empty, so a caller has to look at fError before using a path.
 */
#pragma once
// The data-load benchmarks' tables, written once per run: 100,000 account
// rows as CSV and as xlsx, and the zip-code rows of the national cells.

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "bench/common/BenchSupport.h"
#include "geometry/Dbf.h"
#include "tests/common/VoronoiBaseFile.h"
#include "support/Random.h"
#include "support/Workbook.h"

namespace data_load_bench {

constexpr int kRows = 100000;

// 100,000 account rows: the GeoNames ZIP points again and again, each point
// moved by up to 0.01°, as CSV and as xlsx; and the zip-code rows of the
// cells with their estimated population and one of 500 territories.
struct TTables {
  // Owns the files on disk: they are deleted with this object, so the paths below are valid only
  // while it lives.
  QTemporaryDir fDir;
  QString fCsv, fXlsx, fZipCsv, fError;

  TTables()
  {
    QFile us(SharedData("us-zip-centroids-geonames/US.txt"));
    if (!us.open(QIODevice::ReadOnly)) {
      fError = "US.txt not found";
      return;
    }
    struct TPoint {
      QString fZip, fPlace, fState;
      double fLat, fLon;
    };
    std::vector<TPoint> points;
    for (const QByteArray& line : us.readAll().split('\n')) {
      const QList<QByteArray> p = line.split('\t');
      // Index 10 is read below, so a line needs at least 11 columns. The empty piece after the
      // last newline is dropped by the same test.
      if (p.size() >= 11 && !p[9].isEmpty() && !p[3].isEmpty())
        points.push_back({QString::fromUtf8(p[1]), QString::fromUtf8(p[2]), QString::fromUtf8(p[4]), p[9].toDouble(),
                          p[10].toDouble()});
    }
    // The fixed seed gives the same coordinates in every run, so timings stay comparable.
    TRandomSource rnd(11);
    TkvXLSFile xls(true);
    xls.NewFile(1);
    const QStringList header = {"ID", "Name", "Street", "City", "State", "Zip", "Segment",
                                "Latitude", "Longitude", "Sales", "Territory", "Rep"};
    QString csv = header.join(',') + '\n';
    for (int c = 0; c < header.size(); ++c)
      xls.SetCellValue(1, c + 1, TCellValue(header[c]));
    for (int i = 0; i < kRows; ++i) {
      const TPoint& p = points[std::size_t(i) % points.size()];
      // A draw of 0.75 adds (0.75 - 0.5) * 0.02 = 0.005°. Latitude draws before longitude, and
      // swapping them would change all the coordinates.
      const double lat = p.fLat + (rnd.NextDouble() - 0.5) * 0.02, lon = p.fLon + (rnd.NextDouble() - 0.5) * 0.02;
      // Zero-padded to six digits: i = 42 gives ACC000042, so IDs have equal length and sort in
      // row order.
      const QString id = QStringLiteral("ACC%1").arg(i, 6, 10, QLatin1Char('0'));
      const QString segment = i % 3 == 0 ? "Retail" : "Clinic";
      const QString territory = "T-" + p.fState, rep = "P-" + p.fState;
      const double sales = double(i % 97);
      // The coordinates and sales go into the workbook as numbers, while the CSV below has to
      // write them as text.
      const QList<TCellValue> row = {id, p.fPlace, QString("%1 Main St").arg(i), p.fPlace, p.fState, p.fZip, segment,
                                     lat, lon, sales, territory, rep};
      // Cells count from 1 and row 1 is the header, so account i lands in row i + 2.
      for (int c = 0; c < row.size(); ++c)
        xls.SetCellValue(i + 2, c + 1, row[c]);
      csv += QStringList{id, p.fPlace, QString("%1 Main St").arg(i), p.fPlace, p.fState, p.fZip, segment,
                         QString::number(lat, 'g', 10), QString::number(lon, 'g', 10), QString::number(sales),
                         territory, rep}
                 .join(',') +
             '\n';
    }
    fCsv = fDir.filePath("accounts.csv");
    fXlsx = fDir.filePath("accounts.xlsx");
    WriteBytes(fCsv, csv.toUtf8());
    xls.Save(fXlsx);

    TDBFReader dbf(SharedData("us-zip-voronoi/us_zip_voronoi.dbf"));
    const int code = dbf.GetFieldIndex("ZIP"), population = dbf.GetFieldIndex("EST_POP");
    QString zips = "Zip,EST_POP,Territory\n";
    int n = 0;
    // Territories are equal runs of consecutive records: with 1,000 records, n = 999 gives 999 *
    // 500 / 1000 = 499, so the numbers stay within 0 to 499.
    for (dbf.First(); dbf.Next(); ++n)
      zips += dbf.GetString(code) + ',' + QString::number(dbf.GetNumber(population)) + ",T" +
              QString::number(n * 500 / std::max(1, dbf.RecordCount())) + '\n';
    fZipCsv = fDir.filePath("zips.csv");
    WriteBytes(fZipCsv, zips.toUtf8());
  }
};

inline const TTables& Tables()
{
  // Built on the first call and kept until the program exits, so its cost falls on whichever
  // benchmark asks first unless that one calls it before its timed loop.
  static const TTables tables;
  return tables;
}

}  // namespace data_load_bench
