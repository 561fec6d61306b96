#include "support/Prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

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

// The damaged files of the run, by absolute path, with the size and time of
// last change they had when reported.
struct TDamagedStamp {
  qint64 fSize = -1;
  qint64 fModified = 0;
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

QString DamagedKey(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

TDamagedStamp StampOf(const QString& fileName)
{
  const QFileInfo info(fileName);
  return info.exists() ? TDamagedStamp{info.size(), info.lastModified().toMSecsSinceEpoch()} : TDamagedStamp{};
}

}  // namespace

void ReportDamagedFile(const QString& fileName, const QString& reason)
{
  const TDamagedStamp stamp = StampOf(fileName);
  {
    TDamagedFiles& files = DamagedFiles();
    const QMutexLocker lock(&files.fLock);
    const auto it = files.fFiles.constFind(DamagedKey(fileName));
    if (it != files.fFiles.constEnd() && *it == stamp)
      return;
    files.fFiles.insert(DamagedKey(fileName), stamp);
  }
  QString text = QStringLiteral("The file \"") + fileName + QStringLiteral("\" cannot be read and is left out.");
  if (!reason.isEmpty())
    text += QStringLiteral("\n\n") + reason;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(), text);
    return;
  }
  QMetaObject::invokeMethod(
      app, [text] { Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(), text); },
      Qt::QueuedConnection);
}

bool ReadInstalledFile(const QString& fileName, const std::function<void()>& read)
{
  try {
    read();
  } catch (const std::exception& e) {
    ReportDamagedFile(fileName, QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

bool ReadInstalledBytes(const QString& fileName, const std::function<void(const QByteArray& bytes)>& read)
{
  if (!QFileInfo(fileName).isFile())
    return false;
  return ReadInstalledFile(fileName, [&] {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error(QStringLiteral("It cannot be opened: %1").arg(file.errorString()).toStdString());
    read(file.readAll());
  });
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
  if (fTaskAnswers.empty())
    return setup.fDefault;
  const int answer = fTaskAnswers.front();
  fTaskAnswers.pop_front();
  return answer;
}

QString TScriptedPrompts::NextFile(TFileRecord::TKind kind, TFileDialogSetup& setup)
{
  fFileRecords.push_back({kind, setup.fTitle, setup.fTypes, setup.fTypeIndex, setup.fDefaultExtension,
                          setup.fFileName, setup.fFolder});
  if (fFileAnswers.empty())
    return QString();
  const TFileAnswer answer = fFileAnswers.front();
  fFileAnswers.pop_front();
  if (answer.fTypeIndex > 0 && answer.fTypeIndex != setup.fTypeIndex) {
    setup.fTypeIndex = answer.fTypeIndex;
    if (setup.fOnTypeChange)
      setup.fOnTypeChange(setup);
  }
  return answer.fFileName;
}

QString TScriptedPrompts::OpenFile(TFileDialogSetup& setup) { return NextFile(TFileRecord::fdOpen, setup); }

QStringList TScriptedPrompts::OpenFiles(TFileDialogSetup& setup)
{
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
  setup.fFileName = folder;
  return NextFile(TFileRecord::fdFolder, setup);
}

std::optional<TColor> TScriptedPrompts::ChooseColor(const TColorRequest& request)
{
  fColorRecords.push_back(request);
  if (fColorAnswers.empty())
    return std::nullopt;
  const std::optional<TColor> answer = fColorAnswers.front();
  fColorAnswers.pop_front();
  return answer;
}

QString ApplyDefaultExtension(const QString& fileName, const TFileDialogSetup& setup)
{
  if (fileName.isEmpty() || setup.fDefaultExtension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
    return fileName;
  QString ext = setup.fDefaultExtension;
  if (!ext.startsWith(QLatin1Char('.')))
    ext.prepend(QLatin1Char('.'));
  return fileName + ext;
}

TPromptsScope::TPromptsScope(IPrompts* prompts) : fPrevious(gPrompts.load()) { SetPrompts(prompts); }

TPromptsScope::~TPromptsScope() { SetPrompts(fPrevious); }
