#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "widgets/WizardForm.h"
#include "geography/GeographyBuild.h"
#include "geography/SideFileBuild.h"
#include "geography/StaticLayerBuild.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QDoubleSpinBox;
class QStackedWidget;
class QTreeWidget;
class TBaseGeographyList;
class TColorSwatch;
class TPreferences;
class TSalesForceAlignment;
class TStaticLayer;

// The geography builder: turns shapefiles into the program's geography files.
// Every output is built here: the base geography (with its country outline),
// the world background, static layers, towns, roads, geography packs and
// the conurbation file of the open alignment.
class TCreateGeographyForm : public TWizardForm {
  Q_OBJECT

public:
  // The pages, in their order.
  enum TPageId {
    wpType, wpTownType, wpExcelTownName, wpTownSettings, wpTownProgress, wpRoadFields, wpRoadProgress,
    wpTypeOfShapefile, wpSHPFields, wpShapeTemplate, wpFileProperties, wpGeoFormat, wpGeoCurrency,
    wpExtension, wpProcessShapefile, wpMergeStatic, wpMergeStaticProgress, wpGeographySelection,
    wpGeographyDescription, wpCountryName, wpWorldProgress, kPageCount
  };

  explicit TCreateGeographyForm(QWidget* parent = nullptr);
  ~TCreateGeographyForm() override;

  // Prepares the wizard (Prepare) and runs it modally.
  void Execute(TSalesForceAlignment* aAlignment, TPreferences* aPreferences);
  // The defaults and lists of a new run, without showing the window.
  void Prepare(TSalesForceAlignment* aAlignment, TPreferences* aPreferences);

  TWizardPage* WizardPage(TPageId id) const { return fPage[id]; }
  bool IsPageId(TPageId id) const { return CurrentPage() == fPage[id]; }
  // The shown pages of the chosen output (SetupPages).
  void SetupPages();
  bool IsFilePropertiesValid() const;
  bool IsTownColumnsValid() const;
  // Asks for a shapefile of that type; false when cancelled or of another type
  // (then with the error box).
  bool SelectShapefile(int wanted);
  void PrepareFilePropertiesPage();
  void PrepareMergeStaticPage();
  int UnassignedZipCount() const;
  // What the base-geography pages hold.
  TBaseGeographySettings Settings() const;
  // What the static-layer page holds.
  TStaticLayerSettings StaticLayerSettings() const;
  TRoadSettings RoadSettings() const;
  TTownSettings TownSettings() const;
  // Asks for the town workbook; false when cancelled (ExcelFile then empty).
  bool SelectTownWorkbook();
  // The town defaults and the column titles of the workbook's first sheet.
  void PrepareTownWorkbookPage();
  bool Busy() const { return fBusy; }

  QString SHPPolygon, SHPLine, SHPPoint, ExcelFile;

  // Type of data.
  QRadioButton *rbBoundaries, *rbTowns, *rbRoads, *rbWorld, *rbMergeToStatic, *rbGeographyPack, *rbConurbationFile;
  QRadioButton *rbTownShapeFile, *rbGfKShapeFile, *rbTownSpreadsheet;
  QComboBox *cbTownName, *cbTownLatitude, *cbTownLongitude, *cbTownPopulation;
  QComboBox* cbTownFont;
  QSpinBox *seTownFontSize, *seTownPopulation;
  // Roads.
  QComboBox* cbRoadName;
  QLineEdit* teRoadType;
  QComboBox* cbxStandardRoads;
  TColorSwatch* spRoadColor;
  QSpinBox *seRoadMaxWidth, *seRoadAppearsAt, *seRoadMaxWidthAt, *seRoadSpeed;
  // Base geography.
  QRadioButton *rbPolygon, *rbPolygonPoint;
  QLineEdit* tbbPointFile;
  QComboBox *cbbPolygonID, *cbbPolygonName, *cbbPointShapeID, *cbbPointShapeName;
  QLabel *lbPointShapeID, *lbPointShapeName;
  QTreeWidget* tvTemplate;
  QComboBox* cbCountry;
  QLineEdit *cxtCountry, *cxtDescription, *cxtCopyright, *cxtName, *cxtPluralName, *cxtShapeExample, *cxtShapeID,
      *cxtDateAsText;
  QSpinBox* cseVersion;
  QPushButton* btRandom;
  QCheckBox* cbMaponics;
  QLabel* lbMaponicsFilter;
  QComboBox* cbFormat;
  QStackedWidget* pcDataType;
  QSpinBox *cxseCharacterCount, *cxseCharacterCount2, *cxseCharacterCount3;
  QLineEdit* cxtNumberFormat1;
  QComboBox *cbDelimiter, *cbDelimiter2;
  QLineEdit *cxtDelimiter, *cxTDelimiter2;
  QLineEdit *teCurrencyDescription, *tePrefix, *teSuffix;
  QSpinBox* seDecimals;
  QCheckBox *cbMiles, *cbxNewExtension;
  QLabel* cxlCurrentTask;
  QProgressBar* cxProgressBar;
  // Static layer.
  QComboBox* cbMergeField;
  QLineEdit *teDescription, *ebUniqueID;
  QPushButton* btUniqueID;
  QComboBox* cbStandard;
  TColorSwatch* csMergeStaticColor;
  QSpinBox *seWidth, *seAppearsAt, *seFullWidthAt, *seZOrder;
  QRadioButton *rbRemoveHoles, *rbMinimumSizeHoles, *rbKeepHoles;
  QDoubleSpinBox* seMinimumHoleSize;
  QCheckBox *cbAutoLoad, *cbxRemoveInnerShapes;
  QLabel* lbMergeStatic;
  QLabel *lbTownName, *lbRoad;
  QProgressBar *TownProgress, *pbLoadRoad;
  QProgressBar* pbMergeStatic;
  // Pack.
  QTreeWidget* tvGeography;
  QPlainTextEdit* cxMemo1;
  QCheckBox *cbxRoads, *cbxCities, *cbxDemographics;
  // World.
  QComboBox* cbCountryName;
  QLabel* lbWorldProgress;
  QProgressBar* pbWorldProgress;

private:
  void BuildPages();
  bool OnButton(TWizardButton button);
  bool OnPageChanging(int from, int to);
  void OnPageEntered(int index);
  void FillFields(QComboBox* list, const QString& shapefile);
  void FillTree(QTreeWidget* tree);
  void StandardChanged();
  void RoadStandardChanged();
  void MaponicsChanged(bool on);
  void LoadUniqueID();
  void RandomClicked();
  // Runs a build: buttons off and closing refused meanwhile; an error shows
  // and leaves the wizard closable.
  void RunBuild(const std::function<void()>& build);
  void ShowReport(const TBuildReport& report);
  void Progress(QLabel* label, QProgressBar* bar, const QString& caption, double fraction);
  void ProcessShapefile();
  void CreateWorld();
  void CreateStaticLayer();
  void CreateRoads();
  void CreateTowns();
  void ConvertTownShapefile();
  void CreateGeographyPack();
  void CreateConurbations();
  QString ShapefileFolder() const;
  // The pages that run a build as they are entered.
  bool IsProgressPage() const;
  TWizardPage* Add(TPageId id, const QString& title);

  TWizardPage* fPage[kPageCount] = {};
  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  std::unique_ptr<TBaseGeographyList> fBaseGeography;
  std::unique_ptr<TStaticLayer> fMaponicsFilter;
  bool fBusy = false;
  bool fFailed = false;
};
