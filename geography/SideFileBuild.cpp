/*
 * Builds what accompanies a geography: a road file from a line shapefile, a town file from a
 * workbook, a workbook from a point shapefile, and the pack that bundles a geography with its side
 * files. Each build asks for its target and takes an empty path as a cancel, writing nothing.
 * Roads and towns are read into memory before the question, so bad input shows up first. Latitudes
 * go through LatitudeToMercator while reading, so the layers hold projected values beside
 * unchanged longitudes.
 */
#include "geography/SideFileBuild.h"

#include <QFileInfo>
#include <cmath>

#include "geography/GeographyBuild.h"
#include "geography/GeographyInternal.h"
#include "geography/GeographyPack.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/TownLayer.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Workbook.h"

namespace {

using geography_internal::Progress;

QString WithSuffix(const QString& fileName, const QString& suffix)
{
  // Only the last extension is replaced: "roads.v2.shp" with ".trd" becomes "roads.v2.trd" in the
  // same folder.
  const QFileInfo info(fileName);
  return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

}  // namespace

std::unique_ptr<TRoadsLayer> BuildRoads(const TRoadSettings& settings, const TOnDataProgress& onUpdate)
{
  TSHP shp;
  shp.LoadFromFile(settings.fShapefile, -1, settings.fNameField);
  auto layer = std::make_unique<TRoadsLayer>(settings.fRoadType.trimmed(), nullptr);
  layer->SetAppearAt(settings.fAppearAt);
  layer->SetMaxWidth(settings.fMaxWidth);
  layer->SetMaxWidthAt(settings.fMaxWidthAt);
  layer->SetSpeed(settings.fSpeed);
  layer->SetRoadType(settings.fRoadType);
  layer->SetColor(settings.fColor);
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& record = *shp.Shape(i);
    // Reported at every hundredth record and cut to whole percents by the integer division: 250
    // records give 0, 0.4 and 0.8. The count cannot be zero inside the loop.
    if (i % 100 == 0)
      Progress(onUpdate, record.Name(), double(i * 100 / shp.Count()) / 100);
    // Parts stay separate roads because joining them would draw a line across the gap between
    // them.
    for (int p = 0; p < record.Count(); ++p) {
      auto road = std::make_unique<TRoad>(record.Name());
      for (const TSHPPoint& pt : record.Part(p)->Points())
        road->Add(TGeoVertex{pt.x(), LatitudeToMercator(pt.y())});
      layer->Add(std::move(road));
    }
  }
  return layer;
}

bool CreateRoads(const TRoadSettings& settings, const QString& startFolder, const TOnDataProgress& onUpdate)
{
  const std::unique_ptr<TRoadsLayer> layer = BuildRoads(settings, onUpdate);
  GetDataFolder(QStringLiteral("Terivane"));
  const QString target = AskBuildTarget(QStringLiteral("Terivane Road File"), QStringLiteral("Terivane Road File"),
                                   QStringLiteral("*.trd"), WithSuffix(settings.fShapefile, QStringLiteral(".trd")),
                                   startFolder);
  if (target.isEmpty())
    return false;
  // The callback holds onUpdate by reference, so it is removed again once Simplify is done.
  // Percentages are scaled to the 0 to 1 range, 50 becoming 0.5.
  layer->SetOnRoadSimplifyProgress(
      [&](const void*, const QString& task, int percent) { Progress(onUpdate, task, percent / 100.0); });
  // Left until a target is chosen, so that a cancel does not cost the simplification.
  layer->Simplify();
  layer->SetOnRoadSimplifyProgress({});
  layer->SaveToFile(target);
  return true;
}

std::unique_ptr<TCityList> ReadTowns(const TTownSettings& settings, const TPreferences* preferences)
{
  auto towns = std::make_unique<TCityList>(preferences);
  towns->BeginUpdate();
  towns->SetFontName(settings.fFontName);
  towns->SetFontSize(settings.fFontSize);
  towns->SetPopulationThreshold(settings.fPopulationThreshold);
  TkvXLSFile xls;
  xls.Open(settings.fWorkbook);
  const int rows = xls.RowCount();
  for (int row = 1; row <= rows; ++row) {
    // Cells are addressed from 1 while the settings count columns from 0, hence the + 1 here and
    // below.
    const QString name = xls.Cell(row, settings.fNameColumn + 1).AsString();
    const double latitude = xls.Cell(row, settings.fLatitudeColumn + 1).AsNumber();
    const double longitude = xls.Cell(row, settings.fLongitudeColumn + 1).AsNumber();
    const double population = xls.Cell(row, settings.fPopulationColumn + 1).AsNumber();
    // One zero coordinate is enough to make the product 0, so a town exactly on the equator or the
    // zero meridian is skipped too.
    if (name.trimmed().isEmpty() || latitude * longitude == 0)
      continue;
    auto town = std::make_unique<TCity>();
    town->Name = name;
    town->Latitude = LatitudeToMercator(latitude);
    town->Longitude = longitude;
    // The cap comes before the conversion because a double beyond the int range has no defined
    // result. Halves go to the even number, 2.5 to 2 and 3.5 to 4, and 0.4 becomes 0 and so takes
    // the fallback below.
    town->Population = population < 0 ? 0 : int(std::nearbyint(std::min(population, 2147483647.0)));
    // A six-letter name gives 94 and a ten-letter one 90, so among towns without a figure the
    // shorter name gets the larger number. Blanks around the name count as well.
    if (town->Population == 0)
      town->Population = 100 - int(name.size());
    towns->Add(std::move(town));
  }
  towns->EndUpdate();
  return towns;
}

bool CreateTowns(const TTownSettings& settings, const TPreferences* preferences, const TOnDataProgress& onUpdate)
{
  const std::unique_ptr<TCityList> towns = ReadTowns(settings, preferences);
  if (towns->Count() == 0) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("No town information imported - possibly Latitude or Longitude zero / text?"));
    return false;
  }
  // This callback is not removed afterwards; it may refer to onUpdate because the list is
  // destroyed when the function returns.
  towns->SetOnCityProgress([&](const void*, const QString& name, double f) { Progress(onUpdate, name, f); });
  // ReadTowns leaves the visibility open, so it has to be computed before the save.
  towns->CalculateVisibility();
  const QString folder = GetDataFolder(QStringLiteral("Terivane"));
  // The file name is appended directly, which relies on the folder ending in a separator.
  const QString target =
      AskBuildTarget(QStringLiteral("Save Town & City Data to Disk"), QStringLiteral("Terivane Towns & Cities"),
                QStringLiteral("*.tcd"), folder + QStringLiteral("Cities.tcd"), folder);
  if (target.isEmpty())
    return false;
  towns->SaveToFile(target);
  return true;
}

QString ConvertTownShapefile(const QString& shapefile, const QString& startFolder)
{
  // The conversion reads and writes in one call, so an unreadable shapefile is noticed only after
  // the target was chosen.
  const QString target = AskBuildTarget(QStringLiteral("Save Data To Excel File"), QStringLiteral("Excel File"),
                                   QStringLiteral("*.xlsx"), WithSuffix(shapefile, QStringLiteral(".xlsx")),
                                   startFolder);
  if (target.isEmpty())
    return QString();
  TSHP shp;
  shp.ConvertToExcel(shapefile, target);
  return target;
}

bool CreateGeographyPack(const QString& geographyFile, const TPackContents& contents, const QStringList& readMe)
{
  const QString dataFolder = GetDataFolder(QStringLiteral("Terivane"));
  const QStringList files = CollectPackFiles(geographyFile, contents);
  // Refused before the dialog: a geography outside the data folder.
  PackEntryName(geographyFile, dataFolder);
  const QString target = AskBuildTarget(QStringLiteral("Save Terivane Geography Pack"),
                                   QStringLiteral("Terivane Geography Pack"), QStringLiteral("*.tvg"), QString(),
                                   QString());
  if (target.isEmpty())
    return false;
  // A geography that lies inside the data folder but too few levels down passes the check above
  // and is refused here, after the dialog, with the target untouched.
  WriteGeographyPack(target, geographyFile, dataFolder, files, readMe);
  return true;
}
