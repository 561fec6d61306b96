// The optimizer criteria: defaults and presets, the processor settings, the
// settings file read case by case, written and read back, and read by
// python's json.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <functional>

#include "TestSupport.h"
#include "optimizer/OptCriteria.h"
#include "support/Files.h"

namespace {

// Read once before the tests run. Expected core counts are written against this number, so the
// cases follow the machine they run on instead of a fixed count.
const std::int32_t kProcessors = TOptCriteria::ProcessorCount();

// True only when the file opened and took every byte. Opening for writing empties an earlier file,
// so the loops below can reuse one path without leftovers from a longer text.
bool WriteText(const QString& fileName, const QByteArray& text)
{
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that needs
// content has to check for it.
QByteArray ReadText(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares doubles exactly, which holds because the values are stored and read back without
// arithmetic. Five of the six arguments are doubles, so the compiler won't notice two that are
// swapped.
void ExpectPreset(const TOptCriteria& c, double compactness, std::int32_t population, double learn, double negative,
                  double mutation, double shift)
{
  EXPECT_EQ(c.CompactnessTarget(), compactness);
  EXPECT_EQ(c.Population(), population);
  EXPECT_EQ(c.LearnRate(), learn);
  EXPECT_EQ(c.NegativeLearnRate(), negative);
  EXPECT_EQ(c.MutationRate(), mutation);
  EXPECT_EQ(c.MutationShift(), shift);
}

}  // namespace

TEST(OptCriteria, Defaults)
{
  const TOptCriteria c;
  EXPECT_EQ(c.MultiCore(), mcAllProcessors);
  EXPECT_EQ(c.CoreCount(), kProcessors);
  EXPECT_EQ(c.DataIndex(), -1);
  EXPECT_TRUE(c.DataName().isEmpty());
  EXPECT_EQ(c.UpperTolerance(), 0.15);
  EXPECT_EQ(c.LowerTolerance(), -0.15);
  EXPECT_TRUE(c.NaturalBoundaries());
  EXPECT_EQ(c.NaturalBoundariesThreshold(), 5);
  EXPECT_EQ(c.OverlapThreshold(), 0.1);
  EXPECT_FALSE(c.ResetOverrides());
  EXPECT_EQ(c.LocationAffinity(), laDisruption);
  EXPECT_EQ(c.DepthOfOptimization(), dooExhancedShapeAndBalance);
  // The numbers a fresh object starts with. LoadCases expects them again when a file names an
  // unknown depth.
  ExpectPreset(c, 0.65, 150, 0.07, 0.03, 0.015, 0.05);
}

TEST(OptCriteria, DepthPresets)
{
  // One object goes through the depths in turn, so each call has to overwrite the six numbers of
  // the one before: the population goes 50, 100, 750, and the mutation rate leaves 0 again.
  TOptCriteria c;
  c.SetDepthOfOptimization(dooSimpleBalance);
  ExpectPreset(c, 0, 50, 0.07, 0.03, 0, 0);
  c.SetDepthOfOptimization(dooSimpleShapeAndBalance);
  ExpectPreset(c, 0.5, 100, 0.07, 0.03, 0.01, 0.03);
  c.SetDepthOfOptimization(dooOvernight);
  ExpectPreset(c, 0.8, 750, 0.03, 0.01, 0.02, 0.05);
  EXPECT_EQ(c.DepthOfOptimization(), dooOvernight);
}

TEST(OptCriteria, ProcessorSettings)
{
  struct Case {
    // The expected count is still cut to the processor count in the check below. The mode is what
    // SetCoreCount derives from the count: with 8 processors, a request for 64 ends as 8 and all
    // processors, while 2 ends as user defined.
    std::int32_t count, expected;
    TMultCoreType mode;
  } cases[] = {
      {kProcessors, kProcessors, mcAllProcessors},
      {1, 1, mcSingleProcessor},
      {0, 1, mcSingleProcessor},
      {kProcessors + 56, kProcessors, mcAllProcessors},
      {2, 2, kProcessors > 2 ? mcUserDefined : mcAllProcessors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TOptCriteria criteria;
    // With 8 processors, the case for 8 starts from 1 and the others start from 8, so a setter
    // that ignored its argument would be caught.
    criteria.SetCoreCount(c.count == kProcessors ? 1 : kProcessors);  // a change, whatever the start
    criteria.SetCoreCount(c.count);
    EXPECT_EQ(criteria.CoreCount(), std::min(c.expected, kProcessors));
    EXPECT_EQ(criteria.MultiCore(), c.mode);
  }
  // The order of these calls matters: user defined keeps whatever count is there, here the 1 left
  // by single processor, and only all processors raises it again.
  TOptCriteria c;
  c.SetMultiCore(mcSingleProcessor);
  EXPECT_EQ(c.CoreCount(), 1);
  c.SetMultiCore(mcUserDefined);
  EXPECT_EQ(c.CoreCount(), 1);
  c.SetMultiCore(mcAllProcessors);
  EXPECT_EQ(c.CoreCount(), kProcessors);

  // Every value set here differs from the default, so the checks on the copy tell a copied field
  // from one left alone.
  TOptCriteria other;
  other.SetUpperTolerance(0.3);
  other.SetMultiCore(mcSingleProcessor);
  other.SetDataIndex(4);
  other.SetPopulation(9);
  other.SetResetOverrides(true);
  other.SetCompactnessTarget(0.2);
  TOptCriteria copy;
  copy.Copy(other);
  EXPECT_EQ(copy.UpperTolerance(), 0.3);
  EXPECT_EQ(copy.MultiCore(), mcSingleProcessor);
  // The source has a count of 1, but the copy keeps its own: the mode arrives without the
  // adjustment of the count that SetMultiCore makes.
  EXPECT_EQ(copy.CoreCount(), kProcessors);  // the field alone
  EXPECT_EQ(copy.DataIndex(), 4);
  EXPECT_EQ(copy.Population(), 9);
  EXPECT_TRUE(copy.ResetOverrides());
  // The target is not among the copied fields: the copy keeps its default and not the 0.2 of the
  // source, although the population is copied.
  EXPECT_EQ(copy.CompactnessTarget(), 0.65);
}

TEST(OptCriteria, LoadCases)
{
  // Never changed; its JSON text is the reference for the loads below that must leave everything
  // as it was.
  const TOptCriteria defaults;
  struct Case {
    const char* name;
    QByteArray text;
    std::function<void(const TOptCriteria&)> check;
  } cases[] = {
      {"only the overnight depth", R"({"Depth of Optimization": "dooOvernight"})",
       [&](const TOptCriteria& c) {
         // The depth alone brings its whole preset, without any of the six numbers in the file.
         ExpectPreset(c, 0.8, 750, 0.03, 0.01, 0.02, 0.05);
         EXPECT_FALSE(c.NaturalBoundaries());  // its key is absent
         EXPECT_EQ(c.UpperTolerance(), 0.15);
         EXPECT_EQ(c.LowerTolerance(), -0.15);
         EXPECT_EQ(c.NaturalBoundariesThreshold(), 5);
         EXPECT_EQ(c.OverlapThreshold(), 0.1);
         EXPECT_EQ(c.MultiCore(), mcAllProcessors);
         EXPECT_EQ(c.CoreCount(), kProcessors);
         EXPECT_EQ(c.LocationAffinity(), laDisruption);
       }},
      {"a population over the preset", R"({"Depth of Optimization": "dooSimpleBalance", "Population": 80})",
       [](const TOptCriteria& c) { ExpectPreset(c, 0, 80, 0.07, 0.03, 0, 0); }},
      {"a core count above the processors", R"({"Core Count": 64})",
       [](const TOptCriteria& c) { EXPECT_EQ(c.CoreCount(), std::min(64, kProcessors)); }},
      {"a core count of 0", R"({"Core Count": 0})", [](const TOptCriteria& c) { EXPECT_EQ(c.CoreCount(), 1); }},
      {"user defined keeps the count", R"({"Multi Processor Mode": "mcUserDefined", "Core Count": 3})",
       [](const TOptCriteria& c) {
         // The mode comes from the file and is not derived from the count. With 2 processors the
         // count is cut from 3 to 2, which SetCoreCount would call all processors, yet the mode
         // stays user defined.
         EXPECT_EQ(c.MultiCore(), mcUserDefined);
         EXPECT_EQ(c.CoreCount(), std::min(3, kProcessors));
       }},
      {"single processor forces 1", R"({"Multi Processor Mode": "mcSingleProcessor", "Core Count": 3})",
       [](const TOptCriteria& c) {
         EXPECT_EQ(c.MultiCore(), mcSingleProcessor);
         EXPECT_EQ(c.CoreCount(), 1);
       }},
      {"a mode that is no member", R"({"Multi Processor Mode": "mcHalf", "Core Count": 1})",
       [](const TOptCriteria& c) {
         // An unknown mode falls back to all processors and overrides the count of 1 in the file
         // as well.
         EXPECT_EQ(c.MultiCore(), mcAllProcessors);
         EXPECT_EQ(c.CoreCount(), kProcessors);
       }},
      {"a depth that is no member", R"({"Depth of Optimization": "dooForever", "Population": 7})",
       [](const TOptCriteria& c) {
         // Only the depth is refused. The population of 7 still replaces the default 150, and the
         // other five numbers stay at their defaults.
         EXPECT_EQ(c.DepthOfOptimization(), dooExhancedShapeAndBalance);
         ExpectPreset(c, 0.65, 7, 0.07, 0.03, 0.015, 0.05);
       }},
      {"location criteria", R"({"Location Criteria": "laDisruptionRepLocation"})",
       [](const TOptCriteria& c) { EXPECT_EQ(c.LocationAffinity(), laDisruptionRepLocation); }},
      {"location criteria that is no member", R"({"Location Criteria": "laAnywhere"})",
       [](const TOptCriteria& c) { EXPECT_EQ(c.LocationAffinity(), laDisruption); }},
      {"values of other kinds",
       R"({"Criteria": 5, "Lower Tolerance": "x", "Natural Boundaries": 1, "Population": "9", "Depth of Optimization": 3})",
       [&](const TOptCriteria& c) {
         EXPECT_TRUE(c.DataName().isEmpty());
         EXPECT_EQ(c.LowerTolerance(), -0.15);
         // The number 1 does not count as true. The setting ends false, as with an absent key, and
         // not at its default of true, unlike the tolerance and the population here.
         EXPECT_FALSE(c.NaturalBoundaries());
         EXPECT_EQ(c.Population(), 150);
         EXPECT_EQ(c.DepthOfOptimization(), dooExhancedShapeAndBalance);
       }},
      {"every member",
       R"({"Criteria": "Sales", "Lower Tolerance": -0.2, "Upper Tolerance": 0.25, "Natural Boundaries": true,
           "Natural Boundaries Threshold": 9, "Core Count": 1, "Multi Processor Mode": "mcUserDefined",
           "Depth of Optimization": "dooSimpleShapeAndBalance", "Compactness Target": 0.55, "Snake Threshold": 0.3,
           "Population": 120, "Rate of Learning": 0.2, "Rate of Negative Learning": 0.1, "Mutation Rate": 0.04,
           "Mutation Shift": 0.06, "Location Criteria": "laRepLocation"})",
       [](const TOptCriteria& c) {
         EXPECT_EQ(c.DataName(), "Sales");
         // Loading brings the name only; the index stays unset even when a name was read.
         EXPECT_EQ(c.DataIndex(), -1);
         EXPECT_EQ(c.LowerTolerance(), -0.2);
         EXPECT_EQ(c.UpperTolerance(), 0.25);
         EXPECT_TRUE(c.NaturalBoundaries());
         EXPECT_EQ(c.NaturalBoundariesThreshold(), 9);
         EXPECT_EQ(c.MultiCore(), mcUserDefined);
         EXPECT_EQ(c.CoreCount(), 1);
         EXPECT_EQ(c.DepthOfOptimization(), dooSimpleShapeAndBalance);
         // The member is called Snake Threshold in the file.
         EXPECT_EQ(c.OverlapThreshold(), 0.3);
         // Numbers in the file win over the preset of the depth beside them: 0.55 and 120 here,
         // where the preset has 0.5 and 100.
         ExpectPreset(c, 0.55, 120, 0.2, 0.1, 0.04, 0.06);
         EXPECT_EQ(c.LocationAffinity(), laRepLocation);
       }},
      {"a byte-order mark before the object", "\xEF\xBB\xBF{\"Population\": 33, \"Natural Boundaries\": true}",
       [](const TOptCriteria& c) { EXPECT_EQ(c.Population(), 33); }},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("Optimizer.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteText(file, c.text));
    TOptCriteria criteria;
    // Both start away from their defaults, so the checks after the load can tell a reset index
    // from an untouched override flag.
    criteria.SetDataIndex(3);
    criteria.SetResetOverrides(true);
    criteria.LoadFromFile(file);
    c.check(criteria);
    EXPECT_EQ(criteria.DataIndex(), -1);
    EXPECT_TRUE(criteria.ResetOverrides());  // never read
  }

  // Damaged files and files without an object change nothing.
  const QByteArray damaged[] = {"", "{", "[1, 2]", "\"text\"", "42", "{\"Population\": 80,,}", "\xFF\xFE{\x00}\x00",
                                QByteArray(3, '\0')};
  for (const QByteArray& text : damaged) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(WriteText(file, text));
    TOptCriteria criteria;
    // A value other than the default shows that a failed load does not reset the object. It is put
    // back afterwards so that one comparison of the JSON text covers the other written members.
    criteria.SetLocationAffinity(laRepLocation);
    criteria.LoadFromFile(file);
    EXPECT_EQ(criteria.LocationAffinity(), laRepLocation);
    criteria.SetLocationAffinity(laDisruption);
    EXPECT_EQ(criteria.JsonText(), defaults.JsonText());
  }
  TOptCriteria missing;
  missing.LoadFromFile(dir.filePath("none.json"));
  EXPECT_EQ(missing.JsonText(), defaults.JsonText());

  // A whole-number member that is no whole number in its range is of another
  // kind: its setting stays, the other members are applied, nothing raises.
  struct TWhole {
    const char* fName;
    // Put into the JSON as it stands, so the text case carries its own quotes.
    const char* fValue;
  };
  // 4294967296 is 2 to the 32nd and would become 0 if cut to 32 bits; 2147483648 is one more than
  // a signed 32-bit number can hold.
  const TWhole wholes[] = {{"a fraction", "3.5"},          {"a negative number", "-4"},
                           {"a huge number", "1e20"},      {"beyond 32 bits", "4294967296"},
                           {"a text", "\"12\""},           {"a number above the range", "2147483648"}};
  for (const TWhole& w : wholes) {
    SCOPED_TRACE(w.fName);
    // A single arg call replaces all three %1 markers, so the same bad value reaches each
    // whole-number member at once.
    const QByteArray text = QStringLiteral(R"({"Depth of Optimization": "dooOvernight", "Population": %1,
        "Core Count": %1, "Natural Boundaries Threshold": %1, "Upper Tolerance": 0.3,
        "Location Criteria": "laRepLocation", "Natural Boundaries": true})")
                                .arg(QLatin1String(w.fValue))
                                .toUtf8();
    ASSERT_TRUE(WriteText(file, text));
    TOptCriteria criteria;
    EXPECT_NO_THROW(criteria.LoadFromFile(file));
    // 750 and not 150 shows that the depth was applied and the bad population did not disturb its
    // preset.
    EXPECT_EQ(criteria.Population(), 750);  // the overnight preset
    EXPECT_EQ(criteria.CoreCount(), kProcessors);
    EXPECT_EQ(criteria.NaturalBoundariesThreshold(), 5);
    EXPECT_EQ(criteria.UpperTolerance(), 0.3);
    EXPECT_EQ(criteria.LocationAffinity(), laRepLocation);
    EXPECT_TRUE(criteria.NaturalBoundaries());
  }
  // The ends of the ranges are taken.
  ASSERT_TRUE(WriteText(file, QStringLiteral(R"({"Population": %1, "Natural Boundaries Threshold": 0, "Core Count": 2.0})")
                                  .arg(TOptCriteria::kMaxPopulation)
                                  .toUtf8()));
  TOptCriteria ends;
  ends.LoadFromFile(file);
  EXPECT_EQ(ends.Population(), TOptCriteria::kMaxPopulation);
  EXPECT_EQ(ends.NaturalBoundariesThreshold(), 0);
  // 2.0 has no fractional part and is taken as a whole number.
  EXPECT_EQ(ends.CoreCount(), std::min(2, kProcessors));
  ASSERT_TRUE(WriteText(file, QStringLiteral(R"({"Population": %1})").arg(TOptCriteria::kMaxPopulation + 1).toUtf8()));
  TOptCriteria over;
  over.LoadFromFile(file);
  // A population above the maximum is ignored, not lowered to it, whereas a core count that is too
  // high is lowered to the processor count.
  EXPECT_EQ(over.Population(), 150);
}

TEST(OptCriteria, SaveAndLoadBack)
{
  TOptCriteria c;
  c.SetDataName(QString::fromUtf8("Umsätze 2026"));
  c.SetLowerTolerance(-0.125);
  c.SetUpperTolerance(0.3);
  c.SetNaturalBoundaries(false);
  c.SetNaturalBoundariesThreshold(12);
  c.SetMultiCore(mcSingleProcessor);
  // Has to come before the setters of the six preset numbers, because it would overwrite them.
  c.SetDepthOfOptimization(dooOvernight);
  c.SetCompactnessTarget(0.72);
  c.SetOverlapThreshold(0.05);
  c.SetPopulation(640);
  // This rate and the next need many digits or an exponent, so a writer that rounds to a few
  // places would lose them.
  c.SetLearnRate(0.0123456789);
  c.SetNegativeLearnRate(1e-7);
  c.SetMutationRate(0.5);
  c.SetMutationShift(0.25);
  c.SetLocationAffinity(laDisruptionRepLocation);
  c.SetDataIndex(4);
  c.SetResetOverrides(true);
  c.Save();
  EXPECT_TRUE(QFileInfo(TOptCriteria::FileName()).isFile());
  EXPECT_TRUE(TOptCriteria::FileName().endsWith("Velnar/Terivane/Optimizer.json"));

  TOptCriteria back;
  // Neither the saved object's 4 nor the unset -1, so the -1 expected below can only come from the
  // load.
  back.SetDataIndex(2);
  back.Load();
  EXPECT_EQ(back.JsonText(), c.JsonText());
  EXPECT_EQ(back.DataIndex(), -1);
  EXPECT_FALSE(back.ResetOverrides());
  // Equal JSON texts would not reveal a writer that rounds, since the rounded value is written the
  // same way again. These checks compare with the numbers first set.
  EXPECT_EQ(back.LearnRate(), 0.0123456789);
  EXPECT_EQ(back.NegativeLearnRate(), 1e-7);
  EXPECT_EQ(back.DataName(), c.DataName());
  EXPECT_EQ(back.MultiCore(), mcSingleProcessor);
  EXPECT_EQ(back.CoreCount(), 1);
}

TEST(OptCriteria, PythonReadsTheFileInMemberOrder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("Optimizer.json");
  TOptCriteria c;
  c.SetDataName("Sales");
  c.SaveToFile(file);
  const QByteArray bytes = ReadText(file);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(bytes[0], '{');  // no byte-order mark
  // The hook keeps the members as a list of pairs in file order, which the script prints for the
  // comparison below. The type check on the population fails if it is written as 150.0.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
pairs = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=lambda p: p)
print("|".join(k for k, v in pairs))
d = dict(pairs)
assert d["Criteria"] == "Sales" and d["Lower Tolerance"] == -0.15 and d["Upper Tolerance"] == 0.15
assert d["Natural Boundaries"] is True and d["Natural Boundaries Threshold"] == 5
assert d["Multi Processor Mode"] == "mcAllProcessors" and d["Depth of Optimization"] == "dooExhancedShapeAndBalance"
assert d["Population"] == 150 and isinstance(d["Population"], int) and d["Mutation Rate"] == 0.015
assert d["Location Criteria"] == "laDisruption"
)PY",
                                       {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(),
            "Criteria|Lower Tolerance|Upper Tolerance|Natural Boundaries|Natural Boundaries Threshold|Core Count|"
            "Multi Processor Mode|Depth of Optimization|Compactness Target|Snake Threshold|Population|"
            "Rate of Learning|Rate of Negative Learning|Mutation Rate|Mutation Shift|Location Criteria");
}

TEST(OptCriteria, CommaDecimalLocaleChangesNothing)
{
  TOptCriteria c;
  const QByteArray before = c.JsonText();
  const QLocale saved;
  // Copied into a string at once, because a later setlocale call may overwrite the buffer behind
  // the returned pointer.
  const std::string cLocale = std::setlocale(LC_ALL, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Null when the system lacks this locale. The test then still runs with Qt's default locale
  // changed, and the failure message tells which case it was.
  const bool systemComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const QByteArray during = c.JsonText();
  QTemporaryDir dir;
  c.SaveToFile(dir.filePath("o.json"));
  TOptCriteria back;
  // Moved off the default, so the -0.15 expected at the end must have been parsed from the file.
  back.SetLowerTolerance(0);
  back.LoadFromFile(dir.filePath("o.json"));
  // Both locales are restored before the checks, and nothing above returns early, so later tests
  // do not run with a decimal comma.
  QLocale::setDefault(saved);
  std::setlocale(LC_ALL, cLocale.c_str());
  EXPECT_EQ(during, before) << "C library comma locale: " << systemComma;
  EXPECT_TRUE(during.contains("-0.15"));
  EXPECT_EQ(back.LowerTolerance(), -0.15);
}

TEST(OptCriteria, AFailedSaveRaisesAndKeepsTheOldFile)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder that does not exist.
  const QString lost = dir.filePath("none/Optimizer.json");
  TOptCriteria c;
  try {
    // The exception has to name the full path of the file that could not be written.
    c.SaveToFile(lost);
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).contains(lost)) << e.what();
  }
  // A read-only folder (only where the permissions hold: not as root).
  const QString folder = dir.filePath("ro");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/Optimizer.json";
  // 11 goes into the old file and 22 into the failed save, so the two contents differ and an
  // overwritten file would show.
  c.SetPopulation(11);
  c.SaveToFile(file);
  const QByteArray old = ReadText(file);
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  // Asks what really holds after the change, since root can write despite the permission bits. The
  // result decides which outcome is expected.
  const bool enforced = !IsFolderWritable(folder);
  c.SetPopulation(22);
  bool raised = false;
  try {
    c.SaveToFile(file);
  } catch (const std::runtime_error& e) {
    raised = true;
    EXPECT_TRUE(QString(e.what()).contains(file)) << e.what();
  }
  // The write permission comes back before the checks; without it the temporary folder could not
  // be removed.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (enforced) {
    // Folder permissions govern creating and renaming entries, not rewriting an existing writable
    // file. A save that wrote straight into the old file would therefore not raise here, and this
    // check would fail.
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadText(file), old);
  } else {
    EXPECT_FALSE(raised);  // root writes anyway
  }
}
