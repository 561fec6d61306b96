/*
 * Checks what the other tests build on: the data root and its command-line switch, the scripted
 * prompts, the seeded random source and the external Python interpreter. The data root and the
 * prompts are global, so one test restores the root itself and another relies on TPromptsScope to
 * detach its script.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "support/DataRoot.h"
#include "support/Prompts.h"
#include "support/Random.h"

TEST(DataRoot, TestsRunUnderATemporaryRoot)
{
  const QString root = DataRoot();
  EXPECT_FALSE(root.isEmpty());
  // Guards the user's own data: a run that resolved to the usual folder in the home directory
  // would write there.
  EXPECT_NE(QDir::cleanPath(root), QDir::cleanPath(QDir::homePath() + "/.local/share"));
  EXPECT_TRUE(QDir(root).exists());
}

TEST(DataRoot, ArgumentSwitchForms)
{
  const QString saved = DataRoot();
  // The switch takes its value from the next argument or after "=", and both forms are removed
  // from the list. Without a value the call fails and leaves list and root as they were; without
  // the switch it succeeds and changes nothing.
  struct Case {
    QStringList args;
    bool ok;
    QString root;
    QStringList rest;
  } cases[] = {
      {{"terivane", "--data-root", "/tmp/a", "x.terivane"}, true, "/tmp/a", {"terivane", "x.terivane"}},
      {{"terivane", "--data-root=/tmp/b"}, true, "/tmp/b", {"terivane"}},
      {{"terivane", "--data-root"}, false, saved, {"terivane", "--data-root"}},
      {{"terivane", "plain"}, true, saved, {"terivane", "plain"}},
  };
  for (auto& c : cases) {
    // Rows that expect the saved root would otherwise see the one set by the row before.
    SetDataRoot(saved);
    QStringList args = c.args;
    EXPECT_EQ(ApplyDataRootArgument(args), c.ok) << c.args.join(' ').toStdString();
    EXPECT_EQ(DataRoot(), c.root);
    EXPECT_EQ(args, c.rest);
  }
  SetDataRoot(saved);
}

TEST(Prompts, ScriptedAnswersAndRecords)
{
  TScriptedPrompts scripted;
  TPromptsScope scope(&scripted);
  // Just one answer is queued. The second question finds the queue empty and is answered with
  // true.
  scripted.QueueAnswer(false);
  EXPECT_FALSE(Prompts().OkCancel(TPromptKind::pkWarning, "T", "first"));
  EXPECT_TRUE(Prompts().YesNo(TPromptKind::pkConfirmation, "T", "second"));
  ShowNotAvailable("Merging files", "/tmp/x.terivane");
  Prompts().Beep();
  // The notice is recorded like the two questions, while the beep is only counted.
  ASSERT_EQ(scripted.fRecords.size(), 3u);
  EXPECT_EQ(scripted.fRecords[2].fText, "Merging files is not available in this version.\n\n/tmp/x.terivane");
  EXPECT_EQ(scripted.fBeeps, 1);
}

TEST(Prompts, DefaultRefusesWithoutAWindow)
{
  // No scope is active here, so this reaches the default prompts, which must answer no instead of
  // waiting.
  EXPECT_FALSE(Prompts().OkCancel(TPromptKind::pkWarning, "T", "no window"));
}

TEST(Random, FixedSeedRepeatsAndStaysInRange)
{
  // Both use the default seed, so they must give the same sequence.
  TRandomSource a, b;
  for (int i = 0; i < 1000; ++i) {
    const double x = a.NextDouble();
    EXPECT_EQ(x, b.NextDouble());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    const auto n = a.NextInt(7);
    // The result is not needed, but b has to draw as often as a or the two fall out of step.
    b.NextInt(7);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 7);
  }
  TRandomSource c(42);
  EXPECT_NE(TRandomSource().NextBits(), c.NextBits());
  // A bound of 0 leaves no valid number; the answer is 0.
  EXPECT_EQ(a.NextInt(0), 0);
}

TEST(Peer, DebianPythonHasThePeerModules)
{
  // Fails early, with Python's own error text, when a module is missing.
  const auto r = RunPeerPython("import shapely, openpyxl, numpy; from osgeo import ogr; print('ok')");
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), "ok");
}
