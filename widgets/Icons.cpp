/*
 * Loads bundled SVG icons and turns them into pixmaps, icons and mouse cursors. Everything drawn
 * from an SVG goes through SvgSource, which caches the file's bytes, and then TvPixmap, which
 * colours and renders them. TvIcon puts an engine between the two so that rendering waits until an
 * icon is used, while the named cursors are composed from two such pixmaps at once. Brush rings
 * need no SVG: they are painted and then given their transparency pixel by pixel. Icons and
 * cursors are kept in static caches by name or number.
 */
#include "widgets/Icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <array>

// Q_INIT_RESOURCE declares a function in the scope around it, so it has to be used outside any
// namespace; hence this helper stands before the unnamed one.
static void InitIconResources() { Q_INIT_RESOURCE(Icons); }

namespace {

const QString kPrefix = QStringLiteral(":/tv/icons/");

void EnsureResources()
{
  // The initialiser of a function static runs once, so repeated calls register the resources a
  // single time.
  static const bool done = (InitIconResources(), true);
  (void)done;
}

QByteArray SvgSource(const QString& name)
{
  EnsureResources();
  static QHash<QString, QByteArray> cache;
  auto it = cache.find(name);
  if (it != cache.end())
    return *it;
  QByteArray data;
  QFile file(kPrefix + name + QStringLiteral(".svg"));
  if (file.open(QIODevice::ReadOnly))
    data = file.readAll();
  // A name without a file is cached too, as empty bytes, so the resource is not searched again.
  cache.insert(name, data);
  return data;
}

struct TNamedCursor {
  const char* fName;
  const char* fIcon;
  int fHotX, fHotY;  // in the 24-unit icon grid
};

// Numbers 70 to 78 in order.
constexpr std::array<TNamedCursor, 9> kNamedCursors{{
    {"CUPCAKE", "cake", 12, 12},
    {"PAN", "hand-move", 12, 12},
    {"ZOOMIN", "zoom-in", 10, 10},
    {"ZOOMOUT", "zoom-out", 10, 10},
    {"CIRCLE", "circle-dashed", 12, 12},
    {"POLYGON", "lasso", 5, 21},
    {"TERRITORY", "polygon", 12, 12},
    {"RECOLOR", "bucket-droplet", 20, 18},
    {"PADLOCK", "lock", 12, 12},
}};

QCursor MakeCursor(const TNamedCursor& c)
{
  // A black glyph with a white halo so it shows on any map colour.
  constexpr int kGlyph = 24, kMargin = 4, kSize = kGlyph + 2 * kMargin;
  const QPixmap black = TvPixmap(QString::fromLatin1(c.fIcon), kGlyph, Qt::black);
  const QPixmap white = TvPixmap(QString::fromLatin1(c.fIcon), kGlyph, Qt::white);
  QPixmap pix(kSize, kSize);
  pix.fill(Qt::transparent);
  {
    QPainter p(&pix);
    // Stamps the white glyph at the 24 offsets around the centre, up to 2 pixels away. The 4 pixel
    // margin leaves room for them, and the black glyph goes on last to stay on top.
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (dx || dy)
          p.drawPixmap(kMargin + dx, kMargin + dy, white);
    p.drawPixmap(kMargin, kMargin, black);
  }
  // The hot spot moves with the glyph: 12, 12 in the icon grid becomes 16, 16 in the 32 pixel
  // picture.
  return QCursor(pix, kMargin + c.fHotX, kMargin + c.fHotY);
}

}  // namespace

bool HasTvIcon(const QString& name) { return !SvgSource(name).isEmpty(); }

QStringList TvIconNames()
{
  EnsureResources();
  QStringList names;
  const auto entries = QDir(kPrefix).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
  for (const QString& entry : entries)
    names << entry.chopped(4);
  return names;
}

QPixmap TvPixmap(const QString& name, int size, const QColor& color)
{
  QByteArray svg = SvgSource(name);
  if (svg.isEmpty() || size <= 0)
    return QPixmap();
  // The replacement detaches this copy, so the cached source keeps its placeholder for the next
  // colour. HexRgb leaves out the alpha, which is applied after rendering.
  svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(svg);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
  }
  if (color.alpha() < 255) {
    QPainter p(&image);
    // DestinationIn keeps the picture's colours and scales its opacity by the fill's alpha, so 128
    // makes every pixel about half as opaque.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(image.rect(), QColor(0, 0, 0, color.alpha()));
  }
  return QPixmap::fromImage(image);
}

namespace {

// The icon's pixmaps at every size and in both modes, as TvIcon gives them.
QIcon RenderedTvIcon(const QString& name, const QColor& normal, const QColor& disabled)
{
  QIcon icon;
  for (int size : {16, 20, 24, 32, 48}) {
    icon.addPixmap(TvPixmap(name, size, normal), QIcon::Normal);
    icon.addPixmap(TvPixmap(name, size, disabled), QIcon::Disabled);
  }
  return icon;
}

// Renders the icon's pixmaps the first time the icon is drawn or measured
// (most icons of the ribbon sit on tabs and menus not yet shown), then
// answers from them: the same pixmaps at the same sizes.
class TTvIconEngine : public QIconEngine {
public:
  TTvIconEngine(const QString& name, const QColor& normal, const QColor& disabled)
    : fName(name), fNormal(normal), fDisabled(disabled)
  {
  }

  QIconEngine* clone() const override
  {
    auto* copy = new TTvIconEngine(fName, fNormal, fDisabled);
    // Hands over what is already rendered, so a copy of a drawn icon need not render again.
    copy->fIcon = fIcon;
    return copy;
  }
  QString key() const override { return QStringLiteral("TvIcon"); }
  // Answered without rendering. TvIcon creates an engine only for a name the set holds, so there
  // is something to draw.
  bool isNull() override { return false; }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
  {
    return Rendered().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
  {
    if (scale <= 1)
      return pixmap(size, mode, state);
    // The inner icon multiplies the size by the scale again, so it is divided out first: 48 at
    // scale 2 asks for 24 at scale 2.
    return Rendered().pixmap(size / scale, scale, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
  {
    Rendered().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
  {
    return Rendered().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
  {
    return Rendered().availableSizes(mode, state);
  }

private:
  const QIcon& Rendered()
  {
    if (fIcon.isNull())
      fIcon = RenderedTvIcon(fName, fNormal, fDisabled);
    return fIcon;
  }

  QString fName;
  QColor fNormal, fDisabled;
  QIcon fIcon;
};

}  // namespace

QIcon TvIcon(const QString& name)
{
  static QHash<QString, QIcon> cache;
  auto it = cache.find(name);
  if (it != cache.end())
    return *it;
  QIcon icon;
  if (HasTvIcon(name)) {
    // The colours are those of the palette at the first request for a name; later requests get the
    // cached icon. The QIcon owns the engine.
    const QPalette palette = QApplication::palette();
    icon = QIcon(new TTvIconEngine(name, palette.color(QPalette::Active, QPalette::WindowText),
                                   palette.color(QPalette::Disabled, QPalette::WindowText)));
  }
  cache.insert(name, icon);
  return icon;
}

QCursor NamedMapCursor(const QString& name)
{
  static QHash<QString, QCursor> cache;
  auto it = cache.find(name);
  if (it != cache.end())
    return *it;
  for (const TNamedCursor& c : kNamedCursors)
    if (name == QLatin1String(c.fName))
      return *cache.insert(name, MakeCursor(c));
  // Unknown names are not cached, so the hash holds at most one entry for each table row.
  return QCursor(Qt::ArrowCursor);
}

// The radius grows by 10 and starts over after 20 numbers: 1 gives 10, 20 gives 200 and 21 gives
// 10 again.
int BrushRingRadius(int number) { return 10 * ((number - 1) % 20) + 10; }

QImage BrushRingImage(int number)
{
  if (number < 1 || number > 60)
    return QImage();
  const int r = BrushRingRadius(number), d = 2 * r;
  // The background key is one step off white in each channel, so the alpha pass can tell it from
  // the halo.
  constexpr QRgb kKey = 0xFFFEFEFE, kWhite = 0xFFFFFFFF;
  const QRgb ring = number <= 20 ? 0xFF000000 : number <= 40 ? 0xFFFF0000 : 0xFF0000FF;
  QImage image(d, d, QImage::Format_ARGB32);
  image.fill(kKey);
  {
    QPainter p(&image);  // no antialiasing: the alpha pass below keys on exact colours
    // The 2 pixel inset leaves room for half the pen's width plus the 1 pixel shift of the halo.
    const QRect box(2, 2, d - 4, d - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB4, 0xB4, 0xB4));
    p.drawEllipse(box);
    const auto ringAndCross = [&](int dx, int dy) {
      p.drawEllipse(box.translated(dx, dy));
      // The two smallest rings, with radii 10 and 20, get no cross; ring 3, with radius 30, is the
      // first to have one.
      if (r > 20) {
        p.drawLine(r - 7 + dx, r + dy, r + 6 + dx, r + dy);
        p.drawLine(r + dx, r - 7 + dy, r + dx, r + 6 + dy);
      }
    };
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(kWhite), 2));
    // Nine white passes, each shifted by at most a pixel, leave a white edge on both sides of the
    // coloured line drawn over them.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        ringAndCross(dx, dy);
    p.setPen(QPen(QColor(ring), 2));
    ringAndCross(0, 0);
  }
  for (int y = 0; y < d; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < d; ++x) {
      const QRgb c = line[x];
      // Background pixels vanish, halo and ring stay solid, and what remains is the grey disc,
      // which becomes see-through.
      const int alpha = c == kKey ? 0 : (c == kWhite || c == ring) ? 255 : 85;
      line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha);
    }
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QCursor MapCursor(int number)
{
  if (number >= 1 && number <= 60) {
    static QHash<int, QCursor> rings;
    auto it = rings.find(number);
    if (it == rings.end()) {
      const int r = BrushRingRadius(number);
      it = rings.insert(number, QCursor(QPixmap::fromImage(BrushRingImage(number)), r, r));
    }
    return *it;
  }
  if (number == -20)
    return QCursor(Qt::WhatsThisCursor);
  // The number is an index into the table, offset by 70: 71 is row 1, "PAN". Adding a row extends
  // the range by itself.
  if (number >= 70 && number < 70 + int(kNamedCursors.size()))
    return NamedMapCursor(QString::fromLatin1(kNamedCursors[number - 70].fName));
  return QCursor(Qt::ArrowCursor);
}
