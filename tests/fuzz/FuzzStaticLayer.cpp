// A static layer (bundle: .sbf, .ini).
#include "FuzzSupport.h"
#include "map/layers/StaticLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFiles(QStringLiteral("Layer"), {QStringLiteral("sbf"), QStringLiteral("ini")},
                                      FuzzSplit(data, size, 2));
  FuzzRead([&] {
    TStaticLayer layer(nullptr);
    layer.LoadFromFile(path);
  });
  return 0;
}
