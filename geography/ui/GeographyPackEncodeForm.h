#pragma once
#include <QDialog>
#include <QString>

#include "geography/GeographyPack.h"

class QLabel;
class QPushButton;
class QRadioButton;

// Switches a pack file between the pack encoding and a plain zip archive by
// rewriting its first four bytes.
class TGeographyPackEncodeForm : public QDialog {
  Q_OBJECT

public:
  explicit TGeographyPackEncodeForm(QWidget* parent = nullptr);

  // Open, then the window modally.
  void Execute(const QString& fileName);
  // Reads the file's encoding and presets the choice.
  void Open(const QString& fileName);
  // Applies the chosen encoding and closes.
  void btnOKClick();

  TGeoPackEncoding CurrentEncoding() const { return fCurrentEncoding; }
  QRadioButton* rbTerivaneEncoding() const { return frbTerivaneEncoding; }
  QRadioButton* rbZipEncoding() const { return frbZipEncoding; }
  QRadioButton* rbZipAndRename() const { return frbZipAndRename; }
  QLabel* lbExample() const { return flbExample; }

private:
  QString fFileName;
  TGeoPackEncoding fCurrentEncoding = TGeoPackEncoding::gpOther;
  QRadioButton* frbTerivaneEncoding;
  QRadioButton* frbZipEncoding;
  QRadioButton* frbZipAndRename;
  QLabel* flbExample;
  QPushButton* fbtnOK;
};
