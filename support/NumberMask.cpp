#include "support/NumberMask.h"

#include "support/XlsFile.h"

QString FormatInMask(double value, const QString& mask)
{
  // These masks differ from the spreadsheet form in two points: a '%'
  // outside quotes is a literal (not a scale by 100), and a decimal point
  // with only optional digits after it is left out when none is shown
  // ("###0.###" gives "15", not "15.").
  QString sheet;
  bool quoted = false, optionalDecimals = false;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar c = mask[i];
    if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
      sheet += c;
      sheet += mask[++i];
      continue;
    }
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    if (!quoted && c == QLatin1Char('.') && i + 1 < mask.size() && mask[i + 1] == QLatin1Char('#'))
      optionalDecimals = true;
    sheet += !quoted && c == QLatin1Char('%') ? QStringLiteral("\"%\"") : QString(c);
  }
  QString text = FormatNumberText(TCellValue(value), sheet, false, nullptr, nullptr);
  if (optionalDecimals)
    for (qsizetype i = 1; i < text.size(); ++i)
      if (text[i] == QLatin1Char('.') && text[i - 1].isDigit()) {
        if (i + 1 == text.size() || !text[i + 1].isDigit())
          text.remove(i, 1);
        break;
      }
  return text;
}
