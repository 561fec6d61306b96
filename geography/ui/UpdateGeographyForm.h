#pragma once
#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TBaseGeographyList;
class TPreferences;
class TProject;
class TSalesForceAlignment;

// Moves the open project to another installed version of its geography: the
// details mode offers every version, the check mode asks about the newest.
class TUpdateGeographyForm : public QDialog {
  Q_OBJECT

public:
  explicit TUpdateGeographyForm(QWidget* parent = nullptr);
  ~TUpdateGeographyForm() override;

  // Prepare, the window modally, then Finish. True when OK (Yes) was pressed,
  // whether or not anything had to change.
  bool Execute(TProject& aProject, TPreferences& aPreferences, bool aFileOpenCheck);
  // Fills the window from a fresh catalogue of the data folder (the program's
  // when empty).
  void Prepare(TProject& aProject, TPreferences& aPreferences, bool aFileOpenCheck,
               const QString& dataFolder = QString());
  // Frees the catalogue, stores the check box in the preference when it
  // changed, and returns OK.
  bool Finish();

  void btnOKClick();
  void btnCancelClick();
  // The update raised: its text was shown and the window closed, and the
  // project may be half moved.
  bool Failed() const { return fFailed; }

  QLabel* lbQuestion() const { return flbQuestion; }
  QLabel* lbCurrentGeography() const { return flbCurrentGeography; }
  QLabel* lbCurrentGeographyVersion() const { return flbCurrentGeographyVersion; }
  QLabel* lbCurrentGeography2() const { return flbCurrentGeography2; }
  QLabel* lbCurrentGeographyVersion2() const { return flbCurrentGeographyVersion2; }
  QLabel* lbNewGeographyVersion() const { return flbNewGeographyVersion; }
  QComboBox* cbNewGeography() const { return fcbNewGeography; }
  QCheckBox* cbxAllwaysCheck() const { return fcbxAllwaysCheck; }
  QPushButton* btnOK() const { return fbtnOK; }
  QPushButton* btnCancel() const { return fbtnCancel; }
  QStackedWidget* Pages() const { return fPages; }
  QLabel* lbProgress() const { return flbProgress; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void OnProgress(const QString& caption, double fraction);

  bool OK = false;
  TProject* Project = nullptr;
  TSalesForceAlignment* Alignment = nullptr;
  std::unique_ptr<TBaseGeographyList> BaseGeography;
  TPreferences* Preferences = nullptr;
  bool fCanClose = true;
  bool fFailed = false;
  QStackedWidget* fPages;
  QWidget* ftsCheckOnLoad;
  QWidget* ftsDetails;
  QWidget* ftsProgress;
  QLabel* flbQuestion;
  QLabel* flbCurrentGeography;
  QLabel* flbCurrentGeographyVersion;
  QLabel* flbCurrentGeography2;
  QLabel* flbCurrentGeographyVersion2;
  QLabel* flbNewGeographyVersion;
  QComboBox* fcbNewGeography;
  QCheckBox* fcbxAllwaysCheck;
  QProgressBar* fProgress;
  QLabel* flbProgress;
  QPushButton* fbtnOK;
  QPushButton* fbtnCancel;
};
