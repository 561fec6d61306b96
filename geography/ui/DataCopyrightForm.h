#pragma once
// Asks for the copyright line of a demographic data file.

#include <QDialog>

class QLineEdit;

class TDataCopyrightForm : public QDialog {
  Q_OBJECT

public:
  explicit TDataCopyrightForm(QWidget* parent = nullptr);
  // The entered text without leading and trailing blanks.
  QString Execute();
  QLineEdit* teCopyright() const { return fteCopyright; }

private:
  QLineEdit* fteCopyright;
};
