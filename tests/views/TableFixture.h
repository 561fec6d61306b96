#pragma once
// The county alignment the table tests share: the North Carolina counties
// (written by the independent peer) in nine territories, one of them twelve
// counties that touch no other of its counties, one territory without zip
// codes; accounts in three segments with some overrides, two numeric
// fields, two districts, and people with the naming cases of the tables.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "commands/CommandCenter.h"
#include "map/zoom/MapZoom.h"
#include "model/SalesForceAlignment.h"
#include "support/Preferences.h"
#include "views/TableGrid.h"
#include "views/TerritoryTableView.h"

class TableFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A view on the fixture's grid, icon and popup, set up once.
  std::unique_ptr<TTerritoryTableView> NewView(bool setup = true);
  // The grid column of the first shown column of the kind (and index).
  int Col(const TTerritoryTableView& view, std::uint8_t kind, std::int32_t index = -1) const;
  // The grid row of a territory.
  int RowOf(const TTerritoryTableView& view, const QString& id) const;
  TTerritory* T(const QString& id) const;

  static QTemporaryDir* sDir;
  std::unique_ptr<TSalesForceAlignment> fAlignment;
  std::unique_ptr<TPreferences> fPreferences;
  std::unique_ptr<TCommandCenter> fCenter;
  TMapZoom fZoom;
  TTableGrid fGrid;
  TTableIcon fIcon;
};

// The violations of a strict weak ordering among n items whose comparison
// is compare(i, j) (negative: i first): irreflexivity, asymmetry,
// transitivity of the order and of the equivalence.
int StrictWeakOrderingFaults(std::size_t n, const std::function<int(std::size_t, std::size_t)>& compare);

// A popup that records what the view puts in it.
class TRecordingPopup : public ITablePopup {
public:
  void Clear() override { fItems.clear(); }
  void AddItem(const QString& caption, int tag, std::function<void(int)> onClick) override
  {
    fItems.push_back({caption, tag, std::move(onClick)});
  }
  void PopupAtCursor() override { ++fShown; }

  struct TItem {
    QString fCaption;
    int fTag;
    std::function<void(int)> fOnClick;
  };
  std::vector<TItem> fItems;
  int fShown = 0;
};
