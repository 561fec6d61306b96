#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "support/DisplayEvents.h"

class QAction;
class QPushButton;
class QToolButton;
class TBivariateThematicMap;
class TChart;
class TChartWidget;
class TPreferences;
class TSalesForceAlignment;

// Sets the two break points of a bivariate map by dragging them on a
// scatter chart of the territories. Behind the break lines the four
// quadrants show in the map's colours with the number of territories in
// each. Releasing a line applies it to the map; Cancel restores the break
// points of the opening.
class TBivariateDivideForm : public QDialog {
  Q_OBJECT

public:
  // The chart's series.
  static constexpr int kTerritorySeries = 0;
  static constexpr int kVSeries = 1;
  static constexpr int kHSeries = 2;
  // The quadrant counts, in this order.
  enum TQuadrant { qHiHi, qHiLo, qLoHi, qLoLo };

  explicit TBivariateDivideForm(QWidget* parent = nullptr);
  ~TBivariateDivideForm() override;

  // Prepare, then the window modally at its stored placement.
  static void Execute(TSalesForceAlignment& alignment, TBivariateThematicMap& view, TPreferences& preferences,
                      const TOnRefreshDisplay& onRefreshDisplay, QWidget* parent = nullptr);
  // Keeps the references and the opening break
  // points, sets the toggles from the preferences and builds the chart.
  void Prepare(TSalesForceAlignment& alignment, TBivariateThematicMap& view, TPreferences& preferences,
               const TOnRefreshDisplay& onRefreshDisplay);
  // The form-size file the placement is kept in (the program's by default).
  void SetFormSizeFile(const QString& fileName) { fFormSizeFile = fileName; }

  void BuildChart();
  // The chart's handlers: a click on a series, a move of the mouse, a release.
  void BreakPointChartClickSeries(int seriesIndex);
  void BreakPointChartMouseMove(const QPoint& pixel);
  void BreakPointChartMouseUp();

  TChart& Chart() const;
  TChartWidget* BreakPointChart() const { return fChart; }
  QToolButton* btnView() const { return fbtnView; }
  QPushButton* btnOK() const { return fbtnOK; }
  QPushButton* btnCancel() const { return fbtnCancel; }
  QAction* actShowTerritories() const { return factShowTerritories; }
  QAction* actShowTerritoryLabels() const { return factShowTerritoryLabels; }
  QAction* actResetX() const { return factResetX; }
  QAction* actResetY() const { return factResetY; }
  // The counts of the last drawing of the backdrop.
  const std::array<int, 4>& QuadrantCounts() const { return fCounts; }
  int ClickSeries() const { return fClickSeries; }

  void done(int result) override;
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BeforeDrawChart(QPainter& painter);
  void UpdateCaption();
  void UpdateActions();
  void ShowTerritoriesExecute();
  void ShowTerritoryLabelsExecute();
  void ResetExecute(bool x);
  void Refresh();

  TSalesForceAlignment* fAlignment = nullptr;
  TBivariateThematicMap* fView = nullptr;
  TPreferences* fPreferences = nullptr;
  TOnRefreshDisplay fOnRefreshDisplay;
  double fLastXDivide = 0;
  double fLastYDivide = 0;
  int fClickSeries = -1;
  std::array<int, 4> fCounts{};
  QString fFormSizeFile;
  bool fPlacementRestored = false;

  TChartWidget* fChart;
  QToolButton* fbtnView;
  QPushButton* fbtnOK;
  QPushButton* fbtnCancel;
  QAction* factShowTerritories;
  QAction* factShowTerritoryLabels;
  QAction* factResetX;
  QAction* factResetY;
};
