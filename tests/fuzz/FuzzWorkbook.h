#pragma once
// What a reader of a workbook asks: every sheet, the used range, and the
// values, displayed texts and formats of its cells (the first few hundred
// thousand, to keep an input quick).
#include "FuzzSupport.h"
#include "support/XlsFile.h"

inline void FuzzVisitWorkbook(TXlsFile& book)
{
  long budget = 200000;
  for (int sheet = 1; sheet <= book.SheetCount(); ++sheet) {
    book.SetActiveSheet(sheet);
    book.SheetName();
    const int rows = book.RowCount();
    book.ColCount();
    for (int row = 1; row <= rows && budget > 0; ++row) {
      const int cols = book.ColCountInRow(row);
      for (int col = 1; col <= cols && budget > 0; ++col, --budget) {
        book.GetCellValue(row, col);
        book.GetStringFromCell(row, col);
        const int format = book.GetCellFormat(row, col);
        if (format >= 0 && format < book.FormatCount())
          book.GetFormat(format);
      }
    }
  }
}

// A harness body: the bytes as a workbook of that name, opened as the
// program opens any workbook.
inline int FuzzOpenWorkbook(const QString& fileName, const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(fileName, data, size);
  FuzzRead([&] {
    TXlsFile book;
    book.Open(path);
    FuzzVisitWorkbook(book);
  });
  return 0;
}
