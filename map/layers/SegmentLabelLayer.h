#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/layers/FontQuality.h"
#include "map/layers/MapLayer.h"
#include "map/layers/SegmentLayerItems.h"
#include "model/DataDefinition.h"
#include "support/Colors.h"
#include "support/Json.h"

class TCustomAccount;
class THaloLineCache;
class TSegment;

// What one line of an account label shows.
enum TSegmentLabelElementType : std::uint8_t { altID, altName, altNumericData, altTextData };
QString SegmentLabelElementTypeName(TSegmentLabelElementType value);
// False for a name that is not a member.
bool SegmentLabelElementTypeFromName(const QString& name, TSegmentLabelElementType& value);

// One line of an account label: a caption, then the account's ID, name, or a
// numeric or text data value.
class TSegmentLabelElement {
public:
  TSegmentLabelElement(TSegmentLabelElementType labelType, TDataDefinition* dataDefinition);

  // Caption, one space, the value (the space also without caption). A data
  // index outside the account's values or the definition gives an empty value.
  QString FormattedLabel(const TCustomAccount& account) const;

  // int32 version 1, int32 Color, string Caption, int32 Index, int32 type.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // One complete object: "Type", "Index", "Color", "Caption".
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& value) { fCaption = value; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t value) { fIndex = value; }
  TSegmentLabelElementType LabelType() const { return fLabelType; }
  void SetLabelType(TSegmentLabelElementType value) { fLabelType = value; }
  TDataDefinition* DataDefinition() const { return fDataDefinition; }
  // Pixels from the account's position down to the top of the line; set by
  // each drawing.
  std::int32_t yDelta() const { return fyDelta; }
  void SetyDelta(std::int32_t value) { fyDelta = value; }
  TColor Color() const { return fColor; }
  void SetColor(TColor value) { fColor = value; }

private:
  QString fCaption;
  std::int32_t fIndex = 0;
  TSegmentLabelElementType fLabelType = altName;
  TDataDefinition* fDataDefinition = nullptr;
  std::int32_t fyDelta = 0;
  TColor fColor = 0x808080;
};

// The labels of one segment's accounts: lines of text stacked under each
// symbol, with a one-pixel dark halo, growing from MinSizeOfLabel at
// ShowLabelsAt to MaxSizeOfLabel at MaxLabelAt. Not redrawn while only
// assignments change.
class TSegmentLabelLayer : public TMapLayer {
public:
  TSegmentLabelLayer(TSalesForceAlignment* alignment, TSegment* segment, TMapZoom* zoom);
  ~TSegmentLabelLayer() override;

  void Draw(QImage& target, double left, double top) override;
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

  // The lines, top to bottom.
  const std::vector<std::unique_ptr<TSegmentLabelElement>>& Elements() const { return fElements; }
  int Count() const { return int(fElements.size()); }
  // Range-checked: out of range raises std::out_of_range.
  TSegmentLabelElement* Element(int index) const;
  // Appends the line; it takes FontColor.
  TSegmentLabelElement* Add(std::unique_ptr<TSegmentLabelElement> element);
  void Delete(int index);
  void Exchange(int index1, int index2);
  void ClearElements();

  // Follow a change of the numeric / text data fields: for each new field the
  // position it had before, or -1.
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration);
  void ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration);

  // The font size at a zoom.
  int LabelSizeAt(double ppd) const;

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  TSegment* Segment() const { return fSegment; }
  // Empty without a segment.
  QString SegmentName() const;

  // Setters mark the layer dirty when the value changes.
  std::int32_t ShowLabelsAt() const { return fShowLabelAt; }
  void SetShowLabelsAt(std::int32_t value);
  std::int32_t MaxLabelAt() const { return fMaxLabelAt; }
  void SetMaxLabelAt(std::int32_t value);
  std::int32_t MaxSizeOfLabel() const { return fMaxSizeOfLabel; }
  void SetMaxSizeOfLabel(std::int32_t value);
  std::int32_t MinSizeOfLabel() const { return fMinSizeOfLabel; }
  void SetMinSizeOfLabel(std::int32_t value);
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& value);
  // A new colour does not recolour the existing lines.
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor value);
  TFontQuality FontQuality() const { return fFontQuality; }
  void SetFontQuality(TFontQuality value);
  TColor FontStrokeColor() const { return fFontStrokeColor; }
  void SetFontStrokeColor(TColor value);
  bool FontShowStroke() const { return fFontShowStroke; }
  void SetFontShowStroke(bool value);
  bool Visible() const { return fVisible; }
  void SetVisible(bool value);
  // Symbol half-size in pixels, set by the map view.
  std::int32_t AccountPixels() const { return fAccountPixels; }
  void SetAccountPixels(std::int32_t value) { fAccountPixels = value; }

private:
  void Configure(TSegmentLabelElementType type, const TDataDefinitionArray& configuration);
  void MarkDirty() { SetMapState(msDirty); }
  TDataDefinition* Definition() const;

  std::vector<std::unique_ptr<TSegmentLabelElement>> fElements;
  std::int32_t fShowLabelAt = 1500;
  QString fFontName = QStringLiteral("Oswald");
  std::int32_t fMaxSizeOfLabel = 48;
  bool fVisible = true;
  std::int32_t fMaxLabelAt = 5000;
  std::int32_t fMinSizeOfLabel = 11;
  TColor fFontColor = 0xFFFFFF;
  TSegment* fSegment = nullptr;
  std::int32_t fAccountPixels = 0;
  TFontQuality fFontQuality = fqNonAntialiased;
  TColor fFontStrokeColor = 0x000000;
  bool fFontShowStroke = true;
  TSalesForceAlignment* fAlignment = nullptr;
  // The lines drawn, kept from one drawing to the next.
  std::unique_ptr<THaloLineCache> fLines;
};

// One label layer per segment, in segment order; stored by segment name.
class TSegmentLabelLayerList : public TSegmentLayerItems<TSegmentLabelLayer> {
public:
  TSegmentLabelLayerList(TSalesForceAlignment* alignment, TMapZoom* zoom);
  ~TSegmentLabelLayerList() override;

  // The first layer whose SegmentName equals the name exactly; an empty name
  // finds the unassigned segment's layer.
  TSegmentLabelLayer* GetLayer(const QString& segmentName) const;
  // Every layer takes the font name, colour, stroke colour, quality and
  // stroke flag of the given one.
  void CopyFontSettings(const TSegmentLabelLayer& layer);
  void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration);
  void ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration);
  // By the segments' Index, ascending.
  void SortIndex();

  // Every layer's record in list order; no count.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // One complete object: "Unassigned Segment", then "Segment Label List" by
  // segment name.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);
};
