/*
 * Turns the text on the clipboard into a list of accounts and zip codes, lets the user tick the
 * ones to change and runs one action on them through the command center. Prepare reads the text,
 * ParseText matches it against the alignment, and the resulting fPasteList is what the grid, the
 * wizard buttons, the map highlight and the actions work from. Each type choice parses the kept
 * text again, and each tick changes an item in place; both then redraw the map. The territory list
 * is sorted from fBox, so ShowOnMap has to run before SetupTerritoryCombo. Closing the window
 * clears the map selection it filled.
 */
#include "query/PasteForm.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

#include "views/ui/TableGridWidget.h"
#include "widgets/WaitCursor.h"
#include "commands/CommandCenter.h"
#include "geometry/GeoShape.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "query/QueryGrid.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Strings.h"
#include "views/TableViewParts.h"

namespace {

// Blank when nothing but spaces and control characters.
bool BlankEntry(const QString& text)
{
  // An empty string counts as blank too, since all_of is true for an empty range. A non-breaking
  // space (0xA0) is above 0x20 and does not.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

}  // namespace

// The list grid's events.
class TPasteForm::TPasteGridEvents : public ITableGridEvents {
public:
  explicit TPasteGridEvents(TPasteForm& form) : fForm(form) {}

  // Maps a grid row to its entry: row 0 is the header, so row 1 is fPasteList[0]. Returns null for
  // the header and for rows past the list, and callers rely on that. For row 0 the index wraps to
  // a huge value, but the aRow test rejects it first.
  const TPasteItem* Item(int aRow) const
  {
    const std::size_t i = std::size_t(aRow - 1);
    return aRow >= 1 && i < fForm.fPasteList.size() ? fForm.fPasteList[i].get() : nullptr;
  }
  bool CanEditCell(int aCol, int aRow) override
  {
    const TPasteItem* item = Item(aRow);
    // An unrecognized entry has nothing to act on, so its box cannot be ticked.
    return aCol == 0 && item && item->Recognized();
  }
  TGridEditor GetEditorType(int aCol, int aRow) override
  {
    (void)aRow;
    return aCol == 0 ? TGridEditor::geCheckBox : TGridEditor::geNone;
  }
  bool CanSelectCell(int aCol, int aRow) override
  {
    (void)aCol;
    const TPasteItem* item = Item(aRow);
    return item && item->Recognized();
  }
  void CheckBoxChange(int aCol, int aRow, TGridCheck state) override
  {
    (void)aCol;
    (void)state;
    fForm.CheckBoxChanged(aRow);
  }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    (void)aRow;
    return (aCol == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    (void)aCol;
    if (aRow == 0) {
      look.fBold = true;
      return;
    }
    const TPasteItem* item = Item(aRow);
    // Black marks what an action will touch; unticked and unrecognized entries are grey. The
    // colour follows fInclude, which is why a tick must repaint its row.
    look.fFontColor = item && item->fInclude && item->Recognized() ? clBlack : TColor(0x808080);
    if (aRow < fForm.fPasteGrid->RowCount() - 1)
      look.fBackground = RowBackground(fForm.fPreferences, aRow, false);
  }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override
  {
    (void)aCol;
    if (aRow < 1)
      return std::nullopt;
    return TGridBorder{aRow < fForm.fPasteGrid->RowCount() - 1, kTableSilver, 1};
  }

private:
  TPasteForm& fForm;
};

// ---------------------------------------------------------------------------
// Window

TPasteForm::TPasteForm(QWidget* parent) : TWizardForm(parent), fEvents(std::make_unique<TPasteGridEvents>(*this))
{
  setObjectName(QStringLiteral("PasteForm"));
  setWindowTitle(QStringLiteral("Paste From Clipboard"));
  resize(560, 460);
  BuildPages();
  // From the list, Back is offered only while at least one account and one zip code are ticked,
  // because with a single kind there is no type to choose. The lambdas are evaluated again on each
  // button update, so ticking a box can change the answer.
  fCanBack = [this](bool) {
    if (CurrentPage() == fwpList)
      return !OnlyAccounts() && !OnlyZips();
    return CurrentPage() == fwpTask;
  };
  fCanNext = [this](bool) {
    // The task page needs at least one ticked, recognized entry, so the actions do not start from
    // an empty choice.
    if (CurrentPage() == fwpList)
      return IncludedCount() > 0;
    return CurrentPage() == fwpType;
  };
  fCanFinish = [this](bool) { return CurrentPage() == fwpTask && TaskChosen(); };
  fOnPageEntered = [this](int) { UpdateWizardButtons(); };
  // The action runs before done(), because done() clears the map selection and asks for the
  // redraw, which should show the result.
  fOnFinish = [this] {
    PerformAction();
    done(QDialog::Accepted);
  };
}

TPasteForm::~TPasteForm()
{
  // The fEvents member is destroyed before the base class deletes the child widgets, so the grid
  // must let go of it here or it would hold a dangling pointer while it is torn down.
  fPasteGrid->SetEvents(nullptr);
}

void TPasteForm::BuildPages()
{
  fwpType = AddPage(QStringLiteral("Paste From Clipboard"), QStringLiteral("What type of data is on the clipboard?"));
  auto* typeLayout = new QVBoxLayout(fwpType);
  frbAccount = new QRadioButton(QStringLiteral("Account IDs"), fwpType);
  frbZipcode = new QRadioButton(QStringLiteral("Zip Codes"), fwpType);
  frbBoth = new QRadioButton(QStringLiteral("Both Account && Zip Codes"), fwpType);
  for (QRadioButton* rb : {frbAccount, frbZipcode, frbBoth})
    typeLayout->addWidget(rb);
  typeLayout->addStretch(1);
  // The clicked signal is not sent by setChecked, so Prepare can preset a type button without
  // starting a second parse.
  connect(frbAccount, &QRadioButton::clicked, this, [this] { TypeChosen(cdtAccount); });
  connect(frbZipcode, &QRadioButton::clicked, this, [this] { TypeChosen(cdtZipcode); });
  connect(frbBoth, &QRadioButton::clicked, this, [this] { TypeChosen(cdtBoth); });

  fwpList = AddPage(QStringLiteral("Paste From Clipboard:"), QStringLiteral("Select the items you'd Like to change"));
  auto* listLayout = new QVBoxLayout(fwpList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new TTableGridWidget(fwpList);
  fPasteGrid = grid->Model();
  listLayout->addWidget(grid);

  fwpTask = AddPage(QStringLiteral("Paste From Clipboard:"), QStringLiteral("Select the action you'd like to perform"));
  auto* taskLayout = new QVBoxLayout(fwpTask);
  frbAssignToTerritory = new QRadioButton(QStringLiteral("Assign To an Existing Territory"), fwpTask);
  fcbxTerritories = new QComboBox(fwpTask);
  fcbxTerritories->setItemDelegate(new TSwatchItemDelegate(fcbxTerritories));
  fcbxTerritories->setMinimumWidth(240);
  frbNewTerritory = new QRadioButton(QStringLiteral("Create a New Territory"), fwpTask);
  frbDeleteAccounts = new QRadioButton(QStringLiteral("Delete Accounts"), fwpTask);
  frbUnassignAccounts = new QRadioButton(QStringLiteral("Unassign Accounts"), fwpTask);
  taskLayout->addWidget(frbAssignToTerritory);
  taskLayout->addWidget(fcbxTerritories);
  for (QRadioButton* rb : {frbNewTerritory, frbDeleteAccounts, frbUnassignAccounts})
    taskLayout->addWidget(rb);
  taskLayout->addStretch(1);
  // The four buttons share fwpTask as parent and so exclude each other. The territory box is shown
  // only with the assign choice, the one action that reads it.
  for (QRadioButton* rb : {frbAssignToTerritory, frbNewTerritory, frbDeleteAccounts, frbUnassignAccounts})
    connect(rb, &QRadioButton::clicked, this, [this] {
      UpdateWizardButtons();
      fcbxTerritories->setVisible(frbAssignToTerritory->isChecked());
    });
}

void TPasteForm::Execute(TCommandCenter& aCommand, TMapSelection& aMapSelection, TPreferences& aPreferences,
                         TOnRefreshDisplay aOnRefreshDisplay)
{
  if (Prepare(aCommand, aMapSelection, aPreferences, std::move(aOnRefreshDisplay)))
    exec();
}

// Returns false when there is nothing to show, and Execute then skips the modal loop. The
// references passed in are kept as pointers, so those objects must outlive the use of the window.
bool TPasteForm::Prepare(TCommandCenter& aCommand, TMapSelection& aMapSelection, TPreferences& aPreferences,
                         TOnRefreshDisplay aOnRefreshDisplay)
{
  // Read once: a type change parses this text again, not the clipboard.
  fClipBoardText = QGuiApplication::clipboard()->text();
  // Held in an optional so that the wait cursor can be dropped before the message below waits for
  // the user; otherwise it ends on return.
  std::optional<TWaitCursor> wait(std::in_place);
  fCommandCenter = &aCommand;
  fMapSelection = &aMapSelection;
  fPreferences = &aPreferences;
  fOnRefreshDisplay = std::move(aOnRefreshDisplay);
  fAlignment = aCommand.Alignment();
  const TSalesForceAlignment& a = *fAlignment;
  const QString territory = a.Territory().TerritoryName();
  const QString accounts = a.Account().AccountPlural();
  const QString zips = a.Zipcode().ShapeNamePlural();
  frbNewTerritory->setText(QStringLiteral("Create a New ") + territory);
  frbAssignToTerritory->setText(QStringLiteral("Assign to an Existing ") + territory);
  frbDeleteAccounts->setText(QStringLiteral("Delete ") + accounts);
  frbUnassignAccounts->setText(QStringLiteral("Unassign ") + accounts);
  frbAccount->setText(accounts);
  frbZipcode->setText(zips);
  frbBoth->setText(accounts + QStringLiteral(" && ") + zips);
  fcbxTerritories->setVisible(false);

  // Parse as both first: the result tells which kinds are present and so which page comes first.
  fDataType = cdtBoth;
  ParseClipboard();
  // Entries that match nothing stay in the list, so it is empty only when the clipboard had no
  // text other than blanks.
  if (fPasteList.empty()) {
    wait.reset();
    // Nothing has been put in the map selection yet, so this keeps done() from clearing what was
    // selected before.
    fClosed = true;
    Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Terivane"),
                      QStringLiteral("No ") + a.Zipcode().ShapeName() + QStringLiteral(" or ") +
                          a.Account().AccountName() + QStringLiteral(" IDs were found on the clipboard"));
    return false;
  }
  TWizardPage* start = fwpList;
  if (OnlyAccounts()) {
    frbAccount->setChecked(true);
    fDataType = cdtAccount;
  } else if (OnlyZips()) {
    frbZipcode->setChecked(true);
    fDataType = cdtZipcode;
  } else {
    frbBoth->setChecked(true);
    // Only a mixed list needs the type question; otherwise the wizard opens directly on the list.
    start = fwpType;
  }
  // Parsed as both, a list of only accounts or only zip codes is the list
  // that type gives.
  ShowOnMap();
  FillPasteGrid();
  // Needs the fBox that ShowOnMap has just built, as its centre is the point the distances are
  // measured from.
  SetupTerritoryCombo();
  SetCurrentPage(start);
  UpdateWizardButtons();
  return true;
}

void TPasteForm::done(int result)
{
  TWizardForm::done(result);
  // Runs the cleanup at most once per showing, and not at all if Prepare has not set a selection.
  if (fClosed || !fMapSelection)
    return;
  fClosed = true;
  // Cleared before the redraw, so the map stops highlighting the pasted items. The account list
  // may also still hold accounts that DeletePasted has just removed.
  fMapSelection->SelectedZips().Clear();
  fMapSelection->SelectedAccounts().clear();
  fMapSelection->SelectedShape().Clear();
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

// ---------------------------------------------------------------------------
// Entries

std::vector<std::unique_ptr<TPasteItem>> TPasteForm::ParseText(const QString& text, TClipboardDataType type,
                                                               TSalesForceAlignment& alignment)
{
  QStringList parts;
  // Tabs and line breaks separate entries, so cells copied from a spreadsheet come in one by one.
  // Spaces and commas do not split: "A1, B2" is one entry. A blank piece, such as one between a
  // carriage return and a line feed, is skipped below.
  SplitStringMulti(text, {QChar(9), QChar(10), QChar(13)}, parts);
  TAlignmentAccounts& accounts = alignment.Account();
  TAlignmentZipcodes& zips = alignment.Zipcode();
  std::vector<std::unique_ptr<TPasteItem>> list;
  list.reserve(std::size_t(parts.size()));
  // Duplicates are judged by the object found, not by the text, so two spellings of one zip code
  // give one row. Unrecognized text is not compared: if 12345 is a known zip code and xyz matches
  // nothing, the entries 12345, 12345, xyz, xyz give three rows.
  QSet<const TAccount*> accountsTaken;
  QSet<const TZipcode*> zipsTaken;
  for (const QString& entry : parts) {
    if (BlankEntry(entry))
      continue;
    auto item = std::make_unique<TPasteItem>(entry);
    if (type != cdtZipcode)
      item->fAccount = accounts.Find(entry);
    // Accounts are tried first, so when both types are allowed an ID that fits an account and a
    // zip code is taken as the account. The zip lookup uses the cleaned text, the account lookup
    // the raw entry.
    if (type != cdtAccount && !item->fAccount)
      item->fZipcode = zips.Find(zips.Clean(entry, 0), false);
    if (item->fAccount) {
      item->fType = ptAccount;
      item->fTerritory = item->fAccount->Territory();
      if (accountsTaken.contains(item->fAccount))
        continue;
      accountsTaken.insert(item->fAccount);
    } else if (item->fZipcode) {
      item->fType = ptZipcode;
      item->fTerritory = item->fZipcode->Territory();
      if (zipsTaken.contains(item->fZipcode))
        continue;
      zipsTaken.insert(item->fZipcode);
    } else {
      // Kept in the list but unticked, so the user can see which entries were not matched.
      item->fInclude = false;
    }
    list.push_back(std::move(item));
  }
  return list;
}

void TPasteForm::ParseClipboard()
{
  // Replaces the items and so discards any ticks the user changed. Pointers to the old items are
  // invalid afterwards.
  fPasteList = ParseText(fClipBoardText, fDataType, *fAlignment);
}

int TPasteForm::IncludedCount() const
{
  return int(std::count_if(fPasteList.begin(), fPasteList.end(),
                           [](const auto& item) { return item->Recognized() && item->fInclude; }));
}

bool TPasteForm::OnlyAccounts() const
{
  // Asks whether no zip code is ticked, not whether an account is. Unticking the last zip code
  // therefore makes it true, and with nothing ticked both this and OnlyZips are true. An empty
  // list gives false.
  return !fPasteList.empty() && std::none_of(fPasteList.begin(), fPasteList.end(), [](const auto& item) {
    return item->Recognized() && item->fInclude && item->fType == ptZipcode;
  });
}

bool TPasteForm::OnlyZips() const
{
  return !fPasteList.empty() && std::none_of(fPasteList.begin(), fPasteList.end(), [](const auto& item) {
    return item->Recognized() && item->fInclude && item->fType == ptAccount;
  });
}

void TPasteForm::TypeChosen(TClipboardDataType type)
{
  fDataType = type;
  ParseClipboard();
  ShowOnMap();
  FillPasteGrid();
  UpdateWizardButtons();
}

void TPasteForm::UpdateWizardButtons()
{
  // Deleting and unassigning take accounts only, so one ticked zip code disables both. The state
  // is set before UpdateButtons, whose Finish test looks at whether the chosen button is enabled.
  const bool accountsOnly = OnlyAccounts();
  frbDeleteAccounts->setEnabled(accountsOnly);
  frbUnassignAccounts->setEnabled(accountsOnly);
  frbAssignToTerritory->setEnabled(fAlignment && fAlignment->Territory().Count() > 0);
  UpdateButtons();
}

// ---------------------------------------------------------------------------
// Map

void TPasteForm::ShowOnMap()
{
  // The box and the selection are rebuilt from the ticked items on each call, so an unticked item
  // simply drops out.
  fBox = TGeoBox();
  TZipcodeSet& zips = fMapSelection->SelectedZips();
  TSelectedAccountList& accounts = fMapSelection->SelectedAccounts();
  zips.Clear();
  accounts.clear();
  TGeoShapeList shapes;
  bool first = true;
  // The first item replaces the box and later ones extend it; extending from the start would mix
  // in the coordinates of the default box.
  const auto add = [&](const auto& what) {
    if (first)
      fBox.Assign(what);
    else
      fBox.Add(what);
    first = false;
  };
  for (const auto& item : fPasteList) {
    if (!item->fInclude || !item->Recognized())
      continue;
    if (item->fType == ptAccount) {
      add(TGeoPoint(item->fAccount->Longitude(), item->fAccount->Latitude()));
      accounts.push_back(item->fAccount);
    } else {
      TZipcode* z = item->fZipcode;
      // A zip code with a shape counts with its whole extent, one without with its location only.
      if (z->Shape())
        add(z->Shape()->Box());
      else
        add(z->Location());
      zips.TryAdd(z);
      // Zip codes that are points have no outline to merge, but they are still in the selection
      // and in the box.
      if (z->Shape() && !z->IsPoint())
        shapes.Add(z->Shape());
    }
  }
  TGeoShape& shape = fMapSelection->SelectedShape();
  shape.Clear();
  if (shapes.Count() > 0)
    shape.MergeShapeList(shapes);
  // A single account gives a box of zero area, which is no extent to zoom to, so the map view
  // stays where it is.
  if (!first && !fBox.IsZeroArea()) {
    fBox.SetMargin(0.03);
    if (TMapZoom* zoom = fCommandCenter->MapZoom())
      zoom->SetZoom(fBox);
  }
  if (fOnRefreshDisplay)
    fOnRefreshDisplay();
}

// ---------------------------------------------------------------------------
// List page

void TPasteForm::FillPasteGrid()
{
  TTableGrid& g = *fPasteGrid;
  // Detached while the rows are rebuilt, so the grid cannot call back on a half-filled state;
  // attached again as the last step.
  g.SetEvents(nullptr);
  g.BeginUpdate();
  g.SplitAllCells();
  g.ClearAll();
  // One header row and one row per entry: three entries make four rows, with entry i on row i + 1.
  // Item and CheckBoxChanged undo the same shift.
  g.SetSize(4, int(fPasteList.size()) + 1);
  g.SetFixedRows(1);
  TGridLook look = PreferencesGridLook(fPreferences);
  look.fSelectionColor = LightenColor(fPreferences->GridSelectionColor(), 0.5);
  look.fFloatingFooter = false;
  look.fStretchCol = 2;
  look.fRowHeight = kQueryRowHeight;
  g.SetLook(look);
  g.SetCell(1, 0, QStringLiteral("Clipboard Item"));
  g.SetCell(2, 0, QStringLiteral("Name"));
  g.SetCell(3, 0, fAlignment->Territory().TerritoryName());
  for (std::size_t i = 0; i < fPasteList.size(); ++i) {
    const TPasteItem& item = *fPasteList[i];
    const int r = int(i) + 1;
    const bool known = item.Recognized();
    g.SetCheckState(0, r, known && item.fInclude ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
    g.SetCell(1, r, item.fRawID);
    if (!known) {
      g.SetCell(2, r, QStringLiteral("-"));
      g.SetCell(3, r, QStringLiteral("-"));
      continue;
    }
    g.SetCell(2, r, item.fType == ptAccount ? item.fAccount->Name() : item.fZipcode->Name());
    g.SetCell(3, r, item.fTerritory ? item.fTerritory->ID() : QStringLiteral("Not Assigned"));
  }
  for (int c = 0; c < 4; ++c)
    AutoSizeSampled(g, c, 4);
  g.EndUpdate();
  g.SetEvents(fEvents.get());
}

void TPasteForm::CheckBoxChanged(int aRow)
{
  const std::size_t i = std::size_t(aRow - 1);
  if (aRow < 1 || i >= fPasteList.size())
    return;
  TPasteItem& item = *fPasteList[i];
  // Flips the stored tick instead of taking the state the grid reports, so this must be called
  // exactly once per change of the box.
  item.fInclude = !item.fInclude;
  fPasteGrid->RepaintRow(aRow);
  for (QRadioButton* rb : {frbAssignToTerritory, frbNewTerritory, frbDeleteAccounts, frbUnassignAccounts}) {
    // Qt does not let the checked button of an exclusive group be unchecked by code, so
    // exclusivity is lifted for the moment. The task choice is dropped because the new ticks may
    // rule it out.
    rb->setAutoExclusive(false);
    rb->setChecked(false);
    rb->setAutoExclusive(true);
  }
  UpdateWizardButtons();
  ShowOnMap();
}

// ---------------------------------------------------------------------------
// Target list and actions

void TPasteForm::SetupTerritoryCombo()
{
  const TGeoPoint reference = fBox.Center();
  std::vector<TTerritory*> list = fAlignment->Territory().List();
  // Nearest first by the centre of the shape; those without one last.
  SortByDistance(list, [&](const TTerritory* t) {
    return t->Shape() && t->Shape()->Count() > 0 ? t->Shape()->Center().Distance2(reference) : 1e10;
  });
  fcbxTerritories->clear();
  // Each item carries its territory pointer as data, which AssignPasted reads back.
  for (TTerritory* t : list) {
    AddSwatchComboItem(fcbxTerritories, IdNameText(t->ID(), t->Name()), t, t->Color());
  }
  if (fcbxTerritories->count() > 0)
    fcbxTerritories->setCurrentIndex(0);
}

bool TPasteForm::TaskChosen() const
{
  // A button can stay checked after it has been disabled, for example Delete once a zip code is
  // ticked, so both states are tested. PerformAction applies the same test.
  for (const QRadioButton* rb : {frbAssignToTerritory, frbNewTerritory, frbDeleteAccounts, frbUnassignAccounts})
    if (rb->isChecked() && rb->isEnabled())
      return true;
  return false;
}

void TPasteForm::PerformAction()
{
  const auto chosen = [](const QRadioButton* rb) { return rb->isChecked() && rb->isEnabled(); };
  if (chosen(frbAssignToTerritory))
    AssignPasted();
  else if (chosen(frbNewTerritory))
    CreatePastedTerritory();
  else if (chosen(frbUnassignAccounts))
    UnassignPasted();
  else if (chosen(frbDeleteAccounts))
    DeletePasted();
}

void TPasteForm::BuildSets(TTerritoryZips& zips, TTerritoryAccounts& accounts) const
{
  // In this scope a ticked zip code brings its accounts along. An account may then arrive twice,
  // once by its own entry and once through its zip code, hence TryAdd.
  const bool withAccounts = fCommandCenter->AlignmentScope() == asZipsAccounts;
  for (const auto& item : fPasteList) {
    if (!item->fInclude || !item->Recognized())
      continue;
    if (item->fType == ptAccount) {
      accounts.TryAdd(item->fAccount);
      continue;
    }
    zips.TryAdd(item->fZipcode);
    if (withAccounts)
      for (const TZipAccounts::TEntry& e : item->fZipcode->Accounts().Entries())
        accounts.TryAdd(static_cast<TAccount*>(e.fAccount));
  }
}

void TPasteForm::AssignPasted()
{
  // An empty box yields a null pointer, and the action then ends before any scope is opened.
  auto* target = static_cast<TTerritory*>(fcbxTerritories->currentData().value<void*>());
  if (!target)
    return;
  TTerritoryZips zips;
  TTerritoryAccounts accounts;
  BuildSets(zips, accounts);
  // One scope encloses both assignments, so zip codes and accounts belong to the same action. The
  // sets are built before it opens.
  TActionScope action(*fCommandCenter);
  if (!zips.Empty())
    fCommandCenter->AssignZips(target, zips);
  if (!accounts.Empty())
    fCommandCenter->AssignAccounts(target, accounts);
}

void TPasteForm::CreatePastedTerritory()
{
  TTerritoryZips zips;
  TTerritoryAccounts accounts;
  BuildSets(zips, accounts);
  TActionScope action(*fCommandCenter);
  // Created inside the scope, so the new territory and what it receives form one action.
  TTerritory* t = fCommandCenter->AddTerritory();
  if (!zips.Empty())
    fCommandCenter->AssignZips(t, zips);
  if (!accounts.Empty())
    fCommandCenter->AssignAccounts(t, accounts);
}

void TPasteForm::UnassignPasted()
{
  TTerritoryAccounts accounts;
  // Looks at the account's present territory, not the one noted at parsing, and leaves out
  // accounts that have none.
  for (const auto& item : fPasteList)
    if (item->fInclude && item->fAccount && item->fType == ptAccount && item->fAccount->Territory())
      accounts.TryAdd(item->fAccount);
  // Nothing to unassign records nothing.
  if (accounts.Empty())
    return;
  TActionScope action(*fCommandCenter);
  fCommandCenter->UnassignAccounts(accounts);
}

void TPasteForm::DeletePasted()
{
  // A plain vector is enough, since ParseText has already dropped repeated accounts.
  std::vector<TAccount*> accounts;
  for (const auto& item : fPasteList)
    if (item->fInclude && item->fAccount && item->fType == ptAccount)
      accounts.push_back(item->fAccount);
  TActionScope action(*fCommandCenter);
  fCommandCenter->DeleteAccounts(std::move(accounts));
}
