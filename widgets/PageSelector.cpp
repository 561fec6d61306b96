/*
 * Offers pages of cards, chosen from a list of captions. TPageSelector pairs each list row with a
 * stacked page of the same index, and each page is a scroll area around a TFlowPanel. The panel
 * places its children in a grid of equal cells and fixes its own height to fit, again whenever its
 * width changes. TViewCard is a child of fixed size that reports clicks through one callback.
 */
#include "widgets/PageSelector.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

int FlowPanelHeight(int width, int count, QSize child)
{
  if (count <= 0 || child.width() <= 0)
    return 0;
  const int columns = qMax(1, width / child.width());
  // A partly filled row counts as whole. Seven children of 260 × 120 in a width of 800 make 3
  // columns and 3 rows, so the height is 362.
  const int rows = count / columns + (count % columns ? 1 : 0);
  return rows * child.height() + 2;
}

TFlowPanel::TFlowPanel(QWidget* parent) : QWidget(parent)
{
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TFlowPanel::AddChild(QWidget* child)
{
  // The panel becomes the child's parent and so its owner. Setting a parent hides a widget, hence
  // the show afterwards.
  child->setParent(this);
  fChildren << child;
  child->show();
  Arrange();
  updateGeometry();
}

int TFlowPanel::heightForWidth(int width) const
{
  return fChildren.isEmpty() ? 0 : FlowPanelHeight(width, int(fChildren.size()), fChildren.first()->size());
}

QSize TFlowPanel::sizeHint() const
{
  const int w = fChildren.isEmpty() ? 0 : fChildren.first()->width();
  // Uses the present width, but at least one child's, so the height in the hint matches the
  // columns really laid out.
  return QSize(w, heightForWidth(qMax(w, width())));
}

void TFlowPanel::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  Arrange();
}

void TFlowPanel::Arrange()
{
  if (fChildren.isEmpty())
    return;
  // The first child's size is the cell for all of them; a child of another size would overlap or
  // leave gaps.
  const QSize cell = fChildren.first()->size();
  const int columns = qMax(1, width() / qMax(1, cell.width()));
  for (int i = 0; i < fChildren.size(); ++i)
    fChildren[i]->move((i % columns) * cell.width(), (i / columns) * cell.height());
  const int height = heightForWidth(width());
  // Changing the height causes another resize event and so another call of this method. The
  // comparison ends that loop once the height fits.
  if (height != this->height())
    setFixedHeight(height);
}

TViewCard::TViewCard(const QString& title, const QString& description, const QPixmap& image, QWidget* parent)
    : QFrame(parent)
{
  setFrameShape(QFrame::StyledPanel);
  setFixedSize(kWidth, kHeight);
  auto* row = new QHBoxLayout(this);
  fImage = new QLabel(this);
  fImage->setPixmap(image);
  fImage->setFixedSize(64, 64);
  fImage->setCursor(Qt::PointingHandCursor);
  row->addWidget(fImage, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  fTitle = new QLabel(title, this);
  QFont bold = fTitle->font();
  bold.setBold(true);
  fTitle->setFont(bold);
  fTitle->setCursor(Qt::PointingHandCursor);
  column->addWidget(fTitle);
  fDescription = new QLabel(description, this);
  fDescription->setWordWrap(true);
  column->addWidget(fDescription, 1);
  fAdd = new QPushButton(tr("Add"), this);
  column->addWidget(fAdd, 0, Qt::AlignRight);
  row->addLayout(column, 1);
  // Labels have no clicked signal, so the card watches their mouse events in eventFilter.
  fImage->installEventFilter(this);
  fTitle->installEventFilter(this);
  connect(fAdd, &QPushButton::clicked, this, [this]() {
    if (fOnClick)
      fOnClick();
  });
}

void TViewCard::SetTitle(const QString& title) { fTitle->setText(title); }

void TViewCard::SetDescription(const QString& description) { fDescription->setText(description); }

QString TViewCard::Title() const { return fTitle->text(); }

QString TViewCard::Description() const { return fDescription->text(); }

bool TViewCard::eventFilter(QObject* watched, QEvent* event)
{
  if ((watched == fImage || watched == fTitle) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (fOnClick)
      fOnClick();
    // The release is consumed even when no callback is set; other buttons and events take the
    // normal way.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

TPageSelector::TPageSelector(QWidget* parent) : QWidget(parent)
{
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  fList = new QListWidget(this);
  fList->setDragDropMode(QAbstractItemView::NoDragDrop);
  fList->setMovement(QListView::Static);
  fList->setFixedWidth(160);
  row->addWidget(fList);
  fPages = new QStackedWidget(this);
  row->addWidget(fPages, 1);
  // Rows and pages share their index, so neither may be added, removed or moved without the other.
  connect(fList, &QListWidget::currentRowChanged, fPages, &QStackedWidget::setCurrentIndex);
}

TFlowPanel* TPageSelector::AddPage(const QString& caption)
{
  auto* scroll = new QScrollArea(fPages);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget(scroll);
  auto* column = new QVBoxLayout(holder);
  auto* panel = new TFlowPanel(holder);
  column->addWidget(panel);
  column->addStretch(1);
  scroll->setWidget(holder);
  // The page enters the stack before its caption enters the list, so a row that becomes current
  // already has its page.
  fPages->addWidget(scroll);
  fPanels << panel;
  fList->addItem(caption);
  if (fList->currentRow() < 0)
    fList->setCurrentRow(0);
  return panel;
}

int TPageSelector::PageCount() const { return int(fPanels.size()); }

int TPageSelector::CurrentPage() const { return fList->currentRow(); }

void TPageSelector::SetCurrentPage(int index)
{
  // An index outside the pages leaves the selection as it is.
  if (index >= 0 && index < PageCount())
    fList->setCurrentRow(index);
}

// value() gives null for an index outside the list.
TFlowPanel* TPageSelector::Page(int index) const { return fPanels.value(index); }
