#pragma once
// The small rename window: one text box and OK. With a segment list it
// refuses a name that another segment has; the window closes only while OK
// is enabled, and the name comes back trimmed.

#include <QDialog>

class QLineEdit;
class QPushButton;
class TSegmentList;

class TRenameForm : public QDialog {
  Q_OBJECT

public:
  explicit TRenameForm(QWidget* parent = nullptr);

  // The name in the box, all of it selected; segments (or none) to check against.
  void Prepare(const QString& xName, const TSegmentList* xSegmentList);
  // Prepare, the window modally, then the trimmed text into xName.
  void Execute(QString& xName, const TSegmentList* xSegmentList);

  // The box's text, trimmed.
  QString Name() const;
  const QString& OldName() const { return fOldName; }
  // Whether a text may be taken: not empty once trimmed, and no other
  // segment's name (the lookup is case-sensitive).
  bool Acceptable(const QString& text) const;

  void done(int result) override;

  QLineEdit* teName;
  QPushButton* btnOK;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void TextChanged();

  QString fOldName;
  const TSegmentList* fSegments = nullptr;
};
