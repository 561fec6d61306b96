#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "geography/GeographyBuild.h"
#include "model/GeographyHeader.h"

class TAlignmentZipcodes;
class TSHP;

// The geography that the program starts on, built from the county shapefile
// shipped with the sources, and the shared files installed beside it.

// The installed geography's folder below the program's data folder.
inline constexpr char kCountyGeographyFolder[] = "US/US Counties 2017/";
// Name of the installed file, in that folder.
inline constexpr char kCountyGeographyFile[] = "US Counties 2017.gbf";
// The country outline beside it.
inline constexpr char kCountyOutlineFile[] = "US Counties 2017.cbf";
// The default view of the contiguous states, true degrees.
inline constexpr double kCountyZoomMaxLatitude = 50;
inline constexpr double kCountyZoomMinLatitude = 24;
inline constexpr double kCountyZoomMaxLongitude = -66;
inline constexpr double kCountyZoomMinLongitude = -125;

// The data folder shipped with the sources (us-counties-2017/, common/).
QString DefaultSourceDataFolder();

// The help pages made from the README by the build (index.html).
QString DefaultHelpFolder();

// Moves the parts lying wholly at positive longitudes of the shapes whose ID
// is in ids by -360 degrees, so that no such shape spans the antimeridian.
void ShiftEasternParts(TSHP& shp, const QStringList& ids);

// A base geography built as the builder builds it: its source (kept for the
// country outline), the set and the build's report.
struct TBuiltGeography {
  std::unique_ptr<TSHP> fSource;
  std::unique_ptr<TAlignmentZipcodes> fSet;
  TBuildReport fReport;
  TBuiltGeography();
  TBuiltGeography(TBuiltGeography&&) noexcept;
  ~TBuiltGeography();
};

// Loads the settings' sources, applies fix to the loaded shapes (a source
// fix, not a build step) and runs the base build.
TBuiltGeography BuildGeography(const TBaseGeographySettings& settings,
                               const std::function<void(TSHP&)>& fix = {});

// The settings that give a header's fields (the header's delimiter as
// "Other" with that character).
TBaseGeographySettings SettingsOfHeader(const TGeographyHeader& header);
// The county recipe: the shapefile "us_counties" of sourceFolder with GEOID
// and NAME and the county header. Raises std::runtime_error naming the file
// when it or a field is missing.
TBaseGeographySettings CountyGeographySettings(const QString& sourceFolder);
// The county geography: the recipe built with the Alaskan parts east of the
// antimeridian moved west; the IDs of records without a shape go to dropped.
TBuiltGeography BuildCountyGeographyFull(const QString& sourceFolder, QStringList* dropped = nullptr);
std::unique_ptr<TAlignmentZipcodes> BuildCountyGeography(const QString& sourceFolder,
                                                         QStringList* dropped = nullptr);
TGeographyHeader CountyGeographyHeader();

// Saves a built geography to fileName (raises "Cannot write file to disk" on
// failure) and its country outline, named after the set's country, as the
// same name with ".cbf", with "Country.csv" beside it.
void SaveBuiltGeography(const TBuiltGeography& built, const QString& fileName);

// Writes "Zoom.ini" (UTF-16, [DefaultZoom]) of the county geography through
// a temporary file; raises EIniWriteError when it cannot be written.
void WriteCountyZoom(const QString& fileName);

// The islands file beside a geography file: its name with the extension
// ".islands".
QString IslandsFileBeside(const QString& geographyFileName);
// Writes the islands file of the county geography through a temporary file:
// the outlying areas (Alaska, Hawaii, Puerto Rico and the Virgin Islands,
// Guam and the Northern Marianas, American Samoa), each by a box around its
// units, ignored until a run says otherwise, with a mainland city to serve
// it from. Raises std::runtime_error on failure.
void WriteCountyIslands(const QString& fileName);

// Writes the shared files of the "Common" folder into folder: the factory
// palettes "Color Palettes.json" and the thematic styles "ColorBrewer.tsf".
// Raises std::runtime_error on failure.
void WriteCommonFiles(const QString& folder);

// What an installation did: files written and files already present, and
// the cases the build of the geography reported (units it repaired).
struct TInstallReport {
  QStringList fInstalled;
  QStringList fKept;
  QStringList fBuildCases;
};

// Installs what is missing under the data root: the county geography, its
// country outline with "Country.csv" and its Zoom.ini into
// Velnar/Terivane/US/US Counties 2017/ (nothing of these when a geography of
// the same country, ShapeTypeID and version is installed anywhere), its
// islands file beside it (or beside that earlier install), every file of sourceFolder/common (but
// its SOURCE.md) into Velnar/Common/, every file of sourceFolder/terivane (but its
// SOURCE.md) into Velnar/Terivane/, every file of DefaultHelpFolder() into
// Velnar/Terivane/Help/, and the template deck packed from
// sourceFolder/pptx-template as Velnar/Terivane/Terivane Template.pptx when that
// folder holds no deck. Never overwrites a file but a help page that differs
// from the program's; every file is written through a temporary file. Raises
// std::runtime_error on failure.
TInstallReport InstallDataFiles(const QString& sourceFolder);
