#pragma once
// The legacy binary model record (TSalesForceAlignment::Put and Get) and the
// stand-alone model file of TSalesForceAlignment::SaveToFile.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TBinaryReader;
class TBinaryWriter;
class TSalesForceAlignment;

// The record version written; readers take 1 to 3.
constexpr std::int32_t kLegacyModelVersion = 3;
// The format number of the stand-alone model file.
constexpr std::int32_t kLegacyModelFileFormat = 8;

// One entry of the zip-code, account and person assignment sections: a zip
// code's ID with its true latitude and longitude, and a territory position
// (-1 for none). The territory-centre section has the first three fields.
struct TLegacyLocation {
  QString fID;
  double fLatitude = 0;
  double fLongitude = 0;
  std::int32_t fTerritory = -1;
};
void WriteLegacyLocation(TBinaryWriter& s, const TLegacyLocation& entry);
TLegacyLocation ReadLegacyLocation(TBinaryReader& s);

// The title string that opens the stand-alone model file.
QString LegacyModelFileTitle(int year);

// The header of the stand-alone model file.
struct TLegacyModelFileHeader {
  QString fTitle;
  std::int32_t fFormat = 0;
  QString fCountry;
  QString fDescription;
  QString fShapeTypeID;
  std::int32_t fGeographyVersion = 0;
};
// The title of the year, format 8, the zip-code set's Country, Description,
// ShapeTypeID and GeographyVersion, then the uncompressed model record.
QByteArray LegacyModelFileImage(const TSalesForceAlignment& alignment, int year);
// Another format than 8 raises EStreamError.
TLegacyModelFileHeader ReadLegacyModelFileHeader(TBinaryReader& s);
