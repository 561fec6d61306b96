/*
 * Runs each modal window as a local object: a call builds the form, hands it its arguments and the
 * refresh callback, and destroys it once Execute returns. Paste and Query are filled in by the
 * program's set, while Neighbors has its body in the base class, so a set that doesn't override it
 * opens the real form.
 */
#include "app/ModalWindows.h"

#include "geography/ui/NeighborsForm.h"
#include "query/MapQueryDistrictForm.h"
#include "query/MapQueryRegionForm.h"
#include "query/MapQueryTerritoryForm.h"
#include "query/MapQueryZipForm.h"
#include "query/PasteForm.h"

namespace {

class TProgramModalWindows final : public TModalWindows {
public:
  void Paste(TCommandCenter& command, TMapSelection& selection, TPreferences& preferences,
             TOnRefreshDisplay onRefreshDisplay) override
  {
    TPasteForm form;
    form.Execute(command, selection, preferences, std::move(onRefreshDisplay));
  }

  void Query(TQueryWindowKind kind, TCommandCenter& command, TProject& project, TMapSelection& selection,
             TAppMode appMode, TOnRefreshDisplay onRefreshDisplay, TPreferences& preferences,
             const QPoint& point) override
  {
    // The zip-code form takes appMode before the callback, so it can't go through Run; the other
    // three share one argument order.
    switch (kind) {
    case TQueryWindowKind::qwRegions:
      Run<TMapQueryRegionForm>(command, project, selection, std::move(onRefreshDisplay), preferences, point);
      break;
    case TQueryWindowKind::qwDistricts:
      Run<TMapQueryDistrictForm>(command, project, selection, std::move(onRefreshDisplay), preferences, point);
      break;
    case TQueryWindowKind::qwTerritories:
      Run<TMapQueryTerritoryForm>(command, project, selection, std::move(onRefreshDisplay), preferences, point);
      break;
    case TQueryWindowKind::qwZipcodes: {
      TMapQueryZipForm form;
      form.Execute(command, project, selection, appMode, std::move(onRefreshDisplay), preferences, point);
      break;
    }
    }
  }

private:
  // Fits a form that can be built without arguments and whose Execute takes these parameters in
  // this order. The callback is held by value and moved on, so it must not be used after Execute.
  template <class TForm>
  static void Run(TCommandCenter& command, TProject& project, TMapSelection& selection,
                  TOnRefreshDisplay onRefreshDisplay, TPreferences& preferences, const QPoint& point)
  {
    TForm form;
    form.Execute(command, project, selection, std::move(onRefreshDisplay), preferences, point);
  }
};

} // namespace

std::unique_ptr<TModalWindows> MakeProgramModalWindows() { return std::make_unique<TProgramModalWindows>(); }

void TModalWindows::Neighbors(TProject& project, TPreferences& preferences, TMapSelection& selection,
                              TOnRefreshDisplay onRefreshDisplay)
{
  TNeighborsForm form;
  form.Execute(&project, &preferences, &selection, std::move(onRefreshDisplay));
}
