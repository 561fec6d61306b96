/*
 * Builds dBASE tables and shapefiles in memory, byte by byte, so that tests know their contents
 * exactly. MakeDbf and MakeShp return the bytes, and WriteTestFile puts them in a temporary
 * directory for code that needs a path. Lengths and offsets follow from the data, but a TShpRecord
 * can replace its own counts, starts, length or number, and these go out as given.
 */
#include "ShapefileTestData.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Big-endian is for the file code, the file length and the record headers of a shapefile; its
// other numbers are little-endian.
void PutBig(QByteArray& out, int v) {
  char b[4];
  qToBigEndian<qint32>(v, b);
  out.append(b, 4);
}

void PutLittle(QByteArray& out, int v) {
  char b[4];
  qToLittleEndian<qint32>(v, b);
  out.append(b, 4);
}

void PutDouble(QByteArray& out, double v) {
  char b[8];
  qToLittleEndian<double>(v, b);
  out.append(b, 8);
}

void PutBox(QByteArray& out, const std::vector<std::vector<TSHPPoint>>& parts) {
  TSHPBox box;
  for (const auto& part : parts)
    for (const auto& p : part) box.Expand(p);
  PutDouble(out, box.MinX());
  PutDouble(out, box.MinY());
  PutDouble(out, box.MaxX());
  PutDouble(out, box.MaxY());
}

}  // namespace

QByteArray MakeDbf(const std::vector<TDbfFieldSpec>& fields, const TDbfRecords& records,
                   unsigned char version, unsigned char ldid) {
  // The 1 is the deletion flag. Fields of 5 and 3 characters give records of 9 bytes and a header
  // of 32 + 64 + 1 = 97, the last byte being the 0x0D.
  int recordLen = 1;
  for (const auto& f : fields) recordLen += f.fLength;
  const int headerLen = 32 + 32 * int(fields.size()) + 1;
  QByteArray out(32, '\0');
  out[0] = char(version);
  const int count = int(records.size());
  std::memcpy(out.data() + 4, &count, 4);
  out[8] = char(headerLen & 0xFF);
  out[9] = char(headerLen >> 8);
  out[10] = char(recordLen & 0xFF);
  out[11] = char(recordLen >> 8);
  out[29] = char(ldid);
  for (const auto& f : fields) {
    QByteArray d(32, '\0');
    // The name has to fit in the 11 bytes before the type.
    std::memcpy(d.data(), f.fName, std::strlen(f.fName));
    d[11] = f.fType;
    d[16] = char(f.fLength);
    out += d;
  }
  out += char(0x0D);
  for (const auto& [deleted, values] : records) {
    out += deleted ? '*' : ' ';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      QByteArray v = i < values.size() ? values[i] : QByteArray();
      // Missing values become blanks and long ones are cut, since a wrong width would shift
      // everything after it.
      out += v.leftJustified(fields[i].fLength, ' ', true);
    }
  }
  out += char(0x1A);
  return out;
}

QByteArray MakeShp(int headerType, const std::vector<TShpRecord>& records) {
  QByteArray body;
  std::vector<std::vector<TSHPPoint>> all;
  int number = 0;
  for (const TShpRecord& r : records) {
    ++number;
    QByteArray content;
    PutLittle(content, r.fType);
    // Types 1 and 8 need a first part, and type 1 a point in it.
    if (r.fType == 1) {
      PutDouble(content, r.fParts[0][0].x());
      PutDouble(content, r.fParts[0][0].y());
    } else if (r.fType == 8) {
      PutBox(content, r.fParts);
      PutLittle(content, int(r.fParts[0].size()));
      for (const auto& p : r.fParts[0]) {
        PutDouble(content, p.x());
        PutDouble(content, p.y());
      }
    } else if (r.fType == 3 || r.fType == 5) {
      PutBox(content, r.fParts);
      int points = 0;
      for (const auto& part : r.fParts) points += int(part.size());
      // INT_MIN means not set, so zero and negative counts can be written too.
      PutLittle(content, r.fPartCount != INT_MIN ? r.fPartCount : int(r.fParts.size()));
      PutLittle(content, points);
      if (!r.fStarts.empty()) {
        for (int s : r.fStarts) PutLittle(content, s);
      } else {
        // Starts are point indexes: two rings of 5 points give 0 and 5.
        int start = 0;
        for (const auto& part : r.fParts) {
          PutLittle(content, start);
          start += int(part.size());
        }
      }
      for (const auto& part : r.fParts)
        for (const auto& p : part) {
          PutDouble(content, p.x());
          PutDouble(content, p.y());
        }
    }
    for (const auto& part : r.fParts) all.push_back(part);
    PutBig(body, r.fNumber >= 0 ? r.fNumber : number);
    // Counted in 16-bit words without the 8-byte record header: one SquareRing as type 5 takes 4 +
    // 32 + 8 + 4 + 80 = 128 bytes, so 64.
    PutBig(body, r.fContentWords >= 0 ? r.fContentWords : int(content.size() / 2));
    body += content;
  }
  // The 100-byte header is made last, as it needs the body's size and the box of all records.
  QByteArray out;
  PutBig(out, 9994);
  for (int i = 0; i < 5; ++i) PutBig(out, 0);
  PutBig(out, (100 + int(body.size())) / 2);
  PutLittle(out, 1000);
  PutLittle(out, headerType);
  PutBox(out, all);
  for (int i = 0; i < 4; ++i) PutDouble(out, 0);
  return out + body;
}

QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  // A failed open is reported, but the path is still returned. The file closes on return, before
  // the caller can read it.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
  return path;
}

std::vector<TSHPPoint> SquareRing(double x, double y, double side) {
  return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}
