#include "support/Links.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <cmath>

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

bool OpenCheckedUrl(const QUrl& url)
{
  if (UrlOpener())
    return UrlOpener()(url);
  return QDesktopServices::openUrl(url);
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
