// A town file (bundle: .tcd, the density .ini).
#include "FuzzSupport.h"
#include "map/layers/TownLayer.h"

// Writes the two parts as Cities.tcd and Cities.ini and loads a new layer from the .tcd path,
// which names no file if that part is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFiles(QStringLiteral("Cities"), {QStringLiteral("tcd"), QStringLiteral("ini")},
                                      FuzzSplit(data, size, 2));
  FuzzRead([&] {
    TCitiesLayer layer(nullptr);
    layer.LoadFromFile(path);
  });
  return 0;
}
