/*
 * Builds the county geography from a shapefile and its table, and installs it together with the
 * other data files a user's folder needs. InstallDataFiles() is the whole path: it looks for an
 * installed geography, otherwise has one built and saved, then adds the zoom, islands, common,
 * help and template files and reports what was kept or installed. A build loads the shapes,
 * corrects them and only then derives the geography from them. Failures found here are thrown as
 * std::runtime_error naming the file or folder. WriteCommonFiles() stands apart from that path and
 * generates the palettes and thematic styles.
 */
#include "tools/GeographyBuild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "docexport/pptx/TemplateDeck.h"
#include "geometry/Dbf.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "geometry/Shapefile.h"
#include "map/layers/ThematicStyle.h"
#include "map/layers/WorldLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/ColorPalette.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Json.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"

namespace {

const QString kShapefile = QStringLiteral("us-counties-2017/us_counties.shp");
const QString kCommon = QStringLiteral("common");
const QString kSourceNote = QStringLiteral("SOURCE.md");

std::string Text(const QString& s) { return s.toStdString(); }

// A palette of "#rrggbb" colours.
// "#rrggbb" in the stored colour layout.
TColor HexColor(const char* hex)
{
  // Red and blue swap places and green stays: "#fbb4ae" is read as 0xfbb4ae and stored as
  // 0xaeb4fb. The "+ 1" skips the "#", so the string must have one.
  const unsigned rgb = QString::fromLatin1(hex + 1).toUInt(nullptr, 16);
  return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The colours keep the order of the list.
std::unique_ptr<TColorPalette> MakePalette(const QString& name, std::initializer_list<const char*> hex)
{
  auto palette = std::make_unique<TColorPalette>();
  palette->SetName(name);
  for (const char* h : hex)
    palette->Add(HexColor(h));
  return palette;
}

// The gallery of thematic styles: ColorBrewer schemes of five classes (see
// data/common/SOURCE.md), light to dark; "Blues", first by name, is the
// default of a new thematic map.
void WriteThematicStyles(const QString& fileName)
{
  static const struct {
    const char* name;
    const char* colors[5];
  } kStyles[] = {
      {"Blues", {"#eff3ff", "#bdd7e7", "#6baed6", "#3182bd", "#08519c"}},
      {"Greens", {"#edf8e9", "#bae4b3", "#74c476", "#31a354", "#006d2c"}},
      {"Greys", {"#f7f7f7", "#cccccc", "#969696", "#636363", "#252525"}},
      {"Oranges", {"#feedde", "#fdbe85", "#fd8d3c", "#e6550d", "#a63603"}},
      {"Purples", {"#f2f0f7", "#cbc9e2", "#9e9ac8", "#756bb1", "#54278f"}},
      {"Reds", {"#fee5d9", "#fcae91", "#fb6a4a", "#de2d26", "#a50f15"}},
      {"Red Blue", {"#ca0020", "#f4a582", "#f7f7f7", "#92c5de", "#0571b0"}},
      {"Red Yellow Green", {"#d7191c", "#fdae61", "#ffffbf", "#a6d96a", "#1a9641"}},
      {"Spectral", {"#d7191c", "#fdae61", "#ffffbf", "#abdda4", "#2b83ba"}},
      {"Yellow Green Blue", {"#ffffcc", "#a1dab4", "#41b6c4", "#2c7fb8", "#253494"}},
      {"Yellow Orange Red", {"#ffffb2", "#fecc5c", "#fd8d3c", "#f03b20", "#bd0026"}},
  };
  // Written anew, so that a style dropped here does not linger in the file.
  if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
    throw std::runtime_error("Cannot replace " + Text(fileName));
  // Each call of SaveToFile adds one style to the same file, so the gallery grows in the order of
  // the table.
  for (const auto& s : kStyles) {
    TThematicStyle style;
    style.SetName(QString::fromLatin1(s.name));
    // The count comes first, so that the five elements exist before they are coloured.
    style.SetCount(5);
    for (int i = 0; i < 5; ++i)
      style.GetElement(i).SetColor(HexColor(s.colors[i]));
    if (!style.SaveToFile(fileName))
      throw std::runtime_error("Cannot write " + Text(fileName));
  }
}

// Writes bytes to a file through a temporary file.
void WriteNewFile(const QString& fileName, const QByteArray& bytes)
{
  // The target is replaced only by commit(). If opening, writing or committing fails, the
  // temporary file is dropped and an earlier file stays as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("Cannot write " + Text(fileName) + ": " + Text(file.errorString()));
}

// Which files of the target a copy writes: only missing ones (the user's own
// stay), or also those that differ (the program's own pages).
enum class TCopy { kMissing, kChanged };

// Copies every file of a source folder but its SOURCE.md into target. A
// required folder must exist and hold files.
void CopyFiles(const QString& sourceFolder, const QString& target, bool required, TCopy mode, TInstallReport& report)
{
  const QDir source(sourceFolder);
  // Only plain files are listed; subfolders are not copied. The order by name makes the report's
  // order predictable.
  const QStringList files = source.entryList(QDir::Files, QDir::Name);
  // A missing folder is an error even when it is not required; "required" only adds that it must
  // not be empty.
  if (!source.exists() || (required && files.isEmpty()))
    throw std::runtime_error("The source folder " + Text(source.path()) + " is missing" +
                             (required ? " or empty" : ""));
  for (const QString& name : files) {
    if (name == kSourceNote)
      continue;
    // The name is simply appended, so target must end with a separator.
    const QString to = target + name;
    const bool exists = QFileInfo::exists(to);
    if (exists && mode == TCopy::kMissing) {
      report.fKept.append(to);
      continue;
    }
    QFile from(source.filePath(name));
    if (!from.open(QIODevice::ReadOnly))
      throw std::runtime_error("Cannot read " + Text(from.fileName()) + ": " + Text(from.errorString()));
    const QByteArray bytes = from.readAll();
    // Only TCopy::kChanged gets here with an existing file. Equal contents count as kept and are
    // not rewritten; a file that cannot be read is treated as different and replaced.
    if (exists) {
      QFile old(to);
      if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) {
        report.fKept.append(to);
        continue;
      }
    }
    WriteNewFile(to, bytes);
    report.fInstalled.append(to);
  }
}

}  // namespace

QString DefaultSourceDataFolder() { return QStringLiteral(TERIVANE_SOURCE_DATA); }

QString DefaultHelpFolder() { return QStringLiteral(TERIVANE_HELP_FOLDER); }

// Moves the parts of the given units that lie at positive longitudes by 360 degrees to the west,
// so that a unit on both sides of the 180th meridian becomes one piece: a point at 179.5 goes to
// -180.5. Units not in ids are left alone, as are those without such a part.
void ShiftEasternParts(TSHP& shp, const QStringList& ids)
{
  for (int i = 0; i < shp.Count(); ++i) {
    const TSHPShape& s = *shp.Shape(i);
    if (!ids.contains(s.ID()))
      continue;
    bool east = false;
    // The point count is tested first, so the box of an empty part is not consulted.
    for (int p = 0; p < s.Count() && !east; ++p)
      east = s.Part(p)->PointCount() > 0 && s.Part(p)->Box().MinX() > 0;
    if (!east)
      continue;
    // The shape is rebuilt rather than edited, so whatever identifies it has to be carried over by
    // hand: ID, name, index and value.
    auto moved = std::make_unique<TSHPShape>();
    moved->SetID(s.ID());
    moved->SetName(s.Name());
    moved->SetIndex(s.Index());
    moved->SetValue(s.Value());
    for (int p = 0; p < s.Count(); ++p) {
      const TSHPPart& part = *s.Part(p);
      // A part moves as a whole or not at all. It moves when its smallest longitude is above 0,
      // which means that all its points are; the others are copied in their place, so the order of
      // the parts stays.
      if (part.PointCount() == 0 || part.Box().MinX() <= 0) {
        moved->Add(std::make_unique<TSHPPart>(part));
        continue;
      }
      auto west = std::make_unique<TSHPPart>();
      for (const TSHPPoint& pt : part.Points())
        west->Add(TSHPPoint(pt.x() - 360, pt.y()));
      moved->Add(std::move(west));
    }
    // This replaces the shape that s refers to, so s must not be used after it.
    shp.SetShape(i, std::move(moved));
  }
}

// Describes the county geography in one place, for building it and for recognising an installed
// one. FindInstalled() compares country, shape type ID and file version, so changing one of those
// makes geographies installed earlier count as different.
TGeographyHeader CountyGeographyHeader()
{
  TGeographyHeader h;
  h.SetCountry(QStringLiteral("US"));
  h.SetDescription(QStringLiteral("US Counties 2017"));
  h.SetCopyright(QStringLiteral("US Census Bureau cartographic boundaries 2017, through us-atlas 3.0.1 (ISC)"));
  h.SetDateAsText(QStringLiteral("2017"));
  h.SetFileVersion(1);
  h.SetShapeTypeID(QStringLiteral("USCOUNTY"));
  h.SetShapeName(QStringLiteral("County"));
  h.SetShapeNamePlural(QStringLiteral("Counties"));
  h.SetExample(QStringLiteral("01001"));
  // IDs are text of five characters, not numbers; "01001" would otherwise lose its leading zero.
  h.SetShapeType(stFixedString);
  h.SetCharacterCount(5);
  h.SetMiles(true);
  return h;
}

// These are defined here, where the types held are fully known; destroying a std::unique_ptr needs
// the complete type.
TBuiltGeography::TBuiltGeography() = default;
TBuiltGeography::TBuiltGeography(TBuiltGeography&&) noexcept = default;
TBuiltGeography::~TBuiltGeography() = default;

// The optional fix runs between loading and deriving, so its changes reach the finished geography.
// The corrected shapes stay in the result, because SaveBuiltGeography() needs them for the
// outline.
TBuiltGeography BuildGeography(const TBaseGeographySettings& settings, const std::function<void(TSHP&)>& fix)
{
  TBuiltGeography built;
  built.fSource = LoadBuildSource(settings, {});
  if (built.fSource->Count() == 0)
    throw std::runtime_error("The shapefile " + Text(settings.fPolygonFile) + " holds no shapes");
  if (fix)
    fix(*built.fSource);
  built.fSet = CreateBaseGeography(*built.fSource, settings, built.fReport);
  return built;
}

// Turns a geography's header back into build settings. The polygon file and its field indexes are
// not in a header, so the caller has to fill them in.
TBaseGeographySettings SettingsOfHeader(const TGeographyHeader& h)
{
  TBaseGeographySettings s;
  s.fCountry = h.Country();
  s.fDescription = h.Description();
  s.fCopyright = h.Copyright();
  s.fDateAsText = h.DateAsText();
  s.fVersion = h.FileVersion();
  s.fShapeTypeID = h.ShapeTypeID();
  s.fShapeName = h.ShapeName();
  s.fShapeNamePlural = h.ShapeNamePlural();
  s.fExample = h.Example();
  s.fDataType = h.ShapeType();
  // The header has a single character count, which serves all three settings; for the counties
  // each becomes 5.
  s.fNumericCount = s.fFixedCount = s.fCharacterOffset = h.CharacterCount();
  s.fDelimiter = s.fDelimiter2 = dcOther;
  s.fDelimiterText = s.fDelimiterText2 = QString(h.Delimiter());
  s.fNumberFormat = h.NumericFormat();
  s.fCurrency = h.Currency();
  s.fPrefix = h.CurrencyPrefix();
  s.fSuffix = h.CurrencySuffix();
  s.fDecimals = h.CurrencyDecimals();
  s.fMiles = h.Miles();
  return s;
}

TBaseGeographySettings CountyGeographySettings(const QString& sourceFolder)
{
  const QString shpName = QDir(sourceFolder).filePath(kShapefile);
  // Takes off the four characters of ".shp", so "us_counties.shp" leads to "us_counties.dbf" in
  // the same folder.
  const QString dbfName = shpName.chopped(4) + QStringLiteral(".dbf");
  if (!QFileInfo::exists(shpName) || !QFileInfo::exists(dbfName))
    throw std::runtime_error("The county shapefile " + Text(shpName) + " or its table is missing");
  TDBFReader dbf(dbfName);
  TBaseGeographySettings s = SettingsOfHeader(CountyGeographyHeader());
  s.fPolygonFile = shpName;
  s.fPolygonID = dbf.GetFieldIndex(QStringLiteral("GEOID"));
  s.fPolygonName = dbf.GetFieldIndex(QStringLiteral("NAME"));
  // A negative index means that the table has no such field. Checking here gives a clear message
  // before any shape is read.
  if (s.fPolygonID < 0 || s.fPolygonName < 0)
    throw std::runtime_error("The table " + Text(dbfName) + " lacks GEOID or NAME");
  s.fNewExtension = false;
  return s;
}

// Reads the table once for the codes, then builds with a fix that needs them. Codes of records
// without a shape are appended to dropped, if given; what the list already held stays.
TBuiltGeography BuildCountyGeographyFull(const QString& sourceFolder, QStringList* dropped)
{
  const TBaseGeographySettings settings = CountyGeographySettings(sourceFolder);
  // The state code picks the Alaskan units.
  const QString dbfName = settings.fPolygonFile.chopped(4) + QStringLiteral(".dbf");
  TDBFReader dbf(dbfName);
  const int state = dbf.GetFieldIndex(QStringLiteral("STATEFP"));
  if (state < 0)
    throw std::runtime_error("The table " + Text(dbfName) + " lacks STATEFP");
  QStringList codes, alaska;
  dbf.First();
  while (dbf.Next()) {
    // The codes come from the table, not the shapes, since only the table still lists the records
    // that have no shape.
    codes.append(dbf.GetString(settings.fPolygonID));
    if (dbf.GetString(state) == QLatin1String("02"))
      alaska.append(codes.back());
  }
  try {
    // The lambda holds references to the local lists. That works because BuildGeography() calls it
    // before returning.
    return BuildGeography(settings, [&](TSHP& shp) {
      // The reader leaves out records without a shape (Falls Church city,
      // lost in the source's simplification).
      if (dropped)
        for (const QString& code : codes)
          if (shp.GetIndex(code) < 0)
            dropped->append(code);
      ShiftEasternParts(shp, alaska);
    });
  } catch (const EShapefileError& e) {
    // A reader's error is rethrown with the file's name in it; other exceptions pass through
    // unchanged.
    throw std::runtime_error("Cannot read the county shapefile " + Text(settings.fPolygonFile) + ": " + e.what());
  }
}

std::unique_ptr<TAlignmentZipcodes> BuildCountyGeography(const QString& sourceFolder, QStringList* dropped)
{
  // Only the geography is moved out; the source shapes and the report go with the temporary.
  return std::move(BuildCountyGeographyFull(sourceFolder, dropped).fSet);
}

// Writes the geography and, beside it, the country's outline. Needs a complete build result: both
// the set and the source are dereferenced.
void SaveBuiltGeography(const TBuiltGeography& built, const QString& fileName)
{
  if (!built.fSet->SaveBaseFile(fileName))
    throw std::runtime_error("Cannot write file to disk: " + Text(fileName));
  const QFileInfo info(fileName);
  // The outline is made from the corrected shapes, so it agrees with the geography on where the
  // moved parts lie.
  const std::unique_ptr<TGeoShape> outline = CountryOutlineOf(*built.fSource);
  SaveCountryOutline(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".cbf"),
                     built.fSet->Country(), *outline);
}

void WriteCountyZoom(const QString& fileName)
{
  TIniFile ini(fileName);
  // Clearing first drops sections and keys left by an existing file, so that only the four limits
  // remain.
  ini.Clear();
  const QString section = QStringLiteral("DefaultZoom");
  ini.WriteFloat(section, QStringLiteral("MaxLatitude"), kCountyZoomMaxLatitude);
  ini.WriteFloat(section, QStringLiteral("MinLatitude"), kCountyZoomMinLatitude);
  ini.WriteFloat(section, QStringLiteral("MaxLongitude"), kCountyZoomMaxLongitude);
  ini.WriteFloat(section, QStringLiteral("MinLongitude"), kCountyZoomMinLongitude);
  ini.UpdateFile();
}

// Only the last suffix is replaced: "Counties.gbf" gives "Counties.islands", and a name such as
// "a.b.gbf" gives "a.b.islands".
QString IslandsFileBeside(const QString& geographyFileName)
{
  const QFileInfo info(geographyFileName);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".islands");
}

void WriteCountyIslands(const QString& fileName)
{
  // Boxes in true degrees, [longitude, latitude]; Alaska reaches west of
  // -180 where the build moved the Aleutians. Each holds every unit of its
  // area and none of another.
  struct TLink {
    const char* fName;
    double fLongitude, fLatitude;
  };
  // The islands refer to these by pointer, so two areas can share Los Angeles without repeating
  // its position.
  static const TLink kSeattle{"Seattle", -122.3, 47.6}, kLosAngeles{"Los Angeles", -118.24, 34.05},
      kMiami{"Miami", -80.25, 25.8};
  static const struct {
    const char* fName;
    double fMinimum[2], fMaximum[2];
    const TLink* fLink;
  } kIslands[] = {
      {"Alaska", {-188, 51}, {-129.5, 72}, &kSeattle},
      {"Hawaii", {-161, 18.5}, {-154.5, 22.5}, &kLosAngeles},
      {"Puerto Rico and the Virgin Islands", {-68.5, 17.5}, {-64.5, 18.75}, &kMiami},
      {"Guam and the Northern Marianas", {144, 13}, {146.5, 21}, &kLosAngeles},
      {"American Samoa", {-171.5, -15}, {-169, -14}, &kLosAngeles},
  };
  // Writes a named [longitude, latitude] pair. The order of the two numbers is part of the format,
  // for the box corners and the link's location alike.
  const auto corner = [](TJsonWriter& w, const char* name, double longitude, double latitude) {
    w.Key(name);
    w.StartArray();
    w.Double(longitude);
    w.Double(latitude);
    w.EndArray();
  };
  TJsonWriter w;
  w.StartObject();
  w.Key("Islands");
  w.StartArray();
  for (const auto& island : kIslands) {
    w.StartObject();
    JsonWriteString(w, QString::fromLatin1(island.fName), "Name");
    w.Key("Box");
    w.StartObject();
    corner(w, "Maximum", island.fMaximum[0], island.fMaximum[1]);
    corner(w, "Minimum", island.fMinimum[0], island.fMinimum[1]);
    w.EndObject();
    JsonWriteString(w, QStringLiteral("isIgnored"), "Status");
    // The links form an array although each island here has one.
    w.Key("Possible Links");
    w.StartArray();
    w.StartObject();
    JsonWriteString(w, QString::fromLatin1(island.fLink->fName), "Name");
    corner(w, "Location", island.fLink->fLongitude, island.fLink->fLatitude);
    w.EndObject();
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  // The text is completed in memory and written in one go, so a failure cannot leave half a file.
  WriteNewFile(fileName, w.Text());
}

// Creates the folder if needed and writes the palettes and the thematic styles into it, replacing
// files of the same names.
void WriteCommonFiles(const QString& folder)
{
  if (!QDir().mkpath(folder))
    throw std::runtime_error("Cannot create the folder " + Text(folder));

  // The list loads from the shared folder of the data root: an empty one
  // gives a built-in palette in memory and writes nothing.
  const QString root = DataRoot();
  // The folder lives until the function returns and is then deleted with its contents.
  QTemporaryDir scratch;
  if (!scratch.isValid())
    throw std::runtime_error("Cannot create a temporary folder");
  // The data root is shared state, so it points to the empty folder only while the list is
  // constructed. It is put back on both ways out, after success and before the exception goes on;
  // otherwise later lookups would go to a deleted folder.
  SetDataRoot(scratch.path());
  std::unique_ptr<TColorPaletteList> list;
  try {
    list = std::make_unique<TColorPaletteList>(QString());
  } catch (...) {
    SetDataRoot(root);
    throw;
  }
  SetDataRoot(root);

  // ColorBrewer qualitative schemes (see data/common/SOURCE.md): pastels for
  // territories, districts and regions, strong colours for account segments,
  // light and dark pairs for the preferences' territory palette.
  list->Add(MakePalette(QStringLiteral("Velnar Pastels"),
                        {"#fbb4ae", "#b3cde3", "#ccebc5", "#decbe4", "#fed9a6", "#ffffcc", "#e5d8bd", "#fddaec",
                         "#b3e2cd", "#fdcdac", "#cbd5e8", "#f4cae4", "#e6f5c9", "#fff2ae", "#f1e2cc"}));
  list->Add(MakePalette(QStringLiteral("Accounts"),
                        {"#e41a1c", "#377eb8", "#4daf4a", "#984ea3", "#ff7f00", "#ffff33", "#a65628", "#f781bf",
                         "#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d"}));
  list->Add(MakePalette(QStringLiteral("Metro"),
                        {"#a6cee3", "#1f78b4", "#b2df8a", "#33a02c", "#fb9a99", "#e31a1c", "#fdbf6f", "#ff7f00",
                         "#cab2d6", "#6a3d9a", "#ffff99", "#b15928"}));
  // The palettes were added after it, so index 0 is still the built-in one, and the three move up
  // to 0, 1 and 2.
  list->Delete(0);  // the built-in one
  const QString palettes = QDir(folder).filePath(QStringLiteral("Color Palettes.json"));
  if (!list->SaveToJSON(palettes))
    throw std::runtime_error("Cannot write " + Text(palettes));

  WriteThematicStyles(QDir(folder).filePath(QStringLiteral("ColorBrewer.tsf")));
}

namespace {

// A geography of the country, type and version installed anywhere below the
// folder.
QString FindInstalled(const QString& folder, const TGeographyHeader& header)
{
  QStringList files;
  // The .gbf files go into the list before the .vbf files, so among several matches a .gbf is
  // returned.
  FindFiles(folder, QStringLiteral("*.gbf"), true, files);
  FindFiles(folder, QStringLiteral("*.vbf"), true, files);
  for (const QString& file : files) {
    try {
      // The header can be compared only after opening the file, so each candidate is loaded until
      // one matches. With no match the result is an empty string.
      const TBaseGeography installed(file);
      if (installed.Country() == header.Country() && installed.ShapeTypeID() == header.ShapeTypeID() &&
          installed.FileVersion() == header.FileVersion())
        return file;
    } catch (const std::exception&) {
      // An unreadable file is not that geography.
    }
  }
  return QString();
}

}  // namespace

// Brings a data folder up to date and can be run again: what is there is kept, except help pages
// that differ. An exception stops it midway; the files written until then stay, and a later run
// finds them and goes on from there.
TInstallReport InstallDataFiles(const QString& sourceFolder)
{
  TInstallReport report;
  // File names are appended directly to this path, so it has to end with a separator.
  const QString terivane = GetDataFolder(QStringLiteral("Terivane"));
  const QString earlier = FindInstalled(terivane, CountyGeographyHeader());
  // The islands file goes beside the geography, so its path is needed whether it was found or is
  // built now.
  QString geography = earlier;
  if (!earlier.isEmpty()) {
    report.fKept.append(earlier);
  } else {
    const QString folder = terivane + QLatin1String(kCountyGeographyFolder);
    if (!QDir().mkpath(folder))
      throw std::runtime_error("Cannot create the folder " + Text(folder));
    geography = folder + QLatin1String(kCountyGeographyFile);
    const QString outline = folder + QLatin1String(kCountyOutlineFile);
    const QString csv = folder + QStringLiteral("Country.csv");
    // Never overwrites: a half-present folder keeps what it has.
    if (QFileInfo::exists(geography) || QFileInfo::exists(outline) || QFileInfo::exists(csv)) {
      // One of the three is enough to skip the build, and only those that exist are reported. With
      // just Country.csv there, the geography is not built and the report lists that file alone.
      for (const QString& f : {geography, outline, csv})
        if (QFileInfo::exists(f))
          report.fKept.append(f);
    } else {
      const TBuiltGeography built = BuildCountyGeographyFull(sourceFolder);
      SaveBuiltGeography(built, geography);
      report.fInstalled << geography << outline << csv;
      report.fBuildCases = built.fReport.fCases;
    }
    // The zoom file is looked after only in the program's own county folder; a geography found by
    // the search gets none added.
    const QString zoom = folder + QStringLiteral("Zoom.ini");
    if (QFileInfo::exists(zoom)) {
      report.fKept.append(zoom);
    } else {
      WriteCountyZoom(zoom);
      report.fInstalled.append(zoom);
    }
  }
  // Unlike the zoom file, this is added to a geography found earlier as well.
  const QString islands = IslandsFileBeside(geography);
  if (QFileInfo::exists(islands)) {
    report.fKept.append(islands);
  } else {
    WriteCountyIslands(islands);
    report.fInstalled.append(islands);
  }

  CopyFiles(QDir(sourceFolder).filePath(kCommon), GetDataFolder(QStringLiteral("Common")), true, TCopy::kMissing,
            report);
  // This source folder may be empty, but it must exist, or CopyFiles() throws.
  CopyFiles(QDir(sourceFolder).filePath(QStringLiteral("terivane")), terivane, false, TCopy::kMissing, report);
  const QString help = terivane + QStringLiteral("Help/");
  if (!QDir().mkpath(help))
    throw std::runtime_error("Cannot create the folder " + Text(help));
  // The help pages belong to the program, so a page that differs from the source is replaced,
  // including one edited by the user. Extra files in the target stay.
  CopyFiles(DefaultHelpFolder(), help, true, TCopy::kChanged, report);

  // The template deck, unless the folder holds a deck already.
  QStringList decks;
  // The search does not go into subfolders. Any deck counts, whatever its name, so a user's own
  // template prevents the standard one from being added; only the first deck found is reported as
  // kept.
  FindFiles(terivane, QStringLiteral("*.pptx"), false, decks);
  if (decks.isEmpty()) {
    const QString deck = terivane + QStringLiteral("Terivane Template.pptx");
    WriteTemplateDeck(QDir(sourceFolder).filePath(QStringLiteral("pptx-template")), deck);
    report.fInstalled.append(deck);
  } else {
    report.fKept.append(decks.first());
  }
  return report;
}
