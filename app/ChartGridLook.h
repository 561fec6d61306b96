#pragma once
// The look of the value chart's statistics grid: the percentile, statistics
// and quality-score groups in bands with closing lines.

#include "views/TableGrid.h"

class TPreferences;

class TChartGridLook : public ITableGridEvents {
public:
  explicit TChartGridLook(const TPreferences* preferences) : fPreferences(preferences) {}
  void SetPreferences(const TPreferences* value) { fPreferences = value; }

  Qt::Alignment GetAlignment(int aCol, int aRow) override;
  void GetCellColor(int aCol, int aRow, TGridCellLook& look) override;
  std::optional<TGridBorder> GetCellBorder(int aCol, int aRow) override;

private:
  const TPreferences* fPreferences;
};
