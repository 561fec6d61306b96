#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "geometry/GeoShape.h"
#include "map/layers/MapLayer.h"
#include "support/Colors.h"
#include "support/Json.h"
#include "support/TaskProgress.h"

class TStaticElement;

// A neighbouring element and the length of the border shared with it.
class TStaticNeighbor {
public:
  TStaticNeighbor(TStaticElement* element, double border) : fBorder(border), fElement(element) {}
  double Border() const { return fBorder; }
  TStaticElement* Element() const { return fElement; }

private:
  double fBorder = 0;
  TStaticElement* fElement = nullptr;
};

// One named outline of a static layer.
class TStaticElement {
public:
  TStaticElement();
  virtual ~TStaticElement();
  TStaticElement(const TStaticElement&) = delete;
  TStaticElement& operator=(const TStaticElement&) = delete;

  TGeoShape& Shape() { return *fShape; }
  const TGeoShape& Shape() const { return *fShape; }
  // Takes the outline over; nullptr gives an empty one.
  void SetShape(std::unique_ptr<TGeoShape> shape) { fShape = shape ? std::move(shape) : std::make_unique<TGeoShape>(); }
  const QString& Name() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  TGeoPoint& LabelPoint() { return *fLabelPoint; }
  const TGeoPoint& LabelPoint() const { return *fLabelPoint; }
  int AppearsAt() const { return fAppearsAt; }
  void SetAppearsAt(int value) { fAppearsAt = value; }
  const QString& ID() const { return fID; }
  void SetID(const QString& id) { fID = id; }
  std::vector<std::unique_ptr<TStaticNeighbor>>& Neighbor() { return fNeighbor; }
  double Coastline() const { return fCoastline; }
  void SetCoastline(double value) { fCoastline = value; }

  // Version 1, name, AppearsAt, label point, shape.
  virtual void Put(TBinaryWriter& stream) const;
  virtual void Get(TBinaryReader& stream);
  // {"Name", "Appears At", "Label Location", "Shape"}; reading sets the ID to
  // the name.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  std::unique_ptr<TGeoShape> fShape;
  QString fName;
  std::unique_ptr<TGeoPoint> fLabelPoint;
  int fAppearsAt = 0;
  QString fID;
  std::vector<std::unique_ptr<TStaticNeighbor>> fNeighbor;
  double fCoastline = 0;
};

// A set of named outlines independent of the alignment (county lines, a copy
// of the territories at some moment), drawn as lines. Library layers are a
// .sbf file with a UTF-16 .ini beside it; custom layers live in a project.
class TStaticLayer : public TMapLayer {
public:
  explicit TStaticLayer(TMapZoom* zoom);
  ~TStaticLayer() override;

  void Add(std::unique_ptr<TStaticElement> element);
  int Count() const { return int(fList.size()); }
  // std::out_of_range outside 0..Count()-1.
  TStaticElement& GetElement(int index) const;

  // The layer record (the .sbf content, and a custom layer's legacy form).
  void Put(TBinaryWriter& stream) const override;
  void Get(TBinaryReader& stream) override { Get(stream, {}); }
  void Get(TBinaryReader& stream, const TOnTaskProgress& onLoadProgress);
  // Reads a .sbf file, sorts the elements and takes the settings of the .ini
  // beside it when there is one. A damaged file raises an error naming it.
  void LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress = {});
  // Writes the .sbf file (nothing when the file stays in use) and, when
  // asked, its .ini; a failed .ini write is reported once through the
  // prompts and does not fail the save.
  virtual void SaveToFile(const QString& fileName, bool includeIni = false);
  // Sorts the elements by the centre of their largest part, west to east.
  void SortElements();

  // The attributes object of a library layer; the custom-layer object (the
  // attributes and "Static Layer Elements"). Reading a custom layer first
  // empties its elements.
  void WriteAttributes(TJsonWriter& writer) const;
  void ReadAttributes(const TJsonValue& obj);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

  TStaticElement* ItemAtPoint(const TGeoPoint& point) const;
  // Latitude in the stored form.
  TStaticElement* ItemAtPoint(double latitude, double longitude) const;

  void Draw(QImage& target, double left, double top) override;
  // Pen width and thinning distance at a scale; the full width when the
  // full-width scale is not above the appearance scale.
  void LineMetrics(double ppd, int& penWidth, int& thin) const;

  const QString& UniqueID() const { return fUniqueID; }
  void SetUniqueID(const QString& id) { fUniqueID = id; }
  bool CustomLayer() const { return fCustomLayer; }
  void SetCustomLayer(bool value) { fCustomLayer = value; }
  int HideLabelsAt() const { return fHideLabelsAt; }
  void SetHideLabelsAt(int value) { fHideLabelsAt = value; }
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& name) { fFontName = name; }
  int MinFontSize() const { return fMinFontSize; }
  void SetMinFontSize(int value) { fMinFontSize = value; }
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor value) { fFontColor = value; }
  bool ShowLabels() const { return fShowLabels; }
  void SetShowLabels(bool value) { fShowLabels = value; }
  int LabelOpacity() const { return fOpacity; }
  void SetLabelOpacity(int value) { fOpacity = value; }
  int ZOrder() const { return fZOrder; }
  void SetZOrder(int value) { fZOrder = value; }
  bool AutoLoad() const { return fAutoLoad; }
  void SetAutoLoad(bool value) { fAutoLoad = value; }
  int AppearAt() const { return fAppearAt; }
  void SetAppearAt(int value) { fAppearAt = value; }
  int LineWidth() const { return fLineWidth; }
  void SetLineWidth(int value) { fLineWidth = value; }
  TColor Color() const { return fColor; }
  void SetColor(TColor value) { fColor = value; }
  int ShowFullWidthAt() const { return fShowFullWidthAt; }
  void SetShowFullWidthAt(int value) { fShowFullWidthAt = value; }
  bool Halo() const { return fHalo; }
  void SetHalo(bool value) { fHalo = value; }
  const QString& Name() const { return fName; }
  void SetName(const QString& name) { fName = name; }

private:
  void WriteAttributeMembers(TJsonWriter& writer) const;
  void ReadIni(const QString& fileName);
  void WriteIni(const QString& fileName) const;

  QString fUniqueID;
  bool fCustomLayer = false;
  int fHideLabelsAt = 500;
  QString fFontName = "Impact";
  int fMinFontSize = 10;
  TColor fFontColor = 0x808080;
  bool fShowLabels = false;
  int fOpacity = 200;
  int fZOrder = 0;
  bool fAutoLoad = false;
  int fAppearAt = 0;
  int fLineWidth = 0;
  TColor fColor = 0;
  int fShowFullWidthAt = 0;
  bool fHalo = false;
  QString fName;
  std::vector<std::unique_ptr<TStaticElement>> fList;
};

