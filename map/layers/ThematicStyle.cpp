/*
 * Turns numbers into map colours: a style holds an ordered list of value ranges with a colour
 * each, and GetColor finds the range of a value by binary search. Changing the category count,
 * data type, data index or point zip-code option re-splits the ranges through SetDistribution,
 * which reaches the virtual SetEqualCount or CalculateRange; the zip-code and territory styles
 * answer these with values read from the alignment. Categories report edits of their start or end
 * to the style, which adjusts the neighbours, and fUpdating silences that while a split writes the
 * ranges itself. Styles are stored as ini sections, binary records or project JSON.
 */
#include "map/layers/ThematicStyle.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryDataType.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Indexed by the enum value, so the order must follow TThematicDataType; the same holds for the
// distribution names below.
const char* const kDataTypeNames[] = {"zdtNone", "zdtSegmentCount", "zdtData"};
const char* const kDistributionNames[] = {"tdEqualRange", "tdEqualCount", "tdCustom"};

// More categories than any colour ramp holds: a damaged style file.
constexpr int kMaxFileCategories = 100000;

}  // namespace

QString ThematicDataTypeName(TThematicDataType type)
{
  // The enum is unsigned, so the upper bound is the only check needed. The invalid value 255 gives
  // an empty name, which ThematicDataTypeFromName turns back into 255.
  return type <= zdtData ? QString::fromLatin1(kDataTypeNames[type]) : QString();
}

TThematicDataType ThematicDataTypeFromName(const QString& name)
{
  for (int i = 0; i <= zdtData; ++i)
    if (name == QLatin1String(kDataTypeNames[i]))
      return TThematicDataType(i);
  return TThematicDataType(ThematicInvalidEnum);
}

QString ThematicDistributionName(TThematicDistribution distribution)
{
  return distribution <= tdCustom ? QString::fromLatin1(kDistributionNames[distribution]) : QString();
}

// --- TThematicStyleElement ---------------------------------------------------

std::unique_ptr<TThematicStyleElement> TThematicStyleElement::Copy(const TThematicStyleElement& other)
{
  // Writes the fields directly and leaves the handlers unset: those of the other category are
  // bound to the style that owns it. Add hooks the copy to its new style.
  auto element = std::make_unique<TThematicStyleElement>();
  element->fStartValue = other.fStartValue;
  element->fEndValue = other.fEndValue;
  element->fColor = other.fColor;
  element->fIndex = other.fIndex;
  return element;
}

// Stores the value before firing, so the handler already sees the new start. The equality test is
// what ends the chain of calls when neighbouring categories adjust each other.
void TThematicStyleElement::SetStartValue(double value)
{
  if (value == fStartValue)
    return;
  fStartValue = value;
  if (fOnNewStartValue)
    fOnNewStartValue(this, value);
}

void TThematicStyleElement::SetEndValue(double value)
{
  if (value == fEndValue)
    return;
  fEndValue = value;
  if (fOnNewEndValue)
    fOnNewEndValue(this, value);
}

void TThematicStyleElement::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteFloat(writer, fStartValue, "Start Value");
  JsonWriteFloat(writer, fEndValue, "End Value");
  JsonWriteInteger(writer, std::int32_t(fColor), "Color");
  JsonWriteInteger(writer, fIndex, "Index");
  writer.EndObject();
}

// Assigns the fields without the setters, so a category already hooked to a style can be read
// without moving its neighbours.
void TThematicStyleElement::ReadProperties(const TJsonValue& obj)
{
  JsonReadFloat(obj, fStartValue, "Start Value");
  JsonReadFloat(obj, fEndValue, "End Value");
  JsonReadColor(obj, fColor, "Color");
  JsonReadInteger(obj, fIndex, "Index");
}

// --- TThematicStyle ----------------------------------------------------------

TThematicStyle::TThematicStyle(TSalesForceAlignment* alignment) : fAlignment(alignment) {}

TThematicStyle::~TThematicStyle() = default;

// The handlers capture this, which holds because the style owns its categories and cannot be
// copied. Values set before Add therefore fire nothing, and an index set before Add is replaced by
// the position.
void TThematicStyle::Add(std::unique_ptr<TThematicStyleElement> element)
{
  element->SetOnNewEndValue([this](TThematicStyleElement* e, double v) { NewEndValue(e, v); });
  element->SetOnNewStartValue([this](TThematicStyleElement* e, double v) { NewStartValue(e, v); });
  element->SetIndex(Count());
  fItems.push_back(std::move(element));
}

void TThematicStyle::Clear() { fItems.clear(); }

// An element that is not in the list gives index -1, which the other overload ignores.
void TThematicStyle::Delete(TThematicStyleElement* element)
{
  Delete(IndexOf(element));
}

// Neither renumbers nor re-splits: the other categories keep their Index and range, so a gap
// remains in the values until the next split.
void TThematicStyle::Delete(int index)
{
  if (index >= 0 && index < Count())
    fItems.erase(fItems.begin() + index);
}

int TThematicStyle::IndexOf(const TThematicStyleElement* element) const
{
  for (int i = 0; i < Count(); ++i)
    if (fItems[std::size_t(i)].get() == element)
      return i;
  return -1;
}

// The reference is writable even on a const style, and a start or end set through it runs the
// neighbour rule.
TThematicStyleElement& TThematicStyle::GetElement(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *fItems[std::size_t(index)];
}

void TThematicStyle::SetCount(int count)
{
  count = std::max(count, 0);
  if (count == Count())
    return;
  while (Count() < count) {
    auto element = std::make_unique<TThematicStyleElement>();
    // Read before Add, while back() is still the previous last category, so growth repeats its
    // colour.
    if (!fItems.empty())  // without categories the new ones keep the default colour
      element->SetColor(fItems.back()->Color());
    Add(std::move(element));
  }
  while (Count() > count)
    fItems.pop_back();
  // Set before Resplit, which splits by whatever distribution is stored here.
  fDistribution = tdEqualRange;
  Resplit();
}

TColor TThematicStyle::GetColor(double value) const
{
  // The negated tests also send NaN to white.
  if (fItems.empty() || !(value >= fMinimum) || !(value <= fMaximum))
    return clWhite;
  // A value on a shared boundary belongs to the lower category, because a value equal to a start
  // moves the search left. With 0-10, 10-20 and 20-30, the value 10 first meets the middle range,
  // goes left and returns the first colour.
  int lo = 0;
  int hi = Count() - 1;
  do {
    const int mid = (lo + hi) / 2;
    const TThematicStyleElement& element = *fItems[std::size_t(mid)];
    if (value <= element.StartValue())
      hi = mid;
    else if (value <= element.EndValue())
      return element.Color();
    else
      lo = mid + 1;
  } while (hi > lo);
  // Reached when no range held the value inside the loop, as for the minimum itself or a value in
  // the gap between two count ranges: with 0-3 and 4-7, 3.5 takes the second colour. When lo has
  // passed hi by one, the halved sum is still hi, so the index stays in the list.
  return fItems[std::size_t((lo + hi) / 2)]->Color();
}

// tdCustom also gets equal ranges while staying stored as custom, so any re-split of a custom
// style replaces the ranges set by hand.
void TThematicStyle::SetDistribution(TThematicDistribution distribution)
{
  fDistribution = distribution;
  if (distribution == tdEqualCount)
    SetEqualCount();
  else
    SetEqualRange();
}

void TThematicStyle::SetEqualRange()
{
  // Without this flag each setter below would run the neighbour rule, which would move ranges
  // already written and mark the distribution as custom.
  fUpdating = true;
  // The base class does nothing here and so splits the Minimum and Maximum it already has.
  CalculateRange();
  if (!fItems.empty()) {
    // A range of 0 to 100 with 4 categories gives a width of 25 and the ranges 0-25, 25-50, 50-75
    // and 75-100.
    const double width = (fMaximum - fMinimum) / Count();
    for (int i = 0; i < Count(); ++i) {
      fItems[std::size_t(i)]->SetStartValue(fMinimum + i * width);
      fItems[std::size_t(i)]->SetEndValue(fMinimum + (i + 1) * width);
    }
  }
  fUpdating = false;
}

void TThematicStyle::SetRangeOf(const std::vector<double>& values)
{
  // Starting values beyond the expected data, so the first value replaces both. Without values the
  // minimum stays above the maximum, and GetColor then answers white for everything.
  fMinimum = 1e20;
  fMaximum = -1e20;
  for (const double v : values) {
    if (v < fMinimum)
      fMinimum = v;
    if (v > fMaximum)
      fMaximum = v;
  }
}

// Traced with the values 1 to 10 and 3 categories: the shares are 3, 3 and the rest. Data ranges
// become 1-3.5, 3.5-6.5 and 6.5-10; count ranges become 1-3, 4-6 and 7-10.
void TThematicStyle::SplitEqualCount(std::vector<double>& values, bool thinToItems)
{
  constexpr double kTolerance = 1e-6;
  const int n = int(values.size());
  if (n == 0) {
    SetRangeOf(values);
    return;
  }
  fUpdating = true;
  // Exact order: values within the tolerance are neighbours either way.
  std::sort(values.begin(), values.end());
  fMinimum = values.front();
  fMaximum = values.back();

  // Keeps categories spread evenly over the old list, so the colours still span most of the ramp:
  // 3 items and 7 categories give a step of 2.33 and keep positions 0, 2 and 5. The step is above
  // 1, so no position is picked twice. The dropped categories are destroyed and Count() shrinks
  // for good.
  if (thinToItems && n < Count()) {
    const double step = double(Count()) / n;
    std::vector<std::unique_ptr<TThematicStyleElement>> kept;
    for (int d = 0; d < n; ++d) {
      const long position = std::lrint(d * step);
      if (position >= 0 && position < Count() && fItems[std::size_t(position)])
        kept.push_back(std::move(fItems[std::size_t(position)]));
    }
    fItems = std::move(kept);
  }

  const bool data = fDataType == zdtData;
  // Taken after the thinning, which may have shortened the list.
  const int count = Count();
  // Number of sorted items already given to earlier categories, and so the position of the first
  // item still to be placed.
  int p = 0;
  for (int i = 0; i < count; ++i) {
    TThematicStyleElement& category = *fItems[std::size_t(i)];
    // The remaining items are divided over the remaining categories, so a category that took extra
    // equal items leaves smaller shares to the later ones. It is 0 when fewer items than
    // categories are left.
    const int share = (n - p) / (count - i);
    double start = fMinimum;
    if (i > 0) {
      start = fItems[std::size_t(i - 1)]->EndValue();
      // Count ranges are whole numbers one apart, while data ranges share their boundary.
      if (!data)
        start += 1;
    }
    category.SetStartValue(start);
    // The range runs to the maximum when there is nothing to divide, when this is the last
    // category, or when at most one item is left. Later categories then start at the maximum, or
    // one above it for counts.
    if (share == 0 || i == count - 1 || p >= n - 1) {
      category.SetEndValue(data ? fMaximum : std::max(fMaximum, start));
      continue;
    }
    p += share;
    // Items equal to the start stay together even beyond the share. For the data values 0, 0, 0,
    // 0, 5, 9 and 3 categories the share is 2, but p moves on to 4 and the first range ends at
    // 2.5, midway between 0 and 5.
    while (p < n && std::fabs(values[std::size_t(p)] - start) <= kTolerance)
      ++p;
    if (p > 0 && p < n - 1)
      category.SetEndValue(data ? (values[std::size_t(p - 1)] + values[std::size_t(p)]) / 2
                                : std::max(start, values[std::size_t(p - 1)]));
    else  // counts: a start past the maximum (more categories than items) is not left above its end
      category.SetEndValue(data ? fMaximum : std::max(fMaximum, start));
  }
  fUpdating = false;
}

void TThematicStyle::SetDataType(TThematicDataType type, int index)
{
  if (type == fDataType && index == fDataIndex)
    return;
  // Only a new type goes back to equal counts; a new index alone keeps the current distribution.
  if (type != fDataType)
    fDistribution = tdEqualCount;
  fDataType = type;
  fDataIndex = index;
  Resplit();
}

void TThematicStyle::SetDataType(TThematicDataType type)
{
  if (type == fDataType)
    return;
  fDataType = type;
  fDistribution = tdEqualCount;
  Resplit();
}

void TThematicStyle::SetDataIndex(int index)
{
  if (index == fDataIndex)
    return;
  fDataIndex = index;
  Resplit();
}

// With an odd number of categories the middle one keeps its colour. The stored flag also makes
// Apply read the other style's colours backwards.
void TThematicStyle::SetReversed(bool reversed)
{
  if (reversed == fReversed)
    return;
  fReversed = reversed;
  const int n = Count();
  for (int i = 0; i < n / 2; ++i) {
    TThematicStyleElement& a = *fItems[std::size_t(i)];
    TThematicStyleElement& b = *fItems[std::size_t(n - 1 - i)];
    const TColor c = a.Color();
    a.SetColor(b.Color());
    b.SetColor(c);
  }
}

// Runs after the end has been stored. Setting the neighbour's start fires NewStartValue there, so
// a large edit pushes through the list: with data ranges 0-10, 10-20 and 20-30, an end of 25 on
// the first gives 0-25, 25-25 and 25-30. Minimum and Maximum are not touched, so GetColor keeps
// its outer limits.
void TThematicStyle::NewEndValue(TThematicStyleElement* element, double value)
{
  if (fUpdating)
    return;
  const int c = IndexOf(element);
  if (c < 0)
    return;
  const bool counts = fDataType == zdtSegmentCount;
  // Pulls the start down when the new end lies below it, so the range never ends before it starts.
  element->SetStartValue(std::min(value, element->StartValue()));
  if (c < Count() - 1)
    fItems[std::size_t(c + 1)]->SetStartValue(counts ? std::trunc(value) + 1 : value);
  fDistribution = tdCustom;
}

// Mirror of NewEndValue, working towards lower categories. For counts, moving a start from 4 to 7
// sets the previous end to 6, and that category's own event then finds 7 already in place and
// stops.
void TThematicStyle::NewStartValue(TThematicStyleElement* element, double value)
{
  if (fUpdating)
    return;
  const int c = IndexOf(element);
  if (c < 0)
    return;
  const bool counts = fDataType == zdtSegmentCount;
  element->SetEndValue(std::max(value, element->EndValue()));
  if (c > 0)
    fItems[std::size_t(c - 1)]->SetEndValue(counts ? std::max(0.0, std::trunc(value) - 1) : std::max(value, 0.0));
  fDistribution = tdCustom;
}

void TThematicStyle::Copy(const TThematicStyle& other)
{
  if (&other == this)
    return;
  // The other's categories under this style's own distribution and range.
  const TThematicDistribution distribution = fDistribution;
  // Restore overwrites the range too. It is put back because the base class calculates none and
  // would otherwise split the other style's range.
  const double minimum = fMinimum, maximum = fMaximum;
  Restore(other);
  fDistribution = distribution;
  fMinimum = minimum;
  fMaximum = maximum;
  Resplit();
}

// With equal counts only the colours change: ranges, name and category stay. With a different
// count the list is rebuilt and re-split, and the name and category are taken over as well.
void TThematicStyle::Apply(const TThematicStyle& other)
{
  if (&other == this)
    return;
  const int n = other.Count();
  if (n != Count()) {
    Clear();
    fName = other.fName;
    fCategory = other.fCategory;
    for (int i = 0; i < n; ++i)
      Add(TThematicStyleElement::Copy(*other.fItems[std::size_t(fReversed ? n - 1 - i : i)]));
    Resplit();
    return;
  }
  for (int i = 0; i < n; ++i)
    fItems[std::size_t(i)]->SetColor(other.fItems[std::size_t(fReversed ? n - 1 - i : i)]->Color());
}

// The data type, data index and alignment stay this style's own. The self test matters because
// Clear would destroy the categories about to be copied.
void TThematicStyle::Restore(const TThematicStyle& other)
{
  if (&other == this)
    return;
  Clear();
  fName = other.fName;
  fCategory = other.fCategory;
  fReversed = other.fReversed;
  fDistribution = other.fDistribution;
  fMinimum = other.fMinimum;
  fMaximum = other.fMaximum;
  for (const auto& element : other.fItems)
    Add(TThematicStyleElement::Copy(*element));
}

void TThematicStyle::Sort()
{
  // Stable, so categories with the same Index keep their list order.
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const auto& a, const auto& b) { return a->Index() < b->Index(); });
}

void TThematicStyle::LoadFromFile(const QString& fileName, const QString& styleName)
{
  // Cleared before the count is checked, so when the exception is thrown the style is empty but
  // keeps its old name and category.
  Clear();
  const TIniFile ini(fileName, TIniEncoding::ieUtf16);
  // A missing count gives no categories; one that is no number of categories
  // marks a damaged file.
  int count = -1;
  if (ini.ValueExists(styleName, QStringLiteral("Count"))) {
    const QString text = ini.ReadString(styleName, QStringLiteral("Count"));
    if (!TIniFile::ParseIniInteger(text, count) || count < 0 || count > kMaxFileCategories)
      throw std::runtime_error(QStringLiteral("Style \"%1\" of %2: the count \"%3\" is not a number of categories "
                                              "from 0 to %4")
                                   .arg(styleName, fileName, text)
                                   .arg(kMaxFileCategories)
                                   .toStdString());
  }
  // The count is still -1 when the key is missing, so the loop does not run.
  for (int i = 0; i < count; ++i) {
    const QString n = QString::number(i);
    // The mask keeps each channel within 0 to 255: a stored 300 becomes 44.
    const int r = ini.ReadInteger(styleName, "R" + n, 0) & 0xFF;
    const int g = ini.ReadInteger(styleName, "G" + n, 0) & 0xFF;
    const int b = ini.ReadInteger(styleName, "B" + n, 0) & 0xFF;
    auto element = std::make_unique<TThematicStyleElement>();
    element->SetColor(RGBColor(r, g, b));
    Add(std::move(element));
  }
  Resplit();
  fReversed = false;
  fName = styleName;
  // Drops only the last suffix, so a file name with further dots keeps them in the category.
  fCategory = QFileInfo(fileName).completeBaseName();
}

bool TThematicStyle::SaveToFile(const QString& fileName) const
{
  try {
    TIniFile ini(fileName, TIniEncoding::ieUtf16);
    // Removes colour keys left by a longer earlier version of the style, which writing fewer
    // categories would not overwrite. Only the colours are written, not the ranges.
    ini.EraseSection(fName);
    ini.WriteInteger(fName, QStringLiteral("Count"), Count());
    for (int i = 0; i < Count(); ++i) {
      const QString n = QString::number(i);
      const TColor c = fItems[std::size_t(i)]->Color();
      ini.WriteInteger(fName, "R" + n, RedOf(c));
      ini.WriteInteger(fName, "G" + n, GreenOf(c));
      ini.WriteInteger(fName, "B" + n, BlueOf(c));
    }
    return ini.TryUpdateFile();
  } catch (const std::exception&) {
    return false;
  }
}

// The field order is the format: Get reads the same sequence, with the maximum before the minimum.
void TThematicStyle::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  StreamWriteString(stream, fName);
  StreamWriteString(stream, fCategory);
  stream.WriteInt32(fDataType);
  stream.WriteInt32(fDataIndex);
  stream.WriteInt32(fDistribution);
  stream.WriteBool(fUpdating);
  stream.WriteBool(fReversed);
  stream.WriteDouble(fMaximum);
  stream.WriteDouble(fMinimum);
  stream.WriteInt32(Count());
  for (const auto& element : fItems) {
    stream.WriteInt32(1);
    stream.WriteDouble(element->StartValue());
    stream.WriteDouble(element->EndValue());
    stream.WriteInt32(std::int32_t(element->Color()));
    stream.WriteInt32(element->Index());
  }
}

void TThematicStyle::Get(TBinaryReader& stream)
{
  Clear();
  stream.ReadInt32("thematic style version");
  fName = StreamReadString(stream);
  fCategory = StreamReadString(stream);
  // Any byte is accepted, so the type may be no member of the enum; the name functions check for
  // that.
  fDataType = TThematicDataType(std::uint8_t(stream.ReadInt32("thematic data type")));
  fDataIndex = stream.ReadInt32("thematic data index");
  fDistribution = TThematicDistribution(std::uint8_t(stream.ReadInt32("thematic distribution")));
  fUpdating = stream.ReadBool("thematic updating flag");
  fReversed = stream.ReadBool("thematic reversed flag");
  fMaximum = stream.ReadDouble("thematic maximum");
  fMinimum = stream.ReadDouble("thematic minimum");
  // 28 is the size in bytes of one category as Put writes it: 4 + 8 + 8 + 4 + 4.
  const std::int32_t count = stream.ReadCount("thematic category count", 28);
  for (std::int32_t i = 0; i < count; ++i) {
    stream.ReadInt32("thematic category version");
    auto element = std::make_unique<TThematicStyleElement>();
    const double start = stream.ReadDouble("thematic category start");
    const double end = stream.ReadDouble("thematic category end");
    // Set before Add has hooked the handlers, so the stored ranges are taken as they are.
    element->SetStartValue(start);
    element->SetEndValue(end);
    element->SetColor(TColor(stream.ReadInt32("thematic category colour")));
    // Read only to move on in the stream; Add numbers the categories by position.
    stream.ReadInt32("thematic category index");
    Add(std::move(element));
  }
}

void TThematicStyle::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fName, "Name");
  JsonWriteString(writer, fCategory, "Category");
  JsonWriteString(writer, ThematicDataTypeName(fDataType), "Data Type");
  JsonWriteInteger(writer, fDataIndex, "Data Index");
  JsonWriteBoolean(writer, fUpdating, "Updating");
  JsonWriteBoolean(writer, fReversed, "Reversed");
  JsonWriteFloat(writer, fMinimum, "Minimum");
  JsonWriteFloat(writer, fMaximum, "Maximum");
  writer.Key("Thematic Elements");
  writer.StartArray();
  for (const auto& element : fItems)
    element->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

// The ranges are taken as stored, without a split. When the array is missing, the present
// categories stay and are only sorted.
void TThematicStyle::ReadProperties(const TJsonValue& obj)
{
  JsonReadString(obj, fName, "Name", QString());
  JsonReadString(obj, fCategory, "Category", QString());
  QString dataType;
  JsonReadString(obj, dataType, "Data Type", QString());
  fDataType = ThematicDataTypeFromName(dataType);
  JsonReadInteger(obj, fDataIndex, "Data Index");
  JsonReadBoolean(obj, fUpdating, "Updating", false);
  JsonReadBoolean(obj, fReversed, "Reversed", false);
  JsonReadFloat(obj, fMinimum, "Minimum");
  JsonReadFloat(obj, fMaximum, "Maximum");
  if (const TJsonValue* elements = JsonReadArray(obj, "Thematic Elements")) {
    Clear();
    for (const TJsonValue& e : elements->GetArray())
      if (e.IsObject()) {
        auto element = std::make_unique<TThematicStyleElement>();
        TThematicStyleElement* added = element.get();
        // Added before it is read, so that the stored Index replaces the one Add assigns and Sort
        // can order by it. A category without a stored Index keeps its position number. The
        // pointer stays valid because the move only hands over ownership.
        Add(std::move(element));
        added->ReadProperties(e);
      }
  }
  Sort();
}

// --- zip-code and territory styles ---------------------------------------------

TThematicZipStyle::TThematicZipStyle(TSalesForceAlignment* alignment) : TThematicStyle(alignment) {}

// Index -1 is tested first and means all accounts whatever the type is. Any type other than
// zdtData, zdtNone and 255 included, counts a segment.
double TThematicZipStyle::ValueOf(const TCustomZipcode& zip, TThematicDataType type, int index)
{
  if (index == -1)
    return zip.Accounts().Count();
  if (type == zdtData)
    return zip.GetNumbericData(index) + zip.GetAccountData(index);
  return zip.SegmentCount(index);
}

std::vector<double> TThematicZipStyle::ItemValues() const
{
  std::vector<double> values;
  if (!fAlignment)
    return values;
  const auto& zips = fAlignment->Zipcode().ZipcodeList();
  values.reserve(zips.size());
  for (const auto& zip : zips)
    if (fIncludePointZips || !zip->IsPoint())
      values.push_back(ZipcodeValue(*zip));
  return values;
}

void TThematicZipStyle::SetEqualCount()
{
  std::vector<double> values = ItemValues();
  // Surplus categories are kept here: with 2 zip codes and 5 categories the first share is 0, so
  // the first category covers the whole range.
  SplitEqualCount(values, false);
}

void TThematicZipStyle::CalculateRange() { SetRangeOf(ItemValues()); }

void TThematicZipStyle::SetIncludePointZips(bool include)
{
  if (include == fIncludePointZips)
    return;
  fIncludePointZips = include;
  Resplit();
}

TThematicTerritoryStyle::TThematicTerritoryStyle(TSalesForceAlignment* alignment) : TThematicStyle(alignment) {}

double TThematicTerritoryStyle::ValueOf(const TTerritory& territory, TThematicDataType type, int index)
{
  if (index == -1)
    return territory.Accounts().Count();
  // A stored project can name any column or segment: 0 outside them.
  return ::TerritoryValue(territory, type == zdtData ? tdtData : tdtSegmentCount, index);
}

std::vector<double> TThematicTerritoryStyle::ItemValues() const
{
  std::vector<double> values;
  if (!fAlignment)
    return values;
  for (const TTerritory* territory : fAlignment->Territory().List())
    values.push_back(TerritoryValue(*territory));
  return values;
}

void TThematicTerritoryStyle::SetEqualCount()
{
  // Without territories the range stays 0 to 0, not the reversed one SetRangeOf would leave, so
  // the value 0 still gets a category colour and other values get white.
  fMinimum = 0;
  fMaximum = 0;
  std::vector<double> values = ItemValues();
  if (values.empty())
    return;
  SplitEqualCount(values, true);
}

void TThematicTerritoryStyle::CalculateRange() { SetRangeOf(ItemValues()); }
