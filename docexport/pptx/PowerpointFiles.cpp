/*
 * Builds a presentation package from a template package, using libzip for the archives and pugixml
 * for the XML. Entries are pulled into memory by name and handed unchanged to the output archive,
 * except for four parts that lose what they say about the template's slides. Those four are not
 * written but left in a map shared with the caller, who has to add them to the output before
 * closing it. Added entries stay pending in libzip until Close, which writes the archive and puts
 * it under the final name.
 */
#include "docexport/pptx/PowerpointFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <zip.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A failed zip_open gives a bare code and no archive to ask, so a temporary error object turns the
// code into text. The text is copied before zip_error_fini frees what the object holds.
QString ZipErrorText(int code)
{
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// For failures after the archive is open: the handle keeps its latest error, so the text has to be
// taken before the handle is discarded.
QString ArchiveErrorText(zip_t* archive)
{
  return QString::fromUtf8(zip_error_strerror(zip_get_error(archive)));
}

// pugixml hands over the output in several pieces, which are joined in the order they come.
struct TStringWriter : pugi::xml_writer {
  QByteArray fData;
  void write(const void* data, size_t size) override { fData.append(static_cast<const char*>(data), qsizetype(size)); }
};

// The longest name the folder's file system takes, in bytes.
qsizetype NameLimit(const QString& folder)
{
  // pathconf gives -1 both on failure and when there is no fixed limit; 255 is assumed in either
  // case.
  const long limit = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  return limit > 0 ? qsizetype(limit) : 255;
}

bool StartsWith(const pugi::char_t* text, const char* prefix)
{
  // A text shorter than the prefix differs at its terminating null, so it does not match and
  // nothing is read past its end.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

void TXmlDocumentUtils::CreateXmlHeader(pugi::xml_document& doc)
{
  // Prepended, because XML allows the declaration only at the very start, even if the document
  // already has a root.
  pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  declaration.append_attribute("standalone") = "yes";
}

QByteArray TXmlDocumentUtils::SaveXmlDocToStream(const pugi::xml_document& doc)
{
  TStringWriter writer;
  // For a document without a declaration node pugixml writes a plain one of its own; a node that
  // is there is written with its attributes.
  doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  return writer.fData;
}

// ---------------------------------------------------------------------------

TPowerpointFileReader::TPowerpointFileReader(const QString& fileName) : fTemplateName(fileName)
{
  int code = 0;
  FZipFile = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &code);
  if (!FZipFile)
    throw EPowerpointError(QStringLiteral("Cannot open the template %1: %2").arg(fileName, ZipErrorText(code)));
  const zip_int64_t count = zip_get_num_entries(FZipFile, 0);
  if (count > kMaxEntries) {
    // A constructor that throws gets no destructor call, so the archive has to be released here.
    zip_discard(FZipFile);
    FZipFile = nullptr;
    throw EPowerpointError(QStringLiteral("The template %1 has %2 entries, more than %3")
                               .arg(fileName).arg(count).arg(kMaxEntries));
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(FZipFile, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
    // An entry without a name is kept as an empty string, so that positions in the list stay equal
    // to archive indexes.
    fNames.append(name ? QString::fromUtf8(name) : QString());
  }
}

TPowerpointFileReader::~TPowerpointFileReader()
{
  if (FZipFile)
    zip_discard(FZipFile);
}

QByteArray TPowerpointFileReader::GetMemoryStream(const QString& entryName) const
{
  const QByteArray name = entryName.toUtf8();
  // The lookup respects case. Index 0 is a valid entry, so only a negative result means missing.
  const zip_int64_t index = zip_name_locate(FZipFile, name.constData(), 0);
  if (index < 0)
    throw EPowerpointError(QStringLiteral("The template %1 has no part %2").arg(fTemplateName, entryName));
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The call can succeed without knowing the size; the valid bits tell whether the field was
  // filled in.
  if (zip_stat_index(FZipFile, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw EPowerpointError(QStringLiteral("The template %1: cannot read the part %2: %3")
                               .arg(fTemplateName, entryName, ArchiveErrorText(FZipFile)));
  // Checked before anything is unpacked. Exactly 268435456 bytes still pass; one byte more is
  // refused.
  if (stat.size > zip_uint64_t(kMaxEntrySize))
    throw EPowerpointError(QStringLiteral("The template %1: the part %2 is larger than %3 MB")
                               .arg(fTemplateName, entryName)
                               .arg(kMaxEntrySize / (1024 * 1024)));
  zip_file_t* file = zip_fopen_index(FZipFile, zip_uint64_t(index), 0);
  if (!file)
    throw EPowerpointError(QStringLiteral("The template %1: cannot read the part %2: %3")
                               .arg(fTemplateName, entryName, ArchiveErrorText(FZipFile)));
  // The stored size is only a claim: the buffer grows with the data that
  // really comes, and one byte more than the claim shows an entry that lies.
  const auto damaged = [&] {
    return EPowerpointError(
        QStringLiteral("The template %1: the part %2 is damaged (its size does not match)").arg(fTemplateName, entryName));
  };
  QByteArray data;
  char chunk[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
    if (got < 0) {
      // The reason belongs to the entry's handle and has to be copied before zip_fclose frees it.
      const QString reason = QString::fromUtf8(zip_error_strerror(zip_file_get_error(file)));
      zip_fclose(file);
      throw EPowerpointError(
          QStringLiteral("The template %1: cannot read the part %2: %3").arg(fTemplateName, entryName, reason));
    }
    if (got == 0)
      break;
    // Tested before appending, so the buffer never outgrows the stated size. With 100000 stated,
    // pieces of 65536 and 34464 bytes fit, and one further byte throws.
    if (qint64(data.size()) + got > qint64(stat.size)) {
      zip_fclose(file);
      throw damaged();
    }
    data.append(chunk, qsizetype(got));
  }
  zip_fclose(file);
  // The loop catches too much data; this catches an entry that ends too early. An entry stated and
  // found to be empty gives an empty array.
  if (qint64(data.size()) != qint64(stat.size))
    throw damaged();
  return data;
}

std::unique_ptr<pugi::xml_document> TPowerpointFileReader::GetXmlDocument(const QString& entryName) const
{
  const QByteArray data = GetMemoryStream(entryName);
  auto doc = std::make_unique<pugi::xml_document>();
  // parse_default alone would drop the XML declaration; keeping it lets an edited part be saved
  // with the template's own version, encoding and standalone values. load_buffer copies the bytes,
  // so the array may go when this method returns.
  const pugi::xml_parse_result result =
      doc->load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_declaration);
  if (!result || !doc->document_element())
    throw EPowerpointError(QStringLiteral("The template %1: the part %2 is not well-formed XML (%3 at byte %4)")
                               .arg(fTemplateName, entryName,
                                    QString::fromUtf8(result ? "no root element" : result.description()))
                               .arg(result.offset));
  return doc;
}

// ---------------------------------------------------------------------------

TPowerpointFileWriter::TPowerpointFileWriter(const QString& fileName) : fFileName(fileName)
{
  const QFileInfo info(fileName);
  const QFileInfo folder(info.absolutePath());
  if (!folder.isDir() || !folder.isWritable())
    throw EPowerpointError(QStringLiteral("Cannot create the deck %1: the folder is missing or cannot be written")
                               .arg(fileName));
  if (info.exists() && !info.isFile())
    throw EPowerpointError(QStringLiteral("Cannot create the deck %1: it is not a file").arg(fileName));
  // The old file is only replaced when the new archive is complete. The
  // archive library writes to "<name>.XXXXXX" first; a name without room for
  // that suffix is written under a short name beside it and renamed in the
  // end.
  fWrittenName = fileName;
  // The 7 stands for the dot and six characters of the suffix. With a limit of 255, a name of 248
  // bytes is used as it is and one of 249 takes the short name. Encoded bytes count, not
  // characters.
  if (QFile::encodeName(info.fileName()).size() + 7 > NameLimit(info.absolutePath()))
    for (;;) {
      // Sixteen zero-padded hex digits make a name of 27 bytes, 34 with the suffix. It lies in the
      // deck's own folder, so the final rename stays within one directory.
      fWrittenName = info.absolutePath() + QStringLiteral("/~deck-%1.pptx").arg(
                                                QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
      if (!QFileInfo::exists(fWrittenName))
        break;
    }
  int code = 0;
  // ZIP_TRUNCATE makes libzip ignore the entries of an existing deck; without it they would be
  // carried into the new one.
  FZipFile = zip_open(QFile::encodeName(fWrittenName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!FZipFile)
    throw EPowerpointError(QStringLiteral("Cannot create the deck %1: %2").arg(fileName, ZipErrorText(code)));
}

TPowerpointFileWriter::~TPowerpointFileWriter()
{
  Discard();
}

// Both kinds of source end here, so a null source from a failed creation is reported in one place.
// The text in from follows the deck name directly and brings its own leading space.
void TPowerpointFileWriter::AddSource(const QString& entryName, zip_source_t* source, const QString& from,
                                      int level)
{
  if (!source)
    throw EPowerpointError(QStringLiteral("Cannot add the part %1 to the deck %2%3: %4")
                               .arg(entryName, fFileName, from, ArchiveErrorText(FZipFile)));
  // No overwrite flag is given, so a second part of the same name fails here instead of replacing
  // the first. Until this call succeeds the source is still ours and must be freed on failure.
  const zip_int64_t index = zip_file_add(FZipFile, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw EPowerpointError(QStringLiteral("Cannot add the part %1 to the deck %2%3: %4")
                               .arg(entryName, fFileName, from, ArchiveErrorText(FZipFile)));
  }
  // The archive owns the source by now, so a failure here must not free it.
  if (zip_set_file_compression(FZipFile, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level)) != 0)
    throw EPowerpointError(QStringLiteral("Cannot add the part %1 to the deck %2%3: %4")
                               .arg(entryName, fFileName, from, ArchiveErrorText(FZipFile)));
  ++fEntries;
}

// Turns a use after Close or Discard into an exception before the null handle reaches libzip.
void TPowerpointFileWriter::CheckOpen() const
{
  if (!FZipFile)
    throw EPowerpointError(QStringLiteral("The deck %1 is closed").arg(fFileName));
}

void TPowerpointFileWriter::AddFromStream(const QString& entryName, const QByteArray& data)
{
  CheckOpen();
  // libzip keeps no empty buffer and so never frees one: an empty part is
  // added from no buffer at all.
  void* copy = nullptr;
  if (!data.isEmpty()) {
    // libzip reads the buffer only when the archive is closed, and the caller's array may be gone
    // by then. The copy comes from malloc because libzip releases it with free.
    copy = std::malloc(size_t(data.size()));
    if (!copy)
      throw std::bad_alloc();
    std::memcpy(copy, data.constData(), size_t(data.size()));
  }
  zip_source_t* source = zip_source_buffer(FZipFile, copy, zip_uint64_t(data.size()), copy ? 1 : 0);
  // The buffer passes to libzip only with a created source. Otherwise it is freed here, before
  // AddSource throws for the null source.
  if (!source)
    std::free(copy);
  AddSource(entryName, source, QString(), 0);
}

void TPowerpointFileWriter::AddFromFile(const QString& entryName, const QString& fileName)
{
  CheckOpen();
  // Start 0 and length -1 take the whole file. It has to stay in place and unchanged until Close.
  AddSource(entryName, zip_source_file(FZipFile, QFile::encodeName(fileName).constData(), 0, -1),
            QStringLiteral(" from ") + fileName, 1);
}

void TPowerpointFileWriter::AddXml(const QString& entryName, const pugi::xml_document& doc)
{
  // The document is serialised at once, so later changes to it do not reach the deck.
  AddFromStream(entryName, TXmlDocumentUtils::SaveXmlDocToStream(doc));
}

void TPowerpointFileWriter::Close()
{
  CheckOpen();
  // A failed zip_close leaves the handle open, so its error is read first and the handle is then
  // discarded.
  if (zip_close(FZipFile) != 0) {
    const QString reason = ArchiveErrorText(FZipFile);
    Discard();
    throw EPowerpointError(QStringLiteral("Cannot write the deck %1: %2").arg(fFileName, reason));
  }
  // The successful close has freed the handle. It is cleared before the steps below can throw, or
  // the destructor would discard it a second time.
  FZipFile = nullptr;
  // An old deck's permissions stay, as when the archive replaces it itself.
  if (fWrittenName != fFileName && QFileInfo::exists(fFileName))
    QFile::setPermissions(fWrittenName, QFile::permissions(fFileName));
  // When both names are equal, zip_close has already put the deck in place. Otherwise the rename
  // replaces the old deck in one step.
  if (fWrittenName != fFileName &&
      std::rename(QFile::encodeName(fWrittenName).constData(), QFile::encodeName(fFileName).constData()) != 0) {
    // errno is read first, since removing the file may change it. The removal keeps the
    // short-named archive from staying behind.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(fWrittenName);
    throw EPowerpointError(QStringLiteral("Cannot write the deck %1: %2").arg(fFileName, reason));
  }
}

void TPowerpointFileWriter::Discard()
{
  if (FZipFile)
    zip_discard(FZipFile);
  // Clearing the handle makes a repeated call harmless and lets CheckOpen refuse further parts.
  FZipFile = nullptr;
}

// ---------------------------------------------------------------------------

void TPowerpointFileCopier::CopyFile(const QString& entryName)
{
  // A missing entry throws in the reader, so a part copied by its own name is one the template
  // must have.
  FFileWriter.AddFromStream(entryName, FFileReader.GetMemoryStream(entryName));
}

void TPowerpointFileCopier::CopyDirectory(const QString& dirName, const QString& includeFiles)
{
  // The slash keeps similar names apart: "ppt/theme" takes "ppt/theme/theme1.xml" but not
  // "ppt/themes/a.xml". Deeper folders such as "_rels" are included, and a folder without entries
  // is no error.
  const QString prefix = dirName + QLatin1Char('/');
  for (int i = 0; i < FFileReader.FileCount(); ++i) {
    const QString& name = FFileReader.FileName(i);
    // A name ending in a slash is a directory entry, which has no content to copy.
    if (!name.startsWith(prefix, Qt::CaseSensitive) || name.endsWith(QLatin1Char('/')))
      continue;
    if (!includeFiles.isEmpty() && !name.contains(includeFiles, Qt::CaseSensitive))
      continue;
    CopyFile(name);
  }
}

// ---------------------------------------------------------------------------

int UpdateVectorSize(pugi::xml_node vector)
{
  int count = 0;
  // Text and comments between the entries are not counted. With a null node the loop does not run,
  // nothing is written and the result is 0.
  for (pugi::xml_node child = vector.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element)
      ++count;
  pugi::xml_attribute size = vector.attribute("size");
  if (!size)
    size = vector.append_attribute("size");
  size.set_value(count);
  return count;
}

void TPowerpointFileCleaner::Store(const QString& partName, std::unique_ptr<pugi::xml_document> doc)
{
  if (FDictFiles.count(partName))
    throw EPowerpointError(QStringLiteral("The template %1: the part %2 was cleaned already")
                               .arg(FFileReader.TemplateName(), partName));
  FDictFiles.emplace(partName, std::move(doc));
}

namespace {

// The element children of a root from the last to the first, so that the
// visited child can be removed.
template <typename Visit>
void WalkBackwards(pugi::xml_node parent, Visit visit)
{
  for (pugi::xml_node child = parent.last_child(); child;) {
    // Fetched before the visit, because removing the child destroys its links to its neighbours.
    pugi::xml_node previous = child.previous_sibling();
    if (child.type() == pugi::node_element && !visit(child))
      return;
    child = previous;
  }
}

}  // namespace

void TPowerpointFileCleaner::CleanSlides()
{
  const QString contentTypes = QStringLiteral("[Content_Types].xml");
  // Tested before loading, so a second run with the same map fails before anything is read or
  // copied.
  if (FDictFiles.count(contentTypes))
    throw EPowerpointError(QStringLiteral("The template %1: the part %2 was cleaned already")
                               .arg(FFileReader.TemplateName(), contentTypes));
  // Loads a part, walks its root's children backwards (visit returns false to
  // stop) and stores it.
  const auto clean = [&](const QString& partName, const auto& visit) {
    auto doc = FFileReader.GetXmlDocument(partName);
    pugi::xml_node root = doc->document_element();
    WalkBackwards(root, [&](pugi::xml_node child) { return visit(root, child); });
    Store(partName, std::move(doc));
  };

  // An override must not name a part the deck lacks. "/ppt/slides/slide1.xml" goes, while
  // "/ppt/slideLayouts/slideLayout1.xml" stays.
  clean(contentTypes, [](pugi::xml_node root, pugi::xml_node child) {
    if (!std::strcmp(child.name(), "Override") && StartsWith(child.attribute("PartName").value(), "/ppt/slides/"))
      root.remove_child(child);
    return true;
  });
  FFileCopier.CopyFile(QStringLiteral("_rels/.rels"));
  FFileCopier.CopyFile(QStringLiteral("docProps/core.xml"));
  clean(QStringLiteral("docProps/app.xml"), [](pugi::xml_node root, pugi::xml_node child) {
    const char* name = child.name();
    if (!std::strcmp(name, "Words") || !std::strcmp(name, "Paragraphs") || !std::strcmp(name, "Slides")) {
      child.text().set("0");
    } else if (!std::strcmp(name, "HeadingPairs")) {
      root.remove_child(child);
    } else if (!std::strcmp(name, "TitlesOfParts")) {
      // The default parse drops whitespace-only text, so indentation does not become the first
      // child here.
      pugi::xml_node vector = child.first_child();
      int position = 0;
      for (pugi::xml_node entry = vector.first_child(); entry;) {
        pugi::xml_node next = entry.next_sibling();
        // The position advances for elements only. Of 10 titles, positions 0 to 6 stay and 7 to 9
        // are removed; with 7 or fewer nothing is removed.
        if (entry.type() == pugi::node_element && position++ >= kKeptTitles)
          vector.remove_child(entry);
        entry = next;
      }
      // Done after the trimming, so that the size attribute agrees with the titles left.
      UpdateVectorSize(vector);
    }
    return true;
  });
  FFileCopier.CopyFile(QStringLiteral("ppt/presProps.xml"));
  FFileCopier.CopyFile(QStringLiteral("ppt/tableStyles.xml"));
  FFileCopier.CopyFile(QStringLiteral("ppt/viewProps.xml"));
  // pugixml does not resolve namespaces, so the name is compared with its prefix. The walk stops
  // once the slide list is gone.
  clean(QStringLiteral("ppt/presentation.xml"), [](pugi::xml_node root, pugi::xml_node child) {
    if (std::strcmp(child.name(), "p:sldIdLst") != 0)
      return true;
    root.remove_child(child);
    return false;
  });
  FFileCopier.CopyDirectory(QStringLiteral("ppt/fonts"));
  FFileCopier.CopyDirectory(QStringLiteral("ppt/handoutMasters"));
  // Media without ".emf" in the name, in this exact case, are left out.
  FFileCopier.CopyDirectory(QStringLiteral("ppt/media"), QStringLiteral(".emf"));
  FFileCopier.CopyDirectory(QStringLiteral("ppt/notesMasters"));
  FFileCopier.CopyDirectory(QStringLiteral("ppt/slideLayouts"));
  FFileCopier.CopyDirectory(QStringLiteral("ppt/slideMasters"));
  FFileCopier.CopyDirectory(QStringLiteral("ppt/theme"));
  // Targets here are relative to "ppt", hence no leading slash. The remaining relationships keep
  // their ids, so references to them from presentation.xml still hold.
  clean(QStringLiteral("ppt/_rels/presentation.xml.rels"), [](pugi::xml_node root, pugi::xml_node child) {
    if (StartsWith(child.attribute("Target").value(), "slides/"))
      root.remove_child(child);
    return true;
  });
}
