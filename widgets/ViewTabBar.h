#pragma once
#include <QHash>
#include <QIcon>
#include <QTabBar>
#include <QVariant>
#include <QWidget>
#include <functional>

class QToolButton;
class TViewTabBar;

// The strip of the view tab bar, with its own tab dragging: a drag may not
// start on a pinned tab nor land among the pinned tabs.
class TViewTabStrip : public QTabBar {
  Q_OBJECT
public:
  explicit TViewTabStrip(TViewTabBar* owner);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabLayoutChange() override;

private:
  TViewTabBar* fOwner;
  int fPressed = -1;
  QPoint fPressPos;
  enum { dsNone, dsRefused, dsDragging } fDrag = dsNone;
  int fDragIndex = -1;
};

// The tabs of the views: closable and movable tabs, pinned tabs (no close
// button, never moved) at the front, and a "+" button after the last tab.
// Change events are emulated from the strip with the previous tab; inside a
// batch update they are not raised.
class TViewTabBar : public QWidget {
  Q_OBJECT
public:
  explicit TViewTabBar(QWidget* parent = nullptr);

  int Count() const;
  // Appends a tab; activate makes it the active tab.
  int AddTab(const QString& caption, const QIcon& icon = QIcon(), const QVariant& data = QVariant(),
             bool activate = true);
  void RemoveTab(int index);
  void Clear();
  int ActiveIndex() const;
  void SetActiveIndex(int index);

  QString Caption(int index) const;
  void SetCaption(int index, const QString& caption);
  void SetIcon(int index, const QIcon& icon);
  QVariant Data(int index) const;
  void SetData(int index, const QVariant& data);
  // Pinned tabs must be the first ones.
  bool Pinned(int index) const;
  void SetPinned(int index, bool pinned);

  bool AddButtonVisible() const { return fAddVisible; }
  void SetAddButtonVisible(bool visible);

  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return fUpdating > 0; }

  // As if the user clicked "+" or the tab's close button.
  void ClickAdd();
  void ClickClose(int index);

  TViewTabStrip* Strip() const { return fStrip; }
  QToolButton* AddButton() const { return fAdd; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  std::function<void(int oldIndex, int newIndex)> fOnActiveTabChanging;  // old -1: none
  std::function<void()> fOnActiveTabChanged;
  std::function<void(bool& handled)> fOnAddClick;
  std::function<void(int index, bool& close)> fOnCloseTabClick;
  std::function<void(int index, bool& allow)> fOnTabDragStart;
  std::function<void()> fOnTabDragEnd;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class TViewTabStrip;
  struct TInfo {
    QVariant fData;
    bool fPinned = false;
  };
  int Uid(int index) const;
  int IndexOfUid(int uid) const;
  void CurrentChanged(int index);
  void PlaceAddButton();
  void UpdateCloseButton(int index);
  bool CanStartDrag(int index);
  void DragEnded();

  TViewTabStrip* fStrip = nullptr;
  QToolButton* fAdd = nullptr;
  QHash<int, TInfo> fInfo;
  int fNextUid = 1;
  int fPreviousUid = 0;  // the tab that was active, 0 for none
  int fRemovingUid = 0;
  int fUpdating = 0;
  bool fAddVisible = true;
};
