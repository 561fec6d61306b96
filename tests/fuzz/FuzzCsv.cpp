// A delimited text file, with commas and with tabs.
#include "FuzzSupport.h"
#include "FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Table.csv"), data, size);
  FuzzRead([&] {
    for (QChar delimiter : {QLatin1Char(','), QLatin1Char('\t')}) {
      TXlsFile book;
      book.Open(path, delimiter);
      FuzzVisitWorkbook(book);
    }
  });
  return 0;
}
