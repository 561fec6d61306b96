/*
 * Turns text into a checked URL, hands it to an opener and reports what could not be opened.
 * LinkToOpen does the checking, and OpenLink passes on only what it accepts; OpenCheckedUrl relies
 * on that and checks nothing itself. It uses the function set through SetUrlOpener if there is
 * one, else xdg-open on Unix systems other than macOS, else Qt's desktop services. With xdg-open
 * the outcome arrives later through the finished signal, so true means only that it started.
 * MakeSheetName and AutoSizeGridColumns are independent helpers for sheets and grids.
 */
#include "support/Links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <memory>

#include "support/Prompts.h"

namespace {

// Returned by reference so that SetUrlOpener can assign to it; an empty function means the
// desktop's own opener. Access is not locked.
std::function<bool(const QUrl&)>& UrlOpener()
{
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

bool IsLocalDocument(const QString& path)
{
  const QFileInfo info(path);
  if (!info.exists())
    return false;
  // Folders open in the file manager; programs are never started.
  return info.isDir() || !info.isExecutable();
}

// How long the desktop's opener may take to fail. The generic opener waits
// for the program it starts, so a later exit status is the program's own,
// after the user has seen the document.
constexpr int kOpenerFailureWindowMs = 60000;
// The end of the opener's error output kept for the report.
constexpr int kKeptErrorBytes = 2000;

QString XdgOpen() { return QStandardPaths::findExecutable(QStringLiteral("xdg-open")); }

QString ExitStatusCause(int exitCode, const QByteArray& errors)
{
  QString cause = QStringLiteral("The desktop's opener xdg-open ended with exit status %1").arg(exitCode);
  switch (exitCode) {
  case 2:
    cause += QStringLiteral(": the file was not found.");
    break;
  case 3:
    cause += QStringLiteral(": no program to open this kind of file was found.");
    break;
  case 4:
    cause += QStringLiteral(": the program for this kind of file could not open it.");
    break;
  default:
    cause += QLatin1Char('.');
  }
  const QString said = QString::fromLocal8Bit(errors).trimmed();
  // Keeps the last three lines of the error output: of five lines, the third to the fifth.
  if (!said.isEmpty())
    cause += QLatin1Char('\n') + said.section(QLatin1Char('\n'), -3);
  return cause;
}

// Declared ahead because it and RunDesktopOpener call each other.
void ReportOpenFailure(const QUrl& url, const QString& cause, bool offerFolder);

// Runs xdg-open on the URL and reports its failure once it has ended; false
// when it could not be started.
bool RunDesktopOpener(const QUrl& url, bool offerFolder)
{
  const QString program = XdgOpen();
  if (program.isEmpty())
    return false;
  // The process must outlive this function, so the application object owns it until the finished
  // handler disposes of it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(program);
  // A local file goes as a plain path, anything else as an encoded URL. No shell is involved, so
  // blanks and quotes need no escaping.
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  // Nothing reads the standard output, which would otherwise collect in the process object.
  process->setStandardOutputFile(QProcess::nullDevice());
  // Shared by both handlers, which run after this function has returned.
  auto errors = std::make_shared<QByteArray>();
  QElapsedTimer clock;
  clock.start();
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
    *errors += process->readAllStandardError();
    if (errors->size() > kKeptErrorBytes)
      *errors = errors->right(kKeptErrorBytes);
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, errors, clock, url, offerFolder](int exitCode, QProcess::ExitStatus status) {
                     // Deletion is deferred because this handler runs inside a signal of the same
                     // object.
                     process->deleteLater();
                     *errors += process->readAllStandardError();
                     // A crash counts as a failure whatever the exit code. Exit status 4 after
                     // five seconds is reported; after ninety seconds it is not.
                     const bool failed = status != QProcess::NormalExit || exitCode != 0;
                     if (failed && clock.elapsed() < kOpenerFailureWindowMs)
                       ReportOpenFailure(url,
                                         status == QProcess::NormalExit
                                             ? ExitStatusCause(exitCode, *errors)
                                             : QStringLiteral("The desktop's opener xdg-open stopped unexpectedly."),
                                         offerFolder);
                   });
  // Started after the handlers are connected, so that even a very quick exit is noticed.
  process->start();
  // Waits only for the start. If that fails, finished is not emitted, so the object is deleted
  // here.
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

// A local document names its folder, which the user may open instead.
void ReportOpenFailure(const QUrl& url, const QString& cause, bool offerFolder)
{
  const QString what = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
  const QFileInfo info(url.toLocalFile());
  // Without a folder to offer, a plain message is all that is left; this also covers a folder that
  // itself failed to open.
  if (!offerFolder || !url.isLocalFile() || info.isDir()) {
    ReportNotOpened(what, cause);
    return;
  }
  const QString folder = info.absolutePath();
  // The folder is opened only after a yes. Passing false keeps a failure there from asking again,
  // so the two functions cannot loop.
  if (Prompts().YesNo(TPromptKind::pkError, QCoreApplication::applicationName(),
                      QStringLiteral("Cannot open ") + what + QStringLiteral("\n\n") + cause +
                          QStringLiteral("\n\nOpen the folder that holds it, ") + QDir::toNativeSeparators(folder) +
                          QStringLiteral("?")) &&
      !RunDesktopOpener(QUrl::fromLocalFile(folder), false))
    ReportNotOpened(QDir::toNativeSeparators(folder), OpenFailureCause());
}

}  // namespace

QUrl LinkToOpen(const QString& link)
{
  QString text = link.trimmed();
  if (text.isEmpty())
    return {};
  // Text with a colon is taken to carry its scheme already and gets no prefix. Otherwise the first
  // match wins: text that begins with "www" and holds '@' becomes a web link, not a mail link.
  // What matches nothing is tried as a file path, made absolute from the current folder.
  if (!text.contains(QLatin1Char(':'))) {
    if (text.startsWith(QLatin1String("WWW"), Qt::CaseInsensitive))
      text.prepend(QStringLiteral("http://"));
    else if (text.startsWith(QLatin1String("FTP"), Qt::CaseInsensitive))
      text.prepend(QStringLiteral("ftp://"));
    else if (text.indexOf(QLatin1Char('@')) > 0)
      text.prepend(QStringLiteral("mailto:"));
    else
      return IsLocalDocument(text) ? QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()) : QUrl();
  }
  // Strict mode refuses a malformed URL, where the tolerant mode would try to repair it.
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid())
    return {};
  const QString scheme = url.scheme().toLower();
  // A scheme alone is not enough: these need a host, and mailto needs an address, which Qt keeps
  // in the path.
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
       scheme == QLatin1String("ftp")) && !url.host().isEmpty())
    return url;
  if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
    return url;
  if (scheme == QLatin1String("file") && IsLocalDocument(url.toLocalFile()))
    return url;
  return {};
}

void SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
  UrlOpener() = std::move(opener);
}

QString OpenFailureCause()
{
  if (XdgOpen().isEmpty())
    return QStringLiteral("No program to open it was found: the desktop's opener xdg-open (package xdg-utils) "
                          "is not installed.");
  return QStringLiteral("The desktop's opener did not open it: no program may be set up for this kind of file.");
}

void ReportNotOpened(const QString& what, const QString& cause)
{
  Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(),
                    QStringLiteral("Cannot open ") + what + QStringLiteral("\n\n") + cause);
}

// On Linux the opener is xdg-open, watched: when it ends with a failing exit
// status within a minute, the file or link is reported with that status and
// a document's folder is offered instead. True when the opener was started.
bool OpenCheckedUrl(const QUrl& url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  if (!UrlOpener()) {
    // True here leaves any later failure to the finished handler, so nothing is reported twice.
    if (RunDesktopOpener(url, true))
      return true;
    if (url.isLocalFile())
      ReportNotOpened(QDir::toNativeSeparators(url.toLocalFile()), OpenFailureCause());
    return false;
  }
#endif
  const bool opened = UrlOpener() ? UrlOpener()(url) : QDesktopServices::openUrl(url);
  // A document the user is waiting for is never left unopened in silence;
  // the callers of web links say so in their own words.
  if (!opened && url.isLocalFile())
    ReportNotOpened(QDir::toNativeSeparators(url.toLocalFile()), OpenFailureCause());
  return opened;
}

bool OpenLink(const QString& link)
{
  const QUrl url = LinkToOpen(link);
  return !url.isEmpty() && OpenCheckedUrl(url);
}

QString MakeSheetName(const QString& name, QStringList* used, int n)
{
  QString result = name;
  result.replace(QLatin1Char('['), QLatin1Char('{')).replace(QLatin1Char(']'), QLatin1Char('}'));
  for (QChar c : {QChar('/'), QChar('\\'), QChar('*'), QChar('?'), QChar(':')})
    result.replace(c, QLatin1Char('-'));
  // The first try keeps the plain name, cut to 31 characters. If the list has it, numbering starts
  // at 2 from the original name, so digits do not pile up. Without a list the name is not checked.
  if (n < 1) {
    result = result.left(31);
    if (used && used->contains(result, Qt::CaseInsensitive))
      return MakeSheetName(name, used, 2);
  } else {
    // 29 characters leave room for two digits. With "Costs" taken the result is "Costs02", and
    // with that taken too, "Costs03".
    result = result.left(29);
    const QString numbered = result + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    if (used && used->contains(numbered, Qt::CaseInsensitive))
      return MakeSheetName(name, used, n + 1);
    result = numbered;
  }
  if (used && !used->contains(result, Qt::CaseInsensitive))
    used->append(result);
  return result;
}

void AutoSizeGridColumns(IAutoSizeGrid& grid, int first, int last, double factor, int headerRows,
                         double minimum)
{
  grid.BeginUpdate();
  double width = 0;
  for (int col = first; col <= last; ++col) {
    // The header cells are blanked while the column is measured, so long titles do not widen it,
    // and are put back before the next column.
    QStringList saved;
    for (int row = 0; row < headerRows; ++row) {
      saved << grid.Cell(col, row);
      grid.SetCell(col, row, QString());
    }
    grid.AutoSizeColumn(col);
    width = qMax(width, grid.ColumnWidth(col));
    for (int row = 0; row < headerRows; ++row)
      grid.SetCell(col, row, saved.at(row));
  }
  // Widths of 40 and 60 with factor 1.25 and minimum 50 give 75; a minimum of 80 would give 80.
  // The widths are set in a second pass, since the widest is known only after all columns are
  // measured.
  const int target = int(std::nearbyint(qMax(factor * width, minimum)));
  for (int col = first; col <= last; ++col)
    grid.SetColumnWidth(col, target);
  grid.EndUpdate();
}
