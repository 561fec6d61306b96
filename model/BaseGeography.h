#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/GeographyHeader.h"

class TBinaryReader;
class TBinaryWriter;

// True when a text from a file can serve as one folder or file name: not
// empty, no '/' or '\', no control character, not "." or "..".
bool IsPlainName(const QString& name);

// The header of one base-geography file.
class TBaseGeography : public TGeographyHeader {
public:
  TBaseGeography() = default;
  // The defaults, the file name, then the file's header. Raises when the
  // file cannot be opened or its header cannot be read.
  explicit TBaseGeography(const QString& fileName);
  virtual ~TBaseGeography() = default;


  // The header fields of a base-geography file, in file order: title,
  // format, Country ... Miles. ReadHeader keeps the file name.
  void ReadHeader(TBinaryReader& stream);
  // Writes the header with format 1, the title of the current year and
  // shapeCount as the number of units.
  void WriteHeader(TBinaryWriter& stream, std::int32_t shapeCount) const;

private:
};

// The title string that opens every base-geography file: names the program
// and its maker, with the year.
QString BaseGeographyTitle(int year);
QString BaseGeographyTitle();

// The installed versions of one geography type, oldest first.
class TBaseGeographyType {
public:
  TBaseGeographyType(const QString& aUniqueID, const QString& aDescription);

  const QString& UniqueID() const { return fUniqueID; }
  const QString& Description() const { return fDescription; }
  void SetDescription(const QString& v) { fDescription = v; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  TBaseGeography* Item(std::int32_t i) const;
  // Takes the file over. With useOldest only the oldest file is kept.
  void Add(std::unique_ptr<TBaseGeography> aBaseGeography, bool useOldest);
  void VersionSort();
  // The newest file (the first among equal versions); nullptr without files.
  TBaseGeography* Current();
  // Deletes the file from the type; false when it is not one of its files.
  bool Remove(const TBaseGeography* aBaseGeography);

private:
  std::vector<std::unique_ptr<TBaseGeography>> fList;
  QString fUniqueID;
  QString fDescription;
  std::int32_t fIndex = 0;
};

// One country's geography types.
class TCountryBaseGeography {
public:
  // dataFolder: the program's data folder, which holds the country folder.
  TCountryBaseGeography(const QString& aName, const QString& dataFolder = QString());

  const QString& Name() const { return fName; }
  std::int32_t Index() const { return fIndex; }
  void SetIndex(std::int32_t v) { fIndex = v; }
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  TBaseGeographyType* Item(std::int32_t i) const;

  void Add(std::unique_ptr<TBaseGeographyType> aBaseGeographyType);
  // The type of exactly that ID; an unknown ID adds an empty type.
  TBaseGeographyType* GetBaseGeographyType(const QString& id);
  TBaseGeographyType* GeoType(const QString& id) { return GetBaseGeographyType(id); }
  // Descriptions in list order, each with its type.
  void ListGeographyTypes(QStringList& names, std::vector<TBaseGeographyType*>& types) const;

  // Chosen from "Default.ini" or by unit count when none is set yet.
  TBaseGeographyType* DefaultGeography();
  void SetDefaultGeography(TBaseGeographyType* v);
  // The country's "Default.ini"; empty when the name cannot be a folder name.
  QString DefaultIniFileName() const;
  // Deletes the file from its type; a type left without files is no longer
  // the default. False when the file is not one of the country's.
  bool Remove(const TBaseGeography* aBaseGeography);

private:
  std::vector<std::unique_ptr<TBaseGeographyType>> fList;
  QString fName;
  QString fID;
  TBaseGeographyType* fDefaultGeography = nullptr;
  std::int32_t fIndex = 0;
  QString fDataFolder;
};

// The base geographies installed in the program's data folder.
class TBaseGeographyList {
public:
  // Scans the program's data folder (or dataFolder when given). A file
  // whose header cannot be read, or whose country or type cannot be a plain
  // name, is skipped and listed in SkippedFiles().
  explicit TBaseGeographyList(bool useOldest = false, const QString& dataFolder = QString());

  std::int32_t Count() const { return std::int32_t(fList.size()); }
  TCountryBaseGeography* Item(std::int32_t i) const;
  void Add(std::unique_ptr<TCountryBaseGeography> aCountry);
  // The country of exactly that name; an unknown name adds an empty country.
  TCountryBaseGeography* GetCountry(const QString& name);
  TCountryBaseGeography* Country(const QString& name) { return GetCountry(name); }
  TCountryBaseGeography* Find(const QString& aCountry) const;
  TBaseGeography* Find(const QString& aCountry, const QString& aGeography, std::int32_t aVersion,
                       bool aStrict) const;
  bool Exists(const QString& aCountry, const QString& aGeography, std::int32_t aVersion) const;

  TCountryBaseGeography* DefaultCountry() const { return fDefaultCountry; }
  void SetDefaultCountry(TCountryBaseGeography* v);
  // The current file of the default country's default type; nullptr when
  // there is none.
  TBaseGeography* DefaultBaseGeography() const;
  void ListCountries(QStringList& names, std::vector<TCountryBaseGeography*>& countries) const;

  // A file left out of the catalogue and why.
  struct TSkippedFile {
    QString fFileName;
    QString fReason;
  };
  const std::vector<TSkippedFile>& Skipped() const { return fSkipped; }
  // Files left out of the scan, each "file: reason".
  QStringList SkippedFiles() const;
  // Leaves out a catalogued file found unreadable when loaded: it is deleted
  // (the pointer dangles), listed in SkippedFiles() and never chosen as a
  // default again. False when the file is not in the catalogue.
  bool Skip(const TBaseGeography* aBaseGeography, const QString& reason);
  const QString& DataFolder() const { return fDataFolder; }

  // Legacy project file inspection.
  static bool IsValidProjectFile(const QString& fileName);
  static bool CanReadFileFormat(const QString& fileName);
  TBaseGeography* FileBaseGeography(const QString& fileName, std::int32_t& createdVersion,
                                    std::int32_t& installedVersion) const;
  bool CanReadFile(const QString& fileName) const;
  static QString FileCountry(const QString& fileName);
  static QString FileDescription(const QString& fileName);
  static QString FileGeography(const QString& fileName);
  static std::int32_t FileVersion(const QString& fileName);

private:
  std::vector<std::unique_ptr<TCountryBaseGeography>> fList;
  TCountryBaseGeography* fDefaultCountry = nullptr;
  QString fDataFolder;
  std::vector<TSkippedFile> fSkipped;
};
