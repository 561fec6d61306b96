#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TBaseGeographyList;

// One pack of the published pack list.
class TServerGeography {
public:
  QString Name() const { return fName; }
  QString ID() const { return fID; }
  QString Country() const { return fCountry; }
  std::int32_t Version() const { return fVersion; }
  bool Installed() const { return fInstalled; }
  QString URL() const { return fURL; }
  QString Vintage() const { return fVintage; }
  bool Download() const { return fDownload; }
  void SetDownload(bool value) { fDownload = value; }

  // Whether the pack may be fetched: its address is https.
  bool Fetchable() const;
  // Country + ": " + Name + " (v" + Version + " " + Vintage + ")".
  QString Description() const;

  QString fName;
  QString fID;
  QString fCountry;
  std::int32_t fVersion = 0;
  bool fInstalled = false;
  QString fURL;
  QString fVintage;
  bool fDownload = false;
};

// The packs of a pack list, sorted.
class TServerGeographyList {
public:
  TServerGeographyList() = default;
  // Parses the list text (sections of Name, Country, ID, Vintage, Version and
  // URL); a pack is installed when the catalogue holds its country, type and
  // exactly its version.
  TServerGeographyList(const QString& text, const TBaseGeographyList& installed);
  // Reads the list file (a byte-order mark decides, else UTF-8 when valid,
  // else Windows-1252); a missing file gives an empty list.
  static std::unique_ptr<TServerGeographyList> FromFile(const QString& fileName,
                                                         const TBaseGeographyList& installed);

  // By country, then type (the house text order), then version, newest first.
  void Sort();

  std::int32_t Count() const { return std::int32_t(fItems.size()); }
  TServerGeography* Item(std::int32_t i) const { return fItems.at(std::size_t(i)).get(); }

  std::vector<std::unique_ptr<TServerGeography>> fItems;
};

// The name a country is shown under: "USA", "United Kingdom", else itself.
QString CountryDisplayName(const QString& country);
