#include "support/Json.h"

#include "export/ExportWriter.h"

#include <QSaveFile>
#include <QSet>
#include <charconv>
#include <cmath>

#include "support/Files.h"

TExportWriter::TExportWriter(std::unique_ptr<TExportWriterOptions> options) : fOptions(std::move(options))
{
  if (!fOptions)
    fOptions = std::make_unique<TExportWriterOptions>();
}

TExportWriter::~TExportWriter() = default;

void TExportWriter::ReportProgress(const QString& caption, int index, int count) const
{
  if (fOnProgress && count > 0)
    fOnProgress(nullptr, caption, double(index) / double(count));
}

QString ExportColorText(TColor color) { return ColorToHex(color, QStringLiteral("#")); }

void WriteJsonNumber(TJsonWriter& writer, double value)
{
  if (!std::isfinite(value))
    throw EJsonError("Cannot write JSON number: not a finite value");
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  writer.RawValue(text, std::size_t(result.ptr - text));
}

std::vector<QString> UniquePropertyNames(const TExportFeature& feature, const std::vector<QString>& reserved)
{
  QSet<QString> used(reserved.begin(), reserved.end());
  std::vector<QString> names;
  names.reserve(feature.Properties().size());
  for (const TExportProperty& p : feature.Properties()) {
    QString name = p.Name();
    for (int n = 2; used.contains(name); ++n)
      name = p.Name() + QStringLiteral(" (%1)").arg(n);
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

void WriteJsonProperties(TJsonWriter& writer, const TExportFeature& feature, const std::vector<QString>& names)
{
  const auto& properties = feature.Properties();
  for (std::size_t i = 0; i < properties.size(); ++i) {
    writer.Key(names[i]);
    if (properties[i].IsNumeric())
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
  WriteJsonNumber(writer, opacity);
  writer.Key("stroke");
  writer.String(ExportColorText(feature.StrokeColor()));
}

QString ExportSaveError(const QString& fileName) { return QStringLiteral("Error saving ") + fileName; }

QString SaveJsonText(const QString& fileName, const QByteArray& text)
{
  if (!EnsureFileClosed(fileName))
    return QString();
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    return ExportSaveError(fileName);
  return QString();
}

QString SaveJsonDocument(const QString& fileName, const TExportFeatureCollection& collection,
                         const std::function<QByteArray()>& build)
{
  if (collection.Features().empty())
    return QString();
  QByteArray text;
  try {
    text = build();
  } catch (const EJsonError&) {
    return ExportSaveError(fileName);
  }
  return SaveJsonText(fileName, text);
}
