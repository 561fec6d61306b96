#pragma once
// The spreadsheet export wizard: which levels, their report types and
// custom columns, and the style of the workbooks.

#include <QTreeWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "widgets/WizardForm.h"
#include "export/ExcelExport.h"
#include "export/ExportLists.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QMenu;
class QMimeData;
class QSpinBox;
class QTabWidget;
class TColorStyle;
class TColorSwatch;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TTableGridWidget;
class TExportToExcelForm2;

// A field tree of a column page: it presents its side of the report's field
// lists, remembers the order in which rows were selected and hands drops,
// double clicks and presses to the wizard.
class TFieldTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  TFieldTreeWidget(TExportToExcelForm2& form, TExportLevel level, TFieldTree side, QWidget* parent);

  TExportLevel Level() const { return fLevel; }
  TFieldTree Side() const { return fSide; }
  // The selected rows in the order they were selected.
  std::vector<int> SelectionOrder() const;
  // What a drag of the selection carries.
  QMimeData* DragData() const;
  static constexpr const char* kMimeType = "application/x-terivane-report-fields";

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TFieldTreeWidget* DragSource(const QMimeData* data) const;

  TExportToExcelForm2& fForm;
  TExportLevel fLevel;
  TFieldTree fSide;
  std::vector<QTreeWidgetItem*> fSelectionOrder;
};

class TExportToExcelForm2 : public TWizardForm {
  Q_OBJECT
public:
  explicit TExportToExcelForm2(QWidget* parent = nullptr);
  ~TExportToExcelForm2() override;

  // Prepares the pages and runs the wizard modally.
  void Execute(TProject& xProject, TExportLists& xExportLists, TPreferences& xPreferences);
  // The preparation of Execute without showing (tests drive the window).
  void Prepare(TProject& xProject, TExportLists& xExportLists, TPreferences& xPreferences);

  QCheckBox* LevelBox(TExportLevel level) const { return fBoxes[level]; }
  QComboBox* TypeCombo(TExportLevel level) const { return fTypeCombos[level]; }
  QComboBox* cbPersonnelScope() const { return fScopeCombo; }
  QPushButton* btnAllNone() const { return fAllNone; }
  TWizardPage* wpScope() const { return fwpScope; }
  TWizardPage* ColumnPage(TExportLevel level) const { return fColumnPages[level]; }
  TWizardPage* wpStyle() const { return fwpStyle; }
  TFieldTreeWidget* Tree(TExportLevel level, TFieldTree side) const
  {
    return fTrees[level][side == TFieldTree::ftActive ? 1 : 0];
  }
  // The level's field lists (valid after Prepare).
  IReportFields& Fields(TExportLevel level) const { return *fFields[level]; }
  QComboBox* cbSetStyle() const { return fcbSetStyle; }
  QComboBox* cbSetPaperSize() const { return fcbPaperSize; }
  QComboBox* cbTotals() const { return fcbTotals; }
  QCheckBox* cbxOpen() const { return fcbxOpen; }
  QCheckBox* cbxSeparate() const { return fcbxSeparate; }
  QFontComboBox* FontCombo() const { return fFontCombo; }
  QSpinBox* FontSize() const { return fFontSize; }
  TColorSwatch* Swatch(int index) const { return fSwatches[std::size_t(index)]; }
  TTableGridWidget* PreviewGrid() const { return fPreview; }
  QMenu* PopupSortMenu() const { return fSortMenu; }

  // The tree handlers.
  void SetClickNode(TFieldTreeWidget* tree, QTreeWidgetItem* item);
  void PopupSort(const QPoint& globalPos);
  void SortPopupClick(bool ascending);
  void TreeDrop(TFieldTreeWidget& source, TFieldTreeWidget& target, int targetRow);
  void TreeDoubleClick(TFieldTreeWidget& tree);
  // The trees of the level anew from its report.
  void FillColumnTrees(TExportLevel level);

private:
  void BuildScopePage();
  void BuildColumnPage(TExportLevel level);
  void BuildStylePage();
  void LevelBoxClick(TExportLevel level, bool bySender);
  void SetAllScopeBoxes(bool checked);
  void AllNoneClick();
  void UpdateScopeNextButton();
  void ApplyReportTypes();
  void PreparePersonnelScope();
  void PrepareStylePage();
  void StyleChosen(int index);
  void FillPreviewGrid();
  void ShowFields(TExportLevel level);
  void AfterMove(TExportLevel level);
  void RunExport();
  void FormClose();
  TColorStyle* ChosenStyle() const;
  std::optional<TExportLevel> ColumnPageLevel(int index) const;
  QString ReportsState() const;

  TProject* fProject = nullptr;
  TSalesForceAlignment* fAlignment = nullptr;
  TPreferences* fPreferences = nullptr;
  TExportLists* fExportLists = nullptr;
  std::array<std::unique_ptr<IReportFields>, kExportLevelCount> fFields;
  std::map<int, reports::TPersonnelReportScope> fComboToScope;
  std::optional<std::pair<TFieldTreeWidget*, int>> fClickNode;
  bool fNextAllowed = false;
  bool fClosed = false;
  QString fReportsAtStart;
  class TPreviewEvents;
  std::unique_ptr<TPreviewEvents> fPreviewEvents;

  TWizardPage* fwpScope;
  std::array<TWizardPage*, kExportLevelCount> fColumnPages{};
  TWizardPage* fwpStyle;
  std::array<QCheckBox*, kExportLevelCount> fBoxes{};
  std::array<QComboBox*, kExportLevelCount> fTypeCombos{};
  QComboBox* fScopeCombo;
  QPushButton* fAllNone;
  std::array<std::array<TFieldTreeWidget*, 2>, kExportLevelCount> fTrees{};
  QMenu* fSortMenu;
  QComboBox* fcbSetStyle;
  QComboBox* fcbPaperSize;
  QComboBox* fcbTotals;
  QCheckBox* fcbxOpen;
  QCheckBox* fcbxSeparate;
  QTabWidget* fpcStyles;
  QFontComboBox* fFontCombo;
  QSpinBox* fFontSize;
  std::array<TColorSwatch*, 7> fSwatches{};
  TTableGridWidget* fPreview;
};

// Runs the wizard on the lists: what the main window and the query windows
// call. Tests replace it with SetExcelExportRunner (an empty function
// restores the wizard).
using TExcelExportRunner = std::function<void(TProject&, TExportLists&, TPreferences&, QWidget*)>;
void RunExcelExportWizard(TProject& project, TExportLists& lists, TPreferences& preferences, QWidget* parent);
void SetExcelExportRunner(TExcelExportRunner runner);
