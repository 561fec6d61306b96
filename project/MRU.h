#pragma once
#include <QString>
#include <functional>
#include <vector>

// One entry of the recent-files list.
struct TMRUEntry {
  QString fFileName;
  bool fPinned = false;
};

class TMRU;
using TOnAddRecentFiles = std::function<void(TMRU* sender, const std::vector<TMRUEntry>& fileNames)>;

// The recently used project files and repository folders, kept in "MRU.json"
// in the application's data folder. Pinned entries come first and do not
// count against Maximum. The file is read at creation and at Refresh and
// written at Refresh and at destruction; a file that cannot be read is
// reported once and written over only after the list was changed.
class TMRU {
public:
  TMRU(const QString& appName, int maximum);
  ~TMRU();
  TMRU(const TMRU&) = delete;
  TMRU& operator=(const TMRU&) = delete;

  // Re-reads the list; entries whose file or folder is gone and later
  // duplicates (ignoring case) are dropped; then writes the file back.
  void Refresh();
  // Puts an existing file (or folder, with AllowFolder) at the head of its
  // group and drops the oldest unpinned entries beyond Maximum. The handler
  // is told in every case.
  void AddRecent(const QString& fileName);
  // Removes every entry of exactly that name / the entry at that position
  // (nothing outside the list); tells the handler.
  void Delete(const QString& fileName);
  void Delete(int index);

  int Count() const { return int(fFileList.size()); }
  int PinnedCount() const;
  int UnpinnedCount() const { return Count() - PinnedCount(); }
  // The entry's path; empty outside the list.
  QString RecentFile(int index) const;
  // False outside the list.
  bool Pinned(int index) const;
  // Pins (to the top) or unpins (to the head of the unpinned entries).
  void SetPinned(int index, bool value);
  // SetPinned on the first entry of that name, ignoring case.
  void SetPinnedByFileName(const QString& fileName, bool value);

  int Maximum() const { return fMaximum; }
  // At least 1; drops the surplus unpinned entries.
  void SetMaximum(int value);
  bool AllowFolder() const { return fAllowFolders; }
  // Turning it off drops every entry that is not an existing file.
  void SetAllowFolder(bool value);
  // Stores the handler and calls it at once with the list.
  void SetOnAddRecentFiles(TOnAddRecentFiles handler);

  const std::vector<TMRUEntry>& Entries() const { return fFileList; }
  // Full path of "MRU.json".
  const QString& FileName() const { return fJSON; }

private:
  void Tell();
  void Trim();
  void Save() const;
  QString fJSON;
  QString fAppName;
  std::vector<TMRUEntry> fFileList;
  TOnAddRecentFiles fOnAddRecentFiles;
  int fMaximum;
  bool fAllowFolders = true;
  bool fChanged = false;  // by the user since the list was read
};
