#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The window that refuses to start a program whose data folders are
// incomplete ("Invalid Configuratuon"), and the check itself.
class TInstalledCorrectlyForm : public QDialog {
  Q_OBJECT
public:
  // Where the installation is described; settings of the package.
  static const QString kInstallLink;
  static const QString kInstallLinkCaption;

  explicit TInstalledCorrectlyForm(QWidget* parent = nullptr);

  // True when the program's data folder holds a base geography (.gbf or
  // .vbf) at any depth and the shared folder holds a thematic style file
  // (.tsf) directly in it and "ColorPalette.ini" or "Color Palettes.json".
  // Creates the two folders when they are missing.
  static bool InstalledCorrectly();

  QLabel* UpperLabel() const { return fUpper; }
  QLabel* LowerLabel() const { return fLower; }
  QPushButton* btnOK() const { return fOK; }

private:
  void btnOKClick();

  QLabel* fUpper;
  QLabel* fLower;
  QPushButton* fOK;
};
