// The streaming XML scanner: the tokens of a document are the same whether it
// arrives whole or in small blocks (the first byte sets their size), and it
// fails alike.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "support/XmlScanner.h"

namespace {

QString Tokens(const QByteArray& xml, qsizetype block)
{
  TXmlScanner in;
  QString out;
  qsizetype fed = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    const TXmlScanner::TToken t = in.Next();
    if (t == TXmlScanner::NeedData) {
      if (fed >= xml.size())
        in.Finish();
      else
        in.AddData(xml.mid(fed, block));
      fed += block;
    } else if (t == TXmlScanner::StartElement) {
      out += QLatin1Char('<') + QString::fromUtf8(in.Name());
      for (const TXmlScanner::TAttribute& a : in.Attributes())
        out += QLatin1Char(' ') + QString::fromUtf8(a.fName) + QLatin1Char('=') + a.Value();
      out += QLatin1Char('>');
    } else if (t == TXmlScanner::EndElement) {
      out += QStringLiteral("</") + QString::fromUtf8(in.Name()) + QLatin1Char('>');
    } else if (t == TXmlScanner::Characters) {
      QString text;
      in.AppendText(text);
      out += text;
    } else {
      return out + (t == TXmlScanner::EndDocument ? QStringLiteral("$") : QStringLiteral("!"));
    }
  }
  std::abort();  // the scanner stopped making progress
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  const QByteArray xml(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString whole = Tokens(xml, qMax<qsizetype>(1, xml.size()));
  // Texts are joined, as small blocks bring them in pieces; a failure may come
  // after a piece more of text, but it comes.
  const QString split = Tokens(xml, 1 + data[0] % 16);
  if (whole.endsWith(QLatin1Char('!')) ? !split.endsWith(QLatin1Char('!')) : split != whole)
    std::abort();
  return 0;
}
