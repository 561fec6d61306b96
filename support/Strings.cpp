/*
 * Builds, splits and compares short texts and reads the program's arguments. GetWord and
 * SplitStringMulti both end in SplitString and so share its quoting rules, while SplitByText and
 * SplitCommandLine scan on their own. ProperCase and SameTextAscii change or match the case of
 * ASCII letters only; JoinWords and SplitStringMulti use Qt's Unicode case rules.
 */
#include "support/Strings.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

QChar AsciiUpper(QChar c)
{
  // The two cases lie 32 apart in ASCII ('a' 97, 'A' 65); other characters, accented letters
  // included, pass unchanged.
  return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c;
}

QChar AsciiLower(QChar c)
{
  return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

}  // namespace

QString RandomHexChars(int length)
{
  static const char kDigits[] = "0123456789ABCDEF";
  QString result;
  result.reserve(qMax(length, 0));
  // Draws from the system generator, so it never shifts the repeatable sequence of ModelRandom. A
  // length of 0 or less gives an empty string.
  for (int i = 0; i < length; ++i)
    result += QLatin1Char(kDigits[QRandomGenerator::system()->bounded(16)]);
  return result;
}

QString GetWord(const QString& text, int index)
{
  QStringList words;
  SplitString(text, QLatin1Char(' '), words);
  // Words count from 0, and a double space makes an empty word: in "a  b" word 1 is empty and word
  // 2 is "b".
  return index >= 0 && index < words.size() ? words.at(index) : QString();
}

QString JoinWords(const QString& first, const QString& second)
{
  const QString a = first.trimmed(), b = second.trimmed();
  if (a.isEmpty() || b.isEmpty())
    return a.isEmpty() ? b : a;
  const auto atWordBreak = [](const QString& text, qsizetype at) { return text.at(at).isSpace(); };
  // Drops a second text that the first already ends with: "New York" and "york" give "New York".
  // The word break keeps "Newark" and "ark" apart as "Newark ark", and the size test comes first
  // so that equal lengths never look at index -1.
  if (a.size() >= b.size() && a.endsWith(b, Qt::CaseInsensitive) &&
      (a.size() == b.size() || atWordBreak(a, a.size() - b.size() - 1)))
    return a;
  if (b.size() > a.size() && b.startsWith(a, Qt::CaseInsensitive) && atWordBreak(b, a.size()))
    return b;
  return a + QLatin1Char(' ') + b;
}

QString ProperCase(const QString& text)
{
  QString result = text;
  for (int i = 0; i < result.size(); ++i) {
    // Only a space starts a word, so "NEW-YORK city" becomes "New-york City".
    const bool start = i == 0 || result.at(i - 1) == QLatin1Char(' ');
    result[i] = start ? AsciiUpper(result.at(i)) : AsciiLower(result.at(i));
  }
  return result;
}

QString GetInitials(const QString& text)
{
  QString result;
  for (int i = 0; i < text.size(); ++i)
    if (text.at(i) != QLatin1Char(' ') && (i == 0 || text.at(i - 1) == QLatin1Char(' ')))
      result += text.at(i);
  return result;
}

void SplitString(const QString& text, QChar delimiter, QStringList& list)
{
  list.clear();
  if (text.isEmpty())
    return;
  const QChar quote = QLatin1Char('"');
  int i = 0;
  const int n = text.size();
  while (true) {
    QString part;
    // A quote opens quoting only as the first character of a part; further in it is plain text.
    // Split at commas, "a,b",c gives a,b and c.
    if (i < n && text.at(i) == quote) {
      // Quoted part: up to the closing quote, a doubled quote standing for one;
      // anything after the closing quote up to the delimiter is kept too.
      ++i;
      while (i < n) {
        if (text.at(i) == quote) {
          if (i + 1 < n && text.at(i + 1) == quote) {
            part += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        part += text.at(i++);
      }
      while (i < n && text.at(i) != delimiter)
        part += text.at(i++);
    } else {
      while (i < n && text.at(i) != delimiter)
        part += text.at(i++);
    }
    list << part;
    if (i >= n)
      break;
    ++i;  // the delimiter
    // A closing delimiter stands before one more, empty part: "a," gives "a" and "".
    if (i == n) {
      list << QString();
      break;
    }
  }
}

void SplitStringMulti(const QString& text, const QList<QChar>& delimiters, QStringList& list)
{
  if (delimiters.isEmpty()) {
    list.clear();
    list << text;
    return;
  }
  QString work = text;
  const QChar first = delimiters.first();
  for (int d = 1; d < delimiters.size(); ++d) {
    const QChar c = delimiters.at(d);
    // Turns the other delimiters into the first so that one split does; a letter matches in both
    // cases. With ';' and 'x', "2X3;4" becomes "2;3;4".
    for (QChar& ch : work)
      if (ch == c || (c.isLetter() && ch.toUpper() == c.toUpper()))
        ch = first;
  }
  SplitString(work, first, list);
}

void SplitByText(QStringList& list, const QString& text, const QString& delimiter)
{
  list.clear();
  if (text.isEmpty() || delimiter.isEmpty())
    return;
  // The added delimiter ends the last part like the others, so the loop needs no special case for
  // the tail.
  const QString work = text + delimiter;
  int start = 0;
  while (start < work.size()) {
    const int pos = work.indexOf(delimiter, start);
    if (pos < 0)
      break;
    list << work.mid(start, pos - start);
    start = pos + delimiter.size();
  }
}

QStringList SplitCommandLine(const QString& text)
{
  QStringList params;
  const int n = text.size();
  int i = 0;
  while (true) {
    while (i < n && text.at(i).unicode() <= 32)
      ++i;
    if (i >= n)
      break;
    QString param;
    bool quoted = false;
    // Blanks inside quotes belong to the parameter; an unclosed quote runs to the end of the text.
    while (i < n && (quoted || text.at(i).unicode() > 32)) {
      const QChar c = text.at(i);
      if (c == QLatin1Char('\\')) {
        int count = 0;
        while (i < n && text.at(i) == QLatin1Char('\\')) {
          ++count;
          ++i;
        }
        // Backslashes are special only before a quote: two give one backslash and the quote
        // toggles quoting, three give one backslash and a literal quote. Elsewhere, as in C:\dir,
        // they stay as typed.
        if (i < n && text.at(i) == QLatin1Char('"')) {
          param += QString(count / 2, QLatin1Char('\\'));
          if (count % 2 == 1) {
            param += QLatin1Char('"');
            ++i;
          }
          // an even count leaves the quote to toggle quoting below
        } else {
          param += QString(count, QLatin1Char('\\'));
        }
        continue;
      }
      if (c == QLatin1Char('"')) {
        quoted = !quoted;
        ++i;
        continue;
      }
      param += c;
      ++i;
    }
    // Added even when empty, so a bare pair of quotes yields an empty parameter.
    params << param;
  }
  return params;
}

int CommandLineParamCount()
{
  // The first argument is the program itself and is not counted.
  return qMax(0, int(QCoreApplication::arguments().size()) - 1);
}

QString CommandLineParam(int index)
{
  if (index <= 0)
    return QCoreApplication::applicationFilePath();
  const QStringList args = QCoreApplication::arguments();
  return index < args.size() ? args.at(index) : QString();
}

bool SameTextAscii(const QString& a, const QString& b)
{
  // Equal lengths make every index into b valid below.
  if (a.size() != b.size())
    return false;
  for (int i = 0; i < a.size(); ++i)
    if (AsciiLower(a.at(i)) != AsciiLower(b.at(i)))
      return false;
  return true;
}

bool HasCommandLineParam(const QString& text)
{
  const int count = CommandLineParamCount();
  // Starts at 1 because index 0 gives the program's path.
  for (int i = 1; i <= count; ++i)
    if (SameTextAscii(CommandLineParam(i), text))
      return true;
  return false;
}
