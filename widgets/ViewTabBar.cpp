/*
 * Runs a row of tabs in which each tab carries a uid as its tab data, so the pinned flag and user
 * data kept in fInfo stay with a tab when dragging changes its index. The strip turns mouse input
 * into moves and asks the bar whether a drag may start. The bar passes the strip's current-tab
 * signal through CurrentChanged, which compares uids before calling the owner's callbacks.
 * Resizes, layout changes and edits all end in PlaceAddButton, which sizes the strip and puts the
 * add button behind it.
 */
#include "widgets/ViewTabBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

#include "widgets/Icons.h"

TViewTabStrip::TViewTabStrip(TViewTabBar* owner) : QTabBar(owner), fOwner(owner)
{
  setMovable(false);  // dragging is ours
  setTabsClosable(true);
  setExpanding(false);
  setDocumentMode(true);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideRight);
  setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
}

void TViewTabStrip::mousePressEvent(QMouseEvent* event)
{
  fDrag = dsNone;
  fPressed = -1;
  if (event->button() == Qt::LeftButton) {
    fPressed = tabAt(event->position().toPoint());
    fPressPos = event->position().toPoint();
  }
  QTabBar::mousePressEvent(event);
}

void TViewTabStrip::mouseMoveEvent(QMouseEvent* event)
{
  if (!(event->buttons() & Qt::LeftButton) || fPressed < 0) {
    QTabBar::mouseMoveEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (fDrag == dsNone) {
    if ((pos - fPressPos).manhattanLength() < QApplication::startDragDistance())
      return;
    // The owner is asked once per press, when the pointer has moved far enough. A refusal is
    // remembered as dsRefused until the next press or release, so further movement does not ask
    // again.
    fDrag = fOwner->CanStartDrag(fPressed) ? dsDragging : dsRefused;
    fDragIndex = fPressed;
  }
  if (fDrag != dsDragging)
    return;
  const int target = tabAt(pos);
  // Each move makes the target the dragged tab's new index, so the next comparison starts from
  // there. With tab 0 pinned, a tab dragged from 3 to 1 stays at 1 while the pointer is over 0.
  if (target >= 0 && target != fDragIndex && !fOwner->Pinned(target)) {
    moveTab(fDragIndex, target);
    fDragIndex = target;
  }
}

void TViewTabStrip::mouseReleaseEvent(QMouseEvent* event)
{
  // Read before the reset below; the callback comes last, when the strip has finished with the
  // release and a handler finds no drag in progress.
  const bool dragged = fDrag == dsDragging;
  fDrag = dsNone;
  fPressed = -1;
  QTabBar::mouseReleaseEvent(event);
  if (dragged)
    fOwner->DragEnded();
}

void TViewTabStrip::tabLayoutChange()
{
  QTabBar::tabLayoutChange();
  fOwner->PlaceAddButton();
}

TViewTabBar::TViewTabBar(QWidget* parent) : QWidget(parent)
{
  fStrip = new TViewTabStrip(this);
  fAdd = new QToolButton(this);
  fAdd->setAutoRaise(true);
  fAdd->setObjectName(QStringLiteral("addViewButton"));
  fAdd->setToolTip(tr("New View"));
  const QIcon plus = TvIcon(QStringLiteral("plus"));
  if (plus.isNull())
    fAdd->setText(QStringLiteral("+"));
  else
    fAdd->setIcon(plus);
  connect(fAdd, &QToolButton::clicked, this, &TViewTabBar::ClickAdd);
  connect(fStrip, &QTabBar::currentChanged, this, &TViewTabBar::CurrentChanged);
  connect(fStrip, &QTabBar::tabCloseRequested, this, &TViewTabBar::ClickClose);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  PlaceAddButton();
}

QSize TViewTabBar::sizeHint() const
{
  const QSize strip = fStrip->sizeHint();
  return QSize(strip.width() + fAdd->sizeHint().width() + 4, qMax(strip.height(), fAdd->sizeHint().height()));
}

QSize TViewTabBar::minimumSizeHint() const
{
  return QSize(fAdd->sizeHint().width() + 40, sizeHint().height());
}

int TViewTabBar::Count() const { return fStrip->count(); }

// An index out of range gives an invalid variant and so 0. Uids start at 1, so lookups in fInfo
// with 0 find nothing and the setters do nothing.
int TViewTabBar::Uid(int index) const { return fStrip->tabData(index).toInt(); }

int TViewTabBar::IndexOfUid(int uid) const
{
  for (int i = 0; i < Count(); ++i)
    if (Uid(i) == uid)
      return i;
  return -1;
}

int TViewTabBar::AddTab(const QString& caption, const QIcon& icon, const QVariant& data, bool activate)
{
  const int uid = fNextUid++;
  fInfo.insert(uid, TInfo{data, false});
  // The strip activates the first tab it gets; that is a change like any other.
  const int index = fStrip->addTab(icon, caption);
  fStrip->setTabData(index, uid);
  // While addTab runs, the first tab has no uid yet, so the strip's own signal reads as 0 and is
  // dropped as no change. This call reports the tab with its real uid.
  if (Count() == 1)
    CurrentChanged(index);
  if (activate)
    SetActiveIndex(index);
  PlaceAddButton();
  return index;
}

void TViewTabBar::RemoveTab(int index)
{
  if (index < 0 || index >= Count())
    return;
  const int uid = Uid(index);
  fRemovingUid = uid;
  fStrip->removeTab(index);
  fRemovingUid = 0;
  fInfo.remove(uid);
  // If the strip has already signalled that no tab is left, fPreviousUid is 0 and this second
  // report has no effect.
  if (Count() == 0)
    CurrentChanged(-1);
  PlaceAddButton();
}

void TViewTabBar::Clear()
{
  // The batch keeps the callbacks quiet, so the owner is not told that the active tab went away.
  BeginUpdate();
  while (Count() > 0)
    RemoveTab(Count() - 1);
  EndUpdate();
}

int TViewTabBar::ActiveIndex() const { return fStrip->currentIndex(); }

void TViewTabBar::SetActiveIndex(int index)
{
  if (index >= 0 && index < Count())
    fStrip->setCurrentIndex(index);
}

QString TViewTabBar::Caption(int index) const { return fStrip->tabText(index); }

void TViewTabBar::SetCaption(int index, const QString& caption)
{
  fStrip->setTabText(index, caption);
  PlaceAddButton();
}

void TViewTabBar::SetIcon(int index, const QIcon& icon) { fStrip->setTabIcon(index, icon); }

QVariant TViewTabBar::Data(int index) const { return fInfo.value(Uid(index)).fData; }

void TViewTabBar::SetData(int index, const QVariant& data)
{
  auto it = fInfo.find(Uid(index));
  if (it != fInfo.end())
    it->fData = data;
}

bool TViewTabBar::Pinned(int index) const { return index >= 0 && index < Count() && fInfo.value(Uid(index)).fPinned; }

void TViewTabBar::SetPinned(int index, bool pinned)
{
  auto it = fInfo.find(Uid(index));
  if (it == fInfo.end())
    return;
  it->fPinned = pinned;
  UpdateCloseButton(index);
}

void TViewTabBar::UpdateCloseButton(int index)
{
  // The style decides on which side the close button sits, so the side must be asked for before
  // the button can be found.
  const auto side = QTabBar::ButtonPosition(
      style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, fStrip));
  if (QWidget* button = fStrip->tabButton(index, side))
    button->setVisible(!Pinned(index));
}

void TViewTabBar::SetAddButtonVisible(bool visible)
{
  fAddVisible = visible;
  fAdd->setVisible(visible);
  PlaceAddButton();
}

void TViewTabBar::BeginUpdate() { ++fUpdating; }

void TViewTabBar::EndUpdate()
{
  // Only the outermost EndUpdate acts, and a surplus one is ignored. It takes the present tab as
  // the previous one without a callback: if a batch moves from tab A to C, a later switch to B
  // reports C as the old tab.
  if (fUpdating > 0 && --fUpdating == 0) {
    const int current = ActiveIndex();
    fPreviousUid = current >= 0 ? Uid(current) : 0;
  }
}

void TViewTabBar::CurrentChanged(int index)
{
  const int uid = index >= 0 ? Uid(index) : 0;
  if (uid == fPreviousUid)
    return;  // the same tab at another position
  // A tab being removed is gone for the handlers, whatever the strip's order
  // of removing and reselecting.
  const int oldIndex = fPreviousUid && fPreviousUid != fRemovingUid ? IndexOfUid(fPreviousUid) : -1;
  // Stored before the callbacks, so a handler that switches tabs itself gets the right previous
  // tab in the nested call. It is also kept up to date during a batch.
  fPreviousUid = uid;
  if (fUpdating > 0)
    return;
  // The strip has already switched by now, so the handler can react but not prevent the change.
  if (fOnActiveTabChanging)
    fOnActiveTabChanging(oldIndex, index);
  if (fOnActiveTabChanged)
    fOnActiveTabChanged();
}

void TViewTabBar::ClickAdd()
{
  bool handled = false;
  if (fOnAddClick)
    fOnAddClick(handled);
  if (!handled)
    AddTab(QString());
}

void TViewTabBar::ClickClose(int index)
{
  if (index < 0 || index >= Count() || Pinned(index))
    return;
  bool close = true;
  if (fOnCloseTabClick)
    fOnCloseTabClick(index, close);
  // The handler may have removed tabs, so the range is tested again. One that removes this tab
  // itself must clear close, or the tab now at this index goes too.
  if (close && index < Count())
    RemoveTab(index);
}

bool TViewTabBar::CanStartDrag(int index)
{
  if (Pinned(index))
    return false;
  bool allow = true;
  if (fOnTabDragStart)
    fOnTabDragStart(index, allow);
  return allow;
}

void TViewTabBar::DragEnded()
{
  if (fOnTabDragEnd)
    fOnTabDragEnd();
}

void TViewTabBar::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  PlaceAddButton();
}

void TViewTabBar::PlaceAddButton()
{
  if (!fStrip || !fAdd)
    return;  // still being built
  const QSize add = fAdd->sizeHint();
  // With a width of 300 and a button 20 wide, room is 276. Tabs wanting 400 get 276 and scroll,
  // and the button sits at 280, ending at 300. Tabs wanting 150 keep that width, and the button
  // follows the last one.
  const int room = qMax(0, width() - (fAddVisible ? add.width() + 4 : 0));
  const int stripWidth = qMin(fStrip->sizeHint().width(), room);
  const int h = height() > 0 ? height() : sizeHint().height();
  fStrip->setGeometry(0, 0, stripWidth, h);
  int x = 2;
  if (Count() > 0)
    x = qMin(fStrip->tabRect(Count() - 1).right(), stripWidth) + 4;
  fAdd->setGeometry(x, (h - add.height()) / 2, add.width(), add.height());
  for (int i = 0; i < Count(); ++i)
    UpdateCloseButton(i);
}
