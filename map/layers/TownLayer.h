#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "map/layers/MapLayer.h"
#include "support/Colors.h"
#include "support/Json.h"
#include "support/TaskProgress.h"

class TPreferences;

// One town: its place (latitude in the stored form), population, the half
// size of its label and the scale from which the label collides with no
// more populous town's label.
class TCity {
public:
  QString Name;
  double AppearsAt = 0;
  int Population = 0;
  double Latitude = 0;
  double Longitude = 0;
  int Height2 = 0;
  int Width2 = 0;
};

// The orders GetCity indexes.
enum TCityIndexType { tiAppearance, tiLongitude, tiPopulation };

// Progress of the ranking: sender (none), the town's name, a fraction 0..1.
using TCityProgressNotify = std::function<void(const void* sender, const QString& townName, double progress)>;

// The towns of a geography in three orders: by AppearsAt (largest first, the
// owning list), by longitude (west to east, then north to south) and by
// population (largest first). Reads and writes the town file "Cities.tcd"
// and ranks the towns for the map.
class TCityList {
public:
  // The label colour comes from the preferences' town font colour (black
  // without preferences).
  explicit TCityList(const TPreferences* preferences = nullptr);
  ~TCityList();
  TCityList(const TCityList&) = delete;
  TCityList& operator=(const TCityList&) = delete;

  // Takes the town; the orders are sorted again unless updating.
  void Add(std::unique_ptr<TCity> city);
  void BeginUpdate() { fUpdating = true; }
  void EndUpdate();
  void Clear();
  int Count() const { return int(fList.size()); }
  // The town at an index of an order; nullptr for another type. An index
  // outside 0..Count()-1 raises std::out_of_range.
  TCity* GetCity(int index, TCityIndexType type) const;
  // Index in longitude order of the first town not west of the longitude;
  // the last index when every town lies west of it; -1 when empty.
  int FindIndex(double longitude) const;
  // Sorts the three orders (stable: equal keys keep the order of adding).
  void Sort();

  const QString& FontName() const { return fFontName; }
  // A changed font ranks the towns again.
  void SetFontName(const QString& name);
  int FontSize() const { return fFontSize; }
  void SetFontSize(int size);
  void SetFont(const QString& name, int size);
  int PopulationThreshold() const { return fPopThreshold; }
  void SetPopulationThreshold(int value) { fPopThreshold = value; }
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor color) { fFontColor = color; }
  const TCityProgressNotify& OnCityProgress() const { return fOnCityProgress; }
  void SetOnCityProgress(TCityProgressNotify handler) { fOnCityProgress = std::move(handler); }

  // Replaces the towns by those of a town file. Progress ("Cities", i/(n-1))
  // before every 1024th town (0 for a file of one town). A missing or damaged
  // file raises an error naming it and leaves the list as it was.
  void LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress = {});
  // Writes the town file (header, the towns in the main order) through a
  // temporary file.
  void SaveToFile(const QString& fileName) const;

  // Measures every label on this thread, then gives every town the smallest
  // scale from which its label box overlaps no box of a more populous town,
  // in a parallel loop on a worker task. On the thread of the application's
  // event loop, that thread processes events while it waits, so progress
  // (every 1024 towns, run on it) cannot deadlock; elsewhere the loop runs on
  // the calling thread. The progress handler is cleared afterwards; a failure
  // (of the loop or of a progress report) stops the loop and is raised once
  // the task has ended, the towns keeping what was computed.
  void CalculateVisibility();
  // The ranking step of CalculateVisibility alone, on the half sizes as they
  // stand (the orders must be sorted).
  void RankVisibility();

private:
  void Measure();

  std::vector<std::unique_ptr<TCity>> fList;
  std::vector<TCity*> fLongSorted;
  std::vector<TCity*> fPopSorted;
  int fFontSize = 12;
  QString fFontName = "Oswald";
  bool fUpdating = false;
  TCityProgressNotify fOnCityProgress;
  int fPopThreshold = 0;
  TColor fFontColor = clBlack;
};

// The town names of every map, more of them the closer the zoom: a town shows
// once the density-scaled zoom passes its AppearsAt.
class TCitiesLayer : public TMapLayer {
public:
  explicit TCitiesLayer(TMapZoom* zoom, const TPreferences* preferences = nullptr);
  ~TCitiesLayer() override;

  TCityList& CityList() { return *fCityList; }
  const TCityList& CityList() const { return *fCityList; }
  void Clear();
  // With an existing file: reads the towns, the density from the ini beside
  // it and the label colour; a missing file changes nothing.
  void LoadFromFile(const QString& fileName, const TOnTaskProgress& onLoadProgress = {});

  double CityDensity() const { return fCityDensity; }
  // A changed density makes the layer dirty and is written to the density
  // file beside the town file; a failed write is reported once through the
  // prompts.
  void SetCityDensity(double value);
  const QString& FileName() const { return fFileName; }
  TColor StrokeColor() const { return fStrokeColor; }
  void SetStrokeColor(TColor value);
  bool ShowStroke() const { return fShowStroke; }
  void SetShowStroke(bool value);
  TColor Color() const { return fColor; }
  void SetColor(TColor value);

  void Draw(QImage& target, double left, double top) override;

  // {"Color", "Show Stroke", "Stroke Color"}, colours as {"Red", "Green",
  // "Blue"}; a missing colour reads black, a missing "Show Stroke" false.
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& obj);

private:
  std::unique_ptr<TCityList> fCityList;
  double fCityDensity = 1.0;
  QString fFileName;
  TColor fStrokeColor = clWhite;
  bool fShowStroke = true;
  TColor fColor = clBlack;
};

// The density file beside a town file.
QString CityDensityFileName(const QString& townFileName);
