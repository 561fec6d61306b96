/*
 * Reads the islands of a geography from a JSON file beside it and tags zip codes with the island
 * they lie on. TIslandList::Load drives this: it derives the file name, lets each island and link
 * read its own object, looks up the zip code at each link's location and marks the zip codes last.
 * An island's position in the list is the number stored in the zip codes, so reordering the
 * islands calls for marking again.
 */
#include "optimizer/Islands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "geometry/Projection.h"
#include "model/AlignmentZipcodes.h"
#include "model/ParallelLoop.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"

namespace {

// Indexed by the value of TIslandStatus, so the order must follow the enum: isDedicated is 1 and
// picks the second name.
constexpr const char* kStatusNames[] = {"isIgnored", "isDedicated", "isRemote"};

// [longitude, true latitude] as (longitude, Mercator latitude); false for an
// array of another length.
bool ReadCorner(const TJsonValue& value, double& longitude, double& latitude)
{
  if (!value.IsArray() || value.Size() != 2)
    return false;
  longitude = JsonValueAsFloat(value[0]);
  // Zip code locations are tested against these values unconverted, so the Mercator conversion has
  // to happen here, on reading.
  latitude = LatitudeToMercator(JsonValueAsFloat(value[1]));
  return true;
}

}  // namespace

QString IslandStatusName(TIslandStatus value) { return QString::fromLatin1(kStatusNames[value]); }

bool IslandStatusFromName(const QString& name, TIslandStatus& value)
{
  for (int i = 0; i < 3; ++i)
    if (name == QLatin1String(kStatusNames[i])) {
      value = TIslandStatus(i);
      return true;
    }
  return false;
}

void TIslandLink::ReadProperties(const TJsonValue& xNode)
{
  JsonReadString(xNode, fName, "Name", QString());
  if (const TJsonValue* location = JsonReadArray(xNode, "Location"))
    ReadCorner(*location, fLongitude, fLatitude);
}

void TIsland::ReadProperties(const TJsonValue& xNode)
{
  JsonReadString(xNode, fName, "Name", QString());
  if (const TJsonValue* box = JsonReadObject(xNode, "Box"))
    for (const char* corner : {"Maximum", "Minimum"})
      if (const TJsonValue* at = JsonReadArray(*box, corner)) {
        double longitude = 0, latitude = 0;
        if (ReadCorner(*at, longitude, latitude))
          fBox.Add(longitude, latitude);
      }
  // Set before the lookup because IslandStatusFromName leaves its argument alone for an unknown
  // name.
  fStatus = isIgnored;
  QString status;
  JsonReadString(xNode, status, "Status", QString());
  IslandStatusFromName(status, fStatus);
  if (const TJsonValue* links = JsonReadArray(xNode, "Possible Links"))
    for (const TJsonValue& element : links->GetArray())
      if (element.IsObject()) {
        auto link = std::make_unique<TIslandLink>();
        link->ReadProperties(element);
        fLink.push_back(std::move(link));
      }
}

// The sum is tested, not each part: data of 3 and -3 gives 0 and is not counted.
std::int32_t TIsland::ZipsWithValue(std::int32_t xIndex) const
{
  std::int32_t count = 0;
  for (const TZipcode* z : fZipcodes)
    if (z->GetNumbericData(xIndex) + z->GetAccountData(xIndex) > 0)
      ++count;
  return count;
}

TIsland* TIslandList::Add(std::unique_ptr<TIsland> island)
{
  // Taken before the push, when Count() is still the position the island will get: 0 for the
  // first.
  island->SetIndex(Count());
  fList.push_back(std::move(island));
  return fList.back().get();
}

QString TIslandList::FileName(const QString& geographyFileName)
{
  const QFileInfo info(geographyFileName);
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last extension goes: "east.v2.json" gives "east.v2.islands", and "east" gives
  // "east.islands".
  return info.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral(".islands"));
}

void TIslandList::ReadProperties(const TJsonValue& root)
{
  Clear();
  if (!root.IsObject())
    return;
  if (const TJsonValue* islands = JsonReadArray(root, "Islands"))
    for (const TJsonValue& element : islands->GetArray())
      if (element.IsObject()) {
        auto island = std::make_unique<TIsland>();
        island->ReadProperties(element);
        Add(std::move(island));
      }
}

void TIslandList::Load(TSalesForceAlignment& xAlignment)
{
  TAlignmentZipcodes& zips = xAlignment.Zipcode();
  const QString fileName = FileName(zips.FileName());
  // Returning before Clear keeps the islands and zip code marks of an earlier load.
  if (zips.FileName().isEmpty() || !QFileInfo::exists(fileName))
    return;
  Clear();
  // A damaged file is reported once and gives no islands.
  TJsonDocument doc;
  // Reading may stop after some islands were added, so the list is emptied again rather than left
  // half filled.
  if (ReadJsonSettingsObject(fileName, doc) && !ReadInstalledFile(fileName, [&] { ReadProperties(doc); }))
    Clear();
  for (const std::unique_ptr<TIsland>& island : fList)
    for (const std::unique_ptr<TIslandLink>& link : island->Link())
      link->SetZipcode(zips.Find(TGeoPoint(link->Longitude(), link->Latitude()), 0));
  std::vector<TZipcode*> all;
  all.reserve(std::size_t(zips.Count()));
  for (const auto& z : zips.ZipcodeList())
    all.push_back(z.get());
  // Runs for an empty list too, which resets marks left by earlier islands to -1.
  MarkZipcodes(all);
}

void TIslandList::MarkZipcodes(const std::vector<TZipcode*>& zips) const
{
  // Each step writes to its own zip code and only reads the islands, so the list must not change
  // meanwhile.
  ParallelForEach(std::int32_t(zips.size()), [&](std::int32_t i) {
    TZipcode* z = zips[std::size_t(i)];
    z->SetIslandIndex(IslandAtPoint(z->Location()));
  });
}

std::int32_t TIslandList::DedicatedIslandFTEs() const
{
  std::int32_t sum = 0;
  for (const std::unique_ptr<TIsland>& island : fList)
    if (island->Status() == isDedicated)
      sum += island->FTEs();
  return sum;
}

// Where boxes overlap the lower index wins: a point in boxes 1 and 3 gives 1.
std::int32_t TIslandList::IslandAtPoint(double longitude, double latitude) const
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i]->Box().PointInBox(longitude, latitude))
      return std::int32_t(i);
  return -1;
}

std::int32_t TIslandList::IslandAtPoint(const TGeoPoint& xPoint) const
{
  return IslandAtPoint(xPoint.Longitude(), xPoint.Latitude());
}
