#include "project/JsonFileText.h"

#include <QList>

QByteArray IndentedJsonFileText(const QByteArray& prettyText)
{
  // The writer indents by two spaces and puts no raw line break inside a
  // string, so doubling each line's leading blanks gives four a level.
  QByteArray out("\xEF\xBB\xBF");
  out.reserve(prettyText.size() * 3 / 2 + 3);
  const QList<QByteArray> lines = prettyText.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    qsizetype blanks = 0;
    while (blanks < line.size() && line[blanks] == ' ')
      ++blanks;
    out.append(blanks, ' ');
    out.append(line);
    if (i + 1 < lines.size())
      out.append("\r\n");
  }
  return out;
}
