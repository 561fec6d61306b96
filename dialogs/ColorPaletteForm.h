#pragma once
#include <QDialog>
#include <memory>

class QAction;
class QColorDialog;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TColorComboBox;
class TColorPalette;
class TEditorCountDelegate;
class TColorPaletteList;

// "Color Palettes": edits the named palettes of the machine on a list of its
// own. OK cleans the palettes, saves them as the user's palette file and
// hands the list to the caller.
class TColorPaletteForm : public QDialog {
  Q_OBJECT

public:
  explicit TColorPaletteForm(QWidget* parent = nullptr);
  ~TColorPaletteForm() override;

  // Loads the palettes and fills the window without showing it.
  void Prepare();
  // The edited list when the user pressed OK, else nothing.
  std::unique_ptr<TColorPaletteList> Execute();
  // What OK does: cleans, saves and keeps the list for TakeList.
  void Confirm();
  std::unique_ptr<TColorPaletteList> TakeList();

  TColorPaletteList& ColorPaletteList() const { return *fColorPaletteList; }
  // The palette of the selected node, nullptr when none is selected.
  TColorPalette* CurrentPalette() const;
  int SelectedColor() const;
  void SelectColor(int row);
  void SelectPalette(int index);
  bool Editing() const;

  QTreeWidget* tvPalettes() const { return ftvPalettes; }
  QListWidget* ColorListBox() const { return fColorListBox; }
  QColorDialog* ColorPicker() const { return fColorPicker; }
  TColorComboBox* cbStandardColors() const { return fcbStandardColors; }
  QAction* actAdd() const { return factAdd; }
  QAction* actDuplicate() const { return factDuplicate; }
  QAction* actDelete() const { return factDelete; }
  QAction* actRename() const { return factRename; }
  QAction* actUp() const { return factUp; }
  QAction* actDown() const { return factDown; }
  QAction* actReset() const { return factReset; }
  QAction* actImport() const { return factImport; }
  QAction* actExport() const { return factExport; }
  QAction* actAddColor() const { return factAddColor; }
  QAction* actDeleteColor() const { return factDeleteColor; }
  QAction* actUpColor() const { return factUpColor; }
  QAction* actDownColor() const { return factDownColor; }

  void actAddExecute();
  void actDuplicateExecute();
  void actDeleteExecute();
  void actRenameExecute();
  void actUpExecute();
  void actDownExecute();
  void actResetExecute();
  void actImportExecute();
  void actExportExecute();
  void actAddColorExecute();
  void actDeleteColorExecute();
  void actUpColorExecute();
  void actDownColorExecute();
  // A caption edit that ended with this text.
  void RenamePalette(QTreeWidgetItem* node, const QString& text);
  // Chooses the standard colour of combo row `index` (0 is "Custom Color").
  void ChooseStandardColor(int index);
  // The picker's colour as the user would set it.
  void PickColor(const QColor& color);
  void UpdateActions();

private:
  friend class TPaletteNameDelegate;
  friend class TColorRowDelegate;
  QTreeWidgetItem* AddNode(TColorPalette* palette);
  void FillTree();
  void FillColors();
  void ShowColor();
  TColorPalette* PaletteOf(QTreeWidgetItem* node) const;
  void MoveNode(int from, int to);

  std::unique_ptr<TColorPaletteList> fColorPaletteList;
  QTreeWidget* ftvPalettes;
  QListWidget* fColorListBox;
  QColorDialog* fColorPicker;
  TColorComboBox* fcbStandardColors;
  QAction* factAdd;
  QAction* factDuplicate;
  QAction* factDelete;
  QAction* factRename;
  QAction* factUp;
  QAction* factDown;
  QAction* factReset;
  QAction* factImport;
  QAction* factExport;
  QAction* factAddColor;
  QAction* factDeleteColor;
  QAction* factUpColor;
  QAction* factDownColor;
  TEditorCountDelegate* fNameDelegate = nullptr;
  bool fFilling = false;
  bool fShowing = false;
  bool fConfirmed = false;
};
