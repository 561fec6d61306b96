/*
 * Keeps named colour palettes and moves them between memory, JSON files and a numbered-section ini
 * file. The list owns its palettes, while a name dictionary and a current pointer refer to the
 * same objects, so adding, deleting and renaming must keep all three in step. Loading tries the
 * user's JSON file, then the factory JSON file, then the ini file, and ends with a built-in
 * palette, so a loaded list has at least one entry. File reads go through a temporary object that
 * is taken over once complete, which leaves the old contents in place when parsing fails. Copying
 * goes through the same JSON form as saving.
 */
#include "model/ColorPalette.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtDebug>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "support/Files.h"
#include "support/IniFile.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"

namespace {

// Saving and importing build section names from this prefix and a number, as in "Palette 0"; the
// trailing blank is part of the name.
const QString kSectionPrefix = QStringLiteral("Palette ");
const QString kColorKeyPrefix = QStringLiteral("Color ");
// Bounds the redraws in RemoveDuplicates, which could not end if the earlier positions already
// held every colour the random source can give.
constexpr int kMaxDrawsPerPosition = 1000;

[[noreturn]] void RaiseRange(const char* what, int index, int count)
{
  throw std::out_of_range(std::string(what) + ": index " + std::to_string(index) +
                          " out of range (count " + std::to_string(count) + ")");
}

// Tests the signed index before callers cast it to std::size_t, where -1 would turn into a huge
// value.
void CheckIndex(const char* what, int index, int count)
{
  if (index < 0 || index >= count)
    RaiseRange(what, index, count);
}

[[noreturn]] void RaiseDuplicate()
{
  throw std::invalid_argument("Duplicates not allowed");
}

// The file's bytes as UTF-8 for the JSON parser: a UTF-16 or UTF-32
// byte-order mark decides the encoding, anything else is taken as UTF-8 (a
// UTF-8 mark is skipped by the parser).
QByteArray ReadJsonText(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EJsonError(QStringLiteral("%1: cannot be read: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  const auto encoding = QStringConverter::encodingForData(bytes);
  if (!encoding || *encoding == QStringConverter::Utf8)
    return bytes;
  QStringDecoder decoder(*encoding);
  const QString text = decoder.decode(bytes);
  // Invalid sequences do not stop the decoder, so its error flag has to be asked after the whole
  // text has been decoded.
  if (decoder.hasError())
    throw EJsonError(QStringLiteral("%1: text cannot be decoded").arg(fileName).toStdString());
  return text.toUtf8();
}

// UTF-8 with a byte-order mark, through the settings files' one path (a
// temporary file renamed over the old one, a damaged one kept beside it).
bool WriteJsonText(const QString& fileName, const QByteArray& text)
{
  // A failed save becomes a logged warning and a false result; exceptions not derived from
  // std::runtime_error still reach the caller.
  try {
    SaveSettingsFile(fileName, QByteArray("\xEF\xBB\xBF") + text);
  } catch (const std::runtime_error& e) {
    qWarning().noquote() << e.what();
    return false;
  }
  return true;
}

// The value starts at 0, so a channel the reader leaves untouched counts as 0.
std::int32_t ChannelOf(const TJsonValue& object, const char* name)
{
  std::int32_t v = 0;
  JsonReadInteger(object, v, name);
  return v;
}

} // namespace

// ---------------------------------------------------------------- TColorPalette

std::unique_ptr<TColorPalette> TColorPalette::LoadFromFile(const TIniFile& ini, int xIndex)
{
  auto palette = std::make_unique<TColorPalette>();
  const QString section = kSectionPrefix + QString::number(xIndex);
  palette->fIndex = xIndex;
  palette->fName = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("Color Palette"));
  // One key is the name and the rest are colours numbered from 0: a section with Name and Color 0
  // to Color 3 has five keys and gives four colours. A number missing in between reads as 0.
  const int n = int(ini.Keys(section).size()) - 1;
  for (int i = 0; i < n; ++i)
    palette->fColor.push_back(TColor(ini.ReadInteger(section, kColorKeyPrefix + QString::number(i), 0)));
  return palette;
}

void TColorPalette::SaveToFile(TIniFile& ini, int xIndex) const
{
  const QString section = kSectionPrefix + QString::number(xIndex);
  // The old section goes first because loading derives the colour count from the number of keys;
  // keys left over from a longer palette would come back as colours.
  ini.EraseSection(section);
  ini.WriteString(section, QStringLiteral("Name"), fName);
  for (int i = 0; i < Count(); ++i)
    ini.WriteInteger(section, kColorKeyPrefix + QString::number(i), std::int32_t(fColor[std::size_t(i)]));
}

void TColorPalette::Delete(int xIndex)
{
  CheckIndex("Color palette", xIndex, Count());
  fColor.erase(fColor.begin() + xIndex);
}

void TColorPalette::Exchange(int i1, int i2)
{
  CheckIndex("Color palette", i1, Count());
  CheckIndex("Color palette", i2, Count());
  std::swap(fColor[std::size_t(i1)], fColor[std::size_t(i2)]);
}

TColor TColorPalette::Color(int xIndex) const
{
  // A negative index means no colour and gives white, even for an empty palette. Other indexes
  // wrap round, so index 5 in a palette of four gives colour 1; an empty palette raises here,
  // before the modulo could divide by zero.
  if (xIndex < 0)
    return clWhite;
  if (fColor.empty())
    RaiseRange("Color palette", xIndex, 0);
  return fColor[std::size_t(xIndex) % fColor.size()];
}

void TColorPalette::SetColor(int xIndex, TColor value)
{
  CheckIndex("Color palette", xIndex, Count());
  fColor[std::size_t(xIndex)] = value;
}

QString TColorPalette::Hex(int xIndex) const
{
  return ColorToHex(Color(xIndex), QString());
}

int TColorPalette::IndexOf(TColor xColor) const
{
  for (std::size_t i = 0; i < fColor.size(); ++i)
    if (fColor[i] == xColor)
      return int(i);
  return -1;
}

// Hands out the colours in turn through fNextColor and starts again after the last one. When that
// position lies outside the palette, as it must in an empty one, a fixed red is returned and the
// position stays put.
TColor TColorPalette::GetNext()
{
  if (fNextColor < 0 || fNextColor >= Count())
    return RGBColor(204, 0, 0);
  const TColor result = fColor[std::size_t(fNextColor)];
  fNextColor = (fNextColor + 1) % Count();
  return result;
}

TColor TColorPalette::GetNext(TColor xColor)
{
  // The colour after the first match, wrapping from last to first, without moving fNextColor. A
  // colour not in the palette falls back to the running sequence, which does move it.
  const int i = IndexOf(xColor);
  if (i < 0)
    return GetNext();
  return fColor[std::size_t((i + 1) % Count())];
}

TColor TColorPalette::GetPrevious(TColor xColor) const
{
  if (fColor.empty())
    RaiseRange("Color palette", 0, 0);
  // An unknown colour gives the first entry, and the first entry's predecessor is the last.
  const int i = IndexOf(xColor);
  if (i < 0)
    return fColor.front();
  return i == 0 ? fColor.back() : fColor[std::size_t(i - 1)];
}

// Picks the palette colour with the largest weighted sum of squared RGB distances to the given
// colours. Against white with weight 1, black scores 3 * 255 * 255 = 195075 and white 0. On a tie
// the earlier colour stays; if no sum is above 0, as with an empty palette or map, the result is
// black.
TColor TColorPalette::MostDifferent(const TColorWeightMap& c) const
{
  TColor best = clBlack;
  std::int64_t bestSum = 0;
  for (const TColor color : fColor) {
    // Summed in 64 bits: at 195075 per unit of weight, a total weight of 11009 would already
    // exceed a 32-bit integer.
    std::int64_t sum = 0;
    for (const TColorWeight& w : c) {
      const std::int64_t dr = std::int64_t(RedOf(w.Color)) - RedOf(color);
      const std::int64_t dg = std::int64_t(GreenOf(w.Color)) - GreenOf(color);
      const std::int64_t db = std::int64_t(BlueOf(w.Color)) - BlueOf(color);
      sum += (dr * dr + dg * dg + db * db) * w.Weight;
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = color;
    }
  }
  return best;
}

// Replaces repeated colours by random standard ones, so the number of colours stays the same. It
// runs from the last position down to the second and compares each with the positions before it:
// in A, B, A the last entry is redrawn until it is neither A nor B.
void TColorPalette::RemoveDuplicates()
{
  if (fColor.size() < 2)
    return;
  int draws = 0;
  for (std::size_t i = fColor.size() - 1; i >= 1;) {
    const auto end = fColor.begin() + std::ptrdiff_t(i);
    const bool earlier = std::find(fColor.begin(), end, fColor[i]) != end;
    if (earlier && draws < kMaxDrawsPerPosition) {
      fColor[i] = StandardColors().RandomColor();
      ++draws;
      // The position is kept so that the new colour is tested too. Once the draws are used up, the
      // colour stays as it is and the next position gets a fresh allowance.
      continue;
    }
    draws = 0;
    --i;
  }
}

// Carries over what WriteProperties writes, the name and the colours; fIndex and fNextColor keep
// their values.
void TColorPalette::Copy(const TColorPalette& aColorPalette)
{
  TJsonWriter writer(false);
  aColorPalette.WriteProperties(writer);
  const TJsonDocument doc = JsonParse(writer.Text(), QStringLiteral("Color palette"));
  ReadProperties(doc);
}

void TColorPalette::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, fName, "Name");
  writer.Key("Color List");
  writer.StartArray();
  for (const TColor c : fColor)
    JsonWriteRGBValue(writer, c);
  writer.EndArray();
  writer.EndObject();
}

void TColorPalette::ReadProperties(const TJsonValue& object)
{
  JsonReadString(object, fName, "Name", QString());
  const TJsonValue* list = JsonReadArray(object, "Color List");
  if (!list)
    return;
  // New slots start black, while existing ones hold their old colour until an object replaces it.
  // An element that is not an object therefore leaves the previous colour at its position, or
  // black beyond the old length.
  fColor.resize(list->Size(), clBlack);
  for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
    const TJsonValue& e = (*list)[i];
    if (e.IsObject())
      fColor[i] = RGBColor(ChannelOf(e, "Red"), ChannelOf(e, "Green"), ChannelOf(e, "Blue"));
  }
}

bool TColorPalette::SaveToFile(const QString& xFileName) const
{
  TJsonWriter writer;
  WriteProperties(writer);
  return WriteJsonText(xFileName, writer.Text());
}

void TColorPalette::LoadFromFile(const QString& xFileName)
{
  if (!QFileInfo::exists(xFileName))
    return;
  const TJsonDocument doc = JsonParse(ReadJsonText(xFileName), xFileName);
  if (!doc.IsObject())
    throw EJsonError(QStringLiteral("%1: not a colour palette (no JSON object)").arg(xFileName).toStdString());
  TColorPalette read;
  // Starting from the present colours lets a file without a colour list change the name alone,
  // since ReadProperties leaves the colours untouched in that case.
  read.fColor = fColor;
  try {
    read.ReadProperties(doc);
  } catch (const EJsonError& e) {
    throw EJsonError(xFileName.toStdString() + ": " + e.what());
  }
  fName = std::move(read.fName);
  fColor = std::move(read.fColor);
}

// ------------------------------------------------------------ TColorPaletteList

TColorPaletteList::TColorPaletteList(const QString& aDefault)
{
  Load(aDefault);
}

QString TColorPaletteList::CommonFolder()
{
  // File names are appended to this path without a separator, so it is relied on to end in one.
  return GetDataFolder(QStringLiteral("Common"));
}

QString TColorPaletteList::FactoryFileName()
{
  return CommonFolder() + QStringLiteral("Color Palettes.json");
}

QString TColorPaletteList::UserFileName()
{
  return CommonFolder() + QStringLiteral("User Color Palettes.json");
}

QString TColorPaletteList::IniFileName()
{
  return CommonFolder() + QStringLiteral("ColorPalette.ini");
}

void TColorPaletteList::Note(const QString& text)
{
  fLoadNotes.append(text);
  qWarning().noquote() << text;
}

void TColorPaletteList::Clear()
{
  // The current pointer and the dictionary refer to palettes that fList owns, so they are emptied
  // before the palettes are destroyed. Load notes are kept.
  fCurrent = nullptr;
  fDictionary.clear();
  fList.clear();
}

void TColorPaletteList::TakeOver(TColorPaletteList& other)
{
  // Moving the owners leaves the palettes at their addresses, so the dictionary's pointers stay
  // valid. The current pointer is reset and load notes are not moved; callers see to both where
  // they need them.
  fList = std::move(other.fList);
  fDictionary = std::move(other.fDictionary);
  fCurrent = nullptr;
  other.Clear();
}

// The lenient counterpart of Add for palettes read from files: a repeated name is noted and
// skipped instead of raising, so one bad entry does not cost the rest of the file.
bool TColorPaletteList::AppendRead(std::unique_ptr<TColorPalette> palette, const QString& source)
{
  if (fDictionary.contains(palette->Name())) {
    Note(QStringLiteral("%1: the palette \"%2\" is named twice; the later one is skipped")
             .arg(source, palette->Name()));
    return false;
  }
  fDictionary.insert(palette->Name(), palette.get());
  fList.push_back(std::move(palette));
  return true;
}

// With just an ini file present, its palettes are imported and saved as both the factory and the
// user file, and the next load stops at the user file. mayWriteUser records whether the user file
// may be replaced.
void TColorPaletteList::Load(const QString& aDefault)
{
  Clear();
  const QString user = UserFileName();
  const QString factory = FactoryFileName();
  bool fromUser = false;
  bool mayWriteUser = true;
  if (InstalledPlaceExists(user)) {
    if (const QString place = InstalledPlaceDamage(user, kSettingsFileBound); !place.isEmpty()) {
      // No file of the program's: left as it stands, and nothing written there.
      Note(QStringLiteral("%1: %2").arg(user, place));
      ReportDamagedFile(user, place);
      mayWriteUser = false;
    } else {
      TColorPaletteList read{TNoLoad{}};
      QString damage;
      try {
        read.LoadFromJSON(user);
        // A file that parses but yields no palettes is treated as damaged too.
        if (read.Count() == 0)
          damage = QStringLiteral("%1: holds no colour palettes").arg(user);
      } catch (const std::exception& e) {
        damage = QString::fromUtf8(e.what());
      }
      fLoadNotes += read.fLoadNotes;
      if (damage.isEmpty()) {
        TakeOver(read);
        fromUser = true;
      } else {
        // The user file may be written anew once the damaged one has been kept under another name;
        // if that fails, it is left as found.
        mayWriteUser = SetAside(user, damage);
      }
    }
  }

  if (!fromUser) {
    // Remembered apart from whether the file could be read: an existing but unreadable factory
    // file leads to the ini import, yet is not overwritten by it.
    const bool factoryExists = InstalledPlaceExists(factory);
    bool factoryRead = false;
    if (factoryExists) {
      TColorPaletteList read{TNoLoad{}};
      try {
        read.LoadFromJSON(factory);
        factoryRead = true;
      } catch (const std::exception& e) {
        Note(QStringLiteral("%1; the file is left out").arg(QString::fromUtf8(e.what())));
        ReportDamagedFile(factory, QString::fromUtf8(e.what()));
      }
      fLoadNotes += read.fLoadNotes;
      if (factoryRead)
        TakeOver(read);
    }
    if (!factoryRead) {
      ImportIniPalettes(IniFileName());
      if (!factoryExists && Count() > 0)
        SaveToJSON(factory);
    }
    if (mayWriteUser && Count() > 0)
      SaveToJSON(user);
  }

  // This comes after the saves, so the built-in palette is not written to either file here. It
  // also guarantees the first entry that the choice of the current palette relies on.
  if (Count() == 0) {
    Note(QStringLiteral("No colour palettes found in %1; a built-in palette is used").arg(CommonFolder()));
    AddBuiltIn(aDefault);
  }
  if (!aDefault.isEmpty() && Contains(aDefault))
    fCurrent = fDictionary.value(aDefault);
  else
    fCurrent = fList.front().get();
}

// Returns whether the file's name is free for a new file, which Load uses to decide on saving.
bool TColorPaletteList::SetAside(const QString& fileName, const QString& reason)
{
  // Reported under the name the user knows, then kept beside the new one.
  ReportDamagedFile(fileName, reason);
  try {
    const QString kept = KeepDamagedFile(fileName);
    Note(QStringLiteral("%1; the file was kept as %2").arg(reason, kept));
    return true;
  } catch (const std::runtime_error& e) {
    Note(QStringLiteral("%1; %2").arg(reason, QString::fromUtf8(e.what())));
    return false;
  }
}

// Takes the requested default name if there is one, so that Load then finds it and makes it
// current. The result of each colour lookup goes to Item unchecked, so every name here must exist
// in the standard colours.
void TColorPaletteList::AddBuiltIn(const QString& aDefault)
{
  static const char* const kNames[] = {"Sky Blue", "Mint Green", "Khaki", "LightSalmon", "Plum", "PaleTurquoise",
                                       "Wheat", "LightPink", "PaleGreen", "LightSteelBlue", "Moccasin", "Thistle"};
  auto palette = std::make_unique<TColorPalette>();
  if (!aDefault.isEmpty())
    palette->SetName(aDefault);
  const TStandardColorList& colors = StandardColors();
  for (const char* name : kNames)
    palette->Add(colors.Item(colors.IndexOf(QString::fromLatin1(name))).Color());
  fDictionary.insert(palette->Name(), palette.get());
  fList.push_back(std::move(palette));
}

TColorPalette* TColorPaletteList::Add()
{
  // Numbering starts at 2: if "New Color Palette" and "New Color Palette 2" exist, the new one
  // ends in 3.
  QString name = QStringLiteral("New Color Palette");
  for (int n = 2; Contains(name); ++n)
    name = QStringLiteral("New Color Palette %1").arg(n);
  auto palette = std::make_unique<TColorPalette>();
  palette->SetName(name);
  for (int i = 0; i < 4; ++i)
    palette->Add(StandardColors().RandomColor());
  return Add(std::move(palette));
}

// Takes ownership; the returned pointer stays valid until the palette is deleted or the list is
// cleared or reloaded. A name already in use raises, and the palette passed in is then destroyed.
TColorPalette* TColorPaletteList::Add(std::unique_ptr<TColorPalette> xColorPalette)
{
  if (Contains(xColorPalette->Name()))
    RaiseDuplicate();
  TColorPalette* p = xColorPalette.get();
  fDictionary.insert(p->Name(), p);
  fList.push_back(std::move(xColorPalette));
  return p;
}

void TColorPaletteList::Delete(int xIndex)
{
  CheckIndex("Color palette list", xIndex, Count());
  TColorPalette* p = fList[std::size_t(xIndex)].get();
  // The name entry and the current pointer are dropped while the palette still exists, as the
  // erase below destroys it.
  fDictionary.remove(p->Name());
  if (fCurrent == p)
    fCurrent = nullptr;
  fList.erase(fList.begin() + xIndex);
}

void TColorPaletteList::Exchange(int i1, int i2)
{
  CheckIndex("Color palette list", i1, Count());
  CheckIndex("Color palette list", i2, Count());
  // Just the owners change places, so names and the current palette are unaffected. Order still
  // matters: position 0 is the fallback palette, and Save numbers its sections by position.
  std::swap(fList[std::size_t(i1)], fList[std::size_t(i2)]);
}

TColorPalette* TColorPaletteList::Palette(int xIndex) const
{
  CheckIndex("Color palette list", xIndex, Count());
  return fList[std::size_t(xIndex)].get();
}

// An unknown name gives the first palette, so callers that must tell the difference use Contains
// or IndexOf. An empty list raises.
TColorPalette* TColorPaletteList::Palette(const QString& xName) const
{
  if (TColorPalette* p = fDictionary.value(xName, nullptr))
    return p;
  return Palette(0);
}

int TColorPaletteList::IndexOf(const QString& xName) const
{
  const TColorPalette* p = fDictionary.value(xName, nullptr);
  if (!p)
    return -1;
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i].get() == p)
      return int(i);
  return -1;
}

void TColorPaletteList::Rename(const QString& OldName, const QString& NewName)
{
  TColorPalette* p = fDictionary.value(OldName, nullptr);
  // An unchanged name must return before the duplicate test, which would find the palette itself
  // and raise.
  if (!p || OldName == NewName)
    return;
  if (Contains(NewName))
    RaiseDuplicate();
  // The dictionary is keyed by name, so the entry has to move along with the palette's name;
  // setting the name alone would leave it listed under the old one.
  fDictionary.remove(OldName);
  p->SetName(NewName);
  fDictionary.insert(NewName, p);
}

TColorPalette* TColorPaletteList::Current() const
{
  return fCurrent ? fCurrent : Palette(0);
}

void TColorPaletteList::SetCurrent(TColorPalette* value)
{
  // Null is ignored and keeps the present choice. The palette must belong to this list, because
  // Delete and Clear reset the pointer just for palettes held here.
  if (value)
    fCurrent = value;
}

void TColorPaletteList::SetCurrentByName(const QString& xName)
{
  fCurrent = Palette(xName);
}

void TColorPaletteList::Clean()
{
  for (auto& p : fList)
    p->RemoveDuplicates();
}

// Builds new palette objects from the JSON text, so pointers to this list's former palettes become
// invalid and no current palette is set.
void TColorPaletteList::Copy(const TColorPaletteList& xColorPaletteList)
{
  TJsonWriter writer(false);
  xColorPaletteList.WriteProperties(writer);
  const TJsonDocument doc = JsonParse(writer.Text(), QStringLiteral("Color palettes"));
  ReadProperties(doc);
}

void TColorPaletteList::Reset()
{
  const QString factory = FactoryFileName();
  TColorPaletteList read{TNoLoad{}};
  // A missing or empty factory file leaves the list as it is; a parse error passes to the caller
  // before anything has changed.
  if (!read.LoadFromJSON(factory) || read.Count() == 0)
    return;
  TakeOver(read);
  fCurrent = fList.front().get();
}

void TColorPaletteList::Reset(TColorPalette& xColorPalette) const
{
  // The factory version takes precedence over the saved user version. The palette is changed in
  // place, so pointers to it stay valid, and it is left alone if neither file has its name.
  for (const QString& fileName : {FactoryFileName(), UserFileName()}) {
    TColorPaletteList read{TNoLoad{}};
    if (read.LoadFromJSON(fileName) && read.Contains(xColorPalette.Name())) {
      xColorPalette.Copy(*read.fDictionary.value(xColorPalette.Name()));
      return;
    }
  }
}

void TColorPaletteList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  writer.Key("Color Palettes");
  writer.StartArray();
  for (const auto& p : fList)
    p->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TColorPaletteList::ReadProperties(const TJsonValue& value)
{
  ReadFrom(value, QStringLiteral("Color palettes"));
}

void TColorPaletteList::ReadFrom(const TJsonValue& value, const QString& source)
{
  Clear();
  const TJsonValue* list = JsonReadArray(value, "Color Palettes");
  if (!list)
    return;
  for (const TJsonValue& e : list->GetArray()) {
    if (!e.IsObject())
      continue;
    auto palette = std::make_unique<TColorPalette>();
    palette->ReadProperties(e);
    // The index is the position the palette is about to take. A skipped duplicate uses none up:
    // from A, B, A, C the list becomes A, B, C with indexes 0, 1, 2.
    palette->SetIndex(Count());
    AppendRead(std::move(palette), source);
  }
}

// False means that the file does not exist; unreadable or malformed content raises EJsonError and
// leaves this list unchanged.
bool TColorPaletteList::LoadFromJSON(const QString& xFileName)
{
  if (!QFileInfo::exists(xFileName))
    return false;
  const TJsonDocument doc = JsonParse(ReadJsonText(xFileName), xFileName);
  TColorPaletteList read{TNoLoad{}};
  try {
    read.ReadFrom(doc, xFileName);
  } catch (const EJsonError& e) {
    throw EJsonError(xFileName.toStdString() + ": " + e.what());
  }
  // TakeOver does not carry notes, so they are added separately.
  fLoadNotes += read.fLoadNotes;
  TakeOver(read);
  return true;
}

bool TColorPaletteList::SaveToJSON(const QString& xFileName) const
{
  TJsonWriter writer;
  WriteProperties(writer);
  return WriteJsonText(xFileName, writer.Text());
}

bool TColorPaletteList::Save() const
{
  TIniFile ini(IniFileName(), TIniEncoding::ieUtf8);
  for (int i = 0; i < Count(); ++i)
    fList[std::size_t(i)]->SaveToFile(ini, i);
  // Sections of palettes deleted since the last save would come back on import.
  for (const QString& section : ini.Sections()) {
    bool ok = false;
    // ok is tested last because toInt sets it. With three palettes, "Palette 3" is erased and
    // "Palette 2" stays. A suffix that is no number converts to 0, which would pass the comparison
    // when the list is empty; ok keeps such a section.
    if (section.startsWith(kSectionPrefix, Qt::CaseInsensitive) &&
        section.mid(kSectionPrefix.size()).toInt(&ok) >= Count() && ok)
      ini.EraseSection(section);
  }
  return ini.TryUpdateFile();
}

void TColorPaletteList::ImportIniPalettes(const QString& xFileName)
{
  if (!InstalledPlaceExists(xFileName))
    return;
  const TIniFile ini(xFileName, TIniEncoding::ieUtf8);
  const int sections = int(ini.Sections().size());
  // Tries the numbers below the file's total section count and passes over gaps: with "Palette 0",
  // "Palette 2" and one other section, 0 to 2 are tried and both palettes are found.
  for (int n = 0; n < sections; ++n) {
    if (ini.SectionExists(kSectionPrefix + QString::number(n)))
      AppendRead(TColorPalette::LoadFromFile(ini, n), xFileName);
  }
}
