/*
 * Reads a JSON file of demographic series and writes one chosen series into the zip codes of an
 * alignment. The constructor parses the whole text and takes the header from it, and the parsed
 * document stays in memory so that later imports need not open the file again. The geography IDs
 * are extracted at the first import and reused afterwards. IDs and values are matched by position
 * alone: the value at index i belongs to the ID at index i. A text that does not parse leaves an
 * object without a document, which the later steps treat as having no IDs and no data.
 */
#include "support/Json.h"

#include "geography/DemographicDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <stdexcept>
#include <vector>

#include "support/Parallel.h"

#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"

struct TDemographicDataFile::TDocument {
  TJsonDocument fDoc;
};

namespace {

// A value as text: strings as written, numbers in their shortest round-trip
// form, null as empty text, booleans as "true"/"false".
QString ValueText(const TJsonValue& v)
{
  // The integer tests come before IsNumber, which is true for integers too; a large whole number
  // thus keeps all its digits instead of passing through a double.
  if (v.IsString())
    return QString::fromUtf8(v.GetString(), int(v.GetStringLength()));
  if (v.IsInt64())
    return QString::number(v.GetInt64());
  if (v.IsUint64())
    return QString::number(v.GetUint64());
  if (v.IsNumber())
    return QString::number(v.GetDouble(), 'g', QLocale::FloatingPointShortest);
  if (v.IsBool())
    return v.GetBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

const TJsonValue* Member(const TJsonValue& object, const char* name)
{
  // FindMember may be called on an object only, so any other value counts as lacking the member.
  // The pointer returned points into the document and lives no longer than it.
  if (!object.IsObject())
    return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

QString StringMember(const TJsonValue& object, const char* name)
{
  const TJsonValue* v = Member(object, name);
  return v && v->IsString() ? ValueText(*v) : QString();
}

QStringList TextArray(const TJsonValue* v)
{
  QStringList list;
  // No element is skipped, whatever its type, because positions pair IDs with values: ["01001",
  // null, 501] gives "01001", "" and "501".
  if (v && v->IsArray()) {
    list.reserve(qsizetype(v->Size()));
    for (const TJsonValue& x : v->GetArray())
      list << ValueText(x);
  }
  return list;
}

}  // namespace

TDemographicDataFile::TDemographicDataFile(const QString& xFileName)
    : fFileName(xFileName), fDate(QStringLiteral("Not Defined")), fDescription(QFileInfo(xFileName).fileName())
{
  QFile f(xFileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Could not read the data file %1: %2")
                                 .arg(QDir::toNativeSeparators(xFileName), f.errorString())
                                 .toStdString());
  QByteArray text = f.readAll();
  // UTF-8 (with or without its mark) is parsed as it is; any other text is
  // decoded first.
  if (!text.startsWith("\xEF\xBB\xBF") && !QByteArrayView(text).isValidUtf8())
    text = DecodeUserText(text).toUtf8();
  try {
    auto doc = std::make_unique<TDocument>();
    doc->fDoc = JsonParse(text, xFileName);
    fRoot = std::move(doc);
  } catch (const EJsonError&) {
    return;  // listed without series
  }
  // With any other root the date and description set in the initializer list stay; ReadHeader
  // replaces both, with empty text where a member is missing or not a string.
  if (fRoot->fDoc.IsObject())
    ReadHeader();
}

TDemographicDataFile::~TDemographicDataFile() = default;

void TDemographicDataFile::ReadHeader()
{
  const TJsonValue& root = fRoot->fDoc;
  fDate = StringMember(root, "Date");
  fDescription = StringMember(root, "Description");
  const TJsonValue* type = Member(root, "Data Type");
  // The match is exact and case-sensitive: "numeric", a missing member or a non-string all give
  // ddtText.
  fDataType = type && type->IsString() && ValueText(*type) == QLatin1String("Numeric") ? ddtNumeric : ddtText;
  if (const TJsonValue* series = Member(root, "Series"); series && series->IsArray())
    fData = TextArray(series);
}

QString TDemographicDataFile::GetData(std::int32_t xIndex) const
{
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(xIndex).toStdString());
  return fData[xIndex];
}

void TDemographicDataFile::LoadGeoIDs()
{
  // The list is set even when there is nothing to read, so Import does not load again after an
  // empty result.
  fZipIDList = fRoot ? TextArray(Member(fRoot->fDoc, "Geo IDs")) : QStringList();
  ++fGeoIDLoads;
}

void TDemographicDataFile::Import(TSalesForceAlignment& xAlignment, const QString& xDataSeries,
                                  const TOnDataProgress& onProgress)
{
  if (!fZipIDList)
    LoadGeoIDs();
  ImportSeries(xAlignment, xDataSeries, onProgress, fDataType == ddtNumeric);
}

void TDemographicDataFile::ImportSeries(TSalesForceAlignment& xAlignment, const QString& xDataSeries,
                                        const TOnDataProgress& onProgress, bool numeric)
{
  TDataDefinition& dd = xAlignment.DataDefinition();
  std::int32_t column;
  // The definition is added before the data is looked up, so a series name without data still
  // leaves its column. The column index is taken as the last one: with three numeric series
  // before, the new one is column 3.
  if (numeric) {
    auto series = std::make_unique<TDataDefinitionElement>();
    series->SetName(xDataSeries);
    series->SetDataScope(desZipcode);
    dd.AddNumeric(std::move(series), true);
    column = dd.NumericCount() - 1;
  } else {
    auto series = std::make_unique<TZipcodeTextDataDefinitionElement>();
    series->SetName(xDataSeries);
    dd.AddZipcodeTextField(std::move(series), true);
    column = dd.ZipcodeTextCount() - 1;
  }
  const TJsonValue* data = fRoot ? Member(fRoot->fDoc, "Data") : nullptr;
  if (!data || !data->IsObject())
    return;
  const QByteArray name = xDataSeries.toUtf8();
  // StringRef only refers to the bytes of name, which must therefore outlive the lookup.
  auto it = data->FindMember(TJsonValue(rapidjson::StringRef(name.constData(), rapidjson::SizeType(name.size()))));
  if (it == data->MemberEnd() || !it->value.IsArray())
    return;
  const auto values = it->value.GetArray();
  const QStringList& ids = *fZipIDList;
  TAlignmentZipcodes& zips = xAlignment.Zipcode();
  // Surplus entries on the longer side are ignored: 5 values and 3 IDs give 3 pairs.
  const qsizetype n = std::min<qsizetype>(qsizetype(values.Size()), ids.size());
  // The IDs are looked up side by side (a lookup changes nothing); the values
  // are set in file order, so a repeated ID keeps its last value.
  std::vector<TZipcode*> found(std::size_t(std::max<qsizetype>(0, n)));
  // Each index writes only its own slot of found, which was sized beforehand, so the blocks need
  // no lock.
  par::parallel_for(par::blocked_range<qsizetype>(0, n, 1024), [&](const par::blocked_range<qsizetype>& range) {
    for (qsizetype i = range.begin(); i != range.end(); ++i)
      found[std::size_t(i)] = zips.Zipcode(ids[i]);
  });
  for (qsizetype i = 0; i < n; ++i) {
    // Reported at every 4096th index, starting with 0; at 8192 of 20000 IDs the fraction is about
    // 0.41. The divisor cannot be zero, as the loop runs only when there is an ID.
    if (i % 4096 == 0 && onProgress)
      onProgress(this, xDataSeries, double(i) / double(ids.size()));
    TZipcode* z = found[std::size_t(i)];
    // An ID that the alignment does not have is passed over, and its value is dropped.
    if (!z)
      continue;
    const TJsonValue& v = values[rapidjson::SizeType(i)];
    // A numeric column takes JSON numbers only: the string "12" or a null is stored as 0.
    if (numeric)
      z->SetNumbericData(column, v.IsNumber() ? v.GetDouble() : 0.0);
    else
      z->SetTextData(column, ValueText(v));
  }
}

QStringList ListDemographicDataFiles(const QString& thirdPartyFolder, const QString& geographyFile)
{
  QStringList files;
  const QStringList filter = {QStringLiteral("*.terivane_data")};
  for (const QString& folder : {thirdPartyFolder, geographyFile.isEmpty() ? QString() : QFileInfo(geographyFile).path()}) {
    // An empty path would make QDir use the current directory, whose files do not belong in the
    // list.
    if (folder.isEmpty())
      continue;
    const QDir dir(folder);
    // Names are sorted within a folder only; the files of the third-party folder come first.
    for (const QString& name : dir.entryList(filter, QDir::Files | QDir::Readable, QDir::Name))
      files << dir.filePath(name);
  }
  return files;
}
