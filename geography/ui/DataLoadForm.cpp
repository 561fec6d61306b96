/*
 * Leads the user through importing a spreadsheet: choosing sheet and header row, dragging columns
 * onto data types, sorting job titles or merging series, confirming, and running the import.
 * Prepare reads the file into a load event (fDataLoad) and builds the column mapping on it; the
 * pages then edit those two shared objects, and RunImport finally executes the event. The form
 * does its own paging: the Next and Back handlers fill the page they lead to and call Go, which
 * works out the optional pages again. Three flags for Next, Back and Cancel, together with
 * fRunning, decide which buttons work and whether the window may close. The drag-and-drop lists
 * and grid event classes at the top are helpers that report back to the form.
 */
#include "geography/ui/DataLoadForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/ProgressWindow.h"
#include "views/ui/TableGridWidget.h"
#include "widgets/WaitCursor.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/Workbook.h"

namespace {

const QString kTitle = QStringLiteral("Import Data");
const QString kMime = QStringLiteral("application/x-terivane-mapping-columns");
// Both sizes include the heading row and the row-number column, so the preview shows at most 99
// columns and 49 rows of a sheet.
constexpr int kRawCols = 100, kRawRows = 50;
// Files from this size on are read behind a progress window.
constexpr qint64 kProgressFileSize = 1 << 20;
// A fixed locale keeps the digit grouping the same on every system: 12345 is written as 12,345
// whatever the user's regional settings are.
const QLocale& Grouping()
{
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// The tree a drag started in (one drag at a time).
const TMappingTreeView* gDragSource = nullptr;

}  // namespace

QString FormatCountOrDash(std::int64_t value)
{
  return value == 0 ? QStringLiteral("-") : Grouping().toString(qlonglong(value));
}

// The count excludes the duplicates, so the share is taken of both together: 5 duplicates beside
// 95 records give 100 * 5 / 100, shown as "5 duplicates (5.0%)". Leaving early for zero or less
// also keeps the divisor from being zero, and adding as double avoids an integer overflow.
QString DuplicateText(std::int32_t duplicates, std::int32_t count)
{
  if (duplicates <= 0)
    return {};
  const double share = 100.0 * duplicates / (double(count) + duplicates);
  return "  " + FormatCountOrDash(duplicates) + (duplicates == 1 ? " duplicate (" : " duplicates (") +
         Grouping().toString(share, 'f', 1) + "%)";
}

// The remark starts above 50: 50 stays "50", 51 gets the remark, and 0 becomes a dash.
QString SegmentText(std::int32_t segments)
{
  return FormatCountOrDash(segments) + (segments > 50 ? QStringLiteral(" (that's a lot!)") : QString());
}

// ---------------------------------------------------------------------------
// Mapping trees

TMappingTreeView::TMappingTreeView(TColumnMapping& mapping, bool typeTree, QWidget* parent)
    : QTreeView(parent), fMapping(mapping), fTypeTree(typeTree)
{
  // The two views differ only in which of the mapping's trees they show. The view does not own
  // that model; it belongs with the mapping, which changes the nodes on a drop.
  setModel(typeTree ? &mapping.TypeTree() : &mapping.ColumnTree());
  setHeaderHidden(true);
  setRootIsDecorated(typeTree);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Nodes that the mapping inserts could land under a collapsed parent and seem to vanish after a
  // drop, so the tree is opened again after each insertion.
  connect(model(), &QAbstractItemModel::rowsInserted, this, [this] { expandAll(); });
}

QStandardItemModel& TMappingTreeView::Model() const
{
  return fTypeTree ? fMapping.TypeTree() : fMapping.ColumnTree();
}

std::vector<QStandardItem*> TMappingTreeView::SelectedNodes() const
{
  std::vector<QStandardItem*> nodes;
  // The first accepted node sets the parent for the rest; selected nodes under another parent are
  // left out silently. Top-level nodes have a null parent and therefore count as siblings.
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
    QStandardItem* node = Model().itemFromIndex(i);
    // Only columns travel; in the type tree only siblings.
    if (fMapping.ElementOf(node) && (nodes.empty() || node->parent() == nodes.front()->parent()))
      nodes.push_back(node);
  }
  return nodes;
}

void TMappingTreeView::startDrag(Qt::DropActions)
{
  // Headings give no nodes, so trying to drag just a heading starts nothing.
  if (SelectedNodes().empty())
    return;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  // The data is empty on purpose: the format name alone marks the drag, and the receiving view
  // reads the nodes from gDragSource.
  mime->setData(kMime, QByteArray());
  drag->setMimeData(mime);
  gDragSource = this;
  // This call returns only once the drag has ended, so gDragSource is set for exactly as long as a
  // drop can arrive.
  drag->exec(Qt::MoveAction);
  gDragSource = nullptr;
}

// Decides for both moving and dropping. The column tree refuses its own nodes and leaves the
// target null, as the place within it does not matter. The type tree also takes its own nodes, so
// a column can go from one type to another, and passes the node under the pointer, which is null
// over empty space.
bool TMappingTreeView::Accepts(QDropEvent* event, QStandardItem** target) const
{
  if (!event->mimeData()->hasFormat(kMime) || !gDragSource)
    return false;
  const std::vector<QStandardItem*> dragged = gDragSource->SelectedNodes();
  if (!fTypeTree)
    return gDragSource != this && fMapping.CanDropOnColumns(dragged);
  *target = Model().itemFromIndex(indexAt(event->position().toPoint()));
  return fMapping.CanDropOnType(dragged, *target);
}

void TMappingTreeView::dragEnterEvent(QDragEnterEvent* event)
{
  // On entering, just the format is checked; whether the nodes fit the place under the pointer is
  // decided on each move. Refusing here would stop the move events from coming.
  if (event->mimeData()->hasFormat(kMime))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMappingTreeView::dragMoveEvent(QDragMoveEvent* event)
{
  QStandardItem* target = nullptr;
  if (Accepts(event, &target))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMappingTreeView::dropEvent(QDropEvent* event)
{
  QStandardItem* target = nullptr;
  // The test is repeated because it also finds the target node, which the drop on the type tree
  // needs.
  if (!Accepts(event, &target)) {
    event->ignore();
    return;
  }
  // The list is taken before the mapping moves anything, since moving nodes changes the selection
  // it is read from.
  const std::vector<QStandardItem*> dragged = gDragSource->SelectedNodes();
  const bool done = fTypeTree ? fMapping.DropOnType(dragged, target) : fMapping.DropOnColumns(dragged);
  event->setDropAction(Qt::IgnoreAction);  // the mapping moved the nodes itself
  event->accept();
  // The callback runs only if the mapping really moved something; the form uses it to open the
  // type tree and update its buttons.
  if (done && fOnDropped)
    fOnDropped();
}

// ---------------------------------------------------------------------------
// Job-title lists

class TJobTitleList : public QListWidget {
public:
  // The level is the list's position on the page: 0 for representatives, 1 for district managers,
  // 2 for region managers. MoveJobTitles writes it into the titles that are dropped here.
  TJobTitleList(int level, TDataLoadForm& form, QWidget* parent) : QListWidget(parent), fLevel(level), fForm(form)
  {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
  }
  int Level() const { return fLevel; }

protected:
  void startDrag(Qt::DropActions) override
  {
    if (selectedItems().isEmpty())
      return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The suffix makes a format of its own, so that title lists refuse dragged columns and the
    // mapping trees refuse dragged titles.
    mime->setData(kMime + "-titles", QByteArray());
    drag->setMimeData(mime);
    sSource = this;
    drag->exec(Qt::MoveAction);
    sSource = nullptr;
  }
  void dragEnterEvent(QDragEnterEvent* e) override { Check(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { Check(e); }
  void dropEvent(QDropEvent* e) override
  {
    if (!Check(e))
      return;
    // The form moves the entries itself, so the drag is reported as ignored rather than as a move.
    e->setDropAction(Qt::IgnoreAction);
    fForm.MoveJobTitles(sSource, this);
  }

private:
  // Accepts or refuses the event and returns which, for entering, moving and dropping alike. A
  // list refuses its own entries, and sSource is null unless a title list started the current
  // drag.
  bool Check(QDropEvent* e)
  {
    const bool ok = sSource && sSource != this && e->mimeData()->hasFormat(kMime + "-titles");
    if (ok)
      e->acceptProposedAction();
    else
      e->ignore();
    return ok;
  }
  // Shared by the title lists and set only while a drag runs; a second drag cannot overlap,
  // because the first one blocks in exec.
  static inline TJobTitleList* sSource = nullptr;
  int fLevel;
  TDataLoadForm& fForm;
};

// ---------------------------------------------------------------------------
// Grid events

class TDataLoadForm::TRawEvents : public ITableGridEvents {
public:
  explicit TRawEvents(TDataLoadForm& form) : fForm(form) {}
  void ClickCell(int aCol, int aRow) override { fForm.RawDataGridClickCell(aCol, aRow); }
  Qt::Alignment GetAlignment(int aCol, int aRow) override
  {
    return (aCol == 0 || aRow == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
  }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override
  {
    // The colour is worked out from the current header row whenever a cell is drawn, so choosing
    // another row needs just a repaint. Column 0 with the row numbers keeps its normal look.
    if (aCol > 0 && fForm.fDataLoad && aRow == fForm.fDataLoad->HeaderRow()) {
      look.fBackground = TColor(153 | (0 << 8) | (0 << 16));
      look.fFontColor = clWhite;
    }
  }

private:
  TDataLoadForm& fForm;
};

class TDataLoadForm::TMergeEvents : public ITableGridEvents {
public:
  explicit TMergeEvents(TDataLoadForm& form) : fForm(form) {}

  // The element of a data row and whether it is numeric.
  TLoadDataElement* Element(int aRow, bool* numeric = nullptr) const
  {
    // Grid row 0 is the heading, and the numeric elements come before the text ones. With 3
    // numeric and 2 text elements, row 3 is fNumeric[2], row 4 gives t = 0 and so fText[0], and
    // row 6 gives nullptr, as does row 0.
    const int i = aRow - 1;
    const auto& n = fNumeric;
    if (i >= 0 && i < int(n.size())) {
      if (numeric)
        *numeric = true;
      return n[std::size_t(i)];
    }
    const int t = i - int(n.size());
    if (t >= 0 && t < int(fText.size())) {
      if (numeric)
        *numeric = false;
      return fText[std::size_t(t)];
    }
    return nullptr;
  }
  bool CanEditCell(int aCol, int aRow) override
  {
    TLoadDataElement* e = Element(aRow);
    // The reset box can be edited only for an element that is merged into an existing series; a
    // new series has nothing to reset.
    return e && (aCol == 2 || (aCol == 3 && e->MergeIndex() >= 0));
  }
  TGridEditor GetEditorType(int aCol, int) override
  {
    return aCol == 2 ? TGridEditor::geList : aCol == 3 ? TGridEditor::geCheckBox : TGridEditor::geNone;
  }
  void GetEditorProp(int, int aRow, std::vector<TGridComboItem>& items, int& selected) override
  {
    bool numeric = true;
    TLoadDataElement* e = Element(aRow, &numeric);
    if (!e)
      return;
    // "Create New" takes position 0, so a list position is always the merge index plus one.
    // ComboObjectChange relies on the same shift when it turns the choice back.
    items.push_back({CreateNew(numeric), std::any()});
    for (const QString& name : SeriesNames(numeric))
      items.push_back({name, std::any()});
    // A merge index of -1, meaning a new series, selects position 0.
    selected = e->MergeIndex() + 1;
  }
  void ComboObjectChange(int, int aRow, int k, const std::any&) override
  {
    if (TLoadDataElement* e = Element(aRow)) {
      // Position 3 gives merge index 2 with reset on; position 0 gives -1, reset off and a new
      // data series. Choosing a merge therefore ticks the reset box each time, even if the user
      // had cleared it for an earlier choice.
      e->SetMergeIndex(k - 1);
      e->SetReset(k > 0);
      e->SetNewDataSeries(k == 0);
      // The grid stores its own text and check state, so both cells are written again to match the
      // changed element.
      fForm.fMergeGrid->SetCell(2, aRow, MappedText(aRow));
      fForm.fMergeGrid->SetCheckState(3, aRow, e->Reset() ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
    }
  }
  void CheckBoxChange(int, int aRow, TGridCheck state) override
  {
    if (TLoadDataElement* e = Element(aRow); e && e->MergeIndex() >= 0)
      e->SetReset(state == TGridCheck::gcChecked);
  }
  Qt::Alignment GetAlignment(int, int) override { return Qt::AlignCenter; }
  void GetCellColor(int, int aRow, TGridCellLook& look) override
  {
    if (aRow == 0)
      return;
    look.fFontColor = clBlack;
    // Even rows are white and odd ones tinted; without preferences there is no tint to take and
    // the rows are all white.
    look.fBackground = aRow % 2 == 0 || !fForm.fPreferences ? clWhite : fForm.fPreferences->GridPastleColor();
  }
  std::optional<TGridBorder> GetCellBorder(int, int aRow) override
  {
    if (aRow == 0)
      return std::nullopt;
    return TGridBorder{aRow != fForm.fMergeGrid->RowCount() - 1, TColor(0x808080)};
  }

  static QString CreateNew(bool numeric)
  {
    return numeric ? QStringLiteral("Create New Numeric Series (Click for Merge Options)")
                   : QStringLiteral("Create New Text Series (Click for Merge Options)");
  }
  // The position in this list is the merge index stored in the elements, so the order must stay
  // that of the data definition, with no names left out or sorted.
  QStringList SeriesNames(bool numeric) const
  {
    QStringList names;
    const TDataDefinition& dd = fForm.ImportedProject()->Alignment().DataDefinition();
    if (numeric)
      for (int i = 0; i < dd.NumericCount(); ++i)
        names << dd.GetData(i)->Name();
    else
      for (int i = 0; i < dd.AccountTextCount(); ++i)
        names << dd.AccountTextData(i)->Name();
    return names;
  }
  QString MappedText(int aRow) const
  {
    bool numeric = true;
    TLoadDataElement* e = Element(aRow, &numeric);
    if (!e)
      return {};
    if (e->MergeIndex() < 0)
      return CreateNew(numeric);
    const QStringList names = SeriesNames(numeric);
    // An index past the end of the series gives an empty text instead of reading outside the list.
    return e->MergeIndex() < names.size() ? names[e->MergeIndex()] : QString();
  }

  // Plain pointers to the load event's elements. FillMergeGrid fetches them afresh before the
  // merge page is shown, which matters because a reload of the sheet may have come between.
  std::vector<TLoadDataElement*> fNumeric, fText;

private:
  TDataLoadForm& fForm;
};

// ---------------------------------------------------------------------------
// The form

TDataLoadForm::TDataLoadForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kTitle);
  btnFinish()->hide();
  // Twice a second is how often TimerTimer looks whether the balloon has gone; the timer runs only
  // while Next is locked by ShowBalloon.
  fTimer.setInterval(500);
  connect(&fTimer, &QTimer::timeout, this, &TDataLoadForm::TimerTimer);
  // A balloon should not float over other programs. It is hidden just while the timer runs, so
  // ordinary tooltips are left alone, and the next tick then unlocks Next.
  connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && fTimer.isActive())
      QToolTip::hideText();
  });
  // The sheet page is the first in order, so there is no way back from it, even though the wizard
  // opens on the mapping page after it.
  fCanBack = [this](bool) { return fBackEnabled && CurrentPage() != ftsRowSheet; };
  fCanNext = [this](bool) { return fNextEnabled; };
  // The Finish button stays unused: after the import the Next button is given the caption "Finish"
  // and closes the form.
  fCanFinish = [](bool) { return false; };
  fCanCancel = [this](bool) { return fCancelEnabled; };
  // While the import runs the window refuses to close, since the load event is still working on
  // data the form holds.
  fOnCloseQuery = [this] { return fCancelEnabled && !fRunning; };
  // Returning true tells the wizard that the form has done the paging for Next and Back itself;
  // other buttons are left to the base class.
  fOnButtonClick = [this](TWizardButton b) {
    if (b == TWizardButton::wbNext)
      btnNextClick();
    else if (b == TWizardButton::wbBack)
      btnBackClick();
    else
      return false;
    return true;
  };
}

// Prepare can fail before the pages are built, in which case there are no grids to detach.
TDataLoadForm::~TDataLoadForm()
{
  // The grids' models outlive their events.
  if (fRawGrid)
    fRawGrid->SetEvents(nullptr);
  if (fMergeGrid)
    fMergeGrid->SetEvents(nullptr);
}

// The new project created by an import comes first, then the load event's project, then the one
// passed to Prepare. Callers thus see the right alignment before, during and after the import.
TProject* TDataLoadForm::ImportedProject() const
{
  return fNewProject ? fNewProject.get() : fDataLoad ? fDataLoad->Project() : fProject;
}

QListWidget* TDataLoadForm::tvReps() const { return fLists[0]; }
QListWidget* TDataLoadForm::tvDistrictManagers() const { return fLists[1]; }
QListWidget* TDataLoadForm::tvRegionManagers() const { return fLists[2]; }

QLabel* TDataLoadForm::SummaryValue(const QString& key) const
{
  // An unknown key gives nullptr; looking it up with find avoids adding an empty entry to the map.
  auto it = fValues.find(key);
  return it == fValues.end() ? nullptr : it->second;
}

QLabel* TDataLoadForm::SummaryDuplicates(const QString& key) const
{
  auto it = fDuplicates.find(key);
  return it == fDuplicates.end() ? nullptr : it->second;
}

std::unique_ptr<TProject> TDataLoadForm::Execute(TProject* xProject, const QString& xFileName,
                                                 const TPreferences* xPreferences, std::function<bool()> saveBeforeNew)
{
  // Null is returned when the file could not be read. Otherwise the new project, if the import
  // made one, is handed over however the dialog was closed, because the import has already run
  // inside it.
  if (!Prepare(xProject, xFileName, xPreferences, std::move(saveBeforeNew)))
    return nullptr;
  exec();
  return TakeNewProject();
}

// Sets up a run without showing the form; false means the file could not be read and the user has
// been told. The order matters: the load event comes first, the mapping is built on it, the tree
// views need the mapping, and the captions and countries need the widgets from BuildPages.
bool TDataLoadForm::Prepare(TProject* xProject, const QString& xFileName, const TPreferences* xPreferences,
                            std::function<bool()> saveBeforeNew)
{
  fProject = xProject;
  fPreferences = xPreferences;
  fFileName = xFileName;
  fSaveBeforeNew = std::move(saveBeforeNew);
  // A large file takes a moment to read: a progress window says so at once.
  std::unique_ptr<TProgressForm> progress;
  // The limit is 1,048,576 bytes. For a file that does not exist the size is 0, so no window
  // appears and the error comes from reading it.
  if (QFileInfo(xFileName).size() >= kProgressFileSize) {
    progress = std::make_unique<TProgressForm>(parentWidget());
    progress->Execute();
    progress->ProgressUpdate(nullptr, QStringLiteral("Reading ") + QFileInfo(xFileName).fileName(), 0);
  }
  fBaseGeography = std::make_unique<TBaseGeographyList>(false);
  try {
    const TWaitCursor wait;
    fDataLoad = std::make_unique<TLoadDataEvent>(xProject, xPreferences, xFileName);
  } catch (const std::exception& e) {
    // The progress window goes first so that it does not stand beside the error box.
    progress.reset();
    Prompts().MessageDetail(TPromptKind::pkError, kTitle, QStringLiteral("Could not open file"),
                            QDir::toNativeSeparators(xFileName) + ": " + QString::fromUtf8(e.what()));
    return false;
  }
  if (progress)
    progress->ProgressUpdate(nullptr, QStringLiteral("Setting up the import"), 1);
  const TSalesForceAlignment& al = xProject->Alignment();
  // The alignment's own terms replace the default wording of the tree. The two shape names do so
  // only when they are filled, so an alignment without them keeps the defaults.
  TMappingWords words;
  words.fAccount = al.Account().AccountName();
  words.fAccountPlural = al.Account().AccountPlural();
  if (!al.Zipcode().ShapeName().isEmpty())
    words.fZipcode = al.Zipcode().ShapeName();
  if (!al.Zipcode().ShapeNamePlural().isEmpty())
    words.fZipcodePlural = al.Zipcode().ShapeNamePlural();
  words.fRep = al.Rep().RepsCalled();
  words.fRepPlural = al.Rep().RepsCalledPlural();
  words.fTerritory = al.Territory().TerritoryName();
  words.fDistrict = al.District().DistrictName();
  words.fRegion = al.Region().RegionName();
  fMapping = std::make_unique<TColumnMapping>(*fDataLoad, words, al.Zipcode().ShapeTypeID());
  BuildPages();
  SetLevelCaptions();
  FillCountries();
  fMapping->BuildTypeTree();
  fMapping->BuildColumnTree();
  fTypeView->expandAll();
  // The wizard opens on the mapping page, as the file is already read and its columns are listed.
  // The sheet page is reached with Back if another sheet or header row is wanted.
  Go(ftsAssignData);
  return true;
}

// Creates the widgets of the pages; the AddPage calls fix the page order. It needs fMapping, which
// the tree views are bound to as they are created.
void TDataLoadForm::BuildPages()
{
  ftsRowSheet = AddPage(kTitle, QStringLiteral("Select the worksheet to import and the header row:"));
  ftsAssignData = AddPage(
      kTitle, QStringLiteral("Drag the items on the left which you'd like to import to the corresponding data type on the right"));
  ftsRepJobTitles = AddPage(kTitle, QStringLiteral("Drag the job titles to the corresponding level of management"));
  ftsDataMerge = AddPage(kTitle, QStringLiteral("Create a new data series or merge with an existing data series"));
  ftsConfirm = AddPage(kTitle, QStringLiteral("Confirm how the data will be imported:"));
  ftsProcess = AddPage(kTitle, QStringLiteral("Your data is being sucked in!"));

  // Sheet and header row.
  {
    auto* l = new QVBoxLayout(ftsRowSheet);
    auto* raw = new TTableGridWidget(ftsRowSheet);
    fRawGrid = raw->Model();
    fRawEvents = std::make_unique<TRawEvents>(*this);
    TGridLook look = fRawGrid->Look();
    look.fFloatingFooter = false;
    fRawGrid->SetLook(look);
    fRawGrid->SetEvents(fRawEvents.get());
    fTabSet = new QTabBar(ftsRowSheet);
    fTabSet->setShape(QTabBar::RoundedSouth);
    l->addWidget(raw, 1);
    l->addWidget(fTabSet);
    connect(fTabSet, &QTabBar::currentChanged, this, &TDataLoadForm::TabSetChange);
  }
  // Mapping.
  {
    auto* l = new QVBoxLayout(ftsAssignData);
    auto* splitter = new QSplitter(Qt::Horizontal, ftsAssignData);
    // Takes the view by reference so that one helper fills both fColumnView and fTypeView.
    const auto side = [&](const QString& caption, TMappingTreeView*& view, bool typeTree) {
      auto* w = new QWidget(splitter);
      auto* v = new QVBoxLayout(w);
      v->setContentsMargins(0, 0, 0, 0);
      v->addWidget(new QLabel(caption, w));
      view = new TMappingTreeView(*fMapping, typeTree, w);
      // The callback uses fTypeView, which is set only by the second call of the helper; that is
      // in time, since no drop can happen before the page is shown.
      view->fOnDropped = [this] {
        fTypeView->expandAll();
        UpdateButtons();
      };
      v->addWidget(view, 1);
      splitter->addWidget(w);
    };
    side(QStringLiteral("Columns in Spreadsheet"), fColumnView, false);
    side(QStringLiteral("Type of Data"), fTypeView, true);
    l->addWidget(splitter, 1);
  }
  // Job titles.
  {
    auto* l = new QHBoxLayout(ftsRepJobTitles);
    // The loop index becomes the level of the list, so fLists[1] holds the titles of level 1;
    // FillJobTitles depends on this match.
    for (int level = 0; level < 3; ++level) {
      auto* v = new QVBoxLayout;
      fListCaptions[level] = new QLabel(ftsRepJobTitles);
      fLists[level] = new TJobTitleList(level, *this, ftsRepJobTitles);
      v->addWidget(fListCaptions[level]);
      v->addWidget(fLists[level], 1);
      l->addLayout(v, 1);
    }
  }
  // Merge.
  {
    auto* l = new QVBoxLayout(ftsDataMerge);
    auto* merge = new TTableGridWidget(ftsDataMerge);
    fMergeGrid = merge->Model();
    fMergeEvents = std::make_unique<TMergeEvents>(*this);
    TGridLook look = fMergeGrid->Look();
    look.fFloatingFooter = false;
    fMergeGrid->SetLook(look);
    fMergeGrid->SetEvents(fMergeEvents.get());
    l->addWidget(merge, 1);
  }
  // Confirmation.
  {
    auto* g = new QGridLayout(ftsConfirm);
    fcbxUseExisting = new QCheckBox(QStringLiteral("Use Existing Base Geography:"), ftsConfirm);
    fcbxUseExisting->setLayoutDirection(Qt::RightToLeft);
    g->addWidget(fcbxUseExisting, 0, 0, 1, 2, Qt::AlignRight);
    // These keys link the captions, values and duplicate labels, and the array order is the row
    // order. Code that uses a key not listed here with the maps' [] operator would get a null
    // label.
    const QString keys[] = {"Filename", "Country", "BaseGeography", "Type", "Record", "Accounts",
                            "Segments", "Territories", "Districts", "Regions", "People"};
    int row = 1;
    for (const QString& key : keys) {
      auto* caption = new QLabel(ftsConfirm);
      auto* value = new QLabel(ftsConfirm);
      auto* dup = new QLabel(ftsConfirm);
      dup->hide();
      fCaptions[key] = caption;
      fValues[key] = value;
      fDuplicates[key] = dup;
      g->addWidget(caption, row, 0, Qt::AlignRight);
      auto* h = new QHBoxLayout;
      h->addWidget(value);
      // Country and base geography have a label for the existing value and a list for choosing a
      // new one in the same row; UseExistingChanged shows one or the other.
      if (key == "Country") {
        fcbxCountry = new QComboBox(ftsConfirm);
        h->addWidget(fcbxCountry);
      } else if (key == "BaseGeography") {
        fcbxBaseGeography = new QComboBox(ftsConfirm);
        h->addWidget(fcbxBaseGeography);
      }
      h->addWidget(dup);
      h->addStretch(1);
      g->addLayout(h, row, 1);
      ++row;
    }
    fCaptions["Filename"]->setText(QStringLiteral("Filename:"));
    fCaptions["Country"]->setText(QStringLiteral("Country:"));
    fCaptions["BaseGeography"]->setText(QStringLiteral("Base Geography:"));
    fCaptions["Type"]->setText(QStringLiteral("Type of Data:"));
    fCaptions["Record"]->setText(QStringLiteral("Record Count:"));
    fCaptions["Segments"]->setText(QStringLiteral("Segments:"));
    flbWarning = new QLabel(ftsConfirm);
    flbWarning->setWordWrap(true);
    flbWarning->setAlignment(Qt::AlignCenter);
    flbWarning->hide();
    g->addWidget(flbWarning, row, 0, 1, 2);
    g->setRowStretch(row + 1, 1);
    connect(fcbxUseExisting, &QCheckBox::toggled, this, &TDataLoadForm::UseExistingChanged);
    connect(fcbxCountry, &QComboBox::currentIndexChanged, this, &TDataLoadForm::CountryChanged);
    connect(fcbxBaseGeography, &QComboBox::currentIndexChanged, this, &TDataLoadForm::BaseGeographyChanged);
  }
  // Progress.
  {
    auto* v = new QVBoxLayout(ftsProcess);
    flbTask = new QLabel(ftsProcess);
    fProgress = new QProgressBar(ftsProcess);
    fProgress->setRange(0, 100);
    fProgress->setValue(0);
    v->addStretch(1);
    v->addWidget(flbTask);
    v->addWidget(fProgress);
    auto* g = new QGridLayout;
    flbErrors = new QLabel(QStringLiteral("Import Errors:"), ftsProcess);
    flbErrorCount = new QLabel(ftsProcess);
    fbtnErrorReport = new QPushButton(QStringLiteral("Save"), ftsProcess);
    fbtnErrorReport->setToolTip(QStringLiteral("Save an Error Report to Disk"));
    flbRetired = new QLabel(ftsProcess);
    flbRetiredCount = new QLabel(ftsProcess);
    fbtnRetiredReport = new QPushButton(QStringLiteral("Save"), ftsProcess);
    g->addWidget(flbErrors, 0, 0);
    g->addWidget(flbErrorCount, 0, 1);
    g->addWidget(fbtnErrorReport, 0, 2);
    g->addWidget(flbRetired, 1, 0);
    g->addWidget(flbRetiredCount, 1, 1);
    g->addWidget(fbtnRetiredReport, 1, 2);
    // These stay hidden until ShowResults knows the counts.
    for (QWidget* w : std::initializer_list<QWidget*>{flbErrors, flbErrorCount, fbtnErrorReport, flbRetired,
                                                       flbRetiredCount, fbtnRetiredReport})
      w->hide();
    v->addLayout(g);
    auto* errors = new TTableGridWidget(ftsProcess);
    fErrorGrid = errors->Model();
    TGridLook look = fErrorGrid->Look();
    look.fFloatingFooter = false;
    // Column 3 holds the reason, the longest text, and takes up the remaining width.
    look.fStretchCol = 3;
    fErrorGrid->SetLook(look);
    fErrorGridWidget = errors;
    errors->hide();
    v->addWidget(errors, 4);
    v->addStretch(1);
    connect(fbtnErrorReport, &QPushButton::clicked, this, &TDataLoadForm::btnErrorReportClick);
    connect(fbtnRetiredReport, &QPushButton::clicked, this, &TDataLoadForm::btnRetiredReportClick);
  }
}

// The level names come from the open alignment, so the form speaks of territories, districts and
// people in the user's own terms. The labels must exist already, hence the call after BuildPages.
void TDataLoadForm::SetLevelCaptions()
{
  const TSalesForceAlignment& al = fProject->Alignment();
  fCaptions["Territories"]->setText(al.Territory().TerritoryNamePlural() + ":");
  fCaptions["Accounts"]->setText(al.Account().AccountPlural() + ":");
  fCaptions["People"]->setText(al.Rep().RepsCalledPlural() + " and Managers:");
  fCaptions["Districts"]->setText(al.District().DistrictNamePlural() + ":");
  fCaptions["Regions"]->setText(al.Region().RegionNamePlural() + ":");
  fListCaptions[0]->setText(al.Rep().RepsCalledPlural());
  fListCaptions[1]->setText(al.Rep().DMsCalledPlural());
  fListCaptions[2]->setText(al.Rep().RMsCalledPlural());
}

void TDataLoadForm::FillCountries()
{
  QStringList names;
  fCountries.clear();
  fBaseGeography->ListCountries(names, fCountries);
  {
    // Adding items to an empty list selects the first one, which would run CountryChanged before
    // the list is complete.
    const QSignalBlocker block(fcbxCountry);
    fcbxCountry->clear();
    fcbxCountry->addItems(names);
  }
  const int own = int(names.indexOf(fDataLoad->Country()));
  // The list already stands at index 0 after filling, and setting 0 again would send no signal.
  // Going through -1 makes the next line a real change, so CountryChanged runs. A country that is
  // not in the list gives -1, which max turns into the first entry.
  fcbxCountry->setCurrentIndex(-1);
  fcbxCountry->setCurrentIndex(names.isEmpty() ? -1 : std::max(own, 0));
  UseExistingChanged();
}

void TDataLoadForm::CountryChanged()
{
  const int i = fcbxCountry->currentIndex();
  // Signals are held back while the list is refilled, which is why BaseGeographyChanged is called
  // by hand at the end.
  const QSignalBlocker block(fcbxBaseGeography);
  fcbxBaseGeography->clear();
  // The old choice is dropped first, so that a return without a valid country leaves no geography
  // of the previous one behind.
  fDataLoad->SetNewBaseGeography(nullptr);
  if (i < 0 || i >= int(fCountries.size()))
    return;
  QStringList names;
  std::vector<TBaseGeographyType*> types;
  fCountries[std::size_t(i)]->ListGeographyTypes(names, types);
  // The names and types run in parallel; each item carries its type as a plain pointer, which
  // BaseGeographyChanged reads back.
  for (int k = 0; k < names.size(); ++k)
    fcbxBaseGeography->addItem(names[k], QVariant::fromValue(static_cast<void*>(types[std::size_t(k)])));
  TBaseGeographyType* def = fCountries[std::size_t(i)]->DefaultGeography();
  const auto it = std::find(types.begin(), types.end(), def);
  // If the country's default is not among the types, the first item stays selected, as adding it
  // to the empty list chose it.
  if (it != types.end())
    fcbxBaseGeography->setCurrentIndex(int(it - types.begin()));
  if (!fcbxUseExisting->isChecked())
    BaseGeographyChanged();
}

void TDataLoadForm::BaseGeographyChanged()
{
  auto* type = static_cast<TBaseGeographyType*>(fcbxBaseGeography->currentData().value<void*>());
  // With an empty list the pointer is null, and with the existing geography kept the choice must
  // not count, so both cases pass nullptr.
  fDataLoad->SetNewBaseGeography(type && !fcbxUseExisting->isChecked() ? type->Current() : nullptr);
}

void TDataLoadForm::UseExistingChanged()
{
  const bool existing = fcbxUseExisting->isChecked();
  // This flag also decides in RunImport whether the user is offered a save first.
  fDataLoad->SetNewGeography(!existing);
  fValues["Country"]->setVisible(existing);
  fValues["BaseGeography"]->setVisible(existing);
  fcbxCountry->setVisible(!existing);
  fcbxBaseGeography->setVisible(!existing);
  if (existing)
    fDataLoad->SetNewBaseGeography(nullptr);
  else
    BaseGeographyChanged();
}

void TDataLoadForm::Go(TWizardPage* page)
{
  // At most one of the job-title and merge pages is on the route.
  const bool jobs = JobTitleRoute();
  SetPageVisible(ftsRepJobTitles, jobs);
  SetPageVisible(ftsDataMerge, !jobs && fDataLoad->CanMergeData());
  SetCurrentPage(page);
  Refresh();
}

void TDataLoadForm::Refresh() { UpdateButtons(); }

bool TDataLoadForm::JobTitleRoute() const
{
  // Needs personnel data as well as a column assigned to the job title; without that column there
  // is nothing to sort into levels.
  return fDataLoad && fDataLoad->IsRepData() && fDataLoad->TypeToElement().count(dtRepJobTitle) > 0;
}

void TDataLoadForm::btnNextClick()
{
  // Next is locked while a balloon is up and during the import; the check also covers calls that
  // do not come from the enabled button.
  if (!fNextEnabled)
    return;
  TWizardPage* page = CurrentPage();
  if (page == ftsRowSheet) {
    // The sheet is read again only if the sheet or header row differs from what btnBackClick
    // noted. If nothing changed, the columns the user has already assigned stay where they are; a
    // rebuild starts the mapping anew.
    if (fDataLoad->SheetName() != fOldWorkSheet || fDataLoad->HeaderRow() != fOldHeader) {
      const TWaitCursor wait;
      fDataLoad->LoadData();
      fMapping->Rebuild();
      fTypeView->expandAll();
    }
    Go(ftsAssignData);
  } else if (page == ftsAssignData) {
    QString title, text;
    // The event supplies the title and text that say what is missing, and the page stays.
    if (!fDataLoad->IsSufficientData(title, text)) {
      ShowBalloon(title, text);
      return;
    }
    if (JobTitleRoute()) {
      FillJobTitles();
      Go(ftsRepJobTitles);
    } else if (fDataLoad->CanMergeData()) {
      FillMergeGrid();
      Go(ftsDataMerge);
    } else {
      FillSummary();
      Go(ftsConfirm);
    }
  } else if (page == ftsRepJobTitles || page == ftsDataMerge) {
    FillSummary();
    Go(ftsConfirm);
  } else if (page == ftsConfirm) {
    // RunImport moves to the progress page by itself, because the user may still stop it at the
    // save question.
    RunImport();
  } else if (page == ftsProcess) {
    done(QDialog::Accepted);
  }
}

void TDataLoadForm::btnBackClick()
{
  TWizardPage* page = CurrentPage();
  // There is nothing before the sheet page, and once the import has run it cannot be stepped back
  // from.
  if (page == ftsRowSheet || page == ftsProcess || !fBackEnabled)
    return;
  const TWaitCursor wait;
  if (page == ftsAssignData) {
    // Noted for btnNextClick, which compares them to decide whether the sheet must be read again.
    fOldWorkSheet = fDataLoad->SheetName();
    fOldHeader = fDataLoad->HeaderRow();
    FillSheetTabs();
    Go(ftsRowSheet);
  } else if (page == ftsRepJobTitles || page == ftsDataMerge) {
    Go(ftsAssignData);
  } else if (page == ftsConfirm) {
    // Mirrors the route taken by Next. The job titles are not filled again here, since
    // FillJobTitles would reset the levels the user has set by dragging; the merge grid can be
    // refilled because its choices are stored in the elements.
    if (JobTitleRoute())
      Go(ftsRepJobTitles);
    else if (fDataLoad->CanMergeData()) {
      FillMergeGrid();
      Go(ftsDataMerge);
    } else
      Go(ftsAssignData);
  }
}

void TDataLoadForm::ShowBalloon(const QString& title, const QString& text)
{
  // Keeps the message as plain text beside the marked-up form that the tooltip shows.
  fBalloonText = title + "\n" + text;
  const QRect r(btnNext()->mapToGlobal(QPoint(0, 0)), btnNext()->size());
  // Title and text are escaped because they are put into markup; a name containing "<" would
  // otherwise be swallowed. The balloon lasts five seconds at most.
  QToolTip::showText(r.center(), "<b>" + title.toHtmlEscaped() + "</b><br>" + text.toHtmlEscaped(), btnNext(), {},
                     5000);
  // Next stays locked until TimerTimer finds the balloon gone, so repeated clicks do not stack up
  // messages.
  fNextEnabled = false;
  UpdateButtons();
  fTimer.start();
}

void TDataLoadForm::moveEvent(QMoveEvent* event)
{
  // The tooltip is a window of its own and would stay behind at the old place of the button.
  if (fTimer.isActive())
    QToolTip::hideText();
  TWizardForm::moveEvent(event);
}

void TDataLoadForm::resizeEvent(QResizeEvent* event)
{
  if (fTimer.isActive())
    QToolTip::hideText();
  TWizardForm::resizeEvent(event);
}

void TDataLoadForm::TimerTimer()
{
  // Checks for any visible tooltip and tries again at the next tick, so Next comes back up to half
  // a second after the balloon has gone.
  if (QToolTip::isVisible())
    return;
  fTimer.stop();
  fNextEnabled = true;
  UpdateButtons();
}

// ---------------------------------------------------------------------------
// Sheet page

void TDataLoadForm::FillSheetTabs()
{
  TkvXLSFile& xls = fDataLoad->XLS();
  const int active = xls.ActiveSheet();
  {
    // Removing and adding tabs changes the current one, and each change would make TabSetChange
    // switch the sheet and refill the grid.
    const QSignalBlocker block(fTabSet);
    while (fTabSet->count() > 0)
      fTabSet->removeTab(0);
    // Sheets are numbered from 1 and tabs from 0, hence the minus one below and the plus one in
    // TabSetChange.
    for (int s = 1; s <= xls.SheetCount(); ++s)
      fTabSet->addTab(xls.GetSheetName(s));
    fTabSet->setCurrentIndex(active - 1);
  }
  xls.SetActiveSheet(active);
  FillRawDataGrid();
}

void TDataLoadForm::FillRawDataGrid()
{
  const TkvXLSFile& xls = fDataLoad->XLS();
  fRawGrid->BeginUpdate();
  fRawGrid->SetSize(kRawCols, kRawRows);
  fRawGrid->SetFixedRows(1);
  for (int c = 1; c < kRawCols; ++c)
    fRawGrid->SetCell(c, 0, TkvXLSFile::ColumnLetters(c));
  // Grid row r shows sheet row r. With 30 rows and 8 columns of data, rows 1 to 30 get texts from
  // 8 columns and rows 31 to 49 just their numbers.
  const int rows = std::min(kRawRows - 1, xls.RowCount()), cols = std::min(kRawCols - 1, xls.ColCount());
  for (int r = 1; r < kRawRows; ++r) {
    fRawGrid->SetCell(0, r, QString::number(r));
    if (r <= rows)
      for (int c = 1; c <= cols; ++c)
        fRawGrid->SetCell(c, r, xls.GetStringFromCell(r, c));
  }
  // The picture in the row-number column marks the header row; RawDataGridClickCell moves it
  // along.
  fRawGrid->SetImage(0, fDataLoad->HeaderRow(), 0);
  fRawGrid->EndUpdate();
  fRawGrid->AutoSizeColumn(0, 40);
}

void TDataLoadForm::TabSetChange(int index)
{
  // The tab bar reports -1 when it has no tabs left.
  if (index < 0)
    return;
  fDataLoad->XLS().SetActiveSheet(index + 1);
  // The name goes into the load event as well, because btnNextClick compares it to see whether
  // another sheet was chosen.
  fDataLoad->SetSheetName(fDataLoad->XLS().SheetName());
  FillRawDataGrid();
}

void TDataLoadForm::RawDataGridClickCell(int aCol, int aRow)
{
  (void)aCol;
  // Clicks on the column letters or on the present header row change nothing. Any column will do,
  // as the whole row is chosen.
  if (aRow <= 0 || aRow >= kRawRows || aRow == fDataLoad->HeaderRow())
    return;
  // The old picture must go before the header row is set, since its place is read from the event.
  fRawGrid->RemoveImage(0, fDataLoad->HeaderRow());
  fDataLoad->SetHeaderRow(aRow);
  fRawGrid->SetImage(0, aRow, 0);
  fRawGrid->Repaint();
}

// ---------------------------------------------------------------------------
// Job titles and merge

void TDataLoadForm::FillJobTitles()
{
  fDataLoad->LoadJobTitles();
  // The entries point to the job titles held by the event, so the lists are emptied before that
  // list is cleared further down.
  for (TJobTitleList* l : fLists)
    l->clear();
  TLoadDataElement* e = fDataLoad->ElementOf(dtRepJobTitle);
  if (!e)
    return;
  // Collects the distinct titles of the column with the number of times each occurs.
  e->Process(fDataLoad->XLS(), fDataLoad->HeaderRow());
  auto& list = fDataLoad->JobTitleList();
  list.clear();
  const auto* db = fDataLoad->JobTitlesDB();
  for (const auto& [title, count] : *e->Dictionary()) {
    if (title.isEmpty())
      continue;
    auto job = std::make_unique<TRepJobTitle>(title);
    job->SetCount(count);
    // A title that the job-title database does not know starts at level 0, among the
    // representatives, and can be dragged from there.
    int level = 0;
    if (db && db->count(title)) {
      level = db->at(title);
      job->SetLevel(level);
    }
    // The address stays valid after the move, because only the owning pointer goes into the list
    // and not the object itself.
    TRepJobTitle* raw = job.get();
    list.push_back(std::move(job));
    // A stored level outside 0 to 2 has no list on the page; the title keeps that level in the
    // event but is not shown.
    if (level < 0 || level > 2)
      continue;
    auto* item = new QListWidgetItem(title + " (" + QString::number(count) + ")");
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(raw)));
    fLists[level]->addItem(item);
  }
}

void TDataLoadForm::MoveJobTitles(QListWidget* from, QListWidget* to)
{
  // Anything that is not a title list has no level to give, so the call does nothing.
  auto* target = dynamic_cast<TJobTitleList*>(to);
  if (!from || !target || from == to)
    return;
  target->clearSelection();
  const QList<QListWidgetItem*> items = from->selectedItems();
  for (QListWidgetItem* item : items) {
    auto* job = static_cast<TRepJobTitle*>(item->data(Qt::UserRole).value<void*>());
    // Changes the title object itself, which both the old and the new entry point to; the import
    // therefore sees the level without any further step.
    job->SetLevel(target->Level());
    auto* copy = new QListWidgetItem(item->text());
    copy->setData(Qt::UserRole, item->data(Qt::UserRole));
    target->addItem(copy);
    // The moved entries are left selected in their new list, so they can be dragged on at once.
    copy->setSelected(true);
    // takeItem gives the entry up to the caller, so it must be deleted here; the title behind it
    // belongs to the event and lives on.
    delete from->takeItem(from->row(item));
  }
}

void TDataLoadForm::FillMergeGrid()
{
  const TDataDefinition& dd = ImportedProject()->Alignment().DataDefinition();
  fMergeEvents->fNumeric.clear();
  fMergeEvents->fText.clear();
  // Elements are listed only if the project already has series of their kind; with none there is
  // nothing to merge with, so they are left out of the grid.
  if (dd.NumericCount() > 0)
    fMergeEvents->fNumeric = fDataLoad->NumericDataElements();
  if (dd.AccountTextCount() > 0)
    fMergeEvents->fText = fDataLoad->TextDataElements();
  const int rows = int(fMergeEvents->fNumeric.size() + fMergeEvents->fText.size());
  fMergeGrid->BeginUpdate();
  fMergeGrid->SetSize(4, rows + 1);
  fMergeGrid->SetFixedRows(1);
  const QString headers[] = {"#", "Data Element", "Mapped To...", "Reset Before Import"};
  for (int c = 0; c < 4; ++c)
    fMergeGrid->SetCell(c, 0, headers[c]);
  for (int r = 1; r <= rows; ++r) {
    TLoadDataElement* e = fMergeEvents->Element(r);
    fMergeGrid->SetCell(0, r, QString::number(r));
    fMergeGrid->SetCell(1, r, e->Name());
    fMergeGrid->SetCell(2, r, fMergeEvents->MappedText(r));
    fMergeGrid->SetCheckState(3, r, e->Reset() ? TGridCheck::gcChecked : TGridCheck::gcUnchecked);
  }
  // Every column holds its texts; the two name columns share the rest of
  // the page's width.
  const int w = std::max(200, width() - 40);
  for (int c = 0; c < 4; ++c)
    fMergeGrid->AutoSizeColumn(c, 12);
  fMergeGrid->SetColumnWidth(0, std::max(50, fMergeGrid->ColWidth(0)));
  fMergeGrid->SetColumnWidth(3, std::max(75, fMergeGrid->ColWidth(3)));
  // A form 840 wide gives w = 800; with outer columns of 50 and 150 the two name columns get 300
  // each. One whose texts need more keeps its greater width, and the grid is then wider than the
  // page.
  const int share = (w - fMergeGrid->ColWidth(0) - fMergeGrid->ColWidth(3)) / 2;
  for (int c = 1; c <= 2; ++c)
    fMergeGrid->SetColumnWidth(c, std::max(share, fMergeGrid->ColWidth(c)));
  fMergeGrid->EndUpdate();
}

// ---------------------------------------------------------------------------
// Summary and import

void TDataLoadForm::FillSummary()
{
  TLoadDataEvent& d = *fDataLoad;
  // Must come first, as the counts shown below are read after it.
  d.PreProcessData();
  // Duplicates are shown only if the import holds that kind of data and at least one was found;
  // otherwise the label is emptied and hidden, which also removes what an earlier visit to the
  // page showed.
  const auto put = [this](const QString& key, const QString& value, bool dupShown, std::int32_t dup,
                          std::int32_t count) {
    fValues[key]->setText(value);
    fDuplicates[key]->setText(dupShown ? DuplicateText(dup, count) : QString());
    fDuplicates[key]->setVisible(dupShown && dup > 0);
  };
  put("Filename", ShortenPath(QDir::toNativeSeparators(d.FileName()), 50), false, 0, 0);
  put("Type", d.DataType(), false, 0, 0);
  // The number is that of the records, while the duplicate share is worked out from the zipcodes.
  put("Record", FormatCountOrDash(d.RecordCount()), d.IsZipcodeData() && d.ZipcodeCount() > 0,
      d.ZipcodeDuplicates(), d.ZipcodeCount());
  put("Accounts", FormatCountOrDash(d.AccountCount()), d.IsAccountData() && d.AccountCount() > 0,
      d.AccountDuplicates(), d.AccountCount());
  put("Segments", SegmentText(d.SegmentCount()), false, 0, 0);
  put("Territories", FormatCountOrDash(d.TerritoryCount()), d.IsTerritoryData() && d.TerritoryCount() > 0,
      d.TerritoryDuplicates(), d.TerritoryCount());
  put("Districts", FormatCountOrDash(d.DistrictCount()), d.IsDistrictData() && d.DistrictCount() > 0,
      d.DistrictDuplicates(), d.DistrictCount());
  put("Regions", FormatCountOrDash(d.RegionCount()), d.IsRegionData() && d.RegionCount() > 0,
      d.RegionDuplicates(), d.RegionCount());
  put("People", FormatCountOrDash(d.PersonnelCount()), d.IsRepData() && d.PersonnelCount() > 0,
      d.PersonnelDuplicates(), d.PersonnelCount());
  put("Country", d.Country(), false, 0, 0);
  put("BaseGeography", d.GeographyDescription(), false, 0, 0);
  const TSalesForceAlignment& al = fProject->Alignment();
  const QString account = al.Account().AccountName().toLower();
  flbWarning->setText("WARNING! You're about to import " + account +
                      " data with no assigned unique ID. You will not be able to easily identify " +
                      al.Account().AccountPlural().toLower() +
                      " in the future, or update the data without a unique ID for each " + account);
  // Shown only for account data without a column assigned as the account's ID.
  flbWarning->setVisible(d.IsAccountData() && !d.HasAccountID());
  // Each visit to the page starts with the existing geography. For data that can be merged the box
  // is locked, since merging needs the project's present geography.
  fcbxUseExisting->setChecked(true);
  fcbxUseExisting->setEnabled(!d.CanMergeData());
  // Called directly because ticking a box that is already ticked sends no signal.
  UseExistingChanged();
}

void TDataLoadForm::LoadProgress(const QString& task, double progress)
{
  flbTask->setText(task);
  // The progress comes as a fraction from 0 to 1: 0.256 becomes 25.6 and is rounded to 26.
  fProgress->setValue(int(std::lrint(progress * 100)));
  // The import runs inside this call chain without returning to the event loop, so both widgets
  // are painted at once instead of waiting for an update.
  flbTask->repaint();
  fProgress->repaint();
}

// Answering No goes on without saving. Only a Yes followed by a save that did not happen returns,
// with the confirmation page still open. The question appears just for an import with a new
// geography into a project with unsaved changes.
void TDataLoadForm::RunImport()
{
  // A new project replaces the current one: unsaved work is offered a save
  // first, and a save that did not happen ends the import before it began.
  if (fDataLoad->NewGeography() && fProject->Dirty() && fSaveBeforeNew &&
      Prompts().YesNo(TPromptKind::pkConfirmation, QStringLiteral("Confirm"),
                      QStringLiteral("Would you like to save before continuing?")) &&
      !fSaveBeforeNew())
    return;
  const TWaitCursor wait;
  Go(ftsProcess);
  // Locked after Go, so that the page is already shown; together with fRunning this also stops the
  // window from being closed.
  fCancelEnabled = fNextEnabled = fBackEnabled = false;
  fRunning = true;
  UpdateButtons();
  // Set before the run, so it is also true after an import that broke off partway.
  fImported = true;
  try {
    // From here on ImportedProject refers to the new project if the import made one.
    fNewProject = fDataLoad->Execute(
        [this](const void*, const QString& task, double progress) { LoadProgress(task, progress); });
  } catch (const std::exception& e) {
    // The form is unlocked before the message appears, so a failed import can still be closed with
    // Finish. The results are shown as well, as errors may have been collected before the failure.
    fRunning = false;
    fCancelEnabled = fNextEnabled = fBackEnabled = true;
    btnNext()->setText(QStringLiteral("Finish"));
    UpdateButtons();
    Prompts().Message(TPromptKind::pkError, kTitle, QString::fromUtf8(e.what()));
    ShowResults();
    return;
  }
  fRunning = false;
  fCancelEnabled = fNextEnabled = fBackEnabled = true;
  btnNext()->setText(QStringLiteral("Finish"));
  UpdateButtons();
  ShowResults();
}

void TDataLoadForm::ShowResults()
{
  const auto* missing = fDataLoad->MissingData();
  // The first entry is not counted as an error: four entries mean three errors. A missing or empty
  // list counts as none.
  const int errors = missing && !missing->empty() ? int(missing->size()) - 1 : 0;
  const TAlignmentZipcodes& zips = ImportedProject()->Alignment().Zipcode();
  const int retired = int(zips.RetiredZips().size());
  flbErrors->show();
  flbErrorCount->show();
  flbErrorCount->setText(Grouping().toString(errors));
  flbErrorCount->setStyleSheet(errors == 0 ? QStringLiteral("color: black") : QStringLiteral("color: red"));
  // The error report is also offered when there are retired codes but no errors.
  fbtnErrorReport->setVisible(errors > 0 || retired > 0);
  flbRetired->setText("Retired " + zips.ShapeNamePlural() + ":");
  flbRetiredCount->setText(Grouping().toString(retired));
  for (QWidget* w : std::initializer_list<QWidget*>{flbRetired, flbRetiredCount, fbtnRetiredReport})
    w->setVisible(retired > 0);
  FillErrorGrid();
}

void TDataLoadForm::FillErrorGrid()
{
  const std::vector<TLoadDataError>& reasons = fDataLoad->MissingReasons();
  TTableGrid& g = *fErrorGrid;
  // Supplies the cell texts on demand, with grid row r taken from reasons[r - 1]. It holds the
  // list by reference and the grid keeps the function, so the load event's list must stay in place
  // as long as the grid may draw.
  const auto text = [&reasons](int c, int r) {
    if (r < 1 || r > int(reasons.size()))
      return QString();
    const TLoadDataError& e = reasons[std::size_t(r - 1)];
    switch (c) {
      case 0: return Grouping().toString(e.fRow);
      case 1: return e.fColumn;
      case 2: return e.fValue;
      default: return e.fReason;
    }
  };
  g.BeginUpdate();
  g.SetCellSource(text);
  g.SetSize(4, int(reasons.size()) + 1);
  g.SetFixedRows(1);
  const QStringList header = {QStringLiteral("Row"), QStringLiteral("Column"), QStringLiteral("Value"),
                              QStringLiteral("Reason")};
  for (int c = 0; c < 4; ++c) {
    g.SetCell(c, 0, header[c]);
    // The last row is stored; the others come from the list.
    if (!reasons.empty())
      g.SetCell(c, int(reasons.size()), text(c, int(reasons.size())));
  }
  g.SetAutoSizeSample(200);
  g.EndUpdate();
  // The reason column is left out, as it stretches over the remaining width.
  for (int c = 0; c < 3; ++c)
    g.AutoSizeColumn(c, 12);
  fErrorGridWidget->setVisible(!reasons.empty());
}

// Saves either report; the flag chooses the title, the suggested file name and the export.
void TDataLoadForm::SaveReport(bool errors)
{
  const QString zipPlural = ImportedProject()->Alignment().Zipcode().ShapeNamePlural();
  TFileDialogSetup setup;
  setup.fTitle = errors ? QStringLiteral("Save Problematic Lines") : "Save Retired " + zipPlural + " Report";
  setup.fTypes = {{QStringLiteral("Microsoft Excel"), QStringLiteral("*.xlsx")}};
  setup.fDefaultExtension = QStringLiteral(".xlsx");
  // Suggests the folder of the imported file, so the report ends up beside its source.
  setup.fFileName = QFileInfo(fFileName).dir().filePath(errors ? "Import Errors.xlsx" : "Retired.xlsx");
  setup.fOverwritePrompt = true;
  const QString target = Prompts().SaveFile(setup);
  // An empty name means the dialog was cancelled. A target that is still open elsewhere is dealt
  // with before writing, and nothing is written unless it is closed.
  if (target.isEmpty() || !EnsureFileClosed(target))
    return;
  try {
    const TWaitCursor wait;
    if (errors)
      fDataLoad->ExportErrors(target);
    else
      fDataLoad->ExportRetired(target);
  } catch (const std::exception& e) {
    // A failed export ends in this message; the form stays open and the report can be saved again
    // under another name.
    Prompts().MessageDetail(TPromptKind::pkError, kTitle, QStringLiteral("Error saving error file "),
                            QString::fromUtf8(e.what()));
  }
}

void TDataLoadForm::btnErrorReportClick() { SaveReport(true); }
void TDataLoadForm::btnRetiredReportClick() { SaveReport(false); }
