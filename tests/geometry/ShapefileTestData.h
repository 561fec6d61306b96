#pragma once
#include "geometry/ShapefileRecords.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <climits>
#include <vector>

struct TDbfFieldSpec {
  const char* fName;
  char fType;
  int fLength;
};

using TDbfRecords = std::vector<std::pair<bool, std::vector<QByteArray>>>;

// A dBASE III table made byte by byte; each record is its deletion flag and
// its field texts (padded on the right).
QByteArray MakeDbf(const std::vector<TDbfFieldSpec>& fields, const TDbfRecords& records,
                   unsigned char version = 0x03, unsigned char ldid = 0);

// One record of a test shapefile. For types 3 and 5 the parts are the rings
// or lines; type 1 takes the first point of the first part; type 8 all points
// of the first part; other types write no content beyond the type.
struct TShpRecord {
  TShpRecord(int type = 5, std::vector<std::vector<TSHPPoint>> parts = {})
      : fType(type), fParts(std::move(parts)) {}
  int fType = 5;
  std::vector<std::vector<TSHPPoint>> fParts;
  int fPartCount = INT_MIN;       // written in place of the real count
  std::vector<int> fStarts;       // written in place of the real starts
  int fContentWords = -1;         // written in place of the real length
  int fNumber = -1;               // record number; -1 for its position
};

QByteArray MakeShp(int headerType, const std::vector<TShpRecord>& records);

// Writes bytes to dir/name and returns the path.
QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

// Closed clockwise square ring (x right, y up) with its south-west corner at (x, y).
std::vector<TSHPPoint> SquareRing(double x, double y, double side);
