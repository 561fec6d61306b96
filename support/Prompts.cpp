#include "support/Prompts.h"

#include <QCoreApplication>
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

TPromptsScope::TPromptsScope(IPrompts* prompts) : fPrevious(gPrompts.load()) { SetPrompts(prompts); }

TPromptsScope::~TPromptsScope() { SetPrompts(fPrevious); }
