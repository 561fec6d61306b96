#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "map/layers/ThematicLegend.h"
#include "map/layers/ThematicStyle.h"
#include "map/view/MapView.h"
#include "model/TerritoryDataType.h"

// A text or lock colour that stands out on c: c lightened by t when it is
// dark, else darkened by t.
TColor ContrastBy(TColor c, double t);

// A map shaded by a thematic style. The view owns the style and keeps the
// value it shows (data type and index) equal to the style's; the colour
// hooks only look values up in the style's prepared ranges.
class TThematicMapView : public TMapView {
public:
  TThematicMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom, TStaticLayerList* masterStaticLayerList,
                   TCitiesLayer* citiesLayer, TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer,
                   TCountryLayer* countryLayer);

  // The map view's record, then version 1, data type, data index and the
  // style's record.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t a, std::int32_t b) override;
  // The map view, the view's and the style's data types are valid.
  bool IsValid() const override;

  TThematicStyle* Style() const { return fStyle.get(); }
  TThematicLegend* ThematicLegend() const { return fThematicLegend; }
  TThematicDataType DataType() const { return fDataType; }
  int DataIndex() const { return fDataIndex; }
  // Nothing when both are unchanged; else the style re-splits and the view
  // is redrawn.
  void SetDataType(TThematicDataType type, int index);
  void SetDataType(TThematicDataType type) { SetDataType(type, 0); }
  void SetDataIndex(int index);

protected:
  // The map view's members and "Data Index", "Data Type", "Thematic
  // Categories"; reading leaves a missing index or type as it is.
  void WriteThematicMembers(TJsonWriter& writer) const;
  void ReadThematicMembers(const TJsonValue& node);
  void WriteLegendMember(TJsonWriter& writer) const;
  void ReadLegendMember(const TJsonValue& node);
  // Steps shared by both kinds: the style, the first data choice, the
  // legend and the layers shown.
  void Construct(std::unique_ptr<TThematicStyle> style, TThematicLegendType legendType);
  void MarkDirty();

  std::unique_ptr<TThematicStyle> fStyle;
  TThematicDataType fDataType = zdtSegmentCount;
  std::int32_t fDataIndex = -1;
  TThematicLegend* fThematicLegend = nullptr;
};

// Every zip code in the colour of its own value.
class TThematicZipcodeMapView : public TThematicMapView {
public:
  TThematicZipcodeMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                          TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                          TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer);

  // The thematic record, then version 1 and HideUnassigned.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One object: the thematic members, "Hide Unassigned", "Thematic Legend".
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  // Also includes point zip codes in the style, which re-splits.
  void SetShowPointZips(bool value) override;

  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;

  TThematicZipStyle* ZipStyle() const { return static_cast<TThematicZipStyle*>(fStyle.get()); }
  bool HideUnassigned() const { return fHideUnassigned; }
  void SetHideUnassigned(bool value);

private:
  bool fHideUnassigned = false;
};

// Every territory in the colour of its value.
class TThematicTerritoryMapView : public TThematicMapView {
public:
  TThematicTerritoryMapView(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                            TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                            TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer);

  // The thematic record, then version 1.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One object: the thematic members and "Thematic Legend" (its absence is
  // accepted on reading).
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;

  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;
};

// Territories compared with two bounds around the territories' average:
// above the upper one in the over colour, below the lower one in the under
// colour, white between; with shading the colours fade towards white near
// their bound. The statistics are taken when the value shown changes, not
// while drawing.
class TTerritoryMapOverUnder : public TMapView {
public:
  TTerritoryMapOverUnder(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                         TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                         TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer);

  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t a, std::int32_t b) override;
  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;
  virtual bool IsLegendValid() const;

  TOverUnderLegend* OverUnderLegend() const { return fOverUnderLegend; }
  void SetDataType(TTerritoryDataType type, int index);
  void SetDataIndex(int index) { SetDataType(fDataType, index); }
  void SetUpperBoundPercentage(double fraction);
  void SetLowerBoundPercentage(double fraction);
  void SetUpperBoundValue(double value);
  void SetLowerBoundValue(double value);
  void SetOverColor(TColor color);
  void SetUnderColor(TColor color);
  void SetShading(bool value);
  // Minimum, Maximum and Average of the territory values.
  void CalculateStatistics();
  QString Mask() const;

  TColor OverColor() const { return fOverColor; }
  TColor UnderColor() const { return fUnderColor; }
  double Maximum() const { return fMaximum; }
  double Minimum() const { return fMinimum; }
  double Average() const { return fAverage; }
  int DataIndex() const { return fDataIndex; }
  TTerritoryDataType DataType() const { return fDataType; }
  double UpperBoundValue() const { return fUpperBoundValue; }
  double UpperBoundPercentage() const { return fUpperBoundPercentage; }
  double LowerBoundValue() const { return fLowerBoundValue; }
  double LowerBoundPercentage() const { return fLowerBoundPercentage; }
  bool Shading() const { return fShading; }

private:
  void MarkDirty();
  void PassDataToLegend();
  // Stores a changed bound value and its fraction of the average.
  bool StoreBound(double& bound, double& fraction, double value);

  TColor fOverColor = 0x2020CC;
  TColor fUnderColor = 0xDC2020;
  double fMaximum = 0;
  double fMinimum = 0;
  double fAverage = 0;
  std::int32_t fDataIndex = 0;
  TTerritoryDataType fDataType = tdtNone;
  double fUpperBoundValue = 0;
  double fUpperBoundPercentage = 0;
  double fLowerBoundValue = 0;
  double fLowerBoundPercentage = 0;
  bool fShading = true;
  TOverUnderLegend* fOverUnderLegend = nullptr;
};

// Territories classified by two values at once, each split at a break point
// into low and high (a value at or above its break point is high). Break
// points start at the series' medians.
class TBivariateThematicMap : public TMapView {
public:
  TBivariateThematicMap(TSalesForceAlignment* alignment, TMapZoom* masterZoom,
                        TStaticLayerList* masterStaticLayerList, TCitiesLayer* citiesLayer,
                        TRoadsLayerList* roadLayersList, TWorldLayer* worldLayer, TCountryLayer* countryLayer);

  // One object: the map view's members, the series, break points, colours
  // and "Bivariate Legend"; reading recomputes the two medians.
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& node) override;
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration) override;
  void DeleteSegment(TSegment* segment) override;
  void ExchangeSegments(std::int32_t a, std::int32_t b) override;
  TColor GetZipcodeColor(TZipcode* zipcode) override;
  TColor GetZipcodeTextColor(TZipcode* zipcode) override;
  TColor GetDistrictColor(TCustomDistrict* district) override;
  TColor GetTerritoryColor(TTerritory* territory) override;
  TColor GetLockColor(TTerritory* territory) override;

  TBivariateLegend* BivariateLegend() const { return fBivariateLegend; }
  // The median of a series over all territories; 0 without values.
  double Median(TTerritoryDataType series, int index);
  QString SeriesTitle(TTerritoryDataType series, int index) const;
  QString XMask() const;
  QString YMask() const;
  void SetDefaultXSeries();
  void SetDefaultYSeries();
  // Nothing when both are unchanged; else the median and the break point of
  // the new series.
  void SetXDataType(TTerritoryDataType series, int index);
  void SetYDataType(TTerritoryDataType series, int index);
  void SetXDivide(double value);
  void SetYDivide(double value);
  void SetHiHiColor(TColor color);
  void SetHiLoColor(TColor color);
  void SetLoHiColor(TColor color);
  void SetLoLoColor(TColor color);

  TColor HiHi() const { return fHiHi; }
  TColor LoHi() const { return fLoHi; }
  TColor HiLo() const { return fHiLo; }
  TColor LoLo() const { return fLoLo; }
  double XDivide() const { return fXDivide; }
  double YDivide() const { return fYDivide; }
  TTerritoryDataType XSeries() const { return fXSeries; }
  int XIndex() const { return fXIndex; }
  double XMedian() const { return fXMedian; }
  TTerritoryDataType YSeries() const { return fYSeries; }
  int YIndex() const { return fYIndex; }
  double YMedian() const { return fYMedian; }

private:
  void MarkDirty();
  TBivariateMembers Members();
  // The first numeric column whose upper-cased name contains the keyword;
  // -1 when none does.
  int ColumnWith(const char* keyword) const;

  std::vector<double> fDataList;
  TColor fHiHi = clBlack;
  TColor fLoHi = clBlack;
  TColor fHiLo = clBlack;
  double fXDivide = 0;
  double fYDivide = 0;
  TColor fLoLo = clBlack;
  TTerritoryDataType fXSeries = tdtNone;
  std::int32_t fXIndex = 0;
  double fXMedian = 0;
  TTerritoryDataType fYSeries = tdtNone;
  std::int32_t fYIndex = 0;
  double fYMedian = 0;
  TBivariateLegend* fBivariateLegend = nullptr;
};
