/*
 * Brings the program up in a fixed order and takes it down in reverse: prompts, installation
 * check, splash, main window, event loop. The prompt hooks are set twice, first to move only the
 * splash aside and then, once the main window exists, to freeze and thaw its map as well.
 */
#include "app/StartUp.h"

#include <QApplication>
#include <QFont>

#include "app/InstalledCorrectly.h"
#include "app/MainForm.h"
#include "app/SplashForm.h"
#include "widgets/QtPrompts.h"
#include "support/BundledFonts.h"
#include "support/DataRoot.h"

bool ProgramParameters(const QStringList& arguments, QStringList& parameters)
{
  parameters = arguments;
  if (!parameters.isEmpty())
    parameters.removeFirst();
  return ApplyDataRootArgument(parameters);
}

int RunTerivane(const QStringList& parameters)
{
  QFont font(QStringLiteral("Segoe UI"));
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
  QApplication::setApplicationName(QStringLiteral("Terivane"));
  QApplication::setApplicationVersion(TMainForm::RunningVersion());
  RegisterBundledFonts();
  TQtPrompts prompts([]() -> QWidget* { return QApplication::activeWindow(); });
  TPromptsScope promptsScope(&prompts);

  if (!TInstalledCorrectlyForm::InstalledCorrectly()) {
    TInstalledCorrectlyForm form;
    form.exec();
    return 1;
  }
  CreateSplashForm()->Execute(parameters);
  // A report of the start-up shows with the splash out of its way.
  TSplashAside splashAside;
  prompts.fOnBeforeModal = [&splashAside] { splashAside.Before(); };
  prompts.fOnAfterModal = [&splashAside] { splashAside.After(); };
  int result = 0;
  {
    // While this constructor runs the earlier hooks still apply, so a prompt raised in it doesn't
    // reach an unfinished form.
    TMainForm mainForm(parameters);
    // Every modal window of the prompts freezes the map around it.
    prompts.fOnBeforeModal = [&mainForm, &splashAside] {
      splashAside.Before();
      mainForm.FreezeMap();
    };
    prompts.fOnAfterModal = [&mainForm, &splashAside] {
      mainForm.ThawMap();
      splashAside.After();
    };
    mainForm.show();
    result = QApplication::exec();
    // The hooks capture mainForm by reference and prompts outlives it, so they are emptied before
    // the block destroys the form.
    prompts.fOnBeforeModal = nullptr;
    prompts.fOnAfterModal = nullptr;
  }
  CloseSplashForm();
  return result;
}
