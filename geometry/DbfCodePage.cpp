/*
 * Finds out which code page a table's text uses and converts that text to UTF-16. The two
 * CodePageFrom functions turn a .cpg text or a language-driver byte into a name iconv accepts, or
 * give an empty result so the caller can try its next source; IsValidUtf8 serves as a test on the
 * data itself. A decoder is then built from the chosen name and keeps one iconv descriptor for its
 * lifetime. Decode resets and reuses that descriptor, so calls on one decoder must not overlap.
 */
#include "geometry/DbfCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Naming the byte order keeps iconv from writing a byte order mark in front of each text. Failure
// is reported as (iconv_t)-1, not as null.
iconv_t OpenToUtf16(const QByteArray& codePage) {
  return iconv_open("UTF-16LE", codePage.constData());
}

bool IsAscii(const char* bytes, int length) {
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

}  // namespace

TTextDecoder::TTextDecoder(const QByteArray& codePage) : fCodePage(codePage.toUpper()) {
  if (fCodePage == "UTF-8") {
    fUtf8 = true;
    return;
  }
  iconv_t cd = OpenToUtf16(fCodePage);
  // fCodePage changes along with the descriptor, so the reported name matches the conversion in
  // use. If CP1252 cannot be opened either, fIconv stays null and Decode falls back to UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    fCodePage = "CP1252";
    cd = OpenToUtf16(fCodePage);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) fIconv = cd;
}

TTextDecoder::~TTextDecoder() {
  if (fIconv) iconv_close(static_cast<iconv_t>(fIconv));
}

QString TTextDecoder::Decode(const char* bytes, int length) {
  if (length <= 0) return QString();
  if (IsAscii(bytes, length)) return QString::fromLatin1(bytes, length);
  if (fUtf8 || !fIconv) return QString::fromUtf8(bytes, length);

  iconv_t cd = static_cast<iconv_t>(fIconv);
  // Returns the descriptor to its initial state, as the previous text may have ended inside a
  // sequence.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Every code page here gives at most two UTF-16 units per byte.
  std::vector<char16_t> out(std::size_t(length) * 2 + 4);
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = std::size_t(length);
  char* outPtr = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size() * sizeof(char16_t);
  // iconv stops at the first bad sequence with the pointers just past what it converted. The loop
  // puts in a replacement, skips one byte and resumes, so an invalid byte between A and B gives
  // three units: A, U+FFFD, B.
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != std::size_t(-1)) break;
    if (errno == E2BIG || outLeft < sizeof(char16_t)) break;
    // An invalid or truncated sequence: one replacement character per byte.
    const char16_t replacement = 0xFFFD;
    std::memcpy(outPtr, &replacement, sizeof(char16_t));
    outPtr += sizeof(char16_t);
    outLeft -= sizeof(char16_t);
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  const auto units = (reinterpret_cast<char16_t*>(outPtr) - out.data());
  return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(units));
}

// UTF-8 needs no lookup because the decoder handles it without iconv. For other names the answer
// depends on the platform's iconv.
bool CodePageKnown(const QByteArray& codePage) {
  if (codePage.isEmpty()) return false;
  if (codePage.toUpper() == "UTF-8") return true;
  iconv_t cd = OpenToUtf16(codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

QByteArray CodePageFromCpg(const QByteArray& text) {
  QByteArray t = text.trimmed().toUpper();
  if (t.isEmpty()) return {};
  // Drops the prefix word, so "ANSI 1252" goes on as "1252" and becomes CP1252 below.
  if (t.startsWith("ANSI ") || t.startsWith("OEM ")) t = t.mid(t.indexOf(' ') + 1).trimmed();
  if (t == "UTF-8" || t == "UTF8" || t == "65001") return "UTF-8";

  bool isNumber = false;
  const int number = t.toInt(&isNumber);
  QByteArray name;
  if (isNumber) {
    // Two numeric spellings of the ISO 8859 parts: 28605 gives ISO-8859-15 and 88591 gives
    // ISO-8859-1.
    if (number >= 28591 && number <= 28606)
      name = "ISO-8859-" + QByteArray::number(number - 28590);
    else if (number >= 88591 && number <= 88599)
      name = "ISO-8859-" + QByteArray::number(number - 88590);
    else
      name = "CP" + QByteArray::number(number);
  } else if (t.startsWith("8859")) {
    // Reached only when the text is not a plain number, as in "8859-1" or "8859_1"; both become
    // ISO-8859-1.
    QByteArray rest = t.mid(4);
    if (rest.startsWith('-') || rest.startsWith('_')) rest = rest.mid(1);
    name = "ISO-8859-" + rest;
  } else if (t.startsWith("ISO8859")) {
    QByteArray rest = t.mid(7);
    if (rest.startsWith('-') || rest.startsWith('_')) rest = rest.mid(1);
    name = "ISO-8859-" + rest;
  } else {
    name = t;
  }
  return CodePageKnown(name) ? name : QByteArray();
}

// Several driver bytes share a code page. A byte not listed, such as 0, gives an empty name, as
// does a page iconv does not know, and the reader then tests the data for UTF-8.
QByteArray CodePageFromLanguageDriver(unsigned char ldid) {
  int cp = 0;
  switch (ldid) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15:
    case 0x18: case 0x19: case 0x1B: cp = 437; break;
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16:
    case 0x1A: case 0x1D: case 0x25: case 0x37: cp = 850; break;
    case 0x03: case 0x58: case 0x59: cp = 1252; break;
    case 0x04: cp = 10000; break;
    case 0x08: case 0x17: case 0x66: cp = 865; break;
    case 0x13: case 0x7B: cp = 932; break;
    case 0x1C: case 0x6C: cp = 863; break;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: cp = 852; break;
    case 0x24: cp = 860; break;
    case 0x26: case 0x65: cp = 866; break;
    case 0x4D: case 0x7A: cp = 936; break;
    case 0x4E: case 0x79: cp = 949; break;
    case 0x4F: case 0x78: cp = 950; break;
    case 0x50: case 0x7C: cp = 874; break;
    case 0x67: cp = 861; break;
    case 0x6A: case 0x86: cp = 737; break;
    case 0x6B: case 0x88: cp = 857; break;
    case 0x7D: cp = 1255; break;
    case 0x7E: cp = 1256; break;
    case 0x96: cp = 10007; break;
    case 0x97: cp = 10029; break;
    case 0x98: cp = 10006; break;
    case 0xC8: cp = 1250; break;
    case 0xC9: cp = 1251; break;
    case 0xCA: cp = 1254; break;
    case 0xCB: cp = 1253; break;
    case 0xCC: cp = 1257; break;
    default: return {};
  }
  QByteArray name = cp == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(cp);
  return CodePageKnown(name) ? name : QByteArray();
}

// Strict check that rebuilds each code point: C3 A9 gives (3 << 6) | 0x29 = 0xE9. Zero length is
// valid.
bool IsValidUtf8(const char* bytes, qsizetype length) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  qsizetype i = 0;
  while (i < length) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    std::uint32_t cp;
    // Lead bytes C0 and C1 could only start overlong forms, so the range begins at C2.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    else return false;
    // The last byte of the sequence must lie inside the buffer; a text cut in mid-character is
    // invalid.
    if (i + extra >= length) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0), values beyond U+10FFFF and surrogates (ED A0 80
    // gives 0xD800).
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}
