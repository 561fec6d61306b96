/*
 * Builds the legend picture for the account symbols from the layers of a TSegmentLayerList. Redraw
 * picks the layers that get a row, measures text at the current font size, shrinks the font while
 * the rows are too tall, then sizes the picture and paints rows and centre block. Measuring and
 * painting share one set of distances derived from the font height, so a change to one formula
 * must be carried into the others.
 */
#include "map/layers/SegmentLegend.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "map/layers/MapLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/SegmentSymbols.h"
#include "model/Segment.h"
#include "support/Json.h"

namespace {

const QString kNoSegment = QStringLiteral("No Segment");

// A layer has a row when it is shown and its segment has accounts.
bool Counts(const TSegmentLayer* layer)
{
  return layer->Visible() && layer->Segment() && layer->Segment()->Count() > 0;
}

struct TRowLayout {
  int fH = 0, fTextWidth = 0, fHg = 0, fVg = 0, fR = 0;
};

} // namespace

TSegmentLegend::TSegmentLegend(TSegmentLayerList* segmentLayerList, TOnGetMapHeight onGetMapHeight,
                               std::vector<const TGeoCenter*> geoCentersList)
    : TCustomLegend(std::move(onGetMapHeight), std::move(geoCentersList)), fSegmentLayerList(segmentLayerList)
{
}

void TSegmentLegend::Redraw()
{
  auto centresOnly = [this] {
    SetLegendSize(0, 0);
    fDirty = false;
    RedrawCentersOnly();
  };
  // A single layer needs no explanation by colour, so only the centre markers are drawn, as they
  // are when no row qualifies.
  if (!fVisible || !fSegmentLayerList || fSegmentLayerList->Count() <= 1) {
    centresOnly();
    return;
  }
  std::vector<const TSegmentLayer*> rows;
  for (int i = 0; i < fSegmentLayerList->Count(); ++i)
    if (Counts(fSegmentLayerList->Items(i)))
      rows.push_back(fSegmentLayerList->Items(i));
  const int n = int(rows.size());
  if (n == 0) {
    centresOnly();
    return;
  }
  // Compared by pointer with the list's first layer, not the first row, so a hidden first layer
  // does not pass its "No Segment" text on to another.
  const TSegmentLayer* first = fSegmentLayerList->Items(0);
  auto rowText = [first](const TSegmentLayer* layer) {
    return layer == first ? kNoSegment : layer->Segment()->Name();
  };

  int s = fFontSize;
  TRowLayout layout;
  int centresHeight = 0;
  auto measure = [&] {
    TLegendMeasure scratch;
    QPainter& canvas = scratch.Canvas();
    canvas.setFont(LegendFont(s));
    const QFontMetrics metrics = canvas.fontMetrics();
    layout.fH = metrics.height();
    // Starting from this text reserves its width even when the first layer has no row.
    layout.fTextWidth = metrics.horizontalAdvance(kNoSegment);
    for (const TSegmentLayer* layer : rows)
      layout.fTextWidth = std::max(layout.fTextWidth, metrics.horizontalAdvance(layer->Segment()->Name()));
    layout.fTextWidth = std::max(layout.fTextWidth, fCentersLegend->GetTextWidth(canvas));
    layout.fHg = layout.fH / 2;
    layout.fVg = layout.fH / 4;
    layout.fR = layout.fH / 2;
    centresHeight = 0;
    if (fCentersLegend->IsVisible())
      centresHeight = 2 * layout.fVg + fCentersLegend->LevelCount() * (layout.fVg + layout.fH);
  };
  measure();
  const int mapHeight = MapHeight();
  // Only the rows count here, not the centre block. Three rows of height 16 with gaps of 4 need 48
  // + 16 = 64 pixels; a lower map takes one size off and measures again, down to fMinFontSize.
  // fFontSize itself is unchanged, so the next redraw starts from the full size.
  while (mapHeight < n * layout.fH + (n + 1) * layout.fVg && fAutoSize && fMinFontSize < s) {
    --s;
    measure();
  }
  const int height = n * layout.fH + (n + 1) * layout.fVg + centresHeight;
  // With a font height of 16 and text 80 wide this is 16 + 80 + 24 = 120: gap 8, symbol 16, gap 8,
  // text, gap 8.
  const int width = 2 * layout.fR + layout.fTextWidth + 3 * layout.fHg;
  SetLegendSize(width, height);
  fDirty = false;
  // The size and the cleared dirty flag already stand, so a null picture skips only the painting.
  if (fLegend.isNull())
    return;
  QPainter canvas(&fLegend);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setFont(LegendFont(s));
  DrawBackground(canvas);
  const int ascent = canvas.fontMetrics().ascent();
  const int H = layout.fH, vg = layout.fVg, hg = layout.fHg, r = layout.fR;
  for (int i = 0; i < n; ++i) {
    const TSegment* segment = rows[std::size_t(i)]->Segment();
    canvas.setBrush(segment->Transparent() ? QBrush(Qt::NoBrush) : QBrush(LayerColor(segment->FillColor())));
    // Qt draws width 0 as a one-pixel line; negative widths are raised to that.
    canvas.setPen(QPen(LayerColor(segment->PenColor()), std::max(segment->PenWidth(), 0)));
    // In the same example the first symbol is centred at (16, 12) and the second at (16, 32).
    DrawSegmentSymbol(canvas, segment->Shape(), hg + r, (i + 1) * vg + i * H + H / 2, r);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(Qt::black);
    // drawText places the baseline, so the ascent is added to the row's top.
    canvas.drawText(2 * r + 2 * hg, (i + 1) * vg + i * H + ascent, rowText(rows[std::size_t(i)]));
  }
  canvas.setPen(Qt::black);
  // One gap below the rows: 5 * 4 + 48 = 68 for the 64 pixels of three rows.
  fCentersLegend->DrawLegend(canvas, 0, (n + 2) * vg + n * H);
}

void TSegmentLegend::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  TCustomLegend::WriteProperties(writer);
  writer.EndObject();
}

void TSegmentLegend::ReadProperties(const TJsonValue& obj) { TCustomLegend::ReadProperties(obj); }
