#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <memory>

#include "bench/project/NationalProject.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "project/Repository.h"

namespace {

QString FolderDigest(const QString& folder)
{
  // Every file but the cache, whose stream is not compared.
  QCryptographicHash hash(QCryptographicHash::Md5);
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    if (name == QLatin1String("Binary.terivane"))
      continue;
    QFile file(folder + name);
    if (file.open(QIODevice::ReadOnly))
      hash.addData(file.readAll());
  }
  return QString::fromLatin1(hash.result().toHex());
}

// The national project saved once as a repository.
struct TNationalRepository {
  QString fFolder;
  std::unique_ptr<TRepository> fRepository;
  QString fDigest;

  TNationalRepository()
  {
    TNationalProject& n = National();
    fFolder = n.fRoot.filePath("repository") + QLatin1Char('/');
    QDir().mkpath(fFolder);
    fRepository = std::make_unique<TRepository>(fFolder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(),
                                                &n.fCatalogue);
    fRepository->Save(*n.fProject);
    fDigest = FolderDigest(fFolder);
  }
};

TNationalRepository& NationalRepository()
{
  static TNationalRepository repository;
  return repository;
}

}  // namespace

// Target: under 1.5 s on 8 cores, 16 files, the cache, ".gitignore" and the
// hashes, each file through a temporary that replaces it once all are written
// and the save's record is in the folder; every save after the first writes
// the same bytes and leaves neither temporaries nor the record.
static void BM_RepositorySave(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalRepository& r = NationalRepository();
  for (auto _ : state)
    r.fRepository->Save(*National().fProject);
  if (FolderDigest(r.fFolder) != r.fDigest)
    state.SkipWithError("a second save wrote other bytes");
}
BENCHMARK(BM_RepositorySave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 2 s, the base geography loaded and the shapes rebuilt.
static void BM_RepositoryOpen(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalRepository& r = NationalRepository();
  TRepository reader(r.fFolder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(), &National().fCatalogue);
  for (auto _ : state) {
    std::unique_ptr<TProject> opened = reader.Open();
    state.PauseTiming();
    if (opened->Alignment().Account().Count() != kAccounts || opened->Alignment().Territory().Count() != kTerritories ||
        !reader.ErrorLog().isEmpty())
      state.SkipWithError("the repository read back is incomplete");
    opened.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RepositoryOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Target: under 250 ms, the watcher's pass over the watched files.
static void BM_RepositoryHashing(benchmark::State& state)
{
  if (!VoronoiReady(state))
    return;
  TNationalRepository& r = NationalRepository();
  const QStringList files = r.fRepository->WatchedFiles();
  std::int64_t bytes = 0;
  for (const QString& f : files)
    bytes += QFileInfo(f).size();
  for (auto _ : state)
    benchmark::DoNotOptimize(TRepository::HashFiles(files));
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_RepositoryHashing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
