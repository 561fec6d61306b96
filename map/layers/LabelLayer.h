#pragma once
#include <QString>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "map/layers/MapLayer.h"
#include "model/DataDefinition.h"
#include "support/Json.h"

#include "geometry/GeoPoint.h"

class TSalesForceAlignment;
class THaloLineCache;

// One line of a label: what it shows (its type), a caption written in front
// of the value, the segment or data column it refers to and its colour.
template <class TType> class TLabelElement {
public:
  // Colour $808080, no caption; index -1 for an account-count line, else 0.
  TLabelElement(TType type, TDataDefinition* dataDefinition);
  virtual ~TLabelElement() = default;

  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& v) { fCaption = v; }
  // The segment of an account-count line (-1 for all accounts), the data
  // column of a data line, 0 otherwise.
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  TType LabelType() const { return fLabelType; }
  void SetLabelType(TType v) { fLabelType = v; }
  TDataDefinition* DataDefinition() const { return fDataDefinition; }
  void SetDataDefinition(TDataDefinition* v) { fDataDefinition = v; }
  // Offset in pixels of the line's top from the placement point, set at
  // every draw.
  std::int32_t yDelta() const { return fyDelta; }
  void SetyDelta(std::int32_t v) { fyDelta = v; }
  TColor Color() const { return fColor; }
  void SetColor(TColor v) { fColor = v; }

protected:
  // The caption, one space and the value.
  QString WithCaption(const QString& value) const { return fCaption + QLatin1Char(' ') + value; }
  // A data column's total in the column's display format; empty for a
  // column the definition does not hold.
  QString FormatData(double value) const;

private:
  QString fCaption;
  std::int32_t fIndex = 0;
  TType fLabelType;
  TDataDefinition* fDataDefinition = nullptr;
  std::int32_t fyDelta = 0;
  TColor fColor = 0x808080;
};

// "#,##0" and "#,##0.0%" as the label lines write counts, areas and shares.
QString FormatLabelCount(double value);
QString FormatLabelPercent(double percent);

// The placement point of a district or region: the centre of part
// LabelInPart of its shape, or without parts its centre; false for an absent
// centre or a part out of range.
template <class TObject> bool LevelPlacementPoint(TObject* object, TGeoPoint& at)
{
  auto* shape = object->Shape();
  if (!shape || shape->Count() == 0) {
    const double latitude = object->CenterLatitude();
    const double longitude = object->CenterLongitude();
    if (std::abs(latitude * longitude) <= 1e-6)
      return false;
    at = TGeoPoint(longitude, latitude);
    return true;
  }
  const int k = object->LabelInPart();
  if (k < 0 || k >= shape->Count())
    return false;
  at = shape->Part(k).Center();
  return true;
}

// The settings the three label layers share, with the font ramp and the
// line layout.
class TCustomLabelLayer : public TMapLayer {
public:
  struct TDefaults {
    std::int32_t fShowLabelAt;
    std::int32_t fMaxLabelAt;
    std::int32_t fMinSizeOfLabel;
    std::int32_t fMaxSizeOfLabel;
    TColor fFontColor;
  };
  TCustomLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom, const TDefaults& defaults);
  ~TCustomLabelLayer() override;

  TSalesForceAlignment* Alignment() const { return fAlignment; }

  // Setters mark the layer dirty when the value changes.
  std::int32_t ShowLabelsAt() const { return fShowLabelAt; }
  void SetShowLabelsAt(std::int32_t v);
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& v);
  std::int32_t MaxSizeOfLabel() const { return fMaxSizeOfLabel; }
  void SetMaxSizeOfLabel(std::int32_t v);
  bool Visible() const { return fVisible; }
  void SetVisible(bool v);
  std::int32_t MaxLabelAt() const { return fMaxLabelAt; }
  void SetMaxLabelAt(std::int32_t v);
  std::int32_t MinSizeOfLabel() const { return fMinSizeOfLabel; }
  void SetMinSizeOfLabel(std::int32_t v);
  // Given to every element added through Add; existing elements keep theirs.
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor v);

  // The font size at a zoom: from MinSizeOfLabel at ShowLabelsAt growing
  // linearly to MaxSizeOfLabel at MaxLabelAt.
  std::int32_t FontSizeAt(double ppd) const;
  // The yDelta of each of count lines of height h: the block of
  // count * (h + 1) - 1 pixels centred on the placement point.
  static std::vector<std::int32_t> LineOffsets(int count, int h);

  virtual int Count() const = 0;

protected:
  // Draws the lines centred on a pixel: the halo (black with the object's
  // colour, else white) one pixel diagonally around, then the text.
  struct TLabelPass;
  void DrawLine(TLabelPass& pass, const QString& text, int px, int py, std::int32_t yDelta, TColor color);

  void WriteCommon(TJsonWriter& writer) const;
  void ReadCommon(const TJsonValue& node);

  TSalesForceAlignment* fAlignment;
  std::int32_t fShowLabelAt;
  QString fFontName = QStringLiteral("Oswald");
  std::int32_t fMaxSizeOfLabel;
  bool fVisible = false;
  std::int32_t fMaxLabelAt;
  std::int32_t fMinSizeOfLabel;
  TColor fFontColor;
  // The lines drawn, kept from one drawing to the next while the font stays.
  std::unique_ptr<THaloLineCache> fLines;
};

// The elements and the drawing of a label layer over the objects (TObject)
// of one level, lines of element type TElement.
template <class TElement, class TObject> class TLabelLayer : public TCustomLabelLayer {
public:
  using TType = decltype(std::declval<TElement>().LabelType());

  TLabelLayer(TSalesForceAlignment* alignment, TMapZoom* zoom, const TDefaults& defaults, TType firstType,
              TType readingType);
  ~TLabelLayer() override;

  const std::vector<std::unique_ptr<TElement>>& Elements() const { return fElements; }
  int Count() const override { return int(fElements.size()); }
  TElement* Items(int index) const { return fElements.at(std::size_t(index)).get(); }
  // Appends the element with its colour set to FontColor.
  TElement* Add(std::unique_ptr<TElement> element);
  // A new element of a type, appended through Add.
  TElement* Add(TType type);
  void Delete(int index);
  void Exchange(int a, int b);
  void Clear() { fElements.clear(); }

  // Follows a change of the numeric data columns (for each new column its
  // former index): data lines of a removed column go, the others take the
  // new position. None left: the reading type's element and hidden.
  void ConfigureData(TDataDefinition* sender, const TDataDefinitionArray& dataConfiguration);
  // Account-count lines of the segment go, those of later segments move down
  // one; none left: the first type's element and hidden.
  void DeleteSegment(std::int32_t index);
  void ExchangeSegments(std::int32_t s1, std::int32_t s2);
  // Lines of the counted types (counts, accounts, data).
  int SelectLabelCount() const;

  void Draw(QImage& target, double left, double top) override;
  // Centres and shapes a drawing reads are made valid here.
  void Prepare(TViewState state) override;

  // One complete JSON object.
  void WriteProperties(TJsonWriter& writer) const;
  // Leaves the map state as it is.
  void ReadProperties(const TJsonValue& node);

protected:
  virtual std::span<TObject* const> Objects() const = 0;
  virtual bool ObjectVisible(TObject* object) const = 0;
  // False when the object gets no label.
  virtual bool PlacementPoint(TObject* object, TGeoPoint& at) const = 0;
  virtual TColor ObjectColor(TObject* object) const = 0;
  // Each label in its object's colour with a black halo.
  virtual bool ObjectColorFlag() const = 0;
  virtual void SetObjectColorFlag(bool value) = 0;
  virtual const char* ObjectColorKey() const = 0;
  virtual void PrepareObjects() = 0;

  std::unique_ptr<TElement> NewElement(TType type) const;

  std::vector<std::unique_ptr<TElement>> fElements;
  TType fFirstType;
  TType fReadingType;
};
