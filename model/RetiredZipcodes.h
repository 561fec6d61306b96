#pragma once
// Retired zip codes of a geography: the codes that "old.xlsx" in the geography
// folder lists with the location they had.

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class TOldZipcode {
public:
  TOldZipcode(const QString& name, double latitude, double longitude)
      : fName(name), fLatitude(latitude), fLongitude(longitude) {}

  const QString& Name() const { return fName; }
  // Latitude in the stored Mercator form.
  double Latitude() const { return fLatitude; }
  double Longitude() const { return fLongitude; }

private:
  QString fName;
  double fLatitude;
  double fLongitude;
};

// Code (exact, case-sensitive) to retired zip code; owns its values and
// keeps them in the order they were added (the file's row order).
class TOldZipcodeList {
public:
  TOldZipcodeList() = default;
  // Reads xDir's "old.xlsx" when there is one; a missing workbook gives an
  // empty list, a damaged one raises the workbook's error.
  explicit TOldZipcodeList(const QString& xDir);
  // The list of xDir's "old.xlsx"; a damaged workbook is reported, naming
  // it, and gives an empty list.
  static std::unique_ptr<TOldZipcodeList> ReadOrReport(const QString& xDir);

  int Count() const { return int(fList.size()); }
  bool ContainsKey(const QString& code) const { return fList.count(code) != 0; }
  // The retired code, or nullptr.
  const TOldZipcode* Find(const QString& code) const;
  bool TryGetValue(const QString& code, const TOldZipcode*& value) const {
    value = Find(code);
    return value != nullptr;
  }
  void Add(std::unique_ptr<TOldZipcode> zip);
  void Remove(const QString& code);
  void Clear()
  {
    fList.clear();
    fOrder.clear();
  }
  // Every retired code in the order added.
  const std::vector<const TOldZipcode*>& Items() const { return fOrder; }

  // Reads the active sheet of a workbook: row 1 a heading, then code, true
  // latitude and longitude in columns A to C.
  static TOldZipcodeList FromWorkbook(const QString& fileName);

private:
  std::unordered_map<QString, std::unique_ptr<TOldZipcode>> fList;
  std::vector<const TOldZipcode*> fOrder;
};
