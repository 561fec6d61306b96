/*
 * Writes and reads a container made of a short binary header followed by the unchanged bytes of an
 * .xlsx workbook. CreateDataFile writes the header fields in the order in which the constructor
 * reads them, so the two must change together. The constructor hands the workbook to a pool task,
 * and Workbook() waits for it at the first cell access. Column and row lookups are worked out on
 * first use and kept; this happens without a lock, so calls on one object must not overlap.
 */
#include "geography/TerivaneDataFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

#include "support/Parallel.h"

#include "support/Streams.h"
#include "support/Workbook.h"

namespace {

// The message is stored as UTF-8, which is why text taken from what() is read back with fromUtf8.
[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
  throw std::runtime_error(
      QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), reason).toStdString());
}

// A binary string whose negative count is an error, not an empty text.
QString ReadString(TBinaryReader& reader, const char* what)
{
  // The count is read once to check its sign; the reader then goes back to this position, because
  // StreamReadString expects to read the count itself.
  const std::size_t at = reader.Position();
  const std::int32_t count = reader.ReadInt32(what);
  if (count < 0)
    reader.Fail(std::string(what) + " has the negative length " + std::to_string(count));
  reader.Seek(at, what);
  return StreamReadString(reader);
}

void ReadStrings(TBinaryReader& reader, QStringList& list, const char* what)
{
  // The 4 is the least size of an item, whose text begins with its own 32-bit count.
  const std::int32_t count = reader.ReadCount(what, 4);
  list.clear();
  list.reserve(count);
  for (std::int32_t i = 0; i < count; ++i)
    list.append(ReadString(reader, what));
}

// Text cells give their stored text; other filled cells go through the workbook's own conversion,
// so an ID typed as a number still becomes a usable key.
QString CellText(const TkvXLSFile& xls, int row, int col)
{
  const TCellValue v = xls.GetCellValue(row, col);
  if (v.fKind == TCellValueKind::Text)
    return v.fText;
  return v.IsEmpty() ? QString() : xls.GetStringFromCell(row, col);
}

}  // namespace

void TTerivaneDataFile::CreateDataFile(const QString& excelFile, const QString& dataFileName,
                                       const QString& aCopyright, std::uint8_t reservedByte,
                                       const QString& reservedText)
{
  QFile source(excelFile);
  if (!source.open(QIODevice::ReadOnly))
    Fail(excelFile, source.errorString());
  const QByteArray package = source.readAll();
  // An .xlsx file is a ZIP package, which begins with these four bytes; the check turns away other
  // formats before the workbook reader is tried.
  if (!package.startsWith("PK\x03\x04"))
    Fail(excelFile, QStringLiteral("not an Excel workbook (.xlsx)"));
  TkvXLSFile xls;
  xls.Open(excelFile);
  xls.SetActiveSheet(1);

  QByteArray bytes;
  TBinaryWriter w(bytes);
  StreamWriteString(w, aCopyright.trimmed());
  w.WriteInt32(1);
  w.WriteUInt8(reservedByte);
  StreamWriteString(w, reservedText);
  StreamWriteString(w, CellText(xls, 1, 1));
  StreamWriteString(w, CellText(xls, 2, 1));
  QStringList ids, titles;
  // Empty ID cells are skipped, so a place in the list need not match a column: IDs in columns 2
  // and 4 get places 0 and 1, and place + 2 would give 3 for the second. Column() settles this
  // from row 1.
  for (int c = 2; c <= xls.ColCount(); ++c) {
    const QString id = CellText(xls, 1, c);
    if (id.isEmpty())
      continue;
    ids << id;
    titles << CellText(xls, 2, c);
  }
  StreamWriteStrings(w, ids);
  StreamWriteStrings(w, titles);
  // No length is stored: the workbook runs to the end of the file, so nothing may be written after
  // it.
  bytes.append(package);

  QSaveFile target(dataFileName);
  // QSaveFile replaces the target only in commit(), so a failed write leaves an existing file as
  // it was.
  if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
    Fail(dataFileName, target.errorString());
}

// Shared by the object and the task, which writes through a plain pointer. It must outlive the
// task, so Workbook() and the destructor both wait before letting it go.
struct TTerivaneDataFile::TLoad {
  par::task_group fGroup;
  std::unique_ptr<QFile> fFile;
  std::unique_ptr<TkvXLSFile> fXls;
};

TTerivaneDataFile::TTerivaneDataFile(const QString& aFileName) : fFileName(aFileName)
{
  auto file = std::make_unique<QFile>(aFileName);
  if (!file->open(QIODevice::ReadOnly))
    Fail(aFileName, file->errorString());
  const qint64 size = file->size();
  uchar* mapped = size > 0 ? file->map(0, size) : nullptr;
  // fromRawData copies nothing: with a mapping, these bytes are valid only while the file object
  // lives. An empty or unmappable file is read into memory instead.
  const QByteArray all = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
                                : file->readAll();
  std::size_t tail = 0;
  try {
    TBinaryReader r(all);
    fCopyright = ReadString(r, "copyright");
    r.ReadInt32("format version");
    r.ReadUInt8("reserved byte");
    ReadString(r, "reserved text");
    fTitle = ReadString(r, "title");
    fDateAsStr = ReadString(r, "date");
    ReadStrings(r, fSeriesID, "series IDs");
    ReadStrings(r, fSeriesTitle, "series titles");
    tail = r.Position();
  } catch (const EStreamError& e) {
    Fail(aFileName, QString::fromUtf8(e.what()));
  }
  for (int i = 0; i < fSeriesID.size(); ++i) {
    if (fColDict.contains(fSeriesID[i]))
      Fail(aFileName, QStringLiteral("the series ID \"%1\" is listed twice").arg(fSeriesID[i]));
    // A first guess that places the series side by side from column 2; Column() corrects it once
    // the workbook is loaded.
    fColDict.insert(fSeriesID[i], i + 2);
  }
  // The task alone reads the file after the header, and closes it. It runs
  // on the thread pool, whose threads keep their memory warm: a thread of
  // its own would fault in fresh memory for the whole workbook every time.
  fLoad = std::make_unique<TLoad>();
  fLoad->fFile = std::move(file);
  // Captures copies and the TLoad pointer but not this, so the task touches no other member of the
  // object.
  fLoad->fGroup.run([load = fLoad.get(), all, tail, aFileName] {
    // The workbook's bytes as they lie in the mapping (or in the read copy).
    QByteArray bytes = QByteArray::fromRawData(all.constData() + tail, all.size() - qsizetype(tail));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    auto xls = std::make_unique<TkvXLSFile>();
    try {
      xls->Open(buffer);
    } catch (const std::exception& e) {
      load->fFile.reset();
      Fail(aFileName, QStringLiteral("the embedded workbook cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
    // Closing the file ends the mapping, so this must follow Open, and nothing after it may read
    // the bytes.
    load->fFile.reset();
    load->fXls = std::move(xls);
  });
}

TTerivaneDataFile::~TTerivaneDataFile()
{
  // Null once Workbook() has taken the load. Otherwise the task may still be running and has to
  // finish first.
  if (fLoad) {
    try {
      fLoad->fGroup.wait();
    } catch (...) {  // a failed load was never asked for
    }
  }
}

TkvXLSFile& TTerivaneDataFile::Workbook()
{
  if (!fxls) {
    // The failure of the load is raised once; the next access raises again.
    const std::unique_ptr<TLoad> load = std::move(fLoad);
    // Reached with no load only after an earlier call took it and failed, as the move empties
    // fLoad.
    if (!load)
      Fail(fFileName, QStringLiteral("the embedded workbook cannot be read"));
    load->fGroup.wait();
    fxls = std::move(load->fXls);
  }
  return *fxls;
}

int TTerivaneDataFile::Column(const QString& seriesID)
{
  if (!fColumnsMatched) {
    // The writer skipped empty row-1 columns: each series lies in the column
    // whose row-1 cell names it, else (older files) in column i + 2.
    TkvXLSFile& xls = Workbook();
    QHash<QString, int> found;
    // Runs right to left, and a later insert replaces an earlier one, so the leftmost column wins:
    // an ID in columns 3 and 7 gives 3.
    for (int c = xls.ColCount(); c >= 2; --c)
      found.insert(CellText(xls, 1, c), c);
    for (auto it = fColDict.begin(); it != fColDict.end(); ++it)
      if (found.contains(it.key()))
        it.value() = found.value(it.key());
    // Set last, so that a load that throws above does not mark the columns as matched.
    fColumnsMatched = true;
  }
  // Columns count from 1, which leaves 0 free to mean an unknown series.
  return fColDict.value(seriesID, 0);
}

void TTerivaneDataFile::BuildZipIndex()
{
  TkvXLSFile& xls = Workbook();
  auto dict = std::make_unique<QHash<QString, int>>();
  const int last = xls.RowCount();
  // Units start in row 6, below five heading rows: a last row of 10 gives room for 5.
  dict->reserve(std::max(0, last - 5));
  for (int r = 6; r <= last; ++r) {
    const QString id = CellText(xls, r, 1);
    if (id.isEmpty())
      continue;
    if (dict->contains(id))
      Fail(fFileName, QStringLiteral("the unit ID \"%1\" is listed twice").arg(id));
    dict->insert(id, r);
  }
  // Stored only when complete; a duplicate ID that raises above leaves no half-filled index
  // behind.
  fZipIDDict = std::move(dict);
}

double TTerivaneDataFile::GetData(const QString& zipID, const QString& seriesID)
{
  if (!fZipIDDict)
    BuildZipIndex();
  const int col = Column(seriesID);
  const int row = fZipIDDict->value(zipID, 0);
  // The result 0 can therefore also be a real value; Contains() tells whether the series is known.
  if (col == 0 || row == 0)
    return 0;
  const TCellValue v = Workbook().GetCellValue(row, col).Result();
  return v.fKind == TCellValueKind::Number ? v.fNumber : 0.0;
}

double TTerivaneDataFile::GetData(const QString& zipID, const QStringList& seriesIDs)
{
  double sum = 0;
  // A series listed twice is counted twice, and an empty list gives 0.
  for (const QString& s : seriesIDs)
    sum += GetData(zipID, s);
  return sum;
}

bool TTerivaneDataFile::IsCurrency(const QString& seriesID)
{
  // Answers for an unknown series without waiting for the workbook, and keeps column 0 out of the
  // cell access below.
  if (!Contains(seriesID))
    return false;
  const int col = Column(seriesID);
  // Any content in row 3 marks the series as currency; what it says is not examined.
  return !Workbook().GetCellValue(3, col).IsEmpty();
}

bool TTerivaneDataFile::IsCurrency(const QStringList& seriesIDs)
{
  for (const QString& s : seriesIDs)
    if (!IsCurrency(s))
      return false;
  // An empty list also gets here and counts as currency.
  return true;
}
