#pragma once
#include <QPainterPath>
#include <QString>

#include "support/Colors.h"

class QPainter;

// Text with an outline of another colour, readable on any map background.
// The preferred way strokes the glyph outlines with a wide round pen and
// fills them (or writes the text over them); where no outline path can be
// made (a printer, PDF or picture device) the text is written eight times
// one pixel around its place in the outline colour, then once in its own.
// Positions are the text's top-left corner in pixels; the text colour is the
// painter's pen colour, the font the painter's font.

// The glyph outlines of a text, relative to its top-left corner, built once
// and drawn at several places.
struct TStrokedTextPath {
  QPainterPath Path;
  int Count = 0;  // elements of Path; 0 when no path is available
  QString Text;   // kept for the halo fallback
};

// Halo text; an empty text draws nothing. The pen is restored afterwards.
void DrawHaloText(QPainter& canvas, const QString& text, int x, int y, TColor textColor, TColor haloColor);
// The outlines of the text in the painter's font on its device; Count 0 for
// an empty text or a device without paths.
void BuildTextPath(QPainter& canvas, TStrokedTextPath& path, const QString& text);
// The outline stroked at (x, y) with a solid round-capped, round-joined pen.
void StrokeTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, int penWidth, TColor color);
// The outline filled at (x, y).
void FillTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, TColor color);
// A prepared path: stroked in the outline colour and filled in the text
// colour, or the halo of its text when it has no path.
void DrawTextPath(QPainter& canvas, const TStrokedTextPath& path, int x, int y, int penWidth,
                  TColor textColor, TColor outlineColor);
// One-off outlined text: the stroked outline with the text written over it
// (the pen colour is left at the text colour), or the halo.
void DrawStrokedText(QPainter& canvas, const QString& text, int x, int y, int penWidth,
                     TColor textColor, TColor outlineColor);
