// A road file (bundle: .trd, .ini).
#include "FuzzSupport.h"
#include "map/layers/RoadLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFiles(QStringLiteral("Interstate"), {QStringLiteral("trd"), QStringLiteral("ini")},
                                      FuzzSplit(data, size, 2));
  FuzzRead([&] { TRoadsLayer::LoadFromFile(path, nullptr); });
  return 0;
}
