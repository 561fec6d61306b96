#pragma once
// The editor of the link values between neighbouring conurbations, kept in
// the geography's ".conurbations" file.

#include <QDialog>
#include <memory>
#include <optional>

#include "views/TableGrid.h"

class QPushButton;
class TOptConurbations;
class TOptLink;
class TPreferences;
class TProject;
class TTableGridWidget;

class TConurbationLinkEditForm : public QDialog, private ITableGridEvents {
  Q_OBJECT

public:
  explicit TConurbationLinkEditForm(QWidget* parent = nullptr);
  ~TConurbationLinkEditForm() override;

  // Modal; nothing when the geography has no conurbations file or it cannot
  // be read (a message says which).
  void Execute(TProject& project, TPreferences& preferences);
  // Reads the file and fills the grid for showing; false, after the
  // message, when there is nothing to edit.
  bool Prepare(TProject& project, TPreferences& preferences);

  TOptConurbations* ConurbationOptimize() const { return fConurbationOptimize.get(); }
  TTableGrid& LinkGrid() const { return *fLinkGrid; }
  TTableGridWidget* LinkGridWidget() const { return fLinkGridWidget; }
  QPushButton* btnOK() const { return fbtnOK; }
  QPushButton* btnCancel() const { return fbtnCancel; }

  // Saves the file and closes; a failed save keeps the dialog and its edits.
  void btnOKClick();
  void btnCancelClick();

  bool LinkGridCanEditCell(int aCol, int aRow) const;
  // The edited text of a value cell becomes the link's value (negatives
  // raised to 0); anything but a whole number is refused.
  void LinkGridCellValidate(int aCol, int aRow);
  QString LinkGridGetEditText(int aCol, int aRow) const;
  // Whether the cell may become the selected one.
  bool LinkGridSelectCell(int aCol, int aRow) const;
  void LinkGridGetCellColor(int aCol, int aRow, TGridCellLook& look) const;
  std::optional<TGridBorder> LinkGridGetCellBorder(int aCol, int aRow) const;
  Qt::Alignment LinkGridGetAlignment(int aCol, int aRow) const;
  TGridEditor LinkGridGetEditorType(int aCol, int aRow) const;

  static constexpr int kValueCol = 3;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // ITableGridEvents
  bool CanEditCell(int aCol, int aRow) override { return LinkGridCanEditCell(aCol, aRow); }
  TGridEditor GetEditorType(int aCol, int aRow) override { return LinkGridGetEditorType(aCol, aRow); }
  QString GetEditText(int aCol, int aRow, const QString& cellText) override;
  void EditCellDone(int aCol, int aRow) override { LinkGridCellValidate(aCol, aRow); }
  void SelectCell(int aCol, int aRow) override;
  Qt::Alignment GetAlignment(int aCol, int aRow) override { return LinkGridGetAlignment(aCol, aRow); }
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override { LinkGridGetCellColor(aCol, aRow, look); }
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override { return LinkGridGetCellBorder(aCol, aRow); }

  TOptLink* LinkOfRow(int aRow) const;
  void FillGrid();
  void SizeColumns();

  std::unique_ptr<TOptConurbations> fConurbationOptimize;
  TPreferences* fPreferences = nullptr;
  TTableGridWidget* fLinkGridWidget;
  TTableGrid* fLinkGrid;
  QPushButton* fbtnOK;
  QPushButton* fbtnCancel;
};
