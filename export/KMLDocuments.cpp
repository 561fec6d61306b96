// The text of the KML export's documents: territories, districts, regions,
// static layers, the whole alignment, accounts, personnel and one territory.

#include "export/KMLExport.h"

#include <QHash>
#include <climits>
#include <cmath>

#include "export/Antimeridian.h"
#include "export/ExportText.h"
#include "export/ExportWriter.h"
#include "export/FeatureCollector.h"
#include "export/KMLWriter.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/view/MapView.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Colors.h"
#include "views/ViewList.h"

namespace {

const char* const kKmlUnassigned = "Unassigned";
const QString kIconHost = QStringLiteral("https://maps.google.com/mapfiles/ms/micons/");

// One marker colour with the file names of its two icons. SegmentIconURL matches a segment's fill
// against the colour and lets the segment's shape decide between the names.
struct TPin {
  int fRed, fGreen, fBlue;
  const char* fDot;
  const char* fPlain;
};
const TPin kPins[] = {{235, 155, 32, "orange-dot.png", "orange.png"},     {114, 138, 250, "blue-dot.png", "blue.png"},
                      {228, 118, 103, "red-dot.png", "red.png"},          {123, 232, 90, "green-dot.png", "green.png"},
                      {252, 248, 114, "yellow-dot.png", "yellow.png"},    {230, 93, 249, "purple-dot.png", "purple.png"},
                      {206, 95, 168, "pink-dot.png", "pink.png"},         {143, 220, 220, "ltblue-dot.png", "light-blue.png"}};

// Two upper-case digits of the lowest byte; higher bits are ignored. 155 gives 9 and 11, hence 9B.
std::string Hex2(unsigned v)
{
  static const char* digits = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string Clean(const QString& text) { return CleanText(text); }

std::string Integer(double value) { return GroupedNumber(std::nearbyint(value)); }

} // namespace

// The lines of a document and the colours whose style is written.
struct TKMLExport::TDocument {
  std::string fText;
  // The style reference of each colour with its leading #, as styleUrl needs it. AddPolygonStyle
  // fills it; looking up a colour that was not added gives an empty string.
  QHash<TColor, std::string> fStyles;
  void Line(const std::string& text)
  {
    fText += text;
    fText += "\r\n";
  }
  void Line(const char* text)
  {
    fText += text;
    fText += "\r\n";
  }
  // The frame every document starts with.
  void Start()
  {
    Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Line("<kml xmlns=\"http://www.opengis.net/kml/2.2\">");
    Line("<Document>");
  }
  // Both texts go in unchanged, so callers pass what Clean or XmlText returned, or plain literals
  // and numbers.
  void Data(const std::string& name, const std::string& value)
  {
    Line("<Data name=\"" + name + "\">");
    Line("<value>" + value + "</value>");
    Line("</Data>");
  }
  void Credit() { Line("<description>Created using Terivane - " + XmlText(kExportMakerAddress) + "</description>"); }
  void CreatedUsing()
  {
    Line("<Data name=\"Created Using:\"><value>" + XmlText(kExportMakerAddress) + "</value></Data>");
  }
  void BalloonRow(const QString& label)
  {
    std::string row = "<tr><td><b>" + Clean(label) + "</b></td><td>$[";
    // The placeholder names the Data element as a reader decodes it.
    QString clean = label.trimmed();
    // A label of R&D gives the placeholder $[R+D]. A viewer puts a value there just when a Data
    // element's decoded name is exactly the same.
    clean.replace(QLatin1Char('&'), QLatin1Char('+'));
    AppendCdataText(row, clean);
    Line(row + "]</td></tr>");
  }
};

std::string TKMLExport::StyleId(TColor color, bool transparent) const
{
  std::uint8_t r, g, b;
  ColorToRGBBytes(color, r, g, b);
  const unsigned alpha = transparent ? 0u : unsigned(std::lrint(std::clamp(fOpacity, 0.0, 1.0) * 255));
  return Hex2(alpha) + Hex2(b) + Hex2(g) + Hex2(r);
}

// Index 0 is labelled Unassigned, or with the alignment's word for accounts when it is the only
// segment. Balloon rows and data elements both take their segment names from here, which keeps
// placeholders and values together. The index must lie within the segment list.
QString TKMLExport::SegmentLabel(int index) const
{
  const TSegmentList& segments = fAlignment.Account().Segment();
  if (index > 0)
    return segments[index]->Name().isEmpty() ? QStringLiteral("No Segment") : segments[index]->Name();
  return segments.Count() == 1 ? fAlignment.Account().AccountPlural() : QString::fromLatin1(kKmlUnassigned);
}

// Follows the visibility in the map, and just the first view is looked at. If that view is
// missing, is no map or has no layer for the segment, the segment counts as shown.
bool TKMLExport::SegmentShown(int segmentIndex) const
{
  const TViewList& views = fProject.ViewList();
  auto* map = views.Count() > 0 ? dynamic_cast<TMapView*>(views.GetView(0)) : nullptr;
  if (!map || !map->SegmentLayer())
    return true;
  const TSegmentLayer* layer = map->SegmentLayer()->LayerAt(segmentIndex);
  return !layer || layer->Visible();
}

// Decides whether a point can go without visibly moving the line between its neighbours at the
// written number of decimals. Neighbours (10, 40) and (12, 44) have slope 2, so at longitude 11
// the line is at 42, and a point at latitude 42 there is redundant. Latitudes are the stored ones.
// Ring ends lack a neighbour and are kept.
bool TKMLExport::IsCollinearPoint(const TGeoVertex* previous, const TGeoVertex& current, const TGeoVertex* next) const
{
  if (!previous || !next)
    return false;
  const double scale = std::pow(10.0, fDecimals);
  const auto r = [scale](double x) { return std::nearbyint(x * scale) / scale; };
  // Allows for the last bits in which two rounded values may differ.
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 0.000001; };
  const TGeoVertex& p = *previous;
  const TGeoVertex& n = *next;
  bool test;
  // Neighbours on the same rounded longitude form a vertical line, which has no slope. In the
  // other branch the longitudes differ, so the division is not by zero.
  if (near(r(p.fLongitude), r(n.fLongitude))) {
    test = near(r(p.fLongitude), r(current.fLongitude));
  } else {
    const double slope = (n.fLatitude - p.fLatitude) / (n.fLongitude - p.fLongitude);
    const double y = slope * current.fLongitude + (p.fLatitude - slope * p.fLongitude);
    test = near(r(current.fLatitude), r(y));
  }
  // A point on the line but beyond both neighbours is the tip of a spike and has to stay: between
  // latitudes 40 and 44, a point at 50 is kept. If both neighbours have the same latitude, the
  // point must have exactly that latitude to be redundant.
  return test && std::min(p.fLatitude, n.fLatitude) <= current.fLatitude &&
         current.fLatitude <= std::max(p.fLatitude, n.fLatitude);
}

QString TKMLExport::SegmentIconURL(const QString& segmentName) const
{
  const TSegment* segment = fAlignment.Account().Segment().GetSegment(segmentName);
  // A name that is not in the list borrows the first segment. An empty result means that there is
  // no segment at all or that it is transparent.
  if (!segment)
    segment = fAlignment.Account().Segment().GetSegment(0);
  if (!segment || segment->Transparent())
    return QString();
  std::uint8_t r, g, b;
  ColorToRGBBytes(segment->FillColor(), r, g, b);
  const TPin* best = nullptr;
  long bestDistance = LONG_MAX;
  for (const TPin& pin : kPins) {
    // Squared distance between the colours, computed in signed numbers. A fill of (230, 120, 100)
    // is 4 + 4 + 9 = 17 away from the red pin. The strict comparison below keeps the earlier pin
    // on a tie.
    const long d = long(r - pin.fRed) * (r - pin.fRed) + long(g - pin.fGreen) * (g - pin.fGreen) +
                   long(b - pin.fBlue) * (b - pin.fBlue);
    if (d < bestDistance) {
      bestDistance = d;
      best = &pin;
    }
  }
  // Diamonds and stars get the dotted icon, other shapes the plain one. kPins is not empty, so
  // best has been set by now.
  const bool dot = segment->Shape() == ssDiamond || segment->Shape() == ssStar;
  return kIconHost + QString::fromLatin1(dot ? best->fDot : best->fPlain);
}

// Writes one style per colour and does nothing when the colour comes up again, so the first call
// for a colour decides whether it has a balloon. Callers run it for all their objects before the
// first placemark, which then finds its reference in fStyles.
void TKMLExport::AddPolygonStyle(TDocument& d, TColor color, bool balloon) const
{
  if (d.fStyles.contains(color))
    return;
  const std::string id = StyleId(color);
  d.fStyles.insert(color, "#" + id);
  d.Line("<Style id=\"" + id + "\">");
  d.Line("<LineStyle>");
  d.Line("<width>" + std::to_string(fBorderWidth) + "</width>");
  d.Line("</LineStyle>");
  d.Line("<PolyStyle>");
  d.Line("<color>" + id + "</color>");
  d.Line("</PolyStyle>");
  if (balloon) {
    d.Line("<BalloonStyle>");
    d.Line("<text> <![CDATA[");
    d.Line("<table>");
    AddTerritoryBalloonRows(d);
    d.Line("</table>");
    d.Line("]]></text>");
    d.Line("</BalloonStyle>");
  }
  d.Line("</Style>");
}

// Puts the whole ring on one line as longitude,latitude,0 tuples. Spaces separate tuples in KML,
// so none may appear inside one. The points are appended straight to the document text, without a
// temporary string per ring.
void TKMLExport::AddRing(TDocument& d, const TExportRing& ring) const
{
  std::string& out = d.fText;
  for (const TExportCoord& p : ring.Points()) {
    AppendFixed(out, p.Longitude, fDecimals);
    out.push_back(',');
    AppendFixed(out, p.Latitude, fDecimals);
    out += ",0 ";
  }
  out += "\r\n";
}

void TKMLExport::AddGeometry(TDocument& d, const TGeoShape& shape, bool thin) const
{
  TKeepRingPoint keep;
  if (thin)
    keep = [this](const TGeoVertex* previous, const TGeoVertex& current, const TGeoVertex* next) {
      return !IsCollinearPoint(previous, current, next);
    };
  const std::vector<TExportPolygon> polygons = ShapePolygons(shape, keep);
  // Counts the finished polygons, not the shape's solid parts: cutting at the antimeridian can
  // turn one part into several. A single polygon goes into the placemark without a wrapper.
  const bool multi = polygons.size() >= 2;
  if (multi)
    d.Line("<MultiGeometry>");
  for (const TExportPolygon& polygon : polygons) {
    d.Line("<Polygon>");
    d.Line("<extrude>1</extrude>");
    d.Line("<altitudeMode>clampToGround</altitudeMode>");
    d.Line("<outerBoundaryIs>");
    d.Line("<LinearRing>");
    d.Line("<coordinates>");
    AddRing(d, polygon.OuterRing());
    d.Line("</coordinates>");
    d.Line("</LinearRing>");
    d.Line("</outerBoundaryIs>");
    for (const TExportRing& hole : polygon.Holes()) {
      d.Line("<innerBoundaryIs>");
      d.Line("<LinearRing>");
      d.Line("<coordinates>");
      AddRing(d, hole);
      d.Line("</coordinates>");
      d.Line("</LinearRing>");
      d.Line("</innerBoundaryIs>");
    }
    d.Line("</Polygon>");
  }
  if (multi)
    d.Line("</MultiGeometry>");
}

// Rows find their values by name alone, through the Data elements of AddTerritoryExtendedData.
// Labels and export flags therefore have to be read the same way in both methods, and a field
// added to one needs its counterpart in the other.
void TKMLExport::AddTerritoryBalloonRows(TDocument& d) const
{
  d.BalloonRow(fAlignment.Rep().RepsCalled());
  d.BalloonRow(fAlignment.District().DistrictName());
  const TDataDefinition& definition = fAlignment.DataDefinition();
  // The flags are a separate vector and may be shorter than the definition; fields beyond its end
  // count as not exported.
  for (int i = 0; i < definition.NumericCount() && i < int(fExportData.size()); ++i)
    if (fExportData[std::size_t(i)])
      d.BalloonRow(definition.GetData(i)->Name());
  for (int i = 0; i < fAlignment.Account().Segment().Count() && i < int(fExportSegments.size()); ++i)
    if (fExportSegments[std::size_t(i)])
      d.BalloonRow(SegmentLabel(i));
  if (fExportAccountTotals)
    d.BalloonRow(QStringLiteral("Total ") + fAlignment.Account().AccountPlural());
  d.Line("<tr><td><b>Created Using:</b></td><td>" + XmlText(kExportMakerAddress) + "</td></tr>");
}

// Writes the values that the balloon rows refer to. It is also used where the style has no
// balloon, as in AlignmentDocument, so it depends on nothing that a style wrote.
void TKMLExport::AddTerritoryExtendedData(const TTerritory& territory, TDocument& d) const
{
  d.Line("<ExtendedData>");
  d.Data(Clean(fAlignment.Rep().RepsCalled()), Clean(territory.RepName()));
  // With a single district the value would be the same throughout, so it is left out.
  if (fAlignment.District().Count() > 1) {
    const TCustomDistrict* district = territory.District();
    d.Data(Clean(fAlignment.District().DistrictName()), district ? Clean(district->Name()) : kKmlUnassigned);
  }
  const TDataDefinition& definition = fAlignment.DataDefinition();
  for (int i = 0; i < definition.NumericCount() && i < int(fExportData.size()); ++i)
    if (fExportData[std::size_t(i)]) {
      const TDataDefinitionElement* e = definition.GetData(i);
      d.Data(Clean(e->Name()), XmlText(e->Format(territory.GetData(i), true, true, false)));
    }
  // Adds up just the flagged segments, and adds the unrounded counts. Counts of 2.4 and 2.4 are
  // written as 2 and 2, while their total of 4.8 is written as 5.
  double total = 0;
  for (int i = 0; i < fAlignment.Account().Segment().Count() && i < int(fExportSegments.size()); ++i)
    if (fExportSegments[std::size_t(i)]) {
      const double count = territory.GetSegmentCount(i);
      d.Data(Clean(SegmentLabel(i)), Integer(count));
      total += count;
    }
  if (fExportAccountTotals)
    d.Data("Total " + Clean(fAlignment.Account().AccountPlural()), Integer(total));
  d.CreatedUsing();
  d.Line("</ExtendedData>");
}

// Exports the territories in TerritoryList, which has to be filled beforehand; an empty list gives
// a document without placemarks. The styles come in a pass of their own ahead of the placemarks,
// so even a territory skipped below for want of a shape leaves its style.
std::string TKMLExport::TerritoriesDocument(const QString& exportName) const
{
  TDocument d;
  d.Start();
  d.Line("<name>Export of " + Clean(exportName) + "</name>");
  d.Credit();
  for (const TTerritory* t : TerritoryList)
    AddPolygonStyle(d, t->Color(), true);
  for (const TTerritory* t : TerritoryList) {
    // Without a solid part AddGeometry would have no polygon to write, and the placemark would
    // have no geometry.
    if (!t->Shape() || t->Shape()->SolidCount() == 0)
      continue;
    d.Line("<Placemark>");
    d.Line("<name>" + Clean(t->ID()) + "</name>");
    d.Line("<description>" + Clean(t->FullName()) + "</description>");
    AddTerritoryExtendedData(*t, d);
    d.Line("<styleUrl>" + d.fStyles.value(t->Color()) + "</styleUrl>");
    AddGeometry(d, *t->Shape(), fRemoveRedundant);
    d.Line("</Placemark>");
  }
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

// Exports DistrictList in the same two passes as TerritoriesDocument, but with plain styles that
// have no balloon. The progress callback may be empty.
std::string TKMLExport::DistrictsDocument(const TOnTaskProgress& progress) const
{
  TDocument d;
  d.Start();
  for (const TDistrict* district : DistrictList)
    AddPolygonStyle(d, district->Color(), false);
  const int n = int(DistrictList.size());
  for (int i = 0; i < n; ++i) {
    TDistrict& district = *DistrictList[std::size_t(i)];
    // Reported ahead of the shape test, so skipped districts count as well. With 4 districts the
    // fractions are 0, 0.25, 0.5 and 0.75; 1 is not reported here.
    if (progress)
      progress(nullptr, district.Name(), double(i) / n);
    const TGeoShape* shape = district.Shape();
    if (!shape || shape->SolidCount() == 0)
      continue;
    d.Line("<Placemark>");
    d.Line("<name>" + Clean(district.ID()) + "</name>");
    d.Line("<description>" + Clean(district.FullName()) + "</description>");
    d.Line("<ExtendedData>");
    d.Data("Assigned " + Clean(fAlignment.Territory().TerritoryNamePlural()), std::to_string(district.TerritoryCount()));
    d.CreatedUsing();
    d.Line("</ExtendedData>");
    d.Line("<styleUrl>" + d.fStyles.value(district.Color()) + "</styleUrl>");
    AddGeometry(d, *shape, fRemoveRedundant);
    d.Line("</Placemark>");
  }
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

// Runs like DistrictsDocument, with RegionList as its source and the region's own identifier as an
// extra data element. A change to the frame, the progress or the skipping in one of them probably
// concerns the other.
std::string TKMLExport::RegionsDocument(const TOnTaskProgress& progress) const
{
  TDocument d;
  d.Start();
  for (const TRegion* region : RegionList)
    AddPolygonStyle(d, region->Color(), false);
  const int n = int(RegionList.size());
  for (int i = 0; i < n; ++i) {
    TRegion& region = *RegionList[std::size_t(i)];
    if (progress)
      progress(nullptr, region.Name(), double(i) / n);
    const TGeoShape* shape = region.Shape();
    if (!shape || shape->SolidCount() == 0)
      continue;
    d.Line("<Placemark>");
    d.Line("<name>" + Clean(region.ID()) + "</name>");
    d.Line("<description>" + Clean(region.FullName()) + "</description>");
    d.Line("<ExtendedData>");
    d.Data("ID", Clean(region.ID()));
    d.Data("Assigned " + Clean(fAlignment.District().DistrictNamePlural()), std::to_string(region.DistrictCount()));
    d.CreatedUsing();
    d.Line("</ExtendedData>");
    d.Line("<styleUrl>" + d.fStyles.value(region.Color()) + "</styleUrl>");
    AddGeometry(d, *shape, fRemoveRedundant);
    d.Line("</Placemark>");
  }
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

std::string TKMLExport::StaticLayerDocument(const TStaticLayer& layer) const
{
  TDocument d;
  d.Start();
  d.Line("<name>" + Clean(layer.Name()) + "</name>");
  d.Credit();
  // One style serves the whole layer, so fStyles is not used. The transparent variant sets alpha
  // to 00: pure red gives 000000FF, which is both the id that the placemarks refer to and a fill
  // that does not show.
  const std::string id = StyleId(layer.Color(), true);
  std::uint8_t r, g, b;
  ColorToRGBBytes(layer.Color(), r, g, b);
  d.Line("<Style id=\"" + id + "\">");
  d.Line("<LineStyle>");
  // The outline in the layer's own colour; the fill stays transparent.
  d.Line("<color>ff" + Hex2(b) + Hex2(g) + Hex2(r) + "</color>");
  d.Line("<width>" + std::to_string(layer.LineWidth()) + "</width>");
  d.Line("</LineStyle>");
  d.Line("<PolyStyle>");
  d.Line("<color>" + id + "</color>");
  d.Line("</PolyStyle>");
  d.Line("</Style>");
  for (int i = 0; i < layer.Count(); ++i) {
    const TStaticElement& element = layer.GetElement(i);
    if (element.Shape().SolidCount() == 0)
      continue;
    d.Line("<Placemark>");
    d.Line("<name>" + Clean(element.Name()) + "</name>");
    d.Line("<description>" + Clean(element.Name()) + "</description>");
    d.Line("<styleUrl>#" + id + "</styleUrl>");
    AddGeometry(d, element.Shape(), fRemoveRedundant);
    d.Line("</Placemark>");
  }
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

// Exports the alignment's own territory list, whatever TerritoryList holds. It also differs from
// TerritoriesDocument in declaring a schema up front and in using styles without a balloon.
std::string TKMLExport::AlignmentDocument() const
{
  TDocument d;
  d.Start();
  d.Line("<Schema name=\"Terivane\" id=\"TerivaneID\">");
  d.Line("<SimpleField type=\"xsd:string\" name=\"territoryname\">");
  d.Line("<displayName><![CDATA[<b>Name</b>]]></displayName>");
  d.Line("</SimpleField>");
  // Writes one schema field: name is the fixed internal name, word the alignment's own term that
  // is displayed for it.
  const auto field = [&](const char* name, const QString& word) {
    d.Line(std::string("<SimpleField type=\"xsd:string\" name=\"") + name + "\">");
    std::string display = "<displayName><![CDATA[<b>" + Clean(word);
    d.Line(display + "</b>]]></displayName>");
    d.Line("</SimpleField>");
  };
  field("salesrep", fAlignment.Rep().RepsCalled());
  field("district", fAlignment.District().DistrictName());
  d.Line("</Schema>");
  const TSimpleTerritoryList& all = fAlignment.Territory().List();
  for (const TTerritory* t : all)
    AddPolygonStyle(d, t->Color(), false);
  for (const TTerritory* t : all) {
    if (!t->Shape() || t->Shape()->SolidCount() == 0)
      continue;
    d.Line("<Placemark>");
    d.Line("<name>" + XmlText(t->ID()) + "</name>");
    AddTerritoryExtendedData(*t, d);
    d.Line("<styleUrl>" + d.fStyles.value(t->Color()) + "</styleUrl>");
    // Passes false instead of fRemoveRedundant, so this document keeps all points whatever that
    // setting says.
    AddGeometry(d, *t->Shape(), false);
    d.Line("</Placemark>");
  }
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

// Polygons get their longitudes wrapped and their latitudes converted in ShapePolygons. Points do
// not go through it, so both steps happen here; storedLatitude must be the projected value, not
// degrees.
void TKMLExport::AddPoint(TDocument& d, double longitude, double storedLatitude) const
{
  std::string line = "<Point><coordinates>";
  AppendFixed(line, WrapLongitude(longitude), fDecimals);
  line.push_back(',');
  AppendFixed(line, MercatorToLatitude(storedLatitude), fDecimals);
  d.Line(line + ",0</coordinates></Point>");
}

// Must offer the same names under the same conditions as AddAccountExtendedData: the district just
// when there are several, and no field whose scope is the zip code. A row without its data element
// would have nothing to show.
void TKMLExport::AddAccountBalloonRows(TDocument& d) const
{
  d.BalloonRow(QStringLiteral("Segment"));
  d.BalloonRow(fAlignment.Territory().TerritoryName());
  if (fAlignment.District().Count() > 1)
    d.BalloonRow(fAlignment.District().DistrictName());
  d.BalloonRow(fAlignment.Rep().RepsCalled());
  const TDataDefinition& definition = fAlignment.DataDefinition();
  for (int i = 0; i < definition.NumericCount() && i < int(fExportData.size()); ++i)
    if (fExportData[std::size_t(i)] && definition.GetData(i)->DataScope() != desZipcode)
      d.BalloonRow(definition.GetData(i)->Name());
}

// An account knows its territory, and the district and rep are reached through that. Without a
// territory all three are written as Unassigned, which is why both lookups below allow for a null
// t.
void TKMLExport::AddAccountExtendedData(const TAccount& account, TDocument& d) const
{
  d.Line("<ExtendedData>");
  d.Data("Segment", account.Segment().isEmpty() ? kKmlUnassigned : Clean(account.Segment()));
  const TTerritory* t = account.Territory();
  d.Data(Clean(fAlignment.Territory().TerritoryName()), t ? Clean(t->ID()) : kKmlUnassigned);
  if (fAlignment.District().Count() > 1) {
    const TCustomDistrict* district = t ? t->District() : nullptr;
    d.Data(Clean(fAlignment.District().DistrictName()), district ? Clean(district->Name()) : kKmlUnassigned);
  }
  const QString rep = t ? t->RepName() : QString();
  // An empty name covers two cases: the account has no territory, or the territory's rep has no
  // name.
  d.Data(Clean(fAlignment.Rep().RepsCalled()), rep.isEmpty() ? kKmlUnassigned : Clean(rep));
  const TDataDefinition& definition = fAlignment.DataDefinition();
  for (int i = 0; i < definition.NumericCount() && i < int(fExportData.size()); ++i) {
    const TDataDefinitionElement* e = definition.GetData(i);
    if (fExportData[std::size_t(i)] && e->DataScope() != desZipcode)
      d.Data(Clean(e->Name()), XmlText(e->Format(account.GetData(i), true, true, false)));
  }
  d.Line("</ExtendedData>");
}

// Writes one icon style per segment name that occurs in AccountList. The list must therefore be
// filled before the call and must cover the accounts that get placemarks later.
void TKMLExport::AddSegmentStyles(TDocument& d) const
{
  // Segment names in the order of first use.
  QStringList names;
  // The set answers quickly whether a name was seen, and the list keeps the order. Walking the set
  // instead would give the styles in no fixed order.
  QSet<QString> seen;
  for (const TAccount* a : AccountList)
    if (!seen.contains(a->Segment())) {
      seen.insert(a->Segment());
      names << a->Segment();
    }
  for (const QString& name : names) {
    // AddAccountPlacemark builds its styleUrl from the account's segment by the same Clean call.
    // The two have to stay alike, or the icon is lost.
    d.Line("<Style id=\"" + Clean(name) + "\"><IconStyle><Icon>");
    d.Line("<href>" + XmlText(SegmentIconURL(name)) + "</href>");
    d.Line("</Icon></IconStyle>");
    d.Line("<BalloonStyle>");
    d.Line("<text> <![CDATA[");
    d.Line("<table>");
    AddAccountBalloonRows(d);
    d.Line("</table>");
    d.Line("]]></text>");
    d.Line("</BalloonStyle>");
    d.Line("</Style>");
  }
}

void TKMLExport::AddAccountPlacemark(const TAccount& account, TDocument& d) const
{
  d.Line("<Placemark>");
  d.Line("<name>" + Clean(account.Name()) + "</name>");
  d.Line("<description>" + Clean(account.Name()) + "</description>");
  AddAccountExtendedData(account, d);
  d.Line("<styleUrl>#" + Clean(account.Segment()) + "</styleUrl>");
  AddPoint(d, account.Longitude(), account.Latitude());
  d.Line("</Placemark>");
}

// Refers to the styles Male and Female by fixed ids, so PersonStyles must have run for the same
// document.
void TKMLExport::AddPersonPlacemark(const TSalesRep& person, TDocument& d) const
{
  d.Line("<Placemark>");
  d.Line("<name>" + Clean(person.Name()) + "</name>");
  d.Line("<description>" + Clean(person.Name()) + "</description>");
  d.Line("<ExtendedData>");
  d.Line("<Data name=\"" + Clean(fAlignment.Territory().TerritoryName()) + "\">");
  d.Line(person.Territory() ? "<value>" + Clean(person.Territory()->ID()) + "</value>" : "<value>Unassigned</value>");
  d.Line("</Data></ExtendedData>");
  d.Line(person.Male() ? "<styleUrl>#Male</styleUrl>" : "<styleUrl>#Female</styleUrl>");
  AddPoint(d, person.Longitude(), person.Latitude());
  d.Line("</Placemark>");
}

namespace {

// Works on the bare text instead of a TDocument and so writes its own line ends, the same pair
// that Line uses.
void PersonStyles(std::string& out)
{
  const std::string host = XmlText(kIconHost);
  out += "<Style id=\"Male\"><IconStyle><Icon>\r\n<href>" + host + "man.png</href>\r\n</Icon></IconStyle></Style>\r\n";
  out += "<Style id=\"Female\"><IconStyle><Icon>\r\n<href>" + host +
         "woman.png</href>\r\n</Icon></IconStyle></Style>\r\n";
}

} // namespace

// Styles and placemarks are both taken from AccountList, so each account finds the style of its
// segment. Unlike TerritoryDocument, it does not ask whether a segment is shown in the map.
std::string TKMLExport::AccountsDocument(const QString& title) const
{
  TDocument d;
  d.Start();
  d.Line("<name>" + XmlText(title) + "</name>");
  d.Credit();
  AddSegmentStyles(d);
  for (const TAccount* a : AccountList)
    AddAccountPlacemark(*a, d);
  d.Line("</Document></kml>");
  return d.fText;
}

// Exports RepList; people without a territory are included, marked as Unassigned.
std::string TKMLExport::RepsDocument() const
{
  TDocument d;
  d.Start();
  d.Line("<name>Export of " + Clean(fAlignment.Rep().RepsCalledPlural()) + "</name>");
  d.Credit();
  PersonStyles(d.fText);
  for (const TSalesRep* p : RepList)
    AddPersonPlacemark(*p, d);
  d.Line("</Document></kml>");
  return d.fText;
}

// Returns an empty string when the territory has no solid part, which ExportTerritory takes as
// nothing to save. The method is not const because it replaces the contents of AccountList.
std::string TKMLExport::TerritoryDocument(const TTerritory& territory, bool accounts, bool reps)
{
  if (!territory.Shape() || territory.Shape()->SolidCount() == 0)
    return std::string();
  TDocument d;
  d.Start();
  const std::string word = Clean(fAlignment.Territory().TerritoryName());
  d.Line("<name>" + word + ": " + Clean(territory.ID()) + "</name>");
  d.Credit();
  AddPolygonStyle(d, territory.Color(), true);
  PersonStyles(d.fText);
  // AddSegmentStyles reads this member, so it has to hold this territory's accounts first. What
  // the caller had put there is lost, and the territory's accounts stay in it afterwards.
  AccountList.clear();
  for (TAccount* a : territory.Accounts())
    AccountList.push_back(a);
  // Runs whatever accounts says, and also covers segments hidden in the map; the two conditions
  // apply just to the placemarks further down.
  AddSegmentStyles(d);
  d.Line("<Placemark>");
  d.Line("<name>" + word + "</name>");
  // A name of nothing but blanks counts as missing, and the identifier takes its place.
  d.Line("<description>" + Clean(territory.Name().trimmed().isEmpty() ? territory.ID() : territory.Name()) +
         "</description>");
  AddTerritoryExtendedData(territory, d);
  d.Line("<styleUrl>" + d.fStyles.value(territory.Color()) + "</styleUrl>");
  AddGeometry(d, *territory.Shape(), fRemoveRedundant);
  d.Line("</Placemark>");
  // A territory may have no person assigned; the null result then leaves the placemark out.
  if (reps)
    if (const TSalesRep* person = fAlignment.Rep().GetSalesRep(&territory))
      AddPersonPlacemark(*person, d);
  if (accounts)
    for (const TAccount* a : AccountList)
      if (SegmentShown(a->SegmentIndex()))
        AddAccountPlacemark(*a, d);
  d.Line("</Document>");
  d.Line("</kml>");
  return d.fText;
}

void TKMLExport::ExportDistricts(const QString& fileName, const TOnTaskProgress& progress) const
{
  // The whole text is built before SaveKML is called, so the progress covers the building and not
  // the saving.
  SaveKML(fileName, DistrictsDocument(progress));
}

void TKMLExport::ExportRegions(const QString& fileName, const TOnTaskProgress& progress) const
{
  SaveKML(fileName, RegionsDocument(progress));
}

void TKMLExport::ExportStaticLayer(const QString& fileName, const TStaticLayer& layer) const
{
  SaveKML(fileName, StaticLayerDocument(layer));
}

void TKMLExport::ExportKML(const QString& fileName) const { SaveKML(fileName, AlignmentDocument()); }

void TKMLExport::ExportTerritory(const TTerritory& territory, const QString& fileName, bool accounts, bool reps)
{
  const std::string text = TerritoryDocument(territory, accounts, reps);
  // For a territory without a solid part SaveKML is not called, and the caller gets no sign of
  // that.
  if (!text.empty())
    SaveKML(fileName, text);
}
