/*
 * Runs a table of edge cases through the deck writer, with a new template and a new deck for every
 * row. A row may first change the template parts, then add slides, and finally looks at the
 * entries and the XML of the saved deck. The template is written before the deck is opened, and
 * the cleaning comes before the slides. The expected numbers depend on the template: its highest
 * relationship id is 7, its titles vector has 7 entries, and new pictures start at Image3.
 */
#include "DeckTestSupport.h"

#include "docexport/pptx/Powerpoint.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString Part(const QString& deck, const char* name)
{
  return QString::fromUtf8(PackageEntry(deck, QString::fromUtf8(name)));
}

// Replaces all occurrences, after making sure there is at least one. Without that check, a
// template whose layout had changed would leave the case running on unchanged parts, and it could
// pass without testing anything.
void Replace(TDeckParts& parts, const char* name, const char* from, const char* to)
{
  QByteArray& part = PartOf(parts, QString::fromUtf8(name));
  ASSERT_TRUE(part.contains(from)) << name << " lacks " << from;
  part.replace(from, to);
}

TSlidePicture Png()
{
  return {SmallPng(), QStringLiteral("png")};
}

// A null fTemplate leaves the template as it is, and a null fSlides adds no slides. fCheck is
// called without a test for null, so a row must have one.
struct TEdgeCase {
  const char* fName;
  std::function<void(TDeckParts&)> fTemplate;
  std::function<void(TPowerpoint&)> fSlides;
  std::function<void(const QString& deck, const QStringList& entries)> fCheck;
};

// Ten titles under a matching size: six fonts and a theme, which make the 7 to be kept, then three
// old slide titles to be dropped.
const char* kTenTitles =
    "<vt:vector size=\"10\" baseType=\"lpstr\"><vt:lpstr>F1</vt:lpstr><vt:lpstr>F2</vt:lpstr><vt:lpstr>F3</vt:lpstr>"
    "<vt:lpstr>F4</vt:lpstr><vt:lpstr>F5</vt:lpstr><vt:lpstr>F6</vt:lpstr><vt:lpstr>Theme</vt:lpstr>"
    "<vt:lpstr>Old 1</vt:lpstr><vt:lpstr>Old 2</vt:lpstr><vt:lpstr>Old 3</vt:lpstr></vt:vector>";

const std::vector<TEdgeCase> kEdgeCases = {
    {"no slides keep the masters and give no slide list", nullptr, nullptr,
     [](const QString& deck, const QStringList& entries) {
       EXPECT_TRUE(entries.contains("ppt/slideMasters/slideMaster1.xml"));
       EXPECT_TRUE(entries.contains("ppt/slideLayouts/slideLayout2.xml"));
       EXPECT_TRUE(entries.contains("ppt/theme/theme1.xml"));
       // The filter matches part of a name, so it would also find relationship files below
       // ppt/slides/.
       EXPECT_TRUE(entries.filter("ppt/slides/").isEmpty());
       EXPECT_FALSE(Part(deck, "ppt/presentation.xml").contains("sldIdLst"));
       EXPECT_TRUE(Part(deck, "docProps/app.xml").contains("<Slides>0</Slides>"));
     }},
    {"two PNG pictures give Image3 and Image4 and one Default",
     nullptr,
     [](TPowerpoint& deck) {
       // Both slides get the same bytes, so the two media files expected below show that equal
       // pictures are not merged.
       deck.AddSlide("A", Png());
       deck.AddSlide("B", Png());
     },
     [](const QString& deck, const QStringList& entries) {
       EXPECT_TRUE(entries.contains("ppt/media/Image3.png"));
       EXPECT_TRUE(entries.contains("ppt/media/Image4.png"));
       const QString types = Part(deck, "[Content_Types].xml");
       EXPECT_EQ(types.count("Extension=\"png\""), 1);
       EXPECT_TRUE(types.contains("<Default Extension=\"png\" ContentType=\"image/png\""));
       // Right after the last Default of the template.
       EXPECT_LT(types.indexOf("Extension=\"emf\""), types.indexOf("Extension=\"png\""));
       // Together with the line above this fixes the order: emf Default, png Default, first
       // Override.
       EXPECT_LT(types.indexOf("Extension=\"png\""), types.indexOf("<Override"));
       EXPECT_TRUE(Part(deck, "ppt/slides/_rels/slide2.xml.rels").contains("Target=\"../media/Image4.png\""));
     }},
    {"a template with a png Default gets none added",
     [](TDeckParts& parts) {
       // The png Default goes in before the xml one, so the template already declares the type
       // when the picture is added. A second Default for the same extension would make the package
       // invalid, hence the count of exactly 1.
       Replace(parts, "[Content_Types].xml", "<Default Extension=\"xml\"",
               "<Default Extension=\"png\" ContentType=\"image/png\"/><Default Extension=\"xml\"");
     },
     [](TPowerpoint& deck) { deck.AddSlide("A", Png()); },
     [](const QString& deck, const QStringList&) {
       EXPECT_EQ(Part(deck, "[Content_Types].xml").count("Extension=\"png\""), 1);
     }},
    {"a jpg picture has the content type image/jpeg", nullptr,
     [](TPowerpoint& deck) { deck.AddSlide("A", TSlidePicture{QByteArray("\xFF\xD8\xFF\xD9"), "jpeg"}); },
     [](const QString& deck, const QStringList& entries) {
       // The format is given as "jpeg", but the file gets the extension jpg, and the Default has
       // to name that same extension.
       EXPECT_TRUE(entries.contains("ppt/media/Image3.jpg"));
       EXPECT_TRUE(Part(deck, "[Content_Types].xml").contains("Extension=\"jpg\" ContentType=\"image/jpeg\""));
     }},
    {"words count the pieces between single spaces", nullptr,
     [](TPowerpoint& deck) {
       deck.AddSlide("North East");
       deck.AddSlide("North  East");
       deck.AddSlide("");
     },
     [](const QString& deck, const QStringList&) {
       const QString app = Part(deck, "docProps/app.xml");
       // "North East" gives 2 words. "North  East" with two spaces gives 3, as the empty piece
       // between the spaces counts. The empty title gives 0, so the sum is 5.
       EXPECT_TRUE(app.contains("<Words>5</Words>"));
       EXPECT_TRUE(app.contains("<Paragraphs>3</Paragraphs>"));
       EXPECT_TRUE(app.contains("<Slides>3</Slides>"));
       // The 7 titles of the template plus 3 slides, the one with the empty title included.
       EXPECT_TRUE(app.contains("<vt:vector size=\"10\""));
       EXPECT_TRUE(app.contains("<vt:lpstr>North  East</vt:lpstr>"));
     }},
    {"a picture slide after three title slides is slide4 on layout 2", nullptr,
     [](TPowerpoint& deck) {
       deck.AddSlide("1");
       deck.AddSlide("2");
       deck.AddSlide("3");
       deck.AddSlide("4", Png());
     },
     [](const QString& deck, const QStringList& entries) {
       EXPECT_TRUE(entries.contains("ppt/slides/slide4.xml"));
       // A slide with a picture uses layout 2, and one with only a title uses layout 1.
       EXPECT_TRUE(Part(deck, "ppt/slides/_rels/slide4.xml.rels").contains("../slideLayouts/slideLayout2.xml"));
       EXPECT_TRUE(Part(deck, "ppt/slides/_rels/slide1.xml.rels").contains("../slideLayouts/slideLayout1.xml"));
       // Pictures have their own numbering: the first picture is Image3 although it sits on slide
       // 4.
       EXPECT_TRUE(Part(deck, "ppt/slides/_rels/slide4.xml.rels").contains("Target=\"../media/Image3.png\""));
       const QString presentation = Part(deck, "ppt/presentation.xml");
       // Slide ids start at 256 and relationship ids follow the template's rId7. The first slide
       // gets 256 and rId8, so the fourth gets 256 + 3 = 259 and rId11.
       EXPECT_TRUE(presentation.contains("<p:sldId r:id=\"rId8\" id=\"256\""));
       EXPECT_TRUE(presentation.contains("<p:sldId r:id=\"rId11\" id=\"259\""));
       EXPECT_TRUE(Part(deck, "ppt/_rels/presentation.xml.rels").contains("Id=\"rId11\""));
     }},
    {"template slides, their relationships and overrides are dropped",
     [](TDeckParts& parts) {
       Replace(parts, "ppt/_rels/presentation.xml.rels", "</Relationships>",
               "<Relationship Id=\"rId40\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/slide\" Target=\"slides/slide3.xml\"/></Relationships>");
       // This Override has the name that the first new slide will get. Were it kept, slide1.xml
       // would be listed twice, so the count of 1 in the check proves that it was dropped.
       Replace(parts, "[Content_Types].xml", "</Types>",
               "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.presentationml.slide+xml\"/></Types>");
       Replace(parts, "ppt/presentation.xml", "<p:sldSz",
               "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId40\"/></p:sldIdLst><p:sldSz");
       // Named slide3 because the one new slide becomes slide1. A slide3.xml in the deck could
       // then only be the old one.
       parts.emplace_back("ppt/slides/slide3.xml", "<p:sld/>");
       parts.emplace_back("ppt/notesSlides/notesSlide1.xml", "<p:notes/>");
     },
     [](TPowerpoint& deck) { deck.AddSlide("New"); },
     [](const QString& deck, const QStringList& entries) {
       EXPECT_FALSE(entries.contains("ppt/slides/slide3.xml"));
       EXPECT_TRUE(entries.filter("notesSlide").isEmpty());
       const QString rels = Part(deck, "ppt/_rels/presentation.xml.rels");
       EXPECT_FALSE(rels.contains("slides/slide3.xml"));
       // The path of the masters also starts with "slide", so this guards against a removal that
       // matches too much. The slide layout check below does the same for the overrides.
       EXPECT_TRUE(rels.contains("slideMasters/slideMaster1.xml"));
       // The removed rId40 no longer counts: the new slide is rId8.
       EXPECT_TRUE(rels.contains("Id=\"rId8\""));
       const QString types = Part(deck, "[Content_Types].xml");
       EXPECT_EQ(types.count("/ppt/slides/slide1.xml"), 1);
       EXPECT_TRUE(types.contains("/ppt/slideLayouts/slideLayout1.xml"));
       // The space after the tag name keeps the list element p:sldIdLst out of the count.
       EXPECT_EQ(Part(deck, "ppt/presentation.xml").count("<p:sldId "), 1);
     }},
    {"only emf media are copied",
     [](TDeckParts& parts) {
       // Both files lie in the same media folder, so only the extension can decide which one is
       // kept.
       parts.emplace_back("ppt/media/image1.emf", "EMF");
       parts.emplace_back("ppt/media/image2.png", "PNG");
     },
     nullptr,
     [](const QString&, const QStringList& entries) {
       EXPECT_TRUE(entries.contains("ppt/media/image1.emf"));
       EXPECT_FALSE(entries.contains("ppt/media/image2.png"));
     }},
    {"folder names match whole and with case",
     [](TDeckParts& parts) {
       // The three names test one rule: ppt/fonts is copied, ppt/fontsExtra merely begins with the
       // same text, and ppt/Theme differs from ppt/theme in case alone.
       parts.emplace_back("ppt/fonts/font1.fntdata", "F");
       parts.emplace_back("ppt/fontsExtra/font2.fntdata", "F");
       parts.emplace_back("ppt/Theme/theme9.xml", "<a:theme/>");
     },
     nullptr,
     [](const QString&, const QStringList& entries) {
       EXPECT_TRUE(entries.contains("ppt/fonts/font1.fntdata"));
       EXPECT_FALSE(entries.contains("ppt/fontsExtra/font2.fntdata"));
       EXPECT_FALSE(entries.contains("ppt/Theme/theme9.xml"));
     }},
    {"a titles vector of 10 keeps 7",
     [](TDeckParts& parts) {
       QByteArray& app = PartOf(parts, "docProps/app.xml");
       const qsizetype from = app.indexOf("<vt:vector size=\"7\" baseType=\"lpstr\">");
       // The length of the closing tag is added so that the whole old vector is replaced.
       // Otherwise a second closing tag would remain and the part would not be well-formed.
       const qsizetype to = app.indexOf("</vt:vector>", from) + qsizetype(strlen("</vt:vector>"));
       app.replace(from, to - from, kTenTitles);
     },
     [](TPowerpoint& deck) { deck.AddSlide("Eight"); },
     [](const QString& deck, const QStringList&) {
       const QString app = Part(deck, "docProps/app.xml");
       // The 7 kept titles and the new slide make 8. "Theme" is the seventh entry and stays, while
       // "Old 1" is the eighth and goes.
       EXPECT_TRUE(app.contains("<vt:vector size=\"8\""));
       EXPECT_TRUE(app.contains("<vt:lpstr>Theme</vt:lpstr>"));
       EXPECT_FALSE(app.contains("Old 1"));
       EXPECT_TRUE(app.contains("<vt:lpstr>Eight</vt:lpstr>"));
     }},
    {"a titles vector of 3 gets its real size",
     [](TDeckParts& parts) {
       // Takes out four of the seven names but leaves the size attribute at 7. The three names
       // left and one new slide must give 4, so the size has to come from the entries and not from
       // the old attribute, which would lead to 8.
       Replace(parts, "docProps/app.xml",
               "<vt:lpstr>Liberation Mono</vt:lpstr>\n      <vt:lpstr>DejaVu Sans</vt:lpstr>\n"
               "      <vt:lpstr>DejaVu Serif</vt:lpstr>\n      <vt:lpstr>DejaVu Sans Mono</vt:lpstr>\n",
               "");
     },
     [](TPowerpoint& deck) { deck.AddSlide("Four"); },
     [](const QString& deck, const QStringList&) {
       EXPECT_TRUE(Part(deck, "docProps/app.xml").contains("<vt:vector size=\"4\""));
     }},
    {"without notes and handout masters the slide list follows the master list",
     [](TDeckParts& parts) {
       // Both masters must go from the presentation, the part list, the relationships and the
       // content types alike, or the template would refer to parts it no longer has.
       Replace(parts, "ppt/presentation.xml",
               "<p:notesMasterIdLst>\n    <p:notesMasterId r:id=\"rId2\"/>\n  </p:notesMasterIdLst>\n"
               "  <p:handoutMasterIdLst>\n    <p:handoutMasterId r:id=\"rId3\"/>\n  </p:handoutMasterIdLst>\n",
               "");
       // The match is on part of the name, so it takes the whole notesMasters and handoutMasters
       // folders with their relationship files.
       for (const char* type : {"notesMaster", "handoutMaster"})
         std::erase_if(parts, [&](const auto& part) { return part.first.contains(type); });
       for (const char* line :
            {"  <Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "notesMaster\" Target=\"notesMasters/notesMaster1.xml\"/>\n",
             "  <Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "handoutMaster\" Target=\"handoutMasters/handoutMaster1.xml\"/>\n"})
         Replace(parts, "ppt/_rels/presentation.xml.rels", line, "");
       for (const char* line :
            {"  <Override PartName=\"/ppt/notesMasters/notesMaster1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.presentationml.notesMaster+xml\"/>\n",
             "  <Override PartName=\"/ppt/handoutMasters/handoutMaster1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.presentationml.handoutMaster+xml\"/>\n"})
         Replace(parts, "[Content_Types].xml", line, "");
     },
     [](TPowerpoint& deck) {
       deck.AddSlide("One");
       deck.AddSlide("Two", Png());
     },
     [](const QString& deck, const QStringList&) {
       const QString presentation = Part(deck, "ppt/presentation.xml");
       // Only white space may stand between the elements, so the slide list must come directly
       // after the master list and before the slide size. The presentation schema fixes this
       // order. The ids also show that the freed rId2 and rId3 are not reused: numbering goes on
       // after the highest id, with rId8 and rId9.
       const QRegularExpression order(
           "</p:sldMasterIdLst>\\s*<p:sldIdLst>\\s*<p:sldId r:id=\"rId8\" id=\"256\" />\\s*"
           "<p:sldId r:id=\"rId9\" id=\"257\" />\\s*</p:sldIdLst>\\s*<p:sldSz");
       EXPECT_TRUE(presentation.contains(order)) << presentation.toStdString();
     }},
};

}  // namespace

// The trace names the row in any failure message. A failed expectation in one row does not stop
// the rows after it.
TEST(PowerpointEdgeTest, EdgeCasesOfTheDeckAndTheCleaning)
{
  for (const TEdgeCase& edge : kEdgeCases) {
    SCOPED_TRACE(edge.fName);
    // Created inside the loop, so no row sees the files of another.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDeckParts parts = TemplateParts();
    if (edge.fTemplate)
      edge.fTemplate(parts);
    const QString templateFile = dir.filePath("template.pptx");
    WritePackage(templateFile, parts);
    const QString deckFile = dir.filePath("deck.pptx");
    {
      // The block ends the life of the deck object before the saved file is opened for the check.
      TPowerpoint deck(templateFile, deckFile);
      deck.CleanAllSlides();
      if (edge.fSlides)
        edge.fSlides(deck);
      deck.Save();
    }
    edge.fCheck(deckFile, PackageEntries(deckFile));
  }
}
