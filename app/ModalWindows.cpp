#include "app/ModalWindows.h"

#include <stdexcept>

#include "geography/ui/NeighborsForm.h"
#include "query/MapQueryDistrictForm.h"
#include "query/MapQueryRegionForm.h"
#include "query/MapQueryTerritoryForm.h"

namespace {

class TProgramModalWindows final : public TModalWindows {
public:
  void Paste(TCommandCenter&, TMapSelection&, TPreferences&, TOnRefreshDisplay) override
  {
    throw std::logic_error("the paste wizard is not available");
  }

  void Query(TQueryWindowKind kind, TCommandCenter& command, TProject& project, TMapSelection& selection,
             TAppMode, TOnRefreshDisplay onRefreshDisplay, TPreferences& preferences, const QPoint& point) override
  {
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
    case TQueryWindowKind::qwZipcodes:
      throw std::logic_error("the zip-code query window is not available");
    }
  }

private:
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
