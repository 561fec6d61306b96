#pragma once
// The repository folder as a transaction: opened once through its
// descriptor, locked against a second writer, its files replaced whole (a
// save record names the temporaries that replace them) and a save that was
// cut off completed from its record.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/FolderFiles.h"
#include "support/Json.h"

// Present only while a save replaces the files.
extern const QString kRepositorySaveRecordFile;
// Present while a save or an open works on the folder.
extern const QString kRepositoryLockFile;

[[noreturn]] void RepositoryRefuse(const QString& text);
// Lower-case hexadecimal MD5 digest.
QString RepositoryMd5Hex(const QByteArray& bytes);
// What a repository's readers and writers say when a member of the folder is
// something else than a plain file.
QString RepositoryMemberRefusal(const QString& entry, TEntryKind kind);
// The bytes as UTF-8 text, decoded as the folder's readers decode (by the
// byte-order mark, else UTF-8 when valid, else Windows-1252).
QByteArray RepositoryUtf8(const QByteArray& bytes);
// The JSON document of a member's bytes. A text that is no JSON refuses the
// open, naming the member, the line and column and what stands there; git's
// conflict markers are named as an unresolved merge conflict.
TJsonDocument ParseRepositoryJson(const QByteArray& bytes, const QString& entry);
// The same as the detail of a message ("line 3, column 7: ..."); empty when
// the bytes are JSON.
QString RepositoryJsonProblem(const QByteArray& bytes, TJsonDocument* doc = nullptr);

// The entry a name stands for among the folder's entries: the entry of that
// name, else the one entry that differs from it only in letter case, else the
// name itself (a file yet to be made). Two entries that differ only in case
// and neither exactly: ambiguous (empty result, the two in clash).
QString MatchRepositoryEntry(const QStringList& entries, const QString& name, QStringList* clash = nullptr);

// A save's temporary: ".~", twelve hexadecimal digits and ".terivane", a
// name the folder's own ignore line keeps out of version control.
QString RepositoryTemporaryName();
bool IsRepositoryTemporaryName(const QString& name);

// One file of a save: the entry it replaces, the temporary that holds its
// new bytes and their digest.
struct TSavedFile {
  QString fEntry;
  QString fTemporary;
  QString fDigest;
};

// The repository folder opened once for a save or an open, locked while the
// object lives: every member is reached through its descriptor, under the
// entry its name matches.
class TRepositoryFolder {
public:
  // Opens and locks the folder. A lock held by a live process refuses, naming
  // it; one left by a process of this host that is gone is taken over.
  explicit TRepositoryFolder(const QString& root);
  ~TRepositoryFolder();
  TRepositoryFolder(const TRepositoryFolder&) = delete;
  TRepositoryFolder& operator=(const TRepositoryFolder&) = delete;

  int Fd() const { return fFd.Get(); }
  const QString& Root() const { return fRoot; }
  void Refresh() { fEntries = EntryNamesAt(fFd.Get()); }
  // Removes the lock (also done when the object goes).
  void Unlock();

  QString Resolve(const QString& name) const;
  // The entry of a member that may be read or replaced: it is missing or a
  // plain file; anything else is refused.
  QString Member(const QString& name) const;
  // A member's bytes; a member that became something else than a plain file
  // since it was examined is refused.
  TFileAt Read(const QString& entry) const;
  bool Rename(const QString& from, const QString& to) const;
  void Remove(const QString& entry) const;
  // The permission bits of a plain file of the folder, which the file that
  // replaces it keeps; -1 for a name that is missing or no plain file.
  int Mode(const QString& entry) const;
  // The folder's entries made durable; the reason of a failure, else empty.
  QString Sync() const;
  // Tests make flushes fail: asked before each flush of any folder, a
  // non-zero error number fails it with that error. Empty: none fails.
  static inline std::function<int()> sFailSync;

  // Completes the save whose record the folder holds: every file must hold
  // its new bytes already or have them in its temporary, which then replaces
  // it; then every temporary the save left goes. Anything else (a temporary
  // gone, a file changed since) refuses and leaves the folder as it is.
  void CompleteInterruptedSave();
  // Removes the temporaries of saves cut off before their record was
  // written: under the lock no other save is under way, and the temporaries
  // a record names are kept.
  void RemoveLeftoverTemporaries();
  // Replaces the files by the temporaries that hold their new bytes: the
  // record of the save, as the one point of no return, then the renames.
  // A failure before the record (a flush too) removes the temporaries; one
  // after it, up to the flush of the record's removal, says that the next
  // open completes the save. The temporaries of a record it replaces go at
  // the end.
  void Commit(const std::vector<TSavedFile>& saved);

private:
  void Lock();

  QString fRoot;
  TFd fFd;
  QStringList fEntries;
  TFd fLock;
  QString fLockText;
};
