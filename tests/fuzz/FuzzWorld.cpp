// A world outline file (.wbf).
#include "FuzzSupport.h"
#include "map/layers/WorldLayer.h"

// Writes the whole input, unsplit, as World.wbf and loads it into a new layer under the common
// exception filter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("World.wbf"), data, size);
  FuzzRead([&] {
    TWorldLayer world(nullptr);
    world.LoadFromFile(path);
  });
  return 0;
}
