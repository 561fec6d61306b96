// An outside provider's data file: read, its series listed and each imported
// into an alignment on the test geography.
#include "FuzzSupport.h"
#include "geography/DemographicDataFile.h"
#include "project/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Test.terivane_data"), data, size);
  FuzzRead([&] {
    TDemographicDataFile file(path);
    TProject project;
    project.LoadBaseGeography(FuzzGeography());
    for (std::int32_t i = 0; i < file.Count() && i < 8; ++i)
      file.Import(project.Alignment(), file.GetData(i), {});
  });
  return 0;
}
