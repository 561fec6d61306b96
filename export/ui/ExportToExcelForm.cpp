/*
 * Leads from a choice of levels and report types, through field pages for the custom reports, to a
 * style page and the Excel export. Prepare must run before the dialog is shown: it renews the
 * project's reports, wraps each in an IReportFields and loads the controls. The trees only show
 * texts and pass clicks and drops to the form, which changes the fields and redraws the trees from
 * them. fNextAllowed is shared by the scope and field pages and decides whether Next can be used.
 * Finish, Cancel and closing all go through FormClose, which marks the project dirty if the
 * reports changed.
 */
#include "export/ui/ExportToExcelForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/ColorSelector.h"
#include "widgets/ErrorReport.h"
#include "views/ui/StylePreview.h"
#include "views/ui/TableGridWidget.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/ProjectReports.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/ColorStyle.h"
#include "support/Json.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/System.h"
#include "views/TableGrid.h"

using reports::TAccountTableReport;
using reports::TCustomReportType;
using reports::TCustomTableReport;
using reports::TDistrictTableReport;
using reports::TLevelTableReport;
using reports::TPersonnelReportScope;
using reports::TPersonnelTableReport;
using reports::TProjectReports;
using reports::TRegionTableReport;
using reports::TTerritoryTableReport;
using reports::TZipcodeTableReport;
using reports::prsAll;
using reports::prsFLMs;
using reports::prsSLMs;
using reports::prsSalesReps;
using reports::rtCustom;

namespace {

const QString kDragHint = QStringLiteral("Drag and drop the report fields onto the right-hand list to create your report");

// Indexed by TExportLevel, so the order must match the enum. Prepare replaces the texts of the
// levels before elPersonnel with the project's own words.
const char* const kDesignCaptions[kExportLevelCount] = {"Zipcodes",  "Accounts", "Territories",
                                                        "Districts", "Regions",  "Personnel"};

// Keeps the replacement runner in a function-local static, which is empty until
// SetExcelExportRunner stores one. The reference lets that function write it and
// RunExcelExportWizard read it.
TExcelExportRunner& Runner()
{
  static TExcelExportRunner runner;
  return runner;
}

} // namespace

// The preview grid's colours, alignment and lines from the chosen style.
class TExportToExcelForm2::TPreviewEvents : public ITableGridEvents {
public:
  explicit TPreviewEvents(const TExportToExcelForm2& form) : fForm(form) {}
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    // The style is looked up at each call, so a repaint is enough to show another one. With no
    // style chosen the look is left as it came in.
    if (const TColorStyle* style = fForm.ChosenStyle())
      StylePreviewLook(*style, aCol, aRow, look);
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override { return StylePreviewAlignment(aCol, aRow); }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    const TColorStyle* style = fForm.ChosenStyle();
    if (!style)
      return std::nullopt;
    TGridBorder border;
    border.fColor = style->TableLineColor();
    // Rows 1 to 23 get dotted lines; row 0 and the rows from 24 on get solid ones.
    border.fDotted = aRow > 0 && aRow < 24;
    return border;
  }

private:
  const TExportToExcelForm2& fForm;
};

// --- the field trees --------------------------------------------------------

TFieldTreeWidget::TFieldTreeWidget(TExportToExcelForm2& form, TExportLevel level, TFieldTree side, QWidget* parent)
    : QTreeWidget(parent), fForm(form), fLevel(level), fSide(side)
{
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection&, const QItemSelection&) {
            // Keep the order of selection: newly selected rows go last.
            std::vector<QTreeWidgetItem*> kept;
            // The first pass keeps items that are still selected in their places, the second adds
            // new ones from top to bottom. Clicking row 3 and then Ctrl-clicking row 1 gives 3, 1,
            // while a range selected in one go enters in row order.
            for (QTreeWidgetItem* item : fSelectionOrder)
              if (item->isSelected())
                kept.push_back(item);
            for (int i = 0; i < topLevelItemCount(); ++i) {
              QTreeWidgetItem* item = topLevelItem(i);
              if (item->isSelected() && std::find(kept.begin(), kept.end(), item) == kept.end())
                kept.push_back(item);
            }
            fSelectionOrder = std::move(kept);
          });
  // The list holds bare item pointers, which would dangle once the items are deleted, so it is
  // emptied just before a reset or a removal.
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { fSelectionOrder.clear(); });
  connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { fSelectionOrder.clear(); });
}

// Gives row numbers in the order the rows were selected, not the order they stand in. TreeDrop and
// TreeDoubleClick pass this order on to the fields.
std::vector<int> TFieldTreeWidget::SelectionOrder() const
{
  std::vector<int> rows;
  for (QTreeWidgetItem* item : fSelectionOrder)
    if (item->isSelected())
      rows.push_back(indexOfTopLevelItem(item));
  return rows;
}

QMimeData* TFieldTreeWidget::DragData() const
{
  auto* data = new QMimeData;
  // The data carries only the object name of the source tree, for example "tvZipcodeActive". The
  // rows are not in it; TreeDrop reads them from the source's selection.
  data->setData(QString::fromLatin1(kMimeType), objectName().toUtf8());
  return data;
}

// Turns the name in the data back into a tree, or gives null for data of another kind or from
// another level. A tree can find itself here, so a drop onto the tree where the drag began is
// accepted too.
TFieldTreeWidget* TFieldTreeWidget::DragSource(const QMimeData* data) const
{
  if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
    return nullptr;
  const QString name = QString::fromUtf8(data->data(QString::fromLatin1(kMimeType)));
  // Only the trees of the same page take part.
  for (TFieldTree tree : {TFieldTree::ftInactive, TFieldTree::ftActive})
    if (TFieldTreeWidget* candidate = fForm.Tree(fLevel, tree); candidate && candidate->objectName() == name)
      return candidate;
  return nullptr;
}

void TFieldTreeWidget::mousePressEvent(QMouseEvent* event)
{
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // SortPopupClick works on the node noted here. A press on empty space passes null and so clears
  // an older node.
  fForm.SetClickNode(this, item);
  QTreeWidget::mousePressEvent(event);
  // By now the base class has updated the selection, so the menu opens over the row as the user
  // sees it. Empty space gets no menu.
  if (event->button() == Qt::RightButton && item)
    fForm.PopupSort(event->globalPosition().toPoint());
}

void TFieldTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  QTreeWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton)
    fForm.TreeDoubleClick(*this);
}

// Replaces the base class's drag, so Qt moves or removes no items itself. exec returns only when
// the drag is over, and by then TreeDrop may have rebuilt this tree, so no item may be used after
// it.
void TFieldTreeWidget::startDrag(Qt::DropActions supportedActions)
{
  (void)supportedActions;
  if (SelectionOrder().empty())
    return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData());
  drag->exec(Qt::CopyAction);
}

void TFieldTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
  if (DragSource(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFieldTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
  if (DragSource(event->mimeData())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFieldTreeWidget::dropEvent(QDropEvent* event)
{
  TFieldTreeWidget* source = DragSource(event->mimeData());
  if (!source) {
    event->ignore();
    return;
  }
  // The copy action leaves the source's rows to the wizard.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The base dropEvent is not called, so Qt inserts no rows of its own. A drop below the last row
  // hits no item and is passed on as row -1.
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  fForm.TreeDrop(*source, *this, target ? indexOfTopLevelItem(target) : -1);
}

// --- the wizard -------------------------------------------------------------

TExportToExcelForm2::TExportToExcelForm2(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Export to Excel"));
  fPreviewEvents = std::make_unique<TPreviewEvents>(*this);
  fAllNone = AddCustomButton(QStringLiteral("All/None"));
  connect(fAllNone, &QPushButton::clicked, this, [this] { AllNoneClick(); });
  fSortMenu = new QMenu(this);
  connect(fSortMenu->addAction(QStringLiteral("Ascending")), &QAction::triggered, this,
          [this] { SortPopupClick(true); });
  connect(fSortMenu->addAction(QStringLiteral("Descending")), &QAction::triggered, this,
          [this] { SortPopupClick(false); });
  BuildScopePage();
  for (int l = 0; l < kExportLevelCount; ++l)
    BuildColumnPage(TExportLevel(l));
  BuildStylePage();
  // A fixed dialog.
  resize(760, 580);
  setFixedSize(size());
  setSizeGripEnabled(false);

  // Next needs both the wizard's own rule and fNextAllowed, which the scope page sets from its
  // ticks and a field page from its columns.
  fCanNext = [this](bool byDefault) { return byDefault && fNextAllowed; };
  // Report types are applied at the moment Next is pressed on the scope page, because they decide
  // which field pages are visible from there on.
  fOnButtonClick = [this](TWizardButton button) {
    if (button == TWizardButton::wbNext && CurrentPage() == fwpScope)
      ApplyReportTypes();
    return false;
  };
  fOnPageChanging = [this](int from, int to) {
    (void)from;
    // The trees are refilled each time a field page is about to be shown, whichever page the user
    // comes from, so they match the report type just applied.
    if (const auto level = ColumnPageLevel(to))
      FillColumnTrees(*level);
    return true;
  };
  fOnPageEntered = [this](int index) {
    // All/None acts on the scope boxes and is shown only with them. Next is worked out again on
    // entry, since a field page may have left fNextAllowed at its own value.
    fAllNone->setVisible(Page(index) == fwpScope);
    if (Page(index) == fwpScope)
      UpdateScopeNextButton();
  };
  fOnFinish = [this] {
    // Hidden first, so the dialog is out of the way during the export. FormClose comes after it
    // and so compares the reports as the export left them.
    hide();
    // A report's failure reaches the error box; the wizard closes either way.
    RunGuarded([this] { RunExport(); });
    FormClose();
    QDialog::done(QDialog::Accepted);
  };
  fOnCancel = [this] {
    FormClose();
    QDialog::done(QDialog::Rejected);
  };
  fOnCloseQuery = [this] {
    FormClose();
    return true;
  };
}

TExportToExcelForm2::~TExportToExcelForm2()
{
  // The preview grid is a child widget, destroyed by the QWidget base after the form's own
  // members, fPreviewEvents among them. Cutting the link here keeps the grid from calling a
  // deleted object.
  if (fPreview)
    fPreview->Model()->SetEvents(nullptr);
}

void TExportToExcelForm2::BuildScopePage()
{
  fwpScope = AddPage(QStringLiteral("What should be included in the Export?"),
                     QStringLiteral("Select what should be included and excluded in the Excel report"));
  auto* grid = new QGridLayout(fwpScope);
  for (int l = 0; l < kExportLevelCount; ++l) {
    const TExportLevel level = TExportLevel(l);
    auto* box = new QCheckBox(QString::fromLatin1(kDesignCaptions[l]), fwpScope);
    auto* combo = new QComboBox(fwpScope);
    combo->setVisible(false);
    grid->addWidget(box, l, 0);
    grid->addWidget(combo, l, 1);
    fBoxes[l] = box;
    fTypeCombos[l] = combo;
    // clicked is emitted for the user's clicks but not by setChecked, so code that sets a box has
    // to call LevelBoxClick itself, with bySender false.
    connect(box, &QCheckBox::clicked, this, [this, level] { LevelBoxClick(level, true); });
  }
  fScopeCombo = new QComboBox(fwpScope);
  fScopeCombo->setVisible(false);
  // Grid rows are level numbers, which puts this combo beside the personnel box and its report
  // type.
  grid->addWidget(fScopeCombo, elPersonnel, 2);
  grid->setRowStretch(kExportLevelCount, 1);
  grid->setColumnStretch(3, 1);
}

void TExportToExcelForm2::BuildColumnPage(TExportLevel level)
{
  TWizardPage* page = AddPage(QStringLiteral("Customize your report"), kDragHint);
  fColumnPages[level] = page;
  auto* layout = new QGridLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Field Not Included in Report"), page), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Field Included in Report"), page), 0, 1);
  static const char* const kNames[kExportLevelCount] = {"Zipcode", "Accounts", "Territory",
                                                        "District", "Region",   "Personnel"};
  for (TFieldTree side : {TFieldTree::ftInactive, TFieldTree::ftActive}) {
    auto* tree = new TFieldTreeWidget(*this, level, side, page);
    // The two names of a page must differ, because DragSource tells the trees apart by name.
    tree->setObjectName(QStringLiteral("tv") + QString::fromLatin1(kNames[level]) +
                        (side == TFieldTree::ftActive ? QStringLiteral("Active") : QStringLiteral("Inactive")));
    // The number is both the grid column and the index in fTrees: 0 for the inactive side, 1 for
    // the active one.
    const int column = side == TFieldTree::ftActive ? 1 : 0;
    layout->addWidget(tree, 1, column);
    fTrees[level][std::size_t(column)] = tree;
  }
}

void TExportToExcelForm2::BuildStylePage()
{
  fwpStyle = AddPage(QStringLiteral("Select the style for the export"),
                     QStringLiteral("Change the options to suit your preferred style of output"));
  auto* layout = new QVBoxLayout(fwpStyle);
  auto* form = new QFormLayout;
  fcbSetStyle = new QComboBox(fwpStyle);
  fcbPaperSize = new QComboBox(fwpStyle);
  fcbTotals = new QComboBox(fwpStyle);
  fcbxOpen = new QCheckBox(fwpStyle);
  fcbxSeparate = new QCheckBox(fwpStyle);
  form->addRow(QStringLiteral("Color Style:"), fcbSetStyle);
  form->addRow(QStringLiteral("Paper Size:"), fcbPaperSize);
  form->addRow(QStringLiteral("Totals:"), fcbTotals);
  form->addRow(QStringLiteral("Open:"), fcbxOpen);
  form->addRow(QStringLiteral("Separate Files:"), fcbxSeparate);
  layout->addLayout(form);
  fpcStyles = new QTabWidget(fwpStyle);
  // Created without a parent; addTab hands it to the tab widget, which then owns it.
  fPreview = new TTableGridWidget;
  fpcStyles->addTab(fPreview, QStringLiteral("Preview"));
  auto* options = new QWidget;
  auto* optionsForm = new QFormLayout(options);
  fFontCombo = new QFontComboBox(options);
  fFontSize = new QSpinBox(options);
  fFontSize->setRange(6, 100);
  fFontSize->setValue(6);
  optionsForm->addRow(QStringLiteral("Font:"), fFontCombo);
  optionsForm->addRow(QStringLiteral("Font Size:"), fFontSize);
  for (int i = 0; i < 7; ++i) {
    auto* swatch = new TColorSwatch(options);
    swatch->setMinimumSize(40, 20);
    // The index i means the same entry of kStyleSwatches here, in the change handlers and in
    // StyleChosen.
    fSwatches[std::size_t(i)] = swatch;
    optionsForm->addRow(QString::fromLatin1(kStyleSwatches[i].fLabel), swatch);
  }
  fpcStyles->addTab(options, QStringLiteral("Options"));
  layout->addWidget(fpcStyles, 1);
}

void TExportToExcelForm2::Execute(TProject& xProject, TExportLists& xExportLists, TPreferences& xPreferences)
{
  Prepare(xProject, xExportLists, xPreferences);
  exec();
}

// Can be called again on the same form: old contents are cleared and fClosed is reset so that
// FormClose works once more. Only pointers to the arguments are kept, so the project, lists and
// preferences must outlive the use of the form.
void TExportToExcelForm2::Prepare(TProject& xProject, TExportLists& xExportLists, TPreferences& xPreferences)
{
  fProject = &xProject;
  fAlignment = &xProject.Alignment();
  fExportLists = &xExportLists;
  fPreferences = &xPreferences;
  fComboToScope.clear();
  fpcStyles->setCurrentIndex(0);

  // The reports are taken after the reset, which renews them.
  TProjectReports& reports = xProject.Reports();
  reports.Reset();
  reports.ZipcodeReport().Update();
  reports.AccountsReport().Update();
  reports.TerritoryReport().Update();
  reports.DistrictReport().Update();
  reports.RegionReport().Update();
  reports.PersonnelReport().Update();
  fFields[elZipcodes] = std::make_unique<TReportFields<TZipcodeTableReport>>(reports.ZipcodeReport());
  fFields[elAccounts] = std::make_unique<TReportFields<TAccountTableReport>>(reports.AccountsReport());
  fFields[elTerritories] = std::make_unique<TReportFields<TTerritoryTableReport>>(reports.TerritoryReport());
  fFields[elDistricts] = std::make_unique<TReportFields<TDistrictTableReport>>(reports.DistrictReport());
  fFields[elRegions] = std::make_unique<TReportFields<TRegionTableReport>>(reports.RegionReport());
  fFields[elPersonnel] = std::make_unique<TReportFields<TPersonnelTableReport>>(reports.PersonnelReport());
  // Taken after the reset and the updates, so those do not count as changes when FormClose
  // compares the state.
  fReportsAtStart = ReportsState();
  fClosed = false;

  // Scope boxes.
  fBoxes[elAccounts]->setEnabled(!xExportLists.AccountList().empty());
  fBoxes[elTerritories]->setEnabled(!xExportLists.TerritoryList().empty());
  fBoxes[elDistricts]->setEnabled(!xExportLists.DistrictList().empty());
  fBoxes[elRegions]->setEnabled(!xExportLists.RegionList().empty());
  fBoxes[elPersonnel]->setEnabled(!xExportLists.PersonnelList().empty());

  // Vocabulary.
  for (int l = 0; l < elPersonnel; ++l)
    fBoxes[l]->setText(ExportLevelWord(*fAlignment, TExportLevel(l)));
  fColumnPages[elZipcodes]->SetTitle(QStringLiteral("Customize your ") + fAlignment->Zipcode().ShapeName() +
                                     QStringLiteral(" report"));
  for (int l = elAccounts; l < elPersonnel; ++l)
    fColumnPages[l]->SetTitle(QStringLiteral("Customize your ") + ExportLevelWord(*fAlignment, TExportLevel(l)) +
                              QStringLiteral(" report"));
  fColumnPages[elPersonnel]->SetTitle(QStringLiteral("Customize your Personnel report"));

  // Report types.
  const TCustomReportType types[kExportLevelCount] = {
      reports.ZipcodeReport().ReportType(),  reports.AccountsReport().ReportType(),
      reports.TerritoryReport().ReportType(), reports.DistrictReport().ReportType(),
      reports.RegionReport().ReportType(),   reports.PersonnelReport().ReportType()};
  for (int l = 0; l < kExportLevelCount; ++l) {
    QComboBox* combo = fTypeCombos[l];
    const QSignalBlocker block(combo);
    combo->clear();
    // The combo index is the enum value, so these texts must stay in the order of
    // TCustomReportType. ApplyReportTypes casts the index back.
    combo->addItems({QStringLiteral("Standard"), QStringLiteral("Everything"), QStringLiteral("Custom")});
    combo->setCurrentIndex(int(types[l]));
  }
  PreparePersonnelScope();

  // Every level starts unchecked.
  for (int l = 0; l < kExportLevelCount; ++l) {
    fBoxes[l]->setChecked(false);
    LevelBoxClick(TExportLevel(l), false);
  }
  // All field pages start hidden; ApplyReportTypes later shows those of ticked levels with a
  // custom report.
  for (TWizardPage* page : fColumnPages)
    SetPageVisible(page, false);
  PrepareStylePage();
  SetCurrentPage(fwpScope);
  UpdateScopeNextButton();
}

// Offers only the roles found among the people to export, so an index has no fixed meaning and
// fComboToScope records it. With district managers but no reps, index 1 means prsFLMs; with reps
// as well, that scope moves to index 2.
void TExportToExcelForm2::PreparePersonnelScope()
{
  fScopeCombo->clear();
  fComboToScope.clear();
  fScopeCombo->addItem(QStringLiteral("Everyone"));
  fComboToScope[0] = prsAll;
  const auto& people = fExportLists->PersonnelList();
  const TSalesRepList& list = fAlignment->Rep();
  const auto any = [&](bool (TSalesRep::*role)() const) {
    return std::any_of(people.begin(), people.end(), [&](const TSalesRep* p) { return (p->*role)(); });
  };
  const auto add = [&](const QString& text, TPersonnelReportScope scope) {
    // count() is the index the new entry is about to get, so this line must stay ahead of addItem.
    fComboToScope[fScopeCombo->count()] = scope;
    fScopeCombo->addItem(text);
  };
  if (any(&TSalesRep::IsRep))
    add(list.RepsCalledPlural(), prsSalesReps);
  if (any(&TSalesRep::IsDistrictManager))
    add(list.DMsCalledPlural(), prsFLMs);
  if (any(&TSalesRep::IsRegionalManager))
    add(list.RMsCalledPlural(), prsSLMs);
  fScopeCombo->setCurrentIndex(0);
}

void TExportToExcelForm2::LevelBoxClick(TExportLevel level, bool bySender)
{
  const bool checked = fBoxes[level]->isChecked();
  // A click with Ctrl held spreads the clicked box's state to the others. SetAllScopeBoxes comes
  // back here with bySender false, so the key is not tested again and the recursion stops after
  // one level.
  if (bySender && IsControlKeyDown()) {
    SetAllScopeBoxes(checked);
    return;
  }
  fTypeCombos[level]->setVisible(checked);
  if (level == elPersonnel)
    fScopeCombo->setVisible(checked);
  UpdateScopeNextButton();
}

void TExportToExcelForm2::SetAllScopeBoxes(bool checked)
{
  for (int l = 0; l < kExportLevelCount; ++l) {
    fBoxes[l]->setChecked(checked);
    LevelBoxClick(TExportLevel(l), false);
  }
}

void TExportToExcelForm2::AllNoneClick()
{
  int enabled = 0, checked = 0;
  for (QCheckBox* box : fBoxes) {
    enabled += box->isEnabled();
    checked += box->isChecked();
  }
  // Ticks everything unless all enabled boxes are ticked already: 3 ticked of 5 enabled gives
  // true, 5 of 5 gives false and clears them. The loop then touches only enabled boxes that differ
  // from that state.
  const bool state = checked != enabled;
  for (int l = 0; l < kExportLevelCount; ++l)
    if (fBoxes[l]->isEnabled() && fBoxes[l]->isChecked() != state) {
      fBoxes[l]->setChecked(state);
      LevelBoxClick(TExportLevel(l), false);
    }
}

void TExportToExcelForm2::UpdateScopeNextButton()
{
  // Field pages set fNextAllowed by their own rule, so the ticks count only on the scope page, or
  // while there is no current page yet.
  if (CurrentPage() != fwpScope && CurrentPage())
    return;
  fNextAllowed = std::any_of(fBoxes.begin(), fBoxes.end(), [](const QCheckBox* b) { return b->isChecked(); });
  UpdateButtons();
}

void TExportToExcelForm2::ApplyReportTypes()
{
  TProjectReports& reports = fProject->Reports();
  TCustomTableReport* list[kExportLevelCount] = {&reports.ZipcodeReport(),  &reports.AccountsReport(),
                                                 &reports.TerritoryReport(), &reports.DistrictReport(),
                                                 &reports.RegionReport(),   &reports.PersonnelReport()};
  for (int l = 0; l < kExportLevelCount; ++l) {
    if (fBoxes[l]->isChecked()) {
      // A combo without a current entry answers -1, which becomes 0, the first type.
      const TCustomReportType type = TCustomReportType(std::max(0, fTypeCombos[l]->currentIndex()));
      list[l]->SetReportType(type);
      SetPageVisible(fColumnPages[l], type == rtCustom);
    } else {
      // An unticked level keeps its report type and only loses its page, which may still be
      // visible from an earlier pass through the scope page.
      SetPageVisible(fColumnPages[l], false);
    }
  }
  UpdateButtons();
}

// Compares page pointers, so it does not depend on the order of the pages. The scope and style
// pages give nullopt.
std::optional<TExportLevel> TExportToExcelForm2::ColumnPageLevel(int index) const
{
  for (int l = 0; l < kExportLevelCount; ++l)
    if (Page(index) == fColumnPages[l])
      return TExportLevel(l);
  return std::nullopt;
}

void TExportToExcelForm2::FillColumnTrees(TExportLevel level)
{
  fFields[level]->Fill();
  ShowFields(level);
  for (TFieldTreeWidget* tree : fTrees[level])
    if (tree->topLevelItemCount() > 0) {
      tree->topLevelItem(0)->setSelected(true);
      // NoUpdate moves the keyboard position to the first row without touching the selection made
      // just before.
      tree->setCurrentItem(tree->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    }
}

// Rebuilds both trees from the fields, so that row r of a tree is entry r of that side. Clearing
// loses the selection; FillColumnTrees and AfterMove therefore select rows again afterwards.
void TExportToExcelForm2::ShowFields(TExportLevel level)
{
  const IReportFields& fields = *fFields[level];
  for (TFieldTree side : {TFieldTree::ftInactive, TFieldTree::ftActive}) {
    TFieldTreeWidget* tree = Tree(level, side);
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (int row = 0; row < fields.Count(side); ++row)
      tree->addTopLevelItem(new QTreeWidgetItem(QStringList{fields.Text(side, row)}));
    tree->setUpdatesEnabled(true);
  }
  // After a rebuild the remembered row may hold another field, so a click node on this level is
  // forgotten.
  if (fClickNode && fClickNode->first->Level() == level)
    fClickNode.reset();
}

void TExportToExcelForm2::AfterMove(TExportLevel level)
{
  const IReportFields& fields = *fFields[level];
  ShowFields(level);
  TFieldTreeWidget* tree = Tree(level, fields.MovedTree());
  // Selecting row by row in the order of Moved() also refills the tree's selection order through
  // selectionChanged, so the same fields can be moved on at once in that order.
  for (int row : fields.Moved())
    if (QTreeWidgetItem* item = tree->topLevelItem(row))
      item->setSelected(true);
  // A report without columns blocks Next until a field is put back.
  fNextAllowed = fields.HasReportColumns();
  UpdateButtons();
}

void TExportToExcelForm2::TreeDrop(TFieldTreeWidget& source, TFieldTreeWidget& target, int targetRow)
{
  if (source.Level() != target.Level())
    return;
  IReportFields& fields = *fFields[target.Level()];
  const std::vector<int> selection = source.SelectionOrder();
  if (selection.empty())
    return;
  // The side dropped on picks the rule, and the source side tells the fields where the rows come
  // from. On false the trees are not rebuilt and keep their selection.
  const bool moved = target.Side() == TFieldTree::ftActive
                         ? fields.DropOnActive(source.Side(), selection, targetRow)
                         : fields.DropOnInactive(source.Side(), selection, targetRow);
  if (moved)
    AfterMove(target.Level());
}

void TExportToExcelForm2::TreeDoubleClick(TFieldTreeWidget& tree)
{
  const std::vector<int> selection = tree.SelectionOrder();
  if (selection.empty())
    return;
  // The whole selection is passed on, not just the row under the mouse, so several selected fields
  // are handled by one double click.
  fFields[tree.Level()]->DoubleClick(tree.Side(), selection);
  AfterMove(tree.Level());
}

void TExportToExcelForm2::SetClickNode(TFieldTreeWidget* tree, QTreeWidgetItem* item)
{
  // Stores the tree and a row number instead of the item, because items are deleted whenever
  // ShowFields rebuilds a tree.
  if (tree && item)
    fClickNode = std::make_pair(tree, tree->indexOfTopLevelItem(item));
  else
    fClickNode.reset();
}

void TExportToExcelForm2::PopupSort(const QPoint& globalPos) { fSortMenu->popup(globalPos); }

void TExportToExcelForm2::SortPopupClick(bool ascending)
{
  const auto level = ColumnPageLevel(CurrentIndex());
  // The click node must belong to the page now showing; on the scope and style pages there is no
  // level, and nothing is sorted.
  if (!level || !fClickNode || fClickNode->first->Level() != *level)
    return;
  TFieldTreeWidget* tree = fClickNode->first;
  const int row = fClickNode->second;
  // The row was noted when the mouse was pressed, so it is checked against the present count
  // before the fields are indexed with it.
  if (row < 0 || row >= fFields[*level]->Count(tree->Side()))
    return;
  fFields[*level]->Sort({tree->Side(), row}, ascending);
  // Only the texts change; the trees keep their rows and selection.
  const IReportFields& fields = *fFields[*level];
  // Relies on Sort leaving the number of fields on each side alone, since topLevelItem gives null
  // for a row beyond those shown.
  for (TFieldTree side : {TFieldTree::ftInactive, TFieldTree::ftActive})
    for (int r = 0; r < fields.Count(side); ++r)
      Tree(*level, side)->topLevelItem(r)->setText(0, fields.Text(side, r));
}

// --- the style page ---------------------------------------------------------

TColorStyle* TExportToExcelForm2::ChosenStyle() const { return StyleAt(fPreferences, fcbSetStyle->currentIndex()); }

void TExportToExcelForm2::PrepareStylePage()
{
  // Prepare may run more than once. Dropping the old connections avoids doubled handlers and keeps
  // the refilling below from writing passing values to the preferences. The separate-files box has
  // no handler; FormClose stores it.
  fcbSetStyle->disconnect(this);
  fcbPaperSize->disconnect(this);
  fcbTotals->disconnect(this);
  fcbxOpen->disconnect(this);
  fFontCombo->disconnect(this);
  fFontSize->disconnect(this);
  TColorStyleList& list = fPreferences->ColorStyle();
  fcbSetStyle->clear();
  for (int i = 0; i < list.Count(); ++i)
    fcbSetStyle->addItem(list.Style(i).Name());
  fcbPaperSize->clear();
  fcbPaperSize->addItems({QStringLiteral("A4 - International"), QStringLiteral("Letter - USA 8.5\" x 11\"")});
  // The preference holds the combo index itself, so the order of the two paper sizes must not
  // change. The totals combo works the same way.
  fcbPaperSize->setCurrentIndex(fPreferences->ExportPaperSize());
  fcbTotals->clear();
  fcbTotals->addItems({QStringLiteral("None"), QStringLiteral("All"),
                       QStringLiteral("All except ") + ExportLevelWord(*fAlignment, elZipcodes) +
                           QStringLiteral(" & ") + ExportLevelWord(*fAlignment, elAccounts)});
  fcbTotals->setCurrentIndex(fPreferences->ExportTotals());
  fcbxOpen->setChecked(fPreferences->ExportOpenExcel());
  fcbxSeparate->setChecked(fPreferences->ExportSeparateFiles());

  // activated is emitted for the user's choice only, which is why the starting style is applied
  // below by calling StyleChosen directly.
  connect(fcbSetStyle, &QComboBox::activated, this, [this](int index) { StyleChosen(index); });
  connect(fcbPaperSize, &QComboBox::currentIndexChanged, this,
          [this](int index) { fPreferences->SetExportPaperSize(index); });
  connect(fcbTotals, &QComboBox::currentIndexChanged, this,
          [this](int index) { fPreferences->SetExportTotals(index); });
  connect(fcbxOpen, &QCheckBox::clicked, this, [this](bool checked) { fPreferences->SetExportOpenExcel(checked); });
  connect(fFontCombo, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    // Starts from the grid's present font and changes only the family, so the preview keeps its
    // text size.
    QFont gridFont = fPreview->font();
    gridFont.setFamily(font.family());
    fPreview->setFont(gridFont);
    if (TColorStyle* style = ChosenStyle())
      style->SetFontName(font.family());
  });
  connect(fFontSize, &QSpinBox::valueChanged, this, [this](int value) {
    if (TColorStyle* style = ChosenStyle())
      style->SetFontSize(value);
  });
  for (int i = 0; i < 7; ++i)
    fSwatches[std::size_t(i)]->fOnChange = [this, i](const QColor& color) {
      // The style is looked up when a colour changes, so the edit goes to the style chosen at that
      // time. fSet is a pointer to the matching member function of TColorStyle.
      if (TColorStyle* style = ChosenStyle())
        (style->*kStyleSwatches[i].fSet)(QColorToColor(color));
    };
  // A saved index outside the list is ignored, for example 3 with three styles; the combo then
  // stays on the first entry, which it took when it was filled.
  if (list.CurrentStyle() >= 0 && list.CurrentStyle() < list.Count()) {
    fcbSetStyle->setCurrentIndex(list.CurrentStyle());
    StyleChosen(list.CurrentStyle());
  }
  FillPreviewGrid();
}

void TExportToExcelForm2::StyleChosen(int index)
{
  TColorStyleList& list = fPreferences->ColorStyle();
  if (index < 0 || index >= list.Count())
    return;
  list.SetCurrentStyle(index);
  const TColorStyle& style = list.Style(index);
  // Showing the style writes nothing, also when the font combo falls back to
  // another face for a font this machine lacks.
  {
    const QSignalBlocker blockFont(fFontCombo);
    const QSignalBlocker blockSize(fFontSize);
    fFontCombo->setCurrentFont(QFont(style.FontName()));
    // The spin box holds 6 to 100, so a style with size 4 is shown as 6. Because its signals are
    // blocked, the style itself keeps the 4.
    fFontSize->setValue(style.FontSize());
  }
  // The blocked font handler would also have changed the preview, so the grid gets its font here.
  QFont gridFont = fPreview->font();
  gridFont.setFamily(style.FontName());
  fPreview->setFont(gridFont);
  for (int i = 0; i < 7; ++i)
    fSwatches[std::size_t(i)]->SetColor(ColorToQColor((style.*kStyleSwatches[i].fGet)()));
  // The grid asks fPreviewEvents for its colours, and that reads ChosenStyle. The style combo must
  // therefore already stand on this index, which PrepareStylePage sees to before its own call.
  fPreview->Model()->Repaint();
}

void TExportToExcelForm2::FillPreviewGrid()
{
  TTableGrid& grid = *fPreview->Model();
  grid.SetEvents(fPreviewEvents.get());
  FillStylePreview(grid);
}

// --- export and closing -----------------------------------------------------

QString TExportToExcelForm2::ReportsState() const
{
  // Takes a snapshot as text, so that comparing two strings shows whether the reports changed. The
  // personnel scope is appended on its own, so a change of scope alone is noticed too.
  TJsonWriter writer(false);
  fProject->Reports().WriteProperties(writer);
  return QString::fromUtf8(writer.Text()) + QString::number(int(fProject->Reports().PersonnelReport().Scope()));
}

void TExportToExcelForm2::RunExport()
{
  const TColorStyle* style = ChosenStyle();
  if (!style)
    return;
  TExcelExportChoice choice;
  for (int l = 0; l < kExportLevelCount; ++l)
    choice.fLevels[std::size_t(l)] = fBoxes[l]->isChecked();
  choice.fTotals = std::max(0, fcbTotals->currentIndex());
  choice.fSeparateFiles = fcbxSeparate->isChecked();
  choice.fOpen = fcbxOpen->isChecked();
  const auto scope = fComboToScope.find(fScopeCombo->currentIndex());
  // An index without an entry in the map, such as -1 from an empty combo, falls back to everyone.
  choice.fScope = scope == fComboToScope.end() ? prsAll : scope->second;
  RunExcelExport(fProject->Reports(), *fAlignment, *fExportLists, *style, choice);
}

void TExportToExcelForm2::FormClose()
{
  // May be reached twice in one run, for example by Cancel and then the close query; fClosed makes
  // the second call do nothing. Without preferences, Prepare has not run and there is nothing to
  // store.
  if (fClosed || !fPreferences)
    return;
  fClosed = true;
  // Stored on every way out, so the two check boxes are remembered after Cancel as well.
  fPreferences->SetExportOpenExcel(fcbxOpen->isChecked());
  fPreferences->SetExportSeparateFiles(fcbxSeparate->isChecked());
  // The reports are saved with the project: a changed one makes it dirty.
  if (ReportsState() != fReportsAtStart)
    fProject->SetDirty(true);
}

void RunExcelExportWizard(TProject& project, TExportLists& lists, TPreferences& preferences, QWidget* parent)
{
  // A stored runner replaces the dialog completely and receives the same arguments. Storing an
  // empty one brings the dialog back.
  if (Runner()) {
    Runner()(project, lists, preferences, parent);
    return;
  }
  TExportToExcelForm2 form(parent);
  // Returns only when the dialog has ended, so the form can live on the stack.
  form.Execute(project, lists, preferences);
}

void SetExcelExportRunner(TExcelExportRunner runner) { Runner() = std::move(runner); }
