#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Person.h"
#include "support/TaskProgress.h"

class TBinaryReader;
class TBinaryWriter;

// The people of an alignment in order and by ID (exact), with the words for
// the three roles and the rule that names serve as IDs. Each person's Index
// is its position; each person's NameIsID is the list's.
class TSalesRepList {
public:
  TSalesRepList();
  ~TSalesRepList();
  TSalesRepList(const TSalesRepList&) = delete;
  TSalesRepList& operator=(const TSalesRepList&) = delete;

  const std::vector<TSalesRep*>& List() const { return fList; }
  const QHash<QString, TSalesRep*>& Lookup() const { return fDictionary; }
  bool NameIsID() const { return fNameIsID; }
  // Switching it on gives every person its name as ID ("Ann Lee2" for the
  // second Ann Lee). A numbered ID that is another person's name would make
  // the two people's names and IDs ambiguous: the switch then raises
  // (CheckNameIDs) and changes nothing.
  void SetNameIsID(bool value);
  // The IDs switching NameIsID on gives, in list order.
  std::vector<QString> NameIDs() const;
  // Raises the duplicate error naming the two people when switching
  // NameIsID on would give one of them the other's name as ID.
  void CheckNameIDs() const;
  const QString& RepsCalled() const { return fRepsCalled; }
  void SetRepsCalled(const QString& v) { fRepsCalled = v; }
  const QString& RepsCalledPlural() const { return fRepsCalledPlural; }
  void SetRepsCalledPlural(const QString& v) { fRepsCalledPlural = v; }
  const QString& DMsCalled() const { return fDMsCalled; }
  void SetDMsCalled(const QString& v) { fDMsCalled = v; }
  const QString& DMsCalledPlural() const { return fDMsCalledPlural; }
  void SetDMsCalledPlural(const QString& v) { fDMsCalledPlural = v; }
  const QString& RMsCalled() const { return fRMsCalled; }
  void SetRMsCalled(const QString& v) { fRMsCalled = v; }
  const QString& RMsCalledPlural() const { return fRMsCalledPlural; }
  void SetRMsCalledPlural(const QString& v) { fRMsCalledPlural = v; }
  bool IgnoreGender() const { return fIgnoreGender; }
  void SetIgnoreGender(bool v) { fIgnoreGender = v; }

  // Frees every person, last first; assignments are not undone.
  void Clear();
  // The list takes the person and returns it. An ID already present raises
  // std::invalid_argument and leaves the list unchanged and the person with
  // the caller.
  TSalesRep* Add(std::unique_ptr<TSalesRep>&& xSalesRep);
  // Takes the person out without freeing it (the caller owns it then); a
  // person not in the list raises std::out_of_range.
  [[nodiscard]] std::unique_ptr<TSalesRep> Delete(TSalesRep* xSalesRep);
  // The person of that ID taken out without freeing it; nullptr when none.
  [[nodiscard]] std::unique_ptr<TSalesRep> Extract(const QString& xID);
  void ReIndex();
  std::int32_t Count() const { return std::int32_t(fList.size()); }

  TSalesRep* GetSalesRep(const QString& xID) const { return fDictionary.value(xID, nullptr); }
  // Range-checked: out of range raises std::out_of_range.
  TSalesRep* GetSalesRep(std::int32_t xIndex) const;
  // The first person covering the territory (nullptr: the first without one).
  TSalesRep* GetSalesRep(const TTerritory* territory) const;
  TSalesRep* AssignedTo(const TTerritory* territory) const { return GetSalesRep(territory); }
  // RepsCalled, a blank and the smallest free number.
  QString GetNewRepID() const;
  // Re-keys the dictionary after Sender's ID changed; a NewID held already
  // raises std::invalid_argument before anything changes.
  void ChangeRepID(TSalesRep* sender, const QString& oldID, const QString& newID);

  std::int32_t RepCount() const;
  std::int32_t DMCount() const;
  std::int32_t RMCount() const;
  std::int32_t UnassignedRepCount() const;
  std::int32_t UnassignedDMCount() const;
  std::int32_t UnassignedRMCount() const;
  std::int32_t UnassignedCount() const;
  std::int32_t RepsOutsideTerritory() const;
  // Population variance of the representatives' ratings; 0 without any.
  double PerformanceRatingVariance() const;
  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  void Put(TBinaryWriter& s) const;
  // Into a list the caller has emptied; hosts and assignments stay unset.
  void Get(TBinaryReader& s, const TOnTaskProgress& onLoadProgress = {});
  void WriteProperties(TJsonWriter& writer) const;
  // Replaces the people; a person whose ID is already in the list is
  // skipped before its host and assignments are set.
  void ReadProperties(const TJsonValue& xNode, TZipcode* xDefaultHost, const TZipLookup& zipLookup,
                      const TTerritoryLookup& territoryLookup, const TDistrictLookup& districtLookup,
                      const TRegionLookup& regionLookup);

private:
  std::int32_t CountIf(bool (*test)(const TSalesRep&)) const;

  QHash<QString, TSalesRep*> fDictionary;
  std::vector<TSalesRep*> fList;  // owned
  bool fNameIsID = true;
  QString fRepsCalled = QStringLiteral("Sales Rep");
  QString fRepsCalledPlural = QStringLiteral("Sales Reps");
  QString fDMsCalled;
  QString fDMsCalledPlural;
  QString fRMsCalled;
  QString fRMsCalledPlural;
  bool fIgnoreGender = false;
};
