#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "geography/DataLoad.h"
#include "support/Colors.h"

class TCityList;
class TPreferences;
class TRoadsLayer;

// What the road page of the geography builder holds.
struct TRoadSettings {
  QString fShapefile;  // the line shapefile
  int fNameField = -1;
  QString fRoadType;   // as typed
  int fAppearAt = 186;
  int fMaxWidth = 3;
  int fMaxWidthAt = 1672;
  int fSpeed = 50;
  TColor fColor = 16777215;
};

// One road per part of every record, in file order, named after the record;
// not simplified. Raises EShapefileError for a file that cannot be read.
std::unique_ptr<TRoadsLayer> BuildRoads(const TRoadSettings& settings, const TOnDataProgress& onUpdate = {});
// The road build end to end: build, ask for the target (proposed beside the
// shapefile, the dialog starting in startFolder), then simplify and save.
// False when the save was cancelled.
bool CreateRoads(const TRoadSettings& settings, const QString& startFolder, const TOnDataProgress& onUpdate = {});

// What the town pages of the geography builder hold. Columns count from 0.
struct TTownSettings {
  QString fWorkbook;
  int fNameColumn = -1;
  int fLatitudeColumn = -1;
  int fLongitudeColumn = -1;
  int fPopulationColumn = -1;
  QString fFontName;
  int fFontSize = 14;
  int fPopulationThreshold = 400000;
};

// The towns of every row of the workbook's active sheet, title row included:
// a row with a name that is not blank and latitude x longitude not 0. The
// population is rounded half to even, 0 for a negative value, and 0 becomes
// 100 less the name's length. The visibility is not computed yet.
std::unique_ptr<TCityList> ReadTowns(const TTownSettings& settings, const TPreferences* preferences);
// The town build end to end: read, rank, ask for the target (proposed as
// "Cities.tcd" in the data folder), save. A workbook without towns gives the
// error box and writes nothing. False when nothing was written.
bool CreateTowns(const TTownSettings& settings, const TPreferences* preferences,
                 const TOnDataProgress& onUpdate = {});
// Asks for the workbook to write the point shapefile's attributes and
// coordinates to (proposed beside it, the dialog starting in startFolder)
// and writes it. The chosen path; empty when cancelled.
QString ConvertTownShapefile(const QString& shapefile, const QString& startFolder);

struct TPackContents;
// The pack build: asks for the target and writes the installed geography
// with the chosen side files and a "ReadMe.txt" of the description lines.
// False when the save was cancelled. Raises std::runtime_error for a
// geography outside the data folder or fewer than two levels below it.
bool CreateGeographyPack(const QString& geographyFile, const TPackContents& contents, const QStringList& readMe);
