#pragma once
#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

// Tells that the base geography a project file was made with is not the one
// installed, before the file is opened on the installed one.
class TFileVersionWarningForm : public QDialog {
  Q_OBJECT

public:
  explicit TFileVersionWarningForm(QWidget* parent = nullptr);

  // Shows the description and both versions and waits for OK.
  void Execute(const QString& description, std::int32_t createdVersion, std::int32_t installedVersion);
  // The texts Execute shows, without showing the window.
  void SetDetails(const QString& description, std::int32_t createdVersion, std::int32_t installedVersion);

  QLabel* lbDescription() const { return flbDescription; }
  QLabel* lbCreatedVersion() const { return flbCreatedVersion; }
  QLabel* lbInstalledVersion() const { return flbInstalledVersion; }
  QPushButton* btnOK() const { return fbtnOK; }

  // Closes the window.
  void btnOKClick();

private:
  QLabel* flbDescription;
  QLabel* flbCreatedVersion;
  QLabel* flbInstalledVersion;
  QPushButton* fbtnOK;
};
