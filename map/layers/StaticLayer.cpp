/*
 * Holds a set of named outlines, moves them between binary records, INI settings and JSON, finds
 * the outline under a point and draws the outlines as lines. LoadFromFile reads the binary record,
 * sorts the elements and then lets the INI file beside it override the settings. The element and
 * layer classes mirror each other, the layer writing or reading its own fields before handing the
 * stream or JSON object to each element. Draw gets its pen from LineMetrics and treats every part
 * of a shape separately, reducing tiny parts to a dot or to nothing.
 */
#include "map/layers/StaticLayer.h"

#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <stdexcept>

#include "map/layers/WideLines.h"
#include "map/layers/WorldLayer.h"
#include "map/zoom/MapZoom.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "support/Strings.h"

TStaticElement::TStaticElement() : fShape(std::make_unique<TGeoShape>()), fLabelPoint(std::make_unique<TGeoPoint>()) {}

TStaticElement::~TStaticElement() = default;

// The fields have no tags in the stream, so their order and widths must match Get exactly. The ID,
// neighbours and coastline are not part of the record.
void TStaticElement::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  StreamWriteString(stream, fName);
  stream.WriteInt32(fAppearsAt);
  fLabelPoint->Put(stream);
  fShape->Put(stream);
}

void TStaticElement::Get(TBinaryReader& stream)
{
  // The version is read only to move past it; its value selects nothing.
  stream.ReadInt32("element version");
  fName = StreamReadString(stream);
  fAppearsAt = stream.ReadInt32("element AppearsAt");
  fLabelPoint->Get(stream);
  // The old shape is destroyed here, so a reference obtained earlier from Shape() no longer holds
  // after a read.
  fShape = std::make_unique<TGeoShape>();
  fShape->Get(stream);
}

void TStaticElement::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fName, "Name");
  JsonWriteInteger(writer, fAppearsAt, "Appears At");
  writer.Key("Label Location");
  fLabelPoint->WriteProperties(writer);
  writer.Key("Shape");
  fShape->WriteProperties(writer);
  writer.EndObject();
}

// A missing label point or shape leaves the present one in place, whereas the ID is overwritten
// with the name on each read.
void TStaticElement::ReadProperties(const TJsonValue& obj)
{
  JsonReadString(obj, fName, "Name", QString());
  fID = fName;
  JsonReadInteger(obj, fAppearsAt, "Appears At");
  if (const TJsonValue* point = JsonReadObject(obj, "Label Location"))
    fLabelPoint->ReadProperties(*point);
  if (const TJsonValue* shape = JsonReadObject(obj, "Shape")) {
    fShape = std::make_unique<TGeoShape>();
    fShape->ReadProperties(*shape);
  }
}

// The random ID serves a newly made layer; reading a record or an INI file replaces it.
TStaticLayer::TStaticLayer(TMapZoom* zoom) : TMapLayer(zoom, false), fUniqueID(RandomHexChars(24)) {}

TStaticLayer::~TStaticLayer() = default;

// Appends without sorting. A caller that wants the west to east order has to run SortElements
// afterwards.
void TStaticLayer::Add(std::unique_ptr<TStaticElement> element)
{
  fList.push_back(std::move(element));
}

TStaticElement& TStaticLayer::GetElement(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *fList[std::size_t(index)];
}

// The custom-layer flag is not written, so whoever reads the record has to set it, as
// TStaticLayerList::Get does. A field added here must be read at the same place in Get.
void TStaticLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  StreamWriteString(stream, fName);
  StreamWriteString(stream, fUniqueID);
  stream.WriteBool(fAutoLoad);
  stream.WriteInt32(fZOrder);
  stream.WriteInt32(fAppearAt);
  stream.WriteInt32(fLineWidth);
  stream.WriteUInt32(fColor);
  stream.WriteInt32(fShowFullWidthAt);
  stream.WriteBool(fHalo);
  stream.WriteBool(fShowLabels);
  stream.WriteInt32(fHideLabelsAt);
  stream.WriteInt32(fMinFontSize);
  stream.WriteInt32(fOpacity);
  stream.WriteUInt32(fFontColor);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(Count());
  for (const auto& element : fList)
    element->Put(stream);
}

// Replaces the whole content of the layer. Progress starts only once the name has been read,
// because the name is the text that is reported.
void TStaticLayer::Get(TBinaryReader& stream, const TOnTaskProgress& onLoadProgress)
{
  stream.ReadInt32("layer version");
  fList.clear();
  fName = StreamReadString(stream);
  if (onLoadProgress)
    onLoadProgress(this, fName, 0);
  fUniqueID = StreamReadString(stream);
  fAutoLoad = stream.ReadBool("AutoLoad");
  fZOrder = stream.ReadInt32("ZOrder");
  fAppearAt = stream.ReadInt32("AppearAt");
  fLineWidth = stream.ReadInt32("LineWidth");
  fColor = stream.ReadUInt32("Color");
  fShowFullWidthAt = stream.ReadInt32("ShowFullWidthAt");
  fHalo = stream.ReadBool("Halo");
  fShowLabels = stream.ReadBool("ShowLabels");
  fHideLabelsAt = stream.ReadInt32("HideLabelsAt");
  fMinFontSize = stream.ReadInt32("MinFontSize");
  fOpacity = stream.ReadInt32("LabelOpacity");
  fFontColor = stream.ReadUInt32("FontColor");
  fFontName = StreamReadString(stream);
  // Set before the elements are read, so the layer is already marked dirty if one of them fails to
  // load.
  SetMapState(msDirty);
  // An element holds at least its version, name, AppearsAt, label point and
  // an empty shape.
  const int count = stream.ReadCount("element count", 4 + 4 + 4 + 16 + 60);
  fList.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    // Reports once per 256 elements to keep the callback cheap. The count > 1 test prevents a
    // division by zero; with 513 elements, i = 256 reports 256 / 512 = 0.5.
    if (onLoadProgress && count > 1 && i % 256 == 0)
      onLoadProgress(this, fName, double(i) / (count - 1));
    auto element = std::make_unique<TStaticElement>();
    element->Get(stream);
    fList.push_back(std::move(element));
  }
  if (onLoadProgress)
    onLoadProgress(this, "Completed", 1);
}

void TStaticLayer::SortElements()
{
  MiddlePivotSort(fList, [](const auto& a, const auto& b) { return CompareLargestPartCentres(a->Shape(), b->Shape()); });
}

// The INI file is read last, so its settings win over those in the record. The name has no INI key
// and therefore always comes from the record.
void TStaticLayer::LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress)
{
  ReadLayerStream(fileName, [&](TBinaryReader& stream) { Get(stream, onLoadProgress); });
  SortElements();
  const QString ini = LayerIniName(fileName);
  if (QFileInfo::exists(ini))
    ReadIni(ini);
}

// A key missing from the file takes the default given here and does not keep the value from the
// record: a record with line width 1 beside an INI file without "Width" ends up with width 3.
void TStaticLayer::ReadIni(const QString& fileName)
{
  const TIniFile ini(fileName);
  fUniqueID = ini.ReadString("General", "UniqueID", "MISSING");
  fAutoLoad = ini.ReadBool("General", "Auto Load", false);
  fZOrder = ini.ReadInteger("General", "ZOrder", 0);
  fAppearAt = ini.ReadInteger("General", "Appears At", 0);
  fLineWidth = ini.ReadInteger("Boundary", "Width", 3);
  fColor = TColor(ini.ReadInteger("Boundary", "Color", 0x808080));
  fShowFullWidthAt = ini.ReadInteger("Boundary", "Show Full Width", 500);
  fHalo = ini.ReadBool("Boundary", "Show Halo", false);
  fShowLabels = ini.ReadBool("Labels", "Visible", false);
  fHideLabelsAt = ini.ReadInteger("Labels", "Hide Labels At", 500);
  fMinFontSize = ini.ReadInteger("Labels", "Minimum Font Size", 10);
  fOpacity = ini.ReadInteger("Labels", "Opacity", 200);
  fFontColor = TColor(ini.ReadInteger("Labels", "Font Color", 0x808080));
  fFontName = ini.ReadString("Labels", "Font Name", "Impact");
}

void TStaticLayer::WriteIni(const QString& fileName) const
{
  TIniFile ini(fileName);
  ini.WriteString("General", "UniqueID", fUniqueID);
  ini.WriteBool("General", "Auto Load", false);
  ini.WriteInteger("General", "ZOrder", fZOrder);
  ini.WriteInteger("General", "Appears At", fAppearAt);
  ini.WriteInteger("Boundary", "Width", fLineWidth);
  ini.WriteInteger("Boundary", "Color", int(fColor));
  ini.WriteInteger("Boundary", "Show Full Width", fShowFullWidthAt);
  ini.WriteBool("Boundary", "Show Halo", false);
  ini.WriteBool("Labels", "Visible", fShowLabels);
  ini.WriteInteger("Labels", "Hide Labels At", fHideLabelsAt);
  ini.WriteInteger("Labels", "Minimum Font Size", fMinFontSize);
  ini.WriteInteger("Labels", "Opacity", fOpacity);
  ini.WriteInteger("Labels", "Font Color", int(fFontColor));
  ini.WriteString("Labels", "Font Name", fFontName);
  QString error;
  if (!ini.TryUpdateFile(&error))
    Prompts().Message(TPromptKind::pkWarning, "Static Layer",
                      "The settings of the layer could not be saved to " + fileName + ": " + error);
}

// The record is built completely in memory before the file is touched, so an error in Put leaves
// the existing file as it was. The INI file is written when asked for, even if the layer file was
// still in use and got skipped.
void TStaticLayer::SaveToFile(const QString& fileName, bool includeIni)
{
  QByteArray bytes;
  TBinaryWriter stream(bytes);
  Put(stream);
  if (EnsureFileClosed(fileName))
    WriteLayerFile(fileName, bytes);
  if (includeIni)
    WriteIni(LayerIniName(fileName));
}

// Writes bare members into an object the caller has already opened, which lets WriteProperties add
// the elements to the same object. Of the label settings only the opacity is included. A key added
// here needs its counterpart in ReadAttributes.
void TStaticLayer::WriteAttributeMembers(TJsonWriter& writer) const
{
  JsonWriteString(writer, fName, "Name");
  JsonWriteString(writer, fUniqueID, "Unique ID");
  JsonWriteBoolean(writer, fAutoLoad, "Auto Load");
  JsonWriteInteger(writer, fZOrder, "Z-Order");
  JsonWriteInteger(writer, fAppearAt, "Appears At");
  JsonWriteInteger(writer, fShowFullWidthAt, "Show Full Width At");
  JsonWriteCardinal(writer, fColor, "Color");
  JsonWriteInteger(writer, fLineWidth, "Line Width");
  JsonWriteBoolean(writer, fHalo, "Halo");
  JsonWriteInteger(writer, fOpacity, "Opacity");
}

void TStaticLayer::WriteAttributes(TJsonWriter& writer) const
{
  writer.StartObject();
  WriteAttributeMembers(writer);
  writer.EndObject();
}

void TStaticLayer::ReadAttributes(const TJsonValue& obj)
{
  JsonReadString(obj, fName, "Name", QString());
  JsonReadString(obj, fUniqueID, "Unique ID", QString());
  JsonReadBoolean(obj, fAutoLoad, "Auto Load", false);
  JsonReadInteger(obj, fZOrder, "Z-Order");
  JsonReadInteger(obj, fAppearAt, "Appears At");
  JsonReadInteger(obj, fShowFullWidthAt, "Show Full Width At");
  JsonReadCardinal(obj, fColor, "Color");
  JsonReadInteger(obj, fLineWidth, "Line Width");
  JsonReadBoolean(obj, fHalo, "Halo", false);
  JsonReadInteger(obj, fOpacity, "Opacity");
}

void TStaticLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  WriteAttributeMembers(writer);
  writer.Key("Static Layer Elements");
  writer.StartArray();
  for (const auto& element : fList)
    element->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

// Array entries that are not objects are skipped. The elements keep the order of the array, as no
// sort runs here.
void TStaticLayer::ReadProperties(const TJsonValue& obj)
{
  fList.clear();
  ReadAttributes(obj);
  if (const TJsonValue* elements = JsonReadArray(obj, "Static Layer Elements"))
    for (const TJsonValue& e : elements->GetArray())
      if (e.IsObject()) {
        auto element = std::make_unique<TStaticElement>();
        element->ReadProperties(e);
        fList.push_back(std::move(element));
      }
  SetMapState(msDirty);
}

// Finds an element whose shape contains the point, or nullptr. A binary search on centre longitude
// supplies a likely starting index, and the scan then moves outward from it in both directions. As
// that scan reaches every element, the sort order affects the speed and which of several
// overlapping shapes is returned, but not whether a hit is found.
TStaticElement* TStaticLayer::ItemAtPoint(double latitude, double longitude) const
{
  const int n = Count();
  if (n == 0)
    return nullptr;
  // After the loop m is the last index probed, which is valid because the empty list has already
  // returned.
  int lo = 0, hi = n - 1, m = 0;
  while (lo <= hi) {
    m = (lo + hi) / 2;
    const double lon = fList[std::size_t(m)]->Shape().Center().Longitude();
    if (lon < longitude)
      lo = m + 1;
    else if (lon > longitude)
      hi = m - 1;
    else
      break;
  }
  auto test = [&](int i) { return fList[std::size_t(i)]->Shape().IsPointInShape(latitude, longitude); };
  if (test(m))
    return fList[std::size_t(m)].get();
  // With n = 5 and m = 2 the order of tests is 2, 3, 1, 4, 0. When one side runs out the other
  // continues alone, hence the separate range checks inside.
  for (int up = m + 1, down = m - 1; up < n || down >= 0; ++up, --down) {
    if (up < n && test(up))
      return fList[std::size_t(up)].get();
    if (down >= 0 && test(down))
      return fList[std::size_t(down)].get();
  }
  return nullptr;
}

TStaticElement* TStaticLayer::ItemAtPoint(const TGeoPoint& point) const
{
  return ItemAtPoint(point.Latitude(), point.Longitude());
}

// The width grows linearly with the scale from 1 at fAppearAt to fLineWidth - 0.5 at
// fShowFullWidthAt, and is capped at fLineWidth beyond that. For width 4 and scales 100 and 500,
// ppd 100 gives w = 1, ppd 300 gives 0.5 * 2.5 + 1 = 2.25 and so a pen of 2, and ppd 500 gives
// 3.5, which rounds to 4.
void TStaticLayer::LineMetrics(double ppd, int& penWidth, int& thin) const
{
  // Equal scales would divide by zero below, and reversed ones would make the line thinner as the
  // map is enlarged.
  if (fShowFullWidthAt <= fAppearAt) {
    penWidth = fLineWidth;
    thin = fLineWidth;
    return;
  }
  const double w = (ppd - fAppearAt) / (fShowFullWidthAt - fAppearAt) * (fLineWidth - 1.5) + 1;
  penWidth = std::min(fLineWidth, int(std::lrint(w)));
  thin = int(std::lrint(std::min(double(fLineWidth), w)));
}

// The picture is cleared before the early returns, so a layer without a zoom or below its scale
// comes out empty instead of showing its previous drawing.
void TStaticLayer::Draw(QImage& target, double left, double top)
{
  ClearLayerPicture(target);
  if (!Zoom())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  // The scale is rounded before the comparison, so 99.6 pixels per degree already satisfies an
  // appearance scale of 100.
  if (std::lrint(ppd) < fAppearAt)
    return;
  int penWidth = 0, thin = 0;
  LineMetrics(ppd, penWidth, thin);
  // This must come before the loop, which uses MapBox() to pass over elements outside the view.
  SetMapBox(target, left, top, ppd);
  const QColor colour = LayerColor(fColor);
  // Thin lines through the painter; wider ones filled directly (no painter
  // is open on the picture then).
  std::unique_ptr<QPainter> painter;
  if (penWidth <= 1) {
    painter = std::make_unique<QPainter>(&target);
    painter->setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
  }
  const QRect bounds = target.rect();
  // A dot uses the painter while one is open and writes the pixel directly otherwise. The bounds
  // test is needed because setPixelColor accepts only coordinates inside the picture.
  auto dot = [&](const QPoint& p) {
    if (!bounds.contains(p))
      return;
    if (painter)
      painter->fillRect(QRect(p, QSize(1, 1)), colour);
    else
      target.setPixelColor(p, colour);
  };
  for (const auto& element : fList) {
    const TGeoShape& shape = element->Shape();
    if (!shape.Box().Intersect(MapBox()))
      continue;
    for (int p = 0; p < shape.Count(); ++p) {
      const TGeoPart& part = shape.Part(p);
      const double w = part.Box().Width() * ppd, h = part.Box().Height() * ppd;
      const TGeoPoint c = part.Box().Center();
      const QPoint centre = ToPixel(c.Longitude(), c.Latitude(), left, top, ppd);
      // The box of the part is measured in pixels. One of 5 by 1.5 becomes a dot at its centre,
      // while one of 5 by 0.8 is dropped because a side does not exceed one pixel.
      if (w < 2 || h < 2) {
        if (w > 1 && h > 1)
          dot(centre);
        continue;
      }
      // The converted points are left in PointBuffer(0), from which both drawing branches below
      // take the first n.
      const int n = ToPixels(part.Vertices(), left, top, ppd, thin);
      // Neither a triangle nor anything larger survives with fewer than four points, since a
      // closed triangle repeats its first corner at the end and drawPolyline adds no closing edge.
      if (n < 4) {
        dot(centre);
        continue;
      }
      if (painter)
        painter->drawPolyline(PointBuffer(0).data(), n);
      else
        FillWidePolyline(target, PointBuffer(0).data(), n, penWidth, colour);
    }
  }
}
