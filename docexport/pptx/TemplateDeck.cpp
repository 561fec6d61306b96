/*
 * Lists the files below a folder, puts their names in a fixed order and hands the bytes of each to
 * the package writer once they parse as XML. An exception on the way leaves before Close, so an
 * existing output file stays as it was.
 */
#include "docexport/pptx/TemplateDeck.h"

#include "docexport/pptx/PowerpointFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

void WriteTemplateDeck(const QString& partsFolder, const QString& outputFile)
{
  const QDir root(partsFolder);
  QStringList parts;
  // Hidden files are included because "_rels/.rels" starts with a dot.
  QDirIterator it(partsFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString part = root.relativeFilePath(it.next());
    if (part != QLatin1String("SOURCE.md"))
      parts.append(part);
  }
  const QString contentTypes = QStringLiteral("[Content_Types].xml");
  if (!parts.contains(contentTypes))
    throw EPowerpointError(QStringLiteral("The deck parts in %1 have no %2").arg(partsFolder, contentTypes));
  // Sorting makes the order independent of the file system's listing.
  std::sort(parts.begin(), parts.end());
  parts.removeOne(contentTypes);
  parts.prepend(contentTypes);

  TPowerpointFileWriter writer(outputFile);
  for (const QString& part : parts) {
    QFile file(root.filePath(part));
    if (!file.open(QIODevice::ReadOnly))
      throw EPowerpointError(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray data = file.readAll();
    // Parsed only as a check; the original bytes are what goes into the deck.
    pugi::xml_document check;
    if (!check.load_buffer(data.constData(), size_t(data.size())))
      throw EPowerpointError(QStringLiteral("The deck part %1 is not well-formed XML").arg(file.fileName()));
    writer.AddFromStream(part, data);
  }
  writer.Close();
}
