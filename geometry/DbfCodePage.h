#pragma once
#include <QByteArray>
#include <QString>

// Decodes 8-bit text of one code page through iconv. "UTF-8" and pure ASCII
// bytes take a fast path; invalid sequences become U+FFFD.
class TTextDecoder {
public:
  // codePage: an iconv name; one iconv does not know falls back to Windows-1252.
  explicit TTextDecoder(const QByteArray& codePage);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  QString Decode(const char* bytes, int length);
  const QByteArray& CodePage() const { return fCodePage; }

private:
  QByteArray fCodePage;
  bool fUtf8 = false;
  void* fIconv = nullptr;  // iconv_t
};

// The iconv name for the text of a .cpg file ("UTF-8", "ISO-8859-1", "1252",
// "ANSI 1251", "CP936" ...); empty when it names nothing iconv knows.
QByteArray CodePageFromCpg(const QByteArray& text);

// The iconv name for a dBASE language-driver byte; empty for 0x00, 0x57 and
// values without a known code page.
QByteArray CodePageFromLanguageDriver(unsigned char ldid);

// Whether iconv can convert from this code page.
bool CodePageKnown(const QByteArray& codePage);

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const char* bytes, qsizetype length);
