/*
 * Runs a wizard that deletes data columns, people, whole segments of accounts, and territories,
 * districts or regions from an alignment. Prepare ties the form to one alignment and command
 * center and fills captions and lists from them, so it has to run before the pages are used. The
 * tick boxes and lists are the only record of the user's choices: the page rules, the confirmation
 * counts and the final deletion all read them back. Nothing in the alignment changes until the
 * finish handler calls DoDelete. Columns are then deleted directly in the data definition,
 * everything else through the command center.
 */
#include "dialogs/DeleteForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/Prompts.h"

namespace {

const QString kDeleteTitle = QStringLiteral("Batch Delete");
// Holds the object behind a row as a void pointer, a column in the series tree or a segment in the
// account list. The rows are therefore valid only as long as those objects exist.
constexpr int kDeleteElementRole = Qt::UserRole;
constexpr int kDeleteKindRole = Qt::UserRole + 1;
// Stored as an int beside each column's pointer, because a void pointer doesn't tell its type.
// DoDelete uses it to pick the matching cast and delete call.
enum TSeriesKind { skNumeric, skAccountText, skZipcodeText };

// The locale is fixed, so 12345 reads "12,345" whatever the system settings are.
QString Count(qint64 n)
{
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// Only the children are ticked, since the top-level nodes are plain captions without a check box.
// Each change of state emits itemChanged, which refreshes the Next button.
void TickAll(QTreeWidget* tree, bool on)
{
  for (int g = 0; g < tree->topLevelItemCount(); ++g)
    for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
      tree->topLevelItem(g)->child(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TickAll(QListWidget* list, bool on)
{
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The role number is the index into fcbxRole: 0 for reps, 1 for district managers, and anything
// else is taken as regional manager.
bool HasRole(const TSalesRep* p, int role)
{
  return role == 0 ? p->IsRep() : role == 1 ? p->IsDistrictManager() : p->IsRegionalManager();
}

// Uses the same role numbers as HasRole. What counts as assigned depends on the role asked about:
// a rep needs a territory, a district manager a district, a regional manager a region.
bool AssignedInRole(const TSalesRep* p, int role)
{
  return role == 0 ? p->Territory() != nullptr : role == 1 ? p->District() != nullptr : p->Region() != nullptr;
}

}  // namespace

// Builds all pages and wiring once, with no alignment at hand. Captions that depend on the
// alignment stay empty here and are set by SetCaptions.
TDeleteForm::TDeleteForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kDeleteTitle);
  // The boxes start as children of the form; adding them to a page's layout moves them to that
  // page.
  const auto box = [this](const QString& caption) { return new QCheckBox(caption, this); };

  fwpScope = AddPage(kDeleteTitle, QStringLiteral("Select what you would like to delete — nothing is deleted until you "
                                            "select \"Finish\""));
  fcbxAccounts = box(QStringLiteral("Accounts"));
  fcbxPersonnel = box(QStringLiteral("Personnel"));
  fcbxDataSeries = box(QStringLiteral("Data Series"));
  auto* scope = new QGridLayout(fwpScope);
  scope->addWidget(fcbxAccounts, 0, 0);
  scope->addWidget(fcbxPersonnel, 1, 0);
  scope->addWidget(fcbxDataSeries, 2, 0);
  // Row and array index are the level: 0 territories, 1 districts, 2 regions. The same numbering
  // is used by LevelCount, EmptyCount and DoDelete.
  for (int level = 0; level < 3; ++level) {
    fcbxLevel[level] = box(QString());
    fcbxOnlyEmpty[level] = box(QString());
    scope->addWidget(fcbxLevel[level], level, 1);
    scope->addWidget(fcbxOnlyEmpty[level], level, 2);
    connect(fcbxLevel[level], &QCheckBox::toggled, this, [this] { LevelsChanged(); });
    connect(fcbxOnlyEmpty[level], &QCheckBox::toggled, this, [this] { LevelsChanged(); });
  }
  scope->setRowStretch(3, 1);

  fwpDataSeries = AddPage(kDeleteTitle, QStringLiteral("Select the data series you would like to delete (note: this "
                                                 "operation cannot be reversed)"));
  ftvDataSeries = new QTreeWidget(fwpDataSeries);
  ftvDataSeries->setHeaderHidden(true);
  ftvDataSeries->setColumnCount(1);
  ftvDataSeries->setSelectionBehavior(QAbstractItemView::SelectRows);
  ftvDataSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ftvDataSeries->setDragDropMode(QAbstractItemView::NoDragDrop);
  // Ticking a box arrives as itemChanged, so Next follows each tick at once.
  connect(ftvDataSeries, &QTreeWidget::itemChanged, this, [this] { UpdateNextButton(); });
  fbtnSelectNoData = new QPushButton(QStringLiteral("Select None"), fwpDataSeries);
  fbtnSelectAllData = new QPushButton(QStringLiteral("Select All"), fwpDataSeries);
  connect(fbtnSelectNoData, &QPushButton::clicked, this, [this] { TickAll(ftvDataSeries, false); });
  connect(fbtnSelectAllData, &QPushButton::clicked, this, [this] { TickAll(ftvDataSeries, true); });
  auto* series = new QVBoxLayout(fwpDataSeries);
  series->addWidget(ftvDataSeries, 1);
  auto* seriesButtons = new QHBoxLayout;
  seriesButtons->addWidget(fbtnSelectNoData);
  seriesButtons->addWidget(fbtnSelectAllData);
  seriesButtons->addStretch();
  series->addLayout(seriesButtons);

  fwpAccounts = AddPage(kDeleteTitle, QString());
  fcxlSegments = new QListWidget(fwpAccounts);
  connect(fcxlSegments, &QListWidget::itemChanged, this, [this] { UpdateNextButton(); });
  fbtnSelectNoSegments = new QPushButton(QStringLiteral("Select None"), fwpAccounts);
  fbtnSelectAllSegments = new QPushButton(QStringLiteral("Select All"), fwpAccounts);
  connect(fbtnSelectNoSegments, &QPushButton::clicked, this, [this] { TickAll(fcxlSegments, false); });
  connect(fbtnSelectAllSegments, &QPushButton::clicked, this, [this] { TickAll(fcxlSegments, true); });
  auto* segments = new QVBoxLayout(fwpAccounts);
  segments->addWidget(fcxlSegments, 1);
  auto* segmentButtons = new QHBoxLayout;
  segmentButtons->addWidget(fbtnSelectNoSegments);
  segmentButtons->addWidget(fbtnSelectAllSegments);
  segmentButtons->addStretch();
  segments->addLayout(segmentButtons);

  fwpPersonnel = AddPage(kDeleteTitle, QStringLiteral("Select the levels of personnel you would like to delete"));
  auto* personnel = new QVBoxLayout(fwpPersonnel);
  // A reference to the array slot is needed, as the loop stores the new boxes in the member array.
  for (QCheckBox*& role : fcbxRole) {
    role = box(QString());
    personnel->addWidget(role);
    connect(role, &QCheckBox::toggled, this, [this] { UpdateNextButton(); });
  }
  fcbxOnlyUnassigned = box(QStringLiteral("Only Delete Unassigned Personnel"));
  connect(fcbxOnlyUnassigned, &QCheckBox::toggled, this, [this] { UpdateNextButton(); });
  personnel->addWidget(fcbxOnlyUnassigned);
  personnel->addStretch();

  fwpConfirmation = AddPage(kDeleteTitle, QStringLiteral("Please confirm that you would like to delete the following "
                                                   "component of the alignment"));
  auto* confirmation = new QGridLayout(fwpConfirmation);
  // The six lines are, in order, data series, accounts, personnel, territories, districts and
  // regions. SetCaptions and ShowConfirmation rely on this order, so a new line means changing all
  // three places.
  for (int line = 0; line < 6; ++line) {
    flbCaption[line] = new QLabel(fwpConfirmation);
    flbCount[line] = new QLabel(QStringLiteral("-"), fwpConfirmation);
    confirmation->addWidget(flbCaption[line], line, 0);
    confirmation->addWidget(flbCount[line], line, 1);
  }
  confirmation->setRowStretch(6, 1);
  confirmation->setColumnStretch(1, 1);

  // Pairs each choice on the first page with the page that refines it. The levels have no such
  // page, because their "Only Empty" boxes sit right beside them.
  const std::pair<QCheckBox*, TWizardPage*> optional[] = {
      {fcbxDataSeries, fwpDataSeries}, {fcbxAccounts, fwpAccounts}, {fcbxPersonnel, fwpPersonnel}};
  // The page is copied into the lambda by an explicit initializer, since C++17 doesn't let a
  // lambda capture a structured binding by name alone.
  for (const auto& [check, page] : optional)
    connect(check, &QCheckBox::toggled, this, [this, page = page](bool on) {
      SetPageVisible(page, on);
      UpdateNextButton();
    });

  fCanNext = [this](bool byDefault) { return CanNext(byDefault); };
  // The counts are rebuilt each time the confirmation page is about to open, so going back and
  // changing a tick is reflected. This handler never refuses a page change.
  fOnPageChanging = [this](int, int to) {
    if (Page(to) == fwpConfirmation)
      ShowConfirmation();
    return true;
  };
  fOnPageEntered = [this](int) { UpdateNextButton(); };
  // The wait cursor object lives inside the try block, so it is already destroyed when the error
  // message appears. The dialog is accepted after a failure as well.
  fOnFinish = [this] {
    hide();
    try {
      TWaitCursor wait;
      DoDelete();
    } catch (const std::exception& e) {
      // What was deleted before the error stays, as one undo step.
      Prompts().Message(TPromptKind::pkError, kDeleteTitle, QString::fromStdString(e.what()));
    }
    accept();
  };
}

// The two pointers must be set first, as the steps below read through them. Only the addresses are
// kept, so both objects must outlive the use of the form. The last call is needed because the list
// filling blocks the signals that would refresh the button.
void TDeleteForm::Prepare(TSalesForceAlignment& alignment, TCommandCenter& commandCenter)
{
  fAlignment = &alignment;
  fCommandCenter = &commandCenter;
  SetCaptions();
  InitializePages();
  FillDataSeries();
  FillSegments();
  UpdateNextButton();
}

void TDeleteForm::Execute(TSalesForceAlignment& alignment, TCommandCenter& commandCenter)
{
  Prepare(alignment, commandCenter);
  exec();
}

// Takes the names of levels, roles and accounts from the alignment and disables each choice that
// has nothing to delete. With no districts, for example, the district box can't be ticked.
void TDeleteForm::SetCaptions()
{
  TSalesForceAlignment& a = *fAlignment;
  const TDataDefinition& data = a.DataDefinition();
  const QString levels[3] = {a.Territory().TerritoryNamePlural(), a.District().DistrictNamePlural(),
                             a.Region().RegionNamePlural()};
  const QString& accounts = a.Account().AccountPlural();
  fcbxAccounts->setText(accounts);
  fcbxAccounts->setEnabled(a.Account().Count() > 0);
  fcbxPersonnel->setEnabled(a.Rep().Count() > 0);
  fcbxDataSeries->setEnabled(data.NumericCount() + data.AccountTextCount() + data.ZipcodeTextCount() > 0);
  for (int level = 0; level < 3; ++level) {
    fcbxLevel[level]->setText(levels[level]);
    fcbxLevel[level]->setEnabled(LevelCount(level) > 0);
    fcbxOnlyEmpty[level]->setText(QStringLiteral("Only Empty ") + levels[level]);
  }
  const TSalesRepList& people = a.Rep();
  const QString roles[3] = {people.RepsCalledPlural(), people.DMsCalledPlural(), people.RMsCalledPlural()};
  const std::int32_t roleCounts[3] = {people.RepCount(), people.DMCount(), people.RMCount()};
  for (int role = 0; role < 3; ++role) {
    fcbxRole[role]->setText(roles[role]);
    fcbxRole[role]->setEnabled(roleCounts[role] > 0);
  }
  // With everybody assigned, this filter would leave nobody to delete, so it is disabled.
  fcbxOnlyUnassigned->setEnabled(people.UnassignedCount() > 0);
  fwpAccounts->SetDescription(QStringLiteral("Select the segments to delete, along with their ") + accounts);
  const QString captions[6] = {QStringLiteral("Data Series"), accounts, QStringLiteral("Personnel"),
                               levels[0], levels[1], levels[2]};
  for (int line = 0; line < 6; ++line)
    flbCaption[line]->setText(captions[line] + QStringLiteral(":"));
  // The "Only Empty" boxes depend on the empty counts of the alignment just set, so they are
  // brought up to date here too.
  LevelsChanged();
}

// The three optional pages start hidden and are shown by the toggled handlers of their boxes on
// the first page.
void TDeleteForm::InitializePages()
{
  for (TWizardPage* page : {fwpDataSeries, fwpAccounts, fwpPersonnel})
    SetPageVisible(page, false);
  SetCurrentPage(fwpScope);
}

// Lists the columns under up to three captions, all unticked.
void TDeleteForm::FillDataSeries()
{
  const TDataDefinition& data = fAlignment->DataDefinition();
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  const QString zipName = zips.ShapeName().isEmpty() ? QStringLiteral("Zip Code") : zips.ShapeName();
  // Adding and ticking rows would otherwise emit itemChanged for each of them; Prepare refreshes
  // the button once at the end instead.
  QSignalBlocker block(ftvDataSeries);
  ftvDataSeries->clear();
  // Adds one captioned group. The element callback turns an index into a name and a pointer, which
  // lets one routine serve three unrelated accessors. A kind without columns gets no caption.
  const auto group = [this](const QString& caption, int count, TSeriesKind kind, auto element) {
    if (count == 0)
      return;
    auto* node = new QTreeWidgetItem(ftvDataSeries, QStringList{caption});
    for (int i = 0; i < count; ++i) {
      auto [name, pointer] = element(i);
      auto* child = new QTreeWidgetItem(node, QStringList{name});
      // Rows can be ticked but not renamed.
      child->setFlags((child->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
      child->setCheckState(0, Qt::Unchecked);
      // The pointer is kept rather than the index, because an index would go stale once an earlier
      // column is deleted.
      child->setData(0, kDeleteElementRole, QVariant::fromValue<void*>(pointer));
      child->setData(0, kDeleteKindRole, int(kind));
    }
  };
  group(QStringLiteral("Numeric Data"), data.NumericCount(), skNumeric, [&data](int i) {
    TDataDefinitionElement* e = data.GetData(i);
    return std::pair{e->Name(), static_cast<void*>(e)};
  });
  group(fAlignment->Account().AccountName() + QStringLiteral(" Text Data"), data.AccountTextCount(), skAccountText,
        [&data](int i) {
          auto* e = data.AccountTextData(i);
          return std::pair{e->Name(), static_cast<void*>(e)};
        });
  group(zipName + QStringLiteral(" Text Data"), data.ZipcodeTextCount(), skZipcodeText, [&data](int i) {
    auto* e = data.ZipcodeTextData(i);
    return std::pair{e->Name(), static_cast<void*>(e)};
  });
  ftvDataSeries->expandAll();
}

// Shows each segment with its account count, such as "Key (1,250)", and "Unassigned" for a segment
// without a name.
void TDeleteForm::FillSegments()
{
  QSignalBlocker block(fcxlSegments);
  fcxlSegments->clear();
  const TSegmentList& list = fAlignment->Account().Segment();
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TSegment* s = list.GetSegment(i);
    const QString name = s->Name().isEmpty() ? QStringLiteral("Unassigned") : s->Name();
    auto* item = new QListWidgetItem(name + QStringLiteral(" (") + Count(s->Count()) + QStringLiteral(")"), fcxlSegments);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The const_cast is only there to fit a plain void pointer into the item; DoDelete reads it
    // back as a const segment.
    item->setData(kDeleteElementRole, QVariant::fromValue<void*>(const_cast<TSegment*>(s)));
  }
}

// Maps 0 to territories, 1 to districts and any other number to regions, as EmptyCount does.
int TDeleteForm::LevelCount(int level) const
{
  return level == 0 ? fAlignment->Territory().Count()
                    : level == 1 ? fAlignment->District().Count() : fAlignment->Region().Count();
}

int TDeleteForm::EmptyCount(int level) const
{
  return level == 0 ? fAlignment->Territory().EmptyCount()
                    : level == 1 ? fAlignment->District().EmptyCount() : fAlignment->Region().EmptyCount();
}

// Shows "Only Empty" beside a level only while that level is ticked, and enables it only if the
// level has an empty member.
void TDeleteForm::LevelsChanged()
{
  // A box may be toggled before Prepare has supplied an alignment.
  if (!fAlignment)
    return;
  // Clearing an "Only Empty" box below emits toggled and so enters this method again. That ends
  // after one nested call per box, because the box is then no longer checked.
  for (int level = 0; level < 3; ++level) {
    QCheckBox* only = fcbxOnlyEmpty[level];
    const bool on = fcbxLevel[level]->isChecked();
    only->setVisible(on);
    only->setEnabled(on && EmptyCount(level) > 0);
    // Without an empty object the whole level goes.
    if (EmptyCount(level) == 0 && only->isChecked())
      only->setChecked(false);
  }
  UpdateNextButton();
}

// Counts rows across all groups; the captions themselves aren't looked at.
int TDeleteForm::TickedDataSeries() const
{
  int n = 0;
  for (int g = 0; g < ftvDataSeries->topLevelItemCount(); ++g)
    for (int i = 0; i < ftvDataSeries->topLevelItem(g)->childCount(); ++i)
      n += ftvDataSeries->topLevelItem(g)->child(i)->checkState(0) == Qt::Checked ? 1 : 0;
  return n;
}

int TDeleteForm::TickedSegments() const
{
  int n = 0;
  for (int i = 0; i < fcxlSegments->count(); ++i)
    n += fcxlSegments->item(i)->checkState() == Qt::Checked ? 1 : 0;
  return n;
}

// Requires at least one choice on each page that asks for one. A false default is never
// overridden, and the confirmation page falls through to the default. "Only Empty" and "Only
// Delete Unassigned Personnel" don't count as choices, since they merely narrow others.
bool TDeleteForm::CanNext(bool byDefault) const
{
  if (!byDefault)
    return false;
  const TWizardPage* page = CurrentPage();
  if (page == fwpScope)
    return fcbxAccounts->isChecked() || fcbxPersonnel->isChecked() || fcbxDataSeries->isChecked() ||
           fcbxLevel[0]->isChecked() || fcbxLevel[1]->isChecked() || fcbxLevel[2]->isChecked();
  if (page == fwpDataSeries)
    return TickedDataSeries() > 0;
  if (page == fwpAccounts)
    return TickedSegments() > 0;
  if (page == fwpPersonnel)
    return fcbxRole[0]->isChecked() || fcbxRole[1]->isChecked() || fcbxRole[2]->isChecked();
  return byDefault;
}

void TDeleteForm::UpdateNextButton()
{
  UpdateButtons();
}

// Summarises the ticks without changing the alignment. A line that doesn't apply is greyed and
// shows a dash.
void TDeleteForm::ShowConfirmation()
{
  const auto show = [this](int line, bool on, const QString& text) {
    flbCaption[line]->setEnabled(on);
    flbCount[line]->setEnabled(on);
    flbCount[line]->setText(on ? text : QStringLiteral("-"));
  };
  const TDataDefinition& data = fAlignment->DataDefinition();
  const int series = TickedDataSeries();
  // Both the box on the first page and the ticks count, because ticks in the tree survive when the
  // user goes back and unticks "Data Series".
  show(0, fcbxDataSeries->isChecked() && series > 0,
       Count(series) + QStringLiteral(" of ") +
           Count(data.NumericCount() + data.AccountTextCount() + data.ZipcodeTextCount()) +
           QStringLiteral(" data series"));
  // This line counts segments, not the accounts in them: two ticked out of five reads "2 of 5
  // segments".
  const int segments = TickedSegments();
  show(1, fcbxAccounts->isChecked() && segments > 0,
       Count(segments) + QStringLiteral(" of ") + Count(fcxlSegments->count()) + QStringLiteral(" segments"));
  const TSalesRepList& people = fAlignment->Rep();
  const bool only = fcbxOnlyUnassigned->isChecked();
  // Each entry is either the whole role or just its unassigned people, matching the filter
  // DoDelete applies.
  const std::int32_t counts[3] = {only ? people.UnassignedRepCount() : people.RepCount(),
                                  only ? people.UnassignedDMCount() : people.DMCount(),
                                  only ? people.UnassignedRMCount() : people.RMCount()};
  // Adds up the ticked roles. With 40 reps and 5 district managers ticked among 50 people, the
  // line reads "45 of 50 people".
  qint64 c = 0;
  for (int role = 0; role < 3; ++role)
    if (fcbxRole[role]->isChecked())
      c += counts[role];
  show(2, fcbxPersonnel->isChecked() && c > 0,
       Count(c) + QStringLiteral(" of ") + Count(people.Count()) + QStringLiteral(" people"));
  for (int level = 0; level < 3; ++level)
    show(3 + level, fcbxLevel[level]->isChecked() && LevelCount(level) > 0,
         Count(fcbxOnlyEmpty[level]->isChecked() ? EmptyCount(level) : LevelCount(level)));
}

// Works in a fixed order: columns, people, accounts, then territories, districts and regions from
// the bottom up. Each stage checks its box on the first page before reading any finer choice. An
// exception leaves the remaining stages undone.
void TDeleteForm::DoDelete()
{
  TSalesForceAlignment& a = *fAlignment;
  TCommandCenter& center = *fCommandCenter;
  bool removedSeries = false;
  if (fcbxDataSeries->isChecked()) {
    // The ticked columns are copied out before the first deletion, so the deleting loop no longer
    // depends on the tree.
    std::vector<std::pair<int, void*>> ticked;
    for (int g = 0; g < ftvDataSeries->topLevelItemCount(); ++g)
      for (int i = 0; i < ftvDataSeries->topLevelItem(g)->childCount(); ++i) {
        const QTreeWidgetItem* node = ftvDataSeries->topLevelItem(g)->child(i);
        if (node->checkState(0) == Qt::Checked)
          ticked.emplace_back(node->data(0, kDeleteKindRole).toInt(), node->data(0, kDeleteElementRole).value<void*>());
      }
    TDataDefinition& data = a.DataDefinition();
    for (const auto& [kind, element] : ticked) {
      if (kind == skNumeric)
        data.DeleteNumeric(static_cast<TDataDefinitionElement*>(element));
      else if (kind == skAccountText)
        data.DeleteAccountTextField(static_cast<TAccountTextDataDefinitionElement*>(element));
      else
        data.DeleteZipcodeTextField(static_cast<TZipcodeTextDataDefinitionElement*>(element));
      removedSeries = true;
    }
  }
  if (!fcbxPersonnel->isChecked() && !fcbxAccounts->isChecked() && !fcbxLevel[0]->isChecked() &&
      !fcbxLevel[1]->isChecked() && !fcbxLevel[2]->isChecked())
    return;
  // Older steps hold accounts whose values would not follow the new columns.
  if (removedSeries)
    center.Clear();

  // Opened after the columns are dealt with, so the scope covers only the deletions made through
  // the command center below.
  TActionScope action(center);
  if (fcbxPersonnel->isChecked()) {
    const bool onlyUnassigned = fcbxOnlyUnassigned->isChecked();
    // The people list is counted afresh for each role, since the previous role may have shortened
    // it.
    for (int role = 0; role < 3; ++role) {
      if (!fcbxRole[role]->isChecked())
        continue;
      // Runs from the end so that removing entry i leaves the entries still to be visited, 0 to i
      // - 1, at their places.
      for (std::int32_t i = a.Rep().Count() - 1; i >= 0; --i) {
        TSalesRep* p = a.Rep().GetSalesRep(i);
        // With the filter on, a person is judged by the role being processed: for reps only a
        // missing territory matters.
        if (HasRole(p, role) && !(onlyUnassigned && AssignedInRole(p, role)))
          center.DeleteRep(p);
      }
    }
  }
  if (fcbxAccounts->isChecked()) {
    // All accounts are gathered before any is deleted. They are chained through Next, and deleting
    // during the walk could break the chain being followed. A single call then handles them all.
    std::vector<TAccount*> accounts;
    for (int i = fcxlSegments->count() - 1; i >= 0; --i) {
      const QListWidgetItem* item = fcxlSegments->item(i);
      if (item->checkState() != Qt::Checked)
        continue;
      const auto* segment = static_cast<const TSegment*>(item->data(kDeleteElementRole).value<void*>());
      for (TAccount* account = segment->FirstAccount(); account; account = account->Next())
        accounts.push_back(account);
    }
    // The list may be empty, as a ticked segment can have no accounts.
    center.DeleteAccounts(std::move(accounts));
  }
  if (fcbxLevel[0]->isChecked()) {
    const bool only = fcbxOnlyEmpty[0]->isChecked();
    // Counts down for the same reason as the people loop, as do the district and region loops.
    for (std::int32_t i = a.Territory().Count() - 1; i >= 0; --i) {
      TTerritory* t = a.Territory().Territory(i);
      // A territory is empty only when it has neither zip codes nor accounts; one with no zip
      // codes but two accounts stays. The counts are read now, after the account stage.
      if (!only || (t->Zipcodes().Count() == 0 && t->Accounts().Count() == 0))
        center.DeleteTerritory(t);
    }
  }
  if (fcbxLevel[1]->isChecked()) {
    const bool only = fcbxOnlyEmpty[1]->isChecked();
    for (std::int32_t i = a.District().Count() - 1; i >= 0; --i) {
      TDistrict* d = a.District().District(i);
      // A district is empty when it has no territories, read at this point, after the territory
      // stage. Zip codes and accounts aren't looked at.
      if (!only || d->TerritoryCount() == 0)
        center.DeleteDistrict(d);
    }
  }
  if (fcbxLevel[2]->isChecked()) {
    const bool only = fcbxOnlyEmpty[2]->isChecked();
    for (std::int32_t i = a.Region().Count() - 1; i >= 0; --i) {
      TRegion* r = a.Region().Region(i);
      // The same test one level up: only the number of districts decides.
      if (!only || r->DistrictCount() == 0)
        center.DeleteRegion(r);
    }
  }
  // Reached only when every deletion succeeded; an exception leaves through the destructor of the
  // scope object instead.
  action.End();
}
