/*
 * Gives the tests a private data root, paths to fixtures, python child processes with their
 * output, and small readers and builders of file bytes. The environment's SetUp exports the folder
 * it made, so a child process can take it up again. The workbook check is a python script that
 * goes through RunPeerPython like the scripts of the tests themselves. The scope objects change
 * process or file system state in the constructor and undo it in the destructor, so they have to
 * be nested, not interleaved.
 */
#include "TestSupport.h"
#include "DamagedFileTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>

#include <sys/stat.h>

#include "support/DataRoot.h"
#include "support/Prompts.h"

#ifndef TERIVANE_TEST_DATA
// Lets the file compile where the build names no fixture folder.
#define TERIVANE_TEST_DATA ""
#endif

void TTestDataRootEnvironment::SetUp()
{
  // A death test runs again in a child that ends without cleaning up: it
  // takes its parent's folder instead of making one it would leave behind.
  QString root = QString::fromLocal8Bit(qgetenv("TERIVANE_TEST_ROOT"));
  // The flag is filled in a death test's child alone, so an ordinary run makes a new folder even
  // when the variable is inherited from outside. A child without the variable also makes its own.
  if (GTEST_FLAG_GET(internal_run_death_test).empty() || root.isEmpty()) {
    fDir = std::make_unique<QTemporaryDir>();
    // A failure leaves SetUp here, before the data root is changed.
    ASSERT_TRUE(fDir->isValid());
    root = fDir->path();
    qputenv("TERIVANE_TEST_ROOT", root.toLocal8Bit());
  }
  SetDataRoot(root);
  // Qt's own locations too, in case anything asks them.
  qputenv("XDG_DATA_HOME", root.toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
}

void TTestDataRootEnvironment::TearDown()
{
  // The root is cleared before the folder is deleted, so it never names a folder that is gone. In
  // a death test's child fDir is null and the reset does nothing.
  SetDataRoot(QString());
  fDir.reset();
}

QString TestDataPath(const QString& relative)
{
  const QString root = QStringLiteral(TERIVANE_TEST_DATA);
  return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
}

QString SharedDataPath(const QString& relative)
{
  // Read at each call, so a test may change the variable in between.
  QString root = qEnvironmentVariable("TERIVANE_SHARED_DATA");
  if (root.isEmpty())
    root = QStringLiteral(TERIVANE_SHARED_DATA);
  // Clean, so a path built here compares equal to one the program resolved.
  return QDir::cleanPath(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
}

TPeerResult RunPeerPython(const QString& script, const QStringList& args, int timeoutMs)
{
  // Starts with exit code -1, which a failed start and a timeout both return unchanged.
  TPeerResult result;
  QProcess proc;
  // After "-c" and the script, python puts the further arguments into sys.argv from index 1.
  QStringList all{QStringLiteral("-c"), script};
  all += args;
  proc.start(QStringLiteral(PEER_PYTHON), all);
  if (!proc.waitForStarted(10000))
    return result;
  // A script that reads its standard input gets end of file at once instead of waiting until the
  // timeout.
  proc.closeWriteChannel();
  if (!proc.waitForFinished(timeoutMs)) {
    // The second wait lets the killed process end before proc is destroyed. Output written up to
    // then is dropped.
    proc.kill();
    proc.waitForFinished();
    result.fStderr = QStringLiteral("timed out");
    return result;
  }
  // The exit code means nothing after a crash, so that becomes -1 too.
  result.fExitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  result.fStdout = QString::fromUtf8(proc.readAllStandardOutput());
  result.fStderr = QString::fromUtf8(proc.readAllStandardError());
  return result;
}

namespace {

// Arguments are the scratch folder, then the workbooks, whose base names must differ because the
// CSV files are named after them. The lock lets one conversion run at a time across processes. For
// =SUM(B2:B4) over 1, 2 and 3 both the CSV cell and the stored result must be 6; "50%" counts as
// 0.5. Text and empty cells are left out, so an average divides by the count of numbers, and one
// without numbers is a fault.
const char* kWorkbookFormulasPython = R"PY(
import csv, math, os, re, subprocess, sys
import openpyxl
from openpyxl.utils import column_index_from_string
out = sys.argv[1]
books = sys.argv[2:]
faults = []
checked = 0
folder = os.path.join(out, "csv")
os.makedirs(folder, exist_ok=True)
# Every sheet, values as stored (not as shown), the office's default settings.
r = subprocess.run(["flock", "/tmp/terivane-soffice.lock", "soffice", "-env:UserInstallation=file://" + out + "/profile",
                    "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                    "--outdir", folder] + books, capture_output=True, timeout=1800)
if r.returncode != 0:
    print("LibreOffice failed:", r.stderr.decode(errors="replace"))
    sys.exit(1)
pattern = re.compile(r"^=\s*(sum|average)\(\s*\$?([A-Z]+)\$?(\d+)\s*:\s*\$?([A-Z]+)\$?(\d+)\s*\)$", re.I)


def number(text):
    # Raw values, but a percentage keeps its sign.
    try:
        if isinstance(text, str) and text.endswith("%"):
            return float(text[:-1]) / 100
        return float(text)
    except (TypeError, ValueError):
        return None


def close(a, b):
    return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-6)


for book in books:
    base = os.path.splitext(os.path.basename(book))[0]
    formulas = openpyxl.load_workbook(book)
    stored = openpyxl.load_workbook(book, data_only=True)
    for ws in formulas.worksheets:
        name = os.path.join(folder, base + "-" + ws.title + ".csv")
        if not os.path.exists(name):
            faults.append("%s: LibreOffice gave no sheet %s" % (book, ws.title))
            continue
        with open(name, encoding="utf-8", newline="") as f:
            grid = list(csv.reader(f))

        def at(row, col):
            return grid[row - 1][col - 1] if row <= len(grid) and col <= len(grid[row - 1]) else ""

        for line in ws.iter_rows():
            for cell in line:
                if not (isinstance(cell.value, str) and cell.value.startswith("=")):
                    continue
                where = "%s!%s%d %s" % (base, cell.column_letter, cell.row, cell.value)
                m = pattern.match(cell.value)
                if not m:
                    faults.append(where + ": a formula this check does not know")
                    continue
                c1, r1, c2, r2 = column_index_from_string(m.group(2).upper()), int(m.group(3)), \
                    column_index_from_string(m.group(4).upper()), int(m.group(5))
                if c1 <= cell.column <= c2 and r1 <= cell.row <= r2:
                    faults.append(where + ": takes in its own cell")
                    continue
                values = [number(at(r, c)) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)]
                values = [v for v in values if v is not None]
                if m.group(1).lower() == "sum":
                    want = sum(values)
                else:
                    want = sum(values) / len(values) if values else None
                shown = number(at(cell.row, cell.column))
                cached = stored[ws.title].cell(cell.row, cell.column).value
                if not close(shown, want):
                    faults.append("%s: LibreOffice shows %r, the rows give %r" % (where, at(cell.row, cell.column), want))
                if not close(cached if isinstance(cached, (int, float)) else None, want):
                    faults.append("%s: the file stores %r, the rows give %r" % (where, cached, want))
                checked += 1
for f in faults:
    print(f)
print("%d formulas checked" % checked)
sys.exit(1 if faults else 0)
)PY";

} // namespace

// The limit of 1900 s lies above the 1800 s the script gives the conversion, so the script's own
// timeout comes first.
TPeerResult CheckWorkbookFormulas(const QStringList& workbooks, const QString& scratchFolder)
{
  return RunPeerPython(QString::fromUtf8(kWorkbookFormulasPython), QStringList{scratchFolder} + workbooks, 1900000);
}

TTempFolderScope::TTempFolderScope(const QString& folder)
    : fOld(qgetenv("TMPDIR")), fHad(qEnvironmentVariableIsSet("TMPDIR"))
{
  qputenv("TMPDIR", folder.toLocal8Bit());
}

TTempFolderScope::~TTempFolderScope()
{
  // An unset and an empty variable both read as empty bytes, so fHad decides between setting and
  // removing.
  if (fHad)
    qputenv("TMPDIR", fOld);
  else
    qunsetenv("TMPDIR");
}

TReadOnlyFolder::TReadOnlyFolder(const QString& folder) : fFolder(folder)
{
  // Permission bits do not stop root, so the probe below finds out whether they were enough.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile probe(folder + "/probe");
  if (!probe.open(QIODevice::WriteOnly)) {
    fLocked = true;
    return;
  }
  probe.close();
  probe.remove();
  // Reached when the probe could be written. Where chattr is missing or refused, fLocked stays
  // false and the caller has to ask Locked().
  fImmutable = QProcess::execute("chattr", {"+i", folder}) == 0;
  fLocked = fImmutable && !QFile(folder + "/probe").open(QIODevice::WriteOnly);
}

// The immutable attribute goes first, since it also blocks the change of permissions. The owner
// gets full access back whatever the folder had before.
TReadOnlyFolder::~TReadOnlyFolder()
{
  if (fImmutable)
    QProcess::execute("chattr", {"-i", fFolder});
  QFile::setPermissions(fFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  // A failed assertion leaves this function alone; the calling test runs on unless it checks for
  // fatal failures.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fileName.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size()) << fileName.toStdString();
}

unsigned UserUmask()
{
  // The mask can be read just by setting it, so it is 0 for a moment. No other thread should
  // create files meanwhile.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return unsigned(mask);
}

unsigned FileMode(const QString& fileName)
{
  struct stat st {};
  // A file that cannot be examined gives 0, the same as one without permission bits.
  return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

int ErrorsNaming(const TScriptedPrompts& prompts, const QString& fileName)
{
  int n = 0;
  // Counts records, not mentions. The match is by substring, so "a.txt" is also found in
  // "data.txt".
  for (const auto& r : prompts.fRecords)
    if (r.fKind == TPromptKind::pkError && r.fText.contains(fileName))
      ++n;
  return n;
}

QByteArray Utf16IniBytes(const QString& text)
{
  QString crlf = text;
  // Line ends are first brought to "\n"; otherwise an existing "\r\n" would become "\r\r\n". Thus
  // "a\r\nb\nc" gives "a\r\nb\r\nc".
  crlf.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  // The byte order mark is added by hand because the encoder writes none by default.
  return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE)(crlf);
}

QByteArray BinaryGarbage()
{
  QByteArray bytes;
  // 37 is odd, so the low byte takes all 256 values before it repeats: 0, 37, 74 and so on to 222,
  // then 3. The 600 bytes hold more than two such rounds, zero bytes included.
  for (int i = 0; i < 600; ++i)
    bytes.append(char((i * 37) & 0xFF));
  return bytes;
}

QByteArray PlaceState(const QString& path)
{
  const QFileInfo info(path);
  // Links are tested first, because isDir follows a link and would report its target.
  if (info.isSymLink())
    return "link " + info.symLinkTarget().toUtf8();
  // Lists the names of the entries, not their contents.
  if (info.isDir())
    return "folder " + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',').toUtf8();
  QFile file(path);
  // An empty file gives "file ", a missing or unreadable one gives no bytes, so the two stay
  // distinct.
  return file.open(QIODevice::ReadOnly) ? "file " + file.readAll() : QByteArray();
}
