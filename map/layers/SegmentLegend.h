#pragma once
#include "map/layers/Legend.h"

class TSegmentLayerList;

// The legend of the account symbols: one row per shown segment that has
// accounts, with its symbol and name ("No Segment" for the first layer),
// followed by the centre-marker block. The font shrinks to the map height
// when AutoSize is on.
class TSegmentLegend : public TCustomLegend {
public:
  TSegmentLegend(TSegmentLayerList* segmentLayerList, TOnGetMapHeight onGetMapHeight,
                 std::vector<const TGeoCenter*> geoCentersList);

  void Redraw() override;
  // One complete object holding the legend base members.
  void WriteProperties(TJsonWriter& writer) const override;
  void ReadProperties(const TJsonValue& obj) override;

  TSegmentLayerList* SegmentLayerList() const { return fSegmentLayerList; }

private:
  TSegmentLayerList* fSegmentLayerList = nullptr;
};
