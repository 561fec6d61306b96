// A workbook named .xlsx.
#include "FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  return FuzzOpenWorkbook(QStringLiteral("Book.xlsx"), data, size);
}
