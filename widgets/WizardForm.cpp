/*
 * Runs a multi-page dialog whose page list, visibility flags and stacked widget are kept index for
 * index, with fCurrent pointing into them and -1 when there are no pages. Clicks go through Back,
 * Next, Finish or Cancel, which refresh the button states, offer the click to a hook and only then
 * act. Moves end in SetCurrentPage, which may be vetoed and then updates the stack, header and
 * buttons together. Accepting and rejecting both end in done(), where the close query has its say.
 */
#include "widgets/WizardForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

TWizardPage::TWizardPage(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), fTitle(title), fDescription(description)
{
}

// The text is stored before the signal goes out, because the wizard's handler reads it back
// through Title() while the signal is being delivered.
void TWizardPage::SetTitle(const QString& title)
{
  fTitle = title;
  Q_EMIT HeaderChanged();
}

void TWizardPage::SetDescription(const QString& description)
{
  fDescription = description;
  Q_EMIT HeaderChanged();
}

TWizardForm::TWizardForm(QWidget* parent) : QDialog(parent)
{
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  fHeader = new QFrame(this);
  fHeader->setObjectName(QStringLiteral("WizardHeader"));
  // Without auto fill a child frame would not paint the Base colour set on the next line.
  fHeader->setAutoFillBackground(true);
  fHeader->setBackgroundRole(QPalette::Base);
  auto* header = new QVBoxLayout(fHeader);
  header->setContentsMargins(16, 10, 16, 10);
  flbTitle = new QLabel(fHeader);
  QFont bold = flbTitle->font();
  bold.setBold(true);
  flbTitle->setFont(bold);
  flbDescription = new QLabel(fHeader);
  flbDescription->setWordWrap(true);
  header->addWidget(flbTitle);
  header->addWidget(flbDescription);
  layout->addWidget(fHeader);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);

  fStack = new QStackedWidget(this);
  // The stretch of 1 gives spare height to the pages, so the header and button row keep their
  // natural size.
  layout->addWidget(fStack, 1);

  auto* bottomLine = new QFrame(this);
  bottomLine->setFrameShape(QFrame::HLine);
  bottomLine->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bottomLine);
  auto* buttons = new QHBoxLayout;
  fButtonRow = buttons;
  buttons->setContentsMargins(10, 8, 10, 8);
  flbInfo = new QLabel(this);
  buttons->addWidget(flbInfo);
  buttons->addStretch(1);
  fbtnBack = new QPushButton(tr("< &Back"), this);
  fbtnNext = new QPushButton(tr("&Next >"), this);
  fbtnFinish = new QPushButton(tr("&Finish"), this);
  fbtnCancel = new QPushButton(tr("Cancel"), this);
  for (QPushButton* button : {fbtnBack, fbtnNext, fbtnFinish, fbtnCancel}) {
    // Enter pressed in a page's input field must not click a wizard button, as auto-default
    // buttons in a dialog would.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  connect(fbtnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(fbtnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(fbtnFinish, &QPushButton::clicked, this, [this] { Finish(); });
  connect(fbtnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  UpdateButtons();
}

TWizardForm::~TWizardForm() = default;

TWizardPage* TWizardForm::AddPage(const QString& title, const QString& description)
{
  return InsertPage(PageCount(), title, description);
}

TWizardPage* TWizardForm::InsertPage(int index, const QString& title, const QString& description)
{
  // An index equal to PageCount() is valid and appends.
  if (index < 0 || index > PageCount())
    index = PageCount();
  auto* page = new TWizardPage(title, description, fStack);
  fStack->insertWidget(index, page);
  fPages.insert(fPages.begin() + index, page);
  fVisible.insert(fVisible.begin() + index, true);
  // Titles of background pages may change at any time; only the current page's change reaches the
  // labels.
  connect(page, &TWizardPage::HeaderChanged, this, [this, page] {
    if (page == CurrentPage())
      RefreshHeader();
  });
  if (fCurrent < 0) {
    fCurrent = 0;
    fStack->setCurrentIndex(0);
    // The first page becomes current without a call to fOnPageChanging or fOnPageEntered, which
    // run from SetCurrentPage.
    RefreshHeader();
  } else if (index <= fCurrent) {
    // With page 1 current, inserting at 0 or 1 moves that page to 2, so the index follows it;
    // inserting at 2 leaves it alone.
    ++fCurrent;
  }
  UpdateButtons();
  return page;
}

// The page is deleted at once, so callers must drop their pointers to it. Null or a page of
// another wizard is ignored.
void TWizardForm::RemovePage(TWizardPage* page)
{
  const int index = IndexOf(page);
  if (index < 0)
    return;
  // The successor is looked up before the erase, in old numbering. Removing current page 1 of
  // three shown pages picks 2, which becomes 1 after the erase; removing current page 2 falls back
  // to 1, which needs no shift.
  int current = fCurrent;
  if (index == fCurrent) {
    current = NextVisible(index);
    if (current < 0)
      current = PreviousVisible(index);
  }
  fPages.erase(fPages.begin() + index);
  fVisible.erase(fVisible.begin() + index);
  fStack->removeWidget(page);
  delete page;
  if (current > index)
    --current;
  // If the removed current page leaves only hidden pages, the search gives -1 and the first of
  // them becomes current, so fCurrent is -1 only for an empty wizard.
  fCurrent = PageCount() == 0 ? -1 : std::max(current, 0);
  if (fCurrent >= 0)
    fStack->setCurrentIndex(fCurrent);
  RefreshHeader();
  UpdateButtons();
}

int TWizardForm::IndexOf(const TWizardPage* page) const
{
  for (int i = 0; i < PageCount(); ++i)
    if (fPages[std::size_t(i)] == page)
      return i;
  return -1;
}

void TWizardForm::SetPageVisible(int index, bool visible)
{
  if (index < 0 || index >= PageCount())
    return;
  fVisible[std::size_t(index)] = visible;
  UpdateButtons();
}

void TWizardForm::SetPageVisible(TWizardPage* page, bool visible) { SetPageVisible(IndexOf(page), visible); }

bool TWizardForm::PageVisible(int index) const
{
  return index >= 0 && index < PageCount() && fVisible[std::size_t(index)];
}

// Passing -1 starts at page 0 and so finds the first shown page.
int TWizardForm::NextVisible(int index) const
{
  for (int i = index + 1; i < PageCount(); ++i)
    if (fVisible[std::size_t(i)])
      return i;
  return -1;
}

int TWizardForm::PreviousVisible(int index) const
{
  // Clamping lets an index past the end start the search at the last page.
  for (int i = std::min(index, PageCount()) - 1; i >= 0; --i)
    if (fVisible[std::size_t(i)])
      return i;
  return -1;
}

QString TWizardForm::FinishCaption() const { return fbtnFinish->text(); }

void TWizardForm::SetFinishCaption(const QString& caption) { fbtnFinish->setText(caption); }

TWizardPage* TWizardForm::Page(int index) const
{
  return index >= 0 && index < PageCount() ? fPages[std::size_t(index)] : nullptr;
}

void TWizardForm::SetCurrentPage(int index)
{
  if (index < 0 || index >= PageCount())
    return;
  // The veto hook is skipped when the page is already current, yet the refresh and fOnPageEntered
  // below still run. Hidden pages are accepted here.
  if (fOnPageChanging && index != fCurrent && !fOnPageChanging(fCurrent, index))
    return;
  fCurrent = index;
  fStack->setCurrentIndex(index);
  RefreshHeader();
  UpdateButtons();
  // Runs last, so the hook sees the new page, header and button states and may itself navigate.
  if (fOnPageEntered)
    fOnPageEntered(index);
}

void TWizardForm::SetCurrentPage(TWizardPage* page) { SetCurrentPage(IndexOf(page)); }

void TWizardForm::RefreshHeader()
{
  const TWizardPage* page = CurrentPage();
  flbTitle->setText(page ? page->Title() : QString());
  flbDescription->setText(page ? page->Description() : QString());
}

QPushButton* TWizardForm::AddCustomButton(const QString& caption)
{
  auto* button = new QPushButton(caption, this);
  button->setAutoDefault(false);
  // Custom buttons occupy positions 0 to fCustomButtons - 1, ahead of the info label: the first
  // goes to 0, the second to 1, and the label moves to 2.
  fButtonRow->insertWidget(fCustomButtons++, button);
  return button;
}

QString TWizardForm::InfoCaption() const { return flbInfo->text(); }

void TWizardForm::SetInfoCaption(const QString& text) { flbInfo->setText(text); }

void TWizardForm::SetFinishOnEveryPage(bool value)
{
  fFinishOnEveryPage = value;
  UpdateButtons();
}

// Uses isHidden() because isVisible() would be false for every button until the window itself is
// shown.
bool TWizardForm::CancelVisible() const { return !fbtnCancel->isHidden(); }

void TWizardForm::SetCancelVisible(bool value) { fbtnCancel->setVisible(value); }

void TWizardForm::UpdateButtons()
{
  // An empty predicate yields the default. With three pages, the middle one hidden and page 0
  // current, Next defaults to enabled because page 2 is shown, and Finish to disabled unless
  // fFinishOnEveryPage is set.
  const auto decide = [](const TWizardPredicate& predicate, bool byDefault) {
    return predicate ? predicate(byDefault) : byDefault;
  };
  const bool onPage = fCurrent >= 0;
  const bool before = onPage && PreviousVisible(fCurrent) >= 0;
  const bool after = onPage && NextVisible(fCurrent) >= 0;
  fbtnBack->setEnabled(decide(fCanBack, before));
  fbtnNext->setEnabled(decide(fCanNext, after));
  fbtnFinish->setEnabled(decide(fCanFinish, onPage && (fFinishOnEveryPage || !after)));
  fbtnCancel->setEnabled(decide(fCanCancel, true));
}

bool TWizardForm::ButtonHandled(TWizardButton button) { return fOnButtonClick && fOnButtonClick(button); }

void TWizardForm::Back()
{
  // Predicates may depend on input changed since the last update, so they are asked again before
  // the enabled state is trusted. They therefore run often and should be cheap.
  UpdateButtons();
  if (fbtnBack->isEnabled() && !ButtonHandled(TWizardButton::wbBack))
    SetCurrentPage(PreviousVisible(fCurrent));
}

void TWizardForm::Next()
{
  UpdateButtons();
  // If a predicate enables Next with no shown page left, NextVisible gives -1 and SetCurrentPage
  // ignores it.
  if (fbtnNext->isEnabled() && !ButtonHandled(TWizardButton::wbNext))
    SetCurrentPage(NextVisible(fCurrent));
}

void TWizardForm::Finish()
{
  UpdateButtons();
  if (!fbtnFinish->isEnabled() || ButtonHandled(TWizardButton::wbFinish))
    return;
  if (fOnFinish)
    fOnFinish();
  else
    accept();
}

void TWizardForm::Cancel() { reject(); }

// Escape and the Cancel button both arrive here, so they share the same checks. An fOnCancel hook
// has to close with done(), since calling reject() would lead straight back to the hook.
void TWizardForm::reject()
{
  UpdateButtons();
  if (!fbtnCancel->isEnabled() || ButtonHandled(TWizardButton::wbCancel))
    return;
  if (fOnCancel)
    fOnCancel();
  else
    QDialog::reject();
}

bool TWizardForm::CanClose() const { return !fOnCloseQuery || fOnCloseQuery(); }

// accept() and QDialog::reject() both call this override, so a refused query keeps the window open
// whichever result was asked for.
void TWizardForm::done(int result)
{
  if (CanClose())
    QDialog::done(result);
}

void TWizardForm::closeEvent(QCloseEvent* event)
{
  if (!CanClose()) {
    event->ignore();
    return;
  }
  // For a visible window the base class calls reject(), so a disabled Cancel or a hook that
  // handles the click also keeps the window open.
  QDialog::closeEvent(event);
}
