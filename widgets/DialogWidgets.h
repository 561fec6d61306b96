#pragma once
// Small controls of the editing dialogs: a combo box of coloured items that
// the mouse wheel never changes, a label that hides itself after a while and
// a line edit that checks its text on Enter and on leaving it.

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>

// A fixed-list combo box whose items carry a swatch colour (item data role
// Qt::DecorationRole holds the QColor). The wheel never changes the choice;
// with SetArrowKeysIgnored neither do Up and Down.
class TColorComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TColorComboBox(QWidget* parent = nullptr);

  void AddColorItem(const QString& text, const QColor& color, const QVariant& data);
  void SetArrowKeysIgnored(bool value) { fIgnoreArrows = value; }
  bool ArrowKeysIgnored() const { return fIgnoreArrows; }

protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool fIgnoreArrows = false;
};

// Draws an item's swatch left of its text: a solid rectangle in the colour,
// its border the colour darkened by half, inside it a white frame.
void DrawSwatchItem(QPainter& painter, const QRect& rect, const QColor& color, const QString& text,
                    const QPalette& palette, bool selected);

// An item delegate that counts its open editors: the count goes up before an
// editor opens and down after it closed, and fOnEditorsChanged follows each
// change (windows disable their actions while a cell is edited).
class TEditorCountDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TEditorCountDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  int OpenEditors() const { return fOpen; }

  std::function<void()> fOnEditorsChanged;

private:
  mutable int fOpen = 0;
};

// A red label shown for a while (2 s unless told) and then hidden again.
class TErrorLabel : public QLabel {
  Q_OBJECT
public:
  explicit TErrorLabel(const QString& text = QString(), QWidget* parent = nullptr);

  // Shows the label (with the text when one is given) and restarts the timer.
  void Flash(const QString& text = QString());
  QTimer& Timer() { return fTimer; }

private:
  QTimer fTimer;
};

// A line edit whose text is checked on Enter and on losing the focus:
// fOnValidate gives an error text (empty when the text is valid). A failed
// check shows the error icon with the text as tip and reports false through
// fOnValidity; a passed one reports true and hands the text to fOnCommit.
class TValidatedEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TValidatedEdit(QWidget* parent = nullptr);

  // Checks and commits at once, as Enter does.
  bool Validate();
  bool HasError() const { return !fError.isEmpty(); }
  const QString& ErrorText() const { return fError; }

  std::function<QString(const QString& text)> fOnValidate;
  std::function<void(const QString& text)> fOnCommit;
  std::function<void(bool valid)> fOnValidity;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  QString fError;
  QAction* fIcon = nullptr;
};
