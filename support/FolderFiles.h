#pragma once
// Files of a folder reached through a descriptor of that folder, never
// through a symbolic link: what a folder that came from elsewhere (a pack, a
// clone) holds cannot make a read or a write leave it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <utility>

// The system's text of an errno value.
QString ErrnoText(int error);

// An owned file descriptor, closed when it goes.
class TFd {
public:
  TFd() = default;
  explicit TFd(int fd) : fFd(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
  TFd& operator=(TFd&& other) noexcept
  {
    Reset();
    fFd = std::exchange(other.fFd, -1);
    return *this;
  }
  int Get() const { return fFd; }
  int Release() { return std::exchange(fFd, -1); }
  bool Valid() const { return fFd >= 0; }
  void Reset();

private:
  int fFd = -1;
};

// Opens a folder for use as the base of the calls below; a link as its last
// part is not followed (invalid, errno ELOOP or ENOTDIR).
TFd OpenFolder(const std::filesystem::path& folder);
// Opens (creating when missing) each folder of the first count parts below
// the open folder, one level at a time, never following a link; on failure
// invalid, with the reason in error.
TFd OpenFolderChain(int base, const QStringList& parts, qsizetype count, QString& error);

// What a name of a folder is, examined without following a link.
enum TEntryKind { ekMissing, ekFile, ekLink, ekFolder, ekSpecial, ekUnknown };
// folder: a descriptor from OpenFolder, or AT_FDCWD with a path as name.
TEntryKind EntryKindAt(int folder, const QByteArray& name);
// The reason a name of that kind is no plain file ("is a symbolic link" ...);
// empty for a missing name or a plain file.
QString EntryKindReason(TEntryKind kind);

// The names of the folder's entries ("." and ".." left out); empty when it
// cannot be listed.
QStringList EntryNamesAt(int folder);

// Opens a plain file of the folder for reading. A link, folder, device, pipe
// or socket is never opened: kind tells what the name is, and the result is
// valid only for a plain file that could be opened (errno tells why not).
TFd OpenFileAt(int folder, const QByteArray& name, TEntryKind& kind);
// Reads a plain file of the folder whole. A link, folder, device, pipe or
// socket is never opened: the result is its kind, with no bytes.
struct TFileAt {
  TEntryKind fKind = ekMissing;
  QByteArray fBytes;
  int fError = 0;  // errno of a plain file that could not be read
  bool Read() const { return fKind == ekFile && fError == 0; }
};
TFileAt ReadFileAt(int folder, const QByteArray& name);

// Creates a new file of the folder for writing: never an existing name, never
// through a link.
TFd CreateFileAt(int folder, const QByteArray& name, unsigned mode = 0644);
// Writes all the bytes; the reason of a failure, empty on success.
QString WriteAll(int fd, const char* data, std::size_t size);
// A new file of the folder holding the bytes, flushed to the disk; the
// reason of a failure (the file is then removed), empty on success. A mode
// (permission bits) is given the file as it is; without one, 0644 less the
// umask.
QString WriteNewFileAt(int folder, const QByteArray& name, const QByteArray& bytes, int mode = -1);
