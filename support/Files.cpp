/*
 * Builds the data folder paths on top of DataRoot() and gathers the file helpers around them:
 * probing, searching, cleaning names, resolving paths, opening and reading. Folder strings pass
 * through WithSlash, so callers can append a name directly. Name cleaning comes in two strengths:
 * MakeValidFileName only swaps characters, while SafeFileComponent starts from its result and also
 * enforces length, dots and a non-empty name. Apart from the root behind DataRoot(), the functions
 * here share no state.
 */
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <unistd.h>

#include "support/DataRoot.h"
#include "support/JsonMemory.h"
#include "support/Links.h"
#include "support/Prompts.h"

namespace {

QString WithSlash(const QString& folder)
{
  // A backslash counts as an ending too. An empty folder becomes "/", so callers for whom empty
  // means the current folder must test for that first.
  if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
    return folder;
  return folder + QLatin1Char('/');
}

bool IsSeparator(QChar c)
{
  return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

int LastSeparator(const QString& text)
{
  // lastIndexOf gives -1 for a missing separator, so the maximum is the later of the two, or -1
  // when there is neither.
  return qMax(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
}

}  // namespace

QString GetBaseDataFolder(bool /*common*/)
{
  // One root serves as the common and the user's folder.
  return WithSlash(DataRoot());
}

QString GetDataFolder(const QString& name, bool common)
{
  QString folder = GetBaseDataFolder(common) + QStringLiteral("Velnar/") + name + QLatin1Char('/');
  if (!QDir().mkpath(folder) && common) {
    folder = GetBaseDataFolder(false) + QStringLiteral("Velnar/") + name + QLatin1Char('/');
    QDir().mkpath(folder);
  }
  return folder;
}

QString GetIniFileName(const QString& name, bool common)
{
  // Asking for the name also creates the folder, as GetDataFolder does. "Common" gives the root
  // plus "Velnar/Common/Common.ini".
  return GetDataFolder(name, common) + name + QStringLiteral(".ini");
}

QString GetFormSizeFileName(const QString& name, bool common)
{
  return GetDataFolder(name, common) + QStringLiteral("FormSize.ini");
}

bool IsFolderWritable(const QString& folder)
{
  QTemporaryFile probe(WithSlash(folder) + QStringLiteral("chk-XXXXXX.tmp"));
  return probe.open();  // removed when the probe goes out of scope
}

bool IsFileInUse(const QString& fileName)
{
  const QFileInfo info(fileName);
  if (!info.exists() || info.isDir())
    return false;
  // An office suite keeps a lock file beside a document it has open.
  if (QFileInfo::exists(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() +
                        QLatin1Char('#')))
    return true;
  const QByteArray path = QFile::encodeName(info.absoluteFilePath());
  // There is no O_CREAT, so the test never makes a file. A file this user may not write fails here
  // and counts as in use.
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return true;
  // Zeroed start and length make the query cover the whole file, however long.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_GETLK takes no lock; it only reports one that would conflict, and sets l_type to F_UNLCK
  // when there is none.
  const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

bool EnsureFileClosed(const QString& fileName)
{
  bool result = true;
  // The file is tested again after each OK, so the loop ends only when the file is free or the
  // user cancels.
  while (result && IsFileInUse(fileName)) {
    const QString text = QStringLiteral("Please Close File (") + QFileInfo(fileName).fileName() +
                         QStringLiteral("): Press Cancel to skip, or once closed press OK to Save");
    result = Prompts().OkCancel(TPromptKind::pkWarning, QStringLiteral("Warning"), text);
  }
  return result;
}

std::int64_t GetFileSize64(const QString& fileName)
{
  const QFileInfo info(fileName);
  return info.exists() ? info.size() : -1;
}

QDateTime GetFileLastWriteTime(const QString& fileName)
{
  const QFileInfo info(fileName);
  if (!info.exists())
    throw std::runtime_error(("File not found: " + fileName).toStdString());
  return info.lastModified().toLocalTime();
}

QString GetTempFolder()
{
  return WithSlash(QDir::tempPath());
}

void FindFiles(const QString& folder, const QString& mask, bool recursive, QStringList& list)
{
  // A blank folder means the current one. The prefix then stays empty, so the results are plain
  // relative names without "./" in front.
  const QString prefix = folder.trimmed().isEmpty() ? QString() : WithSlash(folder);
  QDir dir(prefix.isEmpty() ? QStringLiteral(".") : prefix);
  // As a Qt wildcard "*.*" needs a dot in the name and would miss a file such as "README".
  const QString filter = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
  const QStringList files =
      dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : files)
    list << prefix + name;
  if (!recursive)
    return;
  // Linked folders are left out, so a link that points back up the tree cannot make the recursion
  // endless.
  const QStringList folders =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QString& name : folders)
    FindFiles(prefix + name, mask, true, list);
}

QString MakeValidFileName(const QString& text)
{
  QString result;
  result.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '"': case '%': case '*': case '/': case '\\': case '|':
        result += QLatin1Char('-');
        break;
      case ':':
        // The blank goes in front only, as a colon is mostly followed by one already: "Part: 2"
        // becomes "Part - 2". This is the one replacement that makes the text longer.
        result += QLatin1String(" -");
        break;
      case '<':
        result += QLatin1Char('(');
        break;
      case '>':
        result += QLatin1Char(')');
        break;
      case '?':
        result += QLatin1Char(' ');
        break;
      default:
        result += c;
    }
  }
  return result;
}

QString MakeValidFilePath(const QString& text, bool nameOnly)
{
  if (!nameOnly)
    return MakeValidFileName(text);
  const int sep = LastSeparator(text);
  // Without a separator sep is -1, so left(0) is empty and the whole text is cleaned. For "a/b:c"
  // sep is 1, which gives "a/" + "b -c".
  return text.left(sep + 1) + MakeValidFileName(text.mid(sep + 1));
}

namespace {

// U+FDD0..U+FDEF and the last two code points of every plane: never
// characters, so never part of a name.
bool IsNonCharacter(char32_t code) { return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE; }

bool IsTrailingTrim(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); }

void ChopTrailingDotsAndBlanks(QString& text)
{
  while (!text.isEmpty() && IsTrailingTrim(text.back()))
    text.chop(1);
}

// The canonical form of a path whose last components may not exist yet.
QString CanonicalPathOf(const QString& path)
{
  // Made absolute and clean first, so that cutting at '/' below takes off one real component at a
  // time.
  QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QStringList rest;
  // Walks up to the nearest existing parent and keeps the missing names in order. If only "/data"
  // exists, "/data/new/x.txt" leaves "new" and "x.txt" in rest, to be joined again behind the
  // canonical "/data".
  while (!QFileInfo::exists(existing)) {
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
      return QString();
    rest.prepend(existing.mid(slash + 1));
    // A slash at index 0 means the parent is the root itself; left(0) would give an empty path
    // instead.
    existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty())
    return QString();
  return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

}  // namespace

QString SafeFileComponent(const QString& text)
{
  // The usual limit for one name on Linux file systems counts bytes, not characters, hence the
  // UTF-8 sizes below.
  constexpr int kMaxBytes = 255;
  QString cleaned;
  const QString valid = MakeValidFileName(text);
  for (qsizetype i = 0; i < valid.size(); ++i) {
    const QChar c = valid.at(i);
    // Characters beyond U+FFFF take two QChars. The pair is judged and kept or dropped as one, and
    // the extra step of i skips its second half.
    if (c.isHighSurrogate() && i + 1 < valid.size() && valid.at(i + 1).isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(c, valid.at(i + 1));
      if (!IsNonCharacter(code))
        cleaned.append(valid.mid(i, 2));
      ++i;
    } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F && !c.isSurrogate() && !IsNonCharacter(c.unicode())) {
      cleaned.append(c);
    }
  }
  // A leading dot would hide the file.
  qsizetype dots = 0;
  while (dots < cleaned.size() && cleaned.at(dots) == QLatin1Char('.'))
    ++dots;
  cleaned.remove(0, dots);
  ChopTrailingDotsAndBlanks(cleaned);
  // Whole characters are added while they fit. With 300 letters of two bytes each, 127 are kept
  // (254 bytes), since one more would make 256.
  if (cleaned.toUtf8().size() > kMaxBytes) {
    QString kept;
    int bytes = 0;
    for (qsizetype i = 0; i < cleaned.size();) {
      const qsizetype width = cleaned.at(i).isHighSurrogate() && i + 1 < cleaned.size() ? 2 : 1;
      const QString ch = cleaned.mid(i, width);
      const int size = int(ch.toUtf8().size());
      if (bytes + size > kMaxBytes)
        break;
      kept += ch;
      bytes += size;
      i += width;
    }
    cleaned = kept;
    // The cut can leave a dot or blank at the new end, so the trimming is repeated.
    ChopTrailingDotsAndBlanks(cleaned);
  }
  return cleaned.isEmpty() ? QStringLiteral("_") : cleaned;
}

bool IsPathInside(const QString& path, const QString& folder)
{
  if (path.isEmpty() || folder.isEmpty())
    return false;
  // canonicalFilePath is empty for a folder that does not exist, so nothing counts as inside a
  // missing folder.
  const QString root = QFileInfo(folder).canonicalFilePath();
  const QString target = CanonicalPathOf(path);
  if (root.isEmpty() || target.isEmpty())
    return false;
  // The closing slash keeps a sibling out: "/a/bc" starts with "/a/b" but not with "/a/b/".
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  return target.size() > prefix.size() && target.startsWith(prefix);
}

QString ShortenPath(const QString& path, int maximum)
{
  if (LastSeparator(path) < 0)
    return path;
  QStringList parts;
  QString current;
  for (QChar c : path) {
    // A leading separator yields an empty first part, which puts the root slash back when the
    // parts are joined. Backslashes come out as '/'.
    if (IsSeparator(c)) {
      parts << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // A path that ends in a separator adds no empty part, so its last folder takes the place of the
  // name.
  if (!current.isEmpty())
    parts << current;
  if (parts.isEmpty())
    return path;
  const QString name = parts.takeLast();
  QString result;
  while (result.size() + name.size() < maximum && !parts.isEmpty())
    result += parts.takeFirst() + QLatin1Char('/');
  return parts.isEmpty() ? result + name : result + QStringLiteral("../") + name;
}

QString GetRelativePath(const QString& fileName, const QString& baseFolder)
{
  return QDir(baseFolder).relativeFilePath(fileName);
}

QString ExpandRelativePath(const QString& relativePath, const QString& baseFolder)
{
  // Paths stored by Windows builds use backslashes.
  QString relative = relativePath;
  // Converted before the absolute test and the joining, as a backslash is an ordinary character to
  // Qt's path functions on Linux. "..\img\a.png" below "/p/doc" becomes "/p/img/a.png".
  relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isAbsolutePath(relative))
    return QDir::cleanPath(relative);
  return QDir::cleanPath(WithSlash(baseFolder) + relative);
}

bool ShellOpen(const QString& fileName)
{
  const QUrl url = LinkToOpen(fileName);
  if (url.isValid() && !url.isEmpty())
    return OpenCheckedUrl(url);
  // Reached when LinkToOpen gave no usable address. A blank name returns false without a report.
  if (!fileName.trimmed().isEmpty()) {
    const QFileInfo info(fileName);
    ReportNotOpened(QDir::toNativeSeparators(fileName),
                    info.exists() ? QStringLiteral("It is a program, and programs are not started from here.")
                                  : QStringLiteral("The file does not exist."));
  }
  return false;
}

bool ReadOpenFile(QFile& file, QByteArray& data)
{
  const qint64 size = file.size();
  // Some files, such as those under /proc, report size 0 yet have content, so they are read
  // without a known size. The upper bound keeps the conversion to qsizetype from overflowing.
  if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2) {
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
  }
  data = QByteArray(qsizetype(size), Qt::Uninitialized);
  // Must come before the first read, as the memory is given its pages when it is first written to.
  AdviseHugePages(data.data(), data.size());
  qsizetype done = 0;
  while (done < data.size()) {
    const qint64 got = file.read(data.data() + done, data.size() - done);
    if (got < 0) {
      data.truncate(done);
      return false;
    }
    // The file became shorter while it was read. The truncate after the loop then drops the part
    // of the buffer that was never filled.
    if (got == 0)
      break;
    done += qsizetype(got);
  }
  data.truncate(done);
  // A file that grew while it was read: the rest as well.
  if (!file.atEnd())
    data += file.readAll();
  return file.error() == QFileDevice::NoError;
}
