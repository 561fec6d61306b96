// A workbook named .xls, read through the reader child.
#include "FuzzWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#ifdef FUZZ_XLSREAD
  static const bool child = (SetXlsReaderProgram(QStringLiteral(FUZZ_XLSREAD)), true);
  (void)child;
#endif
  return FuzzOpenWorkbook(QStringLiteral("Book.xls"), data, size);
}
