/*
 * Sends messages and questions to one replaceable prompts object, and builds on it the handling of
 * files that cannot be used. A place is checked for kind and size before a reader gets it, and a
 * failed check or a standard exception from the reader ends in a report. A locked table keeps each
 * reported path with a stamp of its directory entry, which silences repeats while the entry is
 * unchanged. Saving settings consults the same table, so that a damaged file is moved aside before
 * a new one is written. The scripted prompts record each request and answer from queues.
 */
#include "support/Prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Serves while no prompts object is installed. Questions get the declining answer, so a run
// without a user neither waits nor agrees to anything.
class TSilentPrompts : public IPrompts {
public:
  void Message(TPromptKind, const QString& title, const QString& text) override { Log(title, text); }
  bool OkCancel(TPromptKind, const QString& title, const QString& text) override
  {
    Log(title, text);
    return false;
  }
  bool YesNo(TPromptKind, const QString& title, const QString& text) override
  {
    Log(title, text);
    return false;
  }
  void Beep() override {}
  int TaskDialog(const TTaskDialogSetup& setup) override
  {
    Log(setup.fTitle, setup.fText);
    return setup.fCancel;
  }

private:
  static void Log(const QString& title, const QString& text)
  {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
};

TSilentPrompts gSilent;
// Only the pointer is kept, so an installed object must outlive its use; null selects gSilent.
std::atomic<IPrompts*> gPrompts{nullptr};

}  // namespace

IPrompts& Prompts()
{
  IPrompts* p = gPrompts.load();
  return p ? *p : gSilent;
}

void SetPrompts(IPrompts* prompts) { gPrompts.store(prompts); }

void ShowNotAvailable(const QString& what, const QString& fileName)
{
  QString text = what + QStringLiteral(" is not available in this version.");
  if (!fileName.isEmpty())
    text += QStringLiteral("\n\n") + fileName;
  Prompts().Message(TPromptKind::pkInformation, QCoreApplication::applicationName(), text);
}

namespace {

// The damaged files of the run, by absolute path, with what stood there when
// they were reported (the entry itself, a link not followed).
struct TDamagedStamp {
  // These defaults stand for an entry that lstat cannot read. The size of -1 keeps that state
  // apart from an empty file.
  qint64 fSize = -1;
  qint64 fModified = 0;
  quint64 fInode = 0;
  quint32 fMode = 0;
  bool operator==(const TDamagedStamp&) const = default;
};

struct TDamagedFiles {
  QMutex fLock;
  QHash<QString, TDamagedStamp> fFiles;
};

TDamagedFiles& DamagedFiles()
{
  static TDamagedFiles files;
  return files;
}

// A relative name is resolved against the current directory, and links are kept as they are, in
// line with the lstat in StampOf.
QString DamagedKey(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

TDamagedStamp StampOf(const QString& fileName)
{
  struct stat st {};
  if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0)
    return TDamagedStamp{};
  // Seconds and nanoseconds form one count: 2 s and 5 ns become 2000000005, so two edits within
  // one second can still differ.
  return TDamagedStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       quint64(st.st_ino), quint32(st.st_mode)};
}

}  // namespace

namespace {

// Reports a damage once per state of the entry: an equal stamp returns silently, while a changed
// one replaces the record and is reported again.
void ReportDamage(const QString& fileName, const QString& lead, const QString& reason)
{
  const TDamagedStamp stamp = StampOf(fileName);
  {
    // This block releases the lock before a message is shown. QMutex is not recursive, so a prompt
    // that led back to the table on the same thread would deadlock.
    TDamagedFiles& files = DamagedFiles();
    const QMutexLocker lock(&files.fLock);
    const auto it = files.fFiles.constFind(DamagedKey(fileName));
    if (it != files.fFiles.constEnd() && *it == stamp)
      return;
    files.fFiles.insert(DamagedKey(fileName), stamp);
  }
  QString text = lead;
  if (!reason.isEmpty())
    text += QStringLiteral("\n\n") + reason;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(), text);
    return;
  }
  // On another thread the message is queued for the application's thread and this call returns
  // without waiting. The text is captured by value because this frame is gone by the time it is
  // shown.
  QMetaObject::invokeMethod(
      app, [text] { Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(), text); },
      Qt::QueuedConnection);
}

}  // namespace

void ReportDamagedFile(const QString& fileName, const QString& reason)
{
  ReportDamage(fileName, QStringLiteral("The file \"") + fileName + QStringLiteral("\" cannot be read and is left out."),
               reason);
}

void ReportDamagedSettings(const QString& fileName, const QString& reason)
{
  ReportDamage(fileName,
               QStringLiteral("The file \"") + fileName +
                   QStringLiteral("\" holds settings the program cannot use; they keep their defaults."),
               reason);
}

// A missing file passes the check as well, so the reader itself has to cope with absence. Only
// exceptions derived from std::exception become a report; others reach the caller.
bool ReadInstalledFile(const QString& fileName, const std::function<void()>& read)
{
  // A folder, a link loop or a device is never handed to a reader.
  if (const QString damage = InstalledPlaceDamage(fileName); !damage.isEmpty()) {
    ReportDamagedFile(fileName, damage);
    return false;
  }
  try {
    read();
  } catch (const std::exception& e) {
    ReportDamagedFile(fileName, QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

// Because lstat does not follow links, a link whose target is gone still counts as present.
bool InstalledPlaceExists(const QString& fileName)
{
  struct stat st {};
  return !fileName.isEmpty() && ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}

// An empty result means no damage found, which includes a place where nothing stands. A negative
// bound switches the size check off.
QString InstalledPlaceDamage(const QString& fileName, qint64 bound)
{
  if (!InstalledPlaceExists(fileName))
    return QString();
  const QByteArray name = QFile::encodeName(fileName);
  struct stat st {};
  // Unlike lstat, stat follows links, so an entry that exists can still fail here. The kind and
  // size tested below are those of the link's target.
  if (::stat(name.constData(), &st) != 0) {
    if (errno == ELOOP)
      return QStringLiteral("It is a link that leads back to itself (a link loop), not a file.");
    return QStringLiteral("It is a link to \"%1\", which cannot be reached: %2")
        .arg(QFileInfo(fileName).symLinkTarget(), QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (S_ISDIR(st.st_mode))
    return QStringLiteral("It is a folder, not a file.");
  if (!S_ISREG(st.st_mode))
    return QStringLiteral("It is a device, a pipe or a socket, not a file.");
  // The bound itself is allowed: with a bound of 100, a file of 100 bytes passes and one of 101 is
  // refused.
  if (bound >= 0 && qint64(st.st_size) > bound)
    return QStringLiteral("It holds %1 bytes; a file of this kind holds at most %2.")
        .arg(qint64(st.st_size))
        .arg(bound);
  return QString();
}

// Returns false for a missing file without a report, and for a damaged one with a report. The size
// is checked here because ReadInstalledFile checks without a bound.
bool ReadInstalledBytes(const QString& fileName, const std::function<void(const QByteArray& bytes)>& read,
                        qint64 bound)
{
  if (!InstalledPlaceExists(fileName))
    return false;
  if (const QString damage = InstalledPlaceDamage(fileName, bound); !damage.isEmpty()) {
    ReportDamagedFile(fileName, damage);
    return false;
  }
  return ReadInstalledFile(fileName, [&] {
    QFile file(fileName);
    // The exception is caught in ReadInstalledFile, which turns its text into the reason of the
    // report.
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(QStringLiteral("It cannot be opened: %1").arg(file.errorString()).toStdString());
    read(file.readAll());
  });
}

int ReportDamagedEntries(const QString& folder, const QString& mask)
{
  const QDir dir(folder);
  int reported = 0;
  // The System filter brings in devices, pipes, sockets and broken links, which the listing would
  // otherwise omit.
  for (const QString& name :
       dir.entryList({mask}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString path = dir.filePath(name);
    if (const QString damage = InstalledPlaceDamage(path); !damage.isEmpty()) {
      ReportDamagedFile(path, damage);
      // Counts damaged entries, including those whose message was held back as a repeat.
      ++reported;
    }
  }
  return reported;
}

// Moves the entry aside when its recorded damage still matches or the place itself fails the
// check. Otherwise nothing moves and the result is empty; a file changed since its report no
// longer matches its record.
QString KeepDamagedFile(const QString& fileName)
{
  if (!IsDamagedFile(fileName) && InstalledPlaceDamage(fileName, kSettingsFileBound).isEmpty())
    return QString();
  // Looks for a free name, since rename would replace an existing file: "a.damaged", then
  // "a.damaged2", then "a.damaged3".
  QString kept = fileName + QStringLiteral(".damaged");
  for (int n = 2; InstalledPlaceExists(kept); ++n)
    kept = fileName + QStringLiteral(".damaged") + QString::number(n);
  // The entry itself moves, a link or a folder as well: nothing it holds changes.
  if (::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(kept).constData()) != 0)
    throw std::runtime_error(QStringLiteral("The file \"%1\" cannot be read and cannot be kept aside (%2); it is "
                                            "not written over.")
                                 .arg(fileName, QString::fromLocal8Bit(std::strerror(errno)))
                                 .toStdString());
  ForgetDamagedFile(fileName);
  Prompts().Message(TPromptKind::pkWarning, QCoreApplication::applicationName(),
                    QStringLiteral("The file \"%1\" could not be read. It is kept as \"%2\", and a new one is "
                                   "written in its place.")
                        .arg(fileName, kept));
  return kept;
}

// An exception from KeepDamagedFile leaves before anything is written. QSaveFile writes to a
// temporary file and replaces the target only in commit, so a failed write keeps the earlier
// contents.
void SaveSettingsFile(const QString& fileName, const QByteArray& bytes)
{
  KeepDamagedFile(fileName);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(
        QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
  ForgetDamagedFile(fileName);
}

bool IsDamagedFile(const QString& fileName)
{
  TDamagedFiles& files = DamagedFiles();
  const QMutexLocker lock(&files.fLock);
  const auto it = files.fFiles.constFind(DamagedKey(fileName));
  return it != files.fFiles.constEnd() && *it == StampOf(fileName);
}

void ForgetDamagedFile(const QString& fileName)
{
  TDamagedFiles& files = DamagedFiles();
  const QMutexLocker lock(&files.fLock);
  if (!files.fFiles.isEmpty())
    files.fFiles.remove(DamagedKey(fileName));
}

// OkCancel and YesNo draw on this one queue in call order. With true and false queued, the third
// question gets fDefaultAnswer.
bool TScriptedPrompts::NextAnswer()
{
  if (fAnswers.empty())
    return fDefaultAnswer;
  const bool answer = fAnswers.front();
  fAnswers.pop_front();
  return answer;
}

void TScriptedPrompts::Message(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
}

void TScriptedPrompts::MessageDetail(TPromptKind kind, const QString& title, const QString& text,
                                     const QString& detail)
{
  fRecords.push_back({kind, title, text, detail});
}

bool TScriptedPrompts::OkCancel(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
  return NextAnswer();
}

bool TScriptedPrompts::YesNo(TPromptKind kind, const QString& title, const QString& text)
{
  fRecords.push_back({kind, title, text});
  return NextAnswer();
}

int TScriptedPrompts::TaskDialog(const TTaskDialogSetup& setup)
{
  fRecords.push_back({setup.fIcon, setup.fTitle, setup.fText});
  // With no answer queued the dialog's default is chosen, whereas the silent prompts choose its
  // cancel value.
  if (fTaskAnswers.empty())
    return setup.fDefault;
  const int answer = fTaskAnswers.front();
  fTaskAnswers.pop_front();
  return answer;
}

QString TScriptedPrompts::NextFile(TFileRecord::TKind kind, TFileDialogSetup& setup)
{
  // Recorded before an answer can change the type, so the record shows the setup as the caller
  // passed it.
  fFileRecords.push_back({kind, setup.fTitle, setup.fTypes, setup.fTypeIndex, setup.fDefaultExtension,
                          setup.fFileName, setup.fFolder});
  if (fFileAnswers.empty())
    return QString();
  const TFileAnswer answer = fFileAnswers.front();
  fFileAnswers.pop_front();
  if (answer.fTypeIndex > 0 && answer.fTypeIndex != setup.fTypeIndex) {
    // The new index is stored before the callback runs, so the callback sees the chosen type.
    // SaveFile reads the default extension only after this.
    setup.fTypeIndex = answer.fTypeIndex;
    if (setup.fOnTypeChange)
      setup.fOnTypeChange(setup);
  }
  return answer.fFileName;
}

QString TScriptedPrompts::OpenFile(TFileDialogSetup& setup) { return NextFile(TFileRecord::fdOpen, setup); }

QStringList TScriptedPrompts::OpenFiles(TFileDialogSetup& setup)
{
  // One queued answer holds several names separated by line feeds; an empty answer gives an empty
  // list.
  return NextFile(TFileRecord::fdOpen, setup).split(u'\n', Qt::SkipEmptyParts);
}

QString TScriptedPrompts::SaveFile(TFileDialogSetup& setup)
{
  const QString name = NextFile(TFileRecord::fdSave, setup);
  return name.isEmpty() ? name : ApplyDefaultExtension(name, setup);
}

QString TScriptedPrompts::SelectFolder(const QString& title, const QString& folder)
{
  TFileDialogSetup setup;
  setup.fTitle = title;
  // The starting folder travels in fFileName, so that is where the record holds it.
  setup.fFileName = folder;
  return NextFile(TFileRecord::fdFolder, setup);
}

std::optional<TColor> TScriptedPrompts::ChooseColor(const TColorRequest& request)
{
  fColorRecords.push_back(request);
  // An empty queue gives the same result as a queued answer without a colour.
  if (fColorAnswers.empty())
    return std::nullopt;
  const std::optional<TColor> answer = fColorAnswers.front();
  fColorAnswers.pop_front();
  return answer;
}

// With "txt" or ".txt" as the default, "plan" becomes "plan.txt", while "plan.v2" already has a
// suffix and stays unchanged.
QString ApplyDefaultExtension(const QString& fileName, const TFileDialogSetup& setup)
{
  if (fileName.isEmpty() || setup.fDefaultExtension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
    return fileName;
  QString ext = setup.fDefaultExtension;
  if (!ext.startsWith(QLatin1Char('.')))
    ext.prepend(QLatin1Char('.'));
  return fileName + ext;
}

// The previous pointer is read before the new one is installed, for the whole process. Nested
// scopes must end in reverse order, or a pointer from a scope already ended could be put back.
TPromptsScope::TPromptsScope(IPrompts* prompts) : fPrevious(gPrompts.load()) { SetPrompts(prompts); }

TPromptsScope::~TPromptsScope() { SetPrompts(fPrevious); }
