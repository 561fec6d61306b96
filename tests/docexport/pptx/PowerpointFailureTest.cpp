/*
 * Checks that the deck writer reports failures by exceptions with useful texts and leaves the
 * output folder as it was. The fixture writes an intact template for every test, and tests derive
 * damaged ones from the same parts. Each failing action runs inside a helper that turns the
 * exception into text, and the writer is destroyed before the folder is examined.
 */
#include "DeckTestSupport.h"
#include "TestSupport.h"

#include "docexport/pptx/Powerpoint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// A file that cannot be opened reads as empty, just like an empty file. Callers that compare
// contents must first make sure that the expected bytes are not empty.
QByteArray ReadAll(const QString& fileName)
{
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What().
std::string FailureOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  // Returned as ordinary text, so an action that wrongly succeeds fails the search for its message
  // and shows this in the output.
  return "no failure";
}

// GoogleTest builds a new fixture for every test, so each has its own folder, which is deleted
// with the fixture.
class PowerpointFailureTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(fDir.isValid());
    fTemplate = Path("template.pptx");
    WritePackage(fTemplate, TemplateParts());
  }
  QString Path(const QString& name) const { return fDir.filePath(name); }
  // Starts from fresh template parts, so changes do not add up from one call to the next and
  // fTemplate stays intact.
  QString WriteTemplate(const QString& name, const std::function<void(TDeckParts&)>& change)
  {
    TDeckParts parts = TemplateParts();
    change(parts);
    const QString path = Path(name);
    WritePackage(path, parts);
    return path;
  }

  QTemporaryDir fDir;
  QString fTemplate;
};

}  // namespace

TEST_F(PowerpointFailureTest, AFailingDeckLeavesThePreviousDeckAndNoOtherFile)
{
  // Separate from the fixture's folder, which also holds templates, so that the listing below can
  // demand deck.pptx and nothing else.
  QTemporaryDir outDir;
  const QString deck = outDir.filePath("deck.pptx");
  {
    TPowerpoint good(fTemplate, deck);
    good.CleanAllSlides();
    good.AddSlide("Old deck");
    good.Save();
  }
  const QByteArray before = ReadAll(deck);
  // Without this, a deck that was never written would compare equal to another unreadable one.
  ASSERT_FALSE(before.isEmpty());
  // Spoils the highest id of the template, the one from which the numbers of new slides go on.
  const QString badIds = WriteTemplate("bad-ids.pptx", [](TDeckParts& parts) {
    PartOf(parts, "ppt/_rels/presentation.xml.rels").replace("Id=\"rId7\"", "Id=\"rIdX\"");
  });
  struct TCase {
    const char* fName;
    QString fTemplate;
    std::function<void(TPowerpoint&)> fRun;
    const char* fMessage;
  };
  const std::vector<TCase> cases = {
      {"a relationship id without a number", badIds,
       [](TPowerpoint& deck) {
         deck.CleanAllSlides();
         deck.AddSlide("A");
       },
       "rIdX"},
      {"a picture without a format after two slides", fTemplate,
       [](TPowerpoint& deck) {
         deck.CleanAllSlides();
         // Two good slides come first, so the failure strikes when part of the new deck has
         // already been produced.
         deck.AddSlide("A");
         deck.AddSlide("B", TSlidePicture{SmallPng(), "png"});
         deck.AddSlide("C", TSlidePicture{SmallPng(), ""});
       },
       "no valid format"},
      {"a slide before the cleaning", fTemplate, [](TPowerpoint& deck) { deck.AddSlide("A"); }, "not been cleaned"},
      {"a second cleaning", fTemplate,
       [](TPowerpoint& deck) {
         deck.CleanAllSlides();
         deck.CleanAllSlides();
       },
       "[Content_Types].xml was cleaned already"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // The writer lives inside the action, so the exception also runs its destructor. The checks
    // that follow therefore see what remains after its clean-up.
    const std::string failure = FailureOf([&] {
      TPowerpoint writer(c.fTemplate, deck);
      c.fRun(writer);
    });
    EXPECT_NE(failure.find(c.fMessage), std::string::npos) << failure;
    EXPECT_EQ(ReadAll(deck), before);
    // Hidden files are listed too, so a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"deck.pptx"});
  }
  // A save before the cleaning writes nothing.
  {
    TPowerpoint empty(fTemplate, deck);
    empty.Save();
  }
  EXPECT_EQ(ReadAll(deck), before);
}

TEST_F(PowerpointFailureTest, BrokenTemplatesAreRefusedWithTheirNames)
{
  const QString deck = Path("deck.pptx");
  const QString notZip = Path("not a deck.pptx");
  {
    // The file closes at the end of the block, which puts the text on disk before the writer opens
    // it.
    QFile file(notZip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
  }
  struct TCase {
    const char* fName;
    QString fTemplate;
    QStringList fMessage;
  };
  const std::vector<TCase> cases = {
      {"a missing template", Path("missing.pptx"), {"missing.pptx"}},
      {"a file that is no package", notZip, {"not a deck.pptx"}},
      {"a missing required part",
       WriteTemplate("no-view.pptx", [](TDeckParts& parts) { RemovePart(parts, "ppt/viewProps.xml"); }),
       {"no-view.pptx", "ppt/viewProps.xml"}},
      {"a missing edited part",
       WriteTemplate("no-app.pptx", [](TDeckParts& parts) { RemovePart(parts, "docProps/app.xml"); }),
       {"no-app.pptx", "docProps/app.xml"}},
      {"a part that is not well-formed",
       WriteTemplate("bad-xml.pptx",
                     [](TDeckParts& parts) {
                       // The end tag no longer matches its start tag. The next case instead cuts
                       // 20 bytes off the end, so the part stops early.
                       PartOf(parts, "ppt/presentation.xml").replace("</p:presentation>", "</p:presentatio>");
                     }),
       {"bad-xml.pptx", "ppt/presentation.xml", "not well-formed"}},
      {"a part that is not well-formed",
       WriteTemplate("bad-xml2.pptx", [](TDeckParts& parts) { PartOf(parts, "ppt/presentation.xml").chop(20); }),
       {"bad-xml2.pptx", "ppt/presentation.xml", "not well-formed"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fName);
    // Construction and cleaning share one action, so a template may be refused at either step.
    const QString failure = QString::fromStdString(FailureOf([&] {
      TPowerpoint writer(c.fTemplate, deck);
      writer.CleanAllSlides();
    }));
    // Every listed text must occur, so the message has to name the template file and, where given,
    // the part at fault.
    for (const QString& part : c.fMessage)
      EXPECT_TRUE(failure.contains(part)) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(deck));
  }
}

TEST_F(PowerpointFailureTest, AZipBombAndAPackageOfTooManyEntriesAreRefused)
{
  const QString bomb = Path("bomb.pptx");
  const QString crowd = Path("crowd.pptx");
  // The entries are appended to copies, so the fixture's template keeps its contents.
  QFile::copy(fTemplate, bomb);
  QFile::copy(fTemplate, crowd);
  // The first package gets one entry of 257 blocks of 1 MB, just above the limit of 256 MB, though
  // blanks compress to a small file. The second gets 20000 empty entries, twice the limit of
  // 10000, so there the number alone is the reason for refusal.
  const TPeerResult made = RunPeerPython(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:\n"
      "    with z.open('ppt/theme/theme9.xml', 'w', force_zip64=True) as f:\n"
      "        block = b' ' * (1 << 20)\n"
      "        for i in range(257):\n"
      "            f.write(block)\n"
      "with zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_STORED) as z:\n"
      "    for i in range(20000):\n"
      "        z.writestr('ppt/custom/item%d.xml' % i, b'')\n",
      {bomb, crowd});
  ASSERT_EQ(made.fExitCode, 0) << made.fStderr.toStdString();

  const QString deck = Path("deck.pptx");
  const QString bombFailure = QString::fromStdString(FailureOf([&] {
    TPowerpoint writer(bomb, deck);
    writer.CleanAllSlides();
  }));
  EXPECT_TRUE(bombFailure.contains("bomb.pptx") && bombFailure.contains("ppt/theme/theme9.xml") &&
              bombFailure.contains("256 MB"))
      << bombFailure.toStdString();
  // Constructing the writer is enough here: the number of entries is checked before any cleaning.
  // The oversized entry above is tried with the cleaning included.
  const QString crowdFailure = QString::fromStdString(FailureOf([&] { TPowerpoint writer(crowd, deck); }));
  EXPECT_TRUE(crowdFailure.contains("crowd.pptx") && crowdFailure.contains("more than 10000"))
      << crowdFailure.toStdString();
  EXPECT_FALSE(QFile::exists(deck));
}

// The constructor already refuses the path, so the caller learns of it before any slide is made.
TEST_F(PowerpointFailureTest, ADeckInAMissingFolderIsRefusedWithItsName)
{
  const QString deck = Path("no such folder/deck.pptx");
  const std::string failure = FailureOf([&] { TPowerpoint writer(fTemplate, deck); });
  EXPECT_NE(failure.find("no such folder/deck.pptx"), std::string::npos) << failure;
}
