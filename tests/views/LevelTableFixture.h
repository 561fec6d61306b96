#pragma once
// The county alignment of the table tests with the upper levels filled in:
// five districts (one without territories, one in no region), three regions
// (one without districts), district and regional managers.

#include <QStringList>
#include <QTemporaryDir>

#include "TableFixture.h"
#include "support/Prompts.h"
#include "model/District.h"
#include "model/Region.h"

class TSalesRep;

class LevelTableFixture : public TableFixture {
protected:
  // Files the view opens are recorded in fOpened, not opened.
  void SetUp() override;
  void TearDown() override;

  TDistrict* D(const QString& id) const;
  TRegion* R(const QString& id) const;
  TSalesRep* P(const QString& id) const;

  // Wired to the fixture's grid and icon, set up when asked.
  template <class View> std::unique_ptr<View> Wire(std::unique_ptr<View> view, bool setup)
  {
    view->SetGrid(&fGrid);
    view->SetPreferences(fPreferences.get());
    view->SetTableIcon(&fIcon);
    if (setup)
      view->SetupView();
    return view;
  }
  // The grid column of the first shown column of the kind (and index).
  template <class View> static int ColOf(const View& view, std::uint8_t kind, std::int32_t index = -1)
  {
    const auto& shown = view.VisibleColumns();
    for (std::size_t c = 0; c < shown.size(); ++c)
      if (shown[c]->ColumnType() == kind && (index < 0 || shown[c]->Index() == index))
        return int(c);
    return -1;
  }
  template <class View> static int RowOfItem(const View& view, const QString& id)
  {
    const auto& rows = view.ItemList();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->ID() == id)
        return int(i) + 2;
    return -1;
  }
  template <class View> static QStringList RowIDsOf(const View& view)
  {
    QStringList ids;
    for (const auto* item : view.ItemList())
      ids << item->ID();
    return ids;
  }

  QTemporaryDir fOut;
  QStringList fOpened;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
};
