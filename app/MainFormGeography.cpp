#include "app/MainForm.h"

#include <QAction>

#include "app/ui/CommandRegistry.h"
#include "geography/GeographyPack.h"
#include "geography/ui/GeographyPackEncodeForm.h"
#include "geography/ui/ImportGeographyForm.h"
#include "support/Prompts.h"

namespace {

TFileDialogSetup PackDialog(const QString& title)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("Terivane Geography Pack"), QStringLiteral("*.tvg")}};
  setup.fTypeIndex = 1;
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
  } else if (id == QLatin1String("actDownloadGeography")) {
    return fCommands->RegisterUnavailable(id, QStringLiteral("Download && Install Geography"),
                                          QStringLiteral("download"));
  } else {
    return fCommands->RegisterUnavailable(id, QStringLiteral("Update Geography"), QStringLiteral("refresh"),
                                          QKeySequence(Qt::CTRL | Qt::Key_U));
  }
  return fCommands->Register(command);
}

void TMainForm::RunPackInstaller(const QString& fileName)
{
  FreezeMap();
  struct TThaw {
    TMainForm* fForm;
    ~TThaw() { fForm->ThawMap(); }
  } thaw{this};
  TImportGeographyForm form(this);
  form.Execute(fileName, false);
}

void TMainForm::ImportGeography(const QString& fileName)
{
  if (!TGeographyPackReader::IsValidPack(fileName)) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("Not a Valid Terivane Geography Pack"));
    return;
  }
  RunPackInstaller(fileName);
}

void TMainForm::actImportGeographyExecute()
{
  TFileDialogSetup setup = PackDialog(QStringLiteral("Import Terivane Geography Pack"));
  const QString fileName = Prompts().OpenFile(setup);
  if (!fileName.isEmpty())
    ImportGeography(fileName);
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
