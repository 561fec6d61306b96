#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "geography/ZipLinks.h"
#include "support/DisplayEvents.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class TGeoShape;
class TMapSelection;
class TPreferences;
class TProject;
class TTableGrid;
class TTableGridWidget;
class TLinkGridEvents;

// The editor of the user's links between geography units ("User.brg"):
// while it is open the units' neighbour relations lack the file's effect;
// OK and Cancel both write the file and put its effect back. The row under
// the cursor is shown on the map, selected and zoomed to.
class TNeighborsForm : public QDialog {
  Q_OBJECT

public:

  explicit TNeighborsForm(QWidget* parent = nullptr);
  ~TNeighborsForm() override;

  // Prepare, then the dialog modally.
  void Execute(TProject* aProject, TPreferences* aPreferences, TMapSelection* aMapSelection,
               TOnRefreshDisplay aOnRefreshDisplay);
  // Reads the file (taking its effect out) and fills both grids.
  void Prepare(TProject* aProject, TPreferences* aPreferences, TMapSelection* aMapSelection,
               TOnRefreshDisplay aOnRefreshDisplay);

  void btnOKClick();
  void btnCancelClick();
  void actAddLinkExecute() { AddRow(*BridgeGrid, Links()); }
  void actAddBrokenLinkExecute() { AddRow(*BrokenGrid, BrokenLinks()); }
  void actDeleteLinkExecute() { DeleteRow(*BridgeGrid, Links()); }
  void actDeleteBrokenLinkExecute() { DeleteRow(*BrokenGrid, BrokenLinks()); }
  // Enables the four actions.
  void UpdateActions();
  // Draws the row to draw: selects its units, highlights their outline and
  // zooms the map to it.
  void TimerTimer();
  // Changes the page unless a grid is editing; draws its current row at once.
  bool SetPage(int index);

  TZipLinkList& Links() { return fFile->Links; }
  TZipLinkList& BrokenLinks() { return fFile->BrokenLinks; }
  TZipLinkFile& LinkFile() { return *fFile; }
  int DrawRow() const { return fDrawRow; }
  const TZipLinkList* DrawList() const { return fDrawList; }

  QTimer* Timer;
  QLabel* lbTitle;
  QTabWidget* PageControl;
  TTableGrid* BridgeGrid;
  TTableGrid* BrokenGrid;
  TTableGridWidget* BridgeGridWidget;
  TTableGridWidget* BrokenGridWidget;
  QAction *actAddLink, *actDeleteLink, *actAddBrokenLink, *actDeleteBrokenLink;
  QPushButton *btnOK, *btnCancel;

protected:
  void reject() override { btnCancelClick(); }

private:
  friend class TLinkGridEvents;
  void FillGrid(TTableGrid& grid, TZipLinkList& list);
  void ShowRow(TTableGrid& grid, const TZipLinkList& list, int row);
  void AddRow(TTableGrid& grid, TZipLinkList& list);
  void DeleteRow(TTableGrid& grid, TZipLinkList& list);
  void CellValidate(TTableGrid& grid, TZipLinkList& list, int col, int row);
  void RowChanged(const TZipLinkList& list, int row);
  void Finish(bool reload);
  void ClearSelection();
  double DefaultSpeed() const;

  std::unique_ptr<TZipLinkFile> fFile;
  TProject* Project = nullptr;
  TPreferences* Preferences = nullptr;
  TMapSelection* MapSelection = nullptr;
  TOnRefreshDisplay OnRefreshDisplay;
  const TZipLinkList* fDrawList = nullptr;
  int fDrawRow = 1;
  std::unique_ptr<TGeoShape> Shape;
  std::unique_ptr<TLinkGridEvents> fBridgeEvents, fBrokenEvents;
  bool fClosing = false;
};
