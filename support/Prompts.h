#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

// The few message boxes that code below the windows shows. The window toolkit
// installs a Qt implementation; tests install TScriptedPrompts.
enum class TPromptKind { pkInformation, pkWarning, pkError, pkConfirmation };

enum class TPromptAnswer { paOk, paCancel, paYes, paNo };

class IPrompts {
public:
  virtual ~IPrompts() = default;

  // A message with one OK button.
  virtual void Message(TPromptKind kind, const QString& title, const QString& text) = 0;
  // OK and Cancel; true for OK.
  virtual bool OkCancel(TPromptKind kind, const QString& title, const QString& text) = 0;
  // Yes and No; true for Yes.
  virtual bool YesNo(TPromptKind kind, const QString& title, const QString& text) = 0;
  // The default system beep.
  virtual void Beep() = 0;
};

// The process-wide prompts. Never null: without an installed one, a silent
// implementation answers Cancel/No and writes the text to stderr.
IPrompts& Prompts();
// Installs prompts for the process (not owned); nullptr restores the default.
void SetPrompts(IPrompts* prompts);

// Shows "<what> is not available in this version." (with the file name when
// given) as an information message.
void ShowNotAvailable(const QString& what, const QString& fileName = QString());

// Test prompts: answers come from a queue (OK/Yes when it is empty unless
// fDefaultAnswer says otherwise), every prompt is recorded.
class TScriptedPrompts : public IPrompts {
public:
  struct TRecord {
    TPromptKind fKind;
    QString fTitle;
    QString fText;
  };

  void Message(TPromptKind kind, const QString& title, const QString& text) override;
  bool OkCancel(TPromptKind kind, const QString& title, const QString& text) override;
  bool YesNo(TPromptKind kind, const QString& title, const QString& text) override;
  void Beep() override { ++fBeeps; }

  void QueueAnswer(bool answer) { fAnswers.push_back(answer); }

  std::deque<bool> fAnswers;
  bool fDefaultAnswer = true;
  std::vector<TRecord> fRecords;
  int fBeeps = 0;

private:
  bool NextAnswer();
};

// Installs prompts for a scope and restores the previous ones afterwards.
class TPromptsScope {
public:
  explicit TPromptsScope(IPrompts* prompts);
  ~TPromptsScope();
  TPromptsScope(const TPromptsScope&) = delete;
  TPromptsScope& operator=(const TPromptsScope&) = delete;

private:
  IPrompts* fPrevious;
};
