#pragma once
#include "support/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Account.h"
#include "model/AccountIndex.h"
#include "model/Segment.h"
#include "support/TaskProgress.h"

// The widths of the account table's columns; -1 when not set.
class TAccountColumnWidths {
public:
  std::int32_t Name = -1;
  std::int32_t Latitude = -1;
  std::int32_t State = -1;
  std::int32_t ID = -1;
  std::int32_t Longitude = -1;
  std::int32_t Zipcode = -1;
  std::int32_t City = -1;
  std::int32_t Street2 = -1;
  std::int32_t Street1 = -1;
  std::int32_t Territory = -1;
  std::int32_t Segment = -1;

  void Put(TBinaryWriter& s) const;
  void Get(TBinaryReader& s);
  void WriteProperties(TJsonWriter& writer) const;
  void ReadProperties(const TJsonValue& node);
};

// The accounts of an alignment: owned in insertion order, found by ID, kept
// in a second list ordered by location for the nearness searches, and linked
// into the chains of their segments.
class TAlignmentAccounts {
public:
  TAlignmentAccounts();
  virtual ~TAlignmentAccounts();
  TAlignmentAccounts(const TAlignmentAccounts&) = delete;
  TAlignmentAccounts& operator=(const TAlignmentAccounts&) = delete;

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // Takes the account and returns it. An ID held already leaves the set
  // unchanged and the account with the caller (nullptr is returned).
  TAccount* Add(std::unique_ptr<TAccount>&& xAccount);
  // Detaches the account from its territory, its host zip code and its
  // segment chain, then frees it.
  virtual void Delete(std::int32_t xIndex);
  virtual void Delete(TAccount* xAccount);
  // Takes the account out of the lists and its chain without freeing it; its
  // territory and host are not touched. An account of another set raises
  // std::invalid_argument.
  std::unique_ptr<TAccount> Extract(TAccount* xAccount);
  // Extract of many accounts at once: they are marked, then the lists are
  // compacted once. The accounts come back in the given order; one not in
  // the set (or given twice) raises std::invalid_argument before anything
  // is taken out.
  std::vector<std::unique_ptr<TAccount>> Extract(const std::vector<TAccount*>& xAccounts);
  // Frees every account without detaching it from territories or zip codes
  // (the alignment tears those down itself) and empties every chain.
  void Clear();

  TAccount* Find(const QString& xID) const { return fDictionary.value(xID, nullptr); }
  TAccount* GetAccount(const QString& xID) const { return Find(xID); }
  // Range-checked: out of range raises std::out_of_range.
  TAccount* GetAccount(std::int32_t xIndex) const;
  TAccount* operator[](std::int32_t xIndex) const { return GetAccount(xIndex); }
  TAccount* GetSortedAccount(std::int32_t xIndex);
  // The first account whose name contains the text, ignoring case; an empty
  // text finds none.
  TAccount* Search(const QString& aText) const;
  // The nearest account strictly within the radius (planar, stored degrees).
  // Like the order, the coordinates searched are those of the last change of
  // the location list: a caller that moves accounts turns update mode on and
  // off afterwards.
  TAccount* FindClosest(double xLatitude, double xLongitude, double xRadius);
  void GetAccountIDs(QStringList& s) const;

  void ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration);
  void ConfigureTextData(const TDataDefinitionArray& xDataConfiguration);

  bool Updating() const { return fUpdating; }
  // Leaving update mode sorts the location list once.
  void SetUpdating(bool value);
  std::int32_t Capacity() const { return std::int32_t(fList.capacity()); }
  void SetCapacity(std::int32_t value);

  const TAccountIndex& AccountLookup() const { return fDictionary; }
  const std::vector<std::unique_ptr<TAccount>>& AccountList() const { return fList; }
  const QString& AccountName() const { return fAccountName; }
  void SetAccountName(const QString& v) { fAccountName = v; }
  const QString& AccountPlural() const { return fAccountPlural; }
  void SetAccountPlural(const QString& v) { fAccountPlural = v; }
  TSegmentList& Segment() { return *fSegment; }
  const TSegmentList& Segment() const { return *fSegment; }
  TAccountColumnWidths& ColumnWidth() { return fColumnWidth; }
  const TOnAddSegment& OnAddSegment() const { return fOnAddSegment; }
  void SetOnAddSegment(TOnAddSegment v) { fOnAddSegment = std::move(v); }

  // Always raises "Integrity Check in Release Code".
  bool Integrity() const;

  void Put(TBinaryWriter& s) const;
  // Into a set the caller has emptied; hosts stay unlinked.
  void Get(TBinaryReader& s, const TOnTaskProgress& onLoadProgress = {});
  // Sorts the accounts by ID first (the list keeps that order).
  void WriteProperties(TJsonWriter& writer, bool includeData);
  // Replaces the accounts; an ID seen before is skipped before its host is
  // linked. The lookup is called from several threads at once.
  void ReadProperties(const TJsonValue& xNode, const TZipLookup& zipLookup,
                      const TOnTaskProgress& onLoadProgress = {});
  // The accounts of "Account List" read on their own (no host, set or
  // segment touched), one per element, nullptr for an element that is no
  // object; safe to run beside other work.
  struct TAccountRecords {
    std::vector<std::unique_ptr<TAccount>> fAccounts;
  };
  static TAccountRecords ReadAccountRecords(const TJsonValue& xNode);
  // ReadProperties with the records read before from the same object.
  void ReadProperties(const TJsonValue& xNode, TAccountRecords records, const TZipLookup& zipLookup,
                      const TOnTaskProgress& onLoadProgress = {});

private:
  // Links each account to its host, the hosts in parallel; the pairs are in
  // file order.
  // Links an account just listed into the location list and its segment.
  TAccount* Join(TAccount* a);
  static void JoinHostZips(std::vector<std::pair<TZipcode*, TAccount*>>& hosted);
  void DoChangeSegment(TCustomAccount* sender, const QString& oldName, const QString& newName);
  TSegment* SegmentOf(const TAccount* account) const;
  void SortLocations();
  std::size_t SortedPosition(const TAccount* account) const;
  void Report(const TOnTaskProgress& progress, std::int32_t position, std::int32_t total,
              const TAccount* account) const;

  std::vector<std::unique_ptr<TAccount>> fList;
  TAccountIndex fDictionary;
  std::vector<TAccount*> fSortedList;
  // The coordinates of fSortedList in its order, for the nearness search;
  // rebuilt when the list has changed.
  struct TLocation {
    double fLongitude, fLatitude;
  };
  std::vector<TLocation> fSortedLocations;
  bool fLocationsDirty = true;
  bool fUpdating = false;
  bool fSortedDirty = false;
  std::unique_ptr<TSegmentList> fSegment;
  QString fAccountName = QStringLiteral("Account");
  QString fAccountPlural = QStringLiteral("Accounts");
  TOnAddSegment fOnAddSegment;
  TAccountColumnWidths fColumnWidth;
};
