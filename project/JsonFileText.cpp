#include "project/JsonFileText.h"

QByteArray IndentedJsonFileText(const QByteArray& prettyText)
{
  // The writer indents by two spaces and puts no raw line break inside a
  // string, so doubling each line's leading blanks gives four a level. One
  // pass over the text: large files are not split into lines first.
  const char* in = prettyText.constData();
  const qsizetype size = prettyText.size();
  qsizetype lines = 1, blanks = 0;
  bool atStart = true;
  for (qsizetype i = 0; i < size; ++i) {
    if (in[i] == '\n') {
      ++lines;
      atStart = true;
    } else if (atStart && in[i] == ' ') {
      ++blanks;
    } else {
      atStart = false;
    }
  }
  QByteArray out(3 + size + blanks + lines, Qt::Uninitialized);
  char* o = out.data();
  *o++ = '\xEF';
  *o++ = '\xBB';
  *o++ = '\xBF';
  atStart = true;
  for (qsizetype i = 0; i < size; ++i) {
    const char c = in[i];
    if (c == '\n') {
      *o++ = '\r';
      *o++ = '\n';
      atStart = true;
      continue;
    }
    if (atStart && c == ' ')
      *o++ = ' ';
    else
      atStart = false;
    *o++ = c;
  }
  out.truncate(o - out.constData());
  return out;
}
