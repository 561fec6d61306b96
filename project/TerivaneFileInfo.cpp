#include "project/TerivaneFileInfo.h"

#include <cmath>
#include <limits>

#include "model/BaseGeography.h"
#include "project/ProjectFile.h"

namespace {

QString StringMember(const TJsonValue& root, const char* name)
{
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsString())
    return QString();
  return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

std::int32_t IntegerMember(const TJsonValue& root, const char* name)
{
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsNumber())
    return 0;
  const TJsonValue& v = it->value;
  if (v.IsInt())
    return v.GetInt();
  const double d = v.GetDouble();
  if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min() ||
      d > std::numeric_limits<std::int32_t>::max())
    return 0;
  return std::int32_t(d);
}

} // namespace

TTerivaneFileInfo::TTerivaneFileInfo(const QString& fileName, const TBaseGeographyList& catalogue)
    : fFileName(fileName)
{
  const QByteArray text = LoadProjectFileText(fileName);
  auto document = std::make_unique<TJsonDocument>();
  try {
    *document = JsonParse(text, fileName);
  } catch (const EJsonError&) {
    return;
  }
  if (!document->IsObject())
    return;
  fJSON = std::move(document);
  const TJsonValue& root = *fJSON;
  fCopyright = StringMember(root, "Copyright Notice");
  fCountry = StringMember(root, "Country");
  fGeography = StringMember(root, "Description");
  fGeographyID = StringMember(root, "Shape ID");
  fCreatedVersion = IntegerMember(root, "Version of Geography");
  fBaseGeography = catalogue.Find(fCountry, fGeographyID, fCreatedVersion, false);
  fInstalledVersion = fBaseGeography ? fBaseGeography->FileVersion() : 0;
  fLoadError = false;
}

TTerivaneFileInfo::~TTerivaneFileInfo() = default;

bool TTerivaneFileInfo::IsTerivaneFile() const
{
  const QString notice = fCopyright.toUpper();
  return notice.contains(QLatin1String("VELNAR")) && notice.contains(QLatin1String("TERIVANE"));
}

bool TTerivaneFileInfo::HasAlignment() const
{
  if (!fJSON)
    return false;
  const auto it = fJSON->FindMember("Alignment");
  return it != fJSON->MemberEnd() && it->value.IsObject();
}

bool TTerivaneFileInfo::OldGeograph() const
{
  return !fBaseGeography || fBaseGeography->FileVersion() < fCreatedVersion;
}
