/*
 * Two small modal dialogs, one comparing the running version with the newest one and one listing
 * the map's shortcuts. Each has a Prepare that fills the widgets from its arguments and an Execute
 * that calls Prepare and then blocks in exec, so a window can also be filled without being shown.
 * In the version dialog the button and the new version label lead to the same handler, which uses
 * the address Prepare stored. The shortcut dialog rebuilds its table on each Prepare, from rows
 * worded with the alignment's own names.
 */
#include "dialogs/InfoForms.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/AccountSet.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/Links.h"
#include "support/Prompts.h"

TAppUpdateForm::TAppUpdateForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Application Update"));
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(QStringLiteral("Application Update"), this);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  layout->addWidget(header);
  auto* grid = new QGridLayout;
  flbCurrentVersion = new QLabel(this);
  flbNewVersion = new QLabel(this);
  flbNewVersion->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so the dialog watches the label's events and eventFilter turns a
  // mouse release into the download click.
  flbNewVersion->installEventFilter(this);
  grid->addWidget(new QLabel(QStringLiteral("Current Version:"), this), 0, 0);
  grid->addWidget(flbCurrentVersion, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("New Version:"), this), 1, 0);
  grid->addWidget(flbNewVersion, 1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  fbtnDownload = new QPushButton(QStringLiteral("Download Page"), this);
  // Push buttons in a dialog are auto-default and would take over the Enter key on getting the
  // focus. Switching that off here keeps Enter on OK.
  fbtnDownload->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(fbtnDownload);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(fbtnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

TAppUpdateForm::~TAppUpdateForm() = default;

void TAppUpdateForm::Prepare(const QString& oldVersion, const QString& newVersion, bool updateAvailable,
                             const QString& downloadPage)
{
  // A blank address becomes empty here, so the tool tip below and btnDownloadClick both treat it
  // as not configured.
  fDownloadPage = downloadPage.trimmed();
  flbCurrentVersion->setText(oldVersion);
  // Both palettes start from the dialog's own and not from the labels', so a second Prepare
  // without an update drops the red and the grey of an earlier one.
  QPalette current = palette();
  QPalette fresh = palette();
  if (updateAvailable) {
    flbNewVersion->setText(newVersion + QStringLiteral(" Update Available!"));
    fresh.setColor(QPalette::WindowText, QColor(204, 0, 0));
    // With an update waiting, the running version takes the colour of disabled text, although the
    // label stays enabled, and the new one stands out in red.
    current.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
  } else {
    flbNewVersion->setText(newVersion + QStringLiteral(" No Update Available"));
  }
  flbCurrentVersion->setPalette(current);
  flbNewVersion->setPalette(fresh);
  const QString tip = fDownloadPage.isEmpty() ? QString::fromLatin1(kNoDownloadServer) : fDownloadPage;
  fbtnDownload->setToolTip(tip);
  flbNewVersion->setToolTip(tip);
}

void TAppUpdateForm::Execute(const QString& oldVersion, const QString& newVersion, bool updateAvailable,
                             const QString& downloadPage)
{
  Prepare(oldVersion, newVersion, updateAvailable, downloadPage);
  exec();
}

// A release of whichever mouse button over the new version label counts as a click. Returning true
// ends the event there, and everything else goes on to QDialog.
bool TAppUpdateForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == flbNewVersion && event->type() == QEvent::MouseButtonRelease) {
    btnDownloadClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// With an empty address the condition stops before OpenLink, so neither a page nor an error
// appears. The error is shown only when OpenLink returns false for a real address.
void TAppUpdateForm::btnDownloadClick()
{
  // Only the configured page is opened; nothing is downloaded or run here.
  if (!fDownloadPage.isEmpty() && !OpenLink(fDownloadPage))
    Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(),
                      QStringLiteral("Error downloading Terivane setup file"));
  // The dialog closes in all three cases: page opened, opening failed, or no address.
  accept();
}

// ---------------------------------------------------------------------------

TShortcutForm::TShortcutForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Terivane's Shortcuts"));
  auto* layout = new QVBoxLayout(this);
  flbIntroduction = new QLabel(
      QStringLiteral("Terivane has many shortcuts that greatly speed-up, and take the tedium out of many common "
                     "tasks. Spend 5 minutes getting familiar with the shortcuts and save hours in the medium term:"),
      this);
  flbIntroduction->setWordWrap(true);
  layout->addWidget(flbIntroduction);
  fTable = new QGridLayout;
  layout->addLayout(fTable);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
}

TShortcutForm::~TShortcutForm() = default;

// Builds the help text by putting the three words into fixed sentences, so "territory" for t gives
// "Hold down the "A" key and click on the map to quick add a new territory". Rows of one section
// must stay next to each other, because Prepare starts a new heading whenever the section changes.
std::vector<TShortcutRow> TShortcutForm::Rows(const QString& t, const QString& a, const QString& r)
{
  const QString mode = QStringLiteral("Mode"), navigating = QStringLiteral("Navigating the Map"),
                touch = QStringLiteral("Touch Align Mode"), view = QStringLiteral("View"),
                misc = QStringLiteral("Miscellaneous");
  return {
      {mode, "[spacebar]", "Temporarily change into \"Pan\" mode"},
      {mode, "[R]", "Temporarily change into \"Recolor\" " + t + " mode"},
      {navigating, "<mouse-wheel>", "Zoom in and out using a mouse wheel"},
      {navigating, "[ctlt-0]", "Zoom to a map of the whole country"},
      {navigating, "Touch-Screen", "On a touch-screen computer use the standard pinch and two-finger-pan to navigate"},
      {touch, "[ctrl]",
       "Holding down the ctrl key while using the touch align tool will confine the changes to within a state (or "
       "other static layer)"},
      {touch, "[A]", "Hold down the \"A\" key and click on the map to quick add a new " + t},
      {touch, "\"[\" or \"]\"", "Use the square brackets to quickly change the radius of the touch align tool"},
      {view, "F5", "Toggle the " + a + " colors between segment color and the assigned " + t + " color"},
      {view, "F6", "Toggle the " + r + " colors between black and the assigned " + t + " color"},
      {view, "[ctrl]+1", "Toggle the visibility of each segment. Works with keys 1 to 5"},
      {misc, "<Right-Click>", "Show the " + t + "'s radial menu"},
      {misc, "<Ctrl> Right-Click", "Ctrl and right click on any " + t + " to bring up its properties dialogue"},
      {misc, "[L]", "Hold down \"L\" while clicking on a " + t + " will toggles its lock"},
  };
}

void TShortcutForm::Prepare(const TSalesForceAlignment& alignment)
{
  fRows = Rows(alignment.Territory().TerritoryName().toLower(), alignment.Account().AccountName().toLower(),
               alignment.Rep().RepsCalled().toLower());
  // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
  // because it is reached through the item. Without this the labels of an earlier Prepare would
  // stay in the window as its children.
  while (QLayoutItem* item = fTable->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QString section;
  int row = 0;
  for (const TShortcutRow& r : fRows) {
    // The section starts empty, so the first row gets a heading too. Headings use up a grid row of
    // their own: "Mode" lands in row 0, its two shortcuts in rows 1 and 2, and "Navigating the
    // Map" in row 3.
    if (r.fSection != section) {
      section = r.fSection;
      auto* title = new QLabel(section, this);
      QFont bold = title->font();
      bold.setBold(true);
      title->setFont(bold);
      fTable->addWidget(title, row++, 0, 1, 2);
    }
    // The key leaves the row number alone and the text below advances it, which puts the two side
    // by side.
    fTable->addWidget(new QLabel(r.fKey, this), row, 0);
    auto* text = new QLabel(r.fText, this);
    text->setWordWrap(true);
    fTable->addWidget(text, row++, 1);
  }
}

void TShortcutForm::Execute(const TSalesForceAlignment& alignment)
{
  Prepare(alignment);
  exec();
}
