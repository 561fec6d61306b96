/*
 * Works out names of files beside a given one, trying the exact spelling before a directory scan
 * that helps on case-sensitive file systems.
 */
#include "geometry/ShapefileFiles.h"

#include <QDir>
#include <QFileInfo>

QString ReplaceExtension(const QString& fileName, const QString& ext) {
  const QFileInfo info(fileName);
  // Only the last suffix is replaced: "a.b.shp" with "dbf" gives "a.b.dbf".
  const QString base = info.completeSuffix().isEmpty()
                           ? info.fileName()
                           : info.fileName().left(info.fileName().size() - info.suffix().size() - 1);
  return info.dir().filePath(base + u'.' + ext);
}

QString FindSibling(const QString& fileName, const QString& ext) {
  const QString exact = ReplaceExtension(fileName, ext);
  if (QFileInfo::exists(exact)) return exact;
  const QFileInfo info(exact);
  for (const QString& candidate : info.dir().entryList(QDir::Files))
    if (candidate.compare(info.fileName(), Qt::CaseInsensitive) == 0)
      return info.dir().filePath(candidate);
  return QString();
}
