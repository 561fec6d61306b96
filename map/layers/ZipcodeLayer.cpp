/*
 * Paints zip codes, territories or districts onto a map picture, with borders, labels and squares
 * for point zip codes as the zoom allows. Draw gathers its state in a TDrawPass and hands each
 * shape to FillShape, which paints straight onto the target or, when a shape has a big enough
 * hole, by way of a side picture of the same size. A partial draw paints over what the target
 * holds and skips territories that are not dirty, so Prepare must mark them before a full one. On
 * the screen picture, unassigned areas without labels come from a picture kept between draws, in
 * which just the changed pixels are painted again. The colour callbacks are called without a test
 * and must be set before a draw that reaches them. Put and Get stream the settings, and
 * WriteProperties and ReadProperties do the same in JSON.
 */
#include "map/layers/ZipcodeLayer.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "geometry/GeoShape.h"
#include "map/layers/PictureStrips.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/BundledFonts.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// The position of an entry is the ordinal of its enumerator: ZipcodeLabelsName indexes by it and
// ReadProperties turns the position back into a value. The texts are stored in the JSON
// properties, so a renamed entry makes settings written earlier read as zlID.
const char* const kLabelNames[] = {"zlNone", "zlID", "zlName"};

QColor Opaque(TColor color) { return LayerColor(color); }

// Writes one pixel; outside the picture nothing.
void SetPicturePixel(QImage& picture, QPoint p, QRgb value)
{
  // The row is addressed as QRgb values without going through a painter, so the picture must have
  // a 32-bit pixel format, and the bounds test is what keeps the write inside its memory.
  if (p.x() >= 0 && p.y() >= 0 && p.x() < picture.width() && p.y() < picture.height())
    reinterpret_cast<QRgb*>(picture.scanLine(p.y()))[p.x()] = value;
}

// The pixels an outline within a box can reach on a picture whose left edge
// lies at left and top edge at top, with a pixel to spare on every side.
QRect ReachedPixels(const TGeoBox& box, double left, double top, double ppd)
{
  // Latitude grows upwards and pixel rows grow downwards, so the top row comes from the box's
  // maximum latitude and the bottom row from its minimum.
  const int l = GeoToPixel(box.Minimum().Longitude() - left, ppd);
  const int t = GeoToPixel(top - box.Maximum().Latitude(), ppd);
  const int r = GeoToPixel(box.Maximum().Longitude() - left, ppd);
  const int b = GeoToPixel(top - box.Minimum().Latitude(), ppd);
  // Both corners belong to the rectangle: l = 10 and r = 20 give columns 8 to 22. A rectangle that
  // is too small would leave stale pixels behind when DrawUnassignedFromCache repaints an area.
  return QRect(QPoint(l - 2, t - 2), QPoint(r + 2, b + 2));
}

// Calls visit with every zip code of the list, or with those at the indices
// when there are any.
template <class F>
void ForEachListed(const TAlignmentZipcodes::TZipList& list, const std::vector<std::int32_t>* indices, F visit)
{
  // A null pointer stands for the whole list, whereas an empty vector visits nothing.
  if (indices)
    for (const std::int32_t i : *indices)
      visit(list[std::size_t(i)].get());
  else
    for (const auto& owned : list)
      visit(owned.get());
}

}  // namespace

// The value is used as an index without a range check, so it must be one of the enumerators; Get
// and ReadProperties see to that for stored values.
QString ZipcodeLabelsName(TZipcodeLabels value)
{
  return QString::fromLatin1(kLabelNames[int(value)]);
}

// What one Draw call works with.
struct TZipcodeLayer::TDrawPass {
  // The pointers are borrowed from Draw and hold only while it runs. DrawUnassignedFromCache
  // copies the pass and exchanges target and main painter, while the copy goes on using the same
  // side picture and its painter.
  QImage* fTarget = nullptr;
  QImage* fHole = nullptr;
  QPainter* fMain = nullptr;
  QPainter* fHolePainter = nullptr;
  // Longitude of the picture's left edge, latitude of its top edge, and pixels per degree;
  // together they turn a map point into a pixel.
  double fLeft = 0, fTop = 0, fPPD = 0;
  bool fFull = true;
  bool fBorders = false;
  bool fLabels = false;
  // This threshold and the two label minimums are in degrees, converted once from pixels so that
  // they compare directly with the boxes of shapes.
  double fHoleThreshold = 0;
  double fMinLabelHeight = 0;
  double fMinIDLabelWidth = 0;
  TColor fFontColor = 0;
  // The main painter's fill and outline as FillShape last set them, so that
  // runs of one colour set them once; whoever else sets them clears the mark.
  bool fMainFillSet = false;
  TColor fMainFillColor = 0;
  QRgb fMainDot = 0;
  bool fMainPenSet = false;
  TColor fMainPenColor = 0;
  bool fMainPenOn = false;

  // A full draw starts from a cleared picture and needs every territory; a partial one keeps the
  // pixels of those that are not dirty.
  bool Dirty(const TTerritory* t) const { return fFull || t->Dirty(); }
};

// What the draws of the screen picture keep between them, for the geometry
// they were made at: the zip codes whose box meets the screen box, and the
// unassigned areas painted on their own over transparent. Every painted
// pixel is opaque (no antialiasing, opaque colours) and the last area to
// touch a pixel decides it, so laying that picture over the target gives the
// pixels that painting the areas there one after another gives; an area
// that changes is painted again with all the areas that reach the pixels it
// covers, in their order.
struct TZipcodeLayer::TScreenCache {
  // One unassigned area as last painted.
  struct TArea {
    std::int32_t fIndex = 0;
    const TZipcode* fZip = nullptr;
    const TGeoShape* fShape = nullptr;
    double fBox[4] = {0, 0, 0, 0};
    TColor fColor = 0;
    QRect fRect;
    // fRect is left out because it is computed from the box and the view, and ScreenCache drops
    // the painted areas whenever the view differs.
    bool operator==(const TArea& o) const
    {
      return fIndex == o.fIndex && fZip == o.fZip && fShape == o.fShape && fColor == o.fColor &&
             std::equal(std::begin(fBox), std::end(fBox), std::begin(o.fBox));
    }
  };

  // The view and the list the cache was made for. ScreenCache compares them all, and one
  // difference is enough to rebuild, since the indices and pixels mean nothing for another view or
  // list.
  QSize fSize;
  double fLeft = 0, fTop = 0, fPPD = 0, fHoleThreshold = 0;
  const void* fListData = nullptr;
  std::size_t fListSize = 0;
  // Indices into the zip-code list, in its order.
  std::vector<std::int32_t> fAreas, fPoints;
  // fPicture holds fPainted, in list order, within fBounds.
  bool fPictureValid = false;
  std::vector<TArea> fPainted;
  QImage fPicture;
  // The union of the painted areas' rectangles, clipped to the picture; outside it fPicture is
  // transparent.
  QRect fBounds;
  // Where changed areas are painted again before being copied.
  QImage fScratch;
};

TZipcodeLayer::TZipcodeLayer(TMapZoom* zoom, const TAlignmentLists& alignment)
  : TMapLayer(zoom, true), fAlignment(alignment)
{
  RegisterBundledFonts();
  ReadZoomLevels();
}

// Defaulted here because TScreenCache is complete only in this file, and deleting the cache needs
// the complete type.
TZipcodeLayer::~TZipcodeLayer() = default;

// Takes the zoom levels from Zoom.ini in the folder of the zip-code file, with 160 and 700 as the
// fallback values. Without a zip-code list or a file name the levels stay as they are.
void TZipcodeLayer::ReadZoomLevels()
{
  if (!fAlignment.fZipcodes || fAlignment.fZipcodes->FileName().isEmpty())
    return;
  const QString path = QFileInfo(fAlignment.fZipcodes->FileName()).dir().filePath(QStringLiteral("Zoom.ini"));
  const TIniFile ini(path);
  const QString section = QStringLiteral("Levels");
  fShowZipsAt = ini.ReadInteger(section, QStringLiteral("Show Border At"), 160);
  fShowZipLabelAt = ini.ReadInteger(section, QStringLiteral("Show Labels At"), 700);
}

// Takes the shape and keeps it until the next Draw, which paints it once and lets it go. A second
// call before that draw replaces the first shape, which is then not painted.
void TZipcodeLayer::SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape)
{
  fNewUnassignedShape = std::move(shape);
}

// The size grows in a straight line from 0 at fShowPointZipsAt to fMaxPointZipSize at
// fMaxPointZipsAt. With levels 100 and 300 and a largest size of 8, 200 pixels per degree give 100
// / 200 * 8 = 4, and 400 give 12, cut to 8.
std::int32_t TZipcodeLayer::PointZipSizeAt(double ppd) const
{
  std::int32_t size = 0;
  if (ppd >= fShowPointZipsAt) {
    // When the upper level is not above the lower one there is no ramp, and dividing by the
    // difference could mean dividing by zero, so the full size applies at once.
    if (fMaxPointZipsAt > fShowPointZipsAt)
      size = std::int32_t(std::lrint((ppd - fShowPointZipsAt) / double(fMaxPointZipsAt - fShowPointZipsAt) *
                                     fMaxPointZipSize));
    else
      size = fMaxPointZipSize;
  }
  // The inner max keeps the upper limit from falling below the lower one when a negative size was
  // loaded; std::clamp is undefined for such limits.
  return std::clamp(size, 0, std::max(fMaxPointZipSize, 0));
}

// Dropping the side pictures frees their memory until Draw makes them anew. The point size is
// worked out here and not in Draw, so settings loaded later affect it only from the next zoom
// change.
void TZipcodeLayer::OnZoomChange()
{
  TMapLayer::OnZoomChange();
  // The hole pictures follow the window; they are sized again at their next use.
  fHole = QImage();
  fExtendedHole = QImage();
  if (Zoom())
    fPointZipSize = PointZipSizeAt(Zoom()->PixelsPerDegree());
}

void TZipcodeLayer::Prepare(TViewState state)
{
  (void)state;
  // Draw skips a district that has no shape, so the shapes must be made before it in this mode.
  if (fDrawMode == zdmDistricts && fAlignment.fDistrictList)
    fAlignment.fDistrictList->CreateShapes();
  // In the two partial states the dirty flags already say what to repaint. Otherwise the whole
  // layer is to be drawn, and all territories are marked.
  const TViewState own = MapState();
  if (own == msPartiallyDirty || own == msPartiallyRendered)
    return;
  if (fAlignment.fTerritoryList)
    fAlignment.fTerritoryList->SetAllDirty(true);
}

// The pixels of a box clipped to the target. The far edges are exclusive until the last line takes
// one off: a box from pixel -5 to 30 on a picture 100 wide gives columns 0 to 29. A box wholly
// outside gives an empty rectangle, which callers must test for.
QRect TZipcodeLayer::HoleRect(const TDrawPass& pass, const TGeoBox& box) const
{
  const int l = std::max(0, GeoToPixel(box.Minimum().Longitude() - pass.fLeft, pass.fPPD));
  const int t = std::max(0, GeoToPixel(pass.fTop - box.Maximum().Latitude(), pass.fPPD));
  const int r = std::min(pass.fTarget->width(), GeoToPixel(box.Maximum().Longitude() - pass.fLeft, pass.fPPD));
  const int b = std::min(pass.fTarget->height(), GeoToPixel(pass.fTop - box.Minimum().Latitude(), pass.fPPD));
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

void TZipcodeLayer::DrawRing(TDrawPass& pass, QPainter& painter, QImage& picture, const TGeoPart& part,
                             QRgb dot)
{
  // ToPixels leaves the converted points in the buffer that PointBuffer returns, so the polygon
  // has to be drawn before another ring is converted.
  const int n = ToPixels(part.Vertices(), pass.fLeft, pass.fTop, pass.fPPD);
  // At low zoom a ring may shrink to fewer than three distinct points, which makes no polygon; one
  // pixel at the centre of its box keeps it visible. For a hole the dot is 0, which makes that
  // pixel transparent.
  if (n < 3) {
    const TGeoPoint c = part.Box().Center();
    SetPicturePixel(picture, ToPixel(c.Longitude(), c.Latitude(), pass.fLeft, pass.fTop, pass.fPPD),
                    dot);
    return;
  }
  painter.drawPolygon(PointBuffer(n).data(), n, Qt::OddEvenFill);
}

// Paints one shape in one colour, with an outline darkened by factor when borders are on. holeBox
// limits what is cleared and copied on the way through the side picture, so it must enclose the
// shape; a zip code inside a territory passes the territory's box. onlyVisibleParts skips parts
// outside the view, which pays off for shapes of many parts.
void TZipcodeLayer::FillShape(TDrawPass& pass, const TGeoShape& shape, TColor color, double factor,
                              const TGeoBox& holeBox, bool onlyVisibleParts)
{
  const TGeoBox& box = MapBox();
  if (shape.ContainsBigHole(pass.fHoleThreshold)) {
    const QRect rect = HoleRect(pass, holeBox);
    if (rect.isEmpty())
      return;
    QPainter& hole = *pass.fHolePainter;
    // Nothing of an earlier shape may show through this one's holes.
    hole.fillRect(rect, Qt::transparent);
    if (pass.fBorders)
      hole.setPen(Opaque(DarkenColor(color, factor)));
    else
      hole.setPen(Qt::NoPen);
    const QBrush solid(Opaque(color));
    const QBrush clear(Qt::transparent);
    // Parts are painted in their stored order, so a hole must come after the part that surrounds
    // it, or that part would fill it again.
    for (int i = 0; i < shape.Count(); ++i) {
      const TGeoPart& part = shape.Part(i);
      if (onlyVisibleParts && !box.Intersect(part.Box()))
        continue;
      hole.setBrush(part.IsHole() ? clear : solid);
      DrawRing(pass, hole, *pass.fHole, part, part.IsHole() ? 0 : Opaque(color).rgba());
    }
    // The main painter blends, so the transparent pixels of the holes leave the target as it was.
    pass.fMain->drawImage(rect, *pass.fHole, rect);
    return;
  }
  QPainter& main = *pass.fMain;
  if (!pass.fMainFillSet || pass.fMainFillColor != color) {
    const QColor fill = Opaque(color);
    main.setBrush(fill);
    pass.fMainFillSet = true;
    pass.fMainFillColor = color;
    pass.fMainDot = fill.rgba();
  }
  // Without borders the colour counts as 0, so a change of fill does not set a pen that is off
  // anyway.
  const TColor penColor = pass.fBorders ? DarkenColor(color, factor) : 0;
  if (!pass.fMainPenSet || pass.fMainPenOn != pass.fBorders || pass.fMainPenColor != penColor) {
    if (pass.fBorders)
      main.setPen(Opaque(penColor));
    else
      main.setPen(Qt::NoPen);
    pass.fMainPenSet = true;
    pass.fMainPenOn = pass.fBorders;
    pass.fMainPenColor = penColor;
  }
  for (int i = 0; i < shape.Count(); ++i) {
    const TGeoPart& part = shape.Part(i);
    // Holes are passed over on this way, which means that those too small to count are filled with
    // the shape's colour.
    if (part.IsHole() || (onlyVisibleParts && !box.Intersect(part.Box())))
      continue;
    DrawRing(pass, main, *pass.fTarget, part, pass.fMainDot);
  }
}

// Writes the name or the ID centred on the zip code's location, if the first part of its shape has
// room for it. It measures with the main painter's font, which Draw sets only when labels are on.
void TZipcodeLayer::DrawLabel(TDrawPass& pass, TZipcode* zip)
{
  const TGeoShape* shape = zip->Shape();
  if (!shape || zip->IsPoint() || shape->Count() == 0 || !MapBox().Intersect(shape->Box()))
    return;
  const QString text = fZipcodeLabels == zlName ? zip->Name() : zip->ID();
  const QFontMetrics metrics = pass.fMain->fontMetrics();
  const int width = metrics.horizontalAdvance(text);
  // A name is measured itself, whereas IDs share one width worked out from an example. A name 60
  // pixels wide at 300 pixels per degree needs 1.5 * 60 / 300 = 0.3 degrees, which is 90 pixels.
  const double minWidth = fZipcodeLabels == zlName ? 1.5 * width / pass.fPPD : pass.fMinIDLabelWidth;
  const TGeoBox& first = shape->Part(0).Box();
  if (first.Width() < minWidth || first.Height() < pass.fMinLabelHeight)
    return;
  const int height = metrics.height();
  const TGeoPoint& at = zip->Location();
  const int x = GeoToPixel(at.Longitude() - pass.fLeft, pass.fPPD) - width / 2;
  const int y = GeoToPixel(pass.fTop - at.Latitude(), pass.fPPD) - height / 2;
  pass.fMain->setPen(Opaque(pass.fFontColor));
  // The text colour has replaced the outline pen, so the next FillShape must set its own again.
  pass.fMainPenSet = false;
  // drawText takes the baseline, not the top of the text, hence the added ascent.
  pass.fMain->drawText(x, y + metrics.ascent(), text);
}

void TZipcodeLayer::Draw(QImage& target, double left, double top)
{
  if (!Zoom() || target.isNull())
    return;
  TDrawPass pass;
  pass.fTarget = &target;
  pass.fLeft = left;
  pass.fTop = top;
  pass.fPPD = Zoom()->PixelsPerDegree();
  const TViewState state = MapState();
  // States other than the two partial ones, a clean one included, give a full draw.
  pass.fFull = state != msPartiallyDirty && state != msPartiallyRendered;

  // The screen picture has the window's size; anything else is the panning one.
  const bool screen = target.width() == Zoom()->Width() && target.height() == Zoom()->Height();
  // Screen and panning pictures have a side picture each, so that alternating between them does
  // not allocate a new one every time.
  QImage& hole = screen ? fHole : fExtendedHole;
  // Every use clears its rectangle first, so what is left from before stays.
  if (hole.size() != target.size())
    hole = NewLayerPicture(target.width(), target.height());
  pass.fHole = &hole;

  if (pass.fFull)
    ClearLayerPicture(target);
  // The handler runs before the painters open and before the label kind and zoom levels are read,
  // so what it changes there counts in this draw. The scale and the full or partial choice are
  // already fixed.
  if (fOnBeforeDraw)
    fOnBeforeDraw(this);

  QPainter main(&target);
  QPainter holePainter(&hole);
  main.setRenderHint(QPainter::Antialiasing, false);
  holePainter.setRenderHint(QPainter::Antialiasing, false);
  // Holes are cut by painting transparent over what surrounds them.
  holePainter.setCompositionMode(QPainter::CompositionMode_Source);
  pass.fMain = &main;
  pass.fHolePainter = &holePainter;

  const double ppd = pass.fPPD;
  // The label level is inclusive and the border level is not: at levels 160 and 700, a scale of
  // exactly 160 shows no borders, while exactly 700 shows labels.
  pass.fLabels = ppd >= fShowZipLabelAt && fZipcodeLabels != zlNone;
  pass.fBorders = ppd > fShowZipsAt;
  // The visible box must be set before anything below, since FillShape, DrawLabel and ScreenCache
  // all read it through MapBox.
  SetMapBox(target, left, top, ppd);
  const TGeoBox& box = MapBox();
  // A minimum of 10 pixels at 200 pixels per degree becomes 0.05 degrees.
  pass.fHoleThreshold = ppd > 0 ? fMinHoleSize / ppd : 0;
  if (pass.fLabels) {
    QFont font(fZipcodeLabelFont);
    font.setPointSize(std::max(1, int(fZipcodeLabelSize)));
    // The font has to be on the painter before the metrics are taken, because DrawLabel measures
    // with the same painter.
    main.setFont(font);
    const QFontMetrics metrics = main.fontMetrics();
    pass.fMinLabelHeight = 2.0 * metrics.height() / ppd;
    const QString example = fAlignment.fZipcodes ? fAlignment.fZipcodes->Example() : QString();
    pass.fMinIDLabelWidth = 2.0 * metrics.horizontalAdvance(example) / ppd;
  }

  // Zip codes just taken out of their territory.
  if (fNewUnassignedShape) {
    const TGeoShape& shape = *fNewUnassignedShape;
    if (shape.ContainsBigHole(pass.fHoleThreshold)) {
      const QRect rect = HoleRect(pass, shape.Box());
      if (!rect.isEmpty()) {
        holePainter.fillRect(rect, Qt::transparent);
        holePainter.setPen(Opaque(fUnassignedColor));
        for (int i = 0; i < shape.Count(); ++i) {
          const TGeoPart& part = shape.Part(i);
          if (!box.Intersect(part.Box()))
            continue;
          holePainter.setBrush(part.IsHole() ? QBrush(Qt::transparent) : QBrush(Opaque(fUnassignedColor)));
          DrawRing(pass, holePainter, hole, part, part.IsHole() ? 0 : Opaque(fUnassignedColor).rgba());
        }
        main.drawImage(rect, hole, rect);
      }
    } else {
      // Brush and pen are set here without FillShape; its marks are still false at this point, so
      // the first shape after this sets its own. The outline has the fill's colour and so covers a
      // darker border along the same line.
      main.setBrush(Opaque(fUnassignedColor));
      if (pass.fBorders)
        main.setPen(Opaque(fUnassignedColor));
      else
        main.setPen(Qt::NoPen);
      for (int i = 0; i < shape.Count(); ++i) {
        const TGeoPart& part = shape.Part(i);
        if (!part.IsHole() && box.Intersect(part.Box()))
          DrawRing(pass, main, target, part, Opaque(fUnassignedColor).rgba());
      }
    }
    fNewUnassignedShape.reset();
  }

  // The combined mode shows zip codes once borders appear; below that level it falls through to
  // the last branch and shows territories.
  const bool zipMode = fDrawMode == zdmZips || (fDrawMode == zdmBoth && pass.fBorders);
  if (zipMode) {
    for (TTerritory* t : fAlignment.Territories()) {
      if (!pass.Dirty(t) || !box.Intersect(t->Shape()->Box()) || t->Zipcodes().Empty())
        continue;
      const bool visible = t->Visible();
      // Zip codes of a territory that is not visible are still painted, all in the unassigned
      // colour, so that they leave no gap.
      TColor color = fUnassignedColor;
      for (TZipcode* z : t->Zipcodes()) {
        const TGeoShape* shape = z->Shape();
        if (!shape || z->IsPoint() || !box.Intersect(shape->Box()))
          continue;
        if (visible)
          color = fOnGetZipcodeColor(z);
        FillShape(pass, *shape, color, 0.8, t->Shape()->Box(), false);
      }
      // Labels get a second loop so that no later fill of the same territory covers them.
      if (pass.fLabels && (visible || !fHideNonFocusZipLabels)) {
        pass.fFontColor = DarkenColor(fUnassignedColor, 0.7);
        for (TZipcode* z : t->Zipcodes()) {
          if (visible)
            pass.fFontColor = fOnGetZipcodeTextColor(z);
          DrawLabel(pass, z);
        }
      }
    }
    // The screen picture keeps the zip codes within its box between draws.
    TScreenCache* cache =
        fAlignment.fZipcodes && &target == &ScreenPicture() ? &ScreenCache(pass) : nullptr;
    // The kept picture holds fills only. When unassigned zip codes need labels, they are painted
    // one by one instead.
    const bool unassignedLabels = pass.fLabels && !fHideNonFocusZipLabels;
    if (cache && !unassignedLabels) {
      DrawUnassignedFromCache(pass, *cache);
    } else if (fAlignment.fZipcodes) {
      auto unassigned = [&](TZipcode* z) {
        const TGeoShape* shape = z->Shape();
        // The cached indices tell only which boxes meet the view. Whether a zip code belongs to a
        // territory may have changed since, so it is asked again here.
        if (z->Territory() || !shape || z->IsPoint() || !box.Intersect(shape->Box()))
          return;
        FillShape(pass, *shape, fOnGetZipcodeColor(z), 0.8, shape->Box(), false);
        if (unassignedLabels) {
          pass.fFontColor = fOnGetZipcodeTextColor(z);
          DrawLabel(pass, z);
        }
      };
      ForEachListed(fAlignment.fZipcodes->ZipcodeList(), cache ? &cache->fAreas : nullptr, unassigned);
    }
    if (fShowPointZips && fPointZipSize > 0) {
      // The squares set pen and brush on the main painter directly, so what FillShape remembers no
      // longer holds.
      pass.fMainFillSet = pass.fMainPenSet = false;
      const int s = fPointZipSize;
      auto square = [&](TZipcode* z) {
        const TGeoPoint& at = z->Location();
        if (!box.PointInBox(at.Longitude(), at.Latitude()))
          return;
        const TColor color = fOnGetZipcodeColor(z);
        const QPoint p = ToPixel(at.Longitude(), at.Latitude(), left, top, ppd);
        // The square covers x - s .. x + s - 1 with its outline; without one
        // the fill stops a pixel short on the right and bottom.
        if (pass.fBorders) {
          main.setPen(Opaque(DarkenColor(color, 0.8)));
          main.setBrush(Opaque(color));
          // With s = 4 and p.x() = 100 the outlined square covers columns 96 to 103, and the plain
          // one below 96 to 102.
          main.drawRect(QRect(p.x() - s, p.y() - s, 2 * s - 1, 2 * s - 1));
        } else {
          main.fillRect(QRect(p.x() - s, p.y() - s, 2 * s - 1, 2 * s - 1), Opaque(color));
        }
      };
      // Points come after all areas, which would otherwise cover them. Unlike areas, the points of
      // a territory that is not visible are left out altogether.
      for (TTerritory* t : fAlignment.Territories()) {
        if (!t->Visible() || !pass.Dirty(t) || !box.Intersect(t->Shape()->Box()) || t->Zipcodes().Empty())
          continue;
        for (TZipcode* z : t->Zipcodes())
          if (z->IsPoint())
            square(z);
      }
      if (fAlignment.fZipcodes)
        ForEachListed(fAlignment.fZipcodes->ZipcodeList(), cache ? &cache->fPoints : nullptr, [&](TZipcode* z) {
          if (!z->Territory() && z->IsPoint())
            square(z);
        });
    }
  } else if (fDrawMode == zdmDistricts) {
    // Districts have no dirty test, so even a partial draw paints each one in view again.
    for (TDistrict* d : fAlignment.Districts()) {
      TGeoShape* shape = d->Shape();
      if (!shape || d->TerritoryCount() == 0 || !box.Intersect(shape->Box()))
        continue;
      const TColor color = d->Visible() != mltNone ? fOnGetDistrictColor(d) : fUnassignedColor;
      FillShape(pass, *shape, color, 0.5, shape->Box(), true);
    }
  } else {
    for (TTerritory* t : fAlignment.Territories()) {
      if (!pass.Dirty(t) || !box.Intersect(t->Shape()->Box()) || t->Zipcodes().Empty())
        continue;
      const TColor color = t->Visible() ? fOnGetTerritoryColor(t) : fUnassignedColor;
      FillShape(pass, *t->Shape(), color, 0.5, t->Shape()->Box(), true);
    }
  }
}

// Returns the cache for this view, rebuilt if the view or list differs or the draw is full. It
// needs the box Draw has set with SetMapBox. The index lists are filled only here, so a zip code
// that comes into the view by a change of shape is found at the next rebuild.
TZipcodeLayer::TScreenCache& TZipcodeLayer::ScreenCache(const TDrawPass& pass)
{
  if (!fScreenCache)
    fScreenCache = std::make_unique<TScreenCache>();
  TScreenCache& cache = *fScreenCache;
  const auto& list = fAlignment.fZipcodes->ZipcodeList();
  const QSize size = pass.fTarget->size();
  const bool same = cache.fSize == size && cache.fLeft == pass.fLeft && cache.fTop == pass.fTop &&
                    cache.fPPD == pass.fPPD && cache.fHoleThreshold == pass.fHoleThreshold &&
                    cache.fListData == list.data() && cache.fListSize == list.size();
  // A full draw starts afresh, so that no change made before it is missed.
  if (same && !pass.fFull)
    return cache;
  cache.fSize = size;
  cache.fLeft = pass.fLeft;
  cache.fTop = pass.fTop;
  cache.fPPD = pass.fPPD;
  cache.fHoleThreshold = pass.fHoleThreshold;
  cache.fListData = list.data();
  cache.fListSize = list.size();
  cache.fAreas.clear();
  cache.fPoints.clear();
  const TGeoBox& box = MapBox();
  // Assigned zip codes are listed as well, because a partial draw may find them unassigned later.
  // Walking the list forwards keeps both index lists ascending, which the comparison in
  // DrawUnassignedFromCache relies on.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TZipcode* z = list[i].get();
    const TGeoShape* shape = z->Shape();
    if (z->IsPoint()) {
      if (box.PointInBox(z->Location().Longitude(), z->Location().Latitude()))
        cache.fPoints.push_back(std::int32_t(i));
    } else if (shape && box.Intersect(shape->Box())) {
      cache.fAreas.push_back(std::int32_t(i));
    }
  }
  // With the picture invalid, the next use compares nothing and paints all areas.
  cache.fPictureValid = false;
  cache.fPainted.clear();
  return cache;
}

// Brings the kept picture of the unassigned areas up to date and lays it over the target. It
// collects the areas as they are now, compares them with those last painted, repaints the pixels
// that differ and then copies the result.
void TZipcodeLayer::DrawUnassignedFromCache(TDrawPass& pass, TScreenCache& cache)
{
  using TArea = TScreenCache::TArea;
  const auto& list = fAlignment.fZipcodes->ZipcodeList();
  const TGeoBox& box = MapBox();
  const QRect whole(QPoint(0, 0), pass.fTarget->size());
  std::vector<TArea> now;
  now.reserve(cache.fPainted.size() + 64);
  QRect bounds;
  for (const std::int32_t i : cache.fAreas) {
    TZipcode* z = list[std::size_t(i)].get();
    const TGeoShape* shape = z->Shape();
    if (z->Territory() || !shape || z->IsPoint() || !box.Intersect(shape->Box()))
      continue;
    const TGeoBox& b = shape->Box();
    TArea& area = now.emplace_back();
    area.fIndex = i;
    area.fZip = z;
    area.fShape = shape;
    area.fBox[0] = b.Minimum().Longitude();
    area.fBox[1] = b.Minimum().Latitude();
    area.fBox[2] = b.Maximum().Longitude();
    area.fBox[3] = b.Maximum().Latitude();
    // The colour is asked for at every draw, so that a new colour shows up as a changed area.
    area.fColor = fOnGetZipcodeColor(z);
    area.fRect = ReachedPixels(b, pass.fLeft, pass.fTop, pass.fPPD);
    bounds |= area.fRect;
  }
  bounds &= whole;

  // The pixels of areas gone, come, or changed since the last draw.
  QRect changed;
  if (cache.fPictureValid) {
    const std::vector<TArea>& old = cache.fPainted;
    std::size_t i = 0, j = 0;
    // Both lists ascend by index and are walked side by side. With 3, 7, 9 painted before and 3,
    // 8, 9 now, 7 counts as gone and 8 as come, while 3 and 9 count only if their data differ.
    while (i < old.size() || j < now.size()) {
      if (j == now.size() || (i < old.size() && old[i].fIndex < now[j].fIndex)) {
        changed |= old[i++].fRect;
      } else if (i == old.size() || now[j].fIndex < old[i].fIndex) {
        changed |= now[j++].fRect;
      } else {
        // Both rectangles are needed: the old one to erase what was there, the new one to paint
        // what is there now.
        if (!(old[i] == now[j]))
          changed |= old[i].fRect | now[j].fRect;
        ++i;
        ++j;
      }
    }
    changed &= whole;
  }

  // Paints the areas that reach only (all with none) in their order.
  auto paint = [&](QImage& into, const QRect* only) {
    QPainter painter(&into);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The copy starts with its marks cleared, because a new painter has neither the brush nor the
    // pen that the main one was given. The picture must be as large as the target, as the side
    // picture is shared and the coordinates are the same.
    TDrawPass into_pass = pass;
    into_pass.fTarget = &into;
    into_pass.fMain = &painter;
    into_pass.fMainFillSet = into_pass.fMainPenSet = false;
    for (const TArea& area : now)
      if (!only || area.fRect.intersects(*only))
        FillShape(into_pass, *area.fShape, area.fColor, 0.8, area.fShape->Box(), false);
  };
  // The product is taken in 64 bits so that large pictures cannot overflow it. On a picture of
  // 1000 by 800, more than 400,000 changed pixels lead to painting everything again.
  const std::int64_t changedPixels = std::int64_t(changed.width()) * changed.height();
  if (!cache.fPictureValid || changedPixels > std::int64_t(whole.width()) * whole.height() / 2) {
    if (cache.fPicture.size() != whole.size())
      cache.fPicture = NewLayerPicture(whole.width(), whole.height());
    else
      ClearLayerPicture(cache.fPicture);
    paint(cache.fPicture, nullptr);
  } else if (!changed.isEmpty()) {
    if (cache.fScratch.size() != whole.size())
      cache.fScratch = NewLayerPicture(whole.width(), whole.height());
    {
      QPainter clear(&cache.fScratch);
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      // Only the changed rectangle is cleared. Areas reaching over its edge also paint outside it,
      // but those pixels are not copied and may stay.
      clear.fillRect(changed, Qt::transparent);
    }
    paint(cache.fScratch, &changed);
    QPainter copy(&cache.fPicture);
    // Plain replacement is needed here: blending would let the pixels of an area that has gone
    // show through the transparent ones.
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(changed.topLeft(), cache.fScratch, changed);
  }
  // The list must be stored together with the picture it describes, since the next comparison
  // takes it for what fPicture shows.
  cache.fPainted = std::move(now);
  cache.fBounds = bounds;
  cache.fPictureValid = true;
  // Over much of the picture the laying is shared among the worker threads.
  if (std::int64_t(bounds.width()) * bounds.height() > std::int64_t(whole.width()) * whole.height() / 4)
    LayInStrips(*pass.fTarget, nullptr, {&cache.fPicture});
  else if (!bounds.isEmpty())
    pass.fMain->drawImage(bounds.topLeft(), cache.fPicture, bounds);
}

// Writes the settings after a version number of 1. Get reads the fields by position, so a change
// of order or type here has to be made there too.
void TZipcodeLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(std::int32_t(fSeaColor));
  stream.WriteInt32(std::int32_t(fUnassignedColor));
  stream.WriteInt32(fShowZipsAt);
  stream.WriteBool(fShowPointZips);
  stream.WriteInt32(fShowPointZipsAt);
  stream.WriteInt32(fPointZipSize);
  stream.WriteInt32(fMaxPointZipSize);
  stream.WriteInt32(fMaxPointZipsAt);
  stream.WriteInt32(fMinHoleSize);
  StreamWriteString(stream, fZipcodeLabelFont);
  stream.WriteInt32(fZipcodeLabelSize);
  stream.WriteUInt8(std::uint8_t(fZipcodeLabels));
  stream.WriteInt32(fShowZipLabelAt);
  stream.WriteBool(fHideNonFocusZipLabels);
}

void TZipcodeLayer::Get(TBinaryReader& stream)
{
  // The version is read only to move past it. All values go into locals first, so a read that
  // throws leaves the layer's settings as they were.
  stream.ReadInt32("zip-code layer version");
  const TColor sea = TColor(stream.ReadInt32("zip-code layer sea colour"));
  const TColor unassigned = TColor(stream.ReadInt32("zip-code layer unassigned colour"));
  const std::int32_t showZipsAt = stream.ReadInt32("zip-code layer border zoom");
  const bool showPoints = stream.ReadBool("zip-code layer point zip codes");
  const std::int32_t showPointsAt = stream.ReadInt32("zip-code layer point zoom");
  const std::int32_t pointSize = stream.ReadInt32("zip-code layer point size");
  const std::int32_t maxPointSize = stream.ReadInt32("zip-code layer largest point size");
  const std::int32_t maxPointsAt = stream.ReadInt32("zip-code layer largest point zoom");
  const std::int32_t minHole = stream.ReadInt32("zip-code layer hole size");
  const QString font = StreamReadString(stream);
  const std::int32_t labelSize = stream.ReadInt32("zip-code layer label size");
  const std::uint8_t labelType = stream.ReadUInt8("zip-code layer label type");
  const std::int32_t labelAt = stream.ReadInt32("zip-code layer label zoom");
  const bool hide = stream.ReadBool("zip-code layer label focus");
  fSeaColor = sea;
  fUnassignedColor = unassigned;
  fShowZipsAt = showZipsAt;
  fShowPointZips = showPoints;
  fShowPointZipsAt = showPointsAt;
  fPointZipSize = pointSize;
  fMaxPointZipSize = maxPointSize;
  fMaxPointZipsAt = maxPointsAt;
  fMinHoleSize = minHole;
  fZipcodeLabelFont = font;
  fZipcodeLabelSize = labelSize;
  // An ordinal outside the enumeration reads as the ID label.
  fZipcodeLabels = labelType <= zlName ? TZipcodeLabels(labelType) : zlID;
  fShowZipLabelAt = labelAt;
  fHideNonFocusZipLabels = hide;
  // Colours and levels may all differ now, so the layer must be drawn in full.
  SetMapState(msDirty);
}

// The key texts must match those in ReadProperties. "Show Zips At" is the border level, while
// "Show Zip Codes At" is the level at which point zip codes appear. The sea and unassigned colours
// are not written here; only Put stores them.
void TZipcodeLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteInteger(writer, fShowZipsAt, "Show Zips At");
  JsonWriteInteger(writer, fShowZipLabelAt, "Show Zip Labels At");
  JsonWriteInteger(writer, fMinHoleSize, "Minimum Hole Size");
  JsonWriteBoolean(writer, fShowPointZips, "Show Point Zip Codes");
  JsonWriteInteger(writer, fPointZipSize, "Point Zip Size");
  JsonWriteInteger(writer, fShowPointZipsAt, "Show Zip Codes At");
  JsonWriteInteger(writer, fMaxPointZipSize, "Maximum Point Zip Size");
  JsonWriteInteger(writer, fMaxPointZipsAt, "Maximum Point Zips At");
  JsonWriteString(writer, fZipcodeLabelFont, "Zip Code Label Font");
  JsonWriteInteger(writer, fZipcodeLabelSize, "Zip Code Label Size");
  JsonWriteBoolean(writer, fHideNonFocusZipLabels, "Hide Non-Focus Zip Code Labels");
  JsonWriteString(writer, ZipcodeLabelsName(fZipcodeLabels), "Zip Code Labels");
  writer.EndObject();
}

void TZipcodeLayer::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, fShowZipsAt, "Show Zips At");
  JsonReadInteger(node, fShowZipLabelAt, "Show Zip Labels At");
  JsonReadInteger(node, fMinHoleSize, "Minimum Hole Size");
  JsonReadBoolean(node, fShowPointZips, "Show Point Zip Codes", false);
  JsonReadInteger(node, fPointZipSize, "Point Zip Size");
  JsonReadInteger(node, fShowPointZipsAt, "Show Zip Codes At");
  JsonReadInteger(node, fMaxPointZipSize, "Maximum Point Zip Size");
  JsonReadInteger(node, fMaxPointZipsAt, "Maximum Point Zips At");
  JsonReadString(node, fZipcodeLabelFont, "Zip Code Label Font", QString());
  JsonReadInteger(node, fZipcodeLabelSize, "Zip Code Label Size");
  JsonReadBoolean(node, fHideNonFocusZipLabels, "Hide Non-Focus Zip Code Labels", false);
  QString labels;
  JsonReadString(node, labels, "Zip Code Labels", QString());
  // An empty text keeps the current label kind. Any other text that matches no entry exactly, in
  // upper and lower case too, gives zlID.
  if (!labels.isEmpty()) {
    fZipcodeLabels = zlID;
    for (int i = 0; i <= zlName; ++i)
      if (labels == QLatin1String(kLabelNames[i]))
        fZipcodeLabels = TZipcodeLabels(i);
  }
  SetMapState(msDirty);
}
