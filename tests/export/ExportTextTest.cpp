/*
 * Checks the text that exports write: numbers through AppendFixed, PlainNumber and GroupedNumber,
 * strings through XmlText and CleanText. The table of numbers runs while LocaleScope holds a
 * German-style locale, so a helper that followed the global locale would show a comma. Rounding is
 * then compared with std::to_chars over a repeatable stream of values, and the last table sets the
 * two string helpers side by side on the same input.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>

#include "export/ExportText.h"

namespace {

// A global C++ locale whose decimal point is "," and thousands separator ".".
struct TCommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Groups of three digits; the base class returns an empty grouping, which would leave the
  // separator unused.
  std::string do_grouping() const override { return "\3"; }
};

class LocaleScope {
public:
  // The new locale owns the facet and deletes it with its last copy. std::locale::global returns
  // the locale it replaces, which is kept for the destructor.
  LocaleScope() : fOld(std::locale::global(std::locale(std::locale::classic(), new TCommaPoint)))
  {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~LocaleScope()
  {
    std::locale::global(fOld);
    QLocale::setDefault(QLocale::c());
  }

private:
  std::locale fOld;
};

TEST(ExportText, NumbersAreFixedEnUsWhateverTheLocale)
{
  LocaleScope scope;
  struct TCase {
    double fValue;
    int fDecimals;
    const char* fFixed;
    const char* fPlain;
    const char* fGrouped;
  };
  // The plain form keeps up to six decimals and drops trailing zeros, so 1234567.1234567 ends in
  // .123457. Fixed text rounds a tie to even: 12.25 is exact in binary and gives 12.2 at one
  // decimal.
  const TCase cases[] = {
      {-87.5, 6, "-87.500000", "-87.5", "-87.5"},
      {-87.6, 0, "-88", "-87.6", "-87.6"},
      {0.4, 2, "0.40", "0.4", "0.4"},
      {1234567.1234567, 3, "1234567.123", "1234567.123457", "1,234,567.123457"},
      {999999.9999999, 1, "1000000.0", "1000000", "1,000,000"},
      {-1234567890123.5, 0, "-1234567890124", "-1234567890123.5", "-1,234,567,890,123.5"},
      {1e20, 0, "100000000000000000000", "100000000000000000000", "100,000,000,000,000,000,000"},
      {-0.0000001, 2, "0.00", "0", "0"},
      {100, 0, "100", "100", "100"},
      {12.25, 1, "12.2", "12.25", "12.25"},
  };
  for (const TCase& c : cases) {
    std::string fixed;
    AppendFixed(fixed, c.fValue, c.fDecimals);
    EXPECT_EQ(fixed, c.fFixed) << c.fValue;
    EXPECT_EQ(PlainNumber(c.fValue), c.fPlain) << c.fValue;
    EXPECT_EQ(GroupedNumber(c.fValue), c.fGrouped) << c.fValue;
  }
  EXPECT_EQ(PlainNumber(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(GroupedNumber(std::numeric_limits<double>::infinity()), "");
}

// Fixed text of many values of every size and sign, near halves of the
// last decimal and whole at it, against the standard library's rounding of
// the exact binary value (a text of zeros without its minus sign).
TEST(ExportText, FixedTextMatchesExactRounding)
{
  const auto reference = [](double value, int decimals) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, r.ptr);
    if (out[0] == '-' && out.find_first_of("123456789") == std::string::npos)
      out.erase(0, 1);
    return out;
  };
  std::uint64_t seed = 12345;
  // Unsigned arithmetic wraps by definition, so the fixed seed repeats the same stream in each
  // run. The shift discards the low bits, which vary least in such a generator.
  const auto next = [&seed] { return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 11; };
  for (int k = 0; k < 200000; ++k) {
    const int decimals = int(next() % 11);
    const double scale = std::pow(10.0, double(next() % 16) - 3);
    double value = double(next() % 2000001) / 1000.0 * scale;  // many whole at some decimal
    if (k % 3 == 1)
      value += 0.5 * std::pow(10.0, -decimals);  // a half of the last decimal
    // One representable step off the value, so that a near half must round to its true side and
    // not as a tie.
    if (k % 5 == 2)
      value = std::nextafter(value, k % 2 ? 1e300 : -1e300);
    if (k % 2)
      value = -value;
    std::string fixed;
    AppendFixed(fixed, value, decimals);
    ASSERT_EQ(fixed, reference(value, decimals)) << value << " " << decimals;
  }
  for (const double value : {0.0, -0.0, 0.5, -0.5, 2.5, 1e-9, -4.9e-324, 8796093022207.0, 8796093022208.0, 1e15})
    for (int decimals = 0; decimals <= 10; ++decimals) {
      std::string fixed;
      AppendFixed(fixed, value, decimals);
      EXPECT_EQ(fixed, reference(value, decimals)) << value << " " << decimals;
    }
}

TEST(ExportText, XmlTextEscapesMarkupAndDropsForbiddenCharacters)
{
  struct TCase {
    QString fText;
    const char* fXml;
    const char* fClean;
  };
  // XmlText keeps outer blanks; CleanText trims them and turns & into +. Characters that XML 1.0
  // forbids vanish in both, such as U+0007, a lone surrogate or U+FFFE, while a tab or newline
  // inside the text stays. U+007F is allowed in XML, and CleanText removes it at the ends.
  const TCase cases[] = {
      {" Sales & Marketing ", " Sales &amp; Marketing ", "Sales + Marketing"},
      {"a<b>c", "a&lt;b&gt;c", "a&lt;b&gt;c"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;", "&quot;q&quot; &apos;a&apos;"},
      {"x]]>y", "x]]&gt;y", "x]]&gt;y"},
      {QString("bell\x07tab\tline\nend"), "belltab\tline\nend", "belltab\tline\nend"},
      {QString::fromUtf8("Grüße 東京 \xF0\x9F\x8C\x8D"), "Grüße 東京 \xF0\x9F\x8C\x8D", "Grüße 東京 \xF0\x9F\x8C\x8D"},
      {QString(QChar(0xD800)) + "lone" + QChar(0xFFFE), "lone", "lone"},
      {QString("\x7F\tends\x01 \x7F"), "\x7F\tends \x7F", "ends"},
      {"Territory 12, North (B)", "Territory 12, North (B)", "Territory 12, North (B)"},
      {QString("end\x7F"), "end\x7F", "end"},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(XmlText(c.fText), c.fXml) << c.fText.toStdString();
    EXPECT_EQ(CleanText(c.fText), c.fClean) << c.fText.toStdString();
  }
}

} // namespace
