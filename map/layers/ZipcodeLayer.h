#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

#include "map/layers/AlignmentLists.h"
#include "map/layers/LayerHooks.h"
#include "map/layers/MapLayer.h"

#include "support/Json.h"

class QPainter;
class TGeoPart;
class TGeoShape;

enum TZipcodeLabels { zlNone, zlID, zlName };
enum TZipcodeDrawMode { zdmBoth, zdmZips, zdmTerritories, zdmDistricts };

QString ZipcodeLabelsName(TZipcodeLabels value);

// The base map a user edits: every zip code filled in the colour its map view
// chooses, with borders when zoomed in, labels when zoomed in further, point
// zip codes as small squares and holes cut out through a hole picture. At low
// zoom whole territory shapes are filled instead. A partial redraw paints
// only the dirty territories and the unassigned zip codes over the previous
// picture. Between draws of the screen picture the layer keeps the zip codes
// within its box and a picture of the unassigned ones, painted again only
// where they changed.
class TZipcodeLayer : public TMapLayer {
public:
  TZipcodeLayer(TMapZoom* zoom, const TAlignmentLists& alignment);
  ~TZipcodeLayer() override;

  void Draw(QImage& target, double left, double top) override;
  void OnZoomChange() override;
  // A full draw marks every territory dirty here, on the calling thread.
  void Prepare(TViewState state) override;
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override;
  // One complete JSON object.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);

  const TAlignmentLists& Alignment() const { return fAlignment; }
  TAlignmentZipcodes* ZipcodeList() const { return fAlignment.fZipcodes; }

  std::int32_t PointZipSize() const { return fPointZipSize; }
  void SetPointZipSize(std::int32_t v) { fPointZipSize = v; }
  std::int32_t MaxPointZipSize() const { return fMaxPointZipSize; }
  void SetMaxPointZipSize(std::int32_t v) { fMaxPointZipSize = v; }
  std::int32_t MaxPointZipsAt() const { return fMaxPointZipsAt; }
  void SetMaxPointZipsAt(std::int32_t v) { fMaxPointZipsAt = v; }
  std::int32_t ShowZipsAt() const { return fShowZipsAt; }
  void SetShowZipsAt(std::int32_t v) { fShowZipsAt = v; }
  const QString& LabelFont() const { return fZipcodeLabelFont; }
  void SetLabelFont(const QString& v) { fZipcodeLabelFont = v; }
  std::int32_t MinimumHoleSize() const { return fMinHoleSize; }
  void SetMinimumHoleSize(std::int32_t v) { fMinHoleSize = v; }
  std::int32_t LabelSize() const { return fZipcodeLabelSize; }
  void SetLabelSize(std::int32_t v) { fZipcodeLabelSize = v; }
  TZipcodeLabels LabelType() const { return fZipcodeLabels; }
  void SetLabelType(TZipcodeLabels v) { fZipcodeLabels = v; }
  std::int32_t ShowLabelAt() const { return fShowZipLabelAt; }
  void SetShowLabelAt(std::int32_t v) { fShowZipLabelAt = v; }
  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor v) { fUnassignedColor = v; }
  TColor SeaColor() const { return fSeaColor; }
  void SetSeaColor(TColor v) { fSeaColor = v; }
  bool ShowPointZips() const { return fShowPointZips; }
  void SetShowPointZips(bool v) { fShowPointZips = v; }
  std::int32_t ShowPointZipsAt() const { return fShowPointZipsAt; }
  void SetShowPointZipsAt(std::int32_t v) { fShowPointZipsAt = v; }
  TZipcodeDrawMode DrawMode() const { return fDrawMode; }
  void SetDrawMode(TZipcodeDrawMode v) { fDrawMode = v; }
  bool HideNonFocusZipLabels() const { return fHideNonFocusZipLabels; }
  void SetHideNonFocusZipLabels(bool v) { fHideNonFocusZipLabels = v; }

  // Shape of zip codes just taken out of their territory: painted once in the
  // unassigned colour at the next draw, then freed.
  TGeoShape* NewUnassignedShape() const { return fNewUnassignedShape.get(); }
  void SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape);

  const TOnGetZipcodeColor& OnGetZipcodeColor() const { return fOnGetZipcodeColor; }
  void SetOnGetZipcodeColor(TOnGetZipcodeColor v) { fOnGetZipcodeColor = std::move(v); }
  const TOnGetZipcodeColor& OnGetZipcodeTextColor() const { return fOnGetZipcodeTextColor; }
  void SetOnGetZipcodeTextColor(TOnGetZipcodeColor v) { fOnGetZipcodeTextColor = std::move(v); }
  const TOnGetTerritoryColor& OnGetTerritoryColor() const { return fOnGetTerritoryColor; }
  void SetOnGetTerritoryColor(TOnGetTerritoryColor v) { fOnGetTerritoryColor = std::move(v); }
  const TOnGetDistrictColor& OnGetDistrictColor() const { return fOnGetDistrictColor; }
  void SetOnGetDistrictColor(TOnGetDistrictColor v) { fOnGetDistrictColor = std::move(v); }
  const TLayerNotifyEvent& OnBeforeDraw() const { return fOnBeforeDraw; }
  void SetOnBeforeDraw(TLayerNotifyEvent v) { fOnBeforeDraw = std::move(v); }

  // The half side of a point zip-code square at a zoom.
  std::int32_t PointZipSizeAt(double ppd) const;

private:
  struct TDrawPass;
  struct TScreenCache;
  void ReadZoomLevels();
  void FillShape(TDrawPass& pass, const TGeoShape& shape, TColor color, double factor, const TGeoBox& holeBox,
                 bool onlyVisibleParts);
  void DrawRing(TDrawPass& pass, QPainter& painter, QImage& picture, const TGeoPart& part, QRgb dot);
  void DrawLabel(TDrawPass& pass, TZipcode* zip);
  // The screen cache made valid for this draw of the screen picture.
  TScreenCache& ScreenCache(const TDrawPass& pass);
  // The unassigned zip codes of the screen picture painted into the cache's
  // own picture (again only where they changed since the last draw), which
  // is then laid over the target.
  void DrawUnassignedFromCache(TDrawPass& pass, TScreenCache& cache);
  QRect HoleRect(const TDrawPass& pass, const TGeoBox& box) const;

  std::int32_t fPointZipSize = 0;
  std::int32_t fMaxPointZipSize = 18;
  std::int32_t fMaxPointZipsAt = 15000;
  std::int32_t fShowZipsAt = 160;
  QString fZipcodeLabelFont = QStringLiteral("Oswald");
  std::int32_t fMinHoleSize = 10;
  std::int32_t fZipcodeLabelSize = 12;
  TZipcodeLabels fZipcodeLabels = zlID;
  std::int32_t fShowZipLabelAt = 700;
  TColor fUnassignedColor = 0xB3DDFD;
  TColor fSeaColor = 0xDDBFA5;
  bool fShowPointZips = true;
  std::int32_t fShowPointZipsAt = 160;
  std::unique_ptr<TGeoShape> fNewUnassignedShape;
  TOnGetZipcodeColor fOnGetZipcodeTextColor;
  TOnGetZipcodeColor fOnGetZipcodeColor;
  TZipcodeDrawMode fDrawMode = zdmBoth;
  TLayerNotifyEvent fOnBeforeDraw;
  bool fHideNonFocusZipLabels = false;
  TOnGetDistrictColor fOnGetDistrictColor;
  TAlignmentLists fAlignment;
  // Hole pictures of the screen and of the panning picture, sized at their
  // first use.
  QImage fHole;
  QImage fExtendedHole;
  TOnGetTerritoryColor fOnGetTerritoryColor;
  std::unique_ptr<TScreenCache> fScreenCache;
};
