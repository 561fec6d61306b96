/*
 * Merges several edited project files into one by a three-way comparison: an entity of a file is
 * set against the same ID in the base, and what differs is carried into the result, which starts
 * as a second copy of the base. CheckGeography may run first and leaves its parsed headers in
 * fHeaders for Load. Execute loads the projects, and RunPhases adds new entities, notes deletions,
 * merges assignments and cleans up. Assignment changes go into fMergeReport, which
 * SaveConflictReport writes afterwards. Files earlier in fMergeFile win conflicts because they are
 * merged later.
 */
#include "project/Merge.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>

#include "commands/CommandCenter.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/ParallelLoop.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "project/TaskList.h"
#include "project/TerivaneFileInfo.h"
#include "support/Preferences.h"

namespace {

// Stands in the report in place of the former parent's ID when the base lacks the item.
const QString kNew = QStringLiteral("New");

QString CannotLoad(const QString& fileName, const QString& reason)
{
  return QStringLiteral("Cannot Load File %1: %2").arg(fileName, reason);
}

// The base, the files and the result each have their own objects, so items are compared across
// them by ID. A null item gives an empty ID, which makes two missing parents compare equal.
template <class T> QString IDOf(const T* item) { return item ? item->ID() : QString(); }

// The positions in [0, count) where test(i) holds, in order. The tests run
// in parallel, so they may only read.
template <class Test> std::vector<std::int32_t> Marked(std::int32_t count, const Test& test)
{
  // One char per position, not vector<bool>: that packs its flags into shared words, and parallel
  // writes to neighbouring positions would collide.
  std::vector<char> marks(std::size_t(std::max(count, 0)), 0);
  ParallelForEach(count, [&](std::int32_t i) { marks[std::size_t(i)] = test(i) ? 1 : 0; });
  std::vector<std::int32_t> marked;
  for (std::int32_t i = 0; i < count; ++i)
    if (marks[std::size_t(i)])
      marked.push_back(i);
  return marked;
}

// Whether the merge takes anything from the file's account: an attribute
// it copies, the host or the territory differs from the base's.
bool AccountDiffers(const TAccount& f, const TAccount& b)
{
  // Has to test each attribute that MergeAccounts copies for an account in both file and base. One
  // left out here would keep an account out of the merge when nothing else about it changed.
  return f.Name() != b.Name() || f.StreetAddress() != b.StreetAddress() ||
         f.StreetAddress2() != b.StreetAddress2() || f.City() != b.City() || f.State() != b.State() ||
         f.Longitude() != b.Longitude() || f.Latitude() != b.Latitude() || f.GeocodeStatus() != b.GeocodeStatus() ||
         f.Segment() != b.Segment() || IDOf(f.HostZip()) != IDOf(b.HostZip()) ||
         IDOf(f.Territory()) != IDOf(b.Territory());
}

// The file's header, or nullptr when it cannot be read.
std::unique_ptr<TTerivaneFileInfo> ReadHeader(const QString& fileName, const TBaseGeographyList& catalogue)
{
  try {
    auto info = std::make_unique<TTerivaneFileInfo>(fileName, catalogue);
    // A header that loads with an error counts the same as one that throws, so CheckGeography has
    // only null to test.
    return info->LoadError() ? nullptr : std::move(info);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A project of the file's alignment and tasks only.
std::unique_ptr<TProject> LoadAlignment(const TTerivaneFileInfo& info, const TPreferences* preferences)
{
  TProject::CheckFileInfo(info);
  auto project = std::make_unique<TProject>(preferences);
  // No progress handler is passed, because this runs on a worker thread; Await reports from the
  // waiting thread instead.
  project->LoadFile(*info.JSON(), *info.BaseGeography(), {}, true);
  project->SetFileName(info.FileName());
  return project;
}

// Waits for a background job, reporting the task meanwhile so the window
// stays painted.
template <class T>
T Await(std::future<T>& job, const std::function<void()>& report)
{
  using namespace std::chrono_literals;
  // Reported once before the first wait, so that a job already finished is shown too.
  report();
  while (job.wait_for(50ms) != std::future_status::ready)
    report();
  // An exception thrown in the job comes out here, on the waiting thread.
  return job.get();
}

}  // namespace

// What the merge steps need for one file. It holds references only, so the projects and the list
// of file names must stay in place while it is used; RunPhases makes a new one for each phase and
// file.
struct TMergeTerivane::TFilePass {
  int fIndex;
  const QString& fFile;
  const TSalesForceAlignment& F;  // the file's
  const TSalesForceAlignment& B;  // the base file's
  TSalesForceAlignment& R;        // the result
};

TMergeTerivane::TMergeTerivane(TPreferences* preferences, const QString& dataFolder)
    : fMergeReport(std::make_unique<TMergeReport>()), fPreferences(preferences), fDataFolder(dataFolder)
{
}

// The views let go of the command center before anything is destroyed. The command center goes
// last, after the project whose views used it.
TMergeTerivane::~TMergeTerivane()
{
  if (fNewProject)
    fNewProject->ViewList().SetCommandCenter(nullptr);
  fMergeProject.clear();
  fNewProject.reset();
  fBaseProject.reset();
  fCommandCenter.reset();
}

// The order of adding matters: where two files change the same thing, the one added first wins.
// The base file's own name and a name already listed in whatever case are passed over without an
// error.
void TMergeTerivane::Add(const QString& fileName)
{
  if (fileName == fBaseFile || fMergeFile.contains(fileName, Qt::CaseInsensitive))
    return;
  fMergeFile.append(fileName);
}

// GetMergeFile is called for its range check alone, which throws before removeAt can get a bad
// index.
void TMergeTerivane::Delete(int index)
{
  (void)GetMergeFile(index);
  fMergeFile.removeAt(index);
}

// Both positions are checked before the swap, so a bad one leaves the order as it was. Swapping
// two files also swaps which of them wins a conflict.
void TMergeTerivane::Exchange(int first, int second)
{
  (void)GetMergeFile(first);
  (void)GetMergeFile(second);
  fMergeFile.swapItemsAt(first, second);
}

const QString& TMergeTerivane::GetMergeFile(int index) const
{
  if (index < 0 || index >= fMergeFile.size())
    throw std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
  return fMergeFile[index];
}

void TMergeTerivane::Progress(const QString& first, const QString& second, double fraction) const
{
  if (fOnTaskProgress)
    fOnTaskProgress(first, second, fraction);
}

// Returns the header kept from CheckGeography or an earlier call, and parses the file only when
// there is none. The vector holds pointers, so a returned reference outlives later additions to
// fHeaders and ends only when its own entry is dropped.
const TTerivaneFileInfo& TMergeTerivane::Header(const QString& fileName)
{
  for (const auto& info : fHeaders)
    if (info->FileName() == fileName)
      return *info;
  if (!fCatalogue)
    fCatalogue = std::make_unique<TBaseGeographyList>(false, fDataFolder);
  try {
    fHeaders.push_back(std::make_unique<TTerivaneFileInfo>(fileName, *fCatalogue));
  } catch (const std::exception& e) {
    throw std::runtime_error(CannotLoad(fileName, QString::fromUtf8(e.what())).toStdString());
  }
  return *fHeaders.back();
}

// False when a header cannot be read, or when a file's geography ID or created version is not the
// base's. On success the headers stay in fHeaders, which spares Load a second parse.
bool TMergeTerivane::CheckGeography(const TOnMergeProgress& onTaskProgress)
{
  fOnTaskProgress = onTaskProgress;
  if (!fCatalogue)
    fCatalogue = std::make_unique<TBaseGeographyList>(false, fDataFolder);
  // Emptied first, so that a failed check leaves no headers of an earlier one behind.
  fHeaders.clear();
  // The base comes first, at position 0; merge file i - 1 therefore stands at position i, and the
  // loop below runs up to n inclusive.
  QStringList files{fBaseFile};
  files += fMergeFile;
  // Every header parsed at once; they share nothing but the catalogue, which
  // is only read.
  std::vector<std::future<std::unique_ptr<TTerivaneFileInfo>>> jobs;
  for (const QString& file : files)
    jobs.push_back(std::async(std::launch::async, ReadHeader, file, std::cref(*fCatalogue)));
  std::vector<std::unique_ptr<TTerivaneFileInfo>> headers;
  bool fits = true;
  const int n = int(fMergeFile.size());
  for (int i = 0; i <= n; ++i) {
    const QString shown = QFileInfo(files[i]).fileName();
    // With two merge files the fractions are 0, 0.5 and 1. The separate case for 0 also avoids
    // dividing 0 by 0 when there are no merge files.
    const double fraction = i == 0 ? 0.0 : double(i) / n;
    const auto report = [&] { Progress(QStringLiteral("Checking Geography"), shown, fraction); };
    std::unique_ptr<TTerivaneFileInfo> info = Await(jobs[std::size_t(i)], report);
    // The base's header is stored in the first round, so headers.front() exists by the time i is
    // above 0.
    if (!info || (i > 0 && (info->GeographyID() != headers.front()->GeographyID() ||
                            info->CreatedVersion() != headers.front()->CreatedVersion()))) {
      fits = false;
      break;
    }
    headers.push_back(std::move(info));
  }
  // After an early break some jobs still run and read the catalogue, so they are waited for. A job
  // whose result was fetched is no longer valid and is passed over.
  for (auto& job : jobs)
    if (job.valid())
      job.wait();
  if (fits)
    fHeaders = std::move(headers);
  return fits;
}

// Loads the base twice, once as the unchanged side of the comparison and once as the result to be
// edited, and each merge file once. The result goes into its member only when every load has
// succeeded; Execute clears what a failure leaves in the others.
void TMergeTerivane::Load()
{
  const int n = int(fMergeFile.size());
  // This reference has to last until both loads of the base are done. Moving other headers out of
  // the vector does not disturb it, because the entries are pointers.
  const TTerivaneFileInfo& base = Header(fBaseFile);
  // Each file's parsed text goes with its load; the base's serves the
  // result too.
  std::vector<std::unique_ptr<TTerivaneFileInfo>> infos;
  for (const QString& file : fMergeFile) {
    Header(file);
    const auto it = std::find_if(fHeaders.begin(), fHeaders.end(),
                                 [&](const auto& info) { return info.get() != &base && info->FileName() == file; });
    // Ownership passes to the file's own job, which can then free the parsed text without waiting
    // for the others. The base's header stays in fHeaders because two loads read it at the same
    // time.
    infos.push_back(std::move(*it));
    fHeaders.erase(it);
  }

  // The base and the files load on their own threads; only the result,
  // which has views and a command center, loads on this one, at the same
  // time.
  const TPreferences* preferences = fPreferences;
  std::vector<std::future<std::unique_ptr<TProject>>> jobs;
  jobs.push_back(std::async(std::launch::async, LoadAlignment, std::cref(base), preferences));
  // The lambda is mutable because it owns the header and resets it as soon as the project is
  // built.
  for (auto& info : infos)
    jobs.push_back(std::async(std::launch::async, [preferences, header = std::move(info)]() mutable {
      auto project = LoadAlignment(*header, preferences);
      header.reset();
      return project;
    }));
  // Fetches job i, where 0 is the base and i stands for merge file i - 1. With two files the
  // fractions are 1/3, 2/3 and 1. On a failure the other jobs are waited for before the exception
  // leaves, since the base's job reads a header that Execute then clears, and the message names
  // the file that failed.
  const auto collect = [&](int i) {
    const QString& file = i == 0 ? fBaseFile : fMergeFile[i - 1];
    const double fraction = double(i + 1) / (n + 1);
    try {
      return Await(jobs[std::size_t(i)], [&] { Progress(fCurrentTask, QString(), fraction); });
    } catch (const std::exception& e) {
      for (auto& job : jobs)
        if (job.valid())
          job.wait();
      throw std::runtime_error(CannotLoad(file, QString::fromUtf8(e.what())).toStdString());
    }
  };
  // The result loads here meanwhile.
  fCurrentTask = QStringLiteral("Creating Merged File");
  auto result = std::make_unique<TProject>(fPreferences);
  // Set up before LoadFile runs, so the views already have their command center while they load.
  auto commandCenter = std::make_unique<TCommandCenter>(&result->Alignment(), fPreferences, TOnCommandNotify());
  commandCenter->SetMapZoom(&result->MapZoom());
  result->ViewList().SetCommandCenter(commandCenter.get());
  try {
    TProject::CheckFileInfo(base);
    result->LoadFile(*base.JSON(), *base.BaseGeography(), [this](const void*, const QString& caption, double f) {
      // A negative value is not a share of the work and is not passed on.
      if (f >= 0)
        Progress(fCurrentTask, caption, f);
    });
  } catch (const std::exception& e) {
    // commandCenter was declared after result and is destroyed before it when the exception
    // leaves, so the views must let go of it first. The same holds for the catch block further
    // down.
    result->ViewList().SetCommandCenter(nullptr);
    throw std::runtime_error(CannotLoad(fBaseFile, QString::fromUtf8(e.what())).toStdString());
  }
  try {
    fCurrentTask = QStringLiteral("Loading Base File");
    fBaseProject = collect(0);
    for (int i = 1; i <= n; ++i) {
      fCurrentTask = QFileInfo(fMergeFile[i - 1]).fileName();
      fMergeProject.push_back(collect(i));
    }
  } catch (...) {
    result->ViewList().SetCommandCenter(nullptr);
    throw;
  }
  // The parsed texts are not needed any more.
  fHeaders.clear();
  // From here on the members own both, and the destructor and Execute take care of the order of
  // release.
  fNewProject = std::move(result);
  fCommandCenter = std::move(commandCenter);
  fNewProject->Alignment().Territory().SetUpdating(true);
  Progress(QStringLiteral("Files Created"), QString(), 1.0);
}

// Runs once per object. The flag is set before loading, so a failed run cannot be repeated on the
// same object either.
void TMergeTerivane::Execute(const TOnMergeProgress& onTaskProgress)
{
  if (fExecuted)
    throw std::logic_error("The merge has already run");
  fExecuted = true;
  fOnTaskProgress = onTaskProgress;
  // After a failure fNewProject is null, which SaveConflictReport takes as having nothing to
  // report on.
  try {
    Load();
    RunPhases();
  } catch (...) {
    // No result of a merge that did not run to its end.
    if (fNewProject)
      fNewProject->ViewList().SetCommandCenter(nullptr);
    fNewProject.reset();
    fCommandCenter.reset();
    fMergeProject.clear();
    fBaseProject.reset();
    fHeaders.clear();
    throw;
  }
}

// Each phase runs over all files before the next one begins. Entities are added first so that an
// assignment can find its target in the result by ID, whichever file brought it. Deletions are
// only noted until CleanUp, because another file may still use the entity.
void TMergeTerivane::RunPhases()
{
  TSalesForceAlignment& result = fNewProject->Alignment();
  const TSalesForceAlignment& base = fBaseProject->Alignment();
  const int n = int(fMergeProject.size());
  const auto pass = [&](int i) {
    return TFilePass{i, fMergeFile[i], fMergeProject[std::size_t(i)]->Alignment(), base, result};
  };
  // Accounts are added, moved and deleted: the nearness order is rebuilt
  // once, after the clean-up.
  result.Account().SetUpdating(true);
  for (int i = 0; i < n; ++i) {
    TFilePass p = pass(i);
    Progress(QFileInfo(p.fFile).fileName(), QStringLiteral("Adding New Entities"), double(i + 1) / n);
    AddNewEntities(p);
  }
  for (int i = 0; i < n; ++i) {
    TFilePass p = pass(i);
    Progress(QFileInfo(p.fFile).fileName(), QStringLiteral("Deleting Old Entities"), double(i + 1) / n);
    DeleteOldEntities(p);
  }
  // The first file is merged last, so its changes are the ones that stay.
  for (int i = n - 1; i >= 0; --i) {
    // With two files i runs 1, 0 and the fraction 0.5, 1. If both rename the same account, the
    // second file's name is set first and the first file's name then replaces it.
    TFilePass p = pass(i);
    Progress(QFileInfo(p.fFile).fileName(), QStringLiteral("Merging Assignments"), double(n - i) / n);
    MergeAssignments(p);
  }
  CleanUp();
  result.Account().SetUpdating(false);
  for (const auto& project : fMergeProject)
    fNewProject->TaskList().Merge(project->TaskList());
  Progress(QStringLiteral("Merge Complete"), QString(), 1.0);
}

// Adds bare entities, with little more than an ID and room for data sized by the result's own
// definitions. Their attributes and parents follow in MergeAssignments, which knows them as new
// because the base lacks them.
void TMergeTerivane::AddNewEntities(TFilePass& p)
{
  TSalesForceAlignment& R = p.R;
  const std::int32_t numeric = R.DataDefinition().NumericCount();
  const std::int32_t text = R.DataDefinition().AccountTextCount();
  // The file's accounts the base lacks, found in parallel; an earlier file
  // may have added one already.
  const auto& accounts = p.F.Account().AccountList();
  // The parallel test asks only the file and the base, which do not change. The result grows
  // inside the loop, so it is asked one account at a time.
  for (std::int32_t i : Marked(std::int32_t(accounts.size()),
                               [&](std::int32_t i) { return !p.B.Account().Find(accounts[std::size_t(i)]->ID()); }))
    if (!R.Account().Find(accounts[std::size_t(i)]->ID()))
      R.Account().Add(std::make_unique<TAccount>(accounts[std::size_t(i)]->ID(), numeric, text));
  const std::int32_t segments = R.Account().Segment().Count();
  for (TTerritory* territory : p.F.Territory().List())
    if (!R.Territory().Find(territory->ID()))
      R.Territory().Add(std::make_unique<TTerritory>(territory->ID(), numeric, segments), false);
  for (TDistrict* district : p.F.District().List())
    if (!R.District().Find(district->ID()))
      R.District().Add(std::make_unique<TDistrict>(district->ID()), false);
  for (TRegion* region : p.F.Region().List())
    if (!R.Region().Find(region->ID()))
      R.Region().Add(std::make_unique<TRegion>(region->ID()), false);
  for (TSalesRep* person : p.F.Rep().List())
    if (!R.Rep().GetSalesRep(person->ID())) {
      // The host is looked up in the result by ID, since the file's own zip code belongs to a
      // project that is released separately. It is null when the result has no such zip code.
      TZipcode* host = person->HostZip() ? R.Zipcode().Zipcode(person->HostZip()->ID()) : nullptr;
      R.Rep().Add(std::make_unique<TSalesRep>(person->ID(), host));
    }
}

// Collects the IDs that the base has and the file lacks, and deletes nothing. Two files that drop
// the same entity list its ID twice; CleanUp looks each ID up anew and passes over one it does not
// find.
void TMergeTerivane::DeleteOldEntities(TFilePass& p)
{
  const auto& accounts = p.B.Account().AccountList();
  for (std::int32_t i : Marked(std::int32_t(accounts.size()),
                               [&](std::int32_t i) { return !p.F.Account().Find(accounts[std::size_t(i)]->ID()); }))
    fDeleteAccounts.append(accounts[std::size_t(i)]->ID());
  for (TTerritory* territory : p.B.Territory().List())
    if (!p.F.Territory().Find(territory->ID()))
      fDeleteTerritories.append(territory->ID());
  for (TDistrict* district : p.B.District().List())
    if (!p.F.District().Find(district->ID()))
      fDeleteDistricts.append(district->ID());
  for (TRegion* region : p.B.Region().List())
    if (!p.F.Region().Find(region->ID()))
      fDeleteRegions.append(region->ID());
  for (TSalesRep* person : p.B.Rep().List())
    if (!p.F.Rep().GetSalesRep(person->ID()))
      fDeletePeople.append(person->ID());
}

void TMergeTerivane::MergeAssignments(TFilePass& p)
{
  MergeZipcodes(p);
  MergeAccounts(p);
  MergeTerritories(p);
  MergeDistricts(p);
  MergeRegions(p);
  MergePeople(p);
}

// A zip code counts as changed when its territory in the file differs from the base's; what the
// result holds at that moment plays no part. Say the base has T1, the first file T2 and the second
// T3: the second is merged first and gives T3, then the first gives T2. The report gets both rows,
// each starting from T1.
void TMergeTerivane::MergeZipcodes(TFilePass& p)
{
  TTerritoryList& territories = p.R.Territory();
  territories.SetUpdating(true);
  const auto& zips = p.R.Zipcode().ZipcodeList();
  // Reads only IDs and the file's and base's territories, as the parallel run requires. A zip code
  // that the file or the base lacks is never marked.
  const auto changed = [&](std::int32_t i) {
    const QString& id = zips[std::size_t(i)]->ID();
    const TZipcode* f = p.F.Zipcode().Zipcode(id);
    const TZipcode* b = p.B.Zipcode().Zipcode(id);
    return f && b && IDOf(b->Territory()) != IDOf(f->Territory());
  };
  for (std::int32_t i : Marked(std::int32_t(zips.size()), changed)) {
    TZipcode* zip = zips[std::size_t(i)].get();
    const TZipcode* f = p.F.Zipcode().Zipcode(zip->ID());
    const TZipcode* b = p.B.Zipcode().Zipcode(zip->ID());
    const QString fromID = IDOf(b->Territory());
    const QString toID = IDOf(f->Territory());
    if (f->Territory()) {
      // A target that the result lacks leaves the zip code where it is and adds no row to the
      // report.
      if (TTerritory* t = territories.Find(toID)) {
        t->AssignZips(zip, false, nullptr, true);
        fMergeReport->AddZipcode(p.fFile, zip->ID(), fromID, toID);
      }
    } else if (territories.Find(fromID)) {
      // The present holder may be a territory that another file assigned, so the zip code is
      // released from that one and not looked for in the base's territory.
      if (TTerritory* holder = zip->Territory())
        holder->UnassignZip(zip, false);
      fMergeReport->AddZipcode(p.fFile, zip->ID(), fromID, QString());
    }
  }
  territories.SetUpdating(false);
}

// Handles three cases: an account new in the file is copied whole, one in both file and base takes
// over only the differences, and one the file deleted loses its territory. Accounts that neither
// file nor base has came from another file and are left alone.
void TMergeTerivane::MergeAccounts(TFilePass& p)
{
  TSalesForceAlignment& R = p.R;
  // This and hostOf translate an object of the file into the result's object of the same ID. A
  // pointer into the file's project must not get into the result, which outlives the merge's use
  // of that file.
  const auto territoryOf = [&R](const TAccount* account) {
    return account->Territory() ? R.Territory().Find(account->Territory()->ID()) : nullptr;
  };
  const auto hostOf = [&R](const TAccount* account) {
    return account->HostZip() ? R.Zipcode().Zipcode(account->HostZip()->ID()) : nullptr;
  };
  const auto moveHost = [](TAccount* account, TZipcode* host) {
    if (account->HostZip() != host)
      account->SetHostZip(host);
  };
  // The accounts the file changes, found in parallel.
  const auto& accounts = R.Account().AccountList();
  // Marks accounts the file added, accounts it changed, and accounts it deleted while the result
  // still has them in a territory. A deleted account without a territory needs nothing more here.
  const auto touched = [&](std::int32_t i) {
    const TAccount* r = accounts[std::size_t(i)].get();
    const TAccount* f = p.F.Account().Find(r->ID());
    const TAccount* b = p.B.Account().Find(r->ID());
    return f ? !b || AccountDiffers(*f, *b) : b && r->Territory();
  };
  // Marked has finished all its tests before the first account is changed, so the parallel reads
  // never meet a write. The loop adds and removes no accounts, which keeps the positions right.
  for (std::int32_t i : Marked(std::int32_t(accounts.size()), touched)) {
    TAccount* r = accounts[std::size_t(i)].get();
    const TAccount* f = p.F.Account().Find(r->ID());
    const TAccount* b = p.B.Account().Find(r->ID());
    if (f && !b) {
      r->SetName(f->Name());
      r->SetStreetAddress(f->StreetAddress());
      r->SetStreetAddress2(f->StreetAddress2());
      r->SetCity(f->City());
      r->SetState(f->State());
      r->SetZipcode(f->Zipcode());
      r->SetLatitude(f->Latitude());
      r->SetLongitude(f->Longitude());
      r->SetGeocodeStatus(f->GeocodeStatus());
      r->SetSegment(f->Segment());
      // The file and the result may have different numbers of columns, and only those both have
      // are copied: 5 texts in the file and 3 in the result give the first 3. The numeric data
      // below follows the same rule.
      const QStringList& texts = f->TextData();
      for (std::int32_t i = 0; i < std::min(std::int32_t(texts.size()), std::int32_t(r->TextData().size())); ++i)
        r->SetTextData(i, texts[i]);
      for (std::int32_t i = 0; i < std::min(f->DataCount(), r->DataCount()); ++i)
        r->SetData(i, f->GetData(i));
      moveHost(r, hostOf(f));
      TTerritory* t = territoryOf(f);
      if (t)
        t->AssignAccounts(r);
      // A new account is reported even without a territory; IDOf then gives an empty target.
      fMergeReport->AddAccount(p.fFile, r->ID(), kNew, IDOf(t));
    } else if (f && b) {
      // Each attribute is compared with the base on its own, so a file that left one alone does
      // not undo another file's change. If one file changes the city and another the name, the
      // result has both.
      if (f->Name() != b->Name())
        r->SetName(f->Name());
      if (f->StreetAddress() != b->StreetAddress())
        r->SetStreetAddress(f->StreetAddress());
      if (f->StreetAddress2() != b->StreetAddress2())
        r->SetStreetAddress2(f->StreetAddress2());
      if (f->City() != b->City())
        r->SetCity(f->City());
      if (f->State() != b->State())
        r->SetState(f->State());
      if (f->Longitude() != b->Longitude())
        r->SetLongitude(f->Longitude());
      if (f->Latitude() != b->Latitude())
        r->SetLatitude(f->Latitude());
      if (f->GeocodeStatus() != b->GeocodeStatus())
        r->SetGeocodeStatus(f->GeocodeStatus());
      if (f->Segment() != b->Segment())
        r->SetSegment(f->Segment());
      if (f->HostZip() && b->HostZip() && f->HostZip()->ID() != b->HostZip()->ID())
        moveHost(r, hostOf(f));
      const QString fromID = IDOf(b->Territory());
      const QString toID = IDOf(f->Territory());
      // The account may have been marked for an attribute alone; then there is no move to make or
      // report.
      if (fromID == toID)
        continue;
      if (f->Territory()) {
        if (TTerritory* t = R.Territory().Find(toID)) {
          t->AssignAccounts(r);
          fMergeReport->AddAccount(p.fFile, r->ID(), fromID, toID);
        }
      } else if (R.Territory().Find(fromID)) {
        // As with zip codes, the account leaves whichever territory holds it now, while the report
        // names the base's.
        if (TTerritory* holder = r->Territory())
          holder->UnassignAccounts(r);
        fMergeReport->AddAccount(p.fFile, r->ID(), fromID, QString());
      }
    } else if (b && !f) {
      // Only the assignment is removed here. That frees the account for CleanUp, which deletes it
      // unless a file merged later assigns it again.
      if (TTerritory* holder = r->Territory()) {
        const QString fromID = holder->ID();
        holder->UnassignAccounts(r);
        fMergeReport->AddAccount(p.fFile, r->ID(), fromID, QString());
      }
    }
  }
}

namespace {

// The attributes territories, districts and regions share.
template <class T> void CopyLevelAttributes(T* r, const T* f, const T* b)
{
  // A null b means the item is new, and everything is copied. The test stands first in each
  // condition so that b is not read when it is null.
  if (!b || f->Name() != b->Name())
    r->SetName(f->Name());
  if (!b || f->Color() != b->Color())
    r->SetColor(f->Color());
  if (!b || f->TextColor() != b->TextColor())
    r->SetTextColor(f->TextColor());
  if (!b || f->LabelInPart() != b->LabelInPart())
    r->SetLabelInPart(f->LabelInPart());
}

// The parent rule of territories (district) and districts (region), and of
// a person's three assignments: get and set the parent of an item, find the
// result's parent by ID, record the change.
template <class Item, class Parent> struct TParentRule {
  // Asked of items from the file, the base and the result alike. The parent returned belongs to
  // the same alignment as the item, so New and Changed use its ID to reach the result's own.
  std::function<const Parent*(const Item*)> fParentOf;
  // Takes a parent of the result, or null to detach the item.
  std::function<void(Item*, Parent*)> fSetParent;
  // Searches the result only, and gives null when it has no parent of that ID.
  std::function<Parent*(const QString&)> fFind;
  std::function<void(const QString& id, const QString& fromID, const QString& toID)> fRecord;

  // An item the file added: its parent when the result has it. False when
  // the file gives none.
  bool New(Item* r, const Item* f) const
  {
    const Parent* pf = fParentOf(f);
    if (!pf)
      return false;
    Parent* parent = fFind(pf->ID());
    if (!parent)
      return false;
    // Both pointers come from the result here, so they can be compared directly.
    if (fParentOf(r) != parent)
      fSetParent(r, parent);
    fRecord(r->ID(), kNew, parent->ID());
    return true;
  }
  // An item in the file and the base.
  void Changed(Item* r, const Item* f, const Item* b) const
  {
    // From D1 in the base to D2 in the file sets D2 and records the move; D1 to none detaches the
    // item; the same parent or none on both sides changes nothing. A new parent that the result
    // lacks is passed over without a record.
    const Parent* pf = fParentOf(f);
    const Parent* pb = fParentOf(b);
    if (pf) {
      if (pb && pb->ID() == pf->ID())
        return;
      if (Parent* parent = fFind(pf->ID())) {
        fSetParent(r, parent);
        fRecord(r->ID(), IDOf(pb), parent->ID());
      }
    } else if (pb) {
      fSetParent(r, nullptr);
      fRecord(r->ID(), pb->ID(), QString());
    }
  }
  // An item the file deleted.
  void Deleted(Item* r) const
  {
    // Asks the result's item, whose present parent may have come from another file and not from
    // the base.
    if (const Parent* parent = fParentOf(r)) {
      const QString fromID = parent->ID();
      fSetParent(r, nullptr);
      fRecord(r->ID(), fromID, QString());
    }
  }
};

// Walks the result's items of a level by the merge's three cases.
template <class Item, class Parent, class Find, class Copy>
void MergeLevel(const std::vector<Item*>& items, Find findInFile, Find findInBase, Copy copy,
                const TParentRule<Item, Parent>& rule)
{
  // An item that neither the file nor the base has was added by another file and falls through all
  // three cases untouched.
  for (Item* r : items) {
    const Item* f = findInFile(r->ID());
    const Item* b = findInBase(r->ID());
    if (f && !b) {
      copy(r, f, nullptr);
      // New makes the record itself when it finds a parent. This one covers the rest, so each new
      // item is reported once.
      if (!rule.New(r, f))
        rule.fRecord(r->ID(), kNew, QString());
    } else if (f && b) {
      copy(r, f, b);
      rule.Changed(r, f, b);
    } else if (b && !f) {
      rule.Deleted(r);
    }
  }
}

}  // namespace

// Supplies the generic walk with what is particular to territories: the district as parent, their
// own kind of report row, and the locked flag besides the shared attributes. MergeDistricts does
// the same with the region as parent.
void TMergeTerivane::MergeTerritories(TFilePass& p)
{
  TSalesForceAlignment& R = p.R;
  TParentRule<TTerritory, TCustomDistrict> rule{
      [](const TTerritory* t) -> const TCustomDistrict* { return t->District(); },
      [](TTerritory* t, TCustomDistrict* d) { t->SetDistrict(d); },
      [&R](const QString& id) -> TCustomDistrict* { return R.District().Find(id); },
      [&](const QString& id, const QString& from, const QString& to) {
        fMergeReport->AddTerritory(p.fFile, id, from, to);
      }};
  const std::function<const TTerritory*(const QString&)> inFile = [&](const QString& id) {
    return p.F.Territory().Find(id);
  };
  const std::function<const TTerritory*(const QString&)> inBase = [&](const QString& id) {
    return p.B.Territory().Find(id);
  };
  MergeLevel(R.Territory().List(), inFile, inBase,
             [](TTerritory* r, const TTerritory* f, const TTerritory* b) {
               CopyLevelAttributes(r, f, b);
               if (!b || f->Locked() != b->Locked())
                 r->SetLocked(f->Locked());
             },
             rule);
}

void TMergeTerivane::MergeDistricts(TFilePass& p)
{
  TSalesForceAlignment& R = p.R;
  TParentRule<TDistrict, TCustomRegion> rule{
      [](const TDistrict* d) -> const TCustomRegion* { return d->Region(); },
      [](TDistrict* d, TCustomRegion* r) { d->SetRegion(r); },
      [&R](const QString& id) -> TCustomRegion* { return R.Region().Find(id); },
      [&](const QString& id, const QString& from, const QString& to) {
        fMergeReport->AddDistrict(p.fFile, id, from, to);
      }};
  const std::function<const TDistrict*(const QString&)> inFile = [&](const QString& id) {
    return p.F.District().Find(id);
  };
  const std::function<const TDistrict*(const QString&)> inBase = [&](const QString& id) {
    return p.B.District().Find(id);
  };
  MergeLevel(R.District().List(), inFile, inBase,
             [](TDistrict* r, const TDistrict* f, const TDistrict* b) { CopyLevelAttributes(r, f, b); }, rule);
}

// Regions get no parent rule and no report row, so only attributes are merged. A region the file
// deleted is left for CleanUp, and one the base lacks is copied whole because the last argument is
// then null.
void TMergeTerivane::MergeRegions(TFilePass& p)
{
  for (TRegion* r : p.R.Region().List()) {
    const TRegion* f = p.F.Region().Find(r->ID());
    if (f)
      CopyLevelAttributes(r, f, p.B.Region().Find(r->ID()));
  }
}

// A person can be tied to a territory, a district and a region at once. Each tie has its own rule
// and its own kind of report row, and a change to one leaves the other two as they are.
void TMergeTerivane::MergePeople(TFilePass& p)
{
  TSalesForceAlignment& R = p.R;
  const QString& file = p.fFile;
  TParentRule<TSalesRep, TTerritory> territory{
      [](const TSalesRep* s) -> const TTerritory* { return s->Territory(); },
      [](TSalesRep* s, TTerritory* t) { s->SetTerritory(t); },
      [&R](const QString& id) { return R.Territory().Find(id); },
      [&](const QString& id, const QString& from, const QString& to) {
        fMergeReport->AddSalesRep(file, id, from, to);
      }};
  TParentRule<TSalesRep, TDistrict> district{
      [](const TSalesRep* s) -> const TDistrict* { return s->District(); },
      [](TSalesRep* s, TDistrict* d) { s->SetDistrict(d); },
      [&R](const QString& id) { return R.District().Find(id); },
      [&](const QString& id, const QString& from, const QString& to) {
        fMergeReport->AddDistrictManager(file, id, from, to);
      }};
  TParentRule<TSalesRep, TRegion> region{
      [](const TSalesRep* s) -> const TRegion* { return s->Region(); },
      [](TSalesRep* s, TRegion* r) { s->SetRegion(r); },
      [&R](const QString& id) { return R.Region().Find(id); },
      [&](const QString& id, const QString& from, const QString& to) {
        fMergeReport->AddRegionManager(file, id, from, to);
      }};
  // The host first: its setter also places the person inside the zip code,
  // which the file's own location then replaces when that is new or changed.
  const auto copy = [&R](TSalesRep* r, const TSalesRep* f, const TSalesRep* b) {
    const bool newHost = b ? f->HostZip() && b->HostZip() && f->HostZip()->ID() != b->HostZip()->ID()
                           : f->HostZip() != nullptr;
    // AddNewEntities has already given a new person the host, so the setter, which also moves the
    // person, is not run a second time for the same zip code.
    if (newHost)
      if (TZipcode* host = R.Zipcode().Zipcode(f->HostZip()->ID()); host && host != r->HostZip())
        r->SetHostZip(host);
    if (!b || f->NameIsID() != b->NameIsID())
      r->SetNameIsID(f->NameIsID());
    if (!b || f->Name() != b->Name())
      r->SetName(f->Name());
    if (!b || f->StreetAddress() != b->StreetAddress())
      r->SetStreetAddress(f->StreetAddress());
    if (!b || f->StreetAddress2() != b->StreetAddress2())
      r->SetStreetAddress2(f->StreetAddress2());
    if (!b || f->City() != b->City())
      r->SetCity(f->City());
    if (!b || f->State() != b->State())
      r->SetState(f->State());
    if (!b || f->Zipcode() != b->Zipcode())
      r->SetZipcode(f->Zipcode());
    if (!b || f->PhoneNumber() != b->PhoneNumber())
      r->SetPhoneNumber(f->PhoneNumber());
    if (!b || f->Email() != b->Email())
      r->SetEmail(f->Email());
    if (!b || f->PerformanceRating() != b->PerformanceRating())
      r->SetPerformanceRating(f->PerformanceRating());
    if (!b || f->FullTime() != b->FullTime())
      r->SetFullTime(f->FullTime());
    if (!b || f->Longitude() != b->Longitude())
      r->SetLongitude(f->Longitude());
    if (!b || f->Latitude() != b->Latitude())
      r->SetLatitude(f->Latitude());
    if (!b || f->GeocodeStatus() != b->GeocodeStatus())
      r->SetGeocodeStatus(f->GeocodeStatus());
    if (!b || f->JobTitle() != b->JobTitle())
      r->SetJobTitle(f->JobTitle());
    if (!b || f->Male() != b->Male())
      r->SetMale(f->Male());
  };
  for (TSalesRep* r : R.Rep().List()) {
    const TSalesRep* f = p.F.Rep().GetSalesRep(r->ID());
    const TSalesRep* b = p.B.Rep().GetSalesRep(r->ID());
    if (f && !b) {
      copy(r, f, nullptr);
      // The three results are stored before they are tested. Joined directly by a logical
      // operator, the first success would keep the later rules from running.
      const bool inRegion = region.New(r, f);
      const bool inDistrict = district.New(r, f);
      const bool inTerritory = territory.New(r, f);
      r->SetRoles(f->Roles());
      // A new person without any assignment still gets one row, among the sales representatives.
      if (!inRegion && !inDistrict && !inTerritory)
        fMergeReport->AddSalesRep(file, r->ID(), kNew, QString());
    } else if (f && b) {
      copy(r, f, b);
      region.Changed(r, f, b);
      district.Changed(r, f, b);
      territory.Changed(r, f, b);
      if (f->Roles() != b->Roles())
        r->SetRoles(f->Roles());
    } else if (b && !f) {
      // All three ties are undone, because CleanUp deletes only a person who has none left.
      territory.Deleted(r);
      district.Deleted(r);
      region.Deleted(r);
    }
  }
}

// Deletes what at least one file dropped, provided nothing in the result still uses it. If the
// second file deletes an account and the first moves it to T2, the account is unassigned and then
// assigned again, so it stays. The levels go from the bottom up, since a district can be emptied
// by the territories deleted before it, and a region by its districts.
void TMergeTerivane::CleanUp()
{
  TSalesForceAlignment& R = fNewProject->Alignment();
  const QString task = QStringLiteral("Cleaning Up");
  Progress(task, QString(), 0.2);
  for (const QString& id : fDeleteAccounts)
    if (TAccount* account = R.Account().Find(id); account && !account->IsAssigned())
      R.Delete(account);
  Progress(task, QString(), 0.4);
  for (const QString& id : fDeleteTerritories)
    if (TTerritory* t = R.Territory().Find(id);
        t && t->Accounts().Count() == 0 && t->Zipcodes().Count() == 0 && !t->Rep()) {
      // Detached before it is deleted, so that the district's territory count drops. A district
      // whose only territory goes here then counts 0 and can be deleted in the next loop.
      t->SetDistrict(nullptr);
      R.Territory().Delete(t);
    }
  Progress(task, QString(), 0.6);
  for (const QString& id : fDeleteDistricts)
    if (TDistrict* d = R.District().Find(id); d && d->TerritoryCount() == 0 && !d->Manager()) {
      // Does for the region's count what the step above does for the district's.
      d->SetRegion(nullptr);
      R.District().Delete(d);
    }
  Progress(task, QString(), 0.8);
  for (const QString& id : fDeleteRegions)
    if (TRegion* r = R.Region().Find(id); r && r->DistrictCount() == 0 && !r->Manager())
      R.Region().Delete(r);
  Progress(task, QString(), 1.0);
  for (const QString& id : fDeletePeople)
    if (TSalesRep* s = R.Rep().GetSalesRep(id); s && !s->Territory() && !s->District() && !s->Region())
      (void)R.Rep().Delete(s);
}

// Needs an Execute that ran to its end; before that, or after a failed run, there is no merged
// project and it throws.
bool TMergeTerivane::SaveConflictReport(const QString& fileName, const TColorStyle& colorStyle) const
{
  if (!fNewProject)
    throw std::logic_error("There is no merged project to report on");
  return fMergeReport->SaveReport(fNewProject->Alignment(), fileName, colorStyle, fBaseFile);
}
