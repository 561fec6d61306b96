#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class QTreeWidgetItem;
class THttpFetcher;
class TServerGeography;
class TServerGeographyList;
class TStateTree;

// Lists the packs the download server publishes, marks the installed ones,
// fetches the ticked ones and installs each, silently, before the next is
// fetched. Everything is fetched into a private folder of this window under
// names of its own ("geography.ini", "pack-1.tvg", ...); the folder goes when
// the window closes. The transfers run on the event loop of the window.
class TDownloadGeographyForm : public QDialog {
  Q_OBJECT

public:
  explicit TDownloadGeographyForm(QWidget* parent = nullptr);
  ~TDownloadGeographyForm() override;

  // Start, then the window modally.
  void Execute(const QString& endpoint);
  // Starts fetching the pack list from endpoint + the list's path; the tree
  // is filled when it arrives (empty, after the error was shown, when it
  // cannot be fetched).
  void Start(const QString& endpoint);
  // The address of the pack list for an endpoint.
  static QString ListUrl(const QString& endpoint);

  void btnDownloadClick();
  void btnCancelClick();
  // Ticks or unticks a row as a click on its check box does.
  void ToggleRow(QTreeWidgetItem* item);

  // Where packs are installed; the program's data folder when empty.
  QString fDataFolder;

  THttpFetcher& Fetcher() const { return *fFetcher; }
  TServerGeographyList& Geography() const { return *fGeography; }
  // The list was fetched (or failed) and the tree filled.
  bool ListReady() const { return fListReady; }
  // The downloads ended (all packs done, or the window closed on a failure).
  bool DownloadDone() const { return fDownloadDone; }
  QString TempFolder() const;
  bool CanClose() const { return fCanClose; }

  QStackedWidget* pcDownload() const { return fpcDownload; }
  QWidget* tsSelect() const { return ftsSelect; }
  QWidget* tsProgress() const { return ftsProgress; }
  QWidget* tsNewGeography() const { return ftsNewGeography; }
  TStateTree* Tree() const { return fTree; }
  QProgressBar* pbDownload() const { return fpbDownload; }
  QLabel* lbProgress() const { return flbProgress; }
  QPushButton* btnDownload() const { return fbtnDownload; }
  QPushButton* btnCancel() const { return fbtnCancel; }

  // One pack of the current download and the file it is fetched into.
  struct TTransfer {
    TServerGeography* fPack;
    QString fDescription;
    QString fFileName;
  };
  const std::vector<TTransfer>& Transfers() const { return fTransfers; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void done(int result) override;

private:
  void OnListFetched(const QString& error);
  void FillTree();
  void UpdateDownloadButton();
  void FetchNext();
  void OnPackFetched(const QString& error);
  void OnProgress(std::int64_t done, std::int64_t total);
  void ShowTransferError(const QString& error);

  std::unique_ptr<TServerGeographyList> fGeography;
  std::unique_ptr<THttpFetcher> fFetcher;
  std::unique_ptr<QTemporaryDir> fTempDir;
  std::vector<TTransfer> fTransfers;
  std::size_t fCurrent = 0;
  bool fListReady = false;
  bool fDownloadDone = false;
  bool fCanClose = false;
  bool fClosing = false;
  QStackedWidget* fpcDownload;
  QWidget* ftsSelect;
  QWidget* ftsProgress;
  QWidget* ftsNewGeography;
  TStateTree* fTree;
  QProgressBar* fpbDownload;
  QLabel* flbProgress;
  QPushButton* fbtnDownload;
  QPushButton* fbtnCancel;
};
