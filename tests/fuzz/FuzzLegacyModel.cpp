// The legacy model record: its file header, then the record on the test
// geography.
#include "FuzzSupport.h"
#include "model/LegacyModelFile.h"
#include "model/SalesForceAlignment.h"
#include "support/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const TBaseGeography& geography = FuzzGeography();
  FuzzRead<std::invalid_argument>([&] {
    TBinaryReader reader(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    ReadLegacyModelFileHeader(reader);
    TSalesForceAlignment alignment;
    alignment.Get(reader, true, geography);
  });
  return 0;
}
