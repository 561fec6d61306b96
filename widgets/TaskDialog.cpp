/*
 * Builds a question from a setup record: an icon at the left, an optional title and text, then one
 * command link per button. A click ends the dialog through done() with that button's id and
 * reject() ends it with the cancel id, so exec() returns ids from the setup instead of Accepted or
 * Rejected.
 */
#include "widgets/TaskDialog.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

QIcon PromptIcon(TPromptKind kind)
{
  QStyle* style = QApplication::style();
  switch (kind) {
  case TPromptKind::pkInformation:
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
  case TPromptKind::pkWarning:
    return style->standardIcon(QStyle::SP_MessageBoxWarning);
  case TPromptKind::pkError:
    return style->standardIcon(QStyle::SP_MessageBoxCritical);
  case TPromptKind::pkConfirmation:
    // Leaves the switch for the question icon, which also serves a value outside the enum.
    break;
  }
  return style->standardIcon(QStyle::SP_MessageBoxQuestion);
}

TTaskDialog::TTaskDialog(const TTaskDialogSetup& setup, QWidget* parent) : QDialog(parent), fCancel(setup.fCancel)
{
  setWindowTitle(setup.fCaption.isEmpty() ? QApplication::applicationName() : setup.fCaption);
  auto* outer = new QHBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(PromptIcon(setup.fIcon).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  outer->addWidget(icon);

  auto* column = new QVBoxLayout;
  outer->addLayout(column, 1);
  if (!setup.fTitle.isEmpty()) {
    auto* title = new QLabel(setup.fTitle, this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
  }
  if (!setup.fText.isEmpty()) {
    auto* text = new QLabel(setup.fText, this);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("text"));
    column->addWidget(text);
  }
  column->addSpacing(8);
  for (const TTaskDialogSetup::TButton& b : setup.fButtons) {
    auto* button = new QCommandLinkButton(b.fCaption, b.fNote, this);
    // Buttons in a dialog are auto-default unless told otherwise, and the focused one would then
    // take over Enter; with this off, Enter belongs to the default button chosen below.
    button->setAutoDefault(false);
    const int id = b.fId;
    connect(button, &QCommandLinkButton::clicked, this, [this, id]() { done(id); });
    column->addWidget(button);
    fButtons.insert(id, button);
  }
  // An id that matches no button yields null, and then no default is set.
  if (QCommandLinkButton* preferred = fButtons.value(setup.fDefault)) {
    preferred->setDefault(true);
    preferred->setFocus();
  }
}

void TTaskDialog::reject() { done(fCancel); }
