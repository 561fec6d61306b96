/*
 * Runs a batch export of a sales force alignment into one output folder: PDF maps, PNG pictures,
 * PowerPoint decks and Excel workbooks. Execute writes the national outputs first, then walks
 * regions, districts and territories sorted by ID, followed by the districts and territories that
 * belong to nothing. A positive Tag() marks an item as chosen. The current picture sits in fPNG
 * and the open decks in fNationalDeck, fRegionDeck and fDistrictDeck, so a picture has to be drawn
 * before its slides are added, and a deck saved after the levels below it have added theirs. A
 * failed national map or national deck ends the run with an exception, while failures of single
 * items are collected in fFailures and the run goes on.
 */
#include "docexport/BatchExport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "docexport/pptx/Powerpoint.h"
#include "map/view/DistrictMapView.h"
#include "map/view/RegionMapView.h"
#include "map/view/TerritoryMapView.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "support/Collation.h"
#include "support/Files.h"
#include "support/Json.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"

// Indexed by fExportLevel when saving and searched by name when loading, so the order must follow
// the enum and a changed word no longer matches settings already stored.
const char* const kExportLevelNames[3] = {"elRegions", "elDistricts", "elNone"};

namespace {

// PNG sizes a settings file may set; anything else keeps the default.
constexpr std::int32_t kMinPictureSide = 16;
// Both limits are themselves allowed: a stored side of 16 or 20000 is taken, 15 or 20001 is
// ignored.
constexpr std::int32_t kMaxPictureSide = 20000;

// The messages thrown here are built with toStdString, which gives UTF-8, so reading them back as
// UTF-8 keeps accented names in a nested message intact.
QString Reason(const std::exception& e) { return QString::fromUtf8(e.what()); }


// The chosen items of the list that keep accepts, in list order.
template <class T, class Keep> std::vector<T*> ChosenOf(const std::vector<T*>& list, Keep keep)
{
  // Builds a new vector of the same pointers. The items still belong to the alignment, and its own
  // list keeps its content and order.
  std::vector<T*> chosen;
  for (T* item : list)
    if (item->Tag() > 0 && keep(item))
      chosen.push_back(item);
  return chosen;
}

void ReadPictureSide(const TJsonValue& root, const char* name, std::int32_t& value)
{
  // IsInt is tested before GetInt, so a missing member, a text or a number that is no int leaves
  // value as it was.
  const TJsonValue* m = JsonMember(root, name);
  if (m && m->IsInt() && m->GetInt() >= kMinPictureSide && m->GetInt() <= kMaxPictureSide)
    value = m->GetInt();
}

void ReadNumber(const TJsonValue& root, const char* name, double& value)
{
  // The same pattern for floating point values: a missing member, another type or a number that is
  // not finite leaves value unchanged.
  const TJsonValue* m = JsonMember(root, name);
  if (m && m->IsNumber() && std::isfinite(m->GetDouble()))
    value = m->GetDouble();
}

} // namespace

// --- creation and settings ---

TBatchExport::TBatchExport(const QString& xFolder, TSalesForceAlignment* xAlignment, const TGeoBox& xDefaultZoom,
                           TTerritoryMapView* xTerritoryMapView, TDistrictMapView* xDistrictMapView,
                           TRegionMapView* xRegionMapView, TPreferences* xPreferences,
                           TTerritoryTableView* xTerritoryTableView, TDistrictTableView* xDistrictTableView,
                           TRegionTableView* xRegionTableView)
    : fAlignment(xAlignment), fDefaultZoom(xDefaultZoom), fTerritoryMapView(xTerritoryMapView),
      fDistrictMapView(xDistrictMapView), fRegionMapView(xRegionMapView), fPreferences(xPreferences),
      fTerritoryTableView(xTerritoryTableView), fDistrictTableView(xDistrictTableView),
      fRegionTableView(xRegionTableView)
{
  // The alignment must not be null, since its unit is read here. LoadSettings comes last because
  // the paper size derived from miles is just the starting value that the stored settings may
  // replace.
  SetFolder(xFolder);
  fInches = fAlignment->Zipcode().Miles();
  fPDFSize = fInches ? psLetter : psA4;
  fTemplate = FindTemplate();
  LoadSettings();
}

// Defined here, where Powerpoint.h is included, so that TPowerpoint is a complete type when decks
// still held are destroyed.
TBatchExport::~TBatchExport() = default;

// The rest of the class joins names straight onto fFolder, so a folder that is set must end in a
// slash: "out" becomes "out/", and "out/" stays.
void TBatchExport::SetFolder(const QString& v)
{
  // Without a folder nothing is written relative to the root.
  fFolder = v;
  if (!fFolder.isEmpty() && !fFolder.endsWith(QLatin1Char('/')))
    fFolder += QLatin1Char('/');
}

QString TBatchExport::SettingsFileName()
{
  // The name is appended without a separator, so GetDataFolder has to return a path that ends in
  // one.
  return GetDataFolder(QStringLiteral("Terivane")) + QLatin1String(kSettingsFileName);
}

// The first deck found is taken, in the order FindFiles delivers them. An empty result means there
// is no template, which Execute reports once before running without decks.
QString TBatchExport::FindTemplate()
{
  QStringList decks;
  FindFiles(GetDataFolder(QStringLiteral("Terivane")), QStringLiteral("*.pptx"), false, decks);
  return decks.isEmpty() ? QString() : decks.first();
}

// When the file gives no settings object, the fields keep the values they had before the call.
void TBatchExport::LoadSettings()
{
  TJsonDocument doc;
  if (!ReadJsonSettingsObject(SettingsFileName(), doc))
    return;
  const TJsonValue& root = doc;
  // Read as stored, without the setters' rules; a resolution that cannot
  // be drawn with and picture sizes out of range are left out.
  if (const TJsonValue* m = JsonMember(root, "Resolution"); m && m->IsInt() && m->GetInt() > 0)
    fResolution = m->GetInt();
  ReadPictureSide(root, "PNG Height", fPNGheight);
  ReadPictureSide(root, "PNG Width", fPNGwidth);
  ReadNumber(root, "Margins", fMargins);
  ReadNumber(root, "Title Size", fTitleSize);
  JsonReadBoolean(root, fExportPowerPoint, "Export PowerPoint", false);
  JsonReadBoolean(root, fExportPacks, "Export Packs", false);
  JsonReadBoolean(root, fExportPDFs, "Export PDFs", false);
  JsonReadBoolean(root, fExportPNGs, "Export PNGs", false);
  JsonReadString(root, fFilePrefix, "File Prefix", QString());
  JsonReadString(root, fFileSuffix, "File Suffix", QString());
  // Enums are stored by name and turned back through the same tables that SettingsText writes
  // from, so the file does not depend on the enums' numeric values.
  JsonReadEnumName(root, "Paper Size", kPaperSizeNames, fPDFSize, psLetter);
  JsonReadEnumName(root, "Text Density", kTextDensityNames, fTextDensity, TTextDensity::tdNormal);
  JsonReadEnumName(root, "Paper Orientation", kOrientationNames, fOrientation, poAuto);
  JsonReadEnumName(root, "Export Level", kExportLevelNames, fExportLevel, elRegions);
}

// The keys are the link to LoadSettings, so a key renamed here has to be renamed there too. The
// enum fields index the name tables directly and must therefore be within their range.
QByteArray TBatchExport::SettingsText() const
{
  TJsonWriter w(true);
  w.StartObject();
  JsonWriteInteger(w, fResolution, "Resolution");
  JsonWriteFloat(w, fMargins, "Margins");
  JsonWriteFloat(w, fTitleSize, "Title Size");
  JsonWriteBoolean(w, fExportNationalMaps, "Export National Maps");
  JsonWriteBoolean(w, fExportPowerPoint, "Export PowerPoint");
  JsonWriteBoolean(w, fExportPacks, "Export Packs");
  JsonWriteBoolean(w, fExportPDFs, "Export PDFs");
  JsonWriteBoolean(w, fExportPNGs, "Export PNGs");
  JsonWriteString(w, QLatin1String(kPaperSizeNames[fPDFSize]), "Paper Size");
  JsonWriteString(w, QLatin1String(kTextDensityNames[int(fTextDensity)]), "Text Density");
  JsonWriteString(w, QLatin1String(kOrientationNames[fOrientation]), "Paper Orientation");
  JsonWriteString(w, QLatin1String(kExportLevelNames[fExportLevel]), "Export Level");
  JsonWriteInteger(w, fPNGheight, "PNG Height");
  JsonWriteInteger(w, fPNGwidth, "PNG Width");
  JsonWriteString(w, fFilePrefix, "File Prefix");
  JsonWriteString(w, fFileSuffix, "File Suffix");
  w.EndObject();
  // The three bytes are the UTF-8 byte order mark, put in front of the JSON text.
  return QByteArray("\xEF\xBB\xBF") + w.Text();
}

void TBatchExport::SaveSettings() const
{
  // A file that could not be read is kept beside the new one.
  try {
    SaveSettingsFile(SettingsFileName(), SettingsText());
  } catch (const std::runtime_error& e) {
    // Rethrown with the path in the message, since the inner error need not name the file.
    // Exceptions that are not a runtime_error pass through unchanged.
    throw std::runtime_error(QStringLiteral("The batch export settings could not be saved to %1: %2")
                                 .arg(SettingsFileName(), QString::fromUtf8(e.what()))
                                 .toStdString());
  }
}

// --- names and folders ---

QString TBatchExport::ValidName(const QString& text) { return SafeFileComponent(MakeValidFileName(text)); }

// Builds prefix + middle + suffix + extension as one valid file name. The limit is counted in
// UTF-8 bytes, not characters: 255 less the 7 of ".XXXXXX" leaves 248.
QString TBatchExport::Name(const QString& middle, const QString& extension) const
{
  // Writers save through a temporary "<name>.XXXXXX" beside the file, which
  // must fit the 255-byte limit of a name too.
  constexpr qsizetype kMaxBytes = 255 - 7;
  // The whole name is made valid first. If that changed its end, the extension may be lost, so the
  // name is used just when it still ends with the extension and fits.
  const QString name = ValidName(fFilePrefix + middle + fFileSuffix + extension);
  if (name.endsWith(extension) && name.toUtf8().size() <= kMaxBytes)
    return name;
  // Too long a name is shortened before its extension, which stays.
  QString stem = ValidName(fFilePrefix + middle + fFileSuffix);
  // With ".xlsx" the stem may take 248 - 5 = 243 bytes. A stem of 100 characters of 3 bytes each
  // has 300 bytes and loses 19 of them, leaving 81 characters. A surrogate pair is removed as a
  // whole, because half a pair would not be valid text.
  while (!stem.isEmpty() && stem.toUtf8().size() + extension.toUtf8().size() > kMaxBytes)
    stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
  return stem + extension;
}

// The level names come from the alignment, so captions and file names follow whatever the levels
// are called there.
QString TBatchExport::TerritoryName() const { return fAlignment->Territory().TerritoryName(); }
QString TBatchExport::TerritoryNamePlural() const { return fAlignment->Territory().TerritoryNamePlural(); }
QString TBatchExport::DistrictName() const { return fAlignment->District().DistrictName(); }
QString TBatchExport::DistrictNamePlural() const { return fAlignment->District().DistrictNamePlural(); }
QString TBatchExport::RegionName() const { return fAlignment->Region().RegionName(); }
QString TBatchExport::RegionNamePlural() const { return fAlignment->Region().RegionNamePlural(); }
QString TBatchExport::UnassignedDistrictsCaption() const { return QStringLiteral("Unassigned ") + DistrictNamePlural(); }
QString TBatchExport::UnassignedTerritoriesCaption() const
{
  return QStringLiteral("Unassigned ") + TerritoryNamePlural();
}

// Null stands for districts without a region. The result ends in a slash like fFolder. With
// elDistricts a region still gets a folder of its own, directly under fFolder.
QString TBatchExport::RegionFolder(const TCustomRegion* region) const
{
  if (fExportLevel == elNone)
    return fFolder;
  return fFolder + (region ? ValidName(region->FullName()) : QStringLiteral("Unassigned")) + QLatin1Char('/');
}

// For output folder "out/", region "East" and district "North", elRegions gives "out/East/North/"
// and elDistricts gives "out/North/". With elRegions a district without a region goes to
// "out/Unassigned/North/", as RegionFolder handles the null region.
QString TBatchExport::DistrictFolder(const TCustomDistrict* district) const
{
  switch (fExportLevel) {
  case elRegions:
    if (!district)
      return fFolder + QStringLiteral("Unassigned/Unassigned/");
    return RegionFolder(district->Region()) + ValidName(district->FullName()) + QLatin1Char('/');
  case elDistricts:
    return fFolder + (district ? ValidName(district->FullName()) : QStringLiteral("Unassigned")) + QLatin1Char('/');
  case elNone:
    break;
  }
  return fFolder;
}

QString TBatchExport::TerritoryFolder(const TTerritory* territory) const
{
  // A territory has no folder of its own: its files lie in its district's folder, and a null
  // district leads to the unassigned one.
  return fExportLevel == elNone ? fFolder : DistrictFolder(territory->District());
}

// Builds the paths the run would use under the current export flags, without touching the disk,
// and returns the longest. Length is counted in UTF-16 units, and the result is empty when no path
// qualifies.
QString TBatchExport::LongestExportFileName() const
{
  QString longest;
  const auto candidate = [&](const QString& path) {
    if (path.length() > longest.length())
      longest = path;
  };
  // Territories pass false for holdsDeck because they get no deck of their own; their slides go
  // into the decks of the levels above.
  const auto item = [&](const QString& folder, const QString& name, bool holdsDeck) {
    if (fExportPacks)
      candidate(folder + Name(name, QStringLiteral(".xlsx")));
    if (fExportPowerPoint && holdsDeck)
      candidate(folder + Name(name, QStringLiteral(".pptx")));
    if (fExportPDFs)
      candidate(folder + MapName(name));
    if (fExportPNGs)
      candidate(folder + Name(name, QStringLiteral(".png")));
  };
  if (fExportPacks)
    candidate(fFolder + Name(QStringLiteral("National Report"), QStringLiteral(".xlsx")));
  if (fExportPowerPoint)
    candidate(fFolder + Name(QStringLiteral("National"), QStringLiteral(".pptx")));
  if (fExportNationalMaps && fExportPDFs) {
    candidate(fFolder + MapName(TerritoryName()));
    candidate(fFolder + MapName(DistrictName()));
    candidate(fFolder + MapName(RegionName()));
  }
  if (fExportPNGs)
    for (const QString& plural : {TerritoryNamePlural(), DistrictNamePlural(), RegionNamePlural()})
      candidate(fFolder + Name(QStringLiteral("All ") + plural, QStringLiteral(".png")));
  // These conditions repeat the ones in RegionSteps and DistrictSteps that decide whether an item
  // gets files. If one side changes, the other has to follow or the length is taken over the wrong
  // paths.
  for (const TRegion* r : fAlignment->Region().List())
    if (r->Tag() > 0 && r->DistrictCount() > 0)
      item(RegionFolder(r), r->FullName(), true);
  for (const TDistrict* d : fAlignment->District().List())
    if (d->Tag() > 0 && d->TerritoryCount() > 0 && (d->Region() || fUnassignedDistrict))
      item(DistrictFolder(d), d->FullName(), true);
  for (const TTerritory* t : fAlignment->Territory().List())
    if (t->Tag() > 0 && (t->District() || fUnassignedTerritory))
      item(TerritoryFolder(t), t->FullName(), false);
  if (fUnassignedDistrict)
    item(RegionFolder(nullptr), UnassignedDistrictsCaption(), true);
  if (fUnassignedTerritory)
    item(DistrictFolder(nullptr), UnassignedTerritoriesCaption(), true);
  return longest;
}

// --- item lists ---

TDistrictPtrList TBatchExport::SelectedDistricts(const TCustomRegion* region) const
{
  // The cast is unchecked, so a region passed in must really be a TRegion. A null region selects
  // the chosen districts that have no region.
  if (region)
    return ChosenOf(static_cast<const TRegion*>(region)->Districts(), [](const TDistrict*) { return true; });
  return ChosenOf(fAlignment->District().List(), [](const TDistrict* d) { return !d->Region(); });
}

TSimpleTerritoryList TBatchExport::SelectedTerritories(const TCustomDistrict* district) const
{
  // Works like SelectedDistricts one level down: null selects the chosen territories that have no
  // district.
  if (district)
    return ChosenOf(static_cast<const TDistrict*>(district)->Territory(), [](const TTerritory*) { return true; });
  return ChosenOf(fAlignment->Territory().List(), [](const TTerritory* t) { return !t->District(); });
}

TSimpleTerritoryList TBatchExport::SelectedRegionTerritories(const TCustomRegion* region) const
{
  // Every district of the region (chosen or not), in order.
  std::vector<TDistrict*> districts;
  if (region)
    districts = static_cast<const TRegion*>(region)->Districts();
  else
    for (TDistrict* d : fAlignment->District().List())
      if (!d->Region())
        districts.push_back(d);
  // The districts' own tags are ignored here, so a chosen territory is listed even when its
  // district is not chosen.
  TSimpleTerritoryList list;
  for (const TDistrict* d : districts)
    for (TTerritory* t : d->Territory())
      if (t->Tag() > 0)
        list.push_back(t);
  return list;
}

// Wider than SelectedDistricts(nullptr): a district without a region is listed if it is chosen
// itself or if at least one of its territories is.
TDistrictPtrList TBatchExport::UnassignedDistricts() const
{
  TDistrictPtrList list;
  for (TDistrict* d : fAlignment->District().List()) {
    if (d->Region())
      continue;
    bool chosen = d->Tag() > 0;
    for (const TTerritory* t : d->Territory())
      chosen = chosen || t->Tag() > 0;
    if (chosen)
      list.push_back(d);
  }
  return list;
}

TSimpleTerritoryList TBatchExport::UnassignedTerritories() const { return SelectedTerritories(nullptr); }

// Counts the steps that progress is measured against. With national maps on, districts and regions
// present, and 2 regions, 5 districts and 20 territories chosen, the total is 3 + 2 + 5 + 20 = 30.
int TBatchExport::ProgressTotal() const
{
  int n = 0;
  if (fExportNationalMaps)
    n += 1 + (fAlignment->District().Count() > 0 ? 1 : 0) + (fAlignment->Region().Count() > 0 ? 1 : 0);
  for (const TRegion* r : fAlignment->Region().List())
    n += r->Tag() > 0 ? 1 : 0;
  for (const TDistrict* d : fAlignment->District().List())
    n += d->Tag() > 0 ? 1 : 0;
  for (const TTerritory* t : fAlignment->Territory().List())
    n += t->Tag() > 0 ? 1 : 0;
  return n;
}

// --- the run ---

void TBatchExport::Prepare()
{
  // The renderer exists just for this call, and without a territory map view there is nothing to
  // prepare.
  if (fTerritoryMapView)
    THighResExport(fTerritoryMapView, fDefaultZoom).Prepare();
}

void TBatchExport::PostProgress(const QString& caption, double fraction)
{
  if (fOnProgress)
    fOnProgress(caption, fraction);
}

// The caption is posted before the step is counted, so the fraction covers the steps finished so
// far and not the one now starting.
void TBatchExport::Step(const QString& caption)
{
  PostProgress(caption, Fraction());
  ++fDone;
}

// Recording a failure does not stop the run; the caller carries on with its next output.
void TBatchExport::Failed(const QString& file, const QString& reason) { fFailures.push_back({file, reason}); }

// A handler set by the owner replaces the built-in check. On false the callers leave the file out
// and add no failure of their own.
bool TBatchExport::EnsureClosed(const QString& fileName)
{
  return fOnEnsureFileClosed ? fOnEnsureFileClosed(fileName) : EnsureFileClosed(fileName);
}

// The gate in front of files below the national level and of every deck. Its order matters: the
// path is checked to lie inside the output folder before mkpath, so no directory is created
// elsewhere. mkpath also succeeds for a folder that already exists, and each refusal is recorded
// under the file's name.
bool TBatchExport::Writable(const QString& folder, const QString& file)
{
  if (fFolder.isEmpty()) {
    Failed(file, QStringLiteral("No output folder"));
    return false;
  }
  if (!IsPathInside(file, fFolder)) {
    Failed(file, QStringLiteral("The file would lie outside %1").arg(fFolder));
    return false;
  }
  if (!QDir().mkpath(folder)) {
    Failed(file, QStringLiteral("Cannot create the folder %1").arg(folder));
    return false;
  }
  return true;
}

void TBatchExport::Execute()
{
  // State of an earlier run is dropped first: decks still open, the failure list and the progress
  // count. ProgressTotal reads the tags now, so the choice should be settled before the call.
  fRunning = true;
  fNationalDeck = {};
  fRegionDeck = {};
  fDistrictDeck = {};
  fFailures.clear();
  fDone = 0;
  fTotal = ProgressTotal();
  if (fExportPowerPoint && fTemplate.isEmpty())
    Failed(QStringLiteral("*.pptx"), QStringLiteral("There is no template deck in the data folder"));
  const bool decks = fExportPowerPoint && !fTemplate.isEmpty();
  const bool savedPowerPoint = fExportPowerPoint;
  // The flag is switched off for the run when there is no template, so the later steps need to
  // test just this one flag. The saved value is put back on both ways out, because the flag is
  // also a stored setting.
  fExportPowerPoint = decks;
  try {
    if (fExportPDFs)
      CreateNationalMaps();
    // The national deck is opened before the walk, since each level below appends its slides to
    // it.
    if (fExportPowerPoint)
      OpenNationalDeck();
    if (fExportPacks)
      CreateNationalReport();
    if (fExportPNGs) {
      PostProgress(QStringLiteral("National PNG Map"), 0);
      CreateNationalPictures();
      ++fDone;
      PostProgress(QStringLiteral("National PNG Map"), Fraction());
    }
    if (fTotal > 0 && fRunning) {
      // This is a copy, so sorting by ID leaves the alignment's own order alone.
      std::vector<TRegion*> regions = fAlignment->Region().List();
      CollateSortByID(regions);
      for (TRegion* r : regions) {
        RegionSteps(r);
        // Saved after RegionSteps, because the region's districts and territories have added their
        // slides by then. This comes before the test of fRunning, so a stopped run still saves the
        // region deck it had begun.
        SaveDeck(fRegionDeck, false);
        if (!fRunning)
          break;
      }
      if (fUnassignedDistrict && fRunning)
        UnassignedDistrictSteps();
      if (fUnassignedTerritory && fRunning)
        UnassignedTerritorySteps();
    }
    // The national deck has collected slides from the whole walk, so it is saved last, also after
    // a stop.
    SaveDeck(fNationalDeck, true);
  } catch (...) {
    // Unsaved decks and the current picture are let go before the exception passes on, so the
    // object does not hold them until the next run.
    fExportPowerPoint = savedPowerPoint;
    FreePicture();
    fRegionDeck = {};
    fDistrictDeck = {};
    fNationalDeck = {};
    throw;
  }
  fExportPowerPoint = savedPowerPoint;
}

// A region that is not chosen gets no files of its own, but its districts are still walked, as
// they and their territories may be chosen on their own.
void TBatchExport::RegionSteps(TRegion* region)
{
  if (region->Tag() > 0 && region->DistrictCount() > 0) {
    const QString name = region->FullName();
    const QString folder = RegionFolder(region);
    Step(name);
    if (fExportPowerPoint) {
      // The picture has to come first, because AddRegionSlides does nothing without one. OpenDeck
      // leaves fPNG alone, so it may stand in between.
      DrawRegionPicture(region, TPictureUse::puSlides, QStringLiteral("Picture of ") + name);
      OpenDeck(fRegionDeck, folder, folder + Name(name, QStringLiteral(".pptx")));
      AddRegionSlides(region);
    }
    // Draws the region a second time, since a PNG file has its own pixel size and the slide
    // picture cannot be reused.
    if (fExportPNGs)
      PictureFile(folder, name, [&](TPictureUse use, const QString& what) { DrawRegionPicture(region, use, what); });
    FreePicture();
    if (fExportPDFs)
      CreateRegionPDF(region);
    if (fExportPacks)
      CreateRegionExcel(region);
  }
  std::vector<TDistrict*> districts = region->Districts();
  CollateSortByID(districts);
  for (TDistrict* d : districts)
    if (!DistrictSteps(d))
      break;
}

// Returns false once the run has been stopped, which ends the caller's loop. As with regions, the
// territories are walked even when the district itself is not chosen.
bool TBatchExport::DistrictSteps(TDistrict* district)
{
  if (district->Tag() > 0 && district->TerritoryCount() > 0) {
    const QString name = district->FullName();
    const QString folder = DistrictFolder(district);
    Step(name);
    if (fExportPDFs)
      CreateDistrictPDF(district);
    if (fExportPacks)
      CreateDistrictExcel(district);
    FreePicture();
    if (fExportPowerPoint) {
      DrawDistrictPicture(district, TPictureUse::puSlides, QStringLiteral("Picture of ") + name);
      // The deck stays open through the territory loop below, so that the territories' slides
      // follow the district's.
      OpenDeck(fDistrictDeck, folder, folder + Name(name, QStringLiteral(".pptx")));
      AddDistrictSlides(district);
    }
    if (fExportPNGs)
      PictureFile(folder, name,
                  [&](TPictureUse use, const QString& what) { DrawDistrictPicture(district, use, what); });
    FreePicture();
  }
  TSimpleTerritoryList territories = district->Territory();
  CollateSortByID(territories);
  for (TTerritory* t : territories) {
    if (t->Tag() > 0) {
      Step(t->FullName());
      FreePicture();
      TerritoryOutputs(t);
      FreePicture();
    }
    if (!fRunning)
      break;
  }
  // For a district that was not chosen no deck was opened, and SaveDeck returns at once. Its
  // territories' slides then go just to the region and national decks, where those are open.
  SaveDeck(fDistrictDeck, false);
  return fRunning;
}

// The slide-sized picture is also drawn when Packs() holds without PowerPoint, so it is in fPNG
// when TerritoryWorkbook runs. The PNG file comes last because PictureFile replaces fPNG with a
// picture of another size.
void TBatchExport::TerritoryOutputs(TTerritory* territory)
{
  const QString name = territory->FullName();
  if (fExportPowerPoint || Packs())
    DrawTerritoryPicture(territory, TPictureUse::puSlides, QStringLiteral("Picture of ") + name);
  if (fExportPowerPoint)
    AddTerritorySlides(territory);
  if (fExportPDFs)
    CreateTerritoryPDF(territory);
  if (fExportPacks)
    TerritoryWorkbook(territory);
  if (fExportPNGs)
    PictureFile(TerritoryFolder(territory), name,
                [&](TPictureUse use, const QString& what) { DrawTerritoryPicture(territory, use, what); });
}

// Leaves the file-sized picture in fPNG, so a caller that needs the slide picture must use it
// before this call, and frees the memory afterwards.
void TBatchExport::PictureFile(const QString& folder, const QString& name, const TDrawPicture& draw)
{
  const QString file = folder + Name(name, QStringLiteral(".png"));
  draw(TPictureUse::puFile, file);
  SavePicture(folder, file);
}

// The common sequence for the two unassigned groups, with the differing parts passed in as
// functions. The deck is left open on return, so the caller can add the slides of single items and
// must save it.
void TBatchExport::GroupSteps(const QString& caption, const QString& folder, TDeck& deck,
                              const std::function<void()>& pdf, const std::function<void()>& workbook,
                              const TDrawPicture& draw, const std::function<void()>& slides)
{
  Step(caption);
  if (fExportPDFs)
    pdf();
  if (fExportPacks)
    workbook();
  FreePicture();
  if (fExportPowerPoint) {
    draw(TPictureUse::puSlides, QStringLiteral("Picture of ") + caption);
    OpenDeck(deck, folder, folder + Name(caption, QStringLiteral(".pptx")));
    slides();
  }
  if (fExportPNGs)
    PictureFile(folder, caption, draw);
  FreePicture();
}

void TBatchExport::UnassignedDistrictSteps()
{
  TDistrictPtrList list = UnassignedDistricts();
  // An empty list means that no district without a region is chosen or holds a chosen territory,
  // so the walk below would have nothing to write either.
  if (list.empty())
    return;
  CollateSortByID(list);
  GroupSteps(
      UnassignedDistrictsCaption(), RegionFolder(nullptr), fRegionDeck, [&] { CreateUnassignedDistrictsPDF(list); },
      [&] { CreateRegionExcel(nullptr); },
      [&](TPictureUse use, const QString& what) { DrawDistrictListPicture(list, use, what); },
      [&] { AddRegionSlides(nullptr); });
  // Takes all districts without a region, not just the listed ones; DistrictSteps tests the tags
  // itself. Their slides join the group's deck, which stands in fRegionDeck here.
  std::vector<TDistrict*> districts;
  for (TDistrict* d : fAlignment->District().List())
    if (!d->Region())
      districts.push_back(d);
  CollateSortByID(districts);
  for (TDistrict* d : districts)
    if (!DistrictSteps(d))
      break;
  SaveDeck(fRegionDeck, false);
}

// The group's deck stands in fDistrictDeck. fRegionDeck has been saved and emptied by now, so
// these slides reach the group's deck and the national one.
void TBatchExport::UnassignedTerritorySteps()
{
  TSimpleTerritoryList list = UnassignedTerritories();
  if (list.empty())
    return;
  CollateSortByID(list);
  GroupSteps(
      UnassignedTerritoriesCaption(), DistrictFolder(nullptr), fDistrictDeck,
      [&] { CreateUnassignedTerritoriesPDF(list); }, [&] { CreateDistrictExcel(nullptr); },
      [&](TPictureUse use, const QString& what) { DrawTerritoryListPicture(list, use, what); },
      [&] { AddDistrictSlides(nullptr); });
  TSimpleTerritoryList territories;
  for (TTerritory* t : fAlignment->Territory().List())
    if (!t->District())
      territories.push_back(t);
  CollateSortByID(territories);
  for (TTerritory* t : territories) {
    if (t->Tag() > 0) {
      const QString name = t->FullName();
      Step(name);
      if (fExportPowerPoint || Packs())
        DrawTerritoryPicture(t, TPictureUse::puSlides, QStringLiteral("Picture of ") + name);
      if (fExportPowerPoint)
        AddTerritorySlides(t);
      if (fExportPacks)
        TerritoryWorkbook(t);
      if (fExportPNGs)
        PictureFile(TerritoryFolder(t), name,
                    [&](TPictureUse use, const QString& what) { DrawTerritoryPicture(t, use, what); });
      // The picture is no longer needed once slides, workbook and PNG are done, so its memory is
      // released before the PDF is drawn.
      FreePicture();
      if (fExportPDFs)
        CreateTerritoryPDF(t);
    }
    if (!fRunning)
      break;
  }
  SaveDeck(fDistrictDeck, false);
}

// --- maps ---

std::unique_ptr<THighResExport> TBatchExport::NewRenderer(TMapView* view) const
{
  // Throws instead of returning null, so callers need no check. The national maps turn this into
  // the end of the run, CreatePDF and DrawPicture into a recorded failure.
  if (!view)
    throw std::runtime_error("There is no map view for this map");
  return std::make_unique<THighResExport>(view, fDefaultZoom);
}

void TBatchExport::ApplyPDFSettings(THighResExport& hiRes) const
{
  hiRes.SetPaperSize(fPDFSize);
  hiRes.SetOrientation(fOrientation);
  hiRes.SetResolution(fResolution);
  THighResolutionMargins margins;
  // One stored value serves all four sides, while the title has a size of its own.
  margins.fTop = margins.fBottom = margins.fLeft = margins.fRight = fMargins;
  margins.fTitle = fTitleSize;
  hiRes.SetMargins(margins);
  hiRes.SetTextDensity(fTextDensity);
  hiRes.SetOpenAfterSave(false);
  hiRes.SetExportFileType(etPDF);
}

void TBatchExport::ApplyPictureSettings(THighResExport& hiRes) const
{
  hiRes.SetResolution(96);
  hiRes.SetPaperSize(psCustomPixels);
  // The size depends on fForPNGFileExport, which DrawPicture must set before this call: the sizes
  // from the settings for a file, the fixed slide size otherwise.
  hiRes.SetCustomWidthPixels(fForPNGFileExport ? fPNGwidth : kSlidePictureWidth);
  hiRes.SetCustomHeightPixels(fForPNGFileExport ? fPNGheight : kSlidePictureHeight);
  hiRes.SetOrientation(poLandscape);
  THighResolutionMargins margins;
  // Pictures carry no title, and DrawPicture sets none, so the title size is zero along with the
  // margins.
  margins.fTop = margins.fBottom = margins.fLeft = margins.fRight = margins.fTitle = 0;
  hiRes.SetMargins(margins);
  hiRes.SetTextDensity(TTextDensity::tdNormal);
  hiRes.SetOpenAfterSave(false);
  hiRes.SetExportFileType(etPNG);
}

// The level picks the drawing call: 0 for territories, 1 for districts, anything else for regions.
// It has to match the view that is passed.
void TBatchExport::CreateNationalMap(TMapView* view, const QString& fileName, const QString& title, int level)
{
  // A failure here ends the run; the message names the map.
  try {
    if (!IsPathInside(fileName, fFolder))
      throw std::runtime_error("the file would lie outside the output folder");
    auto hiRes = NewRenderer(view);
    ApplyPDFSettings(*hiRes);
    hiRes->SetTitle(title);
    if (level == 0)
      hiRes->DrawTerritories(fileName, nullptr);
    else if (level == 1)
      hiRes->DrawDistricts(fileName, nullptr);
    else
      hiRes->DrawRegions(fileName, nullptr);
  } catch (const std::exception& e) {
    throw std::runtime_error(QStringLiteral("The map %1 could not be written: %2").arg(fileName, Reason(e)).toStdString());
  }
}

// Each map is counted once finished. With districts and regions present fDone rises three times,
// matching the 1 + 1 + 1 in ProgressTotal. A stop is noticed between maps, not during one.
void TBatchExport::CreateNationalMaps()
{
  PostProgress(QStringLiteral("National ") + TerritoryName() + QStringLiteral(" Map"), 0);
  CreateNationalMap(fTerritoryMapView, fFolder + MapName(TerritoryName()), TerritoryName() + QStringLiteral(" Map"), 0);
  if (!fRunning)
    return;
  if (fAlignment->District().Count() > 0) {
    ++fDone;
    PostProgress(QStringLiteral("National ") + DistrictName() + QStringLiteral(" Map"), Fraction());
    CreateNationalMap(fDistrictMapView, fFolder + MapName(DistrictName()), DistrictName() + QStringLiteral(" Map"), 1);
    if (!fRunning)
      return;
  }
  if (fAlignment->Region().Count() > 0) {
    ++fDone;
    PostProgress(QStringLiteral("National ") + RegionName() + QStringLiteral(" Map"), Fraction());
    CreateNationalMap(fRegionMapView, fFolder + MapName(RegionName()), RegionName() + QStringLiteral(" Map"), 2);
  }
  ++fDone;
  PostProgress(QStringLiteral("National Maps Complete"), Fraction());
}

// The caller passes one non-null list, which also decides the kind of map. The lists are used
// during the call, so a caller's local vector is enough.
void TBatchExport::CreatePDF(TMapView* view, const QString& folder, const QString& file, const QString& title,
                             bool zipOff, const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                             const TRegionPtrList* regions)
{
  if (!Writable(folder, file))
    return;
  // An empty list is skipped without a failure: a chosen region or district with nothing chosen
  // below it simply gets no PDF.
  const bool empty = (territories && territories->empty()) || (districts && districts->empty()) ||
                     (regions && regions->empty());
  if (empty)
    return;
  try {
    auto hiRes = NewRenderer(view);
    ApplyPDFSettings(*hiRes);
    hiRes->SetTitle(title);
    // The boundaries are switched off or left as the renderer has them; false does not switch them
    // on.
    if (zipOff)
      hiRes->SetShowZipBoundaries(false);
    if (territories)
      hiRes->DrawTerritories(file, territories);
    else if (districts)
      hiRes->DrawDistricts(file, districts);
    else
      hiRes->DrawRegions(file, regions);
  } catch (const std::exception& e) {
    // The run continues with the next output, unlike after a failed national map.
    Failed(file, Reason(e));
  }
}

void TBatchExport::CreateRegionPDF(TRegion* region)
{
  const QString folder = RegionFolder(region);
  const TDistrictPtrList list = SelectedDistricts(region);
  CreatePDF(fDistrictMapView, folder, folder + MapName(region->FullName()), region->FullName(), true, nullptr, &list,
            nullptr);
}

void TBatchExport::CreateDistrictPDF(TDistrict* district)
{
  const QString folder = DistrictFolder(district);
  const TSimpleTerritoryList list = SelectedTerritories(district);
  CreatePDF(fTerritoryMapView, folder, folder + MapName(district->FullName()), district->FullName(), true, &list,
            nullptr, nullptr);
}

void TBatchExport::CreateTerritoryPDF(TTerritory* territory)
{
  const QString folder = TerritoryFolder(territory);
  // A list of one, so the map is drawn for this territory alone. Its PDF leaves the zip boundaries
  // as they are, whereas those of regions and districts switch them off.
  const TSimpleTerritoryList list{territory};
  CreatePDF(fTerritoryMapView, folder, folder + MapName(territory->FullName()), territory->FullName(), false, &list,
            nullptr, nullptr);
}

void TBatchExport::CreateUnassignedDistrictsPDF(const TDistrictPtrList& list)
{
  const QString folder = RegionFolder(nullptr);
  const QString caption = UnassignedDistrictsCaption();
  CreatePDF(fDistrictMapView, folder, folder + MapName(caption), caption, true, nullptr, &list, nullptr);
}

void TBatchExport::CreateUnassignedTerritoriesPDF(const TSimpleTerritoryList& list)
{
  const QString folder = DistrictFolder(nullptr);
  const QString caption = UnassignedTerritoriesCaption();
  CreatePDF(fTerritoryMapView, folder, folder + MapName(caption), caption, true, &list, nullptr, nullptr);
}

// --- pictures ---

void TBatchExport::FreePicture()
{
  // The encoded bytes are derived from the image, so both go together. Bytes left behind would be
  // put on the next item's slide, as PictureBytes encodes just when they are empty.
  fPNG.reset();
  fPNGBytes.clear();
}

// Replaces the current picture. On failure fPNG holds a null image, which SavePicture and
// PictureBytes skip, so one bad drawing is counted once and not again for each output made from
// it.
void TBatchExport::DrawPicture(TPictureUse use, const QString& what, TMapView* view, bool defaultView, bool zipOff,
                               const TSimpleTerritoryList* territories, const TDistrictPtrList* districts,
                               const TRegionPtrList* regions)
{
  FreePicture();
  fPNG = std::make_unique<QImage>();
  // ApplyPictureSettings reads this to pick the pixel size, so it is set before the drawing and
  // cleared again below.
  fForPNGFileExport = use == TPictureUse::puFile;
  try {
    auto hiRes = NewRenderer(view);
    ApplyPictureSettings(*hiRes);
    if (zipOff)
      hiRes->SetShowZipBoundaries(false);
    if (territories)
      hiRes->DrawTerritories(*fPNG, territories, defaultView);
    else if (districts)
      hiRes->DrawDistricts(*fPNG, districts, defaultView);
    else
      hiRes->DrawRegions(*fPNG, regions, defaultView);
  } catch (const std::exception& e) {
    *fPNG = QImage();
    Failed(what, Reason(e));
  }
  fForPNGFileExport = false;
}

// Returns false without drawing when there are no territories, and the caller then makes no file
// or slide. True says that a drawing was tried, not that it worked.
bool TBatchExport::DrawNationalTerritories(TPictureUse use, const QString& what)
{
  const TSimpleTerritoryList& list = fAlignment->Territory().List();
  if (list.empty())
    return false;
  DrawPicture(use, what, fTerritoryMapView, true, false, &list, nullptr, nullptr);
  return true;
}

bool TBatchExport::DrawNationalDistricts(TPictureUse use, const QString& what)
{
  const TDistrictPtrList& list = fAlignment->District().List();
  if (list.empty())
    return false;
  DrawPicture(use, what, fDistrictMapView, true, true, nullptr, &list, nullptr);
  return true;
}

bool TBatchExport::DrawNationalRegions(TPictureUse use, const QString& what)
{
  const TRegionPtrList& list = fAlignment->Region().List();
  if (list.empty())
    return false;
  DrawPicture(use, what, fRegionMapView, true, true, nullptr, nullptr, &list);
  return true;
}

void TBatchExport::DrawRegionPicture(TRegion* region, TPictureUse use, const QString& what)
{
  // The region is shown by its chosen districts. If none is chosen the list would be empty, so the
  // region itself is drawn on the region map instead.
  const TDistrictPtrList list = SelectedDistricts(region);
  if (!list.empty()) {
    DrawPicture(use, what, fDistrictMapView, false, true, nullptr, &list, nullptr);
  } else {
    const TRegionPtrList alone{region};
    DrawPicture(use, what, fRegionMapView, false, true, nullptr, nullptr, &alone);
  }
}

void TBatchExport::DrawDistrictPicture(TDistrict* district, TPictureUse use, const QString& what)
{
  // The same fallback one level down: without chosen territories the district is drawn alone on
  // the district map.
  const TSimpleTerritoryList list = SelectedTerritories(district);
  if (!list.empty()) {
    DrawPicture(use, what, fTerritoryMapView, false, true, &list, nullptr, nullptr);
  } else {
    const TDistrictPtrList alone{district};
    DrawPicture(use, what, fDistrictMapView, false, true, nullptr, &alone, nullptr);
  }
}

void TBatchExport::DrawTerritoryPicture(TTerritory* territory, TPictureUse use, const QString& what)
{
  const TSimpleTerritoryList alone{territory};
  DrawPicture(use, what, fTerritoryMapView, false, true, &alone, nullptr, nullptr);
}

void TBatchExport::DrawDistrictListPicture(const TDistrictPtrList& list, TPictureUse use, const QString& what)
{
  DrawPicture(use, what, fDistrictMapView, false, false, nullptr, &list, nullptr);
}

void TBatchExport::DrawTerritoryListPicture(const TSimpleTerritoryList& list, TPictureUse use, const QString& what)
{
  DrawPicture(use, what, fTerritoryMapView, false, true, &list, nullptr, nullptr);
}

void TBatchExport::SavePicture(const QString& folder, const QString& file)
{
  if (!fPNG || fPNG->isNull())
    return; // the drawing's failure is counted already
  // Writable comes first and creates the folder, then the file is checked to be closed. If that is
  // declined, nothing is written and no failure is added here.
  if (!Writable(folder, file) || !EnsureClosed(file))
    return;
  try {
    THighResExport::SavePNG(*fPNG, file);
  } catch (const std::exception& e) {
    Failed(file, Reason(e));
  }
}

void TBatchExport::CreateNationalPictures()
{
  if (!QDir().mkpath(fFolder)) {
    Failed(fFolder, QStringLiteral("Cannot create the folder"));
    return;
  }
  const auto one = [&](const QString& plural, bool (TBatchExport::*draw)(TPictureUse, const QString&)) {
    const QString file = fFolder + Name(QStringLiteral("All ") + plural, QStringLiteral(".png"));
    // Asked before drawing as well, so no time is spent on a picture whose file cannot be
    // replaced.
    if (EnsureClosed(file) && (this->*draw)(TPictureUse::puFile, file))
      SavePicture(fFolder, file);
    // Freed after each level, whether or not it was drawn, so at most one national picture is in
    // memory.
    FreePicture();
  };
  one(TerritoryNamePlural(), &TBatchExport::DrawNationalTerritories);
  one(DistrictNamePlural(), &TBatchExport::DrawNationalDistricts);
  one(RegionNamePlural(), &TBatchExport::DrawNationalRegions);
}

// Encodes the picture as PNG on first use and keeps the bytes, since the same picture may go into
// up to three decks. The reference is to fPNGBytes, which the next FreePicture empties. With no
// usable picture the result is empty.
const QByteArray& TBatchExport::PictureBytes()
{
  if (fPNGBytes.isEmpty() && fPNG && !fPNG->isNull()) {
    QBuffer buffer(&fPNGBytes);
    buffer.open(QIODevice::WriteOnly);
    fPNG->save(&buffer, "PNG");
  }
  return fPNGBytes;
}

// --- decks ---

void TBatchExport::OpenDeck(TDeck& deck, const QString& folder, const QString& file)
{
  // A deck still open is dropped without being saved, so the caller must have saved the previous
  // one. If opening is refused or fails, the deck stays empty, and AddSlides and SaveDeck pass
  // over it.
  deck = {};
  if (!Writable(folder, file) || !EnsureClosed(file))
    return;
  try {
    // fTemplate is not empty here, because Execute clears fExportPowerPoint when there is no
    // template.
    deck.fDeck = std::make_unique<TPowerpoint>(fTemplate, file);
    deck.fDeck->CleanAllSlides();
    deck.fFile = file;
  } catch (const std::exception& e) {
    deck = {};
    Failed(file, Reason(e));
  }
}

void TBatchExport::OpenNationalDeck()
{
  fNationalDeck = {};
  const QString file = fFolder + Name(QStringLiteral("National"), QStringLiteral(".pptx"));
  if (!Writable(fFolder, file) || !EnsureClosed(file))
    return;
  try {
    fNationalDeck.fDeck = std::make_unique<TPowerpoint>(fTemplate, file);
    fNationalDeck.fDeck->CleanAllSlides();
    fNationalDeck.fFile = file;
    fNationalDeck.fDeck->AddSlide(QStringLiteral("National Level"));
  } catch (const std::exception& e) {
    fNationalDeck = {};
    // A deck that cannot be opened ends the run, whereas a refusal just above goes on without a
    // national deck.
    throw std::runtime_error(
        QStringLiteral("The presentation %1 could not be written: %2").arg(file, Reason(e)).toStdString());
  }
  // One slide for each level, without a title slide before it. A level with no items returns false
  // and gets none.
  const auto level = [&](const QString& plural, bool (TBatchExport::*draw)(TPictureUse, const QString&)) {
    if ((this->*draw)(TPictureUse::puSlides, QStringLiteral("Picture of all ") + plural))
      AddSlides(fNationalDeck, true, plural, false);
    FreePicture();
  };
  level(TerritoryNamePlural(), &TBatchExport::DrawNationalTerritories);
  level(DistrictNamePlural(), &TBatchExport::DrawNationalDistricts);
  level(RegionNamePlural(), &TBatchExport::DrawNationalRegions);
}

// Writes the deck and empties it in every case, so calling this again for the same deck does
// nothing.
void TBatchExport::SaveDeck(TDeck& deck, bool national)
{
  if (!deck.fDeck)
    return;
  try {
    deck.fDeck->Save();
  } catch (const std::exception& e) {
    // The name is copied first, because resetting the deck clears it and the message still needs
    // it.
    const QString file = deck.fFile;
    deck = {};
    if (national)
      throw std::runtime_error(
          QStringLiteral("The presentation %1 could not be written: %2").arg(file, Reason(e)).toStdString());
    Failed(file, Reason(e));
    return;
  }
  deck = {};
}

// Offers a slide to one deck. A deck that is not open is passed over, so callers can hand the same
// caption to all levels without asking which decks exist.
void TBatchExport::AddSlides(TDeck& deck, bool national, const QString& caption, bool titleSlide)
{
  if (!deck.fDeck)
    return;
  try {
    // With titleSlide set a slide with just the caption comes first and the picture slide after
    // it. If the picture failed, the title slide is still added.
    if (titleSlide)
      deck.fDeck->AddSlide(caption);
    // A picture that failed is counted already; its slide is left out.
    if (const QByteArray& bytes = PictureBytes(); !bytes.isEmpty())
      deck.fDeck->AddSlide(caption, TSlidePicture{bytes, QStringLiteral("png")});
  } catch (const std::exception& e) {
    const QString file = deck.fFile;
    // A deck that failed is given up: it is not saved, and later slides for it are skipped, so it
    // gives one failure instead of one for each slide.
    deck = {};
    if (national)
      throw std::runtime_error(
          QStringLiteral("The presentation %1 could not be written: %2").arg(file, Reason(e)).toStdString());
    Failed(file, QStringLiteral("slide \"%1\": %2").arg(caption, Reason(e)));
  }
}

void TBatchExport::AddRegionSlides(const TRegion* region)
{
  // Without a picture not even the title slide is added, unlike for districts, whose title slide
  // does not depend on the picture.
  if (!fPNG || fPNG->width() <= 0 || fPNG->height() <= 0)
    return;
  const QString caption = region ? region->FullName() : UnassignedDistrictsCaption();
  AddSlides(fRegionDeck, false, caption, true);
  AddSlides(fNationalDeck, true, caption, true);
}

// The caption and picture go into the district's own deck and those above it. All use the same
// encoded bytes, so fPNG must still hold this district's picture.
void TBatchExport::AddDistrictSlides(const TDistrict* district)
{
  const QString caption = district ? district->FullName() : UnassignedTerritoriesCaption();
  AddSlides(fDistrictDeck, false, caption, true);
  AddSlides(fRegionDeck, false, caption, true);
  AddSlides(fNationalDeck, true, caption, true);
}

// Territories get no title slide: their pictures follow directly under the title slide of the
// district or group.
void TBatchExport::AddTerritorySlides(const TTerritory* territory)
{
  const QString caption = territory->FullName();
  AddSlides(fDistrictDeck, false, caption, false);
  AddSlides(fRegionDeck, false, caption, false);
  AddSlides(fNationalDeck, true, caption, false);
}
