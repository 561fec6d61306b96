# Sources a unity build compiles on their own, each with the reason it must be
# alone beside it. A source with compile definitions or options of its own is
# compiled alone without being listed. A file-local name that two sources of a
# unit share is no reason: the test unity.file_local_names names both files,
# and one helper moves into the library's internal header or one name changes.
set(TERIVANE_UNITY_ALONE
  # Includes export/ExcelExport.h, whose TExportLevel is not the one of
  # docexport/BatchExport.h that the other docexport tests include.
  tests/docexport/ExcelExportRun.cpp
)
