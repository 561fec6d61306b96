#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/layers/Legend.h"
#include "map/layers/ThematicStyle.h"
#include "model/TerritoryDataType.h"
#include "support/Colors.h"
#include "support/NumberMask.h"

class TDataDefinition;
class TSalesForceAlignment;

// Stores a different value; true when it changed.
template <class T> bool StoreChanged(T& field, T value)
{
  if (field == value)
    return false;
  field = value;
  return true;
}

// The number mask of a territory value: the column's simple mask for a data
// column, "#,##0" for counts and for a column that does not exist.
QString TerritorySeriesMask(const TDataDefinition* definition, TTerritoryDataType type, int index);
// The display name of a territory value. The zip count names the zip codes
// by their plural shape name or their singular one.
QString TerritorySeriesTitle(const TSalesForceAlignment* alignment, const TDataDefinition* definition,
                             TTerritoryDataType type, int index, bool pluralZipName);

// A member name read from a project: an unknown name gives tdtZipCount, a
// missing member leaves the value as it is.
void ReadTerritoryDataType(const TJsonValue& obj, TTerritoryDataType& var, const char* name);

// The members the bivariate map and its legend share, in their stored
// order: "X Data Series", "X Data Index", "Y Data Series", "Y Data Index",
// "X Break Point", "Y Break Point" and the four colours. Reading leaves
// missing members as they are; an unknown series name gives tdtZipCount.
struct TBivariateMembers {
  TTerritoryDataType& fXSeries;
  std::int32_t& fXIndex;
  TTerritoryDataType& fYSeries;
  std::int32_t& fYIndex;
  double& fXDivide;
  double& fYDivide;
  TColor& fHiHi;
  TColor& fHiLo;
  TColor& fLoHi;
  TColor& fLoLo;
  void Write(TJsonWriter& writer) const;
  void Read(const TJsonValue& obj) const;
};

// TextOutAngle: text rotated by the angle in degrees (counter-clockwise, 90
// reads upwards) whose unrotated top-left corner lies at (x, y).
void TextOutAngle(QPainter& canvas, int angle, int x, int y, const QString& text);

enum TThematicLegendType : std::uint8_t { ltZipcode, ltTerritory };
QString ThematicLegendTypeName(TThematicLegendType type);

// One line of a thematic legend: a run of categories with its range text.
class TThematicLegendLine {
public:
  std::int32_t fToIndex = 0;
  QString fText;
  std::int32_t fFromIndex = 0;
  TColor fColor = clWhite;
  double fFromValue = 0;
  double fToValue = 0;
};

// The legend of a thematic map: the style's categories with their colours
// and ranges, at most MaximumLines lines (more categories are grouped).
class TThematicLegend : public TCustomLegend {
public:
  TThematicLegend(TThematicLegendType type, TSalesForceAlignment* alignment, TThematicStyle* style,
                  TDataDefinition* dataDefinition, TOnGetMapHeight onGetMapHeight,
                  std::vector<const TGeoCenter*> geoCentersList);

  void Redraw() override;
  // Legacy record: version 1, the base record, 1 byte type, int32 lines.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete object: the base members, "Type", "Maximum Number of Lines".
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& obj) override;
  bool IsValid() const override;

  // Rebuilds the lines from the style.
  void BuildLines();
  const std::vector<std::unique_ptr<TThematicLegendLine>>& Lines() const { return fLines; }

  int MaximumLines() const { return fMaxLines; }
  // At least 2.
  void SetMaximumLines(int value);
  TThematicStyle* Style() const { return fStyle; }
  void SetStyle(TThematicStyle* style);
  TThematicLegendType Type() const { return fType; }
  // The title and the series text as drawn.
  QString Title() const;
  QString SeriesText() const;

private:
  TSalesForceAlignment* fAlignment = nullptr;
  TDataDefinition* fDataDefinition = nullptr;
  TThematicStyle* fStyle = nullptr;
  std::vector<std::unique_ptr<TThematicLegendLine>> fLines;
  TThematicLegendType fType = ltZipcode;
  std::int32_t fMaxLines = 10;
};

// The legend of the over-and-under map: the value's name, the two bounds and
// the three fill colours.
class TOverUnderLegend : public TCustomLegend {
public:
  TOverUnderLegend(TSalesForceAlignment* alignment, TDataDefinition* dataDefinition, TTerritoryDataType dataType,
                   int dataIndex, double lowerBound, double upperBound, TColor overColor, TColor underColor,
                   TOnGetMapHeight onGetMapHeight, std::vector<const TGeoCenter*> geoCentersList);

  void Redraw() override;
  // Legacy record: version 1, the base record, int32 type and index, the
  // bounds as doubles, the over and under colours.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& obj) override;
  bool IsValid() const override;

  TTerritoryDataType DataType() const { return fDataType; }
  void SetDataType(TTerritoryDataType type);
  int DataIndex() const { return fDataIndex; }
  void SetDataIndex(int index);
  double LowerBound() const { return fLowerBound; }
  void SetLowerBound(double value);
  double UpperBound() const { return fUpperBound; }
  void SetUpperBound(double value);
  TColor OverColor() const { return fOverColor; }
  void SetOverColor(TColor color);
  TColor UnderColor() const { return fUnderColor; }
  void SetUnderColor(TColor color);

  QString Title() const;
  QString SeriesText() const;
  // "> upper", "In Range", "< lower".
  std::array<QString, 3> LineTexts() const;

private:
  TSalesForceAlignment* fAlignment = nullptr;
  TDataDefinition* fDataDefinition = nullptr;
  TTerritoryDataType fDataType = tdtZipCount;
  std::int32_t fDataIndex = 0;
  double fLowerBound = 0;
  double fUpperBound = 0;
  TColor fOverColor = 0x2020CC;
  TColor fUnderColor = 0xDC2020;
};

// The four cells of a bivariate classification.
enum TBivariateCell : std::uint8_t { bcLowLow, bcLowHigh, bcHighLow, bcHighHigh };
// The cell of an (x, y) pair: a value at or above its break point is high.
TBivariateCell BivariateCellOf(double x, double y, double xDivide, double yDivide);
TColor BivariateCellColor(TBivariateCell cell, TColor hiHi, TColor hiLo, TColor loHi, TColor loLo);

// The legend of the bivariate map: the 2 x 2 grid of cell colours with the
// number of territories in each, the series names and the break points.
class TBivariateLegend : public TCustomLegend {
public:
  TBivariateLegend(TSalesForceAlignment* alignment, TDataDefinition* dataDefinition, TTerritoryDataType xSeries,
                   TTerritoryDataType ySeries, int xIndex, int yIndex, double xDivide, double yDivide,
                   TColor hiHi, TColor hiLo, TColor loHi, TColor loLo, TOnGetMapHeight onGetMapHeight,
                   std::vector<const TGeoCenter*> geoCentersList);

  void Redraw() override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& obj) override;
  bool IsValid() const override;

  // Territories per cell, low-low, low-high, high-low, high-high; left as
  // they are while either series is tdtNone.
  void CountQuadrants();
  const std::array<std::int32_t, 4>& BucketCount() const { return fBucketCount; }

  TTerritoryDataType XSeries() const { return fXSeries; }
  TTerritoryDataType YSeries() const { return fYSeries; }
  int XIndex() const { return fXIndex; }
  int YIndex() const { return fYIndex; }
  void SetXDataType(TTerritoryDataType series, int index);
  void SetYDataType(TTerritoryDataType series, int index);
  double XDivide() const { return fXDivide; }
  double YDivide() const { return fYDivide; }
  void SetXDivide(double value);
  void SetYDivide(double value);
  TColor HiHi() const { return fHiHi; }
  TColor HiLo() const { return fHiLo; }
  TColor LoHi() const { return fLoHi; }
  TColor LoLo() const { return fLoLo; }
  void SetHiHiColor(TColor color);
  void SetHiLoColor(TColor color);
  void SetLoHiColor(TColor color);
  void SetLoLoColor(TColor color);
  TColor CellColor(TBivariateCell cell) const;

  QString SeriesTitle(TTerritoryDataType series, int index) const;
  QString XMask() const;
  QString YMask() const;
  QString Title() const;

private:
  // The count in the cell whose middle is (x, y): nothing for 0.
  void DrawCount(QPainter& canvas, int x, int y, std::int32_t count, TColor cellColor);

  TSalesForceAlignment* fAlignment = nullptr;
  TDataDefinition* fDataDefinition = nullptr;
  std::int32_t fXIndex = 0;
  std::int32_t fYIndex = 0;
  TTerritoryDataType fXSeries = tdtNone;
  TTerritoryDataType fYSeries = tdtNone;
  TColor fHiHi = clWhite;
  TColor fLoHi = clWhite;
  TColor fHiLo = clWhite;
  double fXDivide = 0;
  double fYDivide = 0;
  TColor fLoLo = clWhite;
  std::array<std::int32_t, 4> fBucketCount{};
};
