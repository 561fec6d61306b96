/*
 * Reads a workbook or CSV file whose columns have been given types and imports its rows into a
 * project's alignment. LoadData makes an element for each titled column; type changes reach the
 * event through a callback, which maintains the type set, the single-type map and the two lists of
 * data columns. The classification methods derive from that set what kind of file it is, and
 * Execute picks the matching import pass. A pass finds its columns once, then walks the rows below
 * the header, creating or updating items and recording rows it leaves out with a reason.
 * PreProcessData serves the counts shown beforehand and is not needed for the import itself.
 */
#include "geography/DataLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include "support/Parallel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "geography/ColumnMapping.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/Json.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"
#include "support/Strings.h"
#include "support/TextDecode.h"
#include "support/Workbook.h"

namespace {

using namespace LoadDataTypes;

// A number as its shortest decimal text that reads back as the same value.
QString ShortestText(double v)
{
  // The shortest round-trip text of a double takes at most 24 characters, so the buffer is large
  // enough and the result's error code needs no test.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A text that reads as a plain decimal number once trimmed ("12", "-0.5",
// "1e3", "007"); empty text reads as 0. Nothing for any other text.
std::optional<double> PlainNumber(const QString& text)
{
  const QString t = text.trimmed();
  if (t.isEmpty())
    return 0.0;
  // Texts of 64 characters or more are refused, as are characters outside ASCII, so that the rest
  // can be copied byte for byte for from_chars.
  char buffer[64];
  if (t.size() >= qsizetype(sizeof buffer))
    return std::nullopt;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c >= 0x80)
      return std::nullopt;
    buffer[i] = char(c);
  }
  // from_chars does not accept a leading plus, so it is stepped over: "+5" reads as 5. The plus
  // stays in front of a minus, which makes "+-5" fail instead of reading as -5.
  const char* first = buffer + (buffer[0] == '+' && t.size() > 1 && buffer[1] != '-' ? 1 : 0);
  const char* const end = buffer + t.size();
  double v = 0;
  const auto result = std::from_chars(first, end, v, std::chars_format::general);
  // The whole text must be used up, so "12 kg" fails at the space. from_chars also accepts "inf"
  // and "nan", which the finite test turns away.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// The name of one zip code, in lower case, as rows left out are described.
QString ZipWord(const TAlignmentZipcodes& zips)
{
  return (zips.ShapeName().isEmpty() ? TMappingWords().fZipcode : zips.ShapeName()).toLower();
}

bool IsGeneral(const QString& format)
{
  return format.isEmpty() || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
}

// A cell's text as displayed, except that a number in the General format
// comes in full, so that long numeric IDs stay apart.
QString CellText(const TXlsFile& xls, std::int32_t row, std::int32_t col)
{
  const TXlsCell* cell = xls.FindCell(row, col);
  if (!cell)
    return QString();
  const TCellValue& value = cell->fValue;
  const QString& format = xls.GetCellVisibleFormatDef(row, col).fFormat;
  if (value.fKind == TCellValueKind::Text && (IsGeneral(format) || format == QLatin1String("@")))
    return value.fText;
  // From here on a formula cell is judged by its result, so a formula giving a number in the
  // General format gets the same text as a typed number.
  const TCellValue v = value.Result();
  if (v.fKind == TCellValueKind::Number && IsGeneral(format))
    return ShortestText(v.fNumber);
  return xls.GetStringFromCell(row, col);
}

const char* const kVacancyWords[] = {"OPEN", "VACANT", "UNASSIGNED"};

// The upper-case forms only.
bool IsExactVacancyWord(const QString& text)
{
  for (const char* w : kVacancyWords)
    if (text == QLatin1String(w))
      return true;
  return false;
}

}  // namespace

bool IsVacancyWord(const QString& text) { return IsExactVacancyWord(text.toUpper()); }


// ---------------------------------------------------------------- elements

TLoadDataElement::TLoadDataElement(std::int32_t xCol, const QString& xName) : fName(xName), fCol(xCol) {}

// Takes over the column, name and flags under another type. The counts and the change handler are
// not copied, so the new element needs AddElement to install a handler and Process to count.
TLoadDataElement::TLoadDataElement(const TLoadDataElement& xElement, TLoadDataElementType newDataType)
    : fName(xElement.fName), fIndex(xElement.fIndex), fCol(xElement.fCol), fDataType(newDataType),
      fReset(xElement.fReset), fNewDataSeries(xElement.fNewDataSeries)
{
}

// Setting the same type again does nothing, so the handler can rely on the old and new types being
// different. The field is changed before the call, because the event recomputes its type set from
// the elements.
void TLoadDataElement::SetDataType(TLoadDataElementType value)
{
  if (value == fDataType)
    return;
  const TLoadDataElementType old = fDataType;
  fDataType = value;
  if (fOnElementChangeType)
    fOnElementChangeType(this, old, value);
}

// Counts the distinct trimmed texts below the header row, leaving out blanks. In a person column
// the vacancy words are left out too, so "Vacant" in five rows is neither a person nor four
// duplicates.
void TLoadDataElement::Process(const TkvXLSFile& xXLS, std::int32_t xHeaderRow)
{
  // Counted through a hash; the ordered dictionary is made only for those
  // that list the values.
  auto counts = std::make_unique<QHash<QString, std::int32_t>>();
  fDictionary.reset();
  fCounted = 0;
  const bool person = fDataType == dtRepID || fDataType == dtRepName;
  const std::int32_t last = xXLS.RowCount();
  counts->reserve(std::max(0, last - xHeaderRow));
  for (std::int32_t r = xHeaderRow + 1; r <= last; ++r) {
    QString text = CellText(xXLS, r, fCol).trimmed();
    if (text.isEmpty() || (person && IsVacancyWord(text)))
      continue;
    ++(*counts)[std::move(text)];
    ++fCounted;
  }
  // The room reserved for a column of few values is given back; a column of
  // many fills it (a squeeze would rebuild the whole table for nothing).
  if (counts->size() < counts->capacity() / 4)
    counts->squeeze();
  fCounts = std::move(counts);
}

// Gives null until Process has run. The sorted copy is made on the first call and kept until the
// next Process; since that first call writes to the element, it must not be made from two threads
// at once.
const std::map<QString, std::int32_t>* TLoadDataElement::Dictionary() const
{
  if (!fCounts)
    return nullptr;
  if (!fDictionary)
    fDictionary = std::make_unique<std::map<QString, std::int32_t>>(fCounts->keyValueBegin(), fCounts->keyValueEnd());
  return fDictionary.get();
}

// Number of distinct values. A column with A, A and B has 2 here and 1 under Duplicates, from 3
// counted cells less 2 values.
std::int32_t TLoadDataElement::Count() const { return fCounts ? std::int32_t(fCounts->size()) : 0; }

// Each value seen n times counts n - 1 duplicates.
std::int32_t TLoadDataElement::Duplicates() const { return fCounts ? fCounted - std::int32_t(fCounts->size()) : 0; }

// ---------------------------------------------------------------- the event

TLoadDataEvent::TLoadDataEvent(TProject* xProject, const TPreferences* xPreferences, const QString& xFileName)
    : fFileName(xFileName), fProject(xProject), fPreferences(xPreferences)
{
  // LoadData needs the file open and both the sheet name and the header row set, so it comes last.
  OpenFile();
  fHeaderRow = 1;
  fxls->SetActiveSheet(1);
  fSheetName = fxls->SheetName();
  LoadData();
}

TLoadDataEvent::~TLoadDataEvent() = default;

void TLoadDataEvent::OpenFile()
{
  fxls = std::make_unique<TkvXLSFile>();
  if (QFileInfo(fFileName).suffix().toLower() == QLatin1String("csv"))
    fxls->Open(fFileName, QLatin1Char(','), 1, 1);
  else
    fxls->Open(fFileName);
}

// Takes ownership and returns the plain pointer, which stays valid while fElements grows because
// the vector holds unique pointers.
TLoadDataElement* TLoadDataEvent::AddElement(std::unique_ptr<TLoadDataElement> element)
{
  TLoadDataElement* e = element.get();
  e->SetOnElementChangeType([this](TLoadDataElement* sender, TLoadDataElementType o, TLoadDataElementType n) {
    ElementTypeChanged(sender, o, n);
  });
  // An element that arrives with its type already set does not fire the handler, so its map entry
  // is made here. Numeric and text data types may occur on several columns and have no place in
  // the map.
  const TLoadDataElementType t = e->DataType();
  if (t != dtNone && !NumericData.Contains(t) && !TextData.Contains(t))
    fTypeToElement[t] = e;
  fElements.push_back(std::move(element));
  RecomputeSetOfTypes();
  return e;
}

// The element's pointers are taken out of both lists and the map before the element is destroyed.
// A pointer that the event does not own is ignored.
void TLoadDataEvent::RemoveElement(TLoadDataElement* element)
{
  const auto it = std::find_if(fElements.begin(), fElements.end(), [&](const auto& p) { return p.get() == element; });
  if (it == fElements.end())
    return;
  std::erase(fNumericDataElements, element);
  std::erase(fTextDataElements, element);
  for (auto m = fTypeToElement.begin(); m != fTypeToElement.end();)
    m = m->second == element ? fTypeToElement.erase(m) : std::next(m);
  fElements.erase(it);
  RecomputeSetOfTypes();
}

TLoadDataElement* TLoadDataEvent::ElementOf(TLoadDataElementType type) const
{
  const auto it = fTypeToElement.find(type);
  return it == fTypeToElement.end() ? nullptr : it->second;
}

// The order, ID before name for territory, district, region and person, is what the structured
// bindings in the import passes rely on. Entries for unmapped columns are null.
TLoadDataEvent::THierarchyElements TLoadDataEvent::HierarchyElements() const
{
  return {ElementOf(dtTerritoryID), ElementOf(dtTerritoryName), ElementOf(dtDistrictID), ElementOf(dtDistrictName),
          ElementOf(dtRegionID),    ElementOf(dtRegionName),    ElementOf(dtRepID),      ElementOf(dtRepName)};
}

// Rebuilt from scratch because several columns may share a data type: when one of two text columns
// is unmapped, the type must stay in the set.
void TLoadDataEvent::RecomputeSetOfTypes()
{
  fSetOfTypes = {};
  for (const auto& e : fElements)
    if (e->DataType() != dtNone)
      fSetOfTypes.Include(e->DataType());
}

// Brings the set, the map and the two lists into line with one changed element. The old map entry
// can be erased after the new one is written because the types differ; for dtNone and the data
// types there is no entry to erase. Data columns keep the order in which they were mapped, which
// is also the order in which new series are created.
void TLoadDataEvent::ElementTypeChanged(TLoadDataElement* element, TLoadDataElementType oldType,
                                        TLoadDataElementType newType)
{
  RecomputeSetOfTypes();
  if (newType != dtNone && !NumericData.Contains(newType) && !TextData.Contains(newType))
    fTypeToElement[newType] = element;
  if (NumericData.Contains(newType) && !NumericData.Contains(oldType))
    fNumericDataElements.push_back(element);
  if (TextData.Contains(newType) && !TextData.Contains(oldType))
    fTextDataElements.push_back(element);
  fTypeToElement.erase(oldType);
  if (NumericData.Contains(oldType) && !NumericData.Contains(newType))
    std::erase(fNumericDataElements, element);
  if (TextData.Contains(oldType) && !TextData.Contains(newType))
    std::erase(fTextDataElements, element);
}

// Rebuilds the elements from the header row of the chosen sheet, dropping the former ones. Node
// trees that hold element pointers must be rebuilt afterwards, as TColumnMapping::Rebuild does.
void TLoadDataEvent::LoadData()
{
  fTypeToElement.clear();
  fNumericDataElements.clear();
  fTextDataElements.clear();
  // The map and the lists hold plain pointers into this vector, so they are emptied before it.
  fElements.clear();
  fxls->SetActiveSheetByName(fSheetName);
  const std::int32_t cols = fxls->ColCount();
  for (std::int32_t c = 1; c <= cols; ++c) {
    const QString text = fxls->GetStringFromCell(fHeaderRow, c);
    // A column without a heading gets no element and so cannot be mapped. Columns are numbered
    // from 1.
    if (!text.trimmed().isEmpty())
      AddElement(std::make_unique<TLoadDataElement>(c, text));
  }
}

// Fills the counts read by the Count and Duplicates methods and must be run again after a mapping
// change. It handles the columns whose type is in Key.
void TLoadDataEvent::PreProcessData()
{
  // Each element reads its own column of the workbook, which nothing
  // changes meanwhile: the columns are counted side by side.
  std::vector<TLoadDataElement*> keys;
  for (const auto& e : fElements)
    if (Key.Contains(e->DataType()))
      keys.push_back(e.get());
  par::parallel_for(std::size_t(0), keys.size(), [&](std::size_t i) { keys[i]->Process(*fxls, fHeaderRow); });
}

// ---------------------------------------------------------------- classification

bool TLoadDataEvent::IsAccountData() const { return fSetOfTypes.Intersects(Account); }
bool TLoadDataEvent::IsZipcodeData() const { return fSetOfTypes.Intersects(Zipcode); }
bool TLoadDataEvent::IsRepData() const { return fSetOfTypes.Intersects(PersonData); }

// Assignment files carry no account, zip code or person data columns. A territory column alone
// assigns nothing, so a further column such as the district ID is required. The territory,
// district and region tests can hold together, which is why DataType asks for the lowest level
// first.
bool TLoadDataEvent::IsTerritoryData() const
{
  return !IsAccountData() && !IsZipcodeData() && !IsRepData() && (Mapped(dtTerritoryID) || Mapped(dtTerritoryName)) &&
         fSetOfTypes.Intersects({dtDistrictID, dtDistrictName, dtRegionName, dtRepID});
}

bool TLoadDataEvent::IsDistrictData() const
{
  return !IsAccountData() && !IsZipcodeData() && !IsRepData() && (Mapped(dtDistrictID) || Mapped(dtDistrictName)) &&
         fSetOfTypes.Intersects({dtRegionID, dtRegionName, dtRepID});
}

// A region ID alone does not qualify, but a region name does by itself, because it satisfies both
// conditions.
bool TLoadDataEvent::IsRegionData() const
{
  return !IsAccountData() && !IsZipcodeData() && !IsRepData() && (Mapped(dtRegionID) || Mapped(dtRegionName)) &&
         (Mapped(dtRegionName) || Mapped(dtRepID));
}

// The three Possible methods say which further columns may still be mapped, while the Is methods
// say what the mapped ones amount to. With nothing mapped all three are true.
bool TLoadDataEvent::PossibleAccountData() const
{
  return !fSetOfTypes.Intersects(Zipcode) && !fSetOfTypes.Intersects(PersonData);
}

bool TLoadDataEvent::PossibleZipcodeData() const
{
  return !fSetOfTypes.Intersects(Account) && !fSetOfTypes.Intersects(PersonData);
}

// Also excludes the level columns, whereas account and zip code files may carry them.
bool TLoadDataEvent::PossibleRepData() const
{
  return !fSetOfTypes.Intersects(Account) && !fSetOfTypes.Intersects(Zipcode) && !fSetOfTypes.Intersects(Level);
}

bool TLoadDataEvent::HasAccountID() const { return Mapped(dtAccountID); }

// True when the rows offer no way to place an account but have IDs to match against accounts
// already in the project. The last condition looks at the current alignment, so the answer can
// change once accounts have been added.
bool TLoadDataEvent::AccountUpdateOnly() const
{
  return !Mapped(dtAccountZipcode) && !(Mapped(dtAccountLatitude) && Mapped(dtAccountLongitude)) &&
         Mapped(dtAccountID) && Alignment().Account().Count() > 0;
}

bool TLoadDataEvent::CanMergeData() const
{
  const TDataDefinition& dd = Alignment().DataDefinition();
  return (!fNumericDataElements.empty() && dd.NumericCount() > 0) ||
         (!fTextDataElements.empty() && dd.AccountTextCount() > 0);
}

bool TLoadDataEvent::IsProjectEmpty() const { return Alignment().IsEmpty(); }

// The title and text are set only when the answer is false. Nothing mapped that can be imported is
// tested first, so later branches know which kind of file they have.
bool TLoadDataEvent::IsSufficientData(QString& errorTitle, QString& errorText) const
{
  const TSalesForceAlignment& al = Alignment();
  const QString account = al.Account().AccountName();
  const QString zip = al.Zipcode().ShapeName();
  if (!IsAccountData() && !IsZipcodeData() && !IsRepData() && !IsTerritoryData() && !IsDistrictData() &&
      !IsRegionData()) {
    errorTitle = QStringLiteral("Nothing To Import");
    errorText = QStringLiteral("Drag the field on the left over to the categories on the right");
    return false;
  }
  if (IsAccountData()) {
    if (!Mapped(dtAccountID) && !Mapped(dtAccountName)) {
      errorTitle = account + QStringLiteral(" Data Import");
      errorText = account + QStringLiteral(" name or ID field required");
      return false;
    }
    // A location is a zip code or both coordinates; latitude alone is not enough. The exception is
    // a file with IDs for a project that already has accounts, which updates them where they are.
    if (!Mapped(dtAccountZipcode) && !(Mapped(dtAccountLatitude) && Mapped(dtAccountLongitude)) &&
        !(Mapped(dtAccountID) && al.Account().Count() > 0)) {
      errorTitle = account + QStringLiteral(" Data Import");
      errorText = QStringLiteral("We need to know the locations of the ") + al.Account().AccountPlural().toLower() +
                  QStringLiteral(". Please define the ") + zip.toLower() + QStringLiteral(" field, or ") +
                  account.toLower() + QStringLiteral(" latitude and longitude");
      return false;
    }
    return true;
  }
  if (IsZipcodeData()) {
    if (!Mapped(dtZipcodeID)) {
      errorTitle = zip + QStringLiteral(" Data Import");
      errorText = QStringLiteral("Need the ") + zip.toLower() + QStringLiteral(" ID to import ") + zip.toLower() +
                  QStringLiteral(" data");
      return false;
    }
    return true;
  }
  if (IsRepData()) {
    if (!Mapped(dtRepID) && !Mapped(dtRepName)) {
      errorTitle = QStringLiteral("Personnel Data Import");
      errorText = QStringLiteral("Need a persons's name or ID field");
      return false;
    }
    // People already in the project waive the location requirement, whether or not the file's rows
    // match them.
    if (!Mapped(dtRepZipcode) && !(Mapped(dtRepLatitude) && Mapped(dtRepLongitude)) && al.Rep().Count() == 0) {
      errorTitle = QStringLiteral("Personnel Data Import");
      errorText = QStringLiteral("Need a person's ") + zip.toLower() +
                  QStringLiteral(" field, or their latitude and longitude");
      return false;
    }
  }
  return true;
}

// The tests run in the order in which Execute chooses its pass. A file with territory, district
// and region columns is therefore called territory assignments.
QString TLoadDataEvent::DataType() const
{
  const TSalesForceAlignment& al = Alignment();
  if (IsAccountData())
    return al.Account().AccountName() + QStringLiteral(" Data");
  if (IsZipcodeData())
    return al.Zipcode().ShapeName() + QStringLiteral(" Data");
  if (IsRepData())
    return QStringLiteral("Personnel Data");
  if (IsTerritoryData())
    return al.Territory().TerritoryName() + QStringLiteral(" Assignments");
  if (IsDistrictData())
    return al.District().DistrictName() + QStringLiteral(" Assignments");
  if (IsRegionData())
    return al.Region().RegionName() + QStringLiteral(" Assignments");
  return QString();
}

QString TLoadDataEvent::Country() const { return Alignment().Zipcode().Country(); }
QString TLoadDataEvent::GeographyDescription() const { return Alignment().Zipcode().Description(); }
// Rows below the header, so 101 rows with the header in row 1 give 100. Blank rows in between are
// included.
std::int32_t TLoadDataEvent::RecordCount() const { return fxls->RowCount() - fHeaderRow; }

// The ID column decides the count when both are mapped, since two items may share a name. Zip
// codes have no name column and pass dtNone.
const TLoadDataElement* TLoadDataEvent::CountElement(TLoadDataElementType id, TLoadDataElementType name) const
{
  if (const TLoadDataElement* e = ElementOf(id))
    return e;
  return name == dtNone ? nullptr : ElementOf(name);
}

// Defines the Count and Duplicates methods for one kind of item. Both give 0 when no column is
// mapped, and also before PreProcessData has counted the column.
#define TV_COUNT_PAIR(Level, IdType, NameType)                                       \
  std::int32_t TLoadDataEvent::Level##Count() const                                  \
  {                                                                                  \
    const TLoadDataElement* e = CountElement(IdType, NameType);                      \
    return e ? e->Count() : 0;                                                       \
  }                                                                                  \
  std::int32_t TLoadDataEvent::Level##Duplicates() const                             \
  {                                                                                  \
    const TLoadDataElement* e = CountElement(IdType, NameType);                      \
    return e ? e->Duplicates() : 0;                                                  \
  }
TV_COUNT_PAIR(Account, dtAccountID, dtAccountName)
TV_COUNT_PAIR(Zipcode, dtZipcodeID, dtNone)
TV_COUNT_PAIR(Territory, dtTerritoryID, dtTerritoryName)
TV_COUNT_PAIR(District, dtDistrictID, dtDistrictName)
TV_COUNT_PAIR(Region, dtRegionID, dtRegionName)
TV_COUNT_PAIR(Personnel, dtRepID, dtRepName)
#undef TV_COUNT_PAIR

std::int32_t TLoadDataEvent::SegmentCount() const
{
  const TLoadDataElement* e = ElementOf(dtAccountSegment);
  return e ? e->Count() : 0;
}

// ---------------------------------------------------------------- running

TSalesForceAlignment& TLoadDataEvent::Alignment() const { return fProject->Alignment(); }

// Imports into the given project and returns null, or, when a new geography is asked for, into a
// fresh project that the caller receives and owns. After a success fProject still points to that
// fresh project, so it must outlive further use of this event. An event runs once.
std::unique_ptr<TProject> TLoadDataEvent::Execute(const TOnDataProgress& onUpdate)
{
  if (fExecuted)
    throw std::logic_error("The data of " + fFileName.toStdString() + " has been imported already");
  // Set before the work begins, so a failed import cannot be repeated with the same event either.
  fExecuted = true;
  if (onUpdate)
    onUpdate(nullptr, QStringLiteral("Preparing Import"), 0);
  TProject* given = fProject;
  std::unique_ptr<TProject> fresh;
  if (fNewGeography) {
    if (!fNewBaseGeography)
      throw std::invalid_argument("No base geography was chosen for the new project");
    fresh = std::make_unique<TProject>(fPreferences);
    try {
      fresh->LoadBaseGeography(*fNewBaseGeography, onUpdate);
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot load the geography " + fNewBaseGeography->FileName().toStdString() + ": " +
                               e.what());
    }
    // Switched only after the geography has loaded. From here on Alignment() and the passes built
    // on it work on the new project.
    fProject = fresh.get();
  }
  try {
    // Must precede the passes, which look up their key column under the ID type alone.
    UseNamesAsIDs();
    if (IsAccountData())
      LoadAccountData(onUpdate);
    else if (IsZipcodeData())
      LoadZipcodeData(onUpdate);
    else if (IsRepData())
      LoadPersonnelData(onUpdate);
    else if (IsTerritoryData() || IsDistrictData() || IsRegionData())
      LoadAssignmentData(onUpdate);
  } catch (...) {
    // A new project that failed half-way is dropped; the given one is untouched.
    fProject = given;
    throw;
  }
  if (onUpdate)
    onUpdate(nullptr, QStringLiteral("Import Complete"), 1);
  return fresh;
}

// Where a name is mapped without its ID, the name column becomes the ID column. With just
// "Territory Name" mapped, the territories are keyed by that text, and the name type is unmapped
// for the rest of the import. Where both are mapped nothing changes.
void TLoadDataEvent::UseNamesAsIDs()
{
  static const std::pair<TLoadDataElementType, TLoadDataElementType> pairs[] = {
      {dtAccountName, dtAccountID},   {dtTerritoryName, dtTerritoryID}, {dtDistrictName, dtDistrictID},
      {dtRegionName, dtRegionID},     {dtRepName, dtRepID}};
  for (const auto& [name, id] : pairs) {
    TLoadDataElement* nameElement = ElementOf(name);
    if (!nameElement || ElementOf(id))
      continue;
    // The copy is made and registered before the original is destroyed, because it reads from it.
    AddElement(std::make_unique<TLoadDataElement>(*nameElement, id));
    RemoveElement(nameElement);
    fTypeToElement.erase(name);
  }
}

// The list starts with the header row, so it has one entry more than the reasons: after one row is
// left out, rows hold {1, 7} and reasons hold the entry for row 7.
void TLoadDataEvent::ResetMissingData()
{
  if (!fMissingData)
    fMissingData = std::make_unique<std::vector<std::int32_t>>();
  fMissingData->clear();
  fMissingData->push_back(fHeaderRow);
  fMissingReasons.clear();
}

// Opens every import pass. LeaveOut needs the list made here, and the retired zip codes of an
// earlier run are cleared.
void TLoadDataEvent::BeginPass(const TOnDataProgress& onUpdate)
{
  ResetMissingData();
  Alignment().Zipcode().ClearRetiredZips();
  if (onUpdate)
    onUpdate(this, QStringLiteral("Initializing:"), 0);
}

// For columns without which a pass cannot run. It throws instead of returning null, so the callers
// use the result unchecked.
TLoadDataElement* TLoadDataEvent::KeyElement(TLoadDataElementType type) const
{
  TLoadDataElement* e = ElementOf(type);
  if (!e)
    throw std::out_of_range("List index out of bounds: the key column is not mapped");
  return e;
}

std::int32_t TLoadDataEvent::LastRow() const { return fxls->RowCount(); }

void TLoadDataEvent::Report(const TOnDataProgress& onUpdate, const QString& task, std::int32_t row) const
{
  // The progress is the share of the sheet's rows, header included: row 500 of 2000 reports 0.25.
  // The callback must not be empty, which the callers test first.
  const std::int32_t last = LastRow();
  onUpdate(this, task, last > 0 ? double(row) / last : 1.0);
}

// The first unit with a shape; none on a geography of points only.
TZipcode* TLoadDataEvent::DefaultHost() const
{
  TZipcode* z = Alignment().Zipcode().FirstNonePoint();
  return z && !z->IsPoint() ? z : nullptr;
}

QString TLoadDataEvent::Text(std::int32_t row, const TLoadDataElement* e) const
{
  if (!e)
    return QString();
  return CellText(*fxls, row, e->Column());
}

// No value means that the cell holds something that is not a number. A missing column, a missing
// cell and an empty text all read as 0, so blanks do not cause a row to be left out.
std::optional<double> TLoadDataEvent::NumberOf(std::int32_t row, const TLoadDataElement* e) const
{
  if (!e)
    return 0.0;
  const TXlsCell* cell = fxls->FindCell(row, e->Column());
  if (!cell)
    return 0.0;
  const TCellValue& raw = cell->fValue;
  // A formula counts by the kind of its result, and the number or text is then read from the same
  // cell value.
  const TCellValueKind kind = raw.fKind == TCellValueKind::Formula ? raw.fResultKind : raw.fKind;
  switch (kind) {
    case TCellValueKind::Empty:
      return 0.0;
    case TCellValueKind::Number:
      return raw.fNumber;
    case TCellValueKind::Text:
      return PlainNumber(raw.fText);
    default:
      return std::nullopt;
  }
}

// Returns the first offending column so that the reason can name it, or null when the row is fine.
// The passes call it before they change the item, so a refused row leaves no partial data behind.
const TLoadDataElement* TLoadDataEvent::NotANumber(std::int32_t row,
                                                   const std::vector<const TLoadDataElement*>& columns) const
{
  for (const TLoadDataElement* e : columns)
    if (!NumberOf(row, e))
      return e;
  return nullptr;
}

void TLoadDataEvent::LeaveOut(std::int32_t row, const TLoadDataElement* e, const QString& reason)
{
  LeaveOut(row, e ? e->Name() : QString(), e ? Text(row, e) : QString(), reason);
}

void TLoadDataEvent::LeaveOut(std::int32_t row, const QString& column, const QString& value, const QString& reason)
{
  // Row and reason are appended together, which keeps the two lists in step.
  fMissingData->push_back(row);
  fMissingReasons.push_back({row, column, value, reason});
}

std::int32_t TLoadDataEvent::Integer(std::int32_t row, const TLoadDataElement* e) const
{
  return e ? fxls->Cell(row, e->Column()).AsInteger() : 0;
}

// Hands over both the displayed text and the integer value of the cell. The column must not be
// null, unlike in Text and Integer, so callers test it or use a key column.
QString TLoadDataEvent::CleanZip(std::int32_t row, const TLoadDataElement* e) const
{
  return Alignment().Zipcode().Clean(fxls->GetStringFromCell(row, e->Column()), Integer(row, e));
}

namespace {

// The level item of the ID in the list, else a new one made by make() and
// added with a new colour.
template <class List, class Make> auto FindOrAdd(List& list, const QString& id, const Make& make)
{
  if (auto* found = list.Find(id))
    return found;
  auto item = make();
  // The plain pointer is taken before the move, since the list owns the item afterwards.
  auto* raw = item.get();
  list.Add(std::move(item), true);
  return raw;
}

// A new territory is sized for the numeric series and segments that exist now, so the data columns
// have to be added to the definition before the first row.
TTerritory* TerritoryOf(TSalesForceAlignment& al, const QString& id, std::int32_t numericCount)
{
  return FindOrAdd(al.Territory(), id, [&] {
    return std::make_unique<TTerritory>(id, numericCount, al.Account().Segment().Count());
  });
}

TDistrict* DistrictOf(TSalesForceAlignment& al, const QString& id)
{
  return FindOrAdd(al.District(), id, [&] { return std::make_unique<TDistrict>(id); });
}

TRegion* RegionOf(TSalesForceAlignment& al, const QString& id)
{
  return FindOrAdd(al.Region(), id, [&] { return std::make_unique<TRegion>(id); });
}

// The host is used only for a new person; one who exists keeps the present host.
TSalesRep* RepOf(TSalesForceAlignment& al, const QString& id, TZipcode* host)
{
  if (TSalesRep* p = al.Rep().GetSalesRep(id))
    return p;
  return al.Rep().Add(std::make_unique<TSalesRep>(id, host));
}

// Expects degrees, before conversion to Mercator. The product test turns away a pair in which
// either value is 0, which is what blank cells read as: (0, -75) is no position. Points exactly on
// the equator or the prime meridian are treated the same way.
bool ValidCoordinates(double latitude, double longitude)
{
  return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180 &&
         std::fabs(latitude * longitude) > kZeroTolerance;
}

// Refreshes the index statistics of the last k numeric columns.
void RefreshLastColumns(TDataDefinition& dd, std::size_t k)
{
  // With 5 numeric columns and k = 2 this covers indexes 3 and 4. The lower bound of 0 protects
  // against k being larger than the number of columns.
  const std::int32_t n = dd.NumericCount();
  for (std::int32_t i = std::max<std::int32_t>(0, n - std::int32_t(k)); i < n; ++i)
    dd.GetData(i)->ResetIndexData();
}

// A new series for each data column without a target, the scope of a merged
// numeric series widened to both kinds, and the series to reset cleared on
// every item (the accounts or the zip codes, as TTextColumn says).
template <class TTextColumn, class TItems, class TClearNumeric, class TClearText>
void PrepareColumns(TDataDefinition& dd, const std::vector<TLoadDataElement*>& numeric,
                    const std::vector<TLoadDataElement*>& text, const TItems& items, TClearNumeric clearNumeric,
                    TClearText clearText)
{
  constexpr bool accounts = std::is_same_v<TTextColumn, TAccountTextDataDefinitionElement>;
  // Numeric series are shared by accounts and zip codes and carry a scope; text series are kept in
  // separate lists, hence the two branches further down.
  const TDataElementScope own = accounts ? desAccount : desZipcode, other = accounts ? desZipcode : desAccount;
  for (TLoadDataElement* e : numeric) {
    if (e->MergeIndex() == -1) {
      // The count before the addition is the index the new series will get. WriteRowData later
      // uses this index for the column.
      e->SetMergeIndex(dd.NumericCount());
      auto column = std::make_unique<TDataDefinitionElement>();
      column->SetName(e->Name());
      column->SetDataScope(own);
      dd.AddNumeric(std::move(column), true);
    } else if (dd.GetData(e->MergeIndex())->DataScope() == other) {
      dd.GetData(e->MergeIndex())->SetDataScope(desBoth);
    }
    // Clearing happens once before the rows, so items that the file does not mention lose their
    // old values as well.
    if (e->Reset())
      for (const auto& item : items)
        clearNumeric(*item, e->MergeIndex());
  }
  for (TLoadDataElement* e : text) {
    if (e->MergeIndex() == -1) {
      auto column = std::make_unique<TTextColumn>();
      column->SetName(e->Name());
      if constexpr (accounts) {
        e->SetMergeIndex(dd.AccountTextCount());
        dd.AddAccountTextField(std::move(column), true);
      } else {
        e->SetMergeIndex(dd.ZipcodeTextCount());
        dd.AddZipcodeTextField(std::move(column), true);
      }
    } else if constexpr (accounts) {
      dd.AccountTextData(e->MergeIndex());  // range check
    } else {
      dd.ZipcodeTextData(e->MergeIndex());
    }
    if (e->Reset())
      for (const auto& item : items)
        clearText(*item, e->MergeIndex());
  }
}

}  // namespace

template <class TItem, class TGet, class TSet, class TSetText>
void TLoadDataEvent::WriteRowData(std::int32_t row, TItem& item, TGet get, TSet set, TSetText setText) const
{
  for (const TLoadDataElement* e : fNumericDataElements) {
    // Adds to the stored value when the flag is set, otherwise replaces it. Two rows for one item
    // with 10 and 5 leave 15 in the first case and 5 in the second. Text is replaced in both
    // cases, so the last row wins.
    const double v = Number(row, e);
    const std::int32_t i = e->MergeIndex();
    (item.*set)(i, e->NewDataSeries() ? (item.*get)(i) + v : v);
  }
  for (const TLoadDataElement* e : fTextDataElements)
    (item.*setText)(e->MergeIndex(), Text(row, e));
}

TSalesRep* TLoadDataEvent::RowPerson(std::int32_t row, const TLoadDataElement* idE, const TLoadDataElement* nameE,
                                     bool vacancyInAnyCase)
{
  // Null stands for a blank ID or a vacancy word, so no person called VACANT is created. Zip code
  // files accept the words in any case; account and assignment files take only the upper-case
  // forms, and there "Vacant" becomes a person.
  const QString id = Trimmed(row, idE);
  if (id.isEmpty() || (vacancyInAnyCase ? IsVacancyWord(id) : IsExactVacancyWord(id)))
    return nullptr;
  TSalesRep* rep = RepOf(Alignment(), id, DefaultHost());
  if (const QString name = Trimmed(row, nameE); !name.isEmpty())
    rep->SetName(name);
  return rep;
}

// ---------------------------------------------------------------- accounts

void TLoadDataEvent::LoadAccountData(const TOnDataProgress& onUpdate)
{
  // Creates or updates an account per row, places it by zip code, coordinates or both, writes its
  // data and links it to the territory, district, region and person named in the row. Placement
  // comes before the details, because an account without a place is removed again. The zip code
  // totals are renewed after the last row.
  BeginPass(onUpdate);
  TSalesForceAlignment& al = Alignment();
  TDataDefinition& dd = al.DataDefinition();
  TAlignmentAccounts& accounts = al.Account();
  TAlignmentZipcodes& zips = al.Zipcode();

  PrepareColumns<TAccountTextDataDefinitionElement>(
      dd, fNumericDataElements, fTextDataElements, accounts.AccountList(),
      [](TAccount& a, std::int32_t i) { a.SetData(i, 0); }, [](TAccount& a, std::int32_t i) { a.SetTextData(i, {}); });
  // Read after PrepareColumns, so that new accounts and territories have room for the series just
  // added.
  const std::int32_t numericCount = dd.NumericCount();
  const std::int32_t textCount = dd.AccountTextCount();
  accounts.SetUpdating(true);

  const TLoadDataElement* idE = KeyElement(dtAccountID);
  const TLoadDataElement* nameE = ElementOf(dtAccountName);
  const TLoadDataElement* streetE = ElementOf(dtAccountStreet);
  const TLoadDataElement* street2E = ElementOf(dtAccountStreet2);
  const TLoadDataElement* cityE = ElementOf(dtAccountCity);
  const TLoadDataElement* stateE = ElementOf(dtAccountState);
  const TLoadDataElement* zipE = ElementOf(dtAccountZipcode);
  const TLoadDataElement* segmentE = ElementOf(dtAccountSegment);
  const TLoadDataElement* latE = ElementOf(dtAccountLatitude);
  const TLoadDataElement* lonE = ElementOf(dtAccountLongitude);
  const auto [terrE, terrNameE, distE, distNameE, regE, regNameE, repE, repNameE] = HierarchyElements();

  if (al.Rep().Count() == 0 && repE && repNameE)
    al.Rep().SetNameIsID(repE->Column() == repNameE->Column());
  // Asked once before the loop, because the answer depends on the number of accounts and the rows
  // add to it.
  const bool updateOnly = AccountUpdateOnly();
  const std::int32_t last = LastRow();
  const std::int32_t first = fHeaderRow + 1;
  const QString accountWord = accounts.AccountName();
  const QString zipWord = ZipWord(zips);
  std::vector<const TLoadDataElement*> numbers(fNumericDataElements.begin(), fNumericDataElements.end());
  // Coordinates count only as a pair; with one of them unmapped the other is neither checked nor
  // used.
  if (latE && lonE) {
    numbers.push_back(latE);
    numbers.push_back(lonE);
  }

  // The point lookups, read only, ahead of the rows.
  std::vector<TZipcode*> pointZip;
  if (latE && lonE && last >= first) {
    pointZip.assign(std::size_t(last - first + 1), nullptr);
    // Each task writes its own slot, at the row number less the first data row, so no lock is
    // needed. A null slot means invalid coordinates or a point outside the units.
    par::parallel_for(first, last + 1, [&](std::int32_t r) {
      const double lat = Number(r, latE), lon = Number(r, lonE);
      if (ValidCoordinates(lat, lon))
        pointZip[std::size_t(r - first)] = zips.Find(LatitudeToMercator(lat), lon, 0);
    });
  }

  for (std::int32_t r = first; r <= last; ++r) {
    const QString id = Trimmed(r, idE);
    if (r % 500 == 0 && onUpdate)
      Report(onUpdate, accountWord + QStringLiteral(": ") + id, r);
    if (id.isEmpty()) {
      LeaveOut(r, idE, QStringLiteral("No ") + accountWord.toLower() + QStringLiteral(" ID"));
      continue;
    }
    TAccount* account = accounts.Find(id);
    if (!account && updateOnly) {
      LeaveOut(r, idE,
               QStringLiteral("No ") + accountWord.toLower() + QStringLiteral(" has this ID; without a location the file only updates existing ") +
                   accounts.AccountPlural().toLower());
      continue;
    }
    // Tested before the account is created, so an unreadable number does not leave a new,
    // half-filled account.
    if (const TLoadDataElement* bad = NotANumber(r, numbers)) {
      LeaveOut(r, bad, QStringLiteral("Not a number"));
      continue;
    }
    if (!account)
      account = accounts.Add(std::make_unique<TAccount>(id, numericCount, textCount));
    if (zipE) {
      // The code is stored even when no unit matches it; the coordinates may still place the
      // account.
      const QString code = CleanZip(r, zipE);
      account->SetZipcode(code);
      TZipcode* z = zips.Find(code, true);
      if (z && z != account->HostZip()) {
        account->SetHostZip(z);
        // An account without exact coordinates gets a random point inside its new zip code. An
        // exact position from an earlier import is kept.
        if (account->GeocodeStatus() != gsExact) {
          double lat = 0, lon = 0;
          z->RandomPoint(lat, lon);
          account->SetLatitude(lat);
          account->SetLongitude(lon);
          account->SetGeocodeStatus(gsZipcode);
        }
      }
    }
    if (latE && lonE) {
      const double lat = Number(r, latE), lon = Number(r, lonE);
      if (ValidCoordinates(lat, lon)) {
        // The file gives degrees, but the alignment works with Mercator latitudes, so the
        // converted value is used for storing and for the distance test. Longitude stays in
        // degrees.
        const double stored = LatitudeToMercator(lat);
        account->SetLatitude(stored);
        account->SetLongitude(lon);
        // The zip code from the file wins when the point is close to it. If the point lies in
        // another unit, the account moves there only when it is more than 0.1 miles from its
        // host's shape: 0.05 miles outside keeps the code in the file, 3 miles outside changes it.
        // Without a host the unit around the point is taken.
        if (TZipcode* z = pointZip[std::size_t(r - first)]) {
          account->SetGeocodeStatus(gsExact);
          TZipcode* host = account->HostZip();
          if (!host) {
            account->SetZipcode(z->ID());
            account->SetHostZip(z);
          } else if (account->Zipcode() != z->ID() && host->Shape() && !host->IsPoint() &&
                     host->Shape()->MilesToShape(stored, lon) > 0.1) {
            account->SetZipcode(z->ID());
            account->SetHostZip(z);
          }
        }
      }
    }
    if (account->GeocodeStatus() == gsNone) {
      // Neither the zip code nor the coordinates place it.
      QStringList why;
      if (zipE)
        why << (Trimmed(r, zipE).isEmpty() ? QStringLiteral("no ") + zipWord
                                           : QStringLiteral("no ") + zipWord + QStringLiteral(" has this code"));
      if (latE && lonE)
        why << (ValidCoordinates(Number(r, latE), Number(r, lonE)) ? QStringLiteral("the point lies in no ") + zipWord
                                                                   : QStringLiteral("no valid latitude and longitude"));
      // With both placements tried, the text may read "No zip code has this code, and no valid
      // latitude and longitude".
      QString reason = why.join(QStringLiteral(", and "));
      reason[0] = reason[0].toUpper();
      if (zipE)
        LeaveOut(r, zipE, reason);
      else
        LeaveOut(r, latE->Name() + QStringLiteral(", ") + lonE->Name(),
                 Text(r, latE) + QStringLiteral(", ") + Text(r, lonE), reason);
      // The account is in the list by now, whether new or old, so it has to be taken out and not
      // just skipped.
      al.Delete(account);
      continue;
    }
    if (nameE)
      account->SetName(Trimmed(r, nameE));
    if (streetE) {
      account->SetStreetAddress(Text(r, streetE));
      if (street2E)
        account->SetStreetAddress2(Text(r, street2E));
    }
    if (cityE)
      account->SetCity(Text(r, cityE));
    if (stateE)
      account->SetState(Text(r, stateE));
    if (segmentE)
      account->SetSegment(Text(r, segmentE));
    WriteRowData(r, *account, &TAccount::GetData, &TAccount::SetData, &TAccount::SetTextData);

    // The levels are nested: a district is read only in a row with a territory, and a region only
    // in a row with a district.
    TTerritory* territory = nullptr;
    if (terrE) {
      const QString tid = Trimmed(r, terrE);
      if (!tid.isEmpty()) {
        territory = TerritoryOf(al, tid, numericCount);
        if (account->Territory() != territory)
          territory->AssignAccounts(account);
        if (terrNameE)
          territory->SetName(Text(r, terrNameE));
        if (distE) {
          const QString did = Trimmed(r, distE);
          if (!did.isEmpty()) {
            TDistrict* district = DistrictOf(al, did);
            territory->SetDistrict(district);
            if (distNameE)
              district->SetName(Trimmed(r, distNameE));
            if (regE) {
              const QString rid = Trimmed(r, regE);
              if (!rid.isEmpty()) {
                TRegion* region = RegionOf(al, rid);
                district->SetRegion(region);
                if (regNameE)
                  region->SetName(Trimmed(r, regNameE));
              }
            }
          }
        }
      }
    }
    // The person is created or renamed even in a row without a territory; only the link needs one.
    if (TSalesRep* rep = RowPerson(r, repE, repNameE, false); rep && territory)
      rep->SetTerritory(territory);
    // An account for which the row names no territory, and which has none yet, joins the territory
    // of its zip code.
    if (!account->Territory() && account->HostZip() && account->HostZip()->Territory())
      account->HostZip()->Territory()->AssignAccounts(account);
  }

  TSegmentList& segments = accounts.Segment();
  if (segments.Count() <= 1 && segments.Count() > 0) {
    segments[0]->SetTransparent(false);
    segments[0]->SetFillColor(TColor(0xFF00000Du));
  }
  RefreshLastColumns(dd, fNumericDataElements.size());
  // The account totals per zip code are summed afresh from the accounts now in it, since rows may
  // have moved accounts or replaced values. Accounts with (10, 2) and (5, 1) give (15, 3), and an
  // account with fewer series adds what it has.
  for (const auto& z : zips.ZipcodeList()) {
    const std::int32_t n = std::int32_t(z->AccountData().size());
    std::vector<double> totals(std::size_t(n), 0.0);
    for (const TZipAccounts::TEntry& entry : z->Accounts().Entries())
      if (entry.fData)
        for (std::int32_t i = 0; i < n && i < std::int32_t(entry.fData->size()); ++i)
          totals[std::size_t(i)] += (*entry.fData)[std::size_t(i)];
    for (std::int32_t i = 0; i < n; ++i)
      z->SetAccountData(i, totals[std::size_t(i)]);
  }
  accounts.SetUpdating(false);
}

// ---------------------------------------------------------------- zip codes

void TLoadDataEvent::LoadZipcodeData(const TOnDataProgress& onUpdate)
{
  // Writes data to existing zip codes and assigns them to the levels named in the row. Unlike
  // accounts, zip codes are not created here: an unknown code is left out with a reason.
  BeginPass(onUpdate);
  TSalesForceAlignment& al = Alignment();
  TDataDefinition& dd = al.DataDefinition();
  TAlignmentZipcodes& zips = al.Zipcode();
  const TLoadDataElement* zipE = KeyElement(dtZipcodeID);

  PrepareColumns<TZipcodeTextDataDefinitionElement>(
      dd, fNumericDataElements, fTextDataElements, zips.ZipcodeList(),
      [](TZipcode& z, std::int32_t i) { z.SetNumbericData(i, 0); }, [](TZipcode& z, std::int32_t i) { z.SetTextData(i, {}); });
  const std::int32_t numericCount = dd.NumericCount();
  TTerritoryList& territories = al.Territory();
  territories.SetUpdating(true);

  const auto [terrE, terrNameE, distE, distNameE, regE, regNameE, repE, repNameE] = HierarchyElements();
  if (al.Rep().Count() == 0 && repE && repNameE)
    al.Rep().SetNameIsID(repE->Column() == repNameE->Column());

  const std::int32_t last = LastRow();
  const QString zipWord = ZipWord(zips);
  const std::vector<const TLoadDataElement*> numbers(fNumericDataElements.begin(), fNumericDataElements.end());
  QString previousCode;
  for (std::int32_t r = fHeaderRow + 1; r <= last; ++r) {
    if (r % 500 == 0 && onUpdate)
      Report(onUpdate, zips.ShapeName() + QStringLiteral(": ") + previousCode, r);
    const QString text = Text(r, zipE);
    // The progress report comes before the row is read, so it shows the code of the row before.
    previousCode = text;
    if (text.trimmed().isEmpty()) {
      LeaveOut(r, zipE, QStringLiteral("No ") + zipWord);
      continue;
    }
    const QString code = CleanZip(r, zipE);
    TZipcode* z = zips.Find(code, true);
    if (!z) {
      LeaveOut(r, zipE, QStringLiteral("No ") + zipWord + QStringLiteral(" has this code"));
      continue;
    }
    // A retired code whose replacement is already assigned is passed over.
    if (z->Territory() && !zips.Find(code, false))
      continue;
    // Checked before WriteRowData, so a row is written in full or not at all.
    if (const TLoadDataElement* bad = NotANumber(r, numbers)) {
      LeaveOut(r, bad, QStringLiteral("Not a number"));
      continue;
    }
    WriteRowData(r, *z, &TZipcode::GetNumbericData, &TZipcode::SetNumbericData, &TZipcode::SetTextData);

    TTerritory* territory = nullptr;
    if (terrE) {
      const QString tid = Trimmed(r, terrE);
      if (!tid.isEmpty()) {
        territory = TerritoryOf(al, tid, numericCount);
        if (z->Territory() != territory)
          territory->AssignZips(z, false, nullptr, false);
        // Accounts in the zip code that have no territory follow it into this one; those already
        // assigned stay where they are.
        for (const TZipAccounts::TEntry& entry : z->Accounts().Entries()) {
          auto* account = static_cast<TAccount*>(entry.fAccount);
          if (account && !account->Territory())
            territory->AssignAccounts(account);
        }
        if (terrNameE)
          territory->SetName(Trimmed(r, terrNameE));
      }
    }
    // Here a district or region is created even when the row names no level below it. They are
    // linked only where the row gives both sides.
    TDistrict* district = nullptr;
    if (distE) {
      const QString did = Trimmed(r, distE);
      if (!did.isEmpty()) {
        district = DistrictOf(al, did);
        if (territory)
          territory->SetDistrict(district);
        if (distNameE)
          district->SetName(Trimmed(r, distNameE));
      }
    }
    if (regE) {
      const QString rid = Trimmed(r, regE);
      if (!rid.isEmpty()) {
        TRegion* region = RegionOf(al, rid);
        if (district)
          district->SetRegion(region);
        if (regNameE)
          region->SetName(Trimmed(r, regNameE));
      }
    }
    if (TSalesRep* rep = RowPerson(r, repE, repNameE, true); rep && territory)
      rep->SetTerritory(territory);
  }
  RefreshLastColumns(dd, fNumericDataElements.size());
  // Runs after the last row, when the territories have their zip codes, and before updating is
  // switched off.
  territories.RemoveColorClashes(nullptr);
  territories.SetUpdating(false);
}

// ---------------------------------------------------------------- assignments

void TLoadDataEvent::LoadAssignmentData(const TOnDataProgress& onUpdate)
{
  // Builds the hierarchy from rows that name levels and people, without touching accounts or zip
  // codes. Rows are not recorded as left out; a blank cell just skips its level.
  BeginPass(onUpdate);
  TSalesForceAlignment& al = Alignment();
  const std::int32_t numericCount = al.DataDefinition().NumericCount();
  const auto [terrE, terrNameE, distE, distNameE, regE, regNameE, repE, repNameE] = HierarchyElements();
  const std::int32_t last = LastRow();
  for (std::int32_t r = fHeaderRow + 1; r <= last; ++r) {
    if (r % 50 == 0 && onUpdate)
      Report(onUpdate, QStringLiteral("Row: ") + QString::number(r), r);
    TTerritory* territory = nullptr;
    TDistrict* district = nullptr;
    TRegion* region = nullptr;
    if (const QString tid = Trimmed(r, terrE); !tid.isEmpty()) {
      territory = TerritoryOf(al, tid, numericCount);
      if (terrNameE)
        territory->SetName(Trimmed(r, terrNameE));
    }
    if (const QString did = Trimmed(r, distE); !did.isEmpty()) {
      district = DistrictOf(al, did);
      if (distNameE)
        district->SetName(Trimmed(r, distNameE));
      if (territory)
        territory->SetDistrict(district);
    }
    if (const QString rid = Trimmed(r, regE); !rid.isEmpty()) {
      region = RegionOf(al, rid);
      if (regNameE)
        region->SetName(Trimmed(r, regNameE));
      if (district)
        district->SetRegion(region);
    }
    // The person goes to the lowest level the row names. A row with territory T1, district D1 and
    // region R1 puts the person in T1 and not also in D1.
    if (TSalesRep* rep = RowPerson(r, repE, repNameE, false)) {
      if (territory)
        rep->SetTerritory(territory);
      else if (district)
        rep->SetDistrict(district);
      else if (region)
        rep->SetRegion(region);
    }
  }
}

// ---------------------------------------------------------------- personnel

namespace {

// The name is appended without a separator, so the folder text has to end with one.
QString DataFile(const QString& name) { return GetDataFolder(QStringLiteral("Terivane")) + name; }

// The upper-case first names of a names file; false when there is none (a
// damaged one is reported once).
bool LoadNames(const QString& fileName, QSet<QString>& names)
{
  QString text;
  if (!ReadInstalledText(fileName, text))
    return false;
  names.reserve(3500);
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString name = line.trimmed();
    if (!name.isEmpty())
      names.insert(name.toUpper());
  }
  return true;
}

// The first word decides even if it is also a male name; a later word counts only when it is not.
// With ROBIN in both lists, "Robin Hill" gives true and "Hill, Robin" gives false, provided HILL
// is in neither.
bool GuessFemale(const QString& name, const QSet<QString>& females, const QSet<QString>& males)
{
  static const QRegularExpression separators(QStringLiteral("[ ,;\t]"));
  const QStringList pieces = name.split(separators, Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const QString piece = pieces[i].toUpper();
    if (!females.contains(piece))
      continue;
    if (i == 0 || !males.contains(piece))
      return true;
  }
  return false;
}

}  // namespace

void TLoadDataEvent::LoadJobTitles()
{
  // Maps job titles to levels: 0 for reps, 1 for district managers, 2 for regional managers. The
  // project's own words and their initials are entered after the file's titles and so replace
  // equal entries.
  if (!fJobTitlesDB)
    fJobTitlesDB = std::make_unique<std::map<QString, std::int32_t>>();
  fJobTitlesDB->clear();
  // A damaged file is reported once; the import goes on with the words alone.
  TJsonDocument doc;
  if (ReadJsonSettingsObject(DataFile(QStringLiteral("Job Titles.json")), doc))
    for (auto m = doc.MemberBegin(); m != doc.MemberEnd(); ++m) {
      // A value that is not a number, or is 2e9 or more in size, gives level 0. The limit keeps
      // the rounded value within 32 bits; 1.6 becomes 2.
      std::int32_t level = 0;
      if (m->value.IsInt())
        level = m->value.GetInt();
      else if (m->value.IsNumber() && std::fabs(m->value.GetDouble()) < 2e9)
        level = std::int32_t(std::nearbyint(m->value.GetDouble()));
      (*fJobTitlesDB)[QString::fromUtf8(m->name.GetString(), m->name.GetStringLength())] = level;
    }
  const TSalesRepList& reps = Alignment().Rep();
  const std::pair<QString, std::int32_t> words[] = {
      {reps.RepsCalled(), 0}, {reps.DMsCalled(), 1}, {reps.RMsCalled(), 2}};
  for (const auto& [word, level] : words) {
    if (word.trimmed().isEmpty())
      continue;
    (*fJobTitlesDB)[word] = level;
    (*fJobTitlesDB)[GetInitials(word)] = level;
  }
}

void TLoadDataEvent::SaveJobTitles()
{
  // Without LoadJobTitles there is no table, and the file on disk stays as it is.
  if (!fJobTitlesDB)
    return;
  // The levels in the title list replace those in the table, which the personnel pass consults
  // afterwards.
  for (const auto& title : fJobTitleList)
    (*fJobTitlesDB)[title->Name()] = title->Level();
  TJsonWriter writer(true);
  writer.StartObject();
  for (const auto& [title, level] : *fJobTitlesDB) {
    writer.Key(title);
    writer.Int(level);
  }
  writer.EndObject();
  const QString fileName = DataFile(QStringLiteral("Job Titles.json"));
  QDir().mkpath(QFileInfo(fileName).path());
  // A file that could not be read is kept beside the new one.
  try {
    SaveSettingsFile(fileName, QByteArray("\xEF\xBB\xBF") + writer.Text());
  } catch (const std::runtime_error& e) {
    // The import goes on without it.
    Prompts().Message(TPromptKind::pkWarning, QStringLiteral("Job Titles"),
                      QStringLiteral("The job titles could not be saved to \"%1\": %2")
                          .arg(fileName, QString::fromUtf8(e.what())));
  }
}

void TLoadDataEvent::LoadPersonnelData(const TOnDataProgress& onUpdate)
{
  // Comes first because it also brings the chosen levels into the table that the rows are looked
  // up in.
  SaveJobTitles();
  BeginPass(onUpdate);
  TSalesForceAlignment& al = Alignment();
  TAlignmentZipcodes& zips = al.Zipcode();
  TSalesRepList& reps = al.Rep();
  const std::int32_t numericCount = al.DataDefinition().NumericCount();

  QSet<QString> females, males;
  const QString femaleFile = DataFile(QStringLiteral("Females.txt")), maleFile = DataFile(QStringLiteral("Males.txt"));
  if (onUpdate && (QFileInfo::exists(femaleFile) || QFileInfo::exists(maleFile)))
    onUpdate(this, QStringLiteral("Loading Names"), 0);
  const bool haveFemales = LoadNames(femaleFile, females);
  const bool haveMales = LoadNames(maleFile, males);

  const TLoadDataElement* idE = KeyElement(dtRepID);
  const TLoadDataElement* nameE = ElementOf(dtRepName);
  if ((reps.Count() == 0 || reps.NameIsID()) && nameE)
    reps.SetNameIsID(idE->Column() == nameE->Column());
  const TLoadDataElement* zipE = ElementOf(dtRepZipcode);
  const TLoadDataElement* latE = ElementOf(dtRepLatitude);
  const TLoadDataElement* lonE = ElementOf(dtRepLongitude);
  const TLoadDataElement* streetE = ElementOf(dtRepStreet);
  const TLoadDataElement* street2E = ElementOf(dtRepStreet2);
  const TLoadDataElement* cityE = ElementOf(dtRepCity);
  const TLoadDataElement* stateE = ElementOf(dtRepState);
  const TLoadDataElement* phoneE = ElementOf(dtRepPhoneNumber);
  const TLoadDataElement* emailE = ElementOf(dtRepEmail);
  const TLoadDataElement* ratingE = ElementOf(dtRepPerformanceRating);
  const TLoadDataElement* titleE = ElementOf(dtRepJobTitle);
  const TLoadDataElement* assignE = ElementOf(dtRepTerrDistRegAssignment);
  std::vector<const TLoadDataElement*> numbers;
  // The rating is checked by itself, the coordinates only as a pair; null marks the columns that
  // take no part.
  for (const TLoadDataElement* e : {ratingE, latE && lonE ? latE : nullptr, latE && lonE ? lonE : nullptr})
    if (e)
      numbers.push_back(e);

  const std::int32_t last = LastRow();
  for (std::int32_t r = fHeaderRow + 1; r <= last; ++r) {
    TZipcode* home = zipE ? zips.Find(CleanZip(r, zipE), true) : nullptr;
    const QString id = Trimmed(r, idE);
    if (r % 10 == 0 && onUpdate)
      Report(onUpdate, QStringLiteral("Name: ") + id, r);
    if (id.isEmpty()) {
      LeaveOut(r, idE, QStringLiteral("No person ID"));
      continue;
    }
    // A vacancy in upper case is passed over without being recorded, as it is not an error in the
    // file.
    if (IsExactVacancyWord(id))
      continue;
    if (const TLoadDataElement* bad = NotANumber(r, numbers)) {
      LeaveOut(r, bad, QStringLiteral("Not a number"));
      continue;
    }
    // Tries the ID as written, then in upper and in lower case, so "ab12" finds an existing "AB12"
    // but not "Ab12".
    TSalesRep* rep = reps.GetSalesRep(id);
    if (!rep)
      rep = reps.GetSalesRep(id.toUpper());
    if (!rep)
      rep = reps.GetSalesRep(id.toLower());
    // Remembered because rep is set in both cases below, and the rep flag is treated differently
    // for a new person.
    const bool isNew = !rep;
    if (rep) {
      if (home && home != rep->HostZip())
        rep->SetHostZip(home);
    } else {
      rep = reps.Add(std::make_unique<TSalesRep>(id, home ? home : DefaultHost()));
    }
    if (latE && lonE) {
      const double lat = Number(r, latE), lon = Number(r, lonE);
      if (ValidCoordinates(lat, lon)) {
        const double stored = LatitudeToMercator(lat);
        // A unit found around the point overrides the zip code column. The coordinates are stored
        // even when the point lies in no unit, but the status then stays as it was.
        if (TZipcode* z = zips.Find(stored, lon, 0)) {
          rep->SetHostZip(z);
          rep->SetZipcode(z->ID());
          rep->SetGeocodeStatus(gsExact);
        }
        rep->SetLatitude(stored);
        rep->SetLongitude(lon);
      }
    }
    if (nameE)
      rep->SetName(Trimmed(r, nameE));
    if (streetE)
      rep->SetStreetAddress(Trimmed(r, streetE));
    if (street2E)
      rep->SetStreetAddress2(Trimmed(r, street2E));
    if (cityE)
      rep->SetCity(Trimmed(r, cityE));
    if (stateE)
      rep->SetState(Trimmed(r, stateE));
    if (phoneE)
      rep->SetPhoneNumber(Trimmed(r, phoneE));
    if (emailE)
      rep->SetEmail(Trimmed(r, emailE));
    if (ratingE)
      rep->SetPerformanceRating(Number(r, ratingE));
    if (titleE)
      rep->SetJobTitle(Trimmed(r, titleE));

    // -1 means that the title is unknown or not mapped; the person's flags then stay unchanged.
    std::int32_t level = -1;
    if (titleE && fJobTitlesDB) {
      const auto it = fJobTitlesDB->find(rep->JobTitle());
      if (it != fJobTitlesDB->end())
        level = it->second;
    }
    if (level == 0)
      rep->SetIsRep(true);
    else if (level == 1 || level == 2) {
      if (level == 1)
        rep->SetIsDistrictManager(true);
      else
        rep->SetIsRegionalManager(true);
      // A new manager is not also a rep, while a person already in the project keeps the rep flag
      // as it was.
      if (isNew)
        rep->SetIsRep(false);
    }
    if (assignE) {
      const QString target = Trimmed(r, assignE);
      if (!target.isEmpty()) {
        // Existing levels are searched from the region down, so a name shared by a region and a
        // territory means the region. If none matches, the title's level decides what to create: 1
        // makes a district. With an unknown title the assignment is ignored.
        if (TRegion* region = al.Region().Find(target))
          rep->SetRegion(region);
        else if (TDistrict* district = al.District().Find(target))
          rep->SetDistrict(district);
        else if (TTerritory* territory = al.Territory().Find(target))
          rep->SetTerritory(territory);
        else if (level == 0)
          rep->SetTerritory(TerritoryOf(al, target, numericCount));
        else if (level == 1)
          rep->SetDistrict(DistrictOf(al, target));
        else if (level == 2)
          rep->SetRegion(RegionOf(al, target));
      }
    }
    // Needs both name lists, since the male one settles the names found in both. The guess can
    // only switch the flag to female; a person it does not recognise keeps the present setting.
    if (!al.IgnoreGender() && haveFemales && haveMales && GuessFemale(rep->Name(), females, males))
      rep->SetMale(false);
  }
}
