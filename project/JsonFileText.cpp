#include "project/JsonFileText.h"

#include <cstring>

#include "model/ParallelLoop.h"
#include "support/Json.h"
#include "support/JsonMemory.h"

namespace {

// Stretches of the text re-indented on their own, in parallel.
constexpr qsizetype kReindentStretch = qsizetype(1) << 20;
// The most blocks a container's items are written in.
constexpr std::size_t kItemBlocks = 128;

struct TStretch {
  const char* fIn = nullptr;
  qsizetype fSize = 0;
  // Whether the stretch begins among a line's leading blanks (or at its start).
  bool fAtStart = true;
  qsizetype fOut = 0;
};

// Whether the text after `s` begins among a line's leading blanks.
bool EndsAtLineStart(const TStretch& s)
{
  qsizetype i = s.fSize;
  while (i > 0 && s.fIn[i - 1] == ' ')
    --i;
  return i == 0 ? s.fAtStart : s.fIn[i - 1] == '\n';
}

// The writer indents by two spaces and puts no raw line break inside a
// string, so doubling each line's leading blanks gives four a level.
qsizetype IndentedSize(const TStretch& s)
{
  qsizetype extra = 0;
  bool atStart = s.fAtStart;
  for (qsizetype i = 0; i < s.fSize; ++i) {
    const char c = s.fIn[i];
    if (c == '\n') {
      ++extra;
      atStart = true;
    } else if (atStart && c == ' ') {
      ++extra;
    } else {
      atStart = false;
    }
  }
  return s.fSize + extra;
}

void Reindent(const TStretch& s, char* o)
{
  bool atStart = s.fAtStart;
  for (qsizetype i = 0; i < s.fSize; ++i) {
    const char c = s.fIn[i];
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
}

} // namespace

QByteArray IndentedJsonFileText(const std::vector<QByteArrayView>& prettyPieces, bool endLine)
{
  std::vector<TStretch> stretches;
  bool atStart = true, endsWithBreak = false;
  for (const QByteArrayView piece : prettyPieces)
    for (qsizetype at = 0; at < piece.size(); at += kReindentStretch) {
      TStretch s{piece.data() + at, std::min(kReindentStretch, piece.size() - at), atStart};
      atStart = EndsAtLineStart(s);
      endsWithBreak = s.fIn[s.fSize - 1] == '\n';
      stretches.push_back(s);
    }
  ParallelForEach(std::int32_t(stretches.size()),
                  [&](std::int32_t i) { stretches[std::size_t(i)].fOut = IndentedSize(stretches[std::size_t(i)]); });
  qsizetype size = 3;
  for (const TStretch& s : stretches)
    size += s.fOut;
  const bool addBreak = endLine && !endsWithBreak;
  QByteArray out(size + (addBreak ? 2 : 0), Qt::Uninitialized);
  AdviseHugePages(out.data(), out.size());
  std::memcpy(out.data(), "\xEF\xBB\xBF", 3);
  std::vector<qsizetype> offsets(stretches.size());
  qsizetype at = 3;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    offsets[i] = at;
    at += stretches[i].fOut;
  }
  ParallelForEach(std::int32_t(stretches.size()),
                  [&](std::int32_t i) { Reindent(stretches[std::size_t(i)], out.data() + offsets[std::size_t(i)]); });
  if (addBreak)
    std::memcpy(out.data() + size, "\r\n", 2);
  return out;
}

QByteArray IndentedJsonFileText(const QByteArray& prettyText)
{
  return IndentedJsonFileText({QByteArrayView(prettyText)}, false);
}

QByteArray IndentedJsonFileText(const std::function<void(TJsonWriter&)>& open, std::size_t count,
                                const std::function<void(TJsonWriter&, std::size_t)>& item,
                                const std::function<void(TJsonWriter&)>& close)
{
  // The whole document with its first item only: the text before the items
  // and the one after them. The writer places an item's separator and line
  // break before it, so every block's items, with a comma between blocks,
  // fill the gap.
  TJsonWriter whole(true);
  open(whole);
  const qsizetype begin = whole.Text().size();
  if (count > 0)
    item(whole, 0);
  const qsizetype end = whole.Text().size();
  close(whole);
  const QByteArray text = whole.Text();
  if (count <= 1)
    return IndentedJsonFileText({QByteArrayView(text)}, true);
  const std::size_t blocks = std::min(count, kItemBlocks), per = (count + blocks - 1) / blocks;
  std::vector<QByteArray> items(blocks);
  ParallelForEach(std::int32_t(blocks), [&](std::int32_t b) {
    TJsonWriter w(true);
    open(w);
    for (std::size_t i = std::size_t(b) * per, last = std::min(count, i + per); i < last; ++i)
      item(w, i);
    items[std::size_t(b)] = w.Text();
  });
  std::vector<QByteArrayView> pieces{QByteArrayView(text).first(begin)};
  for (const QByteArray& block : items) {
    if (block.size() <= begin)
      continue;
    if (pieces.size() > 1)
      pieces.push_back(",");
    pieces.push_back(QByteArrayView(block).sliced(begin));
  }
  pieces.push_back(QByteArrayView(text).sliced(end));
  return IndentedJsonFileText(pieces, true);
}
