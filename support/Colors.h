#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <QHash>
#include <vector>

// A colour in the stored layout: red in the low byte, then green, then blue
// (0x00BBGGRR). A high byte of 0xFF names a system colour, resolved through a
// fixed table.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor RGBColor(int red, int green, int blue)
{
  return TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
}
constexpr std::uint8_t RedOf(TColor c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GreenOf(TColor c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(TColor c) { return std::uint8_t((c >> 16) & 0xFF); }

// System colours (high byte 0xFF, the index in the low byte).
constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }
// The plain RGB of a colour: a system colour through the fixed table, any
// other colour its low three bytes.
TColor ResolveColor(TColor c);

TColor BlendColors(TColor first, TColor second, double t);
TColor ColorToRGB24(TColor c);
bool IsDarkColor(TColor c);
TColor ContrastTextColor(TColor c);
TColor ContrastColor(TColor c);
TColor LightenColor(TColor c, double t);
TColor DarkenColor(TColor c, double t);
void ColorToRGBBytes(TColor c, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void ColorToHSL(TColor c, double& hue, double& saturation, double& lightness);
QString ColorToHex(TColor c, const QString& prefix);

class TColorElement {
public:
  TColorElement(const QString& name, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
      : fName(name), fGreen(green), fRed(red), fBlue(blue) {}

  const QString& Name() const { return fName; }
  std::uint8_t Red() const { return fRed; }
  std::uint8_t Green() const { return fGreen; }
  std::uint8_t Blue() const { return fBlue; }
  TColor Color() const { return RGBColor(fRed, fGreen, fBlue); }
  void SetColor(TColor c);

private:
  QString fName;
  std::uint8_t fGreen;
  std::uint8_t fRed;
  std::uint8_t fBlue;
};

// The named standard colours (147 entries), in insertion order.
class TStandardColorList {
public:
  TStandardColorList();

  // Does nothing when the name is already there.
  void Add(const QString& name, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  int Count() const { return int(fList.size()); }
  // Throws std::out_of_range for an index outside 0..Count-1.
  const TColorElement& Item(int index) const;
  void SetItem(int index, std::unique_ptr<TColorElement> element);
  const TColorElement& operator[](int index) const { return Item(index); }
  int IndexOf(const QString& name) const;
  int IndexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  int IndexOf(TColor c) const;
  // Drawn with the model's random source.
  TColor RandomColor() const;

private:
  std::vector<std::unique_ptr<TColorElement>> fList;
  QHash<QString, int> fDict;
};

// The process-wide list.
TStandardColorList& StandardColors();
