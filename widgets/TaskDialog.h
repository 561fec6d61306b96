#pragma once
#include <QDialog>
#include <QHash>

#include "support/Prompts.h"

class QCommandLinkButton;

// A question answered by command-link buttons; the dialog's result is the id
// of the chosen button, setup.fCancel on Escape or when closed.
class TTaskDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTaskDialog(const TTaskDialogSetup& setup, QWidget* parent = nullptr);

  QCommandLinkButton* Button(int id) const { return fButtons.value(id); }
  int CancelId() const { return fCancel; }

  void reject() override;

private:
  QHash<int, QCommandLinkButton*> fButtons;
  int fCancel;
};

// The standard icon of a prompt kind.
QIcon PromptIcon(TPromptKind kind);
