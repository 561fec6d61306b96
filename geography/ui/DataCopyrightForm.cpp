/*
 * Asks one question in a modal dialog and hands back the typed line, trimmed. Each run starts with
 * an empty field, and the result is the field's text however the dialog was closed, so an empty
 * string means nothing was entered.
 */
#include "geography/ui/DataCopyrightForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDataCopyrightForm::TDataCopyrightForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Copyright"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("What is the copyright on this data?"), this));
  fteCopyright = new QLineEdit(this);
  l->addWidget(fteCopyright);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  l->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString TDataCopyrightForm::Execute()
{
  fteCopyright->clear();
  fteCopyright->setFocus();
  exec();
  return fteCopyright->text().trimmed();
}
