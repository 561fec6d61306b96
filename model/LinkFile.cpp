/*
 * Turns the text of a link file into TLinkLine records, leaving out each line that does not name
 * two units of the set.
 */
#include "model/LinkFile.h"

#include <QFile>
#include <QStringList>

#include "model/AlignmentZipcodes.h"
#include "support/Strings.h"
#include "support/TextDecode.h"

std::vector<TLinkLine> ReadLinkLines(const TAlignmentZipcodes& zips, const QString& fileName)
{
  std::vector<TLinkLine> out;
  QString text;
  if (!ReadInstalledText(fileName, text))
    return out;
  // A blank ID gives null without a lookup, so one null test below covers blank and unknown IDs.
  const auto unit = [&zips](const QStringList& fields, int i) -> TZipcode* {
    return fields[i].trimmed().isEmpty() ? nullptr : zips.Zipcode(fields[i]);
  };
  QStringList fields;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    fields.clear();
    SplitString(line, QLatin1Char('|'), fields);
    if (fields.size() < 3)
      continue;
    TLinkLine link;
    link.fZip1 = unit(fields, 1);
    link.fZip2 = unit(fields, 2);
    if (!link.fZip1 || !link.fZip2)
      continue;
    // Stays false when the fourth field is missing, so that case and a failed conversion both end
    // at 0.
    bool ok = false;
    link.fMinutes = fields.size() > 3 ? fields[3].trimmed().toInt(&ok) : 0;
    if (!ok)
      link.fMinutes = 0;
    link.fKind = fields[0];
    out.push_back(std::move(link));
  }
  return out;
}
