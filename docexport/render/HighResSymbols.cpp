// The symbol steps of a page: accounts, towns, people, centres and the two
// legends in the top right corner of the map.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "docexport/render/GeoLabel.h"
#include "docexport/render/HighResExport.h"
#include "docexport/render/RenderInternal.h"
#include "map/layers/GeoCenterLayer.h"
#include "map/layers/MapLayer.h"
#include "map/layers/RepLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/SegmentSymbols.h"
#include "map/layers/StrokedText.h"
#include "map/layers/Symbols.h"
#include "map/layers/TownLayer.h"
#include "map/view/MapView.h"
#include "model/Account.h"
#include "model/District.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"

namespace {

using render_internal::RoundInt;

constexpr TColor kPureRed = 0x0000FF;
// The low byte of a TColor is red and the high one blue, the reverse of the usual RGB notation.
constexpr TColor kPureBlue = 0xFF0000;
constexpr TColor kLegendBorder = 0x808080;

// A glyph of the icon font by its code point.
QString Glyph(std::int32_t code)
{
  // Going through UCS-4 keeps code points above 0xFFFF intact; they become a surrogate pair, so
  // the string can have a length of 2.
  const char32_t c = char32_t(code);
  return QString::fromUcs4(&c, 1);
}

// The person's symbol size (or name size) at the page scale: from the
// minimum where it appears to the maximum; equal or inverted thresholds give
// the maximum.
int PeopleSize(double ppd, double s, int showAt, int maxAt, int minSize, int maxSize)
{
  // Both thresholds are stretched by s, so a magnified page reaches the same stage at a
  // proportionally larger scale. With s = 2, thresholds 10 and 30, sizes 8 to 16 and a scale of
  // 40, the fraction is (40 - 20) / 20 / 2 = 0.5, the size 12 and the result 24. From 60 on the
  // result stays at 32.
  if (ppd < maxAt * s && showAt < maxAt)
    return RoundInt(s * (minSize + (maxSize - minSize) * (ppd - showAt * s) / (maxAt - showAt) / s));
  return RoundInt(s * maxSize);
}

// A symbol drawn by draw() in the painter's pen and brush: the fill, then
// the outline over it, so that the whole outline shows. On a PDF page (with
// a stroke shift) the outline moves by the shift, so that a PDF reader,
// which samples pixel centres, covers the pixels the page bitmap outlines.
template <class TDraw> void DrawShifted(QPainter& canvas, double shift, TDraw&& draw)
{
  // The pen and brush are put back before returning, so callers can set them once and draw many
  // symbols. With a brush set, draw runs twice and must therefore give the same shape each time
  // and leave the painter's state alone.
  const QPen pen = canvas.pen();
  const QBrush brush = canvas.brush();
  if (brush.style() != Qt::NoBrush) {
    canvas.setPen(Qt::NoPen);
    draw();
    canvas.setPen(pen);
  }
  // The outline pass needs an empty brush, or the shifted shape would fill again over the first
  // pass.
  canvas.setBrush(Qt::NoBrush);
  canvas.translate(shift, shift);
  draw();
  // The opposite translation undoes the shift; without it the shifts would add up from symbol to
  // symbol.
  canvas.translate(-shift, -shift);
  canvas.setBrush(brush);
}

// The outline pen of a symbol; none for a width of 0. On a PDF page (with a
// stroke shift) a little thinner, as the page's area outlines.
QPen SymbolPen(TColor color, int width, double strokeShift)
{
  // Qt draws a pen of width 0 as a one-pixel line, so no outline has to be asked for explicitly.
  if (width <= 0)
    return QPen(Qt::NoPen);
  // A width of 1 with a stroke shift of 0.5 becomes 0.95; without a shift the width is unchanged.
  return QPen(LayerColor(color), width - strokeShift / 10);
}

// The page bitmap a painter draws on without a transformation, in a format
// whose pixels symbols can be copied into; none otherwise.
QImage* StampTarget(QPainter& canvas)
{
  QPaintDevice* device = canvas.device();
  // Stamps are written at bitmap coordinates past the painter, so even a plain translation would
  // put them in the wrong place. The device type test is what makes the cast below valid.
  if (!device || device->devType() != QInternal::Image || !canvas.transform().isIdentity())
    return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

} // namespace

// The shared font recipe of the page: DrawLabels uses it with the resolution of its device,
// PageTextFont with that of the export. Both need the same rules for text to come out at matching
// sizes.
QFont PageFont(const QString& family, double nominalSize, int resolution)
{
  QFont font(family);
  // The division cancels the device resolution, so a nominal size takes the same number of pixels
  // on every device: size 9 at 192 dpi becomes 4.5 points, which is 12 pixels, as 9 points are at
  // 96 dpi. The lower bounds keep the point size above zero, which Qt requires, and prevent a
  // division by zero.
  font.setPointSizeF(std::max(nominalSize, 0.1) * 96.0 / std::max(resolution, 1));
  font.setStyleStrategy(QFont::NoAntialias);
  // Unhinted outlines, as a PDF reader draws the embedded font.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont THighResExport::PageTextFont(const QString& family, double size) const
{
  return PageFont(family, size, fResolution);
}

// The edges count as inside. Callers pass the whole extent of a symbol or name, so one that would
// cross the edge is left out rather than cut.
bool THighResExport::BoxInPaperView(int left, int top, int right, int bottom) const
{
  return left >= fPaperLeft && top >= fPaperTop && right <= fPaperRight && bottom <= fPaperBottom;
}

// 2 pixels where the segment starts to show, ShapeSize div 2 at MaxSizeAt,
// on up to ShapeSize; thresholds equal or inverted give ShapeSize.
int THighResExport::AccountHalfSize(const TSegment& segment, double scale) const
{
  const int size = segment.ShapeSize();
  double r = size;
  // For a ShapeSize of 20 and thresholds 10 and 30, a scale of 10 gives 2, 20 gives 0.5 * 8 + 2 =
  // 6, 30 gives 10, and from 55 on the cap of 20 holds. The inner size / 2 is an integer division.
  if (segment.MaxSizeAt() > segment.AppearsAt())
    r = std::min<double>(
        RoundInt((fPPD - segment.AppearsAt()) / (segment.MaxSizeAt() - segment.AppearsAt()) * (size / 2 - 2) + 2),
        size);
  // The magnification comes after the cap, so the result can exceed ShapeSize: 20 at a scale of
  // 1.5 gives 30.
  return RoundInt(scale * r);
}

// 9. Account symbols, the last segment layer first.
void THighResExport::DrawAccounts(QPainter& canvas)
{
  TSegmentLayerList* layers = fMapView->SegmentLayer();
  if (!layers)
    return;
  const double s = Scale(fMagnification->Accounts());
  const TColor unassigned = fMapView->UnassignedColor();
  // The first layer is drawn last and so lies on top where symbols overlap.
  for (int i = layers->Count() - 1; i >= 0; --i) {
    const TSegmentLayer* layer = layers->Items(i);
    const TSegment* segment = layer->Segment();
    if (!layer->Visible() || !segment || segment->AppearsAt() > fPPD)
      continue;
    const int r = AccountHalfSize(*segment, s);
    canvas.setPen(SymbolPen(segment->PenColor(), segment->PenWidth(), fStrokeShift));
    const TAccountRender render = layer->AccountRender();
    // Transparency counts only when accounts are drawn in their segment's look; in the other modes
    // the fill is drawn regardless.
    const bool noFill = render == arSegment && segment->Transparent();
    if (noFill)
      canvas.setBrush(Qt::NoBrush);
    else
      canvas.setBrush(LayerColor(segment->FillColor()));
    if (!SegmentShapeDrawn(segment->Shape()))
      continue;
    // On a page bitmap a symbol of a one-pixel outline is drawn once per
    // colour and copied: the same pixels, much faster.
    QImage* bitmap = segment->PenWidth() == 1 ? StampTarget(canvas) : nullptr;
    // The stamps live for one layer, because shape, size and outline are fixed within it and the
    // fill is the only thing that varies. That makes the fill colour a sufficient key.
    std::unordered_map<TColor, std::unique_ptr<TSymbolStamp>> stamps;
    auto stamp = [&](TColor fill) -> const TSymbolStamp& {
      // This s is the map slot and hides the scale of the same name. A new slot holds null, so the
      // stamp is made on the first use of its colour. With noFill an invalid QColor is passed in
      // place of a fill.
      auto& s = stamps[fill];
      if (!s)
        s = std::make_unique<TSymbolStamp>(segment->Shape(), r, LayerColor(segment->PenColor()),
                                           noFill ? QColor() : LayerColor(fill));
      return *s;
    };
    for (const TAccount* a = segment->FirstAccount(); a; a = a->Next()) {
      Tick();
      // An account without a territory passes only if the set itself holds a null entry; such
      // accounts then take the unassigned colour in territory mode.
      if (!fView.PointInBox(a->Longitude(), a->Latitude()) || !fTerritorySet.count(a->Territory()))
        continue;
      const QPoint p = GeoToPaper(a->Longitude(), a->Latitude());
      if (!BoxInPaperView(p.x() - r, p.y() - r, p.x() + r, p.y() + r))
        continue;
      const TColor fill = render == arTerritory ? (a->Territory() ? a->Territory()->Color() : unassigned)
                                                : segment->FillColor();
      // The stamp already contains fill and outline, so the painter's pen and brush are not
      // involved.
      if (bitmap) {
        stamp(fill).StampAt(*bitmap, p.x(), p.y());
        continue;
      }
      // In the other modes the brush set before the loop still holds, since DrawShifted restores
      // it. That also preserves the empty brush of a transparent segment.
      if (render == arTerritory)
        canvas.setBrush(LayerColor(fill));
      DrawShifted(canvas, fStrokeShift, [&] { DrawSegmentSymbol(canvas, segment->Shape(), p.x(), p.y(), r); });
    }
  }
}

// 10. Towns in longitude order, more of them the larger the scale.
void THighResExport::DrawCities(QPainter& canvas)
{
  const TCitiesLayer* layer = fMapView->CitiesLayer();
  if (!layer)
    return;
  const TCityList& list = layer->CityList();
  const double s = Scale(fMagnification->Cities());
  // Dividing by s keeps a magnified page from showing more towns than its scale warrants. At a
  // scale of 60 with s = 1, a density of 5 gives 50 * 5 / 2.5 + 10 = 110, a density of 2 gives 50.
  // At a scale of 10 the limit is 10 for every density.
  const double limit = (fPPD / s - 10) * layer->CityDensity() / 2.5 + 10;
  const QFont normal = PageTextFont(list.FontName(), RoundInt(s * list.FontSize()));
  const QFont large = PageTextFont(list.FontName(), RoundInt(s * (list.FontSize() + 4)));
  const int marker = RoundInt(2 * s);
  canvas.setBrush(Qt::NoBrush);
  TColor fontColor = layer->Color();
  for (int i = 0; i < list.Count(); ++i) {
    Tick();
    const TCity& town = *list.GetCity(i, tiLongitude);
    if (town.AppearsAt > limit || !fView.PointInBox(town.Longitude, town.Latitude))
      continue;
    const QPoint p = GeoToPaper(town.Longitude, town.Latitude);
    // Width2 and Height2 are half extents, and the name stands centred above the town. With 20 and
    // 6, s = 2 and the town at 300, 200, the box starts at 260, 176 and is 80 by 24, ending at the
    // town itself.
    const int left = p.x() - RoundInt(town.Width2 * s);
    const int top = p.y() - 2 * RoundInt(town.Height2 * s);
    const int width = RoundInt(2 * town.Width2 * s);
    const int height = RoundInt(2 * town.Height2 * s);
    // This comes before the marker, so a town whose name does not fit on the page gets no marker
    // either.
    if (!BoxInPaperView(left, top, left + width, top + height))
      continue;
    canvas.fillRect(QRect(p.x() - marker, p.y() - marker, 2 * marker, 2 * marker), Qt::black);
    canvas.setFont(town.Population > list.PopulationThreshold() ? large : normal);
    const int baseline = top + QFontMetrics(canvas.font(), canvas.device()).ascent();
    if (layer->ShowStroke()) {
      canvas.setPen(LayerColor(layer->StrokeColor()));
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          canvas.drawText(left + dx, baseline + dy, town.Name);
      // With a stroke the name takes the list's font colour; without one it keeps the layer's
      // colour set before the loop.
      fontColor = list.FontColor();
    }
    canvas.setPen(LayerColor(fontColor));
    canvas.drawText(left, baseline, town.Name);
  }
}

// 11. People by the roles the layer shows.
void THighResExport::DrawPeople(QPainter& canvas)
{
  const TRepLayer* layer = fMapView->RepLayer();
  if (!layer)
    return;
  const double s = Scale(fMagnification->People());
  // The threshold is scaled by s just as in PeopleSize, so symbols start at their minimum size
  // when they first appear.
  if (layer->ShowRepsAt() * s > fPPD || !layer->Visible())
    return;
  canvas.setBrush(Qt::NoBrush);
  const int symbolSize = PeopleSize(fPPD, s, layer->ShowRepsAt(), layer->MaxRepsAt(), layer->MinSizeOfReps(),
                                    layer->MaxSizeOfReps());
  const int nameSize =
      PeopleSize(fPPD, s, layer->ShowNamesAt(), layer->MaxRepsAt(), layer->MinFontSize(), layer->MaxFontSize());
  const QFont iconFont = PageTextFont(layer->IconFont(), symbolSize);
  const QFont nameFont = PageTextFont(layer->FontName(), nameSize);
  // BuildTextPath is given the painter but no font, so the icon font has to be set first. The two
  // paths are built once here and reused for everyone.
  canvas.setFont(iconFont);
  const QString maleGlyph = Glyph(layer->MaleIcon()), femaleGlyph = Glyph(layer->FemaleIcon());
  TStrokedTextPath male, female;
  BuildTextPath(canvas, male, maleGlyph);
  BuildTextPath(canvas, female, femaleGlyph);
  const QFontMetrics icons(iconFont, canvas.device());
  const QFontMetrics names(nameFont, canvas.device());
  const TSalesRepList& people = fMapView->Alignment()->Rep();
  const TRepRoles shown = layer->ShowRoles();
  for (const TSalesRep* rep : people.List()) {
    Tick();
    // From here on only roles that are both held and shown count. For someone who is rep and first
    // line manager, with only managers shown, the territory tests below do not apply.
    const TRepRoles roles(std::uint8_t(rep->Roles().Bits() & shown.Bits()));
    if (roles.Empty())
      continue;
    const bool regional = roles.Contains(rrSecondLineManager), firstLine = roles.Contains(rrFirstLineManager),
               isRep = roles.Contains(rrRep);
    const TRegion* region = rep->Region();
    const TDistrict* district = rep->District();
    const TTerritory* territory = rep->Territory();
    // One failing role is enough to leave the person out, even if another role would pass. A
    // hidden region or district counts only when it has members, and a role without an assigned
    // area passes its tests.
    if ((regional && region && region->DistrictCount() > 0 && region->Visible() == mltNone) ||
        (firstLine && district && district->TerritoryCount() > 0 && district->Visible() == mltNone) ||
        (isRep && territory && !territory->Visible()) || (regional && region && !fRegionSet.count(region)) ||
        (firstLine && district && !fDistrictSet.count(district)) ||
        (isRep && territory && !fTerritorySet.count(territory)))
      continue;
    const bool isMale = rep->Male() || people.IgnoreGender();
    const QString& glyph = isMale ? maleGlyph : femaleGlyph;
    const int gw = icons.horizontalAdvance(glyph), gh = icons.height();
    // The zeros matter when names are off: the space tested below then shrinks to the icon and the
    // minimum gap.
    int nw = 0, nh = 0;
    if (layer->NamesVisible()) {
      nw = names.horizontalAdvance(rep->Name());
      nh = names.height();
    }
    // The gap between icon and name is a sixth of the name's height, 3 pixels for 18, and at least
    // 1.
    const int c = std::max(nh / 6, 1);
    const QPoint p = GeoToPaper(rep->Longitude(), rep->Latitude());
    const int half = std::max(gw, nw) / 2;
    // The icon stands on the person's position and the name hangs below it, so the box reaches
    // from gh above to c + nh below and is as wide as the wider of the two. All four corners must
    // be on the page, or neither part is drawn.
    if (!InPaperView(p.x() - half, p.y() - gh) || !InPaperView(p.x() + half, p.y() - gh) ||
        !InPaperView(p.x() - half, p.y() + c + nh) || !InPaperView(p.x() + half, p.y() + c + nh))
      continue;
    const TColor fill = layer->FillColor(*rep, roles);
    const TColor outline = layer->OutlineColor(*rep, roles, fill);
    // The previous person's name may have left the name font on the painter.
    canvas.setFont(iconFont);
    // The outline grows with the icon, 3 pixels for a height of 40, and does not fall below 1. The
    // name's stroke below works alike with a minimum of 2, which holds for a height of 20.
    DrawTextPath(canvas, isMale ? male : female, p.x() - gw / 2, p.y() - gh, std::max(1, RoundInt(gh * 0.08)), fill,
                 outline);
    if (layer->NamesVisible()) {
      canvas.setFont(nameFont);
      DrawStrokedText(canvas, rep->Name(), p.x() - nw / 2, p.y() + c, std::max(2, RoundInt(nh * 0.07)), kPureBlue,
                      clWhite);
    }
  }
}

// 12. Territory, district and region centres.
void THighResExport::DrawCenters(QPainter& canvas)
{
  const TGeoCenterLayer* layer = fMapView->CentersLayer();
  if (!layer)
    return;
  const double s = Scale(fMagnification->Centers());
  // The size, pen and brush are set once per level; DrawShifted leaves them as they were for the
  // next member. Levels are drawn from territories up to regions, so region centres end on top.
  auto level = [&](const TGeoCenter& centers, TCentersVisible flag, const auto& members) {
    if (!layer->Visible().Contains(flag) || centers.VisibleAt() > fPPD)
      return;
    const int r = RoundInt(TGeoCenterLayer::HalfSize(centers, fPPD) * s);
    canvas.setPen(SymbolPen(centers.StrokeColor(), 1, fStrokeShift));
    canvas.setBrush(LayerColor(centers.FillColor()));
    for (auto* member : members) {
      Tick();
      if (!member)
        continue;
      // There is no test against the map section here; a centre outside it is dropped by the box
      // test on its page position.
      const QPoint p = GeoToPaper(member->CenterLongitude(), member->CenterLatitude());
      if (BoxInPaperView(p.x() - r, p.y() - r, p.x() + r, p.y() + r))
        DrawShifted(canvas, fStrokeShift, [&] { DrawCenterSymbol(canvas, centers.Shape(), p.x(), p.y(), r); });
    }
  };
  level(layer->TerritoryCenters(), cvTerritories, fTerritoryOrder);
  level(layer->DistrictCenters(), cvDistricts, fDistrictOrder);
  level(layer->RegionCenters(), cvRegions, fRegionOrder);
}

namespace {

// The measures both legends share.
struct TLegendBox {
  // All derive from the line height h: half is the padding, quarter the space between rows, and r
  // the half size of a symbol, which is therefore about as tall as a line.
  int h, half, quarter, r;
};

TLegendBox LegendMeasures(const QFontMetrics& metrics)
{
  const int h = metrics.height();
  return {h, h / 2, h / 4, h / 2};
}

// The white fill covers the map beneath, so the frame must be drawn before the entries.
void DrawLegendFrame(QPainter& canvas, int left, int top, int right, int bottom, double strokeShift)
{
  canvas.setPen(SymbolPen(kLegendBorder, 1, strokeShift));
  canvas.setBrush(Qt::white);
  DrawShifted(canvas, strokeShift, [&] { DrawBoxRectangle(canvas, left, top, right, bottom); });
}

// The top of the row is passed in, while drawText expects the baseline; adding the ascent converts
// one to the other.
void DrawLegendText(QPainter& canvas, const QFontMetrics& metrics, int x, int top, const QString& text)
{
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);
  canvas.drawText(x, top + metrics.ascent(), text);
}

} // namespace

// 14. The segment legend, with more than one segment layer.
int THighResExport::DrawSegmentLegend(QPainter& canvas)
{
  const TSegmentLayerList* layers = fMapView->SegmentLayer();
  // A return value of 0 means nothing was drawn, so it can be used directly as the height the
  // centres legend has to clear.
  if (!fShowAccounts || !layers || layers->Count() <= 1)
    return 0;
  const QFont font = PageTextFont(fFontName, RoundInt(fFontSize * Scale(fMagnification->Legend())));
  canvas.setFont(font);
  const QFontMetrics metrics(font, canvas.device());
  const TLegendBox m = LegendMeasures(metrics);
  const QString noSegment = QStringLiteral("No Segment");
  int w = metrics.horizontalAdvance(noSegment);
  // The original layer indices are kept because the text of an entry depends on whether it is
  // layer 0, not on its row.
  std::vector<int> entries;
  for (int i = 0; i < layers->Count(); ++i) {
    const TSegmentLayer* layer = layers->Items(i);
    if (layer->Visible() && layer->Segment() && layer->Segment()->Count() > 0) {
      entries.push_back(i);
      w = std::max(w, metrics.horizontalAdvance(layer->Segment()->Name()));
    }
  }
  if (entries.empty())
    return 0;
  const int n = int(entries.size());
  // The width is padding, symbol, padding, text, padding: for h = 16 and a text of 60 it is 60 +
  // 16 + 24 = 100. The widest text starts from the "No Segment" label, so that always fits.
  const int box = w + 2 * m.r + 3 * m.half;
  const int left = fPaperRight - box - m.half;
  const int top = fPaperTop + m.half;
  // Each row has a quarter above it and the last one also below: three rows with h = 16 take 48 +
  // 4 * 4 = 64. The row tops below follow the same sum, so the second starts 24 under the frame's
  // top.
  const int height = n * m.h + (n + 1) * m.quarter;
  DrawLegendFrame(canvas, left, top, left + box, top + height, fStrokeShift);
  for (int i = 0; i < n; ++i) {
    const TSegment& segment = *layers->Items(entries[std::size_t(i)])->Segment();
    const int t = top + (i + 1) * m.quarter + i * m.h;
    canvas.setPen(SymbolPen(segment.PenColor(), segment.PenWidth(), fStrokeShift));
    canvas.setBrush(segment.Transparent() ? QBrush(Qt::NoBrush) : QBrush(LayerColor(segment.FillColor())));
    DrawShifted(canvas, fStrokeShift,
                [&] { DrawSegmentSymbol(canvas, segment.Shape(), left + m.half + m.r, t + m.h / 2, m.r); });
    // The first layer is labelled "No Segment" whatever its segment is called.
    DrawLegendText(canvas, metrics, left + 2 * m.r + 2 * m.half, t,
                   entries[std::size_t(i)] == 0 ? noSegment : segment.Name());
  }
  return height;
}

// 14. The centres legend, below the segment legend.
void THighResExport::DrawCentersLegend(QPainter& canvas, int segmentLegendHeight)
{
  const TGeoCenterLayer* layer = fMapView->CentersLayer();
  if (!fShowCenters || !layer || layer->Visible().Empty())
    return;
  // The pointers refer to centres held by the layer and are used only within this call.
  std::vector<const TGeoCenter*> entries;
  if (fMapView->ShowTerritoryCenters())
    entries.push_back(&layer->TerritoryCenters());
  if (fMapView->ShowDistrictCenters())
    entries.push_back(&layer->DistrictCenters());
  if (fMapView->ShowRegionCenters())
    entries.push_back(&layer->RegionCenters());
  if (entries.empty())
    return;
  const QFont font = PageTextFont(fFontName, RoundInt(fFontSize * Scale(fMagnification->Legend())));
  canvas.setFont(font);
  const QFontMetrics metrics(font, canvas.device());
  const TLegendBox m = LegendMeasures(metrics);
  int w = 0;
  // The width follows this legend's own texts, so the two boxes can differ in width, but both keep
  // the same distance from the right edge.
  for (const TGeoCenter* c : entries)
    w = std::max(w, metrics.horizontalAdvance(c->LegendText()));
  const int n = int(entries.size());
  const int box = w + 2 * m.r + 3 * m.half;
  const int left = fPaperRight - box - m.half;
  // One half is the margin at the top of the page, the other the gap between the legends. With h =
  // 16 and a segment legend of 64, that one ends at 72 and this one starts at 80. Without a
  // segment legend the box starts at 16.
  const int top = fPaperTop + 2 * m.half + segmentLegendHeight;
  DrawLegendFrame(canvas, left, top, left + box, top + n * m.h + (n + 1) * m.quarter, fStrokeShift);
  for (int i = 0; i < n; ++i) {
    const TGeoCenter& c = *entries[std::size_t(i)];
    const int t = top + (i + 1) * m.quarter + i * m.h;
    canvas.setPen(SymbolPen(c.StrokeColor(), 1, fStrokeShift));
    canvas.setBrush(LayerColor(c.FillColor()));
    DrawShifted(canvas, fStrokeShift,
                [&] { DrawCenterSymbol(canvas, c.Shape(), left + m.half + m.r, t + m.h / 2, m.r); });
    DrawLegendText(canvas, metrics, left + 2 * m.r + 2 * m.half, t, c.LegendText());
  }
}
