#pragma once
#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

#include <pugixml.hpp>

class EXMLDocError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A picture of a picture slide: its encoded bytes and the extension of its
// format ("png", "jpg", ...).
struct TSlidePicture {
  QByteArray fData;
  QString fExtension;
};

// Walks an XML tree with a current node; every call but GetTree chains.
// Element names carry their prefix; withNamespace writes the xmlns attribute.
class TXmlTreeBuilder {
public:
  explicit TXmlTreeBuilder(pugi::xml_node root) : FRootNode(root), FCurrentNode(root) {}

  TXmlTreeBuilder& AddChild(const char* tagName, int position = -1);
  TXmlTreeBuilder& AddSibling(const char* tagName);
  TXmlTreeBuilder& AddToParent(const char* parentTag, const char* tagName);
  TXmlTreeBuilder& withAttribute(const char* name, const char* value);
  TXmlTreeBuilder& withNamespace(const char* prefix, const char* namespaceName);
  TXmlTreeBuilder& withValue(const char* text);
  pugi::xml_node GetTree() const { return FRootNode; }
  pugi::xml_node CurrentNode() const { return FCurrentNode; }

private:
  pugi::xml_node FRootNode;
  pugi::xml_node FCurrentNode;
};

// The document of a title slide.
class TSlideCreator {
public:
  virtual ~TSlideCreator() = default;
  std::unique_ptr<pugi::xml_document> CreateSlide(const QString& title, const TSlidePicture* picture);

protected:
  virtual void AddShapeTree(pugi::xml_node commonSlideData, const QByteArray& title, const TSlidePicture* picture);
};

// The document of a picture slide; the picture is relationship "rId2".
class TImageSlideCreator : public TSlideCreator {
protected:
  void AddShapeTree(pugi::xml_node commonSlideData, const QByteArray& title, const TSlidePicture* picture) override;
};
