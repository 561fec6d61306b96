#pragma once
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QVBoxLayout;
class TColorSelector;
class TRibbonBar;
class TRibbonPage;

// Bar editors: a caption and one editor. Set... shows a value without
// reporting it; a change by the user is reported at once through fOnChange.

class TRibbonSpinEdit : public QWidget {
  Q_OBJECT
public:
  TRibbonSpinEdit(const QString& caption, double minimum, double maximum, double step, int decimals,
                  const QString& suffix, QWidget* parent = nullptr);
  double Value() const;
  void SetValue(double value);
  QDoubleSpinBox* Editor() const { return fEditor; }
  std::function<void(double)> fOnChange;

private:
  QDoubleSpinBox* fEditor;
};

class TRibbonCombo : public QWidget {
  Q_OBJECT
public:
  TRibbonCombo(const QString& caption, QWidget* parent = nullptr);
  void SetItems(const QStringList& items, int index = -1);
  int Index() const;
  void SetIndex(int index);
  QComboBox* Editor() const { return fEditor; }
  std::function<void(int)> fOnChange;

private:
  QComboBox* fEditor;
};

class TRibbonCheck : public QWidget {
  Q_OBJECT
public:
  TRibbonCheck(const QString& caption, QWidget* parent = nullptr);
  bool Checked() const;
  void SetChecked(bool checked);
  QCheckBox* Editor() const { return fEditor; }
  std::function<void(bool)> fOnChange;

private:
  QCheckBox* fEditor;
};

class TRibbonColorEdit : public QWidget {
  Q_OBJECT
public:
  TRibbonColorEdit(const QString& caption, QWidget* parent = nullptr);
  QColor Color() const;
  void SetColor(const QColor& color);
  TColorSelector* Editor() const { return fEditor; }
  std::function<void(const QColor&)> fOnChange;

private:
  TColorSelector* fEditor;
};

// A number typed without a spin: reported whenever the typed text gives
// another valid number. While the edit is not being typed in it shows the
// value in its display format; with the focus, in its edit format. Both are
// number masks ("#,##0", "\"$\"#,##0.00", "#,##0%", where a '%' is a
// literal); an empty mask shows the plain number, without grouping.
class TRibbonNumberEdit : public QWidget {
  Q_OBJECT
public:
  // The editor's width, wider where its text needs it; the room it leaves
  // beside the text.
  static constexpr int kEditorWidth = 90;
  static constexpr int kEditorTextRoom = 8;

  TRibbonNumberEdit(const QString& caption, QWidget* parent = nullptr);
  double Value() const { return fValue; }
  // The text gives a number.
  bool HasValue() const;
  void SetValue(double value);
  const QString& DisplayFormat() const { return fDisplayFormat; }
  void SetDisplayFormat(const QString& mask);
  const QString& EditFormat() const { return fEditFormat; }
  void SetEditFormat(const QString& mask);
  // Typed numbers outside the range are not reported.
  void SetRange(double minimum, double maximum);
  QLineEdit* Editor() const { return fEditor; }
  std::function<void(double)> fOnChange;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The value in the edit or the display format, without reporting it.
  void ShowValue(bool editing);

  QLineEdit* fEditor;
  QString fDisplayFormat;
  QString fEditFormat;
  double fValue = 0;  // the value last shown or reported
  double fMinimum = -std::numeric_limits<double>::infinity();
  double fMaximum = std::numeric_limits<double>::infinity();
};

// Items with a glyph, a caption and a tag, in groups, shown in a fixed number
// of columns. A click reports the item's tag; SelectItem does not.
class TRibbonGallery : public QWidget {
  Q_OBJECT
public:
  TRibbonGallery(int columns, QSize glyphSize, QWidget* parent = nullptr);

  void SetColumns(int columns);
  int Columns() const { return fColumns; }
  void Clear();  // removes every group
  int AddGroup(const QString& caption = QString());
  void AddItem(int group, const QString& caption, const QPixmap& glyph, int tag);
  int GroupCount() const { return int(fGroups.size()); }
  int ItemCount(int group) const;
  int ItemTag(int group, int position) const;
  // Selects the item at that position of the group; false (selection kept)
  // when there is no such item.
  bool SelectItem(int group, int position);
  // The tag of the selected item, -1 when none is selected.
  int SelectedTag() const;
  QListWidget* GroupList(int group) const;
  // The first group whose header caption is the text; -1 when none.
  int FindGroup(const QString& caption) const;
  // The position in the group of the first item whose caption, trimmed and
  // upper-cased, equals the text trimmed and upper-cased; -1 when none.
  int FindItem(int group, const QString& caption) const;
  QString ItemCaption(int group, int position) const;
  QPixmap ItemGlyph(int group, int position) const;
  // Replaces the item's picture in every state.
  void SetItemGlyph(int group, int position, const QPixmap& glyph);

  std::function<void(int tag)> fOnItemClick;

private:
  struct TGroup {
    QLabel* fHeader;
    QListWidget* fList;
  };
  void ItemClicked(QListWidgetItem* item);
  void FitList(QListWidget* list) const;

  int fColumns;
  QSize fGlyph;
  QVBoxLayout* fLayout;
  std::vector<TGroup> fGroups;
};

// A captioned group of a ribbon page: large buttons take the full height,
// small buttons and editors stack three to a column.
class TRibbonGroup : public QFrame {
  Q_OBJECT
public:
  TRibbonGroup(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const;
  void SetCaption(const QString& caption);

  QToolButton* AddLargeButton(QAction* action);
  QToolButton* AddSmallButton(QAction* action);
  // A button whose click drops its menu down.
  QToolButton* AddDropDownButton(QAction* action, QMenu* menu, bool large = true);
  // A button that runs its action, with an arrow that drops its menu down.
  QToolButton* AddSplitButton(QAction* action, QMenu* menu, bool large = true);
  TRibbonSpinEdit* AddSpinEdit(const QString& caption, double minimum, double maximum, double step = 1,
                               int decimals = 0, const QString& suffix = QString());
  TRibbonCombo* AddCombo(const QString& caption);
  TRibbonCheck* AddCheck(const QString& caption);
  TRibbonColorEdit* AddColorEdit(const QString& caption);
  TRibbonNumberEdit* AddNumberEdit(const QString& caption, const QString& displayFormat = QString(),
                                   const QString& editFormat = QString());
  TRibbonGallery* AddGallery(int columns, QSize glyphSize);
  // Any small widget in the next small cell; a large widget takes a column.
  void AddSmall(QWidget* widget);
  void AddLarge(QWidget* widget);
  void AddSeparator();

private:
  static constexpr int kRows = 3;
  QToolButton* MakeButton(QAction* action, bool large);

  QGridLayout* fGrid;
  QLabel* fCaption;
  int fColumn = 0;
  int fRow = kRows;  // row of the next small cell; kRows starts a new column
};

// A contextual group of tabs shown only while the current view needs it.
class TRibbonContext {
public:
  QString Name() const { return fName; }
  QString Caption() const { return fCaption; }
  QColor Color() const { return fColor; }
  bool Visible() const { return fVisible; }
  const QList<TRibbonPage*>& Tabs() const { return fTabs; }

private:
  friend class TRibbonBar;
  QString fName, fCaption;
  QColor fColor;
  bool fVisible = false;
  QList<TRibbonPage*> fTabs;
};

// One ribbon tab: a row of groups.
class TRibbonPage : public QWidget {
  Q_OBJECT
public:
  TRibbonPage(const QString& name, TRibbonContext* context, QWidget* parent = nullptr);

  QString Name() const { return objectName(); }
  TRibbonContext* Context() const { return fContext; }
  TRibbonGroup* AddGroup(const QString& caption);
  TRibbonGroup* Group(const QString& caption) const;
  const QList<TRibbonGroup*>& Groups() const { return fGroups; }

private:
  TRibbonContext* fContext;
  QList<TRibbonGroup*> fGroups;
};

// The "File" button of the ribbon: a drop-down with commands and submenus on
// the left and the recent-files pane on the right.
class TApplicationMenu : public QToolButton {
  Q_OBJECT
public:
  explicit TApplicationMenu(const QString& caption, QWidget* parent = nullptr);

  void AddAction(QAction* action);
  void AddMenu(const QString& caption, const QString& icon, QMenu* menu);
  void AddSeparator();
  // Entries of the recent pane: the text shown and the file or folder behind it.
  void SetRecentFiles(const QStringList& captions, const QStringList& fileNames);
  QStringList RecentCaptions() const;
  void SetRecentCaption(const QString& caption);

  void Popup();
  void ClosePopup();
  QWidget* PopupWidget() const { return fPopup; }
  QListWidget* RecentList() const { return fRecent; }

  // A click on a recent entry, after the drop-down has closed.
  std::function<void(int index, const QString& fileName)> fOnRecentClick;

private:
  QFrame* fPopup;
  QVBoxLayout* fCommands;
  QLabel* fRecentCaption;
  QListWidget* fRecent;
  QStringList fRecentFiles;
};

// The tab bar of the ribbon: a contextual tab is wide enough for its part of
// the context's caption, which the ribbon paints above its tabs.
class TRibbonTabBar : public QTabBar {
  Q_OBJECT
public:
  explicit TRibbonTabBar(TRibbonBar* ribbon);

protected:
  QSize tabSizeHint(int index) const override;

private:
  TRibbonBar* fRibbon;
};

// The ribbon: the application menu, always-present tabs and contextual tabs,
// and the help button in the corner.
class TRibbonBar : public QWidget {
  Q_OBJECT
public:
  explicit TRibbonBar(QWidget* parent = nullptr);
  ~TRibbonBar() override;

  TApplicationMenu* ApplicationMenu() const { return fAppMenu; }
  void SetHelpAction(QAction* action);

  TRibbonContext* AddContext(const QString& name, const QString& caption, const QColor& color);
  // A tab; with a context it shows only while the context is visible.
  TRibbonPage* AddTab(const QString& name, const QString& caption, TRibbonContext* context = nullptr);

  TRibbonPage* Tab(const QString& name) const;
  TRibbonContext* Context(const QString& name) const;
  const std::vector<std::unique_ptr<TRibbonContext>>& Contexts() const { return fContexts; }
  QString TabCaption(TRibbonPage* page) const;
  void SetTabCaption(TRibbonPage* page, const QString& caption);
  void SetContextCaption(TRibbonContext* context, const QString& caption);
  bool TabVisible(TRibbonPage* page) const;

  // Inside a batch update, context changes that move the active tab report
  // no tab change and leave the remembered tab alone.
  void BeginUpdate();
  void EndUpdate();
  void SetContextVisible(TRibbonContext* context, bool visible);
  void HideAllContexts();

  TRibbonPage* ActiveTab() const;
  // Activates a visible tab; false when the tab is hidden.
  bool ActivateTab(TRibbonPage* page);

  // The remembered tab follows every change of the active tab, except to the
  // tabs marked as not remembered.
  void SetRemembered(TRibbonPage* page, bool remembered);
  TRibbonPage* RememberedTab() const { return fRemembered; }
  void SetRememberedTab(TRibbonPage* page) { fRemembered = page; }
  // Activates the remembered tab when it is visible; false otherwise.
  bool ActivateRememberedTab();

  QTabBar* TabBar() const { return fTabs; }
  TRibbonContext* ContextOfTab(int index) const;
  // Height of the strip above the tabs that holds the context captions: the
  // colour bar and one line of the ribbon's font.
  int ContextStripHeight() const;

  // Every change of the active tab outside a batch update, with the new tab.
  std::function<void(TRibbonPage* newTab)> fOnTabChanging;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  int IndexOf(TRibbonPage* page) const;
  void CurrentChanged(int index);
  void EnsureVisibleCurrent();
  void RelayoutContextTabs(TRibbonContext* context);

  TApplicationMenu* fAppMenu;
  TRibbonTabBar* fTabs;
  QHBoxLayout* fTop;
  QStackedWidget* fPages;
  QToolButton* fHelp;
  std::vector<std::unique_ptr<TRibbonContext>> fContexts;
  QList<TRibbonPage*> fPageList;  // by tab index
  QList<TRibbonPage*> fNotRemembered;
  QPointer<TRibbonPage> fRemembered;
  int fUpdating = 0;
};
