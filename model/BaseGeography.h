#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TBinaryReader;
class TBinaryWriter;

// The form of a geography's codes.
enum TShapeType : std::uint8_t { stNumeric = 0, stFixedString = 1, stDelimiter = 2, stDelimiterPlusChar = 3 };

// True when a text from a file can serve as one folder or file name: not
// empty, no '/' or '\', no control character, not "." or "..".
bool IsPlainName(const QString& name);

// The header of one base-geography file.
class TBaseGeography {
public:
  TBaseGeography() = default;
  // The defaults, the file name, then the file's header. Raises when the
  // file cannot be opened or its header cannot be read.
  explicit TBaseGeography(const QString& fileName);
  virtual ~TBaseGeography() = default;

  TShapeType ShapeType() const { return fShapeType; }
  void SetShapeType(TShapeType v) { fShapeType = v; }
  std::int32_t FileVersion() const { return fFileVersion; }
  void SetFileVersion(std::int32_t v) { fFileVersion = v; }
  std::int32_t CharacterCount() const { return fCharacterCount; }
  void SetCharacterCount(std::int32_t v) { fCharacterCount = v; }
  const QString& NumericFormat() const { return fNumericFormat; }
  void SetNumericFormat(const QString& v) { fNumericFormat = v; }
  const QString& ShapeName() const { return fShapeName; }
  void SetShapeName(const QString& v) { fShapeName = v; }
  QChar Delimiter() const { return fDelimiter; }
  void SetDelimiter(QChar v) { fDelimiter = v; }
  const QString& ShapeNamePlural() const { return fShapeNamePlural; }
  void SetShapeNamePlural(const QString& v) { fShapeNamePlural = v; }
  const QString& Description() const { return fDescription; }
  void SetDescription(const QString& v) { fDescription = v; }
  const QString& DateAsText() const { return fDateAsText; }
  void SetDateAsText(const QString& v) { fDateAsText = v; }
  const QString& Country() const { return fCountry; }
  void SetCountry(const QString& v) { fCountry = v; }
  std::int32_t ShapeCount() const { return fShapeCount; }
  void SetShapeCount(std::int32_t v) { fShapeCount = v; }
  const QString& Copyright() const { return fCopyright; }
  void SetCopyright(const QString& v) { fCopyright = v; }
  const QString& FileName() const { return fFileName; }
  void SetFileName(const QString& v) { fFileName = v; }
  const QString& ShapeTypeID() const { return fShapeTypeID; }
  void SetShapeTypeID(const QString& v) { fShapeTypeID = v; }
  const QString& Example() const { return fExample; }
  void SetExample(const QString& v) { fExample = v; }
  std::int32_t CurrencyDecimals() const { return fDecimals; }
  void SetCurrencyDecimals(std::int32_t v) { fDecimals = v; }
  const QString& CurrencyPrefix() const { return fPrefix; }
  void SetCurrencyPrefix(const QString& v) { fPrefix = v; }
  const QString& CurrencySuffix() const { return fSuffix; }
  void SetCurrencySuffix(const QString& v) { fSuffix = v; }
  const QString& Currency() const { return fCurrency; }
  void SetCurrency(const QString& v) { fCurrency = v; }
  bool Miles() const { return fMiles; }
  void SetMiles(bool v) { fMiles = v; }

  // The header fields of a base-geography file, in file order: title,
  // format, Country ... Miles. ReadHeader keeps the file name.
  void ReadHeader(TBinaryReader& stream);
  // Writes the header with format 1, the title of the current year and
  // shapeCount as the number of units.
  void WriteHeader(TBinaryWriter& stream, std::int32_t shapeCount) const;

private:
  TShapeType fShapeType = stNumeric;
  std::int32_t fFileVersion = 0;
  std::int32_t fCharacterCount = 0;
  QString fNumericFormat;
  QString fShapeName;
  QChar fDelimiter = QLatin1Char(' ');
  QString fShapeNamePlural;
  QString fDescription;
  QString fDateAsText;
  QString fCountry;
  std::int32_t fShapeCount = 0;
  QString fCopyright;
  QString fFileName;
  QString fShapeTypeID;
  QString fExample;
  std::int32_t fDecimals = 0;
  QString fPrefix;
  QString fSuffix;
  QString fCurrency;
  bool fMiles = true;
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

  // Files left out of the scan, each "file: reason".
  const QStringList& SkippedFiles() const { return fSkippedFiles; }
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
  QStringList fSkippedFiles;
};
