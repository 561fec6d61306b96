/*
 * Shows a modal notice naming the geography a file needs, with its country, description and
 * version. The constructor builds the labels empty; Execute fills them and then blocks until the
 * notice is closed.
 */
#include "geography/ui/InvalidGeographyForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TInvalidGeographyForm::TInvalidGeographyForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Invalid Geography"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("The file you are trying to open was created using geography which isn't "
                                         "currently installed on this machine. The details of the geography you'll "
                                         "need is as follows:"),
                          this);
  // Without wrapping, the long sentence would stretch the dialog to the width of one line.
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* form = new QFormLayout;
  flbCountry = new QLabel(this);
  flbGeography = new QLabel(this);
  flbVersion = new QLabel(this);
  form->addRow(QStringLiteral("Country:"), flbCountry);
  form->addRow(QStringLiteral("Geography Description:"), flbGeography);
  form->addRow(QStringLiteral("Geography Version:"), flbVersion);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  // Being the default button, OK also answers the Enter key.
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Can be called without Execute to set the texts without a modal loop. The file name is only kept
// for FileName() and is not displayed.
void TInvalidGeographyForm::Fill(const QString& aFileName, const QString& country, const QString& geography,
                                 int version)
{
  fFileName = aFileName;
  flbCountry->setText(country);
  flbGeography->setText(geography);
  flbVersion->setText(QString::number(version));
}

void TInvalidGeographyForm::Execute(const QString& aFileName, const QString& country, const QString& geography,
                                    int version)
{
  // The labels are set first, because exec returns only after the user has closed the dialog.
  Fill(aFileName, country, geography, version);
  exec();
}
