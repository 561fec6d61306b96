/*
 * Builds slide trees in memory and checks them node by node with pugixml, without a deck or a
 * template. The first test moves one tree builder down, up and past the root to fix its rules. The
 * second gives the same title to both slide creators, compares the resulting trees, then writes
 * the picture slide to bytes and parses it again. Names are compared as ordered lists, because the
 * PresentationML schema fixes the order of child elements.
 */
#include "DeckTestSupport.h"

#include "docexport/pptx/PowerpointFiles.h"
#include "docexport/pptx/SlideCreator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the names in document order. A text node has no name in pugixml and shows up as "". A null
// node, which child() returns when it finds nothing, gives an empty list, so a wrong path fails as
// a mismatch and does not crash.
std::vector<std::string> ChildNames(pugi::xml_node node)
{
  std::vector<std::string> names;
  for (pugi::xml_node child : node.children())
    names.emplace_back(child.name());
  return names;
}

std::vector<std::string> AttributeNames(pugi::xml_node node)
{
  std::vector<std::string> names;
  for (pugi::xml_attribute attribute : node.attributes())
    names.emplace_back(attribute.name());
  return names;
}

}  // namespace

TEST(XmlTreeBuilderTest, MovesThroughTheTreeAndRefusesToClimbPastTheRoot)
{
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("r");
  // A new builder stands on its root, which offers no parent to hang a sibling on. The inner catch
  // checks the message and throws again, because EXPECT_THROW passes only when the exception
  // leaves the statement.
  EXPECT_THROW(
      try { TXmlTreeBuilder(root).AddSibling("x"); } catch (const EXMLDocError& e) {
        EXPECT_STREQ(e.what(), "ParentNode not found");
        throw;
      },
      EXMLDocError);
  TXmlTreeBuilder builder(root);
  // The chain goes down r, a, b, c. AddToParent then climbs from c to the ancestor "a" and adds d
  // there, so d becomes a sibling of b, and the value and attribute go to d.
  builder.AddChild("a").AddChild("b").AddChild("c").AddToParent("a", "d").withValue("x & y").withAttribute("k", "v");
  // Position 0 puts the new element ahead of the text that d already holds, hence "first" and then
  // the unnamed text node below.
  builder.AddChild("first", 0);
  EXPECT_EQ(ChildNames(root.child("a")), (std::vector<std::string>{"b", "d"}));
  EXPECT_STREQ(root.child("a").child("d").text().get(), "x & y");
  EXPECT_EQ(ChildNames(root.child("a").child("d")), (std::vector<std::string>{"first", ""}));

  TXmlTreeBuilder climber(root);
  climber.AddChild("a2").AddChild("b2");
  try {
    climber.AddToParent("nowhere", "x");
    ADD_FAILURE() << "no failure";
  } catch (const EXMLDocError& e) {
    EXPECT_STREQ(e.what(), "ParentNode not found");
  }
  // The failed climb used up all ancestors and left the builder on the root, not on b2 where it
  // began. The namespace added next therefore lands on the root.
  EXPECT_EQ(climber.CurrentNode(), root);
  EXPECT_EQ(climber.GetTree(), root);
  climber.withNamespace("q", "urn:q");
  EXPECT_STREQ(root.attribute("xmlns:q").value(), "urn:q");
}

TEST(SlideCreatorTest, TitleAndPictureSlideTrees)
{
  TSlideCreator titleCreator;
  TImageSlideCreator pictureCreator;
  const TSlidePicture picture{SmallPng(), "png"};
  // A title slide takes no picture, so null is passed; its shape tree ends with p:sp, while the
  // picture slide adds p:pic.
  const auto title = titleCreator.CreateSlide("North & <South>", nullptr);
  const auto slide = pictureCreator.CreateSlide("North & <South>", &picture);

  const pugi::xml_node root = slide->document_element();
  EXPECT_STREQ(root.name(), "p:sld");
  EXPECT_EQ(AttributeNames(root), (std::vector<std::string>{"xmlns:a", "xmlns:r", "xmlns:p"}));
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"p:cSld", "p:clrMapOvr"}));
  EXPECT_EQ(ChildNames(root.child("p:cSld")), (std::vector<std::string>{"p:spTree", "p:extLst"}));
  EXPECT_EQ(ChildNames(title->document_element().child("p:cSld").child("p:spTree")),
            (std::vector<std::string>{"p:nvGrpSpPr", "p:grpSpPr", "p:sp"}));
  const pugi::xml_node tree = root.child("p:cSld").child("p:spTree");
  EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"p:nvGrpSpPr", "p:grpSpPr", "p:sp", "p:pic"}));

  // Namespaces of the extensions only on their own elements.
  int declarations = 0;
  // A local class cannot use the local variables of the function around it, so the counter is
  // handed in as a pointer, which must be set before traverse.
  struct TWalker : pugi::xml_tree_walker {
    int* fCount;
    bool for_each(pugi::xml_node& node) override
    {
      for (pugi::xml_attribute attribute : node.attributes())
        if (std::strncmp(attribute.name(), "xmlns:", 6) == 0) {
          ++*fCount;
          // Skips "xmlns:" to get the declared prefix. For xmlns:a16 that is "a16", and the first
          // four characters of the element's name must then be "a16:".
          const char* prefix = attribute.name() + 6;
          if (std::strcmp(node.name(), "p:sld") != 0) {
            EXPECT_EQ(std::string(node.name()).substr(0, std::strlen(prefix) + 1), std::string(prefix) + ":");
          }
        }
      // Returning false would end the traversal and leave the count too low.
      return true;
    }
  } walker;
  walker.fCount = &declarations;
  slide->traverse(walker);
  EXPECT_EQ(declarations, 3 + 2 + 1 + 1);  // a r p, a16 twice, a14, p14

  const pugi::xml_node shape = tree.child("p:sp");
  EXPECT_EQ(ChildNames(shape), (std::vector<std::string>{"p:nvSpPr", "p:spPr", "p:txBody"}));
  EXPECT_EQ(ChildNames(shape.child("p:nvSpPr")), (std::vector<std::string>{"p:cNvPr", "p:cNvSpPr", "p:nvPr"}));
  EXPECT_STREQ(shape.child("p:nvSpPr").child("p:nvPr").child("p:ph").attribute("type").value(), "ctrTitle");
  EXPECT_EQ(ChildNames(shape.child("p:txBody")), (std::vector<std::string>{"a:bodyPr", "a:lstStyle", "a:p"}));
  EXPECT_EQ(AttributeNames(shape.child("p:txBody").child("a:p").child("a:r").child("a:rPr")),
            (std::vector<std::string>{"lang", "dirty"}));

  const pugi::xml_node pic = tree.child("p:pic");
  EXPECT_EQ(ChildNames(pic), (std::vector<std::string>{"p:nvPicPr", "p:blipFill", "p:spPr"}));
  EXPECT_EQ(AttributeNames(pic.child("p:nvPicPr").child("p:cNvPr")), (std::vector<std::string>{"id", "name", "descr"}));
  EXPECT_STREQ(pic.child("p:nvPicPr").child("p:nvPr").child("p:ph").attribute("idx").value(), "10");
  EXPECT_EQ(ChildNames(pic.child("p:blipFill")), (std::vector<std::string>{"a:blip", "a:stretch"}));
  // r:embed holds a relationship id, not a file name, so the slide's .rels part has to use the
  // same id for the picture.
  EXPECT_STREQ(pic.child("p:blipFill").child("a:blip").attribute("r:embed").value(), "rId2");
  const pugi::xml_node frame = pic.child("p:spPr").child("a:xfrm");
  // DrawingML measures in EMU, 914400 to the inch, so this left offset is about 0.22 inch.
  EXPECT_STREQ(frame.child("a:off").attribute("x").value(), "203200");
  EXPECT_STREQ(frame.child("a:off").attribute("y").value(), "915836");
  EXPECT_STREQ(frame.child("a:ext").attribute("cx").value(), "11785600");
  EXPECT_STREQ(frame.child("a:ext").attribute("cy").value(), "5331127");

  // Reserved characters come back unchanged from the written part.
  const QByteArray text = TXmlDocumentUtils::SaveXmlDocToStream(*slide);
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
  pugi::xml_document back;
  // Unescaped, the & and < of the title would break the markup or change the text, so parsing the
  // written bytes and comparing the title tests the escaping in both directions.
  ASSERT_TRUE(back.load_buffer(text.constData(), size_t(text.size())));
  EXPECT_STREQ(back.document_element()
                   .child("p:cSld")
                   .child("p:spTree")
                   .child("p:sp")
                   .child("p:txBody")
                   .child("a:p")
                   .child("a:r")
                   .child("a:t")
                   .text()
                   .get(),
               "North & <South>");
}
