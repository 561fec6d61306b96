/*
 * Builds a ribbon from Qt widgets: pages hold groups, groups hold buttons, captioned editors and
 * galleries, and a tab bar picks the page on show. User input goes from the wrapped Qt widget
 * through a connected lambda or slot to a std::function callback; the spin, combo, check and
 * number editors block Qt signals while code sets a value, so it is not reported back. In
 * TRibbonBar one index stands for a page in the tab bar, the page stack and fPageList, so the
 * three must grow in step. A tab change passes through CurrentChanged, which switches the page
 * and, outside a batch update, remembers and reports the tab. Contexts show and hide their tabs
 * together, and paintEvent draws their captions in the margin kept free above the tab bar.
 */
#include "widgets/RibbonBar.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "widgets/ColorSelector.h"
#include "widgets/Icons.h"
#include "support/NumberMask.h"

namespace {

// Height of the coloured bar at the top of a context caption.
constexpr int kContextBar = 3;

// Returns the row so that the caller can append its editor after the label. Without a caption no
// label is made, and the editor starts at the left edge with no spacing before it.
QHBoxLayout* CaptionRow(QWidget* owner, const QString& caption)
{
  // Constructing the layout with the owner installs it there, so this can be called once per
  // widget.
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  if (!caption.isEmpty())
    row->addWidget(new QLabel(caption, owner));
  return row;
}

}  // namespace

// ---- bar editors

TRibbonSpinEdit::TRibbonSpinEdit(const QString& caption, double minimum, double maximum, double step,
                                 int decimals, const QString& suffix, QWidget* parent)
    : QWidget(parent), fEditor(new QDoubleSpinBox(this))
{
  // The decimals come before the range because the spin box rounds its limits to the decimals in
  // force: with its default of 2, a minimum of 0.001 would become 0.00.
  fEditor->setDecimals(decimals);
  fEditor->setRange(minimum, maximum);
  fEditor->setSingleStep(step);
  fEditor->setSuffix(suffix);
  fEditor->setGroupSeparatorShown(true);
  // Digits typed on the way to a number are not reported; valueChanged waits for Enter, loss of
  // focus or a step.
  fEditor->setKeyboardTracking(false);
  CaptionRow(this, caption)->addWidget(fEditor);
  connect(fEditor, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    if (fOnChange)
      fOnChange(value);
  });
}

double TRibbonSpinEdit::Value() const { return fEditor->value(); }

void TRibbonSpinEdit::SetValue(double value)
{
  // Blocking drops the spin box's valueChanged, so fOnChange stays quiet; the editor still redraws
  // and holds the value within its range.
  const QSignalBlocker block(fEditor);
  fEditor->setValue(value);
}

TRibbonCombo::TRibbonCombo(const QString& caption, QWidget* parent) : QWidget(parent), fEditor(new QComboBox(this))
{
  fEditor->setEditable(false);
  fEditor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  CaptionRow(this, caption)->addWidget(fEditor);
  connect(fEditor, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (fOnChange)
      fOnChange(index);
  });
}

void TRibbonCombo::SetItems(const QStringList& items, int index)
{
  // Clearing and refilling moves the current index, first to -1 and then to 0, before the wanted
  // one is set. The block keeps these steps from reaching fOnChange. An index of -1 leaves the
  // combo with nothing selected.
  const QSignalBlocker block(fEditor);
  fEditor->clear();
  fEditor->addItems(items);
  fEditor->setCurrentIndex(index);
}

int TRibbonCombo::Index() const { return fEditor->currentIndex(); }

void TRibbonCombo::SetIndex(int index)
{
  const QSignalBlocker block(fEditor);
  fEditor->setCurrentIndex(index);
}

TRibbonCheck::TRibbonCheck(const QString& caption, QWidget* parent)
    : QWidget(parent), fEditor(new QCheckBox(caption, this))
{
  // The caption belongs to the check box itself, so a click on the text toggles it too; the row
  // gets an empty caption to avoid a second label.
  CaptionRow(this, QString())->addWidget(fEditor);
  connect(fEditor, &QCheckBox::toggled, this, [this](bool checked) {
    if (fOnChange)
      fOnChange(checked);
  });
}

bool TRibbonCheck::Checked() const { return fEditor->isChecked(); }

void TRibbonCheck::SetChecked(bool checked)
{
  const QSignalBlocker block(fEditor);
  fEditor->setChecked(checked);
}

TRibbonColorEdit::TRibbonColorEdit(const QString& caption, QWidget* parent)
    : QWidget(parent), fEditor(new TColorSelector(this))
{
  CaptionRow(this, caption)->addWidget(fEditor);
  // The selector reports through a callback member and not a Qt signal, so there is one listener:
  // assigning Editor()->fOnChange elsewhere would cut off this edit's own fOnChange.
  fEditor->fOnChange = [this](const QColor& color) {
    if (fOnChange)
      fOnChange(color);
  };
}

QColor TRibbonColorEdit::Color() const { return fEditor->Color(); }

void TRibbonColorEdit::SetColor(const QColor& color) { fEditor->SetColor(color); }

namespace {
// Numbers are typed and shown in the house locale.
const QLocale& NumberLocale()
{
  // Built once, on first use, and shared by the validator, the parser and the plain display, so
  // text written in one place reads back in another whatever the system locale is.
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}
}  // namespace

// The line edit gets a validator and an event filter, and then shows the initial value of 0. Typed
// text is parsed on each change of the text, while ShowValue writes its text with signals blocked,
// so the handler below does not hear it.
TRibbonNumberEdit::TRibbonNumberEdit(const QString& caption, QWidget* parent)
    : QWidget(parent), fEditor(new QLineEdit(this))
{
  auto* validator = new QDoubleValidator(fEditor);
  validator->setNotation(QDoubleValidator::StandardNotation);
  validator->setLocale(NumberLocale());
  fEditor->setValidator(validator);
  fEditor->setMaximumWidth(kEditorWidth);
  fEditor->installEventFilter(this);
  CaptionRow(this, caption)->addWidget(fEditor);
  ShowValue(false);
  connect(fEditor, &QLineEdit::textChanged, this, [this]() {
    bool ok = false;
    const double value = NumberLocale().toDouble(fEditor->text(), &ok);
    // Incomplete text such as "-", a retyped equal number ("5" to "5.0") and numbers out of range
    // leave fValue alone. With a range of 1 to 100 and a value of 7, typing 250 over it reports 2,
    // then 25, and ignores 250; leaving the editor then shows 25 again.
    if (!ok || value == fValue || value < fMinimum || value > fMaximum)
      return;
    // Stored before the callback runs, so Value() called from inside fOnChange already gives the
    // new number.
    fValue = value;
    if (fOnChange)
      fOnChange(fValue);
  });
}

// Judges the text on show and not fValue: an emptied editor gives false while Value() still
// returns the last accepted number. The range plays no part here.
bool TRibbonNumberEdit::HasValue() const
{
  bool ok = false;
  NumberLocale().toDouble(fEditor->text(), &ok);
  return ok;
}

// The value is taken as it is, since the range filters typed text alone. Setting it while the
// editor has the focus replaces what the user is typing.
void TRibbonNumberEdit::SetValue(double value)
{
  fValue = value;
  ShowValue(fEditor->hasFocus());
}

void TRibbonNumberEdit::SetDisplayFormat(const QString& mask)
{
  fDisplayFormat = mask;
  ShowValue(fEditor->hasFocus());
}

void TRibbonNumberEdit::SetEditFormat(const QString& mask)
{
  fEditFormat = mask;
  ShowValue(fEditor->hasFocus());
}

// Affects later typing; the current value is neither checked nor shown again.
void TRibbonNumberEdit::SetRange(double minimum, double maximum)
{
  fMinimum = minimum;
  fMaximum = maximum;
}

// Writes fValue into the editor. It is the common end of SetValue, both format setters and the
// focus changes, so the masks, the signal block and the width are dealt with here.
void TRibbonNumberEdit::ShowValue(bool editing)
{
  const QString& mask = editing ? fEditFormat : fDisplayFormat;
  QString text;
  if (mask.isEmpty()) {
    // A copy, because the option set next would otherwise have to change the shared locale. 1234.5
    // comes out as "1234.5" and not "1,234.5"; the shortest form uses just the digits needed to
    // read the same double back, without an exponent.
    QLocale plain = NumberLocale();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    text = plain.toString(fValue, 'f', QLocale::FloatingPointShortest);
  } else {
    text = FormatInMask(fValue, mask);
  }
  // Without the block, textChanged would treat this text as typed. A mask that rounds 2.6 to "3"
  // would then overwrite fValue with 3 and report a change nobody made.
  const QSignalBlocker block(fEditor);
  fEditor->setText(text);
  // The editor grows to show the whole text, a long unit included, rather
  // than scroll its first digits out of sight.
  const int needed = fEditor->fontMetrics().horizontalAdvance(text) + kEditorTextRoom +
                     2 * fEditor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, fEditor);
  // With a frame width of 1, a text 100 pixels wide needs 100 + 8 + 2 = 110, so the limit becomes
  // 110; a text of 40 needs 50 and the limit stays at 90.
  fEditor->setMaximumWidth(std::max(kEditorWidth, needed));
  // setText leaves the cursor at the end, which scrolls a long text to its tail when the layout
  // grants less than the maximum width.
  if (!editing)
    fEditor->setCursorPosition(0);
}

bool TRibbonNumberEdit::eventFilter(QObject* watched, QEvent* event)
{
  // Typing starts from the edit format; leaving shows the display format
  // again (of the last valid number when the text is none).
  if (watched == fEditor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // The filter runs before the editor handles the event itself, so the new text is in place by
    // then. Leaving rewrites fValue, which drops text that was not accepted.
    ShowValue(event->type() == QEvent::FocusIn);
    // After the click that gave the focus has placed the cursor.
    if (event->type() == QEvent::FocusIn)
      QTimer::singleShot(0, fEditor, &QLineEdit::selectAll);
  }
  // The event is not consumed: the base filter lets it through, and the line edit still needs it
  // for its cursor.
  return QWidget::eventFilter(watched, event);
}

// ---- gallery

TRibbonGallery::TRibbonGallery(int columns, QSize glyphSize, QWidget* parent)
    : QWidget(parent), fColumns(qMax(1, columns)), fGlyph(glyphSize), fLayout(new QVBoxLayout(this))
{
  fLayout->setContentsMargins(0, 0, 0, 0);
  fLayout->setSpacing(2);
}

// The lists have a fixed width worked out from the column count, so they must be fitted again; the
// items then wrap anew because the lists adjust on resize.
void TRibbonGallery::SetColumns(int columns)
{
  fColumns = qMax(1, columns);
  for (const TGroup& g : fGroups)
    FitList(g.fList);
}

// Group indexes handed out by AddGroup end here, and numbering starts again at 0. The lists are
// deleted at once, so fOnItemClick must not call this while one of them is still delivering its
// click.
void TRibbonGallery::Clear()
{
  for (const TGroup& g : fGroups) {
    delete g.fHeader;
    delete g.fList;
  }
  fGroups.clear();
}

// Sets the width that yields fColumns cells in a row. Room for the vertical scroll bar is included
// whether or not it shows, so its appearance does not push out a column. With 4 columns of 40, a
// frame of 1 on both sides and a scroll bar of 16, the width is 160 + 2 + 16 + 2 = 180.
void TRibbonGallery::FitList(QListWidget* list) const
{
  const QSize cell = list->gridSize();
  const int frame = 2 * list->frameWidth();
  list->setFixedWidth(fColumns * cell.width() + frame + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
}

// Returns the index that the item methods take as their group; it stays valid until Clear.
int TRibbonGallery::AddGroup(const QString& caption)
{
  auto* header = new QLabel(caption, this);
  header->setVisible(!caption.isEmpty());
  auto* list = new QListWidget(this);
  list->setViewMode(QListView::IconMode);
  list->setMovement(QListView::Static);
  list->setResizeMode(QListView::Adjust);
  list->setWrapping(true);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setDragEnabled(false);
  list->setIconSize(fGlyph);
  // A cell holds the glyph and one line of caption: a 32 by 32 glyph with a font 16 high gives a
  // cell of 40 by 58.
  list->setGridSize(QSize(fGlyph.width() + 8, fGlyph.height() + list->fontMetrics().height() + 10));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Must follow setGridSize, because the width is computed from the grid cell.
  FitList(list);
  connect(list, &QListWidget::itemClicked, this, &TRibbonGallery::ItemClicked);
  fLayout->addWidget(header);
  fLayout->addWidget(list);
  fGroups.push_back({header, list});
  return int(fGroups.size()) - 1;
}

namespace {

// The glyph as it is in every state: a selected item is marked by its
// background, never by tinting the glyph.
QIcon GalleryIcon(const QPixmap& glyph)
{
  QIcon icon;
  // Qt would tint a picture of its own for Selected if none were supplied. Disabled is not in the
  // list, so Qt still derives that look from the normal picture.
  for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
    icon.addPixmap(glyph, mode);
  return icon;
}

}  // namespace

void TRibbonGallery::AddItem(int group, const QString& caption, const QPixmap& glyph, int tag)
{
  if (group < 0 || group >= GroupCount())
    return;
  QListWidget* list = fGroups[group].fList;
  const QSignalBlocker block(list);
  // Giving the list as parent appends the item and makes the list its owner. An unknown group has
  // been turned away above, before anything was created.
  auto* item = new QListWidgetItem(GalleryIcon(glyph), caption, list);
  item->setData(Qt::UserRole, tag);
  item->setToolTip(caption);
  item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

// An unknown group counts as empty. ItemTag and SelectItem rely on this: with a count of 0 their
// position test also rejects a bad group.
int TRibbonGallery::ItemCount(int group) const
{
  return group >= 0 && group < GroupCount() ? fGroups[group].fList->count() : 0;
}

// Returns -1 for a missing item, so an item tagged -1 could not be told from none.
int TRibbonGallery::ItemTag(int group, int position) const
{
  if (position < 0 || position >= ItemCount(group))
    return -1;
  return fGroups[group].fList->item(position)->data(Qt::UserRole).toInt();
}

QListWidget* TRibbonGallery::GroupList(int group) const
{
  return group >= 0 && group < GroupCount() ? fGroups[group].fList : nullptr;
}

// Makes the selection single across the whole gallery: the row is selected in its own list and the
// other lists are cleared. The position is checked first, so a failed call changes nothing.
bool TRibbonGallery::SelectItem(int group, int position)
{
  if (position < 0 || position >= ItemCount(group))
    return false;
  for (int g = 0; g < GroupCount(); ++g) {
    QListWidget* list = fGroups[g].fList;
    const QSignalBlocker block(list);
    if (g == group)
      list->setCurrentRow(position);
    else
      list->clearSelection();
  }
  return true;
}

// Looks at selected items and not at current ones, since clearSelection leaves a list's current
// item in place.
int TRibbonGallery::SelectedTag() const
{
  for (const TGroup& g : fGroups) {
    const auto selected = g.fList->selectedItems();
    if (!selected.isEmpty())
      return selected.first()->data(Qt::UserRole).toInt();
  }
  return -1;
}

// Each list enforces a single selection just for itself, so a click has to clear the others. That
// happens before the callback, so SelectedTag() called from fOnItemClick gives the clicked item's
// tag.
void TRibbonGallery::ItemClicked(QListWidgetItem* item)
{
  for (const TGroup& g : fGroups)
    if (g.fList != item->listWidget()) {
      const QSignalBlocker block(g.fList);
      g.fList->clearSelection();
    }
  if (fOnItemClick)
    fOnItemClick(item->data(Qt::UserRole).toInt());
}

// ---- group

TRibbonGroup::TRibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent)
{
  setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(3, 3, 3, 1);
  outer->setSpacing(1);
  fGrid = new QGridLayout;
  fGrid->setSpacing(1);
  fGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  outer->addLayout(fGrid, 1);
  fCaption = new QLabel(caption, this);
  fCaption->setAlignment(Qt::AlignCenter);
  // A disabled label is drawn in the palette's muted text colour, which sets the group's name
  // apart from its controls.
  fCaption->setEnabled(false);
  outer->addWidget(fCaption);
}

QString TRibbonGroup::Caption() const { return fCaption->text(); }

void TRibbonGroup::SetCaption(const QString& caption) { fCaption->setText(caption); }

// The default action supplies text, icon, tooltip and enabled state, keeps them current, and is
// triggered by the click. A large button expands vertically to fill the rows it spans.
QToolButton* TRibbonGroup::MakeButton(QAction* action, bool large)
{
  auto* button = new QToolButton(this);
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  if (large) {
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  } else {
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
  }
  return button;
}

// While fRow is below kRows, fColumn is the column being filled with small items; at kRows it is
// the first free column. Example: two small items fill rows 0 and 1 of column 0, leaving fRow at
// 2. A large widget then moves to column 1, spans its three rows, and leaves fColumn at 2 and fRow
// at 3, so the next small item lands in row 0 of column 2.
void TRibbonGroup::AddLarge(QWidget* widget)
{
  if (fRow < kRows)
    ++fColumn;  // close the column of small items
  fGrid->addWidget(widget, 0, fColumn, kRows, 1);
  ++fColumn;
  fRow = kRows;
}

// A full column has already advanced fColumn, so starting a new one just resets the row. From an
// empty group, four small items go to rows 0, 1 and 2 of column 0 and row 0 of column 1.
void TRibbonGroup::AddSmall(QWidget* widget)
{
  if (fRow >= kRows)
    fRow = 0;
  fGrid->addWidget(widget, fRow, fColumn, Qt::AlignLeft);
  if (++fRow >= kRows)
    ++fColumn;
}

QToolButton* TRibbonGroup::AddLargeButton(QAction* action)
{
  QToolButton* button = MakeButton(action, true);
  AddLarge(button);
  return button;
}

QToolButton* TRibbonGroup::AddSmallButton(QAction* action)
{
  QToolButton* button = MakeButton(action, false);
  AddSmall(button);
  return button;
}

// A tool button does not take ownership of its menu, so the caller has to keep the menu alive as
// long as the button; the same holds for AddSplitButton.
QToolButton* TRibbonGroup::AddDropDownButton(QAction* action, QMenu* menu, bool large)
{
  QToolButton* button = MakeButton(action, large);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  large ? AddLarge(button) : AddSmall(button);
  return button;
}

QToolButton* TRibbonGroup::AddSplitButton(QAction* action, QMenu* menu, bool large)
{
  QToolButton* button = MakeButton(action, large);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  large ? AddLarge(button) : AddSmall(button);
  return button;
}

TRibbonSpinEdit* TRibbonGroup::AddSpinEdit(const QString& caption, double minimum, double maximum, double step,
                                           int decimals, const QString& suffix)
{
  auto* edit = new TRibbonSpinEdit(caption, minimum, maximum, step, decimals, suffix, this);
  AddSmall(edit);
  return edit;
}

TRibbonCombo* TRibbonGroup::AddCombo(const QString& caption)
{
  auto* edit = new TRibbonCombo(caption, this);
  AddSmall(edit);
  return edit;
}

TRibbonCheck* TRibbonGroup::AddCheck(const QString& caption)
{
  auto* edit = new TRibbonCheck(caption, this);
  AddSmall(edit);
  return edit;
}

TRibbonColorEdit* TRibbonGroup::AddColorEdit(const QString& caption)
{
  auto* edit = new TRibbonColorEdit(caption, this);
  AddSmall(edit);
  return edit;
}

TRibbonNumberEdit* TRibbonGroup::AddNumberEdit(const QString& caption, const QString& displayFormat,
                                               const QString& editFormat)
{
  auto* edit = new TRibbonNumberEdit(caption, this);
  edit->SetDisplayFormat(displayFormat);
  edit->SetEditFormat(editFormat);
  AddSmall(edit);
  return edit;
}

TRibbonGallery* TRibbonGroup::AddGallery(int columns, QSize glyphSize)
{
  auto* gallery = new TRibbonGallery(columns, glyphSize, this);
  AddLarge(gallery);
  return gallery;
}

// The line takes a column of its own like a large widget, so small items added afterwards start a
// new column even if the previous one was not full.
void TRibbonGroup::AddSeparator()
{
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  AddLarge(line);
}

// ---- page

TRibbonPage::TRibbonPage(const QString& name, TRibbonContext* context, QWidget* parent)
    : QWidget(parent), fContext(context)
{
  // The object name is the storage behind Name(), which TRibbonBar::Tab searches; renaming the
  // object changes how the page is found.
  setObjectName(name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(3);
  // This stretch must stay the last entry of the row: it pushes the groups to the left, and
  // AddGroup counts on it.
  row->addStretch(1);
}

TRibbonGroup* TRibbonPage::AddGroup(const QString& caption)
{
  auto* group = new TRibbonGroup(caption, this);
  auto* row = static_cast<QHBoxLayout*>(layout());
  // Inserts just before the trailing stretch: with two groups the row has 3 entries, and the new
  // group goes in at index 2.
  row->insertWidget(row->count() - 1, group);
  fGroups << group;
  return group;
}

// Compares with the captions as they are now, so after SetCaption a group is found under its new
// text. With equal captions the first one added is returned.
TRibbonGroup* TRibbonPage::Group(const QString& caption) const
{
  for (TRibbonGroup* group : fGroups)
    if (group->Caption() == caption)
      return group;
  return nullptr;
}

// ---- application menu

namespace {

// A command of the application menu: mirrors its action and runs it once the
// drop-down has closed.
class TMenuCommandButton : public QToolButton {
public:
  // Copies the action's look by hand instead of making it the default action, because a default
  // action would be triggered by the click itself, before the drop-down is closed.
  TMenuCommandButton(QAction* action, TApplicationMenu* menu, QWidget* parent) : QToolButton(parent)
  {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto mirror = [this, action]() {
      setText(action->text());
      setIcon(action->icon());
      setToolTip(action->toolTip());
      setEnabled(action->isEnabled());
    };
    // Called once for the starting state, then again on each change of the action, so enabling or
    // renaming the action shows up in the menu.
    mirror();
    connect(action, &QAction::changed, this, mirror);
    // The action may be deleted between the click and the delayed call; the guarded pointer turns
    // null in that case.
    const QPointer<QAction> guarded(action);
    connect(this, &QToolButton::clicked, this, [menu, guarded]() {
      menu->ClosePopup();
      // A zero timer runs from the event loop after this click has been handled, so a command that
      // opens a dialog does not do so from within the popup's mouse event.
      QTimer::singleShot(0, guarded, [guarded]() {
        if (guarded)
          guarded->trigger();
      });
    });
  }
};

}  // namespace

TApplicationMenu::TApplicationMenu(const QString& caption, QWidget* parent) : QToolButton(parent)
{
  setText(caption);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setObjectName(QStringLiteral("applicationMenu"));
  // Qt::Popup makes the frame a window of its own that closes on a click outside it, while this
  // button stays its parent and owner.
  fPopup = new QFrame(this, Qt::Popup);
  fPopup->setFrameShape(QFrame::StyledPanel);
  auto* columns = new QHBoxLayout(fPopup);
  fCommands = new QVBoxLayout;
  fCommands->setSpacing(0);
  // Keeps the commands at the top. It stays last because AddAction, AddMenu and AddSeparator
  // insert at count() - 1, just before it.
  fCommands->addStretch(1);
  columns->addLayout(fCommands);
  auto* line = new QFrame(fPopup);
  line->setFrameShape(QFrame::VLine);
  columns->addWidget(line);
  auto* recent = new QVBoxLayout;
  fRecentCaption = new QLabel(tr("Recent Files"), fPopup);
  QFont bold = fRecentCaption->font();
  bold.setBold(true);
  fRecentCaption->setFont(bold);
  recent->addWidget(fRecentCaption);
  fRecent = new QListWidget(fPopup);
  fRecent->setMinimumWidth(320);
  fRecent->setFrameShape(QFrame::NoFrame);
  recent->addWidget(fRecent, 1);
  columns->addLayout(recent, 1);
  connect(this, &QToolButton::clicked, this, &TApplicationMenu::Popup);
  connect(fRecent, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int index = fRecent->row(item);
    // Index and name are taken now, since the recent list may be refilled before the delayed call
    // runs. value() gives an empty name when the row has no file name.
    const QString fileName = fRecentFiles.value(index);
    ClosePopup();
    QTimer::singleShot(0, this, [this, index, fileName]() {
      if (fOnRecentClick)
        fOnRecentClick(index, fileName);
    });
  });
}

void TApplicationMenu::AddAction(QAction* action)
{
  fCommands->insertWidget(fCommands->count() - 1, new TMenuCommandButton(action, this, fPopup));
}

void TApplicationMenu::AddMenu(const QString& caption, const QString& icon, QMenu* menu)
{
  auto* button = new QToolButton(fPopup);
  button->setText(caption);
  if (!icon.isEmpty())
    button->setIcon(TvIcon(icon));
  button->setIconSize(QSize(24, 24));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  // The drop-down is a separate popup from the menu, so choosing an entry has to close it
  // explicitly. The menu must not be null and remains the caller's.
  connect(menu, &QMenu::triggered, this, &TApplicationMenu::ClosePopup);
  fCommands->insertWidget(fCommands->count() - 1, button);
}

void TApplicationMenu::AddSeparator()
{
  auto* line = new QFrame(fPopup);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  fCommands->insertWidget(fCommands->count() - 1, line);
}

// The two lists are paired by position and the captions decide the number of rows. With 3 captions
// and 2 names, the third row has an empty tooltip and reports an empty name.
void TApplicationMenu::SetRecentFiles(const QStringList& captions, const QStringList& fileNames)
{
  fRecent->clear();
  fRecentFiles = fileNames;
  for (int i = 0; i < captions.size(); ++i) {
    auto* item = new QListWidgetItem(captions[i], fRecent);
    item->setToolTip(fileNames.value(i));
  }
}

QStringList TApplicationMenu::RecentCaptions() const
{
  QStringList captions;
  for (int i = 0; i < fRecent->count(); ++i)
    captions << fRecent->item(i)->text();
  return captions;
}

void TApplicationMenu::SetRecentCaption(const QString& caption) { fRecentCaption->setText(caption); }

void TApplicationMenu::Popup()
{
  // Entries may have been added since the last time, so the size is worked out anew before
  // showing. The position is in global coordinates because the popup is a window.
  fPopup->adjustSize();
  fPopup->move(mapToGlobal(QPoint(0, height())));
  fPopup->show();
}

void TApplicationMenu::ClosePopup() { fPopup->hide(); }

// ---- ribbon

TRibbonTabBar::TRibbonTabBar(TRibbonBar* ribbon) : QTabBar(ribbon), fRibbon(ribbon) {}

// Widens the tabs of a visible context until together they can carry its caption. A caption of 150
// pixels needs 162; over 3 visible tabs that is 162 / 3 + 1 = 55 each, where the 1 makes up for
// the integer division. A tab of 40 grows to 55 and one of 80 keeps its width.
QSize TRibbonTabBar::tabSizeHint(int index) const
{
  QSize size = QTabBar::tabSizeHint(index);
  TRibbonContext* context = fRibbon->ContextOfTab(index);
  if (!context || !context->Visible())
    return size;
  int shown = 0;
  for (TRibbonPage* page : context->Tabs())
    if (fRibbon->TabVisible(page))
      ++shown;
  const int needed = fontMetrics().horizontalAdvance(context->Caption()) + 12;
  // The count can be 0, as when AddTab inserts the first tab of a visible context before the
  // context lists it, so the divisor is held at 1 or more.
  size.setWidth(qMax(size.width(), needed / qMax(1, shown) + 1));
  return size;
}

// An index outside the list and a tab without a context both give null, so callers need one test
// for either.
TRibbonContext* TRibbonBar::ContextOfTab(int index) const
{
  TRibbonPage* page = fPageList.value(index);
  return page ? page->Context() : nullptr;
}

void TRibbonBar::RelayoutContextTabs(TRibbonContext* context)
{
  // Setting a tab's text makes the bar measure its tabs again.
  if (context)
    for (TRibbonPage* page : context->fTabs) {
      const int index = IndexOf(page);
      if (index >= 0)
        fTabs->setTabText(index, fTabs->tabText(index));
    }
}

TRibbonBar::TRibbonBar(QWidget* parent) : QWidget(parent)
{
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = fTop = new QHBoxLayout;
  // The top margin reserves the strip in which paintEvent draws the context captions. The widgets
  // of this row are aligned to the bottom, which puts the tabs right below it.
  top->setContentsMargins(2, ContextStripHeight(), 2, 0);
  top->setSpacing(4);
  fAppMenu = new TApplicationMenu(tr("File"), this);
  top->addWidget(fAppMenu, 0, Qt::AlignBottom);
  fTabs = new TRibbonTabBar(this);
  fTabs->setDrawBase(false);
  fTabs->setExpanding(false);
  fTabs->setUsesScrollButtons(true);
  top->addWidget(fTabs, 0, Qt::AlignBottom);
  top->addStretch(1);
  fHelp = new QToolButton(this);
  fHelp->setAutoRaise(true);
  fHelp->hide();
  top->addWidget(fHelp, 0, Qt::AlignBottom);
  outer->addLayout(top);
  fPages = new QStackedWidget(this);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->addWidget(fPages);
  outer->addWidget(frame);
  connect(fTabs, &QTabBar::currentChanged, this, &TRibbonBar::CurrentChanged);
}

// With a font 16 pixels high the strip is 3 + 16 + 1 = 20. The layout margin and paintEvent both
// use this value and must agree.
int TRibbonBar::ContextStripHeight() const { return kContextBar + fontMetrics().height() + 1; }

// The strip's height depends on the font, so the margin has to follow a font change; otherwise
// larger captions would be drawn beyond the room kept for them.
void TRibbonBar::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange)
    fTop->setContentsMargins(2, ContextStripHeight(), 2, 0);
}

// The ribbon's own members are destroyed before QWidget deletes the child widgets, so a late
// currentChanged would reach CurrentChanged when fPageList is already gone.
TRibbonBar::~TRibbonBar()
{
  // The pages go with the stacked widget; no tab changes while they do.
  fTabs->disconnect(this);
}

void TRibbonBar::SetHelpAction(QAction* action)
{
  fHelp->setDefaultAction(action);
  fHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);
  fHelp->show();
}

// Contexts are held by unique_ptr, so the returned pointer, which pages also keep, stays valid
// when the vector grows. A new context starts hidden.
TRibbonContext* TRibbonBar::AddContext(const QString& name, const QString& caption, const QColor& color)
{
  auto context = std::make_unique<TRibbonContext>();
  context->fName = name;
  context->fCaption = caption;
  context->fColor = color;
  fContexts.push_back(std::move(context));
  return fContexts.back().get();
}

TRibbonPage* TRibbonBar::AddTab(const QString& name, const QString& caption, TRibbonContext* context)
{
  auto* page = new TRibbonPage(name, context, fPages);
  fPages->addWidget(page);
  // The page must be in the stack and in this list before addTab: the first tab becomes current at
  // once, and CurrentChanged and the tab measuring then look the page up by index.
  fPageList << page;
  const int index = fTabs->addTab(caption);
  if (context) {
    context->fTabs << page;
    fTabs->setTabTextColor(index, context->fColor.darker(150));
    // A tab added to a hidden context is hidden right away; the call to EnsureVisibleCurrent below
    // then moves off it if it had become current.
    fTabs->setTabVisible(index, context->fVisible);
  }
  EnsureVisibleCurrent();
  update();
  return page;
}

// Gives -1 for null or a page of another ribbon, which callers test before using the index.
int TRibbonBar::IndexOf(TRibbonPage* page) const { return fPageList.indexOf(page); }

// Names are not checked for duplicates when tabs and contexts are added; the first match wins here
// and in Context.
TRibbonPage* TRibbonBar::Tab(const QString& name) const
{
  for (TRibbonPage* page : fPageList)
    if (page->Name() == name)
      return page;
  return nullptr;
}

TRibbonContext* TRibbonBar::Context(const QString& name) const
{
  for (const auto& context : fContexts)
    if (context->fName == name)
      return context.get();
  return nullptr;
}

QString TRibbonBar::TabCaption(TRibbonPage* page) const
{
  const int index = IndexOf(page);
  return index >= 0 ? fTabs->tabText(index) : QString();
}

void TRibbonBar::SetTabCaption(TRibbonPage* page, const QString& caption)
{
  const int index = IndexOf(page);
  if (index >= 0)
    fTabs->setTabText(index, caption);
  // A new text can change the tab widths, and the strips painted by the ribbon have to move with
  // them.
  update();
}

void TRibbonBar::SetContextCaption(TRibbonContext* context, const QString& caption)
{
  if (context)
    context->fCaption = caption;
  RelayoutContextTabs(context);
  update();
}

bool TRibbonBar::TabVisible(TRibbonPage* page) const
{
  const int index = IndexOf(page);
  return index >= 0 && fTabs->isTabVisible(index);
}

// Calls may nest. During a batch the visible page still follows the current tab; CurrentChanged
// merely skips remembering and reporting.
void TRibbonBar::BeginUpdate() { ++fUpdating; }

void TRibbonBar::EndUpdate()
{
  // A surplus EndUpdate is ignored, and just the outermost one acts. The count is already 0 when
  // EnsureVisibleCurrent runs, so a tab switch made there is reported.
  if (fUpdating > 0 && --fUpdating == 0)
    EnsureVisibleCurrent();
}

void TRibbonBar::SetContextVisible(TRibbonContext* context, bool visible)
{
  if (!context || context->fVisible == visible)
    return;
  // Set before the tabs change, because tabSizeHint reads the flag while the bar measures them.
  context->fVisible = visible;
  for (TRibbonPage* page : context->fTabs)
    fTabs->setTabVisible(IndexOf(page), visible);
  // The tabs were switched one at a time, so some may have been measured with a partial count.
  // With 162 pixels needed and two tabs, the first alone would take 163; measured again, both need
  // 82.
  RelayoutContextTabs(context);
  EnsureVisibleCurrent();
  update();
}

void TRibbonBar::HideAllContexts()
{
  // Hiding several contexts can move the active tab more than once; the batch keeps these
  // intermediate tabs out of fOnTabChanging and fRemembered.
  BeginUpdate();
  for (const auto& context : fContexts)
    SetContextVisible(context.get(), false);
  EndUpdate();
}

// Restores the rule that the current tab is a visible one and that its page is on show. If the
// current tab is hidden, the first visible tab takes over and CurrentChanged switches the page;
// with no visible tab at all, nothing changes.
void TRibbonBar::EnsureVisibleCurrent()
{
  const int current = fTabs->currentIndex();
  if (current >= 0 && fTabs->isTabVisible(current)) {
    fPages->setCurrentIndex(current);
    return;
  }
  for (int i = 0; i < fTabs->count(); ++i)
    if (fTabs->isTabVisible(i)) {
      fTabs->setCurrentIndex(i);
      break;
    }
}

TRibbonPage* TRibbonBar::ActiveTab() const
{
  const int index = fTabs->currentIndex();
  return index >= 0 && fTabs->isTabVisible(index) ? fPageList.value(index) : nullptr;
}

// Also returns true when the tab is already active, in which case the tab bar sends no signal and
// nothing is reported.
bool TRibbonBar::ActivateTab(TRibbonPage* page)
{
  const int index = IndexOf(page);
  if (index < 0 || !fTabs->isTabVisible(index))
    return false;
  fTabs->setCurrentIndex(index);
  return true;
}

void TRibbonBar::SetRemembered(TRibbonPage* page, bool remembered)
{
  // Removing first keeps the page in the list at most once, however often it is marked. A page
  // already held in fRemembered stays there.
  fNotRemembered.removeAll(page);
  if (!remembered)
    fNotRemembered << page;
}

bool TRibbonBar::ActivateRememberedTab() { return fRemembered && ActivateTab(fRemembered); }

void TRibbonBar::CurrentChanged(int index)
{
  if (index < 0 || index >= fPageList.size())
    return;
  // Comes before the batch test, so the stack stays in step with the tab bar even when the change
  // is not reported.
  fPages->setCurrentIndex(index);
  if (fUpdating > 0 || !fTabs->isTabVisible(index))
    return;
  TRibbonPage* page = fPageList[index];
  // Going from an ordinary tab to one marked as not remembered keeps the ordinary one in
  // fRemembered. The update precedes the callback, so a handler already sees the new remembered
  // tab.
  if (!fNotRemembered.contains(page))
    fRemembered = page;
  if (fOnTabChanging)
    fOnTabChanging(page);
}

void TRibbonBar::paintEvent(QPaintEvent* event)
{
  QWidget::paintEvent(event);
  QPainter p(this);
  // tabRect is relative to the tab bar, while the painting is in the ribbon's coordinates.
  const QPoint origin = fTabs->mapTo(this, QPoint(0, 0));
  for (const auto& context : fContexts) {
    if (!context->fVisible)
      continue;
    // Joins the rectangles of the context's visible tabs into one span. The tabs of a context
    // should be added one after another, since the joined rectangle also covers whatever tab lies
    // between them.
    QRect span;
    for (TRibbonPage* page : context->fTabs) {
      const int index = IndexOf(page);
      if (index >= 0 && fTabs->isTabVisible(index))
        span |= fTabs->tabRect(index).translated(origin);
    }
    if (span.isEmpty())
      continue;
    const int height = ContextStripHeight();
    // With tabs starting at y = 20 and a height of 20, the strip runs from the ribbon's top edge
    // to the tabs: 3 pixels of solid colour, then 17 of tint behind the caption.
    const QRect strip(span.left(), span.top() - height, span.width(), height);
    QColor fill = context->fColor;
    fill.setAlpha(90);
    p.fillRect(strip, fill);
    p.fillRect(QRect(strip.left(), strip.top(), strip.width(), kContextBar), context->fColor);
    p.setPen(palette().color(QPalette::WindowText));
    // The text keeps 3 pixels free on both sides, hence the 6 taken off for eliding: a strip 100
    // wide shortens its caption to 94.
    p.drawText(strip.adjusted(3, kContextBar, -3, 0), Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(context->fCaption, Qt::ElideRight, strip.width() - 6));
  }
}

// The match is exact, case included, unlike FindItem. An empty text finds the first group without
// a caption, whose header exists but is hidden.
int TRibbonGallery::FindGroup(const QString& caption) const
{
  for (int g = 0; g < GroupCount(); ++g)
    if (fGroups[std::size_t(g)].fHeader->text() == caption)
      return g;
  return -1;
}

int TRibbonGallery::FindItem(int group, const QString& caption) const
{
  if (group < 0 || group >= GroupCount())
    return -1;
  // Both sides are trimmed and upper-cased, so " Blue " finds an item captioned "BLUE".
  const QString wanted = caption.trimmed().toUpper();
  const QListWidget* list = fGroups[std::size_t(group)].fList;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().trimmed().toUpper() == wanted)
      return i;
  return -1;
}

QString TRibbonGallery::ItemCaption(int group, int position) const
{
  const QListWidget* list = GroupList(group);
  // QListWidget::item gives null for a position out of range, so a missing group and a missing
  // item both end in the empty result.
  const QListWidgetItem* item = list ? list->item(position) : nullptr;
  return item ? item->text() : QString();
}

QPixmap TRibbonGallery::ItemGlyph(int group, int position) const
{
  const QListWidget* list = GroupList(group);
  const QListWidgetItem* item = list ? list->item(position) : nullptr;
  // Asks for the gallery's glyph size; QIcon may return a smaller picture but does not enlarge
  // one.
  return item ? item->icon().pixmap(fGlyph) : QPixmap();
}

// Swaps just the icon, so caption, tag and selection stay as they are. An unknown group or
// position is ignored.
void TRibbonGallery::SetItemGlyph(int group, int position, const QPixmap& glyph)
{
  QListWidget* list = GroupList(group);
  if (QListWidgetItem* item = list ? list->item(position) : nullptr)
    item->setIcon(GalleryIcon(glyph));
}
