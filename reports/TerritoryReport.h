#pragma once
// The territory report workbook: one fixed row per territory in list order
// with its colour, rep, district, lock, contiguity, data totals and segment
// account counts.

#include <QString>

class TSalesForceAlignment;

namespace reports {

class TTerritoryReport {
public:
  TTerritoryReport(TSalesForceAlignment& aAlignment, const QString& aFileName);
  // Writes the workbook to the file once it is free; false when the user
  // cancelled and nothing was written. Save errors raise, naming the file.
  bool ExportReport();

private:
  TSalesForceAlignment& fAlignment;
  QString fFileName;
};

}  // namespace reports
