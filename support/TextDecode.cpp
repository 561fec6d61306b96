/*
 * Turns the bytes of a text file into a QString and turns away binary content. DecodeUserText
 * picks the encoding and TextDamage scans the decoded result. ReadInstalledText runs both inside
 * the callback it hands to ReadInstalledBytes and throws there when damage is found.
 */
#include "support/TextDecode.h"

#include <QStringDecoder>
#include <cstdint>
#include <stdexcept>

#include "support/Prompts.h"

QString DecodeUserText(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    // The decoder reads the mark itself to choose the byte order and leaves it out of the text.
    QStringDecoder decoder(QStringDecoder::Utf16);
    return decoder(bytes);
  }
  // Stateless makes a sequence cut off at the end an error, not something held back for more
  // input.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError())
    return text;
  // Windows-1252: Latin-1 with printable characters in 0x80..0x9F.
  static const char16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = std::uint8_t(ch);
    // Byte 0x80 takes k80[0], the euro sign; 0xE9 keeps its own value.
    out.append(b >= 0x80 && b < 0xA0 ? QChar(k80[b - 0x80]) : QChar(b));
  }
  return out;
}

QString TextDamage(const QString& text)
{
  int line = 1;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n')
      ++line;
    if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v' || u == 0x1A)
      continue;
    return QStringLiteral("Line %1 holds the control character 0x%2: the file holds binary data, not text")
        .arg(line)
        .arg(int(u), 2, 16, QLatin1Char('0'));
  }
  return QString();
}

bool ReadInstalledText(const QString& fileName, QString& text)
{
  text.clear();
  return ReadInstalledBytes(fileName, [&](const QByteArray& bytes) {
    QString read = DecodeUserText(bytes);
    if (const QString damage = TextDamage(read); !damage.isEmpty())
      throw std::runtime_error(damage.toStdString());
    // Assigned only after the check, so damaged content leaves the caller's text empty.
    text = std::move(read);
  });
}
