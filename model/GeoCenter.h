#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>
#include <functional>

#include "model/DataDefinition.h"
#include "support/Colors.h"

// How a centre is computed. A territory computes the first three and ctData;
// ctPeople is a district and region type (a territory gets no centre from
// it); for ctTerritories and ctDistricts a territory keeps its centre.
enum TCenterType : std::uint8_t {
  ctZipCentroids,
  ctAccountCentroid,
  ctArea,
  ctPeople,
  ctData,
  ctTerritories,
  ctDistricts
};
constexpr int kCenterTypeCount = 7;

// The centre marker's symbol.
enum TCenterShape : std::uint8_t { csStar, csCircle, csSquare, csDiamond };
constexpr int kCenterShapeCount = 4;

// Which levels' centre markers are shown.
enum TCentersVisible : std::uint8_t { cvTerritories, cvDistricts, cvRegions };

class TCentersVisibleSet {
public:
  TCentersVisibleSet() = default;
  TCentersVisibleSet(std::initializer_list<TCentersVisible> members)
  {
    for (TCentersVisible m : members)
      Include(m);
  }
  bool Contains(TCentersVisible m) const { return (fBits >> m) & 1u; }
  void Include(TCentersVisible m) { fBits |= 1u << m; }
  void Exclude(TCentersVisible m) { fBits &= ~(1u << m); }
  bool Empty() const { return fBits == 0; }
  bool operator==(const TCentersVisibleSet& o) const { return fBits == o.fBits; }

private:
  std::uint8_t fBits = 0;
};

// "ctZipCentroids", ...; "csStar", ...
QString CenterTypeName(TCenterType type);
QString CenterShapeName(TCenterShape shape);
// False when the text names no member.
bool CenterTypeFromName(const QString& name, TCenterType& type);
bool CenterShapeFromName(const QString& name, TCenterShape& shape);

// The accumulator of one group of zip codes in a centre calculation: weighted
// sums of the stored latitudes and longitudes and the sum of the weights.
struct TCenterCalculationElement {
  double Latitude = 0;
  double Longitude = 0;
  double Total = 0;
};

// The centre settings of one level (territories, districts or regions): how
// centres are computed and how their markers look.
class TGeoCenter {
public:
  using TOnChangeCriteria = std::function<void(TGeoCenter& sender)>;

  TGeoCenter() = default;

  TCenterType DefaultType() const { return fDefaultType; }
  void SetDefaultType(TCenterType v) { fDefaultType = v; }
  // The three criteria: an unchanged value does nothing, a new one fires
  // OnChangeCriteria.
  TCenterType CenterType() const { return fCenterType; }
  void SetCenterType(TCenterType v);
  std::int32_t CenterIndex() const { return fIndex; }
  void SetCenterIndex(std::int32_t v);
  bool LargestContiguousArea() const { return fLargestContiguousArea; }
  void SetLargestContiguousArea(bool v);

  // Zoom (pixels per degree) from which markers are shown / have full size.
  std::int32_t VisibleAt() const { return fVisibleAt; }
  void SetVisibleAt(std::int32_t v) { fVisibleAt = v; }
  std::int32_t MaxAt() const { return fMaxAt; }
  void SetMaxAt(std::int32_t v) { fMaxAt = v; }
  TCenterShape Shape() const { return fCenterShape; }
  void SetShape(TCenterShape v) { fCenterShape = v; }
  std::int32_t MaxSize() const { return fMaxSize; }
  void SetMaxSize(std::int32_t v) { fMaxSize = v; }
  std::int32_t MinSize() const { return fMinSize; }
  void SetMinSize(std::int32_t v) { fMinSize = v; }
  TColor FillColor() const { return fFillColor; }
  void SetFillColor(TColor v) { fFillColor = v; }
  TColor StrokeColor() const { return fStrokeColor; }
  void SetStrokeColor(TColor v) { fStrokeColor = v; }
  const QString& LegendText() const { return fLegendText; }
  void SetLegendText(const QString& v) { fLegendText = v; }
  const TOnChangeCriteria& OnChangeCriteria() const { return fOnChangeCriteria; }
  void SetOnChangeCriteria(TOnChangeCriteria v) { fOnChangeCriteria = std::move(v); }

  // For ctData only: the column follows the new data definition (for each
  // new column the old index or -1); a removed column switches to
  // ctZipCentroids with index -1. OnChangeCriteria fires in either case.
  void ConfigureData(const TDataDefinitionArray& xDataConfiguration);
  // The settings hold no per-segment data.
  void DeleteSegment(std::int32_t) {}
  void ExchangeSegments(std::int32_t, std::int32_t) {}

  // One complete object: "Center Type", "Center Shape", "Center Index",
  // "Largest Contiguous Area", "Visible At", "Maximum At", "Maximum Size",
  // "Minimum Size", "Fill Color", "Stroke Color" (RGB objects), "Legend Text".
  void WriteProperties(TJsonWriter& writer) const;
  // Stores into the fields without firing OnChangeCriteria.
  void ReadProperties(const TJsonValue& xNode);

private:
  void ChangeCriteria();

  std::int32_t fMinSize = 16;
  TColor fFillColor = RGBColor(204, 0, 0);
  std::int32_t fMaxAt = 1500;
  TColor fStrokeColor = clWhite;
  TCenterShape fCenterShape = csStar;
  std::int32_t fIndex = -1;
  TCenterType fCenterType = ctZipCentroids;
  std::int32_t fMaxSize = 128;
  std::int32_t fVisibleAt = 10;
  TOnChangeCriteria fOnChangeCriteria;
  TCenterType fDefaultType = ctZipCentroids;
  bool fLargestContiguousArea = false;
  QString fLegendText = QStringLiteral("Shape Center");
};
