/*
 * Writes decks with TPowerpoint into a temporary folder and has other programs read them back:
 * unzip, Python scripts, LibreOffice and the PDF tools. The fixture's SetUp first writes a
 * template deck, which every writer takes as its source. Each deck is then made by CleanAllSlides,
 * AddSlide for each slide, and Save, before a reader opens it. Two tests share the seven-slide
 * deck, so its titles and its choice of picture slides determine the page, word and image counts
 * they expect.
 */
#include "DeckTestSupport.h"
#include "TestSupport.h"

#include "docexport/pptx/Powerpoint.h"
#include "docexport/pptx/TemplateDeck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

namespace {

struct TRun {
  int fExitCode = -1;
  QString fOutput;
};

// Runs a program to its end and returns its exit code with stdout and stderr merged, so that a
// failed expectation can print both. A program that does not start or runs past the limit gives
// exit code -1 and empty output; one that crashes gives -1 but keeps what it printed.
TRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
  TRun run;
  QProcess proc;
  // Must be set before start, or stderr would not reach readAll.
  proc.setProcessChannelMode(QProcess::MergedChannels);
  proc.start(program, args);
  if (!proc.waitForStarted(10000))
    return run;
  if (!proc.waitForFinished(timeoutMs)) {
    proc.kill();
    // kill only asks for the end of the process. This second wait lets it finish, so that QProcess
    // is not destroyed while its child still runs.
    proc.waitForFinished();
    return run;
  }
  // exitCode means something only after a normal exit, so a crash is mapped to -1 and cannot pass
  // for success.
  run.fExitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  run.fOutput = QString::fromUtf8(proc.readAll());
  return run;
}

// Passes the text of the script, not its path, to RunPeerPython, with the deck as the script's
// argument. When the script cannot be opened, Python is not run and a default-built result comes
// back.
TPeerResult CheckDeck(const QString& deck)
{
  QFile script(QStringLiteral(DECK_CHECKER));
  if (!script.open(QIODevice::ReadOnly))
    return {};
  return RunPeerPython(QString::fromUtf8(script.readAll()), {deck});
}

QString Text(const QByteArray& data)
{
  return QString::fromUtf8(data);
}

class PowerpointTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without a folder
    // for its template.
    ASSERT_TRUE(fDir.isValid());
    fTemplate = fDir.filePath(QStringLiteral("template.pptx"));
    WriteTemplateDeck(QStringLiteral(TERIVANE_SOURCE_DATA_DIR "/pptx-template"), fTemplate);
  }
  QString Path(const QString& name) const { return fDir.filePath(name); }
  // LibreOffice's PDF of the deck (one office at a time) and pdfinfo's
  // report of it; empty when no PDF came out.
  QString OfficePdfInfo(const QString& deck)
  {
    // The office gets its own user profile inside the test's folder, so settings and locks of a
    // profile already in use on the machine do not affect the conversion.
    const QString profile = QUrl::fromLocalFile(Path(QStringLiteral("lo-profile"))).toString();
    // flock waits for the lock before it starts soffice, so the 300 seconds cover the wait for
    // other conversions as well as this one.
    const TRun convert = RunTool(QStringLiteral("flock"),
                                 {QStringLiteral("/tmp/terivane-soffice.lock"), QStringLiteral("soffice"),
                                  QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                  QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                                  fDir.path(), deck},
                                 300000);
    // LibreOffice names its output after the input with the last suffix replaced: deck.pptx
    // becomes deck.pdf in the output folder.
    const QString pdf = Path(QFileInfo(deck).completeBaseName() + QStringLiteral(".pdf"));
    // The presence of the PDF decides, not the exit code. The expectation is not fatal, so the
    // caller still gets the empty string and must test for it before using the PDF.
    EXPECT_TRUE(QFile::exists(pdf)) << convert.fOutput.toStdString();
    return QFile::exists(pdf) ? RunTool(QStringLiteral("pdfinfo"), {pdf}).fOutput : QString();
  }

  QTemporaryDir fDir;
  QString fTemplate;
};

// Includes characters that XML reserves, a double space and an empty title. The order matters: the
// index picks the kind of slide, and the tests derive their counts from the list.
const QStringList kSevenTitles = {"National Overview", "Region North & <East>", "Region South",
                                  "District  Seven", "Central West", "", "Final Slide"};

// Title slides at 0, 3 and 5; the others have pictures.
QString WriteSevenSlideDeck(const QString& templateFile, const QString& output)
{
  TPowerpoint deck(templateFile, output);
  deck.CleanAllSlides();
  const QByteArray png = SmallPng();
  for (int i = 0; i < kSevenTitles.size(); ++i) {
    if (i == 0 || i == 3 || i == 5)
      deck.AddSlide(kSevenTitles[i]);
    else
      deck.AddSlide(kSevenTitles[i], TSlidePicture{png, QStringLiteral("png")});
  }
  deck.Save();
  return output;
}

}  // namespace

TEST_F(PowerpointTest, DeckOfTitleAndPictureSlidesPassesIndependentReaders)
{
  const QString deck = WriteSevenSlideDeck(fTemplate, Path(QStringLiteral("deck.pptx")));
  // unzip -t checks every entry against its stored checksum without extracting anything, and exits
  // with 0 only when it finds no error.
  const TRun unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), deck});
  EXPECT_EQ(unzip.fExitCode, 0) << unzip.fOutput.toStdString();
  const TPeerResult check = CheckDeck(deck);
  EXPECT_EQ(check.fExitCode, 0) << check.fStdout.toStdString() << check.fStderr.toStdString();

  // The word count takes the pieces between single spaces. "Region North & <East>" gives 4,
  // "District  Seven" gives 3 because the empty piece between its two spaces counts, and the empty
  // title gives 0.
  const QString app = Text(PackageEntry(deck, QStringLiteral("docProps/app.xml")));
  EXPECT_TRUE(app.contains(QLatin1String("<Slides>7</Slides>")));
  EXPECT_TRUE(app.contains(QLatin1String("<Paragraphs>7</Paragraphs>")));
  // 2 + 4 + 2 + 3 + 2 + 0 + 2 pieces.
  EXPECT_TRUE(app.contains(QLatin1String("<Words>15</Words>")));
  EXPECT_TRUE(app.contains(QLatin1String("size=\"14\"")));
  EXPECT_FALSE(app.contains(QLatin1String("HeadingPairs")));
}

TEST_F(PowerpointTest, EntriesComeInPackageOrder)
{
  const QString deck = Path(QStringLiteral("deck.pptx"));
  {
    // The inner block ends the writer's life before the package is read back.
    TPowerpoint writer(fTemplate, deck);
    writer.CleanAllSlides();
    writer.AddSlide(QStringLiteral("One"));
    // The extension is given in upper case here, yet the entry expected below is Image3.png.
    writer.AddSlide(QStringLiteral("Two"), TSlidePicture{SmallPng(), QStringLiteral("PNG")});
    writer.Save();
  }
  // The comparison is of ordered lists, so a moved entry fails as much as a missing one. Parts
  // from the template come first, then each slide with its relationships, a picture standing
  // between the two. The content types, app.xml and the presentation, which depend on the slides
  // added, close the package.
  const QStringList expected = {
      "_rels/.rels",
      "docProps/core.xml",
      "ppt/presProps.xml",
      "ppt/tableStyles.xml",
      "ppt/viewProps.xml",
      "ppt/handoutMasters/_rels/handoutMaster1.xml.rels",
      "ppt/handoutMasters/handoutMaster1.xml",
      "ppt/notesMasters/_rels/notesMaster1.xml.rels",
      "ppt/notesMasters/notesMaster1.xml",
      "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
      "ppt/slideLayouts/_rels/slideLayout2.xml.rels",
      "ppt/slideLayouts/slideLayout1.xml",
      "ppt/slideLayouts/slideLayout2.xml",
      "ppt/slideMasters/_rels/slideMaster1.xml.rels",
      "ppt/slideMasters/slideMaster1.xml",
      "ppt/theme/theme1.xml",
      "ppt/theme/theme2.xml",
      "ppt/theme/theme3.xml",
      "ppt/slides/slide1.xml",
      "ppt/slides/_rels/slide1.xml.rels",
      "ppt/slides/slide2.xml",
      "ppt/media/Image3.png",
      "ppt/slides/_rels/slide2.xml.rels",
      "[Content_Types].xml",
      "docProps/app.xml",
      "ppt/presentation.xml",
      "ppt/_rels/presentation.xml.rels",
  };
  EXPECT_EQ(PackageEntries(deck), expected);
  const QString declaration = Text(PackageEntry(deck, QStringLiteral("ppt/slides/slide1.xml"))).section('\n', 0, 0);
  EXPECT_EQ(declaration, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

TEST_F(PowerpointTest, LibreOfficeRendersEverySlideWithItsTitleInOrder)
{
  const QString deck = WriteSevenSlideDeck(fTemplate, Path(QStringLiteral("deck.pptx")));
  const QString info = OfficePdfInfo(deck);
  // Without a PDF the tools below would have nothing to read, so the test stops here.
  ASSERT_FALSE(info.isEmpty());
  // The line end after the 7 keeps a count such as 70 from matching.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+7\\n")))) << info.toStdString();
  const QString pdf = Path(QStringLiteral("deck.pdf"));
  const TRun images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  // pdfimages -list prints two header lines and then one line for each image. Slides 1, 2, 4 and 6
  // carry pictures, counted from 0, which makes 2 + 4 lines.
  EXPECT_EQ(images.fOutput.trimmed().split(QLatin1Char('\n')).size(), 2 + 4) << images.fOutput.toStdString();
  const TRun text = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  // Each search starts where the last title was found, so a title that appears only before that
  // point fails. A missing title gives -1, which is below at; the max then keeps the old position,
  // and later titles are still checked properly.
  qsizetype at = 0;
  for (const QString& title : kSevenTitles) {
    if (title.isEmpty())
      continue;
    // Both sides have their white space folded, so "District  Seven" is looked for as "District
    // Seven" and line breaks in the extracted text do not matter.
    const QString simplified = title.simplified();
    const qsizetype found = text.fOutput.simplified().indexOf(simplified, at);
    EXPECT_GE(found, at) << "title " << title.toStdString() << " in " << text.fOutput.toStdString();
    at = std::max(at, found);
  }
}

TEST_F(PowerpointTest, TitlesWithCharactersXmlForbidsMakeADeckEveryReaderOpens)
{
  // One slide per control character U+0001 to U+001F, title and picture
  // slides in turn, and the other characters XML 1.0 forbids.
  QStringList titles;
  // The range also takes in tab, line feed and carriage return, which XML 1.0 allows. The title
  // for character c lands on slide number c, because slides count from 1 and the list from 0.
  for (char16_t c = 1; c < 0x20; ++c)
    titles << QStringLiteral("Region %1 ").arg(int(c)) + QChar(c) + QStringLiteral("North");
  // Half of a surrogate pair, then the two noncharacters U+FFFE and U+FFFF. With the 31 control
  // characters they make 33 slides.
  titles << QStringLiteral("Lone ") + QChar(char16_t(0xD800)) + QStringLiteral("half") << QStringLiteral("Not ") + QChar(char16_t(0xFFFE)) + QChar(char16_t(0xFFFF)) + QStringLiteral("chars");
  const QString deck = Path(QStringLiteral("controls.pptx"));
  {
    TPowerpoint writer(fTemplate, deck);
    writer.CleanAllSlides();
    for (int i = 0; i < titles.size(); ++i) {
      if (i % 2 == 0)
        writer.AddSlide(titles[i]);
      else
        writer.AddSlide(titles[i], TSlidePicture{SmallPng(), QStringLiteral("png")});
    }
    writer.Save();
  }
  // Every part is well-formed XML 1.0.
  const TPeerResult parsed = RunPeerPython(R"PY(
import sys, zipfile
from xml.dom import minidom
bad = []
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                minidom.parseString(z.read(name))
            except Exception as e:
                bad.append(name + ": " + str(e))
print("\n".join(bad) if bad else "ok")
)PY",
                                           {deck});
  // The script tries every .xml and .rels part and prints "ok" only when none failed; otherwise
  // the names of the bad parts make the comparison fail.
  EXPECT_EQ(parsed.fStdout.trimmed(), QStringLiteral("ok")) << parsed.fStderr.toStdString();
  const TPeerResult check = CheckDeck(deck);
  EXPECT_EQ(check.fExitCode, 0) << check.fStdout.toStdString() << check.fStderr.toStdString();
  // The titles keep every other character.
  const QString slide = Text(PackageEntry(deck, QStringLiteral("ppt/slides/slide2.xml")));
  // Slide 2 had U+0002 before "North". It is dropped with nothing in its place, so the space
  // before it and the word after it now meet.
  EXPECT_TRUE(slide.contains(QLatin1String("<a:t>Region 2 North</a:t>"))) << slide.toStdString();
  // U+000A is legal in XML, so on slide 10 the line feed must survive.
  EXPECT_TRUE(Text(PackageEntry(deck, QStringLiteral("ppt/slides/slide10.xml"))).contains(QLatin1String("<a:t>Region 10 \nNorth</a:t>")));
  // The titles are also listed in app.xml, which needs the same filtering: both noncharacters are
  // gone from between "Not " and "chars".
  EXPECT_TRUE(Text(PackageEntry(deck, QStringLiteral("docProps/app.xml"))).contains(QLatin1String("<vt:lpstr>Not chars</vt:lpstr>")));

  const QString info = OfficePdfInfo(deck);
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(titles.size()))))
      << info.toStdString();
}
