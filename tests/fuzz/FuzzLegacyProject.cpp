// A legacy project file (.tvb): the opener's header checks, then the load on
// the test geography.
#include "FuzzSupport.h"
#include "model/BaseGeography.h"
#include "project/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const TBaseGeographyList& catalogue = FuzzCatalogue();
  const QString path = FuzzWriteFile(QStringLiteral("Project.tvb"), data, size);
  FuzzRead([&] {
    std::int32_t created = 0, installed = 0;
    if (!TBaseGeographyList::IsValidProjectFile(path) || !TBaseGeographyList::CanReadFileFormat(path))
      return;
    const TBaseGeography* geography = catalogue.FileBaseGeography(path, created, installed);
    if (!geography)
      return;
    TProject project;
    project.LoadFromFile(path, *geography);
  });
  return 0;
}
