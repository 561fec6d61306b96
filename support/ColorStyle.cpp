/*
 * Keeps table colour styles in memory and mirrors them in an ini file, one numbered section per
 * style plus a section for the count and current index. A style learns its index and file name
 * from Read or from the list's Add, and until it has both its setters change memory only. After
 * that each changed value goes straight to its own key. The list keeps indices equal to positions
 * when it adds, deletes or exchanges styles, and Save writes the whole set.
 */
#include "support/ColorStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <stdexcept>

#include "support/Files.h"
#include "support/IniFile.h"

namespace {

const QString kStylesSection = QStringLiteral("ColorStyles");
const QString kCalibri = QStringLiteral("Calibri");
constexpr TColor kDefaultHeaderColor = 36095;     // RGB 255, 140, 0
constexpr TColor kDefaultTitleFontColor = 8421504;  // RGB 128, 128, 128

QString SectionOf(int index)
{
  return QStringLiteral("ColorStyle") + QString::number(index);
}

// The comparison ignores case. Without a QGuiApplication every family counts as installed, so font
// names read from the file are kept as they are.
bool IsFontInstalled(const QString& family)
{
  // Without a window system there is no font list to consult.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return true;
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// Colours are stored as the signed 32-bit decimal value.
QString ColorText(TColor c)
{
  // The cast makes a system colour negative: 0xFF000005 is written as -16777211, and ReadColor's
  // cast back restores the same bits.
  return QString::number(static_cast<qint32>(c));
}

TColor ReadColor(const TIniFile& ini, const QString& section, const QString& key, TColor def)
{
  return static_cast<TColor>(ini.ReadInteger(section, key, static_cast<qint32>(def)));
}

}  // namespace

// Derives a whole palette from one colour. For RGB 255, 140, 0 the grid lines become 128, 70, 0,
// the list rows 255, 226, 191, and the header text black because the base does not count as dark.
// Index and file name stay unset, so setters do not write until the style is added to a list.
TColorStyle::TColorStyle(TColor base)
    : fTableLineColor(DarkenColor(base, 0.5)),
      fFontSize(10),
      fTableHeaderFontColor(ContrastTextColor(base)),
      fTableListColor(LightenColor(base, 0.75)),
      fTitleFontColor(clBlack),
      fTableHighlightColor(LightenColor(base, 0.9)),
      fFontName(kCalibri),
      fTitleLineColor(kDefaultTitleFontColor),
      fTableHeaderColor(base)
{
}

std::unique_ptr<TColorStyle> TColorStyle::Read(const TIniFile& ini, int index)
{
  // Plain new, because the default constructor is private and std::make_unique could not reach it.
  std::unique_ptr<TColorStyle> style(new TColorStyle);
  const QString section = SectionOf(index);
  style->fName = ini.ReadString(section, QStringLiteral("Name"), QStringLiteral("New Color Style"));
  style->fFontName = ini.ReadString(section, QStringLiteral("FontName"), kCalibri);
  // The fields are assigned directly instead of through the setters, so reading does not write.
  // The replacement font reaches the file only with a later Write or SetFontName.
  if (!IsFontInstalled(style->fFontName))
    style->fFontName = kCalibri;
  style->fTableLineColor = ReadColor(ini, section, QStringLiteral("TableLineColor"), clBlack);
  style->fFontSize = ini.ReadInteger(section, QStringLiteral("FontSize"), 12);
  style->fTableHeaderColor = ReadColor(ini, section, QStringLiteral("TableHeaderColor"), kDefaultHeaderColor);
  style->fTableHeaderFontColor = ReadColor(ini, section, QStringLiteral("TableHeaderFontColor"), clWhite);
  // The default works out to RGB 255, 163, 51: green rises by 0.2 of the 115 left to 255, blue by
  // 0.2 of 255.
  style->fTableListColor = ReadColor(ini, section, QStringLiteral("TableListColor"),
                                     LightenColor(kDefaultHeaderColor, 0.2));
  style->fTableHighlightColor = ReadColor(ini, section, QStringLiteral("TableHighlightColor"), 11788021);
  style->fTitleFontColor = ReadColor(ini, section, QStringLiteral("TitleFontColor"), kDefaultTitleFontColor);
  style->fTitleLineColor = ReadColor(ini, section, QStringLiteral("TitleLineColor"),
                                     DarkenColor(kDefaultTitleFontColor, 0.5));
  // From here on the setters save to the section just read.
  style->fIndex = index;
  style->fFileName = ini.FileName();
  return style;
}

// Writes to the section of the index passed in, which need not be the style's own fIndex.
void TColorStyle::Write(TIniFile& ini, int index) const
{
  const QString section = SectionOf(index);
  ini.WriteString(section, QStringLiteral("Name"), fName);
  ini.WriteString(section, QStringLiteral("FontName"), fFontName);
  ini.WriteString(section, QStringLiteral("TableLineColor"), ColorText(fTableLineColor));
  ini.WriteInteger(section, QStringLiteral("FontSize"), fFontSize);
  ini.WriteString(section, QStringLiteral("TableHeaderColor"), ColorText(fTableHeaderColor));
  ini.WriteString(section, QStringLiteral("TableHeaderFontColor"), ColorText(fTableHeaderFontColor));
  ini.WriteString(section, QStringLiteral("TableListColor"), ColorText(fTableListColor));
  ini.WriteString(section, QStringLiteral("TableHighlightColor"), ColorText(fTableHighlightColor));
  ini.WriteString(section, QStringLiteral("TitleFontColor"), ColorText(fTitleFontColor));
  ini.WriteString(section, QStringLiteral("TitleLineColor"), ColorText(fTitleLineColor));
  ini.UpdateFile();
}

// Writes one key without touching the rest of the style. A style with no file or a negative index
// is skipped, which lets CreateDefaults call setters before Add without disk access.
void TColorStyle::SaveKey(const QString& key, const QString& value) const
{
  if (fFileName.isEmpty() || fIndex < 0)
    return;
  try {
    TIniFile::WriteStringValue(fFileName, SectionOf(fIndex), key, value);
  } catch (const EIniWriteError&) {
    // The new value stays in memory.
  }
}

// The field is passed by reference so that one routine serves all the colour setters. Raw values
// are compared, so a system colour and the plain RGB it resolves to count as different.
void TColorStyle::SaveColor(const QString& key, TColor& field, TColor value)
{
  if (field == value)
    return;
  // Memory changes before the write is tried, so a failed write still leaves the new value in
  // effect.
  field = value;
  SaveKey(key, ColorText(value));
}

void TColorStyle::SetName(const QString& value)
{
  if (fName == value)
    return;
  fName = value;
  SaveKey(QStringLiteral("Name"), value);
}

void TColorStyle::SetFontName(const QString& value)
{
  if (fFontName == value)
    return;
  fFontName = value;
  SaveKey(QStringLiteral("FontName"), value);
}

void TColorStyle::SetFontSize(int value)
{
  if (fFontSize == value)
    return;
  fFontSize = value;
  SaveKey(QStringLiteral("FontSize"), QString::number(value));
}

void TColorStyle::SetTitleFontColor(TColor value)
{
  SaveColor(QStringLiteral("TitleFontColor"), fTitleFontColor, value);
}

void TColorStyle::SetTitleLineColor(TColor value)
{
  SaveColor(QStringLiteral("TitleLineColor"), fTitleLineColor, value);
}

void TColorStyle::SetTableLineColor(TColor value)
{
  SaveColor(QStringLiteral("TableLineColor"), fTableLineColor, value);
}

void TColorStyle::SetTableHeaderColor(TColor value)
{
  SaveColor(QStringLiteral("TableHeaderColor"), fTableHeaderColor, value);
}

void TColorStyle::SetTableHeaderFontColor(TColor value)
{
  SaveColor(QStringLiteral("TableHeaderFontColor"), fTableHeaderFontColor, value);
}

void TColorStyle::SetTableListColor(TColor value)
{
  SaveColor(QStringLiteral("TableListColor"), fTableListColor, value);
}

void TColorStyle::SetTableHighlightColor(TColor value)
{
  SaveColor(QStringLiteral("TableHighlightColor"), fTableHighlightColor, value);
}

TColorStyleList::TColorStyleList(const TIniFile& ini) : fFileName(ini.FileName())
{
  fCurrentStyle = ini.ReadInteger(kStylesSection, QStringLiteral("Current"), 0);
  const int count = ini.ReadInteger(kStylesSection, QStringLiteral("Count"), 0);
  // Checked before any section is read, so that a damaged count cannot start a huge loop. A
  // negative count passes, runs the loop zero times and leaves the list empty.
  if (count > kMaxStyles)
    throw std::runtime_error(QStringLiteral("It lists %1 table styles, more than %2.").arg(count).arg(kMaxStyles).toStdString());
  if (count == 0) {
    CreateDefaults();
  } else {
    for (int i = 0; i < count; ++i)
      Add(TColorStyle::Read(ini, i));
  }
  // Has to come after filling, since the valid range depends on what was loaded: with the
  // defaults, 0 to 17. An empty list has no valid index and is therefore not checked.
  if (Count() > 0 && (fCurrentStyle < 0 || fCurrentStyle >= Count()))
    throw std::runtime_error(QStringLiteral("Its current table style %1 is not one of its %2 styles.")
                                 .arg(fCurrentStyle)
                                 .arg(Count())
                                 .toStdString());
}

TColorStyleList::TColorStyleList(const QString& fileName) : fFileName(fileName)
{
  CreateDefaults();
}

TColorStyleList::~TColorStyleList()
{
  // Destroys the styles from last to first.
  while (!fList.empty())
    fList.pop_back();
}

QString TColorStyleList::DefaultFileName()
{
  return GetDataFolder(QStringLiteral("Common")) + QStringLiteral("ColorStyles.ini");
}

// Appends the eighteen styles after whatever the list already holds. Each is fully set up before
// Add gives it an index and file name, so nothing is written here; Save does that.
void TColorStyleList::CreateDefaults()
{
  const TColor velnarOrange = RGBColor(255, 102, 0);
  auto first = std::make_unique<TColorStyle>(velnarOrange);
  first->SetName(QStringLiteral("Velnar Orange"));
  // The first installed family wins. If none is installed, the constructor's Calibri stays.
  for (const char* font : {"Roboto", "Franklin Gothic", "Cambria"}) {
    if (IsFontInstalled(QString::fromLatin1(font))) {
      first->SetFontName(QString::fromLatin1(font));
      break;
    }
  }
  first->SetTitleFontColor(clBlack);
  // Grey 128 lightened by 0.7 gives 217 in each channel, a neutral row colour instead of the
  // orange tint the constructor derived.
  first->SetTableListColor(LightenColor(RGBColor(128, 128, 128), 0.7));
  // Set explicitly because the contrast rule picks black for this orange: its weighted sum is
  // 34935, above the limit of 24064.
  first->SetTableHeaderFontColor(clWhite);
  first->SetTableHighlightColor(LightenColor(velnarOrange, 0.8));
  first->SetTitleLineColor(kDefaultTitleFontColor);
  first->SetTableLineColor(clBlack);
  Add(std::move(first));

  static const struct {
    const char* fName;
    int fRed, fGreen, fBlue;
  } kBases[] = {
      {"Orange", 255, 140, 0},     {"Green", 0, 100, 0},          {"Red", 139, 0, 0},
      {"Golden Rod", 184, 134, 11}, {"Salmon", 233, 150, 122},    {"Khaki", 189, 183, 107},
      {"Olive Green", 85, 107, 47}, {"Sea Green", 143, 188, 143}, {"Blue", 0, 0, 139},
      {"Turquoise", 0, 206, 209},  {"Cyan", 0, 139, 139},        {"Violet", 148, 0, 211},
      {"Orchid", 153, 50, 204},    {"Magenta", 139, 0, 139},     {"Slate Blue", 72, 61, 139},
      {"Slate Gray", 47, 79, 79},  {"Gray", 169, 169, 169},
  };
  // These styles keep the colours the constructor derives from the base; only the name is added.
  for (const auto& base : kBases) {
    auto style = std::make_unique<TColorStyle>(RGBColor(base.fRed, base.fGreen, base.fBlue));
    style->SetName(QString::fromLatin1(base.fName));
    Add(std::move(style));
  }
}

// The style must not be null. Count() is read before the append, so it equals the position the
// style is about to take. Any earlier file name is replaced by the list's.
void TColorStyleList::Add(std::unique_ptr<TColorStyle> style)
{
  style->SetIndex(Count());
  style->SetFileName(fFileName);
  fList.push_back(std::move(style));
}

void TColorStyleList::Delete(int index)
{
  Style(index);  // range check
  fList.erase(fList.begin() + index);
  // Only the styles behind the gap move. Deleting index 1 of four turns the former 2 and 3 into 1
  // and 2. The current index is left alone.
  for (int i = index; i < Count(); ++i)
    fList[i]->SetIndex(i);
}

void TColorStyleList::Exchange(int a, int b)
{
  // Both indices are checked before the swap, so a bad one throws with the list unchanged.
  Style(a);
  Style(b);
  std::swap(fList[a], fList[b]);
  fList[a]->SetIndex(a);
  fList[b]->SetIndex(b);
}

void TColorStyleList::Clear()
{
  fList.clear();
}

// The method is const, but the style it returns can be changed. The list keeps ownership, so the
// reference is valid only until that style is deleted or replaced.
TColorStyle& TColorStyleList::Style(int index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *fList[index];
}

std::unique_ptr<TColorStyle> TColorStyleList::SetStyle(int index, std::unique_ptr<TColorStyle> style)
{
  Style(index);
  // After the swap the parameter holds the old style, which passes to the caller. The new one
  // keeps the index and file name it came with, unlike in Add.
  std::swap(fList[index], style);
  return style;
}

// The index is stored without a range check; Current() raises when it looks up one outside the
// list.
void TColorStyleList::SetCurrentStyle(int index)
{
  if (fCurrentStyle == index)
    return;
  fCurrentStyle = index;
  try {
    TIniFile::WriteIntegerValue(fFileName, kStylesSection, QStringLiteral("Current"), index);
  } catch (const EIniWriteError&) {
    // The new index stays in memory.
  }
}

// The file then holds the count, the current index and sections 0 to Count() - 1. A saved count of
// 0 reads back as the eighteen default styles.
void TColorStyleList::Save() const
{
  TIniFile ini(fFileName);
  ini.WriteInteger(kStylesSection, QStringLiteral("Count"), Count());
  ini.WriteInteger(kStylesSection, QStringLiteral("Current"), fCurrentStyle);
  for (int i = 0; i < Count(); ++i)
    fList[i]->Write(ini, i);
  // Each style's Write has already updated the file; with an empty list this call alone stores the
  // count and current index.
  ini.UpdateFile();
}
