#pragma once
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "docexport/render/GeoClip.h"
#include "geometry/GeoBox.h"
#include "model/Territory.h"
#include "support/Colors.h"

class QFont;
class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class TDistrict;
class TGeoShape;
class TMapView;
class TRegion;

enum TExportFileType { etPDF, etPNG };
enum TPaperOrientation { poLandscape, poPortrait, poAuto };
enum THiResPaperSize {
  psLetter, psSmallLetter, psLedger, psLegal, psA0, psA1, psA2, psA3, psA4, psA5,
  psPoster16x20, psPoster18x24, psPoster22x28, psPoster24x36, psPoster36x48, psCustomInches, psCustomPixels
};
// Scoped: the thematic styles name a distribution tdCustom.
enum class TTextDensity { tdMaximum, tdHighDetailed, tdNormal, tdLowDetail, tdMinimum, tdCustom };
// The member names of the three enumerations, as settings files store them.
extern const char* const kPaperSizeNames[17];
extern const char* const kOrientationNames[3];
extern const char* const kTextDensityNames[6];

// Margins and the title band below the top margin, in inches.
struct THighResolutionMargins {
  double fTitle = 0.5;
  double fLeft = 0.5;
  double fRight = 0.5;
  double fTop = 0.5;
  double fBottom = 0.5;
};

// How far text and symbols of each kind grow with the page resolution:
// 0 draws them at their nominal size in page pixels, 1 at the size they
// have on a 96-per-inch screen.
class TMagnification {
public:
  double PointZips() const { return fPointZips; }
  void SetPointZips(double v) { fPointZips = v; }
  double Countries() const { return fCountries; }
  void SetCountries(double v) { fCountries = v; }
  double Cities() const { return fCities; }
  void SetCities(double v) { fCities = v; }
  double People() const { return fPeople; }
  void SetPeople(double v) { fPeople = v; }
  double Legend() const { return fLegend; }
  void SetLegend(double v) { fLegend = v; }
  double Accounts() const { return fAccounts; }
  // Account symbols and account labels together.
  void SetAccounts(double v) { fAccounts = fAccountLabels = v; }
  double DistrictLabels() const { return fDistrictLabels; }
  void SetDistrictLabels(double v) { fDistrictLabels = v; }
  double TerritoryLabels() const { return fTerritoryLabels; }
  void SetTerritoryLabels(double v) { fTerritoryLabels = v; }
  double ZipcodeLabels() const { return fZipcodeLabels; }
  void SetZipcodeLabels(double v) { fZipcodeLabels = v; }
  double RegionLabels() const { return fRegionLabels; }
  void SetRegionLabels(double v) { fRegionLabels = v; }
  double AccountLabels() const { return fAccountLabels; }
  void SetAccountLabels(double v) { fAccountLabels = v; }
  double Centers() const { return fCenters; }
  void SetCenters(double v) { fCenters = v; }
  // The mean of the five label magnifications; the setter clamps to [0, 1].
  double Labels() const;
  void SetLabels(double v);
  void SetAll(double v);
  void Copy(const TMagnification& xMagnify) { *this = xMagnify; }

private:
  double fPointZips = 0.5;
  double fCountries = 0.5;
  double fCities = 0.5;
  double fPeople = 0.5;
  double fLegend = 0.5;
  double fAccounts = 0.5;
  double fDistrictLabels = 0.5;
  double fTerritoryLabels = 0.5;
  double fZipcodeLabels = 0.5;
  double fRegionLabels = 0.5;
  double fAccountLabels = 0.5;
  double fCenters = 0.5;
};

// Raised inside a drawing whose stop flag was set; the page is incomplete.
class ERenderStopped : public std::runtime_error {
public:
  ERenderStopped() : std::runtime_error("render stopped") {}
};

class TGeoLabel;
class TSegment;

using TDistrictPtrList = std::vector<TDistrict*>;
using TRegionPtrList = std::vector<TRegion*>;

// The high-resolution page renderer of one map view: the settings of a
// printed page, its layout (page size, paper view, scale, origin), and the
// drawing of the map view's layers onto a page bitmap or a PDF page. Part of
// its settings is kept in "High-Resolution-Export.json" in the data folder.
//
// A renderer is used by one thread at a time and only reads the model;
// Prepare runs on the GUI thread before any page is drawn elsewhere.
class THighResExport {
public:
  static constexpr const char* kDefaultsFileName = "High-Resolution-Export.json";

  // Takes the layer flags from the map view, reads the defaults file and
  // writes it back when its text would change.
  THighResExport(TMapView* xMapView, const TGeoBox& xDefaultZoom);
  ~THighResExport();
  THighResExport(const THighResExport&) = delete;
  THighResExport& operator=(const THighResExport&) = delete;

  // A render copy at 96 per inch, then Duplicate of the other.
  static std::unique_ptr<THighResExport> Copy(const THighResExport& xHiRes);
  void Duplicate(const THighResExport& xHiRes);

  // The defaults file: its path, writing it (only when the text changes;
  // a failure is reported once per process) and reading it.
  static QString DefaultsFileName();
  void SaveDefaults();
  void LoadDefaults();
  // The text SaveDefaults writes (UTF-8 with a byte-order mark).
  QByteArray DefaultsText() const;

  void SetTextDensity(TTextDensity value);
  // The page size in inches.
  double PaperWidth() const;
  double PaperHeight() const;
  // Bytes of the page bitmap.
  std::int64_t MemoryLoad() const;

  // Makes valid on the calling thread what drawing reads: territory shapes,
  // district and region shapes, the centres of all three levels.
  void Prepare();
  // A flag polled between drawing steps and every 256 shapes, symbols and
  // labels; when it is set the drawing raises ERenderStopped. Not copied.
  void SetStopFlag(const std::atomic<bool>* flag) { fStop = flag; }

  // --- page layout ---
  // A white page bitmap of the paper size, orientation and resolution, its
  // layout made; throws "page too large" when it cannot be allocated.
  QImage CreatePageBitmap(const TGeoBox& box, bool clipped);
  // Sets the PDF page (size, orientation, resolution, no margins) and makes
  // the layout.
  void SetupPDFPage(QPdfWriter& document, const TGeoBox& box, bool clipped);
  void SetupPage(const TGeoBox& box, bool clipped);
  QPoint GeoToPaper(double longitude, double latitude) const;
  // The scale of a magnification at the page resolution.
  double Scale(double magnification) const { return 1 - magnification + magnification * fResolution / 96.0; }

  // --- outputs ---
  void PreviewSetup();
  void DrawPreview();
  // The paper view's part of the preview.
  const QImage& PreviewMap();
  // The whole page on a painter whose layout was made last.
  void DrawView(QPainter& xCanvas, const TSimpleTerritoryList* xTerritoryList = nullptr,
                const TDistrictPtrList* xDistrictList = nullptr, const TRegionPtrList* xRegionList = nullptr);
  // The page of View as a PDF file (written through a temporary file).
  void DrawView(const QString& xFileName, const TSimpleTerritoryList* xTerritoryList = nullptr,
                const TDistrictPtrList* xDistrictList = nullptr, const TRegionPtrList* xRegionList = nullptr);
  // PDF files of a list, the extent chosen from the list.
  void DrawTerritories(const QString& xFileName, const TSimpleTerritoryList* xTerritoryList);
  void DrawDistricts(const QString& xFileName, const TDistrictPtrList* xDistrictList);
  void DrawRegions(const QString& xFileName, const TRegionPtrList* xRegionList);
  // Page bitmaps of a list (never exact mode).
  void DrawTerritories(QImage& xPNG, const TSimpleTerritoryList* xTerritoryList, bool defaultView);
  void DrawDistricts(QImage& xPNG, const TDistrictPtrList* xDistrictList, bool defaultView);
  void DrawRegions(QImage& xPNG, const TRegionPtrList* xRegionList, bool defaultView);
  // Writes a page bitmap as a PNG file at the highest compression, through
  // a temporary file; a failure names the file.
  static void SavePNG(const QImage& page, const QString& fileName);

  // The parts of a list's extent: shape boxes, else account boxes, inflated
  // by 2%; DefaultView when nothing is left.
  TGeoBox ListBox(const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                  const TRegionPtrList* regions);

  // --- settings ---
  TMapView* MapView() const { return fMapView; }
  TGeoBox& View() { return fView; }
  const TGeoBox& View() const { return fView; }
  void SetView(const TGeoBox& box) { fView = box; }
  const TGeoBox& DefaultView() const { return fDefaultView; }
  bool Clipped() const { return fClipped; }
  void SetClipped(bool v) { fClipped = v; }
  THiResPaperSize PaperSize() const { return fPaperSize; }
  void SetPaperSize(THiResPaperSize v) { fPaperSize = v; }
  TPaperOrientation Orientation() const { return fPaperOrientation; }
  void SetOrientation(TPaperOrientation v) { fPaperOrientation = v; }
  TColor PaperColor() const { return fPaperColor; }
  void SetPaperColor(TColor v) { fPaperColor = v; }
  std::int32_t Resolution() const { return fResolution; }
  void SetResolution(std::int32_t v) { fResolution = v; }
  const THighResolutionMargins& Margins() const { return fMargins; }
  void SetMargins(const THighResolutionMargins& v) { fMargins = v; }
  const QString& Title() const { return fTitle; }
  void SetTitle(const QString& v) { fTitle = v; }
  const QString& FontName() const { return fFontName; }
  void SetFontName(const QString& v) { fFontName = v; }
  double FontSize() const { return fFontSize; }
  void SetFontSize(double v) { fFontSize = v; }
  TColor FontColor() const { return fFontColor; }
  void SetFontColor(TColor v) { fFontColor = v; }
  TTextDensity TextDensity() const { return fTextDensity; }
  TMagnification& Magnification() { return *fMagnification; }
  const TMagnification& Magnification() const { return *fMagnification; }
  double CustomWidthInches() const { return fCustomWidthInches; }
  void SetCustomWidthInches(double v);
  double CustomHeightInches() const { return fCustomHeightInches; }
  void SetCustomHeightInches(double v);
  std::int32_t CustomWidthPixels() const { return fCustomWidthPixels; }
  void SetCustomWidthPixels(std::int32_t v);
  std::int32_t CustomHeightPixels() const { return fCustomHeightPixels; }
  void SetCustomHeightPixels(std::int32_t v);
  bool OpenAfterSave() const { return fOpenAfterSave; }
  void SetOpenAfterSave(bool v) { fOpenAfterSave = v; }
  TExportFileType ExportFileType() const { return fExportType; }
  void SetExportFileType(TExportFileType v) { fExportType = v; }
  bool ShowWorld() const { return fShowWorld; }
  void SetShowWorld(bool v) { fShowWorld = v; }
  bool ShowRoads() const { return fShowRoads; }
  void SetShowRoads(bool v) { fShowRoads = v; }
  bool ShowCities() const { return fShowCities; }
  void SetShowCities(bool v) { fShowCities = v; }
  bool ShowAccounts() const { return fShowAccounts; }
  void SetShowAccounts(bool v) { fShowAccounts = v; }
  bool ShowAccountLabels() const { return fShowAccountLabels; }
  void SetShowAccountLabels(bool v) { fShowAccountLabels = v; }
  bool ShowPeople() const { return fShowPeople; }
  void SetShowPeople(bool v) { fShowPeople = v; }
  bool ShowLabels() const { return fShowLabels; }
  void SetShowLabels(bool v) { fShowLabels = v; }
  bool ShowPointZips() const { return fShowPointZips; }
  void SetShowPointZips(bool v) { fShowPointZips = v; }
  bool ShowBoundaries() const { return fShowBoundaries; }
  void SetShowBoundaries(bool v) { fShowBoundaries = v; }
  bool ShowStaticLayers() const { return fShowStaticLayers; }
  void SetShowStaticLayers(bool v) { fShowStaticLayers = v; }
  bool ShowZipBoundaries() const { return fShowZipBoundaries; }
  void SetShowZipBoundaries(bool v) { fShowZipBoundaries = v; }
  bool ShowLegend() const { return fShowLegend; }
  void SetShowLegend(bool v) { fShowLegend = v; }
  bool ShowCenters() const { return fShowCenters; }
  void SetShowCenters(bool v) { fShowCenters = v; }
  bool DrawUnassignedZipLables() const { return fDrawUnassignedZipLabels; }
  void SetDrawUnassignedZipLables(bool v) { fDrawUnassignedZipLabels = v; }
  bool ReducedResolutionPreview() const { return fReducedResolution; }
  void SetReducedResolutionPreview(bool v) { fReducedResolution = v; }
  double Width() const { return fWidth; }
  double Height() const { return fHeight; }
  double PixelsPerDegree() const { return fPPD; }
  const QRect& PaperView() const { return fPaperView; }
  // The longitude at page x = 0 and the latitude at page y = 0.
  double OriginLongitude() const { return fOriginLongitude; }
  double OriginLatitude() const { return fOriginLatitude; }
  const QImage& Preview() const { return fPreview; }

  // The draw sets of the last DrawView.
  const std::unordered_set<const TTerritory*>& TerritorySet() const { return fTerritorySet; }
  const std::unordered_set<const TDistrict*>& DistrictSet() const { return fDistrictSet; }
  const std::unordered_set<const TRegion*>& RegionSet() const { return fRegionSet; }
  // The members of the sets in the order they were added.
  const std::vector<TTerritory*>& TerritoryOrder() const { return fTerritoryOrder; }
  const std::vector<TDistrict*>& DistrictOrder() const { return fDistrictOrder; }
  const std::vector<TRegion*>& RegionOrder() const { return fRegionOrder; }
  void BuildDrawSets(const TSimpleTerritoryList* xTerritoryList, const TDistrictPtrList* xDistrictList,
                     const TRegionPtrList* xRegionList);

  // One shape as a set of polygons, clipped to View when it crosses it.
  void DrawShape(QPainter& xCanvas, const TGeoShape& shape, TColor fill, bool noFill, TColor outline, int width);
  // The page polyline of a road, clipped to the paper view (into the
  // scratch points).
  const std::vector<QPoint>& RoadPolyline(std::span<const TGeoVertex> points);

private:
  explicit THighResExport(const THighResExport& xHiRes, int);
  void CheckPageSize(double width, double height) const;
  void DrawListPNG(QImage& xPNG, bool defaultView, const TSimpleTerritoryList* territories,
                   const TDistrictPtrList* districts, const TRegionPtrList* regions);
  bool Landscape(const TGeoBox& box, bool equalIsLandscape) const;
  int PaperPixels(std::int32_t pixels) const;
  double PointSize(double nominal) const { return nominal * 96.0 / fResolution; }
  // Drawing steps.
  void DrawWorld(QPainter& canvas);
  void DrawCountry(QPainter& canvas);
  void DrawUnassignedZips(QPainter& canvas);
  void DrawAreas(QPainter& canvas, const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                 const TRegionPtrList* regions);
  void DrawTerritoryAreas(QPainter& canvas, const TSimpleTerritoryList& territories);
  void DrawZipLabels(QPainter& canvas, const std::vector<const class TZipcode*>& zips, bool territoryColors,
                     double widthFactor);
  void DrawStaticLayers(QPainter& canvas);
  void DrawBoundaries(QPainter& canvas);
  void DrawRoads(QPainter& canvas);
  void DrawTitle(QPainter& canvas);
  // Symbols, towns, legends and labels.
  int AccountHalfSize(const TSegment& segment, double scale) const;
  void DrawAccounts(QPainter& canvas);
  void DrawAccountLabels(QPainter& canvas);
  void DrawCities(QPainter& canvas);
  void DrawPeople(QPainter& canvas);
  void DrawCenters(QPainter& canvas);
  void DrawLevelLabels(QPainter& canvas);
  // Height of the segment legend drawn, 0 when none.
  int DrawSegmentLegend(QPainter& canvas);
  void DrawCentersLegend(QPainter& canvas, int segmentLegendHeight);
  void DrawLabel(QPainter& canvas, TGeoLabel& label, int offset);
  QFont PageTextFont(const QString& family, double size) const;
  bool BoxInPaperView(int left, int top, int right, int bottom) const;
  // Raises ERenderStopped when the stop flag is set.
  void CheckStop() const;
  // Counts drawn items; polls the stop flag every 256.
  void Tick()
  {
    if ((++fTicks & 255) == 0)
      CheckStop();
  }
  void DrawCenteredText(QPainter& canvas, const QString& text, QPoint at);
  bool InPaperView(int x, int y) const;
  bool ClipSegmentToPaper(QPoint p, QPoint q, QPoint& crossing) const;
  const TSimpleTerritoryList& DefaultTerritories();
  const TDistrictPtrList& DefaultDistricts();
  const TRegionPtrList& DefaultRegions();
  void CheckPrepared() const;

  TMapView* fMapView;
  TGeoBox fView;
  TGeoBox fDefaultView;
  bool fClipped = false;
  THiResPaperSize fPaperSize = psLetter;
  TPaperOrientation fPaperOrientation = poLandscape;
  TColor fPaperColor = 0xFFFFFF;
  std::int32_t fResolution = 300;
  THighResolutionMargins fMargins;
  QString fTitle = QStringLiteral("Terivane Map");
  QString fFontName = QStringLiteral("Arial");
  double fFontSize = 14;
  TColor fFontColor = 0;
  TTextDensity fTextDensity = TTextDensity::tdMaximum;
  std::unique_ptr<TMagnification> fMagnification;
  double fCustomWidthInches = 8.5;
  double fCustomHeightInches = 11;
  std::int32_t fCustomWidthPixels = 816;
  std::int32_t fCustomHeightPixels = 1056;
  bool fOpenAfterSave = true;
  TExportFileType fExportType = etPDF;
  bool fShowWorld = false;
  bool fShowRoads = false;
  bool fShowCities = false;
  bool fShowAccounts = false;
  bool fShowAccountLabels = false;
  bool fShowPeople = false;
  bool fShowLabels = false;
  bool fShowPointZips = false;
  bool fShowBoundaries = false;
  bool fShowStaticLayers = false;
  bool fShowZipBoundaries = true;
  bool fShowLegend = false;
  bool fShowCenters = false;
  bool fDrawUnassignedZipLabels = false;
  bool fReducedResolution = false;
  double fWidth = 0;
  double fHeight = 0;
  double fPPD = 0;
  QImage fPreview;
  QImage fPreviewMap;

  // Working state.
  QRect fPaperView; // right and bottom exclusive (QRect's right() is one less)
  int fPaperLeft = 0, fPaperTop = 0, fPaperRight = 0, fPaperBottom = 0;
  double fOriginLongitude = 0;
  double fOriginLatitude = 0;
  std::vector<QPoint> fPoints;
  std::vector<int> fRingCounts;
  TGeoClip fClip;
  double fStrokeShift = 0; // page pixels the outlines move right and down
  std::unordered_set<const TTerritory*> fTerritorySet;
  std::unordered_set<const TDistrict*> fDistrictSet;
  std::unordered_set<const TRegion*> fRegionSet;
  std::vector<TTerritory*> fTerritoryOrder;
  std::vector<TDistrict*> fDistrictOrder;
  std::vector<TRegion*> fRegionOrder;
  const std::atomic<bool>* fStop = nullptr;
  unsigned fTicks = 0;
  TSimpleTerritoryList fDefaultTerritories;
  TDistrictPtrList fDefaultDistricts;
  TRegionPtrList fDefaultRegions;
};
