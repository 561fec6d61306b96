/*
 * Declares the state and interface of a view that holds named values, their average and two
 * bounds, and draws them into a chart and a grid set from outside. Settings enter through the
 * setters. The records, average and bounds sit in private fields that the counting and drawing
 * methods can share. Both drawing targets are raw pointers that start null, so they have to be set
 * before anything can be drawn into them. The settings can be stored and loaded in two forms, a
 * binary stream and JSON.
 */
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "map/view/CustomView.h"
#include "model/TerritoryDataType.h"
#include "support/Colors.h"

// Forward declarations are enough while the class holds just pointers to the two; code that calls
// into them needs their full headers.
class TChart;
class TTableGrid;

struct TTerritoryRecord {
  double Value = 0;
  QString Name;
};

// The territories' values of one measure in ascending order against the
// average and a lower and an upper bound, with the overage and the under
// capacity shaded, and the statistics grid beside it. The chart and the grid
// are the window's; the view draws into them.
class TSimpleTerritoryChartView : public TCustomView {
public:
  // Explicit, so that an alignment pointer does not turn into a view by silent conversion.
  explicit TSimpleTerritoryChartView(TSalesForceAlignment* xAlignment);
  ~TSimpleTerritoryChartView() override;

  TChart* Chart() const { return fChart; }
  // Replaces the pointer and nothing more: no drawing is started and the former chart is not
  // deleted.
  void SetChart(TChart* value) { fChart = value; }
  TTableGrid* Grid() const { return fGrid; }
  void SetGrid(TTableGrid* value) { fGrid = value; }

  // The measure and index in force: a data column or segment index outside
  // the alignment's lists reads as the zip count.
  TTerritoryDataType EffectiveSeries() const;
  std::int32_t EffectiveIndex() const;

  TTerritoryDataType ChartSeries() const { return fChartSeries; }
  void SetChartSeries(TTerritoryDataType value);
  std::int32_t DataIndex() const { return fDataIndex; }
  void SetDataIndex(std::int32_t value);
  // Takes both together because the index counts within the list that the measure selects, data
  // columns or segments.
  void SetChartType(TTerritoryDataType xType, std::int32_t xIndex);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  bool MultiColored() const { return fMultiColored; }
  void SetMultiColored(bool value);
  const QString& FontName() const { return fFontName; }
  // Assigns the field without touching a chart that is already drawn.
  void SetFontName(const QString& value) { fFontName = value; }
  std::int32_t FontSize() const { return fFontSize; }
  // The size is kept as given, so a sensible range is up to the caller.
  void SetFontSize(std::int32_t value) { fFontSize = value; }
  bool ShowPoints() const { return fShowPoints; }
  void SetShowPoints(bool value);
  bool ShowAverage() const { return fShowAverage; }
  void SetShowAverage(bool value);
  bool ShowOverage() const { return fShowOverage; }
  void SetShowOverage(bool value);
  bool ShowUnderCapacity() const { return fShowUnderCapacity; }
  void SetShowUnderCapacity(bool value);
  bool ShowInRangeCount() const { return fShowInRangeCount; }
  void SetShowInRangeCount(bool value);
  bool ShowUpperBound() const { return fShowUpperBound; }
  void SetShowUpperBound(bool value);
  bool ShowUpperBoundCount() const { return fShowUpperBoundCount; }
  void SetShowUpperBoundCount(bool value);
  bool ShowLowerBound() const { return fShowLowerBound; }
  void SetShowLowerBound(bool value);
  bool ShowLowerBoundCount() const { return fShowLowerBoundCount; }
  void SetShowLowerBoundCount(bool value);
  double UpperBoundValue() const { return fUpperBoundValue; }
  void SetUpperBoundValue(double x);
  double UpperBoundPercentage() const { return fUpperBoundPercentage; }
  void SetUpperBoundPercentage(double p);
  double LowerBoundValue() const { return fLowerBoundValue; }
  void SetLowerBoundValue(double x);
  double LowerBoundPercentage() const { return fLowerBoundPercentage; }
  void SetLowerBoundPercentage(double p);
  bool SyncBounds() const { return fSyncBounds; }
  void SetSyncBounds(bool b);
  bool ZeroMinimum() const { return fZeroMinimum; }
  void SetZeroMinimum(bool value) { fZeroMinimum = value; }
  double Average() const { return fAverage; }

  // The cast gives the signed type that GetValue takes as its index; a view without records gives
  // 0.
  int Count() const { return int(fValue.size()); }
  // std::out_of_range outside 0..Count()-1.
  TTerritoryRecord GetValue(int xIndex) const;
  std::int32_t UpperBoundCount() const;
  std::int32_t InRange() const;
  std::int32_t LowerBoundCount() const;
  double Overage() const;
  double UnderCapacity() const;
  double Percentile(double xPercent) const;
  double StandardDeviation() const;
  QString Mask() const;

  void RenderChart();
  void SetupGrid();
  void UpdateQualityScores();
  void CalculateAverage();

  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t index1, std::int32_t index2) override;
  void SetupView() override;
  bool IsValid() const override;

  // For tests: the values as the last render sorted them.
  void SetValuesForTest(std::vector<double> values);

private:
  // The columns sized to their texts, the values' with some room.
  void SizeGridColumns();

  // Both arguments are doubles, so a swapped pair would still compile: the lower one comes first.
  void SetBoundPercentages(double lower, double upper);
  double KeptPercentage(double bound, double asked) const;
  // A bound is held in two forms, as a value and as a percentage, so a change hands over both, the
  // value first.
  void ApplyUpperBound(double bound, double percentage);
  void ApplyLowerBound(double bound, double percentage);
  void ColorValueSeries();
  TColor ValueColor(double v) const;
  void FillOverage();
  void FillUnderCapacity();
  QString Format(double v) const;

  // Count() is this vector's size, so there is no separate counter to keep in step.
  std::vector<TTerritoryRecord> fValue;
  TChart* fChart = nullptr;
  TTableGrid* fGrid = nullptr;
  // The index as asked for, which may lie outside the alignment's lists; EffectiveIndex gives the
  // one in force.
  std::int32_t fDataIndex = 0;
  TTerritoryDataType fChartSeries = tdtZipCount;
  double fUpperBoundValue = 0;
  // A fraction, not a whole number: 0.15 is 15 percent. It is signed, the lower bound starting at
  // -0.15.
  double fUpperBoundPercentage = 0.15;
  double fLowerBoundValue = 0;
  double fLowerBoundPercentage = -0.15;
  // Kept so that Average() need not go over the records; it is 0 in a new view.
  double fAverage = 0;
  bool fShowUpperBound = true;
  bool fShowLowerBound = true;
  bool fShowAverage = true;
  // Off in a new view, while the other switches start on.
  bool fSyncBounds = false;
  bool fZeroMinimum = true;
  bool fShowLowerBoundCount = true;
  bool fShowUpperBoundCount = true;
  // With red in the low byte, as the grid's ToQColor reads it, 204 is red 204, green 0 and blue 0.
  TColor fColor = 204;
  bool fShowInRangeCount = true;
  bool fMultiColored = true;
  std::int32_t fFontSize = 12;
  QString fFontName = QStringLiteral("Oswald");
  bool fShowOverage = true;
  bool fShowPoints = true;
  bool fShowUnderCapacity = true;
};
