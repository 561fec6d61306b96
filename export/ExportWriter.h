#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "export/ExportFeature.h"
#include "support/TaskProgress.h"

class TJsonWriter;

// The maker's web address, written by the geographic writers as their
// source note.
inline const QString kExportMakerAddress = QStringLiteral("https://velnar.example/terivane");

// The options every writer is made with.
class TExportWriterOptions {
public:
  // Fill opacity, 0..1.
  double Opacity() const { return fOpacity; }
  void SetOpacity(double v) { fOpacity = v; }
  int BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int v) { fBorderWidth = v; }
  int CoordinateDecimals() const { return fCoordinateDecimals; }
  void SetCoordinateDecimals(int v) { fCoordinateDecimals = v; }
  // KML only: a zipped .kmz instead of .kml.
  bool Compress() const { return fCompress; }
  void SetCompress(bool v) { fCompress = v; }
  // Carried along; the collector has its own switch.
  bool RemoveRedundant() const { return fRemoveRedundant; }
  void SetRemoveRedundant(bool v) { fRemoveRedundant = v; }
  // JSON writers: indented instead of compact text.
  bool Indent() const { return fIndent; }
  void SetIndent(bool v) { fIndent = v; }

private:
  double fOpacity = 0.4;
  int fBorderWidth = 2;
  int fCoordinateDecimals = 6;
  bool fCompress = false;
  bool fRemoveRedundant = false;
  bool fIndent = true;
};

// A writer of one geographic file format. Each concrete writer also has the
// class-level FormatName, FileExtension and FileFilter (static functions).
class TExportWriter {
public:
  explicit TExportWriter(std::unique_ptr<TExportWriterOptions> options);
  virtual ~TExportWriter();
  TExportWriter(const TExportWriter&) = delete;
  TExportWriter& operator=(const TExportWriter&) = delete;

  const TExportWriterOptions& Options() const { return *fOptions; }
  const TOnTaskProgress& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TOnTaskProgress v) { fOnProgress = std::move(v); }

  // Writes the collection to the file, leaving the collection unchanged. An
  // empty collection writes nothing; so does a target the user chose to
  // skip because it is open elsewhere. Returns the failure text for the
  // caller to show ("Error saving " + file name), or an empty text; a failed
  // write leaves an existing file as it was.
  virtual QString WriteCollection(const QString& fileName, const TExportFeatureCollection& collection) = 0;

protected:
  // Progress before feature index of count, with a null sender.
  void ReportProgress(const QString& caption, int index, int count) const;
  // Hands each feature with its index to handle, in order, after reporting
  // progress with the caption prefix followed by the feature's name.
  template <typename THandle>
  void ForEachFeature(const TExportFeatureCollection& collection, const QString& prefix, THandle handle) const
  {
    const int n = collection.Count();
    for (int i = 0; i < n; ++i) {
      const TExportFeature& feature = *collection.Features()[std::size_t(i)];
      if (fOnProgress)
        ReportProgress(prefix + feature.Name(), i, n);
      handle(feature, std::size_t(i));
    }
  }

private:
  std::unique_ptr<TExportWriterOptions> fOptions;
  TOnTaskProgress fOnProgress;
};

// Points of every ring of the collection's polygon features.
std::size_t CollectionRingPoints(const TExportFeatureCollection& collection);

// Room a text of the collection takes, about: perPoint bytes per ring point,
// perFeature per feature besides its ID and name (written twice) and
// perProperty per property besides its name and value (a number taken as 24
// characters).
std::size_t CollectionTextEstimate(const TExportFeatureCollection& collection, std::size_t perPoint,
                                   std::size_t perFeature, std::size_t perProperty);


// Colour text of the JSON formats: "#RRGGBB", upper case.
QString ExportColorText(TColor color);

// Writes a number with at most 15 significant digits, without a fraction
// part when it is integral; a NaN or an infinity raises EJsonError.
void WriteJsonNumber(TJsonWriter& writer, double value);

// The member names of the feature's properties in a properties object that
// already holds (or will hold) the reserved names: a name used before in
// that object takes " (2)", " (3)" and so on.
std::vector<QString> UniquePropertyNames(const TExportFeature& feature, const std::vector<QString>& reserved);

// The feature's properties as members of an open object, under the names
// given (one per property): numbers for numeric properties (null for one
// that is not finite), else strings.
void WriteJsonProperties(TJsonWriter& writer, const TExportFeature& feature, const std::vector<QString>& names);

// Into an open properties object: the feature's properties, named apart
// from the style members (reserved, the first three being "fill",
// "fill-opacity" and "stroke"), then those three members. The caller adds
// any further style members.
void WriteJsonStyledProperties(TJsonWriter& writer, const TExportFeature& feature,
                               const std::vector<QString>& reserved, double opacity);

// Saves JSON text: asks EnsureFileClosed first (a skip writes nothing and
// returns an empty text), then writes UTF-8 without byte-order mark through
// a temporary file renamed over the target. The failure text, or empty.
QString SaveJsonText(const QString& fileName, const QByteArray& text);

// The JSON writers' save: nothing for an empty collection, else the text
// that build makes, saved as SaveJsonText does. A collection with a
// coordinate that is not finite writes nothing and fails naming its feature;
// a text that cannot be made (EJsonError) fails with the error's reason.
QString SaveJsonDocument(const QString& fileName, const TExportFeatureCollection& collection,
                         const std::function<QByteArray()>& build);

// The failure text of a save, with its reason when there is one.
QString ExportSaveError(const QString& fileName, const QString& reason = QString());

// Why the collection's geometry cannot be written as JSON (a coordinate that
// is not a finite number, naming its feature), or empty.
QString NonFiniteCoordinateReason(const TExportFeatureCollection& collection);
// That reason for one feature.
QString NonFiniteCoordinateText(const QString& id, const QString& name);
