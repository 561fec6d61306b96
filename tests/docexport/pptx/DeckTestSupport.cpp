/*
 * Turns the template folder into a list of named parts, lets tests change that list in memory, and
 * writes it out as a package or reads a package back. A test usually takes the template parts,
 * edits or removes some, and writes them to a file of its own, so the source folder stays
 * unchanged. List order is package order throughout.
 */
#include "DeckTestSupport.h"

#include "docexport/pptx/PowerpointFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <stdexcept>

TDeckParts TemplateParts()
{
  const QDir root(QStringLiteral(TERIVANE_SOURCE_DATA_DIR "/pptx-template"));
  QStringList names;
  // Hidden files are included because a package keeps its root relationships in _rels/.rels, whose
  // name starts with a dot.
  QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = root.relativeFilePath(it.next());
    if (name != QLatin1String("SOURCE.md"))
      names.append(name);
  }
  // Folder iteration has no fixed order, so sorting gives the same package on every machine. The
  // content types part is then moved to the front.
  std::sort(names.begin(), names.end());
  names.removeOne(QStringLiteral("[Content_Types].xml"));
  names.prepend(QStringLiteral("[Content_Types].xml"));
  TDeckParts parts;
  for (const QString& name : names) {
    QFile file(root.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("cannot read " + file.fileName().toStdString());
    parts.emplace_back(name, file.readAll());
  }
  return parts;
}

void WritePackage(const QString& fileName, const TDeckParts& parts)
{
  TPowerpointFileWriter writer(fileName);
  for (const auto& [name, data] : parts)
    writer.AddFromStream(name, data);
  writer.Close();
}

// The reference points into the list, so it must not be used after parts are added or removed. An
// unknown name throws.
QByteArray& PartOf(TDeckParts& parts, const QString& name)
{
  for (auto& part : parts)
    if (part.first == name)
      return part.second;
  throw std::runtime_error("no part " + name.toStdString());
}

// A name that is not in the list changes nothing and raises no error.
void RemovePart(TDeckParts& parts, const QString& name)
{
  std::erase_if(parts, [&](const auto& part) { return part.first == name; });
}

QStringList PackageEntries(const QString& fileName)
{
  TPowerpointFileReader reader(fileName);
  QStringList names;
  for (int i = 0; i < reader.FileCount(); ++i)
    names.append(reader.FileName(i));
  return names;
}

QByteArray PackageEntry(const QString& fileName, const QString& name)
{
  return TPowerpointFileReader(fileName).GetMemoryStream(name);
}

QByteArray SmallPng(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 110, 170));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}
