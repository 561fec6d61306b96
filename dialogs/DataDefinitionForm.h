#pragma once
// "Data Definition": the alignment's numeric and text data columns in a
// tree of groups. Renames, deletes and reorders columns and edits where a
// numeric column lives, how it is formatted and whether reports include it,
// with its histogram, from which negative values can be cleared. Every edit
// changes the data definition at once, outside the undo history; deleting
// or moving a column clears the history, whose steps hold values by column.

#include <QDialog>
#include <cstdint>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TChart;
class TChartWidget;
class TCommandCenter;
class TDataDefinition;
class TDataDefinitionElement;
class TPreferences;
class TProject;
class TTextDataDefinitionElement;

class TDataDefinitionForm : public QDialog {
  Q_OBJECT

public:
  // The kind of a tree node.
  enum TNodeKind { nkGroup, nkNumeric, nkAccountText, nkZipcodeText };
  // The value every example formats.
  static constexpr double kExampleValue = 12345.678912345;

  explicit TDataDefinitionForm(QWidget* parent = nullptr);
  ~TDataDefinitionForm() override;

  // The opening steps without the modal loop; the command center (or none)
  // loses its history when columns are deleted or moved.
  void Prepare(TProject& xProject, TPreferences& xPreferences, TCommandCenter* xCommand = nullptr);
  // Prepare, then the dialog modally; true when closed with "OK".
  bool Execute(TProject& xProject, TPreferences& xPreferences, TCommandCenter* xCommand = nullptr);
  bool OK() const { return fOK; }

  // The focused node's column; nullptr for a group or no node.
  TDataDefinitionElement* NumericElement() const;
  TTextDataDefinitionElement* TextElement() const;
  static TNodeKind Kind(const QTreeWidgetItem* node);
  // The group nodes, none when the group is not shown.
  QTreeWidgetItem* NumericGroup() const { return fNumericGroup; }
  QTreeWidgetItem* AccountTextGroup() const { return fAccountTextGroup; }
  QTreeWidgetItem* ZipcodeTextGroup() const { return fZipcodeTextGroup; }
  TChart& Histogram() const;

  // The commands on the focused node; each does nothing while disabled.
  // Delete asks first unless Ctrl is held.
  void Delete(Qt::KeyboardModifiers modifiers);
  void MoveUp();
  void MoveDown();
  void Rename();
  // Asks, then clears every negative value of the focused numeric column.
  void MinZero();
  void UpdateActions();

  QTreeWidget* tvData;
  QAction* actDelete;
  QAction* actRename;
  QAction* actMoveUp;
  QAction* actMoveDown;
  QAction* actOK;
  QStackedWidget* pcPages;
  QRadioButton* rbAccountData;
  QRadioButton* rbZipcodeData;
  QRadioButton* rbBothData;
  QCheckBox* cbxIncludeNumeric;
  QRadioButton* rbNumeric;
  QRadioButton* rbCurrency;
  QRadioButton* rbCustom;
  QLabel* lbPrefix;
  QLineEdit* tePrefix;
  QLabel* lbSuffix;
  QLineEdit* teSuffix;
  QSpinBox* seDecimals;
  QCheckBox* cbxThousands;
  QCheckBox* cbxZeroFormat;
  QLabel* lbZeroString;
  QLineEdit* teZeroString;
  QLabel* lbExample;
  TChartWidget* chHistogram;
  QLabel* lbBinCount;
  QSpinBox* seBinCount;
  QPushButton* btnMinZero;
  QCheckBox* cbxIgnoreZeros;
  QCheckBox* cbxIncludeText;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildTree();
  QTreeWidgetItem* AddGroup(const QString& caption);
  void ShowNode();
  void ShowEmpty();
  void EnableControls(bool enabled);
  void ShowTypeControls();
  void RefreshExample();
  void BuildHistogram();
  // A type radio clicked (or turned on by showing an element).
  void TypeClicked(QRadioButton* radio);
  void ScopeClicked();
  void Move(int step);
  void NodeRenamed(QTreeWidgetItem* node);
  // Checks one radio of a group, or none.
  static void CheckRadio(std::initializer_list<QRadioButton*> group, QRadioButton* radio);
  bool Editing() const;
  TDataDefinition& Definition() const;

  TProject* fProject = nullptr;
  TPreferences* fPreferences = nullptr;
  TCommandCenter* fCommand = nullptr;
  QTreeWidgetItem* fNumericGroup = nullptr;
  QTreeWidgetItem* fAccountTextGroup = nullptr;
  QTreeWidgetItem* fZipcodeTextGroup = nullptr;
  QWidget* fNumericPage = nullptr;
  QWidget* fTextPage = nullptr;
  bool fLoading = false;
  bool fOK = false;
};
