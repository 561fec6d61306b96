// A portable project workbook (.ptv) read into a project on the test
// geography.
#include "FuzzSupport.h"
#include "project/PortableFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  FuzzCatalogue();
  const QString path = FuzzWriteFile(QStringLiteral("Project.ptv"), data, size);
  FuzzRead([&] { TPortableFormat(FuzzDataRoot()).LoadFromFile(path); });
  return 0;
}
