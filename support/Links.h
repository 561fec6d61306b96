#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Opens a web, FTP or mail link: text without ':' gets "http://" when it
// begins with "www", "ftp://" when it begins with "ftp" (any case) and
// "mailto:" when it holds '@' after its first character. Only http, https,
// ftp and mailto links and existing local documents are opened; anything else
// is refused. True when the desktop reported success.
bool OpenLink(const QString& link);
// The link OpenLink would open (after the prefixes), or an empty URL when it
// would refuse it.
QUrl LinkToOpen(const QString& link);

// Replaces the desktop's opener (tests); an empty function restores it.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);
// Hands an already checked URL to the opener. A local document that is not
// opened is reported, naming the file and the cause (OpenFailureCause).
bool OpenCheckedUrl(const QUrl& url);
// Why the desktop's opener may have failed: missing, or without a program
// for the document.
QString OpenFailureCause();
// The error "Cannot open <what>" with the cause below it.
void ReportNotOpened(const QString& what, const QString& cause);

// A worksheet name of at most 31 characters, distinct within the list (which
// compares without case and receives the result); callers pass n = 0.
QString MakeSheetName(const QString& name, QStringList* used, int n = 0);

// What AutoSizeGridColumns needs of a grid; the table views implement it.
class IAutoSizeGrid {
public:
  virtual ~IAutoSizeGrid() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual QString Cell(int column, int row) const = 0;
  virtual void SetCell(int column, int row, const QString& text) = 0;
  // Sizes one column to its content with no extra margin.
  virtual void AutoSizeColumn(int column) = 0;
  virtual double ColumnWidth(int column) const = 0;
  virtual void SetColumnWidth(int column, int width) = 0;
};

// Gives the columns first..last one common width: factor times the widest of
// them sized to their content with the first headerRows rows left out, or
// minimum when that is larger, rounded to whole pixels.
void AutoSizeGridColumns(IAutoSizeGrid& grid, int first, int last, double factor, int headerRows,
                         double minimum);
