/*
 * Draws what lies on top of the map picture: highlights of selected shapes, zips and accounts, the
 * figures of the measuring, zooming and query tools, and a text summary of the selection. The
 * highlight functions take degrees and turn them into pixels through the zoom; the tools take
 * pixels and go back to degrees for their distances. Lines and captions get a white halo first and
 * their colour last, so the order of the strokes matters. The closing functions draw nothing: they
 * count accounts and sum columns over a TMapSelection.
 */
#include "map/view/MapOverlays.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/Symbols.h"
#include "map/zoom/MapZoom.h"
#include "model/CustomDistrict.h"
#include "model/District.h"
#include "model/Territory.h"
#include "model/Zipcode.h"
#include "model/ZipcodeSet.h"

namespace {

// The colour is resolved before its channels are split, because a TColor need not be a plain RGB
// value.
QColor ToQColor(TColor c)
{
  const TColor rgb = ResolveColor(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

// A painter on the picture with antialiasing off, as the map's lines are.
void Prepare(QPainter& canvas)
{
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.setRenderHint(QPainter::TextAntialiasing, true);
}

QPen LinePen(TColor color, int width)
{
  return QPen(QBrush(ToQColor(color)), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPoint Pixel(const TMapZoom& zoom, double longitude, double latitude)
{
  return QPoint(zoom.LongitudeToX(longitude), zoom.LatitudeToY(latitude));
}

// Saves the painter's state and sets the overlay rendering; restores it.
class TPainterState {
public:
  explicit TPainterState(QPainter& canvas) : fCanvas(canvas)
  {
    // Opacity and composition mode are set here, after the save, so PlainImageOf can accept the
    // painter later. A clip or transform of the caller stays in force.
    canvas.save();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setOpacity(1);
    Prepare(canvas);
  }
  ~TPainterState() { fCanvas.restore(); }
  // A copy would call restore a second time and unbalance the painter's stack of saved states.
  TPainterState(const TPainterState&) = delete;
  TPainterState& operator=(const TPainterState&) = delete;

private:
  QPainter& fCanvas;
};

void DrawPointZipFrames(QPainter& canvas, const std::vector<QPoint>& points, int s, TColor color);

// One pixel along each diagonal. StampHaloLine tests the same four neighbours in its mask, so a
// change here must be made there too.
const QPoint kHaloOffsets[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// The translucent grey fill of a path, blended at the overlay alpha.
void TranslucentFill(QPainter& canvas, const QPainterPath& path)
{
  // The inner save keeps the opacity and the missing pen from leaking into the outline the caller
  // draws next.
  canvas.save();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(ToQColor(kOverlayGrey));
  canvas.setOpacity(kOverlayAlpha / 255.0);
  canvas.drawPath(path);
  canvas.restore();
}

// Text with its top-left corner at (x, y).
void TextAt(QPainter& canvas, int x, int y, const QString& text)
{
  // Qt places text by its baseline, so the ascent is added: a top of 100 with an ascent of 12
  // gives a baseline of 112.
  canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

void HaloTextAt(QPainter& canvas, int x, int y, const QString& text, TColor color)
{
  canvas.setPen(QPen(Qt::white));
  for (const QPoint& d : kHaloOffsets)
    TextAt(canvas, x + d.x(), y + d.y(), text);
  canvas.setPen(QPen(ToQColor(color)));
  TextAt(canvas, x, y, text);
}

}  // namespace

// --- selection highlights ---------------------------------------------------

void DrawSelectedShape(QImage& bitmap, const TGeoShape& shape, const TMapZoom& zoom, TColor color,
                       std::vector<QPoint>& polygonBuffer)
{
  // Tested before a painter is opened on the bitmap. The painter overload repeats the test because
  // it can be called directly.
  if (shape.Count() == 0)
    return;
  QPainter canvas(&bitmap);
  DrawSelectedShape(canvas, shape, zoom, color, polygonBuffer);
}

namespace {

// The picture a painter draws on straight, without clip or transform, in a
// format an opaque colour is stored into as it stands; or null.
QImage* PlainImageOf(QPainter& canvas)
{
  QPaintDevice* device = canvas.device();
  // The device type must be known before the cast below. A clip, transform, opacity or other blend
  // mode rules the image out, since pixels written straight into its memory would ignore them.
  if (!device || device->devType() != QInternal::Image || canvas.hasClipping() ||
      canvas.deviceTransform().type() != QTransform::TxNone || canvas.opacity() != 1 ||
      canvas.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 || f == QImage::Format_RGB32
             ? image
             : nullptr;
}

// From this many points an outline is stamped through a mask.
constexpr std::size_t kStampedOutlinePoints = 64;

// A long outline with its halo, drawn as the halo's four offset strokes and
// the line would be: the line is stroked once into a mask, and the halo is
// the mask's four diagonal neighbours.
void StampHaloLine(QImage& target, const QPoint* points, int count, const QPen& pen, QRgb halo, QRgb line)
{
  // A pen of width 2 gives a margin of 4: room for the thickness of the stroke, one pixel of halo
  // and the border that the neighbour reads need.
  const int margin = pen.width() + 2;
  const QRect image = target.rect();
  int x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, points[i].x());
    x1 = std::max(x1, points[i].x());
    y0 = std::min(y0, points[i].y());
    y1 = std::max(y1, points[i].y());
  }
  // The box is cut to two pixels beyond the picture, so a long outline far outside costs no
  // memory. For columns 0 to 99 it may span -2 to 101, which leaves the edge pixels their
  // neighbours after the inset below.
  const QRect box =
      QRect(QPoint(x0, y0), QPoint(x1, y1)).adjusted(-margin, -margin, margin, margin) & image.adjusted(-2, -2, 2, 2);
  if (box.isEmpty())
    return;
  // Room past the right edge lets the scan read whole words.
  QImage mask(box.width() + 16, box.height(), QImage::Format_Alpha8);
  // A new QImage holds undefined bytes, and a stray non-zero one would count as part of the line.
  mask.fill(0);
  {
    // The braces end this painter before the mask is read.
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(-box.topLeft());
    QPen solid = pen;
    // The mask stores alpha alone, so an opaque colour is what marks a pixel; the real colours are
    // applied in the scan.
    solid.setColor(Qt::black);
    p.setPen(solid);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points, count);
  }
  const auto word = [](const uchar* at) {
    std::uint64_t w;
    // Copying the bytes avoids a misaligned read, as the address can fall anywhere in the row.
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  // The inset by one keeps y - 1, y + 1 and the columns on both sides inside the mask.
  const QRect rows = box.adjusted(1, 1, -1, -1) & image;
  for (int y = rows.top(); y <= rows.bottom(); ++y) {
    const uchar* above = mask.constScanLine(y - 1 - box.top());
    const uchar* at = mask.constScanLine(y - box.top());
    const uchar* below = mask.constScanLine(y + 1 - box.top());
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = rows.left(); x <= rows.right();) {
      // Here m runs from 1 to at most the box width less 2. The furthest word starts at m + 1 and
      // ends at m + 8, so at most width + 6, within the 16 spare columns.
      const int m = x - box.left();
      // Eight pixels with nothing of the line at or diagonally beside them.
      if ((word(at + m) | word(above + m - 1) | word(above + m + 1) | word(below + m - 1) | word(below + m + 1)) == 0) {
        x += 8;
        continue;
      }
      // Goes pixel by pixel through the rest of the group: with rows.right() at 20 and x at 17,
      // end is 21 and four pixels are handled.
      for (const int end = std::min(x + 8, rows.right() + 1); x < end; ++x) {
        const int k = x - box.left();
        // The line is tested before the halo, which gives the same result as drawing the line
        // last.
        if (at[k])
          out[x] = line;
        else if (above[k - 1] | above[k + 1] | below[k - 1] | below[k + 1])
          out[x] = halo;
      }
    }
  }
}

} // namespace

void DrawSelectedShape(QPainter& canvas, const TGeoShape& shape, const TMapZoom& zoom, TColor color,
                       std::vector<QPoint>& polygonBuffer)
{
  if (shape.Count() == 0)
    return;
  const TPainterState state(canvas);
  canvas.setBrush(Qt::NoBrush);
  const QPen halo = LinePen(RGBColor(255, 255, 255), 2);
  const QPen pen = LinePen(color, 2);
  // Asked after TPainterState has reset opacity and blend mode; earlier, a caller's leftover
  // settings could rule out the fast path.
  QImage* plain = PlainImageOf(canvas);
  for (int i = 0; i < shape.Count(); ++i) {
    const TGeoPart& part = shape.Part(i);
    const auto vertices = part.Vertices();
    // The caller's buffer grows but does not shrink, so entries from used onwards are leftovers
    // and must not be drawn.
    if (polygonBuffer.size() < vertices.size())
      polygonBuffer.resize(vertices.size());
    std::size_t used = 0;
    for (const TGeoVertex& v : vertices) {
      const QPoint p = Pixel(zoom, v.fLongitude, v.fLatitude);
      // Thins the outline against the last kept point, so small steps still add up. After (10,
      // 10), the point (13, 12) is dropped because neither difference exceeds 3, while (14, 10) is
      // kept.
      if (used == 0 || std::abs(p.x() - polygonBuffer[used - 1].x()) > 3 ||
          std::abs(p.y() - polygonBuffer[used - 1].y()) > 3)
        polygonBuffer[used++] = p;
    }
    // A part with three or fewer kept points is too small on screen to outline.
    if (used <= 3)
      continue;
    const QPoint* points = polygonBuffer.data();
    // Stroking costs more than the mask for a long outline.
    if (plain && used >= kStampedOutlinePoints) {
      // rgb() returns full alpha, so the value is valid as it stands in the formats PlainImageOf
      // accepts.
      StampHaloLine(*plain, points, int(used), pen, halo.color().rgb(), pen.color().rgb());
      continue;
    }
    canvas.setPen(halo);
    for (const QPoint& d : kHaloOffsets) {
      // The painter is shifted and shifted back, so the points are reused unchanged and the
      // transform is as before for the next stroke.
      canvas.translate(d);
      canvas.drawPolyline(points, int(used));
      canvas.translate(-d);
    }
    canvas.setPen(pen);
    canvas.drawPolyline(points, int(used));
  }
}

void DrawSelectedPointZips(QImage& bitmap, const TZipcodeSet& zips, const TMapZoom& zoom, TColor color,
                           double showPointZipsAt, std::int32_t pointZipSize)
{
  if (zoom.PixelsPerDegree() < showPointZipsAt || pointZipSize <= 0 || zips.Empty())
    return;
  QPainter canvas(&bitmap);
  DrawSelectedPointZips(canvas, zips, zoom, color, showPointZipsAt, pointZipSize);
}

void DrawSelectedPointZips(QPainter& canvas, const TZipcodeSet& zips, const TMapZoom& zoom, TColor color,
                           double showPointZipsAt, std::int32_t pointZipSize)
{
  const int s = pointZipSize;
  if (zoom.PixelsPerDegree() < showPointZipsAt || s <= 0 || zips.Empty())
    return;
  // Points are collected first so that the frames can be drawn in two passes.
  std::vector<QPoint> points;
  for (const TZipcode* zip : zips)
    if (zip->IsPoint())
      points.push_back(Pixel(zoom, zip->Location().Longitude(), zip->Location().Latitude()));
  DrawPointZipFrames(canvas, points, s, color);
}

namespace {

void DrawPointZipFrames(QPainter& canvas, const std::vector<QPoint>& points, int s, TColor color)
{
  if (points.empty())
    return;
  const TPainterState state(canvas);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(Qt::white, 1));
  // The white frames of the whole set go first; otherwise the halo of one zip could cover the
  // coloured frame of its neighbour. The halo is shifted right, left, down and up: at (50, 50)
  // with s = 4 the frame's corners are (46, 46) and (54, 54), and the first white one has (47, 46)
  // and (55, 54).
  for (const QPoint& p : points) {
    const int x = p.x(), y = p.y();
    DrawBoxRectangle(canvas, x - s + 1, y - s, x + s + 1, y + s);
    DrawBoxRectangle(canvas, x - s - 1, y - s, x + s - 1, y + s);
    DrawBoxRectangle(canvas, x - s, y - s + 1, x + s, y + s + 1);
    DrawBoxRectangle(canvas, x - s, y - s - 1, x + s, y + s - 1);
  }
  canvas.setPen(QPen(ToQColor(color), 1));
  for (const QPoint& p : points)
    DrawBoxRectangle(canvas, p.x() - s, p.y() - s, p.x() + s, p.y() + s);
}

}  // namespace

void DrawSelectedAccounts(QImage& bitmap, const TSelectedAccountList& accounts, const TMapZoom& zoom, TColor color,
                          bool outline, const std::vector<TSelectedAccountSymbol>& segments)
{
  if (accounts.empty())
    return;
  QPainter canvas(&bitmap);
  DrawSelectedAccounts(canvas, accounts, zoom, color, outline, segments);
}

void DrawSelectedAccounts(QPainter& canvas, const TSelectedAccountList& accounts, const TMapZoom& zoom, TColor color,
                          bool outline, const std::vector<TSelectedAccountSymbol>& segments)
{
  if (accounts.empty())
    return;
  const TPainterState state(canvas);
  const QColor k = ToQColor(color);
  canvas.setBrush(k);
  const double ppd = zoom.PixelsPerDegree();
  for (const TAccount* account : accounts) {
    const std::int32_t index = account->SegmentIndex();
    // An account whose segment has no entry in the list is skipped, which also protects the index
    // below.
    if (index < 0 || std::size_t(index) >= segments.size())
      continue;
    const TSelectedAccountSymbol& segment = segments[std::size_t(index)];
    const int e = segment.fAccountPixels;
    if (!segment.fVisible || e < 1)
      continue;
    const QPoint p = Pixel(zoom, account->Longitude(), account->Latitude());
    const int x = p.x(), y = p.y();
    // Below the segment's scale the account shrinks to a single dot instead of vanishing.
    if (ppd < segment.fAppearsAt) {
      canvas.setPen(QPen(k, 1));
      canvas.drawPoint(p);
      continue;
    }
    // At a size of 1 a white outline would leave hardly any of the fill, so the outline then takes
    // the fill colour.
    if (outline)
      canvas.setPen(QPen(e > 1 ? QColor(Qt::white) : k, 1));
    else
      canvas.setPen(Qt::NoPen);
    switch (segment.fShape) {
    case ssRectangle:
      DrawBoxRectangle(canvas, x - e, y - e, x + e, y + e);
      break;
    case ssCircle:
      DrawBoxEllipse(canvas, x - e, y - e, x + e, y + e);
      break;
    case ssRoundedRectangle:
      canvas.drawRoundedRect(ExclusiveBox(x - e, y - e, x + e, y + e), 2.5, 2.5);
      break;
    case ssDiamond:
      DrawSymbolPolygon(canvas, DiamondPolygon(x, y, e));
      break;
    case ssStar:
      DrawSymbolPolygon(canvas, StarPolygon(x, y, e));
      break;
    default:  // ssH, the triangles and the cross are not drawn
      break;
    }
  }
}

// --- tool overlays ------------------------------------------------------------

QFont OverlayFont(const QString& fontName, int fontSize)
{
  QFont font(fontName);
  // Qt rejects point sizes of zero or less, hence the floor of 1.
  font.setPointSize(std::max(fontSize, 1));
  return font;
}

void DrawCaption(QPainter& canvas, const QString& text, const QPoint& p, bool above)
{
  if (text.isEmpty())
    return;
  // Measures with the painter's current font, so the caller must set the font first.
  const QFontMetrics metrics = canvas.fontMetrics();
  const int h = metrics.height();
  const int w = metrics.horizontalAdvance(text);
  const int x = p.x() - w / 2;
  // Leaves half a line between point and text on either side. With h = 16 the top lies 24 pixels
  // above the point, so the text ends 8 above it, or it starts 8 below.
  const int y = above ? p.y() - (3 * h) / 2 : p.y() + h / 2;
  canvas.setBrush(Qt::NoBrush);
  HaloTextAt(canvas, x, y, text, RGBColor(0, 0, 0));
}

void DrawCaption(const QString& text, QImage& bitmap, const QPoint& p, bool above, const QFont& font)
{
  QPainter canvas(&bitmap);
  Prepare(canvas);
  canvas.setFont(font);
  DrawCaption(canvas, text, p, above);
}

double PixelDistance(const TMapZoom& zoom, const QPoint& a, const QPoint& b, bool miles)
{
  // The zoom's vertical value is a Mercator one and must be turned back into a latitude; the
  // longitude needs no such step.
  return GreatCircleDistance(MercatorToLatitude(zoom.CalcLatitude(a.y())), zoom.CalcLongitude(a.x()),
                             MercatorToLatitude(zoom.CalcLatitude(b.y())), zoom.CalcLongitude(b.x()), miles);
}

QString FormatCount(double value)
{
  // Infinity and NaN have no integer value to round to, so they are printed as they are.
  if (!std::isfinite(value))
    return QString::number(value);
  QLocale locale;
  // Clearing the flag turns digit grouping on even where the locale's options omit it: 1234.6 is
  // rounded to 1235 and shown as 1,235 in US English.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(qlonglong(std::llrint(value)));
}

QString DistanceText(double distance, bool miles)
{
  return FormatCount(distance) + (miles ? QStringLiteral(" miles") : QStringLiteral(" km"));
}

void DrawDistance(QImage& bitmap, const QPoint& o, const QPoint& c, const QString& nameO, const QString& nameC,
                  const TMapZoom& zoom, bool miles, const QFont& font)
{
  QPainter canvas(&bitmap);
  Prepare(canvas);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LinePen(RGBColor(255, 255, 255), 2));
  for (const QPoint& d : kHaloOffsets)
    canvas.drawLine(o + d, c + d);
  canvas.setPen(LinePen(kSelectionRed, 2));
  canvas.drawLine(o, c);

  canvas.setPen(QPen(Qt::white, 1));
  canvas.setBrush(ToQColor(kDarkRed));
  // Drawn after the line, so the dots cover its ends.
  for (const QPoint& p : {o, c})
    DrawBoxEllipse(canvas, p.x() - 6, p.y() - 6, p.x() + 6, p.y() + 6);

  canvas.setFont(font);
  // The upper point gets its name above and the lower one below, which keeps the names off the
  // line between them. At equal heights both names go below, away from the distance above the
  // middle.
  DrawCaption(canvas, nameO, o, o.y() < c.y());
  DrawCaption(canvas, nameC, c, c.y() < o.y());
  DrawCaption(canvas, DistanceText(PixelDistance(zoom, o, c, miles), miles),
              QPoint((o.x() + c.x()) / 2, (o.y() + c.y()) / 2), true);
}

void DrawZoomRectangle(QImage& bitmap, const QPoint& o, const QPoint& c, const TMapZoom& zoom, bool miles,
                       const QFont& font)
{
  QPainter canvas(&bitmap);
  Prepare(canvas);
  // Accepts a drag in any direction: from (80, 60) to (30, 90) the box starts at (30, 60) and is
  // 50 wide and 30 high.
  const QRect box(std::min(o.x(), c.x()), std::min(o.y(), c.y()), std::abs(c.x() - o.x()), std::abs(c.y() - o.y()));
  QPainterPath path;
  path.addRect(box);
  TranslucentFill(canvas, path);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LinePen(kOverlayGrey, 2));
  canvas.drawRect(box);

  canvas.setFont(font);
  // The width is measured along the row of o and the height along its column, so the two captions
  // sit on the sides that meet at the starting corner.
  DrawCaption(canvas, DistanceText(PixelDistance(zoom, o, QPoint(c.x(), o.y()), miles), miles),
              QPoint((o.x() + c.x()) / 2, o.y()), true);
  DrawCaption(canvas, DistanceText(PixelDistance(zoom, o, QPoint(o.x(), c.y()), miles), miles),
              QPoint(o.x(), (o.y() + c.y()) / 2), true);
}

void DrawQueryPolygon(QImage& bitmap, const QPolygon& points)
{
  if (points.isEmpty())
    return;
  QPolygon ring = points;
  // drawPolyline does not close a figure, so the first point is repeated at the end of a copy.
  ring << points.first();
  QPainter canvas(&bitmap);
  Prepare(canvas);
  QPainterPath path;
  // With this rule, areas that a self-crossing outline covers twice stay unfilled.
  path.setFillRule(Qt::OddEvenFill);
  path.addPolygon(ring);
  TranslucentFill(canvas, path);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LinePen(kOverlayGrey, 2));
  canvas.drawPolyline(ring);
}

TPixelBox DrawQueryCircle(QImage& bitmap, const QPoint& o, const QPoint& c, const TMapZoom& zoom, bool miles,
                          const QFont& font)
{
  const double dx = c.x() - o.x(), dy = c.y() - o.y();
  // The radius is the pixel distance to c, rounded: offsets of 30 and 40 give 50. The caption
  // below measures from o to c itself and not along the drawn horizontal radius.
  const int r = int(std::lrint(std::sqrt(dx * dx + dy * dy)));
  const TPixelBox box{QPoint(o.x() - r, o.y() - r), QPoint(o.x() + r, o.y() + r)};

  QPainter canvas(&bitmap);
  Prepare(canvas);
  QPainterPath path;
  path.addEllipse(QPointF(o), r, r);
  TranslucentFill(canvas, path);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(LinePen(kOverlayGrey, 2));
  canvas.drawEllipse(o, r, r);
  canvas.drawLine(o, QPoint(o.x() + r, o.y()));
  // The arrowhead and centre dot need a radius of at least 11; on a smaller circle they would hide
  // the figure.
  if (2 * r > 20) {
    const QPoint arrow[3] = {{o.x() + r - 7, o.y() - 5}, {o.x() + r - 1, o.y()}, {o.x() + r - 7, o.y() + 5}};
    canvas.drawPolyline(arrow, 3);
    canvas.setPen(QPen(ToQColor(kOverlayGrey), 1));
    canvas.setBrush(ToQColor(kOverlayGrey));
    DrawBoxEllipse(canvas, o.x() - 5, o.y() - 5, o.x() + 5, o.y() + 5);
  }
  canvas.setFont(font);
  DrawCaption(canvas, QStringLiteral("Radius: ") + DistanceText(PixelDistance(zoom, o, c, miles), miles),
              QPoint((o.x() + o.x() + r) / 2, o.y()), true);
  // The bounds of the circle in pixels, not clipped, so they can reach outside the bitmap.
  return box;
}

// --- selection summary -------------------------------------------------------

std::int32_t SummaryLabelSize(const TSummaryLabel& label, double ppd)
{
  // Interpolates between the two sizes. With sizes 8 to 20 over scales 10 to 50, a scale of 30
  // gives 8 + 12 * 20 / 40 = 14. The second test keeps the divisor positive. A scale below
  // fShowLabelAt yields less than the minimum size, as there is no lower clamp.
  if (ppd < label.fMaxLabelAt && label.fShowLabelAt < label.fMaxLabelAt)
    return label.fMinSizeOfLabel +
           std::int32_t(std::lrint((label.fMaxSizeOfLabel - label.fMinSizeOfLabel) * (ppd - label.fShowLabelAt) /
                                   (label.fMaxLabelAt - label.fShowLabelAt)));
  return label.fMaxSizeOfLabel;
}

std::int32_t DrawSelectionSummary(QImage& bitmap, const QStringList& lines, const TSummaryLabel& label, double ppd,
                                  int boxWidth, int boxHeight, const QPoint& center)
{
  const int n = int(lines.size());
  if (n == 0)
    return 0;
  qsizetype m = 0;
  for (const QString& line : lines)
    m = std::max(m, line.size());
  const std::int32_t size = SummaryLabelSize(label, ppd);
  QFont font(label.fFontName);
  font.setPointSize(std::max(size, 1));
  // The width is estimated from a row of 8s as long as the longest line, so it depends on the
  // number of characters and not on the text itself.
  const int w = QFontMetrics(font, &bitmap).horizontalAdvance(QString(m, QLatin1Char('8')));
  // The text height, the same for "8" as for any line.
  int h = QFontMetrics(font, &bitmap).height();

  double f = 1;
  if (boxWidth < w)
    f = double(boxWidth) / w;
  // Lines are 2 pixels apart with no gap after the last: three lines of height 12 need 3 * 14 - 2
  // = 40 pixels.
  const int block = n * (h + 2) - 2;
  if (boxHeight < block)
    f = std::min(f, double(boxHeight) / block);
  // Text that would shrink below 8 points is not drawn, and 0 reports that. For a block of 40 in a
  // box 30 high f is 0.75, so size 12 is drawn at 9, but size 10 would be 7.5 and is left out.
  if (f * size < 8)
    return 0;
  const std::int32_t drawn = std::int32_t(std::lrint(f * size));
  font.setPointSize(std::max(drawn, 1));

  QPainter canvas(&bitmap);
  Prepare(canvas);
  canvas.setFont(font);
  canvas.setBrush(Qt::NoBrush);
  const QFontMetrics metrics = canvas.fontMetrics();
  // The font may have shrunk, so the height is measured again before the block is centred.
  h = metrics.height();
  int y = center.y() - (n * h + 2 * n - 2) / 2;
  for (const QString& line : lines) {
    HaloTextAt(canvas, center.x() - metrics.horizontalAdvance(line) / 2, y, line, kSelectionRed);
    y += h + 2;
  }
  return drawn;
}

std::int32_t SelectedAccountCount(const TMapSelection& selection, std::int32_t index)
{
  const TSelectedAccountList& accounts = selection.SelectedAccounts();
  // A negative index stands for the accounts of all segments together.
  if (index < 0)
    return std::int32_t(accounts.size());
  return std::int32_t(std::count_if(accounts.begin(), accounts.end(),
                                    [index](const TAccount* a) { return a->SegmentIndex() == index; }));
}

double SelectedZipData(const TMapSelection& selection, std::int32_t column)
{
  double sum = 0;
  // The same column number is asked of the zips and of the accounts, and both go into one total;
  // an empty selection gives 0.
  for (const TZipcode* zip : selection.SelectedZips())
    sum += zip->GetNumbericData(column);
  for (const TAccount* account : selection.SelectedAccounts())
    sum += account->GetData(column);
  return sum;
}

std::int32_t SelectedTerritoryAccounts(const TMapSelection& selection, std::int32_t index)
{
  std::int32_t sum = 0;
  // As above, a negative index takes the territory's whole account count instead of one segment's.
  for (const TTerritory* territory : selection.SelectedTerritories())
    sum += index < 0 ? territory->Accounts().Count() : territory->GetSegmentCount(index);
  return sum;
}

double SelectedTerritoryData(const TMapSelection& selection, std::int32_t column)
{
  double sum = 0;
  for (const TTerritory* territory : selection.SelectedTerritories())
    sum += territory->GetData(column);
  return sum;
}

std::int32_t SelectedDistrictAccounts(const TMapSelection& selection, std::int32_t index)
{
  std::int32_t sum = 0;
  // Follows the territory version, with the district's own total for a negative index.
  for (const TDistrict* district : selection.SelectedDistricts())
    sum += index < 0 ? district->TotalAccounts() : district->GetSegmentCount(index);
  return sum;
}

double SelectedDistrictData(const TMapSelection& selection, std::int32_t column)
{
  double sum = 0;
  for (const TDistrict* district : selection.SelectedDistricts())
    sum += district->GetData(column);
  return sum;
}
