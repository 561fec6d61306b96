#pragma once
#include <QString>
#include <vector>

#include "widgets/WizardForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSlider;
class QSpinBox;
class TProject;
class TSalesForceAlignment;

// The wizard that exports territories, districts, regions and accounts of
// a project as KML/KMZ, GeoJSON, TopoJSON or shapefiles: format, levels,
// scope, options, then one file or file set per ticked level with its
// progress. A failure of a level is shown and the others still run; the
// window then closes with the cancel result.
class TExportGeoForm : public TWizardForm {
  Q_OBJECT

public:
  enum TFormat { efKML, efGeoJSON, efTopoJSON, efShapefile };
  enum TScope { esAll, esVisible, esExportedTerritories };

  explicit TExportGeoForm(QWidget* parent = nullptr);
  ~TExportGeoForm() override;

  // Prepare, then the window modally.
  void Execute(TProject& project);
  // Takes the project, sets the captions from its vocabulary and which
  // levels can be ticked.
  void Prepare(TProject& project);

  TFormat Format() const;
  // Shows the page and its title, which scope groups and buttons show.
  void ShowPage(int page);
  // Asks for the file and writes every ticked level.
  void RunExport();

  // The pause between "Export Complete" and closing, in milliseconds.
  int fCloseDelay = 500;

  QGroupBox* rgFormat() const { return frgFormat; }
  QRadioButton* rbFormat(TFormat format) const { return fFormats[std::size_t(format)]; }
  QCheckBox* cbCompress() const { return fcbCompress; }
  QGroupBox* rgEncoding() const { return frgEncoding; }
  QRadioButton* rbEncoding(int index) const { return fEncodings[std::size_t(index)]; }
  QCheckBox* cbTerritories() const { return fcbTerritories; }
  QCheckBox* cbDistricts() const { return fcbDistricts; }
  QCheckBox* cbRegions() const { return fcbRegions; }
  QCheckBox* cbAccounts() const { return fcbAccounts; }
  QLabel* lblShapefileNote() const { return flblShapefileNote; }
  // Levels 0 to 3: territories, districts, regions, accounts.
  QGroupBox* rgScope(int level) const { return fScopeGroups[std::size_t(level)]; }
  QRadioButton* rbScope(int level, TScope scope) const;
  QSlider* tbOpacity() const { return ftbOpacity; }
  QSpinBox* seDecimals() const { return fseDecimals; }
  QSpinBox* seBorderWidth() const { return fseBorderWidth; }
  QLabel* lblProgress() const { return flblProgress; }
  QProgressBar* pbProgress() const { return fpbProgress; }
  bool Running() const { return fRunning; }

private:
  void FormatClicked();
  TScope Scope(int level) const;
  void ExportProgress(const QString& caption, double fraction);

  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  bool fRunning = false;
  QGroupBox* frgFormat;
  std::vector<QRadioButton*> fFormats;
  QCheckBox* fcbCompress;
  QGroupBox* frgEncoding;
  std::vector<QRadioButton*> fEncodings;
  QCheckBox* fcbTerritories;
  QCheckBox* fcbDistricts;
  QCheckBox* fcbRegions;
  QCheckBox* fcbAccounts;
  QLabel* flblShapefileNote;
  std::vector<QGroupBox*> fScopeGroups;
  std::vector<std::vector<QRadioButton*>> fScopes;
  QSlider* ftbOpacity;
  QSpinBox* fseDecimals;
  QSpinBox* fseBorderWidth;
  QLabel* flblProgress;
  QProgressBar* fpbProgress;
};
