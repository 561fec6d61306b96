/*
 * Checks the list of recently used files: pinned entries stand before unpinned ones, a maximum
 * limits the unpinned, a handler is told of changes, and the list is kept in a JSON file. The
 * fixture gives each test an emptied list file and a temporary folder, and Names turns a list into
 * a short text to compare. A TMRU reads its file when constructed, so tests write the JSON first
 * and construct afterwards. Where the written file matters, the object lives in an inner block
 * that ends before the file is read.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "project/MRU.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {

// Every test uses its own application name, so its own "MRU.json".
class MRUTest : public ::testing::Test {
protected:
  // The data folder outlives a test run, so a list left by an earlier run would be loaded by the
  // first TMRU. Only MRU.json is removed here; tests that make other files there remove them
  // themselves.
  void SetUp() override
  {
    fApp = QStringLiteral("MRU_") + QString::fromLatin1(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    QFile::remove(GetDataFolder(fApp) + "MRU.json");
    ASSERT_TRUE(fDir.isValid());
  }
  // Creates an empty file in the temporary folder and gives its path.
  QString MakeFile(const QString& name)
  {
    // The files have to exist, because AddRecent does not add a path that is missing.
    const QString path = fDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QString MruFile() const { return GetDataFolder(fApp) + "MRU.json"; }
  // The file is closed on return, so a TMRU constructed next sees the whole text. A failed ASSERT
  // leaves this helper only, not the calling test.
  void WriteMru(const QByteArray& text)
  {
    QFile f(MruFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The entries' names in the temporary folder, '*' after a pinned one.
  std::string Names(const TMRU& mru) const
  {
    QStringList parts;
    for (int i = 0; i < mru.Count(); ++i)
      parts << QDir(fDir.path()).relativeFilePath(mru.RecentFile(i)) + (mru.Pinned(i) ? "*" : "");
    return parts.join(',').toStdString();
  }

  QString fApp;
  // Each test runs on a new fixture object, so it starts with an empty folder, which is deleted
  // with its content afterwards.
  QTemporaryDir fDir;
};

}  // namespace

TEST_F(MRUTest, AddRecentOrdersGroups)
{
  TMRU mru(fApp, 20);
  for (const char* n : {"a", "b", "c", "d"})
    mru.AddRecent(MakeFile(n));
  EXPECT_EQ(Names(mru), "d,c,b,a");
  mru.SetPinned(2, true);  // b
  EXPECT_EQ(Names(mru), "b*,d,c,a");
  mru.AddRecent(fDir.filePath("a"));  // unpinned: head of the unpinned group
  EXPECT_EQ(Names(mru), "b*,a,d,c");
  // A newly pinned entry goes before those already pinned: index 3 of "b*,a,d,c" is c, and it
  // lands ahead of b.
  mru.SetPinned(3, true);  // c
  EXPECT_EQ(Names(mru), "c*,b*,a,d");
  mru.AddRecent(fDir.filePath("b"));  // pinned: the very top, still pinned
  EXPECT_EQ(Names(mru), "b*,c*,a,d");
  // The whole path is upper-cased, so this lookup has to ignore case, unlike Delete by name.
  mru.SetPinnedByFileName(fDir.filePath("D").toUpper(), true);
  EXPECT_EQ(Names(mru), "d*,b*,c*,a");
  // Unpinning the first of three pinned entries puts it at the head of the unpinned.
  mru.SetPinned(0, false);
  EXPECT_EQ(Names(mru), "b*,c*,d,a");
  EXPECT_EQ(mru.PinnedCount(), 2);
  EXPECT_EQ(mru.UnpinnedCount(), 2);
  // An index outside the list gives an empty name or false instead of failing.
  EXPECT_EQ(mru.RecentFile(9), "");
  EXPECT_FALSE(mru.Pinned(-1));
}

TEST_F(MRUTest, MaximumCountsOnlyUnpinned)
{
  TMRU mru(fApp, 20);
  for (int i = 0; i < 3; ++i) {
    mru.AddRecent(MakeFile(QString("p%1").arg(i)));
    // A new file enters at the head of the unpinned group, whose index equals PinnedCount(), so
    // this pins the file just added: index 0, then 1, then 2.
    mru.SetPinned(mru.PinnedCount(), true);
  }
  for (int i = 0; i < 25; ++i)
    mru.AddRecent(MakeFile(QString("f%1").arg(i, 2, 10, QChar('0'))));
  // The 3 pinned entries come on top of the maximum of 20. Index 3 is therefore the newest
  // unpinned file and index 22 the twentieth, f24 down to f05.
  EXPECT_EQ(mru.Count(), 23);
  EXPECT_EQ(mru.PinnedCount(), 3);
  EXPECT_EQ(mru.RecentFile(3), fDir.filePath("f24"));
  EXPECT_EQ(mru.RecentFile(22), fDir.filePath("f05"));  // f00..f04, the oldest, dropped

  struct TCase {
    int value;
    int maximum;
    int count;
  };
  // The cases run in turn on one list, and dropped entries do not come back, so the 5 has to be
  // first: 3 + 5 = 8. Values below 1 are raised to 1, which leaves 3 + 1 = 4.
  for (const TCase c : {TCase{5, 5, 8}, TCase{0, 1, 4}, TCase{-3, 1, 4}, TCase{1, 1, 4}}) {
    mru.SetMaximum(c.value);
    EXPECT_EQ(mru.Maximum(), c.maximum) << c.value;
    EXPECT_EQ(mru.Count(), c.count) << c.value;
  }
  EXPECT_EQ(mru.RecentFile(3), fDir.filePath("f24"));
}

TEST_F(MRUTest, HandlerAndFolders)
{
  TMRU mru(fApp, 20);
  mru.AddRecent(MakeFile("a"));
  int calls = 0;
  int lastCount = -1;
  mru.SetOnAddRecentFiles([&](TMRU* sender, const std::vector<TMRUEntry>& files) {
    EXPECT_EQ(sender, &mru);
    ++calls;
    lastCount = int(files.size());
  });
  EXPECT_EQ(calls, 1);  // at once, with the current list
  EXPECT_EQ(lastCount, 1);

  QDir(fDir.path()).mkdir("repo");
  mru.AddRecent(fDir.filePath("repo"));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Names(mru), "repo,a");
  // A missing path is not added, yet the handler is told all the same.
  mru.AddRecent(fDir.filePath("missing"));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(mru.Count(), 2);

  mru.SetAllowFolder(false);  // drops the folder, tells nobody
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Names(mru), "a");
  mru.AddRecent(fDir.filePath("repo"));
  EXPECT_EQ(calls, 4);  // told although nothing was added
  EXPECT_EQ(Names(mru), "a");

  mru.Delete(7);  // outside the list: nothing
  EXPECT_EQ(calls, 4);
  // The entry is "a", so nothing matches and the count stays 1, but the handler is still called.
  // Delete with an index outside the list calls nobody.
  mru.Delete(fDir.filePath("A"));  // exact comparison
  EXPECT_EQ(mru.Count(), 1);
  EXPECT_EQ(calls, 5);
  mru.Delete(0);
  EXPECT_EQ(mru.Count(), 0);
  EXPECT_EQ(calls, 6);
}

TEST_F(MRUTest, FileFormIsIndentedCrLfWithBom)
{
  const QString a = MakeFile("a");
  const QString b = MakeFile("b");
  {
    TMRU mru(fApp, 20);
    mru.AddRecent(a);
    mru.AddRecent(b);
    // b was added last and stands at 0, so index 1 is a; pinning moves it to the front, and the
    // file lists it first.
    mru.SetPinned(1, true);
  }
  QFile f(MruFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Compared byte for byte: "Pinned" is left out for an unpinned entry, and no line break follows
  // the last brace. The paths are inserted as they are, so they must hold no character that JSON
  // escapes.
  const QByteArray expected = "\xEF\xBB\xBF{\r\n"
                              "    \"Maximum Capacity\": 20,\r\n"
                              "    \"Allow Folders\": true,\r\n"
                              "    \"Most Recently Used Files\": [\r\n"
                              "        {\r\n"
                              "            \"File Name\": \"" + a.toUtf8() + "\",\r\n"
                              "            \"Pinned\": true\r\n"
                              "        },\r\n"
                              "        {\r\n"
                              "            \"File Name\": \"" + b.toUtf8() + "\"\r\n"
                              "        }\r\n"
                              "    ]\r\n"
                              "}";
  EXPECT_EQ(f.readAll(), expected);

  // The utf-8-sig codec takes off the byte order mark, which json.load would refuse. list(d) keeps
  // the order of the members in the file.
  const TPeerResult peer = RunPeerPython(
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8-sig'))\n"
      "print(list(d), d['Maximum Capacity'], [sorted(e) for e in d['Most Recently Used Files']])\n",
      {MruFile()});
  EXPECT_EQ(peer.fExitCode, 0) << peer.fStderr.toStdString();
  EXPECT_EQ(peer.fStdout.trimmed(),
            "['Maximum Capacity', 'Allow Folders', 'Most Recently Used Files'] 20 "
            "[['File Name', 'Pinned'], ['File Name']]");

  // Read back in a new object; an empty list is written as [].
  TMRU again(fApp, 3);
  EXPECT_EQ(Names(again), "a*,b");
  // The 20 stored in the file wins over the 3 given to the constructor.
  EXPECT_EQ(again.Maximum(), 20);
  EXPECT_EQ(again.FileName(), MruFile());
}

TEST_F(MRUTest, RefreshDropsGoneAndDuplicatesAndPinsFirst)
{
  const QString a = MakeFile("a");
  const QString b = MakeFile("b");
  const QString upperA = MakeFile("A");  // differs from a by case only
  // Of the seven items three remain. The missing file goes, A goes as a duplicate of a and its pin
  // is not passed on, and the 7 and the object without a name are skipped. The pinned b moves to
  // the front, then come a and the folder.
  WriteMru("{\"Maximum Capacity\": 2, \"Allow Folders\": false, \"Most Recently Used Files\": ["
           "{\"File Name\": \"" + fDir.filePath("gone").toUtf8() + "\"},"
           "{\"File Name\": \"" + a.toUtf8() + "\"},"
           "{\"File Name\": \"" + upperA.toUtf8() + "\", \"Pinned\": true},"
           "7, {\"Pinned\": true},"
           "{\"File Name\": \"" + b.toUtf8() + "\", \"Pinned\": true},"
           "{\"File Name\": \"" + fDir.path().toUtf8() + "\"}]}");
  int calls = 0;
  TMRU mru(fApp, 20);
  mru.SetOnAddRecentFiles([&](TMRU*, const std::vector<TMRUEntry>&) { ++calls; });
  EXPECT_EQ(mru.Maximum(), 2);
  EXPECT_FALSE(mru.AllowFolder());
  // The folder is kept whatever AllowFolder says; Maximum is not applied here.
  ASSERT_EQ(mru.Count(), 3);
  EXPECT_EQ(mru.RecentFile(0), b);
  EXPECT_TRUE(mru.Pinned(0));
  EXPECT_EQ(mru.RecentFile(1), a);
  EXPECT_FALSE(mru.Pinned(1));
  EXPECT_EQ(mru.RecentFile(2), fDir.path());
  // Setting the handler has already called it, so the count is reset to see Refresh alone.
  calls = 0;
  mru.Refresh();
  EXPECT_EQ(calls, 1);

  // The third text is valid JSON but no object, and the last has a maximum that is no integer.
  // Each leaves an empty list and the constructor's maximum.
  for (const char* damaged : {"", "not json", "[1,2]", "{\"Maximum Capacity\": 2.5}"}) {
    WriteMru(damaged);
    TMRU broken(fApp, 20);
    EXPECT_EQ(broken.Count(), 0) << damaged;
    EXPECT_EQ(broken.Maximum(), 20) << damaged;
  }
}

TEST_F(MRUTest, FileInUseIsNotWritten)
{
  const QString a = MakeFile("a");
  WriteMru("{\"Most Recently Used Files\": []}");
  const QString lock = GetDataFolder(fApp) + ".~lock.MRU.json#";
  {
    QFile f(lock);
    // An empty lock file is enough; its presence marks the list as in use.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  {
    TMRU mru(fApp, 20);
    mru.AddRecent(a);
    // The list in memory still takes the entry; only the writing is held back.
    EXPECT_EQ(mru.Count(), 1);
  }
  QFile f(MruFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{\"Most Recently Used Files\": []}"));
  QFile::remove(lock);
}

// A list that cannot be read is reported once and kept as it is until the
// list changes; a maximum below 1 is no maximum.
TEST_F(MRUTest, ADamagedListIsReportedOnceAndKeptUntilItChanges)
{
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  const QByteArray damaged = "{\"Most Recently Used Files\": [{\"File Name\": ";
  WriteMru(damaged);
  {
    TMRU first(fApp, 20);
    TMRU second(fApp, 20);
    // Two constructions and this Refresh meet the same damaged file, yet one prompt is recorded,
    // so the report is remembered across objects.
    second.Refresh();
    EXPECT_EQ(first.Count(), 0);
  }
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(MruFile())) << prompts.fRecords[0].fText.toStdString();
  QFile kept(MruFile());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  // Closed before the list is written again, since Windows may refuse to rename or replace an open
  // file.
  kept.close();
  const QString a = MakeFile("a");
  {
    TMRU mru(fApp, 20);
    // The first change to the list: now the damaged text is set aside and a new file takes its
    // place.
    mru.AddRecent(a);
  }
  TMRU mended(fApp, 20);
  ASSERT_EQ(mended.Count(), 1);
  EXPECT_EQ(mended.RecentFile(0), a);
  // The damaged list was kept beside the new one, and the user told where.
  ASSERT_EQ(prompts.fRecords.size(), 2u);
  EXPECT_TRUE(prompts.fRecords[1].fText.contains(MruFile() + ".damaged")) << prompts.fRecords[1].fText.toStdString();
  QFile aside(MruFile() + ".damaged");
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), damaged);
  aside.close();
  QFile::remove(MruFile() + ".damaged");

  WriteMru("{\"Maximum Capacity\": 0}");
  // A 0 in the file is passed over and the constructor's 7 stands, whereas SetMaximum(0) gives 1.
  EXPECT_EQ(TMRU(fApp, 7).Maximum(), 7);
}
