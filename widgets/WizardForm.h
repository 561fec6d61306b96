#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCloseEvent;
class QFrame;
class QHBoxLayout;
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
// (Back after the first shown page, Next before the last shown one, Finish on
// the last shown one, Cancel always) and may keep, narrow or replace it.
using TWizardPredicate = std::function<bool(bool byDefault)>;

enum class TWizardButton { wbBack, wbNext, wbFinish, wbCancel };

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
  // Inserts a page before position index (appended when index is out of
  // range); the current page stays the current one.
  TWizardPage* InsertPage(int index, const QString& title, const QString& description);
  // Removes the page and frees it; a removed current page gives way to the
  // next shown page (else the previous one).
  void RemovePage(TWizardPage* page);
  int IndexOf(const TWizardPage* page) const;
  int PageCount() const { return int(fPages.size()); }
  TWizardPage* Page(int index) const;
  int CurrentIndex() const { return fCurrent; }
  TWizardPage* CurrentPage() const { return fCurrent < 0 ? nullptr : fPages[std::size_t(fCurrent)]; }
  // Shows the page, refreshes the header and buttons, then runs
  // fOnPageEntered. Outside the pages nothing happens.
  void SetCurrentPage(int index);
  void SetCurrentPage(TWizardPage* page);

  // Pages are shown unless hidden here; Back and Next pass over hidden pages
  // and the buttons' rule counts shown pages only. Hiding the current page
  // keeps it current until the next move.
  void SetPageVisible(int index, bool visible);
  void SetPageVisible(TWizardPage* page, bool visible);
  bool PageVisible(int index) const;
  // The shown page after or before index (-1 when there is none).
  int NextVisible(int index) const;
  int PreviousVisible(int index) const;

  // The Finish button's caption ("&Finish" by default).
  QString FinishCaption() const;
  void SetFinishCaption(const QString& caption);

  QString InfoCaption() const;
  void SetInfoCaption(const QString& text);

  // With FinishOnEveryPage the frame's rule enables Finish on every page, so
  // a wizard can be finished early with the answers chosen so far.
  bool FinishOnEveryPage() const { return fFinishOnEveryPage; }
  void SetFinishOnEveryPage(bool value);
  // A hidden Cancel button leaves Escape and the title bar's close working.
  bool CancelVisible() const;
  void SetCancelVisible(bool value);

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
  // A button of the wizard's own at the left of the button row, after the
  // ones added before it; the wizard connects and shows or hides it.
  QPushButton* AddCustomButton(const QString& caption);

  // Empty predicates keep the frame's rule.
  TWizardPredicate fCanBack;
  TWizardPredicate fCanNext;
  TWizardPredicate fCanFinish;
  TWizardPredicate fCanCancel;
  // Asked before the current page changes (also through SetCurrentPage);
  // false keeps the current page.
  std::function<bool(int from, int to)> fOnPageChanging;
  // Run after a page became the current one.
  std::function<void(int index)> fOnPageEntered;
  // Run first on a click of an enabled button (and its call, Escape and the
  // title bar's close for Cancel); true when the wizard handled it, so the
  // frame does nothing more.
  std::function<bool(TWizardButton button)> fOnButtonClick;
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
  bool ButtonHandled(TWizardButton button);

  std::vector<TWizardPage*> fPages;
  std::vector<bool> fVisible;
  int fCurrent = -1;
  bool fFinishOnEveryPage = false;
  QFrame* fHeader;
  QLabel* flbTitle;
  QLabel* flbDescription;
  QStackedWidget* fStack;
  QLabel* flbInfo;
  QPushButton* fbtnBack;
  QPushButton* fbtnNext;
  QPushButton* fbtnFinish;
  QPushButton* fbtnCancel;
  QHBoxLayout* fButtonRow;
  int fCustomButtons = 0;
};
