// Two road classes (bundle: A.trd, A.ini, B.trd, B.ini): each file read
// alone, then the folder's list, ordered by the classes' z-orders.
#include "FuzzSupport.h"
#include "map/layers/RoadLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QStringList names{QStringLiteral("A.trd"), QStringLiteral("A.ini"), QStringLiteral("B.trd"),
                          QStringLiteral("B.ini")};
  const QString folder = FuzzWriteNamedFiles(names, FuzzSplit(data, size, 4));
  for (const QString& name : {names[0], names[2]})
    FuzzRead([&] { TRoadsLayer::LoadFromFile(folder + QLatin1Char('/') + name, nullptr); });
  FuzzRead([&] { TRoadsLayerList list(folder, nullptr); });
  return 0;
}
