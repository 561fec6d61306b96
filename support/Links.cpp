#include "support/Links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

#include "support/Prompts.h"

namespace {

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

}  // namespace

QUrl LinkToOpen(const QString& link)
{
  QString text = link.trimmed();
  if (text.isEmpty())
    return {};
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
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid())
    return {};
  const QString scheme = url.scheme().toLower();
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
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
    return QStringLiteral("No program to open it was found: the desktop's opener xdg-open (package xdg-utils) "
                          "is not installed.");
  return QStringLiteral("The desktop's opener did not open it: no program may be set up for this kind of file.");
}

void ReportNotOpened(const QString& what, const QString& cause)
{
  Prompts().Message(TPromptKind::pkError, QCoreApplication::applicationName(),
                    QStringLiteral("Cannot open ") + what + QStringLiteral("\n\n") + cause);
}

bool OpenCheckedUrl(const QUrl& url)
{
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
  if (n < 1) {
    result = result.left(31);
    if (used && used->contains(result, Qt::CaseInsensitive))
      return MakeSheetName(name, used, 2);
  } else {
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
  const int target = int(std::nearbyint(qMax(factor * width, minimum)));
  for (int col = first; col <= last; ++col)
    grid.SetColumnWidth(col, target);
  grid.EndUpdate();
}
