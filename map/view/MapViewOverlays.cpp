/*
 * Feeds this view's zoom, fonts, layers and selection to free overlay routines, and decides by
 * application mode what a mouse gesture shows. DrawToolOverlay is the route for gestures: it draws
 * the tool's figure first and then at most one summary, chosen by the levels present in the
 * selection. That order matters, because a summary is sized and centred by the gesture's bounds,
 * and DrawQueryCircle rewrites those bounds to the circle's box. The three summary methods differ
 * in label layer and value callbacks; one template turns both into text, held in the shared
 * fLabelText.
 */
#include <QPainter>
#include <QPolygon>
#include <functional>
#include <optional>

#include "geometry/Projection.h"
#include "map/layers/DistrictLabelLayer.h"
#include "map/layers/RegionLabelLayer.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/TerritoryLabelLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/MapOverlays.h"
#include "map/view/MapSelection.h"
#include "map/view/MapView.h"
#include "map/view/MouseData.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"

// The selection highlights and tool overlays of the screen map, drawn
// through the overlay routines with this view's zoom, fonts and selection.

namespace {

// Tests the press point, which is (-1, -1) until the first AddClick or SetOriginalClick. The
// gesture overlays check this first, so a cleared gesture draws nothing.
bool GestureGiven(const TMouseData& mouseData)
{
  return mouseData.OriginalClick() != TMouseData::kUnset;
}

// A data column's sum in the column's format (prefix and suffix, zero not
// forced); empty for a column the definition does not hold.
QString FormatColumn(const TSalesForceAlignment* alignment, std::int32_t column, double value)
{
  // The column number comes from a label element's Index(), so it is checked against the current
  // definition before GetData is called with it.
  if (!alignment || column < 0 || column >= alignment->DataDefinition().NumericCount())
    return QString();
  return alignment->DataDefinition().GetData(column)->Format(value, true, true, false);
}

// The lines of a summary: which element types show the count of the level
// below (none for territories), an account count or a data column, and
// their values over the selection.
template <class TType> struct TSummaryLines {
  // The summary methods fill this struct by position. fAccounts and fData have the same type, so
  // swapping the two callbacks would still compile and would show accounts as data.
  std::optional<TType> fCountType;
  TType fAccountsType;
  TType fDataType;
  QString fCount;
  // Receives the element's Index(), which selects the account count to total; fData receives the
  // same number as a data column.
  std::function<double(std::int32_t)> fAccounts;
  std::function<double(std::int32_t)> fData;
};

// The summary of a label layer: one line per element of the counted types,
// centred in the gesture's box at the layer's label size.
template <class TLayer, class TType>
void DrawLevelSummary(QImage& bitmap, const TMouseData& mouseData, const TLayer* layer, const TMapZoom* zoom,
                      const TSalesForceAlignment* alignment, QStringList& lines, const TSummaryLines<TType>& kinds)
{
  // Returning here leaves the caller's lines as the previous summary set them; they are replaced
  // only once a summary is really to be drawn.
  if (!GestureGiven(mouseData) || !layer || !zoom || !layer->Visible() || layer->SelectLabelCount() == 0)
    return;
  // The list is the view's fLabelText and outlives the call, so without this each redraw would
  // append its lines to the earlier ones.
  lines.clear();
  for (const auto& element : layer->Elements()) {
    const TType type = element->LabelType();
    const std::int32_t index = element->Index();
    QString value;
    // An empty fCountType matches no element, so a territory summary falls through to the accounts
    // and data tests. Elements of other types are skipped and leave no blank line.
    if (kinds.fCountType && type == *kinds.fCountType)
      value = kinds.fCount;
    else if (type == kinds.fAccountsType)
      value = FormatCount(kinds.fAccounts(index));
    else if (type == kinds.fDataType)
      value = FormatColumn(alignment, index, kinds.fData(index));
    else
      continue;
    lines << element->Caption() + QLatin1Char(' ') + value;
  }
  const TSummaryLabel label{layer->FontName(), double(layer->ShowLabelsAt()), double(layer->MaxLabelAt()),
                            layer->MinSizeOfLabel(), layer->MaxSizeOfLabel()};
  // Box and centre come from the gesture's bounds: a minimum of (100, 50) and a maximum of (300,
  // 250) give width 200, height 200 and centre (200, 150).
  DrawSelectionSummary(bitmap, lines, label, zoom->PixelsPerDegree(), mouseData.Width(), mouseData.Height(),
                       mouseData.Center().Point());
}

} // namespace

std::vector<TSelectedAccountSymbol> TMapView::SelectedAccountSymbols() const
{
  // Without an alignment there is no account segment definition to pair with the segment layer, so
  // the list is empty.
  if (!fAlignment)
    return {};
  return ::SelectedAccountSymbols(*fSegmentLayer, fAlignment->Account().Segment());
}

void TMapView::DrawSelectedShape(QImage& bitmap, TColor color)
{
  // The leading :: is needed: the member has the same name as the free routine and would otherwise
  // hide it.
  if (fSelected && fMapZoom)
    ::DrawSelectedShape(bitmap, fSelected->SelectedShape(), *fMapZoom, color, PolygonPoints(0));
}

void TMapView::DrawSelectedPointZips(QImage& bitmap, TColor color)
{
  if (fSelected && fMapZoom)
    ::DrawSelectedPointZips(bitmap, fSelected->SelectedZips(), *fMapZoom, color, fZipcodeLayer->ShowPointZipsAt(),
                            fZipcodeLayer->PointZipSize());
}

void TMapView::DrawSelectedAccounts(QImage& bitmap, TColor color, bool outline)
{
  // The symbol of each segment comes from its account layer.
  if (fSelected && fMapZoom)
    ::DrawSelectedAccounts(bitmap, fSelected->SelectedAccounts(), *fMapZoom, color, outline,
                           SelectedAccountSymbols());
}

// Draws the highlights in two passes chosen by step: 0 for shapes and point zips, 1 for accounts.
// Other values draw nothing. The caller can thus paint something between the passes, or leave one
// out.
void TMapView::DrawHighlights(QPainter& painter, int step)
{
  if (!fSelected || !fMapZoom)
    return;
  switch (step) {
  case 0:
    if (fSelected->SelectedShape().Count() > 0)
      ::DrawSelectedShape(painter, fSelected->SelectedShape(), *fMapZoom, fSelected->Color(), PolygonPoints(0));
    // Point zips are highlighted only while the view shows them, unlike in DrawSelectedPointZips,
    // which leaves that test to its caller.
    if (fSelected->SelectedZips().Count() > 0 && GetShowPointZips())
      ::DrawSelectedPointZips(painter, fSelected->SelectedZips(), *fMapZoom, fSelected->Color(),
                              fZipcodeLayer->ShowPointZipsAt(), fZipcodeLayer->PointZipSize());
    break;
  case 1:
    // Accounts are outlined in the fixed kSelectionRed, whereas the shapes and zips of step 0 take
    // the selection's own colour.
    if (!fSelected->SelectedAccounts().empty())
      ::DrawSelectedAccounts(painter, fSelected->SelectedAccounts(), *fMapZoom, kSelectionRed, true,
                             SelectedAccountSymbols());
    break;
  }
}

void TMapView::DrawDistance(QImage& bitmap, TMouseData& mouseData)
{
  // The alignment is required here because it supplies the unit. The zoom rectangle and the circle
  // do without it and then pass false for miles.
  if (!GestureGiven(mouseData) || !fMapZoom || !fAlignment)
    return;
  const QPoint o = mouseData.OriginalClick();
  // Before the pointer has moved the current point is unset, so the press point stands in and the
  // line has zero length instead of running to (-1, -1).
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  QString id, nameO, nameC, territory;
  // Only the two names are used; id and territory are scratch variables that the second call may
  // overwrite.
  ItemAtPoint(o.x(), o.y(), id, nameO, territory, true);
  ItemAtPoint(c.x(), c.y(), id, nameC, territory, true);
  ::DrawDistance(bitmap, o, c, nameO, nameC, *fMapZoom, fAlignment->Zipcode().Miles(), OverlayFont(fFontName, fFontSize));
}

void TMapView::DrawZoomRectangle(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || !fMapZoom)
    return;
  const QPoint o = mouseData.OriginalClick();
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  ::DrawZoomRectangle(bitmap, o, c, *fMapZoom, fAlignment && fAlignment->Zipcode().Miles(),
                      OverlayFont(fFontName, fFontSize));
}

void TMapView::DrawQueryPolygon(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || mouseData.ClickCount() == 0)
    return;
  QPolygon points;
  points.reserve(mouseData.ClickCount());
  // Takes the points in the order they were added, since that order defines the outline.
  for (int i = 0; i < mouseData.ClickCount(); ++i)
    points << mouseData.Click(i).Point();
  ::DrawQueryPolygon(bitmap, points);
}

void TMapView::DrawQueryCircle(QImage& bitmap, TMouseData& mouseData)
{
  if (!GestureGiven(mouseData) || mouseData.ClickCount() == 0 || !fMapZoom)
    return;
  const QPoint o = mouseData.OriginalClick();
  const QPoint c = mouseData.CurrentClick() == TMouseData::kUnset ? o : mouseData.CurrentClick();
  // The circle is drawn from the press and current points, not from the list of clicks, so the
  // bounds gathered by AddClick need not enclose it. The returned box replaces them.
  const TPixelBox box = ::DrawQueryCircle(bitmap, o, c, *fMapZoom, fAlignment && fAlignment->Zipcode().Miles(),
                                          OverlayFont(fFontName, fFontSize));
  // The summary is centred in the circle.
  mouseData.Minimum() = TMousePoint(box.fMinimum.x(), box.fMinimum.y());
  mouseData.Maximum() = TMousePoint(box.fMaximum.x(), box.fMaximum.y());
}

// The summaries read the fonts and lines of the level's label layer.
void TMapView::DrawTerritorySummary(QImage& bitmap, TMouseData& mouseData)
{
  // Territories have no count line, hence nullopt and an empty text. No selection check is needed,
  // because both callbacks return 0 without one. They capture this, which is fine as they are used
  // only during the call below.
  const TSummaryLines<TTerritoryLabelElementType> kinds{
      std::nullopt, etAccounts, etData, QString(), [this](std::int32_t i) { return SelectedAccountCount(i); },
      [this](std::int32_t i) { return SelectedZipData(i); }};
  DrawLevelSummary(bitmap, mouseData, fTerritoryLabelLayer.get(), fMapZoom, fAlignment, fLabelText, kinds);
}

void TMapView::DrawDistrictSummary(QImage& bitmap, TMouseData& mouseData)
{
  // Needed because the count line below reads fSelected directly, before any callback with its own
  // check can run.
  if (!fSelected)
    return;
  const TSummaryLines<TDistrictLabelElementType> kinds{
      detTerritoryCount, detAccounts, detData, FormatIntegerOrDash(fSelected->SelectedTerritories().Count()),
      [this](std::int32_t i) { return SelectedTerritoryAccounts(i); },
      [this](std::int32_t i) { return SelectedTerritoryData(i); }};
  DrawLevelSummary(bitmap, mouseData, fDistrictLabelLayer.get(), fMapZoom, fAlignment, fLabelText, kinds);
}

void TMapView::DrawRegionSummary(QImage& bitmap, TMouseData& mouseData)
{
  if (!fSelected)
    return;
  // A region summary counts the selected districts, one level down, just as the district summary
  // counts territories.
  const TSummaryLines<TRegionLabelElementType> kinds{
      retDistrictCount, retAccounts, retData, FormatIntegerOrDash(fSelected->SelectedDistricts().Count()),
      [this](std::int32_t i) { return SelectedDistrictAccounts(i); },
      [this](std::int32_t i) { return SelectedDistrictData(i); }};
  DrawLevelSummary(bitmap, mouseData, fRegionLabelLayer.get(), fMapZoom, fAlignment, fLabelText, kinds);
}

void TMapView::DrawCaption(const QString& text, QImage& bitmap, const QPoint& point, bool above)
{
  ::DrawCaption(text, bitmap, point, above, OverlayFont(fFontName, fFontSize));
}

// Tests the modes in a fixed order, so distance wins over zoom and both win over the query tools.
// The caller's gesture can be changed despite the const parameter, so it must not be an object
// defined as const.
void TMapView::DrawToolOverlay(QImage& bitmap, const TMouseData* mouseData, TAppMode appMode)
{
  if (!mouseData)
    return;
  // The circle overlay sets the gesture's bounds to its box.
  TMouseData& gesture = const_cast<TMouseData&>(*mouseData);
  if (appMode.Contains(amDistance)) {
    DrawDistance(bitmap, gesture);
    return;
  }
  if (appMode.Contains(amZoomIn)) {
    DrawZoomRectangle(bitmap, gesture);
    return;
  }
  // A double click draws neither figure nor summary, even if a query mode is set along with it.
  if (appMode.Contains(amDoubleClick))
    return;
  if (appMode.Contains(amQueryLasso) || appMode.Contains(amQueryPolygonTerritory))
    DrawQueryPolygon(bitmap, gesture);
  else if (appMode.Contains(amQueryCircle) || appMode.Contains(amQueryCircleTerritory))
    DrawQueryCircle(bitmap, gesture);
  if (!fSelected)
    return;
  // One selected zip or account is enough; the territory summary is the fallback when no higher
  // level is selected.
  const bool items = fSelected->SelectedZips().Count() + std::int32_t(fSelected->SelectedAccounts().size()) > 0;
  // These modes summarise one level above the highest one selected: with no districts and four
  // territories selected, the district summary appears and its count line is built from the 4.
  if (appMode.Contains(amQueryLasso) || appMode.Contains(amQueryCircle)) {
    if (fSelected->SelectedDistricts().Count() > 0)
      DrawRegionSummary(bitmap, gesture);
    else if (fSelected->SelectedTerritories().Count() > 0)
      DrawDistrictSummary(bitmap, gesture);
    else if (items)
      DrawTerritorySummary(bitmap, gesture);
  } else if (appMode.Contains(amQueryPolygonTerritory) || appMode.Contains(amQueryCircleTerritory)) {
    // The territory modes summarise the highest selected level itself: with no regions or
    // districts and four territories selected, the territory summary appears, not the district
    // one. Regions are tested first for that reason.
    if (fSelected->SelectedRegions().Count() > 0)
      DrawRegionSummary(bitmap, gesture);
    else if (fSelected->SelectedDistricts().Count() > 0)
      DrawDistrictSummary(bitmap, gesture);
    else if (fSelected->SelectedTerritories().Count() > 0 || items)
      DrawTerritorySummary(bitmap, gesture);
  }
}

// This and the five methods below bind the free totals to the view's selection and give 0 when
// there is none, so the summary callbacks can call them unconditionally.
double TMapView::SelectedAccountCount(std::int32_t index) const
{
  return fSelected ? ::SelectedAccountCount(*fSelected, index) : 0;
}
double TMapView::SelectedZipData(std::int32_t column) const
{
  return fSelected ? ::SelectedZipData(*fSelected, column) : 0;
}
double TMapView::SelectedTerritoryAccounts(std::int32_t index) const
{
  return fSelected ? ::SelectedTerritoryAccounts(*fSelected, index) : 0;
}
double TMapView::SelectedTerritoryData(std::int32_t column) const
{
  return fSelected ? ::SelectedTerritoryData(*fSelected, column) : 0;
}
double TMapView::SelectedDistrictAccounts(std::int32_t index) const
{
  return fSelected ? ::SelectedDistrictAccounts(*fSelected, index) : 0;
}
double TMapView::SelectedDistrictData(std::int32_t column) const
{
  return fSelected ? ::SelectedDistrictData(*fSelected, column) : 0;
}
