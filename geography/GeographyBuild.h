#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "geography/DataLoad.h"
#include "model/GeographyHeader.h"

class TAlignmentZipcodes;
class TGeoShape;
class TSHP;
class TStaticLayer;

// The delimiter entries of the variable-string data types, in list order.
enum TDelimiterChoice { dcSpace = 0, dcDash = 1, dcForwardSlash = 2, dcBackSlash = 3, dcOther = 4 };

// What the base-geography pages of the geography builder hold.
struct TBaseGeographySettings {
  // Source files and the positions of the chosen attribute fields.
  QString fPolygonFile;
  int fPolygonID = -1;
  int fPolygonName = -1;
  QString fPointFile;  // empty: polygons only
  int fPointID = -1;
  int fPointName = -1;

  // File properties.
  QString fCountry;       // the chosen country
  bool fOtherCountry = false;
  QString fTypedCountry;  // used when "Other" is chosen
  QString fDescription;
  QString fCopyright;
  int fVersion = 1;
  QString fShapeName;
  QString fShapeNamePlural;
  QString fExample;
  QString fShapeTypeID;
  QString fDateAsText;

  // Data type and its sheets.
  TShapeType fDataType = stNumeric;
  int fNumericCount = 5;
  QString fNumberFormat = QStringLiteral("00000");
  int fFixedCount = 3;
  TDelimiterChoice fDelimiter = dcDash;
  QString fDelimiterText = QStringLiteral(" ");
  TDelimiterChoice fDelimiter2 = dcDash;
  QString fDelimiterText2 = QStringLiteral(" ");
  int fCharacterOffset = 1;

  // Currency.
  QString fCurrency;
  QString fPrefix;
  QString fSuffix;
  int fDecimals = 0;
  bool fMiles = true;

  bool fNewExtension = true;  // ".vbf", else ".gbf"
  // The state layer of the vendor adjustment; none: the adjustment is off.
  const TStaticLayer* fFilter = nullptr;
};

// The country name of the settings: the typed one for "Other", trimmed.
QString SettingsCountry(const TBaseGeographySettings& settings);
// The header fields the settings give (the shape count excepted).
TGeographyHeader BaseGeographyHeader(const TBaseGeographySettings& settings);
// The delimiter character of an entry: the first character of the text for
// "Other", a space when that text is empty.
QChar DelimiterOf(TDelimiterChoice choice, const QString& text);

// The cases a build found that the user should look at; shown at its end as
// one list with one beep.
struct TBuildReport {
  QStringList fCases;
};

// Where a build saves: asks for the target through the prompts' save dialog,
// proposing the path (none when empty) and starting in its folder, or in the
// folder given; empty when cancelled. The proposed folder is created first.
// The mask is "*.ext"; ".ext" is the default extension.
QString AskBuildTarget(const QString& title, const QString& caption, const QString& mask, const QString& proposed,
                       const QString& folder = QString());

// The proposed path of a base geography: <data folder>/<Country>/<Description>/
// <Description>.vbf (or .gbf), each component made safe.
QString ProposedBaseFileName(const TBaseGeographySettings& settings);

// Loads the sources of the settings: the polygon shapefile, with the point
// shapefile appended when one is chosen. Raises EShapefileError.
std::unique_ptr<TSHP> LoadBuildSource(const TBaseGeographySettings& settings, const TOnDataProgress& onUpdate);

// The base geography of a loaded source: duplicates merged (blanks dropped),
// neighbours found, one unit per shape with its centre, valid parts and links,
// the vendor adjustment when the settings have a filter, point hosts. The
// random source is reseeded first, so the same input gives the same set.
std::unique_ptr<TAlignmentZipcodes> CreateBaseGeography(TSHP& shp, const TBaseGeographySettings& settings,
                                                        TBuildReport& report,
                                                        const TOnDataProgress& onUpdate = {});

// The vendor adjustment: reports doubtful links, gives enclosed pseudo rings to
// their enclaves and hands every other pseudo ring ("MX", then "MH") to a
// neighbour within the same filter area. A ring that finds no receiver stays
// in its unit, which then stays and is reported.
void CheckGeography(TAlignmentZipcodes& set, const TStaticLayer* filter, TBuildReport& report);
void CheckZipNeighbors(const TAlignmentZipcodes& set, TBuildReport& report);
void MergePseudoZipEnclaves(TAlignmentZipcodes& set);
void SplitPseudoZips(const QString& suffix, TAlignmentZipcodes& set, const TStaticLayer* filter,
                     TBuildReport& report);

// The dissolve of every polygon shape of the source, in true latitudes.
std::unique_ptr<TGeoShape> CountryOutlineOf(const TSHP& shp);
// The country outline file image: the name, then each ring's points as true
// latitude and longitude.
QByteArray CountryOutlineBytes(const QString& country, const TGeoShape& outline);
// Builds the outline of the source and saves it with "Country.csv" beside it.
// proposedBase is the base geography's path; the .cbf is proposed beside it.
// False when the save was cancelled.
bool CreateCountryOutline(const TSHP& shp, const QString& country, const QString& proposedBase,
                          const TOnDataProgress& onUpdate = {});
// Writes the outline and "Country.csv" to fileName and its folder.
void SaveCountryOutline(const QString& fileName, const QString& country, const TGeoShape& outline);

// The base build of the settings end to end: load, build, save (asking for
// the target), then the country outline. Returns the saved base path (empty
// when that save was cancelled).
QString ProcessShapefile(const TBaseGeographySettings& settings, TBuildReport& report,
                         const TOnDataProgress& onUpdate = {});

// The world background from a polygon shapefile of countries, the chosen field
// giving the names; saved as <data folder>/World/World.wbf unless the user
// chooses another target. False when cancelled.
bool CreateWorld(const QString& shapefile, int nameField, const TOnDataProgress& onUpdate = {});
// The world layer the build saves, for the given source.
class TWorldLayer;
std::unique_ptr<TWorldLayer> BuildWorldLayer(const QString& shapefile, int nameField,
                                             const TOnDataProgress& onUpdate = {});

// Upper-case hexadecimal text of length div 2 pairs, each pair one draw of
// 0..254 (never "FF").
QString RandomHexString(int length);
