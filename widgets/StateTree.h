#pragma once
#include <QTreeWidget>
#include <functional>

// A tree whose items may carry a check state drawn before their icon:
// 1 unchecked, 2 checked, 3 partly checked (switched on but hidden by its
// parent); 0 for none. The tree never changes a state itself: a press on the
// state glyph (any button) is reported, and the owner sets the new states.
class TStateTree : public QTreeWidget {
  Q_OBJECT
public:
  static constexpr int kStateRole = Qt::UserRole + 100;
  static constexpr int kGlyph = 16;

  explicit TStateTree(QWidget* parent = nullptr);

  static int State(const QTreeWidgetItem* item);
  static void SetState(QTreeWidgetItem* item, int state);
  // The glyph's rectangle in viewport coordinates; empty without a state.
  QRect StateRect(QTreeWidgetItem* item) const;

  std::function<void(QTreeWidgetItem*)> fOnStateClick;

protected:
  void mousePressEvent(QMouseEvent* event) override;
};
