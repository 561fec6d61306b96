#pragma once
#include <QDialog>
#include <QSize>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TChart;
class TChartWidget;
class TColorSelector;
class TPreferences;

// The chart export dialog: titles, size, bevel, legend and back colour of a
// preview copy of a chart, then Copy, Save, Save Data and Print of an
// off-screen copy at the chosen size. The given chart is never changed;
// every option is written to the preferences at once.
class TExportChartForm : public QDialog {
  Q_OBJECT

public:
  explicit TExportChartForm(QWidget* parent = nullptr);
  ~TExportChartForm() override;

  // Prepare, then the dialog modally.
  void Execute(const TChart& chart, TPreferences& preferences);
  // Copies the chart twice, fills the edits and applies the preferences.
  void Prepare(const TChart& chart, TPreferences& preferences);
  // Loads the option controls from the preferences and applies them.
  void ApplyPreferences();
  // The off-screen chart made a copy of the preview chart.
  void CreateChart();

  // The button actions.
  void Copy();
  void Save();
  void SaveData();
  void Print();
  // Draws the off-screen chart over the printable area, keeping its
  // proportions.
  void PrintChart(QPrinter& printer);

  // The export size, clamped.
  QSize ChartSize() const;
  TChart& PreviewChart() const;
  TChart& OffscreenChart() const { return *fChart; }

  QTabWidget* PageControl() const { return fPageControl; }
  QLineEdit* edTitle() const { return fedTitle; }
  QLineEdit* edXAxisTitle() const { return fedXAxisTitle; }
  QLineEdit* edYAxisTitle() const { return fedYAxisTitle; }
  QSpinBox* edWidth() const { return fedWidth; }
  QSpinBox* edHeight() const { return fedHeight; }
  QCheckBox* cbBevel() const { return fcbBevel; }
  QCheckBox* cbLegend() const { return fcbLegend; }
  TColorSelector* csBackColor() const { return fcsBackColor; }
  QComboBox* cbFormat() const { return fcbFormat; }
  QPushButton* btnCopy() const { return fbtnCopy; }
  QPushButton* btnSave() const { return fbtnSave; }
  QPushButton* btnSaveData() const { return fbtnSaveData; }
  QPushButton* btnPrint() const { return fbtnPrint; }

private:
  void ForBoth(const std::function<void(TChart&)>& edit);
  void SaveError(const QString& fileName);

  std::unique_ptr<TChart> fChart;
  TPreferences* fPreferences = nullptr;
  bool fLoading = false;
  TChartWidget* fPreview;
  QTabWidget* fPageControl;
  QLineEdit* fedTitle;
  QLineEdit* fedXAxisTitle;
  QLineEdit* fedYAxisTitle;
  QSpinBox* fedWidth;
  QSpinBox* fedHeight;
  QCheckBox* fcbBevel;
  QCheckBox* fcbLegend;
  TColorSelector* fcsBackColor;
  QComboBox* fcbFormat;
  QPushButton* fbtnCopy;
  QPushButton* fbtnSave;
  QPushButton* fbtnSaveData;
  QPushButton* fbtnPrint;
};
