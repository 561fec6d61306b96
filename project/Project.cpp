/*
 * Owns the parts of one open project (alignment, layers, zoom, views, reports, tasks) and keeps
 * them in step. LoadBaseGeography starts a project from a geography alone, while OpenFile checks a
 * saved file and passes its JSON to LoadFile. Both paths load the zip codes first, then the layers
 * and last the views, because the views are handed raw layer pointers through ViewContext. Changes
 * to segments and data definitions travel from the alignment to the views and reports through
 * handlers set once in the constructor. Optional files read through ReadInstalledFile do not stop
 * a load when they are damaged; errors in the project file do.
 */
#include "project/Project.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <utility>
#include <vector>

#include "commands/AutoRename.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Segment.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "optimizer/AssignPersonnel.h"
#include "optimizer/Islands.h"
#include "optimizer/OptConurbations.h"
#include "project/ProjectFile.h"
#include "project/TaskList.h"
#include "project/TerivaneFileInfo.h"
#include "reports/AccountTableReport.h"
#include "reports/ZipcodeTableReport.h"
#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/Preferences.h"
#include "support/Prompts.h"
#include "support/System.h"

namespace {

// Gives nullptr both for a missing member and for one that is not an object, so LoadFile passes
// over either. The pointer leads into root and is valid only as long as root is.
const TJsonValue* ObjectMember(const TJsonValue& root, const char* name)
{
  const auto it = root.FindMember(name);
  return it != root.MemberEnd() && it->value.IsObject() ? &it->value : nullptr;
}

// Only the last extension is replaced: /geo/US.Five.dat with ".cbf" gives /geo/US.Five.cbf. An
// empty file name gives no usable result, so callers test for that before they use it.
QString SiblingFile(const QString& fileName, const char* extension)
{
  const QFileInfo info(fileName);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(extension);
}

} // namespace

TProject::TProject(const TPreferences* preferences)
    : fPreferences(preferences),
      fAlignment(std::make_unique<TSalesForceAlignment>()),
      fIslands(std::make_unique<TIslandList>()),
      fAssignPersonnel(std::make_unique<TAssignPersonnel>())
{
  // The zoom comes before the static layer list, which is given a raw pointer to it.
  fMapZoom = std::make_unique<TMapZoom>();
  fStaticLayerList = std::make_unique<TStaticLayerList>(fMapZoom.get(), true);
  fView = std::make_unique<TViewList>();
  fTaskList = std::make_unique<TTaskList>();
  // Without preferences the parts keep their own defaults. The pointer is not owned, yet it is
  // used again whenever the towns layer is made, so the preferences must outlive the project.
  if (preferences) {
    fAlignment->SetIgnoreGender(preferences->IgnoreGender());
    // Only remembered here; LoadWorld uses it later to choose between world files.
    fHighRes = preferences->HighResWorld();
    fAlignment->Account().SetAccountName(preferences->AccountName());
    fAlignment->Account().SetAccountPlural(preferences->AccountNamePlural());
    fAlignment->Territory().SetTerritoryName(preferences->TerritoryName());
    fAlignment->Territory().SetTerritoryNamePlural(preferences->TerritoryNamePlural());
    fAlignment->District().SetDistrictName(preferences->DistrictName());
    fAlignment->District().SetDistrictNamePlural(preferences->DistrictNamePlural());
    fAlignment->Region().SetRegionName(preferences->RegionName());
    fAlignment->Region().SetRegionNamePlural(preferences->RegionNamePlural());
    TSalesRepList& people = fAlignment->Rep();
    people.SetRepsCalled(preferences->RepName());
    people.SetRepsCalledPlural(preferences->RepNamePlural());
    people.SetDMsCalled(preferences->DMName());
    people.SetDMsCalledPlural(preferences->DMPlural());
    people.SetRMsCalled(preferences->RMName());
    people.SetRMsCalledPlural(preferences->RMPlural());
    fView->SetUnassignedColor(preferences->UnassignedColor());
    fView->SetSeaColor(preferences->SeaColor());
    fView->SetLowResourceMode(preferences->LowResourceMode());
    fView->SetMultiCoreRender(preferences->MultiCoreRender());
    fView->SetSnapToTerritories(preferences->SnapToTerritories());
  }
  // After the level words, which give the default prefixes.
  fAutoRename = std::make_unique<TAutoRename>(fAlignment.get());
  fReports = std::make_unique<reports::TProjectReports>(*fAlignment, fPreferences);
  // Comes last because the handlers capture the views and reports made above.
  RelayModelChanges();
}

// The handlers hold references and raw pointers to the alignment's lists, the views and the report
// set. These objects must therefore stay the same for the project's life: Clear empties the
// alignment and the view list but does not replace them.
void TProject::RelayModelChanges()
{
  // The segment list announces every new segment, also those the account
  // set creates (which it announces a second time), so only the list is
  // heard: each territory gains one count per segment.
  TSegmentList& segments = fAlignment->Account().Segment();
  TTerritoryList& territories = fAlignment->Territory();
  // Then every view, in list order.
  TViewList& views = *fView;
  // The views are counted anew at each event, so views added after this wiring are reached too,
  // and a project without views is no special case.
  auto eachView = [&views](const auto& change) {
    for (int i = 0; i < views.Count(); ++i)
      change(*views.View(i));
  };
  // The report set outlives every event; its reports are taken anew at
  // each one.
  reports::TProjectReports* tables = fReports.get();
  segments.SetOnAddSegment([&territories, eachView, tables](void*, TSegment* segment) {
    // The territories go first, so that their counts already cover the new segment when the views
    // and reports react to it.
    territories.AddSegment();
    eachView([segment](TCustomView& view) { view.AddSegment(segment); });
    tables->AddSegment(segment);
  });
  segments.SetOnDeleteSegment([&territories, eachView, tables](TSegmentList*, TSegment* segment) {
    // Reads the segment's index during the event, so the list must raise it while the segment
    // still has its old index.
    territories.DeleteSegment(segment->Index());
    eachView([segment](TCustomView& view) { view.DeleteSegment(segment); });
    tables->DeleteSegment(segment);
  });
  segments.SetOnExchangeSegments([&territories, eachView, tables](TSegmentList*, std::int32_t a, std::int32_t b) {
    territories.ExchangeSegments(a, b);
    eachView([a, b](TCustomView& view) { view.ExchangeSegments(a, b); });
    tables->ExchangeSegments(a, b);
  });
  fAlignment->SetOnConfigureNumericData(
      [eachView, tables](TDataDefinition* sender, const TDataDefinitionArray& order) {
        eachView([&](TCustomView& view) { view.ConfigureNumericData(sender, order); });
        tables->ConfigureData(order);
      });
  fAlignment->SetOnConfigureAccountTextData(
      [eachView, tables](TDataDefinition* sender, const TDataDefinitionArray& order) {
        eachView([&](TCustomView& view) { view.ConfigureTextData(sender, order); });
        tables->AccountsReport().ConfigureTextData(order);
      });
  // Zip code text concerns the zip code report alone. The views are not told, unlike for the
  // numeric data and the account text.
  fAlignment->SetOnConfigureZipcodeTextData([tables](TDataDefinition*, const TDataDefinitionArray& order) {
    tables->ZipcodeReport().ConfigureTextData(order);
  });
}

TProject::~TProject()
{
  // Goes before the alignment, to which it was given a raw pointer.
  fAutoRename.reset();
  // The views go before the layers they show and the zoom they listen to.
  fView.reset();
  // Layers that listen to the zoom go before it.
  fStaticLayerList.reset();
  fRoadsLayerList.reset();
  fWorld.reset();
  fCountry.reset();
  fConurbations.reset();
  // The islands point at zip codes of the alignment.
  fIslands.reset();
  fAlignment.reset();
  // The towns layer was made with a pointer to the zoom, so it has to go before the zoom.
  fCitiesLayer.reset();
  fMapZoom.reset();
}

void TProject::ClearStaticLayers()
{
  // Deletes from the end, which leaves the indices of the remaining layers unchanged. The list
  // object itself stays, since ViewContext hands out its pointer.
  while (fStaticLayerList->Count() > 0)
    fStaticLayerList->Delete(fStaticLayerList->Count() - 1);
}

void TProject::Clear()
{
  fConurbations.reset();
  // The islands point at the alignment's zip codes, so they are emptied before the alignment.
  fIslands->Clear();
  fAlignment->Clear();
  // The views go before the layers they show, as in the destructor.
  fView->Clear();
  ClearStaticLayers();
  fCitiesLayer.reset();
  fRoadsLayerList.reset();
  fWorld.reset();
  fFileName.clear();
  fDirty = true;
}

QString TProject::GeographyFileName() const
{
  // The name noted by the last load or update wins. The alignment's own file name serves only
  // while none is noted.
  return fGeographyFileName.isEmpty() ? fAlignment->Zipcode().FileName() : fGeographyFileName;
}

TMapViewContext TProject::ViewContext() const
{
  // A snapshot of raw pointers: a layer replaced later has to be handed to existing views
  // separately, as UpdateCountryLayer does.
  return {fAlignment.get(), fMapZoom.get(), fStaticLayerList.get(), fCitiesLayer.get(), fRoadsLayerList.get(),
          fWorld.get(), fCountry.get()};
}

void TProject::AddDefaultView()
{
  fView->Add(TViewList::CreateTerritoryMapView(ViewContext()));
}

void TProject::UpdateCountryLayer()
{
  // Views keep the layer pointer they were given, so this must follow each replacement of
  // fCountry. Views that are not maps are passed over.
  for (int i = 0; i < fView->Count(); ++i)
    if (auto* map = dynamic_cast<TMapView*>(fView->View(i)))
      map->SetCountryLayer(fCountry.get());
}

void TProject::LoadRoadsAndTowns(const QString& geographyFolder, const TOnTaskProgress& onLoadProgress)
{
  // For a geography in /data/US this gives /data/Cities & Roads, a folder that neighbouring
  // geographies share. If it does not exist, the geography's own folder is searched.
  QString folder = QDir::cleanPath(geographyFolder + QStringLiteral("/../Cities & Roads"));
  if (!QFileInfo(folder).isDir())
    folder = geographyFolder;
  // Released before the new list is made, so the old and the new one do not exist side by side on
  // the same zoom.
  fRoadsLayerList.reset();
  fRoadsLayerList = std::make_unique<TRoadsLayerList>(fMapZoom.get());
  if (QFileInfo(folder).isDir())
    fRoadsLayerList->LoadFromFolder(folder, onLoadProgress);
  fCitiesLayer.reset();
  fCitiesLayer = std::make_unique<TCitiesLayer>(fMapZoom.get(), fPreferences);
  const QString towns = folder + QStringLiteral("/Cities.tcd");
  // A file that fails midway may leave the layer partly filled, so a fresh empty one takes its
  // place. In either case fCitiesLayer is set afterwards, which LoadFile relies on when it reads
  // the "Cities" section.
  if (InstalledPlaceExists(towns) &&
      !ReadInstalledFile(towns, [&] { fCitiesLayer->LoadFromFile(towns, onLoadProgress); }))
    fCitiesLayer = std::make_unique<TCitiesLayer>(fMapZoom.get(), fPreferences);
}

void TProject::LoadSideFiles(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress)
{
  // The alignment must already hold its zip codes: the conurbations are tagged onto them and the
  // islands are built from them.
  LoadConurbations(onLoadProgress);
  fIslands->Clear();
  fIslands->Load(*fAlignment);
  LoadRoadsAndTowns(QFileInfo(baseGeography.FileName()).path(), onLoadProgress);
}

QString TProject::ConurbationFileName() const
{
  // An empty result tells LoadConurbations that there is nothing to look for.
  return GeographyFileName().isEmpty() ? QString() : SiblingFile(GeographyFileName(), ".conurbations");
}

void TProject::LoadConurbations(const TOnTaskProgress& onLoadProgress)
{
  // Dropped before the checks, so a geography without such a file does not keep the boundaries of
  // the one before.
  fConurbations.reset();
  const QString fileName = ConurbationFileName();
  if (fileName.isEmpty() || !InstalledPlaceExists(fileName))
    return;
  // A damaged file leaves the project without natural boundaries.
  ReadInstalledFile(fileName, [&] { fConurbations = std::make_unique<TOptConurbations>(fileName, onLoadProgress); });
  // If the read failed, the assignment did not happen, fConurbations is still empty and the call
  // returns at once.
  TagConurbations();
}

void TProject::TagConurbations()
{
  if (!fConurbations)
    return;
  // The pointers are borrowed in list order and the vector lives only for this call; the alignment
  // keeps the ownership. The tagging has to be repeated whenever the zip codes are replaced.
  std::vector<TZipcode*> zips;
  zips.reserve(std::size_t(fAlignment->Zipcode().Count()));
  for (const auto& z : fAlignment->Zipcode().ZipcodeList())
    zips.push_back(z.get());
  fConurbations->SetIndex(zips);
}

void TProject::LoadBaseGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress)
{
  fIslands->Clear();
  fAlignment->Clear();
  // Set before the side files are loaded, because the names of the conurbation and outline files
  // are derived from it.
  fGeographyFileName = baseGeography.FileName();
  fAlignment->LoadBaseGeography(baseGeography, onLoadProgress);
  fView->Clear();
  const QString folder = QFileInfo(baseGeography.FileName()).path();
  LoadDefaultZoom(folder);
  ClearStaticLayers();
  fStaticLayerList->LoadStaticLayers(folder, onLoadProgress);
  LoadSideFiles(baseGeography, onLoadProgress);
  LoadWorld(fHighRes, onLoadProgress);
  LoadCountry();
  // Follows the loading of all layers, since the view takes the pointers as they are now.
  AddDefaultView();
  fReports->UpdateBaseGeography();
  // The value -1 lies outside the 0 to 1 of ordinary progress and comes with an empty caption,
  // once this load has finished.
  if (onLoadProgress)
    onLoadProgress(this, QString(), -1);
}

void TProject::LoadDefaultZoom(const QString& geographyFolder)
{
  // A damaged zoom file is reported once and the whole world shown.
  const QString zoom = geographyFolder + QStringLiteral("/Zoom.ini");
  if (!ReadInstalledFile(zoom, [&] { fMapZoom->LoadDefault(zoom); }))
    fMapZoom->LoadDefault(QString());
}

void TProject::LoadWorld(bool highRes, const TOnTaskProgress& onLoadProgress)
{
  const QString worldFolder = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("World");
  QDir().mkpath(worldFolder);
  QStringList files;
  FindFiles(worldFolder, QStringLiteral("*.wbf"), false, files);
  ReportDamagedEntries(worldFolder, QStringLiteral("*.wbf"));
  // The damaged files have just been reported. Removing them keeps one from being chosen only for
  // its size.
  files.removeIf([](const QString& file) { return !InstalledPlaceDamage(file).isEmpty(); });
  fWorld.reset();
  // Reset before the early returns below. A flag left from another geography would make
  // LoadCountry pass over a sound outline.
  fOutlineDamaged = false;
  // The layer is made even if no world file is found, so the views and LoadCountry have one to
  // work with after each return.
  fWorld = std::make_unique<TWorldLayer>(fMapZoom.get());
  // The views are handed the new layer at once, because the one they showed was deleted just
  // above.
  fView->UpdateWorldLayer(fWorld.get());
  if (files.isEmpty())
    return;
  QString chosen;
  std::int64_t chosenSize = 0;
  for (const QString& file : files) {
    const std::int64_t size = GetFileSize64(file);
    // The first file is taken unconditionally, later ones only if strictly larger or smaller. Of
    // sizes 10, 40 and 25, high resolution chooses 40 and low resolution 10; between equal sizes
    // the earlier file stays.
    if (chosen.isEmpty() || (highRes ? size > chosenSize : size < chosenSize)) {
      chosen = file;
      chosenSize = size;
    }
  }
  if (!InstalledPlaceExists(chosen))
    return;
  if (!ReadInstalledFile(chosen, [&] { fWorld->LoadFromFile(chosen, onLoadProgress); }))
    return;
  const QString outline = SiblingFile(GeographyFileName(), ".cbf");
  if (!GeographyFileName().isEmpty() && InstalledPlaceExists(outline))
    fOutlineDamaged = !ReadInstalledFile(outline, [&] { fWorld->LoadCountryOutline(outline); });
}

void TProject::LoadCountry()
{
  fCountry.reset();
  fCountry = std::make_unique<TCountryLayer>(fMapZoom.get());
  // The views still point at the layer deleted above, so the new one is handed over before its
  // outline is read.
  UpdateCountryLayer();
  // Relies on LoadWorld having run just before, for the colors and for the damage flag. The
  // exchange below also clears that flag, so it suppresses a single read.
  const QString outline = SiblingFile(GeographyFileName(), ".cbf");
  // An outline the world layer found damaged is reported once.
  if (!GeographyFileName().isEmpty() && InstalledPlaceExists(outline) && fWorld &&
      !std::exchange(fOutlineDamaged, false))
    ReadInstalledFile(outline, [&] {
      fCountry->LoadCountryOutline(outline, fWorld->UnassignedColor(), fWorld->SeaColor(), fWorld->BoundaryColor());
    });
}

void TProject::UpdateGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress)
{
  // Exchanges the geography beneath a project that keeps its views, unlike LoadBaseGeography,
  // which clears them.
  fAlignment->UpdateGeography(baseGeography, onLoadProgress);
  fGeographyFileName = baseGeography.FileName();
  // The islands' links pointed at the replaced zip codes, which carry no
  // conurbation yet.
  TagConurbations();
  fIslands->Clear();
  fIslands->Load(*fAlignment);
  LoadWorld(fHighRes, onLoadProgress);
  if (fCountry)
    fCountry->Update(baseGeography.FileName());
  TStaticLayerList fresh(QFileInfo(baseGeography.FileName()).path() + QLatin1Char('/'), fMapZoom.get(),
                         onLoadProgress);
  // Views first, then the project's own list. The list fresh ends with this method, so no pointer
  // into it may be kept.
  fView->UpdateStaticLayerList(&fresh);
  fStaticLayerList->Update(fresh);
  fReports->UpdateBaseGeography();
}

void TProject::DeleteInvalid()
{
  fView->DeleteInvalidViews();
  fAlignment->DataDefinition().DeleteInvalid();
}

// The section keys must match the names LoadFile looks up. It finds them by name, so their order
// in the file is free.
void TProject::WriteProperties(TJsonWriter& writer) const
{
  const TAlignmentZipcodes& zips = fAlignment->Zipcode();
  writer.StartObject();
  writer.Key("Copyright Notice");
  writer.String(ProjectCopyrightNotice());
  writer.Key("Terivane Version Number");
  writer.String(GetProgramVersion());
  writer.Key("Country");
  writer.String(zips.Country());
  writer.Key("Description");
  writer.String(zips.Description());
  writer.Key("Shape ID");
  writer.String(zips.ShapeTypeID());
  writer.Key("Version of Geography");
  writer.Int(zips.FileVersion());
  writer.Key("Alignment");
  fAlignment->WriteProperties(writer);
  writer.Key("Cities");
  // Without a towns layer a temporary one writes its defaults. The key is already out, and a key
  // without a value would break the JSON.
  if (fCitiesLayer)
    fCitiesLayer->WriteProperties(writer);
  else
    TCitiesLayer(fMapZoom.get(), fPreferences).WriteProperties(writer);
  writer.Key("Static Layers");
  fStaticLayerList->WriteProperties(writer);
  writer.Key("Views");
  fView->WriteProperties(writer);
  writer.Key("Reports");
  fReports->WriteProperties(writer);
  writer.Key("Tasks");
  fTaskList->WriteProperties(writer);
  writer.Key("Assign Personnel");
  fAssignPersonnel->WriteProperties(writer);
  writer.Key("Auto Rename");
  fAutoRename->WriteProperties(writer);
  writer.EndObject();
}

QByteArray TProject::JSONText() const
{
  TJsonWriter writer(false);
  WriteProperties(writer);
  return writer.Text();
}

void TProject::SaveFile(const QString& fileName)
{
  QByteArray text;
  try {
    // The text is complete before the file is touched, so a failure here leaves an existing file
    // as it was. Whatever the cause, the caller sees one fixed message.
    text = JSONText();
  } catch (const std::exception&) {
    throw std::runtime_error("Error Saving File");
  }
  SaveProjectFile(fileName, text);
  fFileName = fileName;
}

void TProject::SaveJSON(const QString& fileName)
{
  // Differs from SaveFile only in that an error while the text is made passes through with its own
  // message.
  SaveProjectFile(fileName, JSONText());
  fFileName = fileName;
}

void TProject::Save(const QString& fileName)
{
  // The extension chooses the format, whatever its case: Plan.JSON is saved like plan.json.
  const QString extension = QFileInfo(fileName).suffix().toLower();
  if (extension == QLatin1String("terivane"))
    SaveFile(fileName);
  else if (extension == QLatin1String("json"))
    SaveJSON(fileName);
  else {
    QString reason;
    switch (SaveToFile(fileName, &reason)) {
    case srWritten:
      break;
    case srSkipped:
      // Returns ahead of the line that clears fDirty, so a skipped save leaves the project marked
      // as changed.
      return;
    case srFailed:
      throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fileName, reason).toStdString());
    }
  }
  fDirty = false;
}

QString TProject::CopyJSON() const
{
  TJsonWriter writer(true);
  WriteProperties(writer);
  const QString text = QString::fromUtf8(writer.Text());
  // A program without a GUI application object has no clipboard; the cast then gives null and the
  // text is only returned.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && QGuiApplication::clipboard()) {
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
  }
  return text;
}

void TProject::LoadFile(const TJsonValue& root, const TBaseGeography& baseGeography,
                        const TOnTaskProgress& onLoadProgress, bool onlyAlignment)
{
  // For callers that have no zip codes read beforehand: the null pointer is passed on to the
  // alignment.
  LoadFile(root, baseGeography, onLoadProgress, onlyAlignment, nullptr);
}

void TProject::LoadFile(const TJsonValue& root, const TBaseGeography& baseGeography,
                        const TOnTaskProgress& onLoadProgress, bool onlyAlignment,
                        std::unique_ptr<TAlignmentZipcodes> zipcodes)
{
  // Besides emptying the project, this clears the file name and marks the project as changed, so a
  // caller sets both after loading.
  Clear();
  // Clear does not touch the personnel settings. Starting anew keeps former ones from surviving
  // when the file has no such section.
  fAssignPersonnel = std::make_unique<TAssignPersonnel>();
  fGeographyFileName = baseGeography.FileName();
  if (const TJsonValue* alignment = ObjectMember(root, "Alignment"))
    fAlignment->ReadProperties(*alignment, !onlyAlignment, baseGeography, onLoadProgress, std::move(zipcodes));
  // The short form stops after the alignment and the tasks: layers, views and reports are not
  // loaded, and the closing progress call is not made.
  if (onlyAlignment) {
    if (const TJsonValue* tasks = ObjectMember(root, "Tasks"))
      fTaskList->ReadProperties(*tasks);
    return;
  }
  const QString folder = QFileInfo(baseGeography.FileName()).path();
  LoadSideFiles(baseGeography, onLoadProgress);
  if (const TJsonValue* cities = ObjectMember(root, "Cities"))
    fCitiesLayer->ReadProperties(*cities);
  LoadWorld(fHighRes, onLoadProgress);
  LoadCountry();
  ClearStaticLayers();
  fStaticLayerList->LoadStaticLayers(folder, onLoadProgress);
  // The saved settings apply to layers that were just loaded from the folder, so the two steps
  // cannot change places.
  if (const TJsonValue* layers = ObjectMember(root, "Static Layers"))
    fStaticLayerList->ReadProperties(*layers);
  if (const TJsonValue* views = ObjectMember(root, "Views"))
    fView->ReadProperties(*views, ViewContext());
  if (const TJsonValue* tables = ObjectMember(root, "Reports"))
    fReports->ReadProperties(*tables);
  else
    fReports->ResetToStandard();
  if (const TJsonValue* tasks = ObjectMember(root, "Tasks"))
    fTaskList->ReadProperties(*tasks);
  if (const TJsonValue* assign = ObjectMember(root, "Assign Personnel"))
    fAssignPersonnel->ReadProperties(*assign);
  DeleteInvalid();
  // Asked after DeleteInvalid, which may have removed the last territory view; the project then
  // gets the default one.
  if (fView->NoTerritoryView())
    AddDefaultView();
  if (const TJsonValue* rename = ObjectMember(root, "Auto Rename"))
    fAutoRename->ReadProperties(*rename);
  LoadDefaultZoom(folder);
  if (onLoadProgress)
    onLoadProgress(this, QString(), -1);
}

void TProject::CheckFileInfo(const TTerivaneFileInfo& info)
{
  if (!info.IsTerivaneFile())
    throw std::runtime_error("This is not a valid Terivane file");
  // Must stop the load here, because OpenFile goes on to dereference the geography that was found.
  if (info.MissingGeography())
    throw std::runtime_error(QStringLiteral("The geography %1 %2 version %3 is not installed")
                                 .arg(info.Country(), info.Geography())
                                 .arg(info.CreatedVersion())
                                 .toStdString());
  if (!info.HasAlignment())
    throw std::runtime_error("This is not a valid Terivane file");
}

std::unique_ptr<TProject> TProject::OpenFile(const QString& fileName, const TBaseGeographyList& catalogue,
                                             const TPreferences* preferences, const TOnTaskProgress& onLoadProgress,
                                             const TOnOldGeography& onOldGeography)
{
  // Puts the file name in front of the reason, so errors from the checks, the JSON and the model
  // look alike to the caller.
  auto fail = [&fileName](const QString& reason) {
    return std::runtime_error(QStringLiteral("Cannot Load File %1: %2").arg(fileName, reason).toStdString());
  };
  try {
    TTerivaneFileInfo info(fileName, catalogue, TFileInfoRead::frWithZipcodes, onLoadProgress);
    CheckFileInfo(info);
    // An old geography is no error: the callback is told, if there is one, and loading goes on.
    if (info.OldGeograph() && onOldGeography)
      onOldGeography(info);
    auto project = std::make_unique<TProject>(preferences);
    // The zip codes that info read while checking are handed over rather than read again. The JSON
    // and the geography are only borrowed, so info has to live until the call returns.
    project->LoadFile(*info.JSON(), *info.BaseGeography(), onLoadProgress, false, info.TakeZipcodes());
    // Set only now, because LoadFile starts by clearing the name and marking the project as
    // changed.
    project->fFileName = fileName;
    project->fDirty = false;
    return project;
  } catch (const std::runtime_error& e) {
    const QString what = QString::fromUtf8(e.what());
    // An error that already carries this opening passes as it is; wrapping it would put the words
    // and the file name in twice.
    if (what.startsWith(QLatin1String("Cannot Load File ")))
      throw;
    throw fail(what);
  } catch (const std::invalid_argument& e) {
    // The lists' "Duplicates not allowed". Other logic errors are faults of
    // the program, not of the file: they pass unchanged.
    throw fail(QString::fromUtf8(e.what()));
  }
}
