#pragma once
#include <QDialog>
#include <QString>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class TSalesForceAlignment;

// "Application Update": the running and the newest version, and the way to
// the download page (the address of the settings; none configured opens
// nothing).
class TAppUpdateForm : public QDialog {
  Q_OBJECT

public:
  static constexpr const char* kNoDownloadServer = "No download server is configured.";

  explicit TAppUpdateForm(QWidget* parent = nullptr);
  ~TAppUpdateForm() override;

  void Prepare(const QString& oldVersion, const QString& newVersion, bool updateAvailable,
               const QString& downloadPage);
  void Execute(const QString& oldVersion, const QString& newVersion, bool updateAvailable,
               const QString& downloadPage);

  QLabel* lbCurrentVersion() const { return flbCurrentVersion; }
  QLabel* lbNewVersion() const { return flbNewVersion; }
  QPushButton* btnDownload() const { return fbtnDownload; }
  // Opens the download page (an error when that fails) and closes.
  void btnDownloadClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString fDownloadPage;
  QLabel* flbCurrentVersion;
  QLabel* flbNewVersion;
  QPushButton* fbtnDownload;
};

// One row of the shortcut help.
struct TShortcutRow {
  QString fSection;
  QString fKey;
  QString fText;
  bool operator==(const TShortcutRow&) const = default;
};

// "Terivane's Shortcuts": the map's keyboard and mouse shortcuts in the
// alignment's own words.
class TShortcutForm : public QDialog {
  Q_OBJECT

public:
  explicit TShortcutForm(QWidget* parent = nullptr);
  ~TShortcutForm() override;

  // The rows for the territory, account and representative words (lower
  // case, singular).
  static std::vector<TShortcutRow> Rows(const QString& t, const QString& a, const QString& r);
  void Prepare(const TSalesForceAlignment& alignment);
  void Execute(const TSalesForceAlignment& alignment);

  const std::vector<TShortcutRow>& Shown() const { return fRows; }
  QLabel* lbIntroduction() const { return flbIntroduction; }

private:
  std::vector<TShortcutRow> fRows;
  QLabel* flbIntroduction;
  QGridLayout* fTable;
};
