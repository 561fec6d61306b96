#pragma once
// A geography of 3 x 3 square zip codes ("Z" + row + column, row 0 south,
// column 0 west, 0.1 degree a side in stored coordinates, about 5 miles),
// linked to the zip codes that share a side with them, and a point zip code
// "P11" inside Z11 linked to it. The base file lies in <temp>/geo, the road
// folder "Cities & Roads" beside it; the alignment is loaded from the file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "geometry/GeoPart.h"
#include "geometry/GeoPoint.h"
#include "geometry/GeoShape.h"
#include "map/layers/RoadLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/BaseGeographyFile.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/ProgressWindow.h"
#include "support/Prompts.h"

constexpr double kGridWest = -100;
constexpr double kGridSouth = 40;
constexpr double kGridCell = 0.1;

// A point in cell (row, column) at the fractions (0..1) across it.
inline TGeoPoint GridPoint(double row, double column)
{
  return TGeoPoint(kGridWest + kGridCell * column, kGridSouth + kGridCell * row);
}
inline TGeoPoint CellCentre(int row, int column) { return GridPoint(row + 0.5, column + 0.5); }

// A road through the points; its class and name are the caller's.
inline std::unique_ptr<TRoad> GridRoad(const std::vector<TGeoPoint>& points, const QString& name = QStringLiteral("Road"))
{
  auto road = std::make_unique<TRoad>(name);
  for (const TGeoPoint& p : points)
    road->Add(p);
  return road;
}

// Records every caption and position a progress window is given.
class TRecordedProgress : public IProgressWindow {
public:
  explicit TRecordedProgress(std::vector<std::pair<QString, int>>* log) : fLog(log) {}
  void Execute() override {}
  void ProgressUpdate(const void*, const QString& caption, double fraction) override
  {
    fLog->emplace_back(caption, ProgressPosition(fraction));
  }

private:
  std::vector<std::pair<QString, int>>* fLog;
};

class TRoadGridFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("geo")));
    ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("Cities & Roads")));
    fGeography = fDir.filePath(QStringLiteral("geo/grid.gbf"));
    fRoadFolder = fDir.filePath(QStringLiteral("Cities & Roads"));
    WriteGrid();
    TBaseGeography entry;
    entry.SetFileName(fGeography);
    fAlignment.LoadBaseGeography(entry);
    ASSERT_EQ(Zips().Count(), 10);
    SetProgressWindowFactory([this] { return std::make_unique<TRecordedProgress>(&fProgress); });
  }
  void TearDown() override { SetProgressWindowFactory({}); }

  void WriteGrid()
  {
    std::vector<std::unique_ptr<TZipcode>> units;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        auto z = std::make_unique<TZipcode>(QStringLiteral("Z%1%2").arg(r).arg(c), 0, 0);
        z->SetName(z->ID());
        z->Location() = CellCentre(r, c);
        auto part = std::make_unique<TGeoPart>();
        for (const auto& [dr, dc] : {std::pair(0, 0), {1, 0}, {1, 1}, {0, 1}, {0, 0}}) {
          const TGeoPoint p = GridPoint(r + dr, c + dc);
          part->AddPoint(p.Longitude(), p.Latitude());
        }
        z->EnsureShape().Add(std::move(part));
        units.push_back(std::move(z));
      }
    auto point = std::make_unique<TZipcode>(QStringLiteral("P11"), 0, 0);
    point->Location() = GridPoint(1.25, 1.25);
    point->EnsureShape();
    units.push_back(std::move(point));
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i]->SetIndex(std::int32_t(i));
    const auto link = [&](std::size_t a, std::size_t b) {
      units[a]->Neighbors().Add(units[b].get(), 0);
      units[b]->Neighbors().Add(units[a].get(), 0);
    };
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        if (c < 2)
          link(std::size_t(r * 3 + c), std::size_t(r * 3 + c + 1));
        if (r < 2)
          link(std::size_t(r * 3 + c), std::size_t((r + 1) * 3 + c));
      }
    link(4, 9);
    TBaseGeography header;
    header.SetCountry(QStringLiteral("United States"));
    header.SetShapeTypeID(QStringLiteral("GRID"));
    header.SetShapeNamePlural(QStringLiteral("Zip Codes"));
    QFile f(fGeography);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(WriteBaseGeography(header, units));
  }

  // A road type file in the road folder.
  void WriteRoadType(const QString& fileName, const QString& type, int speed, int zOrder,
                     std::vector<std::unique_ptr<TRoad>> roads)
  {
    TRoadsLayer layer(type, nullptr);
    layer.SetSpeed(speed);
    layer.SetZOrder(zOrder);
    for (auto& road : roads)
      layer.Add(std::move(road));
    layer.SaveRoadFile(fRoadFolder + QLatin1Char('/') + fileName);
  }

  TAlignmentZipcodes& Zips() const { return fAlignment.Zipcode(); }
  TZipcode* Zip(const char* id) const { return Zips().Zipcode(QLatin1String(id)); }
  // The minutes of the link from one zip code to another; -2 when there is none.
  int Minutes(const char* from, const char* to) const
  {
    const TNeighbor* link = Zip(from)->Neighbors().GetNeighbor(Zip(to));
    return link ? link->TravelTime() : -2;
  }
  int LinkCount() const
  {
    int n = 0;
    for (const auto& z : Zips().ZipcodeList())
      n += z->Neighbors().Count();
    return n;
  }

  QTemporaryDir fDir;
  QString fGeography;
  QString fRoadFolder;
  TSalesForceAlignment fAlignment;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  std::vector<std::pair<QString, int>> fProgress;
};
