#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "model/GeographyHeader.h"

class TAlignmentZipcodes;
class TSHP;

// The geography that the program starts on, built from the county shapefile
// shipped with the sources, and the shared files installed beside it.

// Name of the installed file, in the country folder "US".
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

// One unit per shape of a prepared reader, in reader order: location at the
// shape's centre, one ring per valid part, links to the adjacent shapes; the
// set takes the given header fields. Beeps (through the prompts) when a
// centre lies outside its shape or a shape is adjacent to its own ID.
std::unique_ptr<TAlignmentZipcodes> CreateBaseGeography(const TSHP& shp, const TGeographyHeader& header);

// Moves the parts lying wholly at positive longitudes of the shapes whose ID
// is in ids by -360 degrees, so that no such shape spans the antimeridian.
void ShiftEasternParts(TSHP& shp, const QStringList& ids);

// The county geography: the shapefile "us_counties" of sourceFolder read with
// GEOID and NAME, null shapes dropped (their IDs go to dropped), Alaskan parts
// east of the antimeridian moved west, duplicates merged, neighbours found.
// Raises std::runtime_error naming the file when it is missing or damaged.
std::unique_ptr<TAlignmentZipcodes> BuildCountyGeography(const QString& sourceFolder,
                                                         QStringList* dropped = nullptr);
TGeographyHeader CountyGeographyHeader();

// Writes "Zoom.ini" (UTF-16, [DefaultZoom]) of the county geography through
// a temporary file; raises EIniWriteError when it cannot be written.
void WriteCountyZoom(const QString& fileName);

// Writes the country outline of a geography (".cbf"): the dissolve of every
// unit's shape, under the country name "United States", through a temporary
// file.
void WriteCountryOutlineOf(const TAlignmentZipcodes& set, const QString& fileName);

// Writes the shared files of the "Common" folder into folder: the factory
// palettes "Color Palettes.json" and the thematic styles "ColorBrewer.tsf".
// Raises std::runtime_error on failure.
void WriteCommonFiles(const QString& folder);

// What an installation did: files written and files already present.
struct TInstallReport {
  QStringList fInstalled;
  QStringList fKept;
};

// Installs what is missing under the data root: the county geography, its
// country outline and its Zoom.ini into Velnar/Terivane/US/, every file of sourceFolder/common (but
// its SOURCE.md) into Velnar/Common/, every file of sourceFolder/terivane (but its
// SOURCE.md) into Velnar/Terivane/, and the template deck packed from
// sourceFolder/pptx-template as Velnar/Terivane/Terivane Template.pptx when that
// folder holds no deck. Never overwrites a file; every file is
// written through a temporary file. Raises std::runtime_error on failure.
TInstallReport InstallDataFiles(const QString& sourceFolder);
