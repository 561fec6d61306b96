#pragma once
// Stand-ins for the map view a touch-align stroke runs on and for the key
// state, recording what the stroke asks of them.

#include <Qt>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "commands/KeyState.h"
#include "commands/TouchAlignView.h"
#include "geometry/GeoShape.h"

// Logs "state:<n>", "select" (or "select:none"), "clear" and "unassigned",
// keeping the areas of the shapes it was given.
class TFakeStrokeView : public ITouchAlignView {
public:
  explicit TFakeStrokeView(TStrokeViewKind kind, TStaticLayerList* staticLayers = nullptr)
      : fKind(kind), fStatic(staticLayers)
  {
  }
  TStrokeViewKind StrokeViewKind() const override { return fKind; }
  TStaticLayerList* StaticLayer() const override { return fStatic; }
  void SetViewState(TViewState state) override { fLog << QString("state:%1").arg(int(state)); }
  void SetNewUnassignedShape(std::unique_ptr<TGeoShape> shape) override
  {
    fLog << "unassigned";
    fUnassignedAreas.push_back(shape->Area());
    fNewUnassigned = std::move(shape);
  }
  void SetSelectedShape(const TGeoShape* shape) override
  {
    if (fOnSelect)
      fOnSelect();
    fLog << (shape ? QString("select") : QString("select:none"));
    if (shape)
      fSelectedAreas.push_back(shape->Area());
  }
  void ClearSelection() override { fLog << "clear"; }

  TStrokeViewKind fKind;
  TStaticLayerList* fStatic;
  QStringList fLog;
  std::unique_ptr<TGeoShape> fNewUnassigned;
  std::function<void()> fOnSelect;
  std::vector<double> fSelectedAreas;
  std::vector<double> fUnassignedAreas;
};

class TFakeKeys : public IKeyState {
public:
  bool IsKeyDown(int key) const override { return fB && key == Qt::Key_B; }
  bool fB = false;
};
