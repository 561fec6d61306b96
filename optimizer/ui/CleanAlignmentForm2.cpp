/*
 * Wizard that gathers which clean-up tasks to run on an alignment, with their settings, and runs
 * them as one undoable action. Setup must come before the window is shown, because it supplies the
 * alignment that the pages are labelled and filled from. Ticking a task reveals the pages it
 * needs, and PageComplete decides whether the current page lets the user go on. Finishing turns
 * the controls into a mode set and lists of territories, zip codes and accounts for
 * TCleanAlignment; an error met there is kept and rethrown by Execute once the window has closed.
 */
#include "optimizer/ui/CleanAlignmentForm2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "views/ui/ScopeTree.h"
#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "optimizer/CleanAlignment.h"
#include "support/Prompts.h"

namespace {

const QString kTitle = QStringLiteral("Clean Up Alignment");
// Both defaults count in the unit the fields show, so 200 means miles or kilometres depending on
// the alignment.
constexpr int kDefaultDistance = 200;
constexpr double kDefaultArea = 5;

QSpinBox* WholeNumberField(QWidget* parent)
{
  auto* field = new QSpinBox(parent);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  // A QSpinBox stops at 99 unless told otherwise, which would cut the default distance of 200 down
  // to 99.
  field->setRange(0, 100000000);
  field->setGroupSeparatorShown(true);
  return field;
}

}  // namespace

TCleanAlignmentForm2::TCleanAlignmentForm2(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kTitle);
  setFixedSize(737, 495);

  fwpTasks = AddPage(kTitle, QStringLiteral("Select one or more of the clean-up tasks"));
  {
    auto* layout = new QVBoxLayout(fwpTasks);
    fcbxUnassignedZips = new QCheckBox(fwpTasks);
    fcbxUnassignedAccounts = new QCheckBox(fwpTasks);
    fcbxResetOverrride = new QCheckBox(QStringLiteral("Reset Account Overrides"), fwpTasks);
    fcbxIncontiguous = new QCheckBox(fwpTasks);
    for (QCheckBox* box : {fcbxUnassignedZips, fcbxUnassignedAccounts, fcbxResetOverrride, fcbxIncontiguous}) {
      layout->addWidget(box);
      connect(box, &QCheckBox::toggled, this, [this] {
        ShowPages();
        DoButtons();
      });
    }
    layout->addStretch(1);
  }

  fwpScope = AddPage(kTitle, QStringLiteral("Select the geography to include in the clean-up"));
  {
    auto* layout = new QVBoxLayout(fwpScope);
    ftvScope = new TScopeTree(fwpScope);
    ftvScope->fOnChecksChanged = [this] { DoButtons(); };
    layout->addWidget(ftvScope, 1);
    auto* buttons = new QHBoxLayout;
    fbtnSelectAll = new QPushButton(QStringLiteral("Select All"), fwpScope);
    fbtnSelectNone = new QPushButton(QStringLiteral("Select None"), fwpScope);
    fbtnExpand = new QPushButton(QStringLiteral("Expand"), fwpScope);
    fbtnCollapse = new QPushButton(QStringLiteral("Collapse"), fwpScope);
    for (QPushButton* b : {fbtnSelectAll, fbtnSelectNone, fbtnExpand, fbtnCollapse}) {
      // Push buttons in a dialog are auto-default, so without this the Enter key could press one
      // of these instead of moving the wizard on.
      b->setAutoDefault(false);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(fbtnSelectAll, &QPushButton::clicked, this, [this] {
      ftvScope->SelectAll(true);
      DoButtons();
    });
    connect(fbtnSelectNone, &QPushButton::clicked, this, [this] {
      ftvScope->SelectAll(false);
      DoButtons();
    });
    connect(fbtnExpand, &QPushButton::clicked, ftvScope, &QTreeWidget::expandAll);
    connect(fbtnCollapse, &QPushButton::clicked, ftvScope, &QTreeWidget::collapseAll);
  }

  // The description stays empty until SetupControls knows what the alignment calls its zip codes.
  fwpUnassignedZipcodes = AddPage(kTitle, QString());
  {
    auto* layout = new QGridLayout(fwpUnassignedZipcodes);
    frbZipcodeAutomatic = new QRadioButton(QStringLiteral("Automatic (Two Pass)"), fwpUnassignedZipcodes);
    frbAccountCount = new QRadioButton(fwpUnassignedZipcodes);
    frbClosestTerritory = new QRadioButton(fwpUnassignedZipcodes);
    frbPointZips = new QRadioButton(fwpUnassignedZipcodes);
    fseDistance1 = WholeNumberField(fwpUnassignedZipcodes);
    fseDistance2 = WholeNumberField(fwpUnassignedZipcodes);
    fcbSegment = new QComboBox(fwpUnassignedZipcodes);
    auto* rules = new QButtonGroup(fwpUnassignedZipcodes);
    int row = 0;
    for (QRadioButton* rb : {frbZipcodeAutomatic, frbAccountCount, frbClosestTerritory, frbPointZips}) {
      rules->addButton(rb);
      layout->addWidget(rb, row++, 0);
      rb->installEventFilter(this);
      // Changing the rule toggles two buttons, the old one off and the new one on, so RuleClicked
      // runs twice; it only derives state from the buttons, so the repeat does no harm.
      connect(rb, &QRadioButton::toggled, this, [this] { RuleClicked(); });
    }
    // Each field sits in the row of the rule that reads it: automatic in row 0, account count in
    // row 1, closest territory in row 2. The point rule in row 3 takes no setting.
    layout->addWidget(fseDistance1, 0, 1);
    layout->addWidget(fcbSegment, 1, 1);
    layout->addWidget(fseDistance2, 2, 1);
    layout->setColumnStretch(2, 1);
    // After the loop row is 4, one past the last button, so the spare height gathers below the
    // rules.
    layout->setRowStretch(row, 1);
  }

  fwpOverrides = AddPage(
      kTitle, QStringLiteral("For the selected geography, select what type of overrides you would like to reset"));
  {
    auto* layout = new QVBoxLayout(fwpOverrides);
    fcbxGains = new QCheckBox(QStringLiteral("Reset Gains"), fwpOverrides);
    fcbxResetLoses = new QCheckBox(QStringLiteral("Reset Loses"), fwpOverrides);
    for (QCheckBox* box : {fcbxGains, fcbxResetLoses}) {
      layout->addWidget(box);
      connect(box, &QCheckBox::toggled, this, [this] { DoButtons(); });
    }
    layout->addStretch(1);
  }

  fwpIncontiguous = AddPage(kTitle, QStringLiteral("What is the minimum area for an incontiguous part?"));
  {
    auto* layout = new QHBoxLayout(fwpIncontiguous);
    layout->addWidget(new QLabel(QStringLiteral("Threshold:"), fwpIncontiguous), 0, Qt::AlignTop);
    fseArea = new QDoubleSpinBox(fwpIncontiguous);
    fseArea->setButtonSymbols(QAbstractSpinBox::NoButtons);
    fseArea->setRange(0, 100000000);
    fseArea->setDecimals(2);
    fseArea->setGroupSeparatorShown(true);
    layout->addWidget(fseArea, 0, Qt::AlignTop);
    layout->addStretch(1);
  }

  // Next needs the flag passed in as well as a complete page, while Finish ignores its flag and
  // asks only about the current page.
  fCanNext = [this](bool byDefault) { return byDefault && PageComplete(); };
  fCanFinish = [this](bool) { return PageComplete(); };
  fOnPageEntered = [this](int) { DoButtons(); };
  // RunCleanUp keeps a clean-up error in fRunError instead of letting it pass through Qt's event
  // loop, so accept() is reached after a failed run too.
  fOnFinish = [this] {
    hide();
    RunCleanUp();
    accept();
  };
}

TCleanAlignmentForm2::~TCleanAlignmentForm2() = default;

void TCleanAlignmentForm2::Setup(TCommandCenter& commandCenter)
{
  fCommandCenter = &commandCenter;
  fAlignment = commandCenter.Alignment();
  FillScopeTree();
  SetupControls();
  // A new window has no task ticked, so the pages that depend on one start hidden; ShowPages
  // reveals them as boxes are ticked.
  for (TWizardPage* page : {fwpScope, fwpUnassignedZipcodes, fwpOverrides, fwpIncontiguous})
    SetPageVisible(page, false);
  SetCurrentPage(fwpTasks);
  DoButtons();
}

void TCleanAlignmentForm2::Execute(TCommandCenter& commandCenter)
{
  Setup(commandCenter);
  exec();
  // Raised only here, after the dialog's event loop has returned, so the caller can catch it like
  // any other exception.
  if (fRunError)
    std::rethrow_exception(fRunError);
}

void TCleanAlignmentForm2::FillScopeTree()
{
  // Every visible, unlocked territory is in scope to begin with.
  TSimpleTerritoryList all;
  const TTerritoryList& list = fAlignment->Territory();
  for (std::int32_t i = 0; i < list.Count(); ++i)
    all.push_back(list.Territory(i));
  ftvScope->Fill(*fAlignment, all);
}

void TCleanAlignmentForm2::SetupControls()
{
  const QString zipPlural = fAlignment->Zipcode().ShapeNamePlural();
  const QString accountPlural = fAlignment->Account().AccountPlural();
  fcbxUnassignedZips->setText(QStringLiteral("Unassigned ") + zipPlural);
  fcbxUnassignedAccounts->setText(QStringLiteral("Unassigned ") + accountPlural);
  fcbxIncontiguous->setText(QStringLiteral("Fix Incontiguous ") + fAlignment->Territory().TerritoryNamePlural());
  fwpUnassignedZipcodes->SetDescription(QStringLiteral("Unassigned ") + zipPlural +
                                        QStringLiteral(": Select the assignment criteria"));
  frbAccountCount->setText(fAlignment->Account().AccountName() + QStringLiteral(" Count"));
  frbClosestTerritory->setText(QStringLiteral("Closest ") + fAlignment->Territory().TerritoryName());
  frbPointZips->setText(QStringLiteral("Only Point ") + zipPlural);
  // One point zip code is enough to offer the rule, so the scan ends at the first.
  bool points = false;
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  for (std::int32_t i = 0; i < zips.Count() && !points; ++i)
    points = zips.Zipcode(i)->IsPoint();
  frbPointZips->setEnabled(points);

  const bool miles = zips.Miles();
  // Only the suffix follows the unit; the number is not converted here but when the clean-up reads
  // the field.
  for (QSpinBox* field : {fseDistance1, fseDistance2}) {
    field->setSuffix(miles ? QStringLiteral(" miles") : QStringLiteral(" km"));
    field->setValue(kDefaultDistance);
  }
  fseArea->setSuffix(miles ? QStringLiteral(" miles²") : QStringLiteral(" km²"));
  fseArea->setValue(kDefaultArea);
  fcbxGains->setChecked(true);
  fcbxResetLoses->setChecked(true);

  // Entry 0 is the total over all accounts, so segment i stands at entry i + 1. RunCleanUp
  // subtracts 1 again: entry 2 gives segment 1, and entry 0 gives -1 for the total.
  fcbSegment->clear();
  fcbSegment->addItem(QStringLiteral("Total ") + accountPlural);
  const TSegmentList& segments = fAlignment->Account().Segment();
  for (std::int32_t i = 0; i < segments.Count(); ++i) {
    const QString name = segments.GetSegment(i)->Name();
    fcbSegment->addItem(name.isEmpty() ? QStringLiteral("No Segment") : name);
  }
  fcbSegment->setCurrentIndex(0);
  // Brings the setting fields in line with the rules; with no rule chosen yet, all three are
  // hidden.
  RuleClicked();
}

// The scope page belongs to overrides and incontiguous parts alone, as unassigned zip codes and
// accounts lie in no territory that could be picked there. Unassigned accounts need no settings,
// so ticking just that box adds no page.
void TCleanAlignmentForm2::ShowPages()
{
  const bool overrides = fcbxResetOverrride->isChecked();
  const bool incontiguous = fcbxIncontiguous->isChecked();
  SetPageVisible(fwpUnassignedZipcodes, fcbxUnassignedZips->isChecked());
  SetPageVisible(fwpOverrides, overrides);
  SetPageVisible(fwpIncontiguous, incontiguous);
  SetPageVisible(fwpScope, overrides || incontiguous);
}

void TCleanAlignmentForm2::RuleClicked()
{
  fseDistance1->setVisible(frbZipcodeAutomatic->isChecked());
  fseDistance2->setVisible(frbClosestTerritory->isChecked());
  fcbSegment->setVisible(frbAccountCount->isChecked());
  DoButtons();
}

// Choice pages need at least one choice, and the scope page needs a territory in scope. The area
// page falls through to true, because its spin box holds a number within range at any time.
bool TCleanAlignmentForm2::PageComplete() const
{
  const TWizardPage* page = CurrentPage();
  if (page == fwpTasks)
    return fcbxUnassignedZips->isChecked() || fcbxUnassignedAccounts->isChecked() ||
           fcbxResetOverrride->isChecked() || fcbxIncontiguous->isChecked();
  if (page == fwpScope)
    return fAlignment && ScopeHasTerritories(*fAlignment);
  if (page == fwpUnassignedZipcodes)
    return frbZipcodeAutomatic->isChecked() || frbAccountCount->isChecked() || frbClosestTerritory->isChecked() ||
           frbPointZips->isChecked();
  if (page == fwpOverrides)
    return fcbxGains->isChecked() || fcbxResetLoses->isChecked();
  return true;
}

void TCleanAlignmentForm2::DoButtons() { UpdateButtons(); }

bool TCleanAlignmentForm2::eventFilter(QObject* watched, QEvent* event)
{
  // The first click of the pair has already checked the button, so Next is judged with that rule
  // chosen. The event is swallowed even when Next is disabled.
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(watched)) {
    if (btnNext()->isEnabled())
      Next();
    return true;
  }
  return TWizardForm::eventFilter(watched, event);
}

void TCleanAlignmentForm2::BuildLists()
{
  fTerritoryList.clear();
  fZipcodeList.clear();
  fAccountList.clear();
  const TTerritoryList& territories = fAlignment->Territory();
  for (std::int32_t i = 0; i < territories.Count(); ++i) {
    TTerritory* t = territories.Territory(i);
    // The scope is read from the territories' tags: 1 means included, and any other value leaves
    // out the territory together with its zip codes.
    if (t->Tag() != 1)
      continue;
    fTerritoryList.push_back(t);
    for (TZipcode* z : t->Zipcodes())
      fZipcodeList.push_back(z);
  }
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  // Unassigned zip codes cannot be reached through a territory, so they take a pass of their own
  // over the whole alignment.
  if (fcbxUnassignedZips->isChecked())
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      if (!zips.Zipcode(i)->Territory())
        fZipcodeList.push_back(zips.Zipcode(i));
  // Gathered whether or not the accounts task is ticked; the mode set tells the clean-up if that
  // task was asked for.
  for (const auto& a : fAlignment->Account().AccountList())
    if (!a->Territory())
      fAccountList.push_back(a.get());
}

void TCleanAlignmentForm2::RunCleanUp()
{
  // At most one run per window.
  if (fCleanUp || !fCommandCenter)
    return;
  try {
    BuildLists();
    // Kept after the run, both as the sign that this window has had its run and as the source of
    // the incontiguous result shown at the end.
    fCleanUp = std::make_unique<TCleanAlignment>(*fCommandCenter);
    TCleanAlignment& clean = *fCleanUp;
    const bool miles = fAlignment->Zipcode().Miles();
    // The clean-up is given miles whatever the fields show: 200 on a metric alignment becomes
    // about 124.3.
    const auto distance = [miles](const QSpinBox* field) {
      return miles ? double(field->value()) : KilometersToMiles(field->value());
    };
    TCleanModeSet mode;
    if (fcbxUnassignedZips->isChecked()) {
      // Automatic joins the two single rules: account count over the total (-1), and closest
      // territory within the first distance field. Chosen alone, each rule sets only its own
      // parameter.
      if (frbZipcodeAutomatic->isChecked()) {
        mode.Include(cmZipSegment);
        mode.Include(cmClosestTerritory);
        clean.SetSegment(-1);
        clean.SetRadius(distance(fseDistance1));
      } else if (frbAccountCount->isChecked()) {
        mode.Include(cmZipSegment);
        clean.SetSegment(fcbSegment->currentIndex() - 1);
      } else if (frbClosestTerritory->isChecked()) {
        mode.Include(cmClosestTerritory);
        clean.SetRadius(distance(fseDistance2));
      } else if (frbPointZips->isChecked()) {
        mode.Include(cmPointZips);
      }
    }
    if (fcbxUnassignedAccounts->isChecked())
      mode.Include(cmAccounts);
    // Gains and losses start ticked even if their page is never shown, so they count only under
    // the reset task's own box.
    if (fcbxResetOverrride->isChecked()) {
      if (fcbxGains->isChecked())
        mode.Include(cmOverrideGain);
      if (fcbxResetLoses->isChecked())
        mode.Include(cmOverrideLoss);
    }
    if (fcbxIncontiguous->isChecked()) {
      mode.Include(cmIncontiguous);
      // The threshold is converted like the distances, but as an area: 5 km² becomes about 1.93
      // square miles.
      clean.SetArea(miles ? fseArea->value() : SquareKilometersToSquareMiles(fseArea->value()));
    }
    clean.SetMode(mode);
    TWaitCursor wait;
    // An error ends the action keeping what was recorded: one undo reverts
    // the whole clean-up.
    TActionScope action(*fCommandCenter);
    clean.Execute(fTerritoryList, fZipcodeList, fAccountList);
    action.End(false);
  } catch (...) {
    // Returning here also skips the result message, which would otherwise report on a run that did
    // not finish.
    fRunError = std::current_exception();
    return;
  }
  // The incontiguous pass may rightly move nothing (islands, large parts):
  // say what it did.
  if (fcbxIncontiguous->isChecked()) {
    const TTerritoryList& territories = fAlignment->Territory();
    // text() includes the unit suffix, so the message quotes the threshold as the user entered it,
    // not the converted value.
    Prompts().Message(TPromptKind::pkInformation, kTitle,
                      IncontiguousResultText(fCleanUp->IncontiguousResult(), fseArea->text(),
                                             territories.TerritoryName(), territories.TerritoryNamePlural()));
  }
}
