#pragma once
#include "support/TextDecode.h"
// The data-load engine: one spreadsheet or CSV file, its header row read into
// columns, the mapping of columns to column types, distinct-value counts, the
// classification of the mapping, and one import pass into the alignment of a
// project (accounts, personnel, zip-code data or assignments). The passes
// change the alignment directly and record no undo steps.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "support/TaskProgress.h"

class TBaseGeography;
class TkvXLSFile;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TSalesRep;
class TZipcode;

enum TLoadDataCategory : std::uint8_t { dcAccount, dcZipcode, dcSalesReps, dcTerritory, dcDistrict, dcRegion };

enum TLoadDataElementType : std::uint8_t {
  dtNone,
  dtAccountID,
  dtAccountName,
  dtAccountStreet,
  dtAccountStreet2,
  dtAccountCity,
  dtAccountState,
  dtAccountZipcode,
  dtAccountSegment,
  dtAccountLatitude,
  dtAccountLongitude,
  dtAccountData,
  dtAccountTextData,
  dtZipcodeID,
  dtZipcodeNumericData,
  dtZipcodeTextData,
  dtTerritoryID,
  dtTerritoryName,
  dtDistrictID,
  dtDistrictName,
  dtRegionID,
  dtRegionName,
  dtRepID,
  dtRepName,
  dtRepStreet,
  dtRepStreet2,
  dtRepCity,
  dtRepState,
  dtRepZipcode,
  dtRepPerformanceRating,
  dtRepLatitude,
  dtRepLongitude,
  dtRepTerrDistRegAssignment,
  dtRepJobTitle,
  dtRepFulltime,
  dtRepEmail,
  dtRepPhoneNumber
};

class TLoadDataElementTypeSet {
public:
  constexpr TLoadDataElementTypeSet() = default;
  constexpr TLoadDataElementTypeSet(std::initializer_list<TLoadDataElementType> types)
  {
    for (TLoadDataElementType t : types)
      fBits |= std::uint64_t(1) << t;
  }
  // The types first to last, both included.
  static constexpr TLoadDataElementTypeSet Range(TLoadDataElementType first, TLoadDataElementType last)
  {
    TLoadDataElementTypeSet s;
    for (int t = first; t <= last; ++t)
      s.fBits |= std::uint64_t(1) << t;
    return s;
  }
  constexpr bool Contains(TLoadDataElementType t) const { return (fBits >> t) & 1u; }
  constexpr void Include(TLoadDataElementType t) { fBits |= std::uint64_t(1) << t; }
  constexpr bool Intersects(TLoadDataElementTypeSet o) const { return (fBits & o.fBits) != 0; }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr bool operator==(const TLoadDataElementTypeSet&) const = default;

private:
  std::uint64_t fBits = 0;
};

namespace LoadDataTypes {
inline constexpr TLoadDataElementTypeSet Account = TLoadDataElementTypeSet::Range(dtAccountID, dtAccountTextData);
inline constexpr TLoadDataElementTypeSet Zipcode{dtZipcodeID, dtZipcodeNumericData, dtZipcodeTextData};
inline constexpr TLoadDataElementTypeSet PersonData = TLoadDataElementTypeSet::Range(dtRepStreet, dtRepEmail);
inline constexpr TLoadDataElementTypeSet Level = TLoadDataElementTypeSet::Range(dtTerritoryID, dtRegionName);
inline constexpr TLoadDataElementTypeSet NumericData{dtAccountData, dtZipcodeNumericData};
inline constexpr TLoadDataElementTypeSet TextData{dtAccountTextData, dtZipcodeTextData};
inline constexpr TLoadDataElementTypeSet Key{dtAccountID,    dtAccountName,  dtAccountSegment, dtZipcodeID,
                                             dtTerritoryID,  dtTerritoryName, dtDistrictID,    dtDistrictName,
                                             dtRegionID,     dtRegionName,   dtRepID,          dtRepName,
                                             dtRepJobTitle};
}  // namespace LoadDataTypes

// The progress callback of the imports: sender, task text, fraction 0 to 1.
using TOnDataProgress = TOnTaskProgress;

class TLoadDataElement;
using TOnElementChangeDataType =
    std::function<void(TLoadDataElement* sender, TLoadDataElementType oldDataType, TLoadDataElementType newDataType)>;

// One input column.
class TLoadDataElement {
public:
  TLoadDataElement(std::int32_t xCol, const QString& xName);
  // Column, name, merge index and flags of xElement with another type (no
  // event), without dictionary or handler.
  TLoadDataElement(const TLoadDataElement& xElement, TLoadDataElementType newDataType);
  TLoadDataElement& operator=(const TLoadDataElement&) = delete;

  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  std::int32_t MergeIndex() const { return fIndex; }
  void SetMergeIndex(std::int32_t v) { fIndex = v; }
  std::int32_t Column() const { return fCol; }
  TLoadDataElementType DataType() const { return fDataType; }
  void SetDataType(TLoadDataElementType value);
  const TOnElementChangeDataType& OnElementChangeType() const { return fOnElementChangeType; }
  void SetOnElementChangeType(TOnElementChangeDataType v) { fOnElementChangeType = std::move(v); }
  // The distinct trimmed values and their counts in text order; nullptr
  // until Process ran.
  const std::map<QString, std::int32_t>* Dictionary() const;
  bool Reset() const { return fReset; }
  void SetReset(bool v) { fReset = v; }
  bool NewDataSeries() const { return fNewDataSeries; }
  void SetNewDataSeries(bool v) { fNewDataSeries = v; }

  // Fills the dictionary from the rows below xHeaderRow of the active sheet.
  void Process(const TkvXLSFile& xXLS, std::int32_t xHeaderRow);
  std::int32_t Count() const;
  std::int32_t Duplicates() const;

private:
  QString fName;
  std::int32_t fIndex = -1;
  std::int32_t fCol = 0;
  TLoadDataElementType fDataType = dtNone;
  TOnElementChangeDataType fOnElementChangeType;
  // The counts by value, and the values counted, once Process ran; the
  // ordered dictionary is made from them when first asked for.
  std::unique_ptr<QHash<QString, std::int32_t>> fCounts;
  std::int32_t fCounted = 0;
  mutable std::unique_ptr<std::map<QString, std::int32_t>> fDictionary;
  bool fReset = true;
  bool fNewDataSeries = true;
};

// One job title found in a personnel file, with its level (0 rep, 1 district
// manager, 2 regional manager).
class TRepJobTitle {
public:
  explicit TRepJobTitle(const QString& xName) : fName(xName) {}
  const QString& Name() const { return fName; }
  std::int32_t Count() const { return fCount; }
  void SetCount(std::int32_t v) { fCount = v; }
  std::int32_t Level() const { return fLevel; }
  void SetLevel(std::int32_t v) { fLevel = v; }

private:
  QString fName;
  std::int32_t fCount = 0;
  std::int32_t fLevel = 0;
};

// A row that was not imported: its number, the column and the value that
// kept it out (the key column when the row as a whole is at fault), and why.
struct TLoadDataError {
  std::int32_t fRow = 0;
  QString fColumn;
  QString fValue;
  QString fReason;
  bool operator==(const TLoadDataError&) const = default;
};

// "Row 7, Sales "lots": Not a number".
QString LoadDataErrorText(const TLoadDataError& error);

// The engine of one data load.
class TLoadDataEvent {
public:
  using TElementList = std::vector<std::unique_ptr<TLoadDataElement>>;

  // Opens the file (".csv" in any case as comma-separated text, else by its
  // content) and reads the header row of sheet 1. A file that cannot be read
  // raises the workbook error naming it.
  TLoadDataEvent(TProject* xProject, const TPreferences* xPreferences, const QString& xFileName);
  ~TLoadDataEvent();
  TLoadDataEvent(const TLoadDataEvent&) = delete;
  TLoadDataEvent& operator=(const TLoadDataEvent&) = delete;

  const TElementList& Elements() const { return fElements; }
  // Takes the element; its change handler is hooked.
  TLoadDataElement* AddElement(std::unique_ptr<TLoadDataElement> element);
  void RemoveElement(TLoadDataElement* element);
  const QString& FileName() const { return fFileName; }
  std::int32_t HeaderRow() const { return fHeaderRow; }
  void SetHeaderRow(std::int32_t v) { fHeaderRow = v; }
  const QString& SheetName() const { return fSheetName; }
  void SetSheetName(const QString& v) { fSheetName = v; }
  TkvXLSFile& XLS() const { return *fxls; }
  TProject* Project() const { return fProject; }
  TLoadDataElementTypeSet ElementTypeSet() const { return fSetOfTypes; }
  const std::map<TLoadDataElementType, TLoadDataElement*>& TypeToElement() const { return fTypeToElement; }
  TLoadDataElement* ElementOf(TLoadDataElementType type) const;
  // The columns mapped to the territory, district, region and rep IDs and
  // names, null where none is.
  struct THierarchyElements {
    const TLoadDataElement* fTerritory;
    const TLoadDataElement* fTerritoryName;
    const TLoadDataElement* fDistrict;
    const TLoadDataElement* fDistrictName;
    const TLoadDataElement* fRegion;
    const TLoadDataElement* fRegionName;
    const TLoadDataElement* fRep;
    const TLoadDataElement* fRepName;
  };
  THierarchyElements HierarchyElements() const;
  const std::vector<TLoadDataElement*>& NumericDataElements() const { return fNumericDataElements; }
  const std::vector<TLoadDataElement*>& TextDataElements() const { return fTextDataElements; }
  bool NewGeography() const { return fNewGeography; }
  void SetNewGeography(bool v) { fNewGeography = v; }
  const TBaseGeography* NewBaseGeography() const { return fNewBaseGeography; }
  void SetNewBaseGeography(const TBaseGeography* v) { fNewBaseGeography = v; }
  // The header row, then the rows not imported, ascending; nullptr before a pass.
  const std::vector<std::int32_t>* MissingData() const { return fMissingData.get(); }
  // Why each row of MissingData after the header was left out, in its order.
  const std::vector<TLoadDataError>& MissingReasons() const { return fMissingReasons; }
  const std::map<QString, std::int32_t>* JobTitlesDB() const { return fJobTitlesDB.get(); }
  std::vector<std::unique_ptr<TRepJobTitle>>& JobTitleList() { return fJobTitleList; }

  void LoadData();
  void PreProcessData();

  bool IsAccountData() const;
  bool IsZipcodeData() const;
  bool IsRepData() const;
  bool IsTerritoryData() const;
  bool IsDistrictData() const;
  bool IsRegionData() const;
  bool PossibleAccountData() const;
  bool PossibleZipcodeData() const;
  bool PossibleRepData() const;
  bool HasAccountID() const;
  bool AccountUpdateOnly() const;
  bool CanMergeData() const;
  bool IsProjectEmpty() const;
  bool IsSufficientData(QString& errorTitle, QString& errorText) const;

  QString DataType() const;
  QString Country() const;
  QString GeographyDescription() const;
  std::int32_t RecordCount() const;

  std::int32_t AccountCount() const;
  std::int32_t AccountDuplicates() const;
  std::int32_t ZipcodeCount() const;
  std::int32_t ZipcodeDuplicates() const;
  std::int32_t TerritoryCount() const;
  std::int32_t TerritoryDuplicates() const;
  std::int32_t DistrictCount() const;
  std::int32_t DistrictDuplicates() const;
  std::int32_t RegionCount() const;
  std::int32_t RegionDuplicates() const;
  std::int32_t PersonnelCount() const;
  std::int32_t PersonnelDuplicates() const;
  std::int32_t SegmentCount() const;

  // Runs the one pass the mapping asks for. With NewGeography the new project
  // is made on NewBaseGeography first; it becomes Project and is handed to
  // the caller, who frees the given project after swapping. A geography that
  // cannot be loaded raises naming its file and leaves Project as given. A
  // second call raises.
  std::unique_ptr<TProject> Execute(const TOnDataProgress& onUpdate);

  void LoadJobTitles();
  void SaveJobTitles();

  // The source's active sheet without the imported rows; false when nothing
  // was imported yet. The written file is opened afterwards.
  bool ExportErrors(const QString& xFileName);
  // The retired codes met and their replacements; false (no file) when none.
  bool ExportRetired(const QString& xFileName);

private:
  void OpenFile();
  void ElementTypeChanged(TLoadDataElement* element, TLoadDataElementType oldType, TLoadDataElementType newType);
  void RecomputeSetOfTypes();
  bool Mapped(TLoadDataElementType t) const { return fSetOfTypes.Contains(t); }
  const TLoadDataElement* CountElement(TLoadDataElementType id, TLoadDataElementType name) const;
  TSalesForceAlignment& Alignment() const;
  void UseNamesAsIDs();
  void ResetMissingData();
  void BeginPass(const TOnDataProgress& onUpdate);
  TLoadDataElement* KeyElement(TLoadDataElementType type) const;
  std::int32_t LastRow() const;
  void Report(const TOnDataProgress& onUpdate, const QString& task, std::int32_t row) const;
  TZipcode* DefaultHost() const;

  // Cell reads of the active sheet.
  QString Text(std::int32_t row, const TLoadDataElement* e) const;
  QString Trimmed(std::int32_t row, const TLoadDataElement* e) const { return Text(row, e).trimmed(); }
  // The cell as a number: empty gives 0, a text that reads as a plain
  // number gives that number; nothing for any other value.
  std::optional<double> NumberOf(std::int32_t row, const TLoadDataElement* e) const;
  double Number(std::int32_t row, const TLoadDataElement* e) const { return NumberOf(row, e).value_or(0.0); }
  // The first of the columns whose cell in the row is not a number.
  const TLoadDataElement* NotANumber(std::int32_t row, const std::vector<const TLoadDataElement*>& columns) const;
  // Lists the row as not imported, with the column, its value and why.
  void LeaveOut(std::int32_t row, const TLoadDataElement* e, const QString& reason);
  void LeaveOut(std::int32_t row, const QString& column, const QString& value, const QString& reason);
  std::int32_t Integer(std::int32_t row, const TLoadDataElement* e) const;
  QString CleanZip(std::int32_t row, const TLoadDataElement* e) const;
  // The row's data columns into an account or a zip code: numbers added to
  // the value (new series) or replacing it, texts as read.
  template <class TItem, class TGet, class TSet, class TSetText>
  void WriteRowData(std::int32_t row, TItem& item, TGet get, TSet set, TSetText setText) const;
  // The person a row's ID names (none for an empty ID or a vacancy word), made
  // when new, named from the name column when it holds a text.
  TSalesRep* RowPerson(std::int32_t row, const TLoadDataElement* idE, const TLoadDataElement* nameE,
                       bool vacancyInAnyCase);

  void LoadAccountData(const TOnDataProgress& onUpdate);
  void LoadPersonnelData(const TOnDataProgress& onUpdate);
  void LoadZipcodeData(const TOnDataProgress& onUpdate);
  void LoadAssignmentData(const TOnDataProgress& onUpdate);

  TElementList fElements;
  QString fFileName;
  std::int32_t fHeaderRow = 1;
  QString fSheetName;
  std::unique_ptr<TkvXLSFile> fxls;
  TProject* fProject;
  const TPreferences* fPreferences;
  TLoadDataElementTypeSet fSetOfTypes;
  std::map<TLoadDataElementType, TLoadDataElement*> fTypeToElement;
  std::vector<TLoadDataElement*> fNumericDataElements;
  std::vector<TLoadDataElement*> fTextDataElements;
  bool fNewGeography = false;
  const TBaseGeography* fNewBaseGeography = nullptr;
  std::unique_ptr<std::vector<std::int32_t>> fMissingData;
  std::vector<TLoadDataError> fMissingReasons;
  std::unique_ptr<std::map<QString, std::int32_t>> fJobTitlesDB;
  std::vector<std::unique_ptr<TRepJobTitle>> fJobTitleList;
  bool fExecuted = false;
};

// The vacancy words of person ID and name columns.
bool IsVacancyWord(const QString& text);
