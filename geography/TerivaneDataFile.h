#pragma once
// A demographic data file (".tdf"): a copyright line, a title, a date, the
// series IDs and titles, then an embedded .xlsx workbook with the values per
// geography unit. The header is read at once; the workbook loads in one
// background task on the thread pool that the first cell access waits for.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QFile;
class TkvXLSFile;

class TTerivaneDataFile {
public:
  // Writes a data file from the first sheet of an .xlsx workbook (the
  // workbook's bytes follow the header unchanged). The reserved byte and text
  // are written as given (0 and empty). A source that is not an xlsx
  // package, or a target that cannot be written, raises naming the file.
  static void CreateDataFile(const QString& excelFile, const QString& dataFileName, const QString& aCopyright,
                             std::uint8_t reservedByte, const QString& reservedText);

  // Reads the header and starts loading the workbook. A damaged header
  // raises naming the file.
  explicit TTerivaneDataFile(const QString& aFileName);
  ~TTerivaneDataFile();
  TTerivaneDataFile(const TTerivaneDataFile&) = delete;
  TTerivaneDataFile& operator=(const TTerivaneDataFile&) = delete;

  const QString& Copyright() const { return fCopyright; }
  const QString& Title() const { return fTitle; }
  const QString& DateAsStr() const { return fDateAsStr; }
  const QStringList& SeriesID() const { return fSeriesID; }
  const QStringList& SeriesTitle() const { return fSeriesTitle; }

  bool Contains(const QString& seriesID) const { return fColDict.contains(seriesID); }
  // The unit's value in the series (0 for unknown units or series, empty or
  // non-numeric cells); the sum over several series.
  double GetData(const QString& zipID, const QString& seriesID);
  double GetData(const QString& zipID, const QStringList& seriesIDs);
  bool IsCurrency(const QString& seriesID);
  bool IsCurrency(const QStringList& seriesIDs);

private:
  TkvXLSFile& Workbook();
  void BuildZipIndex();
  int Column(const QString& seriesID);

  QString fFileName;
  QHash<QString, int> fColDict;
  bool fColumnsMatched = false;
  std::unique_ptr<QHash<QString, int>> fZipIDDict;
  struct TLoad;
  std::unique_ptr<TLoad> fLoad;
  std::unique_ptr<TkvXLSFile> fxls;
  QStringList fSeriesID, fSeriesTitle;
  QString fCopyright, fTitle, fDateAsStr;
};
