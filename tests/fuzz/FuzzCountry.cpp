// A country outline file (.cbf).
#include "FuzzSupport.h"
#include "geometry/GeoShape.h"
#include "map/layers/WorldLayer.h"

// Writes the input bytes to Country.cbf and runs the outline reader on that path, ignoring the
// name it fills.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Country.cbf"), data, size);
  FuzzRead([&] {
    QString name;
    ReadCountryOutline(path, &name);
  });
  return 0;
}
