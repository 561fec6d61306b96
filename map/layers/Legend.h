#pragma once
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "model/GeoCenter.h"
#include "support/Json.h"

class QFont;
class QPainter;
class TBinaryReader;
class TBinaryWriter;
class TCustomLegend;

// Asks the owner of a legend how many pixels of height the legend may fill.
using TOnGetMapHeight = std::function<int(TCustomLegend* sender)>;

// The block of a legend that explains the centre markers: one row per level
// whose centres the map shows, territories, then districts, then regions.
// Its layout follows the height of the text "8" in the painter's font.
class TCentersLegend {
public:
  // The centre settings of territories, districts and regions, in this
  // order; not owned. A missing entry (or nullptr) leaves its level out.
  explicit TCentersLegend(std::vector<const TGeoCenter*> geoCentersList);

  const TCentersVisibleSet& CentersVisible() const { return fCentersVisible; }
  void SetCentersVisible(const TCentersVisibleSet& levels) { fCentersVisible = levels; }
  bool Visible() const { return fVisible; }
  // The owner marks its legend dirty.
  void SetVisible(bool visible) { fVisible = visible; }
  // Visible and at least one level chosen.
  bool IsVisible() const;

  // Sizes in the painter's current font; 0 when not IsVisible.
  int GetHeight(QPainter& canvas);
  int GetTextWidth(QPainter& canvas);
  int GetWidth(QPainter& canvas);
  // The rows with the block's top-left corner at (x, y), text in the
  // painter's pen colour.
  void DrawLegend(QPainter& canvas, int x, int y);
  // Recomputes the layout fields from the painter's font.
  void CalculateSizes(QPainter& canvas);

  int MaxHeight() const { return fMaxHeight; }
  int HorizontalGap() const { return fHorizontalGap; }
  int VerticalGap() const { return fVerticalGap; }
  int ShapeSize() const { return fShapeSize; }
  int LevelCount() const { return fCount; }

private:
  // The chosen levels' settings in row order.
  std::vector<const TGeoCenter*> ChosenLevels() const;

  std::vector<const TGeoCenter*> fGeoCentersList;
  TCentersVisibleSet fCentersVisible;
  bool fVisible = true;
  int fMaxHeight = 0;
  int fHorizontalGap = 0;
  int fVerticalGap = 0;
  int fShapeSize = 0;
  int fCount = 0;
};

// The base of every legend: a picture laid over the top-right corner of a
// map, built lazily by the subclass's Redraw the next time it is read after
// a setting changed, with the shared font settings, the centre-marker block
// and the stored forms every legend shares. Pictures are 96-dpi layer
// pictures, transparent where the legend draws nothing.
class TCustomLegend {
public:
  TCustomLegend(TOnGetMapHeight onGetMapHeight, std::vector<const TGeoCenter*> geoCentersList);
  virtual ~TCustomLegend();
  TCustomLegend(const TCustomLegend&) = delete;
  TCustomLegend& operator=(const TCustomLegend&) = delete;

  // Rebuilds fLegend, sized to what it drew (0 x 0 when nothing), and clears
  // fDirty.
  virtual void Redraw() = 0;
  // Legacy record: version 2, Visible, FontName, FontSize, AutoSize,
  // MinimumFontSize. Reading sets Dirty.
  virtual void Put(TBinaryWriter& stream) const;
  virtual void Get(TBinaryReader& stream);
  // The shared members, into the object the caller has opened.
  virtual void WriteProperties(TJsonWriter& writer) const;
  virtual void ReadProperties(const TJsonValue& obj);
  // Whether the legend can be drawn for the current data.
  virtual bool IsValid() const { return true; }

  // Redraw first when dirty.
  const QImage& Legend();
  int Width();
  int Height();

  bool AutoSize() const { return fAutoSize; }
  void SetAutoSize(bool value);
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& name);
  int FontSize() const { return fFontSize; }
  void SetFontSize(int size);
  int MinimumFontSize() const { return fMinFontSize; }
  void SetMinimumFontSize(int size);
  bool Visible() const { return fVisible; }
  void SetVisible(bool visible) { fVisible = visible; }
  bool Dirty() const { return fDirty; }
  void SetDirty(bool dirty) { fDirty = dirty; }
  const TOnGetMapHeight& OnGetMapHeight() const { return fOnGetMapHeight; }
  void SetOnGetMapHeight(TOnGetMapHeight handler) { fOnGetMapHeight = std::move(handler); }
  TCentersLegend& CentersLegend() { return *fCentersLegend; }
  const TCentersLegend& CentersLegend() const { return *fCentersLegend; }

  // The legend font at a size in points (FontName, at least one point).
  QFont LegendFont(int pointSize, bool bold = false) const;

protected:
  // The height the owner lets the legend fill; unlimited without an owner.
  int MapHeight();
  // A new transparent picture of the size (negative sizes count as 0).
  void SetLegendSize(int width, int height);
  // Transparent inside a one-pixel grey ($808080) frame of the whole
  // picture; the brush is left clear.
  void DrawBackground(QPainter& canvas);
  // Sizes the picture, clears Dirty and, when the picture is not empty,
  // gives a painter on it (no antialiasing) with the background drawn and a
  // black pen; nullptr for an empty picture.
  std::unique_ptr<QPainter> StartPicture(int width, int height);
  // Text in the painter's font, centred across the picture, its top at top.
  void DrawCentred(QPainter& canvas, int top, const QString& text);
  // When the centre block is visible: the picture sized to the block in the
  // legend font, with background and block; otherwise nothing.
  void RedrawCentersOnly();

  bool fAutoSize = true;
  int fMinFontSize = 6;
  TOnGetMapHeight fOnGetMapHeight;
  QImage fLegend;
  int fFontSize = 16;
  QString fFontName = QStringLiteral("Oswald");
  bool fVisible = true;
  bool fDirty = true;
  std::unique_ptr<TCentersLegend> fCentersLegend;
};

// A painter on a scratch 96-dpi picture for measuring text before the
// legend picture is sized.
class TLegendMeasure {
public:
  TLegendMeasure();
  ~TLegendMeasure();
  QPainter& Canvas() { return *fPainter; }

private:
  QImage fImage;
  std::unique_ptr<QPainter> fPainter;
};
