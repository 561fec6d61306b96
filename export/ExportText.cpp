#include "export/ExportText.h"

#include "support/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Appends the fixed text of the value, then drops trailing zeros and the
// point when `trim`; a text of zeros loses its minus sign.
void AppendNumber(std::string& out, double value, int decimals, bool trim, bool group)
{
  if (!std::isfinite(value))
    return;
  char text[400];
  std::to_chars_result result{text, std::errc()};
  // A value whose scaled form is a whole number well inside the double's
  // precision has that number as its rounded digits (the exact value lies
  // far closer to it than a half): they are laid out directly.
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scaled = decimals >= 0 && decimals <= 9 ? value * kScale[decimals] : 0.5;
  if (std::fabs(scaled) < 8796093022208.0 /* 2^43 */ && scaled == std::trunc(scaled)) {
    long long whole = static_cast<long long>(scaled);
    char digits[24];
    int n = 0;
    for (unsigned long long u = static_cast<unsigned long long>(whole < 0 ? -whole : whole); u > 0 || n <= decimals;
         u /= 10)
      digits[n++] = char('0' + u % 10);
    char* p = text;
    if (whole < 0)
      *p++ = '-';
    while (n > decimals)
      *p++ = digits[--n];
    if (decimals > 0) {
      *p++ = '.';
      while (n > 0)
        *p++ = digits[--n];
    }
    result.ptr = p;
  } else {
    result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  }
  if (result.ec != std::errc()) {
    // Beyond any field: the shortest exact form.
    result = std::to_chars(text, text + sizeof text, value);
    out.append(text, std::size_t(result.ptr - text));
    return;
  }
  char* begin = text;
  char* end = result.ptr;
  char* point = static_cast<char*>(std::memchr(begin, '.', std::size_t(end - begin)));
  if (trim && point) {
    while (end > point + 1 && end[-1] == '0')
      --end;
    if (end == point + 1)
      end = point;
  }
  if (*begin == '-') {
    bool zero = true;
    for (const char* p = begin + 1; p < end; ++p)
      if (*p >= '1' && *p <= '9')
        zero = false;
    if (zero)
      ++begin;
  }
  if (!group) {
    out.append(begin, std::size_t(end - begin));
    return;
  }
  const char* digits = begin;
  if (*digits == '-')
    out.push_back(*digits++);
  const char* intEnd = point && point < end ? point : end;
  const std::ptrdiff_t n = intEnd - digits;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  out.append(intEnd, std::size_t(end - intEnd));
}

} // namespace

void AppendCleanText(std::string& out, QStringView text)
{
  // Most texts are printable ASCII without blanks at the ends or characters
  // XML escapes: those are copied as they are.
  const auto plain = [](char16_t c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  };
  if (!text.isEmpty() && text.front() != QLatin1Char(' ') && text.back() != QLatin1Char(' ') &&
      std::all_of(text.begin(), text.end(), [&](QChar c) { return plain(c.unicode()); })) {
    const std::size_t at = out.size();
    out.resize(at + std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
      out[at + std::size_t(i)] = char(text[i].unicode());
    return;
  }
  // Blanks and control characters off both ends.
  const auto trimmed = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
  qsizetype begin = 0, end = text.size();
  while (begin < end && trimmed(text[begin]))
    ++begin;
  while (end > begin && trimmed(text[end - 1]))
    --end;
  QString clean = text.mid(begin, end - begin).toString();
  clean.replace(QLatin1Char('&'), QLatin1Char('+'));
  AppendXmlText(out, clean);
}

std::string CleanText(QStringView text)
{
  std::string out;
  AppendCleanText(out, text);
  return out;
}

void AppendFixed(std::string& out, double value, int decimals)
{
  AppendNumber(out, value, decimals < 0 ? 0 : decimals, false, false);
}

void AppendPlainNumber(std::string& out, double value) { AppendNumber(out, value, 6, true, false); }

std::string PlainNumber(double value)
{
  std::string out;
  AppendPlainNumber(out, value);
  return out;
}

void AppendGroupedNumber(std::string& out, double value) { AppendNumber(out, value, 6, true, true); }

std::string GroupedNumber(double value)
{
  std::string out;
  AppendGroupedNumber(out, value);
  return out;
}
