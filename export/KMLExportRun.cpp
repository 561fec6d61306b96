// The run of the KML export: which objects go into which file, under which
// names, asked for through the owner's events.

#include "export/KMLExport.h"

#include <QDir>
#include <QFileInfo>

#include "export/KMLWriter.h"
#include "export/ZipBuffer.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "support/Files.h"
#include "support/Prompts.h"

namespace {

QString WithSeparator(const QString& folder)
{
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void SaveFailed() { Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QStringLiteral("Error Saving File")); }

// The districts or regions an export writes, all or the visible ones, with
// the progress of the walk.
template <class T>
void CollectLevel(std::vector<T*>& out, const std::vector<T*>& all, bool onlyVisible, const void* sender,
                  const TOnTaskProgress& progress)
{
  out.clear();
  const int n = int(all.size());
  for (int i = 0; i < n; ++i) {
    T* item = all[std::size_t(i)];
    if (progress)
      progress(sender, item->Name(), double(i) / n);
    if (!onlyVisible || item->Visible() == mltAll)
      out.push_back(item);
  }
}

} // namespace

QString TKMLExport::KindName(const QString& name) const
{
  if (fCompress && name.endsWith(QLatin1String(".kml")))
    return name.left(name.size() - 4) + QStringLiteral(".kmz");
  return name;
}

QString TKMLExport::GeneratedPath(const QString& folder, const QString& name)
{
  const QString safe = SafeFileComponent(name);
  const QFileInfo info(safe);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  const QString stem = safe.left(safe.size() - suffix.size());
  QString path = WithSeparator(folder) + safe;
  for (int n = 2; fGenerated.contains(path); ++n)
    path = WithSeparator(folder) + stem + QStringLiteral(" (%1)").arg(n) + suffix;
  if (!IsPathInside(path, folder.isEmpty() ? QStringLiteral(".") : folder))
    return QString();
  fGenerated.insert(path);
  return path;
}

QString TKMLExport::AskFile(const QString& title, const QString& proposed)
{
  QString destination = KindName(proposed);
  if (!fOnGetFileName || !fOnGetFileName(this, title, destination, fCompress))
    return QString();
  return destination;
}

bool TKMLExport::SaveAnswered(const QString& fileName, const std::string& document) const
{
  const bool kmz = QFileInfo(fileName).suffix().compare(QLatin1String("kmz"), Qt::CaseInsensitive) == 0;
  return SaveKMLAs(fileName, document, kmz);
}

bool TKMLExport::Qualifies(const TAccount& account, TBoundaryScope scope, bool checkSegment) const
{
  const TTerritory* t = account.Territory();
  switch (scope) {
  case bsAll:
    return true;
  case bsOnlyVisible:
    return (!checkSegment || SegmentShown(account.SegmentIndex())) && t && t->Visible();
  default:
    return t && TerritoryDict.contains(t);
  }
}

void TKMLExport::ExportTerritories(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress)
{
  TerritoryList.clear();
  TerritoryDict.clear();
  const TSimpleTerritoryList& all = fAlignment.Territory().List();
  const int n = int(all.size());
  for (int i = 0; i < n; ++i) {
    TTerritory* t = all[std::size_t(i)];
    if (progress)
      progress(this, t->Name(), double(i) / n);
    if (onlyVisible && !t->Visible())
      continue;
    TerritoryList.push_back(t);
    TerritoryDict.insert(t);
  }
  if (!TerritoryList.empty())
    SaveAnswered(fileName, TerritoriesDocument(fAlignment.Territory().TerritoryNamePlural()));
}

void TKMLExport::ExportDistricts(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress)
{
  CollectLevel(DistrictList, fAlignment.District().List(), onlyVisible, this, progress);
  if (!DistrictList.empty())
    SaveAnswered(fileName, DistrictsDocument(progress));
}

void TKMLExport::ExportRegions(const QString& fileName, bool onlyVisible, const TOnTaskProgress& progress)
{
  CollectLevel(RegionList, fAlignment.Region().List(), onlyVisible, this, progress);
  if (!RegionList.empty())
    SaveAnswered(fileName, RegionsDocument(progress));
}

void TKMLExport::ExportAccounts()
{
  const TAlignmentAccounts& accounts = fAlignment.Account();
  if (!fSplitAccountsFile) {
    QString destination = KindName(MakeValidFileName(accounts.AccountPlural() + QStringLiteral(".kml")));
    if (!fOnGetFileName || !fOnGetFileName(nullptr, accounts.AccountName() + QStringLiteral(" Export"), destination, fCompress))
      return;
    AccountList.clear();
    for (const auto& a : accounts.AccountList())
      if (Qualifies(*a, fAccountExport, true))
        AccountList.push_back(a.get());
    if (!AccountList.empty())
      SaveAnswered(destination, AccountsDocument(QStringLiteral("Export Accounts")));
    return;
  }
  QString folder = fFolder;
  if (!fOnGetFolder ||
      !fOnGetFolder(nullptr, QStringLiteral("Folder for ") + accounts.AccountName() + QStringLiteral(" Segment Export"),
                    folder))
    return;
  fFolder = WithSeparator(folder);
  const TSegmentList& segments = accounts.Segment();
  for (int i = 0; i < segments.Count(); ++i) {
    if (!SegmentShown(i) && fAccountExport != bsAll)
      continue;
    const QString& name = segments[i]->Name();
    AccountList.clear();
    for (const auto& a : accounts.AccountList())
      if (a->Segment() == name && Qualifies(*a, fAccountExport, false))
        AccountList.push_back(a.get());
    if (AccountList.empty())
      continue;
    const QString path =
        GeneratedPath(fFolder, KindName(accounts.AccountPlural() + QStringLiteral(" - ") + name + QStringLiteral(".kml")));
    if (path.isEmpty())
      SaveFailed();
    else
      SaveKML(path, AccountsDocument(QStringLiteral("Export Accounts")));
  }
}

QString TKMLExport::DistrictTitle(const TDistrict& district) const
{
  return district.Name() != district.ID() ? district.Name() + QStringLiteral(" (") + district.ID() + QLatin1Char(')')
                                          : district.ID();
}

void TKMLExport::DistrictAccounts(const QString& districtName,
                                  const std::function<void(const QString&, const std::string&)>& add)
{
  const TExportScopeSet scope = fExportScope;
  const TAlignmentAccounts& accounts = fAlignment.Account();
  if (scope.Contains(esAccounts) && fAccountExport == bsOnlyExported) {
    const auto collect = [&](const QString* segment) {
      AccountList.clear();
      for (const auto& a : accounts.AccountList())
        if (a->Territory() && TerritoryDict.contains(a->Territory()) && (!segment || a->Segment() == *segment))
          AccountList.push_back(a.get());
    };
    if (fSplitAccountsFile) {
      for (int i = 0; i < accounts.Segment().Count(); ++i) {
        if (!SegmentShown(i))
          continue;
        const QString& name = accounts.Segment()[i]->Name();
        collect(&name);
        if (!AccountList.empty())
          add(districtName + QStringLiteral(" - ") + name + QStringLiteral(".kml"),
              AccountsDocument(QStringLiteral("Export Accounts")));
      }
    } else {
      collect(nullptr);
      if (!AccountList.empty())
        add(districtName + QStringLiteral(" - ") + accounts.AccountPlural() + QStringLiteral(".kml"),
            AccountsDocument(QStringLiteral("Export Accounts")));
    }
  }
  if (scope.Contains(esReps) && fRepExport == bsOnlyExported) {
    RepList.clear();
    const TSalesRepList& reps = fAlignment.Rep();
    for (int i = 0; i < reps.Count(); ++i) {
      TSalesRep* p = reps.GetSalesRep(i);
      if (p->Territory() && TerritoryDict.contains(p->Territory()))
        RepList.push_back(p);
    }
    add(districtName + QStringLiteral(" - ") + reps.RepsCalledPlural() + QStringLiteral(".kml"), RepsDocument());
  }
}

void TKMLExport::EachVisibleDistrict(const TOnTaskProgress& progress,
                                     const std::function<void(const QString& folder, const TDistrict& district)>& body)
{
  QString folder;
  if (!fOnGetFolder || !fOnGetFolder(this, QStringLiteral("Select the Export Folder"), folder))
    return;
  folder = WithSeparator(folder);
  const std::vector<TDistrict*>& districts = fAlignment.District().List();
  const int n = int(districts.size());
  for (int i = 0; i < n; ++i) {
    const TDistrict& district = *districts[std::size_t(i)];
    if (district.Visible() == mltNone)
      continue;
    if (progress)
      progress(this, district.Name(), double(i) / n);
    TerritoryList = district.Territory();
    TerritoryDict = QSet<const TTerritory*>(TerritoryList.begin(), TerritoryList.end());
    body(folder, district);
  }
}

void TKMLExport::DistrictDocuments(const TDistrict& district,
                                   const std::function<void(const QString&, const std::string&)>& add)
{
  add(district.Name() + QStringLiteral(" - ") + fAlignment.Territory().TerritoryNamePlural() + QStringLiteral(".kml"),
      TerritoriesDocument(DistrictTitle(district)));
  DistrictAccounts(district.Name(), add);
}

void TKMLExport::ExportTerritoriesByDistrict(const TOnTaskProgress& progress)
{
  EachVisibleDistrict(progress, [&](const QString& folder, const TDistrict& district) {
    const QString archivePath = GeneratedPath(folder, district.Name() + QStringLiteral(".zip"));
    std::vector<std::pair<QString, QByteArray>> entries;
    QSet<QString> names;
    DistrictDocuments(district, [&](const QString& name, const std::string& document) {
      // Entry names are unique within the archive.
      QString entry = SafeFileComponent(KindName(name));
      const QString suffix = QLatin1Char('.') + QFileInfo(entry).suffix();
      const QString stem = entry.left(entry.size() - suffix.size());
      for (int k = 2; names.contains(entry); ++k)
        entry = stem + QStringLiteral(" (%1)").arg(k) + suffix;
      names.insert(entry);
      AddToArchive(entry, document, entries);
    });
    bool saved = false;
    try {
      saved = !archivePath.isEmpty() && SaveBytesAtomically(archivePath, ZipInMemory(entries));
    } catch (const std::exception&) {
    }
    if (!saved)
      SaveFailed();
  });
}

void TKMLExport::ExportTerritoriesByDistrictFolder(const TOnTaskProgress& progress)
{
  EachVisibleDistrict(progress, [&](const QString& folder, const TDistrict& district) {
    const QString districtFolder = GeneratedPath(folder, district.Name());
    if (!districtFolder.isEmpty())
      QDir().mkpath(districtFolder);
    DistrictDocuments(district, [&](const QString& name, const std::string& document) {
      const QString path = districtFolder.isEmpty() ? QString() : GeneratedPath(districtFolder, KindName(name));
      if (path.isEmpty())
        SaveFailed();
      else
        SaveKML(path, document);
    });
  });
}

void TKMLExport::DoExport(const TOnTaskProgress& progress)
{
  fGenerated.clear();
  const TExportScopeSet s = fExportScope;
  const TTerritoryList& territories = fAlignment.Territory();
  const QString& tWord = territories.TerritoryName();

  if (s.Contains(esTerritories) && fTerritoryExport == bsBatchTerritory) {
    QString folder = fFolder;
    if (!fOnGetFolder || !fOnGetFolder(nullptr, QStringLiteral("Folder for Batch Export"), folder))
      return;
    fFolder = WithSeparator(folder);
    const TSimpleTerritoryList& all = territories.List();
    const int n = int(all.size());
    for (int i = 0; i < n; ++i) {
      TTerritory* t = all[std::size_t(i)];
      if (!t->Visible())
        continue;
      if (progress)
        progress(this, tWord + QStringLiteral(": ") + t->ID(), double(i) / n);
      const QString path = GeneratedPath(fFolder, KindName(t->ID() + QStringLiteral(".kml")));
      if (path.isEmpty())
        SaveFailed();
      else
        ExportTerritory(*t, path, s.Contains(esAccounts), s.Contains(esReps));
    }
    return;
  }

  const bool grouped = fTerritoryExport == bsGroupedByDistrict;
  if (s.Contains(esTerritories) && grouped) {
    if (fDistrictFolders)
      ExportTerritoriesByDistrictFolder(progress);
    else
      ExportTerritoriesByDistrict(progress);
  }
  TerritoryDict.clear();
  for (const TTerritory* t : territories.List())
    if (t->Visible())
      TerritoryDict.insert(t);
  const auto initializing = [&] {
    if (progress)
      progress(this, QStringLiteral("Initializing"), 0);
  };
  if (s.Contains(esTerritories) && !grouped) {
    initializing();
    const QString file = AskFile(QStringLiteral("File for ") + tWord + QStringLiteral(" Export)"),
                                 MakeValidFileName(territories.TerritoryNamePlural() + QStringLiteral(".kml")));
    if (!file.isEmpty())
      ExportTerritories(file, fTerritoryExport == bsOnlyVisible, progress);
  }
  // A stored batch choice without territories: no district or region file,
  // and accounts and personnel only when not taken by exported territory.
  const bool batch = fTerritoryExport == bsBatchTerritory;
  if (s.Contains(esAccounts) && (!(grouped || batch) || fAccountExport != bsOnlyExported))
    ExportAccounts();
  if (s.Contains(esDistricts) && !batch) {
    initializing();
    const TDistrictList& d = fAlignment.District();
    const QString file = AskFile(QStringLiteral("File for ") + d.DistrictName() + QStringLiteral(" Export)"),
                                 MakeValidFileName(d.DistrictNamePlural() + QStringLiteral(".kml")));
    if (!file.isEmpty())
      ExportDistricts(file, fDistrictExport == bsOnlyVisible, progress);
  }
  if (s.Contains(esRegions) && !batch) {
    initializing();
    const TRegionList& r = fAlignment.Region();
    const QString file = AskFile(QStringLiteral("File for ") + r.RegionName() + QStringLiteral(" Export)"),
                                 MakeValidFileName(r.RegionNamePlural() + QStringLiteral(".kml")));
    if (!file.isEmpty())
      ExportRegions(file, fRegionExport == bsOnlyVisible, progress);
  }
  if (s.Contains(esReps) && (!(grouped || batch) || fRepExport != bsOnlyExported)) {
    RepList.clear();
    const TSalesRepList& reps = fAlignment.Rep();
    for (int i = 0; i < reps.Count(); ++i) {
      TSalesRep* p = reps.GetSalesRep(i);
      if (fRepExport == bsAll || (p->Territory() && TerritoryDict.contains(p->Territory())))
        RepList.push_back(p);
    }
    if (!RepList.empty()) {
      const QString file = AskFile(QStringLiteral("File for ") + reps.RepsCalled() + QStringLiteral(" Export)"),
                                   MakeValidFileName(reps.RepsCalled() + QStringLiteral(".kml")));
      if (!file.isEmpty())
        SaveAnswered(file, RepsDocument());
    }
  }
}
