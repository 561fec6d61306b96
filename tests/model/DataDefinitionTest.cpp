/*
 * Exercises the column definitions of a data set: how a column turns numbers into text and masks,
 * how the list of columns changes and reports its changes, and how it is saved and restored. The
 * list tests record each event with its index array, so both the new order and the absence of an
 * event can be checked. The persistence tests build the expected bytes or text by hand, then read
 * them into objects with other contents, and also feed in shortened or malformed input. The last
 * test has LibreOffice render the spreadsheet masks and compares the result with Format.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "model/DataDefinition.h"

namespace {

// Records the events of a definition: 'n' for numeric columns, 'a' for account text and 'z' for
// zip code text. The handlers capture this, so the log must stay at its address and outlive the
// definition; the tests declare it first for that reason.
struct TEventLog {
  std::vector<std::pair<char, TDataDefinitionArray>> events;
  std::unique_ptr<TDataDefinition> Make()
  {
    return std::make_unique<TDataDefinition>(
        [this](TDataDefinition*, const TDataDefinitionArray& a) { events.push_back({'n', a}); },
        [this](TDataDefinition*, const TDataDefinitionArray& a) { events.push_back({'a', a}); },
        [this](TDataDefinition*, const TDataDefinitionArray& a) { events.push_back({'z', a}); });
  }
};

// Format uses the default locale for its separators, so these tests fix it to US English. The
// default is global to the process, and TearDown puts the old one back even after a failed
// assertion.
class DataDefinitionFormat : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A default-constructed QLocale is a copy of the current default, so this has to run before
    // setDefault.
    fSaved = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(fSaved); }
  QLocale fSaved;
};

}  // namespace

TEST_F(DataDefinitionFormat, NewColumnDefaultsAndMasks)
{
  TDataDefinitionElement e;
  EXPECT_EQ(e.Name(), "New Data Element");
  EXPECT_EQ(e.DataScope(), desBoth);
  EXPECT_EQ(e.ColWidth(), -1);
  EXPECT_TRUE(e.IncludeInReport());
  // Zero is shown as the zero string, "-" for a new column, unless ShowZero is set or the last
  // argument asks for the number.
  EXPECT_EQ(e.Format(0, true, true, false), "-");
  EXPECT_EQ(e.Format(1234.4, true, true, false), "1,234");
  EXPECT_EQ(e.Format(-1234.6, true, true, false), "-1,235");
  EXPECT_EQ(e.Format(1234567, true, true, false), "1,234,567");
  // The three sections apply to positive, negative and zero values. With ShowZero the third
  // repeats the first, so the sheet shows 0 and not the dash.
  EXPECT_EQ(e.ExcelMask(), "#,##0;[RED]-#,##0;-");
  EXPECT_EQ(e.EditMask(), "###0");
  e.SetShowZero(true);
  EXPECT_EQ(e.ExcelMask(), "#,##0;[RED]-#,##0;#,##0");
  EXPECT_EQ(e.Format(0, true, true, false), "0");
}

TEST_F(DataDefinitionFormat, PercentagePrefixSuffixAndRange)
{
  TDataDefinitionElement e;
  e.SetDataType(detPercentage);
  e.SetDecimals(1);
  // The stored value is a fraction: 0.1234 is multiplied by 100 and then rounded to one decimal.
  EXPECT_EQ(e.Format(0.1234, true, true, false), "12.3%");
  EXPECT_EQ(e.Format(0, true, true, true), "0.0%");
  EXPECT_EQ(e.Format(0, true, true, false), "-");

  TDataDefinitionElement c;
  c.SetDataType(detCurrency);
  c.SetPrefix("$");
  c.SetSuffix(" k");
  c.SetDecimals(2);
  EXPECT_EQ(c.SimpleMask(), "\"$\"#,##0.00\" k\"");
  EXPECT_EQ(c.EditMask(), "###0.00");
  EXPECT_EQ(c.Format(1234.5, true, true, false), "$1,234.50 k");
  // The first flag controls the prefix and the second the suffix. In the next case the suffix is
  // left out, and the minus sign stands before the prefix.
  EXPECT_EQ(c.Format(1234.5, false, true, false), "1,234.50 k");
  EXPECT_EQ(c.Format(-3, true, false, false), "-$3.00");
  c.SetDataType(detPercentage);
  EXPECT_EQ(c.Prefix(), "$");  // kept for other types
  // Switching to the numeric type empties both affixes, whereas the switch to percentage above
  // left them in place. Going back to currency afterwards would not bring them back.
  c.SetDataType(detNumeric);
  EXPECT_TRUE(c.Prefix().isEmpty());
  EXPECT_TRUE(c.Suffix().isEmpty());

  TDataDefinitionElement s;
  // A prefix of spaces only is dropped from the simple mask but kept, unquoted, in the range mask.
  s.SetPrefix("  ");
  EXPECT_EQ(s.SimpleMask(), "#,##0");
  EXPECT_EQ(s.RangeMask(250), "  #,##0");

  TDataDefinitionElement r;
  // The smaller the range, the more decimals are needed to tell its values apart, from none at 250
  // to three at 0.004. A range of zero is a case of its own and gets none.
  const struct {
    double range;
    const char* mask;
  } ranges[] = {{250, "#,##0"}, {5, "#,##0.0"}, {0.05, "#,##0.00"}, {0.004, "#,##0.000"}, {0, "#,##0"}};
  for (const auto& c2 : ranges)
    EXPECT_EQ(r.RangeMask(c2.range), c2.mask) << c2.range;
}

TEST_F(DataDefinitionFormat, QuoteInPrefixIsEscapedInMasks)
{
  TDataDefinitionElement e;
  e.SetPrefix("5\" ");
  e.SetSuffix("\"");
  // A quote cannot stand inside a quoted run, so the run is closed, the quote written with a
  // backslash, and a new run opened for the space. The suffix is a lone quote and needs no run at
  // all, so no empty pair of quotes appears.
  EXPECT_EQ(e.SimpleMask(), "\"5\"\\\"\" \"#,##0\\\"");
  EXPECT_EQ(e.Format(7, true, true, false), "5\" 7\"");
}

TEST(DataDefinition, ColumnOrderEvents)
{
  TEventLog log;
  auto d = log.Make();
  d->Add(3, true);
  ASSERT_EQ(log.events.size(), 1u);
  // Each entry gives the old index of the column now at that position, and -1 marks a new column.
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{-1, -1, -1}));
  d->Add(1, false);
  EXPECT_EQ(log.events.size(), 1u);
  // Takes the fourth column off again, so the arrays below start from three columns.
  d->DeleteNumeric(3);
  log.events.clear();

  d->DeleteNumeric(1);
  d->Add(1, true);
  d->ExchangeNumeric(0, 2);
  ASSERT_EQ(log.events.size(), 3u);
  // Three columns without number 1 leave old 0 and old 2. Adding one gives {0, 1, -1}, and
  // exchanging the ends gives {2, 1, 0}; each array refers to the order just before its own call.
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{0, 2}));
  EXPECT_EQ(log.events[1].second, (TDataDefinitionArray{0, 1, -1}));
  EXPECT_EQ(log.events[2].second, (TDataDefinitionArray{2, 1, 0}));
  // After deletes and exchanges every column's own index must again match its place in the list.
  for (std::int32_t i = 0; i < d->NumericCount(); ++i)
    EXPECT_EQ(d->GetData(i)->Index(), i);
  EXPECT_TRUE(d->Integrity());

  log.events.clear();
  auto t = std::make_unique<TAccountTextDataDefinitionElement>();
  auto* tp = d->AddAccountTextField(std::move(t), true);
  EXPECT_EQ(tp->Index(), 0);
  d->AddZipcodeTextField(std::make_unique<TZipcodeTextDataDefinitionElement>(), true);
  d->DeleteNumeric(0);
  log.events.clear();
  d->Replicate();
  ASSERT_EQ(log.events.size(), 2u);
  // Replicate reports the two numeric columns and the one account text column as new, all -1. The
  // zip code text column exists too, but gets no event here.
  EXPECT_EQ(log.events[0], (std::pair<char, TDataDefinitionArray>{'n', {-1, -1}}));
  EXPECT_EQ(log.events[1], (std::pair<char, TDataDefinitionArray>{'a', {-1}}));
}

TEST(DataDefinition, ScopeMapsAndSearches)
{
  TEventLog log;
  auto d = log.Make();
  d->Add(3, false);
  // Column 0 is now for zip codes, column 1 for accounts and column 2 for both. The zip view
  // therefore holds columns 0 and 2, and the account view 1 and 2.
  d->GetData(0)->SetDataScope(desZipcode);
  d->GetData(1)->SetDataScope(desAccount);
  d->GetData(0)->SourceFields() << "SALES";
  d->GetData(1)->SourceFields() << "SALES";
  d->GetData(2)->SourceFields() << "sales";
  EXPECT_TRUE(log.events.empty());  // a scope change fires no configure event
  EXPECT_EQ(d->ZipDataCount(false), 2);
  EXPECT_EQ(d->AccountDataCount(false), 2);
  EXPECT_EQ(d->GetZipData(0), d->GetData(0));
  EXPECT_EQ(d->GetZipData(1), d->GetData(2));
  EXPECT_EQ(d->GetAccountData(0), d->GetData(1));
  EXPECT_EQ(d->IndexToAccountIndex(0), -1);
  EXPECT_EQ(d->IndexToAccountIndex(2), 1);
  // The result counts within the view of the given scope: column 1 is the first account column, so
  // the answer is 0. With desBoth the whole list is searched and the plain column index comes
  // back.
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desAccount), 0);
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desZipcode), 0);
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desBoth), 1);
  EXPECT_EQ(d->GetIDIndex(QStringList{"SALES"}, desBoth), 2);  // case-insensitive list form
  EXPECT_EQ(d->GetIDIndex(QStringList{"SALES"}, desBoth, Qt::CaseSensitive), 1);
  EXPECT_EQ(d->GetIDIndex(QString("X"), desBoth), -1);
  d->GetData(0)->SetName("A");
  d->GetData(2)->SetName("A");
  // Where several columns match, the last one wins, here 2 and not 0.
  EXPECT_EQ(d->IndexOf(QString("A")), 2);
  EXPECT_EQ(d->IndexOf(d->GetData(1)), 1);
  // The views must follow a later scope change: column 2 leaves the zip view but stays in the
  // account view.
  d->GetData(2)->SetDataScope(desAccount);
  EXPECT_EQ(d->ZipDataCount(false), 1);
  EXPECT_EQ(d->AccountDataCount(false), 2);
  // With true, the count skips columns left out of reports, so only column 2 remains.
  d->GetData(1)->SetIncludeInReport(false);
  EXPECT_EQ(d->AccountDataCount(true), 1);
}

TEST(DataDefinition, BadIndicesRaiseAndLeaveListsAlone)
{
  TEventLog log;
  auto d = log.Make();
  d->Add(2, false);
  d->GetData(0)->SetDataScope(desZipcode);
  EXPECT_THROW(d->GetData(2), std::out_of_range);
  EXPECT_THROW(d->GetData(-1), std::out_of_range);
  EXPECT_THROW(d->SetData(2, std::make_unique<TDataDefinitionElement>()), std::out_of_range);
  // Column 0 is for zip codes only, so the account view has one entry and index 1 is already past
  // its end, although the full list has two columns.
  EXPECT_THROW(d->GetAccountData(1), std::out_of_range);
  EXPECT_THROW(d->DeleteNumeric(5), std::out_of_range);
  EXPECT_THROW(d->ExchangeNumeric(0, 2), std::out_of_range);
  EXPECT_THROW(d->DeleteAccountTextField(0), std::out_of_range);
  // Exchanging an entry with itself is still checked against the list, which is empty here.
  EXPECT_THROW(d->ExchangeZipcodeText(0, 0), std::out_of_range);
  EXPECT_EQ(d->NumericCount(), 2);
  EXPECT_TRUE(log.events.empty());
}

TEST(DataDefinition, AddNumericCopiesCurrencyAndDeleteInvalid)
{
  TEventLog log;
  auto d = log.Make();
  int resets = 0;
  d->SetOnResetIndex([&](TDataDefinitionElement*) { ++resets; });
  d->SetCurrencyPrefix("€");
  d->SetCurrencyDecimals(2);
  auto c = std::make_unique<TDataDefinitionElement>();
  // The type has to be set before the column is added: AddNumeric copies the definition's prefix
  // and decimals into a currency column at that moment.
  c->SetDataType(detCurrency);
  // The definition takes ownership, and the returned pointer stays usable only while the column is
  // in the list.
  auto* cp = d->AddNumeric(std::move(c), true);
  EXPECT_EQ(cp->Prefix(), "€");
  EXPECT_EQ(cp->Decimals(), 2);
  d->Add(2, false);
  // The cast makes the same mark that reading an unknown type name from JSON leaves.
  d->GetData(1)->SetDataType(TDataElementType(kInvalidDataEnum));
  log.events.clear();
  d->DeleteInvalid();
  ASSERT_EQ(log.events.size(), 1u);
  // All invalid columns go in one pass with one event, whose array names the surviving old indices
  // 0 and 2.
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{0, 2}));
  EXPECT_EQ(d->NumericCount(), 2);
  d->ResetIndexData();
  // The handler runs once for each remaining numeric column.
  EXPECT_EQ(resets, 2);
}

TEST(DataDefinition, WeightsAndEmptyDefinition)
{
  TDataDefinition d;
  EXPECT_TRUE(d.ValidIndexWeights());
  EXPECT_TRUE(d.Integrity());
  d.Add(2, true);
  d.GetData(0)->SetIndexWeight(0.5);
  d.GetData(1)->SetIndexWeight(0.25);
  EXPECT_DOUBLE_EQ(d.TotalIndexWeight(), 0.75);
  EXPECT_FALSE(d.ValidIndexWeights());
  d.GetData(0)->SetIndexMaximum(10);
  d.GetData(1)->SetIndexMaximum(1);
  // The weights still add up to 0.75, so validity does not ask for a total of 1. What changed is
  // the index maximum of the weighted columns, and without it they were rejected.
  EXPECT_TRUE(d.ValidIndexWeights());
  d.ResetWeights();
  EXPECT_DOUBLE_EQ(d.TotalIndexWeight(), 0);
  TDataDefinitionElement loose;
  // A column that was never added to a definition does not pass its own integrity check.
  EXPECT_FALSE(loose.Integrity());
}

// ---------------------------------------------------------------------------
// Binary and JSON forms

#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// Uses the same string writer as the code under test, so the expected bytes fix the order of the
// fields, not the encoding of a string.
QByteArray BinaryString(const QString& s)
{
  QByteArray b;
  TBinaryWriter w(b);
  StreamWriteString(w, s);
  return b;
}

}  // namespace

TEST(DataDefinitionPersistence, BinaryColumnRecordLayout)
{
  TDataDefinitionElement e;
  e.SetName("AB");
  e.SetIndex(4);
  e.SetDataType(detCurrency);
  e.SetPrefix("$");
  e.SetDataScope(desAccount);
  e.SourceFields() << "F1";
  e.SetIndexMinimum(1.5);
  e.SetIndexMaximum(9);
  e.SetIndexWeight(0.25);
  e.SetDecimals(2);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  e.Put(w);

  QByteArray expected;
  // The writer appends to the end of the array it was given, which is why its calls can be mixed
  // with direct additions to the same array.
  TBinaryWriter x(expected);
  x.WriteInt32(3);
  expected += BinaryString("AB");
  x.WriteInt32(4);
  expected += BinaryString("$") + BinaryString("") + BinaryString("-");
  // The length is given because the middle byte is zero and would otherwise end the string after
  // one flag.
  expected += QByteArray("\x01\x00\x01", 3);
  x.WriteInt32(1);   // detCurrency
  x.WriteInt32(1);   // desAccount
  x.WriteInt32(-1);  // column width
  expected += BinaryString("") + BinaryString("") + BinaryString("");
  x.WriteInt32(1);
  expected += BinaryString("F1");
  x.WriteDouble(1.5);
  x.WriteDouble(9);
  x.WriteDouble(0.25);
  x.WriteInt32(2);
  EXPECT_EQ(bytes.toHex(), expected.toHex());

  TDataDefinitionElement back;
  TBinaryReader r(bytes);
  back.Get(r);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(back.Name(), "AB");
  EXPECT_EQ(back.DataScope(), desAccount);
  EXPECT_EQ(back.DataType(), detCurrency);
  EXPECT_EQ(back.SourceFields(), QStringList{"F1"});
  EXPECT_EQ(back.IndexMaximum(), 9);
  EXPECT_EQ(back.Decimals(), 2);

  // Version 1: no index range, weight or decimals; those keep their values.
  QByteArray v1 = bytes.left(bytes.size() - 28);
  // The 28 bytes cut off are three doubles and one 32-bit integer. The version is stored low byte
  // first, so changing byte 0 turns 3 into 1.
  v1[0] = 1;
  TDataDefinitionElement old;
  old.SetIndexWeight(7);
  old.SetDecimals(5);
  TBinaryReader r1(v1);
  old.Get(r1);
  EXPECT_TRUE(r1.AtEnd());
  EXPECT_EQ(old.IndexWeight(), 7);
  EXPECT_EQ(old.Decimals(), 5);
  EXPECT_EQ(old.Name(), "AB");

  // One byte short cuts into the decimals, the last field, and the read must fail instead of
  // returning a column with a partial value.
  TBinaryReader cut(bytes.left(bytes.size() - 1));
  EXPECT_THROW(TDataDefinitionElement().Get(cut), EStreamError);
}

TEST(DataDefinitionPersistence, BinaryDefinitionRoundTrip)
{
  TDataDefinition d;
  d.SetCurrency("Euro");
  d.SetCurrencyPrefix("€");
  d.SetCurrencyDecimals(2);
  d.Add(3, false);
  d.GetData(0)->SetDataScope(desZipcode);
  d.GetData(1)->SetName("Sales");
  d.AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), false);
  QByteArray bytes;
  TBinaryWriter w(bytes);
  d.Put(w);

  int events = 0;
  TDataDefinition back([&](TDataDefinition*, const TDataDefinitionArray&) { ++events; });
  // The target starts with one text and one numeric column, to show that Get replaces the numeric
  // list but leaves the text columns as they were.
  back.AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), false);
  back.Add(1, false);
  TBinaryReader r(bytes);
  back.Get(r);
  EXPECT_TRUE(r.AtEnd());
  // Loading fires no numeric event although the whole list was replaced; a listener has to be
  // brought up to date by other means.
  EXPECT_EQ(events, 0);
  EXPECT_EQ(back.Currency(), "Euro");
  EXPECT_EQ(back.CurrencyPrefix(), "€");
  EXPECT_EQ(back.CurrencyDecimals(), 2);
  ASSERT_EQ(back.NumericCount(), 3);
  EXPECT_EQ(back.GetData(1)->Name(), "Sales");
  // Column 0 was saved as zip code only, so two of the three columns belong to the account view;
  // the view is right after loading without a further call.
  EXPECT_EQ(back.AccountDataCount(false), 2);
  EXPECT_EQ(back.AccountTextCount(), 1);  // text columns have no binary form
  EXPECT_TRUE(back.Integrity());

  // A column count larger than the bytes can hold is refused before allocating.
  QByteArray bad = bytes.left(4 + 4 + BinaryString("€").size() + 8 + BinaryString("Euro").size());
  // The bytes kept end just before the column count, and the writer puts its own count there. The
  // sum above follows the record's layout, so a new field ahead of the count would have to be
  // added to it.
  TBinaryWriter b(bad);
  b.WriteInt32(1 << 30);
  TBinaryReader rb(bad);
  EXPECT_THROW(back.Get(rb), EStreamError);
}

TEST(DataDefinitionPersistence, JsonRoundTripAndDefaults)
{
  TDataDefinition d;
  d.SetCurrency("Dollar");
  d.SetCurrencyPrefix("$");
  d.SetCurrencyDecimals(2);
  auto c = std::make_unique<TDataDefinitionElement>();
  c->SetName("Sales");
  c->SetDataType(detCurrency);
  c->SetDataScope(desAccount);
  c->SetIndexWeight(0.5);
  c->SetIndexMaximum(100);
  c->SetIncludeInReport(false);
  c->SetColWidth(80);
  // The column set no prefix or decimals of its own; the "$" and the 2 expected in its JSON below
  // are copied from the definition here.
  d.AddNumeric(std::move(c), false);
  auto t = std::make_unique<TZipcodeTextDataDefinitionElement>();
  t->SetName("County");
  t->SetTextAlign(taCenter);
  d.AddZipcodeTextField(std::move(t), false);
  d.AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), false);
  TJsonWriter w(false);
  d.WriteProperties(w);
  const QByteArray text = w.Text();
  EXPECT_TRUE(text.startsWith(
      R"({"Currency":"Dollar","Currency Prefix":"$","Currency Suffix":"","Decimals":2,"Data Elements":[{"Name":"Sales","Data Scope":"desAccount","Data Type":"detCurrency","Format Prefix":"$","Format Suffix":"","Format Decimals":2,"Format Thousands":true,"Format Red Negative":true,"Format Zero":"-","Format Show Zero":false,"Column Width":80,"Index Weight":0.5,)"))
      << text.toStdString();
  EXPECT_TRUE(text.contains(R"("Zip Code Text Elements":[{"Name":"County","Text Alignment":"taCenter","Column Width":-1,"Include In Report":true}])"));

  TDataDefinition back;
  // These four columns must be gone after the read, which replaces the list and does not append to
  // it.
  back.Add(4, false);
  back.ReadProperties(JsonParse(text));
  ASSERT_EQ(back.NumericCount(), 1);
  EXPECT_EQ(back.GetData(0)->Name(), "Sales");
  EXPECT_EQ(back.GetData(0)->DataScope(), desAccount);
  EXPECT_EQ(back.GetData(0)->IndexMaximum(), 100);
  EXPECT_FALSE(back.GetData(0)->IncludeInReport());
  EXPECT_EQ(back.ZipDataCount(false), 0);
  EXPECT_EQ(back.ZipcodeTextData(0)->TextAlign(), taCenter);
  EXPECT_EQ(back.AccountTextCount(), 1);
  EXPECT_EQ(back.Currency(), "Dollar");

  // Missing keys: numeric columns are included, text columns are not;
  // unknown names mark the column invalid; non-objects are skipped.
  TDataDefinition sparse;
  // The number 5 is skipped, so the three objects become columns 0 to 2, and the string given for
  // the zip code elements counts as an empty list.
  sparse.ReadProperties(JsonParse(R"({"Data Elements":[{"Name":"A"},5,{"Name":"B","Data Type":"detBogus"},
    {"Data Scope":7}],"Text Elements":[{"Name":"T","Text Alignment":"taNowhere"}],"Zip Code Text Elements":"x"})"));
  ASSERT_EQ(sparse.NumericCount(), 3);
  EXPECT_TRUE(sparse.GetData(0)->IncludeInReport());
  // A column read from JSON does not fall back on the defaults of a new one: the missing separator
  // flag becomes false and the missing zero string becomes empty, not "-".
  EXPECT_FALSE(sparse.GetData(0)->ThousandSeparator());
  EXPECT_EQ(sparse.GetData(0)->ZeroString(), "");
  EXPECT_EQ(std::uint8_t(sparse.GetData(1)->DataType()), kInvalidDataEnum);
  EXPECT_EQ(sparse.GetData(2)->DataScope(), desBoth);  // not a name: unchanged
  EXPECT_FALSE(sparse.AccountTextData(0)->IncludeInReport());
  EXPECT_EQ(std::uint8_t(sparse.AccountTextData(0)->TextAlign()), kInvalidDataEnum);
  EXPECT_EQ(sparse.ZipcodeTextCount(), 0);
  // Removes only "B", whose type name was unknown. The column with a scope of the wrong kind kept
  // a valid scope and stays.
  sparse.DeleteInvalid();
  EXPECT_EQ(sparse.NumericCount(), 2);
  // A fraction where a whole number is expected raises an error and is not rounded, unlike the
  // tolerant treatment of wrong kinds inside a column.
  EXPECT_THROW(sparse.ReadProperties(JsonParse(R"({"Decimals":2.5})")), EJsonError);
}

#include <QTemporaryDir>

#include "TestSupport.h"

// The spreadsheet masks rendered by LibreOffice must show what Format shows.
TEST_F(DataDefinitionFormat, ExcelMasksRenderLikeFormatInLibreOffice)
{
  std::vector<std::unique_ptr<TDataDefinitionElement>> columns;
  auto add = [&](const QString& prefix, const QString& suffix, int decimals, bool showZero) {
    auto e = std::make_unique<TDataDefinitionElement>();
    e->SetDataType(detCurrency);
    e->SetPrefix(prefix);
    e->SetSuffix(suffix);
    e->SetDecimals(decimals);
    e->SetShowZero(showZero);
    columns.push_back(std::move(e));
  };
  add("", "", 0, false);
  add("$", " k", 2, false);
  add("5\" ", "\"", 0, true);
  // LibreOffice splits the sections of a format without honouring the
  // backslash escape, so its check needs an even number of quotes per section.
  add("\"", "\"", 1, false);
  // Must match the list in the script below, value for value. Both 1234.5 with no decimals and
  // 1234567.25 with one lie exactly halfway, so LibreOffice and Format also have to agree on
  // rounding halves.
  const double values[] = {1234.5, -3, 0, 1234567.25};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args{dir.path()};
  for (const auto& c : columns)
    args << c->ExcelMask();
  // The script writes one row for each mask and one cell for each value, then has LibreOffice
  // export the sheet as tab separated text. Waiting for the shared lock counts towards the 240
  // second limit, because the lock command wraps the conversion.
  const TPeerResult r = RunPeerPython(R"PY(
import openpyxl, subprocess, sys, os
folder, masks = sys.argv[1], sys.argv[2:]
values = [1234.5, -3, 0, 1234567.25]
wb = openpyxl.Workbook()
ws = wb.active
for i, m in enumerate(masks):
    for j, v in enumerate(values):
        cell = ws.cell(row=i + 1, column=j + 1, value=v)
        cell.number_format = m
book = os.path.join(folder, "masks.xlsx")
wb.save(book)
# One office process at a time: parallel test runs share the machine.
subprocess.run(["flock", "/tmp/terivane-soffice.lock", "libreoffice", "-env:UserInstallation=file://" + folder + "/profile", "--headless",
                "--convert-to", "csv:Text - txt - csv (StarCalc):9,34,76,1,,1033,false,true,true,false,false",
                "--outdir", folder, book], check=True, capture_output=True, timeout=240)
sys.stdout.write(open(os.path.join(folder, "masks.csv"), encoding="utf-8").read())
)PY",
                                      args, 300000);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  QStringList rows = r.fStdout.split('\n', Qt::SkipEmptyParts);
  // Row i belongs to column i, so a missing or extra row would compare cells with the wrong mask;
  // the test stops here instead.
  ASSERT_EQ(rows.size(), qsizetype(columns.size())) << r.fStdout.toStdString();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    QStringList cells = rows[qsizetype(i)].trimmed().split('\t');
    ASSERT_EQ(cells.size(), 4) << rows[qsizetype(i)].toStdString();
    for (int j = 0; j < 4; ++j) {
      QString shown = cells[j];
      // A cell that contains a quote is exported inside quotes with its own quotes doubled: 5" 0"
      // arrives as "5"" 0""". The length check keeps a cell that is a single quote from being
      // taken as a wrapped one.
      if (shown.startsWith('"') && shown.endsWith('"') && shown.size() >= 2)
        shown = shown.mid(1, shown.size() - 2).replace("\"\"", "\"");
      // Prefix and suffix are requested and the zero flag is off, so zero follows the column's own
      // ShowZero setting, just as the third section of the mask does.
      EXPECT_EQ(shown, columns[i]->Format(values[j], true, true, false))
          << "mask " << columns[i]->ExcelMask().toStdString();
    }
  }
}
