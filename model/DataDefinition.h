/*
 * Declares the numeric and text columns of user data and the definition that owns them, along with
 * the callbacks that tie them together. Callers create a column and move it into the definition,
 * which keeps it and hands back raw pointers for access. Numeric columns share one list, and two
 * index maps select those that apply to accounts or to zip codes. Whoever holds values per column
 * can listen to the configure callbacks and rearrange them by the order array passed along.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/Json.h"

// Where the values of a numeric column live. 255 marks an invalid column.
enum TDataElementScope : std::uint8_t { desZipcode = 0, desAccount = 1, desBoth = 2 };
// The kind of value of a numeric column. 255 marks an invalid column.
enum TDataElementType : std::uint8_t {
  // The ordinals are written to binary streams and index the table of JSON names, so existing
  // values must keep their numbers and new ones go at the end of both.
  detNumeric = 0,
  // Takes prefix, suffix and decimals from the definition when added through AddNumeric.
  detCurrency = 1,
  // Values are held as fractions. Format multiplies by 100 and appends the percent sign.
  detPercentage = 2,
  detCustom = 3,
  detIndex = 4,
  detWorkload = 5,
  detDate = 6
};
// Set when a loaded ordinal or name is unknown. It lies outside both enums, so the column still
// loads and DeleteInvalid can remove it later.
constexpr std::uint8_t kInvalidDataEnum = 255;

// Horizontal alignment of a text column.
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// The numeric values of one holder, one per numeric column.
using TDataArray = std::vector<double>;
// A new column order: entry i is the old index of the column now at i, or -1
// for a new column.
using TDataDefinitionArray = std::vector<std::int32_t>;

// Declared ahead because the callback types below name both classes.
class TDataDefinition;
class TDataDefinitionElement;
using TOnConfigureDataDefinition =
    std::function<void(TDataDefinition* sender, const TDataDefinitionArray& newDataConfiguration)>;
using TOnDataElementEvent = std::function<void(TDataDefinitionElement* sender)>;

// Only references to the streams appear in this header, so declarations are enough here.
class TBinaryReader;
class TBinaryWriter;

// A numeric data column: scope, type, display format, index weight and
// clipping range, statistics.
class TDataDefinitionElement {
public:
  TDataDefinitionElement();
  virtual ~TDataDefinitionElement() = default;

  bool RedNegative() const { return fRedNegative; }
  void SetRedNegative(bool v) { fRedNegative = v; }
  bool ShowZero() const { return fShowZero; }
  void SetShowZero(bool v) { fShowZero = v; }
  std::int32_t Decimals() const { return fDecimals; }
  // Zero or a negative number means no decimals, in the masks as well as in Format.
  void SetDecimals(std::int32_t v) { fDecimals = v; }
  bool ThousandSeparator() const { return fThousand; }
  void SetThousandSeparator(bool v) { fThousand = v; }
  const QString& ZeroString() const { return fZero; }
  // Stands in for values of practically zero while ShowZero is off, unless the caller of Format
  // insists on the number.
  void SetZeroString(const QString& v) { fZero = v; }
  const QString& Prefix() const { return fPrefix; }
  void SetPrefix(const QString& v) { fPrefix = v; }
  const QString& Suffix() const { return fSuffix; }
  void SetSuffix(const QString& v) { fSuffix = v; }
  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  TDataElementScope DataScope() const { return fDataScope; }
  // A different scope is stored and announced through OnScopeChange.
  void SetDataScope(TDataElementScope v);
  TDataElementType DataType() const { return fDataType; }
  // A change to detNumeric clears the prefix and the suffix.
  void SetDataType(TDataElementType v);
  const TOnDataElementEvent& OnScopeChange() const { return fOnScopeChange; }
  // Replacing the callback of a column in a definition cuts the link that keeps the account and
  // zip maps current, and an empty one makes Integrity() fail.
  void SetOnScopeChange(TOnDataElementEvent v) { fOnScopeChange = std::move(v); }
  std::int32_t Index() const { return fIndex; }
  // Numbering belongs to the definition: a value set here lasts only until the next
  // UpdateDataIndexes.
  void SetIndex(std::int32_t v) { fIndex = v; }
  std::int32_t ColWidth() const { return fColWidth; }
  void SetColWidth(std::int32_t v) { fColWidth = v; }
  const QString& DateAsString() const { return fDateAsString; }
  void SetDateAsString(const QString& v) { fDateAsString = v; }
  const QString& SourceDatabase() const { return fDatabase; }
  void SetSourceDatabase(const QString& v) { fDatabase = v; }
  // Gives direct access for editing. Nothing needs to be told of a change, since GetIDIndex
  // compares the fields afresh on each search.
  QStringList& SourceFields() { return fSourceFields; }
  const QStringList& SourceFields() const { return fSourceFields; }
  const QString& Copyright() const { return fCopyright; }
  void SetCopyright(const QString& v) { fCopyright = v; }
  double IndexWeight() const { return fIndexWeight; }
  void SetIndexWeight(double v) { fIndexWeight = v; }
  double IndexMaximum() const { return fIndexMaximum; }
  void SetIndexMaximum(double v) { fIndexMaximum = v; }
  double Mean() const { return fMean; }
  void SetMean(double v) { fMean = v; }
  double IndexMinimum() const { return fIndexMinimum; }
  void SetIndexMinimum(double v) { fIndexMinimum = v; }
  double Maximum() const { return fMaximum; }
  void SetMaximum(double v) { fMaximum = v; }
  double Median() const { return fMedian; }
  void SetMedian(double v) { fMedian = v; }
  double Minimum() const { return fMinimum; }
  void SetMinimum(double v) { fMinimum = v; }
  const TOnDataElementEvent& OnResetIndex() const { return fResetIndex; }
  void SetOnResetIndex(TOnDataElementEvent v) { fResetIndex = std::move(v); }
  bool IncludeInReport() const { return fIncludeInReport; }
  void SetIncludeInReport(bool v) { fIncludeInReport = v; }

  // Display text of a value.
  QString Format(double v, bool showPrefix, bool showSuffix, bool alwaysShowZero) const;
  // Mask without prefix, suffix or grouping.
  QString EditMask() const;
  // Mask with prefix, suffix and grouping.
  QString SimpleMask() const;
  // Spreadsheet number format: positive;[RED]-negative;zero.
  QString ExcelMask() const;
  // Mask for values spanning aRange.
  QString RangeMask(double aRange) const;

  // True for a column with aID as its only source field, compared with regard to case.
  bool IsSame(const QString& aID) const;
  // Compared as the list compares: without regard to case unless caseSensitive.
  bool IsSame(const QStringList& aID, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

  // Clears the weight but keeps the index range, so the column passes ValidIndexWeight whatever
  // its range is.
  void ResetWeights() { fIndexWeight = 0; }
  void ResetIndexData();
  bool ValidIndexWeight() const;
  // True when the column belongs to a definition.
  bool Integrity() const { return bool(fOnScopeChange); }

  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  void WriteProperties(TJsonWriter& writer) const;
  // Meant for use before the column is added. On a bound column a new scope triggers the callback
  // at once.
  void ReadProperties(const TJsonValue& object);

private:
  // Common base of the public masks, except RangeMask, which works out its own decimals.
  QString Mask(bool withPrefix, bool withSuffix, bool grouped) const;

  bool fRedNegative = true;
  // When off, values of practically zero appear as fZero, both in Format and in the last section
  // of ExcelMask.
  bool fShowZero = false;
  std::int32_t fDecimals = 0;
  bool fThousand = true;
  QString fZero = QStringLiteral("-");
  // Ignored by Format and the quoted masks when it holds only blanks. The same goes for the
  // suffix.
  QString fPrefix;
  QString fSuffix;
  QString fName = QStringLiteral("New Data Element");
  // A new column therefore appears in both the account and the zip map until its scope is
  // narrowed.
  TDataElementScope fDataScope = desBoth;
  TDataElementType fDataType = detNumeric;
  // Empty until the column joins a definition, which is how Integrity() tells the two states
  // apart.
  TOnDataElementEvent fOnScopeChange;
  // Position in the definition's numeric list, not in the account or zip map.
  std::int32_t fIndex = 0;
  std::int32_t fColWidth = -1;
  QString fDateAsString;
  QString fDatabase;
  // Identifies the column for IsSame and GetIDIndex. Stored in the binary form only.
  QStringList fSourceFields;
  QString fCopyright;
  // At practically zero the index range below is not checked; otherwise the maximum must exceed
  // the minimum.
  double fIndexWeight = 0;
  double fIndexMaximum = 0;
  // The statistics are only held here: the column neither computes nor saves them, so they must be
  // set again after loading.
  double fMean = 0;
  double fIndexMinimum = 0;
  double fMaximum = 0;
  double fMedian = 0;
  double fMinimum = 0;
  TOnDataElementEvent fResetIndex;
  // Affects the counts that ask for included columns only. The column stays in the lists and maps
  // either way. Kept in JSON but not in the binary form.
  bool fIncludeInReport = true;
};

// A text data column of accounts or zip codes.
class TTextDataDefinitionElement {
public:
  TTextDataDefinitionElement() = default;
  virtual ~TTextDataDefinitionElement() = default;

  const QString& Name() const { return fName; }
  void SetName(const QString& v) { fName = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  TAlignment TextAlign() const { return fTextAlign; }
  void SetTextAlign(TAlignment v) { fTextAlign = v; }
  std::int32_t ColWidth() const { return fColWidth; }
  void SetColWidth(std::int32_t v) { fColWidth = v; }
  bool IncludeInReport() const { return fIncludeInReport; }
  void SetIncludeInReport(bool v) { fIncludeInReport = v; }

  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& object);

private:
  QString fName = QStringLiteral("Text Data Series");
  // Stays -1 until the column is added to a definition, which sets its position.
  std::int32_t fIndex = -1;
  // Stored in JSON by name, through a table that follows the order of TAlignment.
  TAlignment fTextAlign = taRightJustify;
  std::int32_t fColWidth = -1;
  bool fIncludeInReport = true;
};

// Adds nothing to its base, but as a type of its own it cannot be put into the zip code list by
// mistake, nor the other way round.
class TAccountTextDataDefinitionElement : public TTextDataDefinitionElement {};
class TZipcodeTextDataDefinitionElement : public TTextDataDefinitionElement {};

// The picture "#,##0.00" (grouped) or "###0.00" of a value with decimals
// places, in the locale's grouping and decimal characters.
QString FormatNumber(double v, std::int32_t decimals, bool grouped);

// The user data columns of an alignment: numeric columns, account and
// zip-code text columns, and the currency settings of the base geography.
// Every change of a column list is announced with the new column order.
class TDataDefinition {
public:
  // Each handler may be left empty, in which case its event is skipped. The three configure
  // handlers share one type, so swapping them compiles without a complaint: numeric comes first,
  // then account text, then zip code text.
  TDataDefinition(TOnConfigureDataDefinition xOnConfigNumericData = {},
                  TOnConfigureDataDefinition xOnConfigAccountTextData = {},
                  TOnConfigureDataDefinition xOnConfigZipcodeTextData = {},
                  TOnDataElementEvent xOnResetIndex = {});
  ~TDataDefinition();
  // Numeric columns hold callbacks with the address of their definition. A copy or move would
  // leave them calling the old object, so both are ruled out.
  TDataDefinition(const TDataDefinition&) = delete;
  TDataDefinition& operator=(const TDataDefinition&) = delete;

  std::int32_t NumericCount() const { return std::int32_t(fList.size()); }
  // Counts columns for zip codes or for both. With onlyIncluded set, the ones left out of the
  // report are skipped.
  std::int32_t ZipDataCount(bool onlyIncluded) const;
  std::int32_t AccountDataCount(bool onlyIncluded) const;
  std::int32_t ZipTextDataCount(bool onlyIncluded) const;
  std::int32_t AccountTextDataCount(bool onlyIncluded) const;

  // Range-checked; a bad index raises std::out_of_range.
  TDataDefinitionElement* GetData(std::int32_t i) const;
  TDataDefinitionElement* operator[](std::int32_t i) const { return GetData(i); }
  // Replaces (and frees) the column at i; the definition owns xData.
  void SetData(std::int32_t i, std::unique_ptr<TDataDefinitionElement> xData);
  // Here i is a position among the zip columns; GetAccountData does the same for accounts. Both
  // throw std::out_of_range like GetData.
  TDataDefinitionElement* GetZipData(std::int32_t i) const;
  TDataDefinitionElement* GetAccountData(std::int32_t i) const;
  TAccountTextDataDefinitionElement* AccountTextData(std::int32_t i) const;
  TZipcodeTextDataDefinitionElement* ZipcodeTextData(std::int32_t i) const;
  std::int32_t AccountTextCount() const { return std::int32_t(fAccountTextData.size()); }
  std::int32_t ZipcodeTextCount() const { return std::int32_t(fZipcodeTextData.size()); }

  std::int32_t IndexOf(const TDataDefinitionElement* xData) const;
  std::int32_t IndexOf(const QString& xDataName) const;
  std::int32_t IndexToAccountIndex(std::int32_t aIndex) const;
  // Returns a position in the list that belongs to aDataType, or -1, so the result fits the
  // accessor for that scope.
  std::int32_t GetIDIndex(const QString& aID, TDataElementScope aDataType) const;
  std::int32_t GetIDIndex(const QStringList& aID, TDataElementScope aDataType,
                          Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

  // Adds xInc default columns at the end. Pass false for propagateChanges while loading, when the
  // columns are not filled yet.
  void Add(std::int32_t xInc, bool propagateChanges);
  // Takes ownership and returns the same column for further use. The pointer is valid until the
  // column is deleted or replaced. Throws std::invalid_argument for null.
  TDataDefinitionElement* AddNumeric(std::unique_ptr<TDataDefinitionElement> xData, bool propagateChanges);
  TAccountTextDataDefinitionElement* AddAccountTextField(
      std::unique_ptr<TAccountTextDataDefinitionElement> xTextData, bool propagateChanges);
  TZipcodeTextDataDefinitionElement* AddZipcodeTextField(
      std::unique_ptr<TZipcodeTextDataDefinitionElement> xTextData, bool propagateChanges);
  // The index forms throw for a bad index, while the pointer forms ignore a column they do not
  // find. Either way a deleted column is freed at once.
  void DeleteNumeric(std::int32_t xIndex);
  void DeleteNumeric(TDataDefinitionElement* xData);
  void DeleteAccountTextField(std::int32_t xIndex);
  void DeleteAccountTextField(TAccountTextDataDefinitionElement* xData);
  void DeleteZipcodeTextField(std::int32_t xIndex);
  void DeleteZipcodeTextField(TZipcodeTextDataDefinitionElement* xData);
  void ExchangeNumeric(std::int32_t i1, std::int32_t i2);
  void ExchangeAccountText(std::int32_t i1, std::int32_t i2);
  void ExchangeZipcodeText(std::int32_t i1, std::int32_t i2);
  // To be called after loading, since reading keeps columns of unknown type or scope and merely
  // marks them.
  void DeleteInvalid();
  void Replicate();
  // Removes the columns silently: no configure handler learns of it.
  void Clear();

  void ResetWeights();
  void ResetIndexData();
  double TotalIndexWeight() const;
  bool ValidIndexWeights() const;
  bool Integrity() const;

  void Put(TBinaryWriter& stream) const;
  // Replaces the numeric columns and currency settings. The text columns are not in this form and
  // stay as they are.
  void Get(TBinaryReader& stream);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& object);

  std::int32_t CurrencyDecimals() const { return fDecimals; }
  // Like the currency prefix and suffix, this affects only currency columns added afterwards.
  // Existing ones keep their own copy.
  void SetCurrencyDecimals(std::int32_t v) { fDecimals = v; }
  const QString& CurrencyPrefix() const { return fPrefix; }
  void SetCurrencyPrefix(const QString& v) { fPrefix = v; }
  const QString& CurrencySuffix() const { return fSuffix; }
  void SetCurrencySuffix(const QString& v) { fSuffix = v; }
  const QString& Currency() const { return fCurrency; }
  void SetCurrency(const QString& v) { fCurrency = v; }

  const TOnConfigureDataDefinition& OnConfigureNumericData() const { return fOnConfigureNumericData; }
  void SetOnConfigureNumericData(TOnConfigureDataDefinition v) { fOnConfigureNumericData = std::move(v); }
  const TOnConfigureDataDefinition& OnConfigureAccountTextData() const { return fOnConfigureAccountTextData; }
  void SetOnConfigureAccountTextData(TOnConfigureDataDefinition v) { fOnConfigureAccountTextData = std::move(v); }
  const TOnConfigureDataDefinition& OnConfigureZipcodeTextData() const { return fOnConfigureZipcodeTextData; }
  void SetOnConfigureZipcodeTextData(TOnConfigureDataDefinition v) { fOnConfigureZipcodeTextData = std::move(v); }
  const TOnDataElementEvent& OnResetIndex() const { return fOnResetIndex; }
  void SetOnResetIndex(TOnDataElementEvent v) { fOnResetIndex = std::move(v); }

  // Rebuilds the account and zip column maps and renumbers the columns.
  void UpdateDataIndexes();

private:
  // Connects a column to this definition. It has to happen for each column that enters fList, or
  // its scope changes go unnoticed.
  void Bind(TDataDefinitionElement* e);
  void Fire(const TOnConfigureDataDefinition& ev, const TDataDefinitionArray& order);

  // Owns the numeric columns. Outside DeleteInvalid no entry is null, and the methods use them
  // without a test.
  std::vector<std::unique_ptr<TDataDefinitionElement>> fList;
  TOnConfigureDataDefinition fOnConfigureNumericData;
  TOnConfigureDataDefinition fOnConfigureAccountTextData;
  std::int32_t fDecimals = 0;
  QString fPrefix;
  QString fSuffix;
  QString fCurrency;
  // Indexes into fList in ascending order, for columns that are not desZipcode. Derived data:
  // UpdateDataIndexes rebuilds it and it is never saved.
  std::vector<std::int32_t> aList;
  // The same for columns that are not desAccount.
  std::vector<std::int32_t> zList;
  TOnDataElementEvent fOnResetIndex;
  // Text columns are addressed directly by position, so they have no map like the numeric ones.
  std::vector<std::unique_ptr<TAccountTextDataDefinitionElement>> fAccountTextData;
  std::vector<std::unique_ptr<TZipcodeTextDataDefinitionElement>> fZipcodeTextData;
  TOnConfigureDataDefinition fOnConfigureZipcodeTextData;
};
