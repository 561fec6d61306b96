/*
 * Draws map text with an outline, either from glyph paths or as a halo of shifted copies.
 * BuildTextPath makes the choice from the paint device and records it in Count: above 0 means an
 * outline exists, 0 sends DrawTextPath and DrawStrokedText to DrawHaloText. A built path is
 * positioned relative to the text's top-left corner, so one path can be drawn at many places by
 * moving the painter. The outline colour goes down before the text colour, because the text has to
 * cover the inner part of the outline.
 */
#include "map/layers/StrokedText.h"

#include <QColor>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

namespace {

QColor ToQColor(TColor color)
{
  const TColor rgb = ResolveColor(color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

void SetPenColor(QPainter& canvas, TColor color)
{
  // Starts from the current pen so that its width and style survive the colour change.
  QPen pen = canvas.pen();
  pen.setColor(ToQColor(color));
  canvas.setPen(pen);
}

// Screen and memory devices can make glyph paths; printers, PDF and pictures
// take the halo, as the halo text is what they reproduce faithfully.
bool DeviceHasPaths(const QPainter& canvas)
{
  const QPaintDevice* device = canvas.device();
  if (!device)
    return false;
  switch (device->devType()) {
    case QInternal::Widget:
    case QInternal::Pixmap:
    case QInternal::Image:
    case QInternal::OpenGL:
    case QInternal::FramebufferObject:
      return true;
    default:
      return false;
  }
}

// Qt places text by its baseline; the callers give the top of the cell.
void WriteText(QPainter& canvas, int x, int y, const QString& text)
{
  canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

}  // namespace

void DrawHaloText(QPainter& canvas, const QString& text, int x, int y, TColor textColor, TColor haloColor)
{
  if (text.isEmpty())
    return;
  // Saved after the empty check and put back at the end, since both colours are set on the
  // painter's own pen.
  const QPen saved = canvas.pen();
  SetPenColor(canvas, haloColor);
  // The centre position is left out because the text itself is written there last, over the eight
  // copies.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx != 0 || dy != 0)
        WriteText(canvas, x + dx, y + dy, text);
  SetPenColor(canvas, textColor);
  WriteText(canvas, x, y, text);
  canvas.setPen(saved);
}

void BuildTextPath(QPainter& canvas, TStrokedTextPath& path, const QString& text)
{
  // Everything is reset before the early return, so a reused struct never keeps an old outline.
  // Text is stored even when no path follows, as DrawTextPath needs it for the halo.
  path.Path = QPainterPath();
  path.Count = 0;
  path.Text = text;
  if (text.isEmpty() || !DeviceHasPaths(canvas))
    return;
  // The font as the device resolves it, so the outline matches the text
  // that the painter writes there.
  const QFont font(canvas.font(), canvas.device());
  // The baseline is put one ascent below zero, the same shift WriteText uses, so that outline and
  // written text coincide.
  path.Path.addText(0, QFontMetrics(font).ascent(), font, text);
  path.Count = path.Path.elementCount();
}

void StrokeTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, int penWidth, TColor color)
{
  if (path.Count < 1)
    return;
  canvas.save();
  canvas.translate(x, y);
  // The stroke is centred on the glyph edge: with a width of 4, about 2 pixels lie outside the
  // glyph and 2 inside. The pen is passed in directly, so the painter's own pen plays no part.
  canvas.strokePath(path.Path, QPen(ToQColor(color), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  canvas.restore();
}

void FillTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, TColor color)
{
  if (path.Count < 1)
    return;
  canvas.save();
  canvas.translate(x, y);
  canvas.fillPath(path.Path, ToQColor(color));
  canvas.restore();
}

void DrawTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, int penWidth,
                  TColor textColor, TColor outlineColor)
{
  if (path.Count <= 0) {
    DrawHaloText(canvas, path.Text, x, y, textColor, outlineColor);
    return;
  }
  // Filling after stroking covers the inner half of the stroke; the other order would thin the
  // letters.
  StrokeTextPath(canvas, path, x, y, penWidth, outlineColor);
  FillTextPath(canvas, path, x, y, textColor);
}

void DrawStrokedText(QPainter& canvas, const QString& text, int x, int y, int penWidth,
                     TColor textColor, TColor outlineColor)
{
  TStrokedTextPath path;
  BuildTextPath(canvas, path, text);
  if (path.Count > 0) {
    StrokeTextPath(canvas, path, x, y, penWidth, outlineColor);
    SetPenColor(canvas, textColor);
    WriteText(canvas, x, y, text);
  } else {
    DrawHaloText(canvas, text, x, y, textColor, outlineColor);
  }
}
