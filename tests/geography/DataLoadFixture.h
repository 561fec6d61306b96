#pragma once
// What the data-load tests share: an engine on a file with columns mapped by
// header text, a small grid geography with retired codes, and workbooks
// written cell by cell.

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "bench/model/GridGeography.h"
#include "geography/DataLoad.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/BaseGeographyFile.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Workbook.h"
#include "tests/common/VoronoiBaseFile.h"

// Maps each column whose header text is a key of the map.
inline void MapColumns(TLoadDataEvent& event, const QMap<QString, TLoadDataElementType>& types)
{
  std::vector<TLoadDataElement*> elements;
  for (const auto& e : event.Elements())
    elements.push_back(e.get());
  for (TLoadDataElement* e : elements)
    if (types.contains(e->Name()))
      e->SetDataType(types.value(e->Name()));
}

inline TBaseGeography GeographyEntry(const QString& fileName)
{
  TBaseGeography entry;
  entry.SetFileName(fileName);
  return entry;
}

inline std::unique_ptr<TProject> ProjectOn(const QString& geographyFile)
{
  auto project = std::make_unique<TProject>();
  project->LoadBaseGeography(GeographyEntry(geographyFile));
  return project;
}

// A 4 × 4 grid of units "10000" to "10015" (0.1° squares from 120° W,
// stored latitude 25), with "old.xlsx": "20000" and "20001" retired inside
// unit 10005, "20002" retired where no unit is.
struct TGridGeography {
  QTemporaryDir fDir;
  QString fFileName;

  TGridGeography()
  {
    auto units = MakeGrid(4, 2);
    TBaseGeography header;
    header.SetCountry("Gridland");
    header.SetShapeTypeID("GRID");
    header.SetShapeNamePlural("Zip Codes");
    header.SetCharacterCount(5);
    fFileName = fDir.filePath("grid.gbf");
    WriteBytes(fFileName, WriteBaseGeography(header, units));
    TkvXLSFile old(true);
    old.NewFile(1);
    old.SetCellValue(1, 1, TCellValue("Zip"));
    const double lat = MercatorToLatitude(25.15), lon = -119.85;
    const struct {
      const char* code;
      double lat, lon;
    } retired[] = {{"20000", lat, lon}, {"20001", lat, lon}, {"20002", 10.0, 10.0}};
    int r = 2;
    for (const auto& x : retired) {
      old.SetCellValue(r, 1, TCellValue(QString::fromLatin1(x.code)));
      old.SetCellValue(r, 2, TCellValue(x.lat));
      old.SetCellValue(r, 3, TCellValue(x.lon));
      ++r;
    }
    old.Save(fDir.filePath("old.xlsx"));
  }
};

// A sheet of rows of cells written as an .xlsx (texts as texts, numbers as
// numbers, empty QVariants left out).
inline QString WriteTable(const QString& fileName, const std::vector<std::vector<TCellValue>>& rows)
{
  TkvXLSFile xls(true);
  xls.NewFile(1);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].IsEmpty())
        xls.SetCellValue(int(r + 1), int(c + 1), rows[r][c]);
  xls.Save(fileName);
  return fileName;
}
