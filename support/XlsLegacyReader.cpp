// Reads legacy .xls workbooks (BIFF): values and their kinds. FreeXL runs in
// a child process of our own (terivane-xlsread) with memory and time limits,
// so a damaged or hostile file that makes it crash or run away gives the
// workbook error and never reaches the program.

#include "support/XlsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstring>

#include "support/Streams.h"
#include "support/XlsChildFormat.h"

namespace {

// The child's address space, processor time and the wall time it may take.
constexpr rlim_t kChildMemory = rlim_t(2) << 30;
constexpr rlim_t kChildSeconds = 30;
// The wall time is checked here in the parent, because a child that merely waits uses no processor
// time and would never reach the limit above it.
constexpr int kChildWaitMs = 60000;

[[noreturn]] void Fail(const QString& fileName, const QString& why) {
  throw EXlsError(QStringLiteral("Cannot read the workbook \"%1\": %2").arg(fileName, why).toStdString());
}

[[noreturn]] void Damaged(const QString& fileName) {
  Fail(fileName, QStringLiteral("the file is damaged or is not a workbook"));
}

// One value for the whole process, handed out by reference so that SetXlsReaderProgram can assign
// through it. It is built on first use, so it does not depend on the order in which static objects
// start.
QString& ProgramOverride() {
  static QString program;
  return program;
}

// The reader beside the program's executable; for the test build, the one
// the build made.
QString ChildProgram() {
  // An override wins over the reader beside the executable, and that one over the built path. An
  // empty result means no reader was found, which ReadXls reports.
  if (!ProgramOverride().isEmpty()) return ProgramOverride();
  // applicationDirPath needs an application object, so this place is tried only when there is one.
  if (QCoreApplication::instance()) {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/terivane-xlsread");
    if (QFileInfo(beside).isExecutable()) return beside;
  }
#ifdef TERIVANE_XLSREAD_BUILT
  return QStringLiteral(TERIVANE_XLSREAD_BUILT);
#else
  return QString();
#endif
}

QString ReadText(TBinaryReader& in) {
  const std::uint32_t n = in.ReadUInt32("text length");
  // The length is checked before the buffer is allocated, since it comes straight from the data
  // and could claim far more bytes than follow.
  in.CheckCount(std::int64_t(n), 1, "text length");
  QByteArray bytes(qsizetype(n), Qt::Uninitialized);
  in.ReadBytes(bytes.data(), n, "text");
  return QString::fromUtf8(bytes);
}

// Fills xls from the child's output; EStreamError on anything malformed.
void Decode(TXlsFile& xls, const QByteArray& data) {
  // The data is read strictly in order: mark, date system, sheet count, then for each sheet its
  // name and cells up to an end-of-sheet kind, and last the end mark.
  TBinaryReader in(data);
  char magic[4];
  in.ReadBytes(magic, 4, "mark");
  if (std::memcmp(magic, kXlsChildMagic, 4) != 0) in.Fail("not the reader's output");
  const bool date1904 = in.ReadUInt8("date system") != 0;
  const std::uint32_t sheets = in.ReadUInt32("sheet count");
  // A sheet takes at least 5 bytes: 4 for the length of its name and 1 for the kind that ends it.
  in.CheckCount(std::int64_t(sheets), 5, "sheet count");
  xls.ClearForLoad();
  xls.SetOptionsDates1904(date1904);
  // Dates, date-times and times come without a format, so three are added once, after the workbook
  // is cleared, and shared by the cells of all sheets.
  const int dateFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("m/d/yyyy"); return xls.AddFormat(f); }();
  const int dateTimeFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("m/d/yyyy h:mm:ss"); return xls.AddFormat(f); }();
  const int timeFormat = [&] { TFlxFormat f; f.fFormat = QStringLiteral("h:mm:ss"); return xls.AddFormat(f); }();
  for (std::uint32_t s = 0; s < sheets; ++s) {
    TCellRoom room;
    const QString name = ReadText(in);
    xls.AppendSheet(name.isEmpty() ? QStringLiteral("Sheet%1").arg(s + 1) : name);
    xls.SetActiveIndex(int(s));
    for (;;) {
      const std::uint8_t kind = in.ReadUInt8("cell kind");
      if (kind == xcEndOfSheet) break;
      const std::uint32_t r = in.ReadUInt32("cell row"), c = in.ReadUInt32("cell column");
      // Rows and columns count from 1. The check comes before the casts to int and before the
      // index row - 1 is used.
      if (r < 1 || r > kXlsChildMaxRows || c < 1 || c > kXlsChildMaxCols) in.Fail("cell outside the sheet");
      const int row = int(r), col = int(c);
      const auto& rows = xls.Sheet().fRows;
      // A row's cells lie in one vector, so a single cell far to the right can lengthen it
      // greatly. The room is asked first, with the row's present length and the wanted column.
      if (!room.Add(row <= int(rows.size()) ? int(rows[std::size_t(row - 1)].fCells.size()) : 0, col))
        in.Fail("the cells lie too far apart");
      switch (kind) {
        case xcInt: xls.SetCellValue(row, col, TCellValue(in.ReadInt32("integer"))); break;
        case xcDouble: xls.SetCellValue(row, col, TCellValue(in.ReadDouble("number"))); break;
        case xcText: xls.SetCellValue(row, col, TCellValue(ReadText(in))); break;
        case xcDate: {
          const QDate d = QDate::fromString(ReadText(in), Qt::ISODate);
          // A date that does not parse leaves its cell unset and reading goes on; only a break in
          // the layout itself fails the whole workbook.
          if (d.isValid()) xls.SetCellValue(row, col, TCellValue(QDateTime(d, QTime(0, 0))), dateFormat);
          break;
        }
        case xcDateTime: {
          const QDateTime d = QDateTime::fromString(ReadText(in), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
          if (d.isValid()) xls.SetCellValue(row, col, TCellValue(d), dateTimeFormat);
          break;
        }
        case xcTime: {
          const QTime t = QTime::fromString(ReadText(in), QStringLiteral("HH:mm:ss"));
          if (t.isValid()) {
            // A time has no day, so the value is set by hand as a fraction of one: 06:00:00 is
            // 21600000 / 86400000 = 0.25.
            TCellValue value;
            value.fKind = TCellValueKind::DateTime;
            value.fNumber = t.msecsSinceStartOfDay() / 86400000.0;
            xls.SetCellValue(row, col, value, timeFormat);
          }
          break;
        }
        default: in.Fail("unknown cell kind " + std::to_string(kind));
      }
    }
  }
  // Both the mark and the end of the data are required, so output that was cut short or has bytes
  // left over is refused.
  in.ReadBytes(magic, 4, "end mark");
  if (std::memcmp(magic, kXlsChildEnd, 4) != 0 || !in.AtEnd()) in.Fail("the output does not end where it should");
  xls.SetActiveIndex(0);
}

}  // namespace

void SetXlsReaderProgram(const QString& program) { ProgramOverride() = program; }

// xls is a fresh workbook; the caller adopts it only when this returns.
void ReadXls(TXlsFile& xls, const QString& path, const QString& fileName) {
  const QString program = ChildProgram();
  if (program.isEmpty() || !QFileInfo(program).isExecutable())
    Fail(fileName, QStringLiteral("the reader of Excel 97-2003 workbooks (terivane-xlsread) is not installed "
                                  "beside the program"));
  QProcess child;
  child.setProgram(program);
  child.setArguments({path});
  child.setStandardInputFile(QProcess::nullDevice());
  // This runs in the child between fork and exec, so the limits bind the reader and not this
  // program. Only calls allowed after a fork belong here.
  child.setChildProcessModifier([] {
    const rlimit memory{kChildMemory, kChildMemory};
    const rlimit seconds{kChildSeconds, kChildSeconds};
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CPU, &seconds);
    setrlimit(RLIMIT_CORE, &noCore);
  });
  child.start();
  if (!child.waitForStarted())
    Fail(fileName, QStringLiteral("the reader of Excel 97-2003 workbooks cannot start (%1)").arg(child.errorString()));
  QByteArray output;
  // The output is collected as it comes, so the child never blocks on a full pipe.
  QElapsedTimer clock;
  clock.start();
  while (child.state() != QProcess::NotRunning) {
    if (clock.elapsed() > kChildWaitMs) {
      // The wait after the kill lets the process end before the QProcess object is destroyed by
      // the exception.
      child.kill();
      child.waitForFinished();
      Damaged(fileName);
    }
    child.waitForReadyRead(100);
    output += child.readAllStandardOutput();
  }
  // Takes what arrived between the last read in the loop and the child's exit.
  output += child.readAllStandardOutput();
  // Checked before the exit code, which means nothing when a signal ended the child, as happens
  // when it crashes or uses up its processor time.
  if (child.exitStatus() != QProcess::NormalExit) Damaged(fileName);
  if (child.exitCode() == kXlsChildRefused) {
    const QString reason = QString::fromUtf8(child.readAllStandardError()).trimmed();
    Fail(fileName, reason.isEmpty() ? QStringLiteral("the file is damaged or is not a workbook") : reason);
  }
  if (child.exitCode() != 0) Damaged(fileName);
  try {
    // A failure here can leave xls half filled; the stream error is turned into the workbook error
    // that callers expect.
    Decode(xls, output);
  } catch (const EStreamError&) {
    Damaged(fileName);
  }
}
