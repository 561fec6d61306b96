#pragma once
#include <QDialog>

class QComboBox;
class QPushButton;
class TPreferences;
class TProject;

// Chooses a static layer and a colour style and writes what the geography
// units and accounts add up to per shape of the layer into a workbook.
class TFilterStaticLayerForm : public QDialog {
  Q_OBJECT

public:
  explicit TFilterStaticLayerForm(QWidget* parent = nullptr);

  // Fill, then the dialog modally.
  void Execute(TProject* AProject, TPreferences* APreferences);
  // The project's static layers (the first chosen) and the preferences'
  // colour styles (the current one chosen).
  void Fill(TProject* AProject, TPreferences* APreferences);

  // Asks for the workbook, writes it and opens it; a failed save shows the
  // file and the reason and opens nothing. Closes the dialog.
  void btnOKClick();
  void btnCancelClick() { reject(); }

  QComboBox* cbStaticLayer;
  QComboBox* cbStyles;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  TProject* Project = nullptr;
  TPreferences* Preferences = nullptr;
};
