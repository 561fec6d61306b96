/*
 * Treats the enabled state of OK as the one gate of the window: each text change recomputes it
 * through Acceptable, and both done and closeEvent consult it before letting the window go.
 */
#include "dialogs/RenameForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/Segment.h"

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent)
{
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString());
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel(tr("Rename:"), this));
  teName = new QLineEdit(this);
  teName->setMinimumWidth(220);
  layout->addWidget(teName, 1);
  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setDefault(true);
  layout->addWidget(btnOK);
  connect(teName, &QLineEdit::textChanged, this, &TRenameForm::TextChanged);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TRenameForm::Prepare(const QString& xName, const TSegmentList* xSegmentList)
{
  fOldName = xName;
  fSegments = xSegmentList;
  teName->setText(xName);
  teName->selectAll();
  // setText emits textChanged only when the text differs, so a repeated name with a new segment
  // list would otherwise keep the old state of OK.
  TextChanged();
}

void TRenameForm::Execute(QString& xName, const TSegmentList* xSegmentList)
{
  Prepare(xName, xSegmentList);
  exec();
  // The result of exec is not looked at, so closing by the title bar also hands back the box's
  // text.
  xName = Name();
}

QString TRenameForm::Name() const
{
  return teName->text().trimmed();
}

bool TRenameForm::Acceptable(const QString& text) const
{
  const QString name = text.trimmed();
  if (name.isEmpty())
    return false;
  return !fSegments || !fSegments->GetSegment(name) || name == fOldName;
}

void TRenameForm::TextChanged()
{
  btnOK->setEnabled(Acceptable(teName->text()));
}

void TRenameForm::done(int result)
{
  // accept and reject both end here, so Escape cannot leave a refused name behind either.
  if (btnOK->isEnabled())
    QDialog::done(result);
}

void TRenameForm::closeEvent(QCloseEvent* event)
{
  if (btnOK->isEnabled())
    QDialog::closeEvent(event);
  else
    event->ignore();
}
