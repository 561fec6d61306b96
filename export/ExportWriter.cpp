/*
 * Gives the geographic writers their common parts: a base class with options and progress, text
 * size estimates, JSON helpers for colours, numbers and property names, and the save path.
 * SaveJsonDocument drives a save in a fixed order: empty check, coordinate check, building the
 * whole text, then SaveJsonText for the disk. Failures travel as returned text, and an empty text
 * means that the file was saved or that there was nothing to write.
 */
#include "support/Json.h"

#include "export/ExportWriter.h"

#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/Files.h"

TExportWriter::TExportWriter(std::unique_ptr<TExportWriterOptions> options) : fOptions(std::move(options))
{
  // Options() dereferences the pointer unchecked, so a null argument is replaced by default
  // options here.
  if (!fOptions)
    fOptions = std::make_unique<TExportWriterOptions>();
}

TExportWriter::~TExportWriter() = default;

void TExportWriter::ReportProgress(const QString& caption, int index, int count) const
{
  // The count test also keeps the division from a zero divisor. ForEachFeature reports before the
  // work, so four features give 0, 0.25, 0.5 and 0.75, not 1.
  if (fOnProgress && count > 0)
    fOnProgress(nullptr, caption, double(index) / double(count));
}

std::size_t CollectionRingPoints(const TExportFeatureCollection& collection)
{
  std::size_t n = 0;
  for (const TExportFeature* f : collection.Features())
    for (const TExportPolygon& p : f->Polygons()) {
      n += p.OuterRing().Points().size();
      for (const TExportRing& h : p.Holes())
        n += h.Points().size();
    }
  return n;
}

std::size_t CollectionTextEstimate(const TExportFeatureCollection& collection, std::size_t perPoint,
                                   std::size_t perFeature, std::size_t perProperty)
{
  // An estimate, not a bound: QString sizes count UTF-16 units, and a non-ASCII character can take
  // more bytes than that in UTF-8.
  std::size_t n = CollectionRingPoints(collection) * perPoint;
  for (const TExportFeature* f : collection.Features()) {
    n += perFeature + std::size_t(f->ID().size() + f->Name().size()) * 2;
    for (const TExportProperty& p : f->Properties())
      n += perProperty + std::size_t(p.Name().size()) + (p.IsNumeric() ? 24 : std::size_t(p.ValueStr().size()));
  }
  return n;
}

QString ExportColorText(TColor color)
{
  // Written per feature: built directly rather than through number formatting.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const TColor rgb = ResolveColor(color);
  const std::uint8_t parts[3] = {RedOf(rgb), GreenOf(rgb), BlueOf(rgb)};
  QChar text[7] = {QLatin1Char('#')};
  for (int i = 0; i < 3; ++i) {
    // High four bits first, then the low four: a part of 79 (0x4F) gives 79 >> 4 = 4 and 79 & 15 =
    // 15, hence "4F".
    text[1 + 2 * i] = QLatin1Char(kDigits[parts[i] >> 4]);
    text[2 + 2 * i] = QLatin1Char(kDigits[parts[i] & 15]);
  }
  return QString(text, 7);
}

void WriteJsonNumber(TJsonWriter& writer, double value)
{
  // Tested first because to_chars would write "nan" or "inf", which RawValue would put into the
  // JSON.
  if (!std::isfinite(value))
    throw EJsonError("Cannot write JSON number: not a finite value");
  char text[32];
  // Fifteen digits hide binary noise: 0.1 + 0.2 comes out as 0.3. Sign, digits, point and exponent
  // fit well within 32 characters, so the error code needs no test.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  writer.RawValue(text, std::size_t(result.ptr - text));
}

std::vector<QString> UniquePropertyNames(const TExportFeature& feature, const std::vector<QString>& reserved)
{
  // A feature has a handful of properties: a linear search beats hashing.
  std::vector<QString> used(reserved);
  used.reserve(reserved.size() + feature.Properties().size());
  auto isUsed = [&used](const QString& name) { return std::find(used.begin(), used.end(), name) != used.end(); };
  for (const TExportProperty& p : feature.Properties()) {
    QString name = p.Name();
    // The number is added to the original name, not to the last attempt. With "fill" reserved, the
    // properties "fill", "A", "A" become "fill (2)", "A", "A (2)".
    for (int n = 2; isUsed(name); ++n)
      name = p.Name() + QStringLiteral(" (%1)").arg(n);
    used.push_back(name);
  }
  // Cuts off the reserved names, so that entry i belongs to property i, as WriteJsonProperties
  // expects.
  return std::vector<QString>(used.begin() + std::ptrdiff_t(reserved.size()), used.end());
}

void WriteJsonProperties(TJsonWriter& writer, const TExportFeature& feature, const std::vector<QString>& names)
{
  const auto& properties = feature.Properties();
  for (std::size_t i = 0; i < properties.size(); ++i) {
    writer.Key(names[i]);
    if (properties[i].IsNumeric() && !std::isfinite(properties[i].ValueNum()))
      writer.Null(); // JSON has no NaN or infinity: a missing value
    else if (properties[i].IsNumeric())
      WriteJsonNumber(writer, properties[i].ValueNum());
    else
      writer.String(properties[i].ValueStr());
  }
}

void WriteJsonStyledProperties(TJsonWriter& writer, const TExportFeature& feature,
                               const std::vector<QString>& reserved, double opacity)
{
  WriteJsonProperties(writer, feature, UniquePropertyNames(feature, reserved));
  writer.Key("fill");
  writer.String(ExportColorText(feature.FillColor()));
  writer.Key("fill-opacity");
  // An opacity that is not finite raises EJsonError here, unlike a property value, which becomes
  // null.
  WriteJsonNumber(writer, opacity);
  writer.Key("stroke");
  writer.String(ExportColorText(feature.StrokeColor()));
}

QString ExportSaveError(const QString& fileName, const QString& reason)
{
  const QString text = QStringLiteral("Error saving ") + fileName;
  return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

QString NonFiniteCoordinateReason(const TExportFeatureCollection& collection)
{
  const auto finite = [](double longitude, double latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude);
  };
  for (const TExportFeature* f : collection.Features()) {
    // Longitude and latitude are tested for point features only; other features are judged by
    // their rings.
    bool ok = f->GeometryType() != egtPoint || finite(f->Longitude(), f->Latitude());
    for (const TExportPolygon& p : f->Polygons()) {
      const auto ringOk = [&](const TExportRing& ring) {
        return std::all_of(ring.Points().begin(), ring.Points().end(),
                           [&](const TExportCoord& c) { return finite(c.Longitude, c.Latitude); });
      };
      ok = ok && ringOk(p.OuterRing()) && std::all_of(p.Holes().begin(), p.Holes().end(), ringOk);
    }
    if (!ok)
      return NonFiniteCoordinateText(f->ID(), f->Name());
  }
  return QString();
}

QString NonFiniteCoordinateText(const QString& id, const QString& name)
{
  // The two-argument arg replaces both markers in one pass, so a "%2" inside the ID stays as it
  // is.
  return QStringLiteral("the feature \"%1\" (%2) has a coordinate that is not a finite number, "
                        "which the file cannot hold")
      .arg(id, name);
}

QString SaveJsonText(const QString& fileName, const QByteArray& text)
{
  if (!EnsureFileClosed(fileName))
    return QString();
  QSaveFile file(fileName);
  // The commit comes last and only after a complete write. Without it QSaveFile discards its
  // temporary file and the target keeps its old content.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    return ExportSaveError(fileName);
  return QString();
}

QString SaveJsonDocument(const QString& fileName, const TExportFeatureCollection& collection,
                         const std::function<QByteArray()>& build)
{
  if (collection.Features().empty())
    return QString();
  // Checked before the build so that the message can name the feature; the error from
  // WriteJsonNumber cannot.
  if (const QString reason = NonFiniteCoordinateReason(collection); !reason.isEmpty())
    return ExportSaveError(fileName, reason);
  QByteArray text;
  // Only EJsonError becomes a failure text; other exceptions pass to the caller. The file has not
  // been opened yet at this point.
  try {
    text = build();
  } catch (const EJsonError& e) {
    return ExportSaveError(fileName, QString::fromUtf8(e.what()));
  }
  return SaveJsonText(fileName, text);
}
