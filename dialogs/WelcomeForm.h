#pragma once
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QCheckBox;
class QFont;
class QLabel;
class QListWidget;
class QPushButton;
class TMRU;
class TPreferences;
struct TMRUEntry;

// The common length recent entries are shortened to: from 60 characters
// down to no less than 40 while an entry whose file name is shorter than the
// limit, shortened to it, is wider than width - 4 pixels in the font.
int RecentFileLimit(const std::vector<TMRUEntry>& entries, const QFont& font, int width);

// The start-up dialog: a blank map, a project file, the video tutorials, an
// import from Excel, or one of the recent files; it answers the name of the
// file or folder to open (empty: the blank map).
class TWelcomeForm : public QDialog {
  Q_OBJECT

public:
  explicit TWelcomeForm(QWidget* parent = nullptr);
  ~TWelcomeForm() override;

  // Fills the dialog without showing it.
  void Prepare(TPreferences& preferences);
  // Prepare, then the dialog modally; the chosen name.
  QString Execute(TPreferences& preferences);

  const QString& NewFileName() const { return fNewFileName; }
  TMRU* MRU() const { return fMRU.get(); }
  // The row's text colour: black for a file, blue for a folder, grey for
  // an entry that is neither now.
  static QColor EntryColor(const QString& fileName);
  // The row as drawn, on a picture of its size.
  QImage RowPicture(int row, bool selected, bool focused) const;
  int Limit() const { return fLimit; }

  QLabel* lbVersion() const { return flbVersion; }
  QLabel* lbFileVersion() const { return flbFileVersion; }
  QListWidget* lbxFileList() const { return flbxFileList; }
  QCheckBox* cbxShowWelcome() const { return fcbxShowWelcome; }
  QPushButton* btnBlankMap() const { return fbtnBlankMap; }
  QPushButton* btnOpen() const { return fbtnOpen; }
  QPushButton* btnVideos() const { return fbtnVideos; }
  QPushButton* btnImport() const { return fbtnImport; }
  QTimer& Timer() { return fTimer; }

  void btnOpenClick();
  void btnImportClick();
  void btnVideosClick();
  // Takes the current row's entry and closes.
  void TakeEntry();

private:
  void FillList(const std::vector<TMRUEntry>& entries);
  void AskForFile(const QString& title, const QString& caption, const QString& mask);

  TPreferences* fPreferences = nullptr;
  std::unique_ptr<TMRU> fMRU;
  QString fNewFileName;
  int fLimit = 60;
  QTimer fTimer;
  QLabel* flbVersion;
  QLabel* flbFileVersion;
  QListWidget* flbxFileList;
  QCheckBox* fcbxShowWelcome;
  QPushButton* fbtnBlankMap;
  QPushButton* fbtnOpen;
  QPushButton* fbtnVideos;
  QPushButton* fbtnImport;
};

// "Delete Most-Recently-Used Items": removes the ticked entries from the
// recent-files list.
class TDeleteMRUForm : public QDialog {
  Q_OBJECT

public:
  explicit TDeleteMRUForm(QWidget* parent = nullptr);
  ~TDeleteMRUForm() override;

  // Fills the list, every entry ticked, without showing the dialog.
  void Prepare();
  void Execute();

  QListWidget* clbMRU() const { return fclbMRU; }
  QPushButton* btnDelete() const { return fbtnDelete; }
  TMRU* MRU() const { return fMRU.get(); }
  // Removes the ticked entries, last first, and closes.
  void btnDeleteClick();
  void SetAllChecked(bool checked);

private:
  std::unique_ptr<TMRU> fMRU;
  QListWidget* fclbMRU;
  QPushButton* fbtnDelete;
};
