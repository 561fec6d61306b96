#include "support/Prompts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <cstdio>

namespace {

class TSilentPrompts : public IPrompts {
public:
  void Message(TPromptKind, const QString& title, const QString& text) override { Log(title, text); }
  bool OkCancel(TPromptKind, const QString& title, const QString& text) override
  {
    Log(title, text);
    return false;
  }
  bool YesNo(TPromptKind, const QString& title, const QString& text) override
  {
    Log(title, text);
    return false;
  }
  void Beep() override {}
  int TaskDialog(const TTaskDialogSetup& setup) override
  {
    Log(setup.fTitle, setup.fText);
    return setup.fCancel;
  }

private:
  static void Log(const QString& title, const QString& text)
  {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
};

TSilentPrompts gSilent;
std::atomic<IPrompts*> gPrompts{nullptr};

}  // namespace

IPrompts& Prompts()
{
  IPrompts* p = gPrompts.load();
  return p ? *p : gSilent;
}

void SetPrompts(IPrompts* prompts) { gPrompts.store(prompts); }

void ShowNotAvailable(const QString& what, const QString& fileName)
{
  QString text = what + QStringLiteral(" is not available in this version.");
  if (!fileName.isEmpty())
    text += QStringLiteral("\n\n") + fileName;
  Prompts().Message(TPromptKind::pkInformation, QCoreApplication::applicationName(), text);
}

void ReportDamagedFile(const QString& fileName, const QString& reason)
{
  QString text = QStringLiteral("The file \"") + fileName + QStringLiteral("\" cannot be read and is left out.");
  if (!reason.isEmpty())
    text += QStringLiteral("\n\n") + reason;
  Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(), text);
}

bool TScriptedPrompts::NextAnswer()
{
  if (fAnswers.empty())
    return fDefaultAnswer;
  const bool answer = fAnswers.front();
  fAnswers.pop_front();
  return answer;
}

void TScriptedPrompts::Message(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
}

void TScriptedPrompts::MessageDetail(TPromptKind kind, const QString& title, const QString& text,
                                     const QString& detail)
{
  fRecords.push_back({kind, title, text, detail});
}

bool TScriptedPrompts::OkCancel(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
  return NextAnswer();
}

bool TScriptedPrompts::YesNo(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
  return NextAnswer();
}

int TScriptedPrompts::TaskDialog(const TTaskDialogSetup& setup)
{
  fRecords.push_back({setup.fIcon, setup.fTitle, setup.fText});
  if (fTaskAnswers.empty())
    return setup.fDefault;
  const int answer = fTaskAnswers.front();
  fTaskAnswers.pop_front();
  return answer;
}

QString TScriptedPrompts::NextFile(TFileRecord::TKind kind, TFileDialogSetup& setup)
{
  fFileRecords.push_back({kind, setup.fTitle, setup.fTypes, setup.fTypeIndex, setup.fDefaultExtension,
                          setup.fFileName, setup.fFolder});
  if (fFileAnswers.empty())
    return QString();
  const TFileAnswer answer = fFileAnswers.front();
  fFileAnswers.pop_front();
  if (answer.fTypeIndex > 0 && answer.fTypeIndex != setup.fTypeIndex) {
    setup.fTypeIndex = answer.fTypeIndex;
    if (setup.fOnTypeChange)
      setup.fOnTypeChange(setup);
  }
  return answer.fFileName;
}

QString TScriptedPrompts::OpenFile(TFileDialogSetup& setup) { return NextFile(TFileRecord::fdOpen, setup); }

QStringList TScriptedPrompts::OpenFiles(TFileDialogSetup& setup)
{
  return NextFile(TFileRecord::fdOpen, setup).split(u'\n', Qt::SkipEmptyParts);
}

QString TScriptedPrompts::SaveFile(TFileDialogSetup& setup)
{
  const QString name = NextFile(TFileRecord::fdSave, setup);
  return name.isEmpty() ? name : ApplyDefaultExtension(name, setup);
}

QString TScriptedPrompts::SelectFolder(const QString& title, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fFileName = folder;
  return NextFile(TFileRecord::fdFolder, setup);
}

std::optional<TColor> TScriptedPrompts::ChooseColor(const TColorRequest& request)
{
  fColorRecords.push_back(request);
  if (fColorAnswers.empty())
    return std::nullopt;
  const std::optional<TColor> answer = fColorAnswers.front();
  fColorAnswers.pop_front();
  return answer;
}

QString ApplyDefaultExtension(const QString& fileName, const TFileDialogSetup& setup)
{
  if (fileName.isEmpty() || setup.fDefaultExtension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
    return fileName;
  QString ext = setup.fDefaultExtension;
  if (!ext.startsWith(QLatin1Char('.')))
    ext.prepend(QLatin1Char('.'));
  return fileName + ext;
}

TPromptsScope::TPromptsScope(IPrompts* prompts) : fPrevious(gPrompts.load()) { SetPrompts(prompts); }

TPromptsScope::~TPromptsScope() { SetPrompts(fPrevious); }
