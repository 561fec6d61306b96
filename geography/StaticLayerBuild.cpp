/*
 * Turns the polygon records of a shapefile into a map layer with one element per merge name, and
 * writes that layer and its settings to disk. CreateStaticLayer runs the whole path.
 * BuildStaticLayer converts records to outlines, groups them by name, dissolves each group and
 * thins out holes and inner parts; SaveStaticLayer then writes the layer file and after it the ini
 * file. The label constants go into both the layer object and the ini file, so the two agree.
 */
#include "geography/StaticLayerBuild.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <vector>

#include "geography/GeographyBuild.h"
#include "geography/GeographyInternal.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/StaticLayer.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Labels are always off in a built layer; these are the settings they keep.
constexpr int kHideLabelsAt = 500;
constexpr int kMinFontSize = 10;
constexpr int kLabelOpacity = 200;
constexpr TColor kFontColor = 8421504;
const QString kFontName = QStringLiteral("Impact");

using geography_internal::Progress;

// The outline of a polygon record, latitudes as Mercator y; rings of 3
// points or fewer are left out.
std::unique_ptr<TGeoShape> ShapeOfRecord(const TSHPShape& record)
{
  auto shape = std::make_unique<TGeoShape>();
  for (int p = 0; p < record.Count(); ++p) {
    const std::vector<TSHPPoint>& points = record.Part(p)->Points();
    auto part = std::make_unique<TGeoPart>();
    part->SetCapacity(int(points.size()) + 1);
    // Keeps the result of the last AddPoint only, since each call overwrites it; a ring is closed
    // by hand when its final point did not report it closed.
    bool closed = false;
    for (const TSHPPoint& pt : points)
      closed = part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
    if (!closed && part->PointCount() > 0)
      part->ClosePolygon();
    // Tested after closing, so the count includes whatever closing did. A part that fails is freed
    // here, and a record whose parts all fail yields an empty shape, not null.
    if (part->PointCount() > 3)
      shape->Add(std::move(part));
  }
  return shape;
}

// Takes out every hole when fRemoveHoles is set, otherwise those below the minimum. The absolute
// area makes the test independent of the area's sign: with a minimum of 5, a hole of area -3 goes
// and one of -5 stays. A minimum of 0 removes none.
void RemoveHoles(TGeoShape& shape, const TStaticLayerSettings& settings)
{
  // Counts down because a deletion shifts the parts after it, and those have been checked already.
  for (int p = shape.Count() - 1; p >= 0; --p) {
    const TGeoPart& part = shape.Part(p);
    if (part.IsHole() && (settings.fRemoveHoles || std::abs(part.Area()) < settings.fMinimumHoleSize))
      shape.Delete(p);
  }
}

// Drops every part whose centre lies inside an earlier (larger) part.
void RemoveInnerShapes(TGeoShape& shape)
{
  // Starts at the last part, so nested parts all go: with 2 inside 1 and 1 inside 0, part 2 is
  // dropped first, then part 1. Part 0 is never tested and stays.
  for (int p = shape.Count() - 1; p >= 1; --p)
    for (int q = p - 1; q >= 0; --q)
      if (shape.Part(q).IsPointInPart(shape.Part(p).Center())) {
        // The inner loop must stop here, since after the deletion p names another part or none.
        shape.Delete(p);
        break;
      }
}

}  // namespace

// Works in three passes: conversion, grouping, dissolving. Each reports its own fraction from 0
// upward, so the progress falls back between passes and reaches 1 just once, at the end.
std::unique_ptr<TStaticLayer> BuildStaticLayer(const TStaticLayerSettings& settings, const TOnDataProgress& onUpdate)
{
  Progress(onUpdate, QStringLiteral("Initializing"), 0);
  TSHP shp;
  shp.LoadFromFile(settings.fShapefile, -1, settings.fMergeField);

  // Conversion, in file order, each shape paired with its record's name.
  std::vector<std::unique_ptr<TGeoShape>> shapes;
  std::vector<QString> names;
  shapes.reserve(std::size_t(shp.Count()));
  names.reserve(std::size_t(shp.Count()));
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& record = *shp.Shape(i);
    if (i % 256 == 0)
      Progress(onUpdate, record.Name(), double(i) / shp.Count());
    // Skipped before either list grows, so shapes and names stay parallel; from here on an index
    // is a place in these lists, not a record number.
    if (record.IsPoint())
      continue;
    shapes.push_back(ShapeOfRecord(record));
    names.push_back(record.Name().trimmed());
  }

  // Grouping by exact name, in order of first appearance.
  QHash<QString, int> index;
  // Parallel to groups, with index giving the place in both. The names A, B, A give A place 0 and
  // B place 1, and groups[0] receives shapes 0 and 2.
  std::vector<QString> elementNames;
  // Holds plain pointers to objects that shapes owns, so shapes must live until the last Merge
  // below is done.
  std::vector<TGeoShapeList> groups;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (i % 256 == 0)
      Progress(onUpdate, names[i], double(i) / double(shapes.size()));
    if (names[i].isEmpty())
      continue;
    auto it = index.constFind(names[i]);
    if (it == index.constEnd()) {
      // The size is read before the push, which makes it the place the new name is about to take.
      it = index.insert(names[i], int(elementNames.size()));
      elementNames.push_back(names[i]);
      groups.emplace_back();
    }
    groups[std::size_t(*it)].Add(shapes[i].get());
  }

  auto layer = std::make_unique<TStaticLayer>(nullptr);
  layer->SetName(settings.fDescription.trimmed());
  layer->SetUniqueID(settings.fUniqueID.trimmed().toUpper());
  layer->SetAutoLoad(settings.fAutoLoad);
  layer->SetZOrder(settings.fZOrder);
  layer->SetAppearAt(settings.fAppearsAt);
  layer->SetLineWidth(settings.fWidth);
  layer->SetColor(settings.fColor);
  layer->SetShowFullWidthAt(settings.fFullWidthAt);
  layer->SetHalo(false);
  layer->SetShowLabels(false);
  layer->SetHideLabelsAt(kHideLabelsAt);
  layer->SetMinFontSize(kMinFontSize);
  layer->SetLabelOpacity(kLabelOpacity);
  layer->SetFontColor(kFontColor);
  layer->SetFontName(kFontName);
  for (std::size_t e = 0; e < elementNames.size(); ++e) {
    Progress(onUpdate, elementNames[e], double(e) / double(elementNames.size()));
    std::unique_ptr<TGeoShape> merged = TGeoShape::Merge(groups[e]);
    // Works on the dissolved outline, not on single records. RemoveInnerShapes afterwards does not
    // ask whether a part is a hole, so it can also take a hole kept here.
    RemoveHoles(*merged, settings);
    if (settings.fRemoveInnerShapes)
      RemoveInnerShapes(*merged);
    auto element = std::make_unique<TStaticElement>();
    element->SetName(elementNames[e]);
    element->SetAppearsAt(settings.fAppearsAt);
    element->LabelPoint() = TGeoPoint(0, 0);
    element->SetShape(std::move(merged));
    layer->Add(std::move(element));
  }
  Progress(onUpdate, QStringLiteral("Completed"), 1);
  return layer;
}

bool SaveStaticLayer(const TStaticLayer& layer, const QString& fileName)
{
  // The layer is serialised to memory first, so an exception in Put leaves an existing file
  // untouched.
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  layer.Put(stream);
  if (!EnsureFileClosed(fileName))
    return false;
  WriteLayerFile(fileName, bytes);

  const QString iniName = LayerIniName(fileName);
  TIniFile ini(iniName);
  // Tests for the file, not the key: an ini file that already exists without a UniqueID is not
  // given one.
  if (!ini.Existed())
    ini.WriteString(QStringLiteral("General"), QStringLiteral("UniqueID"), layer.UniqueID());
  ini.WriteString(QStringLiteral("General"), QStringLiteral("Description"), layer.Name());
  ini.WriteBool(QStringLiteral("General"), QStringLiteral("Auto Load"), layer.AutoLoad());
  ini.WriteInteger(QStringLiteral("General"), QStringLiteral("ZOrder"), layer.ZOrder());
  ini.WriteInteger(QStringLiteral("General"), QStringLiteral("Appears At"), layer.AppearAt());
  ini.WriteInteger(QStringLiteral("Boundary"), QStringLiteral("Width"), layer.LineWidth());
  ini.WriteInteger(QStringLiteral("Boundary"), QStringLiteral("Color"), int(layer.Color()));
  ini.WriteInteger(QStringLiteral("Boundary"), QStringLiteral("Show Full Width"), layer.ShowFullWidthAt());
  ini.WriteBool(QStringLiteral("Boundary"), QStringLiteral("Show Halo"), false);
  ini.WriteBool(QStringLiteral("Labels"), QStringLiteral("Visible"), false);
  ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("Hide Labels At"), kHideLabelsAt);
  ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("Minimum Font Size"), kMinFontSize);
  ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("Opacity"), kLabelOpacity);
  ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("Font Color"), int(kFontColor));
  ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Font Name"), kFontName);
  QString error;
  if (!ini.TryUpdateFile(&error))
    Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Static Layer"),
                      QStringLiteral("The layer was saved to %1, but its settings could not be saved to %2: %3")
                          .arg(fileName, iniName, error));
  // The layer file is on disk at this point, so failed settings still count as a successful save.
  return true;
}

bool CreateStaticLayer(const TStaticLayerSettings& settings, const TOnDataProgress& onUpdate)
{
  // Built before the user is asked for a target, so a cancelled dialog throws away a finished
  // layer.
  const std::unique_ptr<TStaticLayer> layer = BuildStaticLayer(settings, onUpdate);
  const QString proposed =
      GetDataFolder(QStringLiteral("Terivane")) + SafeFileComponent(settings.fDescription + QStringLiteral(".sbf"));
  const QString target = AskBuildTarget(QStringLiteral("Save Static Layer to Disk"),
                                        QStringLiteral("Terivane Static Layer"), QStringLiteral("*.sbf"), proposed);
  if (target.isEmpty())
    return false;
  // Also gives false when the target stays in use, so a false result does not always mean the user
  // cancelled.
  return SaveStaticLayer(*layer, target);
}
