#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "support/Colors.h"

class TIniFile;

// A named set of table colours and a font: header row and header text, grid
// lines, list rows, highlighted rows, title text and title underline. Stored
// in section "ColorStyle" + Index of "ColorStyles.ini" in the maker's shared
// folder; each setter writes its key to that file at once.
class TColorStyle {
public:
  // A style made from one colour; name empty.
  explicit TColorStyle(TColor base);
  // Reads section "ColorStyle" + index, with the defaults of a missing key; a
  // font that is not installed reads as "Calibri".
  static std::unique_ptr<TColorStyle> Read(const TIniFile& ini, int index);
  // Writes the ten keys into section "ColorStyle" + index and the file to disk
  // (raises EIniWriteError when it cannot).
  void Write(TIniFile& ini, int index) const;

  const QString& Name() const { return fName; }
  int Index() const { return fIndex; }
  void SetIndex(int index) { fIndex = index; }
  const QString& FontName() const { return fFontName; }
  int FontSize() const { return fFontSize; }
  TColor TitleFontColor() const { return fTitleFontColor; }
  TColor TitleLineColor() const { return fTitleLineColor; }
  TColor TableLineColor() const { return fTableLineColor; }
  TColor TableHeaderColor() const { return fTableHeaderColor; }
  TColor TableHeaderFontColor() const { return fTableHeaderFontColor; }
  TColor TableListColor() const { return fTableListColor; }
  TColor TableHighlightColor() const { return fTableHighlightColor; }

  // A changed value is written to the style's file at once (errors ignored);
  // an equal value writes nothing.
  void SetName(const QString& value);
  void SetFontName(const QString& value);
  void SetFontSize(int value);
  void SetTitleFontColor(TColor value);
  void SetTitleLineColor(TColor value);
  void SetTableLineColor(TColor value);
  void SetTableHeaderColor(TColor value);
  void SetTableHeaderFontColor(TColor value);
  void SetTableListColor(TColor value);
  void SetTableHighlightColor(TColor value);

  // The file the setters write; empty for a style that belongs to no file.
  const QString& FileName() const { return fFileName; }
  void SetFileName(const QString& fileName) { fFileName = fileName; }

private:
  TColorStyle() = default;
  void SaveKey(const QString& key, const QString& value) const;
  void SaveColor(const QString& key, TColor& field, TColor value);

  TColor fTableLineColor = clBlack;
  int fFontSize = 10;
  TColor fTableHeaderFontColor = clWhite;
  TColor fTableListColor = clWhite;
  TColor fTitleFontColor = clBlack;
  TColor fTableHighlightColor = clWhite;
  QString fFontName;
  TColor fTitleLineColor = clBlack;
  TColor fTableHeaderColor = clBlack;
  QString fName;
  int fIndex = -1;
  QString fFileName;
};

// The program's table colour styles with the current one.
class TColorStyleList {
public:
  // Reads "Current" and "Count" of [ColorStyles]; a count of 0 gives the
  // eighteen default styles, a negative one an empty list. The setters of the
  // styles and the list write the ini's file. A count above kMaxStyles, or a
  // current style outside a list that is not empty, raises
  // std::runtime_error: the file is damaged.
  explicit TColorStyleList(const TIniFile& ini);
  // The eighteen default styles, kept in that file.
  explicit TColorStyleList(const QString& fileName);

  static constexpr int kMaxStyles = 10000;
  ~TColorStyleList();

  // "ColorStyles.ini" of the maker's shared folder.
  static QString DefaultFileName();

  void CreateDefaults();
  // Appends the style; its index becomes Count() - 1.
  void Add(std::unique_ptr<TColorStyle> style);
  void Delete(int index);
  void Exchange(int a, int b);
  // Frees every style (the current index stays).
  void Clear();
  // Raises std::out_of_range outside the list.
  TColorStyle& Style(int index) const;
  TColorStyle& operator[](int index) const { return Style(index); }
  // Replaces the entry without changing indices; returns the one replaced.
  std::unique_ptr<TColorStyle> SetStyle(int index, std::unique_ptr<TColorStyle> style);
  int Count() const { return int(fList.size()); }
  // The style at CurrentStyle(); raises std::out_of_range when it is outside the list.
  TColorStyle& Current() const { return Style(fCurrentStyle); }
  int CurrentStyle() const { return fCurrentStyle; }
  // A changed index is written to [ColorStyles] "Current" at once (errors ignored).
  void SetCurrentStyle(int index);
  // Writes "Count", "Current" and every style; raises EIniWriteError on failure.
  void Save() const;

  const QString& FileName() const { return fFileName; }

private:
  std::vector<std::unique_ptr<TColorStyle>> fList;
  int fCurrentStyle = 0;
  QString fFileName;
};
