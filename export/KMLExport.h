#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QSet>

#include "model/Territory.h"
#include "support/TaskProgress.h"

class TAccount;
class TDistrict;
class TExportRing;
class TGeoPart;
class TGeoShape;
class TProject;
class TRegion;
class TSalesForceAlignment;
class TSalesRep;
class TStaticLayer;
struct TGeoVertex;

// The kinds of objects the KML export writes.
enum TExportScope { esTerritories, esDistricts, esAccounts, esReps, esRegions };

// A set of kinds; bit 0 is esTerritories, bit 4 esRegions.
class TExportScopeSet {
public:
  TExportScopeSet() = default;
  TExportScopeSet(std::initializer_list<TExportScope> kinds)
  {
    for (TExportScope k : kinds)
      Include(k);
  }
  bool Contains(TExportScope kind) const { return (fBits >> kind) & 1u; }
  void Include(TExportScope kind) { fBits |= 1u << kind; }
  void Exclude(TExportScope kind) { fBits &= ~(1u << kind); }
  unsigned Bits() const { return fBits; }
  bool operator==(const TExportScopeSet& other) const { return fBits == other.fBits; }

private:
  unsigned fBits = 0;
};

// Which objects of a kind are exported, and for territories how.
enum TBoundaryScope { bsAll, bsOnlyExported, bsOnlyVisible, bsGroupedByDistrict, bsBatchTerritory };

// Asks the owner for a folder: the title, the folder to start from (in) and
// the chosen one ending with a separator (out); false when cancelled.
using TOnGetFolder = std::function<bool(const void* sender, const QString& title, QString& destination)>;
// Asks the owner for a file: the title, the proposed bare name (in) and the
// full chosen path (out), KMZ preselected when compress; false when
// cancelled.
using TOnGetFileName =
    std::function<bool(const void* sender, const QString& title, QString& destination, bool compress)>;

// The KML export of a project: its settings, kept in "Export.ini" of the
// program's data folder and written key by key as they change, the events
// through which the owner names files and folders, and the saving of
// documents as .kml files, KMZ archives and entries of zip archives. Reads
// the alignment, never changes it.
class TKMLExport {
public:
  // Reads every setting; a file that cannot be read is reported and every
  // setting keeps its default. Kinds the alignment cannot export are left
  // out of the scope.
  explicit TKMLExport(TProject& project);
  TKMLExport(const TKMLExport&) = delete;
  TKMLExport& operator=(const TKMLExport&) = delete;

  // GetDataFolder("Terivane") + "Export.ini".
  static QString SettingsFileName();

  TProject& Project() const { return fProject; }

  int CoordinateDecimals() const { return fDecimals; }
  // 2 to 10; other values are ignored.
  void SetCoordinateDecimals(int value);
  double Opacity() const { return fOpacity; }
  void SetOpacity(double value);
  int BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int value);
  bool SplitAccountsFile() const { return fSplitAccountsFile; }
  void SetSplitAccountsFile(bool value);
  bool ExportLink() const { return fExportLink; }
  void SetExportLink(bool value);
  TExportScopeSet ExportScope() const { return fExportScope; }
  // Writes all five "Scope" keys.
  void SetExportScope(TExportScopeSet value);
  TBoundaryScope TerritoryExport() const { return fTerritoryExport; }
  void SetTerritoryExport(TBoundaryScope value);
  TBoundaryScope DistrictExport() const { return fDistrictExport; }
  void SetDistrictExport(TBoundaryScope value);
  TBoundaryScope RegionExport() const { return fRegionExport; }
  void SetRegionExport(TBoundaryScope value);
  TBoundaryScope AccountExport() const { return fAccountExport; }
  void SetAccountExport(TBoundaryScope value);
  bool ExportAccountTotals() const { return fExportAccountTotals; }
  void SetExportAccountTotals(bool value);
  TBoundaryScope RepExport() const { return fRepExport; }
  void SetRepExport(TBoundaryScope value);
  const QString& Folder() const { return fFolder; }
  void SetFolder(const QString& value);
  bool Compress() const { return fCompress; }
  void SetCompress(bool value);
  bool RemoveRedundant() const { return fRemoveRedundant; }
  void SetRemoveRedundant(bool value);
  bool DistrictFolders() const { return fDistrictFolders; }
  void SetDistrictFolders(bool value);

  // One flag per numeric data field and per segment, in memory only;
  // std::out_of_range outside the lists.
  bool ExportData(int index) const { return fExportData.at(std::size_t(index)); }
  void SetExportData(int index, bool value) { fExportData.at(std::size_t(index)) = value; }
  bool ExportSegments(int index) const { return fExportSegments.at(std::size_t(index)); }
  void SetExportSegments(int index, bool value) { fExportSegments.at(std::size_t(index)) = value; }

  TOnGetFolder fOnGetFolder;
  TOnGetFileName fOnGetFileName;

  // Saves a document: with Compress a KMZ under the name with ".kmz" (one
  // deflated entry, the name part with ".kml"), else the text under the name
  // with ".kml"; through a temporary file. A failure shows "Error Saving
  // File" and returns false.
  bool SaveKML(const QString& fileName, const std::string& document) const;
  // The same as KMZ or KML whatever Compress says.
  bool SaveKMLAs(const QString& fileName, const std::string& document, bool compress) const;
  // The file SaveKML writes for a name.
  QString KMLFileName(const QString& fileName) const;
  // Adds a document to an archive being built in memory under the entry
  // name, itself a KMZ with Compress; a failure shows "Error Saving File"
  // and returns false.
  bool AddToArchive(const QString& entryName, const std::string& document,
                    std::vector<std::pair<QString, QByteArray>>& archive) const;

  // Working lists of the document being built; they keep their last
  // contents between calls.
  TSimpleTerritoryList TerritoryList;
  QSet<const TTerritory*> TerritoryDict;
  std::vector<TDistrict*> DistrictList;
  std::vector<TRegion*> RegionList;
  std::vector<TSalesRep*> RepList;
  std::vector<TAccount*> AccountList;

  // Documents. The territory document of TerritoryList under a title.
  std::string TerritoriesDocument(const QString& exportName) const;
  // The district and region documents of their lists, progress per object.
  std::string DistrictsDocument(const TOnTaskProgress& progress) const;
  std::string RegionsDocument(const TOnTaskProgress& progress) const;
  // The accounts document of AccountList under a title (written as given,
  // escaped).
  std::string AccountsDocument(const QString& title) const;
  // The personnel document of RepList.
  std::string RepsDocument() const;
  // One static layer: an outline in the layer's colour, no fill.
  std::string StaticLayerDocument(const TStaticLayer& layer) const;
  // Every territory of the alignment, never thinned.
  std::string AlignmentDocument() const;
  // One territory with its person and its accounts; empty when its shape has
  // no solid part.
  std::string TerritoryDocument(const TTerritory& territory, bool accounts, bool reps);

  void ExportDistricts(const QString& fileName, const TOnTaskProgress& progress) const;
  void ExportRegions(const QString& fileName, const TOnTaskProgress& progress) const;
  void ExportStaticLayer(const QString& fileName, const TStaticLayer& layer) const;
  void ExportKML(const QString& fileName) const;
  // Writes nothing when the territory's shape has no solid part.
  void ExportTerritory(const TTerritory& territory, const QString& fileName, bool accounts, bool reps);

  // The whole export as chosen: batch files of single territories, or the
  // grouped archives or folders, then the files of territories, accounts,
  // districts, regions and personnel, each asked for through the events.
  void DoExport(const TOnTaskProgress& progress);
  // The steps of the run.
  void ExportTerritories(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress);
  void ExportDistricts(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress);
  void ExportRegions(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress);
  void ExportAccounts();
  void ExportTerritoriesByDistrict(const TOnTaskProgress& progress);
  void ExportTerritoriesByDistrictFolder(const TOnTaskProgress& progress);

  // Thinning: C lies on the line from P to N within 0.000001 after rounding
  // to CoordinateDecimals (stored latitudes), between their latitudes.
  bool IsCollinearPoint(const TGeoVertex* previous, const TGeoVertex& current, const TGeoVertex* next) const;
  // The pin image address of a segment; empty for a transparent one.
  QString SegmentIconURL(const QString& segmentName) const;
  // Whether the account's segment shows on the project's first view; true
  // when that view is no map or the segment has no layer there.
  bool SegmentShown(int segmentIndex) const;

private:
  struct TDocument;
  // A file the owner names: the proposal (".kmz" with Compress), the answer;
  // empty when cancelled.
  QString AskFile(const QString& title, const QString& proposed);
  // Saves to an answered path: ".kmz" (any case) as KMZ, else KML.
  bool SaveAnswered(const QString& fileName, const std::string& document) const;
  // A name this run makes: one safe file-name component, numbered " (2)",
  // " (3)" before its extension when the run wrote it already; the path in
  // the folder, or empty when it would not stay inside it.
  QString GeneratedPath(const QString& folder, const QString& name);
  // With Compress, ".kmz" for ".kml".
  QString KindName(const QString& name) const;
  bool Qualifies(const TAccount& account, TBoundaryScope scope, bool checkSegment) const;
  void DistrictAccounts(const QString& districtName, const std::function<void(const QString&, const std::string&)>& add);
  // Asks for the export folder, then hands each visible district to the body
  // with its territories as the export's territory list, reporting progress.
  void EachVisibleDistrict(const TOnTaskProgress& progress,
                           const std::function<void(const QString& folder, const TDistrict& district)>& body);
  // The district's territory document, then its account documents.
  void DistrictDocuments(const TDistrict& district, const std::function<void(const QString&, const std::string&)>& add);
  QString DistrictTitle(const TDistrict& district) const;
  QSet<QString> fGenerated;
  void AddPolygonStyle(TDocument& d, TColor color, bool balloon) const;
  void AddGeometry(TDocument& d, const TGeoShape& shape, bool thin) const;
  // One ring's coordinate line.
  void AddRing(TDocument& d, const TExportRing& ring) const;
  void AddTerritoryBalloonRows(TDocument& d) const;
  void AddTerritoryExtendedData(const TTerritory& territory, TDocument& d) const;
  void AddAccountBalloonRows(TDocument& d) const;
  void AddAccountExtendedData(const TAccount& account, TDocument& d) const;
  void AddSegmentStyles(TDocument& d) const;
  void AddAccountPlacemark(const TAccount& account, TDocument& d) const;
  void AddPersonPlacemark(const TSalesRep& person, TDocument& d) const;
  void AddPoint(TDocument& d, double longitude, double storedLatitude) const;
  QString SegmentLabel(int index) const;
  std::string StyleId(TColor color, bool transparent = false) const;

  void ReadSettings();
  // Runs one write of the settings file; the first failure is reported.
  void WriteSetting(const std::function<void(const QString& fileName)>& write);
  void WriteScope(TBoundaryScope& field, const char* section, TBoundaryScope value);
  void WriteBool(bool& field, const char* section, const char* key, bool value);

  TProject& fProject;
  TSalesForceAlignment& fAlignment;
  int fDecimals = 6;
  double fOpacity = 0.4;
  int fBorderWidth = 2;
  std::vector<bool> fExportData;
  std::vector<bool> fExportSegments;
  TExportScopeSet fExportScope{esTerritories, esDistricts, esAccounts, esReps, esRegions};
  TBoundaryScope fDistrictExport = bsAll;
  TBoundaryScope fTerritoryExport = bsAll;
  TBoundaryScope fAccountExport = bsAll;
  TBoundaryScope fRepExport = bsAll;
  bool fSplitAccountsFile = false;
  bool fExportLink = true;
  bool fExportAccountTotals = true;
  QString fFolder;
  bool fCompress = true;
  bool fRemoveRedundant = true;
  bool fDistrictFolders = false;
  TBoundaryScope fRegionExport = bsAll;
  bool fWriteFailureShown = false;
};
