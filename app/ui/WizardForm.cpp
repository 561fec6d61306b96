/*
 * Runs a dialog through a row of pages with Back, Next, Finish and Cancel. fPages and the stacked
 * widget hold the pages in the same order, and fCurrent, negative until the first page is added,
 * indexes both. A button's action first asks UpdateButtons for the present state and goes on only
 * if its button is enabled, then moves through SetCurrentPage or ends the dialog. Closing passes
 * through CanClose, which lets fOnCloseQuery refuse.
 */
#include "app/ui/WizardForm.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TWizardPage::TWizardPage(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), fTitle(title), fDescription(description)
{
}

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
  layout->addWidget(fStack, 1);

  auto* bottomLine = new QFrame(this);
  bottomLine->setFrameShape(QFrame::HLine);
  bottomLine->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bottomLine);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(10, 8, 10, 8);
  flbInfo = new QLabel(this);
  buttons->addWidget(flbInfo);
  buttons->addStretch(1);
  fbtnBack = new QPushButton(tr("< &Back"), this);
  fbtnNext = new QPushButton(tr("&Next >"), this);
  fbtnFinish = new QPushButton(tr("&Finish"), this);
  fbtnCancel = new QPushButton(tr("Cancel"), this);
  for (QPushButton* button : {fbtnBack, fbtnNext, fbtnFinish, fbtnCancel}) {
    // Without this, Enter in a page's input field would press one of these buttons.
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

// The stack becomes the page's parent and deletes it. The first page becomes current right here,
// without a call to fOnPageEntered. The buttons are updated each time because a new page can turn
// the former last page into one with a Next.
TWizardPage* TWizardForm::AddPage(const QString& title, const QString& description)
{
  auto* page = new TWizardPage(title, description, fStack);
  fStack->addWidget(page);
  fPages.push_back(page);
  // A page that is not showing may change its texts freely; they are read when it becomes current.
  connect(page, &TWizardPage::HeaderChanged, this, [this, page] {
    if (page == CurrentPage())
      RefreshHeader();
  });
  if (fCurrent < 0) {
    fCurrent = 0;
    RefreshHeader();
  }
  UpdateButtons();
  return page;
}

TWizardPage* TWizardForm::Page(int index) const
{
  return index >= 0 && index < PageCount() ? fPages[std::size_t(index)] : nullptr;
}

// Moves without asking the button predicates, so code can jump to any page; an index out of range
// is ignored. fOnPageEntered comes last, when page, header and buttons already agree, so the
// callback may safely move on to another page.
void TWizardForm::SetCurrentPage(int index)
{
  if (index < 0 || index >= PageCount())
    return;
  fCurrent = index;
  fStack->setCurrentIndex(index);
  RefreshHeader();
  UpdateButtons();
  if (fOnPageEntered)
    fOnPageEntered(index);
}

void TWizardForm::SetCurrentPage(TWizardPage* page)
{
  for (int i = 0; i < PageCount(); ++i)
    if (fPages[std::size_t(i)] == page)
      SetCurrentPage(i);
}

void TWizardForm::RefreshHeader()
{
  const TWizardPage* page = CurrentPage();
  flbTitle->setText(page ? page->Title() : QString());
  flbDescription->setText(page ? page->Description() : QString());
}

QString TWizardForm::InfoCaption() const { return flbInfo->text(); }

void TWizardForm::SetInfoCaption(const QString& text) { flbInfo->setText(text); }

void TWizardForm::UpdateButtons()
{
  // A predicate receives the default answer and its own result replaces it, so it can allow as
  // well as forbid. By default, page index 2 of three enables Back and Finish but not Next.
  const auto decide = [](const TWizardPredicate& predicate, bool byDefault) {
    return predicate ? predicate(byDefault) : byDefault;
  };
  const int last = PageCount() - 1;
  fbtnBack->setEnabled(decide(fCanBack, fCurrent > 0));
  fbtnNext->setEnabled(decide(fCanNext, fCurrent >= 0 && fCurrent < last));
  fbtnFinish->setEnabled(decide(fCanFinish, fCurrent >= 0 && fCurrent == last));
  fbtnCancel->setEnabled(decide(fCanCancel, true));
}

void TWizardForm::Back()
{
  // Asks the predicates again, as their answer may have changed since the buttons were last
  // updated.
  UpdateButtons();
  if (fbtnBack->isEnabled())
    SetCurrentPage(fCurrent - 1);
}

void TWizardForm::Next()
{
  UpdateButtons();
  if (fbtnNext->isEnabled())
    SetCurrentPage(fCurrent + 1);
}

void TWizardForm::Finish()
{
  UpdateButtons();
  if (!fbtnFinish->isEnabled())
    return;
  // A set fOnFinish takes the place of accept(), so the dialog stays open unless the callback
  // closes it.
  if (fOnFinish)
    fOnFinish();
  else
    accept();
}

void TWizardForm::Cancel() { reject(); }

// Escape arrives here as well as the Cancel button, so fCanCancel blocks both. A set fOnCancel
// replaces the closing, just as in Finish.
void TWizardForm::reject()
{
  UpdateButtons();
  if (!fbtnCancel->isEnabled())
    return;
  if (fOnCancel)
    fOnCancel();
  else
    QDialog::reject();
}

bool TWizardForm::CanClose() const { return !fOnCloseQuery || fOnCloseQuery(); }

// accept() and QDialog::reject() both end here, so a refused close query keeps the dialog open and
// its result unset.
void TWizardForm::done(int result)
{
  if (CanClose())
    QDialog::done(result);
}

// The base class handles the close by calling reject(), which can lead to done(), so fOnCloseQuery
// must cope with being asked twice for one close.
void TWizardForm::closeEvent(QCloseEvent* event)
{
  if (!CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
