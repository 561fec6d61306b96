#pragma once
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QSpinBox;
class TCommandCenter;

// "Anonymize Rep Names": gives every person a made-up name from the name
// lists of the program's data folder, with a chosen share of women, and can
// shuffle the account names among the accounts. One undo step.
class TAnonymizeForm : public QDialog {
  Q_OBJECT

public:
  explicit TAnonymizeForm(QWidget* parent = nullptr);

  // Presets the window without showing it.
  void Prepare(TCommandCenter& commandCenter);
  void Execute(TCommandCenter& commandCenter);
  // What OK does; false when a name list is missing or empty (nothing is
  // changed then).
  bool Anonymize();

  // The names of a list file, one a line (blank lines skipped); encoding by
  // byte-order mark, else UTF-8 when valid, else Windows-1252. A file that
  // holds binary data is reported once and gives none.
  static QStringList ReadNameList(const QString& fileName);

  QSpinBox* sePercentWomen() const { return fsePercentWomen; }
  QCheckBox* cbAnonymizeAccounts() const { return fcbAnonymizeAccounts; }

private:
  TCommandCenter* fCommandCenter = nullptr;
  QSpinBox* fsePercentWomen;
  QCheckBox* fcbAnonymizeAccounts;
};
