#pragma once
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TColorStyle;
class TSalesForceAlignment;

// One assignment change the merge applied: the item, its parent or territory
// before (empty for none, "New" for an item the file added) and after (empty
// for none), and the file that made it.
class TMergeReportElement {
public:
  TMergeReportElement(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);

  const QString& FileName() const { return fFileName; }
  const QString& ID() const { return fID; }
  const QString& ToID() const { return fToID; }
  const QString& FromID() const { return fFromID; }
  // The same change, whichever file made it.
  bool IsSame(const TMergeReportElement& element) const;

private:
  QString fFileName;
  QString fID;
  QString fToID;
  QString fFromID;
};

// Two different changes of one item: the assignment stays in the merged
// result, the conflict is what another file wanted. Neither is owned.
class TConflict {
public:
  TConflict(const TMergeReportElement* assignment, const TMergeReportElement* conflict)
      : fConflict(conflict), fAssignment(assignment)
  {
  }
  const TMergeReportElement& Conflict() const { return *fConflict; }
  const TMergeReportElement& Assignment() const { return *fAssignment; }

private:
  const TMergeReportElement* fConflict;
  const TMergeReportElement* fAssignment;
};

// What the merge recorded, by kind of assignment.
enum class TMergeList : std::uint8_t {
  mlAccounts,          // an account's territory
  mlZipcodes,          // a zip code's territory
  mlTerritories,       // a territory's district
  mlDistricts,         // a district's region
  mlSalesReps,         // a person's territory
  mlDistrictManagers,  // a person's district
  mlRegionManagers     // a person's region
};
constexpr int kMergeListCount = 7;

using TMergeReportElements = std::vector<std::unique_ptr<TMergeReportElement>>;
using TConflictList = std::vector<std::unique_ptr<TConflict>>;

// Every assignment change a merge applied, the conflicts among them and the
// conflict report workbook.
class TMergeReport {
public:
  TMergeReport();
  ~TMergeReport();
  TMergeReport(const TMergeReport&) = delete;
  TMergeReport& operator=(const TMergeReport&) = delete;

  void AddAccount(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddZipcode(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddTerritory(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddDistrict(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddSalesRep(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddDistrictManager(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  void AddRegionManager(const QString& fileName, const QString& id, const QString& fromID, const QString& toID);

  const TMergeReportElements& Elements(TMergeList list) const { return fElements[Slot(list)]; }
  const TConflictList& Conflicts(TMergeList list) const { return fConflicts[Slot(list)]; }

  // Rebuilds every conflict list from its elements.
  void CreateConflicts();
  // Over the seven conflict lists.
  std::int32_t ConflictCount() const;

  // Writes the conflict workbook with the alignment's level words and the
  // style's font, the files shown relative to the base file's folder (full
  // paths without a base file), then opens it. False, with nothing written,
  // when the target stays in use and the user gives up; the workbook's
  // errors propagate.
  bool SaveReport(const TSalesForceAlignment& alignment, const QString& fileName, const TColorStyle& colorStyle,
                  const QString& baseFile) const;

private:
  static std::size_t Slot(TMergeList list) { return std::size_t(list); }
  void Add(TMergeList list, const QString& fileName, const QString& id, const QString& fromID, const QString& toID);
  // Walks the elements from last to first: the first met for an ID is its
  // assignment, every later one that differs from it a conflict.
  void CreateListConflicts(TMergeList list);

  std::array<TMergeReportElements, kMergeListCount> fElements;
  std::array<TConflictList, kMergeListCount> fConflicts;
};

// How the merge shows a project file beside its base file: the full path
// without a base file, the name alone in the base file's folder, else the
// path relative to that folder.
QString MergeFileDisplay(const QString& fileName, const QString& baseFile);
