#pragma once
// The base of the table views: the shared grid, command center, preferences,
// sort-image cell and popup menu a view draws with, the scroll and focus
// position restored when the view is shown again, the last choice of an
// in-place list editor, the four events towards the owner, the number
// formats of counts and percentages and the views' part of the legacy record.

#include <QPointer>
#include <QString>
#include <any>
#include <cstdint>
#include <functional>

#include "map/view/CustomView.h"
#include "views/TableGrid.h"

class TCommandCenter;
class TPreferences;
class TkvXLSFile;

// The popup menu a table view may fill and show over the grid.
class ITablePopup {
public:
  virtual ~ITablePopup() = default;
  virtual void Clear() = 0;
  // An item; choosing it calls onClick with the tag.
  virtual void AddItem(const QString& caption, int tag, std::function<void(int tag)> onClick) = 0;
  // Shows the menu at the mouse cursor.
  virtual void PopupAtCursor() = 0;
};

using TTableViewNotify = std::function<void(TCustomView* sender)>;

class TCustomTableView : public TCustomView {
public:
  // The alignment is the command center's (none without one).
  explicit TCustomTableView(TCommandCenter* aCommandCenter);
  // On an alignment the command center need not point at yet (a project
  // being read).
  TCustomTableView(TCommandCenter* aCommandCenter, TSalesForceAlignment* alignment);
  ~TCustomTableView() override;

  TTableGrid* Grid() const { return fGrid; }
  void SetGrid(TTableGrid* value) { fGrid = value; }
  TCommandCenter* CommandCenter() const { return fCommandCenter; }
  virtual void SetCommandCenter(TCommandCenter* value) { fCommandCenter = value; }
  TPreferences* Preferences() const { return fPreferences; }
  void SetPreferences(TPreferences* value) { fPreferences = value; }
  TTableIcon* TableIcon() const { return fTableIcon; }
  void SetTableIcon(TTableIcon* value) { fTableIcon = value; }
  ITablePopup* TablePopup() const { return fPopupMenu; }
  void SetTablePopup(ITablePopup* value) { fPopupMenu = value; }
  std::int32_t TopRow() const { return fTopRow; }
  void SetTopRow(std::int32_t v) { fTopRow = v; }
  std::int32_t LeftColumn() const { return fLeftColumn; }
  void SetLeftColumn(std::int32_t v) { fLeftColumn = v; }
  std::int32_t Row() const { return fRow; }
  void SetRow(std::int32_t v) { fRow = v; }
  std::int32_t Column() const { return fColumn; }
  void SetColumn(std::int32_t v) { fColumn = v; }

  const TTableViewNotify& OnShowMap() const { return fOnShowMap; }
  void SetOnShowMap(TTableViewNotify v) { fOnShowMap = std::move(v); }
  const TTableViewNotify& OnStopMouseZoom() const { return fOnStopMouseZoom; }
  void SetOnStopMouseZoom(TTableViewNotify v) { fOnStopMouseZoom = std::move(v); }
  const TTableViewNotify& OnStartMouseZoom() const { return fOnStartMouseZoom; }
  void SetOnStartMouseZoom(TTableViewNotify v) { fOnStartMouseZoom = std::move(v); }
  const TTableViewNotify& OnUpdateGeographyCount() const { return fOnUpdateGeography; }
  void SetOnUpdateGeographyCount(TTableViewNotify v) { fOnUpdateGeography = std::move(v); }

  // The base record, then the table-view format version 1.
  void Put(TBinaryWriter& stream) const override;
  // Reads the version (ignored); the kind byte was read by the view list.
  void Get(TBinaryReader& stream) override;
  // Puts the grid into update mode with its events detached; every table
  // view's SetupView calls it first and ends the update itself.
  void SetupView() override;

  // The table as a workbook file (opened afterwards) and on the clipboard.
  virtual void SaveToExcel(const QString& xFileName) = 0;
  virtual void CopyToClipboard() = 0;

  // "-" for 0, else "#,##0" in the program's number format.
  static QString FormatCount(std::int32_t value);
  // "-" within 1e-8 of 0, else value x 100 as "#,##0.0" and a percent sign.
  static QString FormatPercent(double value);

protected:
  // The text without leading and trailing blanks and control characters.
  static QString TrimCellText(const QString& text);
  void DoShowMap();
  void DoStopMouseZoom();
  void DoStartMouseZoom();
  void DoUpdateGeographyCount();

  // Not owned; forgotten when the grid goes first.
  QPointer<TTableGrid> fGrid;
  TCommandCenter* fCommandCenter = nullptr;
  TPreferences* fPreferences = nullptr;
  TTableIcon* fTableIcon = nullptr;
  ITablePopup* fPopupMenu = nullptr;
  std::int32_t fTopRow = 2;
  std::int32_t fLeftColumn = 0;
  std::int32_t iCombo = -1;
  std::any iObject;
  std::int32_t fRow = 2;
  std::int32_t fColumn = 0;
  TTableViewNotify fOnStopMouseZoom;
  TTableViewNotify fOnStartMouseZoom;
  TTableViewNotify fOnShowMap;
  TTableViewNotify fOnUpdateGeography;
};
