/*
 * Runs a modal wizard that edits a working copy of the batch rename settings, shows sample IDs as
 * the user types, and applies the rename on Finish. Prepare builds the copy, LoadSettings puts it
 * into the widgets, and the change handlers write each edit back to the copy and refresh the
 * samples. The handlers do nothing while fAutoRename is null, which lets the pages be built and
 * captioned before there is a copy to edit. DoFinish renames, hands the copy to the command center
 * and only then updates the caller's settings, so cancelling leaves those as they were.
 */
#include "dialogs/AutoRenameForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "views/ui/ScopeTree.h"
#include "widgets/WaitCursor.h"
#include "commands/AutoRename.h"
#include "commands/CommandCenter.h"
#include "map/layers/TownLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {

// Upper limit of the digit boxes. Computed minimums are cut to it as well, so a box can't get a
// minimum above its maximum.
constexpr int kMaxDigits = 10;
// Indexed by the check boxes of the type page. The order must agree with the captions in
// SetCaptions and the page table in TypeChanged: box 2 is the district ID in all three.
constexpr TRenameScope kTypeScope[4] = {rsTerritoryID, rsTerritoryName, rsDistrictID, rsRegionID};

// The highlighted part of an example; the user's text is always escaped.
QString H(const QString& text)
{
  return QStringLiteral("<font color=\"red\"><b>") + text.toHtmlEscaped() + QStringLiteral("</b></font>");
}

// The part that isn't highlighted needs escaping too, since it goes into the same rich text label.
// A prefix such as "<b>" would otherwise act as markup.
QString E(const QString& text)
{
  return text.toHtmlEscaped();
}

// Takes digits first and value second, the reverse of FormatNumber. Both are plain integers, so
// swapped arguments would compile without complaint.
QString Z(std::int32_t digits, std::int32_t value)
{
  return TAutoRename::FormatNumber(value, digits);
}

QLabel* ExampleLabel(QWidget* parent)
{
  auto* label = new QLabel(parent);
  // Set outright so that Qt doesn't have to guess from the content whether the text is rich or
  // plain.
  label->setTextFormat(Qt::RichText);
  return label;
}

}  // namespace

TAutoRenameForm::TAutoRenameForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(QStringLiteral("Batch Rename"));
  SetFinishCaption(QStringLiteral("&Finished"));

  fwpScope = AddPage(QStringLiteral("Scope"), QStringLiteral("Define the scope of the renaming"));
  ftvScope = new TScopeTree(fwpScope);
  ftvScope->fOnChecksChanged = [this] { UpdateNextButton(); };
  fbtnSelectNone = new QPushButton(QStringLiteral("Select None"), fwpScope);
  fbtnSelectAll = new QPushButton(QStringLiteral("Select All"), fwpScope);
  fbtnExpand = new QPushButton(QStringLiteral("Expand"), fwpScope);
  fbtnCollapse = new QPushButton(QStringLiteral("Collapse"), fwpScope);
  // The button state is refreshed here directly, so it doesn't depend on SelectAll reporting
  // through fOnChecksChanged.
  connect(fbtnSelectNone, &QPushButton::clicked, this, [this] {
    ftvScope->SelectAll(false);
    UpdateNextButton();
  });
  connect(fbtnSelectAll, &QPushButton::clicked, this, [this] {
    ftvScope->SelectAll(true);
    UpdateNextButton();
  });
  connect(fbtnExpand, &QPushButton::clicked, ftvScope, &QTreeWidget::expandAll);
  connect(fbtnCollapse, &QPushButton::clicked, ftvScope, &QTreeWidget::collapseAll);
  auto* scope = new QVBoxLayout(fwpScope);
  scope->addWidget(ftvScope, 1);
  auto* scopeButtons = new QHBoxLayout;
  for (QPushButton* b : {fbtnSelectNone, fbtnSelectAll, fbtnExpand, fbtnCollapse})
    scopeButtons->addWidget(b);
  scopeButtons->addStretch();
  scope->addLayout(scopeButtons);

  fwpType = AddPage(QStringLiteral("Type of Renaming"), QStringLiteral("Will Terivane rename the ID and the Name?"));
  auto* type = new QVBoxLayout(fwpType);
  for (int box = 0; box < 4; ++box) {
    fcbxType[box] = new QCheckBox(fwpType);
    type->addWidget(fcbxType[box]);
    // The box number is captured by value because the loop variable is gone by the time the signal
    // arrives.
    connect(fcbxType[box], &QCheckBox::toggled, this, [this, box] { TypeChanged(box); });
  }
  type->addStretch();

  BuildLevelPage(kRegion);
  BuildLevelPage(kDistrict);
  BuildLevelPage(kTerritory);

  // Title and description stay empty until SetCaptions, since they use the level names of the
  // alignment. BuildLevelPage does the same for its pages.
  fwpTerritoryName = AddPage(QString(), QString());
  flbNamingConvension = new QLabel(QStringLiteral("Naming Convention:"), fwpTerritoryName);
  fcbNamingConvension = new QComboBox(fwpTerritoryName);
  // Index 0 means naZipCodeNames and any later index naBiggestCity, which must match the order of
  // the items added in LoadSettings. An empty combo box reports -1, and that must not be stored as
  // a choice.
  connect(fcbNamingConvension, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (fAutoRename && index >= 0)
      fAutoRename->SetNamingApproach(index == 0 ? naZipCodeNames : naBiggestCity);
  });
  auto* naming = new QHBoxLayout(fwpTerritoryName);
  naming->addWidget(flbNamingConvension);
  naming->addWidget(fcbNamingConvension, 1);
  naming->setAlignment(Qt::AlignTop);

  fwpDirection =
      AddPage(QStringLiteral("Direction of Numbering"), QStringLiteral("The direction in which the numbering increases"));
  auto* direction = new QVBoxLayout(fwpDirection);
  // The position in this table is cast to TRenameDirection, so the captions must keep the order of
  // the enum's values.
  const char* const directions[4] = {"East To West", "West to East", "North to South", "South to North"};
  for (int d = 0; d < 4; ++d) {
    frbDirection[d] = new QRadioButton(QString::fromLatin1(directions[d]), fwpDirection);
    direction->addWidget(frbDirection[d]);
    // The signal also comes from the button being switched off; only the one switched on may set
    // the direction.
    connect(frbDirection[d], &QRadioButton::toggled, this, [this, d](bool on) {
      if (on && fAutoRename)
        fAutoRename->SetDirection(TRenameDirection(d));
    });
  }
  direction->addStretch();

  // The page checks can only narrow the default answer, never widen it. The scope page needs a
  // checked node and the type page a checked box; if byDefault is false, the result is false
  // whatever is checked.
  fCanNext = [this](bool byDefault) {
    if (CurrentPage() == fwpScope)
      return byDefault && AnyNodeChecked();
    if (CurrentPage() == fwpType)
      return byDefault && std::any_of(std::begin(fcbxType), std::end(fcbxType),
                                      [](const QCheckBox* b) { return b->isChecked(); });
    return byDefault;
  };
  fOnPageEntered = [this](int) {
    DoExamples();
    UpdateNextButton();
  };
  fOnFinish = [this] { DoFinish(); };
}

TAutoRenameForm::~TAutoRenameForm() = default;

// Creates the controls of one level and connects them to handlers that get the level number. The
// region has no parent level, so its include and reset controls are never created and code using
// them must first exclude kRegion.
void TAutoRenameForm::BuildLevelPage(int level)
{
  TLevelPage& p = fLevel[level];
  p.fPage = AddPage(QString(), QString());
  auto* grid = new QGridLayout(p.fPage);
  int row = 0;
  // Label and example are references to pointers, so the call also fills the matching members of
  // the level page. Each call takes the next grid row, which makes the order of calls the order on
  // screen.
  const auto add = [&](QLabel*& label, QWidget* control, QLabel*& example) {
    label = new QLabel(p.fPage);
    example = ExampleLabel(p.fPage);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    grid->addWidget(example, row, 2);
    ++row;
  };
  p.fPrefix = new QLineEdit(p.fPage);
  add(p.fPrefixLabel, p.fPrefix, p.fPrefixExample);
  p.fDigits = new QSpinBox(p.fPage);
  add(p.fDigitsLabel, p.fDigits, p.fDigitsExample);
  if (level != kRegion) {
    p.fInclude = new QCheckBox(p.fPage);
    add(p.fIncludeLabel, p.fInclude, p.fIncludeExample);
    p.fReset = new QCheckBox(p.fPage);
    add(p.fResetLabel, p.fReset, p.fResetExample);
    connect(p.fInclude, &QCheckBox::toggled, this, [this, level] { IncludeChanged(level); });
    connect(p.fReset, &QCheckBox::toggled, this, [this, level] { ResetChanged(level); });
  }
  p.fStart = new QSpinBox(p.fPage);
  // Without a range the spin box would stop at 99. Nine digits still fit in a 32-bit integer,
  // whereas ten nines would not.
  p.fStart->setRange(0, 999999999);
  add(p.fStartLabel, p.fStart, p.fStartExample);
  // The empty row below the last control takes up the spare height and keeps the controls together
  // at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
  connect(p.fPrefix, &QLineEdit::textChanged, this, [this, level] { PrefixChanged(level); });
  connect(p.fDigits, &QSpinBox::valueChanged, this, [this, level] { DigitsChanged(level); });
  connect(p.fStart, &QSpinBox::valueChanged, this, [this, level] { StartChanged(level); });
}

// The order matters. InitializePages must enable or disable the type boxes before LoadSettings
// reads that state, and the copy must be installed before LoadSettings, which dereferences it. The
// alignment, settings and command center are kept as pointers and must outlive the wizard's run.
void TAutoRenameForm::Prepare(TSalesForceAlignment& alignment, TAutoRename& settings, const TCityList* cities,
                              TCommandCenter& commandCenter)
{
  fAlignment = &alignment;
  fCommandCenter = &commandCenter;
  fSettings = &settings;
  // Drops any copy left from an earlier run and silences the handlers until the new one is in
  // place.
  fAutoRename.reset();
  auto copy = std::make_unique<TAutoRename>(&alignment);
  copy->Copy(settings);
  copy->SetCities(cities);
  InitializePages();
  SetCaptions();
  fAutoRename = std::move(copy);
  LoadSettings();
  SetCurrentPage(fwpScope);
  UpdateNextButton();
}

void TAutoRenameForm::Execute(TProject& project, TCommandCenter& commandCenter)
{
  // A project may have no cities; the settings copy then gets a null list.
  const TCityList* cities = project.Cities() ? &project.Cities()->CityList() : nullptr;
  Prepare(project.Alignment(), project.AutoRename(), cities, commandCenter);
  exec();
}

// Hides the pages that depend on the type boxes, which TypeChanged shows again for each checked
// box. A box whose level has no objects is disabled, and LoadSettings then treats it as unchecked.
void TAutoRenameForm::InitializePages()
{
  for (TWizardPage* page : {wpRegions(), wpDistricts(), wpTerritory(), fwpTerritoryName})
    SetPageVisible(page, false);
  const bool territories = fAlignment->Territory().Count() > 0;
  fcbxType[0]->setEnabled(territories);
  fcbxType[1]->setEnabled(territories);
  fcbxType[2]->setEnabled(fAlignment->District().Count() > 0);
  fcbxType[3]->setEnabled(fAlignment->Region().Count() > 0);
}

void TAutoRenameForm::SetCaptions()
{
  const TSalesForceAlignment& a = *fAlignment;
  const QString territory = a.Territory().TerritoryName();
  const QString district = a.District().DistrictName();
  const QString region = a.Region().RegionName();
  // Ordered by level number, so the entry before a level is its parent. For the district,
  // names[level - 1] is the region name.
  const QString names[3] = {region, district, territory};
  const QString plurals[3] = {a.Region().RegionNamePlural(), a.District().DistrictNamePlural(),
                              a.Territory().TerritoryNamePlural()};
  fcbxType[0]->setText(territory + QStringLiteral(" IDs"));
  fcbxType[1]->setText(territory + QStringLiteral(" Names"));
  fcbxType[2]->setText(district + QStringLiteral(" IDs"));
  fcbxType[3]->setText(region + QStringLiteral(" IDs"));
  for (int level = 0; level < 3; ++level) {
    TLevelPage& p = fLevel[level];
    p.fPage->SetTitle(plurals[level]);
    p.fPage->SetDescription(QStringLiteral("Set the parameters to define the ") + names[level] + QStringLiteral(" ID"));
    p.fPrefixLabel->setText(names[level] + QStringLiteral(" ID Prefix:"));
    p.fDigitsLabel->setText(names[level] + QStringLiteral(" ID Digits:"));
    p.fStartLabel->setText(names[level] + QStringLiteral(" Starting Number:"));
    if (level != kRegion) {
      const QString& parent = names[level - 1];
      p.fIncludeLabel->setText(QStringLiteral("Include ") + parent + QStringLiteral(" Number in ") + names[level] +
                               QStringLiteral(" ID:"));
      p.fResetLabel->setText(QStringLiteral("Reset the Count for Each ") + parent + QStringLiteral(":"));
    }
  }
  fwpTerritoryName->SetTitle(plurals[kTerritory]);
  fwpTerritoryName->SetDescription(QStringLiteral("Define the convention for naming the ") + plurals[kTerritory]);
}

// Reads the working copy without a null check, so call it only once the copy is installed. The
// answer reflects the settings already stored there, which is why the handlers store a change
// before asking.
std::int32_t TAutoRenameForm::MinimumDigits(int level) const
{
  return level == kRegion     ? fAutoRename->MinimumRegionDigits()
         : level == kDistrict ? fAutoRename->MinimumDistrictDigits()
                              : fAutoRename->MinimumTerritoryDigits();
}

// Each widget is set with its signals blocked and its handler is then called by hand, or its value
// is written to the copy directly. Setting a widget to the value it already has sends no signal,
// so relying on signals would skip some updates. The copy ends up with what the widgets accepted,
// which can differ from the stored values.
void TAutoRenameForm::LoadSettings()
{
  TAutoRename& r = *fAutoRename;
  TSimpleTerritoryList all;
  for (std::int32_t i = 0; i < fAlignment->Territory().Count(); ++i)
    all.push_back(fAlignment->Territory().Territory(i));
  ftvScope->Fill(*fAlignment, all);

  const TRenameScopeSet scope = r.RenameScope();
  for (int box = 0; box < 4; ++box) {
    // A stored choice is dropped when its level is empty. With rsRegionID stored but no regions,
    // box 3 is disabled, so it is unchecked and TypeChanged takes the scope out of the copy.
    const bool on = scope.Contains(kTypeScope[box]) && fcbxType[box]->isEnabled();
    QSignalBlocker block(fcbxType[box]);
    fcbxType[box]->setChecked(on);
    TypeChanged(box);
  }

  const std::int32_t counts[3] = {fAlignment->Region().Count(), fAlignment->District().Count(),
                                  fAlignment->Territory().Count()};
  // The stored values are read before the loop because the handlers called inside it write to the
  // same object.
  const QString prefixes[3] = {r.RegionPrefix(), r.DistrictPrefix(), r.TerritoryPrefix()};
  const std::int32_t digits[3] = {r.RegionDigits(), r.DistrictDigits(), r.TerritoryDigits()};
  const std::int32_t starts[3] = {r.RegionStartNumber(), r.DistrictStartNumber(), r.TerritoryStartNumber()};
  const bool includes[3] = {false, r.DistrictsIncRegions(), r.TerritoryIncDistricts()};
  const bool resets[3] = {false, r.DistrictResetCount(), r.TerritoryResetCount()};
  for (int level = 0; level < 3; ++level) {
    TLevelPage& p = fLevel[level];
    {
      QSignalBlocker block(p.fPrefix);
      p.fPrefix->setText(prefixes[level]);
    }
    PrefixChanged(level);
    // An empty level needs only one digit. The region's minimum comes from its count alone, while
    // the lower levels ask the copy.
    const std::int32_t low =
        counts[level] == 0 ? 1 : level == kRegion ? TAutoRename::DigitsFor(counts[level]) : MinimumDigits(level);
    {
      QSignalBlocker block(p.fDigits);
      // The range has to come first, because setValue clamps to the range in force. With a minimum
      // of 3 and a stored value of 2 the box shows 3, and DigitsChanged then stores that 3.
      p.fDigits->setRange(std::min(low, kMaxDigits), kMaxDigits);
      p.fDigits->setValue(digits[level]);
    }
    DigitsChanged(level);
    if (level != kRegion) {
      // Without parent objects there is no parent number to include, so the option is unchecked
      // and its row hidden.
      const bool parents = counts[level - 1] > 0;
      {
        QSignalBlocker block(p.fInclude);
        p.fInclude->setChecked(includes[level] && parents);
      }
      p.fInclude->setVisible(parents);
      p.fIncludeLabel->setVisible(parents);
      p.fIncludeExample->setVisible(parents);
      {
        QSignalBlocker block(p.fReset);
        p.fReset->setChecked(includes[level] && resets[level]);
      }
      // Include goes before reset, because it can clear the reset box. If both are stored as true
      // but there are no parents, include ends up unchecked, reset is briefly checked, and this
      // call unchecks it again.
      IncludeChanged(level);
      ResetChanged(level);
    }
    {
      QSignalBlocker block(p.fStart);
      p.fStart->setValue(starts[level]);
    }
    // Stores the number as the box clamped it, so a negative one becomes 0. StartChanged isn't
    // used here, as it could also raise the digits.
    if (level == kRegion)
      r.SetRegionStartNumber(p.fStart->value());
    else if (level == kDistrict)
      r.SetDistrictStartNumber(p.fStart->value());
    else
      r.SetTerritoryStartNumber(p.fStart->value());
  }

  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  const QString zipName = zips.ShapeName().isEmpty() ? QStringLiteral("Zip Code") : zips.ShapeName();
  const TNamingApproach approach = r.NamingApproach();
  {
    QSignalBlocker block(fcbNamingConvension);
    fcbNamingConvension->clear();
    fcbNamingConvension->addItems({zipName + QStringLiteral(" Name"), QStringLiteral("Population")});
    fcbNamingConvension->setCurrentIndex(approach == naZipCodeNames ? 0 : 1);
  }
  // The combo box was blocked, so the choice is stored by hand. Any approach other than
  // naZipCodeNames becomes naBiggestCity, in line with index 1.
  r.SetNamingApproach(approach == naZipCodeNames ? naZipCodeNames : naBiggestCity);
  const TRenameDirection direction = r.Direction();
  // The mask keeps the index within the four buttons: a value of 5 would select button 1.
  frbDirection[int(direction) & 3]->setChecked(true);
  r.SetDirection(direction);
  DoExamples();
}

void TAutoRenameForm::TypeChanged(int box)
{
  if (!fAutoRename)
    return;
  TRenameScopeSet scope = fAutoRename->RenameScope();
  const bool on = fcbxType[box]->isChecked();
  on ? scope.Include(kTypeScope[box]) : scope.Exclude(kTypeScope[box]);
  fAutoRename->SetRenameScope(scope);
  // Indexed by check box, not by level: box 0 leads to the territory page and box 3 to the region
  // page.
  TWizardPage* const pages[4] = {wpTerritory(), fwpTerritoryName, wpDistricts(), wpRegions()};
  SetPageVisible(pages[box], on);
  if (box == 1) {
    flbNamingConvension->setVisible(on);
    fcbNamingConvension->setVisible(on);
  }
  UpdateNextButton();
}

void TAutoRenameForm::PrefixChanged(int level)
{
  if (!fAutoRename)
    return;
  const QString text = fLevel[level].fPrefix->text();
  if (level == kRegion)
    fAutoRename->SetRegionPrefix(text);
  else if (level == kDistrict)
    fAutoRename->SetDistrictPrefix(text);
  else
    fAutoRename->SetTerritoryPrefix(text);
  DoExamples();
}

// The samples of all levels are refreshed, since the region and district numbers can also appear
// inside the IDs of the levels below.
void TAutoRenameForm::DigitsChanged(int level)
{
  if (!fAutoRename)
    return;
  const std::int32_t value = fLevel[level].fDigits->value();
  if (level == kRegion)
    fAutoRename->SetRegionDigits(value);
  else if (level == kDistrict)
    fAutoRename->SetDistrictDigits(value);
  else
    fAutoRename->SetTerritoryDigits(value);
  DoExamples();
}

void TAutoRenameForm::StartChanged(int level)
{
  if (!fAutoRename)
    return;
  const std::int32_t value = fLevel[level].fStart->value();
  if (level == kRegion)
    fAutoRename->SetRegionStartNumber(value);
  else if (level == kDistrict)
    fAutoRename->SetDistrictStartNumber(value);
  else
    fAutoRename->SetTerritoryStartNumber(value);
  // A higher start may need more digits; a lower one never takes any away.
  QSpinBox* digits = fLevel[level].fDigits;
  // The new start is already in the copy, so the minimum takes it into account. A minimum of 4
  // moves a box at 2 up to 4, while a box at 6 stays. If the value changes, its signal has
  // DigitsChanged store it.
  digits->setValue(std::max(MinimumDigits(level), digits->value()));
  DoExamples();
}

void TAutoRenameForm::IncludeChanged(int level)
{
  if (!fAutoRename)
    return;
  TLevelPage& p = fLevel[level];
  const bool on = p.fInclude->isChecked();
  if (level == kDistrict)
    fAutoRename->SetDistrictsIncRegions(on);
  else
    fAutoRename->SetTerritoryIncDistricts(on);
  // Raising the minimum above the current value moves the value up and signals DigitsChanged: a
  // box at 2 with a new minimum of 3 becomes 3. Lowering the minimum leaves the value alone.
  p.fDigits->setMinimum(std::min(MinimumDigits(level), kMaxDigits));
  // Disabling a box doesn't uncheck it, so that is done separately below. The signal from it runs
  // ResetChanged, which stores the cleared flag.
  p.fReset->setEnabled(on);
  // The count restarts per parent only when the parent's number is part of
  // the ID.
  if (!on && p.fReset->isChecked())
    p.fReset->setChecked(false);
  DoExamples();
}

void TAutoRenameForm::ResetChanged(int level)
{
  if (!fAutoRename)
    return;
  TLevelPage& p = fLevel[level];
  const bool on = p.fReset->isChecked();
  if (level == kDistrict)
    fAutoRename->SetDistrictResetCount(on);
  else
    fAutoRename->SetTerritoryResetCount(on);
  p.fDigits->setMinimum(std::min(MinimumDigits(level), kMaxDigits));
  DoExamples();
}

// Builds a sample ID for each control and highlights the part that control affects. Sample numbers
// are the larger of a fixed figure and the start number, so a sample never falls below the chosen
// start.
void TAutoRenameForm::DoExamples()
{
  if (!fAutoRename)
    return;
  const TAutoRename& r = *fAutoRename;
  const QString n = Z(r.RegionDigits(), r.RegionStartNumber());
  TLevelPage& rp = fLevel[kRegion];
  rp.fPrefixExample->setText(H(r.RegionPrefix()) + E(n));
  rp.fDigitsExample->setText(E(r.RegionPrefix()) + H(n));
  rp.fStartExample->setText(E(r.RegionPrefix()) + H(n));

  // With a region start of 1 the sample region is 5; with a start of 40 it is 40. The string is
  // empty when districts don't include the region, so it can be joined in without a check.
  const QString rd = r.DistrictsIncRegions() ? Z(r.RegionDigits(), std::max(5, r.RegionStartNumber())) : QString();
  // A count that restarts for each region stays small, hence 3; a running count is shown as 22.
  const QString dd = r.DistrictResetCount() ? Z(r.DistrictDigits(), std::max(3, r.DistrictStartNumber()))
                                            : Z(r.DistrictDigits(), std::max(22, r.DistrictStartNumber()));
  const QString& dp = r.DistrictPrefix();
  TLevelPage& d = fLevel[kDistrict];
  d.fPrefixExample->setText(H(dp) + E(rd + dd));
  d.fDigitsExample->setText(E(dp + rd) + H(dd));
  d.fStartExample->setText(E(dp + rd) + H(dd));
  d.fIncludeExample->setText(E(dp) + H(rd) + E(dd));
  d.fResetExample->setText(E(dp) + H(rd) + E(dd));

  const bool inc = r.TerritoryIncDistricts();
  // The territory gets the region part only if districts include it as well, because rd is already
  // empty otherwise. With all options on and starts of 1, the numbers after the prefix are those
  // for 5, 3 and 8.
  const QString tr = inc ? rd : QString();
  const QString td = inc ? dd : QString();
  // The reset flag counts only together with the included parent number; otherwise the running
  // sample of 35 is used.
  const QString tt = r.TerritoryResetCount() && inc ? Z(r.TerritoryDigits(), std::max(8, r.TerritoryStartNumber()))
                                                    : Z(r.TerritoryDigits(), std::max(35, r.TerritoryStartNumber()));
  const QString& tp = r.TerritoryPrefix();
  TLevelPage& t = fLevel[kTerritory];
  t.fPrefixExample->setText(H(tp) + E(tr + td + tt));
  t.fDigitsExample->setText(E(tp + tr + td) + H(tt));
  t.fStartExample->setText(E(tp + tr + td) + H(tt));
  t.fResetExample->setText(E(tp + tr + td) + H(tt));
  t.fIncludeExample->setText(E(tp) + H(tr + td) + E(tt));
}

// Visits the nodes of every depth, not just the top level, and stops at the first checked one.
bool TAutoRenameForm::AnyNodeChecked() const
{
  for (QTreeWidgetItemIterator it(ftvScope); *it; ++it)
    if (TScopeTree::Checked(*it))
      return true;
  return false;
}

void TAutoRenameForm::UpdateNextButton()
{
  UpdateButtons();
}

void TAutoRenameForm::DoFinish()
{
  hide();
  try {
    // Lives inside the try block, so it is destroyed before the handler shows its message.
    TWaitCursor wait;
    fAutoRename->DoRename();
    // The plain pointer is taken before the move, after which fAutoRename no longer gives access
    // to the object. Ownership passes to BatchRename, and the command center has to keep the
    // object alive for the copy that follows.
    TAutoRename* applied = fAutoRename.get();
    fCommandCenter->BatchRename(std::move(fAutoRename));
    // Reached only if neither the rename nor the command center threw, so a failed run leaves the
    // caller's settings unchanged.
    fSettings->Copy(*applied);
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, windowTitle(), QString::fromStdString(e.what()));
    reject();
    return;
  }
  accept();
}
