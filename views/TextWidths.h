#pragma once
// The widths of texts in one font, as QFontMetricsF lays them out, summed
// from the advances of their characters and the kerning of each pair of
// neighbours, each measured once, rather than shaped a text at a time: a
// column of thousands of names and figures is measured in the time a
// handful of them take to shape. Texts of other than printable ASCII, and
// texts where the font joins letters into a ligature, are shaped whole.

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <array>
#include <vector>

class TTextWidths {
public:
  explicit TTextWidths(const QFont& font);
  const QFont& Font() const { return fFont; }
  // The laid-out width of the text.
  qreal Width(const QString& text);
  // The same shaped whole, as the style lays it out.
  qreal ShapedWidth(const QString& text) const { return fMetrics.horizontalAdvance(text); }

private:
  static constexpr char16_t kFirst = 0x20;  // the printable ASCII characters
  static constexpr int kCount = 0x7F - kFirst;
  qreal Advance(int c);
  qreal Kerning(int left, int right);

  QFont fFont;
  QFontMetricsF fMetrics;
  std::array<qreal, kCount> fAdvances;
  std::vector<float> fKernings;  // kCount by kCount, NaN until measured, infinite for a ligature
};
