#pragma once
#include <cstdint>

#include "map/layers/AlignmentLists.h"
#include "map/layers/LayerHooks.h"
#include "map/layers/MapLayer.h"
#include "support/Json.h"

class TGeoShape;

// Pen width and thinning distance of a boundary at a zoom: the width grows
// from 1 pixel at appearAt to lineWidth; a full-width zoom at or below
// appearAt draws at lineWidth.
struct TBoundaryPen {
  int fWidth = 1;
  int fThin = 1;
};
TBoundaryPen BoundaryPen(double ppd, std::int32_t appearAt, std::int32_t showFullWidthAt, std::int32_t lineWidth);

// The outlines of one level of the alignment over the zip-code layer: every
// part of every shape, holes included, in the level's list order. Drawn in
// full whenever the framework renders it, partial states included.
class TBoundaryLayer : public TMapLayer {
public:
  TBoundaryLayer(TMapZoom* zoom, const TAlignmentLists& alignment, std::int32_t lineWidth, TColor color);

  void Draw(QImage& target, double left, double top) override;

  const TAlignmentLists& Alignment() const { return fAlignment; }
  std::int32_t AppearAt() const { return fAppearAt; }
  void SetAppearAt(std::int32_t v) { fAppearAt = v; }
  std::int32_t LineWidth() const { return fLineWidth; }
  void SetLineWidth(std::int32_t v) { fLineWidth = v; }
  TColor Color() const { return fColor; }
  void SetColor(TColor v) { fColor = v; }
  std::int32_t ShowFullWidthAt() const { return fShowFullWidthAt; }
  void SetShowFullWidthAt(std::int32_t v) { fShowFullWidthAt = v; }

protected:
  // Calls draw for each shape of the level to outline, in list order.
  virtual void ForEachShape(const std::function<void(const TGeoShape&)>& draw) const = 0;
  // Closed outlines with a clear brush instead of open polylines.
  virtual bool ClosedOutlines() const { return false; }

  TAlignmentLists fAlignment;
  std::int32_t fAppearAt = 20;
  std::int32_t fLineWidth;
  TColor fColor;
  std::int32_t fShowFullWidthAt = 200;
};

// Territory boundaries: open polylines in grey; hidden territories skipped
// while OnlyVisible is on.
class TTerritoryLayer : public TBoundaryLayer {
public:
  TTerritoryLayer(TMapZoom* zoom, const TAlignmentLists& alignment);

  bool OnlyVisible() const { return fOnlyVisible; }
  // A change redraws the layer.
  void SetOnlyVisible(bool v);

  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete JSON object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

protected:
  void ForEachShape(const std::function<void(const TGeoShape&)>& draw) const override;

private:
  bool fOnlyVisible = true;
};

// District boundaries: closed outlines in blue, hidden districts included.
class TDistrictLayer : public TBoundaryLayer {
public:
  TDistrictLayer(TMapZoom* zoom, const TAlignmentLists& alignment);

  // The district shapes are made valid here, on the calling thread.
  void Prepare(TViewState state) override;
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

protected:
  void ForEachShape(const std::function<void(const TGeoShape&)>& draw) const override;
  bool ClosedOutlines() const override { return true; }
};

// Region boundaries: open polylines in orange; nothing in the legacy stream.
class TRegionLayer : public TBoundaryLayer {
public:
  TRegionLayer(TMapZoom* zoom, const TAlignmentLists& alignment);

  // The district and region shapes are made valid here, on the calling thread.
  void Prepare(TViewState state) override;
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

protected:
  void ForEachShape(const std::function<void(const TGeoShape&)>& draw) const override;
};

// The character of the padlock in the icon font.
constexpr char16_t kPadlockGlyph = 0xF200;

// A padlock on every locked, visible territory, a quarter of its largest
// part's box on the tighter side. Kept through a partial redraw.
class TLockLayer : public TMapLayer {
public:
  TLockLayer(const TAlignmentLists& alignment, TMapZoom* zoom);

  void Draw(QImage& target, double left, double top) override;

  const TAlignmentLists& Alignment() const { return fAlignment; }
  const TOnGetTerritoryColor& OnGetLockColor() const { return fOnGetLockColor; }
  void SetOnGetLockColor(TOnGetTerritoryColor v) { fOnGetLockColor = std::move(v); }

private:
  TAlignmentLists fAlignment;
  TOnGetTerritoryColor fOnGetLockColor;
};
