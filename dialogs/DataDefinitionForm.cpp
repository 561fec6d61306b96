/*
 * Edits a project's data columns (numeric, account text and zip code text) through a tree beside
 * pages that show the selected column. Prepare has to run first, since it stores the project and
 * preferences the other methods use. Selecting a node makes ShowNode load the widgets with their
 * signals blocked; the widgets' handlers then write straight into the element, so OK has nothing
 * left to apply. A node's row within its group doubles as the element's index in the data
 * definition, which is why deleting and moving change the definition and the tree in step.
 */
#include "dialogs/DataDefinitionForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "support/Parallel.h"
#include <vector>

#include "widgets/ErrorReport.h"
#include "views/ui/ChartWidget.h"
#include "commands/CommandCenter.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "views/ChartUtils.h"

namespace {

// The element's address is stored as a void pointer, which carries no type. The kind beside it
// decides which type it may be cast back to.
constexpr int kElementRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
// Half-width of the band around zero that the histogram treats as zero: 0.0000005 counts as zero,
// 0.00001 does not.
constexpr double kZero = 1e-6;
// TColor keeps red in its lowest byte, so the 0xFF here is the red part and the blue byte is 0.
constexpr TColor kBarColor = 0x0080FF;  // RGB(255, 128, 0)

// The tree, saying whether a node is being edited in place.
class TDataTree : public QTreeWidget {
public:
  using QTreeWidget::QTreeWidget;
  // state() is protected in QAbstractItemView, so it takes a subclass to pass it on.
  bool Editing() const { return state() == EditingState; }
};

// Auto-exclusive radio buttons refuse to have their checked one cleared, yet ShowEmpty needs a
// group with none checked. With that turned off, a click on a checked button would uncheck it, so
// the click handlers go through CheckRadio, which sets the whole group again.
QRadioButton* NewRadio(QWidget* parent)
{
  auto* radio = new QRadioButton(parent);
  radio->setAutoExclusive(false);
  return radio;
}

}  // namespace

TDataDefinitionForm::TDataDefinitionForm(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(tr("Data Definition"));
  resize(760, 500);

  tvData = new TDataTree(this);
  tvData->setHeaderLabel(tr("Column 1"));
  tvData->setHeaderHidden(true);
  // The user can't collapse a group, so what BuildTree expands stays open.
  tvData->setItemsExpandable(false);
  tvData->setRootIsDecorated(false);
  // No click or key of the tree's own opens an editor; editing starts through Rename, which calls
  // editItem.
  tvData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvData->installEventFilter(this);

  // Builds an action that refreshes the enabled states after each run. The function is captured by
  // copy because the argument no longer exists once the constructor has moved on.
  const auto action = [this](const QString& caption, const std::function<void()>& run) {
    auto* a = new QAction(caption, this);
    connect(a, &QAction::triggered, this, [this, run] {
      RunGuarded(run);
      UpdateActions();
    });
    return a;
  };
  // The modifier keys are read at the moment the action runs, since Delete skips its question when
  // Ctrl is held.
  actDelete = action(tr("Delete"), [this] { Delete(QGuiApplication::queryKeyboardModifiers()); });
  actRename = action(tr("Rename"), [this] { Rename(); });
  actMoveUp = action(tr("Move Up"), [this] { MoveUp(); });
  actMoveDown = action(tr("Move Down"), [this] { MoveDown(); });
  // fOK only tells Execute's caller how the window was closed. Closing it another way leaves fOK
  // false but does not take back edits already written to the elements.
  actOK = action(tr("OK"), [this] {
    fOK = true;
    accept();
  });
  auto* buttons = new QHBoxLayout;
  for (QAction* a : {actDelete, actRename, actMoveUp, actMoveDown}) {
    auto* button = new QToolButton(this);
    button->setDefaultAction(a);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(tvData, 1);
  left->addLayout(buttons);

  // The numeric page.
  fNumericPage = new QWidget;
  auto* numericTabs = new QTabWidget(fNumericPage);
  auto* numericLayout = new QVBoxLayout(fNumericPage);
  numericLayout->setContentsMargins(0, 0, 0, 0);
  numericLayout->addWidget(numericTabs);
  auto* scope = new QWidget;
  auto* scopeLayout = new QVBoxLayout(scope);
  rbAccountData = NewRadio(scope);
  rbZipcodeData = NewRadio(scope);
  rbBothData = NewRadio(scope);
  cbxIncludeNumeric = new QCheckBox(tr("Include In Reports"), scope);
  // The list's type is spelled out because the pointers are of different widget classes, from
  // which no common type would be deduced.
  for (QWidget* w : std::initializer_list<QWidget*>{rbAccountData, rbZipcodeData, rbBothData, cbxIncludeNumeric})
    scopeLayout->addWidget(w);
  scopeLayout->addStretch(1);
  numericTabs->addTab(scope, tr("Scope"));

  auto* format = new QWidget;
  auto* formatForm = new QFormLayout(format);
  rbNumeric = NewRadio(format);
  rbNumeric->setText(tr("Numeric"));
  rbCurrency = NewRadio(format);
  rbCustom = NewRadio(format);
  rbCustom->setText(tr("Custom Format"));
  formatForm->addRow(rbNumeric);
  formatForm->addRow(rbCurrency);
  formatForm->addRow(rbCustom);
  lbPrefix = new QLabel(tr("Prefix:"));
  tePrefix = new QLineEdit;
  lbSuffix = new QLabel(tr("Suffix:"));
  teSuffix = new QLineEdit;
  formatForm->addRow(lbPrefix, tePrefix);
  formatForm->addRow(lbSuffix, teSuffix);
  seDecimals = new QSpinBox;
  seDecimals->setRange(0, 10);
  cbxThousands = new QCheckBox;
  cbxZeroFormat = new QCheckBox;
  lbZeroString = new QLabel(tr("Zero String:"));
  teZeroString = new QLineEdit;
  lbExample = new QLabel;
  formatForm->addRow(tr("Decimals:"), seDecimals);
  formatForm->addRow(tr("Thousands:"), cbxThousands);
  formatForm->addRow(tr("Zero Format:"), cbxZeroFormat);
  formatForm->addRow(lbZeroString, teZeroString);
  formatForm->addRow(tr("Example:"), lbExample);
  numericTabs->addTab(format, tr("Format"));

  auto* histogram = new QWidget;
  auto* histogramLayout = new QVBoxLayout(histogram);
  chHistogram = new TChartWidget(histogram);
  chHistogram->setMinimumSize(300, 200);
  histogramLayout->addWidget(chHistogram, 1);
  auto* histogramRow = new QHBoxLayout;
  lbBinCount = new QLabel(tr("Bin Count:"));
  seBinCount = new QSpinBox;
  // The same limits as the clamp in Prepare; change them together.
  seBinCount->setRange(1, 1000);
  btnMinZero = new QPushButton(tr("Min Zero"));
  // Push buttons in a dialog are auto-default, so without this a focused Min Zero would answer the
  // Enter key in place of OK.
  btnMinZero->setAutoDefault(false);
  cbxIgnoreZeros = new QCheckBox(tr("Ignore Zeros"));
  histogramRow->addWidget(lbBinCount);
  histogramRow->addWidget(seBinCount);
  histogramRow->addWidget(btnMinZero);
  histogramRow->addWidget(cbxIgnoreZeros);
  histogramRow->addStretch(1);
  histogramLayout->addLayout(histogramRow);
  numericTabs->addTab(histogram, tr("Histogram"));

  // The text page.
  fTextPage = new QWidget;
  auto* textTabs = new QTabWidget(fTextPage);
  auto* textLayout = new QVBoxLayout(fTextPage);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->addWidget(textTabs);
  auto* text = new QWidget;
  auto* textPageLayout = new QVBoxLayout(text);
  cbxIncludeText = new QCheckBox(tr("Include In Reports"), text);
  textPageLayout->addWidget(cbxIncludeText);
  textPageLayout->addStretch(1);
  textTabs->addTab(text, tr("Text Data"));

  // ShowNode and ShowEmpty choose the page; the user has no control for switching it.
  pcPages = new QStackedWidget(this);
  pcPages->addWidget(fNumericPage);
  pcPages->addWidget(fTextPage);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addWidget(pcPages, 3);
  auto* ok = new QPushButton(tr("OK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, actOK, &QAction::trigger);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // Runs when code changes the current item as well, so methods that rebuild or delete nodes block
  // the tree's signals until the tree and the definition agree again.
  connect(tvData, &QTreeWidget::currentItemChanged, this, [this] {
    ShowNode();
    UpdateActions();
  });
  // itemChanged also fires for changes made by code, such as setText or setData, which is why
  // BuildTree and NodeRenamed block it around their own.
  connect(tvData, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node) { NodeRenamed(node); });
  for (QRadioButton* radio : {rbAccountData, rbZipcodeData, rbBothData})
    connect(radio, &QRadioButton::clicked, this, [this, radio] {
      CheckRadio({rbAccountData, rbZipcodeData, rbBothData}, radio);
      ScopeClicked();
    });
  for (QRadioButton* radio : {rbNumeric, rbCurrency, rbCustom})
    connect(radio, &QRadioButton::clicked, this, [this, radio] { TypeClicked(radio); });
  // With no numeric node selected there is no element and the toggle changes nothing. ShowNode
  // blocks this signal while loading, so showing an element does not write to it.
  connect(cbxIncludeNumeric, &QCheckBox::toggled, this, [this](bool on) {
    if (TDataDefinitionElement* e = NumericElement())
      e->SetIncludeInReport(on);
  });
  connect(cbxIncludeText, &QCheckBox::toggled, this, [this](bool on) {
    if (TTextDataDefinitionElement* e = TextElement())
      e->SetIncludeInReport(on);
  });
  // Common path of the format fields: apply one change to the selected numeric element, then
  // redraw the example from it. Nothing happens while ShowNode is loading or when no numeric node
  // is selected. The connections below copy this function, as it is local to the constructor.
  const auto edit = [this](const std::function<void(TDataDefinitionElement&)>& change) {
    if (TDataDefinitionElement* e = NumericElement(); e && !fLoading) {
      change(*e);
      RefreshExample();
    }
  };
  connect(seDecimals, qOverload<int>(&QSpinBox::valueChanged), this,
          [edit](int value) { edit([value](TDataDefinitionElement& e) { e.SetDecimals(value); }); });
  connect(cbxThousands, &QCheckBox::toggled, this,
          [edit](bool on) { edit([on](TDataDefinitionElement& e) { e.SetThousandSeparator(on); }); });
  // The box has the opposite sense of the element's flag: checked means ShowZero is false and the
  // zero string is in use, so its field appears only then.
  connect(cbxZeroFormat, &QCheckBox::toggled, this, [this, edit](bool on) {
    edit([on](TDataDefinitionElement& e) { e.SetShowZero(!on); });
    lbZeroString->setVisible(on);
    teZeroString->setVisible(on);
  });
  // textEdited reports typing only, not setText, so filling these fields from an element doesn't
  // write back.
  connect(teZeroString, &QLineEdit::textEdited, this,
          [edit](const QString& t) { edit([&t](TDataDefinitionElement& e) { e.SetZeroString(t); }); });
  connect(tePrefix, &QLineEdit::textEdited, this,
          [edit](const QString& t) { edit([&t](TDataDefinitionElement& e) { e.SetPrefix(t); }); });
  connect(teSuffix, &QLineEdit::textEdited, this,
          [edit](const QString& t) { edit([&t](TDataDefinitionElement& e) { e.SetSuffix(t); }); });
  // Values set before the window is shown do not reach the preferences. Once it is visible, a new
  // count is stored at once, whether or not OK follows.
  connect(seBinCount, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
    if (!isVisible() || !fPreferences)
      return;
    fPreferences->SetHistogramBins(value);
    BuildHistogram();
  });
  connect(cbxIgnoreZeros, &QCheckBox::toggled, this, [this](bool on) {
    if (!isVisible() || !fPreferences)
      return;
    fPreferences->SetHistogramIgnoreZeros(on);
    BuildHistogram();
  });
  connect(btnMinZero, &QPushButton::clicked, this, [this] { RunGuarded([this] { MinZero(); }); });
}

TDataDefinitionForm::~TDataDefinitionForm() = default;

// Valid only after Prepare, which sets the project.
TDataDefinition& TDataDefinitionForm::Definition() const
{
  return fProject->Alignment().DataDefinition();
}

TChart& TDataDefinitionForm::Histogram() const
{
  return chHistogram->Chart();
}

// Binds the window to a project and fills it; may be called again for another project. The project
// and preferences are kept by address and must outlive the window's use. The command center may be
// null, in which case Delete and Move have no recorded steps to clear.
void TDataDefinitionForm::Prepare(TProject& xProject, TPreferences& xPreferences, TCommandCenter* xCommand)
{
  fProject = &xProject;
  fPreferences = &xPreferences;
  fCommand = xCommand;
  fOK = false;
  const TDataDefinition& definition = Definition();
  rbCurrency->setText(definition.Currency());
  {
    // TypeClicked copies these texts into an element that is switched to the custom format, so
    // leftovers from an earlier project must not remain.
    const QSignalBlocker b1(tePrefix), b2(teSuffix);
    tePrefix->clear();
    teSuffix->clear();
  }
  {
    const QSignalBlocker b1(seBinCount), b2(cbxIgnoreZeros);
    // A stored count outside the editor's range is shown at the nearest limit, for example 0 as 1
    // and 5000 as 1000. The signals are blocked, so the stored value itself stays as it was.
    seBinCount->setValue(std::clamp(xPreferences.HistogramBins(), 1, 1000));
    cbxIgnoreZeros->setChecked(xPreferences.HistogramIgnoreZeros());
  }
  const TSalesForceAlignment& alignment = xProject.Alignment();
  const QString account = alignment.Account().AccountName();
  const QString zip = alignment.Zipcode().ShapeName();
  rbAccountData->setText(account + " Data");
  rbZipcodeData->setText(zip + " Data");
  // Qt takes a single ampersand in a button's text as a shortcut mark; the doubled one appears as
  // one.
  rbBothData->setText(account + " && " + zip + " Data");
  BuildTree();
  // The first element of the first group that exists, in the order numeric, account text, zip code
  // text. It stays null when the definition has no columns.
  QTreeWidgetItem* first = nullptr;
  for (QTreeWidgetItem* group : {fNumericGroup, fAccountTextGroup, fZipcodeTextGroup})
    if (!first && group && group->childCount() > 0)
      first = group->child(0);
  tvData->setCurrentItem(first);
  // Called directly because currentItemChanged is not emitted if the current item stays the same,
  // as with an empty tree where it was null already.
  ShowNode();
  UpdateActions();
}

// Blocks until the window closes. The result comes from fOK, not from exec's return value.
bool TDataDefinitionForm::Execute(TProject& xProject, TPreferences& xPreferences, TCommandCenter* xCommand)
{
  Prepare(xProject, xPreferences, xCommand);
  exec();
  return fOK;
}

// The heading lacks the editable flag and has the group kind, which the other methods test to keep
// from treating it as an element.
QTreeWidgetItem* TDataDefinitionForm::AddGroup(const QString& caption)
{
  auto* group = new QTreeWidgetItem(tvData, {caption});
  group->setData(0, kKindRole, int(nkGroup));
  QFont font = group->font(0);
  font.setBold(true);
  group->setFont(0, font);
  group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return group;
}

// Rebuilds the tree with signals blocked, so half-built nodes reach neither ShowNode nor
// NodeRenamed. Elements are added in index order from 0, and Delete and Move rely on it: the row
// in the group is the index they pass to the definition. A group without elements gets no heading
// and its pointer stays null.
void TDataDefinitionForm::BuildTree()
{
  const QSignalBlocker block(tvData);
  tvData->clear();
  // clear() has just destroyed the old headings, so these pointers must not survive it.
  fNumericGroup = fAccountTextGroup = fZipcodeTextGroup = nullptr;
  const TDataDefinition& definition = Definition();
  const TSalesForceAlignment& alignment = fProject->Alignment();
  const auto add = [](QTreeWidgetItem* group, const QString& name, void* element, TNodeKind kind) {
    auto* node = new QTreeWidgetItem(group, {name});
    node->setData(0, kElementRole, QVariant::fromValue(element));
    node->setData(0, kKindRole, int(kind));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  };
  if (definition.NumericCount() > 0) {
    fNumericGroup = AddGroup(QStringLiteral("Numeric Data"));
    for (std::int32_t i = 0; i < definition.NumericCount(); ++i)
      add(fNumericGroup, definition.GetData(i)->Name(), definition.GetData(i), nkNumeric);
  }
  if (definition.AccountTextCount() > 0) {
    fAccountTextGroup = AddGroup(alignment.Account().AccountName() + " Text Data");
    for (std::int32_t i = 0; i < definition.AccountTextCount(); ++i)
      add(fAccountTextGroup, definition.AccountTextData(i)->Name(), definition.AccountTextData(i), nkAccountText);
  }
  if (definition.ZipcodeTextCount() > 0) {
    fZipcodeTextGroup = AddGroup(alignment.Zipcode().ShapeName() + " Text Data");
    for (std::int32_t i = 0; i < definition.ZipcodeTextCount(); ++i)
      add(fZipcodeTextGroup, definition.ZipcodeTextData(i)->Name(), definition.ZipcodeTextData(i), nkZipcodeText);
  }
  tvData->expandAll();
}

// No node counts as a group, so callers can test for "not an element" without a separate null
// check.
TDataDefinitionForm::TNodeKind TDataDefinitionForm::Kind(const QTreeWidgetItem* node)
{
  return node ? TNodeKind(node->data(0, kKindRole).toInt()) : nkGroup;
}

// Null unless the current node is numeric. The kind is tested before the cast because text nodes
// hold a different type under the same role.
TDataDefinitionElement* TDataDefinitionForm::NumericElement() const
{
  const QTreeWidgetItem* node = tvData->currentItem();
  return Kind(node) == nkNumeric ? static_cast<TDataDefinitionElement*>(node->data(0, kElementRole).value<void*>())
                                 : nullptr;
}

// Account and zip code texts share one element type, so both kinds lead to the same cast.
TTextDataDefinitionElement* TDataDefinitionForm::TextElement() const
{
  const QTreeWidgetItem* node = tvData->currentItem();
  const TNodeKind kind = Kind(node);
  return kind == nkAccountText || kind == nkZipcodeText
             ? static_cast<TTextDataDefinitionElement*>(node->data(0, kElementRole).value<void*>())
             : nullptr;
}

// Checks one button and clears the rest, standing in for the exclusivity that NewRadio turns off.
// A null radio clears the whole group.
void TDataDefinitionForm::CheckRadio(std::initializer_list<QRadioButton*> group, QRadioButton* radio)
{
  for (QRadioButton* r : group) {
    const QSignalBlocker block(r);
    r->setChecked(r == radio);
  }
}

// Loads the pages from the current node. Text elements need only their report flag; a heading or
// no node goes to ShowEmpty; a numeric element fills the scope, format and histogram tabs.
void TDataDefinitionForm::ShowNode()
{
  if (TTextDataDefinitionElement* text = TextElement()) {
    pcPages->setCurrentWidget(fTextPage);
    const QSignalBlocker block(cbxIncludeText);
    cbxIncludeText->setChecked(text->IncludeInReport());
    return;
  }
  TDataDefinitionElement* e = NumericElement();
  if (!e) {
    ShowEmpty();
    return;
  }
  pcPages->setCurrentWidget(fNumericPage);
  // Makes the format fields' shared edit function ignore changes until the values are all in
  // place, in addition to the blocked signals.
  fLoading = true;
  const TDataElementScope scope = e->DataScope();
  CheckRadio({rbAccountData, rbZipcodeData, rbBothData},
             scope == desAccount ? rbAccountData : scope == desZipcode ? rbZipcodeData : rbBothData);
  {
    const QSignalBlocker block(cbxIncludeNumeric);
    cbxIncludeNumeric->setChecked(e->IncludeInReport());
  }
  // Remembers a numeric or currency button that was off until now. TypeClicked then runs for it
  // after loading, so going from a numeric to a currency element writes the definition's currency
  // prefix and suffix into that element. Between two elements of the same type this step is
  // skipped.
  QRadioButton* turnedOn = nullptr;
  switch (e->DataType()) {
  case detNumeric:
  case detCurrency: {
    QRadioButton* radio = e->DataType() == detNumeric ? rbNumeric : rbCurrency;
    if (!radio->isChecked())
      turnedOn = radio;
    CheckRadio({rbNumeric, rbCurrency, rbCustom}, radio);
    break;
  }
  case detCustom: {
    CheckRadio({rbNumeric, rbCurrency, rbCustom}, rbCustom);
    // These fields are filled for custom elements only. They keep their texts while other types
    // are shown, and a later click on Custom takes them over.
    const QSignalBlocker b1(tePrefix), b2(teSuffix);
    tePrefix->setText(e->Prefix());
    teSuffix->setText(e->Suffix());
    break;
  }
  default: break;
  }
  {
    const QSignalBlocker b1(seDecimals), b2(cbxThousands), b3(cbxZeroFormat), b4(teZeroString);
    seDecimals->setValue(e->Decimals());
    cbxThousands->setChecked(e->ThousandSeparator());
    cbxZeroFormat->setChecked(!e->ShowZero());
    teZeroString->setText(e->ZeroString());
  }
  // The handler that normally shows or hides these two did not run, because the check box's
  // signals were blocked above.
  lbZeroString->setVisible(cbxZeroFormat->isChecked());
  teZeroString->setVisible(cbxZeroFormat->isChecked());
  fLoading = false;
  if (turnedOn)
    TypeClicked(turnedOn);
  // Reads the Custom button, so it has to follow the code that sets the radios.
  ShowTypeControls();
  RefreshExample();
  EnableControls(true);
  BuildHistogram();
}

// State for a heading or no selection: nothing checked, format fields at neutral values and
// disabled. The signals are blocked as in ShowNode. The current node must not be numeric, since
// the example and histogram look it up themselves.
void TDataDefinitionForm::ShowEmpty()
{
  pcPages->setCurrentWidget(fNumericPage);
  CheckRadio({rbAccountData, rbZipcodeData, rbBothData}, nullptr);
  CheckRadio({rbNumeric, rbCurrency, rbCustom}, nullptr);
  {
    const QSignalBlocker b1(seDecimals), b2(cbxThousands), b3(cbxZeroFormat), b4(teZeroString);
    seDecimals->setValue(0);
    cbxThousands->setChecked(false);
    cbxZeroFormat->setChecked(false);
    teZeroString->clear();
  }
  lbZeroString->hide();
  teZeroString->hide();
  ShowTypeControls();
  RefreshExample();
  EnableControls(false);
  BuildHistogram();
}

// Covers the scope and format tabs. The histogram's own controls are left out because
// BuildHistogram sets them.
void TDataDefinitionForm::EnableControls(bool enabled)
{
  for (QWidget* w : std::initializer_list<QWidget*>{rbAccountData, rbZipcodeData, rbBothData, cbxIncludeNumeric,
                                                    rbNumeric, rbCurrency, rbCustom, lbPrefix, tePrefix, lbSuffix,
                                                    teSuffix, seDecimals, cbxThousands, cbxZeroFormat, lbZeroString,
                                                    teZeroString, lbExample})
    w->setEnabled(enabled);
}

void TDataDefinitionForm::ShowTypeControls()
{
  const bool custom = rbCustom->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{lbPrefix, tePrefix, lbSuffix, teSuffix})
    w->setVisible(custom);
}

// Formats from the element, not from the widgets, so a change has to be stored in the element
// before this is called.
void TDataDefinitionForm::RefreshExample()
{
  const TDataDefinitionElement* e = NumericElement();
  lbExample->setText(e ? e->Format(kExampleValue, true, true, false) : QStringLiteral("- NA -"));
}

// Switching the type also replaces the prefix and suffix: numeric empties them, currency takes the
// definition's, and custom takes whatever the two fields hold. Without a numeric element only the
// buttons and the visible fields change.
void TDataDefinitionForm::TypeClicked(QRadioButton* radio)
{
  CheckRadio({rbNumeric, rbCurrency, rbCustom}, radio);
  if (TDataDefinitionElement* e = NumericElement()) {
    if (radio == rbNumeric) {
      e->SetPrefix(QString());
      e->SetSuffix(QString());
      e->SetDataType(detNumeric);
    } else if (radio == rbCurrency) {
      e->SetPrefix(Definition().CurrencyPrefix());
      e->SetSuffix(Definition().CurrencySuffix());
      e->SetDataType(detCurrency);
    } else {
      e->SetPrefix(tePrefix->text());
      e->SetSuffix(teSuffix->text());
      e->SetDataType(detCustom);
    }
  }
  ShowTypeControls();
  RefreshExample();
}

// The scope decides whose values the histogram gathers, so it is rebuilt after the change.
void TDataDefinitionForm::ScopeClicked()
{
  TDataDefinitionElement* e = NumericElement();
  if (!e)
    return;
  e->SetDataScope(rbAccountData->isChecked() ? desAccount : rbZipcodeData->isChecked() ? desZipcode : desBoth);
  BuildHistogram();
}

// Replaces the chart's series with one made from the selected column. It reads the scope from the
// element and the bin count and zero option from the widgets, so those must be up to date first.
void TDataDefinitionForm::BuildHistogram()
{
  TChart& chart = Histogram();
  ClearChartSeries(chart);
  chart.fLegendVisible = false;
  chart.fTitle.clear();
  for (TChartAxisSpec* axis : {&chart.fLeftAxis, &chart.fBottomAxis}) {
    axis->fGridVisible = true;
    axis->fGridColor = 0xC0C0C0;
    axis->fGridStyle = TChartPenStyle::Dot;
  }
  // Off until a negative value is found below, which also covers the early return.
  btnMinZero->setEnabled(false);
  const TDataDefinitionElement* e = NumericElement();
  lbBinCount->setEnabled(e != nullptr);
  seBinCount->setEnabled(e != nullptr);
  cbxIgnoreZeros->setEnabled(e != nullptr);
  if (!e) {
    // The old series is already gone, so the chart must be redrawn even though nothing replaces
    // it.
    chart.Invalidate();
    return;
  }
  TChartSeries& bars = chart.AddSeries(TChartSeriesKind::Histogram);
  bars.fColor = kBarColor;
  bars.fBinCount = seBinCount->value();
  // The same column index serves zip codes and accounts alike.
  const std::int32_t column = Definition().IndexOf(e);
  // The values are gathered in parallel, zip codes first, then accounts:
  // each lies in its own object, and the reads wait on memory.
  const TSalesForceAlignment& alignment = fProject->Alignment();
  const TDataElementScope scope = e->DataScope();
  const TAlignmentZipcodes& zips = alignment.Zipcode();
  const TAlignmentAccounts& accounts = alignment.Account();
  // Zip codes fill the front of the array and accounts the rest. With 3 zip codes and 2 accounts
  // in scope, the array has 5 places: 0 to 2 are zip codes, and place 3 is account 0 because 3 - 3
  // = 0. A side outside the scope counts as 0.
  const std::size_t zipCount = scope == desZipcode || scope == desBoth ? std::size_t(zips.Count()) : 0;
  const std::size_t accountCount = scope == desAccount || scope == desBoth ? std::size_t(accounts.Count()) : 0;
  std::vector<double>& values = bars.fHistogramValues;
  // Sized before the parallel loop so that each pass writes its own place and the array never
  // grows while threads use it.
  values.resize(zipCount + accountCount);
  par::parallel_for(par::blocked_range<std::size_t>(0, values.size(), 4096),
                    [&](const par::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i < range.end(); ++i)
                        values[i] = i < zipCount ? zips.Zipcode(std::int32_t(i))->GetNumbericData(column)
                                                 : accounts.GetAccount(std::int32_t(i - zipCount))->GetData(column);
                    });
  const bool negative = std::any_of(values.begin(), values.end(), [](double v) { return v < -kZero; });
  // Drops values within the zero band at either side; negatives beyond it stay, so the test above
  // gives the same answer before or after this.
  if (cbxIgnoreZeros->isChecked())
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::fabs(v) <= kZero; }),
                 values.end());
  btnMinZero->setEnabled(negative);
  chart.Invalidate();
}

// After a yes, sets the column's negative values to 0, only among the zip codes or accounts its
// scope covers. The loops take anything below 0, while the button needs a value below -0.000001 to
// be enabled. The rebuild at the end finds no negatives and disables the button.
void TDataDefinitionForm::MinZero()
{
  TDataDefinitionElement* e = NumericElement();
  if (!e || !Prompts().YesNo(TPromptKind::pkConfirmation, windowTitle(),
                             QStringLiteral("This set all negative values to zero. Do you wish to continue?")))
    return;
  const std::int32_t column = Definition().IndexOf(e);
  const TSalesForceAlignment& alignment = fProject->Alignment();
  const TDataElementScope scope = e->DataScope();
  if (scope == desZipcode || scope == desBoth) {
    const TAlignmentZipcodes& zips = alignment.Zipcode();
    for (std::int32_t i = 0; i < zips.Count(); ++i)
      if (TZipcode* z = zips.Zipcode(i); z->GetNumbericData(column) < 0)
        z->SetNumbericData(column, 0);
  }
  if (scope == desAccount || scope == desBoth) {
    const TAlignmentAccounts& accounts = alignment.Account();
    for (std::int32_t i = 0; i < accounts.Count(); ++i)
      if (TAccount* a = accounts.GetAccount(i); a->GetData(column) < 0)
        a->SetData(column, 0);
  }
  BuildHistogram();
}

// The cast holds because the constructor creates the tree as a TDataTree.
bool TDataDefinitionForm::Editing() const
{
  return static_cast<const TDataTree*>(tvData)->Editing();
}

// Elements can be deleted, renamed or moved; headings can't, and nothing can while a name is being
// edited. In a group of 3, row 0 can only move down (0 < 2) and row 2 only up. Delete, Move and
// Rename test these states again before acting, so the states must follow every change of
// selection or order.
void TDataDefinitionForm::UpdateActions()
{
  QTreeWidgetItem* node = tvData->currentItem();
  const bool element = Kind(node) != nkGroup && !Editing();
  const QTreeWidgetItem* group = element ? node->parent() : nullptr;
  const int p = group ? group->indexOfChild(node) : -1;
  actDelete->setEnabled(element);
  actRename->setEnabled(element);
  actMoveUp->setEnabled(element && p > 0);
  actMoveDown->setEnabled(element && group && p < group->childCount() - 1);
  actOK->setEnabled(!Editing());
}

// Asks first unless Ctrl is held, then removes the element from the definition and its node from
// the tree. A heading stays even when its last element goes.
void TDataDefinitionForm::Delete(Qt::KeyboardModifiers modifiers)
{
  QTreeWidgetItem* node = tvData->currentItem();
  if (!actDelete->isEnabled() || Kind(node) == nkGroup)
    return;
  if (!(modifiers & Qt::ControlModifier) &&
      !Prompts().YesNo(TPromptKind::pkWarning, windowTitle(),
                       QStringLiteral("This operation cannot be undone. Are you sure you'd like to continue?")))
    return;
  // Taken while the node is still in the tree, as it is the index the definition needs.
  const int p = node->parent()->indexOfChild(node);
  TDataDefinition& definition = Definition();
  switch (Kind(node)) {
  case nkNumeric: definition.DeleteNumeric(p); break;
  case nkAccountText: definition.DeleteAccountTextField(p); break;
  case nkZipcodeText: definition.DeleteZipcodeTextField(p); break;
  case nkGroup: return;
  }
  // Recorded steps hold values by column.
  if (fCommand)
    fCommand->Clear();
  {
    // Deleting the current node makes the tree pick another one. With signals blocked, that
    // neighbour is not loaded on the way to the empty state.
    const QSignalBlocker block(tvData);
    delete node;
    tvData->setCurrentItem(nullptr);
  }
  ShowEmpty();
  UpdateActions();
}

// Swaps the node with its neighbour, step being -1 or 1. The enabled test keeps the target row
// inside the group, because UpdateActions turns the action off at the ends.
void TDataDefinitionForm::Move(int step)
{
  QTreeWidgetItem* node = tvData->currentItem();
  QAction* action = step < 0 ? actMoveUp : actMoveDown;
  if (!action->isEnabled() || Kind(node) == nkGroup)
    return;
  QTreeWidgetItem* group = node->parent();
  const int p = group->indexOfChild(node);
  const int q = p + step;
  TDataDefinition& definition = Definition();
  switch (Kind(node)) {
  case nkNumeric: definition.ExchangeNumeric(p, q); break;
  case nkAccountText: definition.ExchangeAccountText(p, q); break;
  case nkZipcodeText: definition.ExchangeZipcodeText(p, q); break;
  case nkGroup: return;
  }
  // Swapping changes which column an index means, so recorded steps would hit the wrong one.
  if (fCommand)
    fCommand->Clear();
  {
    const QSignalBlocker block(tvData);
    // Inserting after the removal lands on the target row in both directions. Moving C up in A B C
    // leaves A B, and inserting at 1 gives A C B; moving A down leaves B C, and inserting at 1
    // gives B A C.
    group->takeChild(p);
    group->insertChild(q, node);
  }
  // Taking the node out moved the selection elsewhere, so it is put back on the moved node.
  tvData->setCurrentItem(node);
  ShowNode();
  UpdateActions();
}

void TDataDefinitionForm::MoveUp()
{
  Move(-1);
}

void TDataDefinitionForm::MoveDown()
{
  Move(1);
}

// editItem returns with the editor still open, so the update that follows turns the actions off.
// The new name arrives later through NodeRenamed.
void TDataDefinitionForm::Rename()
{
  QTreeWidgetItem* node = tvData->currentItem();
  if (actRename->isEnabled() && Kind(node) != nkGroup)
    tvData->editItem(node, 0);
  UpdateActions();
}

// Stores the edited text, trimmed, in the element. " Sales " is saved as "Sales" and the node's
// text is corrected to match, with signals blocked so that the correction doesn't call this method
// again.
void TDataDefinitionForm::NodeRenamed(QTreeWidgetItem* node)
{
  const QString name = node->text(0).trimmed();
  const QVariant element = node->data(0, kElementRole);
  switch (Kind(node)) {
  case nkNumeric: static_cast<TDataDefinitionElement*>(element.value<void*>())->SetName(name); break;
  case nkAccountText:
  case nkZipcodeText: static_cast<TTextDataDefinitionElement*>(element.value<void*>())->SetName(name); break;
  case nkGroup: return;
  }
  if (node->text(0) != name) {
    const QSignalBlocker block(tvData);
    node->setText(0, name);
  }
  UpdateActions();
}

// Sees the tree's keys before the tree does. Returning true ends the event here, so Enter starts a
// rename and does not go on to the dialog's default button. While a name is being edited, keys
// pass through untouched.
bool TDataDefinitionForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == tvData && event->type() == QEvent::KeyPress && !Editing()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2) {
      Rename();
      return true;
    }
    // The key is consumed even when the move is disabled, so at the end of a group Ctrl with an
    // arrow does nothing at all.
    if (ctrl && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
      QAction* move = key->key() == Qt::Key_Up ? actMoveUp : actMoveDown;
      if (move->isEnabled())
        move->trigger();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
