/*
 * Changes the encoding of a geography pack file in place, optionally giving it a .zip name as
 * well. Open reads the present encoding and presets the radio buttons from it, and btnOKClick
 * writes only when the choice differs from that encoding. fFileName and fCurrentEncoding carry the
 * state between the two, so Open has to succeed before OK is used.
 */
#include "geography/ui/GeographyPackEncodeForm.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "support/Prompts.h"

TGeographyPackEncodeForm::TGeographyPackEncodeForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Encode Geography"));
  auto* layout = new QVBoxLayout(this);
  auto* file = new QHBoxLayout;
  file->addWidget(new QLabel(QStringLiteral("File:"), this));
  flbExample = new QLabel(this);
  file->addWidget(flbExample, 1);
  layout->addLayout(file);
  frbTerivaneEncoding = new QRadioButton(QStringLiteral("Terivane Encoding"), this);
  frbZipEncoding = new QRadioButton(QStringLiteral("Zip File Encoding"), this);
  frbZipAndRename = new QRadioButton(QStringLiteral("Zip File Encoding and Rename"), this);
  auto* group = new QButtonGroup(this);
  for (QRadioButton* button : {frbTerivaneEncoding, frbZipEncoding, frbZipAndRename}) {
    group->addButton(button);
    layout->addWidget(button);
  }
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(fbtnOK);
  layout->addLayout(buttons);
  connect(fbtnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

// Lets an exception from reading the file pass to the caller; Execute turns it into a message and
// does not show the window.
void TGeographyPackEncodeForm::Open(const QString& fileName)
{
  fFileName = fileName;
  flbExample->setText(QFileInfo(fileName).fileName());
  fCurrentEncoding = ReadPackEncoding(fileName);
  // Nothing checked for an unknown encoding: the group allows none checked
  // only while it is not exclusive.
  auto* group = frbZipEncoding->group();
  group->setExclusive(false);
  for (QRadioButton* button : {frbTerivaneEncoding, frbZipEncoding, frbZipAndRename})
    button->setChecked(false);
  group->setExclusive(true);
  frbZipEncoding->setChecked(fCurrentEncoding == TGeoPackEncoding::gpZipfile);
  frbTerivaneEncoding->setChecked(fCurrentEncoding == TGeoPackEncoding::gpTerivane);
  // Renaming comes only with a conversion to zip, so it is not offered for a file that is a zip
  // already.
  frbZipAndRename->setEnabled(fCurrentEncoding != TGeoPackEncoding::gpZipfile);
}

void TGeographyPackEncodeForm::Execute(const QString& fileName)
{
  try {
    Open(fileName);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
    return;
  }
  exec();
}

// Picking the encoding the file already has, or picking nothing, writes nothing. The window closes
// in every case, also after an error was shown.
void TGeographyPackEncodeForm::btnOKClick()
{
  try {
    const bool zip = frbZipEncoding->isChecked() || (frbZipAndRename->isEnabled() && frbZipAndRename->isChecked());
    if (fCurrentEncoding != TGeoPackEncoding::gpZipfile && zip) {
      // The rewrite uses the old name, so it must come before the rename. If it throws, the rename
      // is skipped too.
      WritePackEncoding(fFileName, TGeoPackEncoding::gpZipfile);
      if (frbZipAndRename->isChecked()) {
        // Only the last suffix is replaced: "a.b.tvg" becomes "a.b.zip". QFile::rename does not
        // overwrite, so an existing file of that name makes it fail.
        const QFileInfo info(fFileName);
        // A failed rename leaves the re-encoded file under its old name.
        QFile::rename(fFileName, info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".zip"));
      }
    } else if (fCurrentEncoding != TGeoPackEncoding::gpTerivane && frbTerivaneEncoding->isChecked()) {
      WritePackEncoding(fFileName, TGeoPackEncoding::gpTerivane);
    }
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
  }
  accept();
}
