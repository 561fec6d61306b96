/*
 * Owns the six reports of a project and keeps them in step with it. Each is built from the same
 * alignment and preferences, and the constructor creates them all, so the other methods use them
 * without a null check. Changes to data fields, segments or base geography are passed on to the
 * reports they concern. Saving and loading give each report its own section in one JSON object,
 * and a report without a usable section falls back to a newly built one.
 */
#include "reports/ProjectReports.h"

#include "reports/AccountTableReport.h"
#include "reports/DistrictTableReport.h"
#include "reports/PersonnelTableReport.h"
#include "reports/RegionTableReport.h"
#include "reports/TerritoryTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/JsonHelpers.h"

namespace reports {

namespace {

// Writing and reading share these keys. If one is changed, projects saved earlier no longer match
// and that report is rebuilt as standard.
constexpr const char* kZipKey = "Zip Code Report";
constexpr const char* kAccountsKey = "Accounts Report";
constexpr const char* kTerritoryKey = "Territory Report";
constexpr const char* kDistrictKey = "District Report";
constexpr const char* kRegionKey = "Region Report";
constexpr const char* kPersonnelKey = "Personnel Report";

}  // namespace

TProjectReports::TProjectReports(TSalesForceAlignment& aAlignment, const TPreferences* aPreferences)
    : fPreferences(aPreferences), fAlignment(aAlignment)
{
  ResetToStandard();
}

// Releases the reports in a set order instead of the reverse order of their declaration.
TProjectReports::~TProjectReports()
{
  fZipcodeReport.reset();
  fAccountsReport.reset();
  fTerritoryReport.reset();
  fDistrictReport.reset();
  fRegionReport.reset();
  fPersonnelReport.reset();
}

// The old report is destroyed before its successor is built, so the two never exist together.
// Pointers to the old report or its columns are invalid afterwards.
template <class TReport> void TProjectReports::Renew(std::unique_ptr<TReport>& report)
{
  report.reset();
  report = std::make_unique<TReport>(fAlignment, fPreferences);
}

void TProjectReports::ResetToStandard()
{
  Renew(fZipcodeReport);
  Renew(fAccountsReport);
  Renew(fTerritoryReport);
  Renew(fDistrictReport);
  Renew(fRegionReport);
  Renew(fPersonnelReport);
}

// Rebuilds the reports that follow a predefined type and leaves custom ones as they are.
void TProjectReports::Reset()
{
  const auto reset = [&](auto& report) {
    // Read before Renew destroys the report, so that the new one can be given the same type.
    const TCustomReportType type = report->ReportType();
    if (type == rtCustom)
      return;
    Renew(report);
    report->SetReportType(type);
  };
  reset(fZipcodeReport);
  reset(fAccountsReport);
  reset(fTerritoryReport);
  reset(fDistrictReport);
  reset(fRegionReport);
  reset(fPersonnelReport);
}

// The personnel report is left out: it has no data fields, as its DataFieldCount of 0 tells.
void TProjectReports::ConfigureData(const std::vector<std::int32_t>& xDataConfiguration)
{
  fZipcodeReport->ConfigureNumericData(xDataConfiguration);
  fAccountsReport->ConfigureNumericData(xDataConfiguration);
  fTerritoryReport->ConfigureNumericData(xDataConfiguration);
  fDistrictReport->ConfigureNumericData(xDataConfiguration);
  fRegionReport->ConfigureNumericData(xDataConfiguration);
}

// Adding, deleting and exchanging segments must address the same four reports, or their segments
// would drift apart.
void TProjectReports::AddSegment(TSegment* xSegment)
{
  fZipcodeReport->AddSegment(xSegment);
  fTerritoryReport->AddSegment(xSegment);
  fDistrictReport->AddSegment(xSegment);
  fRegionReport->AddSegment(xSegment);
}

void TProjectReports::DeleteSegment(TSegment* xSegment)
{
  fZipcodeReport->DeleteSegment(xSegment);
  fTerritoryReport->DeleteSegment(xSegment);
  fDistrictReport->DeleteSegment(xSegment);
  fRegionReport->DeleteSegment(xSegment);
}

void TProjectReports::ExchangeSegments(std::int32_t s1, std::int32_t s2)
{
  fZipcodeReport->ExchangeSegments(s1, s2);
  fTerritoryReport->ExchangeSegments(s1, s2);
  fDistrictReport->ExchangeSegments(s1, s2);
  fRegionReport->ExchangeSegments(s1, s2);
}

void TProjectReports::UpdateBaseGeography()
{
  fZipcodeReport->UpdateBaseGeography();
  fAccountsReport->UpdateBaseGeography();
  fTerritoryReport->UpdateBaseGeography();
  fDistrictReport->UpdateBaseGeography();
  fRegionReport->UpdateBaseGeography();
  fPersonnelReport->UpdateBaseGeography();
}

void TProjectReports::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key(kZipKey);
  fZipcodeReport->WriteProperties(writer);
  writer.Key(kAccountsKey);
  fAccountsReport->WriteProperties(writer);
  writer.Key(kTerritoryKey);
  fTerritoryReport->WriteProperties(writer);
  writer.Key(kDistrictKey);
  fDistrictReport->WriteProperties(writer);
  writer.Key(kRegionKey);
  fRegionReport->WriteProperties(writer);
  writer.Key(kPersonnelKey);
  fPersonnelReport->WriteProperties(writer);
  writer.EndObject();
}

// If the node is not an object, all six reports are rebuilt. If only the "Personnel Report"
// section is missing, the other five are read and that one is rebuilt.
void TProjectReports::ReadProperties(const TJsonValue& xNode)
{
  const auto read = [&](auto& report, const char* key) {
    const TJsonValue* member = xNode.IsObject() ? JsonMember(xNode, key) : nullptr;
    if (member && member->IsObject())
      report->ReadProperties(*member);
    else
      Renew(report);
  };
  read(fZipcodeReport, kZipKey);
  read(fAccountsReport, kAccountsKey);
  read(fTerritoryReport, kTerritoryKey);
  read(fDistrictReport, kDistrictKey);
  read(fRegionReport, kRegionKey);
  read(fPersonnelReport, kPersonnelKey);
}

}  // namespace reports
