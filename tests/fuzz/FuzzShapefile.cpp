// A shapefile (bundle: .shp, .dbf) through the reader the geography builder
// uses, the first two columns as ID and name.
#include "FuzzSupport.h"
#include "geometry/Shapefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFiles(QStringLiteral("shapes"), {QStringLiteral("shp"), QStringLiteral("dbf")},
                                      FuzzSplit(data, size, 2));
  FuzzRead([&] {
    TSHP::GetSHPFileType(path);
    TSHP shp;
    shp.LoadFromFile(path, 0, 1);
  });
  return 0;
}
