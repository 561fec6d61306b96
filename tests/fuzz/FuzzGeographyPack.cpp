// A geography pack: opened, its small entries read, then installed into a
// fresh folder below the temporary data root. An entry landing anywhere else
// in the data root is a finding.
#include "FuzzSupport.h"
#include "geography/GeographyPack.h"
#include "support/Files.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Pack.tvg"), data, size);
  const QString target = FuzzDataRoot() + QStringLiteral("/installed");
  QDir(target).removeRecursively();
  QDir().mkpath(target);
  const auto rootEntries = [] {
    return QDir(FuzzDataRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  };
  // The installer reads its ceiling from the program's settings folder.
  GetDataFolder(QStringLiteral("Terivane"));
  const QStringList before = rootEntries();

  std::unique_ptr<TGeographyPackReader> pack;
  FuzzRead([&] {
    ReadPackEncoding(path);
    TGeographyPackReader::IsValidPack(path);
    pack = std::make_unique<TGeographyPackReader>(path);
    pack->Description();
  });
  if (pack) {
    for (int i = 0; i < int(pack->Entries().size()); ++i)
      if (pack->Entries()[std::size_t(i)].fSize <= 4096)
        FuzzRead([&] { pack->ReadEntry(i, 4096); });
    FuzzRead([&] {
      TGeographyPackInstaller installer;
      installer.Install(*pack, target);
    });
  }
  pack.reset();

  if (rootEntries() != before) {
    std::fprintf(stderr, "fuzz: the pack wrote outside its install folder\n");
    std::abort();
  }
  QDir(target).removeRecursively();
  return 0;
}
