/*
 * Splits XML that arrives in blocks into tags and text, checking nesting and entities on the way.
 * AddData appends to fBuffer and Next reads on from fPos, sending '<' to ScanMarkup and other
 * bytes to ScanText. They move fPos only past what they have read whole, so after NeedData the
 * caller adds a block or calls Finish, and the next call scans again from the same place. Names,
 * values and text are views into fBuffer, expanded only on request. Start tags push onto a name
 * stack that end tags are matched against. After a failure Next returns nothing but Invalid.
 */
#include "support/XmlScanner.h"

#include <QLatin1StringView>
#include <QStringDecoder>

#include <array>
#include <cstring>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a name in a tag: blanks, '/', '=', and those that may
// not stand in one.
constexpr std::array<bool, 256> kNameEnd = [] {
  // Bytes from 0x80 up stay false, so names with letters outside ASCII pass.
  std::array<bool, 256> t{};
  for (const unsigned char c : {' ', '\t', '\n', '\r', '/', '=', '"', '\'', '<', '&', '>'})
    t[c] = true;
  return t;
}();

// A byte that may not stand in a name.
bool BadNameByte(char c) { return c == '"' || c == '\'' || c == '=' || c == '<' || c == '&' || c == '>'; }

// Expands the entities of raw text and turns each line end written as such
// (CR LF, CR) into a line feed; with attribute set, each tab and line end
// written as such into a blank. out may be null to
// check only.
bool ExpandInto(QByteArrayView raw, QByteArray* out, bool attribute)
{
  const char* p = raw.data();
  const char* const e = p + raw.size();
  while (p < e) {
    const char c = *p;
    // This touches only characters written as such. A reference such as "&#10;" takes the entity
    // branch below and keeps its line feed even in an attribute.
    if (c == '\r' || ((c == '\n' || c == '\t') && attribute)) {
      if (out)
        out->append(attribute ? ' ' : '\n');
      if (c == '\r' && p + 1 < e && p[1] == '\n')
        ++p;  // one line end
      ++p;
      continue;
    }
    if (c != '&') {
      if (out)
        out->append(c);
      ++p;
      continue;
    }
    // The name runs to the next ';', however far off. In "a & b;" it is " b", which matches
    // nothing below and is refused.
    const char* semi = static_cast<const char*>(std::memchr(p, ';', std::size_t(e - p)));
    if (!semi)
      return false;
    const QByteArrayView name(p + 1, semi - p - 1);
    char32_t cp = 0;
    if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "amp") cp = '&';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
      // Only a small 'x' marks hex: in "&#X41;" the 'X' is read as a decimal digit and refused.
      // Leading zeros count towards the limit of 8 digits.
      const bool hex = name[1] == 'x';
      const qsizetype first = hex ? 2 : 1;
      if (first >= name.size() || name.size() - first > 8)
        return false;
      for (qsizetype i = first; i < name.size(); ++i) {
        const char d = name[i];
        int v;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        else return false;
        // For "#x41" cp becomes 4, then 4 * 16 + 1 = 65, the letter A. Testing the bound after
        // each digit keeps cp small enough that the next multiplication cannot wrap its 32 bits.
        cp = cp * (hex ? 16 : 10) + char32_t(v);
        if (cp > 0x10FFFF)
          return false;
      }
      if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return false;
    } else {
      return false;
    }
    if (out)
      out->append(QString::fromUcs4(&cp, 1).toUtf8());
    // Scanning goes on behind the ';', so a result is not expanded again: "&amp;lt;" gives the
    // four characters "&lt;".
    p = semi + 1;
  }
  return true;
}

// Appends UTF-8 bytes to a string; ASCII without a copy through UTF-8. A
// leading U+FEFF is a character of the text like any other (QString::fromUtf8
// would drop it, so a text would depend on where the blocks are cut).
void AppendBytes(QString& out, QByteArrayView bytes)
{
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) {
      // One byte outside ASCII sends the whole run through the decoder. It keeps no state between
      // calls, so the bytes have to end with a whole character; ScanText cuts its text
      // accordingly.
      QStringDecoder decode(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
      out += decode(bytes);
      return;
    }
  out += QLatin1StringView(bytes.data(), bytes.size());
}

bool Has(QByteArrayView text, char c)
{
  // An empty view may hold a null pointer, which memchr must not be given.
  return !text.isEmpty() && std::memchr(text.data(), c, std::size_t(text.size())) != nullptr;
}

bool NeedsExpansion(QByteArrayView raw)
{
  // In element text tabs and line feeds stay as they are, so only entities and carriage returns
  // call for a rewritten copy.
  for (const char c : raw)
    if (c == '&' || c == '\r')
      return true;
  return false;
}

// Finds the first occurrence of what in [from, end), or null. It moves on by one byte after a
// mismatch, so overlapping starts are found: in "--->" the search for "-->" fails at 0 and
// succeeds at 1.
const char* Find(const char* from, const char* end, const char* what)
{
  const std::size_t n = std::strlen(what);
  for (const char* p = from; p + n <= end; ++p) {
    p = static_cast<const char*>(std::memchr(p, what[0], std::size_t(end - p)));
    if (!p || p + n > end)
      return nullptr;
    if (std::memcmp(p, what, n) == 0)
      return p;
  }
  return nullptr;
}

}  // namespace

QString TXmlScanner::TAttribute::Value() const
{
  QString out;
  // Plain looks for '&' alone, but tabs and line ends turn into blanks in a value, so they rule
  // out the direct way as well.
  if (Plain() && !fRaw.contains('\t') && !fRaw.contains('\n') && !fRaw.contains('\r'))
    AppendBytes(out, fRaw);
  else
    AppendBytes(out, Bytes());
  return out;
}

QByteArray TXmlScanner::TAttribute::Bytes() const
{
  QByteArray out;
  // Expanding cannot lengthen the bytes: an entity takes at least four, as "&lt;" does, and a
  // character at most four in UTF-8.
  out.reserve(fRaw.size());
  ExpandInto(fRaw, &out, true);  // checked when scanned
  return out;
}

// When this returns false, out keeps what was appended before the faulty entity.
bool TXmlScanner::Expand(QByteArrayView raw, QByteArray& out) { return ExpandInto(raw, &out, false); }

void TXmlScanner::AddData(QByteArrayView block)
{
  // The bytes already read are cut off here, which moves the buffer and ends the life of the views
  // handed out before. fDropped takes over their count so that error offsets still refer to the
  // whole document.
  if (fPos > 0) {
    fBuffer.remove(0, fPos);
    fDropped += fPos;
    fPos = 0;
  }
  fBuffer.append(block.data(), block.size());
}

void TXmlScanner::AppendText(QString& out) const
{
  // In a CDATA section '&' is an ordinary character, so its text must not go through ExpandInto.
  if (fCData || !NeedsExpansion(fText)) {
    AppendBytes(out, fText);
    return;
  }
  QByteArray bytes;
  bytes.reserve(fText.size());
  ExpandInto(fText, &bytes, false);  // checked when scanned
  AppendBytes(out, bytes);
}

TXmlScanner::TToken TXmlScanner::Fail(const char* why)
{
  fFailed = true;
  // The scanners fail before they move fPos, so the offset is where the token starts, not the
  // faulty byte. With 1000 bytes dropped and fPos at 24 it is 1024.
  fError = QStringLiteral("%1 at byte %2").arg(QLatin1StringView(why)).arg(fDropped + fPos);
  return Invalid;
}

TXmlScanner::TToken TXmlScanner::More()
{
  // Reached when every buffered byte has been read. Running out is an error only after Finish, and
  // then only if no root was seen or an element is still open.
  if (!fFinished)
    return NeedData;
  if (!fRootSeen || !fOpenStarts.empty()) {
    fPremature = true;
    return Fail("Premature end of document");
  }
  return EndDocument;
}

TXmlScanner::TToken TXmlScanner::Next()
{
  if (fFailed)
    return Invalid;
  // Second half of an empty element such as "<a/>": the start tag was reported by the last call
  // and its name pushed. The name is popped here without reading a byte, and fName still holds it
  // for Name().
  if (fPendingEnd) {
    fPendingEnd = false;
    fOpenNames.resize(fOpenStarts.back());
    fOpenStarts.pop_back();
    return EndElement;
  }
  if (!fStarted) {
    // A byte-order mark is passed over.
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    // With fewer than three bytes that all match so far, the mark may still be completed, so the
    // decision waits. An empty buffer counts as such a match. The test runs until fStarted is set,
    // which is before the first token.
    const qsizetype n = std::min<qsizetype>(3, fBuffer.size());
    if (std::memcmp(fBuffer.constData(), kBom, std::size_t(n)) == 0) {
      if (n < 3 && !fFinished)
        return NeedData;
      fPos = n;
    }
    fStarted = true;
  }
  for (;;) {
    // The loop goes round again only after something was passed over and fPos has moved, so a run
    // of comments cannot hold it up.
    if (fPos >= fBuffer.size())
      return More();
    const TToken t = fBuffer[fPos] == '<' ? ScanMarkup() : ScanText();
    // Blanks outside the root, comments and instructions give no token.
    if (t == Characters && fText.isEmpty() && !fCData)
      continue;
    return t;
  }
}

TXmlScanner::TToken TXmlScanner::ScanText()
{
  const char* const begin = fBuffer.constData() + fPos;
  const char* const end = fBuffer.constData() + fBuffer.size();
  const char* lt = static_cast<const char*>(std::memchr(begin, '<', std::size_t(end - begin)));
  const char* stop = lt ? lt : end;
  // With no '<' in sight the text may be cut anywhere, so a doubtful tail stays in the buffer. The
  // longest entity ExpandInto accepts is "&#x", 8 digits and ';', 12 bytes, hence the reach of the
  // search. For "a&am" the "a" is reported and "&am" waits for "p;". After Finish nothing is held
  // back, as nothing can complete it.
  if (!lt && !fFinished) {
    // An entity or a line end may go on in the next block.
    for (const char* p = stop; p > begin && stop - p < 12; --p)
      if (p[-1] == '&' || p[-1] == '\r') {
        stop = p - 1;
        break;
      } else if (p[-1] == ';') {
        break;
      }
    // So may a character's bytes.
    const char* last = stop;
    // Steps back over at most three continuation bytes (10xxxxxx) to the lead byte. The last
    // character is held back even if it is whole: for a tail of C3 A9 both bytes wait for the next
    // block.
    while (last > begin && stop - last < 3 && (static_cast<unsigned char>(last[-1]) & 0xC0) == 0x80)
      --last;
    if (last > begin && (static_cast<unsigned char>(last[-1]) & 0xC0) == 0xC0)
      stop = last - 1;
    // Returning an empty text here would make Next loop without progress.
    if (stop == begin)
      return NeedData;
  }
  const QByteArrayView text(begin, stop - begin);
  if (fOpenStarts.empty()) {
    // Outside the root only blanks may stand; fRootSeen tells whether the stray text comes before
    // the root or after it.
    for (const char c : text)
      if (!IsSpace(c))
        return Fail(fRootSeen ? "Extra content at end of document" : "Start tag expected");
    fPos += text.size();
    fText = QByteArrayView();
    fCData = false;
    return Characters;  // empty: passed over
  }
  // A dry run without output. AppendText relies on it when it ignores the result of ExpandInto.
  if (Has(text, '&') && !ExpandInto(text, nullptr, false))
    return Fail("Entity not defined or malformed");
  fPos += text.size();
  fText = text;
  fCData = false;
  return Characters;
}

TXmlScanner::TToken TXmlScanner::ScanMarkup()
{
  const char* const begin = fBuffer.constData() + fPos;
  const char* const end = fBuffer.constData() + fBuffer.size();
  const qsizetype avail = end - begin;
  auto incomplete = [&] { return fFinished ? (fPremature = true, Fail("Premature end of document")) : NeedData; };
  // A lone '<' does not tell the kind of markup yet.
  if (avail < 2)
    return incomplete();
  if (begin[1] == '/')
    return ScanEndTag();
  // An instruction or a comment gives no token.
  auto passOver = [&](qsizetype from, const char* close) {
    // The search starts behind the opening characters so that these cannot serve as part of the
    // close: "<!-->" is still an open comment. The XML declaration is passed over here too, as an
    // instruction.
    const char* at = Find(begin + from, end, close);
    if (!at)
      return incomplete();
    fPos += at + std::strlen(close) - begin;
    fText = QByteArrayView();
    fCData = false;
    return Characters;
  };
  if (begin[1] == '?')
    return passOver(2, "?>");
  if (begin[1] != '!')
    return ScanStartTag();
  // A comment, a CDATA section, or a declaration, which is refused.
  auto startsWith = [&](const char* what) {
    // Gives 1 for a full match, 0 if the buffer ends while all bytes agree, and -1 for a
    // difference. "<!-" gives 0 for a comment and -1 for CDATA, so it waits for more, while "<!D"
    // gives -1 for both and is refused at once.
    const qsizetype n = qsizetype(std::strlen(what));
    return std::memcmp(begin, what, std::size_t(std::min(n, avail))) == 0 ? (avail >= n ? 1 : 0) : -1;
  };
  const int comment = startsWith("<!--");
  const int cdata = startsWith("<![CDATA[");
  if (comment == 1)
    return passOver(4, "-->");
  if (cdata == 1) {
    if (fOpenStarts.empty())
      return Fail("CDATA section outside the root element");
    const char* close = Find(begin + 9, end, "]]>");
    if (!close)
      return incomplete();
    fText = QByteArrayView(begin + 9, close - begin - 9);
    // The flag makes Next report even an empty section, which would otherwise look like something
    // passed over.
    fCData = true;
    fPos += close + 3 - begin;
    return Characters;
  }
  if (comment == 0 || cdata == 0)
    return incomplete();
  return Fail("Document type declarations are not supported");
}

bool TXmlScanner::ScanPlainStartTag()
{
  // ScanStartTag reports the second root with its message; here it only has to be turned away.
  if (fOpenStarts.empty() && fRootSeen)
    return false;
  const char* const begin = fBuffer.constData() + fPos;
  const char* const end = fBuffer.constData() + fBuffer.size();
  auto nameEnd = [end](const char* p) {
    // The cast is needed because char may be signed, and a byte from 0x80 up would then give a
    // negative index.
    while (p < end && !kNameEnd[static_cast<unsigned char>(*p)])
      ++p;
    return p;
  };
  const char* p = nameEnd(begin + 1);
  if (p == begin + 1)
    return false;
  const QByteArrayView name(begin + 1, p - begin - 1);
  fAttributes.clear();
  bool empty = false;
  for (;;) {
    const char* const before = p;
    while (p < end && IsSpace(*p))
      ++p;
    // The end of the buffer is no error here: ScanStartTag decides between waiting and failing.
    if (p == end)
      return false;
    if (*p == '>')
      break;
    if (*p == '/') {
      if (p + 1 == end || p[1] != '>')
        return false;
      ++p;
      empty = true;
      break;
    }
    // Without a blank in between, as in a="1"b="2", the tag is left to ScanStartTag, which names
    // the error.
    if (p == before)
      return false;
    const char* const nameStart = p;
    p = nameEnd(p);
    if (p == nameStart || end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\''))
      return false;
    const QByteArrayView attrName(nameStart, p - nameStart);
    const char quote = p[1];
    const char* const value = p + 2;
    p = value;
    // A '>' is allowed in a value, so only the quote, '<' and '&' end the run. A value taken here
    // has no entity and needs no check by ExpandInto.
    while (p < end && *p != quote && *p != '<' && *p != '&')
      ++p;
    if (p == end || *p != quote)
      return false;
    for (const TAttribute& a : fAttributes)
      if (a.fName.size() == attrName.size() &&
          std::memcmp(a.fName.data(), attrName.data(), std::size_t(attrName.size())) == 0)
        return false;
    fAttributes.push_back({attrName, QByteArrayView(value, p - value)});
    ++p;
  }
  // Pushes the name. With "a" and "bc" open, fOpenNames is "abc" and fOpenStarts is {0, 1}. This
  // comes after the last return of false, so a refused tag leaves the stack alone.
  fOpenStarts.push_back(std::uint32_t(fOpenNames.size()));
  fOpenNames.append(name.data(), std::size_t(name.size()));
  fRootSeen = true;
  fName = name;
  fPendingEnd = empty;
  fPos += p + 1 - begin;
  return true;
}

TXmlScanner::TToken TXmlScanner::ScanStartTag()
{
  if (ScanPlainStartTag())
    return StartElement;
  const char* const begin = fBuffer.constData() + fPos;
  const char* const end = fBuffer.constData() + fBuffer.size();
  // The closing '>', passing over quoted values.
  const char* gt = nullptr;
  for (const char* p = begin + 1; p < end;) {
    const char c = *p;
    if (c == '"' || c == '\'') {
      const char* q = static_cast<const char*>(std::memchr(p + 1, c, std::size_t(end - p - 1)));
      if (!q)
        break;
      p = q + 1;
    } else if (c == '>') {
      gt = p;
      break;
    } else if (c == '<') {
      // Fails even if the tag's end has not arrived, since no later byte could mend it.
      return Fail("Unexpected '<' in a tag");
    } else {
      ++p;
    }
  }
  if (!gt)
    return fFinished ? (fPremature = true, Fail("Premature end of document")) : NeedData;
  if (fOpenStarts.empty() && fRootSeen)
    return Fail("Extra content at end of document");

  const char* p = begin + 1;
  while (p < gt && !IsSpace(*p) && *p != '/')
    ++p;
  const QByteArrayView name(begin + 1, p - begin - 1);
  if (name.isEmpty())
    return Fail("Invalid element name");
  for (const char c : name)
    if (BadNameByte(c))
      return Fail("Invalid element name");
  // ScanPlainStartTag may have left some attributes of this same tag behind.
  fAttributes.clear();
  bool empty = false;
  for (;;) {
    const char* const before = p;
    while (p < gt && IsSpace(*p))
      ++p;
    if (p == gt)
      break;
    if (*p == '/') {
      // Only "/>" at the very end makes an empty element; "<a / >" is an error.
      if (p + 1 != gt)
        return Fail("Expected '>' after '/'");
      empty = true;
      break;
    }
    // p has not moved over a blank since the element name or the last closing quote.
    if (p == before)
      return Fail("Expected whitespace before an attribute");
    const char* const nameStart = p;
    while (p < gt && !IsSpace(*p) && *p != '=' && *p != '/')
      ++p;
    const QByteArrayView attrName(nameStart, p - nameStart);
    for (const char c : attrName)
      if (BadNameByte(c))
        return Fail("Invalid attribute name");
    while (p < gt && IsSpace(*p))
      ++p;
    if (attrName.isEmpty() || p == gt || *p != '=')
      return Fail("Expected '=' after an attribute name");
    ++p;
    while (p < gt && IsSpace(*p))
      ++p;
    if (p == gt || (*p != '"' && *p != '\''))
      return Fail("Expected a quoted attribute value");
    const char quote = *p;
    // gt was found by passing over quoted values, so a '>' inside this value lies before it and
    // the close is searched for up to gt only.
    const char* close = static_cast<const char*>(std::memchr(p + 1, quote, std::size_t(gt - p - 1)));
    if (!close)
      return Fail("Expected a quoted attribute value");
    const QByteArrayView raw(p + 1, close - p - 1);
    bool lt = false, amp = false;
    for (const char c : raw) {
      lt |= c == '<';
      amp |= c == '&';
    }
    if (lt)
      return Fail("Unexpected '<' in an attribute value");
    // Checked now so that Value and Bytes can expand later without a way to fail.
    if (amp && !ExpandInto(raw, nullptr, true))
      return Fail("Entity not defined or malformed");
    for (const TAttribute& a : fAttributes)
      if (a.fName.size() == attrName.size() &&
          std::memcmp(a.fName.data(), attrName.data(), std::size_t(attrName.size())) == 0)
        return Fail("Attribute redefined");
    fAttributes.push_back({attrName, raw});
    p = close + 1;
  }
  fOpenStarts.push_back(std::uint32_t(fOpenNames.size()));
  fOpenNames.append(name.data(), std::size_t(name.size()));
  fRootSeen = true;
  fName = name;
  fPendingEnd = empty;
  fPos += gt + 1 - begin;
  return StartElement;
}

TXmlScanner::TToken TXmlScanner::ScanEndTag()
{
  const char* const begin = fBuffer.constData() + fPos;
  const char* const end = fBuffer.constData() + fBuffer.size();
  // ScanMarkup has made sure of the two bytes "</", so the length is not negative.
  const char* gt = static_cast<const char*>(std::memchr(begin + 2, '>', std::size_t(end - begin - 2)));
  if (!gt)
    return fFinished ? (fPremature = true, Fail("Premature end of document")) : NeedData;
  const char* p = begin + 2;
  while (p < gt && !IsSpace(*p))
    ++p;
  const QByteArrayView name(begin + 2, p - begin - 2);
  // Blanks may follow the name but not precede it: in "</ a>" the name is empty and the 'a' stops
  // the scan here.
  for (; p < gt; ++p)
    if (!IsSpace(*p))
      return Fail("Expected '>' in an end tag");
  if (fOpenStarts.empty())
    return Fail("Unexpected end tag");
  const std::uint32_t top = fOpenStarts.back();
  // The innermost open name runs from top to the end of fOpenNames. With "abc" and {0, 1} it is
  // "bc", so only "</bc>" fits, and the resize below leaves "a".
  if (qsizetype(fOpenNames.size() - top) != name.size() ||
      std::memcmp(fOpenNames.data() + top, name.data(), std::size_t(name.size())) != 0)
    return Fail("Opening and ending tag mismatch");
  fOpenNames.resize(top);
  fOpenStarts.pop_back();
  fName = name;
  fPos += gt + 1 - begin;
  return EndElement;
}
