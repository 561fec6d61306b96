/*
 * Checks a colour palette and the list that loads, edits and saves palettes. The first tests work
 * in memory on wrapping indexes, the round-robin cursor, choosing contrasting colours, replacing
 * repeats and the JSON form. The rest point the global data root at a temporary folder and follow
 * the load order: user file, then factory file, then legacy ini, then a built-in palette. A list
 * loads in its constructor, so fixtures must be installed before it is made. Damaged input must
 * neither be lost nor leave a palette half changed. Python reads and writes some of the files as
 * an independent check.
 */
#include "support/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "model/ColorPalette.h"
#include "support/DataRoot.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Random.h"

namespace {

// The nine component values all differ, so a swapped channel or a mixed-up colour cannot pass
// unnoticed.
constexpr TColor A = RGBColor(10, 20, 30);
constexpr TColor B = RGBColor(40, 50, 60);
constexpr TColor C = RGBColor(70, 80, 90);

TColorPalette MakePalette(std::initializer_list<TColor> colors, const QString& name = QStringLiteral("P"))
{
  TColorPalette p;
  p.SetName(name);
  for (TColor c : colors)
    p.Add(c);
  return p;
}

// Bounded by Count because Color wraps: reading past the end would repeat colours rather than
// fail.
std::vector<TColor> ColorsOf(const TColorPalette& p)
{
  std::vector<TColor> v;
  for (int i = 0; i < p.Count(); ++i)
    v.push_back(p.Color(i));
  return v;
}

QStringList NamesOf(const TColorPaletteList& list)
{
  QStringList names;
  for (int i = 0; i < list.Count(); ++i)
    names << list.Palette(i)->Name();
  return names;
}

// A file that cannot be opened gives the same empty result as an empty file, so tests compare
// against expected content.
QByteArray ReadPaletteBytes(const QString& fileName)
{
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file closes when f is destroyed, so the bytes are on disk before the caller loads them. A
// failed ASSERT leaves this helper but not the calling test.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
  f.write(bytes);
}

TJsonDocument ParseObject(const char* text)
{
  return JsonParse(QByteArray(text));
}

} // namespace

// ------------------------------------------------------------------ palette

TEST(ColorPaletteTest, StartsEmptyAndNamed)
{
  TColorPalette p;
  EXPECT_EQ(p.Name(), QStringLiteral("Color Palette"));
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(p.Index(), 0);
  TColorWeight w(C);
  EXPECT_EQ(w.Color, C);
  EXPECT_EQ(w.Weight, 0);
}

TEST(ColorPaletteTest, ColorWrapsAndNegativeIsWhite)
{
  // Indexes past the end wrap by the count: 7 mod 3 is 1, which is B, and 3 mod 3 is 0, which is
  // A.
  const TColorPalette p = MakePalette({A, B, C});
  EXPECT_EQ(p.Color(7), B);
  EXPECT_EQ(p.Color(3), A);
  EXPECT_EQ(p.Color(-1), clWhite);
  const TColorPalette empty;
  // The negative check comes before the empty check: -5 gives white even without colours, while
  // index 0 has nothing to wrap to and throws.
  EXPECT_EQ(empty.Color(-5), clWhite);
  EXPECT_THROW(empty.Color(0), std::out_of_range);
  EXPECT_THROW(empty.GetPrevious(A), std::out_of_range);
}

TEST(ColorPaletteTest, EditingOperations)
{
  TColorPalette p = MakePalette({A, B, C});
  // Traced through: A B C becomes C B A, then C A after the delete, then C B. That is why A is no
  // longer found at the end.
  p.Exchange(0, 2);
  EXPECT_EQ(ColorsOf(p), (std::vector<TColor>{C, B, A}));
  p.Delete(1);
  EXPECT_EQ(ColorsOf(p), (std::vector<TColor>{C, A}));
  p.SetColor(1, B);
  EXPECT_EQ(p.IndexOf(B), 1);
  EXPECT_EQ(p.IndexOf(A), -1);
  // Writing does not wrap as reading does. With two colours left, index 2 is refused rather than
  // landing on colour 0.
  EXPECT_THROW(p.SetColor(2, A), std::out_of_range);
  EXPECT_THROW(p.Delete(-1), std::out_of_range);
  EXPECT_THROW(p.Exchange(0, 5), std::out_of_range);
}

TEST(ColorPaletteTest, HexIsRedGreenBlue)
{
  // The third value is a system colour, not plain red, green and blue, so Hex has to resolve it
  // before splitting it into components.
  const TColorPalette p = MakePalette({RGBColor(255, 0, 0), RGBColor(1, 0xAB, 0x0C), 0xFF000005u /* window */});
  EXPECT_EQ(p.Hex(0), QStringLiteral("FF0000"));
  EXPECT_EQ(p.Hex(1), QStringLiteral("01AB0C"));
  EXPECT_EQ(p.Hex(2), ColorToHex(ResolveColor(0xFF000005u), QString()));
  EXPECT_EQ(p.Hex(-1), QStringLiteral("FFFFFF"));
}

TEST(ColorPaletteTest, WalkingThePalette)
{
  TColorPalette p = MakePalette({A, B, C});
  EXPECT_EQ(p.GetNext(), A);
  EXPECT_EQ(p.GetNext(), B);
  EXPECT_EQ(p.GetNext(), C);
  EXPECT_EQ(p.GetNext(), A);
  // Reset puts the cursor back to 0. Without it the next call would return B, since the fourth
  // call above had wrapped to A.
  p.Reset();
  EXPECT_EQ(p.GetNext(), A);
  // Asking for the neighbour of a colour that is present leaves the cursor alone. It still stands
  // at 1 after these lookups, which is why the absent colour below yields B.
  EXPECT_EQ(p.GetNext(C), A);
  EXPECT_EQ(p.GetNext(A), B);
  EXPECT_EQ(p.GetPrevious(A), C);
  EXPECT_EQ(p.GetPrevious(C), B);
  // An absent colour gives the first one here. Unlike GetNext, this call does not touch the
  // cursor.
  EXPECT_EQ(p.GetPrevious(clWhite), A);
  // An absent colour falls back to the round robin, which moves the cursor.
  EXPECT_EQ(p.GetNext(clWhite), B);
  EXPECT_EQ(p.GetNext(), C);

  TColorPalette empty;
  // With no colours to walk, GetNext answers a fixed red and does not throw, unlike GetPrevious on
  // an empty palette.
  EXPECT_EQ(empty.GetNext(), RGBColor(204, 0, 0));
  EXPECT_EQ(empty.GetNext(A), RGBColor(204, 0, 0));

  // A cursor left outside the colours by a shorter palette.
  TColorPalette shrunk = MakePalette({A, B, C});
  // Two steps put the cursor at 2, and the deletes then leave one colour. The cursor is not pulled
  // back, so GetNext must test it against the count and answer the fixed red.
  shrunk.GetNext();
  shrunk.GetNext();
  shrunk.Delete(2);
  shrunk.Delete(1);
  EXPECT_EQ(shrunk.GetNext(), RGBColor(204, 0, 0));
}

TEST(ColorPaletteTest, MostDifferent)
{
  const TColor darkGrey = RGBColor(64, 64, 64);
  const TColor grey = RGBColor(128, 128, 128);
  struct TCase {
    const char* fWhat;
    std::vector<TColor> fPalette;
    std::vector<std::pair<TColor, std::int32_t>> fAround;
    TColor fExpected;
  };
  // The score of a palette colour is the sum of squared distance times weight over the colours
  // around it. For black around, dark grey scores 3 x 64² = 12288 and white 3 x 255² = 195075, so
  // white wins. A colour must score above 0 to be chosen, otherwise black is the answer, and an
  // equal score does not displace an earlier one.
  const std::vector<TCase> cases = {
      {"black around", {darkGrey, clWhite}, {{clBlack, 1}}, clWhite},
      {"all weights 0", {darkGrey, clWhite}, {{clBlack, 0}, {clWhite, 0}}, clBlack},
      {"empty palette", {}, {{clBlack, 1}}, clBlack},
      {"nothing around", {darkGrey, clWhite}, {}, clBlack},
      {"first of equal sums wins", {RGBColor(255, 0, 0), RGBColor(0, 255, 0)}, {{clBlack, 1}}, RGBColor(255, 0, 0)},
      {"weights pull away", {clBlack, clWhite}, {{clBlack, 1}, {clWhite, 5}}, clBlack},
      // 195075 x 2^30 and 49152 x 2^30 both overflow 32 bits.
      {"large weights", {grey, clWhite}, {{clBlack, 1 << 30}}, clWhite},
      {"large weights, several", {clWhite, grey}, {{clWhite, 1 << 30}, {RGBColor(255, 255, 254), 1 << 30}}, grey},
  };
  for (const TCase& c : cases) {
    TColorPalette p;
    for (TColor col : c.fPalette)
      p.Add(col);
    TColorWeightMap around;
    for (const auto& [col, weight] : c.fAround) {
      TColorWeight w(col);
      w.Weight = weight;
      around.insert(col, w);
    }
    EXPECT_EQ(p.MostDifferent(around), c.fExpected) << c.fWhat;
  }
}

TEST(ColorPaletteTest, RemoveDuplicatesKeepsFirstAndReplacesRepeats)
{
  // Replacement colours are drawn at random, so a fixed seed makes the run repeatable.
  ModelRandom().Seed(7);
  TColorPalette p = MakePalette({A, B, A, C, B});
  p.RemoveDuplicates();
  // Repeats are replaced in place and not removed, so the count stays 5 and later colours keep
  // their positions.
  ASSERT_EQ(p.Count(), 5);
  EXPECT_EQ(p.Color(0), A);
  EXPECT_EQ(p.Color(1), B);
  EXPECT_EQ(p.Color(3), C);
  // Positions 2 and 4 held the repeated A and B. Their substitutes come from the standard colours.
  EXPECT_NE(p.Color(2), A);
  EXPECT_NE(p.Color(4), B);
  EXPECT_GE(StandardColors().IndexOf(p.Color(2)), 0);

  TColorPalette one = MakePalette({A});
  one.RemoveDuplicates();
  EXPECT_EQ(ColorsOf(one), std::vector<TColor>{A});
}

TEST(ColorPaletteTest, RemoveDuplicatesEndsWhenNoColourIsFree)
{
  // Every standard colour, then one more: no free colour exists for the last.
  TColorPalette p;
  for (int i = 0; i < StandardColors().Count(); ++i)
    p.Add(StandardColors().Item(i).Color());
  p.Add(clBlack);
  p.RemoveDuplicates();
  // Reaching this line is the main point: the search for a substitute has to give up when all
  // standard colours are taken. The extra entry stays in the palette.
  EXPECT_EQ(p.Count(), StandardColors().Count() + 1);
  EXPECT_EQ(p.Color(0), clBlack);
}

TEST(ColorPaletteTest, JsonForm)
{
  const TColorPalette p = MakePalette({RGBColor(1, 2, 3), 0xFF000005u}, QStringLiteral("Zoné"));
  // The writer is built with false and yields compact text on one line, which can be compared byte
  // for byte. Saving to a file produces the indented form.
  TJsonWriter writer(false);
  p.WriteProperties(writer);
  // JSON holds plain components, so a system colour is written resolved and reads back as an
  // ordinary colour.
  const TColor window = ResolveColor(0xFF000005u);
  const QByteArray expected =
      QStringLiteral("{\"Name\":\"Zoné\",\"Color List\":[{\"Red\":1,\"Green\":2,\"Blue\":3},"
                     "{\"Red\":%1,\"Green\":%2,\"Blue\":%3}]}")
          .arg(RedOf(window))
          .arg(GreenOf(window))
          .arg(BlueOf(window))
          .toUtf8();
  EXPECT_EQ(writer.Text(), expected);
}

TEST(ColorPaletteTest, ReadPropertiesRules)
{
  // Non-object entries keep their colour (or black for a new entry); a
  // missing component counts 0.
  TColorPalette p = MakePalette({A, B});
  // The palette grows from two to four entries. Entry 0 becomes (5,0,0), the 7 leaves B in place,
  // entry 2 is new with red 0, and null is new and therefore black.
  p.ReadProperties(ParseObject(R"({"Name":"N","Color List":[{"Red":5},7,{"Green":6,"Blue":9},null]})"));
  EXPECT_EQ(p.Name(), QStringLiteral("N"));
  EXPECT_EQ(ColorsOf(p), (std::vector<TColor>{RGBColor(5, 0, 0), B, RGBColor(0, 6, 9), clBlack}));

  // Without "Color List" the colours stay; without "Name" the name is empty.
  p.ReadProperties(ParseObject(R"({"Other":1})"));
  EXPECT_EQ(p.Name(), QString());
  EXPECT_EQ(p.Count(), 4);

  // An empty "Color List" clears the colours, unlike a missing one, which leaves them.
  p.ReadProperties(ParseObject(R"({"Name":"S","Color List":[]})"));
  EXPECT_EQ(p.Count(), 0);

  // Components must be integers: 1.5 raises an error and is not rounded.
  EXPECT_THROW(p.ReadProperties(ParseObject(R"({"Color List":[{"Red":1.5}]})")), EJsonError);
}

TEST(ColorPaletteTest, CopyTakesNameAndColoursOnly)
{
  TColorPalette source = MakePalette({A, B, C}, QStringLiteral("Source"));
  // The two indexes differ so that the check can tell whether Copy took the source's 4 or kept the
  // target's 2.
  source.SetIndex(4);
  TColorPalette target = MakePalette({C}, QStringLiteral("Target"));
  target.SetIndex(2);
  target.GetNext();
  target.Copy(source);
  EXPECT_EQ(target.Name(), QStringLiteral("Source"));
  EXPECT_EQ(ColorsOf(target), (std::vector<TColor>{A, B, C}));
  EXPECT_EQ(target.Index(), 2);
  EXPECT_EQ(target.GetNext(), A);  // cursor 0 after the one-colour walk
}

// ------------------------------------------------------------ files on disk

class ColorPaletteFileTest : public ::testing::Test {
protected:
  // The data root is global, so the old value is kept for TearDown. CommonFolder is asked for
  // after the switch; asked earlier it would name a folder under the old root.
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fSavedRoot = DataRoot();
    SetDataRoot(fDir.path());
    fCommon = TColorPaletteList::CommonFolder();
  }
  void TearDown() override
  {
    // An immutable file cannot be deleted, so the flag has to go before fDir is destroyed and
    // removes its folder, which happens after TearDown.
    for (const QString& f : fImmutable)
      QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), f});
    SetDataRoot(fSavedRoot);
  }
  // QFile::copy does not overwrite, so an existing file of that name is removed first. The fixture
  // name and the installed name are separate, so one fixture can stand in as the user file or the
  // ini.
  void Install(const QString& fixture, const QString& name)
  {
    QFile::remove(fCommon + name);
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("palettes/") + fixture), fCommon + name));
  }
  QStringList CommonFiles() const
  {
    return QDir(fCommon).entryList(QDir::Files, QDir::Name);
  }

  QTemporaryDir fDir;
  QString fSavedRoot;
  QString fCommon;
  // Files a test has marked immutable. A test must add them here, or the temporary folder could
  // not be removed.
  QStringList fImmutable;
};

TEST_F(ColorPaletteFileTest, TcpRoundTripWithByteOrderMark)
{
  const QString file = fDir.filePath(QStringLiteral("export.tcp"));
  TColorPalette p = MakePalette({A, B, C}, QStringLiteral("Région Nord"));
  ASSERT_TRUE(p.SaveToFile(file));
  const QByteArray bytes = ReadPaletteBytes(file);
  // The brace directly after the three mark bytes shows that nothing stands between them. It is no
  // hex digit, so it also ends the last escape.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF{"));
  EXPECT_TRUE(bytes.contains("\n  \"Name\""));  // indented

  TColorPalette q;
  q.LoadFromFile(file);
  EXPECT_EQ(q.Name(), p.Name());
  EXPECT_EQ(ColorsOf(q), ColorsOf(p));

  // A missing file changes nothing; a file without an object raises and
  // leaves the palette as it was.
  q.LoadFromFile(fDir.filePath(QStringLiteral("missing.tcp")));
  EXPECT_EQ(q.Count(), 3);
  const QString array = fDir.filePath(QStringLiteral("array.tcp"));
  WriteBytes(array, "[1, 2]");
  EXPECT_THROW(q.LoadFromFile(array), EJsonError);
  const QString broken = fDir.filePath(QStringLiteral("broken.tcp"));
  // The first colour is valid and the second is not, so a reader that filled the palette as it
  // went would leave it half changed.
  WriteBytes(broken, "{\"Name\":\"X\",\"Color List\":[{\"Red\":1},{\"Red\":2.5}]}");
  try {
    q.LoadFromFile(broken);
    ADD_FAILURE() << "no error";
  } catch (const EJsonError& e) {
    // The message must name both the file and the offending component, so that a user can find the
    // damage.
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("broken.tcp"))) << e.what();
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("\"Red\""))) << e.what();
  }
  EXPECT_EQ(q.Name(), p.Name());
  EXPECT_EQ(ColorsOf(q), ColorsOf(p));

  // Saving reports failure by its return value, whereas loading a bad file throws. Missing folders
  // are not created.
  EXPECT_FALSE(p.SaveToFile(fDir.filePath(QStringLiteral("no/such/folder/x.tcp"))));
}

TEST_F(ColorPaletteFileTest, TcpAgreesWithPython)
{
  const QString ours = fDir.filePath(QStringLiteral("ours.tcp"));
  const QString theirs = fDir.filePath(QStringLiteral("theirs.tcp"));
  ASSERT_TRUE(MakePalette({RGBColor(1, 2, 3), RGBColor(250, 128, 0)}, QStringLiteral("Été")).SaveToFile(ours));
  // Python checks the mark, decodes our file and writes one in return. Its second colour has Blue
  // alone, so the missing components must read as 0 in a file from another writer too.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, sys
raw = open(sys.argv[1], 'rb').read()
assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
p = json.loads(raw.decode('utf-8-sig'))
print(p['Name'] + '|' + ';'.join('%d,%d,%d' % (c['Red'], c['Green'], c['Blue']) for c in p['Color List']))
json.dump({'Name': 'Nord-Sud', 'Color List': [{'Red': 9, 'Green': 8, 'Blue': 7}, {'Blue': 255}]},
          open(sys.argv[2], 'w', encoding='utf-8-sig'))
)"),
                                      {ours, theirs});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("Été|1,2,3;250,128,0"));
  TColorPalette q;
  q.LoadFromFile(theirs);
  EXPECT_EQ(q.Name(), QStringLiteral("Nord-Sud"));
  EXPECT_EQ(ColorsOf(q), (std::vector<TColor>{RGBColor(9, 8, 7), RGBColor(0, 0, 255)}));
}

TEST_F(ColorPaletteFileTest, ListFileEncodings)
{
  const QByteArray json = QStringLiteral("{\"Color Palettes\":[{\"Name\":\"Ünï\",\"Color List\":[{\"Red\":3}]}]}").toUtf8();
  struct TCase {
    const char* fWhat;
    QByteArray fBytes;
  };
  // The length is given so that the array holds exactly the two mark bytes.
  QByteArray utf16("\xFF\xFE", 2);
  const QString text = QString::fromUtf8(json);
  // size() counts 16-bit units, hence the factor 2 for bytes. The units are copied in the byte
  // order of the machine, which matches the mark on a little-endian one.
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const std::vector<TCase> cases = {
      {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + json},
      {"UTF-8 without mark", json},
      {"UTF-16LE with mark", utf16},
  };
  for (const TCase& c : cases) {
    const QString file = fDir.filePath(QStringLiteral("list.json"));
    WriteBytes(file, c.fBytes);
    // The braces matter: with parentheses around QString() this line would declare a function and
    // not a list.
    TColorPaletteList list{QString()};
    ASSERT_TRUE(list.LoadFromJSON(file)) << c.fWhat;
    ASSERT_EQ(list.Count(), 1) << c.fWhat;
    EXPECT_EQ(list.Palette(0)->Name(), QStringLiteral("Ünï")) << c.fWhat;
    EXPECT_EQ(list.Palette(0)->Color(0), RGBColor(3, 0, 0)) << c.fWhat;
  }
}

TEST_F(ColorPaletteFileTest, LoadPrefersTheUserFile)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  // The user file holds other palettes than the factory file, so the names that come out show
  // which of the two was read.
  Install(QStringLiteral("duplicates.json"), QStringLiteral("User Color Palettes.json"));
  const QByteArray userBefore = ReadPaletteBytes(TColorPaletteList::UserFileName());
  // The argument names the palette to make current after loading.
  TColorPaletteList list(QStringLiteral("Beta"));
  EXPECT_EQ(NamesOf(list), (QStringList{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Beta"));
  // The repeated "Alpha" is skipped, with a note; the first one is kept.
  EXPECT_EQ(list.Palette(QStringLiteral("Alpha"))->Color(0), RGBColor(1, 2, 3));
  ASSERT_EQ(list.LoadNotes().size(), 1);
  EXPECT_TRUE(list.LoadNotes()[0].contains(QStringLiteral("\"Alpha\""))) << list.LoadNotes()[0].toStdString();
  // Index is the position in the list as read.
  EXPECT_EQ(list.Palette(2)->Index(), 2);
  EXPECT_EQ(list.CurrentIndex(), 1);
  // Loading never rewrites a user file that could be read.
  EXPECT_EQ(ReadPaletteBytes(TColorPaletteList::UserFileName()), userBefore);
}

TEST_F(ColorPaletteFileTest, LoadFromFactoryWritesTheUserFile)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  TColorPaletteList list(QStringLiteral("Districts"));
  EXPECT_EQ(NamesOf(list), (QStringList{"Territories", QStringLiteral("Pastel Été"), "Districts"}));
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Districts"));
  EXPECT_TRUE(list.LoadNotes().isEmpty());
  const QByteArray user = ReadPaletteBytes(TColorPaletteList::UserFileName());
  ASSERT_TRUE(user.startsWith("\xEF\xBB\xBF"));

  // By now the user file exists, so this list reads what the first one wrote. A name it does not
  // contain makes the first palette current and raises no error.
  TColorPaletteList again(QStringLiteral("unknown name"));
  EXPECT_EQ(NamesOf(again), NamesOf(list));
  EXPECT_EQ(again.Current()->Name(), QStringLiteral("Territories"));
  EXPECT_EQ(ColorsOf(*again.Palette(1)), ColorsOf(*list.Palette(1)));
}

// A user file that gives no palette is kept beside the new one, never
// deleted: it may be the user's palettes in a form the program does not know.
TEST_F(ColorPaletteFileTest, UserFileWithoutPalettesIsKeptAndReplaced)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  const QString name = TColorPaletteList::UserFileName();
  QStringList kept;
  for (const QByteArray& empty : {QByteArray("\xEF\xBB\xBF{\"Color Palettes\":[]}"), QByteArray("[]"),
                                  QByteArray("{\"Other\":1}")}) {
    WriteBytes(name, empty);
    // The scripted prompts record messages in place of showing them. They are installed before the
    // list is made because its constructor already reports.
    TScriptedPrompts prompts;
    TPromptsScope scope(&prompts);
    TColorPaletteList list{QString()};
    EXPECT_EQ(list.Count(), 3) << empty.constData();
    // This second list reads the user file that the first has just rewritten, to show that it
    // holds the factory palettes.
    TColorPaletteList user{QString()};
    ASSERT_TRUE(user.LoadFromJSON(name));
    EXPECT_EQ(NamesOf(user), NamesOf(list)) << empty.constData();
    // Names for the files set aside count up: the first round gives ".damaged", the second
    // ".damaged2" and the third ".damaged3", so no round overwrites an earlier one.
    const QString aside = name + ".damaged" + (kept.isEmpty() ? QString() : QString::number(kept.size() + 1));
    EXPECT_EQ(ReadPaletteBytes(aside), empty);
    kept << QFileInfo(aside).fileName();
    // Reported once, and where it was kept.
    ASSERT_EQ(prompts.fRecords.size(), 2u);
    EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
    EXPECT_TRUE(prompts.fRecords[1].fText.contains(aside)) << prompts.fRecords[1].fText.toStdString();
  }
  EXPECT_EQ(CommonFiles(), (QStringList{"Color Palettes.json", "User Color Palettes.json"} + kept));
}

TEST_F(ColorPaletteFileTest, UndeletableUserFileWithoutPalettesEndsTheLoad)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  const QString user = TColorPaletteList::UserFileName();
  WriteBytes(user, "{\"Color Palettes\":[]}");
  // Setting the flag needs rights and a file system that supports it. If chattr fails, or the file
  // can be deleted all the same, the case cannot be set up and the test is skipped. The order
  // matters, as the removal is tried only once the flag is set.
  if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), user}) != 0 || QFile(user).remove() ||
      !QFile::exists(user))
    GTEST_SKIP() << "cannot make a file that resists deletion here";
  fImmutable << user;
  // The constructor must return even though the useless file can be neither moved nor replaced.
  // The factory palettes are then used from memory and the problem is noted.
  TColorPaletteList list{QString()};
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(ReadPaletteBytes(user), QByteArray("{\"Color Palettes\":[]}"));
  EXPECT_FALSE(list.LoadNotes().isEmpty());
}

TEST_F(ColorPaletteFileTest, UnreadableUserFileIsSetAside)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  const QString user = TColorPaletteList::UserFileName();
  const QByteArray earlier("an earlier damaged file");
  WriteBytes(user + QStringLiteral(".damaged"), earlier);
  const QByteArray cases[] = {
      "{\"Color Palettes\":[{\"Name\":\"Mine\"",                                   // cut short
      "{\"Color Palettes\":[{\"Name\":\"Mine\",\"Color List\":[{\"Red\":1e20}]}]}",  // no integer
  };
  // ".damaged" is already taken by the earlier file, so the two cases must go to ".damaged2" and
  // ".damaged3".
  int n = 2;
  for (const QByteArray& broken : cases) {
    WriteBytes(user, broken);
    TColorPaletteList list(QStringLiteral("Mine"));
    EXPECT_EQ(list.Count(), 3);
    // "Mine" was asked for and stands in the damaged text, but nothing from that text is used, so
    // the first factory palette is current.
    EXPECT_EQ(list.Current()->Name(), QStringLiteral("Territories"));
    // Neither the damaged file nor one set aside earlier is lost.
    const QString aside = user + QStringLiteral(".damaged%1").arg(n++);
    EXPECT_EQ(ReadPaletteBytes(user + QStringLiteral(".damaged")), earlier);
    EXPECT_EQ(ReadPaletteBytes(aside), broken);
    ASSERT_EQ(list.LoadNotes().size(), 1);
    EXPECT_TRUE(list.LoadNotes()[0].contains(aside)) << list.LoadNotes()[0].toStdString();
    EXPECT_TRUE(list.LoadNotes()[0].startsWith(user)) << list.LoadNotes()[0].toStdString();
    // The user file is made again from the factory file.
    TColorPaletteList again{QString()};
    // An empty note list shows that the rebuilt user file was read without trouble, so the damage
    // is reported in one load and not in later ones.
    EXPECT_TRUE(again.LoadNotes().isEmpty());
    EXPECT_EQ(NamesOf(again), NamesOf(list));
  }
}

TEST_F(ColorPaletteFileTest, DamagedFactoryFileIsLeftAlone)
{
  const QByteArray broken("{\"Color Palettes\": [");
  WriteBytes(TColorPaletteList::FactoryFileName(), broken);
  Install(QStringLiteral("ColorPalette.ini"), QStringLiteral("ColorPalette.ini"));
  // With the factory file unreadable, loading goes on to the ini. The import may not write over
  // the damaged file, though it does create a factory file when there is none.
  TColorPaletteList list{QString()};
  EXPECT_EQ(NamesOf(list), (QStringList{QStringLiteral("Régions"), "Zwei"}));
  EXPECT_EQ(ReadPaletteBytes(TColorPaletteList::FactoryFileName()), broken);
  EXPECT_FALSE(list.LoadNotes().isEmpty());
}

TEST_F(ColorPaletteFileTest, LegacyIniImport)
{
  Install(QStringLiteral("ColorPalette.ini"), QStringLiteral("ColorPalette.ini"));
  TColorPaletteList list(QStringLiteral("Zwei"));
  ASSERT_EQ(NamesOf(list), (QStringList{QStringLiteral("Régions"), "Zwei"}));
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Zwei"));
  // In memory the system colour keeps its own value. It is resolved only on the way to JSON, as
  // the Python output below shows.
  EXPECT_EQ(ColorsOf(*list.Palette(0)),
            (std::vector<TColor>{RGBColor(255, 0, 0), RGBColor(0, 128, 0), RGBColor(0, 0, 255), 0xFF00000Fu}));
  EXPECT_EQ(ColorsOf(*list.Palette(1)), (std::vector<TColor>{RGBColor(192, 192, 192), clBlack}));
  EXPECT_EQ(list.Palette(1)->Index(), 1);

  // Both JSON files are written from the import, the system colour resolved.
  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import json, sys
for name in ('Color Palettes.json', 'User Color Palettes.json'):
    raw = open(sys.argv[1] + name, 'rb').read()
    assert raw.startswith(b'\xef\xbb\xbf'), name + ': no byte-order mark'
    doc = json.loads(raw.decode('utf-8-sig'))
    print(name + '|' + '/'.join(p['Name'] + ':' + ';'.join('%d,%d,%d' % (c['Red'], c['Green'], c['Blue'])
          for c in p['Color List']) for p in doc['Color Palettes']))
)"),
                                      {fCommon});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const TColor face = ResolveColor(0xFF00000Fu);
  const QString expected = QStringLiteral("Régions:255,0,0;0,128,0;0,0,255;%1,%2,%3/Zwei:192,192,192;0,0,0")
                               .arg(RedOf(face))
                               .arg(GreenOf(face))
                               .arg(BlueOf(face));
  // QString::arg replaces every %1 in the template, so one argument fills both lines and requires
  // the two files to hold the same palettes.
  EXPECT_EQ(r.fStdout.trimmed(), QStringLiteral("Color Palettes.json|%1\nUser Color Palettes.json|%1").arg(expected));
}

TEST_F(ColorPaletteFileTest, LegacyIniLooksOnlyForNumbersBelowTheSectionCount)
{
  Install(QStringLiteral("gaps.ini"), QStringLiteral("ColorPalette.ini"));
  TColorPaletteList list{QString()};
  EXPECT_EQ(NamesOf(list), QStringList{"First"});
}

TEST_F(ColorPaletteFileTest, SaveWritesTheLegacyIni)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  Install(QStringLiteral("ColorPalette.ini"), QStringLiteral("ColorPalette.ini"));
  {
    // A stale fourth palette from an earlier save.
    TIniFile ini(TColorPaletteList::IniFileName(), TIniEncoding::ieUtf8);
    // Numbers start at 0 and the factory file has three palettes, so section 3 is beyond the list.
    // Save has to drop it, or the next import would bring it back.
    ini.WriteString(QStringLiteral("Palette 3"), QStringLiteral("Name"), QStringLiteral("Gone"));
    ini.UpdateFile();
  }
  TColorPaletteList list{QString()};
  list.Palette(0)->Add(0xFF00000Fu);
  ASSERT_TRUE(list.Save());
  const QByteArray bytes = ReadPaletteBytes(TColorPaletteList::IniFileName());
  // The ini is read as plain UTF-8 here, so it must not start with a UTF-16 mark.
  EXPECT_FALSE(bytes.startsWith("\xFF\xFE"));
  EXPECT_TRUE(bytes.contains("Name=Pastel \xC3\x89t\xC3\xA9"));
  EXPECT_TRUE(bytes.contains("written by an older version"));  // other lines kept

  const TPeerResult r = RunPeerPython(QStringLiteral(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
for s in c.sections():
    print(s + '|' + '|'.join(k + '=' + v for k, v in c[s].items()))
)"),
                                      {TColorPaletteList::IniFileName()});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Red is in the lowest byte: 255 is pure red, 32768 = 128 x 256 is green and 16711680 = 255 x
  // 65536 is blue. The system colour 0xFF00000F is written as a signed 32-bit number, 4278190095 -
  // 4294967296 = -16777201.
  EXPECT_EQ(r.fStdout.trimmed(),
            QStringLiteral("Palette 0|Name=Territories|Color 0=15780518|Color 1=12639424|Color 2=9234160|"
                           "Color 3=-16777201\n"
                           "Palette 1|Name=Pastel Été|Color 0=12695295|Color 1=14524637\n"
                           "Palette 2|Name=Districts|Color 0=255|Color 1=32768|Color 2=16711680|Color 3=65535"));

  // The ini reads back to the same palettes.
  TColorPaletteList back{QString()};
  // The constructor has already loaded palettes, so the list is emptied first. What it holds
  // afterwards can only have come from the ini.
  while (back.Count() > 0)
    back.Delete(0);
  back.ImportIniPalettes(TColorPaletteList::IniFileName());
  EXPECT_EQ(NamesOf(back), NamesOf(list));
  EXPECT_EQ(ColorsOf(*back.Palette(0)), ColorsOf(*list.Palette(0)));
}

TEST_F(ColorPaletteFileTest, NoPaletteFileGivesABuiltInPaletteInMemory)
{
  // With no file at all, a single palette is made up under the requested name. It stays in memory:
  // the folder must still be empty afterwards, so files added later are not hidden by it.
  TColorPaletteList list(QStringLiteral("Territories"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Territories"));
  EXPECT_GE(list.Current()->Count(), 4);
  EXPECT_FALSE(list.LoadNotes().isEmpty());
  EXPECT_TRUE(CommonFiles().isEmpty());

  TColorPaletteList unnamed{QString()};
  EXPECT_EQ(unnamed.Current()->Name(), QStringLiteral("Color Palette"));

  // A factory file without palettes gives the same, and stays as it is.
  WriteBytes(TColorPaletteList::FactoryFileName(), "{\"Color Palettes\":[]}");
  TColorPaletteList fromEmpty(QStringLiteral("Regions"));
  EXPECT_EQ(NamesOf(fromEmpty), QStringList{"Regions"});
  EXPECT_EQ(CommonFiles(), QStringList{"Color Palettes.json"});
}

TEST_F(ColorPaletteFileTest, ListOperations)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  TColorPaletteList list(QStringLiteral("Districts"));

  // Add names the palette with the first free number.
  ModelRandom().Seed(3);
  TColorPalette* first = list.Add();
  EXPECT_EQ(first->Name(), QStringLiteral("New Color Palette"));
  EXPECT_EQ(first->Count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_GE(StandardColors().IndexOf(first->Color(i)), 0);
  auto second = std::make_unique<TColorPalette>();
  second->SetName(QStringLiteral("New Color Palette 2"));
  list.Add(std::move(second));
  // The plain name and number 2 are taken, so the next new palette gets 3.
  EXPECT_EQ(list.Add()->Name(), QStringLiteral("New Color Palette 3"));
  auto dup = std::make_unique<TColorPalette>();
  dup->SetName(QStringLiteral("Territories"));
  // A duplicate name is refused and the list is left as it was: three factory palettes and three
  // added ones make 6.
  EXPECT_THROW(list.Add(std::move(dup)), std::invalid_argument);
  EXPECT_EQ(list.Count(), 6);

  EXPECT_EQ(list.IndexOf(QStringLiteral("New Color Palette 2")), 4);
  EXPECT_EQ(list.IndexOf(QStringLiteral("nothing")), -1);
  // Looking up an unknown name gives the first palette, so use Contains or IndexOf to learn
  // whether a name exists. An index out of range throws.
  EXPECT_EQ(list.Palette(QStringLiteral("nothing"))->Name(), QStringLiteral("Territories"));
  EXPECT_THROW(list.Palette(6), std::out_of_range);

  // Rename.
  list.Rename(QStringLiteral("nothing"), QStringLiteral("Other"));
  EXPECT_FALSE(list.Contains(QStringLiteral("Other")));
  // Renaming an unknown palette does nothing, but renaming to a name in use throws, and the old
  // name must still be in place afterwards.
  EXPECT_THROW(list.Rename(QStringLiteral("Districts"), QStringLiteral("Territories")), std::invalid_argument);
  EXPECT_EQ(list.Palette(2)->Name(), QStringLiteral("Districts"));
  list.Rename(QStringLiteral("Districts"), QStringLiteral("Bezirke"));
  EXPECT_FALSE(list.Contains(QStringLiteral("Districts")));
  // The palette keeps position 2 and is found under its new name. It was current before and stays
  // so.
  EXPECT_EQ(list.Palette(QStringLiteral("Bezirke")), list.Palette(2));
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Bezirke"));

  // Exchange keeps the names indexed.
  list.Exchange(0, 2);
  EXPECT_EQ(list.IndexOf(QStringLiteral("Bezirke")), 0);
  EXPECT_EQ(list.Palette(QStringLiteral("Territories")), list.Palette(2));

  // Current.
  list.SetCurrent(nullptr);
  // Without a current palette the first one answers, so Current returns null neither here nor for
  // an unknown name.
  EXPECT_EQ(list.Current()->Name(), QStringLiteral("Bezirke"));
  list.SetCurrentByName(QStringLiteral("Territories"));
  EXPECT_EQ(list.Current(), list.Palette(2));
  list.SetCurrentByName(QStringLiteral("nothing"));
  EXPECT_EQ(list.Current(), list.Palette(0));

  // Deleting the current palette makes the first one answer.
  list.SetCurrentByName(QStringLiteral("Territories"));
  // Position 2 holds Territories, the current palette, since the exchange above. Current must not
  // go on pointing at the deleted object.
  list.Delete(2);
  EXPECT_FALSE(list.Contains(QStringLiteral("Territories")));
  EXPECT_EQ(list.Current(), list.Palette(0));
  EXPECT_THROW(list.Delete(9), std::out_of_range);

  // An emptied list cannot answer.
  while (list.Count() > 0)
    list.Delete(0);
  EXPECT_THROW(list.Current(), std::out_of_range);
  EXPECT_THROW(list.Palette(QStringLiteral("x")), std::out_of_range);
  EXPECT_THROW(list.SetCurrentByName(QStringLiteral("x")), std::out_of_range);
}

TEST_F(ColorPaletteFileTest, CopyResetAndSave)
{
  Install(QStringLiteral("Color Palettes.json"), QStringLiteral("Color Palettes.json"));
  TColorPaletteList list(QStringLiteral("Districts"));
  TColorPaletteList editor{QString()};
  // Territories has three colours in the factory file, so white becomes the fourth, at index 3.
  // The later checks rely on that count and position.
  editor.Palette(0)->Add(clWhite);
  editor.Rename(QStringLiteral("Territories"), QStringLiteral("Mine"));
  editor.SetCurrentByName(QStringLiteral("Districts"));

  list.Copy(editor);
  EXPECT_EQ(NamesOf(list), NamesOf(editor));
  // Districts was current in both lists, yet after Copy the first palette is. The current choice
  // is not copied or kept.
  EXPECT_EQ(list.Current(), list.Palette(0));
  EXPECT_EQ(list.Palette(2)->Index(), 2);
  EXPECT_EQ(ColorsOf(*list.Palette(0)), ColorsOf(*editor.Palette(0)));

  // The editor saves the user file; a new list reads it.
  ASSERT_TRUE(list.SaveToJSON(TColorPaletteList::UserFileName()));
  TColorPaletteList reread(QStringLiteral("Mine"));
  EXPECT_EQ(NamesOf(reread), NamesOf(list));
  EXPECT_EQ(reread.Current()->Count(), 4);

  // Reset of one palette: from the factory file, else the user file.
  TColorPalette districts = MakePalette({A}, QStringLiteral("Districts"));
  // Districts has been cut to one colour here and gets its four back. The argument is a separate
  // palette, and the list's own is not involved.
  reread.Reset(districts);
  EXPECT_EQ(districts.Count(), 4);
  TColorPalette mine = MakePalette({A}, QStringLiteral("Mine"));
  reread.Reset(mine);
  EXPECT_EQ(mine.Count(), 4);
  // "Mine" does not exist in the factory file. The added white at index 3 shows that the colours
  // came from the saved user file.
  EXPECT_EQ(mine.Color(3), clWhite);
  TColorPalette unknown = MakePalette({A}, QStringLiteral("Unknown"));
  reread.Reset(unknown);
  // A name found in neither file leaves the palette as it is, with no error.
  EXPECT_EQ(ColorsOf(unknown), std::vector<TColor>{A});
  EXPECT_EQ(NamesOf(reread), NamesOf(list));  // the list itself is unchanged

  // Reset of the list: back to the factory palettes, the first one current.
  reread.SetCurrentByName(QStringLiteral("Districts"));
  reread.Reset();
  EXPECT_EQ(NamesOf(reread), (QStringList{"Territories", QStringLiteral("Pastel Été"), "Districts"}));
  EXPECT_EQ(reread.Current()->Name(), QStringLiteral("Territories"));

  // Clean removes repeats in every palette.
  reread.Palette(1)->Add(reread.Palette(1)->Color(0));
  reread.Clean();
  EXPECT_NE(reread.Palette(1)->Color(2), reread.Palette(1)->Color(0));

  // As with a single palette, a missing folder makes saving return false and is not created.
  EXPECT_FALSE(list.SaveToJSON(fDir.filePath(QStringLiteral("no/folder/x.json"))));
}
