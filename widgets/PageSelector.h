#pragma once
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

// The height a flow panel takes for count children of one size: columns =
// max(1, width div child width), rows = count div columns rounded up, height
// = rows × child height + 2; 0 rows without children.
int FlowPanelHeight(int width, int count, QSize child);

// Children of one size laid out left to right in rows; the panel's height
// follows its width (FlowPanelHeight).
class TFlowPanel : public QWidget {
  Q_OBJECT
public:
  explicit TFlowPanel(QWidget* parent = nullptr);
  void AddChild(QWidget* child);
  const QList<QWidget*>& Children() const { return fChildren; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void Arrange();
  QList<QWidget*> fChildren;
};

// A card of the new-view page: an image, a title, a description and an "Add"
// button; a click on the button, the image or the title is reported.
class TViewCard : public QFrame {
  Q_OBJECT
public:
  static constexpr int kWidth = 260, kHeight = 120;

  TViewCard(const QString& title, const QString& description, const QPixmap& image, QWidget* parent = nullptr);
  void SetTitle(const QString& title);
  void SetDescription(const QString& description);
  QString Title() const;
  QString Description() const;
  QPushButton* AddButton() const { return fAdd; }
  QLabel* ImageLabel() const { return fImage; }
  QLabel* TitleLabel() const { return fTitle; }

  std::function<void()> fOnClick;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLabel* fImage;
  QLabel* fTitle;
  QLabel* fDescription;
  QPushButton* fAdd;
};

// A list of page captions beside the pages; the user picks a page but cannot
// reorder the list.
class TPageSelector : public QWidget {
  Q_OBJECT
public:
  explicit TPageSelector(QWidget* parent = nullptr);
  // A page holding a flow panel of cards.
  TFlowPanel* AddPage(const QString& caption);
  int PageCount() const;
  int CurrentPage() const;
  void SetCurrentPage(int index);
  TFlowPanel* Page(int index) const;
  QListWidget* List() const { return fList; }

private:
  QListWidget* fList;
  QStackedWidget* fPages;
  QList<TFlowPanel*> fPanels;
};
