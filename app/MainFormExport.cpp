// The main window's commands that write territories as geographic files.

#include <QAction>
#include <QMenu>

#include "app/MainForm.h"
#include "app/MapInteraction.h"
#include "app/ui/CommandRegistry.h"
#include "export/TerritoryGeoJSON.h"
#include "export/ExportLists.h"
#include "export/ui/ExportAsStaticForm.h"
#include "export/ui/ExportGeoForm.h"
#include "export/ui/ExportToExcelForm.h"
#include "geometry/GeoShape.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {

// The save dialog of the GeoJSON commands.
TFileDialogSetup GeoJSONDialog(const QString& title, const QString& proposed, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("GeoJSON File"), QStringLiteral("*.geojson")}};
  setup.fTypeIndex = 1;
  setup.fDefaultExtension = QStringLiteral(".geojson");
  setup.fFileName = MakeValidFileName(proposed + QStringLiteral(".geojson"));
  setup.fFolder = folder;
  setup.fOverwritePrompt = true;
  return setup;
}

void ShowExportError(const QString& error)
{
  if (!error.isEmpty())
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), error);
}

} // namespace

QAction* TMainForm::RegisterGeoJSONTerritoryCommand()
{
  TCommand c;
  c.fId = QStringLiteral("actExportGeoJSONTerritory");
  c.fCaption = QStringLiteral("GeoJSON");
  c.fIcon = QStringLiteral("file-export");
  c.fEnabled = [this] { return !IsBusy(); };
  c.fExecute = [this] {
    TTerritory* territory = RadialTerritory();
    fInteraction->fRadialTerritory.Clear();
    if (!territory)
      return;
    TSalesForceAlignment& alignment = *Alignment();
    const QString word = alignment.Territory().TerritoryName();
    TFileDialogSetup setup = GeoJSONDialog(QStringLiteral("Save ") + word + QStringLiteral(" as a GeoJSON file"),
                                           word + QStringLiteral(" - ") + territory->Name(), DialogFolder());
    const QString fileName = Prompts().SaveFile(setup);
    if (fileName.isEmpty())
      return;
    TGeoJSON json(alignment);
    json.SetIndent(false);
    ShowExportError(json.ExportTerritory(fileName, alignment, *territory));
  };
  return fCommands->Register(c);
}

void TMainForm::RegisterGeoExportCommands()
{
  const auto hasTerritories = [this] { return !IsBusy() && Alignment() && Alignment()->Territory().Count() > 0; };
  TCommand files;
  files.fId = QStringLiteral("actExportGeoFiles");
  files.fCaption = QStringLiteral("Export Geography Shapes");
  files.fIcon = QStringLiteral("file-export");
  files.fEnabled = hasTerritories;
  files.fExecute = [this] {
    FreezeMap();
    struct TThaw {
      TMainForm& fForm;
      ~TThaw() { fForm.ThawMap(); }
    } thaw{*this};
    TExportGeoForm form(this);
    form.Execute(*fProject);
  };
  fAdminToolsMenu->addAction(fCommands->Register(files));

  TCommand all;
  all.fId = QStringLiteral("actExportGeoJSON");
  all.fCaption = QStringLiteral("GeoJSON");
  all.fEnabled = hasTerritories;
  all.fExecute = [this] {
    TSalesForceAlignment& alignment = *Alignment();
    TSimpleTerritoryList list;
    for (TTerritory* t : alignment.Territory().List())
      if (TGeoJSON::HasShape(*t))
        list.push_back(t);
    if (list.empty())
      return;
    const QString plural = alignment.Territory().TerritoryNamePlural();
    TFileDialogSetup setup =
        GeoJSONDialog(QStringLiteral("Save ") + plural + QStringLiteral(" as a GeoJSON file"), plural, DialogFolder());
    const QString fileName = Prompts().SaveFile(setup);
    if (fileName.isEmpty())
      return;
    TGeoJSON json(alignment);
    json.SetIndent(false);
    ShowExportError(json.ExportTerritories(fileName, alignment, list));
  };
  fCommands->Register(all);
}

void TMainForm::actExportToExcelExecute()
{
  TExportLists lists;
  lists.FillAll(*Alignment());
  RunExcelExportWizard(*fProject, lists, Preferences(), this);
}

void TMainForm::actExportStaticLayerExecute()
{
  {
    TExportAsStaticForm form(this);
    form.Execute(*fProject);
  }
  RefreshView();
}
