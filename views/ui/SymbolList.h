#pragma once
#include <QComboBox>
#include <QImage>
#include <QRect>
#include <functional>

#include "support/Colors.h"

class TGeoCenter;
class TSegment;

// Item height of the symbol lists.
constexpr int kSymbolItemHeight = 35;

// The symbol box of an item of W by H pixels with a size limit: S =
// min(W - 4, H - 4, limit), h = S div 2, the box running from the centre
// less h to the centre plus h.
QRect SymbolBox(QSize item, int limit);

// The colours and pen of an item; a transparent symbol is outlined only.
struct TSymbolStyle {
  TColor fFill = clWhite;
  TColor fPen = clBlack;
  int fPenWidth = 1;
  bool fTransparent = false;
  int fLimit = 0;
};
TSymbolStyle SegmentSymbolStyle(const TSegment& segment);
TSymbolStyle CenterSymbolStyle(const TGeoCenter& center);

// One item of a list on silver: the segment list (rectangle, circle, rounded
// rectangle, diamond, star) or a centre list (star, circle, square,
// diamond). An index without a shape draws the background only.
QImage SegmentSymbolItem(int index, QSize size, const TSymbolStyle& style);
QImage CenterSymbolItem(int index, QSize size, const TSymbolStyle& style);

// An owner-drawn drop-down of symbols: items 35 pixels high, each drawn by
// fOnDrawItem (index, size) without text, the closed box showing the current
// item the same way.
class TSymbolList : public QComboBox {
  Q_OBJECT
public:
  explicit TSymbolList(QWidget* parent = nullptr);

  std::function<QImage(int index, QSize size)> fOnDrawItem;
  // The picture of an item at the list's item size.
  QImage ItemPicture(int index, QSize size) const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
