/*
 * Holds a repository's folder open by descriptor, keeps other programs out with a lock file, and
 * replaces its files as one save that can be finished after an interruption. Constructing the
 * folder object resolves the path, takes the lock and then refreshes; the destructor gives the
 * lock back. Commit receives temporaries that are already written, puts a record of entries,
 * temporaries and digests in place, renames the temporaries over the files and removes the record.
 * If that stops halfway, CompleteInterruptedSave uses the digests to tell finished files from
 * pending ones. The free functions turn file bytes into UTF-8 and JSON and word the refusals.
 */
#include "project/RepositoryFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include "support/Parallel.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/BaseGeography.h"
#include "project/JsonFileText.h"
#include "project/Repository.h"
#include "support/JsonHelpers.h"
#include "support/Strings.h"
#include "support/TextDecode.h"

namespace fs = std::filesystem;

// While an entry of this name exists, a save counts as unfinished. ParseSaveRecord refuses it,
// like the lock's name, as a member of a save, whatever its letter case.
const QString kRepositorySaveRecordFile = QStringLiteral(".Saving.terivane");
const QString kRepositoryLockFile = QStringLiteral(".Lock.terivane");

// Always throws, so ParseRepositoryJson can end in a call to it without returning a value, and
// code after a call may rely on the refused condition being false.
void RepositoryRefuse(const QString& text) { throw std::runtime_error(text.toStdString()); }

// The lower-case form matters: ParseSaveRecord accepts just 32 characters of 0-9 and a-f, and
// digests are compared as plain text.
QString RepositoryMd5Hex(const QByteArray& bytes)
{
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Both texts go in by one arg call, so a "%2" inside an entry's name is not taken for a
// placeholder.
QString RepositoryMemberRefusal(const QString& entry, TEntryKind kind)
{
  return QStringLiteral("The repository file \"%1\" %2; a repository is read and written only through plain files "
                        "of its own folder.")
      .arg(entry, EntryKindReason(kind));
}

namespace {

// A line of git's conflict markers: seven of '<', '|', '=' or '>' and then
// the end of the line or a blank.
bool IsConflictMarker(QByteArrayView line)
{
  if (line.size() < 7)
    return false;
  const char c = line[0];
  if (c != '<' && c != '|' && c != '=' && c != '>')
    return false;
  for (qsizetype i = 1; i < 7; ++i)
    if (line[i] != c)
      return false;
  // The eighth character is looked at only when there is one. "=======" and "<<<<<<< HEAD" match,
  // a row of eight "=" does not; '\r' covers files with CRLF line ends.
  return line.size() == 7 || line[7] == ' ' || line[7] == '\r' || line[7] == '\t';
}

// Up to `limit` characters of the text from `at` to the end of its line,
// control characters shown as \xNN.
QString Shown(QByteArrayView text, qsizetype at, qsizetype limit)
{
  qsizetype end = at;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r')
    ++end;
  // Bytes that are not valid UTF-8 turn into U+FFFD here, which the loop below then spells out.
  const QString line = QString::fromUtf8(text.sliced(at, end - at));
  QString out;
  qsizetype n = 0;
  for (const QChar c : line) {
    // The dots come only when a character beyond the limit exists: with limit 20, a line of 20 is
    // shown whole and one of 21 as 20 and "...". An escape counts as the one character it stands
    // for.
    if (n++ == limit) {
      out += QStringLiteral("...");
      break;
    }
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0xFFFD)
      out += c.unicode() == 0xFFFD ? QStringLiteral("\\ufffd")
                                   : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

// Line and column (both from 1, the column in characters) of a byte offset.
std::pair<qsizetype, qsizetype> Position(QByteArrayView text, qsizetype offset)
{
  qsizetype line = 1, column = 1;
  for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

struct TJsonProblem {
  bool fConflict = false;
  QString fDetail;
};

// Parses into doc and returns nullopt on success. Conflict markers are searched for only after the
// parse has failed, so they take the place of a less helpful parser message and never reject a
// file that is valid JSON.
std::optional<TJsonProblem> ParseProblem(const QByteArray& bytes, TJsonDocument& doc)
{
  const QByteArray text = RepositoryUtf8(bytes);
  // The iterative parser keeps deeply nested input from using up the call stack, and full
  // precision makes decimal numbers round correctly to doubles. Parse copies the strings into the
  // document, so doc outlives the local text.
  doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.constData(),
                                                                                  std::size_t(text.size()));
  if (!doc.HasParseError())
    return std::nullopt;
  TJsonProblem problem;
  qsizetype lineNo = 1;
  for (qsizetype from = 0; from < text.size(); ++lineNo) {
    qsizetype to = text.indexOf('\n', from);
    // The last line may lack a line end; it then runs to the end of the text, and the step to `to
    // + 1` ends the loop.
    if (to < 0)
      to = text.size();
    const QByteArrayView line = QByteArrayView(text).sliced(from, to - from);
    if (IsConflictMarker(line)) {
      problem.fConflict = true;
      problem.fDetail = QStringLiteral("line %1 is git's conflict marker \"%2\"").arg(lineNo).arg(Shown(line, 0, 40));
      return problem;
    }
    from = to + 1;
  }
  // The offset counts bytes of the converted text, not of the file, so a byte-order mark does not
  // shift the column. For a file that breaks off early it can equal the size, where there is no
  // character left to show.
  const auto offset = qsizetype(doc.GetErrorOffset());
  const auto [line, column] = Position(text, offset);
  const QString found = offset >= text.size() ? QStringLiteral("the end of the file")
                                              : QLatin1Char('"') + Shown(text, offset, 20) + QLatin1Char('"');
  problem.fDetail = QStringLiteral("line %1, column %2: %3 (found %4)")
                        .arg(line)
                        .arg(column)
                        .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())), found);
  return problem;
}

}  // namespace

QString DecodeRepositoryText(const QByteArray& bytes) { return DecodeUserText(bytes); }

// Returns text without a byte-order mark. UTF-16 is recognised by its mark alone; anything else is
// tested as UTF-8 and goes through the user-text decoder only when that test fails.
QByteArray RepositoryUtf8(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return bytes.mid(3);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
    return DecodeRepositoryText(bytes).toUtf8();
  // The decoder runs only when its result is taken.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The Stateless flag makes a sequence cut off at the very end count as an error instead of being
  // kept for a next call.
  const QString decoded = utf8.decode(bytes);
  // Valid UTF-8 goes back byte for byte; the decoded text served only for the test.
  return utf8.hasError() ? DecodeUserText(bytes).toUtf8() : bytes;
}

// The throwing form of the parse, for callers that need the document; RepositoryJsonProblem is the
// form that reports and lets the caller go on.
TJsonDocument ParseRepositoryJson(const QByteArray& bytes, const QString& entry)
{
  TJsonDocument doc;
  const std::optional<TJsonProblem> problem = ParseProblem(bytes, doc);
  if (!problem)
    return doc;
  if (problem->fConflict)
    RepositoryRefuse(QStringLiteral("The repository file \"%1\" holds an unresolved merge conflict: %2. Nothing was "
                                    "read; resolve the conflict (for example with git) and open the repository again.")
                         .arg(entry, problem->fDetail));
  RepositoryRefuse(QStringLiteral("The repository file \"%1\" is not valid JSON: %2. Nothing was read; restore the "
                                  "file (for example from version control) and open the repository again.")
                       .arg(entry, problem->fDetail));
}

// An empty result means the bytes parsed. doc may be null when only the verdict is wanted; a local
// document then takes the parse.
QString RepositoryJsonProblem(const QByteArray& bytes, TJsonDocument* doc)
{
  TJsonDocument own;
  TJsonDocument& into = doc ? *doc : own;
  const std::optional<TJsonProblem> problem = ParseProblem(bytes, into);
  if (!problem)
    return QString();
  return problem->fConflict ? QStringLiteral("an unresolved merge conflict: ") + problem->fDetail : problem->fDetail;
}

// An exact match wins even when other spellings exist. Otherwise a single match without regard to
// case yields the folder's own spelling, and no match yields the name itself, so that a new file
// can be created under it. With "A.json" and "a.json" present, "a.json" is found, while "A.JSON"
// gives an empty text and both names in clash.
QString MatchRepositoryEntry(const QStringList& entries, const QString& name, QStringList* clash)
{
  if (name.isEmpty() || entries.contains(name))
    return name;
  QStringList matches;
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      matches << entry;
  if (matches.size() > 1) {
    // Only clash tells this empty result from that of an empty name; a caller passing null cannot
    // distinguish them.
    if (clash)
      *clash = matches;
    return QString();
  }
  return matches.value(0, name);
}

// The shape has to stay in step with the pattern in IsRepositoryTemporaryName, which accepts
// twelve upper-case hex digits. A name it does not know would make the save record unreadable and
// would never be swept up as a leftover.
QString RepositoryTemporaryName() { return QStringLiteral(".~") + RandomHexChars(12) + QStringLiteral(".terivane"); }

bool IsRepositoryTemporaryName(const QString& name)
{
  static const QRegularExpression pattern(QStringLiteral("^\\.~[0-9A-F]{12}\\.terivane$"));
  return pattern.match(name).hasMatch();
}

namespace {

// The keys written here are the ones ParseSaveRecord reads back; change them together, or a save
// interrupted before the change can no longer be completed.
QByteArray SaveRecordText(const std::vector<TSavedFile>& files)
{
  TJsonWriter w(true);
  w.StartObject();
  w.Key("Files");
  w.StartArray();
  for (const TSavedFile& f : files) {
    w.StartObject();
    JsonWriteString(w, f.fEntry, "File");
    JsonWriteString(w, f.fTemporary, "Temporary");
    JsonWriteString(w, f.fDigest, "MD5");
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return IndentedJsonFileText({QByteArrayView(w.Text())}, true);
}

// The detail must be a full sentence with its full stop, since more sentences follow it.
QString InterruptedSave(const QString& detail)
{
  return QStringLiteral("A save of this repository was interrupted: ") + detail +
         QStringLiteral(" Nothing was read. Restore the folder (for example from version control), or remove \"") +
         kRepositorySaveRecordFile + QStringLiteral("\" to open its files as they are.");
}

// The default is an empty text; an empty temporary or digest then fails its pattern in
// ParseSaveRecord.
QString RecordString(const TJsonValue& obj, const char* name)
{
  QString value;
  JsonReadString(obj, value, name, QString());
  return value;
}

// The files of a save record; empty with the reason in why when it is no
// list of plain, distinct file names with temporaries and digests.
std::vector<TSavedFile> ParseSaveRecord(const TFileAt& record, QString& why)
{
  std::vector<TSavedFile> files;
  why.clear();
  if (!record.Read()) {
    // Each failure leaves the list empty and why filled, so callers test why and not the list.
    why = ErrnoText(record.fError);
    return files;
  }
  TJsonDocument doc;
  why = RepositoryJsonProblem(record.fBytes, &doc);
  if (!why.isEmpty())
    return files;
  const TJsonValue* list = doc.IsObject() ? JsonReadArray(doc, "Files") : nullptr;
  if (!list) {
    why = QStringLiteral("it names no files");
    return files;
  }
  static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
  for (const TJsonValue& item : list->GetArray()) {
    TSavedFile f;
    if (item.IsObject())
      f = {RecordString(item, "File"), RecordString(item, "Temporary"), RecordString(item, "MD5")};
    // Entries are compared without case, as everywhere in a repository. A temporary named twice
    // could be renamed only once, leaving the second file without its bytes.
    const bool twice = std::any_of(files.cbegin(), files.cend(), [&](const TSavedFile& g) {
      return g.fEntry.compare(f.fEntry, Qt::CaseInsensitive) == 0 || g.fTemporary == f.fTemporary;
    });
    // An entry must not be a temporary, the record or the lock: renaming over one of these would
    // destroy what the save itself depends on.
    if (!item.IsObject() || !IsPlainName(f.fEntry) || IsRepositoryTemporaryName(f.fEntry) ||
        f.fEntry.compare(kRepositorySaveRecordFile, Qt::CaseInsensitive) == 0 ||
        f.fEntry.compare(kRepositoryLockFile, Qt::CaseInsensitive) == 0 || !IsRepositoryTemporaryName(f.fTemporary) ||
        !digest.match(f.fDigest).hasMatch() || twice) {
      // The list holds the items accepted so far, so its size plus one is the number of the bad
      // one: after two good items the text says "file 3".
      why = QStringLiteral("file %1 of its list is no file of the folder with its temporary and digest")
                .arg(files.size() + 1);
      // All or nothing: a partly accepted record would complete a save partly.
      files.clear();
      return files;
    }
    files.push_back(std::move(f));
  }
  return files;
}

// --- the lock -------------------------------------------------------------------

QString HostName()
{
  // The zeroed buffer and the size less one keep the name terminated even if the system cuts it
  // off. An empty result means that Lock never judges a holder to be gone.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0)
    return QString();
  return QString::fromLocal8Bit(host);
}

// The account's number stands in when the user database has no entry for it.
QString UserName()
{
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(::geteuid());
}

// Who holds a lock: the lines "pid", "host" and "user" of its file.
struct TLockHolder {
  // Stays 0 when the line is missing or no number; Lock then calls the holder unknown and does not
  // take the lock over.
  qint64 fPid = 0;
  QString fHost;
  QString fUser;
};

// Splits each line at its first blank and skips lines without one or with another key. "pid 42",
// "host box" and "user ann" give 42, "box" and "ann"; empty text gives an empty holder.
TLockHolder ParseLockHolder(const QByteArray& text)
{
  TLockHolder holder;
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0)
      continue;
    const QByteArray key = line.left(blank), value = line.mid(blank + 1).trimmed();
    if (key == "pid")
      holder.fPid = value.toLongLong();
    else if (key == "host")
      holder.fHost = QString::fromUtf8(value);
    else if (key == "user")
      holder.fUser = QString::fromUtf8(value);
  }
  return holder;
}

// An inode number is unique only within its device, so both must agree.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// --- the folder -----------------------------------------------------------------

TRepositoryFolder::TRepositoryFolder(const QString& root) : fRoot(root)
{
  std::error_code ec;
  // Resolves links and fails for a folder that does not exist, so a wrong path is refused before
  // anything is created.
  const fs::path path = fs::canonical(fs::path(QFile::encodeName(root).toStdString()), ec);
  int error = ec.value();
  if (!ec) {
    fFd = OpenFolder(path);
    error = errno;
  }
  if (!fFd.Valid())
    RepositoryRefuse(QStringLiteral("Cannot open the repository folder %1: %2")
                         .arg(QDir::toNativeSeparators(root), ErrnoText(error)));
  // The lock comes first, so the refresh sees the folder with other lock holders kept out. If Lock
  // throws, the destructor does not run, which is why Lock undoes its own half-taken lock.
  Lock();
  Refresh();
}

TRepositoryFolder::~TRepositoryFolder() { Unlock(); }

// Takes the lock, refuses, or returns without one on a folder that cannot be written. A further
// round follows only when the existing lock has vanished or was left by a dead process; eight
// rounds bound the race with other programs.
void TRepositoryFolder::Lock()
{
  const QByteArray name = QFile::encodeName(kRepositoryLockFile);
  const QString lockPath = QDir::toNativeSeparators(fRoot + kRepositoryLockFile);
  const QString host = HostName();
  fLockText = QStringLiteral("pid %1\nhost %2\nuser %3\n").arg(::getpid()).arg(host, UserName());
  const QByteArray text = fLockText.toUtf8();
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Where the file system allows, the lock appears whole: written and held
    // in an unnamed file first, then linked under its name, so a process
    // killed while taking it never leaves a lock that names nobody.
    TFd draft(::openat(Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
    if (draft.Valid()) {
      const QString why = WriteAll(draft.Get(), text.constData(), std::size_t(text.size()));
      if (!why.isEmpty())
        RepositoryRefuse(QStringLiteral("Cannot write %1: %2").arg(lockPath, why));
      ::flock(draft.Get(), LOCK_EX | LOCK_NB);
      // Linking through /proc gives the unnamed file its name. linkat fails with EEXIST instead of
      // replacing, so of several processes just one succeeds.
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(draft.Get());
      if (::linkat(AT_FDCWD, self.constData(), Fd(), name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        fLock = std::move(draft);
        return;
      }
      // After EEXIST the draft stays valid, which later tells that the lock is taken. After any
      // other error it is dropped and the lock is created directly under its name.
      if (errno != EEXIST)
        draft.Reset();
    }
    TFd fd;
    if (!draft.Valid()) {
      // O_EXCL makes creation fail when the name exists, even as a link, so here too just one
      // process succeeds.
      fd = TFd(::openat(Fd(), name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0644));
      if (fd.Valid()) {
        // The lock of a process that is gone is free at once for a process of
        // this host that looks.
        ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        const QString why = WriteAll(fd.Get(), text.constData(), std::size_t(text.size()));
        // Handed over before the result is tested, because Unlock removes the file through fLock.
        fLock = std::move(fd);
        if (!why.isEmpty()) {
          Unlock();
          RepositoryRefuse(QStringLiteral("Cannot write %1: %2").arg(lockPath, why));
        }
        return;
      }
    }
    // With an invalid draft, errno comes from the O_EXCL attempt, which is made in just that case.
    const int error = draft.Valid() ? EEXIST : errno;
    // A folder nobody may write to needs no lock: no save can be under way
    // through this account, and this one can change nothing either.
    if (error == EACCES || error == EROFS || error == EPERM)
      return;
    if (error != EEXIST)
      RepositoryRefuse(QStringLiteral("Cannot write %1: %2").arg(lockPath, ErrnoText(error)));
    TEntryKind kind = ekMissing;
    TFd old = OpenFileAt(Fd(), name, kind);
    if (!old.Valid()) {
      // The holder let go between the failed creation and this look, so the next round tries
      // again.
      if (kind == ekMissing)
        continue;
      if (kind != ekFile)
        RepositoryRefuse(RepositoryMemberRefusal(kRepositoryLockFile, kind));
      RepositoryRefuse(QStringLiteral("Cannot read %1: %2").arg(lockPath, ErrnoText(errno)));
    }
    const TFileAt held = ReadFileAt(Fd(), name);
    const TLockHolder holder = ParseLockHolder(held.fBytes);
    // Fails while another process still holds its flock on this file. Once obtained, it also makes
    // any other process examining the same file find it held.
    const bool unlocked = ::flock(old.Get(), LOCK_EX | LOCK_NB) == 0;
    // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone means it is
    // gone; EPERM means it runs under another account. A process number says nothing about another
    // host, so a lock from there is never taken over, even when its flock is free.
    const bool gone = holder.fPid > 0 && !host.isEmpty() && holder.fHost == host &&
                      ::kill(pid_t(holder.fPid), 0) != 0 && errno == ESRCH;
    if (!(unlocked && gone)) {
      const QString who = holder.fPid > 0 ? QStringLiteral("process %1 of %2 on %3")
                                                .arg(holder.fPid)
                                                .arg(holder.fUser.isEmpty() ? QStringLiteral("an unknown user")
                                                                            : holder.fUser,
                                                     holder.fHost.isEmpty() ? QStringLiteral("an unknown host")
                                                                            : holder.fHost)
                                          : QStringLiteral("an unknown program");
      RepositoryRefuse(QStringLiteral("The repository folder %1 is in use: %2 is saving or opening it (it holds the "
                                      "lock \"%3\"). Try again once it has finished; if no such program runs any "
                                      "more, remove \"%3\".")
                           .arg(QDir::toNativeSeparators(fRoot), who, kRepositoryLockFile));
    }
    // Taken over only while it is still the file just examined.
    struct stat was, now;
    // If the name now belongs to a different file, another process has taken the lock meanwhile
    // and it must stay. After the removal the next round competes for the name like any newcomer.
    if (::fstat(old.Get(), &was) == 0 && ::fstatat(Fd(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(was, now))
      ::unlinkat(Fd(), name.constData(), 0);
  }
  RepositoryRefuse(QStringLiteral("Cannot lock the repository folder %1: its lock \"%2\" keeps changing.")
                       .arg(QDir::toNativeSeparators(fRoot), kRepositoryLockFile));
}

void TRepositoryFolder::Unlock()
{
  // Nothing is held after a return for an unwritable folder or after an earlier Unlock, so calling
  // it again does no harm.
  if (!fLock.Valid())
    return;
  const QByteArray name = QFile::encodeName(kRepositoryLockFile);
  struct stat mine, now;
  // Someone may have removed the lock by hand and another program taken a new one; only the file
  // this object created is unlinked.
  if (::fstat(fLock.Get(), &mine) == 0 && ::fstatat(Fd(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(mine, now))
    ::unlinkat(Fd(), name.constData(), 0);
  // Closed last, so the flock stands for as long as the name does.
  fLock.Reset();
}

// Gives the folder's spelling of a name, or the name itself when there is no such entry. A clash
// refuses, because choosing one of two files could read or overwrite the wrong one.
QString TRepositoryFolder::Resolve(const QString& name) const
{
  QStringList clash;
  const QString entry = MatchRepositoryEntry(fEntries, name, &clash);
  if (!clash.isEmpty())
    RepositoryRefuse(QStringLiteral("The repository folder holds both \"%1\" and \"%2\" for \"%3\"; names in a "
                                    "repository are compared without regard to letter case, so one of the two must go.")
                         .arg(clash[0], clash[1], name));
  return entry;
}

// A missing entry passes, since a save may be about to create it; an entry that exists but is no
// plain file refuses.
QString TRepositoryFolder::Member(const QString& name) const
{
  const QString entry = Resolve(name);
  if (entry.isEmpty())
    return entry;
  const TEntryKind kind = EntryKindAt(Fd(), QFile::encodeName(entry));
  if (kind != ekMissing && kind != ekFile)
    RepositoryRefuse(RepositoryMemberRefusal(entry, kind));
  return entry;
}

// A missing file is no refusal: callers such as CompleteInterruptedSave test fKind for it. An
// empty name yields a default TFileAt without touching the folder.
TFileAt TRepositoryFolder::Read(const QString& entry) const
{
  if (entry.isEmpty())
    return TFileAt();
  TFileAt file = ReadFileAt(Fd(), QFile::encodeName(entry));
  if (file.fKind != ekMissing && file.fKind != ekFile)
    RepositoryRefuse(RepositoryMemberRefusal(entry, file.fKind));
  return file;
}

// Replaces an existing target in one step, so a reader finds either the old file or the new one.
// On failure callers take the reason from errno, so nothing may come between.
bool TRepositoryFolder::Rename(const QString& from, const QString& to) const
{
  return ::renameat(Fd(), QFile::encodeName(from).constData(), Fd(), QFile::encodeName(to).constData()) == 0;
}

// The result is ignored: callers also name entries that may already be gone.
void TRepositoryFolder::Remove(const QString& entry) const
{
  ::unlinkat(Fd(), QFile::encodeName(entry).constData(), 0);
}

// Gives -1 for an empty name, a missing entry or anything but a regular file; links are not
// followed.
int TRepositoryFolder::Mode(const QString& entry) const
{
  struct stat st;
  if (entry.isEmpty() || ::fstatat(Fd(), QFile::encodeName(entry).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return -1;
  return int(st.st_mode & 07777);
}

// Flushing the folder makes its names last, that is renames, creations and removals; the contents
// of files need their own flush. Empty means success.
QString TRepositoryFolder::Sync() const
{
  // When the hook is set, a non-zero error number from it is returned as the failure; zero lets
  // the real flush run.
  if (sFailSync)
    if (const int error = sFailSync())
      return ErrnoText(error);
  return ::fsync(Fd()) == 0 ? QString() : ErrnoText(errno);
}

// Every file is judged before any is renamed, so a refusal over contents leaves the folder as it
// was. If a save of A, B and C stopped after A, then A matches its digest and is done, while B and
// C still have matching temporaries and are renamed now.
void TRepositoryFolder::CompleteInterruptedSave()
{
  const TFileAt record = Read(kRepositorySaveRecordFile);
  if (record.fKind == ekMissing)
    return;
  QString why;
  const std::vector<TSavedFile> files = ParseSaveRecord(record, why);
  if (!why.isEmpty())
    RepositoryRefuse(
        InterruptedSave(QStringLiteral("its record \"%1\" cannot be read (%2).").arg(kRepositorySaveRecordFile, why)));
  const auto holds = [this](const QString& entry, const QString& digest) {
    const TFileAt file = ReadFileAt(Fd(), QFile::encodeName(entry));
    return file.Read() && RepositoryMd5Hex(file.fBytes) == digest;
  };
  // Chars rather than bools: a vector of bool packs its elements into shared words, which parallel
  // tasks must not write at once.
  std::vector<char> done(files.size()), pending(files.size());
  par::parallel_for(std::size_t(0), files.size(), [&](std::size_t i) {
    done[i] = holds(files[i].fEntry, files[i].fDigest);
    // The temporary is looked at only when the file lacks the new bytes; a finished file's
    // temporary is normally gone.
    pending[i] = !done[i] && holds(files[i].fTemporary, files[i].fDigest);
  });
  QStringList disagree;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!done[i] && !pending[i])
      disagree << QLatin1Char('"') + files[i].fEntry + QLatin1Char('"');
  // Such a file belongs to neither state of the save, for example after another program changed
  // it. With one of four files the text says "the other 3 of its 4 files do".
  if (!disagree.isEmpty())
    RepositoryRefuse(InterruptedSave(QStringLiteral("%1 %2 neither what it wrote nor a copy of it (the other %3 of its "
                                                    "%4 files do).")
                                         .arg(disagree.join(QStringLiteral(", ")),
                                              disagree.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold"))
                                         .arg(qsizetype(files.size()) - disagree.size())
                                         .arg(files.size())));
  // A failure partway is repeatable: the record remains, and the next open finds the files renamed
  // so far done.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (pending[i] && !Rename(files[i].fTemporary, files[i].fEntry))
      RepositoryRefuse(InterruptedSave(QStringLiteral("it cannot be completed, \"%1\" cannot be replaced: %2.")
                                           .arg(files[i].fEntry, ErrnoText(errno))));
  // The renames must be on the disk before the record goes; otherwise a power loss could bring
  // back old files with no record to finish them.
  if (const QString failed = Sync(); !failed.isEmpty())
    RepositoryRefuse(InterruptedSave(QStringLiteral("it cannot be completed, the folder cannot be flushed: %1.")
                                         .arg(failed)));
  Remove(kRepositorySaveRecordFile);
  // Kept rather than reported at once, so the tidying below still happens.
  const QString unflushed = Sync();
  // The temporaries of files that held their new bytes already.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!pending[i])
      Remove(files[i].fTemporary);
  Refresh();
  // The files are whole; the record may come back, and the next open then
  // finds nothing left to do. The disk failed all the same.
  if (!unflushed.isEmpty())
    RepositoryRefuse(QStringLiteral("A save of this repository that was interrupted was completed, but the folder "
                                    "%1 cannot be flushed: %2. Nothing was read; open the repository again once its "
                                    "disk works.")
                         .arg(QDir::toNativeSeparators(fRoot), unflushed));
}

void TRepositoryFolder::RemoveLeftoverTemporaries()
{
  // Temporaries named by a record still standing may hold the only copy of a file's new bytes, so
  // they are spared.
  QStringList kept;
  const TFileAt record = Read(kRepositorySaveRecordFile);
  if (record.fKind != ekMissing) {
    QString why;
    const std::vector<TSavedFile> files = ParseSaveRecord(record, why);
    // A record that cannot be read may name any of them.
    if (!why.isEmpty())
      return;
    for (const TSavedFile& f : files)
      kept << f.fTemporary;
  }
  for (const QString& entry : EntryNamesAt(Fd()))
    if (IsRepositoryTemporaryName(entry) && !kept.contains(entry))
      Remove(entry);
  Refresh();
}

// Expects each temporary written and flushed in this folder already. Before the record is in place
// a failure undoes the save; after it, a failure leaves the record and the remaining temporaries
// for the next open to finish.
void TRepositoryFolder::Commit(const std::vector<TSavedFile>& saved)
{
  const auto dropTemporaries = [&] {
    for (const TSavedFile& f : saved)
      if (!f.fTemporary.isEmpty())
        Remove(f.fTemporary);
  };
  // The temporaries of a save whose record this one replaces.
  QStringList replaced;
  // Read before the new record overwrites it. An unreadable old record yields no names, so its
  // temporaries are left alone.
  if (const TFileAt old = Read(kRepositorySaveRecordFile); old.fKind != ekMissing) {
    QString ignored;
    for (const TSavedFile& f : ParseSaveRecord(old, ignored))
      replaced << f.fTemporary;
  }

  // Before the point of no return every byte is on the disk: the
  // temporaries were flushed as they were written, their entries and the
  // record's temporary here.
  const QString recordPath = QDir::toNativeSeparators(fRoot + kRepositorySaveRecordFile);
  // The record too goes through a temporary, so it is never seen half written under its real name.
  const QString recordTemporary = RepositoryTemporaryName();
  QString why = WriteNewFileAt(Fd(), QFile::encodeName(recordTemporary), SaveRecordText(saved));
  if (why.isEmpty())
    why = Sync();
  // The point of no return: the record of the save replaces any earlier one.
  if (why.isEmpty() && !Rename(recordTemporary, kRepositorySaveRecordFile))
    why = ErrnoText(errno);
  // No member file has been touched yet, so dropping the temporaries leaves the repository as it
  // was before the save.
  if (!why.isEmpty()) {
    Remove(recordTemporary);
    dropTemporaries();
    RepositoryRefuse(QStringLiteral("Cannot write %1: %2").arg(recordPath, why));
  }
  const auto afterRecord = [&](const QString& path, const QString& reason) {
    RepositoryRefuse(QStringLiteral("Cannot write %1: %2. The save stopped after its record \"%3\" was written: the "
                                    "next open of the repository completes it.")
                         .arg(QDir::toNativeSeparators(path), reason, kRepositorySaveRecordFile));
  };
  // The record has to last before the first rename: a crash among the renames would otherwise
  // leave a mix of old and new files and nothing to tell which.
  if (const QString failed = Sync(); !failed.isEmpty())
    afterRecord(fRoot + kRepositorySaveRecordFile, failed);
  for (const TSavedFile& f : saved)
    if (!Rename(f.fTemporary, f.fEntry))
      // The record stays: the next open completes the save.
      afterRecord(fRoot + f.fEntry, ErrnoText(errno));
  // Same order as in CompleteInterruptedSave: the renames are flushed before the record that could
  // repeat them is removed.
  if (const QString failed = Sync(); !failed.isEmpty())
    afterRecord(fRoot, failed);
  Remove(kRepositorySaveRecordFile);
  const QString unflushed = Sync();
  // Removed only now, because until the new record stood, the earlier save could still have needed
  // them. A name that this save uses as well is passed over.
  for (const QString& temporary : replaced)
    if (std::none_of(saved.cbegin(), saved.cend(), [&](const TSavedFile& f) { return f.fTemporary == temporary; }))
      Remove(temporary);
  Refresh();
  // The record's removal may not last: the files are whole, but the save
  // counts as done only once the folder says so.
  if (!unflushed.isEmpty())
    afterRecord(fRoot, unflushed);
}
