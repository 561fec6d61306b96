#pragma once
#include "support/Json.h"

#include "map/view/CustomView.h"

// A view of a kind this version does not show (tables, charts, thematic,
// over-and-under and bivariate maps): it keeps its kind, its place in the
// view list and the JSON object it was read from, and writes that object
// back unchanged but for "View Index". It draws nothing and stays valid.
class TStoredView : public TCustomView {
public:
  TStoredView(TSalesForceAlignment* alignment, TViewType viewType);

  // The stored object, its "View Index" member holding the view's index (put
  // first when the stored object had none).
  void WriteProperties(TJsonWriter& writer) const override;
  // The base's "View Index", then a copy of the whole object.
  void ReadProperties(const TJsonValue& node) override;

  // The object as read; an empty object before ReadProperties.
  const TJsonValue& StoredObject() const { return fObject; }

private:
  TJsonDocument fObject;
};
