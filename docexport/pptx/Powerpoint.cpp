/*
 * Builds a deck by adding slides to the parts of a template package. Cleaning loads the shared
 * parts into FDictFiles, and Part refuses to work before that. Each AddSlide first registers the
 * slide in those parts through AddSlideCommon, then hands the slide, its relationships and any
 * picture to the writer under the current FNumSlides. Save adds the shared parts last, because
 * every slide changes them, and closes the package.
 */
#include "docexport/pptx/Powerpoint.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/XmlText.h"

#include <cstring>

namespace {

const QString kContentTypes = QStringLiteral("[Content_Types].xml");
const QString kApp = QStringLiteral("docProps/app.xml");
const QString kPresentation = QStringLiteral("ppt/presentation.xml");
const QString kPresentationRels = QStringLiteral("ppt/_rels/presentation.xml.rels");

constexpr const char* kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kPackageRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string RelationshipType(const char* kind)
{
  return std::string(kRelationshipType) + kind;
}

// The number of pieces a title splits into at every space; an empty title has none.
int CountWords(const QString& title)
{
  // Spaces are counted, not words, so two spaces in a row add an extra piece: "A  B" counts as 3.
  return title.isEmpty() ? 0 : int(title.count(QLatin1Char(' '))) + 1;
}

}  // namespace

QString PictureExtension(const QString& format)
{
  // The result names the media part and its content type entry, so "JPEG" and "jpg" must both end
  // up as "jpg".
  const QString extension = format.toLower();
  return extension == QLatin1String("jpeg") ? QStringLiteral("jpg") : extension;
}

QString PictureContentType(const QString& extension)
{
  // The registered type is image/jpeg, which the short extension does not spell; other extensions
  // serve as the subtype, as in image/png.
  return extension == QLatin1String("jpg") ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + extension;
}

TPowerpoint::TPowerpoint(const QString& templateFile, const QString& outputFile)
{
  FFileReader = std::make_unique<TPowerpointFileReader>(templateFile);
  FFileWriter = std::make_unique<TPowerpointFileWriter>(outputFile);
  FFileCopier = std::make_unique<TPowerpointFileCopier>(*FFileReader, *FFileWriter);
  FFileCleaner = std::make_unique<TPowerpointFileCleaner>(*FFileReader, *FFileCopier, FDictFiles);
}

TPowerpoint::~TPowerpoint()
{
  // The picture folder is a member and goes after this body, so the picture files outlast the
  // writer here as well.
  FFileCopier.reset();
  FFileReader.reset();
  FFileWriter.reset();  // discards a deck that was not saved
  FFileCleaner.reset();
}

void TPowerpoint::CleanAllSlides()
{
  FFileCleaner->CleanSlides();
}

pugi::xml_document& TPowerpoint::Part(const QString& name)
{
  const auto found = FDictFiles.find(name);
  if (found == FDictFiles.end())
    throw EPowerpointError(QStringLiteral("The deck from %1 has not been cleaned: the part %2 is not loaded")
                               .arg(FFileReader->TemplateName(), name));
  return *found->second;
}

// Has to run before the slide's own parts are written, since it moves FNumSlides on and their
// names are made from it.
void TPowerpoint::AddSlideCommon(const QString& title)
{
  ++FNumSlides;
  // Numbering starts at slide1.xml, so the template's own slides must be gone or the names would
  // clash.
  const QByteArray slideName = QStringLiteral("slide%1.xml").arg(FNumSlides).toUtf8();

  pugi::xml_node types = Part(kContentTypes).document_element();
  pugi::xml_node override = types.append_child("Override");
  override.append_attribute("PartName") = ("/ppt/slides/" + slideName).constData();
  override.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

  FNumWords += CountWords(title);
  // A slide counts as one paragraph, even when its title is empty.
  ++FNumParagraphs;
  pugi::xml_node app = Part(kApp).document_element();
  const QByteArray titleText = title.toUtf8();
  // Only properties the template already has are updated; a missing one is not created.
  for (pugi::xml_node child = app.last_child(); child; child = child.previous_sibling()) {
    const char* name = child.name();
    if (!std::strcmp(name, "Words")) {
      child.text().set(FNumWords);
    } else if (!std::strcmp(name, "Paragraphs")) {
      child.text().set(FNumParagraphs);
    } else if (!std::strcmp(name, "Slides")) {
      child.text().set(FNumSlides);
    } else if (!std::strcmp(name, "TitlesOfParts")) {
      pugi::xml_node vector = child.first_child();
      vector.append_child("vt:lpstr").text().set(titleText.constData());
      // The vector states its own length, which has to follow the title just appended.
      UpdateVectorSize(vector);
    }
  }

  pugi::xml_node rels = Part(kPresentationRels).document_element();
  long long largest = 0;
  for (pugi::xml_node child = rels.first_child(); child; child = child.next_sibling()) {
    // Comments and other non-element nodes carry no Id and would fail the check below.
    if (child.type() != pugi::node_element)
      continue;
    const QString id = QString::fromUtf8(child.attribute("Id").value());
    bool ok = false;
    const long long number = id.mid(3).toLongLong(&ok);
    if (!id.startsWith(QLatin1String("rId")) || !ok || number < 0)
      throw EPowerpointError(QStringLiteral("The template %1: the relationship id \"%2\" of %3 is not \"rId\" and a number")
                                 .arg(FFileReader->TemplateName(), id, kPresentationRels));
    // The new id is one above the largest, and gaps stay unused: with rId1, rId7 and rId3 present
    // the slide gets rId8.
    largest = std::max(largest, number);
  }
  fLastRelationshipId = QStringLiteral("rId%1").arg(largest + 1);
  const QByteArray relationshipId = fLastRelationshipId.toUtf8();
  pugi::xml_node relationship = rels.append_child("Relationship");
  relationship.append_attribute("Id") = relationshipId.constData();
  relationship.append_attribute("Type") = RelationshipType("slide").c_str();
  relationship.append_attribute("Target") = ("slides/" + slideName).constData();

  pugi::xml_node presentation = Part(kPresentation).document_element();
  pugi::xml_node list = presentation.child("p:sldIdLst");
  if (!list) {
    // Schema order: right after the master id lists.
    pugi::xml_node after;
    // The loop does not stop at the first match, so the new list lands after the last master list
    // present, or first in the presentation when there is none.
    for (pugi::xml_node child = presentation.first_child(); child; child = child.next_sibling()) {
      const char* name = child.name();
      if (!std::strcmp(name, "p:sldMasterIdLst") || !std::strcmp(name, "p:notesMasterIdLst") ||
          !std::strcmp(name, "p:handoutMasterIdLst"))
        after = child;
    }
    list = after ? presentation.insert_child_after("p:sldIdLst", after) : presentation.prepend_child("p:sldIdLst");
  }
  pugi::xml_node slideId = list.append_child("p:sldId");
  slideId.append_attribute("r:id") = relationshipId.constData();
  // The format requires slide ids of 256 or more: the first slide gets 256, the second 257.
  slideId.append_attribute("id") = FNumSlides + 255;
}

// Ids need to be unique only within one relationships part, so every slide starts again at rId1.
// Targets are relative to ppt/slides, hence the step up to the layouts and media folders.
void TPowerpoint::AddSlideRelationships(const char* layout, const QString& picturePart)
{
  pugi::xml_document doc;
  TXmlDocumentUtils::CreateXmlHeader(doc);
  pugi::xml_node root = doc.append_child("Relationships");
  root.append_attribute("xmlns") = kPackageRelationshipsNs;
  pugi::xml_node layoutRel = root.append_child("Relationship");
  layoutRel.append_attribute("Id") = "rId1";
  layoutRel.append_attribute("Type") = RelationshipType("slideLayout").c_str();
  layoutRel.append_attribute("Target") = (std::string("../slideLayouts/") + layout).c_str();
  if (!picturePart.isEmpty()) {
    pugi::xml_node imageRel = root.append_child("Relationship");
    imageRel.append_attribute("Id") = "rId2";
    imageRel.append_attribute("Type") = RelationshipType("image").c_str();
    imageRel.append_attribute("Target") = ("../media/" + picturePart.toUtf8()).constData();
  }
  FFileWriter->AddXml(QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(FNumSlides), doc);
}

void TPowerpoint::AddSlide(const QString& xTitle)
{
  // The title goes into the slide and the document properties: without the
  // characters XML 1.0 forbids.
  const QString title = XmlSafeText(xTitle);
  AddSlideCommon(title);
  TSlideCreator creator;
  FFileWriter->AddXml(QStringLiteral("ppt/slides/slide%1.xml").arg(FNumSlides), *creator.CreateSlide(title, nullptr));
  AddSlideRelationships("slideLayout1.xml", QString());
}

void TPowerpoint::AddSlide(const QString& xTitle, const TSlidePicture& picture)
{
  const QString title = XmlSafeText(xTitle);
  const QString extension = PictureExtension(picture.fExtension);
  // Checked before AddSlideCommon, so a rejected picture leaves the counters and shared parts
  // unchanged. A slash or dot would alter the file path and part name built from the extension.
  if (extension.isEmpty() || extension.contains(QLatin1Char('/')) || extension.contains(QLatin1Char('.')))
    throw EPowerpointError(QStringLiteral("The picture of the slide \"%1\" has no valid format").arg(title));
  AddSlideCommon(title);
  TImageSlideCreator creator;
  FFileWriter->AddXml(QStringLiteral("ppt/slides/slide%1.xml").arg(FNumSlides), *creator.CreateSlide(title, &picture));

  // The counter starts at 2, so the first picture becomes Image3.
  ++FNumImages;
  // Pictures go through files, so the package does not hold every picture in
  // memory until it is closed.
  if (!fPictureFolder) {
    fPictureFolder = std::make_unique<QTemporaryDir>();
    if (!fPictureFolder->isValid())
      throw EPowerpointError(QStringLiteral("Cannot create a temporary folder for the pictures of the deck: %1")
                                 .arg(fPictureFolder->errorString()));
  }
  const QString pictureFile = fPictureFolder->filePath(QStringLiteral("%1.%2").arg(FNumImages).arg(extension));
  QFile file(pictureFile);
  // The flush brings out errors, such as a full disk, that a buffered write would not report yet.
  if (!file.open(QIODevice::WriteOnly) || file.write(picture.fData) != picture.fData.size() || !file.flush())
    throw EPowerpointError(QStringLiteral("Cannot write the picture %1: %2").arg(pictureFile, file.errorString()));
  file.close();
  FFileWriter->AddFromFile(QStringLiteral("ppt/media/Image%1.%2").arg(FNumImages).arg(extension), pictureFile);

  pugi::xml_node types = Part(kContentTypes).document_element();
  const QByteArray extensionText = extension.toUtf8();
  pugi::xml_node lastDefault;
  bool found = false;
  // A package may declare an extension only once, so a second png picture reuses the entry of the
  // first. The comparison ignores case, so an existing "PNG" entry counts too.
  for (pugi::xml_node child = types.first_child(); child && !found; child = child.next_sibling()) {
    if (std::strcmp(child.name(), "Default") != 0)
      continue;
    lastDefault = child;
    found = QString::fromUtf8(child.attribute("Extension").value()).compare(extension, Qt::CaseInsensitive) == 0;
  }
  if (!found) {
    pugi::xml_node first = types.first_child();
    // A new entry joins the existing Default entries; without any it goes after the first child,
    // or into the empty root.
    pugi::xml_node added = lastDefault ? types.insert_child_after("Default", lastDefault)
                           : first     ? types.insert_child_after("Default", first)
                                       : types.append_child("Default");
    added.append_attribute("Extension") = extensionText.constData();
    added.append_attribute("ContentType") = PictureContentType(extension).toUtf8().constData();
  }

  // The target spells the part name as written: readers that compare part
  // names with regard to case would otherwise miss the picture.
  AddSlideRelationships("slideLayout2.xml", QStringLiteral("Image%1.%2").arg(FNumImages).arg(extension));
}

void TPowerpoint::Save()
{
  // With nothing loaded and nothing written there is no deck, so the output is discarded rather
  // than closed as an empty package.
  if (FDictFiles.empty() && FFileWriter->EntryCount() == 0) {
    FFileWriter->Discard();
    return;
  }
  for (const QString& name : {kContentTypes, kApp, kPresentation, kPresentationRels}) {
    const auto found = FDictFiles.find(name);
    if (found != FDictFiles.end())
      FFileWriter->AddXml(name, *found->second);
  }
  FFileWriter->Close();
  // Deletes the picture files, which is why it waits until the package is closed; if Close throws,
  // they stay until this object is destroyed.
  fPictureFolder.reset();
}
