#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

struct zip;
struct zip_source;

// A template or deck package that cannot be read or written; what() names the
// file and, where there is one, the part.
class EPowerpointError : public std::runtime_error {
public:
  explicit EPowerpointError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The parts a deck edits in memory, by part name.
using TPowerpointParts = std::map<QString, std::unique_ptr<pugi::xml_document>>;

class TXmlDocumentUtils {
public:
  // Gives a new document the declaration version 1.0, UTF-8, standalone yes.
  static void CreateXmlHeader(pugi::xml_document& doc);
  // The document serialised as indented UTF-8.
  static QByteArray SaveXmlDocToStream(const pugi::xml_document& doc);
};

// The template package, open for reading. Entries are read into memory by
// name; none is ever extracted to disk.
class TPowerpointFileReader {
public:
  static constexpr qint64 kMaxEntrySize = 256LL * 1024 * 1024;
  static constexpr qint64 kMaxEntries = 10000;

  explicit TPowerpointFileReader(const QString& fileName);
  ~TPowerpointFileReader();
  TPowerpointFileReader(const TPowerpointFileReader&) = delete;
  TPowerpointFileReader& operator=(const TPowerpointFileReader&) = delete;

  int FileCount() const { return static_cast<int>(fNames.size()); }
  const QString& FileName(int index) const { return fNames.at(index); }
  const QString& TemplateName() const { return fTemplateName; }

  QByteArray GetMemoryStream(const QString& entryName) const;
  std::unique_ptr<pugi::xml_document> GetXmlDocument(const QString& entryName) const;

private:
  QString fTemplateName;
  zip* FZipFile = nullptr;
  QStringList fNames;
};

// The output package. The file appears, complete, only when Close succeeds
// (the archive is written to a temporary file beside it and renamed over the
// old one); a writer destroyed without Close leaves any old file as it was.
class TPowerpointFileWriter {
public:
  explicit TPowerpointFileWriter(const QString& fileName);
  ~TPowerpointFileWriter();
  TPowerpointFileWriter(const TPowerpointFileWriter&) = delete;
  TPowerpointFileWriter& operator=(const TPowerpointFileWriter&) = delete;

  void AddFromStream(const QString& entryName, const QByteArray& data);
  // Adds the content of a file, read only when the package is closed; meant
  // for pictures, whose data is compressed already, so deflate runs at its
  // fastest level.
  void AddFromFile(const QString& entryName, const QString& fileName);
  void AddXml(const QString& entryName, const pugi::xml_document& doc);
  int EntryCount() const { return fEntries; }
  void Close();
  void Discard();

private:
  void CheckOpen() const;
  // Adds a source (taking it over), compressed with deflate at a level (0:
  // the default).
  void AddSource(const QString& entryName, zip_source* source, const QString& from, int level);

  QString fFileName;
  // The name the archive is written under: the file name, or a short name
  // beside it when the file name leaves no room for the archive library's
  // temporary suffix.
  QString fWrittenName;
  zip* FZipFile = nullptr;
  int fEntries = 0;
};

class TPowerpointFileCopier {
public:
  TPowerpointFileCopier(const TPowerpointFileReader& reader, TPowerpointFileWriter& writer)
      : FFileReader(reader), FFileWriter(writer) {}
  void CopyFile(const QString& entryName);
  // Copies the entries below dirName + "/" (in archive order) whose name
  // contains includeFiles when that is not empty; both tests respect case.
  void CopyDirectory(const QString& dirName, const QString& includeFiles = QString());

private:
  const TPowerpointFileReader& FFileReader;
  TPowerpointFileWriter& FFileWriter;
};

class TPowerpointFileCleaner {
public:
  static constexpr int kKeptTitles = 7;

  TPowerpointFileCleaner(const TPowerpointFileReader& reader, TPowerpointFileCopier& copier,
                         TPowerpointParts& parts)
      : FFileReader(reader), FFileCopier(copier), FDictFiles(parts) {}
  // Copies the parts a deck keeps and loads the four it edits, without the
  // template's slides.
  void CleanSlides();

private:
  void Store(const QString& partName, std::unique_ptr<pugi::xml_document> doc);

  const TPowerpointFileReader& FFileReader;
  TPowerpointFileCopier& FFileCopier;
  TPowerpointParts& FDictFiles;
};

// The number of entries of a titles vector, written to its size.
int UpdateVectorSize(pugi::xml_node vector);
