/*
 * Reads, installs and writes geography packs, which are zip archives whose first four bytes may
 * hold the pack tag in place of the zip signature. The reader hands libzip a callback source that
 * shows the signature whatever the file holds, and lists the entries once on opening. Installing
 * first checks names, places, declared sizes and disk space, and only then extracts, mostly
 * through a staging folder that is swapped in by renaming. Writing goes the other way: files are
 * collected, named relative to the data folder with backslashes, zipped into a temporary file,
 * tagged and renamed. Both directions split names by the same rules, so a change to the name
 * format must be made on both sides.
 */
#include "geography/GeographyPack.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "geometry/DbfCodePage.h"
#include "support/Files.h"
#include "support/FolderFiles.h"
#include "support/IniFile.h"
#include "support/Strings.h"

namespace fs = std::filesystem;

namespace {

// Windows-1252 characters of the bytes 0x80..0x9F (0 where the byte is unused).
constexpr std::array<char16_t, 32> kCp1252High = {
  0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
  0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
  0x0178};

// Gives the Windows-1252 byte of a character, or nothing when the code page has none. The
// characters U+0080 to U+009F themselves count as having none, since those bytes stand for the
// characters in the table.
std::optional<char> Cp1252Byte(QChar c)
{
  const char16_t u = c.unicode();
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
    return char(u);
  // The position in the table gives the byte: U+2019 stands at index 18, so it becomes 0x80 + 18 =
  // 0x92. The test for 0 keeps unused slots from matching.
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == u && u != 0)
      return char(0x80 + i);
  return std::nullopt;
}

std::runtime_error FileError(const QString& text)
{
  return std::runtime_error(text.toStdString());
}

}  // namespace

// Tells the kind of file from its first four bytes alone; the rest is not examined. Only a failed
// open raises an error, while a file of fewer than four bytes counts as gpOther.
TGeoPackEncoding ReadPackEncoding(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw FileError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
  const QByteArray head = file.read(4);
  if (head.size() < 4)
    return TGeoPackEncoding::gpOther;
  if (std::memcmp(head.constData(), kZipLocalSignature, 4) == 0)
    return TGeoPackEncoding::gpZipfile;
  if (std::memcmp(head.constData(), kPackTag, 4) == 0)
    return TGeoPackEncoding::gpTerivane;
  return TGeoPackEncoding::gpOther;
}

// Overwrites the first four bytes in place, so the length and all later bytes stay as they are.
// For gpOther there is nothing to write and the file is not even opened.
void WritePackEncoding(const QString& fileName, TGeoPackEncoding encoding)
{
  if (encoding == TGeoPackEncoding::gpOther)
    return;
  QFile file(fileName);
  // ReadWrite keeps the contents; opening with WriteOnly alone would truncate the file.
  if (!file.open(QIODevice::ReadWrite))
    throw FileError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
  const char* bytes = encoding == TGeoPackEncoding::gpZipfile ? kZipLocalSignature : kPackTag;
  // The flush brings a buffered write error to light here, where it can still be raised.
  if (!file.seek(0) || file.write(bytes, 4) != 4 || !file.flush())
    throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
}

// A byte order mark decides between UTF-8 and the two UTF-16 orders and is dropped from the text.
// Without one, each byte is read as one Windows-1252 character, so this never fails on odd input.
QString DecodeReadMe(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
  QString text;
  text.reserve(bytes.size());
  for (const char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    // Only 0x80 to 0x9F need the table, as the other bytes equal their code points. Byte 0x92
    // gives index 18 and so U+2019; an unused byte such as 0x81 finds 0 and becomes U+FFFD.
    const char16_t high = u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : 0;
    text += u >= 0x80 && u < 0xA0 ? (high ? QChar(high) : QChar(0xFFFD)) : QChar(u);
  }
  return text;
}

// Ends every line with CR LF, the last one too. The text is Windows-1252 as long as each character
// fits.
QByteArray EncodeReadMe(const QStringList& lines)
{
  QString text;
  for (const QString& line : lines)
    text += line + QStringLiteral("\r\n");
  QByteArray out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const std::optional<char> b = Cp1252Byte(c);
    // One character outside the code page drops what was built so far and turns the whole text
    // into UTF-8. The mark in front is what lets DecodeReadMe tell the two forms apart.
    if (!b)
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    out += *b;
  }
  return out;
}

// The archive's view of the pack file: reads go to the file, and the first
// four bytes always read as the zip signature.
struct TGeographyPackReader::TSource {
  // Owned by this object once set; the FREE command closes it.
  int fFd = -1;
  std::uint64_t fSize = 0;
  std::uint64_t fPos = 0;
  // The highest offset a read has reached. Seeking back does not lower it, so Position() never
  // decreases.
  std::uint64_t fFurthest = 0;
  bool fTagged = false;
  // The last failure, kept here because libzip fetches it later with ZIP_SOURCE_ERROR.
  zip_error_t fError;

  // Answers libzip's source commands, with the TSource passed as the state. A failing command
  // stores its reason in fError and returns -1.
  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
  {
    auto* self = static_cast<TSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
      self->fPos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Zero bytes tell libzip that the end is reached; this also covers a position sought beyond
      // the end and keeps the subtraction below from wrapping.
      if (self->fPos >= self->fSize)
        return 0;
      const std::uint64_t n = std::min<std::uint64_t>(length, self->fSize - self->fPos);
      ssize_t got;
      // The position is kept in fPos and handed to pread, so the descriptor's own offset plays no
      // part. A read broken off by a signal is repeated.
      do
        got = ::pread(self->fFd, data, n, off_t(self->fPos));
      while (got < 0 && errno == EINTR);
      if (got < 0) {
        zip_error_set(&self->fError, ZIP_ER_READ, errno);
        return -1;
      }
      // Replaces whatever part of bytes 0 to 3 this read covers. A read of 10 bytes from position
      // 2 gets signature bytes 2 and 3 in data[0] and data[1]; a read from position 4 on is left
      // alone.
      if (self->fPos < 4)
        for (std::uint64_t i = self->fPos; i < 4 && i < self->fPos + std::uint64_t(got); ++i)
          static_cast<char*>(data)[i - self->fPos] = kZipLocalSignature[i];
      self->fPos += std::uint64_t(got);
      self->fFurthest = std::max(self->fFurthest, self->fPos);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = self->fSize;
      // Only fields flagged as valid are used by libzip, so the size is the one thing promised.
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self->fError, data, length);
    // Ends the life of the object: nothing may touch it after this command. The constructor also
    // calls it directly when libzip never took the source over.
    case ZIP_SOURCE_FREE:
      if (self->fFd >= 0)
        ::close(self->fFd);
      zip_error_fini(&self->fError);
      delete self;
      return 0;
    case ZIP_SOURCE_SEEK: {
      // The helper reads the offset and its origin from data and refuses a position outside the
      // file, leaving fPos unchanged.
      const zip_int64_t pos = zip_source_seek_compute_offset(self->fPos, self->fSize, data, length, &self->fError);
      if (pos < 0)
        return -1;
      self->fPos = zip_uint64_t(pos);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return zip_int64_t(self->fPos);
    case ZIP_SOURCE_SUPPORTS:
      // The list must match the cases above and end with -1. It names no write command, so libzip
      // can only read through this source.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&self->fError, ZIP_ER_OPNOTSUPP, 0);
      return -1;
    }
  }
};

// Opens the archive and lists its entries, or throws with the reason. Ownership moves in steps:
// the descriptor goes to the TSource, that to the zip source, and that to the archive, so each
// failure below releases only the outermost owner reached so far.
TGeographyPackReader::TGeographyPackReader(const QString& fileName) : fFileName(fileName)
{
  const auto fail = [&](const QString& why) {
    return FileError(QStringLiteral("\"%1\" is not a readable geography pack: %2").arg(fileName, why));
  };
  const QByteArray path = QFile::encodeName(fileName);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw fail(ErrnoText(errno));
  struct stat st {};
  // Checking the open descriptor rather than the name makes sure that the file tested is the file
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw fail(QStringLiteral("not a regular file"));
  }
  // libzip opens an empty file as an empty archive; a zip has at least its
  // 22-byte end record.
  if (st.st_size < 22) {
    ::close(fd);
    throw fail(QStringLiteral("the file is too short to be a zip archive"));
  }
  // Allocated with plain new because the FREE command deletes it; no smart pointer may hold it.
  auto* source = new TSource;
  source->fFd = fd;
  source->fSize = std::uint64_t(st.st_size);
  zip_error_init(&source->fError);
  char head[4] = {};
  // Looks at the real bytes of the file, since anything read through the callback shows the zip
  // signature.
  source->fTagged = ::pread(fd, head, 4, 0) == 4 && std::memcmp(head, kPackTag, 4) == 0;
  fFileSize = st.st_size;

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zs = zip_source_function_create(&TSource::Callback, source, &error);
  if (!zs) {
    // No zip source exists yet to own the object, so it is freed by calling the command by hand.
    TSource::Callback(source, nullptr, 0, ZIP_SOURCE_FREE);
    const QString why = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw fail(why);
  }
  fArchive = zip_open_from_source(zs, ZIP_RDONLY, &error);
  if (!fArchive) {
    // A failed open leaves the zip source with the caller; freeing it also closes the descriptor
    // and deletes the TSource. The message is copied before the error holding it is finished.
    zip_source_free(zs);
    const QString why = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    throw fail(why);
  }
  zip_error_fini(&error);
  fSource = source;

  const zip_int64_t count = zip_get_num_entries(fArchive, 0);
  fEntries.reserve(std::size_t(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t zst;
    // An entry without a readable name is left out, so a position in fEntries can differ from the
    // index in the archive. The latter is kept in fIndex for every libzip call.
    if (zip_stat_index(fArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW, &zst) != 0 || !(zst.valid & ZIP_STAT_NAME))
      continue;
    TPackEntry entry;
    entry.fIndex = zip_uint64_t(i);
    // The stored bytes: UTF-8 when they are, else one character per byte, so
    // no control byte turns into a printable glyph before it is checked.
    const QByteArray raw(zst.name);
    entry.fName = IsValidUtf8(raw.constData(), raw.size()) ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
    entry.fSize = (zst.valid & ZIP_STAT_SIZE) ? zst.size : 0;
    entry.fCompressedSize = (zst.valid & ZIP_STAT_COMP_SIZE) ? zst.comp_size : 0;
    // Packs name their folders with backslashes as well as slashes, so either one at the end marks
    // a folder.
    entry.fFolder = entry.fName.endsWith(QLatin1Char('/')) || entry.fName.endsWith(QLatin1Char('\\'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(fArchive, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // For Unix entries the upper 16 bits hold the file mode. Attributes of 0xA1FF0000 give
      // 0xA1FF, octal 120777, a symbolic link, so the entry is special. A mode without type bits
      // counts as an ordinary file.
      const mode_t mode = mode_t(attributes >> 16);
      entry.fSpecial = (mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode);
    }
    // The first match wins, and only at the root of the archive, as the whole name is compared.
    // The value is a position in fEntries, not an archive index.
    if (fReadMe < 0 && entry.fName.compare(QLatin1String("README.TXT"), Qt::CaseInsensitive) == 0)
      fReadMe = int(fEntries.size());
    fEntries.push_back(entry);
  }
}

// Discarding the archive frees its source as well, which closes the file and deletes the object
// fSource points to.
TGeographyPackReader::~TGeographyPackReader()
{
  if (fArchive)
    zip_discard(fArchive);
}

// True means that the archive opens and its directory can be read. Names and contents are not
// judged here; Install does that.
bool TGeographyPackReader::IsValidPack(const QString& fileName)
{
  try {
    TGeographyPackReader reader(fileName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::int64_t TGeographyPackReader::Position() const { return fSource ? std::int64_t(fSource->fFurthest) : 0; }

// Unpacks a whole entry into memory. The index is a position in fEntries, and one out of range
// throws.
QByteArray TGeographyPackReader::ReadEntry(int index, std::uint64_t limit) const
{
  const TPackEntry& entry = fEntries.at(std::size_t(index));
  zip_file_t* file = zip_fopen_index(fArchive, entry.fIndex, 0);
  if (!file)
    throw FileError(QStringLiteral("Cannot read \"%1\": %2").arg(entry.fName, QString::fromUtf8(zip_strerror(fArchive))));
  QByteArray data;
  char buffer[16384];
  for (;;) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      const QString why = QString::fromUtf8(zip_file_strerror(file));
      zip_fclose(file);
      throw FileError(QStringLiteral("Cannot read \"%1\": %2").arg(entry.fName, why));
    }
    if (got == 0)
      break;
    // Counts the bytes really unpacked, not the declared size, and checks before appending, so the
    // result never grows past the limit. With a limit of 20000, a second full block of 16384 bytes
    // is refused.
    if (std::uint64_t(data.size()) + std::uint64_t(got) > limit) {
      zip_fclose(file);
      throw FileError(QStringLiteral("\"%1\" is too large").arg(entry.fName));
    }
    data.append(buffer, qsizetype(got));
  }
  zip_fclose(file);
  return data;
}

// The first line of the read-me. A missing or unreadable one gives an empty text instead of an
// error, as the description is only shown.
QString TGeographyPackReader::Description() const
{
  if (fReadMe < 0)
    return QString();
  try {
    const QString text = DecodeReadMe(ReadEntry(fReadMe));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString first = lines.value(0);
    // The text is split at line feeds alone, so a CR LF ending leaves its carriage return here.
    if (first.endsWith(QLatin1Char('\r')))
      first.chop(1);
    return first;
  } catch (const std::exception&) {
    return QString();
  }
}

// ---------------------------------------------------------------------------

QStringList SafeEntryParts(const QString& name)
{
  const auto refuse = [&](const char* why) {
    return EPackRefused(QStringLiteral("The geography pack was not installed: the entry \"%1\" %2.")
                            .arg(name, QLatin1String(why))
                            .toStdString());
  };
  if (name.isEmpty())
    throw refuse("has no name");
  // Lengths are measured in UTF-8 bytes, not characters, because file systems limit names in
  // bytes.
  if (name.toUtf8().size() > 1024)
    throw refuse("has an over-long name");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      throw refuse("holds a control character");
  if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
    throw refuse("has an absolute name");
  if (name.contains(QLatin1Char(':')))
    throw refuse("names a drive or holds a colon");
  // Both separators are accepted, so "Germany\Zip\a.vbf" and "Germany/Zip/a.vbf" give the same
  // three parts.
  QString normal = name;
  normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // A folder entry's closing separator goes, but only one: "a//" still leaves an empty part and is
  // refused below.
  if (normal.endsWith(QLatin1Char('/')))
    normal.chop(1);
  const QStringList parts = normal.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      throw refuse("has an empty, \".\" or \"..\" folder part");
    if (part.toUtf8().size() > 255)
      throw refuse("has an over-long name");
  }
  return parts;
}

namespace {

// Whether the path from the root down to the folder holds no link (parts not
// yet present count as safe).
bool NoLinkBelow(const fs::path& root, const QStringList& parts)
{
  fs::path p = root;
  for (const QString& part : parts) {
    p /= part.toStdString();
    std::error_code ec;
    // The status is that of the name itself; a link is seen as a link and not as the folder it
    // leads to.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || st.type() == fs::file_type::not_found)
      return true;
    // An ordinary file in the place of a folder fails here just as a link does.
    if (st.type() != fs::file_type::directory)
      return false;
  }
  return true;
}

// The root must already be canonical, because only the target is resolved here. Links in the
// existing part of the target are followed first, so a link leading out of the root is noticed.
bool StrictlyInside(const fs::path& root, const fs::path& target)
{
  std::error_code ec;
  const fs::path t = fs::weakly_canonical(target, ec);
  if (ec)
    return false;
  // Comparing part by part keeps "/data2" from passing as inside "/data", which a comparison of
  // text beginnings would allow.
  auto r = root.begin();
  auto i = t.begin();
  for (; r != root.end(); ++r, ++i)
    if (i == t.end() || *i != *r)
      return false;
  // Something must be left after the root's parts, so the root itself does not count as inside.
  return i != t.end();
}

QString UniqueSuffix() { return RandomHexChars(8); }

// Room left on the disk after an installation.
constexpr std::uint64_t kFreeSpaceMargin = std::uint64_t(64) << 20;

// A size for a message: whole megabytes (bytes below one).
QString ByteText(std::uint64_t bytes)
{
  // 5,000,000 bytes are about 4.77 megabytes of 2^20 and show as "5 MB"; 1,048,575 bytes are still
  // shown in bytes.
  if (bytes < (std::uint64_t(1) << 20))
    return QStringLiteral("%1 bytes").arg(bytes);
  return QStringLiteral("%1 MB").arg(QLocale(QLocale::English).toString(double(bytes) / double(1 << 20), 'f', 0));
}

// ".<name>.<tag>-<random>": a hidden sibling of a folder, for staging or setting aside.
std::string HiddenSiblingName(const fs::path& folder, const char* tag)
{
  // The folder "Zip" with the tag ".install-" gives ".Zip.install-" and eight random digits. Being
  // in the same parent folder, it can be swapped in by a plain rename.
  std::string name(1, '.');
  name += folder.filename().string();
  name += tag;
  name += UniqueSuffix().toStdString();
  return name;
}

// Copies each "User.brg" of the old folder to the same relative place in the new one. It must run
// before the old folder is moved away. A file that cannot be copied is passed over without a
// message.
void CarryUserFiles(const fs::path& oldFolder, const fs::path& newFolder)
{
  std::error_code ec;
  for (fs::recursive_directory_iterator it(oldFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->path().filename() != "User.brg")
      continue;
    const fs::path target = newFolder / fs::relative(it->path(), oldFolder, ec);
    // A file the pack brings itself wins over the user's old one.
    if (ec || fs::exists(fs::symlink_status(target, ec)))
      continue;
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(it->path(), target, ec);
  }
}

}  // namespace

TGeographyPackInstaller::TGeographyPackInstaller() : fMaximumBytes(MaximumPackBytes()) {}

std::uint64_t TGeographyPackInstaller::MaximumPackBytes()
{
  const TIniFile ini(GetIniFileName(QStringLiteral("Terivane")));
  const int megabytes = ini.ReadInteger(QLatin1String(kPackLimitSection), QLatin1String(kPackLimitKey), kDefaultPackLimitMB);
  // Zero or a negative setting falls back to the default. The value is widened before the shift,
  // so 4096 megabytes become 4,294,967,296 bytes without overflow.
  return std::uint64_t(megabytes > 0 ? megabytes : kDefaultPackLimitMB) << 20;
}

void TGeographyPackInstaller::Report(const QString& text)
{
  fMessages << text;
  if (fOnMessage)
    fOnMessage(text);
}

// Judges where a file may go, given the parts from SafeEntryParts. An empty result accepts it;
// otherwise the text completes a sentence that begins with the entry's name.
QString PackEntryFault(const QStringList& parts, bool folder)
{
  // Folders only make the places the files go to.
  if (folder)
    return QString();
  // A file needs a country, a folder and a name: "Germany\Zip\a.vbf" passes, "Germany\a.ini" and
  // "a.ini" do not.
  if (parts.size() < 3)
    return parts.size() < 2 ? QStringLiteral("lies at the root of the data folder, where the program keeps its "
                                             "settings; a geography pack carries no files there.")
                            : QStringLiteral("lies directly in a country folder, where the program keeps its "
                                             "settings; a geography pack carries files only in the folders below.");
  // The side folders beside the geography's folder hold files of their kinds only.
  const QString suffix = QFileInfo(parts.back()).suffix().toLower();
  const auto kindFault = [&](const char* folderName, const char* kinds) {
    return QStringLiteral("is no file a geography pack carries in \"%1\" (%2).")
        .arg(QLatin1String(folderName), QLatin1String(kinds));
  };
  if (parts.at(1).compare(QLatin1String("Cities & Roads"), Qt::CaseInsensitive) == 0 &&
      suffix != QLatin1String("trd") && suffix != QLatin1String("ini") && suffix != QLatin1String("tcd"))
    return kindFault("Cities & Roads", "roads *.trd, *.ini, towns *.tcd");
  // The file must also lie one folder deeper than other files: country, "Third-Party Data", type
  // folder, file name.
  if (parts.at(1).compare(QLatin1String("Third-Party Data"), Qt::CaseInsensitive) == 0 &&
      (parts.size() < 4 || suffix != QLatin1String("terivane_data")))
    return kindFault("Third-Party Data", "*.terivane_data in the folder of a geography type");
  return QString();
}

// Throws EPackRefused only in the checks and preparations, before the first file is written. From
// then on a failure is reported as a message and the method returns normally, so callers must look
// at the messages to learn of it.
void TGeographyPackInstaller::Install(const TGeographyPackReader& pack, const QString& dataFolder)
{
  fMessages.clear();
  std::error_code ec;
  // The canonical form is what StrictlyInside relies on when it compares the parts of the root.
  const fs::path root = fs::canonical(fs::path(QFile::encodeName(dataFolder).toStdString()), ec);
  if (ec || !fs::is_directory(root))
    throw EPackRefused(QStringLiteral("The geography pack was not installed: the data folder \"%1\" cannot be used.")
                           .arg(dataFolder)
                           .toStdString());

  // Every name is checked, and the space counted, before anything changes.
  // The declared sizes are summed against the ceiling, so no sum can wrap.
  const QString packName = QFileInfo(pack.FileName()).fileName();
  const auto refuse = [&](const QString& why) {
    return EPackRefused(QStringLiteral("The geography pack \"%1\" was not installed: %2").arg(packName, why).toStdString());
  };
  const std::vector<TPackEntry>& entries = pack.Entries();
  std::vector<QStringList> parts(entries.size());
  std::uint64_t needed = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    parts[i] = SafeEntryParts(entries[i].fName);
    if (!StrictlyInside(root, root / QFile::encodeName(parts[i].join(QLatin1Char('/'))).toStdString()))
      throw refuse(QStringLiteral("the entry \"%1\" lies outside the data folder.").arg(entries[i].fName));
    // The read-me is never extracted, so neither the rules on places nor the size count apply to
    // it.
    if (int(i) == pack.ReadMeIndex())
      continue;
    if (const QString why = PackEntryFault(parts[i], entries[i].fFolder); !why.isEmpty())
      throw refuse(QStringLiteral("the entry \"%1\" %2").arg(entries[i].fName, why));
    // Special entries are not extracted later either, so their size needs no room.
    if (entries[i].fSpecial)
      continue;
    // The sum never exceeds the maximum, so the subtraction cannot go below zero. With a maximum
    // of 100 and 70 already counted, an entry of 40 is more than the remaining 30 and is refused.
    if (entries[i].fSize > fMaximumBytes - needed)
      throw refuse(QStringLiteral("its files declare more than %1 in all, the largest pack this machine installs "
                                  "(the setting [%2] \"%3\" of Terivane.ini).")
                       .arg(ByteText(fMaximumBytes), QLatin1String(kPackLimitSection), QLatin1String(kPackLimitKey)));
    needed += entries[i].fSize;
  }
  const fs::space_info space = fs::space(root, ec);
  // When the free space cannot be found out, the installation goes on without this check.
  if (!ec) {
    // With less free than the margin, the plain difference would wrap to a huge number, so the
    // usable space is set to 0.
    const std::uint64_t usable = space.available > kFreeSpaceMargin ? space.available - kFreeSpaceMargin : 0;
    if (needed > usable)
      throw refuse(QStringLiteral("its files declare %1, more than the %2 free in the data folder less a margin of %3.")
                       .arg(ByteText(needed), ByteText(space.available), ByteText(kFreeSpaceMargin)));
  }

  // The folder the pack replaces: the first entry's folder by backslashes.
  QStringList replaced;
  // "Germany\Zip\Zip.vbf" is cut after its last backslash and gives the parts Germany and Zip. A
  // first entry without a backslash names no folder to replace.
  if (!entries.empty()) {
    const QString& first = entries.front().fName;
    const qsizetype slash = first.lastIndexOf(QLatin1Char('\\'));
    if (slash >= 0)
      replaced = SafeEntryParts(first.left(slash + 1));
  }
  // Fewer than two parts would mean replacing a whole country folder. When the list is cleared,
  // nothing is staged or removed and each file is put into the existing folders one by one.
  if (replaced.size() < 2 || !NoLinkBelow(root, replaced) ||
      !StrictlyInside(root, root / QFile::encodeName(replaced.join(QLatin1Char('/'))).toStdString()))
    replaced.clear();

  const TFd rootFd = OpenFolder(root);
  if (!rootFd.Valid())
    throw EPackRefused(QStringLiteral("The geography pack was not installed: the data folder \"%1\" cannot be opened.")
                           .arg(dataFolder)
                           .toStdString());

  // The staging folder beside the replaced one.
  fs::path target;
  fs::path staging;
  TFd stagingFd;
  if (!replaced.isEmpty()) {
    QString error;
    const TFd parent = OpenFolderChain(rootFd.Get(), replaced, replaced.size() - 1, error);
    target = root / QFile::encodeName(replaced.join(QLatin1Char('/'))).toStdString();
    const std::string name = HiddenSiblingName(target, ".install-");
    if (!parent.Valid() || ::mkdirat(parent.Get(), name.c_str(), 0755) != 0) {
      Report(QStringLiteral("Error Extracting File: ") +
             (error.isEmpty() ? QStringLiteral("cannot create a folder beside \"%1\": %2")
                                    .arg(replaced.join(QLatin1Char('\\')), ErrnoText(errno))
                              : error));
      // Without a staging folder the installation still goes on, writing straight into the
      // existing folders.
      replaced.clear();
    } else {
      staging = target.parent_path() / name;
      stagingFd = TFd(::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
  }

  // One failed entry inside the replaced folder makes the whole staged copy useless. Entries
  // elsewhere do not touch this flag and stay installed.
  bool stagedComplete = true;
  std::vector<char> buffer(1 << 16);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TPackEntry& entry = entries[i];
    if (int(i) == pack.ReadMeIndex())
      continue;
    if (entry.fSpecial) {
      Report(QStringLiteral("Not installed: the entry \"%1\" is a symbolic link or another special file, which a "
                            "geography pack does not carry.")
                 .arg(entry.fName));
      // Skipping a special entry is no failure, so the staged folder can still be swapped in.
      continue;
    }
    if (fOnProgress)
      fOnProgress(entry.fName, pack.Position());
    // Names inside the replaced folder go to the staging folder.
    const bool staged = !replaced.isEmpty() && parts[i].size() > replaced.size() &&
                        std::equal(replaced.begin(), replaced.end(), parts[i].begin());
    // With Germany and Zip replaced, the entry "Germany\Zip\Maps\a.txt" is written as "Maps/a.txt"
    // below the staging folder. An entry under "Germany\Cities & Roads" keeps its full path below
    // the data folder.
    const int base = staged ? stagingFd.Get() : rootFd.Get();
    const QStringList relative = staged ? parts[i].mid(replaced.size()) : parts[i];
    QString error;
    const auto fail = [&](const QString& why) {
      Report(QStringLiteral("Error Extracting File: %1: %2").arg(entry.fName, why));
      if (staged)
        stagedComplete = false;
    };
    if (entry.fFolder) {
      if (!OpenFolderChain(base, relative, relative.size(), error).Valid())
        fail(error);
      continue;
    }
    const TFd folder = OpenFolderChain(base, relative, relative.size() - 1, error);
    if (!folder.Valid()) {
      fail(error);
      continue;
    }
    const QByteArray name = QFile::encodeName(relative.back());
    // The data first goes to a hidden file in the same folder, so a half-written file never
    // carries the final name and an existing one stays until the rename.
    const QByteArray temporary = "." + name + ".part-" + UniqueSuffix().toLatin1();
    // The user's umask decides the mode, as for every file the program writes.
    TFd out = CreateFileAt(folder.Get(), temporary, 0666);
    if (!out.Valid()) {
      fail(ErrnoText(errno));
      continue;
    }
    zip_file_t* in = zip_fopen_index(pack.Archive(), entry.fIndex, 0);
    QString why;
    if (!in)
      why = QString::fromUtf8(zip_strerror(pack.Archive()));
    std::uint64_t written = 0;
    std::int64_t lastReport = pack.Position();
    while (in && why.isEmpty()) {
      const zip_int64_t got = zip_fread(in, buffer.data(), buffer.size());
      if (got < 0) {
        why = QString::fromUtf8(zip_file_strerror(in));
        break;
      }
      if (got == 0)
        break;
      written += std::uint64_t(got);
      // The maximum and the free space were checked against declared sizes only. Stopping before
      // the surplus is written keeps those checks valid for an entry that unpacks to more.
      if (written > entry.fSize) {
        why = QStringLiteral("the entry holds more data than its declared size of %1 bytes").arg(entry.fSize);
        break;
      }
      why = WriteAll(out.Get(), buffer.data(), std::size_t(got));
      if (!why.isEmpty())
        break;
      if (fOnProgress && pack.Position() - lastReport >= (1 << 20)) {
        lastReport = pack.Position();
        fOnProgress(entry.fName, lastReport);
      }
    }
    if (in)
      zip_fclose(in);
    // Too little data is a failure as well, so a truncated entry does not replace a good file.
    if (why.isEmpty() && written != entry.fSize)
      why = QStringLiteral("the entry holds %1 bytes, not its declared %2").arg(written).arg(entry.fSize);
    if (why.isEmpty()) {
      zip_stat_t zst;
      // The time is set while the file is still open and after the last write, which would change
      // it again. A failure here does not matter to the installation.
      if (zip_stat_index(pack.Archive(), entry.fIndex, 0, &zst) == 0 && (zst.valid & ZIP_STAT_MTIME)) {
        const timespec times[2] = {{zst.mtime, 0}, {zst.mtime, 0}};
        ::futimens(out.Get(), times);
      }
      // Closing can report a write error that came late, so it is checked before the rename.
      // Release gives up the descriptor first, so that it is not closed a second time.
      if (::close(out.Release()) != 0)
        why = ErrnoText(errno);
    }
    // The rename replaces an existing file of that name in one step.
    if (why.isEmpty() && ::renameat(folder.Get(), temporary.constData(), folder.Get(), name.constData()) != 0)
      why = ErrnoText(errno);
    if (!why.isEmpty()) {
      ::unlinkat(folder.Get(), temporary.constData(), 0);
      fail(why);
    }
  }

  if (!replaced.isEmpty()) {
    const QString shown = replaced.join(QLatin1Char('\\'));
    // Nothing in the old folder has been touched up to here, so removing the staging folder is all
    // it takes to undo.
    if (!stagedComplete) {
      fs::remove_all(staging, ec);
      Report(QStringLiteral("Error Extracting File: not every file of \"%1\" could be written; "
                            "the folder was left as it was.")
                 .arg(shown));
      return;
    }
    const fs::file_status old = fs::symlink_status(target, ec);
    fs::path aside;
    if (fs::is_directory(old)) {
      // The order matters: the user's files are carried over first, the old folder is set aside,
      // the new one takes its name, and only then is the old one deleted.
      CarryUserFiles(target, staging);
      aside = target.parent_path() / HiddenSiblingName(target, ".old-");
      // Renaming instead of deleting keeps the old folder complete until the new one is in place.
      fs::rename(target, aside, ec);
      if (ec) {
        Report(QStringLiteral("Error deleting folder: ") + QString::fromLocal8Bit(ec.message().c_str()));
        fs::remove_all(staging, ec);
        return;
      }
    } else if (old.type() != fs::file_type::not_found) {
      fs::remove(target, ec);
    }
    fs::rename(staging, target, ec);
    if (ec) {
      Report(QStringLiteral("Error Extracting File: ") + QString::fromLocal8Bit(ec.message().c_str()));
      // Puts the old folder back under its name, so the geography does not vanish when the swap
      // fails.
      if (!aside.empty())
        fs::rename(aside, target, ec);
      return;
    }
    if (!aside.empty()) {
      fs::remove_all(aside, ec);
      // The new folder is already in use by now; what could not be deleted only remains as a
      // hidden folder.
      if (ec)
        Report(QStringLiteral("Error deleting folder: ") + QString::fromLocal8Bit(ec.message().c_str()));
    }
  }
}

// ---------------------------------------------------------------------------

namespace {

// A folder's files (by name), then each subfolder's, depth first.
void CollectTree(const QDir& folder, const QStringList& masks, QStringList& out)
{
  // An empty list of masks takes every file. Hidden files are included, but links to folders are
  // not followed below, so the walk cannot run in circles.
  for (const QString& name : folder.entryList(masks, QDir::Files | QDir::Hidden, QDir::Name))
    out << folder.filePath(name);
  for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
    CollectTree(QDir(folder.filePath(name)), masks, out);
}

}  // namespace

// Gathers the files beside and in the folder of the geography file. The side folders are looked
// for in that folder's parent and are passed over when absent.
QStringList CollectPackFiles(const QString& geographyFile, const TPackContents& contents)
{
  const QDir folder = QFileInfo(geographyFile).absoluteDir();
  const QDir parent(folder.absolutePath() + QStringLiteral("/.."));
  QStringList out;
  const QDir roads(parent.absoluteFilePath(QStringLiteral("Cities & Roads")));
  if (contents.fRoads && roads.exists()) {
    CollectTree(roads, {QStringLiteral("*.trd")}, out);
    CollectTree(roads, {QStringLiteral("*.ini")}, out);
  }
  if (contents.fCities && roads.exists())
    CollectTree(roads, {QStringLiteral("*.tcd")}, out);
  const QDir data(parent.absoluteFilePath(QStringLiteral("Third-Party Data/") + contents.fShapeTypeID));
  // An empty type would make the path "Third-Party Data/" itself and collect the files of every
  // type, hence the test.
  if (contents.fDemographics && !contents.fShapeTypeID.isEmpty() && data.exists())
    CollectTree(data, {QStringLiteral("*.terivane_data")}, out);
  CollectTree(folder, {}, out);
  // Removes the "/.." that the parent folder brought into the paths: "Germany/Zip/../Cities &
  // Roads/a.trd" becomes "Germany/Cities & Roads/a.trd".
  for (QString& file : out)
    file = QDir::cleanPath(file);
  return out;
}

// With the data folder "/data", the file "/data/Germany/Zip/a.vbf" is named "Germany\Zip\a.vbf".
// Install finds the folder to replace by these backslashes.
QString PackEntryName(const QString& fileName, const QString& dataFolder)
{
  const QString root = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
  const QString file = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
  const QString relative = QDir(root).relativeFilePath(file);
  // A path outside the data folder begins with ".." and is refused in the loop. So is a name
  // holding a backslash, which would fall into two parts when the pack is installed.
  const QStringList parts = relative.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
        part.contains(QLatin1Char('\\')))
      throw FileError(QStringLiteral("\"%1\" does not lie in the data folder \"%2\"").arg(fileName, dataFolder));
  return parts.join(QLatin1Char('\\'));
}

void WriteGeographyPack(const QString& target, const QString& geographyFile, const QString& dataFolder,
                        const QStringList& files, const QStringList& readMe)
{
  const QString folderEntry = PackEntryName(QFileInfo(geographyFile).absolutePath(), dataFolder);
  // Install replaces a folder only from two levels down, so a geography lying higher is refused
  // here.
  if (folderEntry.split(QLatin1Char('\\')).size() < 2)
    throw FileError(QStringLiteral("The geography folder \"%1\" must lie at least two levels below the data folder "
                                   "\"%2\" to be packed")
                        .arg(QFileInfo(geographyFile).absolutePath(), dataFolder));
  // All names are worked out before the archive is created, so a file outside the data folder
  // fails without leaving a temporary file.
  std::vector<std::pair<QString, QString>> entries;  // file, entry name
  for (const QString& file : files)
    entries.emplace_back(file, PackEntryName(file, dataFolder));

  const QFileInfo info(target);
  const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
                            RandomHexChars(8) + QStringLiteral(".tmp");
  int error = 0;
  // ZIP_EXCL makes the call fail rather than open a file that already has the temporary name.
  zip_t* archive = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_EXCL, &error);
  if (!archive) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    throw FileError(QStringLiteral("Cannot create \"%1\": %2").arg(target, why));
  }
  // Gives up the archive, removes the temporary file and returns the error for the caller to
  // throw. An existing target is left untouched.
  const auto abandon = [&](const QString& why) {
    zip_discard(archive);
    QFile::remove(temporary);
    return FileError(QStringLiteral("Cannot write \"%1\": %2").arg(target, why));
  };
  const auto add = [&](zip_source_t* source, const QString& name, time_t mtime) {
    if (!source)
      throw abandon(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_strerror(archive))));
    const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    // A successful add hands the source to the archive; after a failed one it is still ours and
    // must be freed.
    if (index < 0) {
      zip_source_free(source);
      throw abandon(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_strerror(archive))));
    }
    // zlib's own default level, as zip uses: the library's default is the
    // slowest, which took several times as long for little gain.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    zip_file_set_mtime(archive, zip_uint64_t(index), mtime, 0);
    return zip_uint64_t(index);
  };
  for (const auto& [file, name] : entries) {
    const QFileInfo source(file);
    if (!source.isFile())
      throw abandon(QStringLiteral("\"%1\" is not a file").arg(file));
    // This only registers the file. Its contents are read when the archive is closed, so the files
    // must stay in place until then.
    add(zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1), name,
        time_t(source.lastModified().toSecsSinceEpoch()));
  }
  // The archive refers to these bytes without copying them, so the array must live until zip_close
  // has returned.
  const QByteArray text = EncodeReadMe(readMe);
  const zip_uint64_t readMeIndex = add(zip_source_buffer(archive, text.constData(), zip_uint64_t(text.size()), 0),
                                       QStringLiteral("ReadMe.txt"), time(nullptr));
  zip_file_set_external_attributes(archive, readMeIndex, 0, ZIP_OPSYS_DOS, 0);
  // The actual packing happens here. A failed close leaves the archive open, so it still has to be
  // discarded.
  if (zip_close(archive) != 0)
    throw abandon(QString::fromUtf8(zip_strerror(archive)));
  try {
    // The tag can only be written once libzip has finished the file, as libzip writes the zip
    // signature itself. Doing it before the rename means the target never appears without its tag.
    WritePackEncoding(temporary, TGeoPackEncoding::gpTerivane);
  } catch (...) {
    QFile::remove(temporary);
    throw;
  }
  std::error_code ec;
  // Replaces an existing pack in one step, as the temporary file lies in the same folder.
  fs::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(target).toStdString(), ec);
  if (ec) {
    QFile::remove(temporary);
    throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(target, QString::fromLocal8Bit(ec.message().c_str())));
  }
}
