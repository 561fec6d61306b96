#pragma once
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class TColorStyle;
class TkvXLSFile;
class TProject;
class TStaticElement;
class TStaticLayer;

// The totals of one shape of a static layer: accounts per segment and the
// numeric data of its accounts and geography units.
class TStaticData {
public:
  TStaticData(const QString& name, int segmentCount, int dataCount);

  const QString& Name() const { return fName; }
  int GetSegmentCount(int index) const { return fSegmentCount.at(std::size_t(index)); }
  void SetSegmentCount(int index, int value) { fSegmentCount.at(std::size_t(index)) = value; }
  double GetData(int index) const { return fData.at(std::size_t(index)); }
  void SetData(int index, double value) { fData.at(std::size_t(index)) = value; }
  int SegmentCount() const { return int(fSegmentCount.size()); }
  int DataCount() const { return int(fData.size()); }

private:
  std::vector<int> fSegmentCount;
  std::vector<double> fData;
  QString fName;
};

// Which shape of a static layer every geography unit and account lies in,
// and what they add up to per shape, written as a two-sheet workbook.
class TFilterByStaticLayer {
public:
  TFilterByStaticLayer(TProject& aProject, const TStaticLayer& aStatic, const TColorStyle& aStyle);
  ~TFilterByStaticLayer();

  // Computes and writes the workbook; a file that stays in use is not
  // written (false). A failed save raises an error naming the file.
  bool DoExport(const QString& aFileName);
  void CalcMapping();
  // Each creates the workbook (one sheet) when none is given, else appends
  // a sheet, and fills the last sheet.
  std::unique_ptr<TkvXLSFile> WriteMappingSheet(std::unique_ptr<TkvXLSFile> xls) const;
  std::unique_ptr<TkvXLSFile> WriteTotalsSheet(std::unique_ptr<TkvXLSFile> xls) const;

  // After CalcMapping: per unit and per account in list order, the shape
  // holding it or none; the totals sorted by name.
  const std::vector<const TStaticElement*>& ZipList() const { return fZipList; }
  const std::vector<const TStaticElement*>& AccountList() const { return fAccountList; }
  const std::vector<std::unique_ptr<TStaticData>>& StaticList() const { return fStaticList; }

private:
  TProject& Project;
  const TStaticLayer& StaticLayer;
  const TColorStyle& Style;
  std::vector<const TStaticElement*> fZipList;
  std::vector<const TStaticElement*> fAccountList;
  std::unordered_map<const TStaticElement*, TStaticData*> fStaticDict;
  std::vector<std::unique_ptr<TStaticData>> fStaticList;
};

// The save name of the filter's workbook: a typed ".xls" becomes ".xlsx".
QString FilterWorkbookName(const QString& fileName);
