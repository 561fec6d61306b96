#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFileSystemWatcher;
class TBaseGeographyList;
class TPreferences;
class TProject;
class TSalesForceAlignment;

enum TRepositoryStatus { rsInvalid, rsValid, rsGeographyNotInstalled };

class TRepository;
// Wires a project the repository has just created to the windows, before
// anything is read into it.
using TOnProjectHookGUI = std::function<void(TRepository* sender, TProject& project)>;
// The user wants the changed folder read again.
using TOnReloadRepository = std::function<void(QObject* sender)>;

// The eleven file names a repository records in "Config.json".
struct TRepositoryFileNames {
  QString fGeoAssignmentFile;
  QString fGeoDataFile;
  QString fTerritoryConfigFile;
  QString fTerritoryAssignmentFile;
  QString fDistrictConfigFile;
  QString fDistrictAssignmentFile;
  QString fRegionConfigFile;
  QString fAccountConfigFile;
  QString fAccountDataFile;
  QString fAccountAssignmentFile;
  QString fSegmentConfigFile;
};

// The default names made from the alignment's level words (the geography
// unit's from its base geography): the fixed names are reserved first, and a
// name already used gets "_1", "_2" ... after ".json".
TRepositoryFileNames DefaultRepositoryFileNames(const TSalesForceAlignment& alignment);
// One name from a raw text: blanks become "-", characters no file name can
// hold "_".
QString RepositoryFileName(const QString& raw);

// The three member names of "Personnel-to-Roles.json" from the level words:
// the district key gets "-2" when it equals the territory key, the region key
// "-2" when it equals the district key and then "-3" when it equals the
// territory key.
struct TRoleKeys {
  QString fTerritory;
  QString fDistrict;
  QString fRegion;
  // The region key before the "-3" rule (what a reader also accepts).
  QString fRegionPlain;
};
TRoleKeys RepositoryRoleKeys(const QString& territoryWord, const QString& districtWord, const QString& regionWord);

// Decodes a file's bytes by their byte-order mark (UTF-8 or UTF-16); without
// one as UTF-8 when the bytes are valid UTF-8, else as Windows-1252.
QString DecodeRepositoryText(const QByteArray& bytes);

// A project stored as a folder of indented JSON files kept under version
// control, with a project-file cache and a ".gitignore". While the object
// watches, changes made by other programs raise one question whether to read
// the folder again.
class TRepository : public QObject {
  Q_OBJECT
public:
  // folder ends with '/'. Without a catalogue, opening builds one from the
  // installed geographies.
  TRepository(const QString& folder, const TPreferences* preferences, TOnProjectHookGUI onProjectHookGUI,
              TOnReloadRepository onReloadRepository, const TBaseGeographyList* catalogue = nullptr);
  ~TRepository() override;

  static TRepositoryStatus IsValidRepository(const QString& folder, const TBaseGeographyList* catalogue = nullptr);
  // Why the folder's "Config.json" cannot be read as a plain file of the
  // folder (a link, a folder ...); empty when it can, or when it is missing.
  static QString ConfigFileProblem(const QString& folder);
  // The base geography "Config.json" names; empty texts and 0 when it cannot
  // be read.
  static void GetBaseGeography(const QString& folder, QString& baseCountry, QString& baseDescription,
                               QString& baseDate, std::int32_t& baseVersion);

  // Reads the folder into a new project (hooked first) and hands it back;
  // on success the record of the files is taken and watching starts. A
  // failure raises and the new project is gone. Before anything is read, a
  // save that was interrupted is completed, or the open refused when the
  // folder cannot tell which save its files belong to; a member that is no
  // plain file of the folder (a link, a folder, a device or a pipe), or a
  // file that two members name, refuses the open.
  std::unique_ptr<TProject> Open();
  // Writes the project into the folder; its file name and dirty flag stay.
  // The save is whole: every file is written into a temporary first, and
  // the temporaries replace the files only once all of them are written;
  // a save interrupted while they replace the files is completed by the next
  // open. A member that is no plain file, or a file that two members name,
  // refuses the save before anything is written.
  void Save(TProject& project);

  const QString& RootFolder() const { return fRootFolder; }
  void SetRootFolder(const QString& value) { fRootFolder = value; }
  bool SkipViews() const { return fSkipViews; }
  void SetSkipViews(bool value) { fSkipViews = value; }
  const QStringList& ErrorLog() const { return fErrorLog; }
  const TRepositoryFileNames& FileNames() const { return fNames; }
  TRepositoryFileNames& FileNames() { return fNames; }
  // The recorded names one by one (the account data file's has no property).
  const QString& DistrictAssignmentFile() const { return fNames.fDistrictAssignmentFile; }
  void SetDistrictAssignmentFile(const QString& v) { fNames.fDistrictAssignmentFile = v; }
  const QString& RegionConfigFile() const { return fNames.fRegionConfigFile; }
  void SetRegionConfigFile(const QString& v) { fNames.fRegionConfigFile = v; }
  const QString& AccountConfigFile() const { return fNames.fAccountConfigFile; }
  void SetAccountConfigFile(const QString& v) { fNames.fAccountConfigFile = v; }
  const QString& TerritoryAssignmentFile() const { return fNames.fTerritoryAssignmentFile; }
  void SetTerritoryAssignmentFile(const QString& v) { fNames.fTerritoryAssignmentFile = v; }
  const QString& DistrictConfigFile() const { return fNames.fDistrictConfigFile; }
  void SetDistrictConfigFile(const QString& v) { fNames.fDistrictConfigFile = v; }
  const QString& TerritoryConfigFile() const { return fNames.fTerritoryConfigFile; }
  void SetTerritoryConfigFile(const QString& v) { fNames.fTerritoryConfigFile = v; }
  const QString& GeographyAssignmentFile() const { return fNames.fGeoAssignmentFile; }
  void SetGeographyAssignmentFile(const QString& v) { fNames.fGeoAssignmentFile = v; }
  const QString& GeographyDataFile() const { return fNames.fGeoDataFile; }
  void SetGeographyDataFile(const QString& v) { fNames.fGeoDataFile = v; }
  const QString& AccountAssignmentFile() const { return fNames.fAccountAssignmentFile; }
  void SetAccountAssignmentFile(const QString& v) { fNames.fAccountAssignmentFile = v; }
  const QString& SegmentConfigFile() const { return fNames.fSegmentConfigFile; }
  void SetSegmentConfigFile(const QString& v) { fNames.fSegmentConfigFile = v; }
  const TOnReloadRepository& OnReloadRepository() const { return fOnReloadRepository; }
  void SetOnReloadRepository(TOnReloadRepository v) { fOnReloadRepository = std::move(v); }
  // The project last opened or saved (not owned).
  TProject* Project() const { return fProject; }

  // The watcher.
  enum TWatchState { wsIdle, wsWatching, wsWaiting, wsChecking, wsReloading };
  TWatchState WatchState() const { return fWatchState; }
  // Full path and MD5 digest (lower-case hex, empty for an unreadable file)
  // of every watched file, in record order.
  const std::vector<std::pair<QString, QString>>& FileHash() const { return fFileHash; }
  // The paths of the watched files under the names held now, each once.
  QStringList WatchedFiles() const;
  // Digests of the files, in parallel.
  static std::vector<std::pair<QString, QString>> HashFiles(const QStringList& paths);
  // Watches RootFolder (no subfolders) and each watched file that exists.
  void StartWatching();

Q_SIGNALS:
  // A check of the folder's contents has run; changed when they differed
  // from the record (the question was then asked).
  void Checked(bool changed);

private:
  // The digest of each watched file: the known one of a path just read or
  // written, else the file's.
  void RecordHashes(const QHash<QString, QString>& known = {});
  void StopNotifier();
  void Changed();
  void Check();

  std::vector<std::pair<QString, QString>> fFileHash;
  QTimer fTimer;
  QFileSystemWatcher* fShellNotify = nullptr;  // a child; replaced at each start of watching
  QStringList fErrorLog;
  QString fRootFolder;
  TProject* fProject = nullptr;
  const TPreferences* fPreferences = nullptr;
  const TBaseGeographyList* fCatalogue = nullptr;
  TRepositoryFileNames fNames;
  bool fSkipViews = true;
  QString fBaseGeoCountry;
  QString fBaseGeoID;
  std::int32_t fBaseGeoVersion = -1;
  TOnProjectHookGUI fOnProjectHookGUI;
  TOnReloadRepository fOnReloadRepository;
  TWatchState fWatchState = wsIdle;
};
