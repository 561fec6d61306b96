#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "widgets/WizardForm.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TCommandCenter;
class TIsland;
class TIslandList;
class TOptCriteria;
class TOptimizerRunController;
class TOptScope;
class TProject;
class TSalesForceAlignment;
class TScopeTree;
class TZipcode;

// How the optimizer wizard was opened: a fresh alignment, the existing
// territories (narrowed on the Scope page), or a scope its caller built (a
// touch-optimize gesture, a map query window).
enum class TOptimizationMode { omCleanSheet, omExistingTerritories, omTouchOptimize, omQueryOptimize };

// The page of one island: how the island is served in the run (left out,
// dedicated representatives, or from a mainland zip code). The controls
// belong to the wizard; this object only refers to them.
class TIslandPage {
public:
  static constexpr int kLinkButtons = 3;

  TIslandPage(TIsland& xIsland, TWizardPage& xPage);

  TWizardPage* Page() const { return fPage; }
  std::int32_t PageIndex() const { return fIndex; }
  TIsland& Island() const { return *fIsland; }
  // The Serviced From button of the island's link (0 to 2), or nullptr.
  QRadioButton* GetServedFrom(int index) const;
  QRadioButton* rbCustom() const { return frbCustom; }
  QRadioButton* rbUnassigned() const { return frbUnassigned; }
  QRadioButton* rbDedicated() const { return frbDedicated; }
  QLineEdit* teCustom() const { return fteCustom; }
  QSpinBox* seDedicated() const { return fseDedicated; }
  QLabel* flTitle() const { return fflTitle; }
  QButtonGroup* Choices() const { return fChoices; }
  // The question in its stored markup ([B], [COLOR=...]).
  const QString& Question() const { return fQuestion; }
  void SetQuestion(const QString& markup);
  // The checked choice, nullptr when none is.
  QRadioButton* CheckedChoice() const;

private:
  TWizardPage* fPage;
  std::int32_t fIndex = 0;
  QRadioButton* fServedFrom[kLinkButtons] = {nullptr, nullptr, nullptr};
  QRadioButton* frbCustom;
  QRadioButton* frbUnassigned;
  QLineEdit* fteCustom;
  QRadioButton* frbDedicated;
  TIsland* fIsland;
  QSpinBox* fseDedicated;
  QLabel* fflTitle;
  QButtonGroup* fChoices;
  QString fQuestion;
};

// The label markup of the island questions as rich text: [B] and
// [COLOR=#rrggbb] with their closing tags; everything else is plain text.
QString FormattedLabelText(const QString& markup);

// The wizard through which the user runs the optimizer: it builds the run's
// scope and criteria from its pages, asks how each island is served, runs
// the optimization on a worker while its progress page shows, offers Stop
// and Cancel, and on completion posts a desktop notice and closes. The run
// writes its result through the command center as one undoable step; the
// wizard itself changes no territory. The criteria are saved to the
// settings file when the window is destroyed.
class TOptimizerForm : public TWizardForm {
  Q_OBJECT
public:
  explicit TOptimizerForm(QWidget* parent = nullptr);
  ~TOptimizerForm() override;

  // Sets the wizard up for the mode and shows it modally; returns when the
  // window has closed. aScope is the caller's in omTouchOptimize and
  // omQueryOptimize (holding the zip codes, territories and count of the
  // run) and ignored in the other modes.
  void Execute(TCommandCenter& aCommandCenter, TProject& aProject, TOptimizationMode aMode, TOptScope* aScope);
  // Execute without showing the window.
  void Setup(TCommandCenter& aCommandCenter, TProject& aProject, TOptimizationMode aMode, TOptScope* aScope);

  TOptimizationMode OptimizationMode() const { return fOptimizationMode; }
  TOptCriteria& OptCriteria() const { return *fOptCriteria; }
  TOptScope& OptScope() const { return *fOptScope; }
  const std::vector<std::unique_ptr<TIslandPage>>& IslandPages() const { return fIslandPages; }
  // Whether a run is going on (from the progress page to its end).
  bool Running() const;
  bool CancelRequested() const { return fCancelRequested; }
  bool StopRequested() const { return fStopRequested; }
  // The last "Insufficient Data" hint shown (empty when none).
  const QString& HintText() const { return fHintText; }

  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* wpTerritoryCount() const { return fwpTerritoryCount; }
  TWizardPage* wpCriteria() const { return fwpCriteria; }
  TWizardPage* wpDepthOfAnalysis() const { return fwpDepthOfAnalysis; }
  TWizardPage* wpOptimizationProgress() const { return fwpOptimizationProgress; }
  TScopeTree* tvScope() const { return ftvScope; }
  QCheckBox* cbxAddUnassigned() const { return fcbxAddUnassigned; }
  QSpinBox* seTerritoryCount() const { return fseTerritoryCount; }
  QComboBox* cbBalancingFactor() const { return fcbBalancingFactor; }
  QSpinBox* seTolerance() const { return fseTolerance; }
  QComboBox* cbAffinity() const { return fcbAffinity; }
  QCheckBox* cbxNaturalBoundaries() const { return fcbxNaturalBoundaries; }
  QSpinBox* seThreshold() const { return fseThreshold; }
  QLabel* lbThreshold() const { return flbThreshold; }
  QComboBox* cbDepthOfOptimization() const { return fcbDepthOfOptimization; }

  // Sets whether Next is enabled on the active page; shows the
  // "Insufficient Data" hint on the criteria page when it is not.
  void DoButtons();
  // Recomputes every island's figures and page.
  void UpdateIslands();
  // Applies an island page's choice to its island.
  void RadioButtonClick(QRadioButton* sender);
  void CustomTextEditValueChanged(QLineEdit* sender);
  void CustomDedicatedValueChanged(QSpinBox* sender);
  // Enables Cancel and closes the window.
  void AfterOptimization();

protected:
  void showEvent(QShowEvent* event) override;
  // A double click on an island choice goes to the next page.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildPages();
  void BuildIslandPages();
  void FillScopeTree();
  void BuildScopeFromTree();
  bool NextAllowed() const;
  bool IslandNextAllowed(const TIslandPage& page) const;
  bool PageChanging(int from, int to);
  void PageChanged(int index);
  bool ButtonClick(TWizardButton button);
  bool CloseQuery();
  void StartOptimization();
  TIslandPage* IslandPageOf(const QObject* control) const;
  // A current zip code that is no point and lies on no island; nullptr else.
  TZipcode* ServingZipcode(const QString& id) const;
  QString TerritoryPlural() const;
  void ApplyCount(int value);
  void ApplyBalancingFactor(int index);
  void ApplyTolerance(int value);
  void ApplyNaturalBoundaries(bool checked);
  void UpdateThresholdVisibility();

  // Queued calls of the window to itself.
  Q_INVOKABLE void WMFocusTerritoryCount();
  void WMOptimizerDone(const QString& error);

  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TCommandCenter* fCommandCenter = nullptr;
  TIslandList* fIslands = nullptr;
  std::unique_ptr<TOptCriteria> fOptCriteria;
  std::unique_ptr<TOptScope> fOwnedScope;
  TOptScope* fOptScope = nullptr;
  std::vector<std::unique_ptr<TIslandPage>> fIslandPages;
  std::unique_ptr<TOptimizerRunController> fOptimizer;
  QElapsedTimer fStopWatch;
  TOptimizationMode fOptimizationMode = TOptimizationMode::omCleanSheet;
  bool fRunStarted = false;
  // The criteria as the window first showed them.
  QByteArray fShownCriteria;
  bool fCancelRequested = false;
  bool fStopRequested = false;
  bool fWaitCursor = false;
  QString fHintText;

  TWizardPage* fwpScope;
  TWizardPage* fwpTerritoryCount;
  TWizardPage* fwpCriteria;
  TWizardPage* fwpDepthOfAnalysis;
  TWizardPage* fwpOptimizationProgress;
  TScopeTree* ftvScope;
  QPushButton* fbtnSelectAll;
  QPushButton* fbtnSelectNone;
  QPushButton* fbtnExpand;
  QPushButton* fbtnCollapse;
  QCheckBox* fcbxAddUnassigned;
  QSpinBox* fseTerritoryCount;
  QComboBox* fcbBalancingFactor;
  QSpinBox* fseTolerance;
  QLabel* flbAffinity;
  QComboBox* fcbAffinity;
  QCheckBox* fcbxNaturalBoundaries;
  QLabel* flbThreshold;
  QSpinBox* fseThreshold;
  QComboBox* fcbDepthOfOptimization;
  QProgressBar* fProgressBar;
};
