/*
 * Lets the user tick data series in a tree and imports the ticked ones into the project's
 * alignment. Prepare turns the geography's data files into file objects, fills the tree from them
 * and selects the first page; Execute adds the modal loop. Entering the progress page starts the
 * import, which runs synchronously inside the page callback and closes the dialog itself, so there
 * is no finish step. The callbacks given to the wizard base read fImporting to block the buttons
 * and closing while the import runs.
 */
#include "geography/ui/ImportThirdPartyJSONDataForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "widgets/StateTree.h"
#include "widgets/WaitCursor.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "project/Project.h"
#include "support/Prompts.h"

namespace {
const QString kImportJsonTitle = QStringLiteral("Import Third Party Data");
// Each series item stores under this role the index of its file in fDataFileList, which is how the
// import finds the file again.
constexpr int kFileRole = Qt::UserRole + 1;
}  // namespace

TImportThirdPartyJSONDataForm::TImportThirdPartyJSONDataForm(QWidget* parent) : TWizardForm(parent)
{
  setWindowTitle(kImportJsonTitle);
  fwpSelectData = AddPage(kImportJsonTitle, QStringLiteral("Select the data series you would like to import into your project"));
  fwpProgress = AddPage(kImportJsonTitle, QStringLiteral("The data is being importing into Terivane"));
  SetFinishCaption(QStringLiteral("&OK"));
  {
    auto* l = new QVBoxLayout(fwpSelectData);
    fTree = new TStateTree(fwpSelectData);
    fTree->setColumnCount(1);
    fTree->setHeaderLabels({QStringLiteral("Data List")});
    fTree->setHeaderHidden(true);
    fTree->header()->setStretchLastSection(true);
    fTree->setDragEnabled(false);
    fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(fTree);
    // Selection and focus are off, so a series is chosen through its check box state alone, which
    // arrives by fOnStateClick.
    fTree->setSelectionMode(QAbstractItemView::NoSelection);
    fTree->setFocusPolicy(Qt::NoFocus);
    fTree->setRootIsDecorated(false);
    fTree->fOnStateClick = [this](QTreeWidgetItem* item) { ToggleSeries(item); };
  }
  {
    auto* l = new QVBoxLayout(fwpProgress);
    flbProgress = new QLabel(fwpProgress);
    fProgressBar = new QProgressBar(fwpProgress);
    fProgressBar->setRange(0, 100);
    l->addStretch(1);
    l->addWidget(flbProgress);
    l->addWidget(fProgressBar);
    l->addStretch(1);
  }
  // Next needs at least one ticked series, so ToggleSeries and FillDataList call UpdateButtons
  // after changing the states.
  fCanNext = [this](bool byDefault) { return byDefault && !fImporting && CheckedCount() > 0; };
  fCanBack = [this](bool) { return false; };
  fCanCancel = [this](bool) { return !fImporting && CurrentPage() == fwpSelectData; };
  fCanFinish = [](bool) { return false; };
  fOnCloseQuery = [this] { return !fImporting; };
  // The fImporting test keeps a second entry into the page from starting a nested import. The flag
  // must be set before UpdateButtons, because the button callbacks read it.
  fOnPageEntered = [this](int index) {
    if (Page(index) != fwpProgress || fImporting)
      return;
    flbProgress->setText(QStringLiteral("Data import progress"));
    fProgressBar->setValue(0);
    fImporting = true;
    UpdateButtons();
    // The import blocks the event loop, so the page is painted here before the work begins.
    fwpProgress->repaint();
    try {
      ImportCheckedSeries();
    } catch (const std::exception& e) {
      // The series imported so far stay; the dialog can close again.
      fImporting = false;
      fOK = true;
      Prompts().Message(TPromptKind::pkError, kImportJsonTitle, QString::fromUtf8(e.what()));
      done(QDialog::Accepted);
      return;
    }
    // fImporting is cleared before done, so that fOnCloseQuery no longer refuses to close.
    fImporting = false;
    fOK = true;
    done(QDialog::Accepted);
  };
}

TImportThirdPartyJSONDataForm::~TImportThirdPartyJSONDataForm() = default;

bool TImportThirdPartyJSONDataForm::Prepare(TProject& aProject, const TPreferences* aPreferences)
{
  const TWaitCursor wait;
  fOK = false;
  fProject = &aProject;
  fPreferences = aPreferences;
  try {
    // The files must be read before FillDataList, which takes its groups and series from
    // fDataFileList.
    ListDataFiles();
  } catch (const std::exception& e) {
    Prompts().Message(TPromptKind::pkError, kImportJsonTitle, QString::fromUtf8(e.what()));
    return false;
  }
  FillDataList();
  SetCurrentPage(fwpSelectData);
  return true;
}

bool TImportThirdPartyJSONDataForm::Execute(TProject& aProject, const TPreferences* aPreferences)
{
  if (!Prepare(aProject, aPreferences))
    return false;
  exec();
  return fOK;
}

void TImportThirdPartyJSONDataForm::ListDataFiles()
{
  const TAlignmentZipcodes& zips = fProject->Alignment().Zipcode();
  fDataFileList.clear();
  for (const QString& path : ListDemographicDataFiles(zips.ThirdPartyDataFolder(), zips.FileName()))
    fDataFileList.push_back(std::make_unique<TDemographicDataFile>(path));
}

void TImportThirdPartyJSONDataForm::FillDataList()
{
  const QSignalBlocker block(fTree);
  fTree->clear();
  for (std::size_t f = 0; f < fDataFileList.size(); ++f) {
    const TDemographicDataFile& file = *fDataFileList[f];
    auto* group = new QTreeWidgetItem(fTree, {file.Description() + " (" + file.Date() + ")"});
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    // Groups are given no check state here, unlike the series below them.
    group->setFlags(Qt::ItemIsEnabled);
    for (int s = 0; s < file.Count(); ++s) {
      auto* item = new QTreeWidgetItem(group, {file.GetData(s)});
      item->setFlags(Qt::ItemIsEnabled);
      TStateTree::SetState(item, 1);
      // The index stays valid as long as fDataFileList is not rebuilt without refilling the tree;
      // Prepare does both in that order.
      item->setData(0, kFileRole, qulonglong(f));
    }
  }
  fTree->expandAll();
  UpdateButtons();
}

// Swaps state 1 (unticked) and state 2 (ticked). An item in state 0 has no box to toggle and is
// left alone.
void TImportThirdPartyJSONDataForm::ToggleSeries(QTreeWidgetItem* item)
{
  const int state = TStateTree::State(item);
  if (state == 0)
    return;
  TStateTree::SetState(item, state == 2 ? 1 : 2);
  UpdateButtons();
}

std::vector<QTreeWidgetItem*> TImportThirdPartyJSONDataForm::CheckedItems() const
{
  std::vector<QTreeWidgetItem*> checked;
  for (QTreeWidgetItemIterator it(fTree); *it; ++it)
    if (TStateTree::State(*it) == 2)
      checked.push_back(*it);
  return checked;
}

int TImportThirdPartyJSONDataForm::CheckedCount() const { return int(CheckedItems().size()); }

void TImportThirdPartyJSONDataForm::ImportProgress(const QString& task, double progress)
{
  const int position = int(std::nearbyint((fBasePosition + progress * fTaskWidth) * 100));
  fPositions.push_back(position);
  fProgressBar->setValue(position);
  flbProgress->setText(task);
  // Painted directly, since no events are handled between two reports.
  fProgressBar->repaint();
  flbProgress->repaint();
}

void TImportThirdPartyJSONDataForm::ImportCheckedSeries()
{
  const std::vector<QTreeWidgetItem*> checked = CheckedItems();
  // Leaving here also keeps the division below from having a zero divisor.
  if (checked.empty())
    return;
  fTaskWidth = 1.0 / double(checked.size());
  TSalesForceAlignment& al = fProject->Alignment();
  for (std::size_t k = 0; k < checked.size(); ++k) {
    TDemographicDataFile& file = *fDataFileList[checked[k]->data(0, kFileRole).toULongLong()];
    const QString series = checked[k]->text(0);
    fBasePosition = double(k) * fTaskWidth;
    ImportProgress(series, 0);
    fwpProgress->repaint();
    file.Import(al, series, [this](const void*, const QString& task, double p) { ImportProgress(task, p); });
  }
  // Runs once after the last series rather than after each one.
  al.DataDefinition().ResetIndexData();
}
