// The drawing steps of a page: world, country, zip codes, areas, static
// layers, boundaries, roads and the title.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "docexport/render/HighResExport.h"
#include "docexport/render/RenderInternal.h"
#include "geometry/GeoShape.h"
#include "map/layers/BoundaryLayer.h"
#include "map/layers/MapLayer.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/WorldLayer.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/MapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/view/ThematicMapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

using render_internal::RoundInt;

// shrink: page pixels taken off the width (see fStrokeShift).
QPen PagePen(TColor color, int width, double shrink = 0)
{
  // Covers callers that want a fill without an outline: DrawCountry passes width 0, and its shape
  // is then painted without a border.
  if (width <= 0)
    return QPen(Qt::NoPen);
  // The callers in this file pass fStrokeShift / 10 as the shrink, so a bitmap page (shift 0) gets
  // the full width, while a PDF page (shift 0.5) gets 0.05 less: a width of 1 becomes 0.95.
  QPen pen(LayerColor(color), width - shrink, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setCosmetic(false);
  return pen;
}

// U x V on differences of positions, as the crossing test of the clipper.
double Cross(double ux, double uy, double vx, double vy) { return uy * vx - vy * ux; }

} // namespace

// --- preparation ---

void THighResExport::Prepare()
{
  // Changes the model: it rebuilds territory shapes marked dirty, then the district and region
  // shapes, and asks each of the three levels for its centre latitude. It therefore has to run
  // before DrawView, which starts with CheckPrepared and treats the model as ready.
  TSalesForceAlignment& alignment = *fMapView->Alignment();
  for (TTerritory* t : alignment.Territory().List()) {
    if (t->Dirty())
      t->CreateShape();
    t->CenterLatitude();
  }
  alignment.District().CreateShapes();
  alignment.Region().CreateShapes();
  for (TDistrict* d : alignment.District().List())
    d->CenterLatitude();
  for (TRegion* r : alignment.Region().List())
    r->CenterLatitude();
}

// The read-only counterpart of Prepare. It looks only at the dirty flags of districts and regions,
// not of territories, and with NDEBUG defined the body is empty, so a release build draws without
// this test.
void THighResExport::CheckPrepared() const
{
#ifndef NDEBUG
  const TSalesForceAlignment& alignment = *fMapView->Alignment();
  for (const TDistrict* d : alignment.District().List())
    if (d->DirtyShape())
      throw std::logic_error("A page was drawn before Prepare: district " + d->ID().toStdString());
  for (const TRegion* r : alignment.Region().List())
    if (r->DirtyShape())
      throw std::logic_error("A page was drawn before Prepare: region " + r->ID().toStdString());
#endif
}

// --- draw sets ---

const TSimpleTerritoryList& THighResExport::DefaultTerritories()
{
  // The list is a member that is refilled on each call, so the returned reference shows the
  // visibility at the time of the last call and its contents change with the next one.
  fDefaultTerritories.clear();
  for (TTerritory* t : fMapView->Alignment()->Territory().List())
    if (t->Visible())
      fDefaultTerritories.push_back(t);
  return fDefaultTerritories;
}

// Takes only districts whose visibility is mltAll. DrawBoundaries accepts everything but mltNone,
// so a district with a value between the two gets its boundary line but no filled area from this
// list.
const TDistrictPtrList& THighResExport::DefaultDistricts()
{
  fDefaultDistricts.clear();
  for (TDistrict* d : fMapView->Alignment()->District().List())
    if (d->Visible() == mltAll)
      fDefaultDistricts.push_back(d);
  return fDefaultDistricts;
}

// Same rule and same reuse of a member list as for the districts: mltAll only, refilled on every
// call.
const TRegionPtrList& THighResExport::DefaultRegions()
{
  fDefaultRegions.clear();
  for (TRegion* r : fMapView->Alignment()->Region().List())
    if (r->Visible() == mltAll)
      fDefaultRegions.push_back(r);
  return fDefaultRegions;
}

// An entity met twice is taken once; the order vectors keep the order of
// adding.
void THighResExport::BuildDrawSets(const TSimpleTerritoryList* xTerritoryList, const TDistrictPtrList* xDistrictList,
                                   const TRegionPtrList* xRegionList)
{
  // Each set has an order vector beside it. The set answers whether an entity takes part in the
  // page, the vector gives a stable drawing order, and both must be cleared and filled together.
  fTerritorySet.clear();
  fDistrictSet.clear();
  fRegionSet.clear();
  fTerritoryOrder.clear();
  fDistrictOrder.clear();
  fRegionOrder.clear();
  // insert().second is true only when the pointer was not in the set yet, which is what keeps
  // duplicates out of the order vector.
  auto addTerritory = [this](TTerritory* t) {
    if (fTerritorySet.insert(t).second)
      fTerritoryOrder.push_back(t);
  };
  // The territories are walked even when the district was already known. That repeats work but
  // adds nothing twice, because addTerritory filters them again.
  auto addDistrict = [this, &addTerritory](TDistrict* d) {
    if (fDistrictSet.insert(d).second)
      fDistrictOrder.push_back(d);
    for (TTerritory* t : d->Territory())
      addTerritory(t);
  };
  auto addRegion = [this](TRegion* r) {
    if (fRegionSet.insert(r).second)
      fRegionOrder.push_back(r);
  };
  // The first list that is not null decides and the others are ignored. A territory list fills
  // only the territory set, a district list also adds its territories, and a region list adds
  // districts and territories as well.
  if (xTerritoryList) {
    for (TTerritory* t : *xTerritoryList)
      addTerritory(t);
  } else if (xDistrictList) {
    for (TDistrict* d : *xDistrictList)
      addDistrict(d);
  } else if (xRegionList) {
    for (TRegion* r : *xRegionList) {
      addRegion(r);
      for (TDistrict* d : r->Districts())
        addDistrict(d);
    }
  } else {
    // Without a list the whole alignment takes part, visible or not. Districts are inserted
    // directly instead of through addDistrict, so the territories come in the order of the
    // alignment's own list and not grouped by district.
    const TSalesForceAlignment& alignment = *fMapView->Alignment();
    for (TRegion* r : alignment.Region().List())
      addRegion(r);
    for (TDistrict* d : alignment.District().List())
      if (fDistrictSet.insert(d).second)
        fDistrictOrder.push_back(d);
    for (TTerritory* t : alignment.Territory().List())
      addTerritory(t);
    // Null becomes a member of the set, so a lookup with a null territory succeeds when the whole
    // alignment is drawn and fails when a list was given. The order vector then ends with a null
    // pointer, which a loop over it has to expect.
    addTerritory(nullptr);
  }
}

// --- the page ---

void THighResExport::CheckStop() const
{
  // The flag is optional, and a null pointer means the drawing cannot be stopped from outside.
  // Relaxed order is enough because only the flag itself is read. The exception unwinds through
  // DrawView, which puts the canvas state back on the way.
  if (fStop && fStop->load(std::memory_order_relaxed))
    throw ERenderStopped();
}

// The order of the steps is the stacking order of the page: a later step paints over an earlier
// one, so areas cover the unassigned zip codes, and lines and labels stay on top of the areas. At
// most one of the three lists is expected to matter; null lists mean the whole map.
void THighResExport::DrawView(QPainter& xCanvas, const TSimpleTerritoryList* xTerritoryList,
                              const TDistrictPtrList* xDistrictList, const TRegionPtrList* xRegionList)
{
  CheckPrepared();
  fTicks = 0;
  xCanvas.save();
  // Restoring in a destructor keeps save and restore paired when a step throws, for instance
  // ERenderStopped.
  struct TRestore {
    QPainter& fCanvas;
    ~TRestore() { fCanvas.restore(); }
  } restore{xCanvas};
  // The stop flag is tested before each step, also before one that is switched off.
  auto step = [this](bool on, auto&& draw) {
    CheckStop();
    if (on)
      draw();
  };
  step(fShowWorld, [&] { DrawWorld(xCanvas); });
  step(true, [&] { DrawCountry(xCanvas); });
  step(true, [&] { DrawUnassignedZips(xCanvas); });
  step(true, [&] { DrawAreas(xCanvas, xTerritoryList, xDistrictList, xRegionList); });
  step(fShowStaticLayers, [&] { DrawStaticLayers(xCanvas); });
  step(fShowBoundaries, [&] { DrawBoundaries(xCanvas); });
  step(fShowRoads, [&] { DrawRoads(xCanvas); });
  // The steps above read the lists or the alignment directly and do not use the draw sets, so the
  // sets are built only here, ahead of the account, city, people, centre and label steps.
  BuildDrawSets(xTerritoryList, xDistrictList, xRegionList);
  step(fShowAccounts, [&] { DrawAccounts(xCanvas); });
  step(fShowAccounts && fShowAccountLabels, [&] { DrawAccountLabels(xCanvas); });
  step(fShowCities, [&] { DrawCities(xCanvas); });
  step(fShowPeople, [&] { DrawPeople(xCanvas); });
  step(fShowCenters, [&] { DrawCenters(xCanvas); });
  step(fShowLabels, [&] { DrawLevelLabels(xCanvas); });
  // The legends belong to the territory, district and region views and to classes derived from
  // them; for another view class both are left out even with fShowLegend on.
  const bool levelMap = dynamic_cast<TTerritoryMapView*>(fMapView) || dynamic_cast<TDistrictMapView*>(fMapView) ||
                        dynamic_cast<TRegionMapView*>(fMapView);
  // DrawSegmentLegend is an argument of the other call, so it is drawn first and its result is
  // handed to DrawCentersLegend.
  step(fShowLegend && levelMap, [&] { DrawCentersLegend(xCanvas, DrawSegmentLegend(xCanvas)); });
  step(true, [&] { DrawTitle(xCanvas); });
}

// Turns a shape into page pixels and paints it in one go: shapes off the view are skipped, those
// crossing its edge are clipped, and the rings that remain are collected in fPoints with their
// lengths in fRingCounts.
void THighResExport::DrawShape(QPainter& xCanvas, const TGeoShape& shape, TColor fill, bool noFill, TColor outline,
                               int width)
{
  // Comes before the box test, so shapes that lie off the page are counted too.
  Tick();
  if (shape.Count() == 0 || !fView.Intersect(shape.Box()))
    return;
  std::unique_ptr<TGeoShape> clipped;
  const TGeoShape* drawn = &shape;
  // Only a shape that sticks out of the view is clipped, which makes a new shape owned by clipped
  // until the function ends. Others are drawn from the source without a copy.
  if (!fView.Contains(shape.Box())) {
    clipped = fClip.Clip(shape, fView);
    drawn = clipped.get();
  }
  std::size_t n = 0;
  std::size_t rings = 0;
  for (int i = 0; i < drawn->Count(); ++i) {
    const TGeoPart& part = drawn->Part(i);
    if (!fView.Intersect(part.Box()))
      continue;
    const auto vertices = part.Vertices();
    // fPoints is scratch space shared with RoadPolyline, which clears it, so its size says nothing
    // about valid points; n does. Growing to at least double keeps the number of reallocations low
    // for shapes with many parts.
    if (fPoints.size() < n + vertices.size())
      fPoints.resize(std::max(n + vertices.size(), 2 * fPoints.size()));
    const std::size_t start = n;
    for (const TGeoVertex& v : vertices) {
      const QPoint p = GeoToPaper(v.fLongitude, v.fLatitude);
      // Neighbouring vertices that round to the same pixel are stored once. The test n > start
      // keeps the first point of a ring from being compared with the last point of the ring before
      // it.
      if (n > start && p == fPoints[n - 1])
        continue;
      fPoints[n++] = p;
    }
    // The closing point counts, so a triangle has 4 points and is the smallest ring kept. A ring
    // that shrank to 3 or fewer is dropped by setting n back, and the next ring overwrites its
    // points.
    if (n - start > 3) {
      if (fRingCounts.size() <= rings)
        fRingCounts.resize(std::max<std::size_t>(100, 2 * fRingCounts.size()));
      fRingCounts[rings++] = int(n - start);
    } else {
      n = start;
    }
  }
  if (rings == 0)
    return;
  const QBrush brush = noFill ? QBrush(Qt::NoBrush) : QBrush(LayerColor(fill));
  const QPen pen = PagePen(outline, width, fStrokeShift / 10);
  // With a shift, fill and outline have to be drawn separately, because only the outline moves;
  // the fill stays on the pixel grid so that neighbouring areas still meet.
  const bool shift = fStrokeShift != 0 && width > 0;
  auto draw = [&] {
    // One ring needs no path. Several rings must go into a single path, since the even-odd rule
    // can cut a hole only out of rings that are filled together.
    if (rings == 1) {
      xCanvas.drawPolygon(fPoints.data(), int(n), Qt::OddEvenFill);
      return;
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.reserve(int(n + rings));
    const QPoint* p = fPoints.data();
    for (std::size_t r = 0; r < rings; ++r) {
      const int count = fRingCounts[r];
      path.moveTo(p[0]);
      for (int k = 1; k < count; ++k)
        path.lineTo(p[k]);
      path.closeSubpath();
      p += count;
    }
    xCanvas.drawPath(path);
  };
  xCanvas.setBrush(brush);
  // Without a shift this one pass paints both fill and outline. With a shift it paints the fill
  // alone, and it is skipped altogether when there is no fill either.
  xCanvas.setPen(shift ? QPen(Qt::NoPen) : pen);
  if (!noFill || !shift)
    draw();
  if (shift) {
    xCanvas.setBrush(Qt::NoBrush);
    xCanvas.setPen(pen);
    // The translation is undone by hand after the draw, so the next shape starts from the
    // unshifted canvas.
    xCanvas.translate(fStrokeShift, fStrokeShift);
    draw();
    xCanvas.translate(-fStrokeShift, -fStrokeShift);
  }
}

// Draws the text whole or not at all: its top left and bottom right corners must both lie in the
// paper view, so a name near the edge is dropped instead of cut. The caller sets font and pen
// beforehand.
void THighResExport::DrawCenteredText(QPainter& canvas, const QString& text, QPoint at)
{
  // Measured for the canvas device, so the size matches what drawText produces at the page
  // resolution. drawText wants the baseline, hence the ascent added to the top.
  const QFontMetrics metrics(canvas.font(), canvas.device());
  const int w = metrics.horizontalAdvance(text), h = metrics.height();
  const int left = at.x() - w / 2, top = at.y() - h / 2;
  if (InPaperView(left, top) && InPaperView(at.x() + w / 2, at.y() + h / 2))
    canvas.drawText(left, top + metrics.ascent(), text);
}

// 1. The sea, the other countries and their names.
void THighResExport::DrawWorld(QPainter& canvas)
{
  TWorldLayer* world = fMapView->WorldLayer();
  if (!world)
    return;
  canvas.fillRect(fPaperView, LayerColor(world->SeaColor()));
  std::vector<const TCountryShape*> shown;
  for (int i = 0; i < world->Count(); ++i) {
    const TCountryShape& country = world->GetCountry(i);
    // The alignment's own country is left to DrawCountry, which uses another colour. Countries
    // outside the view are not remembered either, so they get no name.
    if (&country == world->AlignmentCountry() || !fView.Intersect(country.Shape().Box()))
      continue;
    shown.push_back(&country);
    DrawShape(canvas, country.Shape(), world->WorldColor(), false, world->BoundaryColor(), 1);
  }
  if (!world->ShowLabels())
    return;
  // Names come after all shapes, otherwise a country drawn later could cover the name of an
  // earlier one.
  const double s = Scale(fMagnification->Countries());
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LayerColor(world->FontColor()));
  QFont font(world->FontName());
  for (const TCountryShape* country : shown) {
    const double a = country->AppearAt();
    if (!(fPPD > a * s) || a <= 0)
      continue;
    // The size grows with the scale up to a maximum. With a minimum of 10, a maximum of 30, a = 20
    // and s = 1, a scale of 40 gives 10 * 40 / 20 = 20, and from 60 on it stays 30. At a scale of
    // exactly 20 the name is still hidden.
    font.setPointSizeF(PointSize(RoundInt(s * std::min<double>(world->MaxFontSize(), world->MinFontSize() * fPPD / a))));
    canvas.setFont(font);
    const TGeoPoint& at = country->LabelPoint();
    DrawCenteredText(canvas, country->Name(), GeoToPaper(at.Longitude(), at.Latitude()));
  }
}

// 2. The alignment's country.
void THighResExport::DrawCountry(QPainter& canvas)
{
  if (TCountryLayer* country = fMapView->CountryLayer())
    DrawShape(canvas, country->CountryShape().Shape(), country->UnassignedColor(), false, 0, 0);
}

// 3. Every zip code in the unassigned colour.
void THighResExport::DrawUnassignedZips(QPainter& canvas)
{
  TZipcodeLayer* layer = fMapView->ZipcodeLayer();
  // Below the ShowZipsAt scale the country's plain fill from the step before stays visible
  // instead.
  if (!layer || fPPD < layer->ShowZipsAt() || !fShowZipBoundaries)
    return;
  const TColor color = fMapView->UnassignedColor();
  const TColor outline = DarkenColor(color, 0.8);
  std::vector<const TZipcode*> zips;
  for (const auto& zip : layer->ZipcodeList()->ZipcodeList()) {
    if (zip->IsPoint() || !zip->Shape())
      continue;
    DrawShape(canvas, *zip->Shape(), color, false, outline, 1);
    zips.push_back(zip.get());
  }
  if (fDrawUnassignedZipLabels) {
    // Set after the shapes, since DrawShape changes the pen. DrawZipLabels keeps this pen because
    // territoryColors is false.
    canvas.setPen(LayerColor(DarkenColor(color, 0.5)));
    DrawZipLabels(canvas, zips, false, 1.5);
  }
}

// Zip-code labels that fit the box of the zip code's first part; in
// territory colours or in the pen already set.
void THighResExport::DrawZipLabels(QPainter& canvas, const std::vector<const TZipcode*>& zips, bool territoryColors,
                                   double widthFactor)
{
  // Used without a null test: both callers reach this point only when the layer exists.
  TZipcodeLayer* layer = fMapView->ZipcodeLayer();
  const double s = Scale(fMagnification->ZipcodeLabels());
  // A larger label size asks for a larger scale: with ShowLabelAt 100 and s = 1.5, labels start at
  // a scale of 150.
  if (zips.empty() || layer->ShowLabelAt() * s > fPPD)
    return;
  QFont font(layer->LabelFont());
  font.setPointSizeF(PointSize(RoundInt(layer->LabelSize() * s)));
  canvas.setFont(font);
  canvas.setBrush(Qt::NoBrush);
  const QFontMetrics metrics(font, canvas.device());
  // Dividing pixels by fPPD gives units of the geographic box, so the size can be compared with
  // the zip code's box directly. With a text height of 20 pixels and a scale of 100 the box must
  // be at least 0.24 high.
  const double fitHeight = metrics.height() * 1.2 / fPPD;
  const auto& first = layer->ZipcodeList()->ZipcodeList();
  // When IDs are shown, the first ID of the layer is measured once and its width stands for every
  // ID. Names differ in length and are measured one by one, with the caller's widthFactor as the
  // margin.
  const double fitWidth = first.empty() ? 0 : metrics.horizontalAdvance(first.front()->ID()) * 1.2 / fPPD;
  for (const TZipcode* zip : zips) {
    if (zip->IsPoint() || !zip->Shape() || zip->Shape()->Count() == 0)
      continue;
    const TGeoBox& box = zip->Shape()->Part(0).Box();
    const bool byID = layer->LabelType() == zlID;
    const QString& text = byID ? zip->ID() : zip->Name();
    const double width = byID ? fitWidth : metrics.horizontalAdvance(text) * widthFactor / fPPD;
    if (width > box.Width() || fitHeight > box.Height())
      continue;
    if (territoryColors)
      canvas.setPen(LayerColor(fMapView->GetZipcodeTextColor(const_cast<TZipcode*>(zip))));
    DrawCenteredText(canvas, text, GeoToPaper(zip->Location().Longitude(), zip->Location().Latitude()));
  }
}

// 4. Areas by the class of the map view.
void THighResExport::DrawAreas(QPainter& canvas, const TSimpleTerritoryList* territories,
                               const TDistrictPtrList* districts, const TRegionPtrList* regions)
{
  // A null list falls back to the fully visible entities of that level. A view of a class not
  // named here gets no areas, and the unassigned colour stays visible.
  TMapView* view = fMapView;
  if (dynamic_cast<TRegionMapView*>(view)) {
    for (TRegion* r : regions ? *regions : DefaultRegions()) {
      if (r->DistrictCount() == 0 || !r->Shape())
        continue;
      // A region is filled with the colour of its first district; the DistrictCount test above
      // makes front() valid.
      const TColor fill = view->GetDistrictColor(r->Districts().front());
      DrawShape(canvas, *r->Shape(), fill, false, DarkenColor(fill, 0.8), 1);
    }
  } else if (dynamic_cast<TDistrictMapView*>(view)) {
    for (TDistrict* d : districts ? *districts : DefaultDistricts()) {
      if (!d->Shape())
        continue;
      const TColor fill = view->GetDistrictColor(d);
      DrawShape(canvas, *d->Shape(), fill, false, DarkenColor(fill, 0.8), 1);
    }
  } else if (dynamic_cast<TTerritoryMapView*>(view) || dynamic_cast<TThematicMapView*>(view) ||
             dynamic_cast<TBivariateThematicMap*>(view) || dynamic_cast<TTerritoryMapOverUnder*>(view)) {
    DrawTerritoryAreas(canvas, territories ? *territories : DefaultTerritories());
  }
}

void THighResExport::DrawTerritoryAreas(QPainter& canvas, const TSimpleTerritoryList& territories)
{
  TZipcodeLayer* layer = fMapView->ZipcodeLayer();
  // At this scale and with these settings a territory is painted zip code by zip code, each in its
  // own colour; otherwise as one shape in the territory colour.
  const bool zipMode = layer && fPPD >= layer->ShowZipsAt() &&
                       (layer->DrawMode() == zdmBoth || layer->DrawMode() == zdmZips) && fShowZipBoundaries;
  std::vector<const TZipcode*> zips;
  for (TTerritory* t : territories) {
    if (zipMode) {
      for (TZipcode* z : t->Zipcodes()) {
        if (z->IsPoint() || !z->Shape())
          continue;
        const TColor fill = fMapView->GetZipcodeColor(z);
        DrawShape(canvas, *z->Shape(), fill, false, DarkenColor(fill, 0.8), 1);
        // Collected first and labelled after the loop, so that the fill of a later zip code cannot
        // cover a label.
        zips.push_back(z);
      }
    } else if (t->Shape()) {
      const TColor fill = fMapView->GetTerritoryColor(t);
      DrawShape(canvas, *t->Shape(), fill, false, DarkenColor(fill, 0.8), 1);
    }
  }
  if (zipMode)
    DrawZipLabels(canvas, zips, true, 1.2);
}

// The width of a boundary line at the page scale: 1 pixel where the layer
// starts to show, growing to its full width.
static int RampWidth(double ppd, double appearAt, double fullAt, int lineWidth)
{
  // Avoids a division by zero or by a negative range; such a layer has its full width at once.
  if (fullAt <= appearAt)
    return lineWidth;
  // With lineWidth 5, appearAt 100 and fullAt 200 the value before rounding is 1 at scale 100,
  // 2.75 at 150 and 4.5 at 200; beyond that it is capped at 5.
  return RoundInt(std::min<double>(lineWidth, (ppd - appearAt) / (fullAt - appearAt) * (lineWidth - 1.5) + 1));
}

// 5. Static layers, up to the first that does not show at this scale.
void THighResExport::DrawStaticLayers(QPainter& canvas)
{
  const TStaticLayerList* list = fMapView->StaticLayer();
  if (!list)
    return;
  for (int i = 0; i < list->Count(); ++i) {
    const TStaticLayer* layer = list->Items(i);
    // Leaves the loop rather than skipping one layer, so the list order matters: a later layer
    // with a lower AppearAt is not drawn either. DrawRoads, in contrast, skips layers one at a
    // time.
    if (layer->AppearAt() > fPPD)
      break;
    const int width = RampWidth(fPPD, layer->AppearAt(), layer->ShowFullWidthAt(), layer->LineWidth());
    for (int k = 0; k < layer->Count(); ++k)
      DrawShape(canvas, layer->GetElement(k).Shape(), 0, true, layer->Color(), width);
  }
}

// 6. Territory, district and region boundaries of the whole alignment.
void THighResExport::DrawBoundaries(QPainter& canvas)
{
  // Drawn from the smallest level to the largest, so a region line covers the district and
  // territory lines it runs along. The lists given to DrawView have no influence here.
  const TSalesForceAlignment& alignment = *fMapView->Alignment();
  auto width = [this](const TBoundaryLayer& layer) {
    return RampWidth(fPPD, layer.AppearAt(), layer.ShowFullWidthAt(), layer.LineWidth());
  };
  const TTerritoryLayer* territories = fMapView->TerritoryLayer();
  if (fMapView->ShowTerritoryBoundary() && territories && territories->AppearAt() <= fPPD) {
    const int w = width(*territories);
    for (TTerritory* t : alignment.Territory().List())
      if ((!territories->OnlyVisible() || t->Visible()) && t->Shape())
        DrawShape(canvas, *t->Shape(), 0, true, territories->Color(), w);
  }
  const TDistrictLayer* districts = fMapView->DistrictLayer();
  if (fMapView->ShowDistricts() && districts && districts->AppearAt() <= fPPD) {
    const int w = width(*districts);
    for (TDistrict* d : alignment.District().List())
      if (d->Visible() != mltNone && d->Shape())
        DrawShape(canvas, *d->Shape(), 0, true, districts->Color(), w);
  }
  const TRegionLayer* regions = fMapView->RegionLayer();
  if (fMapView->ShowRegions() && regions && regions->AppearAt() <= fPPD) {
    const int w = width(*regions);
    for (TRegion* r : alignment.Region().List())
      if (r->Visible() != mltNone && r->Shape())
        DrawShape(canvas, *r->Shape(), 0, true, regions->Color(), w);
  }
}

// 7. Roads, last class first, with a light centre when wide.
void THighResExport::DrawRoads(QPainter& canvas)
{
  const TRoadsLayerList* list = fMapView->RoadsLayer();
  if (!list)
    return;
  canvas.setBrush(Qt::NoBrush);
  // Counting down puts the class at index 0 on top of all others.
  for (int i = list->Count() - 1; i >= 0; --i) {
    const TRoadsLayer* layer = list->Items(i);
    if (layer->AppearAt() > fPPD)
      continue;
    // Similar to RampWidth, but it reaches the full width exactly at MaxWidthAt: with MaxWidth 5,
    // AppearAt 100 and MaxWidthAt 200, a scale of 150 gives 0.5 * 4 + 1 = 3.
    const int w = layer->MaxWidthAt() > layer->AppearAt()
                      ? std::min(layer->MaxWidth(),
                                 RoundInt((fPPD - layer->AppearAt()) / (layer->MaxWidthAt() - layer->AppearAt()) *
                                              (layer->MaxWidth() - 1) +
                                          1))
                      : layer->MaxWidth();
    // The second pass is 2 pixels narrower, so a road of width 5 gets a light centre of 3 with one
    // dark pixel on each side. All roads of the layer finish the dark pass first, which lets the
    // light centres run through crossings.
    const int passes = w > 3 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      canvas.setPen(pass == 0 ? PagePen(layer->Color(), w, fStrokeShift / 10)
                              : PagePen(LightenColor(layer->Color(), 0.5), w - 2, fStrokeShift / 10));
      for (int k = 0; k < layer->Count(); ++k) {
        const TRoad& road = layer->GetRoad(k);
        Tick();
        if (!fView.Intersect(road.Box()))
          continue;
        // A reference to the shared fPoints, valid only until the next call of RoadPolyline or
        // DrawShape.
        const std::vector<QPoint>& line = RoadPolyline(road.Points());
        if (line.size() < 2)
          continue;
        canvas.translate(fStrokeShift, fStrokeShift);
        canvas.drawPolyline(line.data(), int(line.size()));
        canvas.translate(-fStrokeShift, -fStrokeShift);
      }
    }
  }
}

const std::vector<QPoint>& THighResExport::RoadPolyline(std::span<const TGeoVertex> points)
{
  fPoints.clear();
  QPoint previous;
  bool previousInside = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const QPoint p = GeoToPaper(points[i].fLongitude, points[i].fLatitude);
    const bool inside = InPaperView(p.x(), p.y());
    if (inside) {
      if (previousInside || fPoints.empty()) {
        // Points that round to the pixel stored last are dropped, as in DrawShape.
        if (fPoints.empty() || fPoints.back() != p)
          fPoints.push_back(p);
      } else if (QPoint c; ClipSegmentToPaper(previous, p, c)) {
        fPoints.push_back(c);
        fPoints.push_back(p);
      } else {
        fPoints.push_back(p);
      }
    } else if (previousInside && i > 0) {
      // When the road leaves the paper, the line ends at the crossing with the edge; the outside
      // point itself is not stored.
      if (QPoint c; ClipSegmentToPaper(previous, p, c))
        fPoints.push_back(c);
    }
    previous = p;
    previousInside = inside;
  }
  return fPoints;
}

// Tries the edges in the order top, bottom, left, right and returns the first crossing, rounded to
// a pixel. False means the segment from p to q touches none of them.
bool THighResExport::ClipSegmentToPaper(QPoint p, QPoint q, QPoint& crossing) const
{
  const double l = fPaperLeft, t = fPaperTop, r = fPaperRight, b = fPaperBottom;
  const double edges[4][4] = {{l, t, r, t}, {l, b, r, b}, {l, t, l, b}, {r, t, r, b}};
  const double px = p.x(), py = p.y(), qx = q.x(), qy = q.y();
  for (const auto& e : edges) {
    const double ax = e[0], ay = e[1], bx = e[2], by = e[3];
    // A positive product means both ends lie on the same side. d1 tests the segment's ends against
    // the line of the edge, d2 the edge's ends against the line of the segment; they cross only if
    // neither is positive. Zero, an end lying on the line, counts as a crossing.
    const double d1 = Cross(px - ax, py - ay, bx - ax, by - ay) * Cross(qx - ax, qy - ay, bx - ax, by - ay);
    const double d2 = Cross(ax - px, ay - py, qx - px, qy - py) * Cross(bx - px, by - py, qx - px, qy - py);
    if (d1 > 0 || d2 > 0)
      continue;
    // Both lines are written as a * x + b * y = c and solved by determinants. For the top edge
    // from (0,0) to (100,0) and a segment from (50,10) to (50,-10), d is -2000 and the crossing is
    // (50,0).
    const double a1 = by - ay, b1 = ax - bx, c1 = a1 * ax + b1 * ay;
    const double a2 = qy - py, b2 = px - qx, c2 = a2 * px + b2 * py;
    const double d = a1 * b2 - a2 * b1;
    if (std::fabs(d) < 1e-6) {
      // Along the edge: the end on the boundary serves.
      crossing = InPaperView(p.x(), p.y()) ? p : q;
      return true;
    }
    crossing = QPoint(RoundInt((b2 * c1 - b1 * c2) / d), RoundInt((a1 * c2 - a2 * c1) / d));
    return true;
  }
  return false;
}

// 15. The title, centred in its band.
void THighResExport::DrawTitle(QPainter& canvas)
{
  if (fTitle.trimmed().isEmpty() || fMargins.fTitle == 0)
    return;
  const int boxWidth = fPaperRight - fPaperLeft;
  const int boxHeight = RoundInt(fMargins.fTitle * fResolution);
  QFont font(fFontName);
  // Measuring also sets the size of the shared font, so the font drawn below is the one of the
  // last call.
  auto measure = [&](int size) {
    font.setPointSizeF(PointSize(size));
    return QFontMetrics(font, canvas.device()).size(Qt::TextSingleLine, fTitle);
  };
  auto fits = [&](QSize s) { return s.width() <= boxWidth && s.height() <= boxHeight; };
  int size = 8;
  // Grows while it fits, then shrinks until it fits or reaches 6.
  while (size < 4000 && fits(measure(size + 1)))
    ++size;
  // Makes up for the decrement at the start of the loop, so the first size tried is the largest
  // one that fitted. If 8 was already too large, the loop goes on down to 6, and at 6 the title is
  // drawn even if it does not fit.
  ++size;
  QSize measured;
  do {
    --size;
    measured = measure(size);
  } while (!fits(measured) && size > 6);
  canvas.setFont(font);
  canvas.setPen(LayerColor(fFontColor));
  canvas.setBrush(Qt::NoBrush);
  const QFontMetrics metrics(font, canvas.device());
  const int x = fPaperLeft + (boxWidth - measured.width()) / 2;
  // The band lies between the top margin and the map: SetupPage starts the map below fTop plus the
  // same title height.
  const int y = RoundInt(fMargins.fTop * fResolution) + (boxHeight - measured.height()) / 2;
  canvas.drawText(x, y + metrics.ascent(), fTitle);
}
