/*
 * Builds a small modal notice once, in the constructor, with three value labels left empty.
 * SetDetails fills those labels and can be called again with other values; Execute fills them and
 * then blocks until the dialog is closed. Nothing is returned to the caller, so closing the window
 * by other means than OK has the same effect as pressing it.
 */
#include "dialogs/FileVersionWarningForm.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/Icons.h"

TFileVersionWarningForm::TFileVersionWarningForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QString());
  // Removes the question mark button from the title bar, as the dialog offers no context help.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("imgIcon"));
  const QPixmap warning = TvPixmap(QStringLiteral("alert-triangle"), 32, QColor(128, 128, 128));
  // If the named icon cannot be produced, the pixmap is null and the style's own warning icon
  // takes its place at the same size of 32.
  icon->setPixmap(warning.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32) : warning);
  auto* heading = new QLabel(QStringLiteral("Different Geography Version"), this);
  heading->setObjectName(QStringLiteral("lbHeading"));
  QFont bold = heading->font();
  bold.setBold(true);
  // Scales from the label's own font, so the heading keeps its proportion to the user's font: 10
  // points become 13.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  // The style sheet name grey is 128, 128, 128, the same tone the icon is tinted with.
  heading->setStyleSheet(QStringLiteral("color: grey;"));
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(heading, 1);

  auto* explanation = new QLabel(QStringLiteral("The verson of the base geography used to created this file is not "
                                                "installed on this machine. Here are the details:"),
                                 this);
  explanation->setObjectName(QStringLiteral("lbExplanation"));
  // Without wrapping, the whole sentence would stand on one line and stretch the dialog to its
  // length.
  explanation->setWordWrap(true);

  // The value labels are members because their texts arrive later, through SetDetails; the other
  // labels are fixed and need no pointer.
  flbDescription = new QLabel(this);
  flbDescription->setObjectName(QStringLiteral("lbDescription"));
  flbCreatedVersion = new QLabel(this);
  flbCreatedVersion->setObjectName(QStringLiteral("lbCreatedVersion"));
  flbInstalledVersion = new QLabel(this);
  flbInstalledVersion->setObjectName(QStringLiteral("lbInstalledVersion"));
  auto* details = new QFormLayout;
  details->addRow(QStringLiteral("Geography Description:"), flbDescription);
  details->addRow(QStringLiteral("Created Using Version:"), flbCreatedVersion);
  details->addRow(QStringLiteral("Version Installed on This Computer:"), flbInstalledVersion);

  auto* note = new QLabel(QStringLiteral("Terivane will attempt to load the file using the most recent geography "
                                         "installed on this computer. This may lead to minor loss of data due to the "
                                         "differences between the two versions"),
                          this);
  note->setObjectName(QStringLiteral("lbNote"));
  note->setWordWrap(true);

  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnOK->setObjectName(QStringLiteral("btnOK"));
  // Lets Enter press OK.
  fbtnOK->setDefault(true);
  connect(fbtnOK, &QPushButton::clicked, this, &TFileVersionWarningForm::btnOKClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(fbtnOK);

  auto* layout = new QVBoxLayout(this);
  // Adding the rows to the outer layout hands over their ownership, so none of them has to be
  // deleted here.
  layout->addLayout(top);
  layout->addWidget(explanation);
  layout->addLayout(details);
  layout->addWidget(note);
  layout->addLayout(buttons);
  // A fixed dialog: its size follows its texts and cannot be changed.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(420);
}

void TFileVersionWarningForm::SetDetails(const QString& description, std::int32_t createdVersion,
                                         std::int32_t installedVersion)
{
  flbDescription->setText(description);
  // Plain digits without group separators: 1200 appears as 1200, not 1,200.
  flbCreatedVersion->setText(QString::number(createdVersion));
  flbInstalledVersion->setText(QString::number(installedVersion));
}

void TFileVersionWarningForm::Execute(const QString& description, std::int32_t createdVersion,
                                      std::int32_t installedVersion)
{
  SetDetails(description, createdVersion, installedVersion);
  // Runs its own event loop and returns once the dialog closes; the result code is dropped because
  // there is only one way on.
  exec();
}

void TFileVersionWarningForm::btnOKClick()
{
  accept();
}
