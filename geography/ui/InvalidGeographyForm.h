#pragma once
#include <QDialog>
#include <QString>

class QLabel;

// Tells that a file needs a geography that is not installed, with the
// geography's country, description and version; the file is not opened.
class TInvalidGeographyForm : public QDialog {
  Q_OBJECT

public:
  explicit TInvalidGeographyForm(QWidget* parent = nullptr);

  // Fill, then the notice modally.
  void Execute(const QString& aFileName, const QString& country, const QString& geography, int version);
  void Fill(const QString& aFileName, const QString& country, const QString& geography, int version);

  const QString& FileName() const { return fFileName; }
  QLabel* lbCountry() const { return flbCountry; }
  QLabel* lbGeography() const { return flbGeography; }
  QLabel* lbVersion() const { return flbVersion; }

private:
  QString fFileName;
  QLabel* flbCountry;
  QLabel* flbGeography;
  QLabel* flbVersion;
};
