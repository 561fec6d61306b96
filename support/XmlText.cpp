/*
 * Filters text down to the characters XML 1.0 allows, and escapes it where asked. UTF-16 input
 * goes through ForEachAllowed, which joins surrogate pairs and hands each allowed code point to a
 * small function that writes it out; UTF-8 input is filtered byte by byte.
 */
#include "support/XmlText.h"

namespace {

// U+20AC, for example, takes three bytes: E0 | 2, 80 | 02 and 80 | 2C, that is E2 82 AC.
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

// Calls take(c) for every code point of the text that XML 1.0 allows; a
// surrogate pair is one code point.
template <typename TTake>
void ForEachAllowed(QStringView text, TTake take)
{
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = text[i].unicode();
    // The pair D83D DE00 becomes U+1F600 and the extra ++i passes its second half. A surrogate
    // without its partner stays as it is and is refused by XmlAllowed.
    if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
    if (XmlAllowed(c))
      take(c);
  }
}

} // namespace

bool XmlAllowed(char32_t c)
{
  if (c < 0x20)
    return c == 0x09 || c == 0x0A || c == 0x0D;
  if (c >= 0xD800 && c <= 0xDFFF)
    return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

QString XmlSafeText(QStringView text)
{
  QString out;
  out.reserve(text.size());
  ForEachAllowed(text, [&out](char32_t c) {
    if (QChar::requiresSurrogates(c)) {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(char16_t(c));
    }
  });
  return out;
}

QByteArray XmlSafeUtf8(const QByteArray& utf8)
{
  // Control characters are single bytes in UTF-8; U+FFFE and U+FFFF are
  // EF BF BE and EF BF BF. Valid UTF-8 has no other forbidden form.
  QByteArray out;
  out.reserve(utf8.size());
  const qsizetype n = utf8.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x20 && !XmlAllowed(b))
      continue;
    // The mask drops the lowest bit, so BE and BF both match. With the loop's own step, i += 2
    // passes all three bytes.
    if (b == 0xEF && i + 2 < n && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    out += char(b);
  }
  return out;
}

void AppendXmlText(std::string& out, QStringView text)
{
  ForEachAllowed(text, [&out](char32_t c) {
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
      AppendUtf8(out, c);
    }
  });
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
  // Filtering has to come before the search: dropping a control character between "]]" and ">"
  // creates a "]]>" that was not in the input.
  ForEachAllowed(text, [&plain](char32_t c) { AppendUtf8(plain, c); });
  for (std::size_t at = 0;;) {
    const std::size_t end = plain.find("]]>", at);
    if (end == std::string::npos) {
      out.append(plain, at, std::string::npos);
      return;
    }
    // The cut falls between "]]" and ">": "a]]>b" becomes "a]]", the close and reopening, then
    // ">b". The outer markers are the caller's to write.
    out.append(plain, at, end + 2 - at);
    out += "]]><![CDATA[";
    at = end + 2;
  }
}
