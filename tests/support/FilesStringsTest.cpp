/*
 * Checks the support helpers for data folders, files, strings, links, collation and path
 * containment by comparing their results with literal expectations. File tests build their inputs
 * in a QTemporaryDir, mostly through Touch, so the folder goes away with the test. Several helpers
 * depend on process-wide state: the data root, the default QLocale, the URL opener and the memory
 * override. Tests that change one of these put it back before they end, because later tests in the
 * same process would otherwise run with it. Prompts are answered from a scripted queue, so nothing
 * waits for a user.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "support/Collation.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Links.h"
#include "support/Prompts.h"
#include "support/Random.h"
#include "support/Strings.h"
#include "support/System.h"

namespace {

// Creates the parent folders first, so a nested path such as "sub/z/c.gbf" needs no preparation.
// An existing file is truncated, and the bytes reach the disk when f is destroyed on return. A
// failed ASSERT_TRUE leaves only this helper, not the calling test, which then goes on without the
// file.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(DataFolders, LayoutUnderTheDataRoot)
{
  // cleanPath drops a trailing slash, so each expected string below can add exactly one itself.
  const QString root = QDir::cleanPath(DataRoot());
  EXPECT_EQ(GetBaseDataFolder(true), root + "/");
  EXPECT_EQ(GetBaseDataFolder(false), root + "/");
  const QString program = GetDataFolder("Terivane");
  EXPECT_EQ(program, root + "/Velnar/Terivane/");
  // With the second argument left out, the folder must exist after the call; the call with false
  // below is checked only for the path it returns.
  EXPECT_TRUE(QDir(program).exists());
  EXPECT_EQ(GetDataFolder("Common", false), root + "/Velnar/Common/");
  EXPECT_EQ(GetIniFileName("Terivane"), root + "/Velnar/Terivane/Terivane.ini");
  EXPECT_EQ(GetFormSizeFileName("Terivane"), root + "/Velnar/Terivane/FormSize.ini");
}

TEST(DataFolders, UncreatableFolderIsReturnedWithoutFailing)
{
  QTemporaryDir dir;
  // The root is put back straight after the call under test, since other tests read the same
  // global value. No folder can be made below a regular file, so GetDataFolder has to return the
  // path although creating it fails.
  const QString saved = DataRoot();
  Touch(dir.filePath("file"));
  SetDataRoot(dir.filePath("file"));  // a file where the root should be
  const QString folder = GetDataFolder("Terivane");
  SetDataRoot(saved);
  EXPECT_TRUE(folder.endsWith("/Velnar/Terivane/"));
  EXPECT_FALSE(QDir(folder).exists());
}

TEST(Files, FolderWritableProbeLeavesNothing)
{
  QTemporaryDir dir;
  Touch(dir.filePath("chk.tmp"));  // a stale probe of older versions does not matter
  EXPECT_TRUE(IsFolderWritable(dir.path()));
  EXPECT_TRUE(IsFolderWritable(dir.path() + "/"));
  // Proves two things at once: the probe removed whatever it wrote, and it neither reused nor
  // deleted the chk.tmp that was already there.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"chk.tmp"}));
  EXPECT_FALSE(IsFolderWritable(dir.filePath("missing")));
  // The path exists here but is a regular file, which must count as not writable just like the
  // missing folder.
  EXPECT_FALSE(IsFolderWritable(dir.filePath("chk.tmp")));
}

TEST(Files, FileInUseAndEnsureFileClosed)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("Report.xlsx");
  EXPECT_FALSE(IsFileInUse(path));  // missing
  Touch(path);
  EXPECT_FALSE(IsFileInUse(path));
  // An office suite's lock file marks it in use.
  Touch(dir.filePath(".~lock.Report.xlsx#"));
  EXPECT_TRUE(IsFileInUse(path));

  // While the scope lives, Prompts() goes to this script. The lock file stays in place throughout,
  // so EnsureFileClosed finds the file in use, asks, gets true, checks again, asks a second time,
  // gets false and gives up: two records for one call.
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  prompts.QueueAnswer(true);   // OK: still open, asked again
  prompts.QueueAnswer(false);  // Cancel
  EXPECT_FALSE(EnsureFileClosed(path));
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_EQ(prompts.fRecords[0].fText,
            "Please Close File (Report.xlsx): Press Cancel to skip, or once closed press OK to Save");
  QFile::remove(dir.filePath(".~lock.Report.xlsx#"));
  EXPECT_TRUE(EnsureFileClosed(path));
  // The count is still 2 because a file that is free at the first check is accepted without
  // asking.
  EXPECT_EQ(prompts.fRecords.size(), 2u);
}

// Record locks belong to a process, and a process never conflicts with its own. The lock therefore
// has to be taken in a forked child for IsFileInUse to see it from here.
TEST(Files, FileInUseByAnotherProcessLock)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("locked.csv");
  Touch(path);
  // A write lock held by a child process.
  const pid_t child = fork();
  if (child == 0) {
    // A write lock needs a descriptor open for writing, hence O_RDWR.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    // The braces zero l_start and l_len; from SEEK_SET, a length of 0 covers the file to its end.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_SETLK, &lock);
    ::sleep(5);
    // _exit skips destructors and exit handlers. A normal return would run the child through the
    // rest of the test and remove the parent's temporary folder.
    _exit(0);
  }
  // The child may not have its lock yet, so this polls up to 100 times with 20 ms between tries.
  // That is about 2 seconds of waiting, well inside the 5 seconds the child holds the lock.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = IsFileInUse(path);
    if (!seen)
      ::usleep(20000);
  }
  ::kill(child, SIGKILL);
  // Waiting for the killed child makes sure it has ended and its lock is gone before the last
  // check expects the file to be free.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(IsFileInUse(path));
}

TEST(Files, SizeTimeAndSearch)
{
  QTemporaryDir dir;
  Touch(dir.filePath("b.GBF"), QByteArray(1234, 'x'));
  Touch(dir.filePath("a.gbf"));
  Touch(dir.filePath("noext"));
  Touch(dir.filePath("sub/z/c.gbf"));
  Touch(dir.filePath("sub/d.gbf"));
  Touch(dir.filePath("sub/e.txt"));
  EXPECT_EQ(GetFileSize64(dir.filePath("b.GBF")), 1234);
  EXPECT_EQ(GetFileSize64(dir.filePath("none")), -1);
  EXPECT_THROW(GetFileLastWriteTime(dir.filePath("none")), std::runtime_error);
  // A minute of slack allows for slow runs and coarse file times.
  EXPECT_LE(qAbs(GetFileLastWriteTime(dir.filePath("a.gbf")).secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_TRUE(GetTempFolder().endsWith('/'));

  // The list starts with an entry to show that FindFiles appends instead of clearing. The pattern
  // *.gbf also has to match b.GBF, so letter case is ignored.
  QStringList list{"kept"};
  FindFiles(dir.path(), "*.gbf", true, list);
  const QString p = dir.path() + "/";
  EXPECT_EQ(list, QStringList({"kept", p + "a.gbf", p + "b.GBF", p + "sub/d.gbf", p + "sub/z/c.gbf"}));
  list.clear();
  // "*.*" also matches a name without a dot, as the entry noext shows. The trailing slash on the
  // folder must not be doubled in the results, and false keeps the search out of sub.
  FindFiles(dir.path() + "/", "*.*", false, list);
  EXPECT_EQ(list, QStringList({p + "a.gbf", p + "b.GBF", p + "noext"}));
}

TEST(Files, NamesAndPaths)
{
  // Quote, percent, star, both slashes and the bar become "-", a colon becomes " -", angle
  // brackets become round ones and a question mark becomes a space.
  EXPECT_EQ(MakeValidFileName("a\"b%c*d/e\\f|g:h<i>j?k"), "a-b-c-d-e-f-g -h(i)j k");
  // With true the text is treated as a path: separators and the drive colon stay. In the next case
  // only the last component changes, so a:b survives as a folder while c:d becomes "c -d". With
  // false even "C:\x" is one name: the colon gives " -" and the backslash "-", together "C --x".
  EXPECT_EQ(MakeValidFilePath("C:\\Data\\Re:port?.xlsx", true), "C:\\Data\\Re -port .xlsx");
  EXPECT_EQ(MakeValidFilePath("/home/a:b/c:d", true), "/home/a:b/c -d");
  EXPECT_EQ(MakeValidFilePath("C:\\x", false), "C --x");

  // The maximum decides whether to shorten, but does not bound the result: the root or first
  // folder and the last component are kept, so a limit of 10 still gives the 14 characters of
  // "C:/../abcdefgh". Backslashes turn into slashes even when the path fits, and a name without
  // separators comes back whole although it is longer than 3.
  struct Case { const char* path; int max; const char* result; } cases[] = {
      {"C:\\Folder1\\Folder2\\abcdefgh", 10, "C:/../abcdefgh"},
      {"C:\\Folder1\\Folder2\\abcdefgh", 100, "C:/Folder1/Folder2/abcdefgh"},
      {"/home/user/docs/file.txt", 12, "/home/../file.txt"},
      {"noseparator", 3, "noseparator"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShortenPath(c.path, c.max), c.result) << c.path;

  // The base folder may be given with or without its trailing slash, in both directions. Expanding
  // also drops "." steps and accepts backslashes.
  EXPECT_EQ(GetRelativePath("/data/geo/US/zips.gbf", "/data/geo"), "US/zips.gbf");
  EXPECT_EQ(GetRelativePath("/data/other/x.gbf", "/data/geo/"), "../other/x.gbf");
  EXPECT_EQ(ExpandRelativePath("../other/./x.gbf", "/data/geo"), "/data/other/x.gbf");
  EXPECT_EQ(ExpandRelativePath("..\\other\\x.gbf", "/data/geo/"), "/data/other/x.gbf");
}

TEST(Strings, WordsCaseAndInitials)
{
  EXPECT_EQ(RandomHexChars(0), "");
  // 24 hex digits hold 96 random bits, so a repeat among 50 strings means a broken generator and
  // not bad luck.
  QSet<QString> ids;
  for (int i = 0; i < 50; ++i) {
    const QString id = RandomHexChars(24);
    ASSERT_EQ(id.size(), 24);
    for (QChar c : id)
      ASSERT_TRUE(QString("0123456789ABCDEF").contains(c));
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 50);

  // Runs of spaces are kept as they are. Only a to z are raised at the start of a word: "émile"
  // keeps its small é, while in "ÉCOLE" the letters after the first are lowered.
  EXPECT_EQ(ProperCase("nEW  yORK"), "New  York");
  EXPECT_EQ(ProperCase(""), "");
  EXPECT_EQ(ProperCase("x"), "X");
  EXPECT_EQ(ProperCase(QString::fromUtf8("émile ÉCOLE")), QString::fromUtf8("émile École"));
  EXPECT_EQ(GetInitials("Ann  Marie Lee"), "AML");
  // Words are numbered from 0 and each single space separates. "one two  three" is thus "one",
  // "two", "" and "three", which is why index 2 is empty and index 3 gives the last word. An index
  // out of range, negative included, gives an empty string.
  EXPECT_EQ(GetWord("one two  three", 1), "two");
  EXPECT_EQ(GetWord("one two  three", 2), "");
  EXPECT_EQ(GetWord("one two  three", 3), "three");
  EXPECT_EQ(GetWord("one", -1), "");
  EXPECT_EQ(GetWord("one", 1), "");
}

TEST(Strings, JoinedWordsAreComposedOnce)
{
  // If one side already contains the other as whole words, the longer side is returned alone;
  // otherwise both are joined with a space. "12017" contains "2017" only as part of a word, so it
  // is joined. Case is ignored, and for "Area" and "area" the first spelling wins. Outer spaces
  // are trimmed and an empty side adds nothing.
  const struct {
    const char *fFirst, *fSecond, *fJoined;
  } cases[] = {
      {"US Counties 2017", "2017", "US Counties 2017"},
      {"US Counties", "2017", "US Counties 2017"},
      {"US", "US Counties 2017", "US Counties 2017"},
      {"US", "USA Counties", "US USA Counties"},   // whole words only
      {"Counties 12017", "2017", "Counties 12017 2017"},
      {"Area", "area", "Area"},
      {" Zip Codes ", "", "Zip Codes"},
      {"", "2017", "2017"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinWords(c.fFirst, c.fSecond), c.fJoined) << c.fFirst << " + " << c.fSecond;
}

TEST(Strings, Splitting)
{
  QStringList list{"old"};
  // The old content is replaced. Empty fields count, including the one after a trailing comma, yet
  // an empty text gives no fields at all instead of one empty field.
  SplitString("a,,b c,", ',', list);
  EXPECT_EQ(list, QStringList({"a", "", "b c", ""}));
  SplitString("", ',', list);
  EXPECT_TRUE(list.isEmpty());
  // A comma between quotes does not split, and a doubled quote inside a quoted field stands for
  // one quote.
  SplitString("\"x,y\",\"say \"\"hi\"\"\",z", ',', list);
  EXPECT_EQ(list, QStringList({"x,y", "say \"hi\"", "z"}));

  SplitStringMulti("a;bXc", {}, list);
  EXPECT_EQ(list, QStringList({"a;bXc"}));
  SplitStringMulti("a;b|c", {';', '|'}, list);
  EXPECT_EQ(list, QStringList({"a", "b", "c"}));
  // A letter used as a separator matches in either case, so "x" splits at "X" too. With an empty
  // set of separators, as above, the whole text is one field.
  SplitStringMulti("1x2X3", {',', 'x'}, list);
  EXPECT_EQ(list, QStringList({"1", "2", "3"}));

  SplitByText(list, "", " - ");
  EXPECT_TRUE(list.isEmpty());
  SplitByText(list, "alone", " - ");
  EXPECT_EQ(list, QStringList({"alone"}));
  // The two separators after b follow each other directly, which leaves an empty item between
  // them.
  SplitByText(list, "a - b -  - c", " - ");
  EXPECT_EQ(list, QStringList({"a", "b", "", "c"}));
}

TEST(Strings, CommandLine)
{
  // Backslashes are special only in front of a quote. Three and a quote give one backslash and a
  // literal quote; two and a quote give one backslash, and the quote then opens a quoted stretch,
  // so c\\"d e" becomes c\d e. In a\\b no quote follows and both stay. A pair of quotes alone is
  // an empty parameter, and a tab or the character 0x01 separates like a space.
  struct Case { const char* text; QStringList params; } cases[] = {
      {R"(prog.exe "C:\My Files\a.terivane" /S)", {"prog.exe", R"(C:\My Files\a.terivane)", "/S"}},
      {R"(p a\\\"b c\\"d e" f)", {"p", R"(a\"b)", R"(c\d e)", "f"}},
      {R"(p a\\b "" x)", {"p", R"(a\\b)", "", "x"}},
      {"p\t\x01q", {"p", "q"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitCommandLine(c.text), c.params) << c.text;
  // Parameter 0 is the program itself, and an index past the count gives an empty string.
  EXPECT_EQ(CommandLineParam(0), QCoreApplication::applicationFilePath());
  EXPECT_EQ(CommandLineParam(CommandLineParamCount() + 1), "");
  EXPECT_FALSE(HasCommandLineParam("/no-such-switch"));
  EXPECT_TRUE(SameTextAscii("/shp", "/SHP"));
  // Only A to Z are folded, so accented letters that differ in case are different.
  EXPECT_FALSE(SameTextAscii(QString::fromUtf8("é"), QString::fromUtf8("É")));
}

TEST(System, FloatsWithEitherSeparator)
{
  for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
    // A default-constructed QLocale takes the current default, so it has to be made before
    // setDefault replaces it.
    QLocale saved;
    QLocale::setDefault(locale);
    // When both separators occur, the last one is the decimal sign and the other only groups
    // digits, so "1,234.5" and "1.234,5" are both 1234.5. A separator on its own is always
    // decimal: "1,234" is 1.234, not 1234. The same table must hold under both locales.
    struct Case { const char* text; double value; } cases[] = {
        {"3,5", 3.5}, {"3.5", 3.5}, {"1,234.5", 1234.5}, {"1.234,5", 1234.5}, {"1,234", 1.234},
        {"7.", 7.0}, {"7,", 7.0}, {" 42 ", 42.0}, {"-0,25", -0.25}, {"1e3", 1000.0}};
    for (const auto& c : cases)
      EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(c.text), c.value) << c.text;
    EXPECT_THROW(StrToFloatAnySeparator("abc"), std::invalid_argument);
    EXPECT_THROW(StrToFloatAnySeparator(""), std::invalid_argument);
    EXPECT_THROW(StrToFloatAnySeparator("1.2.3"), std::invalid_argument);
    QLocale::setDefault(saved);
  }
  EXPECT_GT(GetPhysicalMemoryGB(), 0.1);
  // Available memory: /proc/meminfo's figure, at most the physical memory,
  // unless a test sets it.
  const std::int64_t available = GetAvailablePhysicalMemory();
  EXPECT_GT(available, 0);
  // The factor 1.001 absorbs rounding in the figure given in units of 2^30 bytes.
  EXPECT_LE(double(available), GetPhysicalMemoryGB() * double(1LL << 30) * 1.001);
  SetAvailablePhysicalMemoryOverride(12345);
  EXPECT_EQ(GetAvailablePhysicalMemory(), 12345);
  // A value of -1 ends the override. The next check can tell because the real figure is far above
  // 12345.
  SetAvailablePhysicalMemoryOverride(-1);
  EXPECT_GT(GetAvailablePhysicalMemory(), 12345);
  EXPECT_FALSE(GetProgramVersion().isEmpty());
  EXPECT_EQ(GetProgramVersion().count('.'), 3);
  EXPECT_FALSE(IsKeyDown(Qt::Key_F7));
}

TEST(Links, OnlySafeLinksAreOpened)
{
  QTemporaryDir dir;
  Touch(dir.filePath("report.xlsx"));
  Touch(dir.filePath("tool.sh"));
  QFile(dir.filePath("tool.sh")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QList<QUrl> opened;
  // Collects the URLs instead of opening them, so nothing is started on the machine running the
  // test.
  SetUrlOpener([&](const QUrl& url) { opened << url; return true; });
  struct Case { QString link; QString url; } cases[] = {
      {"www.example.com/x", "http://www.example.com/x"},
      {"WwW.example.com", "http://www.example.com"},
      {"Ftp.example.com", "ftp://ftp.example.com"},
      {"ann@example.com", "mailto:ann@example.com"},
      {"https://example.com/a?b=c", "https://example.com/a?b=c"},
      {"@example.com", ""},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"javascript:alert(1)", ""},
      {"smb://host/share", ""},
      {"C:\\Windows\\x.exe", ""},
      {dir.filePath("report.xlsx"), QUrl::fromLocalFile(dir.filePath("report.xlsx")).toString()},
      {dir.filePath("tool.sh"), ""},
      {dir.filePath("missing.pdf"), ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    opened.clear();
    // The return value and the opener must agree: true goes with a URL passed on, false with none.
    EXPECT_EQ(OpenLink(c.link), !c.url.isEmpty()) << c.link.toStdString();
    EXPECT_EQ(opened.isEmpty() ? QString() : opened.first().toString(), c.url) << c.link.toStdString();
  }
  opened.clear();
  EXPECT_TRUE(ShellOpen(dir.filePath("report.xlsx")));
  EXPECT_FALSE(ShellOpen(dir.filePath("tool.sh")));
  // Two calls but one URL: the refused script never reached the opener.
  EXPECT_EQ(opened.size(), 1);
  // The opener holds a reference to the local list, so it must be removed before the list is
  // destroyed.
  SetUrlOpener({});
}

TEST(Links, SheetNames)
{
  QStringList used;
  // Square brackets become curly ones; slash, colon, star and question mark each become "-".
  EXPECT_EQ(MakeSheetName("Region [North]/South: a*b?", &used), "Region {North}-South- a-b-");
  // This name has 38 characters and a sheet name may have 31. A repeat cuts the base further to
  // make room for its number: 29 characters plus "02" is 31 again. The upper-case variant gets
  // "03", so names differing only in case count as the same. Each result is added to the list.
  const QString longName = "Territories of the North East Division";
  EXPECT_EQ(MakeSheetName(longName, &used), longName.left(31));
  EXPECT_EQ(MakeSheetName(longName, &used), longName.left(29) + "02");
  EXPECT_EQ(MakeSheetName(longName.toUpper(), &used), longName.toUpper().left(29) + "03");
  EXPECT_EQ(used.size(), 4);
  // Without a list there is nothing to compare with; a number passed in is still appended, padded
  // to two digits.
  EXPECT_EQ(MakeSheetName("x", nullptr), "x");
  EXPECT_EQ(MakeSheetName("x", nullptr, 7), "x07");
  QStringList many;
  // The first name has no number and the second gets "02", so the entry at index 98 is "Sheet99".
  // At the hundredth the number simply grows to three digits.
  for (int i = 0; i < 100; ++i)
    MakeSheetName("Sheet", &many);
  EXPECT_EQ(many.last(), "Sheet100");
  EXPECT_EQ(many.at(98), "Sheet99");
}

namespace {

// An in-memory grid that stands in for a real one in AutoSizeGridColumns. Its AutoSizeColumn
// measures each row, headers included, at 7.5 units per character. A header is therefore ignored
// only if the code under test takes it out of the cells while measuring.
class TFakeGrid : public IAutoSizeGrid {
public:
  QList<QStringList> fCells;  // [column][row]
  QList<double> fWidths;
  // Goes up on BeginUpdate and down on EndUpdate, so 0 at the end means the calls were paired.
  int fUpdates = 0;
  void BeginUpdate() override { ++fUpdates; }
  void EndUpdate() override { --fUpdates; }
  QString Cell(int c, int r) const override { return fCells[c][r]; }
  void SetCell(int c, int r, const QString& t) override { fCells[c][r] = t; }
  void AutoSizeColumn(int c) override
  {
    int longest = 0;
    for (const QString& t : fCells[c])
      longest = qMax(longest, int(t.size()));
    fWidths[c] = longest * 7.5;
  }
  double ColumnWidth(int c) const override { return fWidths[c]; }
  // The width arrives as an int, so 41.25 is stored as 41.
  void SetColumnWidth(int c, int w) override { fWidths[c] = w; }
};

}  // namespace

TEST(Links, AutoSizeGridColumnsIgnoresHeaders)
{
  TFakeGrid grid;
  grid.fCells = {{"Name", "a"}, {"A very long header", "12345"}, {"H", "123"}, {"Keep", "x"}};
  grid.fWidths = {10, 10, 10, 99};
  // Sizes columns 0 to 2 with one header row, a factor of 1.1 and a least width of 20. The longest
  // cell is "12345", and all three columns take its width, even the one holding just "a". Column 3
  // is outside the range and keeps 99.
  AutoSizeGridColumns(grid, 0, 2, 1.1, 1, 20);
  EXPECT_EQ(grid.fWidths, QList<double>({41, 41, 41, 99}));  // 5 * 7.5 * 1.1 = 41.25
  // The header has to be back in its cell after the measuring.
  EXPECT_EQ(grid.fCells[1][0], "A very long header");
  EXPECT_EQ(grid.fUpdates, 0);
  // One character gives 7.5, so the least width of 50 decides.
  AutoSizeGridColumns(grid, 0, 0, 1.0, 1, 50);
  EXPECT_EQ(grid.fWidths[0], 50);
}

TEST(Collation, FixedOrderWhateverTheLocale)
{
  // Swedish places Ö after Z. If the default locale had any influence, "Öl" would end up behind
  // "zeta".
  QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
  QStringList list{"b", "B", "a", "A", "item10", "item9", QString::fromUtf8("Öl"), "Oz", "zeta"};
  CollateSort(list);
  QLocale::setDefault(saved);
  // en_US: case-sensitive with lower case first, digits one by one, Ö beside O.
  EXPECT_EQ(list, QStringList({"a", "A", "b", "B", "item10", "item9", QString::fromUtf8("Öl"), "Oz",
                               "zeta"}));
  EXPECT_LT(CollateCompare("a", "B"), 0);
  EXPECT_NE(CollateCompare("a", "A"), 0);
  EXPECT_EQ(CollateCompare("same", "same"), 0);
}

TEST(Collation, SortByKeysAgreesWithComparison)
{
  // Mixed case, punctuation, digits and accents, with repeats to check stability.
  const QStringList pool{"a-b", "ab", "AB", "a b", "10", "9", "x_1", "X1", QString::fromUtf8("é"), "e", "E", "ab"};
  // The fixed seed gives the same items on each run, so a failure can be repeated.
  TRandomSource rnd(7);
  std::vector<std::pair<QString, int>> items;
  // Two picks from 12 entries allow at most 144 different texts, so 600 items must contain
  // repeats. The index stored with each text tells equal ones apart and makes a lost order
  // visible.
  for (int i = 0; i < 600; ++i)
    items.emplace_back(pool[int(rnd.NextInt(pool.size()))] + pool[int(rnd.NextInt(pool.size()))], i);
  auto expected = items;
  // The reference result compares pair by pair with CollateLess; CollateStableSort gets only a
  // function that returns the text of an item, and must reach the same order.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& x, const auto& y) { return CollateLess(x.first, y.first); });
  CollateStableSort(items.begin(), items.end(), [](const auto& x) -> const QString& { return x.first; });
  EXPECT_EQ(items, expected);
}

namespace {

struct TSafeComponentCase {
  QString fInput;
  QString fExpected;
};

}  // namespace

TEST(SafeFileComponent, GivesOneSafeComponent)
{
  // 300 characters make 900 bytes. The limit is 255 bytes of UTF-8, not characters, so 85 of them
  // fit exactly.
  const QString cjk300 = QString(300, QChar(0x6F22));  // 3 UTF-8 bytes each
  // A name with nothing left becomes "_". Leading dots go, but a space behind them stays, so ". x"
  // gives " x"; at the end both dots and spaces go. "US: Zip?" first becomes "US - Zip " and then
  // loses the final space. Control characters, Unicode noncharacters and unpaired surrogates are
  // dropped, while a proper surrogate pair is kept.
  const TSafeComponentCase cases[] = {
      {QString(), QStringLiteral("_")},
      {QStringLiteral("."), QStringLiteral("_")},
      {QStringLiteral(".."), QStringLiteral("_")},
      {QStringLiteral("a/b"), QStringLiteral("a-b")},
      {QStringLiteral("a\\b"), QStringLiteral("a-b")},
      {QStringLiteral("a\tb\x7F" "c"), QStringLiteral("abc")},
      {QStringLiteral("Name. . "), QStringLiteral("Name")},
      {QStringLiteral("US: Zip?"), QStringLiteral("US - Zip")},
      {cjk300, QString(85, QChar(0x6F22))},
      {QStringLiteral(".hidden (T11)"), QStringLiteral("hidden (T11)")},
      {QStringLiteral("...x."), QStringLiteral("x")},
      {QStringLiteral(". x"), QStringLiteral(" x")},
      {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFDD0) + QStringLiteral("b"), QStringLiteral("ab")},
      {QString::fromUtf8("a\xF4\x8F\xBF\xBF" "b\xF0\x9F\xBF\xBE" "c"), QStringLiteral("abc")},  // U+10FFFF, U+1FFFE
      {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00), QStringLiteral("ab")},
      {QString::fromUtf8("\xF0\x9F\x98\x80" "!"), QString::fromUtf8("\xF0\x9F\x98\x80" "!")},
  };
  for (const auto& c : cases) {
    const QString out = SafeFileComponent(c.fInput);
    EXPECT_EQ(out, c.fExpected) << c.fInput.toStdString();
    EXPECT_LE(out.toUtf8().size(), 255);
  }
  // A cut never splits a character of two UTF-16 units.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(70);  // 4 bytes each
  // 63 characters take 252 bytes and a 64th would need 256, so the cut falls below the limit
  // instead of inside a character.
  EXPECT_EQ(SafeFileComponent(emoji), QString::fromUtf8("\xF0\x9F\x98\x80").repeated(63));
}

TEST(IsPathInside, ResolvesCanonically)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  const QString outside = dir.path() + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
  ASSERT_TRUE(QDir().mkpath(outside));
  // A link inside root that leads out of it: comparing the path text alone would accept anything
  // below it.
  ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));
  // The target need not exist, nor its parent folders, as a/b/c.gbf shows. Root itself is not
  // inside root, and "rootx/y" shares only the leading letters, not the folder. ".." steps count
  // by where they end up.
  const struct {
    QString fPath;
    bool fInside;
  } cases[] = {
      {root + QStringLiteral("/sub/new.gbf"), true},
      {root + QStringLiteral("/a/b/c.gbf"), true},
      {root + QStringLiteral("/sub/../x.gbf"), true},
      {root, false},
      {root + QStringLiteral("/.."), false},
      {root + QStringLiteral("/../outside/x"), false},
      {root + QStringLiteral("/link/x.gbf"), false},
      {root + QStringLiteral("x/y"), false},
      {QString(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPathInside(c.fPath, root), c.fInside) << c.fPath.toStdString();
  // A root that does not exist contains nothing.
  EXPECT_FALSE(IsPathInside(root + QStringLiteral("/x"), dir.path() + QStringLiteral("/missing")));
}
