#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "docexport/TerritoryWorkbook.h"
#include "docexport/render/HighResExport.h"
#include "geometry/GeoBox.h"
#include "model/Territory.h"

class TColorStyle;
class TCustomDistrict;
class TCustomRegion;
class TDistrictMapView;
class TDistrictTableView;
class TMapView;
class TPowerpoint;
class TPreferences;
class TRegionMapView;
class TRegionTableView;
class TSalesForceAlignment;
class TTerritoryMapView;
class TTerritoryTableView;
class TkvXLSFile;

// Folder structure of a batch export.
enum TExportLevel { elRegions, elDistricts, elNone };
extern const char* const kExportLevelNames[3];

// One output of a run that was not written, and why.
struct TBatchFailure {
  QString fFile;
  QString fReason;
};


// Writes the documents of a whole alignment in one run into a folder tree:
// PDF maps, PNG pictures, presentations and workbooks for the nation and for
// every chosen region, district and territory, plus the districts without a
// region and the territories without a district. An item is chosen when its
// Tag is above 0; the run changes nothing of the alignment.
//
// Execute runs off the GUI thread; the caller first runs Prepare on the GUI
// thread and keeps every change away from the model until the run ends.
// Progress, the file-in-use question and the table views' work go through
// the three hooks.
class TBatchExport {
public:
  static constexpr const char* kSettingsFileName = "Batch-Export.json";
  // Size of the pictures of slides.
  static constexpr int kSlidePictureWidth = 2476;
  static constexpr int kSlidePictureHeight = 1120;

  // Views that are not needed may be null; an empty folder writes nothing
  // of the run (a single territory workbook names its own file). The
  // preferences give the workbooks' colour style and paper. Loads the
  // defaults, the template deck and the saved settings.
  TBatchExport(const QString& xFolder, TSalesForceAlignment* xAlignment, const TGeoBox& xDefaultZoom,
               TTerritoryMapView* xTerritoryMapView, TDistrictMapView* xDistrictMapView,
               TRegionMapView* xRegionMapView, TPreferences* xPreferences = nullptr,
               TTerritoryTableView* xTerritoryTableView = nullptr, TDistrictTableView* xDistrictTableView = nullptr,
               TRegionTableView* xRegionTableView = nullptr);
  ~TBatchExport();
  TBatchExport(const TBatchExport&) = delete;
  TBatchExport& operator=(const TBatchExport&) = delete;

  // The settings file in the program's data folder.
  static QString SettingsFileName();
  // The first "*.pptx" directly in the program's data folder; empty when none.
  static QString FindTemplate();
  void LoadSettings();
  // The settings file's text: UTF-8 with a byte-order mark, indented.
  QByteArray SettingsText() const;
  // Replaces the file through a temporary one; throws naming the file.
  void SaveSettings() const;

  // Makes valid on the calling thread what the maps read.
  void Prepare();
  // The run; returns when it is complete or stopped. Throws when a national
  // map or the national deck fails, naming the output.
  void Execute();
  // The outputs that could not be written by the last run.
  const std::vector<TBatchFailure>& Failures() const { return fFailures; }

  // --- workbooks ---
  // The workbook of every territory, district and region of the alignment,
  // chosen or not. Throws naming the file when it cannot be written.
  void CreateNationalReport();
  // The workbook of a region's chosen territories and districts (nullptr:
  // the districts without a region); throws as above.
  void CreateRegionExcel(const TCustomRegion* region);
  // The workbook of a district's chosen territories (nullptr: the
  // territories without a district); throws as above.
  void CreateDistrictExcel(const TCustomDistrict* district);
  // The territory's workbook: the summary, accounts, zip codes, the current
  // picture (drawn for the territory when there is none) and the contiguous
  // parts. Written to AFileName, or with an empty name into the territory's
  // folder of the run. A failed save raises EWorkbookSaveError; false when
  // nothing was written (the user kept the file in use, or the run has no
  // folder).
  bool CreateTerritoryExcel(TTerritory* xTerritory, const QString& AFileName);

  // The folders of an item's files (nullptr: the items without a parent),
  // ending with '/'.
  QString RegionFolder(const TCustomRegion* region) const;
  QString DistrictFolder(const TCustomDistrict* district) const;
  QString TerritoryFolder(const TTerritory* territory) const;
  // The longest full path the run would write; empty when none.
  QString LongestExportFileName() const;
  // One safe file or folder name component made of the text.
  static QString ValidName(const QString& text);

  // --- settings ---
  const QString& Folder() const { return fFolder; }
  void SetFolder(const QString& v);
  const QString& TemplateFile() const { return fTemplate; }
  void SetTemplateFile(const QString& v) { fTemplate = v; }
  THiResPaperSize PDFSize() const { return fPDFSize; }
  void SetPDFSize(THiResPaperSize v) { fPDFSize = v; }
  TPaperOrientation PageOrientation() const { return fOrientation; }
  void SetPageOrientation(TPaperOrientation v) { fOrientation = v; }
  double Margins() const { return fMargins; }
  void SetMargins(double v) { fMargins = v < 0 ? 0 : v; }
  std::int32_t Resolution() const { return fResolution; }
  void SetResolution(std::int32_t v) { fResolution = v < 96 ? 96 : v; }
  TTextDensity TextDensity() const { return fTextDensity; }
  void SetTextDensity(TTextDensity v) { fTextDensity = v; }
  double TitleSize() const { return fTitleSize; }
  void SetTitleSize(double v) { fTitleSize = v; }
  std::int32_t PNGheight() const { return fPNGheight; }
  void SetPNGheight(std::int32_t v) { fPNGheight = v; }
  std::int32_t PNGwidth() const { return fPNGwidth; }
  void SetPNGwidth(std::int32_t v) { fPNGwidth = v; }
  const QString& FilePrefix() const { return fFilePrefix; }
  void SetFilePrefix(const QString& v) { fFilePrefix = v; }
  const QString& FileSuffix() const { return fFileSuffix; }
  void SetFileSuffix(const QString& v) { fFileSuffix = v; }
  bool ExportNationalMaps() const { return fExportNationalMaps; }
  bool ExportPacks() const { return fExportPacks; }
  void SetExportPacks(bool v) { fExportPacks = v; }
  bool ExportPowerPoint() const { return fExportPowerPoint; }
  void SetExportPowerPoint(bool v) { fExportPowerPoint = v; }
  bool ExportPDFs() const { return fExportPDFs; }
  void SetExportPDFs(bool v) { fExportPDFs = v; }
  bool ExportPNGs() const { return fExportPNGs; }
  void SetExportPNGs(bool v) { fExportPNGs = v; }
  bool ExportUnassignedDistrict() const { return fUnassignedDistrict; }
  void SetExportUnassignedDistrict(bool v) { fUnassignedDistrict = v; }
  bool ExportUnassignedTerritory() const { return fUnassignedTerritory; }
  void SetExportUnassignedTerritory(bool v) { fUnassignedTerritory = v; }
  TExportLevel ExportLevel() const { return fExportLevel; }
  void SetExportLevel(TExportLevel v) { fExportLevel = v; }
  // True while the run may go on; clearing it (from any thread) stops the
  // run after its current item.
  bool Running() const { return fRunning.load(); }
  void SetRunning(bool v) { fRunning.store(v); }

  // Progress: a caption and the fraction done (it may pass 1). Called on the
  // run's thread.
  std::function<void(const QString& caption, double fraction)> fOnProgress;
  // Asked before a deck or picture file is written; false skips that output.
  // By default EnsureFileClosed on the calling thread.
  std::function<bool(const QString& fileName)> fOnEnsureFileClosed;
  // Runs the table views' refresh and sheet writing, which touch objects of
  // the GUI thread, and returns when it is done. By default on the calling
  // thread.
  std::function<void(const std::function<void()>& work)> fOnMainThread;

private:
  struct TDeck {
    std::unique_ptr<TPowerpoint> fDeck;
    QString fFile;
  };
  enum class TPictureUse { puSlides, puFile };

  // --- names ---
  QString Name(const QString& middle, const QString& extension) const;
  QString MapName(const QString& middle) const { return Name(middle + QStringLiteral(" Map"), QStringLiteral(".pdf")); }
  QString TerritoryName() const;
  QString TerritoryNamePlural() const;
  QString DistrictName() const;
  QString DistrictNamePlural() const;
  QString RegionName() const;
  QString RegionNamePlural() const;
  QString UnassignedDistrictsCaption() const;
  QString UnassignedTerritoriesCaption() const;
  bool Packs() const { return fExportPacks; }

  // --- items ---
  TDistrictPtrList SelectedDistricts(const TCustomRegion* region) const;
  TSimpleTerritoryList SelectedTerritories(const TCustomDistrict* district) const;
  TSimpleTerritoryList SelectedRegionTerritories(const TCustomRegion* region) const;
  TDistrictPtrList UnassignedDistricts() const;
  TSimpleTerritoryList UnassignedTerritories() const;
  int ProgressTotal() const;

  // --- run ---
  void Step(const QString& caption);
  void PostProgress(const QString& caption, double fraction);
  double Fraction() const { return fTotal > 0 ? double(fDone) / fTotal : 0; }
  void Failed(const QString& file, const QString& reason);
  bool EnsureClosed(const QString& fileName);
  // Creates the folder when missing and checks that the file lies in the
  // output folder; false (the output counted as failed) otherwise.
  bool Writable(const QString& folder, const QString& file);
  void RegionSteps(TRegion* region);
  bool DistrictSteps(TDistrict* district);
  void TerritoryOutputs(TTerritory* territory);
  using TDrawPicture = std::function<void(TPictureUse use, const QString& what)>;
  // Draws the item's picture for a file and saves it under the name.
  void PictureFile(const QString& folder, const QString& name, const TDrawPicture& draw);
  // The own outputs of one of the two groups.
  void GroupSteps(const QString& caption, const QString& folder, TDeck& deck, const std::function<void()>& pdf,
                  const std::function<void()>& workbook, const TDrawPicture& draw,
                  const std::function<void()>& slides);
  void UnassignedDistrictSteps();
  void UnassignedTerritorySteps();

  // --- maps and pictures ---
  std::unique_ptr<THighResExport> NewRenderer(TMapView* view) const;
  void ApplyPDFSettings(THighResExport& hiRes) const;
  void ApplyPictureSettings(THighResExport& hiRes) const;
  void CreateNationalMaps();
  void CreateNationalMap(TMapView* view, const QString& fileName, const QString& title, int level);
  void CreatePDF(TMapView* view, const QString& folder, const QString& file, const QString& title, bool zipOff,
                 const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                 const TRegionPtrList* regions);
  void CreateRegionPDF(TRegion* region);
  void CreateDistrictPDF(TDistrict* district);
  void CreateTerritoryPDF(TTerritory* territory);
  void CreateUnassignedDistrictsPDF(const TDistrictPtrList& list);
  void CreateUnassignedTerritoriesPDF(const TSimpleTerritoryList& list);
  // Draws the current picture; a failure leaves an empty picture and is
  // counted against what.
  void DrawPicture(TPictureUse use, const QString& what, TMapView* view, bool defaultView, bool zipOff,
                   const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                   const TRegionPtrList* regions);
  bool DrawNationalTerritories(TPictureUse use, const QString& what);
  bool DrawNationalDistricts(TPictureUse use, const QString& what);
  bool DrawNationalRegions(TPictureUse use, const QString& what);
  void DrawRegionPicture(TRegion* region, TPictureUse use, const QString& what);
  void DrawDistrictPicture(TDistrict* district, TPictureUse use, const QString& what);
  void DrawTerritoryPicture(TTerritory* territory, TPictureUse use, const QString& what);
  void DrawDistrictListPicture(const TDistrictPtrList& list, TPictureUse use, const QString& what);
  void DrawTerritoryListPicture(const TSimpleTerritoryList& list, TPictureUse use, const QString& what);
  void CreateNationalPictures();
  // Saves the current picture to the file.
  void SavePicture(const QString& folder, const QString& file);
  void FreePicture();

  // --- decks ---
  void OpenNationalDeck();
  void OpenDeck(TDeck& deck, const QString& folder, const QString& file);
  void SaveDeck(TDeck& deck, bool national);
  // A title slide when caption, then a picture slide; a failing deck is
  // dropped (the national one ends the run).
  void AddSlides(TDeck& deck, bool national, const QString& caption, bool titleSlide);
  void AddRegionSlides(const TRegion* region);
  void AddDistrictSlides(const TDistrict* district);
  void AddTerritorySlides(const TTerritory* territory);
  const QByteArray& PictureBytes();

  // --- workbook sheets ---
  const TColorStyle& Style() const;
  void OnMainThread(const std::function<void()>& work);
  // Appends a sheet and makes it active; the first creates the workbook in
  // the style's font.
  void AddSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style);
  // Paper, no grid lines, 600 dpi, 1 page wide.
  void SetupPage(TkvXLSFile& xls) const;
  // Writes a group workbook's sheets through the table views; false when
  // none was written.
  bool WriteGroupSheets(std::unique_ptr<TkvXLSFile>& xls, const TSimpleTerritoryList* territories,
                        const TDistrictPtrList* districts, const TRegionPtrList* regions);
  // Saves a group workbook into the folder; throws naming the file.
  void SaveGroupWorkbook(TkvXLSFile& xls, const QString& folder, const QString& file, bool makeFolder);
  void WriteSummarySheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                         TTerritory* territory);
  void WriteAccountSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                         TTerritory* territory);
  void WriteZipcodeSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                         TTerritory* territory);
  void WriteMapSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used);
  void WritePartsSheet(std::unique_ptr<TkvXLSFile>& xls, const TColorStyle& style, QStringList& used,
                       TTerritory* territory);
  // The territory workbook of a run: a failed save is counted, the run
  // goes on.
  void TerritoryWorkbook(TTerritory* territory);

  TSalesForceAlignment* fAlignment;
  TGeoBox fDefaultZoom;
  TTerritoryMapView* fTerritoryMapView;
  TDistrictMapView* fDistrictMapView;
  TRegionMapView* fRegionMapView;
  TPreferences* fPreferences;
  TTerritoryTableView* fTerritoryTableView;
  TDistrictTableView* fDistrictTableView;
  TRegionTableView* fRegionTableView;
  bool fInches = true;
  QString fTemplate;
  TDeck fNationalDeck;
  TDeck fDistrictDeck;
  TDeck fRegionDeck;
  std::unique_ptr<QImage> fPNG;
  QByteArray fPNGBytes;
  TTextDensity fTextDensity = TTextDensity::tdNormal;
  THiResPaperSize fPDFSize = psLetter;
  std::int32_t fResolution = 500;
  double fMargins = 0.5;
  TPaperOrientation fOrientation = poAuto;
  QString fFolder;
  bool fExportPowerPoint = true;
  bool fExportPacks = true;
  bool fExportPDFs = true;
  bool fUnassignedDistrict = true;
  bool fUnassignedTerritory = true;
  TExportLevel fExportLevel = elRegions;
  double fTitleSize = 0.5;
  bool fExportNationalMaps = true;
  std::atomic<bool> fRunning{false};
  std::int32_t fPNGheight = 640;
  std::int32_t fPNGwidth = 1238;
  bool fExportPNGs = true;
  // True while a picture is drawn for a PNG file, false for slides.
  bool fForPNGFileExport = false;
  QString fFilePrefix;
  QString fFileSuffix;
  int fTotal = 0;
  int fDone = 0;
  std::vector<TBatchFailure> fFailures;
};
