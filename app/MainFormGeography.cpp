/*
 * Installs, creates, downloads, encodes and updates geographies, and filters by a static layer,
 * mostly by running a modal form for each. RegisterGeographyCommand ties command ids to the
 * methods that do the work. Installing, creating and downloading each end by replacing
 * fBaseGeographyList, so that the window's list is read anew. An update runs through
 * RunUpdateGeography, whether the user asked for it or OfferGeographyUpdate found a newer version,
 * and it may mark the project dirty and clear the command center. The update path needs an open
 * project, which both of its callers check first.
 */
#include "app/MainForm.h"

#include <QAction>

#include "widgets/CommandRegistry.h"
#include "commands/CommandCenter.h"
#include "geography/GeographyPack.h"
#include "geography/ui/CreateGeographyForm.h"
#include "geography/ui/FilterStaticLayerForm.h"
#include "geography/ui/DownloadGeographyForm.h"
#include "geography/ui/GeographyPackEncodeForm.h"
#include "geography/ui/ImportGeographyForm.h"
#include "geography/ui/InvalidGeographyForm.h"
#include "geography/ui/UpdateGeographyForm.h"
#include "map/layers/StaticLayerList.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/net/HttpFetcher.h"

namespace {

TFileDialogSetup PackDialog(const QString& title)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("Terivane Geography Pack"), QStringLiteral("*.tvg")}};
  setup.fTypeIndex = 1;
  // Both users of this setup open an existing file, so there is nothing to overwrite.
  setup.fOverwritePrompt = false;
  return setup;
}

}  // namespace

QAction* TMainForm::RegisterGeographyCommand(const QString& id)
{
  TCommand command;
  command.fId = id;
  if (id == QLatin1String("actImportGeography")) {
    command.fCaption = QStringLiteral("Install Geography Pack");
    command.fIcon = QStringLiteral("download");
    command.fExecute = [this] { actImportGeographyExecute(); };
  } else if (id == QLatin1String("actEncodeGeographyPack")) {
    command.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G);
    command.fExecute = [this] { actEncodeGeographyPackExecute(); };
  } else if (id == QLatin1String("actCreate")) {
    command.fCaption = QStringLiteral("Create");
    command.fShortcut = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I);
    command.fLacking = Needs(ndNotBusy);
    command.fExecute = [this] { actCreateExecute(); };
  } else if (id == QLatin1String("actDownloadGeography")) {
    // Qt takes a single ampersand as the mark of a shortcut letter, so it is doubled to show one.
    command.fCaption = QStringLiteral("Download && Install Geography");
    command.fIcon = QStringLiteral("download");
    command.fLacking = Needs(ndNotBusy | ndInternet);
    command.fExecute = [this] { actDownloadGeographyExecute(); };
  } else {
    // This branch takes every id not named above, so a mistyped id would be registered with the
    // update behaviour.
    command.fCaption = QStringLiteral("Update Geography");
    command.fIcon = QStringLiteral("refresh");
    command.fShortcut = QKeySequence(Qt::CTRL | Qt::Key_U);
    command.fLacking = Needs(ndNotBusy | ndProject);
    command.fExecute = [this] { actUpdateGeographyExecute(); };
  }
  return fCommands->Register(command);
}

void TMainForm::RunPackInstaller(const QString& fileName)
{
  // The file is not checked here; ImportGeography does that before it calls. The map stays frozen
  // until the list below has been replaced as well.
  const TMapFrozen frozen(*this);
  TImportGeographyForm form(this);
  form.Execute(fileName, false);
  // Opening a file made on the new geography finds it.
  fBaseGeographyList = std::make_unique<TBaseGeographyList>(false);
}

void TMainForm::ImportGeography(const QString& fileName)
{
  // The pack is tested before any form opens, so a wrong file costs the user one message and
  // changes nothing.
  if (!TGeographyPackReader::IsValidPack(fileName)) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("Not a Valid Terivane Geography Pack"));
    return;
  }
  RunPackInstaller(fileName);
}

void TMainForm::actCreateExecute()
{
  {
    // The block destroys the form before the list is rebuilt. The rebuild also follows a cancelled
    // form, as the result is not looked at.
    TCreateGeographyForm form(this);
    form.Execute(Alignment(), fPreferences.get());
  }
  // A geography just built is listed for the next project.
  fBaseGeographyList = std::make_unique<TBaseGeographyList>(false);
}

void TMainForm::actFilterByStaticLayerExecute()
{
  if (!fProject)
    return;
  // The dialog would offer nothing to choose.
  if (fProject->StaticLayerList().Count() == 0) {
    Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Filter by Static Layer"),
                      QStringLiteral("There is no static layer to filter by: add one to the project first "
                                     "(Map Layers, Static Layers, Add)"));
    return;
  }
  TFilterStaticLayerForm form(this);
  form.Execute(fProject.get(), fPreferences.get());
}

void TMainForm::actImportGeographyExecute()
{
  TFileDialogSetup setup = PackDialog(QStringLiteral("Import Terivane Geography Pack"));
  const QString fileName = Prompts().OpenFile(setup);
  if (!fileName.isEmpty())
    ImportGeography(fileName);
}

void TMainForm::actDownloadGeographyExecute()
{
  // An endpoint of nothing but spaces counts as not configured, because it is trimmed before the
  // test.
  const QString endpoint = fPreferences->DownloadEndpoint().trimmed();
  if (endpoint.isEmpty()) {
    Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Terivane"),
                      QStringLiteral("No download server is configured."));
    return;
  }
  {
    TDownloadGeographyForm form(this);
    form.Execute(endpoint);
  }
  // The list is replaced after the form has closed, whether or not something was downloaded.
  fBaseGeographyList = std::make_unique<TBaseGeographyList>(false);
}

void TMainForm::actEncodeGeographyPackExecute()
{
  TFileDialogSetup setup = PackDialog(QStringLiteral("Encode Terivane Geography Pack"));
  const QString fileName = Prompts().OpenFile(setup);
  if (fileName.isEmpty())
    return;
  TGeographyPackEncodeForm form(this);
  form.Execute(fileName);
}

void TMainForm::RunUpdateGeography(bool fileOpenCheck)
{
  {
    // The block ends the freeze and the form before the view is refreshed.
    const TMapFrozen frozen(*this);
    TUpdateGeographyForm form(this);
    const bool moved = form.Execute(*fProject, *fPreferences, fileOpenCheck);
    // A failed update marks the project as changed, and the test below treats it like one that
    // moved something: the command center is cleared and the captions are relabelled in both
    // cases.
    if (form.Failed())
      SetProjectDirty(true);
    if (moved || form.Failed()) {
      fCommandCenter->Clear();
      RelabelCaptions();
    }
  }
  RefreshView();
}

void TMainForm::actUpdateGeographyExecute()
{
  if (!fProject)
    return;
  // A save that was cancelled or failed ends the command.
  if (fProject->Dirty() &&
      Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Confirm"),
                      QStringLiteral("Would you like to save before continuing?")) &&
      !actSaveExecute())
    return;
  RunUpdateGeography(false);
}

void TMainForm::OfferGeographyUpdate()
{
  if (!fProject || !fPreferences->CheckGeographyOnOpen())
    return;
  const TAlignmentZipcodes& zips = fProject->Alignment().Zipcode();
  // The catalogue is built anew and is local, so the pointers taken from it below are used only
  // within this method.
  TBaseGeographyList catalogue;
  TCountryBaseGeography* country = catalogue.Find(zips.Country());
  // An unknown country, an unknown shape type or a type without a current geography each lead to a
  // null pointer, and then no update is offered.
  TBaseGeographyType* type = country ? country->GetBaseGeographyType(zips.ShapeTypeID()) : nullptr;
  const TBaseGeography* current = type ? type->Current() : nullptr;
  // The comparison is strict: version 3 against a file of version 4 starts the update, while 4
  // against 4 does nothing. The true marks a check made on opening, where the menu command passes
  // false.
  if (current && zips.GeographyVersion() < current->FileVersion())
    RunUpdateGeography(true);
}

void TMainForm::ShowInvalidGeography(const QString& fileName, const QString& country, const QString& geography,
                                     int version)
{
  TInvalidGeographyForm form(this);
  form.Execute(fileName, country, geography, version);
}
