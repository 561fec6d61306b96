#include "export/ExportText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool XmlAllowed(char32_t c)
{
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void AppendUtf8(std::string& out, char32_t c)
{
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Appends the fixed text of the value, then drops trailing zeros and the
// point when `trim`; a text of zeros loses its minus sign.
void AppendNumber(std::string& out, double value, int decimals, bool trim, bool group)
{
  if (!std::isfinite(value))
    return;
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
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

void AppendXmlText(std::string& out, QStringView text)
{
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&apos;";
      break;
    case '&':
      out += "&amp;";
      break;
    default:
      if (XmlAllowed(c))
        AppendUtf8(out, c);
    }
  }
}

std::string XmlText(QStringView text)
{
  std::string out;
  AppendXmlText(out, text);
  return out;
}

void AppendCdataText(std::string& out, QStringView text)
{
  std::string plain;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    if (XmlAllowed(c))
      AppendUtf8(plain, c);
  }
  for (std::size_t at = 0;;) {
    const std::size_t end = plain.find("]]>", at);
    if (end == std::string::npos) {
      out.append(plain, at, std::string::npos);
      return;
    }
    out.append(plain, at, end + 2 - at);
    out += "]]><![CDATA[";
    at = end + 2;
  }
}

void AppendCleanText(std::string& out, QStringView text)
{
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
