/*
 * Paints the outlines of territories, districts and regions, and padlocks on locked territories,
 * into a layer image. TBoundaryLayer::Draw does the shared work of zoom test, pen, clipping and
 * conversion to pixels, while the derived layers supply the shapes through ForEachShape. District
 * and region shapes are created in Prepare, which has to run before Draw, since an entry without a
 * shape is passed over. The settings travel as JSON and, for territories and districts, also as a
 * binary stream read back by position.
 */
#include "map/layers/BoundaryLayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "geometry/GeoShape.h"
#include "map/zoom/MapZoom.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/BundledFonts.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

// The width grows in a straight line from 1 at appearAt and is capped at lineWidth. With appearAt
// 10, showFullWidthAt 100 and lineWidth 3, a ppd of 55 gives 0.5 * 1.5 + 1 = 1.75, rounded to 2;
// at 190 the result 4 is cut to 3. fThin is the width over the square root of 2, so a width of 3
// gives 2.
TBoundaryPen BoundaryPen(double ppd, std::int32_t appearAt, std::int32_t showFullWidthAt, std::int32_t lineWidth)
{
  TBoundaryPen pen;
  int width = lineWidth;
  // Without a rising range the full width applies at every zoom, which also keeps the divisor
  // below from being zero.
  if (showFullWidthAt > appearAt) {
    const int v = int(std::lrint((ppd - appearAt) / double(showFullWidthAt - appearAt) * (lineWidth - 1 - 0.5) + 1));
    width = std::min(lineWidth, v);
  }
  pen.fWidth = width;
  pen.fThin = int(std::lrint(width / std::sqrt(2.0)));
  return pen;
}

TBoundaryLayer::TBoundaryLayer(TMapZoom* zoom, const TAlignmentLists& alignment, std::int32_t lineWidth,
                               TColor color)
  : TMapLayer(zoom, true), fAlignment(alignment), fLineWidth(lineWidth), fColor(color)
{
}

void TBoundaryLayer::Draw(QImage& target, double left, double top)
{
  // Cleared before the tests, so a layer zoomed out too far leaves an empty picture, not its last
  // outlines.
  ClearLayerPicture(target);
  if (!Zoom() || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  // The rounded scale is compared: with fAppearAt at 10, 9.6 draws and 9.4 does not.
  if (std::lrint(ppd) < fAppearAt)
    return;
  const TBoundaryPen pen = BoundaryPen(ppd, fAppearAt, fShowFullWidthAt, fLineWidth);
  QPainter painter(&target);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(LayerColor(fColor), std::max(1, pen.fWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // The box has to be set for this picture before it is used. It then discards whole shapes first
  // and single parts next, before their vertices are converted.
  SetMapBox(target, left, top, ppd);
  const TGeoBox& box = MapBox();
  const bool closed = ClosedOutlines();
  ForEachShape([&](const TGeoShape& shape) {
    if (!box.Intersect(shape.Box()))
      return;
    for (int i = 0; i < shape.Count(); ++i) {
      const TGeoPart& part = shape.Part(i);
      if (!box.Intersect(part.Box()))
        continue;
      const int n = ToPixels(part.Vertices(), left, top, ppd, pen.fThin);
      // A ring that repeats its first vertex needs four points to enclose an area, so shorter
      // results are passed over.
      if (n <= 3)
        continue;
      const QPoint* points = PointBuffer(n).data();
      if (closed)
        painter.drawPolygon(points, n);
      else
        painter.drawPolyline(points, n);
    }
  });
}

// ---------------------------------------------------------------------------

TTerritoryLayer::TTerritoryLayer(TMapZoom* zoom, const TAlignmentLists& alignment)
  : TBoundaryLayer(zoom, alignment, 3, 0x808080)
{
}

void TTerritoryLayer::SetOnlyVisible(bool v)
{
  if (v == fOnlyVisible)
    return;
  fOnlyVisible = v;
  SetMapState(msDirty);
}

// Each territory drawn must have a shape, as it is dereferenced without a test; districts and
// regions may lack one and are then skipped.
void TTerritoryLayer::ForEachShape(const std::function<void(const TGeoShape&)>& draw) const
{
  for (TTerritory* t : fAlignment.Territories())
    if (!fOnlyVisible || t->Visible())
      draw(*t->Shape());
}

void TTerritoryLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(std::int32_t(fColor));
  stream.WriteInt32(fLineWidth);
  stream.WriteInt32(fAppearAt);
  stream.WriteInt32(fShowFullWidthAt);
  stream.WriteBool(fOnlyVisible);
}

// The fields come in the order in which Put writes them, after a leading version number.
// Everything is read into locals before the first field changes, so a read that throws part-way
// leaves the layer as it was.
void TTerritoryLayer::Get(TBinaryReader& stream)
{
  stream.ReadInt32("territory boundary version");
  const TColor color = TColor(stream.ReadInt32("territory boundary colour"));
  const std::int32_t width = stream.ReadInt32("territory boundary width");
  const std::int32_t appearAt = stream.ReadInt32("territory boundary zoom");
  const std::int32_t fullAt = stream.ReadInt32("territory boundary full-width zoom");
  const bool onlyVisible = stream.ReadBool("territory boundary visible flag");
  fColor = color;
  fLineWidth = width;
  fAppearAt = appearAt;
  fShowFullWidthAt = fullAt;
  fOnlyVisible = onlyVisible;
}

void TTerritoryLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, std::int32_t(fColor), "Color");
  JsonWriteInteger(writer, fLineWidth, "Line Width");
  JsonWriteInteger(writer, fAppearAt, "Appears At");
  JsonWriteInteger(writer, fShowFullWidthAt, "Full Width At");
  JsonWriteBoolean(writer, fOnlyVisible, "Only Visible");
  writer.EndObject();
}

void TTerritoryLayer::ReadProperties(const TJsonValue& node)
{
  JsonReadColor(node, fColor, "Color");
  JsonReadInteger(node, fLineWidth, "Line Width");
  JsonReadInteger(node, fAppearAt, "Appears At");
  JsonReadInteger(node, fShowFullWidthAt, "Full Width At");
  JsonReadBoolean(node, fOnlyVisible, "Only Visible", false);
}

// ---------------------------------------------------------------------------

namespace {

void WriteLevelBoundary(TJsonWriter& writer, const TBoundaryLayer& layer)
{
  writer.StartObject();
  JsonWriteInteger(writer, layer.AppearAt(), "Appears At");
  JsonWriteInteger(writer, layer.LineWidth(), "Line Width");
  JsonWriteInteger(writer, layer.ShowFullWidthAt(), "Full Width At");
  JsonWriteInteger(writer, std::int32_t(layer.Color()), "Color");
  writer.EndObject();
}

// The locals start from the layer's current settings, so a key that the reader leaves alone keeps
// its value when the setters run.
void ReadLevelBoundary(const TJsonValue& node, TBoundaryLayer& layer)
{
  std::int32_t appearAt = layer.AppearAt(), width = layer.LineWidth(), fullAt = layer.ShowFullWidthAt();
  TColor color = layer.Color();
  JsonReadInteger(node, appearAt, "Appears At");
  JsonReadInteger(node, width, "Line Width");
  JsonReadInteger(node, fullAt, "Full Width At");
  JsonReadColor(node, color, "Color");
  layer.SetAppearAt(appearAt);
  layer.SetLineWidth(width);
  layer.SetShowFullWidthAt(fullAt);
  layer.SetColor(color);
}

}  // namespace

TDistrictLayer::TDistrictLayer(TMapZoom* zoom, const TAlignmentLists& alignment)
  : TBoundaryLayer(zoom, alignment, 3, 0xFF0000)
{
}

void TDistrictLayer::Prepare(TViewState)
{
  if (fAlignment.fDistrictList)
    fAlignment.fDistrictList->CreateShapes();
}

void TDistrictLayer::ForEachShape(const std::function<void(const TGeoShape&)>& draw) const
{
  for (TDistrict* d : fAlignment.Districts())
    if (const TGeoShape* shape = d->Shape())
      draw(*shape);
}

// The order is not that of TTerritoryLayer::Put: here the zoom follows the version and the colour
// comes third, so the two streams cannot be exchanged.
void TDistrictLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(fAppearAt);
  stream.WriteInt32(fLineWidth);
  stream.WriteInt32(std::int32_t(fColor));
  stream.WriteInt32(fShowFullWidthAt);
}

void TDistrictLayer::Get(TBinaryReader& stream)
{
  stream.ReadInt32("district boundary version");
  const std::int32_t appearAt = stream.ReadInt32("district boundary zoom");
  const std::int32_t width = stream.ReadInt32("district boundary width");
  const TColor color = TColor(stream.ReadInt32("district boundary colour"));
  const std::int32_t fullAt = stream.ReadInt32("district boundary full-width zoom");
  fAppearAt = appearAt;
  fLineWidth = width;
  fColor = color;
  fShowFullWidthAt = fullAt;
}

void TDistrictLayer::WriteProperties(TJsonWriter& writer) const { WriteLevelBoundary(writer, *this); }

void TDistrictLayer::ReadProperties(const TJsonValue& node) { ReadLevelBoundary(node, *this); }

// ---------------------------------------------------------------------------

TRegionLayer::TRegionLayer(TMapZoom* zoom, const TAlignmentLists& alignment)
  : TBoundaryLayer(zoom, alignment, 5, 0x0080FF)
{
}

// District shapes are created here as well, ahead of the region shapes, so this layer does not
// depend on a TDistrictLayer having been prepared.
void TRegionLayer::Prepare(TViewState)
{
  if (fAlignment.fDistrictList)
    fAlignment.fDistrictList->CreateShapes();
  if (fAlignment.fRegionList)
    fAlignment.fRegionList->CreateShapes();
}

void TRegionLayer::ForEachShape(const std::function<void(const TGeoShape&)>& draw) const
{
  for (TRegion* r : fAlignment.Regions())
    if (const TGeoShape* shape = r->Shape())
      draw(*shape);
}

void TRegionLayer::WriteProperties(TJsonWriter& writer) const { WriteLevelBoundary(writer, *this); }

void TRegionLayer::ReadProperties(const TJsonValue& node) { ReadLevelBoundary(node, *this); }

// ---------------------------------------------------------------------------

namespace {

// Qt finds the family by name and substitutes another font when it is unknown, so the bundled
// fonts must be registered first, as the TLockLayer constructor does.
QFont PadlockFont(int pointSize)
{
  QFont font(QStringLiteral("Ionicons"));
  font.setPointSize(pointSize);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

}  // namespace

TLockLayer::TLockLayer(const TAlignmentLists& alignment, TMapZoom* zoom)
  : TMapLayer(zoom, false), fAlignment(alignment)
{
  RegisterBundledFonts();
}

void TLockLayer::Draw(QImage& target, double left, double top)
{
  ClearLayerPicture(target);
  if (!Zoom() || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  QPainter painter(&target);
  const QString glyph = QString(QChar(kPadlockGlyph));
  painter.setFont(PadlockFont(64));
  const QFontMetrics base = painter.fontMetrics();
  const int gw = base.horizontalAdvance(glyph);
  const int gh = base.height();
  SetMapBox(target, left, top, ppd);
  const TGeoBox& box = MapBox();
  // Both measures of the 64-point glyph are divisors in the size calculation below.
  if (gw <= 0 || gh <= 0)
    return;
  for (TTerritory* t : fAlignment.Territories()) {
    const TGeoShape& shape = *t->Shape();
    if (!t->Locked() || !t->Visible() || shape.Empty() || !box.Intersect(shape.Box()) || shape.Count() == 0)
      continue;
    const TGeoPart& first = shape.Part(0);
    const double w = first.Box().Width(), h = first.Box().Height();
    // Scales the 64-point glyph until it just fits the first part's box, then takes a quarter of
    // that. At ppd 100, with a part 0.8 degrees wide and 1.0 high and a glyph of 50 by 80 pixels,
    // the smaller ratio is 1.0 / 80 = 0.0125; 100 * 64 * 0.0125 = 80, so the size is 20 points.
    // Integer division turns results below 4 into 0, and such parts get no padlock.
    const int size = int(std::lrint(ppd * 64 * std::min(w / gw, h / gh))) / 4;
    if (size <= 0)
      continue;
    painter.setFont(PadlockFont(size));
    const QFontMetrics metrics = painter.fontMetrics();
    const int tw = metrics.horizontalAdvance(glyph);
    const int th = metrics.height();
    const int x = GeoToPixel(first.Center().Longitude() - left, ppd) - tw / 2;
    // Latitude grows upwards and pixels downwards, hence top minus latitude; half the glyph's
    // height then moves from the centre to its top edge.
    const int y = GeoToPixel(top - first.Center().Latitude(), ppd) - th / 2;
    painter.setPen(LayerColor(fOnGetLockColor ? fOnGetLockColor(t) : clBlack));
    painter.drawText(x, y + metrics.ascent(), glyph);
  }
}
