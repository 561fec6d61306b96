/*
 * Keeps a list of recently used paths in memory and mirrors it in a JSON settings file. The
 * constructor fills the list through Refresh, the user's actions change it in memory only, and the
 * destructor writes it out through Save. Refresh starts from the file again, not from the list in
 * memory. Pinned entries stand before unpinned ones, and the insert positions rely on that order.
 * fChanged records that the user changed something, which Save asks for before it replaces a
 * damaged file.
 */
#include "project/MRU.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "project/JsonFileText.h"
#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/JsonSettings.h"
#include "support/Prompts.h"

namespace {

// A folder of that name gives false, which SetAllowFolder relies on to drop folders.
bool FileExists(const QString& name)
{
  const QFileInfo info(name);
  return info.exists() && info.isFile();
}

bool FolderExists(const QString& name)
{
  const QFileInfo info(name);
  return info.exists() && info.isDir();
}

}  // namespace

TMRU::TMRU(const QString& appName, int maximum) : fAppName(appName), fMaximum(maximum)
{
  Refresh();
}

TMRU::~TMRU()
{
  Save();
}

void TMRU::Tell()
{
  if (fOnAddRecentFiles)
    fOnAddRecentFiles(this, fFileList);
}

int TMRU::PinnedCount() const
{
  return int(std::count_if(fFileList.begin(), fFileList.end(), [](const TMRUEntry& e) { return e.fPinned; }));
}

// The path is set before the read, so that a later Save has its target even when nothing could be
// read. In that case the list stays empty, and neither Save nor Tell runs here.
void TMRU::Refresh()
{
  fFileList.clear();
  fJSON = GetDataFolder(fAppName) + QStringLiteral("MRU.json");
  TJsonDocument doc;
  if (!ReadJsonSettingsObject(fJSON, doc))
    return;
  // A maximum below 1 would drop every entry: it is of no use.
  JsonReadSettingInteger(doc, fMaximum, "Maximum Capacity", 1, std::numeric_limits<std::int32_t>::max());
  JsonReadBoolean(doc, fAllowFolders, "Allow Folders", false);
  if (const TJsonValue* files = JsonReadArray(doc, "Most Recently Used Files")) {
    for (const TJsonValue& element : files->GetArray()) {
      if (!element.IsObject())
        continue;
      TMRUEntry entry;
      JsonReadString(element, entry.fFileName, "File Name", QString());
      JsonReadBoolean(element, entry.fPinned, "Pinned", false);
      if (entry.fFileName.isEmpty() || !QFileInfo::exists(entry.fFileName))
        continue;
      // The first of two equal names wins and keeps its own pin.
      const bool known = std::any_of(fFileList.begin(), fFileList.end(), [&](const TMRUEntry& e) {
        return e.fFileName.compare(entry.fFileName, Qt::CaseInsensitive) == 0;
      });
      if (!known)
        fFileList.push_back(entry);
    }
  }
  // Restores the pinned-first rule whatever order the file has, and keeps the order inside each
  // group. PinnedCount is thereby also the position of the first unpinned entry.
  std::stable_partition(fFileList.begin(), fFileList.end(), [](const TMRUEntry& e) { return e.fPinned; });
  Save();
  Tell();
}

void TMRU::Save() const
{
  // A list that could not be read is written over only once it was changed.
  if (fJSON.isEmpty() || IsFileInUse(fJSON) || (!fChanged && IsDamagedFile(fJSON)))
    return;
  try {
    TJsonWriter writer(true);
    writer.StartObject();
    JsonWriteInteger(writer, fMaximum, "Maximum Capacity");
    JsonWriteBoolean(writer, fAllowFolders, "Allow Folders");
    writer.Key("Most Recently Used Files");
    writer.StartArray();
    for (const TMRUEntry& e : fFileList) {
      writer.StartObject();
      JsonWriteString(writer, e.fFileName, "File Name");
      // Left out when false, because Refresh takes a missing value as false.
      if (e.fPinned)
        JsonWriteBoolean(writer, true, "Pinned");
      writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    // A list that could not be read is kept beside the new one.
    SaveSettingsFile(fJSON, IndentedJsonFileText(writer.Text()));
  } catch (const std::exception&) {
    // The list is a convenience: a failed write is not reported.
  }
}

// Walks from the back, where the oldest entries are. With fMaximum 2 and the unpinned entries a, b
// and c after the pinned ones, the count is 3: c goes, and the loop ends.
void TMRU::Trim()
{
  int unpinned = UnpinnedCount();
  for (int i = Count() - 1; i >= 0 && unpinned > fMaximum; --i) {
    if (!fFileList[i].fPinned) {
      fFileList.erase(fFileList.begin() + i);
      --unpinned;
    }
  }
}

void TMRU::AddRecent(const QString& fileName)
{
  fChanged = true;
  if (FileExists(fileName) || (fAllowFolders && FolderExists(fileName))) {
    // The old entries of that name are taken out first, and a pin on one of them passes to the new
    // entry.
    bool wasPinned = false;
    // Runs backwards so that an erase shifts only positions already visited.
    for (int i = Count() - 1; i >= 0; --i) {
      if (fFileList[i].fFileName == fileName) {
        wasPinned = wasPinned || fFileList[i].fPinned;
        fFileList.erase(fFileList.begin() + i);
      }
    }
    if (wasPinned)
      fFileList.insert(fFileList.begin(), TMRUEntry{fileName, true});
    else
      fFileList.insert(fFileList.begin() + PinnedCount(), TMRUEntry{fileName, false});
    // The desktop's own recent-documents list is not fed from here.
    Trim();
  }
  Tell();
}

void TMRU::Delete(const QString& fileName)
{
  fChanged = true;
  std::erase_if(fFileList, [&](const TMRUEntry& e) { return e.fFileName == fileName; });
  Tell();
}

void TMRU::Delete(int index)
{
  if (index < 0 || index >= Count())
    return;
  fChanged = true;
  fFileList.erase(fFileList.begin() + index);
  Tell();
}

QString TMRU::RecentFile(int index) const
{
  return index >= 0 && index < Count() ? fFileList[index].fFileName : QString();
}

bool TMRU::Pinned(int index) const
{
  return index >= 0 && index < Count() && fFileList[index].fPinned;
}

void TMRU::SetPinned(int index, bool value)
{
  if (index < 0 || index >= Count() || fFileList[index].fPinned == value)
    return;
  fChanged = true;
  // A copy, because the erase below removes the element itself.
  TMRUEntry entry = fFileList[index];
  entry.fPinned = value;
  fFileList.erase(fFileList.begin() + index);
  // PinnedCount is taken after the erase. Unpinning A in the list A, B, C with A and B pinned
  // leaves B, C and a count of 1, so A goes in between them.
  fFileList.insert(fFileList.begin() + (value ? 0 : PinnedCount()), entry);
  Tell();
}

void TMRU::SetPinnedByFileName(const QString& fileName, bool value)
{
  for (int i = 0; i < Count(); ++i) {
    if (fFileList[i].fFileName.compare(fileName, Qt::CaseInsensitive) == 0) {
      SetPinned(i, value);
      return;
    }
  }
}

void TMRU::SetMaximum(int value)
{
  if (value == fMaximum)
    return;
  fChanged = true;
  fMaximum = std::max(1, value);
  Trim();
}

void TMRU::SetAllowFolder(bool value)
{
  if (value == fAllowFolders)
    return;
  fChanged = true;
  fAllowFolders = value;
  if (!value)
    for (int i = Count() - 1; i >= 0; --i)
      if (!FileExists(fFileList[i].fFileName))
        fFileList.erase(fFileList.begin() + i);
}

void TMRU::SetOnAddRecentFiles(TOnAddRecentFiles handler)
{
  fOnAddRecentFiles = std::move(handler);
  Tell();
}
