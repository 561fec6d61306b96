#pragma once
// An outside provider's data file (".terivane_data"): one JSON document with
// a description, a date, the kind of its series, the series names, the
// zip-code IDs and one value array per series. A series is imported as a new
// zip-code data series of an alignment.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "geography/DataLoad.h"

class TSalesForceAlignment;

enum TDemographicDataType { ddtNumeric, ddtText };

class TDemographicDataFile {
public:
  // Reads and parses the file. A text that is not JSON, or a root that is
  // not an object, gives the file's name, "Not Defined", numeric and no
  // series; a file that cannot be read raises naming it.
  explicit TDemographicDataFile(const QString& xFileName);
  ~TDemographicDataFile();
  TDemographicDataFile(const TDemographicDataFile&) = delete;
  TDemographicDataFile& operator=(const TDemographicDataFile&) = delete;

  const QString& FileName() const { return fFileName; }
  const QString& Date() const { return fDate; }
  const QString& Description() const { return fDescription; }
  TDemographicDataType DataType() const { return fDataType; }
  bool HasDocument() const { return fRoot != nullptr; }
  std::int32_t Count() const { return std::int32_t(fData.size()); }
  // The series name at the index; out of range raises.
  QString GetData(std::int32_t xIndex) const;
  // How often the ID list was read (once per file at most).
  int GeoIDLoads() const { return fGeoIDLoads; }

  // Adds the series as a new zip-code series: values by ID, current codes
  // only; IDs the geography lacks are skipped, values past the last ID are
  // left out, and a missing value array gives an empty series.
  void Import(TSalesForceAlignment& xAlignment, const QString& xDataSeries, const TOnDataProgress& onProgress);

private:
  struct TDocument;
  void ReadHeader();
  void LoadGeoIDs();
  void ImportSeries(TSalesForceAlignment& xAlignment, const QString& xDataSeries, const TOnDataProgress& onProgress,
                    bool numeric);

  QString fFileName;
  QStringList fData;
  std::optional<QStringList> fZipIDList;
  std::unique_ptr<TDocument> fRoot;
  QString fDate;
  QString fDescription;
  TDemographicDataType fDataType = ddtNumeric;
  int fGeoIDLoads = 0;
};

// The data files of a geography: "*.terivane_data" directly in the
// outside-data folder, then directly in the geography file's folder.
QStringList ListDemographicDataFiles(const QString& thirdPartyFolder, const QString& geographyFile);
