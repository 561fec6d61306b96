/*
 * Runs a modal wizard that lets the user choose which map layers, data columns and drawing options
 * go into a KML or KMZ export, then performs the export on its last page. Execute builds a fresh
 * exporter for the project, shows the dialog and drops the exporter afterwards. That exporter,
 * fKML, holds the settings: widget handlers write choices straight into it, and PageEntering
 * copies them back into the radio buttons as a page comes up. Since the handlers use fKML
 * unchecked, Prepare must create it before the wizard is shown or a page is selected. Finish does
 * not close the dialog but moves to the progress page, and entering that page starts the export.
 */
#include "docexport/ExportKMLForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "widgets/WaitCursor.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

const QString kKmlFormTitle = QStringLiteral("Export As KML / KMZ File");
// Key of the dynamic property that ties a radio button to its scope. Choice writes it and ScopeOf
// reads it, so both must use the same key.
const char* const kScope = "boundaryScope";

// Builds a radio button without text, because BuildCaptions sets the wording for each project. The
// page becomes the parent, which owns the button and makes all choices on that page one
// auto-exclusive group.
QRadioButton* Choice(QWidget* page, QVBoxLayout* layout, TBoundaryScope scope)
{
  auto* button = new QRadioButton(page);
  button->setProperty(kScope, int(scope));
  layout->addWidget(button);
  return button;
}

// Expects a button made by Choice. On a button without the property, toInt() gives 0, which would
// be read as whichever scope has that value.
TBoundaryScope ScopeOf(const QRadioButton* button) { return TBoundaryScope(button->property(kScope).toInt()); }

// Clears a radio button of an exclusive group.
void Deselect(QRadioButton* button)
{
  // Returning early for an unchecked button leaves the rest of the group untouched.
  if (!button->isChecked())
    return;
  // Qt refuses to uncheck the checked button of an auto-exclusive group, so exclusivity is lifted
  // for the change and restored straight after.
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

QFont Emphasised(QFont font)
{
  font.setBold(true);
  return font;
}

}  // namespace

TExportKMLForm::TExportKMLForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kKmlFormTitle);
  SetFinishOnEveryPage(true);

  fwpWhatToExport = AddPage(kKmlFormTitle, QStringLiteral("What element of the alignment would you like to export?"));
  {
    auto* layout = new QVBoxLayout(fwpWhatToExport);
    fcbxTerritories = new QCheckBox(fwpWhatToExport);
    fcbxDistricts = new QCheckBox(fwpWhatToExport);
    fcbxRegions = new QCheckBox(fwpWhatToExport);
    fcbxAccounts = new QCheckBox(fwpWhatToExport);
    fcbxReps = new QCheckBox(fwpWhatToExport);
    for (QCheckBox* box : {fcbxTerritories, fcbxDistricts, fcbxRegions, fcbxAccounts, fcbxReps}) {
      layout->addWidget(box);
      // The boxes share one handler because KindClick rereads all of them rather than reacting to
      // the one clicked.
      connect(box, &QCheckBox::clicked, this, [this] { KindClick(); });
    }
    layout->addStretch();
  }

  fwpTerritories = AddPage(kKmlFormTitle, QString());
  {
    auto* layout = new QVBoxLayout(fwpTerritories);
    frbAllTerritories = Choice(fwpTerritories, layout, bsAll);
    frbAllVisibleTerritories = Choice(fwpTerritories, layout, bsOnlyVisible);
    frbTerritoriesByDistrict = Choice(fwpTerritories, layout, bsGroupedByDistrict);
    // Carries the same scope as the button above it, so ScopeOf cannot tell the two apart. The
    // difference is kept in the exporter's DistrictFolders flag, set in TerritoryChoiceClick and
    // read in PageEntering.
    frbTerritoryByDistrictFolder = Choice(fwpTerritories, layout, bsGroupedByDistrict);
    frbBatchTerritory = Choice(fwpTerritories, layout, bsBatchTerritory);
    for (QRadioButton* b : {frbAllTerritories, frbAllVisibleTerritories, frbTerritoriesByDistrict,
                            frbTerritoryByDistrictFolder, frbBatchTerritory})
      connect(b, &QRadioButton::clicked, this, [this, b] { TerritoryChoiceClick(b); });
    layout->addStretch();
  }

  // Fills a page whose choices map one to one onto scopes. It takes the addresses of the member
  // pointers so it can store each new button in its field, and returns the layout so that the
  // caller can add more widgets before the closing stretch.
  const auto scopePage = [this](TWizardPage* page, std::initializer_list<std::pair<QRadioButton**, TBoundaryScope>> choices,
                                std::function<void(TBoundaryScope)> set) {
    auto* layout = new QVBoxLayout(page);
    for (const auto& [field, scope] : choices) {
      QRadioButton* b = Choice(page, layout, scope);
      *field = b;
      // Both captures are copies: b and set are local to this helper, while the connection lives
      // as long as the button.
      connect(b, &QRadioButton::clicked, this, [b, set] { set(ScopeOf(b)); });
    }
    return layout;
  };
  fwpDistricts = AddPage(kKmlFormTitle, QString());
  scopePage(fwpDistricts, {{&frbAllDistricts, bsAll}, {&frbVisibleDistricts, bsOnlyVisible}},
            [this](TBoundaryScope s) { fKML->SetDistrictExport(s); })
      ->addStretch();
  fwpRegions = AddPage(kKmlFormTitle, QString());
  scopePage(fwpRegions, {{&frbAllRegions, bsAll}, {&frbVisibleRegions, bsOnlyVisible}},
            [this](TBoundaryScope s) { fKML->SetRegionExport(s); })
      ->addStretch();
  fwpAccounts = AddPage(kKmlFormTitle, QString());
  {
    QVBoxLayout* layout = scopePage(fwpAccounts,
                                    {{&frbAllAccounts, bsAll},
                                     {&frbAccountsOnlyExportTerritories, bsOnlyExported},
                                     {&frbOnlyVisibleAccounts, bsOnlyVisible}},
                                    [this](TBoundaryScope s) { fKML->SetAccountExport(s); });
    fcbxOnePerSegment = new QCheckBox(QStringLiteral("Split into separate files (one per segment)"), fwpAccounts);
    layout->addWidget(fcbxOnePerSegment);
    layout->addStretch();
    // Unlike clicked, toggled also fires when code changes the box, so PageEntering blocks the
    // signal while it loads the stored value.
    connect(fcbxOnePerSegment, &QCheckBox::toggled, this, [this](bool on) { fKML->SetSplitAccountsFile(on); });
  }
  fwpReps = AddPage(kKmlFormTitle, QString());
  scopePage(fwpReps, {{&frbAllReps, bsAll}, {&frbOnlyRelevantReps, bsOnlyExported}},
            [this](TBoundaryScope s) { fKML->SetRepExport(s); })
      ->addStretch();

  fwpData = AddPage(kKmlFormTitle, QStringLiteral("What data would you like to include in the export?"));
  {
    auto* layout = new QVBoxLayout(fwpData);
    fctvData = new QTreeWidget(fwpData);
    fctvData->setColumnCount(1);
    fctvData->header()->setStretchLastSection(true);
    fctvData->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: silver; }"));
    layout->addWidget(fctvData);
    // itemChanged also fires for changes made by code. DataItemChanged relies on that to pass a
    // heading's tick down to its children, while BuildDataTree blocks it.
    connect(fctvData, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { DataItemChanged(item); });
  }

  fwpOptions = AddPage(kKmlFormTitle, QStringLiteral("Export options"));
  {
    auto* form = new QFormLayout(fwpOptions);
    fseOpacity = new QSpinBox(fwpOptions);
    fseOpacity->setRange(0, 100);
    fseOpacity->setSuffix(QStringLiteral("%"));
    fseAccuracy = new QSpinBox(fwpOptions);
    // The ranges are set before the connections below. Raising the minimum to 2 moves the box off
    // its initial 0 and emits valueChanged, which would reach fKML before Prepare has created it.
    fseAccuracy->setRange(2, 10);
    fseAccuracy->setSuffix(QStringLiteral(" dp"));
    fseBorderWidth = new QSpinBox(fwpOptions);
    fseBorderWidth->setRange(1, 10);
    fseBorderWidth->setSuffix(QStringLiteral(" px"));
    fcbxZip = new QCheckBox(fwpOptions);
    fcbxGeneralize = new QCheckBox(fwpOptions);
    form->addRow(QStringLiteral("Opacity:"), fseOpacity);
    form->addRow(QStringLiteral("Coordinate's Accuracy:"), fseAccuracy);
    form->addRow(QStringLiteral("Border Width:"), fseBorderWidth);
    form->addRow(QStringLiteral("Export KMZ Files: "), fcbxZip);
    form->addRow(QStringLiteral("Generalize Shapes: "), fcbxGeneralize);
    // The box shows whole percent while the exporter stores a fraction, so 75 is passed on as
    // 0.75. FillOptions does the reverse.
    connect(fseOpacity, &QSpinBox::valueChanged, this, [this](int v) { fKML->SetOpacity(v / 100.0); });
    connect(fseAccuracy, &QSpinBox::valueChanged, this, [this](int v) { fKML->SetCoordinateDecimals(v); });
    connect(fseBorderWidth, &QSpinBox::valueChanged, this, [this](int v) { fKML->SetBorderWidth(v); });
    connect(fcbxZip, &QCheckBox::toggled, this, [this](bool on) { fKML->SetCompress(on); });
    connect(fcbxGeneralize, &QCheckBox::toggled, this, [this](bool on) { fKML->SetRemoveRedundant(on); });
  }

  fwpProgress = AddPage(kKmlFormTitle, QStringLiteral("Export progress"));
  {
    auto* layout = new QVBoxLayout(fwpProgress);
    fpbProgress = new QProgressBar(fwpProgress);
    fpbProgress->setRange(0, 100);
    flbProgress = new QLabel(fwpProgress);
    layout->addStretch();
    layout->addWidget(fpbProgress);
    layout->addWidget(flbProgress);
    layout->addStretch();
  }

  // Next and Finish need a kind; the progress page allows nothing while the
  // export runs, and only closing after a failure.
  const auto onProgress = [this] { return CurrentPage() == fwpProgress; };
  fCanNext = [this, onProgress](bool byDefault) { return byDefault && AnyKind() && !onProgress(); };
  // Finish is offered on each page where the wizard's own rule allows it, so the user can skip the
  // remaining pages and export with the exporter's current settings.
  fCanFinish = [this, onProgress](bool byDefault) { return byDefault && AnyKind() && !onProgress(); };
  fCanBack = [onProgress](bool byDefault) { return byDefault && !onProgress(); };
  // fExportFailed is tested here when the buttons are updated, so RunExport has to set it before
  // calling UpdateButtons.
  fCanCancel = [this, onProgress](bool byDefault) { return byDefault && (!onProgress() || fExportFailed); };
  // Finishing only switches page. The dialog is accepted later, by RunExport, once the export has
  // succeeded.
  fOnFinish = [this] { SetCurrentPage(fwpProgress); };
  // Loads the target page's widgets from the exporter. It returns true whatever the page, so a
  // page change is not vetoed here.
  fOnPageChanging = [this](int, int to) {
    PageEntering(to);
    return true;
  };
  fOnPageEntered = [this](int index) {
    if (Page(index) == fwpProgress)
      ProgressEntered();
  };
  // Covers closing the window by other means than the wizard's buttons while DoExport is still
  // working.
  fOnCloseQuery = [this] { return !fRunning; };
}

TExportKMLForm::~TExportKMLForm() = default;

// The project is kept by pointer, not copied, so it must outlive this modal call.
void TExportKMLForm::Execute(TProject& project)
{
  Prepare(project);
  exec();
  // Frees the exporter once the dialog has closed. From here until the next Prepare, no handler
  // that uses fKML may run.
  fKML.reset();
}

// Readies the form for one run. The order matters: the exporter comes first because the tree, the
// options and KindClick all read from or write to it, and selecting the first page comes last
// because PageEntering reads it too.
void TExportKMLForm::Prepare(TProject& project)
{
  fProject = &project;
  fAlignment = &project.Alignment();
  fExportFailed = false;
  fKML = std::make_unique<TKMLExport>(project);
  // The exporter asks for its destinations through these two callbacks, so the dialogs stay in the
  // form. Both capture this, so the exporter must not outlive the form.
  fKML->fOnGetFileName = [this](const void*, const QString& title, QString& destination, bool compress) {
    return GetFileName(title, destination, compress);
  };
  fKML->fOnGetFolder = [this](const void*, const QString& title, QString& destination) {
    return GetFolder(title, destination);
  };
  BuildCaptions();
  BuildDataTree();
  FillOptions();
  const TExportScopeSet scope = fKML->ExportScope();
  const std::pair<QCheckBox*, TExportScope> kinds[] = {{fcbxTerritories, esTerritories},
                                                       {fcbxDistricts, esDistricts},
                                                       {fcbxRegions, esRegions},
                                                       {fcbxAccounts, esAccounts},
                                                       {fcbxReps, esReps}};
  // setChecked does not fire the click handlers.
  for (const auto& [box, kind] : kinds)
    box->setChecked(scope.Contains(kind));
  // Called by hand to bring page visibility, the exporter's scope and the dependent radio buttons
  // into line with the boxes just set.
  KindClick();
  SetCurrentPage(fwpWhatToExport);
}

// The alignment supplies its own words for territories, districts, regions, accounts and people,
// so captions are composed anew for each project instead of once in the constructor.
void TExportKMLForm::BuildCaptions()
{
  const TSalesForceAlignment& a = *fAlignment;
  const QString territory = a.Territory().TerritoryName();
  const QString territories = a.Territory().TerritoryNamePlural();
  const QString district = a.District().DistrictName();
  const QString districts = a.District().DistrictNamePlural();
  const QString regions = a.Region().RegionNamePlural();
  const QString accounts = a.Account().AccountPlural();
  const QString people = a.Rep().RepsCalledPlural();

  fcbxTerritories->setText(territory + QStringLiteral(" Boundaries"));
  fcbxDistricts->setText(district + QStringLiteral(" Boundaries"));
  fcbxRegions->setText(regions + QStringLiteral(" Boundaries"));
  fcbxAccounts->setText(accounts);
  fcbxReps->setText(people);

  fwpTerritories->SetDescription(QStringLiteral("Would you like to export all ") + territory +
                                 QStringLiteral(" boundaries or just some of them?"));
  frbAllTerritories->setText(QStringLiteral("All ") + territories);
  frbAllVisibleTerritories->setText(QStringLiteral("Only Visible ") + territories);
  frbTerritoriesByDistrict->setText(territories + QStringLiteral(" Grouped by ") + districts +
                                    QStringLiteral(" (One zip file per ") + district + QStringLiteral(")"));
  frbTerritoryByDistrictFolder->setText(territories + QStringLiteral(" Grouped by ") + districts +
                                        QStringLiteral(" (One folder per ") + district + QStringLiteral(")"));
  frbBatchTerritory->setText(QStringLiteral("Batch Export (One File per ") + territory + QStringLiteral(")"));

  fwpDistricts->SetDescription(QStringLiteral("Would you like to export all ") + district +
                               QStringLiteral(" boundaries or only those that are visible?"));
  frbAllDistricts->setText(QStringLiteral("All ") + districts);
  frbVisibleDistricts->setText(QStringLiteral("All Visible ") + districts);
  fwpRegions->SetDescription(QStringLiteral("Would you like to export all ") + regions +
                             QStringLiteral(" boundaries or only those that are visible?"));
  frbAllRegions->setText(QStringLiteral("All ") + regions);
  frbVisibleRegions->setText(QStringLiteral("All Visible ") + regions);

  fwpAccounts->SetDescription(QStringLiteral("Would you like to export all ") + accounts);
  frbAllAccounts->setText(QStringLiteral("All ") + accounts);
  frbAccountsOnlyExportTerritories->setText(QStringLiteral("Only ") + accounts + QStringLiteral(" Assigned to ") +
                                            territories + QStringLiteral(" Included in the Export"));
  frbOnlyVisibleAccounts->setText(QStringLiteral("Only Visible ") + accounts);

  fwpReps->SetDescription(QStringLiteral("Would you like to export all ") + people +
                          QStringLiteral(" or only some of them?"));
  frbAllReps->setText(QStringLiteral("All ") + people);
  frbOnlyRelevantReps->setText(QStringLiteral("Only ") + people + QStringLiteral(" Assigned to ") + territories +
                               QStringLiteral(" Included in the Export"));
}

// Rebuilds the tree of data columns and account segments. Children are added in index order
// because DataItemChanged uses a child's position as the index it hands to the exporter.
void TExportKMLForm::BuildDataTree()
{
  // Holds back itemChanged until the function returns, so DataItemChanged does not run against a
  // half-built tree or node pointers left from an earlier build.
  const QSignalBlocker block(fctvData);
  fctvData->clear();
  const TSalesForceAlignment& a = *fAlignment;
  fctvData->setHeaderLabel(QStringLiteral("Data && ") + a.Account().AccountPlural() +
                           QStringLiteral(" To Include in Export"));
  // With a null parent the item stays outside the tree until addTopLevelItem hands it over at the
  // end.
  const auto node = [](QTreeWidgetItem* parent, const QString& text, bool checked) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
  };
  fDataNode = node(nullptr, QStringLiteral("Data To Include"), true);
  fDataNode->setFont(0, Emphasised(fDataNode->font(0)));
  const TDataDefinition& data = a.DataDefinition();
  // Child i stands for numeric field i, so skipping or sorting fields here would make a tick act
  // on the wrong column.
  for (std::int32_t i = 0; i < data.NumericCount(); ++i)
    node(fDataNode, data.GetData(i)->Name(), true);

  const TSegmentList& segments = a.Account().Segment();
  // The heading starts ticked only if every segment is shown. One hidden segment is enough to
  // clear it, and with no segments it stays ticked.
  bool allShown = true;
  for (std::int32_t i = 0; i < segments.Count(); ++i)
    allShown = allShown && fKML->SegmentShown(i);
  fSegmentsNode = node(nullptr, a.Account().AccountName() + QStringLiteral(" Types To Include"), allShown);
  fSegmentsNode->setFont(0, Emphasised(fSegmentsNode->font(0)));
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const bool shown = fKML->SegmentShown(i);
    // Segment 0 gets a fixed label in place of its own name, but keeps its place so that positions
    // still match segment indexes.
    node(fSegmentsNode, i == 0 ? QStringLiteral("Unassigned") : segments.GetSegment(i)->Name(), shown);
    // The export writes exactly the segments shown ticked.
    fKML->SetExportSegments(i, shown);
  }
  // Must remain the last child. With three segments, positions 0 to 2 are the segments and the
  // total sits at 3, so it shifts none of them.
  fTotalNode = node(fSegmentsNode, QStringLiteral("Total ") + a.Account().AccountPlural(), fKML->ExportAccountTotals());
  fctvData->addTopLevelItem(fDataNode);
  fctvData->addTopLevelItem(fSegmentsNode);
  fctvData->expandAll();
}

// Passes one tick on to the exporter. Headings have no setting of their own and only drive their
// children; a child's change does not flow back, so unticking one segment leaves the heading
// ticked.
void TExportKMLForm::DataItemChanged(QTreeWidgetItem* item)
{
  const bool checked = item->checkState(0) == Qt::Checked;
  if (!item->parent()) {
    // Each child follows and acts on its own change.
    for (int i = 0; i < item->childCount(); ++i)
      item->child(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return;
  }
  // For a data column or segment this is also its index. The total is recognised by pointer before
  // the segment case, since its position is one past the last segment.
  const int position = item->parent()->indexOfChild(item);
  if (item->parent() == fDataNode)
    fKML->SetExportData(position, checked);
  else if (item == fTotalNode)
    fKML->SetExportAccountTotals(checked);
  else
    fKML->SetExportSegments(position, checked);
}

// Copies the exporter's options into the widgets. The blockers keep the valueChanged and toggled
// handlers from writing these values straight back.
void TExportKMLForm::FillOptions()
{
  const QSignalBlocker b1(fseOpacity);
  const QSignalBlocker b2(fseAccuracy);
  const QSignalBlocker b3(fseBorderWidth);
  const QSignalBlocker b4(fcbxZip);
  const QSignalBlocker b5(fcbxGeneralize);
  // Rounds instead of truncating: 0.29 * 100 comes out slightly below 29 in floating point, and a
  // plain cast would show 28%.
  fseOpacity->setValue(int(std::lrint(fKML->Opacity() * 100)));
  fseAccuracy->setValue(fKML->CoordinateDecimals());
  fseBorderWidth->setValue(fKML->BorderWidth());
  fcbxZip->setChecked(fKML->Compress());
  fcbxGeneralize->setChecked(fKML->RemoveRedundant());
}

bool TExportKMLForm::AnyKind() const
{
  for (const QCheckBox* box : {fcbxTerritories, fcbxDistricts, fcbxRegions, fcbxAccounts, fcbxReps})
    if (box->isChecked())
      return true;
  return false;
}

// Shows the pages that belong to the ticked kinds. The data page depends on territories alone. The
// regions page is left to KindClick, because the batch choice, which this function undoes, does
// not hide it.
void TExportKMLForm::FollowKinds()
{
  const bool territories = fcbxTerritories->isChecked();
  SetPageVisible(fwpTerritories, territories);
  SetPageVisible(fwpDistricts, fcbxDistricts->isChecked());
  SetPageVisible(fwpAccounts, fcbxAccounts->isChecked());
  SetPageVisible(fwpReps, fcbxReps->isChecked());
  SetPageVisible(fwpData, territories);
}

// Recomputes everything that depends on the ticked kinds: visible pages, the exporter's scope set,
// the choices that need territories, and the wizard buttons.
void TExportKMLForm::KindClick()
{
  FollowKinds();
  SetPageVisible(fwpRegions, fcbxRegions->isChecked());
  TExportScopeSet scope;
  const std::pair<QCheckBox*, TExportScope> kinds[] = {{fcbxTerritories, esTerritories},
                                                       {fcbxDistricts, esDistricts},
                                                       {fcbxAccounts, esAccounts},
                                                       {fcbxReps, esReps},
                                                       {fcbxRegions, esRegions}};
  for (const auto& [box, kind] : kinds)
    if (box->isChecked())
      scope.Include(kind);
  fKML->SetExportScope(scope);
  const bool territories = fcbxTerritories->isChecked();
  // These two choices refer to the territories in the export, so they mean nothing without them.
  // Deselecting may leave a page with no choice marked and does not change the exporter;
  // PageEntering replaces the stored scope with bsAll when the page is entered.
  for (QRadioButton* b : {frbAccountsOnlyExportTerritories, frbOnlyRelevantReps}) {
    b->setEnabled(territories);
    if (!territories)
      Deselect(b);
  }
  UpdateButtons();
}

// Stores the territory choice and adjusts the later pages. A batch export hides the district,
// account and rep pages, and moving to another choice brings back those whose kinds are ticked.
void TExportKMLForm::TerritoryChoiceClick(QRadioButton* button)
{
  fKML->SetTerritoryExport(ScopeOf(button));
  // clicked arrives after the check state has changed, so this sees the new choice. It also resets
  // the flag to false when one of the other buttons is picked.
  fKML->SetDistrictFolders(frbTerritoryByDistrictFolder->isChecked());
  if (ScopeOf(button) == bsBatchTerritory) {
    SetPageVisible(fwpDistricts, false);
    SetPageVisible(fwpAccounts, false);
    SetPageVisible(fwpReps, false);
    SetPageVisible(fwpData, true);
  } else {
    FollowKinds();
  }
  UpdateButtons();
}

// Marks the button that carries the given scope, or clears all those listed if none does.
// setChecked does not emit clicked, so nothing is written back to the exporter. The count must
// match the array passed.
void TExportKMLForm::SelectScope(QRadioButton* const* buttons, int count, TBoundaryScope scope)
{
  for (int i = 0; i < count; ++i)
    if (ScopeOf(buttons[i]) == scope) {
      buttons[i]->setChecked(true);
      return;
    }
  for (int i = 0; i < count; ++i)
    Deselect(buttons[i]);
}

// Brings a page's widgets into line with the exporter just before it is shown. Stored scopes that
// no longer apply are corrected first, so that the button marked and the value exported agree.
void TExportKMLForm::PageEntering(int index)
{
  TWizardPage* page = Page(index);
  const bool territories = fKML->ExportScope().Contains(esTerritories);
  if (page == fwpTerritories) {
    // Grouping needs at least two districts. With a single one, a stored bsGroupedByDistrict falls
    // back to bsAll and both grouping buttons are disabled.
    const bool grouping = fAlignment->District().Count() > 1;
    if (fKML->TerritoryExport() == bsGroupedByDistrict && !grouping)
      fKML->SetTerritoryExport(bsAll);
    frbTerritoriesByDistrict->setEnabled(grouping);
    frbTerritoryByDistrictFolder->setEnabled(grouping);
    if (fKML->TerritoryExport() == bsGroupedByDistrict)
      (fKML->DistrictFolders() ? frbTerritoryByDistrictFolder : frbTerritoriesByDistrict)->setChecked(true);
    else {
      // The two grouping buttons are left out because they share one scope; the branch above picks
      // between them by the DistrictFolders flag.
      QRadioButton* const others[] = {frbAllTerritories, frbAllVisibleTerritories, frbBatchTerritory};
      SelectScope(others, 3, fKML->TerritoryExport());
    }
  } else if (page == fwpDistricts) {
    QRadioButton* const buttons[] = {frbAllDistricts, frbVisibleDistricts};
    SelectScope(buttons, 2, fKML->DistrictExport());
  } else if (page == fwpRegions) {
    QRadioButton* const buttons[] = {frbAllRegions, frbVisibleRegions};
    SelectScope(buttons, 2, fKML->RegionExport());
  } else if (page == fwpAccounts) {
    // If territories were unticked after the user chose bsOnlyExported, there is nothing left to
    // match accounts against, so all accounts are exported. The reps page follows the same rule.
    if (fKML->AccountExport() == bsOnlyExported && !territories)
      fKML->SetAccountExport(bsAll);
    QRadioButton* const buttons[] = {frbAllAccounts, frbAccountsOnlyExportTerritories, frbOnlyVisibleAccounts};
    SelectScope(buttons, 3, fKML->AccountExport());
    frbAccountsOnlyExportTerritories->setEnabled(territories);
    const QSignalBlocker block(fcbxOnePerSegment);
    fcbxOnePerSegment->setChecked(fKML->SplitAccountsFile());
  } else if (page == fwpReps) {
    if (fKML->RepExport() == bsOnlyExported && !territories)
      fKML->SetRepExport(bsAll);
    QRadioButton* const buttons[] = {frbAllReps, frbOnlyRelevantReps};
    SelectScope(buttons, 2, fKML->RepExport());
  } else if (page == fwpProgress) {
    flbProgress->clear();
    fpbProgress->setValue(0);
  }
}

// DoExport runs on this thread and holds up the event loop, so the disabled buttons and the empty
// bar must be painted before it starts.
void TExportKMLForm::ProgressEntered()
{
  UpdateButtons();
  repaint();
  RunExport();
}

// Called by the exporter during the run with a fraction of the whole, so 0.5 shows as 50. The
// explicit repaints are needed because queued paint events are not handled while the export blocks
// the event loop.
void TExportKMLForm::Progress(const QString& caption, double fraction)
{
  flbProgress->setText(caption);
  fpbProgress->setValue(int(std::lrint(fraction * 100)));
  flbProgress->repaint();
  fpbProgress->repaint();
}

// Runs the export to its end on the calling thread. Success closes the wizard; a standard
// exception keeps it open on the progress page with the message shown.
void TExportKMLForm::RunExport()
{
  fRunning = true;
  QString error;
  {
    // The inner block ends the wait cursor before the error prompt appears.
    const TWaitCursor wait;
    try {
      fKML->DoExport([this](const void*, const QString& caption, double fraction) { Progress(caption, fraction); });
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  }
  // Reset before accept() and before the error prompt, because fOnCloseQuery refuses to close
  // while it is set.
  fRunning = false;
  if (error.isEmpty()) {
    accept();
    return;
  }
  // The run cannot go on: say why and let the user close the wizard.
  fExportFailed = true;
  flbProgress->setText(error);
  btnCancel()->setText(QStringLiteral("&Close"));
  // Re-evaluates fCanCancel now that the failure is recorded, which enables the button the user
  // needs to leave. Next, Back and Finish stay disabled because the progress page is still
  // current.
  UpdateButtons();
  Prompts().Message(TPromptKind::pkError, kKmlFormTitle, error);
}

// Answers the exporter's request for a target file. On cancel it returns false and leaves
// destination empty, so the suggested name is lost.
bool TExportKMLForm::GetFileName(const QString& title, QString& destination, bool compress)
{
  TFileDialogSetup setup;
  setup.fOverwritePrompt = true;
  setup.fTitle = title;
  setup.fTypes = {{QStringLiteral("KML File"), QStringLiteral("*.kml")},
                  {QStringLiteral("Compressed KML File (KMZ)"), QStringLiteral("*.kmz")}};
  setup.fDefaultExtension = compress ? QStringLiteral(".kmz") : QStringLiteral(".kml");
  // The type index counts from 1 in the order of fTypes: 1 is KML, 2 is KMZ.
  setup.fTypeIndex = compress ? 2 : 1;
  // Only the name is suggested; any folder in destination is dropped.
  setup.fFileName = QFileInfo(destination).fileName();
  // Switching the type in the dialog also switches the exporter's compression, so the contents
  // follow the chosen extension even if that differs from the options page.
  setup.fOnTypeChange = [this](TFileDialogSetup& s) {
    s.fDefaultExtension = s.fTypeIndex == 2 ? QStringLiteral(".kmz") : QStringLiteral(".kml");
    fKML->SetCompress(s.fTypeIndex == 2);
  };
  const QString chosen = Prompts().SaveFile(setup);
  destination = chosen;
  return !chosen.isEmpty();
}

// Answers the exporter's request for a target folder. Unlike GetFileName, it leaves destination
// unchanged on cancel, and any exception counts as a cancel.
bool TExportKMLForm::GetFolder(const QString& title, QString& destination)
{
  try {
    // A path that is not an existing folder is not used as the starting point; the prompt gets an
    // empty string instead.
    const QString start = QFileInfo(destination).isDir() ? destination : QString();
    const QString chosen = Prompts().SelectFolder(title, start);
    if (chosen.isEmpty())
      return false;
    // The result always ends in exactly one added or existing slash, so a file name can be
    // appended directly: "C:/out" becomes "C:/out/", while "C:/" stays as it is.
    destination = chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
    return true;
  } catch (...) {
    return false;
  }
}
