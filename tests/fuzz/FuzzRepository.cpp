// A repository folder: a bundle of its sixteen JSON files, the folder
// checked and opened on the test geography.
#include "FuzzSupport.h"

#include <memory>

#include "project/Project.h"
#include "project/Repository.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QStringList& files = FuzzRepositoryFiles();
  const QString folder = FuzzWriteNamedFiles(files, FuzzSplit(data, size, int(files.size()))) + QLatin1Char('/');
  FuzzRead([&] {
    TRepository::IsValidRepository(folder, &FuzzCatalogue());
    QString country, description, date;
    std::int32_t version = 0;
    TRepository::GetBaseGeography(folder, country, description, date, version);
    TRepository repository(folder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(), &FuzzCatalogue());
    repository.Open();
  });
  return 0;
}
