/*
 * Turns shapefiles into boundary files: a base geography with its country outline, and a world
 * layer. ProcessShapefile drives the first path: LoadBuildSource reads the shapes,
 * CreateBaseGeography makes linked units of them, and the outline is then dissolved from the same
 * source. CreateBaseGeography merges and repairs that source in place, so the outline sees the
 * repaired polygons. Units hold Mercator latitudes while the source and the outline keep the
 * file's own, so coordinates of the two must not be mixed. Oddities found on the way are collected
 * as text in the build report. BuildWorldLayer and CreateWorld form a separate path that builds
 * the countries in parallel.
 */
#include "geography/GeographyBuild.h"
#include "geography/SourceRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <stdexcept>
#include <vector>

#include "geography/GeographyInternal.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/WorldLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/ParallelLoop.h"
#include "model/Zipcode.h"
#include "support/Colors.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/Random.h"
#include "support/Streams.h"

namespace {

// The shared tolerance of the border tests.
constexpr double kBorderTest = 1e-6;
// Applied to squared distances before dividing by them.
constexpr double kZeroTest = 1e-12;
// Start value of the nearest-unit search; a squared distance has to be below it to be chosen.
constexpr double kFarthest = 10000000000.0;

using geography_internal::Progress;

// Both bounds are exclusive, so a value equal to the tolerance does not count as zero.
bool IsZero(double value, double tolerance) { return value > -tolerance && value < tolerance; }

// A copy of a ring in a shape of its own, with the other parts of the source
// whose centres lie inside it (visited from the last part down to first + 1),
// which leave the source; the ring itself stays in the source.
std::unique_ptr<TGeoShape> TakeRingWithInner(TGeoShape& source, int ring)
{
  auto shape = std::make_unique<TGeoShape>();
  const TGeoPart& r = source.Part(ring);
  // The ring goes in first, so part 0 of the result is the ring and the parts from 1 on are the
  // inner ones. SplitPseudoZips relies on this when it puts the inner parts back.
  shape->Add(std::make_unique<TGeoPart>(r));
  // Going down keeps the indexes still to be visited valid after a delete, and since only parts
  // above the ring leave, the ring's own index holds too.
  for (int p = source.Count() - 1; p > ring; --p) {
    if (!source.Part(ring).IsPointInPart(source.Part(p).Center()))
      continue;
    shape->Add(std::make_unique<TGeoPart>(source.Part(p)));
    source.Delete(p);
  }
  return shape;
}

// The two directions are checked separately, so a one-way link is completed and an existing one is
// not doubled.
void LinkBothWays(TZipcode& a, TZipcode& b)
{
  if (!a.Neighbors().Contains(&b))
    a.Neighbors().Add(&b, 0, 0);
  if (!b.Neighbors().Contains(&a))
    b.Neighbors().Add(&a, 0, 0);
}

}  // namespace

QString SettingsCountry(const TBaseGeographySettings& settings)
{
  return (settings.fOtherCountry ? settings.fTypedCountry : settings.fCountry).trimmed();
}

QChar DelimiterOf(TDelimiterChoice choice, const QString& text)
{
  switch (choice) {
    case dcSpace: return QLatin1Char(' ');
    case dcDash: return QLatin1Char('-');
    case dcForwardSlash: return QLatin1Char('/');
    case dcBackSlash: return QLatin1Char('\\');
    case dcOther: break;
  }
  // Reached for a typed delimiter. Its first character counts, so "::" gives ":", and an empty
  // text falls back to a space.
  return text.isEmpty() ? QLatin1Char(' ') : text.at(0);
}

TGeographyHeader BaseGeographyHeader(const TBaseGeographySettings& s)
{
  TGeographyHeader h;
  h.SetCountry(SettingsCountry(s));
  h.SetCopyright(s.fCopyright.trimmed());
  h.SetDescription(s.fDescription.trimmed());
  h.SetDateAsText(s.fDateAsText.trimmed());
  h.SetFileVersion(s.fVersion);
  h.SetExample(s.fExample.trimmed());
  h.SetShapeName(s.fShapeName.trimmed());
  h.SetShapeNamePlural(s.fShapeNamePlural.trimmed());
  h.SetShapeType(s.fDataType);
  // The character count comes from a different setting for each type, and the two delimiter types
  // read separate choice and text fields. A plain delimiter stores 0 characters.
  switch (s.fDataType) {
    case stNumeric: h.SetCharacterCount(s.fNumericCount); break;
    case stFixedString: h.SetCharacterCount(s.fFixedCount); break;
    case stDelimiterPlusChar:
      h.SetCharacterCount(s.fCharacterOffset);
      h.SetDelimiter(DelimiterOf(s.fDelimiter2, s.fDelimiterText2));
      break;
    case stDelimiter:
      h.SetCharacterCount(0);
      h.SetDelimiter(DelimiterOf(s.fDelimiter, s.fDelimiterText));
      break;
  }
  h.SetNumericFormat(s.fNumberFormat.trimmed());
  h.SetShapeTypeID(s.fShapeTypeID.trimmed());
  h.SetCurrency(s.fCurrency.trimmed());
  h.SetCurrencyPrefix(s.fPrefix);
  h.SetCurrencySuffix(s.fSuffix);
  h.SetCurrencyDecimals(s.fDecimals);
  h.SetMiles(s.fMiles);
  return h;
}

// Country "Canada" and description "Regions" give Canada/Regions/Regions.gbf below the data
// folder, or .vbf with the new extension. The data folder is joined without a separator, so it has
// to end in one.
QString ProposedBaseFileName(const TBaseGeographySettings& settings)
{
  const QString description = SafeFileComponent(settings.fDescription.trimmed());
  return GetDataFolder(QStringLiteral("Terivane")) + SafeFileComponent(SettingsCountry(settings)) +
         QLatin1Char('/') + description + QLatin1Char('/') + description +
         (settings.fNewExtension ? QStringLiteral(".vbf") : QStringLiteral(".gbf"));
}

QString AskBuildTarget(const QString& title, const QString& caption, const QString& mask, const QString& proposed,
                       const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{caption, mask}};
  // Drops the star, so "*.vbf" gives ".vbf"; the mask must therefore be a single
  // star-and-extension pattern.
  setup.fDefaultExtension = mask.mid(1);
  if (!proposed.isEmpty()) {
    const QFileInfo info(proposed);
    // The proposed folder is created before the dialog opens, so it exists even if the user then
    // cancels.
    QDir().mkpath(info.absolutePath());
    setup.fFileName = info.absoluteFilePath();
    setup.fFolder = info.absolutePath();
  }
  // An explicit folder wins over the one of the proposed name.
  if (!folder.isEmpty())
    setup.fFolder = folder;
  setup.fOverwritePrompt = true;
  return Prompts().SaveFile(setup);
}

std::unique_ptr<TSHP> LoadBuildSource(const TBaseGeographySettings& settings, const TOnDataProgress& onUpdate)
{
  // Shape centres draw random points: the same input gives the same file.
  ModelRandom().Seed(TRandomSource::kDefaultSeed);
  Progress(onUpdate, QStringLiteral("Loading Polygon Shapes"), 0);
  auto shp = std::make_unique<TSHP>();
  shp->LoadFromFile(settings.fPolygonFile, settings.fPolygonID, settings.fPolygonName);
  if (!settings.fPointFile.isEmpty()) {
    Progress(onUpdate, QStringLiteral("Loading Point Shapes"), 0.6);
    TSHP points;
    points.LoadFromFile(settings.fPointFile, settings.fPointID, settings.fPointName);
    // Points join the polygons in one list; later steps tell them apart with IsPoint.
    shp->Add(points);
  }
  return shp;
}

std::unique_ptr<TAlignmentZipcodes> CreateBaseGeography(TSHP& shp, const TBaseGeographySettings& settings,
                                                        TBuildReport& report, const TOnDataProgress& onUpdate)
{
  auto set = std::make_unique<TAlignmentZipcodes>();
  // Assigns the header base of the set and leaves its unit list alone.
  static_cast<TGeographyHeader&>(*set) = BaseGeographyHeader(settings);
  // The order matters: units are found by ID further down, so duplicates are merged first, and
  // adjacency is calculated after the repair so that it reflects the final polygons.
  shp.MergeDuplicates(true);
  RepairSourcePolygons(shp, report);
  shp.CalculateAdjacents();
  set->SetShapeCount(shp.Count());
  // All units are created before any is filled, because a shape's neighbour may come later in the
  // list. Until the sort below, unit i belongs to source shape i.
  for (int i = 0; i < shp.Count(); ++i) {
    auto unit = std::make_unique<TZipcode>(shp.Shape(i)->ID(), 0, 0);
    unit->SetIndex(i);
    set->Add(std::move(unit), false);
  }
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& s = *shp.Shape(i);
    TZipcode& unit = *set->Zipcode(i);
    unit.SetName(s.Name());
    // Longitude stays as it is and latitude becomes Mercator, the same conversion the part points
    // get, so that point-in-shape tests on the unit agree.
    unit.Location() = TGeoPoint(s.Center().x(), LatitudeToMercator(s.Center().y()));
    // Tested on the source's own coordinates and only reported; the centre is not moved.
    if (!s.IsPoint() && !s.IsPointInside(s.Center()))
      report.fCases.append(s.ID() + QStringLiteral(": its centre lies outside its shape"));
    // Done before the parts are read, so a unit whose parts are all invalid still has a shape,
    // with nothing in it.
    TGeoShape& shape = unit.EnsureShape();
    for (int p = 0; p < s.Count(); ++p) {
      const TSHPPart& from = *s.Part(p);
      if (!from.IsValid())
        continue;
      auto part = std::make_unique<TGeoPart>();
      part->SetCapacity(from.PointCount());
      for (const TSHPPoint& pt : from.Points())
        part->AddPoint(pt.x(), LatitudeToMercator(pt.y()));
      shape.Add(std::move(part));
    }
    for (const TSHPShape* adjacent : s.Adjacent()) {
      if (adjacent->ID() == s.ID()) {
        report.fCases.append(s.ID() + QStringLiteral(": adjacent to a shape with its own ID"));
        continue;
      }
      // The source's adjacency points to source shapes, so the unit is looked up by ID. One that
      // is not found is passed over.
      TZipcode* other = set->Zipcode(adjacent->ID());
      if (other && !unit.Neighbors().Contains(other))
        unit.Neighbors().Add(other, 0, 0);
    }
  }
  // From here on, positions in the set no longer match those in the source.
  set->Sort();
  if (settings.fFilter) {
    Progress(onUpdate, QStringLiteral("Maponics Adjustment"), 0.85);
    CheckGeography(*set, settings.fFilter, report);
  }
  Progress(onUpdate, QStringLiteral("Calculating Point Hosts"), 0.85);
  // Runs last because the checks above can move parts between units and delete units.
  set->CalculatePointHosts();
  return set;
}

// Links are checked as they came from the source, before the later steps add to them. Enclaves go
// before the splits, so a ring around an enclosed unit goes to that unit rather than to the
// neighbour with the best score.
void CheckGeography(TAlignmentZipcodes& set, const TStaticLayer* filter, TBuildReport& report)
{
  CheckZipNeighbors(set, report);
  MergePseudoZipEnclaves(set);
  SplitPseudoZips(QStringLiteral("MX"), set, filter, report);
  SplitPseudoZips(QStringLiteral("MH"), set, filter, report);
}

// Reports without changing anything. Each link is tested from its own side, so a pair linked both
// ways can appear twice.
void CheckZipNeighbors(const TAlignmentZipcodes& set, TBuildReport& report)
{
  for (const auto& zip : set.ZipcodeList()) {
    if (zip->IsPoint() || !zip->Shape())
      continue;
    const TNeighborList& links = zip->Neighbors();
    for (int n = 0; n < links.Count(); ++n) {
      const TZipcode* other = links[n]->Zipcode();
      if (other == zip.get())
        report.fCases.append(zip->ID() + QStringLiteral(" has itself as a neighbor!"));
      else if (!other->IsPoint() && other->Shape() && !zip->Shape()->IsNeighbor(*other->Shape()))
        report.fCases.append(zip->ID() + QStringLiteral(" and ") + other->ID() +
                             QStringLiteral(" don't seem to be real neighbors"));
    }
  }
}

// Gives a pseudo unit's ring to the unit that fills its hole. If ring A has hole H, and a
// neighbour E has its location inside H and a first part equal to H, then A, H and the other parts
// inside A leave the pseudo unit and are merged into E. A pseudo unit emptied this way stays in
// the set; SplitPseudoZips deletes it later if its ID matches.
void MergePseudoZipEnclaves(TAlignmentZipcodes& set)
{
  for (int u = set.Count() - 1; u >= 0; --u) {
    TZipcode& pseudo = *set.Zipcode(u);
    if (!pseudo.IsPseudoZip() || !pseudo.Shape())
      continue;
    TGeoShape& shape = *pseudo.Shape();
    int r = 0;
    // Holes are searched behind their ring, so the last part needs no visit.
    while (r < shape.Count() - 1) {
      bool moved = false;
      if (!shape.Part(r).IsHole()) {
        for (int h = r + 1; h < shape.Count() && !moved; ++h) {
          const TGeoPart& hole = shape.Part(h);
          if (!hole.IsHole() || !shape.Part(r).IsPointInPart(hole.Center()))
            continue;
          TZipcode* enclave = nullptr;
          const TNeighborList& links = pseudo.Neighbors();
          for (int n = 0; n < links.Count() && !enclave; ++n) {
            TZipcode* e = links[n]->Zipcode();
            if (!e->IsPoint() && e->Shape() && e->Shape()->Count() > 0 && hole.IsPointInPart(e->Location()) &&
                e->Shape()->Part(0).SameAs(hole))
              enclave = e;
          }
          if (!enclave)
            continue;
          const TGeoPart& ring = shape.Part(r);
          // Neighbours of the pseudo unit that touch the ring, or whose centre lies inside it,
          // become neighbours of the enclave. This has to happen while the ring is still in the
          // shape, since the reference ends with the delete below.
          for (int n = links.Count() - 1; n >= 0; --n) {
            TZipcode* other = links[n]->Zipcode();
            if (other == enclave || other->IsPoint() || !other->Shape() || enclave->Neighbors().Contains(other))
              continue;
            if (!IsZero(other->Shape()->CommonBorder(ring), kBorderTest) ||
                ring.IsPointInPart(other->Shape()->Center()))
              LinkBothWays(*enclave, *other);
          }
          std::unique_ptr<TGeoShape> taken = TakeRingWithInner(shape, r);
          shape.Delete(r);
          enclave->Shape()->MergeShape(*taken);
          // Ends the hole search, whose references are now stale. Index r is not advanced, because
          // the next part has moved into its place.
          moved = true;
        }
      }
      if (!moved)
        ++r;
    }
  }
}

// Hands out the rings of five-character units with this suffix one by one. A ring goes to the
// bordering neighbour with the highest score, else to the nearest ordinary unit of the set, else
// it stays and is reported. Where the filter has an area at the ring's centre, a receiver must
// have its location inside that area.
void SplitPseudoZips(const QString& suffix, TAlignmentZipcodes& set, const TStaticLayer* filter,
                     TBuildReport& report)
{
  // Runs backwards because a unit that has lost all its parts is deleted from the set during the
  // loop.
  for (int u = set.Count() - 1; u >= 0; --u) {
    TZipcode* pseudo = set.Zipcode(u);
    if (pseudo->ID().size() != 5 || !pseudo->ID().endsWith(suffix) || !pseudo->Shape())
      continue;
    TGeoShape& shape = *pseudo->Shape();
    // Rings that find no receiver stay; the loop passes over them.
    int first = 0;
    while (first < shape.Count()) {
      std::unique_ptr<TGeoShape> taken = TakeRingWithInner(shape, first);
      const TGeoPart& ring = shape.Part(first);
      const TGeoPoint centre = ring.Center();
      const TStaticElement* area = filter ? filter->ItemAtPoint(centre) : nullptr;
      // Null both without a filter and when the centre lies in none of its shapes; the receiver is
      // then not restricted to an area.
      const TGeoShape* areaShape = area ? &area->Shape() : nullptr;

      TZipcode* receiver = nullptr;
      double best = 0;
      std::vector<TZipcode*> bordering;
      const TNeighborList& links = pseudo->Neighbors();
      for (int n = 0; n < links.Count(); ++n) {
        TZipcode* other = links[n]->Zipcode();
        if (other->IsPseudoZip() || other->IsPoint() || !other->Shape())
          continue;
        const double d = other->Location().Distance2(centre);
        const double b = other->Shape()->CommonBorder(ring);
        // Collected whether or not the neighbour lies in the area, for the links made once a
        // receiver is known.
        if (!IsZero(b, kBorderTest))
          bordering.push_back(other);
        // Border length over squared distance: a border of 0.2 at 0.04 scores 5 and beats 0.3 at
        // 0.09, which scores about 3.3. A unit located exactly at the ring's centre scores 0,
        // which avoids a division by zero, but the search below can still pick it.
        const double score = IsZero(d, kZeroTest) ? 0 : b / d;
        if (score > best && !IsZero(score, kBorderTest) &&
            (!areaShape || areaShape->IsPointInShape(other->Location()))) {
          best = score;
          receiver = other;
        }
      }
      // No bordering neighbour qualified, so distance alone decides over the whole set, still
      // within the area. The strict comparison on a downward walk lets the unit later in the list
      // win a tie.
      if (!receiver) {
        double nearest = kFarthest;
        for (int k = set.Count() - 1; k >= 0; --k) {
          TZipcode* other = set.Zipcode(k);
          if (other == pseudo || other->IsPoint() || other->IsPseudoZip() || !other->Shape())
            continue;
          if (areaShape && !areaShape->IsPointInShape(other->Location()))
            continue;
          const double d = other->Location().Distance2(centre);
          if (d < nearest) {
            nearest = d;
            receiver = other;
          }
        }
      }
      if (!receiver) {
        // Back into the unit: the ring and the parts inside it stay.
        for (int p = 1; p < taken->Count(); ++p)
          shape.Add(std::make_unique<TGeoPart>(taken->Part(p)));
        report.fCases.append(pseudo->ID() + QStringLiteral(": a part has no neighbour to take it and stays"));
        // Steps past the ring that stays. After a successful move the index holds still instead,
        // because the delete brings the next part to it.
        ++first;
        continue;
      }
      // A receiver that touches the ring takes over its border, so the other units along it become
      // neighbours. One found by distance alone gets no new links. The test has to precede the
      // merge, which changes the receiver's shape, and the delete, which ends the ring reference.
      if (!IsZero(receiver->Shape()->CommonBorder(ring), kBorderTest))
        for (TZipcode* other : bordering)
          if (other != receiver && !receiver->Neighbors().Contains(other))
            LinkBothWays(*receiver, *other);
      receiver->Shape()->MergeShape(*taken);
      shape.Delete(first);
    }
    // Also catches a matching unit that arrived here with no parts at all.
    if (shape.Count() == 0)
      set.Delete(pseudo, true);
  }
  // Deleted units leave the stored indexes out of step, so they are renewed once at the end.
  set.ReIndex();
}

std::unique_ptr<TGeoShape> CountryOutlineOf(const TSHP& shp)
{
  // Owns the shapes while the list holds bare pointers to them, so it has to live until the merge
  // returns.
  std::vector<std::unique_ptr<TGeoShape>> shapes;
  TGeoShapeList list;
  // The dissolve reads the rings' points only: their segment lengths are
  // left at zero rather than measured point by point.
  std::vector<TGeoVertex> points;
  std::vector<double> lengths;
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& s = *shp.Shape(i);
    if (s.IsPoint())
      continue;
    auto shape = std::make_unique<TGeoShape>();
    for (int p = 0; p < s.Count(); ++p) {
      const std::vector<TSHPPoint>& from = s.Part(p)->Points();
      // An empty part would make the length count below wrap around from 0 to a huge number.
      if (from.empty())
        continue;
      points.clear();
      for (const TSHPPoint& pt : from)
        points.push_back({pt.x(), pt.y()});
      // One length per segment: 5 points take 4 zeros.
      lengths.assign(points.size() - 1, 0.0);
      auto part = std::make_unique<TGeoPart>();
      part->AssignRing(points, lengths);
      shape->Add(std::move(part));
    }
    list.Add(shape.get());
    shapes.push_back(std::move(shape));
  }
  return TGeoShape::Merge(list);
}

// Layout: country name, ring count, then for each ring its point count and the latitude and
// longitude pairs as doubles. Two rings of 5 and 4 points take 4 + (4 + 80) + (4 + 64) = 156 bytes
// after the name. A change of order or width breaks the reading of files already written.
QByteArray CountryOutlineBytes(const QString& country, const TGeoShape& outline)
{
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  StreamWriteString(stream, country);
  stream.WriteInt32(outline.Count());
  for (int p = 0; p < outline.Count(); ++p) {
    const TGeoPart& part = outline.Part(p);
    stream.WriteInt32(part.PointCount());
    for (const TGeoVertex& v : part.Vertices()) {
      stream.WriteDouble(v.fLatitude);
      stream.WriteDouble(v.fLongitude);
    }
  }
  return bytes;
}

void SaveCountryOutline(const QString& fileName, const QString& country, const TGeoShape& outline)
{
  WriteLayerFile(fileName, CountryOutlineBytes(country, outline));
  // The name is fixed, so a second outline saved to the same folder replaces the first one's CSV.
  const QString csv = QFileInfo(fileName).absolutePath() + QStringLiteral("/Country.csv");
  // Written as every file is: a new file with the user's mode renamed over
  // the old one in one step.
  outline.ExportCSV(csv);
}

bool CreateCountryOutline(const TSHP& shp, const QString& country, const QString& proposedBase,
                          const TOnDataProgress& onUpdate)
{
  const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(shp);
  Progress(onUpdate, QStringLiteral("Export the Country Boundary File to Disk"), 1);
  const QFileInfo base(proposedBase);
  // Only the last suffix is exchanged: "Regions.v2.gbf" proposes "Regions.v2.cbf" in the same
  // folder.
  const QString proposed = base.absolutePath() + QLatin1Char('/') + base.completeBaseName() + QStringLiteral(".cbf");
  const QString target = AskBuildTarget(QStringLiteral("Save Country Boundary File to Disk"),
                                        QStringLiteral("Terivane Country Boundary File"), QStringLiteral("*.cbf"),
                                        proposed);
  if (target.isEmpty())
    return false;
  SaveCountryOutline(target, country, *outline);
  return true;
}

QString ProcessShapefile(const TBaseGeographySettings& settings, TBuildReport& report,
                         const TOnDataProgress& onUpdate)
{
  std::unique_ptr<TSHP> shp = LoadBuildSource(settings, onUpdate);
  Progress(onUpdate, QStringLiteral("Creating Export File"), 0.7);
  std::unique_ptr<TAlignmentZipcodes> set = CreateBaseGeography(*shp, settings, report, onUpdate);
  const QString proposed = ProposedBaseFileName(settings);
  const QString ext = settings.fNewExtension ? QStringLiteral("*.vbf") : QStringLiteral("*.gbf");
  const QString target = AskBuildTarget(QStringLiteral("Save Country Boundary File to Disk"),
                                        QStringLiteral("Terivane Boundary File"), ext, proposed);
  // Cancelling the dialog skips the save but not the outline below, and the method then returns an
  // empty name. A failed save raises, and no outline is made.
  if (!target.isEmpty() && !set->SaveBaseFile(target))
    throw std::runtime_error("Cannot write file to disk");
  // The outline needs only the source, so the finished geography is released before the dissolve.
  set.reset();
  Progress(onUpdate, QStringLiteral("Creating Country Outline"), 0.9);
  // Proposed next to the file just saved, or at the proposed place if that save was cancelled.
  CreateCountryOutline(*shp, SettingsCountry(settings), target.isEmpty() ? proposed : target, onUpdate);
  return target;
}

namespace {

// A shape with points, all of them more than a hair south of 60 degrees:
// its built country is Antarctica for certain (the Mercator round trip moves
// a latitude by far less), so it need not be built to be left out.
bool WellSouthOfSixty(const TSHPShape& s)
{
  bool any = false;
  for (int p = 0; p < s.Count(); ++p)
    for (const TSHPPoint& pt : s.Part(p)->Points()) {
      // Written as a negation so that a latitude that is not a number also returns false, and the
      // shape is built and tested in full.
      if (!(pt.y() < -60.000001))
        return false;
      any = true;
    }
  // False for a shape without points, which is therefore not skipped early.
  return any;
}

}  // namespace

std::unique_ptr<TWorldLayer> BuildWorldLayer(const QString& shapefile, int nameField, const TOnDataProgress& onUpdate)
{
  Progress(onUpdate, QStringLiteral("Initializing"), 0);
  TSHP shp;
  // The same field serves as both ID and name.
  shp.LoadFromFile(shapefile, nameField, nameField);
  auto layer = std::make_unique<TWorldLayer>(nullptr);
  layer->BeginUpdate();
  layer->SetSeaColor(14532517);
  layer->SetWorldColor(9221330);
  layer->SetUnassignedColor(11787773);
  const TColor dark = DarkenColor(9221330, 0.5);
  layer->SetBoundaryColor(dark);
  layer->SetFontName(QStringLiteral("Arial"));
  layer->SetFontColor(dark);
  layer->SetAppearAt(40);
  layer->SetMinFontSize(10);
  layer->SetMaxFontSize(48);
  layer->SetName(QStringLiteral("World"));
  // The countries in order, named here; their rings are then built on the
  // pool, each from its own source shape into its own country.
  std::vector<const TSHPShape*> sources;
  std::vector<std::unique_ptr<TCountryShape>> countries;
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& s = *shp.Shape(i);
    Progress(onUpdate, s.Name(), double(i) / shp.Count());
    if (WellSouthOfSixty(s))
      continue;
    // Points into the source, which must stay alive and unchanged until the parallel loop is done.
    sources.push_back(&s);
    countries.push_back(std::make_unique<TCountryShape>(s.Name()));
  }
  // Chars rather than bools, because a vector of bool packs its flags into shared bytes and
  // threads writing neighbouring ones would collide.
  std::vector<char> antarctica(sources.size(), 0);
  // Work estimate for the scheduler: the total point count of a country, so the largest ones start
  // first.
  const auto points = [&](std::int32_t k) {
    std::size_t n = 0;
    for (int p = 0; p < sources[std::size_t(k)]->Count(); ++p)
      n += sources[std::size_t(k)]->Part(p)->Points().size();
    return n;
  };
  ParallelForEachLongestFirst(std::int32_t(sources.size()), points, [&](std::int32_t k) {
    const TSHPShape& s = *sources[std::size_t(k)];
    TCountryShape& country = *countries[std::size_t(k)];
    std::vector<double> latLon;
    for (int p = 0; p < s.Count(); ++p) {
      latLon.clear();
      for (const TSHPPoint& pt : s.Part(p)->Points()) {
        // Latitude goes before longitude here, the reverse of the x, y order in the source.
        latLon.push_back(pt.y());
        latLon.push_back(pt.x());
      }
      // The ring AddPoint would build, with each latitude converted once.
      auto part = std::make_unique<TGeoPart>();
      part->AssignTrueRing(latLon);
      country.Shape().Add(std::move(part));
    }
    // The test needs the finished rings. Cleaning is skipped for a country that is dropped below.
    antarctica[std::size_t(k)] = country.IsAntartica();
    if (!antarctica[std::size_t(k)])
      country.Shape().RemoveArtifacts();
  });
  // Adding is serial and in source order, so the layer does not depend on which thread finished
  // first.
  for (std::size_t k = 0; k < countries.size(); ++k)
    if (!antarctica[k])
      layer->Add(std::move(countries[k]));
  // Set before EndUpdate, so the callback is in place for whatever that call sets off.
  layer->SetOnWorldUpdate(onUpdate);
  layer->EndUpdate();
  return layer;
}

bool CreateWorld(const QString& shapefile, int nameField, const TOnDataProgress& onUpdate)
{
  const std::unique_ptr<TWorldLayer> layer = BuildWorldLayer(shapefile, nameField, onUpdate);
  const QString proposed = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("World/World.wbf");
  const QString target = AskBuildTarget(QStringLiteral("Save World Geography File to Disk"),
                                        QStringLiteral("Terivane World Boundary File"), QStringLiteral("*.wbf"),
                                        proposed);
  // The layer is already built when the dialog appears, so cancelling saves nothing of that work.
  if (target.isEmpty())
    return false;
  layer->SaveToFile(target);
  return true;
}

QString RandomHexString(int length)
{
  static const char kDigits[] = "0123456789ABCDEF";
  QString result;
  // Two digits per round, so an odd length is rounded down: 7 gives 6 characters.
  for (int i = 0; i < length / 2; ++i) {
    // Drawn from the system generator, so the fixed seed set in LoadBuildSource does not make the
    // result repeatable.
    const int value = int(QRandomGenerator::system()->bounded(255));
    // High digit first: 173 is 10 * 16 + 13 and gives "AD".
    result += QLatin1Char(kDigits[value / 16]);
    result += QLatin1Char(kDigits[value % 16]);
  }
  return result;
}
