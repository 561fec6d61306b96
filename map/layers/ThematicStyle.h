#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/Colors.h"
#include "support/Json.h"

class TBinaryReader;
class TBinaryWriter;
class TSalesForceAlignment;

// Which value a thematic style describes. A name read from a project that is
// no member gives the out-of-range value 255.
enum TThematicDataType : std::uint8_t {
  zdtNone,          // nothing
  zdtSegmentCount,  // accounts of one segment, or of all when the data index is -1
  zdtData,          // a numeric data column
};

// How the ranges of a style were made.
enum TThematicDistribution : std::uint8_t { tdEqualRange, tdEqualCount, tdCustom };

constexpr std::uint8_t ThematicInvalidEnum = 255;

// Member names as the project stores them; empty for a value that is no member.
QString ThematicDataTypeName(TThematicDataType type);
// The member of a name; 255 for any other text.
TThematicDataType ThematicDataTypeFromName(const QString& name);
QString ThematicDistributionName(TThematicDistribution distribution);

class TThematicStyleElement;

// (category, new value): a category's start or end changed.
using TOnValueChange = std::function<void(TThematicStyleElement*, double)>;

// One category of a style: a range of values and its colour.
class TThematicStyleElement {
public:
  TThematicStyleElement() = default;
  TThematicStyleElement(const TThematicStyleElement&) = delete;
  TThematicStyleElement& operator=(const TThematicStyleElement&) = delete;
  // A new category with the start, end, colour and index of another; no events.
  static std::unique_ptr<TThematicStyleElement> Copy(const TThematicStyleElement& other);

  double StartValue() const { return fStartValue; }
  // A different value is stored and fires OnNewStartValue.
  void SetStartValue(double value);
  double EndValue() const { return fEndValue; }
  void SetEndValue(double value);
  TColor Color() const { return fColor; }
  void SetColor(TColor color) { fColor = color; }
  int Index() const { return fIndex; }
  void SetIndex(int index) { fIndex = index; }

  void SetOnNewEndValue(TOnValueChange handler) { fOnNewEndValue = std::move(handler); }
  void SetOnNewStartValue(TOnValueChange handler) { fOnNewStartValue = std::move(handler); }

  // {"Start Value", "End Value", "Color", "Index"}; reading stores missing
  // members unchanged and fires no event.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  TOnValueChange fOnNewEndValue;
  double fStartValue = 0;
  TColor fColor = 0x00FFFF;  // yellow
  std::int32_t fIndex = 0;
  double fEndValue = 0;
  TOnValueChange fOnNewStartValue;
};

// An ordered list of value ranges with their colours: GetColor turns one value
// per map item into a colour. The base class serves the named colour schemes
// of the style files (no alignment, only the colours matter); the zip-code
// and territory styles read their items' values from an alignment and split
// them by equal counts.
class TThematicStyle {
public:
  explicit TThematicStyle(TSalesForceAlignment* alignment = nullptr);
  virtual ~TThematicStyle();
  TThematicStyle(const TThematicStyle&) = delete;
  TThematicStyle& operator=(const TThematicStyle&) = delete;

  // Splits the data into categories of equal item counts (nothing here).
  virtual void SetEqualCount() {}
  // Sets Minimum and Maximum from the data (nothing here).
  virtual void CalculateRange() {}

  // Hooks the category to the neighbour rule, numbers it with the current
  // count and appends it.
  void Add(std::unique_ptr<TThematicStyleElement> element);
  void Clear();
  void Delete(TThematicStyleElement* element);
  // An index out of range is ignored.
  void Delete(int index);
  int Count() const { return int(fItems.size()); }
  // Grows with categories coloured like the last one or shrinks from the end,
  // then splits into equal ranges; nothing when the count is unchanged.
  void SetCount(int count);
  // std::out_of_range outside 0..Count()-1.
  TThematicStyleElement& GetElement(int index) const;

  // The colour of the category a value falls into; white outside
  // [Minimum, Maximum], for NaN and when there are no categories.
  TColor GetColor(double value) const;

  TThematicDistribution Distribution() const { return fDistribution; }
  // Stores the distribution and re-splits: equal count, else equal range.
  void SetDistribution(TThematicDistribution distribution);
  TThematicDataType DataType() const { return fDataType; }
  void SetDataType(TThematicDataType type, int index);
  void SetDataType(TThematicDataType type);
  int DataIndex() const { return fDataIndex; }
  void SetDataIndex(int index);
  bool Reversed() const { return fReversed; }
  // Swaps the colours end for end; the ranges stay.
  void SetReversed(bool reversed);
  bool Updating() const { return fUpdating; }
  void SetUpdating(bool updating) { fUpdating = updating; }

  const QString& Name() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  const QString& Category() const { return fCategory; }
  void SetCategory(const QString& category) { fCategory = category; }
  double Minimum() const { return fMinimum; }
  void SetMinimum(double value) { fMinimum = value; }
  double Maximum() const { return fMaximum; }
  void SetMaximum(double value) { fMaximum = value; }
  TSalesForceAlignment* Alignment() const { return fAlignment; }

  // Becomes a copy of another style (keeping its own distribution) and re-splits.
  void Copy(const TThematicStyle& other);
  // Takes the colours of another style.
  void Apply(const TThematicStyle& other);
  // Becomes exactly another style: name, category, reversal, distribution,
  // range and every category's start, end and colour, without re-splitting.
  void Restore(const TThematicStyle& other);
  // Orders the categories by Index.
  void Sort();

  // A style file (.tsf): a UTF-16 ini file with one section per style.
  // A missing section gives no categories; a "Count" that is no whole number
  // from 0 to 100,000 raises std::runtime_error naming the style and file.
  void LoadFromFile(const QString& fileName, const QString& styleName);
  // Replaces the style's own section; errors are swallowed (false returned).
  bool SaveToFile(const QString& fileName) const;

  // Legacy binary form.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // One project JSON object; reading keeps the distribution and does not re-split.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

protected:
  void SetEqualRange();
  // Minimum and Maximum of the item values: 1e20 and -1e20 without items.
  void SetRangeOf(const std::vector<double>& values);
  // The equal-count split of the item values (sorted here, in place):
  // Minimum and Maximum become the smallest and largest value, and each
  // category takes about as many items as the others, items equal to a
  // category's start staying in it. The ranges of data values (zdtData) meet
  // at midpoints, those of counts are whole numbers one apart. With
  // thinToItems (territories) and fewer items than categories, the
  // categories are first thinned out to one per item. Without items the
  // categories stay and every value maps to white.
  void SplitEqualCount(std::vector<double>& values, bool thinToItems);
  // The neighbour rule: keeps the ranges contiguous after a hand edit.
  void NewEndValue(TThematicStyleElement* element, double value);
  void NewStartValue(TThematicStyleElement* element, double value);
  int IndexOf(const TThematicStyleElement* element) const;
  // Re-splits with the current distribution.
  void Resplit() { SetDistribution(fDistribution); }

  bool fUpdating = false;
  bool fReversed = false;
  QString fCategory;
  double fMaximum = 0;
  double fMinimum = 0;
  TThematicDataType fDataType = zdtSegmentCount;
  std::int32_t fDataIndex = -1;
  std::vector<std::unique_ptr<TThematicStyleElement>> fItems;
  TSalesForceAlignment* fAlignment = nullptr;
  QString fName;
  TThematicDistribution fDistribution = tdEqualCount;
};

class TCustomZipcode;
class TTerritory;

// A style over the zip codes of an alignment: every zip code's value, point
// zip codes only when IncludePointZips is on.
class TThematicZipStyle : public TThematicStyle {
public:
  explicit TThematicZipStyle(TSalesForceAlignment* alignment);

  void SetEqualCount() override;
  void CalculateRange() override;

  bool IncludePointZips() const { return fIncludePointZips; }
  // A change re-splits with the current distribution.
  void SetIncludePointZips(bool include);

  // Data index -1: the zip code's accounts; zdtData: its own value in the
  // column plus its accounts' total; otherwise its accounts in the segment.
  double ZipcodeValue(const TCustomZipcode& zip) const { return ValueOf(zip, fDataType, fDataIndex); }
  static double ValueOf(const TCustomZipcode& zip, TThematicDataType type, int index);

private:
  std::vector<double> ItemValues() const;
  bool fIncludePointZips = false;
};

// A style over the territories of an alignment.
class TThematicTerritoryStyle : public TThematicStyle {
public:
  explicit TThematicTerritoryStyle(TSalesForceAlignment* alignment);

  // With fewer territories than categories the categories are first thinned
  // out to one per territory.
  void SetEqualCount() override;
  void CalculateRange() override;

  // Data index -1: the territory's accounts; zdtData: its running total of
  // the column; otherwise its accounts in the segment.
  double TerritoryValue(const TTerritory& territory) const { return ValueOf(territory, fDataType, fDataIndex); }
  static double ValueOf(const TTerritory& territory, TThematicDataType type, int index);

private:
  std::vector<double> ItemValues() const;
};
