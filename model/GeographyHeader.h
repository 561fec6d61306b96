/*
 * Keeps the descriptive values of a geography in plain members, each with a getter and a setter;
 * nothing is checked, computed or announced. The values do not influence one another: changing the
 * shape type leaves the numeric format, delimiter and character count as they were. The text
 * getters return references into the object, so a kept reference shows later changes and must not
 * outlive it.
 */
#pragma once
#include <QChar>
#include <QString>
#include <cstdint>

// The form of a geography's codes.
enum TShapeType : std::uint8_t { stNumeric = 0, stFixedString = 1, stDelimiter = 2, stDelimiterPlusChar = 3 };

// The descriptive fields of a base geography, as its file header holds them;
// shared by the file header and the zip-code set loaded from it.
class TGeographyHeader {
public:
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
  // A stored number, not counted from a container: it stays as it is until SetShapeCount or a
  // derived class changes it.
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
  // The currency accessors use the fields fDecimals, fPrefix, fSuffix and fCurrency; setting one
  // does not adapt the others.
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

protected:
  // Protected, so a derived class can fill the fields directly; as the setters only store, both
  // ways have the same effect.
  TShapeType fShapeType = stNumeric;
  std::int32_t fFileVersion = 0;
  std::int32_t fCharacterCount = 0;
  QString fNumericFormat;
  QString fShapeName;
  // A blank until set, whereas a default-constructed QChar would be the null character.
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
  // True until set, so a header that is never told otherwise reports miles.
  bool fMiles = true;
};
