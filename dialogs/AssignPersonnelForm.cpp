/*
 * Runs a wizard that either unassigns people from territories or assigns unassigned ones, with the
 * calculation left to TAssignPersonnel. Prepare stores the model objects, writes the captions and
 * presets the controls; the choice on the first page then decides which of the other pages are
 * visible. Entering a summary page copies the chosen criteria into TAssignPersonnel and calculates
 * a proposal, which does not yet go through the command center. Finish carries the proposal out,
 * while the assignment report carries it out only for as long as the report is being made.
 * Distances are held in miles by TAssignPersonnel and converted only where they enter or leave a
 * field.
 */
#include "dialogs/AssignPersonnelForm.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>

#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/GeoCenter.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/AssignPersonnel.h"
#include "reports/PersonnelTableReport.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"

using reports::TLevelTableReport;
using reports::TPersonnelTableColumnType;
using reports::TPersonnelTableReport;
using enum reports::TPersonnelTableColumnType;
using reports::rtCustom;

namespace {

const QString kTitle = QStringLiteral("Assign Personnel");
// Performance ratings with a variance no larger than this count as equal, and InitializeControls
// then disables the choices that depend on comparing them.
constexpr double kMinimumVariance = 1e-5;

// Makes a number field for a criterion. The range is opened to the whole double range because a
// spin box otherwise clamps its value to 0 to 99.99. The field also rounds its value to the given
// decimals, so a field with 0 decimals holds whole units.
QDoubleSpinBox* ThresholdField(QWidget* parent, int decimals)
{
  auto* field = new QDoubleSpinBox(parent);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  field->setDecimals(decimals);
  field->setGroupSeparatorShown(true);
  field->setKeyboardTracking(false);
  return field;
}

// Builds the row with the two export buttons and hands the buttons back through save and copy, so
// that the constructor can connect them. The row owns them, and the page owns the row.
QWidget* ReportRow(QWidget* page, QAbstractButton*& save, QAbstractButton*& copy)
{
  auto* row = new QWidget(page);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Export Report:"), row));
  auto* saveButton = new QPushButton(QStringLiteral("Save..."), row);
  auto* copyButton = new QPushButton(QStringLiteral("Copy"), row);
  // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
  // trigger an export instead of the wizard's own button.
  saveButton->setAutoDefault(false);
  copyButton->setAutoDefault(false);
  layout->addWidget(saveButton);
  layout->addWidget(copyButton);
  layout->addStretch(1);
  save = saveButton;
  copy = copyButton;
  return row;
}

}  // namespace

TAssignPersonnelForm::TAssignPersonnelForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kTitle);
  resize(640, 440);

  // Each radio button of the wizard is made here, so that it belongs to the group that
  // PageHasChoice asks and has the event filter that turns a double click into "choose and go on".
  const auto radio = [this](QWidget* page, QButtonGroup* group) {
    auto* rb = new QRadioButton(page);
    group->addButton(rb);
    rb->installEventFilter(this);
    return rb;
  };

  // The pages of both tasks are added once, in the order in which they are to be walked through.
  // ShowTaskPages later shows only those of the chosen task.
  fwpTask = AddPage(kTitle, QString());
  {
    fTaskGroup = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(fwpTask);
    frbUnassignReps = radio(fwpTask, fTaskGroup);
    frbAssignReps = radio(fwpTask, fTaskGroup);
    layout->addWidget(frbUnassignReps);
    layout->addWidget(frbAssignReps);
    layout->addStretch(1);
  }

  fwpUnassign = AddPage(kTitle, QString());
  {
    fUnassignGroup = new QButtonGroup(this);
    auto* layout = new QGridLayout(fwpUnassign);
    frbUnassignAll = radio(fwpUnassign, fUnassignGroup);
    frbUnassignNotLivingIn = radio(fwpUnassign, fUnassignGroup);
    frbUnassignLowPerformance = radio(fwpUnassign, fUnassignGroup);
    frbUnassignLowPerformance->setText(QStringLiteral("Low Performance"));
    frbUnassignOutsideLowPerformance = radio(fwpUnassign, fUnassignGroup);
    // The entries of fseDistance are tied to choices by index: 0 belongs to "living outside" and 1
    // to "low performance and outside". InitializeControls, ShowThresholds and StoreSettings rely
    // on the same numbers, so a change here has to be made there too.
    fseDistance[0] = ThresholdField(fwpUnassign, 0);
    fseDistance[1] = ThresholdField(fwpUnassign, 0);
    fsePerformance1 = ThresholdField(fwpUnassign, 2);
    fsePerformance2 = ThresholdField(fwpUnassign, 2);
    flbDistance1 = new QLabel(QStringLiteral("Distance:"), fwpUnassign);
    flbPerformance1 = new QLabel(QStringLiteral("Performance:"), fwpUnassign);
    flbDistance2 = new QLabel(QStringLiteral("Distance:"), fwpUnassign);
    flbPerformance2 = new QLabel(QStringLiteral("Performance:"), fwpUnassign);
    layout->addWidget(frbUnassignAll, 0, 0);
    layout->addWidget(frbUnassignNotLivingIn, 1, 0);
    layout->addWidget(flbDistance1, 1, 1);
    layout->addWidget(fseDistance[0], 1, 2);
    layout->addWidget(frbUnassignLowPerformance, 2, 0);
    layout->addWidget(flbPerformance1, 2, 1);
    layout->addWidget(fsePerformance1, 2, 2);
    layout->addWidget(frbUnassignOutsideLowPerformance, 3, 0);
    layout->addWidget(flbDistance2, 3, 1);
    layout->addWidget(fseDistance[1], 3, 2);
    layout->addWidget(flbPerformance2, 4, 1);
    layout->addWidget(fsePerformance2, 4, 2);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(5, 1);
  }

  fwpUnassignSummary = AddPage(kTitle, QStringLiteral("Summary of unassignments"));
  {
    auto* layout = new QGridLayout(fwpUnassignSummary);
    flbUnassignSummary1 = new QLabel(fwpUnassignSummary);
    flbUnassignSummary2 = new QLabel(QStringLiteral("-"), fwpUnassignSummary);
    layout->addWidget(flbUnassignSummary1, 0, 0);
    layout->addWidget(flbUnassignSummary2, 0, 1);
    layout->addWidget(ReportRow(fwpUnassignSummary, fbtnUnassignSave, fbtnUnassignCopy), 2, 0, 1, 2);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
  }

  fwpAssignPriority = AddPage(kTitle, QString());
  {
    fPriorityGroup = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(fwpAssignPriority);
    frbLivesInPriority = radio(fwpAssignPriority, fPriorityGroup);
    flbLivesInNote = new QLabel(fwpAssignPriority);
    frbCloseCompetes = radio(fwpAssignPriority, fPriorityGroup);
    flbCloseCompetesNote = new QLabel(fwpAssignPriority);
    for (QLabel* note : {flbLivesInNote, flbCloseCompetesNote}) {
      note->setWordWrap(true);
      note->setIndent(20);
    }
    layout->addWidget(frbLivesInPriority);
    layout->addWidget(flbLivesInNote);
    layout->addWidget(frbCloseCompetes);
    layout->addWidget(flbCloseCompetesNote);
    layout->addStretch(1);
  }

  fwpAssignCloseByCriteria = AddPage(kTitle, QString());
  {
    fCloseByGroup = new QButtonGroup(this);
    auto* layout = new QGridLayout(fwpAssignCloseByCriteria);
    QWidget* page = fwpAssignCloseByCriteria;
    frbDistanceToEdge = radio(page, fCloseByGroup);
    frbDistanceToEdge->setText(QStringLiteral("Distance to edge"));
    frbDistanceToCenter = radio(page, fCloseByGroup);
    frbDistanceToCenter->setText(QStringLiteral("Distance to center"));
    frbEdgeAndCenter = radio(page, fCloseByGroup);
    frbEdgeAndCenter->setText(QStringLiteral("Distance to edge AND center"));
    frbEdgeOrCenter = radio(page, fCloseByGroup);
    frbEdgeOrCenter->setText(QStringLiteral("Distance to edge OR center"));
    // Entries 2 and 3 are edge and center for the AND choice, 4 and 5 are edge and center for the
    // OR choice, 6 is the edge alone and 7 the center alone. Each choice has its own fields, so a
    // value typed for one does not change what another shows.
    for (int i = 2; i < 8; ++i)
      fseDistance[std::size_t(i)] = ThresholdField(page, 0);
    flbEdge3 = new QLabel(QStringLiteral("Edge:"), page);
    flbCenter4 = new QLabel(QStringLiteral("Center:"), page);
    flbEdge5 = new QLabel(QStringLiteral("Edge:"), page);
    flbCenter6 = new QLabel(QStringLiteral("Center:"), page);
    layout->addWidget(frbDistanceToEdge, 0, 0);
    layout->addWidget(fseDistance[6], 0, 2);
    layout->addWidget(frbDistanceToCenter, 1, 0);
    layout->addWidget(fseDistance[7], 1, 2);
    layout->addWidget(frbEdgeAndCenter, 2, 0);
    layout->addWidget(flbEdge3, 2, 1);
    layout->addWidget(fseDistance[2], 2, 2);
    layout->addWidget(flbCenter4, 3, 1);
    layout->addWidget(fseDistance[3], 3, 2);
    layout->addWidget(frbEdgeOrCenter, 4, 0);
    layout->addWidget(flbEdge5, 4, 1);
    layout->addWidget(fseDistance[4], 4, 2);
    layout->addWidget(flbCenter6, 5, 1);
    layout->addWidget(fseDistance[5], 5, 2);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(6, 1);
  }

  fwpAssignTiebreakCriteria = AddPage(kTitle, QStringLiteral("Define how to decide a tiebreak"));
  {
    fTiebreakGroup = new QButtonGroup(this);
    auto* layout = new QVBoxLayout(fwpAssignTiebreakCriteria);
    QWidget* page = fwpAssignTiebreakCriteria;
    frbTiebreakEdge = radio(page, fTiebreakGroup);
    frbTiebreakEdge->setText(QStringLiteral("Distance to edge then distance to center"));
    frbTiebreakCenter = radio(page, fTiebreakGroup);
    frbTiebreakCenter->setText(QStringLiteral("Distance to center"));
    frbTiebreakPerformanceEdgeCenter = radio(page, fTiebreakGroup);
    frbTiebreakPerformanceEdgeCenter->setText(
        QStringLiteral("Performance rating then distance to edge, then distance to center"));
    frbTiebreakPerformanceCenter = radio(page, fTiebreakGroup);
    frbTiebreakPerformanceCenter->setText(QStringLiteral("Performance rating then distance to center"));
    for (QRadioButton* rb :
         {frbTiebreakEdge, frbTiebreakCenter, frbTiebreakPerformanceEdgeCenter, frbTiebreakPerformanceCenter})
      layout->addWidget(rb);
    layout->addStretch(1);
  }

  fwpAssignSummary = AddPage(kTitle, QStringLiteral("Summary of the personnel assignment"));
  {
    auto* layout = new QGridLayout(fwpAssignSummary);
    // Only the figures are preset here; the captions contain the alignment's own words for people
    // and territories and are filled in by SetCaptions.
    for (int i = 0; i < 4; ++i) {
      flbAssignCaption[std::size_t(i)] = new QLabel(fwpAssignSummary);
      flbAssignFigure[std::size_t(i)] = new QLabel(QStringLiteral("-"), fwpAssignSummary);
      layout->addWidget(flbAssignCaption[std::size_t(i)], i, 0);
      layout->addWidget(flbAssignFigure[std::size_t(i)], i, 1);
    }
    layout->addWidget(ReportRow(fwpAssignSummary, fbtnAssignSave, fbtnAssignCopy), 5, 0, 1, 2);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(4, 1);
  }

  // buttonClicked is emitted for a click, including one made by click(), but not for setChecked.
  // InitializeControls can therefore clear and preset the buttons without running TaskChanged, and
  // has to refresh the pages and fields itself.
  connect(fTaskGroup, &QButtonGroup::buttonClicked, this, [this] { TaskChanged(); });
  // A new criterion does not discard a calculated proposal at once; the proposal is calculated
  // again when the summary page is next entered.
  for (QButtonGroup* group : {fUnassignGroup, fPriorityGroup, fCloseByGroup, fTiebreakGroup})
    connect(group, &QButtonGroup::buttonClicked, this, [this] {
      ShowThresholds();
      UpdateNextButton();
    });
  connect(fbtnUnassignSave, &QAbstractButton::clicked, this, [this] { UnassignReport(true); });
  connect(fbtnUnassignCopy, &QAbstractButton::clicked, this, [this] { UnassignReport(false); });
  connect(fbtnAssignSave, &QAbstractButton::clicked, this, [this] { AssignReport(true); });
  connect(fbtnAssignCopy, &QAbstractButton::clicked, this, [this] { AssignReport(false); });

  // Can only tighten the wizard's own verdict, never loosen it. The summary pages have no group of
  // choices, so PageHasChoice would answer false for them; they are let through before it is
  // asked.
  fCanNext = [this](bool byDefault) {
    const TWizardPage* page = CurrentPage();
    if (page == fwpUnassignSummary || page == fwpAssignSummary)
      return byDefault;
    return byDefault && PageHasChoice(page);
  };
  fOnPageEntered = [this](int index) { PageEntered(index); };
  fOnFinish = [this] { DoFinish(); };
}

TAssignPersonnelForm::~TAssignPersonnelForm() = default;

// Modal: returns when the wizard is closed. The four objects have to stay alive until then, since
// Prepare keeps only pointers to them.
void TAssignPersonnelForm::Execute(TSalesForceAlignment& xAlignment, TCommandCenter& xCommandCenter,
                                   TAssignPersonnel& xAssignPersonnel, TPreferences& xPreferences)
{
  Prepare(xAlignment, xCommandCenter, xAssignPersonnel, xPreferences);
  exec();
}

void TAssignPersonnelForm::Prepare(TSalesForceAlignment& xAlignment, TCommandCenter& xCommandCenter,
                                   TAssignPersonnel& xAssignPersonnel, TPreferences& xPreferences)
{
  // The pointers come first because SetCaptions and InitializeControls already read through them.
  // The form does not own the objects.
  fAlignment = &xAlignment;
  fCommandCenter = &xCommandCenter;
  fAssignPersonnel = &xAssignPersonnel;
  fPreferences = &xPreferences;
  SetCaptions();
  InitializeControls();
  SetCurrentPage(fwpTask);
  UpdateNextButton();
}

// Rebuilds each text that contains the alignment's words for a person or a territory. This happens
// on each Prepare, because another alignment may use other words.
void TAssignPersonnelForm::SetCaptions()
{
  const TSalesRepList& people = fAlignment->Rep();
  const TTerritoryList& territories = fAlignment->Territory();
  const QString reps = people.RepsCalledPlural(), rep = people.RepsCalled();
  const QString territory = territories.TerritoryName(), territoryPlural = territories.TerritoryNamePlural();
  // The capitalized forms are for places where the word starts a caption or stands in a title; the
  // plain forms are for the middle of a sentence.
  const QString Reps = ProperCase(reps), Rep = ProperCase(rep), Territory = ProperCase(territory),
                Territories = ProperCase(territoryPlural);

  frbUnassignReps->setText(QStringLiteral("Unassign ") + Reps);
  frbAssignReps->setText(QStringLiteral("Assign ") + Reps);
  frbUnassignAll->setText(QStringLiteral("All ") + Reps);
  frbUnassignNotLivingIn->setText(QStringLiteral("Living Outside Their ") + Territory);
  // The doubled ampersand shows as a single one; a lone one would be taken as the mark of a
  // keyboard shortcut.
  frbUnassignOutsideLowPerformance->setText(QStringLiteral("Low Performance && Outside ") + Territory);
  flbUnassignSummary1->setText(QStringLiteral("Unassigned ") + Reps);
  frbLivesInPriority->setText(QStringLiteral("Priority always given to a ") + rep + QStringLiteral(" living in a ") +
                              territory);
  frbCloseCompetes->setText(Reps + QStringLiteral(" living close by can compete with those living in a ") + territory);
  flbLivesInNote->setText(QStringLiteral("If a ") + rep + QStringLiteral(" lives in a ") + territory +
                          QStringLiteral(" they will always be given priority over ") + reps +
                          QStringLiteral(" living close by. This minimizes travel time but may result in more "
                                         "displaced ") +
                          reps);
  flbCloseCompetesNote->setText(Reps + QStringLiteral(" living close to a ") + territory +
                                QStringLiteral(" can compete with ") + reps + QStringLiteral(" living in the ") +
                                territory + QStringLiteral(". This minimizes the number of ") + reps +
                                QStringLiteral(" displaced but may increase the overall travel time"));
  flbAssignCaption[0]->setText(QStringLiteral("Newly Assigned ") + Reps);
  flbAssignCaption[1]->setText(Reps + QStringLiteral(" Still Unassigned"));
  flbAssignCaption[2]->setText(Territories + QStringLiteral(" Still Unassigned"));
  flbAssignCaption[3]->setText(Reps + QStringLiteral(" Living Outside of their ") + territory);

  fwpTask->SetDescription(QStringLiteral("Assign or unassign personnel to ") + territoryPlural);
  fwpUnassign->SetDescription(QStringLiteral("What will be the criteria for unassigning ") + territoryPlural +
                              QLatin1Char('?'));
  fwpAssignPriority->SetDescription(QStringLiteral("Define the priority given to ") + reps +
                                    QStringLiteral(" living in a ") + territory +
                                    QStringLiteral(" compared to those living close by"));
  fwpAssignCloseByCriteria->SetDescription(QStringLiteral("Criteria for a ") + rep +
                                           QStringLiteral(" living close to a ") + territory);
}

// Puts the wizard in its starting state: choices cleared, those that make no sense for this
// alignment disabled, and thresholds loaded from TAssignPersonnel. Disabling depends on the
// alignment as it is now, so it has to be worked out anew each time.
void TAssignPersonnelForm::InitializeControls()
{
  for (QButtonGroup* group : {fTaskGroup, fUnassignGroup, fPriorityGroup, fCloseByGroup, fTiebreakGroup}) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
      b->setChecked(false);
    group->setExclusive(true);
  }
  // The priority page is the only one that starts with a choice; on the other choice pages Next
  // stays blocked until the user picks something.
  frbLivesInPriority->setChecked(true);

  const TSalesRepList& people = fAlignment->Rep();
  const std::int32_t reps = people.RepCount(), unassigned = people.UnassignedRepCount();
  // Unassigning needs at least one assigned person, assigning at least one unassigned. With 10
  // people of whom 10 are unassigned, only assigning is offered; with no people at all, neither
  // is.
  frbUnassignReps->setEnabled(unassigned != reps);
  frbAssignReps->setEnabled(unassigned > 0);
  const bool spread = people.PerformanceRatingVariance() > kMinimumVariance;
  frbUnassignLowPerformance->setEnabled(spread);
  frbUnassignOutsideLowPerformance->setEnabled(spread);
  // With centers of type ctPeople the choices that use the distance to the center are disabled.
  // The ones based on the edge alone remain, so both the close-by page and the tiebreak page keep
  // a usable choice.
  const bool centers = fAlignment->Territory().Centers().CenterType() != ctPeople;
  for (QRadioButton* rb : {frbDistanceToCenter, frbEdgeAndCenter, frbEdgeOrCenter, frbTiebreakCenter})
    rb->setEnabled(centers);
  // These two need both conditions, since they compare ratings first and use the distance to the
  // center later.
  frbTiebreakPerformanceEdgeCenter->setEnabled(centers && spread);
  frbTiebreakPerformanceCenter->setEnabled(centers && spread);
  frbTiebreakEdge->setEnabled(true);

  // One stored edge distance fills all the edge fields of both tasks, and one stored center
  // distance fills all the center fields. The prefix shows the direction of the test: farther than
  // the value for unassigning, nearer than the value for living close by.
  const double edge = fAssignPersonnel->DistanceToEdge(), center = fAssignPersonnel->DistanceToCenter();
  SetDistance(fseDistance[0], edge, QStringLiteral(">"));
  SetDistance(fseDistance[1], edge, QStringLiteral(">"));
  for (int i : {2, 4, 6})
    SetDistance(fseDistance[std::size_t(i)], edge, QStringLiteral("<"));
  for (int i : {3, 5, 7})
    SetDistance(fseDistance[std::size_t(i)], center, QStringLiteral("<"));
  for (QDoubleSpinBox* field : {fsePerformance1, fsePerformance2}) {
    field->setPrefix(QStringLiteral("< "));
    field->setValue(fAssignPersonnel->PerformanceRating());
  }
  // The buttons were set without a click, so no signal has brought the pages and fields into line
  // with them.
  ShowTaskPages();
  ShowThresholds();
}

bool TAssignPersonnelForm::Miles() const { return fAlignment->Zipcode().Miles(); }

// Takes miles whatever the display unit is, and labels the field with the unit shown. A stored 10
// miles is about 16.09 km, which a field without decimals holds as 16 km. DistanceOf is the way
// back, and both ask Miles(), so the unit must not change between them.
void TAssignPersonnelForm::SetDistance(QDoubleSpinBox* field, double miles, const QString& prefix)
{
  field->setPrefix(prefix + QLatin1Char(' '));
  field->setSuffix(Miles() ? QStringLiteral(" miles") : QStringLiteral(" km"));
  field->setValue(Miles() ? miles : MilesToKilometers(miles));
}

// Gives the field's value in miles, the unit in which StoreSettings passes distances on. A field
// showing 16 km yields about 9.94.
double TAssignPersonnelForm::DistanceOf(const QDoubleSpinBox* field) const
{
  return Miles() ? field->value() : KilometersToMiles(field->value());
}

// As long as neither task is chosen, the pages of both are hidden. The first page is not touched
// and stays visible.
void TAssignPersonnelForm::ShowTaskPages()
{
  const bool unassign = frbUnassignReps->isChecked(), assign = frbAssignReps->isChecked();
  SetPageVisible(fwpUnassign, unassign);
  SetPageVisible(fwpUnassignSummary, unassign);
  for (TWizardPage* page : {fwpAssignPriority, fwpAssignCloseByCriteria, fwpAssignTiebreakCriteria, fwpAssignSummary})
    SetPageVisible(page, assign);
}

// Shows just the fields that belong to the checked choices, which are also the ones that
// StoreSettings reads. A hidden field keeps its value, so going back to an earlier choice brings
// its number back.
void TAssignPersonnelForm::ShowThresholds()
{
  const bool outside = frbUnassignNotLivingIn->isChecked(), low = frbUnassignLowPerformance->isChecked(),
             both = frbUnassignOutsideLowPerformance->isChecked();
  flbDistance1->setVisible(outside);
  fseDistance[0]->setVisible(outside);
  flbPerformance1->setVisible(low);
  fsePerformance1->setVisible(low);
  // The casts give the list one element type; labels and spin boxes mixed in a braced list would
  // not compile in a range-based for.
  for (QWidget* w : {static_cast<QWidget*>(flbDistance2), static_cast<QWidget*>(fseDistance[1]),
                     static_cast<QWidget*>(flbPerformance2), static_cast<QWidget*>(fsePerformance2)})
    w->setVisible(both);
  fseDistance[6]->setVisible(frbDistanceToEdge->isChecked());
  fseDistance[7]->setVisible(frbDistanceToCenter->isChecked());
  const bool andBoth = frbEdgeAndCenter->isChecked(), orBoth = frbEdgeOrCenter->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(flbEdge3), static_cast<QWidget*>(fseDistance[2]),
                     static_cast<QWidget*>(flbCenter4), static_cast<QWidget*>(fseDistance[3])})
    w->setVisible(andBoth);
  for (QWidget* w : {static_cast<QWidget*>(flbEdge5), static_cast<QWidget*>(fseDistance[4]),
                     static_cast<QWidget*>(flbCenter6), static_cast<QWidget*>(fseDistance[5])})
    w->setVisible(orBoth);
}

void TAssignPersonnelForm::TaskChanged()
{
  // Results of the other task must not reach Finish.
  fAssignPersonnel->ResetTasks();
  ShowTaskPages();
  UpdateNextButton();
}

// False for a page without a group as well, which is why fCanNext handles the summary pages before
// calling this.
bool TAssignPersonnelForm::PageHasChoice(const TWizardPage* page) const
{
  const QButtonGroup* group = page == fwpTask                     ? fTaskGroup
                              : page == fwpUnassign               ? fUnassignGroup
                              : page == fwpAssignPriority         ? fPriorityGroup
                              : page == fwpAssignCloseByCriteria  ? fCloseByGroup
                              : page == fwpAssignTiebreakCriteria ? fTiebreakGroup
                                                                  : nullptr;
  return group && group->checkedButton() != nullptr;
}

void TAssignPersonnelForm::UpdateNextButton() { UpdateButtons(); }

// A double click on an enabled radio button selects it and moves to the next page. Other events,
// and double clicks on a disabled button, go on to the base class.
bool TAssignPersonnelForm::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(watched)) {
    auto* rb = static_cast<QRadioButton*>(watched);
    if (rb->isEnabled()) {
      // The click comes before the test of Next because its signal handlers update the visible
      // pages and the Next button. It also reports the choice as a normal click would, which
      // setChecked would not do.
      rb->click();
      if (btnNext()->isEnabled())
        Next();
      return true;
    }
  }
  return TWizardForm::eventFilter(watched, event);
}

// Calculating on entry rather than on leaving the criteria page means that going back, changing a
// criterion and coming forward again gives fresh figures.
void TAssignPersonnelForm::PageEntered(int index)
{
  const TWizardPage* page = Page(index);
  if (page == fwpUnassignSummary)
    EnterUnassignSummary();
  else if (page == fwpAssignSummary)
    EnterAssignSummary();
  UpdateNextButton();
}

// Copies the criteria of the chosen task into TAssignPersonnel. Only the fields of the checked
// choice are read; settings that the choice does not use keep their earlier values. Choosing
// "Distance to edge", for instance, stores field 6 and leaves the center distance alone. Because
// InitializeControls reads the same settings, they become the presets when the same object is
// passed in again. It has to run before a calculation, which otherwise would use the previous
// criteria.
void TAssignPersonnelForm::StoreSettings()
{
  TAssignPersonnel& a = *fAssignPersonnel;
  if (frbUnassignReps->isChecked()) {
    if (frbUnassignAll->isChecked()) {
      a.SetUnassignCriteria(ucAll);
    } else if (frbUnassignNotLivingIn->isChecked()) {
      a.SetUnassignCriteria(ucOutsideTerritory);
      a.SetDistanceToEdge(DistanceOf(fseDistance[0]));
    } else if (frbUnassignLowPerformance->isChecked()) {
      a.SetUnassignCriteria(ucLowPerformance);
      a.SetPerformanceRating(fsePerformance1->value());
    } else if (frbUnassignOutsideLowPerformance->isChecked()) {
      a.SetUnassignCriteria(ucLowPerformanceOutsideTerritory);
      a.SetDistanceToEdge(DistanceOf(fseDistance[1]));
      a.SetPerformanceRating(fsePerformance2->value());
    }
  } else if (frbAssignReps->isChecked()) {
    // The priority page has two exclusive choices, so one flag covers both: false means that
    // people living close by may compete.
    a.SetLiveInTerritoryPriority(frbLivesInPriority->isChecked());
    if (frbDistanceToEdge->isChecked()) {
      a.SetCloseByCriteria(cbEdge);
      a.SetDistanceToEdge(DistanceOf(fseDistance[6]));
    } else if (frbDistanceToCenter->isChecked()) {
      a.SetCloseByCriteria(cbCenter);
      a.SetDistanceToCenter(DistanceOf(fseDistance[7]));
    } else if (frbEdgeAndCenter->isChecked()) {
      a.SetCloseByCriteria(cbEdgeAndCenter);
      a.SetDistanceToEdge(DistanceOf(fseDistance[2]));
      a.SetDistanceToCenter(DistanceOf(fseDistance[3]));
    } else if (frbEdgeOrCenter->isChecked()) {
      a.SetCloseByCriteria(cbEdgeOrCenter);
      a.SetDistanceToEdge(DistanceOf(fseDistance[4]));
      a.SetDistanceToCenter(DistanceOf(fseDistance[5]));
    }
    if (frbTiebreakEdge->isChecked())
      a.SetTiebreakCriteria(tcEdge);
    else if (frbTiebreakCenter->isChecked())
      a.SetTiebreakCriteria(tcCenter);
    else if (frbTiebreakPerformanceEdgeCenter->isChecked())
      a.SetTiebreakCriteria(tcPerformanceEdge);
    else if (frbTiebreakPerformanceCenter->isChecked())
      a.SetTiebreakCriteria(tcPerformanceCenter);
  }
}

// Writes n of m with the share in percent: 3 and 12 give a share of 25. When m is 0 a dash stands
// in for the number, which avoids the division by zero and gives "0 of 0 (-%)".
QString TAssignPersonnelForm::SummaryFigure(int n, int m)
{
  const QString percent = m == 0 ? QStringLiteral("-") : FormatNumber(double(n) * 100.0 / double(m), 1, true);
  return QString::number(n) + QStringLiteral(" of ") + QString::number(m) + QStringLiteral(" (") + percent +
         QStringLiteral("%)");
}

void TAssignPersonnelForm::EnterUnassignSummary()
{
  flbUnassignSummary2->setText(QStringLiteral("-"));
  // The calculation below blocks the event loop, so the dash is painted at once; with a mere
  // update request the figure of an earlier calculation would stay visible until the end.
  flbUnassignSummary2->repaint();
  StoreSettings();
  // The wait cursor lasts until the method returns, also when the calculation throws.
  TWaitCursor wait;
  fAssignPersonnel->CalculateUnassignments(*fAlignment);
  flbUnassignSummary2->setText(SummaryFigure(fAssignPersonnel->UnassignedCount(), fAlignment->Rep().RepCount()));
}

void TAssignPersonnelForm::EnterAssignSummary()
{
  for (int i = 0; i < 2; ++i) {
    flbAssignFigure[std::size_t(i)]->setText(QStringLiteral("-"));
    flbAssignFigure[std::size_t(i)]->repaint();
  }
  // The settings have to be stored before the calculation, as on the other summary page.
  StoreSettings();
  TWaitCursor wait;
  TAssignPersonnel& a = *fAssignPersonnel;
  a.CalculateAssignments(*fAlignment);
  const int reps = fAlignment->Rep().RepCount();
  const TTerritoryList& territories = fAlignment->Territory();
  flbAssignFigure[0]->setText(SummaryFigure(a.AssignedCount(), reps));
  flbAssignFigure[1]->setText(SummaryFigure(a.DisplacedCount(), reps));
  // The alignment still shows the state before the proposal, so the territories about to be filled
  // are subtracted from those now without a person. With 8 vacant, 5 assignments and 40
  // territories this reads 3 of 40.
  flbAssignFigure[2]->setText(SummaryFigure(territories.NoRepCount() - a.AssignedCount(), territories.Count()));
  // Adds the count from the proposal to the people who already live outside their territory in the
  // unchanged alignment.
  flbAssignFigure[3]->setText(
      SummaryFigure(a.GetLiveOutsideTerritory() + fAlignment->Rep().RepsOutsideTerritory(), reps));
}

// Sets up the same columns for both exports. The old columns are cleared first, so the report
// holds just what is added here.
void TAssignPersonnelForm::ConfigureReport(TPersonnelTableReport& report) const
{
  const bool nameIsID = fAlignment->Rep().NameIsID();
  const bool districts = fAlignment->District().Count() > 0, regions = fAlignment->Region().Count() > 0;
  report.SetReportType(rtCustom);
  report.ClearReport();
  const auto add = [&report](TPersonnelTableColumnType kind) { report.AddToReport(kind, -1); };
  // When names serve as IDs, an ID column would only repeat the name; the same goes for the
  // manager further down.
  if (!nameIsID)
    add(ptcID);
  add(ptcName);
  add(ptcTerritoryID);
  add(ptcTerritoryName);
  // District and region columns are added only when the alignment has such levels, since they
  // would otherwise be empty.
  if (districts) {
    add(ptcDistrictID);
    add(ptcDistrictName);
  }
  if (regions) {
    add(ptcRegionID);
    add(ptcRegionName);
  }
  if (!nameIsID)
    add(ptcManagerID);
  add(ptcManagerName);
  add(ptcPerformanceRating);
  add(ptcLivesInGeography);
  add(ptcDistanceToEdge);
  add(ptcDistanceToCenter);
}

// Exports the people proposed for unassignment, to a file or to the clipboard. The proposal is not
// applied here, unlike in AssignReport, so the territory columns still describe the assignments
// that these people would lose.
void TAssignPersonnelForm::UnassignReport(bool save)
{
  TPersonnelTableReport report(*fAlignment, fPreferences);
  ConfigureReport(report);
  const std::vector<TSalesRep*> people = fAssignPersonnel->Unassignments();
  const TColorStyle& style = fPreferences->ColorStyle().Current();
  const QString reps = fAlignment->Rep().RepsCalledPlural();
  if (!save) {
    report.CopyReport(style, &people);
    Prompts().Notify(QStringLiteral("Terivane"), QStringLiteral("Copied To Clipboard"),
                     QStringLiteral("Unassigned personnel table copied to clipboard"));
    return;
  }
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Export Unassigned ") + reps;
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fOverwritePrompt = true;
  setup.fFileName = MakeValidFileName(QStringLiteral("Unassigned ") + reps + QStringLiteral(".xlsx"));
  const QString fileName = Prompts().SaveFile(setup);
  // An empty name means that no file was chosen, and nothing is written.
  if (fileName.isEmpty())
    return;
  if (report.DoExport(fileName, style, &people))
    ShellOpen(fileName);
}

// Exports the proposed assignments. The report reads its territory columns from the alignment, so
// the proposal has to be applied before the report is made and taken back afterwards.
void TAssignPersonnelForm::AssignReport(bool save)
{
  TCommandCenter& center = *fCommandCenter;
  // The position in the history before the proposal; the difference to the later position tells
  // how many steps have to be undone.
  const std::int32_t before = center.LastAction();
  // The proposal holds only while the report is made; the steps it added
  // leave the history again, whatever happens.
  struct TRevert {
    TCommandCenter& fCenter;
    std::int32_t fBefore;
    // Runs on each way out: after copying, after a cancelled file dialog, after the export and
    // when something throws. The object is declared before the report, so the report is destroyed
    // first, while the proposal is still applied.
    ~TRevert()
    {
      // With 7 before and 8 now, one step is undone. The number is fixed before the loop because
      // undoing changes the position it is calculated from. When no step was added, the history is
      // left as it is, including its forward steps.
      const std::int32_t added = fCenter.LastAction() - fBefore;
      if (added <= 0)
        return;
      for (std::int32_t i = 0; i < added; ++i)
        fCenter.Undo();
      // Undoing leaves the steps available for redo; without this the user could redo a proposal
      // that was never accepted.
      fCenter.ClearForward();
    }
  } revert{center, before};
  // Comes after revert has been set up, so that steps already recorded are taken back even if this
  // call throws partway.
  fAssignPersonnel->DoReassignments(center);

  TPersonnelTableReport report(*fAlignment, fPreferences);
  ConfigureReport(report);
  const std::vector<TSalesRep*>& people = fAssignPersonnel->AssignedReps();
  const TColorStyle& style = fPreferences->ColorStyle().Current();
  const QString rep = fAlignment->Rep().RepsCalled();
  if (!save) {
    report.CopyReport(style, &people);
    Prompts().Notify(QStringLiteral("Terivane"), QStringLiteral("Copied To Clipboard"),
                     ProperCase(rep) + QStringLiteral(" assignment table copied to clipboard"));
    return;
  }
  TFileDialogSetup setup;
  setup.fTitle = QStringLiteral("Export ") + rep + QStringLiteral(" Assignment Report");
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fOverwritePrompt = true;
  setup.fFileName = MakeValidFileName(rep + QStringLiteral(" Assignment Report.xlsx"));
  const QString fileName = Prompts().SaveFile(setup);
  if (fileName.isEmpty())
    return;
  if (report.DoExport(fileName, style, &people))
    ShellOpen(fileName);
}

// Serves both tasks, carrying out whatever proposal TAssignPersonnel holds at this moment. The
// steps stay in the history this time, so the user can undo them.
void TAssignPersonnelForm::DoFinish()
{
  {
    TWaitCursor wait;
    fAssignPersonnel->DoReassignments(*fCommandCenter);
    // Drops the proposal once it is carried out, so that a later use of the same object cannot
    // apply it again.
    fAssignPersonnel->ResetTasks();
  }
  // Stands outside the inner block so that the wait cursor is gone before the dialog closes.
  done(QDialog::Accepted);
}
