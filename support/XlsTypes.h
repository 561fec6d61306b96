#pragma once
// Value types of the workbook engine: cell values, formats, apply masks.

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Excel's border line styles, in Excel's own order.
enum class TFlxBorderStyle : std::uint8_t {
  None, Thin, Medium, Dashed, Dotted, Thick, Double, Hair, Medium_dashed,
  Dash_dot, Medium_dash_dot, Dash_dot_dot, Medium_dash_dot_dot, Slanted_dash_dot
};

enum class THFlxAlignment : std::uint8_t {
  general, left, center, right, fill, justify, center_across_selection, distributed
};

enum class TVFlxAlignment : std::uint8_t { top, center, bottom, justify, distributed };

enum class TFlxFontStyle : std::uint8_t {
  Bold, Italic, StrikeOut, Superscript, Subscript, Outline, Shadow, Condense, Extend
};

class TFlxFontStyleSet {
public:
  constexpr TFlxFontStyleSet() = default;
  constexpr TFlxFontStyleSet(std::initializer_list<TFlxFontStyle> styles) {
    for (TFlxFontStyle s : styles) fBits |= Bit(s);
  }
  constexpr bool Contains(TFlxFontStyle s) const { return (fBits & Bit(s)) != 0; }
  constexpr void Include(TFlxFontStyle s) { fBits |= Bit(s); }
  constexpr void Exclude(TFlxFontStyle s) { fBits &= ~Bit(s); }
  constexpr bool IsEmpty() const { return fBits == 0; }
  constexpr std::uint16_t Bits() const { return fBits; }
  constexpr bool operator==(const TFlxFontStyleSet&) const = default;

private:
  static constexpr std::uint16_t Bit(TFlxFontStyle s) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(s));
  }
  std::uint16_t fBits = 0;
};

enum class TConditionType : std::uint8_t {
  NoComparison, Between, NotBetween, Equal, NotEqual, GreaterThan, LessThan,
  GreaterOrEqual, LessOrEqual
};

// A workbook colour: automatic, or an explicit RGB value held as 0xRRGGBB.
struct TExcelColor {
  bool fAutomatic = true;
  std::uint32_t fRgb = 0;

  static TExcelColor Automatic() { return {}; }
  static TExcelColor FromRgb(std::uint32_t rrggbb) { return {false, rrggbb & 0xFFFFFFu}; }
  // From a 24-bit colour with red in the low byte.
  static TExcelColor FromColor(std::uint32_t color);
  // Back to the form with red in the low byte.
  std::uint32_t ToColor() const;
  bool operator==(const TExcelColor&) const = default;
};

// Fill patterns, in the order of the xlsx pattern names.
enum class TFlxPatternStyle : std::uint8_t {
  None, Solid, MediumGray, DarkGray, LightGray, DarkHorizontal, DarkVertical,
  DarkDown, DarkUp, DarkGrid, DarkTrellis, LightHorizontal, LightVertical,
  LightDown, LightUp, LightGrid, LightTrellis, Gray125, Gray0625
};

struct TFlxFont {
  QString fName = QStringLiteral("Calibri");
  int fSize20 = 220;  // twentieths of a point
  TExcelColor fColor;
  TFlxFontStyleSet fStyle;
  bool operator==(const TFlxFont&) const = default;
};

struct TFlxFill {
  TFlxPatternStyle fPattern = TFlxPatternStyle::None;
  TExcelColor fFgColor;
  TExcelColor fBgColor;
  bool operator==(const TFlxFill&) const = default;
};

struct TFlxOneBorder {
  TFlxBorderStyle fStyle = TFlxBorderStyle::None;
  TExcelColor fColor;
  bool operator==(const TFlxOneBorder&) const = default;
};

struct TFlxBorders {
  TFlxOneBorder fLeft, fRight, fTop, fBottom, fDiagonal;
  bool operator==(const TFlxBorders&) const = default;
};

// A complete cell format.
struct TFlxFormat {
  TFlxFont fFont;
  TFlxFill fFill;
  TFlxBorders fBorders;
  QString fFormat;  // Excel number-format text; empty is General
  THFlxAlignment fHAlignment = THFlxAlignment::general;
  TVFlxAlignment fVAlignment = TVFlxAlignment::bottom;
  bool fWrapText = false;
  bool fShrinkToFit = false;
  std::uint8_t fRotation = 0;
  std::uint8_t fIndent = 0;
  bool fLocked = true;
  bool fHidden = false;
  bool operator==(const TFlxFormat&) const = default;
};

std::size_t FormatHash(const TFlxFormat& f);

// Which attributes of a format are applied to a cell; the others are kept.
struct TFlxApplyFormat {
  bool fFontName = false, fFontSize = false, fFontColor = false, fFontStyle = false;
  bool fFillPattern = false, fFillFgColor = false, fFillBgColor = false;
  bool fBorderLeft = false, fBorderRight = false, fBorderTop = false, fBorderBottom = false;
  bool fNumberFormat = false;
  bool fHAlignment = false, fVAlignment = false;
  bool fWrapText = false, fShrinkToFit = false, fRotation = false;
  bool fLocked = false, fHidden = false;

  void SetAllMembers(bool value);
  bool IsEmpty() const;
};

// Applies the attributes of source that mask names to target.
void ApplyMasked(TFlxFormat& target, const TFlxFormat& source, const TFlxApplyFormat& mask);

enum class TCellValueKind : std::uint8_t { Empty, Number, DateTime, Text, Boolean, Error, Formula };

// A cell's value. Date-times are held as a serial day count from 1899-12-30
// (independent of the workbook's date system). A formula holds its text and
// its cached result.
struct TCellValue {
  TCellValueKind fKind = TCellValueKind::Empty;
  TCellValueKind fResultKind = TCellValueKind::Empty;  // formulas only
  bool fBoolean = false;
  double fNumber = 0;
  QString fText;     // text, error code, or a formula's text result
  QString fFormula;  // formulas only, with the leading '='

  TCellValue() = default;
  TCellValue(double v) : fKind(TCellValueKind::Number), fNumber(v) {}
  TCellValue(int v) : fKind(TCellValueKind::Number), fNumber(v) {}
  TCellValue(long long v) : fKind(TCellValueKind::Number), fNumber(double(v)) {}
  TCellValue(bool v) : fKind(TCellValueKind::Boolean), fBoolean(v) {}
  TCellValue(const QString& v) : fKind(TCellValueKind::Text), fText(v) {}
  TCellValue(const char* v) : fKind(TCellValueKind::Text), fText(QString::fromUtf8(v)) {}
  TCellValue(const QDateTime& v);

  static TCellValue Error(const QString& code);
  static TCellValue Formula(const QString& formula);
  static TCellValue Formula(const QString& formula, const TCellValue& result);

  bool IsEmpty() const { return fKind == TCellValueKind::Empty; }
  // The value itself, or a formula's cached result.
  TCellValue Result() const;
  bool operator==(const TCellValue&) const = default;
};

// Text with font runs; the engine keeps the text.
struct TRichString {
  QString fText;
  TRichString() = default;
  TRichString(const QString& text) : fText(text) {}
  TRichString(const char* text) : fText(QString::fromUtf8(text)) {}
};

// Serial day numbers of a date system (1900 with its leap-year quirk, or 1904)
// to and from date-times; an invalid serial gives an invalid QDateTime.
QDateTime SerialToDateTime(double serial, bool dates1904);
double DateTimeToSerial(const QDateTime& value, bool dates1904);
// Between the engine's own form (days from 1899-12-30) and a system's serial.
double OleToSerial(double ole, bool dates1904);
double SerialToOle(double serial, bool dates1904);
