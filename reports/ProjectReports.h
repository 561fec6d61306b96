#pragma once
// The project's table reports, one of each level, saved with the project
// under "Reports".

#include <memory>
#include <vector>

#include "support/Json.h"

class TPreferences;
class TSalesForceAlignment;
class TSegment;

namespace reports {

class TAccountTableReport;
class TDistrictTableReport;
class TPersonnelTableReport;
class TRegionTableReport;
class TTerritoryTableReport;
class TZipcodeTableReport;

class TProjectReports {
public:
  // Six standard reports on the alignment.
  TProjectReports(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences);
  ~TProjectReports();
  TProjectReports(const TProjectReports&) = delete;
  TProjectReports& operator=(const TProjectReports&) = delete;

  // Replaced wholesale by ResetToStandard, Reset and ReadProperties: take a
  // report again after each of them.
  TZipcodeTableReport& ZipcodeReport() const { return *fZipcodeReport; }
  TAccountTableReport& AccountsReport() const { return *fAccountsReport; }
  TTerritoryTableReport& TerritoryReport() const { return *fTerritoryReport; }
  TDistrictTableReport& DistrictReport() const { return *fDistrictReport; }
  TRegionTableReport& RegionReport() const { return *fRegionReport; }
  TPersonnelTableReport& PersonnelReport() const { return *fPersonnelReport; }

  // Every report new and standard.
  void ResetToStandard();
  // Standard and everything reports made anew with their type, so they
  // follow the current segments and data; custom reports stay.
  void Reset();
  void ConfigureData(const std::vector<std::int32_t>& xDataConfiguration);
  void AddSegment(TSegment* xSegment);
  void DeleteSegment(TSegment* xSegment);
  void ExchangeSegments(std::int32_t s1, std::int32_t s2);
  void UpdateBaseGeography();

  void WriteProperties(TJsonWriter& writer) const;
  // A member that is an object is read by its report; a missing or
  // mistyped one gives that report's standard form.
  void ReadProperties(const TJsonValue& xNode);

private:
  template <class TReport> void Renew(std::unique_ptr<TReport>& report);

  std::unique_ptr<TZipcodeTableReport> fZipcodeReport;
  const TPreferences* fPreferences;
  TSalesForceAlignment& fAlignment;
  std::unique_ptr<TAccountTableReport> fAccountsReport;
  std::unique_ptr<TTerritoryTableReport> fTerritoryReport;
  std::unique_ptr<TDistrictTableReport> fDistrictReport;
  std::unique_ptr<TRegionTableReport> fRegionReport;
  std::unique_ptr<TPersonnelTableReport> fPersonnelReport;
};

}  // namespace reports
