#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "project/MergeReport.h"

class TBaseGeographyList;
class TColorStyle;
class TCommandCenter;
class TPreferences;
class TProject;
class TSalesForceAlignment;
class TTerivaneFileInfo;

// The progress of a merge: a first text (the task), a second (the caption)
// and a fraction from 0 to 1.
using TOnMergeProgress = std::function<void(const QString& first, const QString& second, double fraction)>;

// Merges project files derived from one base file into a new project: the
// base file, then every difference between each file and the base. Where
// files disagree the first file of the list wins; every change goes to the
// merge report. The result has a command center of its own and is only
// saved, never shown.
class TMergeTerivane {
public:
  // The projects made take the preferences. Geographies are looked up in a
  // catalogue of the data folder (the program's when empty) made fresh for
  // the merge.
  explicit TMergeTerivane(TPreferences* preferences, const QString& dataFolder = QString());
  ~TMergeTerivane();
  TMergeTerivane(const TMergeTerivane&) = delete;
  TMergeTerivane& operator=(const TMergeTerivane&) = delete;

  // Appends the file unless it is the base file (same text) or listed
  // already (compared without case).
  void Add(const QString& fileName);
  // Range-checked (std::out_of_range).
  void Delete(int index);
  void Exchange(int first, int second);
  const QString& GetMergeFile(int index) const;
  const QString& MergeFile(int index) const { return GetMergeFile(index); }
  int MergeFileCount() const { return int(fMergeFile.size()); }
  const QStringList& MergeFiles() const { return fMergeFile; }
  const QString& BaseFile() const { return fBaseFile; }
  void SetBaseFile(const QString& fileName) { fBaseFile = fileName; }

  // The result; nullptr before Execute.
  TProject* MergedProject() const { return fNewProject.get(); }
  TMergeReport& MergeReport() const { return *fMergeReport; }

  // Whether every file's "Shape ID" and "Version of Geography" equal the
  // base file's; a header that cannot be read gives false. The headers are
  // read in parallel and kept for Execute.
  bool CheckGeography(const TOnMergeProgress& onTaskProgress);
  // Runs the merge once; a second call raises. A file that cannot be
  // loaded as a project raises "Cannot Load File <name>: <reason>"; any
  // failure leaves no result.
  void Execute(const TOnMergeProgress& onTaskProgress);
  // The conflict workbook of the result's level words; false when the user
  // gave up on a target in use.
  bool SaveConflictReport(const QString& fileName, const TColorStyle& colorStyle) const;

private:
  struct TFilePass;
  const TTerivaneFileInfo& Header(const QString& fileName);
  void Load();
  // Everything after the loads: new items, deletions, assignments, the
  // clean-up and the tasks.
  void RunPhases();
  void AddNewEntities(TFilePass& pass);
  void DeleteOldEntities(TFilePass& pass);
  void MergeAssignments(TFilePass& pass);
  void MergeZipcodes(TFilePass& pass);
  void MergeAccounts(TFilePass& pass);
  void MergeTerritories(TFilePass& pass);
  void MergeDistricts(TFilePass& pass);
  void MergeRegions(TFilePass& pass);
  void MergePeople(TFilePass& pass);
  void CleanUp();
  void Progress(const QString& first, const QString& second, double fraction) const;

  std::unique_ptr<TMergeReport> fMergeReport;
  TPreferences* fPreferences;
  std::unique_ptr<TProject> fBaseProject;
  std::unique_ptr<TProject> fNewProject;
  std::unique_ptr<TCommandCenter> fCommandCenter;
  QString fBaseFile;
  QStringList fMergeFile;
  std::vector<std::unique_ptr<TProject>> fMergeProject;
  QStringList fDeleteAccounts;
  QStringList fDeleteTerritories;
  QStringList fDeleteDistricts;
  QStringList fDeleteRegions;
  QStringList fDeletePeople;
  QString fCurrentTask;
  TOnMergeProgress fOnTaskProgress;

  QString fDataFolder;
  std::unique_ptr<TBaseGeographyList> fCatalogue;
  // The headers read, by path; each file is parsed once.
  std::vector<std::unique_ptr<TTerivaneFileInfo>> fHeaders;
  bool fExecuted = false;
};
