#include <gtest/gtest.h>

#include <QLocale>

#include "model/DataDefinition.h"

namespace {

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

class DataDefinitionFormat : public ::testing::Test {
protected:
  void SetUp() override
  {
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
  EXPECT_EQ(e.Format(0, true, true, false), "-");
  EXPECT_EQ(e.Format(1234.4, true, true, false), "1,234");
  EXPECT_EQ(e.Format(-1234.6, true, true, false), "-1,235");
  EXPECT_EQ(e.Format(1234567, true, true, false), "1,234,567");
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
  EXPECT_EQ(c.Format(1234.5, false, true, false), "1,234.50 k");
  EXPECT_EQ(c.Format(-3, true, false, false), "-$3.00");
  c.SetDataType(detPercentage);
  EXPECT_EQ(c.Prefix(), "$");  // kept for other types
  c.SetDataType(detNumeric);
  EXPECT_TRUE(c.Prefix().isEmpty());
  EXPECT_TRUE(c.Suffix().isEmpty());

  TDataDefinitionElement s;
  s.SetPrefix("  ");
  EXPECT_EQ(s.SimpleMask(), "#,##0");
  EXPECT_EQ(s.RangeMask(250), "  #,##0");

  TDataDefinitionElement r;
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
  EXPECT_EQ(e.SimpleMask(), "\"5\"\\\"\" \"#,##0\\\"");
  EXPECT_EQ(e.Format(7, true, true, false), "5\" 7\"");
}

TEST(DataDefinition, ColumnOrderEvents)
{
  TEventLog log;
  auto d = log.Make();
  d->Add(3, true);
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{-1, -1, -1}));
  d->Add(1, false);
  EXPECT_EQ(log.events.size(), 1u);
  d->DeleteNumeric(3);
  log.events.clear();

  d->DeleteNumeric(1);
  d->Add(1, true);
  d->ExchangeNumeric(0, 2);
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{0, 2}));
  EXPECT_EQ(log.events[1].second, (TDataDefinitionArray{0, 1, -1}));
  EXPECT_EQ(log.events[2].second, (TDataDefinitionArray{2, 1, 0}));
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
  EXPECT_EQ(log.events[0], (std::pair<char, TDataDefinitionArray>{'n', {-1, -1}}));
  EXPECT_EQ(log.events[1], (std::pair<char, TDataDefinitionArray>{'a', {-1}}));
}

TEST(DataDefinition, ScopeMapsAndSearches)
{
  TEventLog log;
  auto d = log.Make();
  d->Add(3, false);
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
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desAccount), 0);
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desZipcode), 0);
  EXPECT_EQ(d->GetIDIndex(QString("SALES"), desBoth), 1);
  EXPECT_EQ(d->GetIDIndex(QStringList{"SALES"}, desBoth), 2);  // case-insensitive list form
  EXPECT_EQ(d->GetIDIndex(QStringList{"SALES"}, desBoth, Qt::CaseSensitive), 1);
  EXPECT_EQ(d->GetIDIndex(QString("X"), desBoth), -1);
  d->GetData(0)->SetName("A");
  d->GetData(2)->SetName("A");
  EXPECT_EQ(d->IndexOf(QString("A")), 2);
  EXPECT_EQ(d->IndexOf(d->GetData(1)), 1);
  d->GetData(2)->SetDataScope(desAccount);
  EXPECT_EQ(d->ZipDataCount(false), 1);
  EXPECT_EQ(d->AccountDataCount(false), 2);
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
  EXPECT_THROW(d->GetAccountData(1), std::out_of_range);
  EXPECT_THROW(d->DeleteNumeric(5), std::out_of_range);
  EXPECT_THROW(d->ExchangeNumeric(0, 2), std::out_of_range);
  EXPECT_THROW(d->DeleteAccountTextField(0), std::out_of_range);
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
  c->SetDataType(detCurrency);
  auto* cp = d->AddNumeric(std::move(c), true);
  EXPECT_EQ(cp->Prefix(), "€");
  EXPECT_EQ(cp->Decimals(), 2);
  d->Add(2, false);
  d->GetData(1)->SetDataType(TDataElementType(kInvalidDataEnum));
  log.events.clear();
  d->DeleteInvalid();
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].second, (TDataDefinitionArray{0, 2}));
  EXPECT_EQ(d->NumericCount(), 2);
  d->ResetIndexData();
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
  EXPECT_TRUE(d.ValidIndexWeights());
  d.ResetWeights();
  EXPECT_DOUBLE_EQ(d.TotalIndexWeight(), 0);
  TDataDefinitionElement loose;
  EXPECT_FALSE(loose.Integrity());
}
