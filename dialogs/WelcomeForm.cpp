/*
 * Builds the start-up dialog and the dialog that prunes the recent-files list, both working on a
 * TMRU created afresh in Prepare. In the start-up dialog a handler fills the rows from that list,
 * a delegate paints them through RowPicture, and a choice ends in accept() with the answer in
 * fNewFileName. That name is also empty when the dialog is dismissed, so the returned string alone
 * does not tell a dismissal from the blank map. Prepare must come first, as it supplies the
 * preferences and the recent list. Both dialogs cut their paths to one common length found by
 * RecentFileLimit.
 */
#include "dialogs/WelcomeForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "project/MRU.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Preferences.h"
#include "support/Prompts.h"

namespace {

constexpr int kMaximumEntries = 10;
// The item's text is a shortened path that can't be opened, so the full path travels with the row
// under this role.
constexpr int kFullPathRole = Qt::UserRole;

// Draws a recent-files row from its picture.
class TRecentFileDelegate : public QStyledItemDelegate {
public:
  // The form is the parent and so the owner; a Qt item view does not take ownership of its
  // delegate.
  explicit TRecentFileDelegate(TWelcomeForm* form) : QStyledItemDelegate(form), fForm(form) {}

  // The picture is drawn unscaled, which fits because RowPicture takes its size from the same
  // row's rectangle in the list.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    painter->drawImage(option.rect.topLeft(), fForm->RowPicture(index.row(), option.state & QStyle::State_Selected,
                                                                option.state & QStyle::State_HasFocus));
  }

private:
  TWelcomeForm* fForm;
};

}  // namespace

int RecentFileLimit(const std::vector<TMRUEntry>& entries, const QFont& font, int width)
{
  const QFontMetrics metrics(font);
  // An entry counts only while its bare file name is shorter than the limit tried. A name of 50
  // characters can thus push the limit from 60 down to 50, but at 50 it no longer counts and the
  // search may stop there.
  const auto tooLong = [&](int limit) {
    for (const TMRUEntry& entry : entries)
      if (QFileInfo(entry.fFileName).fileName().size() < limit &&
          metrics.horizontalAdvance(ShortenPath(entry.fFileName, limit)) > width - 4)
        return true;
    return false;
  };
  int limit = 60;
  // Steps down one character at a time. 40 is returned without being measured, so rows may still
  // be too wide then; an empty list gives 60 at once.
  while (limit > 40 && tooLong(limit))
    --limit;
  return limit;
}

TWelcomeForm::TWelcomeForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QCoreApplication::applicationName());
  auto* layout = new QVBoxLayout(this);
  flbVersion = new QLabel(this);
  QFont bold = flbVersion->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.5);
  flbVersion->setFont(bold);
  QPalette grey = flbVersion->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  flbVersion->setPalette(grey);
  layout->addWidget(flbVersion);

  auto* body = new QHBoxLayout;
  auto* buttons = new QVBoxLayout;
  fbtnBlankMap = new QPushButton(QStringLiteral("Blank Map"), this);
  fbtnOpen = new QPushButton(QStringLiteral("Open an Terivane File"), this);
  fbtnVideos = new QPushButton(QStringLiteral("Video Tutorials"), this);
  fbtnImport = new QPushButton(QStringLiteral("Import Your Data from Excel"), this);
  for (QPushButton* button : {fbtnBlankMap, fbtnOpen, fbtnVideos, fbtnImport}) {
    // Push buttons in a QDialog are auto-default, so Enter pressed in the file list would
    // otherwise click one of them.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  body->addLayout(buttons);
  auto* list = new QVBoxLayout;
  list->addWidget(new QLabel(QStringLiteral("Select an Terivane File To Open:"), this));
  flbxFileList = new QListWidget(this);
  flbxFileList->setItemDelegate(new TRecentFileDelegate(this));
  flbxFileList->setMinimumWidth(380);
  list->addWidget(flbxFileList, 1);
  body->addLayout(list, 1);
  layout->addLayout(body, 1);

  auto* bottom = new QHBoxLayout;
  fcbxShowWelcome = new QCheckBox(QStringLiteral("Show when Terivane starts"), this);
  // Ticked before the toggled handler is connected, so building the dialog does not write the
  // preference.
  fcbxShowWelcome->setChecked(true);
  flbFileVersion = new QLabel(this);
  bottom->addWidget(fcbxShowWelcome);
  bottom->addStretch(1);
  bottom->addWidget(flbFileVersion);
  layout->addLayout(bottom);

  // A single click opens the entry after one second. The delay leaves time for a double click,
  // which takes the entry at once, or for clicking another row, which starts the second anew.
  fTimer.setSingleShot(true);
  fTimer.setInterval(1000);
  connect(&fTimer, &QTimer::timeout, this, [this] { TakeEntry(); });
  connect(flbxFileList, &QListWidget::itemClicked, this, [this] {
    // A click can also deselect the row, for example with Ctrl held; the pending opening is then
    // called off.
    if (flbxFileList->selectedItems().isEmpty())
      fTimer.stop();
    else
      fTimer.start();
  });
  connect(flbxFileList, &QListWidget::itemDoubleClicked, this, [this] { TakeEntry(); });
  connect(fbtnBlankMap, &QPushButton::clicked, this, [this] {
    fNewFileName.clear();
    accept();
  });
  connect(fbtnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(fbtnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(fbtnVideos, &QPushButton::clicked, this, [this] { btnVideosClick(); });
  connect(fcbxShowWelcome, &QCheckBox::toggled, this, [this](bool on) {
    // Null until Prepare has run.
    if (fPreferences)
      fPreferences->SetShowWelcomeAtStart(on);
  });
  resize(680, 400);
}

TWelcomeForm::~TWelcomeForm() = default;

void TWelcomeForm::Prepare(TPreferences& preferences)
{
  fPreferences = &preferences;
  flbVersion->setText(QCoreApplication::applicationName());
  flbFileVersion->setText(QCoreApplication::applicationVersion());
  fbtnVideos->setEnabled(!preferences.VideoTutorialsLink().isEmpty());
  // Drops the answer of an earlier run, so that dismissing the dialog returns an empty name and
  // not the previous file.
  fNewFileName.clear();
  fMRU = std::make_unique<TMRU>(QStringLiteral("Terivane"), kMaximumEntries);
  fMRU->SetOnAddRecentFiles([this](TMRU*, const std::vector<TMRUEntry>& entries) { FillList(entries); });
  // Reads the row count, so it has to stay after the handler above, through which the list gets
  // its rows.
  flbxFileList->setEnabled(flbxFileList->count() > 0);
}

QString TWelcomeForm::Execute(TPreferences& preferences)
{
  Prepare(preferences);
  exec();
  return fNewFileName;
}

void TWelcomeForm::FillList(const std::vector<TMRUEntry>& entries)
{
  // Measured once for the whole list with the current viewport width, so all rows are cut to the
  // same length; a later resize does not measure again.
  fLimit = RecentFileLimit(entries, flbxFileList->font(), flbxFileList->viewport()->width());
  flbxFileList->clear();
  for (const TMRUEntry& entry : entries) {
    auto* item = new QListWidgetItem(ShortenPath(entry.fFileName, fLimit), flbxFileList);
    item->setData(kFullPathRole, entry.fFileName);
  }
}

// Looks at the disk on every call. RowPicture calls it for each unselected row it draws, so the
// colour follows files that appear or vanish, at the cost of a file lookup per painted row.
QColor TWelcomeForm::EntryColor(const QString& fileName)
{
  const QFileInfo info(fileName);
  if (info.isFile())
    return Qt::black;
  if (info.isDir())
    return Qt::blue;
  return QColor(128, 128, 128);
}

QImage TWelcomeForm::RowPicture(int row, bool selected, bool focused) const
{
  const QListWidgetItem* item = flbxFileList->item(row);
  if (!item)
    return QImage();
  const QRect rect = flbxFileList->visualItemRect(item);
  QSize size = rect.size();
  if (size.isEmpty())
    size = QSize(qMax(1, flbxFileList->viewport()->width()), QFontMetrics(flbxFileList->font()).height() + 4);
  QImage picture(size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(selected ? flbxFileList->palette().color(QPalette::Highlight) : flbxFileList->palette().color(QPalette::Base));
  QPainter painter(&picture);
  painter.setFont(flbxFileList->font());
  painter.setPen(selected ? QColor(Qt::black) : EntryColor(item->data(kFullPathRole).toString()));
  const QFontMetrics metrics(flbxFileList->font());
  // Half of the height left over by a line of digits, used both as the top and the left inset: a
  // row 20 pixels high with digits 10 high gives 5. It stays at 0 when the digits are taller than
  // the row.
  const int margin = qMax(0, (size.height() - metrics.boundingRect(QStringLiteral("8888")).height()) / 2);
  painter.drawText(QRect(margin, margin, size.width() - margin, size.height() - margin),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
  if (focused) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the right
    // and bottom edges would fall off the picture without the adjustment.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  }
  return picture;
}

// Reached from the timer and from a double click. Stopping the timer first keeps the click that
// began a double click from taking the entry a second time.
void TWelcomeForm::TakeEntry()
{
  fTimer.stop();
  const QListWidgetItem* item = flbxFileList->currentItem();
  fNewFileName = item ? item->data(kFullPathRole).toString() : QString();
  if (!fNewFileName.isEmpty() && fMRU) {
    // The handler is removed before the entry is added, so that the change to the recent list
    // cannot run FillList and rebuild the rows while the dialog is closing.
    fMRU->SetOnAddRecentFiles({});
    fMRU->AddRecent(fNewFileName);
  }
  accept();
}

// Shared by the open and import buttons, which differ only in title and file types. fNewFileName
// is written only once a file has been picked; an empty answer leaves it as it was.
void TWelcomeForm::AskForFile(const QString& title, const QString& caption, const QString& mask)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  setup.fTypes = {{caption, mask}};
  hide();
  const QString fileName = Prompts().OpenFile(setup);
  if (fileName.isEmpty()) {
    show();
    return;
  }
  fNewFileName = fileName;
  accept();
}

void TWelcomeForm::btnOpenClick()
{
  AskForFile(QStringLiteral("Open Terivane File from Disk"), QStringLiteral("Terivane Files"),
             QStringLiteral("*.terivane;*.tvb;*.ptv;*.xlsx;*.xlsm;*.xls;*.csv;*.json"));
}

void TWelcomeForm::btnImportClick()
{
  AskForFile(QStringLiteral("Import Your Data from Excel"), QStringLiteral("Microsoft Excel Files"),
             QStringLiteral("*.xlsx;*.xls;*.xlsm"));
}

void TWelcomeForm::btnVideosClick()
{
  if (fPreferences && !fPreferences->VideoTutorialsLink().isEmpty())
    OpenLink(fPreferences->VideoTutorialsLink());
}

// ---------------------------------------------------------------------------

TDeleteMRUForm::TDeleteMRUForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Delete Most-Recently-Used Items"));
  auto* layout = new QVBoxLayout(this);
  fclbMRU = new QListWidget(this);
  fclbMRU->setMinimumWidth(380);
  layout->addWidget(fclbMRU, 1);
  auto* row = new QHBoxLayout;
  auto* all = new QToolButton(this);
  all->setText(QStringLiteral("\u2611"));
  all->setToolTip(QStringLiteral("Tick all"));
  auto* none = new QToolButton(this);
  none->setText(QStringLiteral("\u2610"));
  none->setToolTip(QStringLiteral("Untick all"));
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch(1);
  fbtnDelete = new QPushButton(QStringLiteral("Delete"), this);
  fbtnDelete->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  row->addWidget(fbtnDelete);
  row->addWidget(cancel);
  layout->addLayout(row);
  connect(all, &QToolButton::clicked, this, [this] { SetAllChecked(true); });
  connect(none, &QToolButton::clicked, this, [this] { SetAllChecked(false); });
  connect(fbtnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(480, 320);
}

TDeleteMRUForm::~TDeleteMRUForm() = default;

// Row i of the list stands for entry i of fMRU. btnDeleteClick relies on that, so the rows must
// not be sorted or filtered here.
void TDeleteMRUForm::Prepare()
{
  fMRU = std::make_unique<TMRU>(QStringLiteral("Terivane"), kMaximumEntries);
  fclbMRU->setUpdatesEnabled(false);
  fclbMRU->clear();
  const int limit = RecentFileLimit(fMRU->Entries(), fclbMRU->font(), fclbMRU->viewport()->width());
  for (const TMRUEntry& entry : fMRU->Entries()) {
    auto* item = new QListWidgetItem(ShortenPath(entry.fFileName, limit), fclbMRU);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  fclbMRU->setUpdatesEnabled(true);
}

void TDeleteMRUForm::Execute()
{
  Prepare();
  exec();
}

void TDeleteMRUForm::SetAllChecked(bool checked)
{
  for (int i = 0; i < fclbMRU->count(); ++i)
    fclbMRU->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TDeleteMRUForm::btnDeleteClick()
{
  // Runs from the last row to the first because the rows keep their old numbers while the entries
  // close up. With rows 1 and 3 ticked, deleting 1 first would move entry 3 to place 2, and
  // Delete(3) would then hit the wrong one.
  if (fMRU)
    for (int i = fclbMRU->count() - 1; i >= 0; --i)
      if (fclbMRU->item(i)->checkState() == Qt::Checked)
        fMRU->Delete(i);
  accept();
}
