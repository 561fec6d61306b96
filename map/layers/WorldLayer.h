#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/GeoShape.h"
#include "map/layers/LayerFiles.h"
#include "map/layers/MapLayer.h"
#include "support/Colors.h"
#include "support/TaskProgress.h"

// One country of the world map: its outline, the scale from which its name
// shows and where the name is centred.
class TCountryShape {
public:
  explicit TCountryShape(const QString& name = QString());
  TCountryShape(const TCountryShape&) = delete;
  TCountryShape& operator=(const TCountryShape&) = delete;

  const QString& Name() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  TGeoShape& Shape() { return *fShape; }
  const TGeoShape& Shape() const { return *fShape; }
  void SetShape(std::unique_ptr<TGeoShape> shape) { fShape = std::move(shape); }
  double AppearAt() const { return fAppearAt; }
  void SetAppearAt(double value) { fAppearAt = value; }
  TGeoPoint& LabelPoint() { return *fLabelPoint; }
  const TGeoPoint& LabelPoint() const { return *fLabelPoint; }

  // The country record of the world file: name, AppearAt, shape, label point.
  void Put(TBinaryWriter& stream) const;
  void Get(TBinaryReader& stream);
  // Every point of a non-empty outline at 60 degrees south or further.
  bool IsAntartica() const;

private:
  std::unique_ptr<TGeoShape> fShape;
  double fAppearAt = 40.0;
  std::unique_ptr<TGeoPoint> fLabelPoint;
  QString fName;
};

// Reads a country outline file (.cbf): the country name, then the parts with
// their points in true latitude, which become stored latitudes. Parts of
// three points or fewer are dropped. Errors name the file.
std::unique_ptr<TGeoShape> ReadCountryOutline(const QString& fileName, QString* countryName = nullptr);
// Writes a country outline file through a temporary file.
void WriteCountryOutline(const QString& fileName, const QString& countryName, const TGeoShape& shape);

// The sea, the land of every country but the alignment's own, lakes as sea,
// borders and country names. Its picture is opaque: the base of the map.
class TWorldLayer : public TMapLayer {
public:
  using TOnWorldUpdate = TOnTaskProgress;

  explicit TWorldLayer(TMapZoom* zoom);
  ~TWorldLayer() override;

  int Count() const { return int(fList.size()); }
  // Takes the country.
  void Add(std::unique_ptr<TCountryShape> country);
  // std::out_of_range outside 0..Count()-1.
  TCountryShape& GetCountry(int index) const;

  void BeginUpdate() { fUpdating = true; }
  // Computes every country's label place.
  void EndUpdate();

  // Reads a world file (.wbf); a damaged file raises an error naming it.
  void LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress = {});
  // Sorts the countries and writes the world file.
  void SaveToFile(const QString& fileName);
  // Puts the detailed outline of a .cbf file in place of the world country
  // that contains it; a missing file changes nothing.
  void LoadCountryOutline(const QString& fileName);
  // Index of the country whose largest part's centre is nearest, or -1.
  int FindClosest(const TGeoPoint& point) const;
  bool ItemAtPoint(const TGeoPoint& point, TCountryShape*& country) const;
  bool ItemAtPoint(const TGeoPoint& point, QString& name) const;

  void Draw(QImage& target, double left, double top) override;

  TCountryShape* AlignmentCountry() const { return fAlignmentCountry; }
  void SetAlignmentCountry(TCountryShape* country) { fAlignmentCountry = country; }
  TColor SeaColor() const { return fSeaColor; }
  void SetSeaColor(TColor c) { SetDirtyValue(fSeaColor, c); }
  TColor WorldColor() const { return fWorldColor; }
  void SetWorldColor(TColor c) { SetDirtyValue(fWorldColor, c); }
  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor c) { SetDirtyValue(fUnassignedColor, c); }
  TColor BoundaryColor() const { return fBoundaryColor; }
  void SetBoundaryColor(TColor c) { SetDirtyValue(fBoundaryColor, c); }
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor c) { SetDirtyValue(fFontColor, c); }
  double AppearAt() const { return fAppearAt; }
  void SetAppearAt(double value);
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& name);
  int MinFontSize() const { return fMinFontSize; }
  void SetMinFontSize(int size);
  int MaxFontSize() const { return fMaxFontSize; }
  void SetMaxFontSize(int size);
  bool ShowLabels() const { return fShowLabels; }
  void SetShowLabels(bool value) { fShowLabels = value; }
  const QString& Name() const { return fName; }
  void SetName(const QString& name) { fName = name; }
  const TOnWorldUpdate& OnWorldUpdate() const { return fOnWorldUpdate; }
  void SetOnWorldUpdate(TOnWorldUpdate handler) { fOnWorldUpdate = std::move(handler); }

private:
  void SetDirtyValue(TColor& field, TColor value);
  void CalculateLabelPlaces();
  void SortCountries();
  void DrawParts(QPainter& painter, const QRect& bounds, double left, double top, double ppd, bool holes);

  QString fName;
  std::vector<std::unique_ptr<TCountryShape>> fList;
  int fMaxFontSize = 48;
  QString fFontName = "Arial";
  int fMinFontSize = 10;
  double fAppearAt = 40.0;
  TColor fFontColor = 0x808080;
  bool fUpdating = false;
  TColor fWorldColor = 0;
  TColor fSeaColor = 0;
  TColor fBoundaryColor = 0;
  TOnWorldUpdate fOnWorldUpdate;
  bool fShowLabels = true;
  TCountryShape* fAlignmentCountry = nullptr;
  TColor fUnassignedColor = 0;
};

// The alignment's country from the base geography's detailed outline, filled
// in the unassigned colour with its holes in the sea colour, under the zip
// codes.
class TCountryLayer : public TMapLayer {
public:
  explicit TCountryLayer(TMapZoom* zoom);

  TCountryShape& CountryShape() { return *fCountry; }
  const TCountryShape& CountryShape() const { return *fCountry; }
  // With a name of an existing file: takes the colours and reads the outline
  // (the file's country name becomes the country's); else nothing changes.
  void LoadCountryOutline(const QString& fileName, TColor unassignedColor, TColor seaColor, TColor boundaryColor);
  // The outline beside a base geography file (its extension ".cbf").
  void Update(const QString& baseGeographyFileName);

  void Draw(QImage& target, double left, double top) override;

  TColor UnassignedColor() const { return fUnassignedColor; }
  void SetUnassignedColor(TColor c);
  TColor BoundaryColor() const { return fBoundaryColor; }
  void SetBoundaryColor(TColor c);
  TColor SeaColor() const { return fSeaColor; }
  void SetSeaColor(TColor c);

private:
  std::unique_ptr<TCountryShape> fCountry;
  TColor fUnassignedColor = 0;
  TColor fBoundaryColor = 0;
  TColor fSeaColor = 0;
};
