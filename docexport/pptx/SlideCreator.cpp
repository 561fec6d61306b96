/*
 * Produces the XML of one slide as a pugixml document, with a title alone or with a title and a
 * picture. CreateSlide writes the frame common to both and calls the virtual AddShapeTree in the
 * middle; the picture version runs the title version first and appends to the same tree. Elements
 * are placed by a builder that moves a current node, so the order of the chained calls decides the
 * order in the XML, which the schema prescribes. The picture is linked by a relationship id that
 * the slide's relationships part has to define.
 */
#include "docexport/pptx/SlideCreator.h"

#include "docexport/pptx/PowerpointFiles.h"

#include <cstring>

namespace {

// XML compares namespace names character by character, so a change of one letter would make the
// elements unknown to a reader.
constexpr const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kRelationshipsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* kDrawing2014Ns = "http://schemas.microsoft.com/office/drawing/2014/main";
constexpr const char* kDrawing2010Ns = "http://schemas.microsoft.com/office/drawing/2010/main";
constexpr const char* kPowerpoint2010Ns = "http://schemas.microsoft.com/office/powerpoint/2010/main";
constexpr const char* kCreationIdUri = "{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}";

}  // namespace

// A position counts the existing child nodes from 0. With children a, b and c, position 1 inserts
// before b, while 3 finds no node and appends, as -1 does. The new node becomes the current one,
// so attributes that follow go to it.
TXmlTreeBuilder& TXmlTreeBuilder::AddChild(const char* tagName, int position)
{
  pugi::xml_node before;
  if (position >= 0) {
    int index = 0;
    for (pugi::xml_node child = FCurrentNode.first_child(); child; child = child.next_sibling(), ++index)
      if (index == position) {
        before = child;
        break;
      }
  }
  FCurrentNode = before ? FCurrentNode.insert_child_before(tagName, before) : FCurrentNode.append_child(tagName);
  return *this;
}

TXmlTreeBuilder& TXmlTreeBuilder::AddSibling(const char* tagName)
{
  // A sibling of the root would lie outside the tree being built, so it is refused.
  if (FCurrentNode == FRootNode || !FCurrentNode.parent())
    throw EXMLDocError("ParentNode not found");
  // The new node goes to the end of the parent's children, which need not be right after the
  // current node.
  FCurrentNode = FCurrentNode.parent().append_child(tagName);
  return *this;
}

// Climbs from the current node to the nearest ancestor named parentTag and appends there. From
// "a16:creationId", a call for "p:nvSpPr" passes "a:ext", "a:extLst" and "p:cNvPr" before it
// matches.
TXmlTreeBuilder& TXmlTreeBuilder::AddToParent(const char* parentTag, const char* tagName)
{
  for (;;) {
    pugi::xml_node parent = FCurrentNode.parent();
    if (!parent || parent.type() != pugi::node_element)
      throw EXMLDocError("ParentNode not found");
    if (std::strcmp(parent.name(), parentTag) == 0) {
      FCurrentNode = parent.append_child(tagName);
      return *this;
    }
    FCurrentNode = parent;
    // Tested after the name, so the root itself can be the wanted parent. When this throws, the
    // current node has already moved up to the root.
    if (FCurrentNode == FRootNode)
      throw EXMLDocError("ParentNode not found");
  }
}

TXmlTreeBuilder& TXmlTreeBuilder::withAttribute(const char* name, const char* value)
{
  // An existing attribute is overwritten, because the same name twice on one element would not be
  // well-formed.
  pugi::xml_attribute attribute = FCurrentNode.attribute(name);
  if (!attribute)
    attribute = FCurrentNode.append_attribute(name);
  attribute.set_value(value);
  return *this;
}

TXmlTreeBuilder& TXmlTreeBuilder::withNamespace(const char* prefix, const char* namespaceName)
{
  const std::string name = std::string("xmlns:") + prefix;
  return withAttribute(name.c_str(), namespaceName);
}

TXmlTreeBuilder& TXmlTreeBuilder::withValue(const char* text)
{
  // pugixml escapes the text on saving, so characters such as & and < are passed in as they are.
  FCurrentNode.text().set(text);
  return *this;
}

// ---------------------------------------------------------------------------

std::unique_ptr<pugi::xml_document> TSlideCreator::CreateSlide(const QString& title, const TSlidePicture* picture)
{
  auto doc = std::make_unique<pugi::xml_document>();
  TXmlDocumentUtils::CreateXmlHeader(*doc);
  pugi::xml_node root = doc->append_child("p:sld");
  // Declared on the root, these three prefixes hold for the whole slide. The prefixes p14, a16 and
  // a14 are declared on the elements that use them.
  TXmlTreeBuilder(root)
      .withNamespace("a", kDrawingNs)
      .withNamespace("r", kRelationshipsNs)
      .withNamespace("p", kPresentationNs);
  pugi::xml_node commonSlideData = TXmlTreeBuilder(root).AddChild("p:cSld").CurrentNode();
  // Has to come before the extension list, since the schema puts "p:spTree" ahead of "p:extLst".
  AddShapeTree(commonSlideData, title.toUtf8(), picture);
  // A new builder starts at the slide data again, so the list becomes its child and not part of a
  // shape.
  TXmlTreeBuilder(commonSlideData)
      .AddChild("p:extLst")
      .AddChild("p:ext")
      .withAttribute("uri", "{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}")
      .AddChild("p14:creationId")
      .withNamespace("p14", kPowerpoint2010Ns)
      .withAttribute("val", "1215858418");
  TXmlTreeBuilder(root).AddChild("p:clrMapOvr").AddChild("a:masterClrMapping");
  return doc;
}

void TSlideCreator::AddShapeTree(pugi::xml_node commonSlideData, const QByteArray& title, const TSlidePicture*)
{
  pugi::xml_node tree = TXmlTreeBuilder(commonSlideData).AddChild("p:spTree").CurrentNode();
  // The group's own properties must precede the shapes in the tree. Its id 1, the title's 3 and
  // the picture's 5 have to differ within the slide.
  TXmlTreeBuilder(tree)
      .AddChild("p:nvGrpSpPr")
      .AddChild("p:cNvPr")
      .withAttribute("id", "1")
      .withAttribute("name", "")
      .AddSibling("p:cNvGrpSpPr")
      .AddSibling("p:nvPr");
  TXmlTreeBuilder(tree)
      .AddChild("p:grpSpPr")
      .AddChild("a:xfrm")
      .AddChild("a:off")
      .withAttribute("x", "0")
      .withAttribute("y", "0")
      .AddSibling("a:ext")
      .withAttribute("cx", "0")
      .withAttribute("cy", "0")
      .AddSibling("a:chOff")
      .withAttribute("x", "0")
      .withAttribute("y", "0")
      .AddSibling("a:chExt")
      .withAttribute("cx", "0")
      .withAttribute("cy", "0");
  // The empty "p:spPr" leaves the position and size of the title to the placeholder in the slide
  // layout. After AddToParent has made "p:spPr" current, AddSibling puts the text body beside it
  // in "p:sp".
  TXmlTreeBuilder(tree)
      .AddChild("p:sp")
      .AddChild("p:nvSpPr")
      .AddChild("p:cNvPr")
      .withAttribute("id", "3")
      .withAttribute("name", "Title 2")
      .AddChild("a:extLst")
      .AddChild("a:ext")
      .withAttribute("uri", kCreationIdUri)
      .AddChild("a16:creationId")
      .withNamespace("a16", kDrawing2014Ns)
      .withAttribute("id", "{06506E50-1DCE-4F3F-BAAA-F5ACC1FE0184}")
      .AddToParent("p:nvSpPr", "p:cNvSpPr")
      .AddChild("a:spLocks")
      .withAttribute("noGrp", "1")
      .AddToParent("p:nvSpPr", "p:nvPr")
      .AddChild("p:ph")
      .withAttribute("type", "ctrTitle")
      .AddToParent("p:sp", "p:spPr")
      .AddSibling("p:txBody")
      .AddChild("a:bodyPr")
      .AddSibling("a:lstStyle")
      .AddSibling("a:p")
      .AddChild("a:r")
      .AddChild("a:rPr")
      .withAttribute("lang", "en-US")
      .withAttribute("dirty", "0")
      .AddSibling("a:t")
      .withValue(title.constData());
}

void TImageSlideCreator::AddShapeTree(pugi::xml_node commonSlideData, const QByteArray& title,
                                      const TSlidePicture* picture)
{
  // Must run first: it creates the "p:spTree" looked up below. It also places the title ahead of
  // the picture, which is therefore drawn over it.
  TSlideCreator::AddShapeTree(commonSlideData, title, picture);
  // Offsets and extents are in EMU, 12700 to a point, so the x of 203200 is 16 points. The stretch
  // fills this box whatever the proportions of the image.
  TXmlTreeBuilder(commonSlideData.child("p:spTree"))
      .AddChild("p:pic")
      .AddChild("p:nvPicPr")
      .AddChild("p:cNvPr")
      .withAttribute("id", "5")
      .withAttribute("name", "Title 2")
      .withAttribute("descr", "Image description")
      .AddChild("a:extLst")
      .AddChild("a:ext")
      .withAttribute("uri", kCreationIdUri)
      .AddChild("a16:creationId")
      .withNamespace("a16", kDrawing2014Ns)
      .withAttribute("id", "{C5E75E00-55BF-48F0-A6AB-C58F785E736E}")
      .AddToParent("p:nvPicPr", "p:cNvPicPr")
      .AddChild("a:picLocks")
      .withAttribute("noGrp", "1")
      .withAttribute("noChangeAspect", "1")
      .AddToParent("p:nvPicPr", "p:nvPr")
      .AddChild("p:ph")
      .withAttribute("sz", "quarter")
      .withAttribute("idx", "10")
      .AddToParent("p:pic", "p:blipFill")
      .AddChild("a:blip")
      .withAttribute("r:embed", "rId2")
      .AddChild("a:extLst")
      .AddChild("a:ext")
      .withAttribute("uri", "{28A0092B-C50C-407E-A947-70E740481C1C}")
      .AddChild("a14:useLocalDpi")
      .withNamespace("a14", kDrawing2010Ns)
      .withAttribute("val", "0")
      .AddToParent("p:blipFill", "a:stretch")
      .AddChild("a:fillRect")
      .AddToParent("p:pic", "p:spPr")
      .AddChild("a:xfrm")
      .AddChild("a:off")
      .withAttribute("x", "203200")
      .withAttribute("y", "915836")
      .AddSibling("a:ext")
      .withAttribute("cx", "11785600")
      .withAttribute("cy", "5331127");
}
