#pragma once
#include <QDialog>
#include <QTimer>
#include <functional>

class QLineEdit;
class QPushButton;
class TAccount;
class TMapSelection;
class TProject;
class TZipcode;

// "Find": while the user types, finds a zip code by its ID or else an
// account by part of its name, highlights it in the map selection and moves
// the map to it.
class TFindForm : public QDialog {
  Q_OBJECT

public:
  explicit TFindForm(QWidget* parent = nullptr);
  ~TFindForm() override;

  // Sets the dialog up without showing it.
  void Prepare(TProject& project, TMapSelection& selection, std::function<void()> onRefreshDisplay);
  // Prepare, then the dialog modally.
  void Execute(TProject& project, TMapSelection& selection, std::function<void()> onRefreshDisplay);

  // The search key of a text: trimmed, ASCII letters in upper case.
  static QString SearchKey(const QString& text);
  // Runs the search on the text now.
  void Search();

  TZipcode* Zipcode() const { return fZipcode; }
  TAccount* Account() const { return fAccount; }
  int SearchCount() const { return fSearchCount; }
  QLineEdit* edtFind() const { return fedtFind; }
  QPushButton* btnOK() const { return fbtnOK; }
  QTimer& Timer() { return fTimer; }

private:
  TProject* fProject = nullptr;
  TMapSelection* fSelection = nullptr;
  std::function<void()> fOnRefreshDisplay;
  TZipcode* fZipcode = nullptr;
  TAccount* fAccount = nullptr;
  int fSearchCount = 0;
  QTimer fTimer;
  QLineEdit* fedtFind;
  QPushButton* fbtnOK;
};
