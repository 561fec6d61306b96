#pragma once
#include <QTreeWidgetItem>
#include <memory>

#include "AppTestSupport.h"
#include "app/layersdialog/LayersForm.h"
#include "map/view/MapView.h"

class TSegment;
class TStaticLayer;

// The main window's project with two named segments (Gold: 3 accounts,
// Silver: 2) beside the unassigned one (1 account), and a layers dialog
// filled on its map view without entering the modal loop.
class TLayersFormTest : public TMainFormTest {
protected:
  void SetUp() override;
  void TearDown() override;

  TProject& Project() const;
  TMapView& View() const;
  TPreferences& Preferences() const;
  // Adds a segment with accounts "<name>-1" ... to the alignment.
  TSegment* AddSegment(const QString& name, int accounts);
  // A static layer of the master list, shown in the view when asked.
  TStaticLayer* AddStaticLayer(const QString& name, bool shown);
  // A new dialog, filled.
  void Open();
  // The node of a kind (the first one), or of a child index under it.
  QTreeWidgetItem* Node(TLayerNodeKind kind) const;
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, int index) const { return parent->child(index); }
  void Select(QTreeWidgetItem* node);

  std::unique_ptr<TLayersForm> fDialog;
};
