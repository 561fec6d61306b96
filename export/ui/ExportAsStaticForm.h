#pragma once
#include "widgets/WizardForm.h"
#include "export/StaticLayerExport.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TColorSelector;
class TProject;
class TRangeSlider;
struct TFileDialogSetup;

// The wizard that freezes the boundaries of one level into a static layer:
// level, description, zoom range, width and colour, then whether to add it
// to the project and whether to save it as a layer file, KML or KMZ.
class TExportAsStaticForm : public TWizardForm {
  Q_OBJECT

public:
  explicit TExportAsStaticForm(QWidget* parent = nullptr);
  ~TExportAsStaticForm() override;

  // Prepare, then the window modally.
  void Execute(TProject& project);
  // Takes the project, captions the levels and sets the territory defaults
  // and the zoom range.
  void Prepare(TProject& project);

  // Builds the layer of the checked level and saves and adds it as chosen.
  void ExportAsStatic();
  // The default extension of the save dialog's selected type.
  static void StaticFileTypeChange(TFileDialogSetup& setup);

  TStaticLevel Level() const;

  QRadioButton* rbTerritories() const { return frbTerritories; }
  QRadioButton* rbDistricts() const { return frbDistricts; }
  QRadioButton* rbRegions() const { return frbRegions; }
  QLineEdit* teDescription() const { return fteDescription; }
  TRangeSlider* rsStaticLayer() const { return frsStaticLayer; }
  QSpinBox* seMaxStaticWidth() const { return fseMaxStaticWidth; }
  TColorSelector* ocsStaticColor() const { return focsStaticColor; }
  QCheckBox* cbAddToProject() const { return fcbAddToProject; }
  QCheckBox* cbSave() const { return fcbSave; }

private:
  void LevelClick(TStaticLevel level);

  TProject* fProject = nullptr;
  QRadioButton* frbTerritories;
  QRadioButton* frbDistricts;
  QRadioButton* frbRegions;
  QLineEdit* fteDescription;
  TRangeSlider* frsStaticLayer;
  QSpinBox* fseMaxStaticWidth;
  TColorSelector* focsStaticColor;
  QCheckBox* fcbAddToProject;
  QCheckBox* fcbSave;
};
