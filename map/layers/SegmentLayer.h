#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/layers/MapLayer.h"
#include "map/layers/SegmentLayerItems.h"
#include "support/Colors.h"
#include "support/Json.h"

class TAccount;
class TGeoPoint;
class TSegment;

// How account symbols are coloured: by the segment's fill colour, by the
// colour of each account's territory (unassigned accounts in the unassigned
// colour), or not drawn.
enum TAccountRender : std::uint8_t { arSegment, arTerritory, arOther };
QString AccountRenderName(TAccountRender value);
// False for a name that is not a member.
bool AccountRenderFromName(const QString& name, TAccountRender& value);

// The accounts of one customer segment as small symbols (or single pixels
// when zoomed out) in the segment's shape, coloured by segment or by
// territory. While only assignments change, symbols coloured by segment keep
// their previous picture.
class TSegmentLayer : public TMapLayer {
public:
  TSegmentLayer(TSalesForceAlignment* alignment, TSegment* segment, TMapZoom* zoom);

  void Draw(QImage& target, double left, double top) override;
  void Render() override;
  void RenderEx() override;
  // 1 byte Visible, int32 UnassignedColor, 1 byte AccountRender; reading sets
  // the layer dirty.
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete object: {"Visible"}.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

  TSalesForceAlignment* Alignment() const { return fAlignment; }
  TSegment* Segment() const { return fSegment; }
  // Half the side of a symbol in degrees, for hit-testing.
  double AccountSize() const { return fAccountSize; }
  void SetAccountSize(double value) { fAccountSize = value; }
  // Half the side of a symbol in pixels.
  std::int32_t AccountPixels() const { return fAccountPixels; }
  void SetAccountPixels(std::int32_t value) { fAccountPixels = value; }
  bool Visible() const { return fVisible; }
  // A change marks the layer dirty.
  void SetVisible(bool value);
  TAccountRender AccountRender() const { return fAccountRender; }
  // Always marks the layer dirty.
  void SetAccountRender(TAccountRender value);
  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor value) { fUnassignedColor = value; }

private:
  // True in the partial states while colouring by segment: nothing to draw.
  bool KeepsPicture() const;

  TSalesForceAlignment* fAlignment = nullptr;
  TSegment* fSegment = nullptr;
  double fAccountSize = 0;
  std::int32_t fAccountPixels = 0;
  bool fVisible = true;
  TAccountRender fAccountRender = arSegment;
  TColor fUnassignedColor = 0xB3DDFD;
};

// One account layer per segment of the alignment's accounts, in segment
// order (the layer of a segment sits at the segment's Index); hit-tests map
// points against the shown symbols and hands its colouring mode and
// unassigned colour to every layer.
class TSegmentLayerList : public TSegmentLayerItems<TSegmentLayer> {
public:
  // A layer added takes the list's UnassignedColor and AccountRender and is
  // marked dirty.
  TSegmentLayerList(TSalesForceAlignment* alignment, TMapZoom* zoom, TColor unassignedColor);
  ~TSegmentLayerList() override;

  TAccountRender AccountRender() const { return fAccountRender; }
  // A change is given to every layer, each then dirty.
  void SetAccountRender(TAccountRender value);
  TColor UnassignedColor() const { return fUnassignedColor; }
  // A change is given to every layer; the caller redraws.
  void SetUnassignedColor(TColor value);

  // True when every layer is visible (also for an empty list).
  bool AllVisible() const;
  bool SomeVisible() const;

  // The account whose shown symbol covers the point (stored latitude), or
  // nullptr: a bisection of the accounts sorted by longitude, then a walk
  // outwards alternating east and west, bounded by the largest symbol size
  // of the visible layers.
  TAccount* Find(const TGeoPoint& point) const;
  TAccount* Find(double latitude, double longitude) const;

  // int32 UnassignedColor, 1 byte AccountRender, then every layer's record;
  // no count (it equals the number of segments).
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // One complete object: "Account Render", then "Segment Layer List".
  void WriteProperties(TJsonWriter& writer) const;
  // Elements of "Segment Layer List" beyond the list's layers are passed over.
  void ReadProperties(const TJsonValue& obj);

private:
  void Added(TSegmentLayer* layer) override;

  TAccountRender fAccountRender = arSegment;
  TColor fUnassignedColor = 0;
};
