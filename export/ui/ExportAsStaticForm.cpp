/*
 * Runs a four-page wizard that turns the current territory, district or region boundaries into a
 * static map layer. Prepare must come before the level buttons or the export are used, as both
 * read the project pointer it stores, and the project must outlive that use. Choosing a level
 * refills the description, colour and width. Finishing builds one layer from the controls, writes
 * it to a file if asked, and lastly hands it to the project if asked.
 */
#include "export/ui/ExportAsStaticForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "widgets/ColorSelector.h"
#include "widgets/RangeSlider.h"
#include "map/layers/StaticLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {

const QString kTitle = QStringLiteral("Export as Static Layer:");

// Navy, green and purple (red in the low byte).
constexpr TColor kTerritoryColor = 0x800000;
constexpr TColor kDistrictColor = 0x008000;
constexpr TColor kRegionColor = 0x800080;
constexpr int kDefaultWidth = 5;
constexpr int kStaticZOrder = 20;

}  // namespace

TExportAsStaticForm::TExportAsStaticForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Export as Static Layer"));

  TWizardPage* level = AddPage(kTitle, QStringLiteral("Select the level to export"));
  auto* levelLayout = new QVBoxLayout(level);
  // The three buttons share one parent, so Qt lets only one be checked at a time, which Level
  // relies on.
  frbTerritories = new QRadioButton(level);
  frbDistricts = new QRadioButton(level);
  frbRegions = new QRadioButton(level);
  for (QRadioButton* button : {frbTerritories, frbDistricts, frbRegions})
    levelLayout->addWidget(button);
  levelLayout->addStretch();
  // setChecked does not emit clicked, so Prepare has to call LevelClick itself after checking the
  // territory button.
  connect(frbTerritories, &QRadioButton::clicked, this, [this] { LevelClick(TStaticLevel::slTerritories); });
  connect(frbDistricts, &QRadioButton::clicked, this, [this] { LevelClick(TStaticLevel::slDistricts); });
  connect(frbRegions, &QRadioButton::clicked, this, [this] { LevelClick(TStaticLevel::slRegions); });

  TWizardPage* description =
      AddPage(kTitle, QStringLiteral("What is the description for the new static layer?"));
  auto* descriptionLayout = new QVBoxLayout(description);
  descriptionLayout->addWidget(new QLabel(QStringLiteral("Description:"), description));
  fteDescription = new QLineEdit(description);
  descriptionLayout->addWidget(fteDescription);
  descriptionLayout->addStretch();

  TWizardPage* appearance = AddPage(
      kTitle, QStringLiteral("Enter the variables which will determine the appearance of the static layer"));
  auto* grid = new QGridLayout(appearance);
  grid->addWidget(new QLabel(QStringLiteral("Appear At:"), appearance), 0, 0);
  frsStaticLayer = new TRangeSlider(appearance);
  // Slider positions are zoom levels: Prepare fills them from PPD2ZoomLevel, and ExportAsStatic
  // hands them to StaticZoomRange.
  frsStaticLayer->SetRange(0, 19);
  frsStaticLayer->SetCaptions(QStringLiteral("Zoomed Out"), QStringLiteral("Zoomed In"));
  grid->addWidget(frsStaticLayer, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Maximum Width:"), appearance), 1, 0);
  fseMaxStaticWidth = new QSpinBox(appearance);
  fseMaxStaticWidth->setRange(1, 10);
  fseMaxStaticWidth->setSuffix(QStringLiteral(" px"));
  grid->addWidget(fseMaxStaticWidth, 1, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(QStringLiteral("Color:"), appearance), 2, 0);
  focsStaticColor = new TColorSelector(appearance);
  grid->addWidget(focsStaticColor, 2, 1, Qt::AlignLeft);
  grid->setRowStretch(3, 1);

  TWizardPage* options = AddPage(kTitle, QStringLiteral("How would you like to use the new static layer?"));
  auto* optionsLayout = new QVBoxLayout(options);
  fcbAddToProject = new QCheckBox(QStringLiteral("Add as static layer to current project"), options);
  fcbSave = new QCheckBox(QStringLiteral("Save as a static layer file (.sbf) or Google KML file (.kml/kmz)"), options);
  optionsLayout->addWidget(fcbAddToProject);
  optionsLayout->addWidget(fcbSave);
  optionsLayout->addStretch();
  // Whether the wizard can finish depends on these two boxes, so each toggle asks for the buttons
  // to be brought up to date.
  for (QCheckBox* box : {fcbAddToProject, fcbSave})
    connect(box, &QCheckBox::toggled, this, [this] { UpdateButtons(); });

  // Finishing needs the condition passed in as byDefault and at least one use for the layer; with
  // both boxes clear the built layer would simply be dropped.
  fCanFinish = [this](bool byDefault) {
    return byDefault && (fcbAddToProject->isChecked() || fcbSave->isChecked());
  };
  // The form closes even when the export stopped early, for instance on an empty layer or a
  // cancelled save dialog.
  fOnFinish = [this] {
    ExportAsStatic();
    accept();
  };
}

TExportAsStaticForm::~TExportAsStaticForm() = default;

void TExportAsStaticForm::Execute(TProject& project)
{
  Prepare(project);
  exec();
}

void TExportAsStaticForm::Prepare(TProject& project)
{
  fProject = &project;
  TSalesForceAlignment& alignment = project.Alignment();
  frbTerritories->setText(alignment.Territory().TerritoryNamePlural());
  frbDistricts->setText(alignment.District().DistrictNamePlural());
  // A level with a count of zero cannot be picked. Territories stay enabled as the starting
  // choice, and an empty result is caught in ExportAsStatic.
  frbDistricts->setEnabled(alignment.District().Count() > 0);
  frbRegions->setText(alignment.Region().RegionNamePlural());
  frbRegions->setEnabled(alignment.Region().Count() > 0);
  frbTerritories->setChecked(true);
  LevelClick(TStaticLevel::slTerritories);
  const TMapZoom& zoom = project.MapZoom();
  // The starting range runs from the zoom level for 80 to the one for 1000, worked out anew from
  // this project's own zoom object.
  frsStaticLayer->SetValues(zoom.PPD2ZoomLevel(80), zoom.PPD2ZoomLevel(1000));
  // Both uses start off, also when the form is prepared again, so the user has to choose one
  // before finishing.
  fcbAddToProject->setChecked(false);
  fcbSave->setChecked(false);
  SetCurrentPage(0);
}

// Anything other than a checked district or region button counts as territories, so there is a
// valid level in every case.
TStaticLevel TExportAsStaticForm::Level() const
{
  if (frbDistricts->isChecked())
    return TStaticLevel::slDistricts;
  if (frbRegions->isChecked())
    return TStaticLevel::slRegions;
  return TStaticLevel::slTerritories;
}

// Overwrites the description, colour and width on each click, so edits made on later pages are
// lost when the user goes back and clicks a level, even the same one. A territory name of "Area"
// gives "Old Area Boundaries".
void TExportAsStaticForm::LevelClick(TStaticLevel level)
{
  const TSalesForceAlignment& alignment = fProject->Alignment();
  QString word;
  TColor color = kTerritoryColor;
  switch (level) {
  case TStaticLevel::slTerritories:
    word = alignment.Territory().TerritoryName();
    break;
  case TStaticLevel::slDistricts:
    word = alignment.District().DistrictName();
    color = kDistrictColor;
    break;
  case TStaticLevel::slRegions:
    word = alignment.Region().RegionName();
    color = kRegionColor;
    break;
  }
  fteDescription->setText(QStringLiteral("Old ") + word + QStringLiteral(" Boundaries"));
  focsStaticColor->SetColor(ColorToQColor(color));
  fseMaxStaticWidth->setValue(kDefaultWidth);
}

// The dialog numbers its types from 1 while the array starts at 0: type 2 picks element 1, ".kml".
// An index outside 1 to 3 leaves the extension as it was.
void TExportAsStaticForm::StaticFileTypeChange(TFileDialogSetup& setup)
{
  static const QString kExtensions[] = {QStringLiteral(".sbf"), QStringLiteral(".kml"), QStringLiteral(".kmz")};
  if (setup.fTypeIndex >= 1 && setup.fTypeIndex <= 3)
    setup.fDefaultExtension = kExtensions[setup.fTypeIndex - 1];
}

void TExportAsStaticForm::ExportAsStatic()
{
  TMapZoom& zoom = fProject->MapZoom();
  // Owned here until it is handed to the project; on the other ways out it is freed with this
  // pointer.
  auto layer = std::make_unique<TStaticLayer>(&zoom);
  const QString name = fteDescription->text().trimmed();
  layer->SetName(name);
  layer->SetAutoLoad(false);
  layer->SetCustomLayer(true);
  const TStaticZoomRange range = StaticZoomRange(zoom, frsStaticLayer->Left(), frsStaticLayer->Right());
  layer->SetAppearAt(range.fAppearAt);
  layer->SetShowFullWidthAt(range.fShowFullWidthAt);
  layer->SetLineWidth(fseMaxStaticWidth->value());
  layer->SetColor(QColorToColor(focsStaticColor->Color()));
  layer->SetHalo(false);
  layer->SetZOrder(kStaticZOrder);
  FillStaticLayer(*layer, fProject->Alignment(), Level());
  // Tested before either use, so an empty layer reaches neither a file nor the project.
  if (layer->Count() == 0) {
    Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Terivane"), QStringLiteral("Nothing to Export!"));
    return;
  }
  if (fcbSave->isChecked()) {
    TFileDialogSetup setup;
    setup.fTitle = QStringLiteral("Save Static Layer");
    setup.fTypes = {{QStringLiteral("Terivane Static Boundary File"), QStringLiteral("*.sbf")},
                    {QStringLiteral("Google KML"), QStringLiteral("*.kml")},
                    {QStringLiteral("Google KMZ"), QStringLiteral("*.kmz")}};
    setup.fTypeIndex = 1;
    setup.fDefaultExtension = QStringLiteral(".sbf");
    setup.fOnTypeChange = &TExportAsStaticForm::StaticFileTypeChange;
    setup.fOverwritePrompt = true;
    setup.fFileName = MakeValidFilePath(name + QStringLiteral(".sbf"), true);
    // An empty name skips only the save; adding the layer to the project still goes ahead.
    const QString fileName = Prompts().SaveFile(setup);
    if (!fileName.isEmpty())
      SaveStaticLayer(*fProject, fileName, *layer);
  }
  // Adding comes last because it moves the layer away, and the save above still needs it.
  if (fcbAddToProject->isChecked())
    AddStaticLayerToProject(*fProject, std::move(layer));
}
