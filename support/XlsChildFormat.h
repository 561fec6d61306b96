#pragma once
// The form in which the .xls reader child (terivane-xlsread) hands a
// workbook's cells to the program, little-endian:
//   "TVX1", u8 1904 date system, u32 sheet count; per sheet: text name, then
//   cells (u8 kind, u32 row, u32 column from 1, value) up to a kind 0;
//   finally "END1". A value is an i32 (xcInt), a double (xcDouble) or a text
//   (u32 length, UTF-8 bytes) for the text kinds and FreeXL's date, date-time
//   and time texts.
// Plain C++ only: the child links nothing but FreeXL.

#include <cstdint>

inline constexpr char kXlsChildMagic[4] = {'T', 'V', 'X', '1'};
inline constexpr char kXlsChildEnd[4] = {'E', 'N', 'D', '1'};
// The exit code of a workbook FreeXL refuses; the reason is on standard error.
inline constexpr int kXlsChildRefused = 3;
inline constexpr unsigned kXlsChildMaxRows = 1048576;
inline constexpr unsigned kXlsChildMaxCols = 16384;

enum TXlsChildCell : std::uint8_t {
  xcEndOfSheet = 0,
  xcInt = 1,
  xcDouble = 2,
  xcText = 3,
  xcDate = 4,
  xcDateTime = 5,
  xcTime = 6,
};
