// terivane-xlsread <file>: reads a legacy .xls workbook (BIFF) with FreeXL and
// writes its sheets and cells to standard output in the form XlsChildFormat.h
// describes. A workbook FreeXL refuses ends with exit code 3 and the reason
// on standard error; the program treats any other end as a damaged file.

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/XlsChildFormat.h"

namespace {

[[noreturn]] void Refuse(const std::string& reason)
{
  std::fputs(reason.c_str(), stderr);
  std::exit(kXlsChildRefused);
}

class TOut {
public:
  void Bytes(const void* data, std::size_t size)
  {
    if (std::fwrite(data, 1, size, stdout) != size)
      std::exit(1);
  }
  void U8(std::uint8_t v) { Bytes(&v, 1); }
  void U32(std::uint32_t v) { Bytes(&v, 4); }
  void I32(std::int32_t v) { Bytes(&v, 4); }
  void Double(double v) { Bytes(&v, 8); }
  void Text(const char* s)
  {
    const std::size_t n = s ? std::strlen(s) : 0;
    U32(std::uint32_t(n));
    Bytes(s, n);
  }
};

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fputs("usage: terivane-xlsread <workbook.xls>\n", stderr);
    return 64;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const void* h = nullptr;
  const int rc = freexl_open(argv[1], &h);
  if (rc != FREEXL_OK || !h)
    Refuse("the file is damaged or is not an Excel 97-2003 workbook (FreeXL error " + std::to_string(rc) + ")");
  unsigned int info = 0;
  if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
    Refuse("the workbook is protected by a password");
  unsigned int sheets = 0;
  if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
    Refuse("it holds no worksheet");
  unsigned int dateMode = FREEXL_BIFF_DATEMODE_1900;
  freexl_get_info(h, FREEXL_BIFF_DATEMODE, &dateMode);

  TOut out;
  out.Bytes(kXlsChildMagic, 4);
  out.U8(dateMode == FREEXL_BIFF_DATEMODE_1904 ? 1 : 0);
  out.U32(sheets);
  for (unsigned short s = 0; s < sheets; ++s) {
    const std::string which = "sheet " + std::to_string(s + 1);
    const char* name = nullptr;
    if (freexl_get_worksheet_name(h, s, &name) != FREEXL_OK)
      Refuse(which + " cannot be read");
    if (freexl_select_active_worksheet(h, s) != FREEXL_OK)
      Refuse(which + " cannot be read");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
      Refuse(which + " cannot be read");
    if (rows > kXlsChildMaxRows || cols > kXlsChildMaxCols)
      Refuse(which + " is too large");
    out.Text(name);
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
          continue;
        std::uint8_t kind = 0;
        switch (v.type) {
          case FREEXL_CELL_INT: kind = xcInt; break;
          case FREEXL_CELL_DOUBLE: kind = xcDouble; break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT: kind = xcText; break;
          case FREEXL_CELL_DATE: kind = xcDate; break;
          case FREEXL_CELL_DATETIME: kind = xcDateTime; break;
          case FREEXL_CELL_TIME: kind = xcTime; break;
          default: continue;
        }
        out.U8(kind);
        out.U32(r + 1);
        out.U32(c + 1u);
        if (kind == xcInt)
          out.I32(v.value.int_value);
        else if (kind == xcDouble)
          out.Double(v.value.double_value);
        else
          out.Text(v.value.text_value);
      }
    out.U8(xcEndOfSheet);
  }
  out.Bytes(kXlsChildEnd, 4);
  freexl_close(h);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
