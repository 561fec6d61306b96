// A dBASE table: every field of every record, as text and as number.
#include "FuzzSupport.h"
#include "geometry/Dbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("table.dbf"), data, size);
  FuzzRead([&] {
    TDBFReader dbf(path);
    dbf.CodePage();
    dbf.ColumnNames();
    for (int f = 0; f < dbf.FieldCount(); ++f)
      dbf.GetFieldIndex(dbf.GetFieldName(f));
    dbf.First();
    while (dbf.Next()) {
      dbf.Deleted();
      for (int f = 0; f < dbf.FieldCount(); ++f) {
        dbf.GetString(f);
        if (dbf.IsNumeric(f))
          dbf.GetNumber(f);
      }
      dbf.RowCSL();
    }
  });
  return 0;
}
