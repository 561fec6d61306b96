/*
 * Declares a modal wizard form that also receives the events of its own weight grid. Execute and
 * Prepare take the same arguments, so the pages can be filled and then worked through the public
 * accessors without a modal loop. Cells are reached by column constants and by row numbers worked
 * out from the current series and segment counts; nothing stores the row positions. The form holds
 * raw pointers to the project's objects next to owned "old" copies, which are the state that an
 * early exit goes back to. The accessors hand out live widgets and actions, not copies of their
 * values.
 */
#pragma once
// The enhanced index wizard: the scale of the workload index, the weights of
// its ingredients in a grid, the series that receives it, and histograms of
// the index over accounts and zip codes. The wizard edits the alignment's
// index settings in place; a snapshot taken on opening is restored when it
// is left before the index is written.

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "widgets/WizardForm.h"
#include "support/DisplayEvents.h"
#include "views/TableGrid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class TAccount;
class TAlignmentIndex;
class TChart;
class TChartWidget;
class TDataDefinition;
class TMapSelection;
class TMapZoom;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TSegmentList;
class TTableGridWidget;
class TZipcode;


// The grid events are inherited privately, so only the form's own members can pass it on as an
// ITableGridEvents. Code outside enters cell values through EnterCell instead of calling the grid
// callbacks.
class TEnhancedIndexForm : public TWizardForm, private ITableGridEvents {
  Q_OBJECT

public:
  // Grid columns.
  enum { kTypeCol = 0, kNameCol = 1, kMinimumCol = 2, kMeanCol = 3, kMedianCol = 4, kMaximumCol = 5, kWeightCol = 6 };

  // Has to set every widget, page and action pointer declared without an initializer at the end of
  // the class, because the accessors return them unchecked.
  explicit TEnhancedIndexForm(QWidget* parent = nullptr);
  // Declared here and defined elsewhere because the unique_ptr members hold types that are only
  // forward declared in this header. An implicit inline destructor would need those types to be
  // complete wherever the header is included.
  ~TEnhancedIndexForm() override;

  // Modal. The selection (and the zoom of its map) only when the current
  // view is a map view.
  void Execute(TProject& project, TPreferences& preferences, TMapSelection* mapSelection, TMapZoom* mapZoom,
               TOnRefreshDisplay onRefreshDisplay);
  // Takes the snapshot and fills the pages for showing.
  void Prepare(TProject& project, TPreferences& preferences, TMapSelection* mapSelection, TMapZoom* mapZoom,
               TOnRefreshDisplay onRefreshDisplay);

  // --- the weights --------------------------------------------------------
  int SeriesCount() const;
  // Goes into every closing row number below, as SeriesCount does. A row number kept across a
  // change in either count would point at a different row.
  int SegmentCount() const;
  // First of the three closing rows. With 4 series and 3 segments it is 4 + 3 + 1 = 8, which
  // leaves rows 0 to 7 before it, one more than the series and segments need together.
  int AccountsRow() const { return SeriesCount() + SegmentCount() + 1; }
  // Directly after the accounts row: row 9 for 4 series and 3 segments.
  int GeographyRow() const { return AccountsRow() + 1; }
  // Counted from AccountsRow and not from GeographyRow, so a row put between them means changing
  // both offsets. With 4 series and 3 segments it is row 10.
  int TotalRow() const { return AccountsRow() + 2; }
  // The sum of every weight.
  double TotalWeight() const;
  // An entry in a cell as the user makes it; false when the cell cannot be
  // edited or the text is no number (nothing is stored).
  bool EnterCell(int aCol, int aRow, const QString& text);
  void RebuildGrid();
  // Dereferences the grid pointer without a check, so it holds only once the constructor has set
  // fGrid. The reference gives direct access to the grid, past the checks that EnterCell makes.
  TTableGrid& IndexGrid() const { return *fGrid; }

  void ScaleAllWeights();
  void ScaleAllExceptDriveTime();
  void ScaleDataWeights();
  void ScaleAccountWeights();
  void ResetIndex();
  // One query stands beside each of the five weight commands, with a matching QAction among the
  // accessors. A new command needs all three parts to fit the pattern.
  bool CanScaleAllWeights() const;
  bool CanScaleAllExceptDriveTime() const;
  bool CanScaleDataWeights() const;
  bool CanScaleAccountWeights() const;
  bool CanResetIndex() const;

  // --- the index and its results ------------------------------------------
  // Writes the index into its target series and builds the histograms.
  void WriteIndex();
  void BuildHistograms();
  // Null until a highest account has been set, so callers must check it. The pointer refers to an
  // account that the form does not hold through an owning pointer.
  TAccount* HighestAccount() const { return fHighestAccount; }
  // Null at first, under the same condition as the highest account.
  TZipcode* HighestZipcode() const { return fHighestZipcode; }
  // The selection the results are shown through; nullptr without a map.
  TMapSelection* MapSelection() const { return fMapSelection; }
  void lbHighestAccountClick();
  void lbHighestZipClick();

  TWizardPage* tsTerritoryCount() const { return ftsTerritoryCount; }
  TWizardPage* tsIndex() const { return ftsIndex; }
  TWizardPage* tsDataSeries() const { return ftsDataSeries; }
  TWizardPage* tsAccountHistogram() const { return ftsAccountHistogram; }
  TWizardPage* tsZipcodeHistogram() const { return ftsZipcodeHistogram; }
  QDoubleSpinBox* seNumberOfTerritories() const { return fseNumberOfTerritories; }
  QDoubleSpinBox* seAverage() const { return fseAverage; }
  QRadioButton* rbFTE() const { return frbFTE; }
  QRadioButton* rbAverageOther() const { return frbAverageOther; }
  QLabel* lbNumberOfTerritories() const { return flbNumberOfTerritories; }
  QRadioButton* rbNewDataSeries() const { return frbNewDataSeries; }
  QLineEdit* teNewDataSeries() const { return fteNewDataSeries; }
  QRadioButton* rbExistingDataSeries() const { return frbExistingDataSeries; }
  QComboBox* cbDataSeries() const { return fcbDataSeries; }
  QCheckBox* cbxTerritoryCenter() const { return fcbxTerritoryCenter; }
  QCheckBox* cbxAddIndexLabel() const { return fcbxAddIndexLabel; }
  QLineEdit* teCaption() const { return fteCaption; }
  QSpinBox* seBinCount() const { return fseBinCount; }
  QSpinBox* seBinCount2() const { return fseBinCount2; }
  QCheckBox* cbxIgnoreZeros() const { return fcbxIgnoreZeros; }
  QCheckBox* cbxIgnoreZeros2() const { return fcbxIgnoreZeros2; }
  QLabel* lbHighestAccount() const { return flbHighestAccount; }
  QLabel* lbHighestAccountValue() const { return flbHighestAccountValue; }
  QLabel* lbHighestZip() const { return flbHighestZip; }
  QLabel* lbHighestZipValue() const { return flbHighestZipValue; }
  QPushButton* btnTools() const { return fbtnTools; }
  // Returns a reference to the chart, while the member behind it is the chart's widget; a caller
  // works on the chart itself and not on its frame.
  TChart& AccountHistogram() const;
  TChart& ZipcodeHistogram() const;
  QAction* actScaleAllWeights() const { return factScaleAllWeights; }
  QAction* actScaleAllExceptDriveTime() const { return factScaleAllExceptDriveTime; }
  QAction* actScaleDataWeights() const { return factScaleDataWeights; }
  QAction* actScaleAccountWeights() const { return factScaleAccountWeights; }
  QAction* actResetIndex() const { return factResetIndex; }

protected:
  // Qt calls it only for objects on which this form was installed as an event filter. Returning
  // true stops the event there, so events that are not handled have to go on to the base class.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // ITableGridEvents
  bool CanEditCell(int aCol, int aRow) override;
  bool CanSelectCell(int aCol, int aRow) override;
  TGridEditor GetEditorType(int aCol, int aRow) override;
  QString GetEditText(int aCol, int aRow, const QString& cellText) override;
  void EditCellDone(int aCol, int aRow) override;
  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override;

  // A const test that const code can use; the grid callbacks of similar name are non-const because
  // their interface declares them so.
  bool Selectable(int aCol, int aRow) const;
  bool Editable(int aCol, int aRow) const;
  double CellValue(int aCol, int aRow) const;
  QString CellText(int aCol, int aRow) const;
  void RefreshAfterEdit(int aCol, int aRow);
  void RestoreSnapshot();
  // The three flags are independent, so one call can name several groups of weights together with
  // a single factor.
  void ScaleWeights(bool series, bool segments, bool geography, double factor);
  double SeriesWeights() const;
  double AccountWeights() const;
  void UpdateTools();
  void TeamSizeChanged();
  void TypeChanged();
  void TargetChoiceChanged();
  void BinsChanged(int value);
  void IgnoreZerosChanged(bool value);
  void ShowHighestAccount();
  void ShowHighestZipcode();
  void PageEntered(int index);
  bool NextClick();
  bool BackClick();
  void SetNextCaption();
  QString TargetName() const;

  // Null until the form is given a project. Members that use these pointers depend on that having
  // happened, and the objects must outlive their use here because the references passed in carry
  // no ownership.
  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  TMapSelection* fMapSelection = nullptr;
  TMapZoom* fMapZoom = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  TAlignmentIndex* aIndex = nullptr;
  TDataDefinition* fDataDefinition = nullptr;
  TSegmentList* fSegmentList = nullptr;
  // Owned by the form, unlike the raw aIndex and fDataDefinition above, and empty until a copy is
  // put in. Code that reads them has to allow for the empty state.
  std::unique_ptr<TDataDefinition> fOldDataDefinitions;
  std::unique_ptr<TAlignmentIndex> fOldIndex;
  // The values from here to the segment weights are held by value, so later edits in the alignment
  // do not reach them.
  double fOldScaleValue = 0;
  int fOldDataType = 0;
  std::vector<double> fOldSegmentWeights;
  TAccount* fHighestAccount = nullptr;
  TZipcode* fHighestZipcode = nullptr;
  bool fIndexWritten = false;
  bool fFinishing = false;
  bool fFilling = false;

  // From here on the pointers have no initializer and are indeterminate until the constructor
  // assigns them. Nothing that can be called back during construction may read one before its
  // assignment.
  TWizardPage* ftsTerritoryCount;
  TWizardPage* ftsIndex;
  TWizardPage* ftsDataSeries;
  TWizardPage* ftsAccountHistogram;
  TWizardPage* ftsZipcodeHistogram;
  QLabel* flbNumberOfTerritories;
  QDoubleSpinBox* fseNumberOfTerritories;
  QRadioButton* frbFTE;
  QRadioButton* frbAverageOther;
  QDoubleSpinBox* fseAverage;
  TTableGrid* fGrid;
  TTableGridWidget* fGridWidget;
  QRadioButton* frbNewDataSeries;
  QLineEdit* fteNewDataSeries;
  QRadioButton* frbExistingDataSeries;
  QComboBox* fcbDataSeries;
  QCheckBox* fcbxTerritoryCenter;
  QCheckBox* fcbxAddIndexLabel;
  QLabel* flbCaption;
  QLineEdit* fteCaption;
  QSpinBox* fseBinCount;
  QSpinBox* fseBinCount2;
  QCheckBox* fcbxIgnoreZeros;
  QCheckBox* fcbxIgnoreZeros2;
  TChartWidget* fAccountChart;
  TChartWidget* fZipcodeChart;
  QLabel* flbMaxAccountName;
  QLabel* flbHighestAccount;
  QLabel* flbHighestAccountValue;
  QLabel* flbMaxZipcode;
  QLabel* flbHighestZip;
  QLabel* flbHighestZipValue;
  QPushButton* fbtnTools;
  QMenu* fToolsMenu;
  QAction* factScaleAllWeights;
  QAction* factScaleAllExceptDriveTime;
  QAction* factScaleDataWeights;
  QAction* factScaleAccountWeights;
  QAction* factResetIndex;
};
