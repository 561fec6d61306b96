/*
 * Runs a two-page wizard that collects the settings of a Varnoke Synygy report and saves it as an
 * Excel workbook. Execute calls Prepare, which stores the project and refills the controls, and
 * then shows the dialog modally. The first page picks the report type, and the second holds the
 * species, county layer, label, date and text fields. Pressing Next on the second page hides the
 * window, runs the export and closes the dialog. The export reads its values straight from the
 * controls and uses the stored project pointer, so Prepare has to come first and the project must
 * outlive the run.
 */
#include "export/ui/SpecialExportForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/WaitCursor.h"
#include "export/ClientExport.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/StaticLayerList.h"
#include "project/Project.h"
#include "support/Prompts.h"

TSpecialExportForm::TSpecialExportForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Special Exports"));
  TWizardPage* options = AddPage(QStringLiteral("Special Exports"), QString());
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(new QLabel(QStringLiteral("What type of report would you like to create?"), options));
  frbVarnoke = new QRadioButton(QStringLiteral("Varnoke Synygy Report"), options);
  optionsLayout->addWidget(frbVarnoke);
  optionsLayout->addStretch();
  // The fCanNext condition depends on this button while the first page is showing, so each toggle
  // refreshes the wizard buttons.
  connect(frbVarnoke, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
  frbVarnoke->installEventFilter(this);

  TWizardPage* varnoke = AddPage(QStringLiteral("Special Exports"), QString());
  auto* form = new QFormLayout(varnoke);
  fcbSpecies = new QComboBox(varnoke);
  form->addRow(QStringLiteral("Species:"), fcbSpecies);
  flbCounty = new QLabel(QStringLiteral("County Layer:"), varnoke);
  fcbStaticLayer = new QComboBox(varnoke);
  form->addRow(flbCounty, fcbStaticLayer);
  fteUnassignedTerritory = new QLineEdit(varnoke);
  form->addRow(QStringLiteral("Unassigned Territory Label:"), fteUnassignedTerritory);
  fdeStartDate = new QDateEdit(varnoke);
  fdeStartDate->setCalendarPopup(true);
  fdeStartDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  form->addRow(QStringLiteral("Start Date:"), fdeStartDate);
  fteReason = new QLineEdit(varnoke);
  form->addRow(QStringLiteral("Reason:"), fteReason);
  fteRequestedBy = new QLineEdit(varnoke);
  form->addRow(QStringLiteral("Requested By:"), fteRequestedBy);
  // The activated signal comes only from a user's choice, not from setCurrentIndex, which is why
  // InitControls calls cbSpeciesClick itself.
  connect(fcbSpecies, &QComboBox::activated, this, [this] { cbSpeciesClick(); });

  lbDescription()->hide();
  btnFinish()->hide();
  btnNext()->setText(QStringLiteral("Next"));
  btnBack()->setText(QStringLiteral("Back"));
  btnNext()->setDefault(true);
  fCanBack = [this](bool) { return CurrentIndex() == 1; };
  // Page 0 needs a chosen report type; page 1 has no condition because its Next starts the export.
  fCanNext = [this](bool) { return CurrentIndex() == 1 || frbVarnoke->isChecked(); };
  fOnButtonClick = [this](TWizardButton button) {
    // Only Next on page 1 is handled here; for any other press the hook returns false.
    if (button != TWizardButton::wbNext || CurrentIndex() != 1)
      return false;
    hide();
    {
      // The inner block ends the wait cursor's lifetime before done closes the dialog.
      TWaitCursor wait;
      ExportVarnoke();
    }
    done(QDialog::Accepted);
    return true;
  };
}

TSpecialExportForm::~TSpecialExportForm() = default;

bool TSpecialExportForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == frbVarnoke && event->type() == QEvent::MouseButtonDblClick) {
    // Checking the button first makes the fCanNext condition true by the time Next runs.
    frbVarnoke->setChecked(true);
    Next();
    return true;
  }
  return TWizardForm::eventFilter(watched, event);
}

void TSpecialExportForm::Execute(TProject& project)
{
  Prepare(project);
  exec();
}

void TSpecialExportForm::Prepare(TProject& project)
{
  fProject = &project;
  frbVarnoke->setChecked(false);
  InitControls();
  SetCurrentPage(0);
  UpdateButtons();
}

void TSpecialExportForm::InitControls()
{
  fcbSpecies->clear();
  fcbSpecies->addItem(VarnokeSpeciesText(varnokePets));
  fcbSpecies->addItem(VarnokeSpeciesText(varnokeSwine));
  fcbSpecies->setCurrentIndex(0);
  cbSpeciesClick();
  fcbStaticLayer->clear();
  const TStaticLayerList& layers = fProject->StaticLayerList();
  // Each entry carries its layer pointer as item data, so ExportVarnoke needs no lookup by name.
  // The combo doesn't own the layers.
  for (int i = 0; i < layers.Count(); ++i)
    fcbStaticLayer->addItem(layers.Items(i)->Name(), QVariant::fromValue(static_cast<void*>(layers.Items(i))));
  fcbStaticLayer->setCurrentIndex(layers.Count() > 0 ? 0 : -1);
  fdeStartDate->setDate(QDate::currentDate());
  fteReason->clear();
  fteRequestedBy->clear();
}

void TSpecialExportForm::cbSpeciesClick()
{
  // The row index is compared with the enum value, so the order of the addItem calls in
  // InitControls must match the enum.
  const bool pets = fcbSpecies->currentIndex() == varnokePets;
  flbCounty->setVisible(pets);
  fcbStaticLayer->setVisible(pets);
  // This replaces any label the user typed: after "650" is entered, choosing swine leaves "799".
  fteUnassignedTerritory->setText(pets ? QStringLiteral("699") : QStringLiteral("799"));
}

void TSpecialExportForm::ExportVarnoke()
{
  // With no selection the index is -1, which the max turns into 0 before the cast.
  const auto species = TVarnokeSpecies(std::max(0, fcbSpecies->currentIndex()));
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Save Varnoke Synygy Report");
  setup.fTypes = {{QStringLiteral("Excel File"), QStringLiteral("*.xlsx")}};
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fOverwritePrompt = true;
  setup.fFileName = TVarnokeSynygy::DefaultFileName(species, QDate::currentDate());
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  TVarnokeSynygy upload(*fProject, species);
  upload.SetUnassignedTerritory(fteUnassignedTerritory->text().trimmed());
  upload.SetStartDate(fdeStartDate->date());
  upload.SetReason(fteReason->text().trimmed());
  upload.SetRequestedBy(fteRequestedBy->text().trimmed());
  // The county layer is passed on only for pets, the one species whose layer row is visible. In an
  // empty list the current data is invalid and the pointer comes out null.
  if (species == varnokePets)
    upload.SetCountyLayer(static_cast<TStaticLayer*>(fcbStaticLayer->currentData().value<void*>()));
  upload.SaveToFile(fileName);
}
