#pragma once
#include "geometry/ShapefileRecords.h"
#include "support/DetailedError.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

enum TSHPFileType {
  sftNotdefined,
  sftPoints,
  sftLines,
  sftPolygons,
  sftInvalid,
  sftPolygonAndPoints
};

// A shapefile that cannot be read. For a damaged record, Record() is its
// number and the message names the record and the file. Where the message is
// a fixed text, the detail names the file and the cause.
class EShapefileError : public EDetailedError {
public:
  EShapefileError(const QString& message, const QString& fileName, int record = 0, const QString& detail = QString())
      : EDetailedError(message.toStdString(), detail), fFileName(fileName), fRecord(record) {}
  const QString& FileName() const { return fFileName; }
  int Record() const { return fRecord; }

private:
  QString fFileName;
  int fRecord;
};

// Reads an ESRI shapefile (.shp) with its dBASE table (.dbf) into shapes that
// carry an ID and a name from chosen attribute columns, kept sorted by ID.
// A load that fails leaves the reader as it was.
class TSHP {
public:
  TSHP();
  ~TSHP();
  TSHP(const TSHP&) = delete;
  TSHP& operator=(const TSHP&) = delete;

  int Count() const { return int(fList.size()); }
  TSHPFileType SHPFileType() const { return fSHPFileType; }
  std::int64_t PointCount() const { return fPointCount; }
  const QString& FileName() const { return fFileName; }
  // Setting the file name, the ID column or the name column reloads.
  void SetFileName(const QString& fileName);
  int IDIndex() const { return fIDIndex; }
  void SetIDIndex(int index);
  int NameIndex() const { return fNameIndex; }
  void SetNameIndex(int index);
  const TSHPBox& Box() const { return fBox; }
  // nullptr outside the list.
  TSHPShape* Shape(int index) const;
  // Replaces the shape at index and hands the old one back.
  std::unique_ptr<TSHPShape> SetShape(int index, std::unique_ptr<TSHPShape> shape);

  // Replaces the contents with the shapes of the file. Columns count from 0;
  // -1 for none. Nothing happens when the .shp or the .dbf is missing.
  void LoadFromFile(const QString& fileName, int idIndex, int nameIndex, int populationIndex = -1);
  // The type a file's header declares, without loading it.
  static TSHPFileType GetSHPFileType(const QString& fileName);
  // Writes the attributes and points of a point shapefile to a workbook:
  // the table's columns, then "Latitude" and "Longitude". No shape is kept.
  void ConvertToExcel(const QString& shpFileName, const QString& excelFileName);

  // Appends a shape (taken over).
  void Add(std::unique_ptr<TSHPShape> shape);
  // Joins copies of the shapes of a point or polygon reader: one shape per
  // ID, a polygon winning over a point.
  void Add(const TSHP& other);
  // Removes one shape; the others keep their Index.
  void Delete(int index);
  void Clear();
  // The highest position whose shape has this ID; -1 when none.
  int GetIndex(const QString& id) const;

  // Geography preparation.
  // Drops shapes without ID (when asked) and dissolves shapes that share an ID.
  void MergeDuplicates(bool removeBlanks);
  // Neighbours are shapes with an edge of the same two end points.
  void CalculateAdjacents();
  // A part is an island when none of its edges is an edge of another part.
  void CalculateIslands();
  void DeleteSmallIslands(double percentage);
  // Links each point shape to the polygon that holds it, else moves it to the
  // nearest polygon centre.
  void CalculatePointHosts();
  // One line per shape: ID, name, neighbour IDs (UTF-8, CSV quoting).
  void SaveAdjacency(const QString& fileName) const;

private:
  void SortByID();
  void Renumber();
  void Swap(TSHP& other);

  std::vector<std::unique_ptr<TSHPShape>> fList;
  QString fFileName;
  TSHPFileType fSHPFileType = sftNotdefined;
  int fNameIndex = 0;
  TSHPBox fBox;
  std::int64_t fPointCount = 0;
  int fIDIndex = 0;
  bool fSorted = true;
};
