/*
 * Moves a project to another installed version of its geography, chosen in a combo box or offered
 * as a yes/no question when a file is opened. Prepare looks up the installed versions for the
 * project's country and shape type and picks the page; btnOKClick runs the update synchronously on
 * the progress page; Finish releases the list and stores the check box setting. The calls belong
 * in that order, as Execute makes them. fCanClose is false during the update and holds off reject
 * and the window's close button.
 */
#include "geography/ui/UpdateGeographyForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"

TUpdateGeographyForm::TUpdateGeographyForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Update Geographic Shapes"));
  auto* layout = new QVBoxLayout(this);
  // The three pages share one stack, and the buttons lie outside it, so Prepare only changes their
  // captions to suit the page.
  fPages = new QStackedWidget(this);
  layout->addWidget(fPages);

  ftsCheckOnLoad = new QWidget(fPages);
  auto* check = new QVBoxLayout(ftsCheckOnLoad);
  flbQuestion = new QLabel(ftsCheckOnLoad);
  flbQuestion->setWordWrap(true);
  check->addWidget(flbQuestion);
  auto* checkForm = new QFormLayout;
  flbCurrentGeography2 = new QLabel(ftsCheckOnLoad);
  flbCurrentGeographyVersion2 = new QLabel(ftsCheckOnLoad);
  flbNewGeographyVersion = new QLabel(ftsCheckOnLoad);
  checkForm->addRow(QStringLiteral("Current Geography:"), flbCurrentGeography2);
  checkForm->addRow(QStringLiteral("Current Version:"), flbCurrentGeographyVersion2);
  checkForm->addRow(QStringLiteral("New Geography:"), flbNewGeographyVersion);
  check->addLayout(checkForm);
  fcbxAllwaysCheck = new QCheckBox(QStringLiteral("Always Perform This Check"), ftsCheckOnLoad);
  check->addWidget(fcbxAllwaysCheck);
  fPages->addWidget(ftsCheckOnLoad);

  ftsDetails = new QWidget(fPages);
  auto* details = new QFormLayout(ftsDetails);
  flbCurrentGeography = new QLabel(ftsDetails);
  flbCurrentGeographyVersion = new QLabel(ftsDetails);
  fcbNewGeography = new QComboBox(ftsDetails);
  details->addRow(QStringLiteral("Current Geography:"), flbCurrentGeography);
  details->addRow(QStringLiteral("Current Version:"), flbCurrentGeographyVersion);
  details->addRow(QStringLiteral("New Geography:"), fcbNewGeography);
  fPages->addWidget(ftsDetails);

  ftsProgress = new QWidget(fPages);
  auto* progress = new QVBoxLayout(ftsProgress);
  fProgress = new QProgressBar(ftsProgress);
  fProgress->setRange(0, 100);
  flbProgress = new QLabel(ftsProgress);
  progress->addWidget(fProgress);
  progress->addWidget(flbProgress);
  fPages->addWidget(ftsProgress);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  fbtnOK = new QPushButton(QStringLiteral("OK"), this);
  fbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(fbtnOK);
  buttons->addWidget(fbtnCancel);
  layout->addLayout(buttons);
  connect(fbtnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(fbtnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TUpdateGeographyForm::~TUpdateGeographyForm() = default;

void TUpdateGeographyForm::Prepare(TProject& aProject, TPreferences& aPreferences, bool aFileOpenCheck,
                                   const QString& dataFolder)
{
  OK = false;
  fFailed = false;
  Project = &aProject;
  Alignment = &aProject.Alignment();
  Preferences = &aPreferences;
  // Owns the geographies whose bare pointers go into the combo box below, so it has to live until
  // the update is done.
  BaseGeography = std::make_unique<TBaseGeographyList>(false, dataFolder);
  const TAlignmentZipcodes& zips = Alignment->Zipcode();
  TBaseGeographyType* type = nullptr;
  if (TCountryBaseGeography* country = BaseGeography->Find(zips.Country()))
    type = country->GetBaseGeographyType(zips.ShapeTypeID());

  flbCurrentGeography->setText(zips.Description());
  flbCurrentGeographyVersion->setText(QStringLiteral("Version ") + QString::number(zips.GeographyVersion()));
  std::vector<TBaseGeography*> versions;
  // type stays null when the country or shape type is not found; the loop then adds nothing and
  // the list of versions remains empty.
  for (std::int32_t i = 0; type && i < type->Count(); ++i)
    versions.push_back(type->Item(i));
  // Ascending by version, which puts the newest last; equal versions keep the order they had in
  // the list.
  std::stable_sort(versions.begin(), versions.end(),
                   [](const TBaseGeography* a, const TBaseGeography* b) { return a->FileVersion() < b->FileVersion(); });
  fcbNewGeography->clear();
  for (TBaseGeography* g : versions)
    fcbNewGeography->addItem(g->Description() + QStringLiteral(" - Version ") + QString::number(g->FileVersion()) +
                                 QStringLiteral(" (") + g->DateAsText() + QStringLiteral(")"),
                             QVariant::fromValue(static_cast<void*>(g)));
  // Preselects the newest version. The open check shows no combo box and relies on this choice.
  // With no entries the index is -1, meaning no selection.
  fcbNewGeography->setCurrentIndex(fcbNewGeography->count() - 1);
  // Nothing to move to without an installed version.
  fbtnOK->setEnabled(!versions.empty());
  fcbxAllwaysCheck->setChecked(aPreferences.CheckGeographyOnOpen());

  // versions.back() needs at least one entry, hence the second condition.
  if (aFileOpenCheck && !versions.empty()) {
    const TBaseGeography* newest = versions.back();
    flbQuestion->setText(QStringLiteral("This file was created with an old version of ") +
                         JoinWords(newest->Country(), newest->Description()) +
                         QStringLiteral(". Would you like to update it to the most recent version on this machine?"));
    flbCurrentGeography2->setText(zips.Description());
    flbCurrentGeographyVersion2->setText(zips.DateAsText() + QStringLiteral(" v") +
                                         QString::number(zips.GeographyVersion()));
    flbNewGeographyVersion->setText(newest->DateAsText() + QStringLiteral(" v") +
                                    QString::number(newest->FileVersion()));
  }
  fbtnOK->setText(aFileOpenCheck ? QStringLiteral("Yes") : QStringLiteral("OK"));
  fbtnCancel->setText(aFileOpenCheck ? QStringLiteral("No") : QStringLiteral("Cancel"));
  fPages->setCurrentWidget(aFileOpenCheck ? ftsCheckOnLoad : ftsDetails);
  fbtnCancel->setEnabled(true);
  fCanClose = true;
}

// To be called after the dialog has closed: releasing the list leaves the combo box entries
// pointing to nothing until the next Prepare. The check box setting is saved after Cancel or No as
// well, but only if it changed.
bool TUpdateGeographyForm::Finish()
{
  BaseGeography.reset();
  if (Preferences && Preferences->CheckGeographyOnOpen() != fcbxAllwaysCheck->isChecked()) {
    Preferences->SetCheckGeographyOnOpen(fcbxAllwaysCheck->isChecked());
    Preferences->SaveValue(QStringLiteral("General"), QStringLiteral("Check Geography On Open"),
                           fcbxAllwaysCheck->isChecked());
  }
  return OK;
}

bool TUpdateGeographyForm::Execute(TProject& aProject, TPreferences& aPreferences, bool aFileOpenCheck)
{
  Prepare(aProject, aPreferences, aFileOpenCheck);
  exec();
  return Finish();
}

// Called from within the running update, so the widgets are repainted directly instead of waiting
// for the event loop. A fraction of 0.256 sets the bar to 26.
void TUpdateGeographyForm::OnProgress(const QString& caption, double fraction)
{
  flbProgress->setText(caption);
  flbProgress->repaint();
  fProgress->setValue(int(std::nearbyint(fraction * 100.0)));
  fProgress->repaint();
}

void TUpdateGeographyForm::btnOKClick()
{
  // The method is public enough to be called without a click, so it checks for itself that the
  // button is enabled and that Prepare has set a project.
  if (!fbtnOK->isEnabled() || !Project)
    return;
  fbtnOK->setEnabled(false);
  fbtnCancel->setEnabled(false);
  fCanClose = false;
  flbProgress->clear();
  fProgress->setValue(0);
  fPages->setCurrentWidget(ftsProgress);
  // Brings up the progress page before the update blocks the event loop.
  repaint();
  const auto* chosen = static_cast<const TBaseGeography*>(fcbNewGeography->currentData().value<void*>());
  const TAlignmentZipcodes& zips = Alignment->Zipcode();
  try {
    // An update runs only if shape type or version differs. Choosing version 7 for a project
    // already on version 7 with the same shape type does no work and still counts as OK.
    if (chosen && (chosen->ShapeTypeID() != zips.ShapeTypeID() || chosen->FileVersion() != zips.GeographyVersion()))
      Project->UpdateGeography(*chosen, [this](const void*, const QString& caption, double fraction) {
        OnProgress(caption, fraction);
      });
    OK = true;
  } catch (const std::exception& e) {
    // The window closes all the same; the caller treats the project as changed.
    fFailed = true;
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromUtf8(e.what()));
  }
  // Must come before done, and is reached after a failure too, so the dialog can be closed either
  // way.
  fCanClose = true;
  done(OK ? Accepted : Rejected);
}

void TUpdateGeographyForm::btnCancelClick()
{
  // The button is disabled while the update runs, so a call during that time has no effect.
  if (!fbtnCancel->isEnabled())
    return;
  fCanClose = true;
  done(Rejected);
}

// QDialog also sends the Escape key here, so disabling the Cancel button alone would not keep the
// dialog open during the update.
void TUpdateGeographyForm::reject()
{
  if (fCanClose)
    QDialog::reject();
}

// Covers the window's own close button under the same condition as reject.
void TUpdateGeographyForm::closeEvent(QCloseEvent* event)
{
  if (fCanClose)
    event->accept();
  else
    event->ignore();
}
