/*
 * Shows a wizard that gathers the choices for a batch export and then runs TBatchExport on a
 * worker thread while the form displays progress. Setup finds or creates the views the export
 * draws from and fills the controls from its settings; ApplyChoices copies the controls back into
 * fBatchExport and marks the chosen items through their tags. Entering the progress page starts
 * the run, and the future watcher's finished signal leads to RunFinished, which reports problems
 * and closes the form. The worker reaches the form through three hooks: progress arrives as a
 * queued signal, while table work and file questions block the worker until the GUI thread has
 * answered.
 */
#include "docexport/BatchExportForm2.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>

#include "views/ui/ScopeTree.h"
#include "docexport/BatchExport.h"
#include "map/layers/RepLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "views/DistrictTableView.h"
#include "views/RegionTableView.h"
#include "views/TerritoryTableView.h"
#include "views/ViewList.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "support/SanitizerSync.h"

namespace {

// Lengths are held in inches in the export settings; this factor converts the title size when the
// form shows centimetres, so 2.5 cm becomes about 0.98 in.
constexpr double kInchesPerCentimetre = 0.39370078740157477;
// Windows' classic path limit of 260 characters includes the terminating null, which leaves 259
// for the path itself. A path of exactly 259 characters is accepted, one of 260 is refused.
constexpr int kPathLimit = 259;
const QString kTitle = QStringLiteral("Batch Export");

// The position in this list is cast to THiResPaperSize in ApplyChoices and back in Setup, so the
// order must follow that enumeration. Inserting or moving an entry on one side alone would export
// a different paper size than the one shown.
const char* const kPaperSizeTexts[] = {
    "US Letter (8.5\" x 11.0\")", "Small Letter (5.5\" x 8.5\")", "Tabloid (11\" x 17\")",
    "Legal (8.5\" x 14.0\")",     "A0 (841 x 1189 mm)",           "A1 (594 x 841 mm)",
    "A2 (420 x 594 mm)",          "A3 (297 x 420 mm)",            "A4 (210 x 297 mm)",
    "A5 (148 x 210 mm)",          "Poster (16\" x 20\")",         "Poster (18\" x 24\")",
    "Poster (22\" x 28\")",       "Poster (24\" x 36\")",         "Poster (36\" x 48\")"};
// Parallel to the entries of fcbResolution: the combo box index selects the dpi value here, so
// both lists must change together, along with the thresholds in Setup.
constexpr int kResolutions[] = {96, 200, 300, 500};

// Rounds to whole seconds before splitting, so 125.4 gives "02:05". Minutes are not carried into
// hours: 3725 seconds gives "62:05". Negative input becomes "00:00", which happens when the
// reported fraction passes 1 and the estimated rest falls below zero.
QString MinutesSeconds(double seconds)
{
  const long s = std::max(0L, std::lrint(seconds));
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TBatchExportForm2::TBatchExportForm2(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kTitle);
  setFixedSize(666, 430);
  SetFinishOnEveryPage(true);
  BuildPages();
  fTimer = new QTimer(this);
  fTimer->setInterval(1000);
  connect(fTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
  // The signal is emitted on the run's thread. The queued connection makes ShowProgress execute on
  // the form's thread, where the widgets may be touched, and the run does not wait for it.
  connect(this, &TBatchExportForm2::ProgressPosted, this, &TBatchExportForm2::ShowProgress, Qt::QueuedConnection);
  // Connected before any future is set, so even a run that ends at once is noticed. The handler
  // runs on the form's thread.
  connect(&fWatcher, &QFutureWatcher<void>::finished, this, [this] { RunFinished(); });
  const auto anyChecked = [this] {
    for (QTreeWidgetItemIterator it(ftvScope); *it; ++it)
      if (TScopeTree::Checked(*it))
        return true;
    return false;
  };
  // Next needs at least one output on the first page and at least one checked node on the scope
  // page. It is off on the affix page because only the progress page follows, and that one is
  // reached through Finish.
  fCanNext = [this, anyChecked](bool byDefault) {
    TWizardPage* page = CurrentPage();
    if (page == fwpItems)
      return byDefault && AnyOutput();
    if (page == fwpScope)
      return byDefault && anyChecked();
    return byDefault && page != fwpPrefixSuffix && page != fwpProgress;
  };
  // The default answer is ignored, because Finish is offered on every page except the progress
  // page. The two pages that can hold an empty choice apply the same tests as for Next.
  fCanFinish = [this, anyChecked](bool) {
    TWizardPage* page = CurrentPage();
    if (page == fwpItems)
      return AnyOutput();
    if (page == fwpScope)
      return anyChecked();
    return page != fwpProgress;
  };
  fCanBack = [this](bool byDefault) { return byDefault && CurrentPage() != fwpProgress; };
  fOnPageChanging = [this](int from, int to) { return PageChanging(from, to); };
  fOnPageEntered = [this](int index) { PageEntered(index); };
  fOnButtonClick = [this](TWizardButton button) { return ButtonClicked(button); };
  fOnCloseQuery = [this] {
    if (!fRunActive)
      return true;
    // Closing during the run stops it; the window closes when it has ended.
    fBatchExport->SetRunning(false);
    return false;
  };
}

TBatchExportForm2::~TBatchExportForm2()
{
  if (fRunActive) {
    fBatchExport->SetRunning(false);
    fWatcher.waitForFinished();
    SanitizerAcquire(&fWatcher);
  }
}

// Builds the widgets only. Texts and entries that depend on the project, such as the margin list
// in inches or centimetres and the names of the folder levels, are filled in by Setup.
void TBatchExportForm2::BuildPages()
{
  // Outputs.
  fwpItems = AddPage(kTitle, QStringLiteral("What would you like to batch export?"));
  {
    auto* grid = new QGridLayout(fwpItems);
    fcbxAlignmentPacks = new QCheckBox(QStringLiteral("Excel Alignment Packs"), fwpItems);
    fcbxPowerPoint = new QCheckBox(QStringLiteral("PowerPoints"), fwpItems);
    fcbxPDFMaps = new QCheckBox(QStringLiteral("PDF Maps"), fwpItems);
    fcbxPGN = new QCheckBox(QStringLiteral("PNG Image"), fwpItems);
    fcbxAlignmentPacks->setObjectName("cbxAlignmentPacks");
    fcbxPowerPoint->setObjectName("cbxPowerPoint");
    fcbxPDFMaps->setObjectName("cbxPDFMaps");
    fcbxPGN->setObjectName("cbxPGN");
    flbHeight = new QLabel(QStringLiteral("Height"), fwpItems);
    flbWidth = new QLabel(QStringLiteral("Width"), fwpItems);
    fseHeight = new QSpinBox(fwpItems);
    fseWidth = new QSpinBox(fwpItems);
    fseHeight->setObjectName("seHeight");
    fseWidth->setObjectName("seWidth");
    for (QSpinBox* s : {fseHeight, fseWidth}) {
      // The spin boxes clamp what Setup assigns, so a saved picture size outside 16 to 20000 is
      // shown, and later applied, as the nearest limit.
      s->setRange(16, 20000);
      s->setAlignment(Qt::AlignCenter);
      s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    grid->addWidget(fcbxAlignmentPacks, 0, 0);
    grid->addWidget(fcbxPowerPoint, 1, 0);
    grid->addWidget(fcbxPDFMaps, 2, 0);
    grid->addWidget(fcbxPGN, 3, 0);
    grid->addWidget(flbHeight, 3, 1);
    grid->addWidget(fseHeight, 3, 2);
    grid->addWidget(flbWidth, 3, 3);
    grid->addWidget(fseWidth, 3, 4);
    grid->setRowStretch(4, 1);
    // Each toggle can change which pages and size fields are visible as well as whether Next and
    // Finish are allowed, hence the full page update instead of UpdateButtons alone.
    for (QCheckBox* c : {fcbxAlignmentPacks, fcbxPowerPoint, fcbxPDFMaps, fcbxPGN})
      connect(c, &QCheckBox::toggled, this, [this] { UpdateButtonsOfPage(); });
  }
  // PDF options.
  fwpPDFOptions = AddPage(kTitle, QStringLiteral("Set the options to determine how each PDF will look"));
  {
    auto* form = new QFormLayout(fwpPDFOptions);
    fcbPaperSize = new QComboBox(fwpPDFOptions);
    for (const char* text : kPaperSizeTexts)
      fcbPaperSize->addItem(QString::fromUtf8(text));
    fcbPaperOrientation = new QComboBox(fwpPDFOptions);
    // The index is cast directly to TPaperOrientation, so the order of the entries must match that
    // enumeration.
    fcbPaperOrientation->addItems({QStringLiteral("Landscape"), QStringLiteral("Portrait"), QStringLiteral("Auto")});
    fcbMargins = new QComboBox(fwpPDFOptions);
    fcbResolution = new QComboBox(fwpPDFOptions);
    fcbResolution->addItems({QStringLiteral("Screen (96 dpi)"), QStringLiteral("Low (200 dpi)"),
                             QStringLiteral("Normal (300 dpi)"), QStringLiteral("High (500 dpi)")});
    fcbTextDensity = new QComboBox(fwpPDFOptions);
    // As with the orientation, the index is the TTextDensity value in both directions; the order
    // is part of the contract.
    fcbTextDensity->addItems({QStringLiteral("Maximum Detail (Small Text)"), QStringLiteral("More Detailed"),
                              QStringLiteral("Normal Detail"), QStringLiteral("Less Detail"),
                              QStringLiteral("Same as Screen (Large Text)"), QStringLiteral("Custom")});
    fseTitleSize = new QDoubleSpinBox(fwpPDFOptions);
    // One decimal means that the control rounds what it is given. The default of 0.5 in is 1.27 cm
    // and shows as 1.3 cm, which is applied as about 0.51 in.
    fseTitleSize->setDecimals(1);
    fseTitleSize->setRange(0, 8.0);
    fseTitleSize->setSingleStep(0.1);
    fseTitleSize->setAlignment(Qt::AlignCenter);
    fseTitleSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fcbPaperSize->setObjectName("cbPaperSize");
    fcbPaperOrientation->setObjectName("cbPaperOrientation");
    fcbMargins->setObjectName("cbMargins");
    fcbResolution->setObjectName("cbResolution");
    fcbTextDensity->setObjectName("cbTextDensity");
    fseTitleSize->setObjectName("seTitleSize");
    form->addRow(QStringLiteral("PDF Size:"), fcbPaperSize);
    form->addRow(QStringLiteral("Page Orientation:"), fcbPaperOrientation);
    form->addRow(QStringLiteral("Margins:"), fcbMargins);
    form->addRow(QStringLiteral("Map Resolution:"), fcbResolution);
    form->addRow(QStringLiteral("Text Density:"), fcbTextDensity);
    form->addRow(QStringLiteral("Title Size:"), fseTitleSize);
  }
  // Scope.
  fwpScope = AddPage(kTitle, QStringLiteral("Define the scope of the batch export"));
  {
    auto* column = new QVBoxLayout(fwpScope);
    ftvScope = new TScopeTree(fwpScope);
    ftvScope->setObjectName("tvScope");
    ftvScope->SetEveryTerritory(true);
    ftvScope->setRootIsDecorated(true);
    ftvScope->setFocusPolicy(Qt::NoFocus);
    ftvScope->fOnChecksChanged = [this] { UpdateButtons(); };
    column->addWidget(ftvScope);
    auto* row = new QHBoxLayout;
    // Captures the local row by reference, so it may be used only inside this block. The slots
    // connected below capture just the form and therefore can outlive it.
    const auto button = [&](const char* name, const char* tip) {
      auto* b = new QPushButton(fwpScope);
      b->setObjectName(QString::fromLatin1(name));
      b->setToolTip(QString::fromLatin1(tip));
      b->setText(QString::fromLatin1(tip));
      row->addWidget(b);
      return b;
    };
    connect(button("btnSelectAll", "Select All"), &QPushButton::clicked, this, [this] {
      ftvScope->SelectAll(true);
      UpdateButtons();
    });
    connect(button("btnSelectNone", "Select None"), &QPushButton::clicked, this, [this] {
      ftvScope->SelectAll(false);
      UpdateButtons();
    });
    connect(button("btnExpand", "Expand"), &QPushButton::clicked, ftvScope, &QTreeWidget::expandAll);
    connect(button("btnCollapse", "Collapse"), &QPushButton::clicked, ftvScope, &QTreeWidget::collapseAll);
    row->addStretch(1);
    column->addLayout(row);
  }
  // Folder structure.
  fwpOrganize = AddPage(kTitle, QStringLiteral("Define the folder stucture for the output"));
  {
    auto* column = new QVBoxLayout(fwpOrganize);
    frbThreeTier = new QRadioButton(fwpOrganize);
    frbTwoTier = new QRadioButton(fwpOrganize);
    frbOneTier = new QRadioButton(QStringLiteral("None"), fwpOrganize);
    frbThreeTier->setObjectName("rbThreeTier");
    frbTwoTier->setObjectName("rbTwoTier");
    frbOneTier->setObjectName("rbOneTier");
    column->addWidget(frbThreeTier);
    column->addWidget(frbTwoTier);
    column->addWidget(frbOneTier);
    column->addStretch(1);
  }
  // Affixes.
  fwpPrefixSuffix = AddPage(kTitle, QStringLiteral("Add a prefix or suffix to each file"));
  {
    auto* form = new QFormLayout(fwpPrefixSuffix);
    ftePrefix = new QLineEdit(fwpPrefixSuffix);
    fteSuffix = new QLineEdit(fwpPrefixSuffix);
    ftePrefix->setObjectName("tePrefix");
    fteSuffix->setObjectName("teSuffix");
    ftePrefix->setAlignment(Qt::AlignCenter);
    fteSuffix->setAlignment(Qt::AlignCenter);
    form->addRow(QStringLiteral("Prefix:"), ftePrefix);
    form->addRow(QStringLiteral("Suffix:"), fteSuffix);
  }
  // Progress.
  fwpProgress = AddPage(kTitle, QStringLiteral("Batch export in progress"));
  {
    auto* column = new QVBoxLayout(fwpProgress);
    fpbProgress = new QProgressBar(fwpProgress);
    // Whole percent, matching the scaling and clamping in ShowProgress.
    fpbProgress->setRange(0, 100);
    flbProgress = new QLabel(fwpProgress);
    flbTimeTaken = new QLabel(fwpProgress);
    flbRemainingTime = new QLabel(fwpProgress);
    flbRemainingTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fpbProgress->setObjectName("pbProgress");
    flbProgress->setObjectName("lbProgress");
    flbTimeTaken->setObjectName("lbTimeTaken");
    flbRemainingTime->setObjectName("lbRemainingTime");
    column->addWidget(flbProgress);
    column->addWidget(fpbProgress);
    auto* row = new QHBoxLayout;
    row->addWidget(flbTimeTaken);
    row->addStretch(1);
    row->addWidget(flbRemainingTime);
    column->addLayout(row);
    column->addStretch(1);
  }
}

// The form lives on the stack for one modal session. Settings are saved however the wizard was
// closed, but edits in the controls reach them only through ApplyChoices, that is, once the user
// has headed for the progress page.
void TBatchExportForm2::Execute(const QString& xFolder, TProject* xProject, QWidget* parent)
{
  TBatchExportForm2 form(parent);
  form.Setup(xFolder, xProject);
  form.exec();
  form.SaveSettings();
}

void TBatchExportForm2::RunCommand(TProject* xProject, QWidget* parent)
{
  const QString folder = Prompts().SelectFolder(QStringLiteral("Select Folder for Batch Export"), QString());
  // An empty answer means that no folder was chosen, so the command ends without a message.
  if (folder.isEmpty())
    return;
  if (!IsFolderWritable(folder)) {
    Prompts().Message(TPromptKind::pkInformation, kTitle, QStringLiteral("Cannot write to folder"));
    return;
  }
  if (!QFileInfo(folder).isDir()) {
    Prompts().Message(TPromptKind::pkInformation, kTitle, QStringLiteral("Folder doesn't exist"));
    return;
  }
  try {
    Execute(folder, xProject, parent);
  } catch (const std::exception&) {
    Prompts().Message(TPromptKind::pkInformation, kTitle, QStringLiteral("Cannot write to folder!"));
  }
}

// Must run before the form is shown, because the page callbacks use fBatchExport, fAlignment and
// the scope tree it sets up. Views already open in the project are reused; missing ones are
// created and held in fOwnViews, since TBatchExport receives plain pointers and needs them for as
// long as it works.
void TBatchExportForm2::Setup(const QString& xFolder, TProject* xProject)
{
  fProject = xProject;
  fAlignment = &xProject->Alignment();
  TViewList& views = xProject->ViewList();
  const TMapViewContext context = xProject->ViewContext();
  fTerritoryMapView = views.GetTerritoryMapView();
  if (!fTerritoryMapView) {
    auto view = TViewList::CreateTerritoryMapView(context);
    fTerritoryMapView = view.get();
    fOwnViews.push_back(std::move(view));
  }
  fDistrictMapView = views.GetDistrictMapView();
  if (!fDistrictMapView) {
    auto view = std::make_unique<TDistrictMapView>(context.fAlignment, context.fMasterZoom,
                                                   context.fMasterStaticLayerList, context.fCitiesLayer,
                                                   context.fRoadLayersList, context.fWorldLayer, context.fCountryLayer);
    // A district view made only for the export gets its display options here, with first-line
    // managers as the roles shown. A view the project already has keeps the options the user gave
    // it.
    view->SetShowAccounts(false);
    view->SetShowRoads(false);
    if (TRepLayer* reps = view->RepLayer())
      reps->SetShowRoles(TRepRoles{rrFirstLineManager});
    view->SetShowLabels(true);
    fDistrictMapView = view.get();
    fOwnViews.push_back(std::move(view));
  }
  fRegionMapView = views.GetRegionMapView();
  if (!fRegionMapView) {
    auto view = std::make_unique<TRegionMapView>(context.fAlignment, context.fMasterZoom,
                                                 context.fMasterStaticLayerList, context.fCitiesLayer,
                                                 context.fRoadLayersList, context.fWorldLayer, context.fCountryLayer);
    view->SetShowAccounts(false);
    view->SetShowRoads(false);
    // The same set-up as for the district view, one level up: second-line managers are shown. The
    // layer may be absent, so it is tested first.
    if (TRepLayer* reps = view->RepLayer())
      reps->SetShowRoles(TRepRoles{rrSecondLineManager});
    view->SetShowLabels(true);
    fRegionMapView = view.get();
    fOwnViews.push_back(std::move(view));
  }
  // The tables whose columns make the workbooks' sheets.
  TTerritoryTableView* territoryTable = views.GetTerritoryTableView();
  if (!territoryTable) {
    auto view = std::make_unique<TTerritoryTableView>(views.CommandCenter(), fAlignment);
    territoryTable = view.get();
    fOwnViews.push_back(std::move(view));
  }
  TDistrictTableView* districtTable = views.GetDistrictTableView();
  if (!districtTable) {
    auto view = std::make_unique<TDistrictTableView>(views.CommandCenter(), fAlignment);
    districtTable = view.get();
    fOwnViews.push_back(std::move(view));
  }
  TRegionTableView* regionTable = views.GetRegionTableView();
  if (!regionTable) {
    auto view = std::make_unique<TRegionTableView>(views.CommandCenter(), fAlignment);
    regionTable = view.get();
    fOwnViews.push_back(std::move(view));
  }
  fBatchExport = std::make_unique<TBatchExport>(xFolder, fAlignment, xProject->MapZoom().DefaultZoom(),
                                                fTerritoryMapView, fDistrictMapView, fRegionMapView,
                                                views.Preferences(), territoryTable, districtTable, regionTable);
  // The three hooks are called from the run's thread. Each brings its work over to the form's
  // thread: this one and the file question wait for the result, the progress hook only posts a
  // signal.
  fBatchExport->fOnMainThread = [this](const std::function<void()>& work) { RunOnGui(work); };
  fBatchExport->fOnProgress = [this](const QString& caption, double fraction) {
    Q_EMIT ProgressPosted(caption, fraction);
  };
  fBatchExport->fOnEnsureFileClosed = [this](const QString& fileName) { return EnsureFileClosedOnGui(fileName); };
  fpptxTemplate = TBatchExport::FindTemplate();
  fInches = fAlignment->Zipcode().Miles();

  // The doubled ampersand is Qt's escape; a single one would mark a keyboard shortcut instead of
  // appearing in the text.
  frbThreeTier->setText(fAlignment->Region().RegionNamePlural() + QStringLiteral(" && ") +
                        fAlignment->District().DistrictNamePlural() + QStringLiteral(" Folders"));
  frbTwoTier->setText(fAlignment->District().DistrictNamePlural() + QStringLiteral(" Folders"));

  TBatchExport& b = *fBatchExport;
  fcbxAlignmentPacks->setChecked(b.ExportPacks());
  // Presentations need the template deck. Without one the box is disabled and also unchecked, so a
  // saved choice of PowerPoint cannot count as an output in AnyOutput.
  fcbxPowerPoint->setEnabled(!fpptxTemplate.isEmpty() && QFileInfo::exists(fpptxTemplate));
  fcbxPowerPoint->setChecked(b.ExportPowerPoint() && fcbxPowerPoint->isEnabled());
  fcbxPDFMaps->setChecked(b.ExportPDFs());
  fcbxPGN->setChecked(b.ExportPNGs());

  // Has to precede the choice of the folder radio button below, because it may lower the export
  // level to one this alignment supports.
  FillScope();

  fcbPaperSize->setCurrentIndex(std::clamp(int(b.PDFSize()), 0, fcbPaperSize->count() - 1));
  fcbPaperOrientation->setCurrentIndex(int(b.PageOrientation()));
  fcbMargins->clear();
  fcbMargins->addItem(QStringLiteral("None"));
  if (fInches)
    fcbMargins->addItems({QStringLiteral("Narrow (0.5 inches)"), QStringLiteral("Normal (1.0 inches)"),
                          QStringLiteral("Wide (1.5 inches)")});
  else
    fcbMargins->addItems(
        {QStringLiteral("Narrow (1.25 cm)"), QStringLiteral("Normal (2.5 cm)"), QStringLiteral("Wide (3.75 cm)")});
  // Margins are steps of 0.5 inch whichever unit the labels use: 0.5 selects entry 1, 1.0 entry 2.
  // Other values go to the nearest step, and 3.0 would give 6 and is clamped to 3, the widest
  // entry.
  fcbMargins->setCurrentIndex(std::clamp(int(std::nearbyint(b.Margins() / 0.5)), 0, 3));
  const int r = b.Resolution();
  // Maps an arbitrary dpi to one of the four offered values: 240 selects Low and is applied as
  // 200, 399 selects Normal and is applied as 300.
  fcbResolution->setCurrentIndex(r < 150 ? 0 : r < 250 ? 1 : r < 400 ? 2 : 3);
  {
    const QSignalBlocker block(fcbTextDensity);
    fcbTextDensity->setCurrentIndex(int(b.TextDensity()));
  }
  fseTitleSize->setSuffix(fInches ? QStringLiteral(" in") : QStringLiteral(" cm"));
  fseTitleSize->setValue(fInches ? b.TitleSize() : b.TitleSize() / kInchesPerCentimetre);

  fseHeight->setValue(b.PNGheight());
  fseWidth->setValue(b.PNGwidth());
  ftePrefix->setText(b.FilePrefix());
  fteSuffix->setText(b.FileSuffix());
  (b.ExportLevel() == elRegions ? frbThreeTier : b.ExportLevel() == elDistricts ? frbTwoTier : frbOneTier)
      ->setChecked(true);

  flbProgress->setText(QStringLiteral("Initializing"));
  fpbProgress->setValue(0);
  flbTimeTaken->clear();
  flbRemainingTime->clear();
  // Zero means that no progress is known yet; TimerTimer then leaves the remaining time blank.
  fCompleted = 0;
  fTimer->stop();
  SetCurrentPage(fwpItems);
  UpdateButtonsOfPage();
}

// Fits the folder page to the levels the alignment has. With regions both tiers are offered; with
// districts only, a level of elRegions drops to elDistricts; with neither, the page is hidden and
// the level is forced to elNone.
void TBatchExportForm2::FillScope()
{
  TBatchExport& b = *fBatchExport;
  ftvScope->Fill(*fAlignment, fAlignment->Territory().List());
  if (fAlignment->Region().Count() > 0) {
    SetPageVisible(fwpOrganize, true);
    frbThreeTier->setEnabled(true);
    frbTwoTier->setEnabled(true);
  } else if (fAlignment->District().Count() > 0) {
    SetPageVisible(fwpOrganize, true);
    frbThreeTier->setEnabled(false);
    frbTwoTier->setEnabled(true);
    if (b.ExportLevel() == elRegions)
      b.SetExportLevel(elDistricts);
  } else {
    SetPageVisible(fwpOrganize, false);
    frbThreeTier->setEnabled(false);
    frbTwoTier->setEnabled(false);
    b.SetExportLevel(elNone);
  }
}

bool TBatchExportForm2::AnyOutput() const
{
  return fcbxAlignmentPacks->isChecked() || fcbxPowerPoint->isChecked() || fcbxPDFMaps->isChecked() ||
         fcbxPGN->isChecked();
}

void TBatchExportForm2::UpdateButtonsOfPage()
{
  // Both visibilities follow check boxes of the first page, so they need renewing only while it is
  // current. The PDF options page is left out of the wizard as long as PDF maps are not wanted.
  if (CurrentPage() == fwpItems) {
    SetPageVisible(fwpPDFOptions, fcbxPDFMaps->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{fseHeight, fseWidth, flbHeight, flbWidth})
      w->setVisible(fcbxPGN->isChecked());
  }
  UpdateButtons();
}

// The only place where the controls are copied into the export. It is called twice on the way into
// a run, first for the path length check and again in StartRun, so it must stay repeatable: every
// call rebuilds all tags from the tree.
void TBatchExportForm2::ApplyChoices()
{
  TBatchExport& b = *fBatchExport;
  // Everything is first marked as not chosen, because the export takes each item whose tag is
  // above 0. Without this, tags from an earlier choice or another use would add items.
  for (TRegion* r : fAlignment->Region().List())
    r->SetTag(-1);
  for (TDistrict* d : fAlignment->District().List())
    d->SetTag(-1);
  for (TTerritory* t : fAlignment->Territory().List())
    t->SetTag(-1);
  for (QTreeWidgetItemIterator it(ftvScope); *it; ++it) {
    // An unchecked node is skipped by itself; its children are still visited and judged by their
    // own state. A checked node that yields no territory, district or region sets no tag.
    if (!TScopeTree::Checked(*it))
      continue;
    if (TTerritory* t = TScopeTree::TerritoryOf(*it))
      t->SetTag(1);
    else if (TCustomDistrict* d = TScopeTree::DistrictOf(*it))
      d->SetTag(1);
    else if (TCustomRegion* r = TScopeTree::RegionOf(*it))
      r->SetTag(1);
  }
  // The two groups follow their nodes.
  if (fAlignment->Region().Count() > 0) {
    // A missing node leaves its flag as it was.
    if (QTreeWidgetItem* node = ftvScope->UnassignedDistrictsNode())
      b.SetExportUnassignedDistrict(TScopeTree::Checked(node));
    if (QTreeWidgetItem* node = ftvScope->UnassignedTerritoryNode())
      b.SetExportUnassignedTerritory(TScopeTree::Checked(node));
  } else if (QTreeWidgetItem* node = ftvScope->UnassignedDistrictsNode()) {
    // Without regions, the node the tree returns here decides about the territories without a
    // district, so it sets the territory flag and the district flag stays unchanged.
    b.SetExportUnassignedTerritory(TScopeTree::Checked(node));
  }
  b.SetExportPacks(fcbxAlignmentPacks->isChecked());
  b.SetExportPowerPoint(fcbxPowerPoint->isChecked());
  b.SetExportPDFs(fcbxPDFMaps->isChecked());
  b.SetExportPNGs(fcbxPGN->isChecked());
  // The PDF options are taken over only when PDF maps are on. Otherwise the loaded values survive,
  // instead of being replaced by the rounded ones in the controls. The picture size below is
  // treated the same way.
  if (fcbxPDFMaps->isChecked()) {
    b.SetPDFSize(THiResPaperSize(fcbPaperSize->currentIndex()));
    b.SetPageOrientation(TPaperOrientation(fcbPaperOrientation->currentIndex()));
    b.SetMargins(fcbMargins->currentIndex() * 0.5);
    b.SetResolution(kResolutions[std::clamp(fcbResolution->currentIndex(), 0, 3)]);
    b.SetTextDensity(TTextDensity(fcbTextDensity->currentIndex()));
    b.SetTitleSize(fInches ? fseTitleSize->value() : fseTitleSize->value() * kInchesPerCentimetre);
  }
  if (fcbxPGN->isChecked()) {
    b.SetPNGheight(fseHeight->value());
    b.SetPNGwidth(fseWidth->value());
  }
  b.SetFilePrefix(ftePrefix->text());
  b.SetFileSuffix(fteSuffix->text());
  b.SetExportLevel(frbThreeTier->isChecked() ? elRegions : frbTwoTier->isChecked() ? elDistricts : elNone);
}

// Guards the step to the progress page; moves to other pages always pass. The choices are applied
// first because the longest path depends on the tags, affixes and folder level. A refusal comes
// before any output is written and leaves the user free to change those choices.
bool TBatchExportForm2::PageChanging(int, int to)
{
  if (Page(to) != fwpProgress)
    return true;
  ApplyChoices();
  const QString longest = fBatchExport->LongestExportFileName();
  if (longest.length() > kPathLimit) {
    Prompts().Message(
        TPromptKind::pkError, kTitle,
        QStringLiteral("The batch export cannot start because at least one file name would be longer than the "
                       "Windows limit of ") +
            QString::number(kPathLimit) + QStringLiteral(" characters.\n\nLongest file name (") +
            QString::number(longest.length()) + QStringLiteral(" characters):\n") + longest +
            QStringLiteral("\n\nPlease export to a folder with a shorter path, shorten the file name prefix and "
                           "suffix, or select a simpler folder structure."));
    return false;
  }
  btnBack()->setEnabled(false);
  btnNext()->setEnabled(false);
  btnFinish()->setEnabled(false);
  return true;
}

void TBatchExportForm2::PageEntered(int index)
{
  TWizardPage* page = Page(index);
  if (page == fwpPDFOptions) {
    const bool scoped = fcbxAlignmentPacks->isChecked() || fcbxPowerPoint->isChecked() || fcbxPDFMaps->isChecked();
    SetPageVisible(fwpScope, scoped);
    if (fAlignment->Region().Count() > 0 || fAlignment->District().Count() > 0)
      SetPageVisible(fwpOrganize, scoped);
  }
  // Arriving on the progress page is what starts the export. StartRun returns once the worker is
  // launched, so the event loop stays free for progress and Cancel.
  if (page == fwpProgress) {
    StartRun();
    return;
  }
  UpdateButtonsOfPage();
}

bool TBatchExportForm2::ButtonClicked(TWizardButton button)
{
  // Finish does not close the form; it jumps to the progress page from wherever the user is, and
  // RunFinished closes the form later.
  if (button == TWizardButton::wbFinish) {
    SetCurrentPage(fwpProgress);
    return true;
  }
  if (button == TWizardButton::wbCancel) {
    // During the run Cancel only asks it to stop after its current item. The button is disabled so
    // that the request is made once, and the form stays until RunFinished.
    if (CurrentPage() == fwpProgress) {
      if (fRunActive)
        fBatchExport->SetRunning(false);
      btnCancel()->setEnabled(false);
      return true;
    }
    return false;
  }
  return false;
}

// The order matters: tags and settings must be in place before Prepare, and Prepare must finish on
// this thread before the worker reads the model. The error text is cleared and fRunActive set
// before the launch, so neither can overwrite something the run or its end has set. RunFinished
// restores the cursor.
void TBatchExportForm2::StartRun()
{
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyChoices();
  btnBack()->setEnabled(false);
  btnNext()->setEnabled(false);
  btnFinish()->setEnabled(false);
  // What the maps read is made valid here; the modal wizard keeps every
  // change away until the run has ended.
  fBatchExport->Prepare();
  fRunError.clear();
  fStopWatch.start();
  fTimer->start();
  fRunActive = true;
  TBatchExport* batch = fBatchExport.get();
  fWatcher.setFuture(QtConcurrent::run(SanitizerHandedOver(&fWatcher, [this, batch] {
    // Exceptions are turned into text here because the finished signal carries no error. fRunError
    // is written by the worker and read by the form only after the run has ended.
    try {
      batch->Execute();
    } catch (const std::exception& e) {
      fRunError = QString::fromUtf8(e.what());
    } catch (...) {
      fRunError = QStringLiteral("Unknown error");
    }
  })));
}

void TBatchExportForm2::RunFinished()
{
  // Uses the same &fWatcher key as SanitizerHandedOver in StartRun, and comes before anything the
  // worker wrote is read.
  SanitizerAcquire(&fWatcher);
  fTimer->stop();
  // One last update by hand, since the stopped timer will not fire again and the time shown could
  // be up to a second old.
  TimerTimer();
  // Cleared before the form closes, because fOnCloseQuery refuses to close while it is set.
  fRunActive = false;
  QApplication::restoreOverrideCursor();
  const auto& failures = fBatchExport->Failures();
  // Failed outputs did not end the run and are listed together, one per line with the reason. An
  // exception that did end it is reported separately below, so both messages can appear.
  if (!failures.empty()) {
    flbProgress->setText(QStringLiteral("Complete: %1 output(s) could not be written").arg(failures.size()));
    QStringList lines;
    for (const TBatchFailure& f : failures)
      lines.append(f.fFile + QStringLiteral(": ") + f.fReason);
    Prompts().MessageDetail(TPromptKind::pkInformation, kTitle,
                            QStringLiteral("%1 output(s) of the batch export could not be written.").arg(failures.size()),
                            lines.join(QLatin1Char('\n')));
  }
  if (!fRunError.isEmpty())
    Prompts().Message(TPromptKind::pkError, kTitle, QStringLiteral("The batch export ended: ") + fRunError);
  hide();
  // The result is Accepted for a complete, a stopped and a failed run alike; callers cannot tell
  // them apart by it.
  done(QDialog::Accepted);
}

void TBatchExportForm2::ShowProgress(const QString& caption, double fraction)
{
  // Kept unclamped for the time estimate, while the bar is limited: a fraction of 1.04 gives 104
  // and shows as 100.
  fCompleted = fraction;
  flbProgress->setText(caption);
  fpbProgress->setValue(std::clamp(int(std::lrint(fraction * 100)), 0, 100));
}

// Assumes steady progress: total time is elapsed time divided by the fraction done. After 60 s at
// 0.25 the total is 240 s, so "03:00" remain. A fraction of zero is skipped, as it would divide by
// zero.
void TBatchExportForm2::TimerTimer()
{
  const double e = double(fStopWatch.elapsed());
  flbTimeTaken->setText(MinutesSeconds(e / 1000));
  if (fCompleted != 0)
    flbRemainingTime->setText(MinutesSeconds((e / fCompleted - e) / 1000));
}

void TBatchExportForm2::RunOnGui(const std::function<void()>& work)
{
  // Work already on the form's thread runs directly; waiting there for that same thread to pick it
  // up would never end.
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  // An exception of the work is carried back to the run's thread.
  std::exception_ptr error;
  // The work and the error are captured by reference, which relies on this call returning only
  // after the lambda has run.
  SanitizedBlockingCall(this, [&] {
    try {
      work();
    } catch (...) {
      // An exception must not travel through Qt's event handling on the form's thread, so it is
      // stored and thrown again on the caller's side, where the export can deal with it.
      error = std::current_exception();
    }
  });
  if (error)
    std::rethrow_exception(error);
}

bool TBatchExportForm2::EnsureFileClosedOnGui(const QString& fileName)
{
  bool result = false;
  // Writing to a local variable from the other thread works because RunOnGui waits for the answer.
  RunOnGui([&] { result = EnsureFileClosed(fileName); });
  return result;
}

void TBatchExportForm2::SaveSettings()
{
  // Nothing to save when Setup never created the export.
  if (!fBatchExport)
    return;
  try {
    fBatchExport->SaveSettings();
  } catch (const std::exception& e) {
    // The warning appears at most once per form; later failures are swallowed silently. No
    // standard exception from saving leaves this method.
    if (!fSettingsReported)
      Prompts().Message(TPromptKind::pkWarning, kTitle, QString::fromUtf8(e.what()));
    fSettingsReported = true;
  }
}
