/*
 * Stores the user-defined columns of numeric, account text and zip code text data, formats their
 * values and saves them as a binary stream or JSON. A column list change first builds an order
 * array of old indexes, then alters the list, rebuilds the account and zip maps if the list is
 * numeric, and passes the order to a configure handler. Numeric columns call back into their
 * definition when their scope changes, so the maps follow without the caller's help. The binary
 * form holds the currency settings and the numeric columns, while JSON also holds both kinds of
 * text columns. Loading changes the lists without raising configure events.
 */
#include "model/DataDefinition.h"

#include "model/ModelInternal.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <stdexcept>

namespace {

using model_internal::kZero;

// The negative test comes before the cast to std::size_t, so the comparison only sees real
// positions. The what text just labels the message: index 3 in a list of three gives "Account data
// column: index 3 out of range (count 3)".
template <typename T>
void CheckListIndex(const std::vector<T>& list, std::int32_t i, const char* what)
{
  if (i < 0 || std::size_t(i) >= list.size())
    throw std::out_of_range(std::string(what) + ": index " + std::to_string(i) + " out of range (count " +
                            std::to_string(list.size()) + ")");
}

// The order in which nothing has moved: n = 3 gives {0, 1, 2}. Adding appends -1 entries to it and
// exchanging swaps two of its entries.
TDataDefinitionArray Identity(std::size_t n)
{
  TDataDefinitionArray order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = std::int32_t(i);
  return order;
}

// Literal text of a mask: runs without a double quote go in double quotes,
// each double quote itself is escaped with a backslash, so a quote in a
// prefix or suffix still gives a valid number format.
QString QuoteLiteral(const QString& text)
{
  // Splitting at the quotes leaves the runs between them, so the text a"b becomes "a"\""b". A lone
  // quote splits into two empty runs and gives just \".
  QString result;
  const QStringList runs = text.split(QLatin1Char('"'));
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (i > 0)
      result += QLatin1String("\\\"");
    // Empty runs are skipped, otherwise a quote at the start or end of the text would add a
    // useless empty pair of quotes.
    if (!runs[i].isEmpty())
      result += QLatin1Char('"') + runs[i] + QLatin1Char('"');
  }
  return result;
}

}  // namespace

// The picture "#,##0.00" (grouped) or "###0.00": v rounded to the decimals,
// grouping and decimal characters of the system locale. The sign goes in
// front of the whole text; a value that rounds to zero has no sign.
QString FormatNumber(double v, std::int32_t decimals, bool grouped)
{
  // Infinity and NaN have no digits to group or pad, so they return here as Qt writes them.
  if (!std::isfinite(v))
    return QString::number(v);
  const QLocale locale;
  const int d = decimals > 0 ? decimals : 0;
  // The sign is dropped here and decided at the end. QString::number writes a point as the decimal
  // character in every locale, which is why the split below can search for '.'.
  QString digits = QString::number(std::fabs(v), 'f', d);
  QString intPart = digits;
  QString fracPart;
  const qsizetype dot = digits.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    intPart = digits.left(dot);
    fracPart = digits.mid(dot + 1);
  }
  // Looks at the digits after rounding, not at v: -0.004 with two decimals gives "0.00", all
  // zeros, and so loses its sign.
  bool allZero = true;
  for (QChar c : digits)
    if (c.isDigit() && c != QLatin1Char('0'))
      allZero = false;
  if (grouped) {
    const QString sep = locale.groupSeparator();
    QString g;
    const qsizetype n = intPart.size();
    for (qsizetype i = 0; i < n; ++i) {
      // A separator goes before each digit that has a multiple of three digits from itself to the
      // end. For 1234567, n is 7, so i = 1 and i = 4 qualify and the result is 1,234,567 in a
      // locale with commas. The test i > 0 keeps 123 from starting with a separator.
      if (i > 0 && (n - i) % 3 == 0)
        g += sep;
      g += intPart[i];
    }
    intPart = g;
  }
  QString result = intPart;
  if (!fracPart.isEmpty())
    result += locale.decimalPoint() + fracPart;
  if (v < 0 && !allZero)
    result.prepend(QLatin1Char('-'));
  return result;
}

// ---------------------------------------------------------------------------
// TDataDefinitionElement

TDataDefinitionElement::TDataDefinitionElement() = default;

// Setting the scope it already has returns early and causes no rebuild of the maps.
void TDataDefinitionElement::SetDataScope(TDataElementScope v)
{
  if (v == fDataScope)
    return;
  // The new scope must be stored before the callback runs, because UpdateDataIndexes reads it back
  // through DataScope().
  fDataScope = v;
  if (fOnScopeChange)
    fOnScopeChange(this);
}

void TDataDefinitionElement::SetDataType(TDataElementType v)
{
  if (v == fDataType)
    return;
  fDataType = v;
  // Only a real change to detNumeric gets here. A column that is already numeric, which is the
  // default, keeps the prefix and suffix it was given.
  if (v == detNumeric) {
    fPrefix.clear();
    fSuffix.clear();
  }
}

// Builds the number picture for EditMask, SimpleMask and ExcelMask: two decimals with grouping
// give #,##0.00. A prefix or suffix made only of blanks is left out, but one with other characters
// keeps its surrounding spaces, since only the test trims.
QString TDataDefinitionElement::Mask(bool withPrefix, bool withSuffix, bool grouped) const
{
  QString mask = grouped ? QStringLiteral("#,##0") : QStringLiteral("###0");
  if (fDecimals > 0)
    mask += QLatin1Char('.') + QString(fDecimals, QLatin1Char('0'));
  if (withPrefix && !fPrefix.trimmed().isEmpty())
    mask.prepend(QuoteLiteral(fPrefix));
  if (withSuffix && !fSuffix.trimmed().isEmpty())
    mask += QuoteLiteral(fSuffix);
  return mask;
}

QString TDataDefinitionElement::EditMask() const { return Mask(false, false, false); }

QString TDataDefinitionElement::SimpleMask() const { return Mask(true, true, true); }

// The sections are split by semicolons. With prefix $, no decimals, fShowZero off and "-" as zero
// text, the result is "$"#,##0;[RED]-"$"#,##0;- where the last section is fZero itself, placed
// without quoting.
QString TDataDefinitionElement::ExcelMask() const
{
  const QString m = SimpleMask();
  return m + QStringLiteral(";[RED]-") + m + QLatin1Char(';') + (fShowZero ? m : fZero);
}

// Narrow ranges get more decimals so that neighbouring values can be told apart, and the column's
// own decimals play no part.
QString TDataDefinitionElement::RangeMask(double aRange) const
{
  QString mask = QStringLiteral("#,##0");
  // Keeps zero away from log10, which would give minus infinity and could not be converted to int.
  // Such a range gets no decimals.
  if (std::fabs(aRange) > kZero) {
    // A range of 50 has a truncated logarithm of 1 and needs 0 decimals, 5 has 0 and needs 1, and
    // 0.05 has -1 and needs 2, giving #,##0.00. The max stops larger ranges from asking for a
    // negative count.
    const int n = std::max(0, 1 - int(std::trunc(std::log10(std::fabs(aRange)))));
    if (n > 0)
      mask += QLatin1Char('.') + QString(n, QLatin1Char('0'));
  }
  return fPrefix + mask + fSuffix;
}

// Turns a value into display text. A detPercentage column stores fractions: 0.125 with one decimal
// becomes 12.5 and then 12.5% in a locale with a decimal point.
QString TDataDefinitionElement::Format(double v, bool showPrefix, bool showSuffix, bool alwaysShowZero) const
{
  // The test uses the stored value, before any scaling to percent or rounding. A value that only
  // rounds to zero passes on and is written with its digits.
  if (!fShowZero && std::fabs(v) <= kZero && !alwaysShowZero)
    return fZero;
  // The mask (showPrefix, showSuffix, grouped), applied directly.
  const bool percentage = fDataType == detPercentage;
  QString text = FormatNumber(percentage ? v * 100 : v, fDecimals, true);
  // The sign is taken off and put back after the prefix, so -1234.5 with prefix $ and two decimals
  // reads -$1,234.50 and not $-1,234.50.
  const bool negative = text.startsWith(QLatin1Char('-'));
  if (negative)
    text.remove(0, 1);
  if (showPrefix && !fPrefix.trimmed().isEmpty())
    text.prepend(fPrefix);
  if (showSuffix && !fSuffix.trimmed().isEmpty())
    text += fSuffix;
  if (negative)
    text.prepend(QLatin1Char('-'));
  // The percent sign follows the suffix and is added whether or not the suffix is shown.
  if (percentage)
    text += QLatin1Char('%');
  return text;
}

// Matches only a column with exactly one source field, and compares it with regard to case, unlike
// the default of the list form.
bool TDataDefinitionElement::IsSame(const QString& aID) const
{
  return fSourceFields.size() == 1 && fSourceFields.front() == aID;
}

// Order does not matter: the sizes must agree and each source field must occur somewhere in aID.
// Two empty lists count as the same.
bool TDataDefinitionElement::IsSame(const QStringList& aID, Qt::CaseSensitivity cs) const
{
  if (fSourceFields.size() != aID.size())
    return false;
  for (const QString& s : fSourceFields)
    if (!aID.contains(s, cs))
      return false;
  return true;
}

// Hands the column to the installed handler, which does the actual work. Without a handler nothing
// happens.
void TDataDefinitionElement::ResetIndexData()
{
  if (fResetIndex)
    fResetIndex(this);
}

// A weight of practically zero makes the range irrelevant, so a new column with weight 0 and range
// 0 to 0 passes. With a weight of 5 that same range fails, as the maximum must lie above the
// minimum.
bool TDataDefinitionElement::ValidIndexWeight() const
{
  return std::fabs(fIndexWeight) <= kZero || fIndexMaximum > fIndexMinimum;
}

// ---------------------------------------------------------------------------
// TDataDefinition

TDataDefinition::TDataDefinition(TOnConfigureDataDefinition xOnConfigNumericData,
                                 TOnConfigureDataDefinition xOnConfigAccountTextData,
                                 TOnConfigureDataDefinition xOnConfigZipcodeTextData,
                                 TOnDataElementEvent xOnResetIndex)
    : fOnConfigureNumericData(std::move(xOnConfigNumericData)),
      fOnConfigureAccountTextData(std::move(xOnConfigAccountTextData)),
      fOnResetIndex(std::move(xOnResetIndex)),
      fOnConfigureZipcodeTextData(std::move(xOnConfigZipcodeTextData))
{
}

// Frees the columns with their lists, so pointers obtained from the accessors or the Add methods
// end here at the latest.
TDataDefinition::~TDataDefinition() = default;

// Applies the same scope test as UpdateDataIndexes, so without the filter the result equals the
// size of zList. The filtered count is no bound for GetZipData, because zList also holds the
// columns left out of the report.
std::int32_t TDataDefinition::ZipDataCount(bool onlyIncluded) const
{
  std::int32_t n = 0;
  for (const auto& e : fList)
    if (e->DataScope() != desAccount && (!onlyIncluded || e->IncludeInReport()))
      ++n;
  return n;
}

// Counterpart of ZipDataCount for aList. A desBoth column is counted by both methods, so their sum
// can exceed NumericCount().
std::int32_t TDataDefinition::AccountDataCount(bool onlyIncluded) const
{
  std::int32_t n = 0;
  for (const auto& e : fList)
    if (e->DataScope() != desZipcode && (!onlyIncluded || e->IncludeInReport()))
      ++n;
  return n;
}

std::int32_t TDataDefinition::ZipTextDataCount(bool onlyIncluded) const
{
  std::int32_t n = 0;
  for (const auto& e : fZipcodeTextData)
    if (!onlyIncluded || e->IncludeInReport())
      ++n;
  return n;
}

std::int32_t TDataDefinition::AccountTextDataCount(bool onlyIncluded) const
{
  std::int32_t n = 0;
  for (const auto& e : fAccountTextData)
    if (!onlyIncluded || e->IncludeInReport())
      ++n;
  return n;
}

TDataDefinitionElement* TDataDefinition::GetData(std::int32_t i) const
{
  CheckListIndex(fList, i, "Data definition");
  return fList[std::size_t(i)].get();
}

// Count and order stay the same and no configure handler runs. The column that stood at i is
// freed, so pointers to it become invalid.
void TDataDefinition::SetData(std::int32_t i, std::unique_ptr<TDataDefinitionElement> xData)
{
  CheckListIndex(fList, i, "Data definition");
  if (!xData)
    throw std::invalid_argument("Data definition: no column given");
  // Binding comes first, while xData still owns the column. From then on its scope changes reach
  // this definition.
  Bind(xData.get());
  fList[std::size_t(i)] = std::move(xData);
  // The new column may have another scope than the old one, so both maps are rebuilt, which also
  // gives it its index.
  UpdateDataIndexes();
}

// Takes a position among the zip columns, not a column index. With the scopes desAccount, desBoth,
// desZipcode, zList is {1, 2}, so position 0 returns column 1.
TDataDefinitionElement* TDataDefinition::GetZipData(std::int32_t i) const
{
  CheckListIndex(zList, i, "Zip data column");
  return GetData(zList[std::size_t(i)]);
}

TDataDefinitionElement* TDataDefinition::GetAccountData(std::int32_t i) const
{
  CheckListIndex(aList, i, "Account data column");
  return GetData(aList[std::size_t(i)]);
}

TAccountTextDataDefinitionElement* TDataDefinition::AccountTextData(std::int32_t i) const
{
  CheckListIndex(fAccountTextData, i, "Account text column");
  return fAccountTextData[std::size_t(i)].get();
}

TZipcodeTextDataDefinitionElement* TDataDefinition::ZipcodeTextData(std::int32_t i) const
{
  CheckListIndex(fZipcodeTextData, i, "Zip code text column");
  return fZipcodeTextData[std::size_t(i)].get();
}

// Compares addresses, so an equal copy of a column is not found. Gives -1 for a column that is not
// in this definition.
std::int32_t TDataDefinition::IndexOf(const TDataDefinitionElement* xData) const
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i].get() == xData)
      return std::int32_t(i);
  return -1;
}

// Searches from the end: when several columns share a name, the last one is found. The comparison
// regards case.
std::int32_t TDataDefinition::IndexOf(const QString& xDataName) const
{
  for (std::int32_t i = NumericCount() - 1; i >= 0; --i)
    if (fList[std::size_t(i)]->Name() == xDataName)
      return i;
  return -1;
}

// The reverse of a lookup in aList. With aList {1, 2}, column 2 gives position 1, and column 0,
// which is for zip codes only, gives -1.
std::int32_t TDataDefinition::IndexToAccountIndex(std::int32_t aIndex) const
{
  for (std::size_t i = 0; i < aList.size(); ++i)
    if (aList[i] == aIndex)
      return std::int32_t(i);
  return -1;
}

// The meaning of the result depends on aDataType: a position in zList for desZipcode, in aList for
// desAccount, and a plain column index otherwise. Pass it to GetZipData, GetAccountData or GetData
// accordingly. The last match wins, and -1 means none.
std::int32_t TDataDefinition::GetIDIndex(const QString& aID, TDataElementScope aDataType) const
{
  switch (aDataType) {
  case desZipcode:
    for (std::int32_t i = std::int32_t(zList.size()) - 1; i >= 0; --i)
      if (fList[std::size_t(zList[std::size_t(i)])]->IsSame(aID))
        return i;
    return -1;
  case desAccount:
    for (std::int32_t i = std::int32_t(aList.size()) - 1; i >= 0; --i)
      if (fList[std::size_t(aList[std::size_t(i)])]->IsSame(aID))
        return i;
    return -1;
  default:
    for (std::int32_t i = NumericCount() - 1; i >= 0; --i)
      if (fList[std::size_t(i)]->IsSame(aID))
        return i;
    return -1;
  }
}

// Works like the single-name form and returns the same kinds of position, but compares the whole
// set of source fields.
std::int32_t TDataDefinition::GetIDIndex(const QStringList& aID, TDataElementScope aDataType,
                                         Qt::CaseSensitivity cs) const
{
  switch (aDataType) {
  case desZipcode:
    for (std::int32_t i = std::int32_t(zList.size()) - 1; i >= 0; --i)
      if (fList[std::size_t(zList[std::size_t(i)])]->IsSame(aID, cs))
        return i;
    return -1;
  case desAccount:
    for (std::int32_t i = std::int32_t(aList.size()) - 1; i >= 0; --i)
      if (fList[std::size_t(aList[std::size_t(i)])]->IsSame(aID, cs))
        return i;
    return -1;
  // Takes desBoth and every other value, and searches all numeric columns whatever their scope.
  default:
    for (std::int32_t i = NumericCount() - 1; i >= 0; --i)
      if (fList[std::size_t(i)]->IsSame(aID, cs))
        return i;
    return -1;
  }
}

void TDataDefinition::Bind(TDataDefinitionElement* e)
{
  // The callback captures this, so a bound column must not outlive the definition. Its presence is
  // also what the column's Integrity() tests.
  e->SetOnScopeChange([this](TDataDefinitionElement*) { UpdateDataIndexes(); });
  // The column receives the handler as it stands now. A handler set on the definition later does
  // not reach columns that are already bound.
  e->SetOnResetIndex(fOnResetIndex);
}

// Handlers are optional. Callers change the list first, so a handler already sees the new columns
// through its sender, while the entries of order refer to the old positions.
void TDataDefinition::Fire(const TOnConfigureDataDefinition& ev, const TDataDefinitionArray& order)
{
  if (ev)
    ev(this, order);
}

// Must run after any change to fList or to a column's scope, since the maps hold plain indexes
// that would otherwise point at the wrong columns. Scopes desBoth, desZipcode, desAccount give
// aList {0, 2} and zList {0, 1}.
void TDataDefinition::UpdateDataIndexes()
{
  aList.clear();
  zList.clear();
  for (std::size_t i = 0; i < fList.size(); ++i) {
    TDataDefinitionElement* e = fList[i].get();
    e->SetIndex(std::int32_t(i));
    // Both tests exclude the opposite scope instead of naming the wanted one, so desBoth enters
    // both maps, and so does a column marked 255.
    if (e->DataScope() != desZipcode)
      aList.push_back(std::int32_t(i));
    if (e->DataScope() != desAccount)
      zList.push_back(std::int32_t(i));
  }
}

// Appends xInc default columns. Two existing columns and xInc = 2 give the order {0, 1, -1, -1}.
// With xInc at zero or below no column is added, but the maps are rebuilt and a requested event is
// still raised.
void TDataDefinition::Add(std::int32_t xInc, bool propagateChanges)
{
  TDataDefinitionArray order = Identity(fList.size());
  for (std::int32_t k = 0; k < xInc; ++k) {
    auto e = std::make_unique<TDataDefinitionElement>();
    Bind(e.get());
    fList.push_back(std::move(e));
    order.push_back(-1);
  }
  UpdateDataIndexes();
  if (propagateChanges)
    Fire(fOnConfigureNumericData, order);
}

TDataDefinitionElement* TDataDefinition::AddNumeric(std::unique_ptr<TDataDefinitionElement> xData,
                                                    bool propagateChanges)
{
  if (!xData)
    throw std::invalid_argument("Data definition: no column given");
  // Currency columns take the settings of the definition and lose their own prefix, suffix and
  // decimals. This happens once, on adding, so a later change of the currency settings does not
  // reach them.
  if (xData->DataType() == detCurrency) {
    xData->SetPrefix(fPrefix);
    xData->SetSuffix(fSuffix);
    xData->SetDecimals(fDecimals);
  }
  TDataDefinitionArray order = Identity(fList.size());
  order.push_back(-1);
  // The raw pointer stays valid after the move below, because moving a unique_ptr hands over the
  // column without relocating it.
  TDataDefinitionElement* e = xData.get();
  e->SetIndex(std::int32_t(fList.size()));
  e->SetOnScopeChange([this](TDataDefinitionElement*) { UpdateDataIndexes(); });
  fList.push_back(std::move(xData));
  UpdateDataIndexes();
  if (propagateChanges)
    Fire(fOnConfigureNumericData, order);
  // Installed only after the configure event, so a handler of that event meets the column before
  // it has this callback. The handler must not delete the new column, as it is used and returned
  // here afterwards.
  e->SetOnResetIndex(fOnResetIndex);
  return e;
}

// Text columns have no scope and need neither callbacks nor maps. They only get their position as
// index, and the definition keeps ownership of the returned column.
TAccountTextDataDefinitionElement* TDataDefinition::AddAccountTextField(
    std::unique_ptr<TAccountTextDataDefinitionElement> xTextData, bool propagateChanges)
{
  if (!xTextData)
    throw std::invalid_argument("Data definition: no text column given");
  TDataDefinitionArray order = Identity(fAccountTextData.size());
  order.push_back(-1);
  TAccountTextDataDefinitionElement* e = xTextData.get();
  fAccountTextData.push_back(std::move(xTextData));
  // The column is already in the list at this point, so its position is the size less one.
  e->SetIndex(std::int32_t(fAccountTextData.size()) - 1);
  if (propagateChanges)
    Fire(fOnConfigureAccountTextData, order);
  return e;
}

// Does for zip code text what AddAccountTextField does for accounts, with its own list and its own
// handler.
TZipcodeTextDataDefinitionElement* TDataDefinition::AddZipcodeTextField(
    std::unique_ptr<TZipcodeTextDataDefinitionElement> xTextData, bool propagateChanges)
{
  if (!xTextData)
    throw std::invalid_argument("Data definition: no text column given");
  TDataDefinitionArray order = Identity(fZipcodeTextData.size());
  order.push_back(-1);
  TZipcodeTextDataDefinitionElement* e = xTextData.get();
  fZipcodeTextData.push_back(std::move(xTextData));
  e->SetIndex(std::int32_t(fZipcodeTextData.size()) - 1);
  if (propagateChanges)
    Fire(fOnConfigureZipcodeTextData, order);
  return e;
}

namespace {

// Order left after removing column k: four columns and k = 1 give {0, 2, 3}. It must be built
// before the erase, since it takes its length from the old list.
template <typename T>
TDataDefinitionArray WithoutIndex(const std::vector<T>& list, std::int32_t k)
{
  TDataDefinitionArray order;
  order.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (std::int32_t(i) != k)
      order.push_back(std::int32_t(i));
  return order;
}

// Finds a column by address. A null pointer or a column of another definition gives -1, which the
// pointer forms of the Delete methods treat as nothing to do.
template <typename T>
std::int32_t Position(const std::vector<std::unique_ptr<T>>& list, const T* x)
{
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == x)
      return std::int32_t(i);
  return -1;
}

}  // namespace

// Erasing frees the column, so pointers to it are invalid before the handler runs. The maps are
// rebuilt ahead of the event, so the handler can use GetZipData and GetAccountData.
void TDataDefinition::DeleteNumeric(std::int32_t xIndex)
{
  CheckListIndex(fList, xIndex, "Data definition");
  const TDataDefinitionArray order = WithoutIndex(fList, xIndex);
  fList.erase(fList.begin() + xIndex);
  UpdateDataIndexes();
  Fire(fOnConfigureNumericData, order);
}

// Ignores a column that is not in the list, whereas the index form throws for a bad index.
void TDataDefinition::DeleteNumeric(TDataDefinitionElement* xData)
{
  const std::int32_t i = Position(fList, xData);
  if (i >= 0)
    DeleteNumeric(i);
}

void TDataDefinition::DeleteAccountTextField(std::int32_t xIndex)
{
  CheckListIndex(fAccountTextData, xIndex, "Account text column");
  const TDataDefinitionArray order = WithoutIndex(fAccountTextData, xIndex);
  fAccountTextData.erase(fAccountTextData.begin() + xIndex);
  Fire(fOnConfigureAccountTextData, order);
}

void TDataDefinition::DeleteAccountTextField(TAccountTextDataDefinitionElement* xData)
{
  const std::int32_t i = Position(fAccountTextData, xData);
  if (i >= 0)
    DeleteAccountTextField(i);
}

void TDataDefinition::DeleteZipcodeTextField(std::int32_t xIndex)
{
  CheckListIndex(fZipcodeTextData, xIndex, "Zip code text column");
  const TDataDefinitionArray order = WithoutIndex(fZipcodeTextData, xIndex);
  fZipcodeTextData.erase(fZipcodeTextData.begin() + xIndex);
  Fire(fOnConfigureZipcodeTextData, order);
}

void TDataDefinition::DeleteZipcodeTextField(TZipcodeTextDataDefinitionElement* xData)
{
  const std::int32_t i = Position(fZipcodeTextData, xData);
  if (i >= 0)
    DeleteZipcodeTextField(i);
}

// Swaps the owning pointers, so both columns keep their addresses. With three columns, exchanging
// 0 and 2 gives the order {2, 1, 0}. Equal indexes change nothing but still raise the event.
void TDataDefinition::ExchangeNumeric(std::int32_t i1, std::int32_t i2)
{
  CheckListIndex(fList, i1, "Data definition");
  CheckListIndex(fList, i2, "Data definition");
  TDataDefinitionArray order = Identity(fList.size());
  std::swap(order[std::size_t(i1)], order[std::size_t(i2)]);
  std::swap(fList[std::size_t(i1)], fList[std::size_t(i2)]);
  UpdateDataIndexes();
  Fire(fOnConfigureNumericData, order);
}

void TDataDefinition::ExchangeAccountText(std::int32_t i1, std::int32_t i2)
{
  CheckListIndex(fAccountTextData, i1, "Account text column");
  CheckListIndex(fAccountTextData, i2, "Account text column");
  TDataDefinitionArray order = Identity(fAccountTextData.size());
  std::swap(order[std::size_t(i1)], order[std::size_t(i2)]);
  std::swap(fAccountTextData[std::size_t(i1)], fAccountTextData[std::size_t(i2)]);
  Fire(fOnConfigureAccountTextData, order);
}

// Both indexes are checked before anything is touched, so a bad one throws with the list
// unchanged.
void TDataDefinition::ExchangeZipcodeText(std::int32_t i1, std::int32_t i2)
{
  CheckListIndex(fZipcodeTextData, i1, "Zip code text column");
  CheckListIndex(fZipcodeTextData, i2, "Zip code text column");
  TDataDefinitionArray order = Identity(fZipcodeTextData.size());
  std::swap(order[std::size_t(i1)], order[std::size_t(i2)]);
  std::swap(fZipcodeTextData[std::size_t(i1)], fZipcodeTextData[std::size_t(i2)]);
  Fire(fOnConfigureZipcodeTextData, order);
}

// Drops the columns whose type or scope was marked 255 while loading. If column 1 of four is
// marked, the handler gets {0, 2, 3}. The event is raised even when nothing was dropped.
void TDataDefinition::DeleteInvalid()
{
  TDataDefinitionArray order;
  std::vector<std::unique_ptr<TDataDefinitionElement>> kept;
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const auto& e = fList[i];
    if (std::uint8_t(e->DataType()) == kInvalidDataEnum || std::uint8_t(e->DataScope()) == kInvalidDataEnum)
      continue;
    order.push_back(std::int32_t(i));
    // Leaves a null entry behind in fList. No other method meets it, because the whole list is
    // replaced right after the loop.
    kept.push_back(std::move(fList[i]));
  }
  // The invalid columns were never moved out, so this assignment frees them.
  fList = std::move(kept);
  UpdateDataIndexes();
  Fire(fOnConfigureNumericData, order);
}

// Leaves the lists alone and announces numeric and account text columns with -1 throughout, so the
// handlers see each of them as new and find no old position to carry over.
void TDataDefinition::Replicate()
{
  Fire(fOnConfigureNumericData, TDataDefinitionArray(fList.size(), -1));
  Fire(fOnConfigureAccountTextData, TDataDefinitionArray(fAccountTextData.size(), -1));
}

// Empties all lists and both maps without raising an event. The currency settings and the handlers
// stay.
void TDataDefinition::Clear()
{
  fList.clear();
  fAccountTextData.clear();
  fZipcodeTextData.clear();
  aList.clear();
  zList.clear();
}

void TDataDefinition::ResetWeights()
{
  for (auto& e : fList)
    e->ResetWeights();
}

void TDataDefinition::ResetIndexData()
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    fList[i]->ResetIndexData();
}

// Plain sum over all numeric columns, including those left out of the report. It is 0 without
// columns.
double TDataDefinition::TotalIndexWeight() const
{
  double total = 0;
  for (const auto& e : fList)
    total += e->IndexWeight();
  return total;
}

// One bad column is enough to fail, and a definition without columns passes.
bool TDataDefinition::ValidIndexWeights() const
{
  for (const auto& e : fList)
    if (!e->ValidIndexWeight())
      return false;
  return true;
}

// Checks that each numeric column still has a scope callback, which Bind and AddNumeric install.
bool TDataDefinition::Integrity() const
{
  for (const auto& e : fList)
    if (!e->Integrity())
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// Binary and JSON forms

namespace {

// The position of a name is the ordinal of its enumerator, so these tables must keep the order of
// the enums in the header. The names are written to JSON, and renaming one makes older texts load
// as 255.
constexpr std::array<const char*, 3> kScopeNames{"desZipcode", "desAccount", "desBoth"};
constexpr std::array<const char*, 7> kTypeNames{"detNumeric", "detCurrency", "detPercentage", "detCustom",
                                                "detIndex",   "detWorkload", "detDate"};
constexpr std::array<const char*, 3> kAlignNames{"taLeftJustify", "taRightJustify", "taCenter"};

// The bound test matters because a column may carry 255, which would read far beyond the table.
template <std::size_t N>
const char* EnumName(const std::array<const char*, N>& names, std::uint8_t v)
{
  return v < N ? names[v] : "";
}

// A member holding one of the names: its ordinal; an unknown name gives
// 255; a missing member or one that is no string leaves v unchanged.
template <std::size_t N>
void ReadEnum(const TJsonValue& obj, const char* key, const std::array<const char*, N>& names, std::uint8_t& v)
{
  const TJsonValue* m = JsonMember(obj, key);
  if (!m || !m->IsString())
    return;
  const QString text = JsonValueAsString(*m);
  for (std::size_t i = 0; i < N; ++i)
    if (text == QLatin1String(names[i])) {
      v = std::uint8_t(i);
      return;
    }
  v = kInvalidDataEnum;
}

// An ordinal read from a file: values outside the enumeration mark the
// column invalid.
std::uint8_t StoredOrdinal(std::int32_t v, std::size_t count)
{
  return v >= 0 && std::size_t(v) < count ? std::uint8_t(v) : kInvalidDataEnum;
}

// Smallest size of a stored column, 55 bytes: four bytes for each of the thirteen integers,
// strings and string lists of a version 1 record, and one for each of its three flags. It must not
// grow with fields that only later versions have, as older records are shorter.
constexpr std::size_t kMinColumnRecord = 4 * 13 + 3;

}  // namespace

void TDataDefinitionElement::Put(TBinaryWriter& stream) const
{
  // Record version. Get reads the index range and weight only above 1 and the decimals only above
  // 2, so a new field belongs at the end together with a higher number.
  stream.WriteInt32(3);
  StreamWriteString(stream, fName);
  stream.WriteInt32(fIndex);
  StreamWriteString(stream, fPrefix);
  StreamWriteString(stream, fSuffix);
  StreamWriteString(stream, fZero);
  stream.WriteBool(fRedNegative);
  stream.WriteBool(fShowZero);
  stream.WriteBool(fThousand);
  stream.WriteInt32(std::int32_t(fDataType));
  stream.WriteInt32(std::int32_t(fDataScope));
  stream.WriteInt32(fColWidth);
  StreamWriteString(stream, fDateAsString);
  StreamWriteString(stream, fDatabase);
  StreamWriteString(stream, fCopyright);
  StreamWriteStrings(stream, fSourceFields);
  stream.WriteDouble(fIndexMinimum);
  stream.WriteDouble(fIndexMaximum);
  stream.WriteDouble(fIndexWeight);
  stream.WriteInt32(fDecimals);
}

// Reads the fields in exactly the order Put writes them, as nothing in the stream names them.
// Fields that an older version lacks keep the values the column already had.
void TDataDefinitionElement::Get(TBinaryReader& stream)
{
  const std::int32_t version = stream.ReadInt32("data column version");
  fName = StreamReadString(stream);
  // Only provisional when a whole definition is loaded, since the closing UpdateDataIndexes
  // numbers the columns by position.
  fIndex = stream.ReadInt32("data column index");
  fPrefix = StreamReadString(stream);
  fSuffix = StreamReadString(stream);
  fZero = StreamReadString(stream);
  fRedNegative = stream.ReadBool("data column red-negative flag");
  fShowZero = stream.ReadBool("data column show-zero flag");
  fThousand = stream.ReadBool("data column thousands flag");
  // Assigned directly, because SetDataType would clear the prefix and suffix just read when the
  // type changes to detNumeric.
  fDataType = TDataElementType(StoredOrdinal(stream.ReadInt32("data column type"), kTypeNames.size()));
  // Goes through the setter, so a column bound to a definition has its maps rebuilt when the
  // stored scope differs.
  SetDataScope(TDataElementScope(StoredOrdinal(stream.ReadInt32("data column scope"), kScopeNames.size())));
  fColWidth = stream.ReadInt32("data column width");
  fDateAsString = StreamReadString(stream);
  fDatabase = StreamReadString(stream);
  fCopyright = StreamReadString(stream);
  StreamReadStrings(stream, fSourceFields);
  if (version > 1) {
    fIndexMinimum = stream.ReadDouble("data column index minimum");
    fIndexMaximum = stream.ReadDouble("data column index maximum");
    fIndexWeight = stream.ReadDouble("data column index weight");
  }
  if (version > 2)
    fDecimals = stream.ReadInt32("data column decimals");
}

void TDataDefinitionElement::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fName, "Name");
  JsonWriteString(writer, QString::fromLatin1(EnumName(kScopeNames, fDataScope)), "Data Scope");
  JsonWriteString(writer, QString::fromLatin1(EnumName(kTypeNames, fDataType)), "Data Type");
  JsonWriteString(writer, fPrefix, "Format Prefix");
  JsonWriteString(writer, fSuffix, "Format Suffix");
  JsonWriteInteger(writer, fDecimals, "Format Decimals");
  JsonWriteBoolean(writer, fThousand, "Format Thousands");
  JsonWriteBoolean(writer, fRedNegative, "Format Red Negative");
  JsonWriteString(writer, fZero, "Format Zero");
  JsonWriteBoolean(writer, fShowZero, "Format Show Zero");
  JsonWriteInteger(writer, fColWidth, "Column Width");
  JsonWriteFloat(writer, fIndexWeight, "Index Weight");
  JsonWriteFloat(writer, fIndexMinimum, "Index Minimum");
  JsonWriteFloat(writer, fIndexMaximum, "Index Maximum");
  JsonWriteBoolean(writer, fIncludeInReport, "Include In Report");
  writer.EndObject();
}

void TDataDefinitionElement::ReadProperties(const TJsonValue& object)
{
  JsonReadString(object, fName, "Name", QString());
  // Starts from the current scope, which therefore survives when the member is missing or is no
  // string.
  std::uint8_t scope = fDataScope;
  ReadEnum(object, "Data Scope", kScopeNames, scope);
  SetDataScope(TDataElementScope(scope));
  std::uint8_t type = fDataType;
  ReadEnum(object, "Data Type", kTypeNames, type);
  fDataType = TDataElementType(type);
  JsonReadString(object, fPrefix, "Format Prefix", QString());
  JsonReadString(object, fSuffix, "Format Suffix", QString());
  JsonReadInteger(object, fDecimals, "Format Decimals");
  JsonReadBoolean(object, fThousand, "Format Thousands", false);
  JsonReadBoolean(object, fRedNegative, "Format Red Negative", false);
  JsonReadString(object, fZero, "Format Zero", QString());
  JsonReadBoolean(object, fShowZero, "Format Show Zero", false);
  JsonReadInteger(object, fColWidth, "Column Width");
  JsonReadFloat(object, fIndexWeight, "Index Weight");
  JsonReadFloat(object, fIndexMinimum, "Index Minimum");
  JsonReadFloat(object, fIndexMaximum, "Index Maximum");
  JsonReadBoolean(object, fIncludeInReport, "Include In Report", true);
}

void TTextDataDefinitionElement::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fName, "Name");
  JsonWriteString(writer, QString::fromLatin1(EnumName(kAlignNames, fTextAlign)), "Text Alignment");
  JsonWriteInteger(writer, fColWidth, "Column Width");
  JsonWriteBoolean(writer, fIncludeInReport, "Include In Report");
  writer.EndObject();
}

void TTextDataDefinitionElement::ReadProperties(const TJsonValue& object)
{
  JsonReadString(object, fName, "Name", QString());
  std::uint8_t align = fTextAlign;
  ReadEnum(object, "Text Alignment", kAlignNames, align);
  fTextAlign = TAlignment(align);
  JsonReadInteger(object, fColWidth, "Column Width");
  JsonReadBoolean(object, fIncludeInReport, "Include In Report", false);
}

// The order of the items is the format that Get relies on. Each column writes its own version, so
// column records can be extended without touching this header.
void TDataDefinition::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  stream.WriteInt32(fDecimals);
  StreamWriteString(stream, fPrefix);
  StreamWriteString(stream, fSuffix);
  StreamWriteString(stream, fCurrency);
  stream.WriteInt32(NumericCount());
  for (const auto& e : fList)
    e->Put(stream);
}

void TDataDefinition::Get(TBinaryReader& stream)
{
  // The version is read only to move past it, since there is one layout so far.
  stream.ReadInt32("data definition version");
  fDecimals = stream.ReadInt32("currency decimals");
  fPrefix = StreamReadString(stream);
  fSuffix = StreamReadString(stream);
  fCurrency = StreamReadString(stream);
  const std::int32_t n = stream.ReadCount("data column count", kMinColumnRecord);
  fList.clear();
  // Creates n bound default columns for the loop below to fill. Passing false keeps the handler
  // from seeing columns that are still empty.
  Add(n, false);
  // A scope read here may call UpdateDataIndexes in the middle of the loop. That is harmless to
  // the iteration, because it changes the maps and indexes but not fList.
  for (auto& e : fList)
    e->Get(stream);
  // Needed even if no scope changed, because each Get has overwritten the column's index with the
  // stored one.
  UpdateDataIndexes();
}

void TDataDefinition::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fCurrency, "Currency");
  JsonWriteString(writer, fPrefix, "Currency Prefix");
  JsonWriteString(writer, fSuffix, "Currency Suffix");
  JsonWriteInteger(writer, fDecimals, "Decimals");
  writer.Key("Data Elements");
  writer.StartArray();
  for (const auto& e : fList)
    e->WriteProperties(writer);
  writer.EndArray();
  writer.Key("Text Elements");
  writer.StartArray();
  for (const auto& e : fAccountTextData)
    e->WriteProperties(writer);
  writer.EndArray();
  writer.Key("Zip Code Text Elements");
  writer.StartArray();
  for (const auto& e : fZipcodeTextData)
    e->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TDataDefinition::ReadProperties(const TJsonValue& object)
{
  // Loading replaces the old columns instead of adding to them, and gives no configure event for
  // either step.
  Clear();
  JsonReadString(object, fCurrency, "Currency", QString());
  // The currency settings must be read before the columns, since AddNumeric copies them into each
  // detCurrency column.
  JsonReadString(object, fPrefix, "Currency Prefix", QString());
  JsonReadString(object, fSuffix, "Currency Suffix", QString());
  JsonReadInteger(object, fDecimals, "Decimals");
  if (const TJsonValue* a = JsonReadArray(object, "Data Elements"))
    for (const TJsonValue& v : a->GetArray())
      if (v.IsObject()) {
        auto e = std::make_unique<TDataDefinitionElement>();
        // Filled before it is added, so AddNumeric already knows the type and scope, and the scope
        // change has no callback to run yet.
        e->ReadProperties(v);
        // For a detCurrency column this replaces the prefix, suffix and decimals just read with
        // those of the definition.
        AddNumeric(std::move(e), false);
      }
  if (const TJsonValue* a = JsonReadArray(object, "Text Elements"))
    for (const TJsonValue& v : a->GetArray())
      if (v.IsObject()) {
        auto e = std::make_unique<TAccountTextDataDefinitionElement>();
        e->ReadProperties(v);
        AddAccountTextField(std::move(e), false);
      }
  if (const TJsonValue* a = JsonReadArray(object, "Zip Code Text Elements"))
    for (const TJsonValue& v : a->GetArray())
      if (v.IsObject()) {
        auto e = std::make_unique<TZipcodeTextDataDefinitionElement>();
        e->ReadProperties(v);
        AddZipcodeTextField(std::move(e), false);
      }
  UpdateDataIndexes();
}
