#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "map/view/CustomView.h"
#include "support/Colors.h"

class TChart;

enum TTerritoryCenterChartType : std::uint8_t { cctConcentration, cctRadius, cctProximityToCenter };
enum TTerritoryCenterChartMetric : std::uint8_t { ccmTotalAccounts, ccmSegmentCount, ccmData };
enum TTerritoryCenterColorType : std::uint8_t { ccSolid, ccTerritory, ccDistrict, ccRegion };

using TChartSeriesClick = std::function<void(TChart& chart, int seriesIndex, int pointIndex)>;

// How the accounts and data of an alignment lie around the territory
// centres: the concentration curve of the whole alignment, each territory's
// share within a radius, or the representatives' distances from the centres.
class TTerritoryCenterChartView : public TCustomView {
public:
  TTerritoryCenterChartView(TSalesForceAlignment* AAlignment, TChart* AChart);
  ~TTerritoryCenterChartView() override;

  TChart* Chart() const { return fChart; }
  void SetChart(TChart* value) { fChart = value; }
  TTerritoryCenterChartType ChartType() const { return fChartType; }
  void SetChartType(TTerritoryCenterChartType value) { fChartType = value; }
  TTerritoryCenterChartMetric Metric() const { return fMetric; }
  void SetMetric(TTerritoryCenterChartMetric value) { fMetric = value; }
  bool ShowPercentage() const { return fShowPercentage; }
  void SetShowPercentage(bool value) { fShowPercentage = value; }
  TTerritoryCenterColorType ColorType() const { return fColorType; }
  void SetColorType(TTerritoryCenterColorType value) { fColorType = value; }
  TColor Color() const { return fColor; }
  void SetColor(TColor value) { fColor = value; }
  const TChartSeriesClick& OnClickSeries() const { return fOnClickSeries; }
  void SetOnClickSeries(TChartSeriesClick value) { fOnClickSeries = std::move(value); }
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& value) { fFontName = value; }
  std::int32_t FontSize() const { return fFontSize; }
  void SetFontSize(std::int32_t value) { fFontSize = value; }
  std::int32_t MetricIndex() const { return fMetricIndex; }
  void SetMetricIndex(std::int32_t value) { fMetricIndex = value; }
  double Radius() const { return fRadius; }
  void SetRadius(double value) { fRadius = value; }
  double MaxRadius() const { return fMaxRadius; }
  void SetMaxRadius(double value) { fMaxRadius = value; }
  // The setter keeps at least 10 steps; a smaller stored value (from a file)
  // is drawn with 10.
  std::int32_t Steps() const { return fSteps; }
  void SetSteps(std::int32_t value) { fSteps = std::max<std::int32_t>(value, 10); }
  QString Title() const;
  QString GetMetricTitle() const;

  // The metric and index in force: an index outside the segments or fields
  // reads as the total of accounts.
  TTerritoryCenterChartMetric EffectiveMetric() const;
  std::int32_t EffectiveIndex() const;
  // Distances in the alignment's unit (miles or kilometres).
  bool Miles() const;

  // The concentration curve: Steps + 1 cumulative entries.
  void CalculateConcentration();
  const std::vector<double>& Concentration() const { return fConcentration; }
  void CalculateRadiusValues();

  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t index1, std::int32_t index2) override;
  void SetupView() override;

private:
  std::int32_t DrawnSteps() const { return fSteps < 1 ? 10 : fSteps; }
  double Distance(double lat1, double lon1, double lat2, double lon2) const;
  QString UnitWord() const;

  TTerritoryCenterColorType fColorType = ccSolid;
  std::int32_t fMetricIndex = -1;
  std::int32_t fFontSize = 12;
  TChart* fChart = nullptr;
  double fMaxRadius = 300;
  QString fFontName = QStringLiteral("Oswald");
  bool fShowPercentage = true;
  TTerritoryCenterChartMetric fMetric = ccmTotalAccounts;
  std::int32_t fSteps = 100;
  TColor fColor = 153;
  TTerritoryCenterChartType fChartType = cctConcentration;
  double fRadius = 100;
  std::vector<double> fConcentration;
  TChartSeriesClick fOnClickSeries;
};
