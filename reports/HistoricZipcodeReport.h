#pragma once
// The historic zip-code report: for every retired code of the geography
// folder's "old.xlsx" that is gone from the geography, the current zip code
// covering its old location and that zip code's territory.

#include <QString>

class TSalesForceAlignment;

namespace reports {

class THistoricZipcodeAlignment {
public:
  THistoricZipcodeAlignment() = delete;
  // Whether the folder of the alignment's geography holds "old.xlsx".
  static bool IsPossible(const TSalesForceAlignment& aAlignment);
  // Writes the sheet "Historic" to the file (through a temporary file); a
  // damaged list or a failed save raises, naming the file.
  static void ExportReport(const TSalesForceAlignment& aAlignment, const QString& aFileName);
};

}  // namespace reports
