/*
 * Reads, lists and creates files relative to an open folder descriptor, so a folder renamed or
 * replaced meanwhile does not redirect later calls. OpenFolder gives the base and OpenFolderChain
 * walks down from it; the other calls take the resulting descriptor. ReadFileAt builds on
 * OpenFileAt, and WriteNewFileAt on CreateFileAt and WriteAll. Failures come back as an invalid
 * TFd, a kind or a reason text; where errno carries the cause, it must be read before the next
 * system call.
 */
#include "support/FolderFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "support/Files.h"

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void TFd::Reset()
{
  if (fFd >= 0)
    ::close(fFd);
  // Marks the object empty, so a second Reset or the destructor does not close a number that may
  // since belong to another file.
  fFd = -1;
}

TFd OpenFolder(const std::filesystem::path& folder)
{
  return TFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TFd OpenFolderChain(int base, const QStringList& parts, qsizetype count, QString& error)
{
  // Works on a duplicate, so the caller's base stays open. With count 0 the duplicate itself is
  // the result.
  TFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray part = QFile::encodeName(parts[i]);
    int fd = ::openat(current.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // EEXIST is accepted because another process may create the folder between the two calls.
      // The second open still refuses a link put there.
      if (::mkdirat(current.Get(), part.constData(), 0755) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot create the folder \"%1\": %2").arg(parts[i], ErrnoText(errno));
        return TFd();
      }
      fd = ::openat(current.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      error = errno == ELOOP || errno == ENOTDIR
                ? QStringLiteral("\"%1\" is a link or not a folder").arg(parts[i])
                : QStringLiteral("cannot open the folder \"%1\": %2").arg(parts[i], ErrnoText(errno));
      return TFd();
    }
    // The assignment closes the parent, which is no longer needed once its child is open.
    current = TFd(fd);
  }
  return current;
}

namespace {

TEntryKind KindOf(const struct stat& st)
{
  if (S_ISREG(st.st_mode))
    return ekFile;
  if (S_ISLNK(st.st_mode))
    return ekLink;
  if (S_ISDIR(st.st_mode))
    return ekFolder;
  return ekSpecial;
}

}  // namespace

TEntryKind EntryKindAt(int folder, const QByteArray& name)
{
  struct stat st {};
  // Only ENOENT proves that the name is free; any other failure, such as a missing permission,
  // stays unknown.
  if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? ekMissing : ekUnknown;
  return KindOf(st);
}

QString EntryKindReason(TEntryKind kind)
{
  switch (kind) {
  case ekLink:
    return QStringLiteral("is a symbolic link");
  case ekFolder:
    return QStringLiteral("is a folder");
  case ekSpecial:
    return QStringLiteral("is a device, a pipe or a socket, not a plain file");
  case ekUnknown:
    return QStringLiteral("cannot be examined");
  case ekMissing:
  case ekFile:
    break;
  }
  return QString();
}

QStringList EntryNamesAt(int folder)
{
  QStringList names;
  // closedir closes the descriptor it was given, so the caller's must be duplicated first.
  const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  // The descriptor is shared with the caller's: list from the start.
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    names << QFile::decodeName(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

TFd OpenFileAt(int folder, const QByteArray& name, TEntryKind& kind)
{
  // The kind first, so that no device or pipe is ever opened; the open then
  // refuses a link put in its place meanwhile, and the descriptor must be the
  // plain file just examined.
  struct stat before {};
  if (::fstatat(folder, name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
    kind = errno == ENOENT ? ekMissing : ekUnknown;
    return TFd();
  }
  kind = KindOf(before);
  if (kind != ekFile)
    return TFd();
  // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the file's place since
  // the check.
  TFd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    const int error = errno;
    // Other errors leave ekFile with an invalid descriptor: a plain file that could not be opened.
    // ReadFileAt takes errno from exactly this case.
    kind = error == ELOOP ? ekLink : error == ENOENT ? ekMissing : ekFile;
    errno = error;
    return fd;
  }
  struct stat now {};
  // Inode numbers are unique only within one device, so both must match.
  if (::fstat(fd.Get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != before.st_ino ||
      now.st_dev != before.st_dev) {
    kind = ekUnknown;
    return TFd();
  }
  return fd;
}

TFileAt ReadFileAt(int folder, const QByteArray& name)
{
  TFileAt out;
  TFd fd = OpenFileAt(folder, name, out.fKind);
  if (out.fKind != ekFile)
    return out;
  QFile file;
  if (!fd.Valid()) {
    out.fError = errno;
  } else if (!file.open(fd.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) ||
             !ReadOpenFile(file, out.fBytes)) {
    out.fBytes.clear();
    out.fError = EIO;
  }
  return out;
}

TFd CreateFileAt(int folder, const QByteArray& name, unsigned mode)
{
  return TFd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
}

QString WriteAll(int fd, const char* data, std::size_t size)
{
  for (std::size_t done = 0; done < size;) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return ErrnoText(errno);
    done += std::size_t(n);
  }
  return QString();
}

QString WriteNewFileAt(int folder, const QByteArray& name, const QByteArray& bytes, int mode)
{
  TFd out = CreateFileAt(folder, name);
  if (!out.Valid())
    return ErrnoText(errno);
  QString why;
  // Set by fchmod because the umask would remove bits from a mode given at creation.
  if (mode >= 0 && ::fchmod(out.Get(), mode_t(mode)) != 0)
    why = ErrnoText(errno);
  if (why.isEmpty())
    why = WriteAll(out.Get(), bytes.constData(), std::size_t(bytes.size()));
  if (why.isEmpty() && ::fdatasync(out.Get()) != 0)
    why = ErrnoText(errno);
  // Closed by hand because the destructor would lose an error that appears only on close. An
  // earlier reason is kept.
  if (::close(out.Release()) != 0 && why.isEmpty())
    why = ErrnoText(errno);
  // O_EXCL guarantees that this call created the file, so no older file is removed here.
  if (!why.isEmpty())
    ::unlinkat(folder, name.constData(), 0);
  return why;
}
