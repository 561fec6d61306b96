/*
 * Shows the geography packs a server offers in a tree, then downloads and installs the ticked ones
 * one after another. Start fetches the list into a temporary folder, OnListFetched parses it, and
 * FillTree builds the rows, whose ticks ToggleRow copies into the packs. btnDownloadClick freezes
 * the ticked packs into fTransfers; FetchNext and OnPackFetched then alternate through the
 * fetcher's fOnDone, with fCurrent as the position, until the vector is used up or a fetch fails.
 * One fetcher serves both the list and the packs, so its callbacks are replaced between the two
 * phases. Cancel, Escape and a failed pack all end in done, which stops the transfer and drops the
 * folder.
 */
#include "geography/ui/DownloadGeographyForm.h"

#include <QBrush>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "widgets/StateTree.h"
#include "geography/ServerGeography.h"
#include "geography/ui/ImportGeographyForm.h"
#include "model/BaseGeography.h"
#include "support/Prompts.h"
#include "support/net/HttpFetcher.h"

namespace {
constexpr int kPackRole = Qt::UserRole + 1;
const char* const kInstallError =
    "There was an error installing your new geography. Please try later or contact Velnar";

// Rows carry a plain pointer to a pack owned by fGeography, so it is valid only while that list
// stays in place. A country row has no such data; its empty QVariant yields null, which is how
// ToggleRow tells the two kinds of row apart.
TServerGeography* PackOf(const QTreeWidgetItem* item)
{
  return static_cast<TServerGeography*>(item->data(0, kPackRole).value<void*>());
}
}  // namespace

TDownloadGeographyForm::TDownloadGeographyForm(QWidget* parent)
    : QDialog(parent), fGeography(std::make_unique<TServerGeographyList>()),
      fFetcher(std::make_unique<THttpFetcher>())
{
  setWindowTitle(QStringLiteral("Download && Install Geography"));
  auto* layout = new QVBoxLayout(this);
  fpcDownload = new QStackedWidget(this);
  layout->addWidget(fpcDownload, 1);

  ftsSelect = new QWidget(fpcDownload);
  auto* select = new QVBoxLayout(ftsSelect);
  fTree = new TStateTree(ftsSelect);
  fTree->setHeaderHidden(false);
  fTree->setColumnCount(3);
  fTree->setHeaderLabels({QStringLiteral("Geography"), QStringLiteral("Vintage"), QString()});
  // The header has no sections until the column count is set, so the resize modes must come after
  // it. If the last section still stretched, the status column would compete with the name column
  // for the spare width.
  fTree->header()->setStretchLastSection(false);
  fTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  fTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  fTree->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  fTree->setSelectionMode(QAbstractItemView::NoSelection);
  fTree->fOnStateClick = [this](QTreeWidgetItem* item) { ToggleRow(item); };
  select->addWidget(fTree);
  fpcDownload->addWidget(ftsSelect);

  ftsProgress = new QWidget(fpcDownload);
  auto* progress = new QVBoxLayout(ftsProgress);
  fpbDownload = new QProgressBar(ftsProgress);
  fpbDownload->setRange(0, 100);
  flbProgress = new QLabel(ftsProgress);
  progress->addStretch(1);
  progress->addWidget(flbProgress);
  progress->addWidget(fpbDownload);
  progress->addStretch(1);
  fpcDownload->addWidget(ftsProgress);

  ftsNewGeography = new QWidget(fpcDownload);
  auto* completed = new QVBoxLayout(ftsNewGeography);
  auto* text = new QLabel(QStringLiteral("Your new base geography is installed. It is offered when you start a new "
                                         "project."),
                          ftsNewGeography);
  text->setWordWrap(true);
  completed->addWidget(text);
  completed->addStretch(1);
  fpcDownload->addWidget(ftsNewGeography);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  fbtnDownload = new QPushButton(QStringLiteral("Download"), this);
  fbtnDownload->setDefault(true);
  fbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(fbtnDownload);
  buttons->addWidget(fbtnCancel);
  layout->addLayout(buttons);
  connect(fbtnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });
  connect(fbtnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  fbtnDownload->setEnabled(false);
  resize(520, 420);
}

TDownloadGeographyForm::~TDownloadGeographyForm()
{
  // The callbacks capture this, so they are detached before the members they use are destroyed.
  fFetcher->fOnDone = nullptr;
  fFetcher->fOnProgress = nullptr;
}

// Trims blanks and all trailing slashes, because the appended path brings its own: "x// " becomes
// "x" followed by a single slash and the rest of the path.
QString TDownloadGeographyForm::ListUrl(const QString& endpoint)
{
  QString base = endpoint.trimmed();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  return base + QStringLiteral("/terivane/geography-packs/geography.ini");
}

QString TDownloadGeographyForm::TempFolder() const
{
  return fTempDir ? fTempDir->path() : QString();
}

void TDownloadGeographyForm::Execute(const QString& endpoint)
{
  Start(endpoint);
  exec();
}

// Set fDataFolder before calling this, because OnListFetched compares the fetched list with what
// is installed there. The outcome arrives later through OnListFetched, except when the folder
// cannot be created, where it is called directly.
void TDownloadGeographyForm::Start(const QString& endpoint)
{
  fpcDownload->setCurrentWidget(ftsSelect);
  fTempDir = std::make_unique<QTemporaryDir>();  // created 0700
  if (!fTempDir->isValid()) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("Cannot create a temporary folder: ") + fTempDir->errorString());
    fTempDir.reset();
    // The error was already shown, so an empty one is passed. It is the null fTempDir that makes
    // OnListFetched use an empty list here; hence the reset before the call.
    OnListFetched(QString());
    return;
  }
  fFetcher->fOnProgress = nullptr;
  fFetcher->fOnDone = [this](const QString& error) { OnListFetched(error); };
  // Strict parsing leaves a malformed address invalid instead of letting QUrl repair it into a
  // different one.
  fFetcher->Fetch(QUrl(ListUrl(endpoint), QUrl::StrictMode), fTempDir->filePath(QStringLiteral("geography.ini")));
}

void TDownloadGeographyForm::OnListFetched(const QString& error)
{
  fFetcher->fOnDone = nullptr;
  if (!error.isEmpty() && !fClosing)
    ShowTransferError(error);
  // Only a list this window fetched is read.
  const QString listFile = fTempDir && error.isEmpty() ? fTempDir->filePath(QStringLiteral("geography.ini")) : QString();
  const TBaseGeographyList installed(false, fDataFolder);
  fGeography = listFile.isEmpty() ? std::make_unique<TServerGeographyList>()
                                  : TServerGeographyList::FromFile(listFile, installed);
  if (!listFile.isEmpty())
    QFile::remove(listFile);
  FillTree();
  fListReady = true;
}

// Packs are grouped by runs of equal fCountry, so the list has to arrive ordered by country: A, A,
// B gives two country rows, while A, B, A would give three. The country row takes its bracketed
// name from the first pack of its run.
void TDownloadGeographyForm::FillTree()
{
  fpcDownload->setCurrentWidget(ftsSelect);
  fbtnDownload->setEnabled(false);
  fTree->clear();
  const QBrush silver(QColor(0xC0, 0xC0, 0xC0));
  const QBrush white(Qt::white);
  QTreeWidgetItem* country = nullptr;
  QString previous;
  bool anyEnabled = false;
  // Runs when the next country starts and once more after the loop, since only then is it known
  // whether any pack of the country can be chosen. Without the last call the final country would
  // stay enabled even with nothing to offer.
  const auto closeCountry = [&] {
    if (country)
      country->setDisabled(!anyEnabled);
  };
  for (const auto& pack : fGeography->fItems) {
    if (!country || pack->fCountry != previous) {
      closeCountry();
      previous = pack->fCountry;
      anyEnabled = false;
      QString text = CountryDisplayName(pack->fCountry);
      if (!pack->fName.trimmed().isEmpty())
        text += QStringLiteral(" (") + pack->fName + QLatin1Char(')');
      country = new QTreeWidgetItem(fTree, {text});
      // State 1 is unticked and 2 is ticked; ToggleRow and UpdateDownloadButton rely on the same
      // two values.
      TStateTree::SetState(country, 1);
      for (int c = 0; c < 3; ++c)
        country->setBackground(c, silver);
      country->setFirstColumnSpanned(true);
      country->setExpanded(true);
    }
    auto* row = new QTreeWidgetItem(country, {pack->fName, QStringLiteral("v ") + QString::number(pack->fVersion) +
                                                               QStringLiteral(" (") + pack->fVintage + QLatin1Char(')')});
    row->setData(0, kPackRole, QVariant::fromValue(static_cast<void*>(pack.get())));
    TStateTree::SetState(row, 1);
    for (int c = 0; c < 3; ++c)
      row->setBackground(c, white);
    // The address is shown only; the file is saved under a name of our own.
    row->setToolTip(0, pack->fURL);
    if (pack->fInstalled)
      row->setText(2, QStringLiteral("Installed"));
    else if (!pack->Fetchable())
      row->setText(2, QStringLiteral("Not https"));
    const bool enabled = !pack->fInstalled && pack->Fetchable();
    row->setDisabled(!enabled);
    anyEnabled = anyEnabled || enabled;
  }
  closeCountry();
}

// A pack row flips itself, while a country row flips and then forces its new state on its packs,
// whatever they showed before. The tick is stored twice, in the row for display and in the pack
// for btnDownloadClick, so both must change together. Clicks are ignored off the selection page,
// where the choice is already fixed.
void TDownloadGeographyForm::ToggleRow(QTreeWidgetItem* item)
{
  if (!item || item->isDisabled() || fpcDownload->currentWidget() != ftsSelect)
    return;
  const int state = TStateTree::State(item) == 2 ? 1 : 2;
  const auto setRow = [state](QTreeWidgetItem* row) {
    TServerGeography* pack = PackOf(row);
    // A pack that cannot be fetched is never ticked.
    if (!pack || !pack->Fetchable())
      return;
    TStateTree::SetState(row, state);
    pack->SetDownload(state == 2);
  };
  if (PackOf(item)) {
    setRow(item);
  } else {
    TStateTree::SetState(item, state);
    for (int i = 0; i < item->childCount(); ++i)
      setRow(item->child(i));
  }
  fTree->viewport()->update();
  UpdateDownloadButton();
}

// Looks at pack rows only, so a ticked country without a ticked pack does not enable the button.
void TDownloadGeographyForm::UpdateDownloadButton()
{
  bool ticked = false;
  for (int i = 0; i < fTree->topLevelItemCount() && !ticked; ++i) {
    const QTreeWidgetItem* country = fTree->topLevelItem(i);
    for (int j = 0; j < country->childCount() && !ticked; ++j)
      ticked = TStateTree::State(country->child(j)) == 2;
  }
  fbtnDownload->setEnabled(ticked);
}

void TDownloadGeographyForm::btnDownloadClick()
{
  // The method is public, so it repeats the button's own condition. It also needs the folder to
  // save into and an idle fetcher, as one fetcher handles all transfers.
  if (!fbtnDownload->isEnabled() || !fTempDir || fFetcher->Busy())
    return;
  fCanClose = false;
  fbtnDownload->setEnabled(false);
  fpbDownload->setValue(0);
  flbProgress->clear();
  fpcDownload->setCurrentWidget(ftsProgress);
  fTransfers.clear();
  // The file number comes from the size before the insertion, so the first chosen pack becomes
  // pack-1.tvg and the second pack-2.tvg, whatever their places in the list.
  for (const auto& pack : fGeography->fItems)
    if (pack->Download() && pack->Fetchable())
      fTransfers.push_back({pack.get(), pack->Description(),
                            fTempDir->filePath(QStringLiteral("pack-%1.tvg").arg(fTransfers.size() + 1))});
  fCurrent = 0;
  fFetcher->fOnProgress = [this](std::int64_t done, std::int64_t total) { OnProgress(done, total); };
  fFetcher->fOnDone = [this](const QString& error) { OnPackFetched(error); };
  FetchNext();
}

// Starts the transfer at fCurrent or, once that reaches the end, finishes the run: the callbacks
// are detached, closing is allowed and the Cancel button becomes OK.
void TDownloadGeographyForm::FetchNext()
{
  if (fCurrent >= fTransfers.size()) {
    fFetcher->fOnDone = nullptr;
    fFetcher->fOnProgress = nullptr;
    fDownloadDone = true;
    fCanClose = true;
    fbtnCancel->setText(QStringLiteral("OK"));
    fbtnCancel->setEnabled(true);
    fpcDownload->setCurrentWidget(ftsNewGeography);
    return;
  }
  const TTransfer& transfer = fTransfers[fCurrent];
  flbProgress->setText(transfer.fDescription);
  fpbDownload->setValue(0);
  fFetcher->Fetch(QUrl(transfer.fPack->fURL, QUrl::StrictMode), transfer.fFileName);
}

void TDownloadGeographyForm::OnProgress(std::int64_t done, std::int64_t total)
{
  if (fCurrent < fTransfers.size())
    flbProgress->setText(fTransfers[fCurrent].fDescription);
  // An unknown or zero total shows 0 and avoids the division. Halves round to even in the default
  // rounding mode: 1 of 8 is 12.5 and shows 12, 3 of 8 is 37.5 and shows 38.
  fpbDownload->setValue(total > 0 ? int(std::nearbyint(double(done) / double(total) * 100.0)) : 0);
}

// Handles the end of one transfer. A failed one ends the whole run: later packs are not tried, and
// those installed before it are left as they are.
void TDownloadGeographyForm::OnPackFetched(const QString& error)
{
  const QString fileName = fTransfers[fCurrent].fFileName;
  // done sets fClosing before it cancels, so a report caused by the cancelling neither shows an
  // error nor starts an install or another fetch.
  if (fClosing)
    return;
  if (!error.isEmpty()) {
    QFile::remove(fileName);
    fDownloadDone = true;
    ShowTransferError(error);
    fCanClose = true;
    done(Rejected);
    return;
  }
  try {
    // The silent install runs to its end inside Execute. The form and its pack reader are gone
    // when the block is left, so the pack file is removed only after they have finished with it.
    TImportGeographyForm installer;
    installer.fDataFolder = fDataFolder;
    installer.Execute(fileName, true);
  } catch (const std::exception&) {
    QFile::remove(fileName);
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QString::fromLatin1(kInstallError));
    fDownloadDone = true;
    fCanClose = true;
    done(Rejected);
    return;
  }
  QFile::remove(fileName);
  ++fCurrent;
  FetchNext();
}

void TDownloadGeographyForm::ShowTransferError(const QString& error)
{
  // The connection is tested only after a failure, so that being offline gives a plain notice
  // instead of the transfer's own error text.
  if (InternetConnected())
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), error);
  else
    Prompts().Message(TPromptKind::pkInformation, QStringLiteral("Terivane"), QStringLiteral("No internet connection"));
}

void TDownloadGeographyForm::btnCancelClick()
{
  fCanClose = true;
  // The base version is named on purpose: reject() below calls this method, so an unqualified call
  // would recurse without end. QDialog::reject then calls the virtual done, which does the
  // cleanup.
  QDialog::reject();
}

void TDownloadGeographyForm::closeEvent(QCloseEvent* event)
{
  // Refuses a close request from the window frame while fCanClose is false, as it is during a
  // download. Cancel and Escape do not start here; they reach btnCancelClick, which sets the flag
  // first.
  if (!fCanClose) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TDownloadGeographyForm::reject()
{
  btnCancelClick();
}

void TDownloadGeographyForm::done(int result)
{
  // A running transfer stops, its file goes, and so does the private folder.
  fClosing = true;
  // fClosing is set before this so that callbacks fired by the cancelling do nothing visible. The
  // folder is deleted only after the transfer that writes into it has been stopped.
  fFetcher->Cancel();
  fFetcher->fOnDone = nullptr;
  fFetcher->fOnProgress = nullptr;
  fTempDir.reset();
  QDialog::done(result);
}
