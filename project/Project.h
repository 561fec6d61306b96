#pragma once
#include "support/Json.h"

#include <QString>
#include <functional>
#include <memory>

#include "reports/ProjectReports.h"
#include "support/TaskProgress.h"
#include "views/ViewList.h"

class TAlignmentZipcodes;
class TAssignPersonnel;
class TAutoRename;
class TBaseGeography;
class TBaseGeographyList;
class TCitiesLayer;
class TCountryLayer;
class TIslandList;
class TMapZoom;
class TOptConurbations;
class TPreferences;
class TRoadsLayerList;
class TSalesForceAlignment;
class TStaticLayerList;
class TTaskList;
class TTerivaneFileInfo;
class TWorldLayer;

// The open document: the alignment, the zoom its map views share, the master
// static layers, the task list, the batch-renaming settings and, once a
// geography is loaded, the background layers (towns, roads, world and
// country outlines), and the views through its view list. The reports and
// personnel-assignment settings are kept as the JSON they were read from and
// written back unchanged.
// What a save that may be skipped did.
enum TSaveResult { srWritten, srSkipped, srFailed };

class TProject {
public:
  // Shown before a file made with a newer geography than the installed one
  // is loaded; loading goes on when it returns.
  using TOnOldGeography = std::function<void(const TTerivaneFileInfo& info)>;

  // A new, dirty project with an empty alignment; without preferences the
  // defaults.
  explicit TProject(const TPreferences* preferences = nullptr);
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  TSalesForceAlignment& Alignment() const { return *fAlignment; }
  TMapZoom& MapZoom() const { return *fMapZoom; }
  TStaticLayerList& StaticLayerList() const { return *fStaticLayerList; }
  TTaskList& TaskList() const { return *fTaskList; }
  TAutoRename& AutoRename() const { return *fAutoRename; }
  // The islands of the geography; empty until a geography with an islands
  // file is loaded.
  TIslandList& Islands() const { return *fIslands; }
  // The conurbations of the geography's ".conurbations" file; nullptr when
  // it has none.
  TOptConurbations* Conurbations() const { return fConurbations.get(); }
  // The geography file's name with the extension ".conurbations"; empty
  // without a geography file.
  QString ConurbationFileName() const;
  // The background layers; nullptr until a geography is loaded.
  TCitiesLayer* Cities() const { return fCitiesLayer.get(); }
  TRoadsLayerList* RoadsLayerList() const { return fRoadsLayerList.get(); }
  TWorldLayer* World() const { return fWorld.get(); }
  TCountryLayer* CountryLayer() const { return fCountry.get(); }
  // The views, in tab order.
  TViewList& ViewList() const { return *fView; }
  // What the project's map views are made on.
  TMapViewContext ViewContext() const;
  // The project's table reports, saved with it.
  reports::TProjectReports& Reports() const { return *fReports; }
  // The personnel-assignment settings, saved with the project.
  TAssignPersonnel& AssignPersonnel() const { return *fAssignPersonnel; }

  const QString& FileName() const { return fFileName; }
  void SetFileName(const QString& v) { fFileName = v; }
  bool Dirty() const { return fDirty; }
  void SetDirty(bool v) { fDirty = v; }
  bool HighRes() const { return fHighRes; }
  void SetHighResolution(bool v) { fHighRes = v; }

  // Empties the alignment, views and static layers, frees towns, roads and
  // world, forgets the file name and marks the project dirty.
  void Clear();
  // Starts a new project on the base geography with its side files.
  void LoadBaseGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress = {});
  // Recreates the world outline from the data folder's "World" files: the
  // largest with highRes, else the smallest (the first listed among equal
  // sizes), with the geography's ".cbf" outline as the alignment's country.
  void LoadWorld(bool highRes, const TOnTaskProgress& onLoadProgress = {});
  // Recreates the country outline from the geography's ".cbf" file.
  void LoadCountry();
  // Moves the project onto another version of its base geography.
  void UpdateGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress = {});
  // Drops invalid numeric data definitions.
  void DeleteInvalid();

  // The root object of the project file, member by member in file order.
  void WriteProperties(TJsonWriter& writer) const;
  // The unindented root object as UTF-8.
  QByteArray JSONText() const;
  // The compressed form; "Error Saving File" on failure, before the file name
  // changes. The old file stays as it was.
  void SaveFile(const QString& fileName);
  // The plain UTF-8 form; raises the file's error before the name changes.
  void SaveJSON(const QString& fileName);
  // Saves in the form the extension picks (".terivane" compressed, ".json"
  // plain, the legacy form for any other) and marks the project clean once
  // the file was written. A failure raises and leaves the project dirty; so
  // does a legacy save the user skipped, without raising.
  void Save(const QString& fileName);
  // The legacy binary form: a header naming the base geography, then one
  // zlib stream of the alignment, static layer and view records, written
  // through a temporary file once the file is free (the user may skip). The
  // file name changes only when the file was written; on failure the reason
  // goes into *reason. Stored views of kinds not built yet have no record and
  // are left out.
  TSaveResult SaveToFile(const QString& fileName, QString* reason = nullptr);
  TSaveResult SaveToFile(QString* reason = nullptr) { return SaveToFile(fFileName, reason); }
  // Rebuilds the project from a legacy file whose header the caller has
  // checked. What the form does not carry keeps its defaults. A damaged file
  // raises. Read into a fresh project: a failure leaves it partly loaded.
  void LoadFromFile(const QString& fileName, const TBaseGeography& baseGeography,
                    const TOnTaskProgress& onLoadProgress = {}, bool onlyAlignment = false);
  // The indented root object; also put on the clipboard when one exists.
  QString CopyJSON() const;
  // Rebuilds a project straight from construction from the root object.
  void LoadFile(const TJsonValue& root, const TBaseGeography& baseGeography,
                const TOnTaskProgress& onLoadProgress = {}, bool onlyAlignment = false);
  // The same, with the base geography's zip codes read ahead
  // (TTerivaneFileInfo::TakeZipcodes) standing in for its load.
  void LoadFile(const TJsonValue& root, const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress,
                bool onlyAlignment, std::unique_ptr<TAlignmentZipcodes> zipcodes);

  // Raises why a file's header cannot be loaded as a project: not a project
  // file, its geography not installed, or no alignment in it.
  static void CheckFileInfo(const TTerivaneFileInfo& info);
  // Opens a project file into a new project: checks it is a project file and
  // that its geography is installed, loads it and sets its file name and
  // clean state. A failure its readers document raises "Cannot Load File <name>: <reason>", a logic error
  // passes unchanged; neither leaves a project behind, so the caller's project stays as it was.
  static std::unique_ptr<TProject> OpenFile(const QString& fileName, const TBaseGeographyList& catalogue,
                                            const TPreferences* preferences = nullptr,
                                            const TOnTaskProgress& onLoadProgress = {},
                                            const TOnOldGeography& onOldGeography = {});

private:
  void RelayModelChanges();
  void LoadSideFiles(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress);
  // The geography's conurbations, when it has a file, tagging the zip codes;
  // a damaged file is reported once and left out.
  void LoadConurbations(const TOnTaskProgress& onLoadProgress);
  // The geography folder's "Zoom.ini"; a damaged one is reported once.
  void LoadDefaultZoom(const QString& geographyFolder);
  void TagConurbations();
  void LoadRoadsAndTowns(const QString& geographyFolder, const TOnTaskProgress& onLoadProgress);
  void ClearStaticLayers();
  // A territory map view with its defaults.
  void AddDefaultView();
  // Hands the current country layer to every map view.
  void UpdateCountryLayer();
  QString GeographyFileName() const;

  const TPreferences* fPreferences = nullptr;
  std::unique_ptr<TMapZoom> fMapZoom;
  std::unique_ptr<TViewList> fView;
  std::unique_ptr<TCitiesLayer> fCitiesLayer;
  std::unique_ptr<TStaticLayerList> fStaticLayerList;
  std::unique_ptr<TSalesForceAlignment> fAlignment;
  std::unique_ptr<TIslandList> fIslands;
  std::unique_ptr<TOptConurbations> fConurbations;
  std::unique_ptr<TWorldLayer> fWorld;
  std::unique_ptr<TRoadsLayerList> fRoadsLayerList;
  QString fFileName;
  bool fDirty = true;
  bool fHighRes = false;
  std::unique_ptr<TCountryLayer> fCountry;
  std::unique_ptr<TAutoRename> fAutoRename;
  std::unique_ptr<TTaskList> fTaskList;
  QString fGeographyFileName;
  bool fOutlineDamaged = false;  // the world layer reported the country outline
  std::unique_ptr<reports::TProjectReports> fReports;
  std::unique_ptr<TAssignPersonnel> fAssignPersonnel;
};
