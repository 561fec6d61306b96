/*
 * Collects the settings of an optimizer run page by page, starts the run and reports how it ended.
 * Setup must come first: it loads the criteria, chooses or borrows the scope, builds one page per
 * island and fills the controls with their signals blocked. From then on the controls write their
 * edits straight into the criteria, the scope or the islands, so there is no final gathering step.
 * Moving to the progress page starts the run; its Finished signal comes back through the event
 * loop to WMOptimizerDone, which reports and closes the window. Three flags, for run started, stop
 * requested and cancel requested, decide which buttons work meanwhile.
 */
#include "optimizer/ui/OptimizerForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QStringList>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "views/ui/ScopeTree.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/Islands.h"
#include "optimizer/OptCriteria.h"
#include "optimizer/OptScope.h"
#include "optimizer/Optimizer.h"
#include "optimizer/OptimizerRunController.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

// Numbers are shown in United States form whatever the system locale is, so 1234.5 with two
// decimals reads 1,234.50. The object is built on the first call and shared afterwards.
const QLocale& NumberLocale()
{
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// Totals and FTE shares this close to zero count as zero in UpdateIslands, which keeps the
// division by the total away from a zero or nearly zero divisor.
constexpr double kTiny = 1e-6;

// The alignment's own words for territories, zip codes and representatives can be empty, and
// captions need a word in their place. The fallback is read as Latin-1, so pass plain literals.
QString OrDefault(const QString& word, const char* fallback)
{
  return word.isEmpty() ? QString::fromLatin1(fallback) : word;
}

QSpinBox* NewSpinBox(QWidget* parent, int minimum, int maximum)
{
  auto* edit = new QSpinBox(parent);
  edit->setLocale(NumberLocale());
  edit->setGroupSeparatorShown(true);
  edit->setRange(minimum, maximum);
  edit->setAlignment(Qt::AlignCenter);
  return edit;
}

// The page's choices are placed by coordinates, not by a layout, so adjustSize has to give the
// button its size here. The left edge is fixed and the caller spaces the rows through top.
QRadioButton* NewChoice(QWidget* page, const QString& caption, const QString& name, int top)
{
  auto* button = new QRadioButton(caption, page);
  button->setObjectName(name);
  button->adjustSize();
  button->move(240, top);
  return button;
}

}  // namespace

// Turns the bracket markup into rich text. Escaping comes first, so that an ampersand or angle
// bracket in an island's name shows as itself; the square brackets survive it and are replaced
// afterwards. Escaping after the replacements would destroy the tags just made.
QString FormattedLabelText(const QString& markup)
{
  QString html = markup.toHtmlEscaped();
  html.replace(QStringLiteral("[B]"), QStringLiteral("<b>"), Qt::CaseInsensitive);
  html.replace(QStringLiteral("[/B]"), QStringLiteral("</b>"), Qt::CaseInsensitive);
  html.replace(QStringLiteral("[/COLOR]"), QStringLiteral("</font>"), Qt::CaseInsensitive);
  // A colour is recognised just as a hash sign and six hex digits, in either case; the captured
  // value is carried into the font tag. The expression is static so that it is compiled once.
  static const QRegularExpression color(QStringLiteral("\\[COLOR=(#[0-9A-Fa-f]{6})\\]"),
                                        QRegularExpression::CaseInsensitiveOption);
  html.replace(color, QStringLiteral("<font color=\"\\1\">"));
  return html;
}

// ---------------------------------------------------------------------------
// Island pages

TIslandPage::TIslandPage(TIsland& xIsland, TWizardPage& xPage) : fPage(&xPage), fIsland(&xIsland)
{
  // The island's index goes into the tag of the page and its controls and into their object names.
  // Radio buttons are numbered 10 * i + k with k from 1 to 6, so island 0 uses 1 to 6 and island 3
  // uses 31 to 36, without overlap.
  const int i = xIsland.Index();
  // The count starts at zero and is filled in when Dedicated is chosen or its spin box changes. No
  // handler is connected during construction; BuildIslandPages does that afterwards, so the
  // initial values set below trigger nothing.
  xIsland.SetFTEs(0);
  fPage->setObjectName(QStringLiteral("wpIslandTemplate%1").arg(i));
  fPage->setProperty("tag", i);

  fflTitle = new QLabel(fPage);
  fflTitle->setObjectName(QStringLiteral("dxFormattedLabel%1").arg(i));
  fflTitle->setTextFormat(Qt::RichText);
  fflTitle->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  fflTitle->setWordWrap(true);
  QFont font = fflTitle->font();
  font.setPointSize(11);
  fflTitle->setFont(font);
  fflTitle->setGeometry(100, 3, 427, 46);
  SetQuestion(QStringLiteral("How should we handle [B][COLOR=#CC0000]") + xIsland.Name() +
              QStringLiteral("[/COLOR][/B]?"));

  const auto name = [i](int k) { return QStringLiteral("cxRadioButton%1").arg(10 * i + k); };
  frbUnassigned = NewChoice(fPage, QStringLiteral("Unassigned"), name(1), 76);
  frbDedicated = NewChoice(fPage, QStringLiteral("Dedicated Reps"), name(2), 112);
  // An island may have fewer links than there are button slots, or more; surplus links get no
  // button. Rows are 36 pixels apart from 148: two links sit at 148 and 184, and the custom choice
  // follows at 220 with its text field at 218. Slots without a link must stay null, because the
  // loops here and the callers of GetServedFrom test for that.
  const int links = std::min<int>(kLinkButtons, int(xIsland.Link().size()));
  for (int k = 0; k < links; ++k) {
    const TIslandLink& link = *xIsland.Link()[std::size_t(k)];
    fServedFrom[k] = NewChoice(fPage, QStringLiteral("Serviced From ") + link.Name(), name(3 + k), 148 + 36 * k);
    // A link whose location lies in no zip code cannot serve the island.
    fServedFrom[k]->setEnabled(link.Zipcode() != nullptr);
  }
  frbCustom = NewChoice(fPage, QStringLiteral("Served From..."), name(6), 148 + 36 * links);

  // The group makes the choices exclusive and gives one signal for all of them. That signal comes
  // from clicks, not from setChecked, so code that checks a button itself must call
  // RadioButtonClick too.
  fChoices = new QButtonGroup(fPage);
  fChoices->setExclusive(true);
  for (QRadioButton* button : {frbUnassigned, frbDedicated, fServedFrom[0], fServedFrom[1], fServedFrom[2], frbCustom})
    if (button) {
      button->setProperty("tag", i);
      fChoices->addButton(button);
    }

  fteCustom = new QLineEdit(fPage);
  fteCustom->setObjectName(QStringLiteral("cxTextEdit%1").arg(10 * i + 1));
  fteCustom->setProperty("tag", i);
  fteCustom->setGeometry(392, 146 + 36 * links, 121, fteCustom->sizeHint().height());
  fteCustom->setAlignment(Qt::AlignCenter);
  fteCustom->setText(xIsland.CustomServicedFrom());

  // The upper limit is at least 1, as an island whose zip codes are not yet filled in would
  // otherwise give a range of 1 to 0. UpdateIslands later sets the limit to the island's maximum
  // FTEs.
  fseDedicated = NewSpinBox(fPage, 1, std::max(1, xIsland.Zipcodes().Count()));
  fseDedicated->setObjectName(QStringLiteral("cxSpinEdit%1").arg(10 * i + 1));
  fseDedicated->setProperty("tag", i);
  fseDedicated->setSuffix(QStringLiteral(" FTEs"));
  fseDedicated->setGeometry(392, 110, 105, fseDedicated->sizeHint().height());
  // Rounded to a whole number but never below one representative: 0.3 rounds to 0 and shows 1,
  // while 2.7 shows 3.
  fseDedicated->setValue(std::max(1, int(std::nearbyint(xIsland.calculatedFTEs()))));

  switch (xIsland.Status()) {
  case isIgnored:
    frbUnassigned->setChecked(true);
    break;
  case isDedicated:
    frbDedicated->setChecked(true);
    break;
  case isRemote: {
    // A remote island is matched to a link by its serving zip code; when none fits, the custom
    // choice stands for it. The test for a null serving zip code keeps a link without a zip code
    // from matching an island that has none either.
    bool found = false;
    for (int k = 0; k < links && !found; ++k)
      if (xIsland.ServicedFrom() && xIsland.Link()[std::size_t(k)]->Zipcode() == xIsland.ServicedFrom()) {
        fServedFrom[k]->setChecked(true);
        found = true;
      }
    if (!found)
      frbCustom->setChecked(true);
    break;
  }
  }
  fteCustom->setVisible(frbCustom->isChecked());
  fseDedicated->setVisible(frbDedicated->isChecked());
}

// Gives null for an index out of range as well as for a slot without a link, so callers can run
// over all kLinkButtons slots and test the result.
QRadioButton* TIslandPage::GetServedFrom(int index) const
{
  return index >= 0 && index < kLinkButtons ? fServedFrom[index] : nullptr;
}

void TIslandPage::SetQuestion(const QString& markup)
{
  fQuestion = markup;
  fflTitle->setText(FormattedLabelText(markup));
}

QRadioButton* TIslandPage::CheckedChoice() const
{
  for (QRadioButton* button : {frbUnassigned, frbDedicated, fServedFrom[0], fServedFrom[1], fServedFrom[2], frbCustom})
    if (button && button->isChecked())
      return button;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The wizard

TOptimizerForm::TOptimizerForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Optimizer"));
  setFixedSize(645, 428);
  // The wizard's Finish button serves as the Stop button of the run: fCanFinish enables it while
  // the optimizer is running and no stop has been requested.
  SetFinishCaption(QStringLiteral("&Stop"));
  BuildPages();
  // Each of these four conditions is combined with what the wizard would allow by itself, so they
  // can withhold a button but not force one on. Once fRunStarted is set, Back and Next stay off,
  // since the run works on the settings those pages edit.
  fCanBack = [this](bool byDefault) { return byDefault && !fRunStarted; };
  fCanNext = [this](bool byDefault) { return byDefault && !fRunStarted && NextAllowed(); };
  fCanFinish = [this](bool byDefault) { return byDefault && Running() && !fStopRequested; };
  fCanCancel = [this](bool byDefault) { return byDefault && !fCancelRequested; };
  fOnPageChanging = [this](int from, int to) { return PageChanging(from, to); };
  fOnPageEntered = [this](int index) { PageChanged(index); };
  fOnButtonClick = [this](TWizardButton button) { return ButtonClick(button); };
  fOnCloseQuery = [this] { return CloseQuery(); };
}

// The criteria are saved in every case but one: a settings file the program
// could not read is left as it is when the window closes with nothing run or
// changed (a save keeps it beside the new one). A failure is shown, never
// thrown.
TOptimizerForm::~TOptimizerForm()
{
  // The run was given the criteria and the scope this window holds, so its controller goes before
  // them.
  fOptimizer.reset();
  // Override cursors form a stack, and every one set must be restored once. The flag tells whether
  // the one from StartOptimization is still in place when the window goes away.
  if (fWaitCursor)
    QGuiApplication::restoreOverrideCursor();
  // Without criteria, as when Setup was never called or the load threw, there is nothing to save.
  // The text compared with was taken at the end of Setup, so corrections made by Setup itself do
  // not count as changes.
  if (fOptCriteria && (fRunStarted || !IsDamagedFile(TOptCriteria::FileName()) ||
                       fOptCriteria->JsonText() != fShownCriteria)) {
    // An exception leaving a destructor would end the program, so both handlers are needed: one
    // for errors that carry a text and one for everything else.
    try {
      fOptCriteria->Save();
    } catch (const std::exception& e) {
      Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
    } catch (...) {
      Prompts().Message(TPromptKind::pkError, windowTitle(), QStringLiteral("The optimizer settings were not saved"));
    }
  }
}

// Builds the fixed pages once, in wizard order: scope, territory count, criteria, depth and
// progress. Island pages are inserted behind the criteria page later, when Setup knows the
// islands. The signals are connected here, before any criteria or scope exist, which is why the
// handlers first test for null.
void TOptimizerForm::BuildPages()
{
  fwpScope = AddPage(QStringLiteral("Scope"), QStringLiteral("Define the scope of the optimization"));
  fwpScope->setObjectName(QStringLiteral("wpScope"));
  {
    auto* layout = new QVBoxLayout(fwpScope);
    ftvScope = new TScopeTree(fwpScope);
    ftvScope->setObjectName(QStringLiteral("tvScope"));
    layout->addWidget(ftvScope, 1);
    auto* buttons = new QHBoxLayout;
    fbtnSelectAll = new QPushButton(QStringLiteral("Select All"), fwpScope);
    fbtnSelectNone = new QPushButton(QStringLiteral("Select None"), fwpScope);
    fbtnExpand = new QPushButton(QStringLiteral("Expand"), fwpScope);
    fbtnCollapse = new QPushButton(QStringLiteral("Collapse"), fwpScope);
    for (QPushButton* b : {fbtnSelectAll, fbtnSelectNone, fbtnExpand, fbtnCollapse}) {
      // Push buttons in a dialog are auto-default, so without this the Enter key could press one
      // of these instead of the wizard's own button.
      b->setAutoDefault(false);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    fcbxAddUnassigned = new QCheckBox(fwpScope);
    fcbxAddUnassigned->setObjectName(QStringLiteral("cbxAddUnassigned"));
    buttons->addWidget(fcbxAddUnassigned);
    layout->addLayout(buttons);
    // Next on this page depends on the checked territories, so each change in the tree has the
    // buttons evaluated again.
    ftvScope->fOnChecksChanged = [this] { DoButtons(); };
    connect(fbtnSelectAll, &QPushButton::clicked, this, [this] { ftvScope->SelectAll(true); });
    connect(fbtnSelectNone, &QPushButton::clicked, this, [this] { ftvScope->SelectAll(false); });
    connect(fbtnExpand, &QPushButton::clicked, ftvScope, &QTreeWidget::expandAll);
    connect(fbtnCollapse, &QPushButton::clicked, ftvScope, &QTreeWidget::collapseAll);
  }

  fwpTerritoryCount = AddPage(QString(), QString());
  fwpTerritoryCount->setObjectName(QStringLiteral("wpTerritoryCount"));
  {
    auto* layout = new QGridLayout(fwpTerritoryCount);
    fseTerritoryCount = NewSpinBox(fwpTerritoryCount, 2, 2000);
    fseTerritoryCount->setObjectName(QStringLiteral("seTerritoryCount"));
    fseTerritoryCount->setSuffix(QStringLiteral(" Territories"));
    fseTerritoryCount->setMinimumWidth(180);
    layout->addWidget(fseTerritoryCount, 0, 0, Qt::AlignCenter);
    connect(fseTerritoryCount, &QSpinBox::valueChanged, this, [this](int value) { ApplyCount(value); });
  }

  fwpCriteria = AddPage(QStringLiteral("Optimization Criteria"), QString());
  fwpCriteria->setObjectName(QStringLiteral("wpCriteria"));
  {
    auto* layout = new QGridLayout(fwpCriteria);
    layout->setColumnStretch(2, 1);
    fcbBalancingFactor = new QComboBox(fwpCriteria);
    fcbBalancingFactor->setObjectName(QStringLiteral("cbBalancingFactor"));
    fseTolerance = NewSpinBox(fwpCriteria, 2, 90);
    fseTolerance->setObjectName(QStringLiteral("seTolerance"));
    fseTolerance->setPrefix(QStringLiteral("± "));
    fseTolerance->setSuffix(QStringLiteral("%"));
    flbAffinity = new QLabel(QStringLiteral("Affinity:"), fwpCriteria);
    fcbAffinity = new QComboBox(fwpCriteria);
    fcbAffinity->setObjectName(QStringLiteral("cbAffinity"));
    fcbxNaturalBoundaries = new QCheckBox(QStringLiteral("Natural Boundaries"), fwpCriteria);
    fcbxNaturalBoundaries->setObjectName(QStringLiteral("cbxNaturalBoundaries"));
    flbThreshold = new QLabel(QStringLiteral("Touch Align Threshold:"), fwpCriteria);
    flbThreshold->setObjectName(QStringLiteral("lbThreshold"));
    fseThreshold = NewSpinBox(fwpCriteria, 0, 2000);
    fseThreshold->setObjectName(QStringLiteral("seThreshold"));
    int row = 0;
    layout->addWidget(new QLabel(QStringLiteral("Balancing Factor:"), fwpCriteria), row, 0);
    layout->addWidget(fcbBalancingFactor, row++, 1);
    layout->addWidget(new QLabel(QStringLiteral("Tolerance:"), fwpCriteria), row, 0);
    layout->addWidget(fseTolerance, row++, 1);
    layout->addWidget(flbAffinity, row, 0);
    layout->addWidget(fcbAffinity, row++, 1);
    layout->addWidget(fcbxNaturalBoundaries, row++, 1);
    layout->addWidget(flbThreshold, row, 0);
    layout->addWidget(fseThreshold, row++, 1);
    layout->setRowStretch(row, 1);
    connect(fcbBalancingFactor, &QComboBox::currentIndexChanged, this,
            [this](int index) { ApplyBalancingFactor(index); });
    connect(fseTolerance, &QSpinBox::valueChanged, this, [this](int value) { ApplyTolerance(value); });
    // The list index is cast to the enum, so the items Setup adds must stay in the order of
    // TLocationAffinity. An emptied list has index -1, which must not reach the cast.
    connect(fcbAffinity, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (fOptCriteria && index >= 0)
        fOptCriteria->SetLocationAffinity(TLocationAffinity(index));
    });
    connect(fcbxNaturalBoundaries, &QCheckBox::toggled, this, [this](bool checked) { ApplyNaturalBoundaries(checked); });
    connect(fseThreshold, &QSpinBox::valueChanged, this, [this](int value) {
      if (fOptCriteria)
        fOptCriteria->SetNaturalBoundariesThreshold(value);
    });
  }

  fwpDepthOfAnalysis = AddPage(QStringLiteral("Depth of Optimization "), QStringLiteral("Set the level of optimization"));
  fwpDepthOfAnalysis->setObjectName(QStringLiteral("wpDepthOfAnalysis"));
  {
    auto* layout = new QGridLayout(fwpDepthOfAnalysis);
    fcbDepthOfOptimization = new QComboBox(fwpDepthOfAnalysis);
    fcbDepthOfOptimization->setObjectName(QStringLiteral("cbDepthOfOptimization"));
    // The order must match TDepthOfOptimization, because the index is cast to it both here and in
    // Setup. Setup also takes the number of items as the limit for a valid saved depth.
    fcbDepthOfOptimization->addItems({QStringLiteral("Simple Balance"), QStringLiteral("Simple Shape & Balance"),
                                      QStringLiteral("Enhanced Shape & Balance"), QStringLiteral("Overnight")});
    layout->addWidget(fcbDepthOfOptimization, 0, 0, Qt::AlignCenter);
    connect(fcbDepthOfOptimization, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (fOptCriteria && index >= 0)
        fOptCriteria->SetDepthOfOptimization(TDepthOfOptimization(index));
    });
  }

  fwpOptimizationProgress =
      AddPage(QStringLiteral("Optimization In Progress"), QStringLiteral("Deep optimization in progress"));
  fwpOptimizationProgress->setObjectName(QStringLiteral("wpOptimizationProgress"));
  {
    auto* layout = new QGridLayout(fwpOptimizationProgress);
    fProgressBar = new QProgressBar(fwpOptimizationProgress);
    fProgressBar->setObjectName(QStringLiteral("AdvWiiProgressBar"));
    // An empty range turns the bar into a moving busy indicator, as this window receives no
    // percentage from the run.
    fProgressBar->setRange(0, 0);
    fProgressBar->setTextVisible(false);
    fProgressBar->setMinimumWidth(300);
    layout->addWidget(fProgressBar, 0, 0, Qt::AlignCenter);
  }
  // Marks the fixed pages as belonging to no island; island pages, inserted later, carry their
  // island's index instead.
  for (int i = 0; i < PageCount(); ++i)
    Page(i)->setProperty("tag", -1);
}

// An exception from Setup, such as the one for a missing scope, leaves before the window is shown.
// The arguments are kept as pointers, so they must live as long as the window uses them.
void TOptimizerForm::Execute(TCommandCenter& aCommandCenter, TProject& aProject, TOptimizationMode aMode,
                             TOptScope* aScope)
{
  Setup(aCommandCenter, aProject, aMode, aScope);
  exec();
}

// Prepares the window for one run. Each control is filled with its signals blocked, and where the
// stored value has to follow, the Apply method or setter is called once by hand; otherwise
// half-filled controls would write into the criteria. The criteria, scope and islands are set
// first because those methods read them.
void TOptimizerForm::Setup(TCommandCenter& aCommandCenter, TProject& aProject, TOptimizationMode aMode,
                           TOptScope* aScope)
{
  fOptimizationMode = aMode;
  fCommandCenter = &aCommandCenter;
  fProject = &aProject;
  fAlignment = &aProject.Alignment();
  // A damaged settings file is reported and its defaults taken.
  auto criteria = std::make_unique<TOptCriteria>();
  // Loaded into a local object and handed over afterwards, so that a load that throws leaves the
  // member as it was.
  criteria->Load();
  fOptCriteria = std::move(criteria);

  const bool ownScope = aMode == TOptimizationMode::omCleanSheet || aMode == TOptimizationMode::omExistingTerritories;
  // Two modes work on the whole alignment and build a scope of their own; a clean sheet lists
  // every zip code but no territories. The other modes borrow the caller's scope and write to it,
  // at least its territory count, so it must outlive the run.
  if (ownScope) {
    fOwnedScope = std::make_unique<TOptScope>();
    fOptScope = fOwnedScope.get();
    for (const auto& zip : fAlignment->Zipcode().ZipcodeList())
      fOptScope->Zipcodes().push_back(zip.get());
    if (aMode == TOptimizationMode::omExistingTerritories)
      for (TTerritory* territory : fAlignment->Territory().List())
        fOptScope->Territories().push_back(territory);
  } else {
    if (!aScope)
      throw std::invalid_argument("The optimizer needs the scope of the run");
    fOptScope = aScope;
    if (aMode == TOptimizationMode::omQueryOptimize)
      fOptCriteria->SetResetOverrides(true);
  }

  fIslands = &aProject.Islands();
  SetInfoCaption(QStringLiteral("Zentrell Optimizer v1.0"));
  // The pages must exist before ApplyBalancingFactor below, because it calls UpdateIslands, which
  // shows, hides and fills them.
  BuildIslandPages();

  // Territory count.
  int count = fOptScope->TerritoryCount();
  if (aMode == TOptimizationMode::omCleanSheet)
    count = 100;
  else if (aMode == TOptimizationMode::omExistingTerritories)
    count = fAlignment->Territory().Count();
  {
    // The count is read back from the spin box, so the scope gets the limited value: an alignment
    // with 1 territory gives 2, and one with 2500 gives 2000.
    const QSignalBlocker blocker(fseTerritoryCount);
    fseTerritoryCount->setRange(2, 2000);
    fseTerritoryCount->setValue(std::max(count, 2));
    fOptScope->SetTerritoryCount(fseTerritoryCount->value());
  }

  // Balancing factor: the numeric fields; the saved name, else the index's
  // target series.
  const TDataDefinition& definition = fAlignment->DataDefinition();
  const int numeric = definition.NumericCount();
  int selected = -1;
  {
    const QSignalBlocker blocker(fcbBalancingFactor);
    fcbBalancingFactor->clear();
    for (int i = 0; i < numeric; ++i) {
      fcbBalancingFactor->addItem(definition.GetData(i)->Name());
      // The first field whose name matches without regard to case wins. The name is compared and
      // not the saved index, since another alignment can hold its fields in another order.
      if (selected < 0 && definition.GetData(i)->Name().compare(fOptCriteria->DataName(), Qt::CaseInsensitive) == 0)
        selected = i;
    }
    // The series is limited to the fields there are; clamp needs a valid range, hence the test for
    // at least one field. With no numeric field the selection stays -1, which ApplyBalancingFactor
    // stores with an empty name.
    if (selected < 0 && numeric > 0)
      selected = std::clamp(fAlignment->AlignmentIndex().TargetSeries(), 0, numeric - 1);
    fcbBalancingFactor->setCurrentIndex(selected);
  }
  ApplyBalancingFactor(selected);

  // Tolerance.
  {
    const QSignalBlocker blocker(fseTolerance);
    // The tolerance is stored as a fraction and shown in percent. Rounding matters: 0.29 * 100
    // comes out slightly below 29 in floating point, and plain truncation would show 28.
    fseTolerance->setValue(int(std::nearbyint(fOptCriteria->UpperTolerance() * 100)));
  }
  // Writes the shown value back, so a saved tolerance outside 2 to 90 percent is brought into
  // range and the lower tolerance becomes the mirror of the upper one.
  ApplyTolerance(fseTolerance->value());

  // Affinity.
  {
    const QSignalBlocker blocker(fcbAffinity);
    const QString rep = OrDefault(fAlignment->Rep().RepsCalled(), "Rep");
    fcbAffinity->clear();
    fcbAffinity->addItems({QStringLiteral("Minimize Disruption"), rep + QStringLiteral(" Location"),
                           QStringLiteral("Minimize Disruption & ") + rep + QStringLiteral(" Location")});
    fcbAffinity->setCurrentIndex(int(fOptCriteria->LocationAffinity()));
  }
  const bool affinity = aMode != TOptimizationMode::omCleanSheet;
  fcbAffinity->setEnabled(affinity);
  flbAffinity->setEnabled(affinity);

  // Natural boundaries, offered when the geography has its conurbations file.
  const QFileInfo geography(fAlignment->Zipcode().FileName());
  // The conurbations file lies beside the geography file and shares its name up to the last dot,
  // so us.v2.dat would look for us.v2.conurbations. An alignment without a geography file name
  // offers no natural boundaries.
  const bool conurbations =
      !geography.filePath().isEmpty() &&
      QFileInfo::exists(geography.path() + QLatin1Char('/') + geography.completeBaseName() +
                        QStringLiteral(".conurbations"));
  {
    const QSignalBlocker blocker(fcbxNaturalBoundaries);
    fcbxNaturalBoundaries->setEnabled(conurbations);
    fcbxNaturalBoundaries->setChecked(conurbations && fOptCriteria->NaturalBoundaries());
  }
  {
    const QSignalBlocker blocker(fseThreshold);
    fseThreshold->setValue(fOptCriteria->NaturalBoundariesThreshold());
  }
  UpdateThresholdVisibility();

  const QString plural = TerritoryPlural();
  fwpTerritoryCount->SetTitle(plural + QStringLiteral(" to Create"));
  fwpTerritoryCount->SetDescription(QStringLiteral("How many ") + plural +
                                    QStringLiteral(" would you like the optimizer to create"));
  fwpCriteria->SetDescription(QStringLiteral("What are the factors that should be used to create the ") + plural);
  int depth = int(fOptCriteria->DepthOfOptimization());
  // A saved depth that matches no list entry falls back to a known one. As the signal is blocked,
  // the corrected value is stored by hand below.
  if (depth < 0 || depth >= fcbDepthOfOptimization->count())
    depth = int(dooExhancedShapeAndBalance);
  {
    const QSignalBlocker blocker(fcbDepthOfOptimization);
    fcbDepthOfOptimization->setCurrentIndex(depth);
  }
  fOptCriteria->SetDepthOfOptimization(TDepthOfOptimization(depth));

  fcbxAddUnassigned->setText(QStringLiteral("Include unassigned ") +
                             OrDefault(fAlignment->Zipcode().ShapeNamePlural(), "Zip Codes"));
  fcbxAddUnassigned->setVisible(aMode == TOptimizationMode::omExistingTerritories);

  // The scope page is shown in this one mode, where the user picks among existing territories. In
  // the other modes the scope is already settled and the wizard opens on the territory count.
  if (aMode == TOptimizationMode::omExistingTerritories) {
    SetPageVisible(fwpScope, true);
    SetCurrentPage(fwpScope);
    FillScopeTree();
  } else {
    SetPageVisible(fwpScope, false);
    SetCurrentPage(fwpTerritoryCount);
  }
  DoButtons();
  // Taken last, after all corrections above, so that the destructor compares with the settings as
  // they were first shown to the user.
  fShownCriteria = fOptCriteria->JsonText();
}

// Pages of an earlier Setup are removed first, so the window can be set up again. New ones go
// behind the criteria page in island order: with criteria at index 2, the first island gets 3 and
// the second 4, and the depth page moves back.
void TOptimizerForm::BuildIslandPages()
{
  for (const auto& page : fIslandPages)
    RemovePage(page->Page());
  fIslandPages.clear();
  if (!fIslands)
    return;
  for (const auto& island : *fIslands) {
    TWizardPage* page = InsertPage(IndexOf(fwpCriteria) + 1 + int(fIslandPages.size()), QStringLiteral("Islands"),
                                   QStringLiteral("How should we handle ") + island->Name());
    auto islandPage = std::make_unique<TIslandPage>(*island, *page);
    connect(islandPage->Choices(), &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { RadioButtonClick(static_cast<QRadioButton*>(button)); });
    // The filter lets eventFilter see double clicks on the choices.
    for (QAbstractButton* button : islandPage->Choices()->buttons())
      button->installEventFilter(this);
    QLineEdit* edit = islandPage->teCustom();
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { CustomTextEditValueChanged(edit); });
    QSpinBox* spin = islandPage->seDedicated();
    connect(spin, &QSpinBox::valueChanged, this, [this, spin] { CustomDedicatedValueChanged(spin); });
    fIslandPages.push_back(std::move(islandPage));
  }
}

QString TOptimizerForm::TerritoryPlural() const
{
  return fAlignment ? OrDefault(fAlignment->Territory().TerritoryNamePlural(), "Territories")
                    : QStringLiteral("Territories");
}

bool TOptimizerForm::Running() const { return fOptimizer && fOptimizer->Running(); }

// The focus call is queued so that it runs after the show event has been dealt with. It is looked
// up by name, so WMFocusTerritoryCount must stay invokable through the meta-object system and a
// rename has to change the string as well.
void TOptimizerForm::showEvent(QShowEvent* event)
{
  TWizardForm::showEvent(event);
  if (fOptimizationMode == TOptimizationMode::omCleanSheet)
    QMetaObject::invokeMethod(this, "WMFocusTerritoryCount", Qt::QueuedConnection);
}

// A double click on an island choice selects it and goes on. The first click has already made the
// choice, so the buttons are refreshed and Next is taken only if the page allows it. The event is
// swallowed either way.
bool TOptimizerForm::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonDblClick && IslandPageOf(watched)) {
    UpdateButtons();
    if (btnNext()->isEnabled())
      Next();
    return true;
  }
  return TWizardForm::eventFilter(watched, event);
}

void TOptimizerForm::WMFocusTerritoryCount()
{
  fseTerritoryCount->setFocus(Qt::OtherFocusReason);
  // With the whole number selected, typing replaces it at once.
  fseTerritoryCount->selectAll();
}

// ---------------------------------------------------------------------------
// Field handlers

void TOptimizerForm::ApplyCount(int value)
{
  if (!fOptScope)
    return;
  // Each island's share of representatives depends on the territory count, so the islands are
  // worked out again, which also puts their choices back to the defaults.
  fOptScope->SetTerritoryCount(value);
  UpdateIslands();
  DoButtons();
}

// Stores the field's index for this run and its name for the next, where Setup looks the field up
// by name. The islands are measured in this field and so must be recalculated.
void TOptimizerForm::ApplyBalancingFactor(int index)
{
  if (!fOptCriteria)
    return;
  fOptCriteria->SetDataIndex(index);
  fOptCriteria->SetDataName(index >= 0 ? fcbBalancingFactor->itemText(index) : QString());
  UpdateIslands();
  DoButtons();
}

// Percent becomes a symmetric pair of fractions: 15 gives an upper tolerance of 0.15 and a lower
// one of -0.15. UpdateIslands relies on the negative sign.
void TOptimizerForm::ApplyTolerance(int value)
{
  if (!fOptCriteria)
    return;
  fOptCriteria->SetUpperTolerance(value / 100.0);
  fOptCriteria->SetLowerTolerance(-fOptCriteria->UpperTolerance());
}

void TOptimizerForm::ApplyNaturalBoundaries(bool checked)
{
  if (!fOptCriteria)
    return;
  fOptCriteria->SetNaturalBoundaries(checked);
  UpdateThresholdVisibility();
}

void TOptimizerForm::UpdateThresholdVisibility()
{
  const bool visible =
      fcbxNaturalBoundaries->isChecked() && fOptimizationMode == TOptimizationMode::omTouchOptimize;
  flbThreshold->setVisible(visible);
  fseThreshold->setVisible(visible);
}

// ---------------------------------------------------------------------------
// Scope page

void TOptimizerForm::FillScopeTree()
{
  ftvScope->Fill(*fAlignment, fOptScope->Territories());
}

// Rebuilds the scope from the territories tagged 1, each with its zip codes. The lists are emptied
// first because the user can go back and leave the scope page again; entries left over would be
// doubled, and UpdateIslands throws when an island's zip code appears twice.
void TOptimizerForm::BuildScopeFromTree()
{
  fOptScope->Territories().clear();
  fOptScope->Zipcodes().clear();
  for (TTerritory* territory : fAlignment->Territory().List()) {
    if (territory->Tag() != 1)
      continue;
    fOptScope->Territories().push_back(territory);
    for (TZipcode* zip : territory->Zipcodes())
      fOptScope->Zipcodes().push_back(zip);
  }
  if (fcbxAddUnassigned->isChecked())
    for (const auto& zip : fAlignment->Zipcode().ZipcodeList())
      if (!zip->Territory())
        fOptScope->Zipcodes().push_back(zip.get());
  UpdateIslands();
  fOptScope->SetTerritoryCount(CheckedTerritoryCount(*fAlignment));
  {
    // The spin box limits the count, and ApplyCount writes the limited value back: one checked
    // territory becomes 2. With the signal blocked, ApplyCount runs exactly once, even if the
    // number did not change.
    const QSignalBlocker blocker(fseTerritoryCount);
    fseTerritoryCount->setValue(fOptScope->TerritoryCount());
  }
  ApplyCount(fseTerritoryCount->value());
}

// ---------------------------------------------------------------------------
// Islands

void TOptimizerForm::UpdateIslands()
{
  // Measures the scope anew and derives each island's share. The first pass adds up the values of
  // the zip codes, in total and per island; the second turns them into FTEs; the third brings the
  // island pages into line. Every island's status and choice return to the default, so earlier
  // answers on those pages are replaced.
  if (!fIslands || fIslands->Count() == 0 || !fOptScope || !fOptCriteria)
    return;
  for (const auto& island : *fIslands) {
    island->SetValue(0);
    island->Zipcodes().Clear();
  }
  const int numeric = fAlignment->DataDefinition().NumericCount();
  // The chosen field is limited to the existing ones; -1 means there is none, and every value then
  // counts as zero.
  const int d = numeric > 0 ? std::clamp(fOptCriteria->DataIndex(), 0, numeric - 1) : -1;
  double total = 0;
  for (TZipcode* zip : fOptScope->Zipcodes()) {
    // A zip code counts with its own figure plus that of its accounts, and it enters the total
    // even when it lies on no island.
    const double v = d >= 0 ? zip->GetNumbericData(d) + zip->GetAccountData(d) : 0;
    total += v;
    const int index = zip->IslandIndex();
    if (index < 0 || index >= fIslands->Count())
      continue;
    TIsland* island = (*fIslands)[index];
    island->SetValue(island->Value() + v);
    // The same zip code twice in the scope would count its value twice, so a failed add ends the
    // calculation with an exception.
    if (!island->Zipcodes().TryAdd(zip))
      throw std::invalid_argument("Duplicates not allowed");
  }
  const int count = fOptScope->TerritoryCount();
  for (const auto& island : *fIslands) {
    const int withValue = d >= 0 ? island->ZipsWithValue(d) : 0;
    // One FTE for every ten zip codes with a value, rounded, and at least one: 37 such zip codes
    // allow 4, and 4 of them round to 0 and allow 1.
    island->SetmaximumFTEs(std::max(1.0, std::nearbyint(withValue / 10.0)));
    island->SetStatus(isIgnored);
    if (std::fabs(total) <= kTiny) {
      island->SetcalculatedFTEs(0);
      island->SetmaximumFTEs(1);
    } else {
      // The island gets its proportional part of the territories. With 100 territories, an island
      // value of 30 and a total of 2000 the share is 1.5, unless the island's maximum is lower.
      island->SetcalculatedFTEs(std::min(count * island->Value() / total, island->maximumFTEs()));
    }
  }
  for (const auto& page : fIslandPages) {
    TIsland& island = page->Island();
    const double fte = island.calculatedFTEs();
    // An island without a share needs no answer: its page is hidden and it keeps the ignored
    // status set above.
    if (std::fabs(fte) <= kTiny) {
      SetPageVisible(page->Page(), false);
      continue;
    }
    SetPageVisible(page->Page(), true);
    page->SetQuestion(QStringLiteral("How should we handle [B][COLOR=#CC0000]") + island.Name() +
                      QStringLiteral("[/COLOR][/B] which has [B][COLOR=#CC0000]") +
                      NumberLocale().toString(fte, 'f', 2) + QStringLiteral(" FTEs[/COLOR][/B]?"));
    {
      // Blocked so that adjusting the range does not write FTEs into the island; RadioButtonClick
      // below stores the number if Dedicated is the choice.
      const QSignalBlocker blocker(page->seDedicated());
      page->seDedicated()->setRange(1, int(island.maximumFTEs()));
      page->seDedicated()->setValue(std::max(1, int(std::nearbyint(fte))));
    }
    // Large islands are served by their own representatives only.
    const bool onlyDedicated = fte >= 1 + fOptCriteria->LowerTolerance();
    // The lower tolerance is negative, so at 15 percent the limit is 0.85: from there on the
    // island can fill a territory within tolerance, and being served from elsewhere is ruled out.
    // Unassigned stays available.
    page->rbCustom()->setEnabled(!onlyDedicated);
    for (int k = 0; k < TIslandPage::kLinkButtons; ++k)
      if (QRadioButton* button = page->GetServedFrom(k))
        button->setEnabled(!onlyDedicated && island.Link()[std::size_t(k)]->Zipcode() != nullptr);
    // A share under 0.6 starts as Unassigned, and 0.6 or more as Dedicated. Checking the button
    // sends no click signal, so the handler is called directly to store the choice in the island.
    QRadioButton* choice = fte < 0.6 ? page->rbUnassigned() : page->rbDedicated();
    choice->setChecked(true);
    RadioButtonClick(choice);
  }
}

// Climbs from the control through its parents until it meets an island page, so the page itself
// and anything nested in it are found. Gives null for controls elsewhere in the window.
TIslandPage* TOptimizerForm::IslandPageOf(const QObject* control) const
{
  for (const auto& page : fIslandPages)
    for (const QObject* o = control; o; o = o->parent())
      if (o == page->Page())
        return page.get();
  return nullptr;
}

// Writes the choice into the island and shows the one field that belongs to it. It runs on clicks
// and also from UpdateIslands and PageChanged, so it must give the same result when repeated. The
// FTE number is stored for Dedicated and left alone otherwise.
void TOptimizerForm::RadioButtonClick(QRadioButton* sender)
{
  TIslandPage* page = IslandPageOf(sender);
  if (!page)
    return;
  TIsland& island = page->Island();
  if (sender == page->rbUnassigned()) {
    island.SetStatus(isIgnored);
  } else if (sender == page->rbDedicated()) {
    island.SetStatus(isDedicated);
    island.SetFTEs(page->seDedicated()->value());
  } else if (sender == page->rbCustom()) {
    // Served from what the text field last stored, never from a link picked
    // in between.
    island.SetStatus(isRemote);
    island.SetServicedFrom(ServingZipcode(island.CustomServicedFrom().trimmed()));
  } else {
    for (int k = 0; k < TIslandPage::kLinkButtons; ++k)
      if (sender == page->GetServedFrom(k)) {
        island.SetStatus(isRemote);
        island.SetServicedFrom(island.Link()[std::size_t(k)]->Zipcode());
      }
  }
  page->seDedicated()->setVisible(sender == page->rbDedicated());
  page->teCustom()->setVisible(sender == page->rbCustom());
  DoButtons();
}

// A zip code can serve an island if it exists in the alignment, is not a point and lies on no
// island itself, which index -1 stands for. Anything else, including empty text, gives null.
TZipcode* TOptimizerForm::ServingZipcode(const QString& id) const
{
  if (!fAlignment || id.isEmpty())
    return nullptr;
  TZipcode* zip = fAlignment->Zipcode().Find(id, false);
  if (!zip || zip->IsPoint() || zip->IslandIndex() != -1)
    return nullptr;
  return zip;
}

// Text that names a usable zip code is stored in the island at once; any other text turns red and
// leaves the last good entry stored. The text is stored as typed, so readers of it trim before
// looking it up.
void TOptimizerForm::CustomTextEditValueChanged(QLineEdit* sender)
{
  TIslandPage* page = IslandPageOf(sender);
  if (!page)
    return;
  TZipcode* zip = ServingZipcode(sender->text().trimmed());
  QPalette palette = sender->palette();
  palette.setColor(QPalette::Text, zip ? QColor(Qt::black) : QColor(Qt::red));
  sender->setPalette(palette);
  if (zip) {
    page->Island().SetCustomServicedFrom(sender->text());
    page->Island().SetServicedFrom(zip);
  }
  DoButtons();
}

void TOptimizerForm::CustomDedicatedValueChanged(QSpinBox* sender)
{
  if (TIslandPage* page = IslandPageOf(sender))
    page->Island().SetFTEs(sender->value());
}

// Both the text on display and the code stored in the island are tested, as RadioButtonClick takes
// the serving zip code from the stored one. The other choices need no further input.
bool TOptimizerForm::IslandNextAllowed(const TIslandPage& page) const
{
  // The typed code must serve: a red text keeps Next disabled.
  if (page.rbCustom()->isChecked())
    return ServingZipcode(page.teCustom()->text().trimmed()) != nullptr &&
           ServingZipcode(page.Island().CustomServicedFrom().trimmed()) != nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Buttons and pages

bool TOptimizerForm::NextAllowed() const
{
  const TWizardPage* page = CurrentPage();
  if (!page || !fOptScope || !fOptCriteria)
    return true;
  // The same test makes DoButtons show a hint, so the user learns why Next is disabled on the
  // criteria page.
  if (page == fwpCriteria)
    return fOptScope->EnoughZipsWithData(fOptCriteria->DataIndex());
  if (page == fwpScope)
    return fAlignment && ScopeHasTerritories(*fAlignment);
  for (const auto& islandPage : fIslandPages)
    if (islandPage->Page() == page)
      return IslandNextAllowed(*islandPage);
  return true;
}

// Refreshes the buttons and, on the criteria page, explains a disabled Next when too few zip codes
// have data for the chosen field. The hint hangs below the field list and goes after three seconds
// or when the mouse leaves the list.
void TOptimizerForm::DoButtons()
{
  UpdateButtons();
  if (CurrentPage() != fwpCriteria || !fOptScope || !fOptCriteria ||
      fOptScope->EnoughZipsWithData(fOptCriteria->DataIndex()))
    return;
  fHintText = QStringLiteral("There are not enough ") +
              OrDefault(fAlignment->Zipcode().ShapeNamePlural(), "Zip Codes").toLower() +
              QStringLiteral(" with data to create this many ") + TerritoryPlural().toLower();
  const QRect area = fcbBalancingFactor->rect();
  QToolTip::showText(fcbBalancingFactor->mapToGlobal(area.bottomLeft()),
                     QStringLiteral("<b>Insufficient Data</b><br>") + fHintText.toHtmlEscaped(), fcbBalancingFactor,
                     area, 3000);
}

// Runs before the page changes. The scope is rebuilt on the step from the scope page to the
// territory count, so later pages see the checked territories. Heading for the progress page
// starts the run, and the flag prevents a second start.
bool TOptimizerForm::PageChanging(int from, int to)
{
  if (fOptimizationMode == TOptimizationMode::omExistingTerritories && Page(from) == fwpScope &&
      Page(to) == fwpTerritoryCount)
    BuildScopeFromTree();
  if (Page(to) == fwpOptimizationProgress && !fRunStarted)
    StartOptimization();
  return true;
}

void TOptimizerForm::PageChanged(int index)
{
  TWizardPage* page = Page(index);
  if (page == fwpTerritoryCount)
    QMetaObject::invokeMethod(this, "WMFocusTerritoryCount", Qt::QueuedConnection);
  // Applies the checked choice again on entering an island page, so that the island's data and the
  // visible field agree with the button even if nobody clicks.
  for (const auto& islandPage : fIslandPages)
    if (islandPage->Page() == page)
      if (QRadioButton* choice = islandPage->CheckedChoice())
        RadioButtonClick(choice);
  DoButtons();
}

// Returning true means the click has been dealt with here. During a run Cancel merely passes on
// the request, and the window stays open until WMOptimizerDone closes it; with no run going, the
// wizard handles Cancel itself.
bool TOptimizerForm::ButtonClick(TWizardButton button)
{
  switch (button) {
  case TWizardButton::wbCancel:
    if (!Running())
      return false;
    fCancelRequested = true;
    fOptimizer->SetCancel();
    UpdateButtons();
    return true;
  case TWizardButton::wbFinish:
    if (Running() && !fStopRequested) {
      fStopRequested = true;
      fOptimizer->SetStop();
      UpdateButtons();
    }
    return true;
  default:
    return false;
  }
}

// While the run reads the criteria, the scope and the islands the window
// holds, the window stays; a first close request cancels the run.
bool TOptimizerForm::CloseQuery()
{
  if (!Running())
    return true;
  if (!fCancelRequested) {
    fCancelRequested = true;
    fOptimizer->SetCancel();
    UpdateButtons();
  }
  return false;
}

void TOptimizerForm::StartOptimization()
{
  const QString plural = TerritoryPlural();
  // Dedicated islands use up territories from the requested count, and at least some part of it
  // must remain for the rest. Five dedicated FTEs with five territories are refused, before the
  // run is marked as started.
  if (fIslands && fIslands->DedicatedIslandFTEs() >= fOptScope->TerritoryCount()) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), QStringLiteral("Too many dedicated island ") + plural);
    done(QDialog::Rejected);
    return;
  }
  // Set before the optimizer is created, so that Back and Next are already locked when the run
  // begins to use the settings.
  fRunStarted = true;
  UpdateButtons();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  fWaitCursor = true;
  try {
    auto run = std::make_unique<TOptimizer>(*fCommandCenter, *fIslands, fProject ? fProject->Conurbations() : nullptr,
                                            *fOptCriteria, *fOptScope, plural);
    fOptimizer = std::make_unique<TOptimizerRunController>(std::move(run));
    // Connected before Start so that an early finish is not missed. The queued connection delivers
    // the signal through the event loop, which matters because WMOptimizerDone destroys the
    // controller, and that must not happen inside the controller's own signal.
    connect(fOptimizer.get(), &TOptimizerRunController::Finished, this,
            [this](const QString& error) { WMOptimizerDone(error); }, Qt::QueuedConnection);
    fStopWatch.start();
    fOptimizer->Start();
  } catch (const std::exception& e) {
    // A failed start is undone before the message appears, so that the prompt does not come up
    // under the wait cursor.
    fOptimizer.reset();
    QGuiApplication::restoreOverrideCursor();
    fWaitCursor = false;
    Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromUtf8(e.what()));
    done(QDialog::Rejected);
    return;
  }
  UpdateButtons();
}

void TOptimizerForm::WMOptimizerDone(const QString& error)
{
  // Without a controller there is no run left to report on.
  if (!fOptimizer)
    return;
  if (fWaitCursor) {
    QGuiApplication::restoreOverrideCursor();
    fWaitCursor = false;
  }
  // The outcome is copied out first, since resetting the controller below destroys it. After the
  // reset Running is false, so the window may close.
  const bool completed = !fOptimizer->Cancelled();
  const TOptimizerResult result = fOptimizer->Result();
  fCancelRequested = false;
  fOptimizer.reset();
  const QString plural = TerritoryPlural();
  // An error takes precedence, a completed run is announced, and a cancelled run without an error
  // closes without a message.
  if (!error.isEmpty()) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), error);
  } else if (completed) {
    // The stopwatch counts milliseconds: 12345 is reported as 12.3 seconds.
    const double seconds = double(fStopWatch.elapsed()) / 1000.0;
    Prompts().Notify(QStringLiteral("Optimizer"), fAlignment->Territory().TerritoryName() + QStringLiteral(" Optimizer"),
                     QString::number(fOptScope->TerritoryCount()) + QLatin1Char(' ') + plural +
                         QStringLiteral(" created in ") + NumberLocale().toString(seconds, 'f', 1) +
                         QStringLiteral(" seconds"));
    const QString zips = OrDefault(fAlignment->Zipcode().ShapeNamePlural(), "Zip Codes").toLower();
    // Remarks on the result are gathered and shown together, one per line, so the user gets at
    // most one further message.
    QStringList notes;
    if (result.NotFormed > 0)
      notes << QString::number(result.NotFormed) + QLatin1Char(' ') + plural +
                   QStringLiteral(" could not be formed: there were not enough ") + zips +
                   QStringLiteral(" left for them");
    if (result.NaturalBoundariesLeftOut)
      notes << NaturalBoundariesReport(result, zips);
    if (!notes.isEmpty())
      Prompts().Message(TPromptKind::pkInformation, windowTitle(), notes.join(QLatin1Char('\n')));
  }
  AfterOptimization();
}

void TOptimizerForm::AfterOptimization()
{
  fCancelRequested = false;
  UpdateButtons();
  // Ends the modal loop with Accepted after success, error and cancel alike, so the dialog code
  // does not tell them apart; Rejected is used where the run could not be started.
  done(QDialog::Accepted);
}
