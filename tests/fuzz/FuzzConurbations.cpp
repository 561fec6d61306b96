// A conurbations file: read, then looked up, cloned and tagging a few zip
// codes. Its documented errors: EJsonError for a damaged file,
// std::invalid_argument for an unknown or repeated ID.
#include "FuzzSupport.h"
#include "model/Zipcode.h"
#include "optimizer/OptConurbations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Test.conurbations"), data, size);
  FuzzRead<std::invalid_argument>([&] {
    TOptConurbations con(path);
    con.Find(-79, 35);
    auto copy = TOptConurbations::Clone(con, true);
    std::vector<std::unique_ptr<TZipcode>> zips;
    std::vector<TZipcode*> list;
    for (int i = 0; i < 4; ++i) {
      zips.push_back(std::make_unique<TZipcode>(QString::number(i), 0, 0));
      zips.back()->Location() = TGeoPoint(-80 + i, 35);
      list.push_back(zips.back().get());
    }
    copy->SetIndex(list);
  });
  return 0;
}
