// The alignment object of a project's JSON form, read on the test geography.
#include "FuzzSupport.h"
#include "model/SalesForceAlignment.h"
#include "support/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const TBaseGeography& geography = FuzzGeography();
  FuzzRead<std::invalid_argument>([&] {
    const TJsonDocument doc =
        JsonParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("alignment"));
    if (!doc.IsObject())
      return;
    TSalesForceAlignment alignment;
    alignment.ReadProperties(doc, true, geography);
  });
  return 0;
}
