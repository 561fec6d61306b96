/*
 * Turns the text of a pack list into sorted items and marks those the local catalogue already
 * holds. FromFile decodes the file and passes the text to the constructor, which reads one item
 * per section, looks it up in the catalogue and sorts once at the end. The installed mark is
 * worked out during that construction, so a list kept while the catalogue changes goes on showing
 * the old answer.
 */
#include "geography/ServerGeography.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

#include "geography/DataLoad.h"
#include "model/BaseGeography.h"
#include "support/Collation.h"
#include "support/IniFile.h"
#include "support/net/HttpFetcher.h"

bool TServerGeography::Fetchable() const
{
  // StrictMode makes a malformed address an invalid QUrl, where the tolerant mode would try to
  // correct it.
  return IsHttpsUrl(QUrl(fURL, QUrl::StrictMode));
}

QString TServerGeography::Description() const
{
  return fCountry + QStringLiteral(": ") + fName + QStringLiteral(" (v") + QString::number(fVersion) +
         QLatin1Char(' ') + fVintage + QLatin1Char(')');
}

TServerGeographyList::TServerGeographyList(const QString& text, const TBaseGeographyList& installed)
{
  TIniFile ini{QString()};
  ini.SetText(text);
  // A section that lacks its name or country is still listed, under this word.
  const QString invalid = QStringLiteral("Invalid");
  for (const QString& section : ini.Sections()) {
    auto item = std::make_unique<TServerGeography>();
    item->fName = ini.ReadString(section, QStringLiteral("Name"), invalid);
    item->fCountry = ini.ReadString(section, QStringLiteral("Country"), invalid);
    item->fID = ini.ReadString(section, QStringLiteral("ID"));
    item->fVintage = ini.ReadString(section, QStringLiteral("Vintage"));
    item->fVersion = ini.ReadInteger(section, QStringLiteral("Version"), 0);
    item->fURL = ini.ReadString(section, QStringLiteral("URL"));
    item->fInstalled = installed.Exists(item->fCountry, item->fID, item->fVersion);
    fItems.push_back(std::move(item));
  }
  Sort();
}

std::unique_ptr<TServerGeographyList> TServerGeographyList::FromFile(const QString& fileName,
                                                                     const TBaseGeographyList& installed)
{
  QFile file(fileName);
  // Any failure to open ends here, so callers cannot tell it from a list without packs.
  if (!file.open(QIODevice::ReadOnly))
    return std::make_unique<TServerGeographyList>();
  return std::make_unique<TServerGeographyList>(DecodeUserText(file.readAll()), installed);
}

void TServerGeographyList::Sort()
{
  // Versions 1, 3 and 2 of one pack come out as 3, 2, 1; full ties keep the order of the list
  // text.
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    if (const int c = CollateCompare(a->fCountry, b->fCountry))
      return c < 0;
    if (const int c = CollateCompare(a->fID, b->fID))
      return c < 0;
    return a->fVersion > b->fVersion;
  });
}

QString CountryDisplayName(const QString& country)
{
  if (country == QLatin1String("UK"))
    return QStringLiteral("United Kingdom");
  if (country == QLatin1String("US"))
    return QStringLiteral("USA");
  return country;
}
