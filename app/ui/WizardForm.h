#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCloseEvent;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

// One page of a wizard: a widget with the title and description its header
// shows.
class TWizardPage : public QWidget {
  Q_OBJECT

public:
  TWizardPage(const QString& title, const QString& description, QWidget* parent = nullptr);

  const QString& Title() const { return fTitle; }
  const QString& Description() const { return fDescription; }
  // The header follows when the page is the current one.
  void SetTitle(const QString& title);
  void SetDescription(const QString& description);

Q_SIGNALS:
  void HeaderChanged();

private:
  QString fTitle;
  QString fDescription;
};

// Decides whether a wizard button is enabled; it gets the frame's own rule
// (Back after the first page, Next before the last, Finish on the last,
// Cancel always) and may keep, narrow or replace it.
using TWizardPredicate = std::function<bool(bool byDefault)>;

// The frame of every wizard: a header with the current page's title and
// description, the pages in a stack, and a button row with an information
// caption and Back, Next, Finish and Cancel. Navigation, button states and
// closing go through public calls and hooks, so a wizard is driven without
// exec() (tests call Next() and the rest on a shown window).
class TWizardForm : public QDialog {
  Q_OBJECT

public:
  explicit TWizardForm(QWidget* parent = nullptr);
  ~TWizardForm() override;

  // Appends a page (the frame takes it) and returns it for filling.
  TWizardPage* AddPage(const QString& title, const QString& description);
  int PageCount() const { return int(fPages.size()); }
  TWizardPage* Page(int index) const;
  int CurrentIndex() const { return fCurrent; }
  TWizardPage* CurrentPage() const { return fCurrent < 0 ? nullptr : fPages[std::size_t(fCurrent)]; }
  // Shows the page, refreshes the header and buttons, then runs
  // fOnPageEntered. Outside the pages nothing happens.
  void SetCurrentPage(int index);
  void SetCurrentPage(TWizardPage* page);

  QString InfoCaption() const;
  void SetInfoCaption(const QString& text);

  // The button row's clicks. Back and Next move one page; Finish runs
  // fOnFinish (by default the window accepts); Cancel, Escape and the title
  // bar's close run fOnCancel (by default the window rejects). A disabled
  // button's call does nothing. The hooks close the window with done().
  void Back();
  void Next();
  void Finish();
  void Cancel();
  // Re-evaluates the four predicates; call after anything they read changed.
  void UpdateButtons();
  // Whether closing is allowed now (fOnCloseQuery).
  bool CanClose() const;

  QLabel* lbTitle() const { return flbTitle; }
  QLabel* lbDescription() const { return flbDescription; }
  QLabel* lbInfo() const { return flbInfo; }
  QStackedWidget* Pages() const { return fStack; }
  QPushButton* btnBack() const { return fbtnBack; }
  QPushButton* btnNext() const { return fbtnNext; }
  QPushButton* btnFinish() const { return fbtnFinish; }
  QPushButton* btnCancel() const { return fbtnCancel; }

  // Empty predicates keep the frame's rule.
  TWizardPredicate fCanBack;
  TWizardPredicate fCanNext;
  TWizardPredicate fCanFinish;
  TWizardPredicate fCanCancel;
  // Run after a page became the current one.
  std::function<void(int index)> fOnPageEntered;
  // Asked before the window closes by any way (Finish, Cancel, Escape, the
  // title bar); false keeps it open.
  std::function<bool()> fOnCloseQuery;
  std::function<void()> fOnFinish;
  std::function<void()> fOnCancel;

  void done(int result) override;
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void RefreshHeader();

  std::vector<TWizardPage*> fPages;
  int fCurrent = -1;
  QFrame* fHeader;
  QLabel* flbTitle;
  QLabel* flbDescription;
  QStackedWidget* fStack;
  QLabel* flbInfo;
  QPushButton* fbtnBack;
  QPushButton* fbtnNext;
  QPushButton* fbtnFinish;
  QPushButton* fbtnCancel;
};
