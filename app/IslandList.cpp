/*
 * Turns the island zip codes into a comma-separated text in three groups and writes such a text to
 * disk. IslandListText marks the zip codes in one pass and then runs over the marks once per
 * group; SaveIslandList takes the finished bytes and replaces the file only when the whole write
 * succeeded.
 */
#include "app/IslandList.h"

#include <QSaveFile>
#include <stdexcept>
#include <vector>

#include "model/AlignmentZipcodes.h"
#include "model/Zipcode.h"

namespace {

void AppendQuoted(QString& out, const QString& text)
{
  out += QLatin1Char('"');
  for (const QChar c : text) {
    if (c == QLatin1Char('"'))
      out += QLatin1Char('"');
    out += c;
  }
  out += QLatin1Char('"');
}

}  // namespace

QByteArray IslandListText(const TAlignmentZipcodes& zips)
{
  // The neighbour test once per zip code; the three passes read the marks.
  enum : unsigned char { kIsland = 1, kPseudoPoint = 2, kPoint = 4 };
  const TAlignmentZipcodes::TZipList& list = zips.ZipcodeList();
  std::vector<unsigned char> marks(list.size(), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TZipcode& zip = *list[i];
    if (!zip.IsIsland())
      continue;
    // A zip code that is both a pseudo point and a point gets 1 + 2 + 4 = 7 and is listed in the
    // second and the third group.
    marks[i] = kIsland | (zip.IsPseudoPoint() ? kPseudoPoint : 0) | (zip.IsPoint() ? kPoint : 0);
  }
  struct TGroup {
    const char* fLabel;
    bool (*fMember)(unsigned char);
  };
  static const TGroup kGroups[] = {
      {"Geographic", [](unsigned char m) { return (m & kIsland) && !(m & (kPseudoPoint | kPoint)); }},
      {"Pseudo Point", [](unsigned char m) { return (m & kIsland) && (m & kPseudoPoint); }},
      {"Point", [](unsigned char m) { return (m & kIsland) && (m & kPoint); }},
  };
  QString out;
  for (const TGroup& group : kGroups) {
    bool first = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!group.fMember(marks[i]))
        continue;
      if (first)
        AppendQuoted(out, QString::fromLatin1(group.fLabel));
      // Later rows of the group then begin with the comma, which leaves their label field empty.
      first = false;
      out += QLatin1Char(',');
      AppendQuoted(out, list[i]->ID());
      out += QLatin1String("\r\n");
    }
  }
  return out.toUtf8();
}

void SaveIslandList(const QByteArray& text, const QString& fileName)
{
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(file.errorString().toStdString());
  if (file.write(text) != text.size()) {
    // The reason is read before cancelWriting, so that nothing done there can replace it.
    const QString reason = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(reason.toStdString());
  }
  if (!file.commit())
    throw std::runtime_error(file.errorString().toStdString());
}
