// The data commands of the main window: the data-load wizard, the provider
// data import and the demographic data file builder.

#include <QFileInfo>

#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "geography/DemographicDataFile.h"
#include "geography/TerivaneDataFile.h"
#include "geography/ui/DataCopyrightForm.h"
#include "geography/ui/DataLoadForm.h"
#include "geography/ui/ImportThirdPartyJSONDataForm.h"
#include "map/view/CustomView.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Prompts.h"

// Runs the data-load wizard against the open project and sorts its outcome into three cases. A
// returned project replaces the open one, an import into the open project marks it changed and
// resets what depended on its old state, and a cancelled wizard changes nothing here. Without a
// project it returns before the map is frozen, so every FreezeMap below has its ThawMap.
void TMainForm::ImportDataFile(const QString& fileName)
{
  if (!fProject)
    return;
  FreezeMap();
  std::unique_ptr<TProject> fresh;
  bool imported = false;
  {
    TDataLoadForm form(this);
    // The wizard gets the window's own save command as a callback, and its bool result tells the
    // wizard whether a file was written.
    fresh = form.Execute(fProject.get(), fileName, fPreferences.get(), [this] { return actSaveExecute(); });
    imported = form.Imported();
  }
  if (fresh) {
    // The new project shows, and the old one is freed after the paint.
    ThawMap();
    ReplaceProject(std::move(fresh));
    SetProjectDirty(true);
    RefreshView();
    return;
  }
  if (imported) {
    // The import changed the project outside the command center: nothing
    // else marks it dirty or empties the history.
    SetProjectDirty(true);
    fCommandCenter->Clear();
    // The command center is pointed at the alignment again and each existing view is marked dirty,
    // because the project object stayed the same while its contents changed. ViewAt may give null,
    // hence the test.
    fCommandCenter->SetAlignment(&fProject->Alignment());
    for (int i = 0; i < ViewCount(); ++i)
      if (TCustomView* view = ViewAt(i))
        view->SetViewState(msDirty);
    // Tabs, layer buttons, counts and the default zoom.
    FinishLoading();
  }
  ThawMap();
  RefreshView();
}

void TMainForm::actImportDataExecute()
{
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Data File to Import");
  setup.fTypes = {{QStringLiteral("Excel File"), QStringLiteral("*.xlsx;*.xls;*.xlsm;*.csv")}};
  const QString fileName = Prompts().OpenFile(setup);
  if (!fileName.isEmpty())
    ImportDataFile(fileName);
}

bool TMainForm::HasThirdPartyData() const
{
  if (!fProject)
    return false;
  const TAlignmentZipcodes& zips = fProject->Alignment().Zipcode();
  // The answer comes from the folder listing on each call and nothing is kept, so a data file
  // added while the program runs is noticed the next time the command's state is asked for.
  return !ListDemographicDataFiles(zips.ThirdPartyDataFolder(), zips.FileName()).isEmpty();
}

void TMainForm::actImportThirdPartyDataExecute()
{
  if (!fProject)
    return;
  TImportThirdPartyJSONDataForm form(this);
  if (form.Execute(*fProject, fPreferences.get())) {
    SetProjectDirty(true);
    // As with the data-load wizard, the form works on the project directly, so the undo history is
    // emptied after a confirmed import. A cancelled form leaves the history and the dirty flag
    // alone.
    fCommandCenter->Clear();
    RefreshView();
  }
}

void TMainForm::actCreateDataFileExecute()
{
  TFileDialogSetup open;
  open.fTitle = QStringLiteral("Convertion Excel File to Terivane Data Files");
  open.fTypes = {{QStringLiteral("Excel File"), QStringLiteral("*.xlsx")}};
  const QString source = Prompts().OpenFile(open);
  if (source.isEmpty())
    return;
  TDataCopyrightForm copyrightForm(this);
  const QString copyright = copyrightForm.Execute();
  TFileDialogSetup save;
  save.fTitle = QStringLiteral("Terivane Data File");
  save.fTypes = {{QStringLiteral("Terivane Data File"), QStringLiteral("*.tdf")}};
  save.fDefaultExtension = QStringLiteral(".tdf");
  // Only the last extension is replaced: /data/Sales.2024.xlsx is proposed as
  // /data/Sales.2024.tdf. The user may still pick another name or folder.
  save.fFileName = QFileInfo(source).path() + "/" + QFileInfo(source).completeBaseName() + ".tdf";
  save.fOverwritePrompt = true;
  const QString target = Prompts().SaveFile(save);
  if (target.isEmpty())
    return;
  // Created only after the last dialog, so the wait cursor covers just the conversion and goes
  // when the method returns.
  const TWaitCursor wait;
  TTerivaneDataFile::CreateDataFile(source, target, copyright, 0, QString());
}
