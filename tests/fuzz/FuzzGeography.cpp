// A base-geography file in the data folder: the catalogue that lists it, then
// the file read whole with its outlines.
#include <QDir>

#include "FuzzSupport.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "support/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString folder = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US/");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("Fuzz.gbf");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
    std::abort();
  f.close();
  FuzzRead<std::invalid_argument>([&] {
    const TBaseGeographyList catalogue;
    catalogue.DefaultBaseGeography();
    const TBaseGeography header(path);
    TAlignmentZipcodes units;
    units.LoadBaseFile(header, true);
  });
  return 0;
}
