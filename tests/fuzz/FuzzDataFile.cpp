// A demographic data file (.tdf): the header read, then values and currency
// flags asked of every series for a few units, which loads the workbook.
#include "FuzzSupport.h"
#include "geography/TerivaneDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Test.tdf"), data, size);
  FuzzRead([&] {
    TTerivaneDataFile file(path);
    const QStringList series = file.SeriesID();
    for (const QString& zip : {QStringLiteral("37001"), QStringLiteral("37003"), QStringLiteral("none")})
      for (const QString& s : series.mid(0, 8))
        file.GetData(zip, s);
    file.GetData(QStringLiteral("37001"), series);
    file.IsCurrency(series);
  });
  return 0;
}
