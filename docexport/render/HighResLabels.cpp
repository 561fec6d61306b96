// The multi-line labels of a page: territories, districts, regions and
// accounts.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "docexport/render/GeoLabel.h"
#include "docexport/render/HighResExport.h"
#include "docexport/render/RenderInternal.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/MapLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/SegmentLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/view/MapView.h"
#include "model/Account.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/Segment.h"

namespace {

using render_internal::RoundInt;

// The label size at the page scale: from the minimum at showAt to the
// maximum at maxAt, never above s times the maximum; equal or inverted
// thresholds give the maximum.
int LabelSize(double ppd, double s, int showAt, int maxAt, int minSize, int maxSize)
{
  // A page scale of 20 with thresholds 10 and 40 and sizes 6 to 12 gives 6 + 6 * 10 / 30 = 8,
  // which s = 1.5 makes 12. Past maxAt the line keeps rising, at 100 to 24, so the minimum below
  // cuts it to s * 12. Both callers skip layers whose showAt lies above the page scale, so the
  // slope is not used below minSize.
  const double n = maxAt > showAt ? minSize + RoundInt((maxSize - minSize) * (ppd - showAt) / (maxAt - showAt))
                                  : maxSize;
  return RoundInt(std::min(s * n, s * maxSize));
}

// Where a territory, district or region label stands: the centre of the
// part LabelInPart (the first part when out of range), else the centre;
// false without either.
template <class TObject> bool LabelAnchor(TObject& object, double& longitude, double& latitude)
{
  const TGeoShape* shape = object.Shape();
  if (shape && shape->Count() > 0) {
    const int k = object.LabelInPart();
    // The range test also catches a negative part number, so the index is valid for any value of
    // LabelInPart once the shape has a part.
    const TGeoPoint& c = shape->Part(k >= 0 && k < shape->Count() ? k : 0).Center();
    longitude = c.Longitude();
    latitude = c.Latitude();
    return true;
  }
  latitude = object.CenterLatitude();
  longitude = object.CenterLongitude();
  // A product this close to zero counts as no position, so an object whose centre is still 0, 0
  // gets no label.
  return std::fabs(latitude * longitude) > 1e-6;
}

} // namespace

// --- TGeoLabel ---

void TGeoLabel::DrawLabels(QPainter& xCanvas, const QRect& xPaperView, double xPPD, double xMinLong, double xMaxLat,
                           int xOffSet)
{
  fPaperView = xPaperView;
  fPPD = xPPD;
  fMinLong = xMinLong;
  fMaxLat = xMaxLat;
  const int left = xPaperView.left(), top = xPaperView.top();
  const int right = left + xPaperView.width(), bottom = top + xPaperView.height();
  // Pixels grow to the right with longitude and downwards as latitude falls, which is why the two
  // subtractions run in opposite directions. With xMinLong 8, longitude 10 and 50 pixels per
  // degree, x is 100.
  const int x = RoundInt((fLongitude - xMinLong) * xPPD);
  int y = RoundInt((xMaxLat - fLatitude) * xPPD);
  // The right and bottom edges are exclusive. This tests the anchor point alone; the room for the
  // text is tested line by line further down.
  if (x < left || x >= right || y < top || y >= bottom)
    return;
  // The font and its metrics are kept while the label is drawn again in the
  // same font on a device of the same resolution.
  const int resolution = xCanvas.device() ? xCanvas.device()->logicalDpiY() : 96;
  // The resolution belongs to the key because PageFont derives the point size from it. The key
  // fields must change together with fFont and fMetrics, or a later call would measure with a
  // stale font.
  if (!fMetrics || fFontKeyName != fFontName || fFontKeySize != fFontSize || fFontKeyResolution != resolution) {
    fFont = PageFont(fFontName, fFontSize, resolution);
    fMetrics.emplace(fFont, xCanvas.device());
    fFontKeyName = fFontName;
    fFontKeySize = fFontSize;
    fFontKeyResolution = resolution;
  }
  xCanvas.setFont(fFont);
  xCanvas.setBrush(Qt::NoBrush);
  const QFontMetrics& metrics = *fMetrics;
  const int h = metrics.height();
  // Unless the label hangs from its anchor, the block of lines is centred on it: three lines of
  // height 14 start 21 pixels higher.
  if (!fTop)
    y -= int(fLines.size()) * h / 2;
  // On a raster page (at most translated) each line is shaped once and its
  // glyphs drawn the ten times, the same pixels as drawing the text ten
  // times; other devices get the text itself.
  const bool raster = xCanvas.paintEngine() && xCanvas.paintEngine()->type() == QPaintEngine::Raster &&
                      xCanvas.transform().type() <= QTransform::TxTranslate;
  for (std::size_t i = 0; i < fLines.size(); ++i) {
    const TLabelLine& line = *fLines[i];
    const int w = metrics.horizontalAdvance(line.Text());
    const int lineLeft = x - w / 2;
    // The offset is added to the vertical position and moves the lines down, whatever its name
    // suggests.
    const int lineTop = y + int(i) * h + xOffSet;
    // The extra pixel on each side is room for the halo. The first line that does not fit ends the
    // label, so the lines after it are dropped too, even if a shorter one would fit.
    if (lineLeft - 1 < left || lineTop - 1 < top || lineLeft + w + 1 > right || lineTop + h + 1 > bottom)
      break;
    const int baseline = lineTop + metrics.ascent();
    // White text on the usual white halo would vanish, so it gets a black one whatever stroke
    // colour is set. The mask ignores the high byte of the colour in that comparison.
    const QColor halo = LayerColor((line.Color() & 0xFFFFFF) == clWhite ? clBlack : fStrokeColor);
    const QColor color = LayerColor(line.Color());
    const QString& text = line.Text();
    // Text with control characters such as tabs or line breaks is left to drawText, as is an empty
    // string, for which there would be no glyphs to shape.
    const bool plain = raster && !text.isEmpty() &&
                       std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
    if (!plain) {
      xCanvas.setPen(halo);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          xCanvas.drawText(lineLeft + dx, baseline + dy, text);
      xCanvas.setPen(color);
      xCanvas.drawText(lineLeft, baseline, text);
      continue;
    }
    QTextLayout layout(text, xCanvas.font(), xCanvas.device());
    QTextOption option = layout.textOption();
    option.setTextDirection(xCanvas.layoutDirection());
    layout.setTextOption(option);
    // A single line is created and given no width, so the text is not wrapped. The ascent is read
    // after endLayout, when the line has been laid out.
    layout.beginLayout();
    const QTextLine textLine = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // The runs' positions put the baseline at the line's ascent.
    const double ascent = textLine.ascent();
    const auto draw = [&](int dx, int dy) {
      for (const QGlyphRun& run : runs)
        xCanvas.drawGlyphRun(QPointF(lineLeft + dx, baseline + dy - ascent), run);
    };
    // The halo is the text drawn at the nine offsets from -1 to 1. The coloured text must follow
    // it, since the halo also covers the middle position.
    xCanvas.setPen(halo);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        draw(dx, dy);
    xCanvas.setPen(color);
    draw(0, 0);
  }
}

// --- the label steps ---

void THighResExport::DrawLabel(QPainter& canvas, TGeoLabel& label, int offset)
{
  // The tick comes first, so a label that DrawLabels rejects as outside the page still counts.
  Tick();
  label.DrawLabels(canvas, fPaperView, fPPD, fOriginLongitude, fOriginLatitude, offset);
}

// 13. Territory, district and region labels.
void THighResExport::DrawLevelLabels(QPainter& canvas)
{
  auto level = [&](const auto* layer, bool colorFlag, double magnification, const auto& members) {
    if (!layer || !layer->Visible() || layer->ShowLabelsAt() > fPPD)
      return;
    // One label serves the whole level: its lines are created once and refilled for each member,
    // which also lets DrawLabels keep its font and metrics from one member to the next.
    TGeoLabel label;
    label.SetFontName(layer->FontName());
    label.SetFontSize(LabelSize(fPPD, Scale(magnification), layer->ShowLabelsAt(), layer->MaxLabelAt(),
                                layer->MinSizeOfLabel(), layer->MaxSizeOfLabel()));
    const auto& elements = layer->Elements();
    for (const auto& element : elements)
      label.Lines().push_back(std::make_unique<TLabelLine>(QString(), element->Color()));
    // With the flag set the text takes the member's own colour on a black halo; otherwise each
    // line keeps the colour of its element on a white one.
    label.SetStrokeColor(colorFlag ? clBlack : clWhite);
    for (auto* member : members) {
      if (!member)
        continue;
      double longitude = 0, latitude = 0;
      if (!LabelAnchor(*member, longitude, latitude))
        continue;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        // Lines and elements are paired by index, so there must be exactly one line per element,
        // as the loop above creates them.
        label.Lines()[i]->SetText(elements[i]->FormattedLabel(member));
        if (colorFlag)
          label.Lines()[i]->SetColor(member->Color());
      }
      label.SetLongitude(longitude);
      label.SetLatitude(latitude);
      DrawLabel(canvas, label, 0);
    }
  };
  const TTerritoryLabelLayer* territories = fMapView->TerritoryLabelLayer();
  // The flag is read from the layer before level tests it for null, hence the guard here. Regions
  // come last and so lie over districts and territories where labels overlap.
  level(territories, territories && territories->TerritoryColor(), fMagnification->TerritoryLabels(), fTerritoryOrder);
  const TDistrictLabelLayer* districts = fMapView->DistrictLabelLayer();
  level(districts, districts && districts->DistrictColor(), fMagnification->DistrictLabels(), fDistrictOrder);
  const TRegionLabelLayer* regions = fMapView->RegionLabelLayer();
  level(regions, regions && regions->RegionColor(), fMagnification->RegionLabels(), fRegionOrder);
}

// 9. Account labels below their symbols, the last segment first.
void THighResExport::DrawAccountLabels(QPainter& canvas)
{
  const TSegmentLabelLayerList* labels = fMapView->SegmentLabelLayer();
  const TSegmentLayerList* symbols = fMapView->SegmentLayer();
  if (!labels || !symbols)
    return;
  const double s = Scale(fMagnification->AccountLabels());
  // Label and symbol layers are paired by index, and the smaller count keeps both lookups in
  // range. Running backwards puts the labels of the first segment on top.
  for (int i = std::min(labels->Count(), symbols->Count()) - 1; i >= 0; --i) {
    const TSegmentLabelLayer* layer = labels->Items(i);
    if (!layer->Visible() || !symbols->Items(i)->Visible() || layer->ShowLabelsAt() > fPPD || !layer->Segment())
      continue;
    // This half size uses the magnification of the account labels, while DrawAccounts passes the
    // one of the symbols.
    const int e = AccountHalfSize(*layer->Segment(), s);
    TGeoLabel label;
    label.SetFontName(layer->FontName());
    label.SetTop(true);
    label.SetFontSize(LabelSize(fPPD, s, layer->ShowLabelsAt(), layer->MaxLabelAt(), layer->MinSizeOfLabel(),
                                layer->MaxSizeOfLabel()));
    const auto& elements = layer->Elements();
    for (const auto& element : elements)
      label.Lines().push_back(std::make_unique<TLabelLine>(QString(), element->Color()));
    label.SetStrokeColor(clWhite);
    for (const TAccount* a = layer->Segment()->FirstAccount(); a; a = a->Next()) {
      // DrawLabel ticks for the accounts it gets, so a skipped account ticks here and each account
      // counts once.
      if (!fTerritorySet.count(a->Territory())) {
        Tick();
        continue;
      }
      for (std::size_t k = 0; k < elements.size(); ++k)
        label.Lines()[k]->SetText(elements[k]->FormattedLabel(*a));
      label.SetLongitude(a->Longitude());
      label.SetLatitude(a->Latitude());
      // As the label is set to hang from its anchor, its first line starts e / 2 below the
      // account: 3 pixels for an e of 7.
      DrawLabel(canvas, label, e / 2);
    }
  }
}
