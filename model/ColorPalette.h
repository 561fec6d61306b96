#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/Colors.h"

class TIniFile;

// A colour around a territory and how much it counts when the most different
// palette colour is chosen.
struct TColorWeight {
  explicit TColorWeight(TColor xColor = clBlack) : Color(xColor) {}
  TColor Color;
  std::int32_t Weight = 0;
};

using TColorWeightMap = QHash<TColor, TColorWeight>;

// A named, ordered list of fill colours. JSON form:
// {"Name": ..., "Color List": [{"Red", "Green", "Blue"}, ...]}.
class TColorPalette {
public:
  TColorPalette() = default;
  // The palette of section "Palette " + xIndex of the legacy ini file.
  static std::unique_ptr<TColorPalette> LoadFromFile(const TIniFile& ini, int xIndex);
  // Erases section "Palette " + xIndex and writes the name and the colours
  // into it (in memory; the caller saves the file).
  void SaveToFile(TIniFile& ini, int xIndex) const;

  const QString& Name() const { return fName; }
  void SetName(const QString& value) { fName = value; }
  // Position in the list when the list was read.
  int Index() const { return fIndex; }
  void SetIndex(int value) { fIndex = value; }

  int Count() const { return int(fColor.size()); }
  const std::vector<TColor>& Colors() const { return fColor; }
  // The first colours, at most count of them.
  std::vector<TColor> FirstColors(std::size_t count) const
  {
    return {fColor.begin(), fColor.begin() + std::ptrdiff_t(std::min(count, fColor.size()))};
  }
  void Add(TColor xColor) { fColor.push_back(xColor); }
  // Range-checked; a bad index raises std::out_of_range.
  void Delete(int xIndex);
  void Exchange(int i1, int i2);
  // White for a negative index; otherwise the colour at xIndex modulo the
  // count (std::out_of_range on an empty palette).
  TColor Color(int xIndex) const;
  TColor GetColor(int xIndex) const { return Color(xIndex); }
  // Range-checked.
  void SetColor(int xIndex, TColor value);
  // Color(xIndex) as six upper-case hexadecimal digits, red first.
  QString Hex(int xIndex) const;
  // First position of the colour, -1 when absent.
  int IndexOf(TColor xColor) const;

  // Round robin from the cursor; RGB(204, 0, 0) when the cursor lies outside
  // the colours (always so for an empty palette).
  TColor GetNext();
  // The colour after xColor (wrapping); GetNext() when xColor is absent.
  TColor GetNext(TColor xColor);
  // The colour before xColor (wrapping); the first colour when it is absent.
  TColor GetPrevious(TColor xColor) const;
  // Cursor of GetNext() back to 0.
  void Reset() { fNextColor = 0; }

  // The colour whose weighted squared RGB distance to the colours around is
  // largest (the first of equal ones); black when no distance is above 0.
  TColor MostDifferent(const TColorWeightMap& c) const;
  // Replaces every colour that occurs earlier in the palette by a random
  // standard colour; position 0 is never changed. A position that finds no
  // free colour within a bounded number of draws keeps its last draw.
  void RemoveDuplicates();

  // Takes over the other palette's name and colours through its JSON form;
  // cursor and Index stay.
  void Copy(const TColorPalette& aColorPalette);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& object);
  // The palette JSON object as a .tcp file (UTF-8 with a byte-order mark,
  // written through a temporary file); false when it could not be written.
  bool SaveToFile(const QString& xFileName) const;
  // Reads a .tcp file when it exists; a file that holds no JSON object raises
  // EJsonError naming it, and leaves the palette as it was.
  void LoadFromFile(const QString& xFileName);

private:
  std::vector<TColor> fColor;
  QString fName = QStringLiteral("Color Palette");
  int fIndex = 0;
  int fNextColor = 0;
};

// All palettes of the machine, with a current one. They live in the maker's
// shared folder: the factory file "Color Palettes.json", the user's working
// file "User Color Palettes.json" and the older "ColorPalette.ini".
class TColorPaletteList {
public:
  // Loads the palettes (see Load) and makes the palette named aDefault
  // current, or the first one. The list is never empty afterwards.
  explicit TColorPaletteList(const QString& aDefault);
  TColorPaletteList(const TColorPaletteList&) = delete;
  TColorPaletteList& operator=(const TColorPaletteList&) = delete;

  int Count() const { return int(fList.size()); }
  // A new palette named "New Color Palette" (or with the first free number
  // 2, 3, ...) with four random standard colours, appended.
  TColorPalette* Add();
  // Appends the palette; a name already in the list raises
  // std::invalid_argument("Duplicates not allowed").
  TColorPalette* Add(std::unique_ptr<TColorPalette> xColorPalette);
  // Range-checked; deleting the current palette leaves none current.
  void Delete(int xIndex);
  void Exchange(int i1, int i2);
  // Range-checked (std::out_of_range).
  TColorPalette* Palette(int xIndex) const;
  // The palette of that name; the first palette when the name is unknown;
  // std::out_of_range on an empty list.
  TColorPalette* Palette(const QString& xName) const;
  int IndexOf(const QString& xName) const;
  bool Contains(const QString& xName) const { return fDictionary.contains(xName); }
  // Nothing when no palette has OldName; a NewName used by another palette
  // raises std::invalid_argument("Duplicates not allowed").
  void Rename(const QString& OldName, const QString& NewName);

  // The current palette, or the first when none is current; std::out_of_range
  // on an empty list.
  TColorPalette* Current() const;
  // nullptr is ignored.
  void SetCurrent(TColorPalette* value);
  // The palette of that name, or the first when the name is unknown.
  void SetCurrentByName(const QString& xName);
  int CurrentIndex() const { return Current()->Index(); }

  // RemoveDuplicates on every palette.
  void Clean();
  // A copy of the other list through its JSON form; none current afterwards.
  void Copy(const TColorPaletteList& xColorPaletteList);
  // Reloads the list from the factory file when it exists and holds palettes;
  // the first palette becomes current.
  void Reset();
  // Restores one palette (name and colours) from the factory file, else from
  // the user file; unchanged when neither holds its name.
  void Reset(TColorPalette& xColorPalette) const;

  void WriteProperties(TJsonWriter& writer) const;
  // Clears the list; every palette object of "Color Palettes" is appended
  // with Index = its position. A repeated name skips the later palette (noted
  // in LoadNotes()).
  void ReadProperties(const TJsonValue& value);
  // Reads the file when it exists (false when it does not); a file that
  // cannot be read or parsed raises EJsonError and leaves the list as it was.
  bool LoadFromJSON(const QString& xFileName);
  // The palette-list JSON object, indented UTF-8 with a byte-order mark,
  // written through a temporary file; false when it could not be written.
  bool SaveToJSON(const QString& xFileName) const;
  // Writes every palette into "ColorPalette.ini" of the common folder, the
  // palette at position i into section "Palette " + i; false when the file
  // could not be written.
  bool Save() const;
  // Appends the palettes of the sections "Palette 0" ... "Palette n-1" of a
  // legacy ini file of n sections (UTF-8).
  void ImportIniPalettes(const QString& xFileName);

  // What loading skipped or set aside, one line each.
  const QStringList& LoadNotes() const { return fLoadNotes; }

  // The maker's shared folder and the three palette files in it.
  static QString CommonFolder();
  static QString FactoryFileName();
  static QString UserFileName();
  static QString IniFileName();

private:
  struct TNoLoad {};
  explicit TColorPaletteList(TNoLoad) {}

  void Load(const QString& aDefault);
  void ReadFrom(const TJsonValue& value, const QString& source);
  void Clear();
  void Note(const QString& text);
  // Appends a palette read from a file; a repeated name is skipped and noted.
  bool AppendRead(std::unique_ptr<TColorPalette> palette, const QString& source);
  void TakeOver(TColorPaletteList& other);
  // The damaged user file reported and kept beside it (KeepDamagedFile);
  // false when it could not be moved, and then nothing is written there.
  bool SetAside(const QString& fileName, const QString& reason);
  void AddBuiltIn(const QString& aDefault);

  std::vector<std::unique_ptr<TColorPalette>> fList;
  QHash<QString, TColorPalette*> fDictionary;
  TColorPalette* fCurrent = nullptr;
  QStringList fLoadNotes;
};
