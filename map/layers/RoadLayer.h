#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "geometry/GeoBox.h"
#include "map/layers/MapLayer.h"
#include "support/Colors.h"
#include "support/TaskProgress.h"

// One road piece: a polyline (latitudes in the stored form), its name, box
// and length in miles.
class TRoad {
public:
  explicit TRoad(const QString& name = QString());
  TRoad(const TRoad&) = delete;
  TRoad& operator=(const TRoad&) = delete;

  // Reads one road record (name, length, points); the length is taken as
  // stored, the box grown by every point. Counts are checked against the
  // bytes left.
  static std::unique_ptr<TRoad> Get(TBinaryReader& stream);
  void Put(TBinaryWriter& stream) const;

  // Appends a point, adding the great-circle miles from the last one.
  void Add(const TGeoPoint& point) { Add(point.Vertex()); }
  void Add(const TGeoVertex& point);
  // Joins a road that shares an end with this one (see IsJoined); every
  // point taken adds its miles. Nothing changes when no ends meet.
  void Add(const TRoad& road);
  // An end of this road equals an end of the other within 1e-8 degree.
  bool IsJoined(const TRoad& road) const;

  const QString& Name() const { return fName; }
  int Count() const { return int(fList.size()); }
  const TGeoBox& Box() const { return fBox; }
  double Length() const { return fLength; }
  // std::out_of_range outside 0..Count()-1 (and for the ends of a road
  // without points).
  TGeoPoint GetPoint(int index) const;
  TGeoPoint FirstPoint() const { return GetPoint(0); }
  TGeoPoint LastPoint() const { return GetPoint(Count() - 1); }
  std::span<const TGeoVertex> Points() const { return fList; }

private:
  void Reverse();

  std::vector<TGeoVertex> fList;
  QString fName;
  TGeoBox fBox;
  double fLength = 0;
};

// Progress of Simplify: sender, task text, percentage 0..100.
using TRoadSimplifyProgress = std::function<void(const void* sender, const QString& task, int progress)>;

// One road class drawn as lines that widen with the zoom. The roads are kept
// by the east edge of their boxes, easternmost first, so that drawing ends
// as soon as the roads lie west of the view.
class TRoadsLayer : public TMapLayer {
public:
  TRoadsLayer(const QString& roadType, TMapZoom* zoom);
  ~TRoadsLayer() override;

  // Reads a road file and the settings of the ini beside it (each missing
  // key keeps the file's value). Progress (RoadType, i/(count-1)) before
  // every 1024th road of a file of more than one road. A missing or damaged
  // file raises an error naming it.
  static std::unique_ptr<TRoadsLayer> LoadFromFile(const QString& fileName, TMapZoom* zoom,
                                                   const TOnTaskProgress& onLoadProgress = {});
  // Sorts the roads, writes the road file through a temporary file, then
  // the settings beside it.
  void SaveToFile(const QString& fileName);
  // SaveToFile without the settings: the ini beside the file is left alone.
  void SaveRoadFile(const QString& fileName);
  // Writes the ini of a road file name, or with a blank name the ini of the
  // layer's own file when that file exists (else nothing). A failed write
  // is reported once through the prompts.
  void SaveParameters(const QString& fileName);
  // As SaveParameters without the report: false and the reason on failure,
  // true when written or when there was nothing to write.
  bool TrySaveParameters(const QString& fileName, QString* error = nullptr);

  // Takes the road; a road without points is dropped.
  void Add(std::unique_ptr<TRoad> road);
  // Appends copies of the other layer's roads (their lengths measured
  // again), then sorts.
  void Merge(const TRoadsLayer& other);
  // Joins the pieces of a name that share ends into single roads.
  void Simplify();
  // East edge, largest first.
  void SortRoads();
  int Count() const { return int(fRoadList.size()); }
  // std::out_of_range outside 0..Count()-1.
  TRoad& GetRoad(int index) const;

  void Draw(QImage& target, double left, double top) override;
  // Pen width at a scale; 0 when the class does not show there. The full
  // width when the full-width scale is not above the appearance scale.
  int LineWidth(double ppd) const;
  // Roads whose box met the map box at the last drawing.
  int DrawnCount() const { return fDrawnCount; }

  const QString& RoadType() const { return fRoadType; }
  void SetRoadType(const QString& value) { fRoadType = value; }
  int MaxWidth() const { return fMaxwidth; }
  void SetMaxWidth(int value) { SetDirtyValue(fMaxwidth, value); }
  TColor Color() const { return fColor; }
  void SetColor(TColor value);
  int MaxWidthAt() const { return fMaxWidthAt; }
  void SetMaxWidthAt(int value) { SetDirtyValue(fMaxWidthAt, value); }
  int AppearAt() const { return fAppearAt; }
  void SetAppearAt(int value) { SetDirtyValue(fAppearAt, value); }
  int ZOrder() const { return fZOrder; }
  void SetZOrder(int value) { fZOrder = value; }
  int Speed() const { return fSpeed; }
  void SetSpeed(int value) { fSpeed = value; }
  const QString& FileName() const { return fFileName; }
  const TRoadSimplifyProgress& OnRoadSimplifyProgress() const { return fSimplifyProgress; }
  void SetOnRoadSimplifyProgress(TRoadSimplifyProgress handler) { fSimplifyProgress = std::move(handler); }

private:
  void SetDirtyValue(int& field, int value);
  void BuildIndex();

  std::vector<std::unique_ptr<TRoad>> fRoadList;
  QString fRoadType;
  int fMaxwidth = 7;
  TColor fColor = clWhite;
  int fMaxWidthAt = 300;
  int fAppearAt = 100;
  int fZOrder = 0;
  int fSpeed = 50;
  TRoadSimplifyProgress fSimplifyProgress;
  QString fFileName;

  // The road boxes in list order, and from each position on the westmost
  // west edge of the roads that follow: drawing stops once no road left can
  // meet the view. Rebuilt by the first drawing after a change.
  struct TIndexBox {
    double fWest, fEast, fSouth, fNorth;
  };
  std::vector<TIndexBox> fIndex;
  std::vector<double> fWestFrom;
  bool fIndexValid = false;
  std::mutex fIndexMutex;
  int fDrawnCount = 0;
};

// The road layers of a geography (owning), or a map view's list of the same
// layers (not owning). Composes its layers' pictures, the layer at position 0
// on top.
class TRoadsLayerList : public IZoomListener {
public:
  // An empty owning list registered with the zoom; state msDirty.
  explicit TRoadsLayerList(TMapZoom* zoom);
  // An owning list of the road files of a folder.
  TRoadsLayerList(const QString& folder, TMapZoom* zoom, const TOnTaskProgress& onLoadProgress = {});
  // A view's list: the master's layers by ascending ZOrder, not owned, on
  // the master's zoom, in its state.
  explicit TRoadsLayerList(const TRoadsLayerList* master);
  ~TRoadsLayerList() override;
  TRoadsLayerList(const TRoadsLayerList&) = delete;
  TRoadsLayerList& operator=(const TRoadsLayerList&) = delete;

  // Appends a layer for every "*.trd" file directly in the folder (any
  // case), then sorts by ascending ZOrder. A file that fails to load raises
  // its error and no layer of the folder is added.
  void LoadFromFolder(const QString& folder, const TOnTaskProgress& onLoadProgress = {});
  // Sorts by ascending ZOrder (middle-pivot quicksort).
  void SortByZOrder();
  // Each layer's ZOrder becomes its position and is saved to its ini; the
  // files that could not be written are reported once.
  void ReZOrder();
  // Swaps the layers at two positions; std::out_of_range outside the list.
  void Exchange(int index1, int index2);

  bool OwnsObjects() const { return fOwnsObjects; }
  int Count() const { return int(fItems.size()); }
  // std::out_of_range outside 0..Count()-1.
  TRoadsLayer* Items(int index) const { return fItems.at(std::size_t(index)); }
  TRoadsLayer* operator[](int index) const { return Items(index); }
  int IndexOf(const TRoadsLayer* layer) const;
  // An owning list takes the layer; a view's list only refers to it.
  void Add(std::unique_ptr<TRoadsLayer> layer);
  void Add(TRoadsLayer* layer);
  // Removes the layer at an index, freeing it when owned.
  void Delete(int index);
  // Removes the layer at an index and hands it over (nullptr when not owned).
  std::unique_ptr<TRoadsLayer> Extract(int index);
  void Clear();

  // Zoom, pan or resize: msDirty.
  void OnZoomChange() override;
  // When msDirty: renders every layer's screen picture and composes them;
  // msMainRendered.
  void Render();
  // When msMainRendered: the same for the panning pictures; msRendered.
  void RenderEx();
  QImage& Map();
  QImage& ExtendedMap();
  TViewState MapState() const { return fMapState; }
  void SetMapState(TViewState state) { fMapState = state; }
  TMapZoom* MapZoom() const { return fZoom; }

private:
  void Compose(QImage& target, int width, int height, bool extended);

  std::vector<TRoadsLayer*> fItems;
  bool fOwnsObjects = true;
  TMapZoom* fZoom = nullptr;
  QImage fMap;
  QImage fExtendedMap;
  TViewState fMapState = msDirty;
};
