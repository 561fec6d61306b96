/*
 * Loads the export settings into fields, writes each changed one back, and turns finished document
 * text into files or archive entries. The constructor reads the settings file once; after that the
 * fields are what counts, and a setter updates its field first and then passes a small write
 * action to WriteSetting, which absorbs failures. Saving and archiving share WithExtension, so the
 * name outside and the name inside a KMZ follow one rule. Both report failure as a message plus a
 * false result rather than an exception.
 */
#include "export/KMLExport.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "export/KMLWriter.h"
#include "export/ZipBuffer.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"

namespace {

const QString kOptions = QStringLiteral("Options");
const QString kScope = QStringLiteral("Scope");
// Indexed by TExportScope both when reading and when writing, so the order must match that enum.
// Reordering either one alone would attach saved flags to the wrong kinds.
const char* const kScopeKeys[] = {"Territories", "Districts", "Accounts", "Reps", "Regions"};

// The bounds are the first and last enumerators: 4 gives bsBatchTerritory, while -1 or 5 gives
// bsAll. An enumerator added at the end needs the upper bound moved.
TBoundaryScope ScopeOf(int value) { return value >= bsAll && value <= bsBatchTerritory ? TBoundaryScope(value) : bsAll; }

// The name with the extension; a name that has it already, in any case, is
// kept.
QString WithExtension(const QString& fileName, const char* extension)
{
  const QFileInfo info(fileName);
  // The extension is passed with its dot and suffix() returns none, hence the + 1. "Map.KMZ" asked
  // for ".kmz" is returned unchanged.
  if (info.suffix().compare(QLatin1String(extension + 1), Qt::CaseInsensitive) == 0)
    return fileName;
  // The further 1 removes the dot: "Map.kmz" has 7 characters and a suffix of 3, so left(3) gives
  // "Map", and ".kml" makes "Map.kml".
  const QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1);
  return base + QLatin1String(extension);
}

void ShowSaveError() { Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"), QStringLiteral("Error Saving File")); }

} // namespace

// The flag lists are sized here from the alignment's counts and start with everything exported.
// ReadSettings does not touch them.
TKMLExport::TKMLExport(TProject& project)
    : fProject(project), fAlignment(project.Alignment()),
      fExportData(std::size_t(fAlignment.DataDefinition().NumericCount()), true),
      fExportSegments(std::size_t(fAlignment.Account().Segment().Count()), true)
{
  ReadSettings();
}

QString TKMLExport::SettingsFileName() { return GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("Export.ini"); }

// Assigns the fields directly instead of calling the setters, so loading never writes the file.
// Kinds dropped from the scope below therefore keep their stored keys until SetExportScope writes
// a different set.
void TKMLExport::ReadSettings()
{
  const QString fileName = SettingsFileName();
  const QFileInfo info(fileName);
  bool readable = true;
  // A missing file is no error: readable stays true and the defaults below apply. Only something
  // that exists but is not a file, or cannot be opened, brings up the message. The probe closes at
  // the end of this block, before the settings are read.
  if (info.exists()) {
    QFile probe(fileName);
    readable = info.isFile() && probe.open(QIODevice::ReadOnly);
  }
  if (!readable)
    // Every setting keeps its default.
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Terivane"),
                      QStringLiteral("Error reading default values for export"));
  const TIniFile ini(readable ? fileName : QString());
  // Values out of range read as their defaults.
  const int decimals = ini.ReadInteger(kOptions, QStringLiteral("Decimal Places"), 6);
  // Falls back to the default rather than the nearest limit: 12 becomes 6, not 10.
  fDecimals = decimals >= 2 && decimals <= 10 ? decimals : 6;
  const double opacity = ini.ReadFloat(kOptions, QStringLiteral("Opacity"), 0.4);
  // A NaN fails both comparisons and so becomes 0.4 as well.
  fOpacity = opacity >= 0 && opacity <= 1 ? opacity : 0.4;
  fBorderWidth = ini.ReadInteger(kOptions, QStringLiteral("Border Width"), 2);
  fSplitAccountsFile = ini.ReadBool(kOptions, QStringLiteral("Split Segment Files"), false);
  fExportLink = ini.ReadBool(kOptions, QStringLiteral("Export Link"), true);
  // Held apart from fExportScope because a stored flag counts only if the alignment passes the
  // matching test below.
  bool scope[5];
  for (int k = 0; k < 5; ++k)
    scope[k] = ini.ReadBool(kScope, QString::fromLatin1(kScopeKeys[k]), true);
  fTerritoryExport = ScopeOf(ini.ReadInteger(QStringLiteral("Territory Export"), QStringLiteral("Type"), 0));
  fDistrictExport = ScopeOf(ini.ReadInteger(QStringLiteral("District Export"), QStringLiteral("Type"), 0));
  fRegionExport = ScopeOf(ini.ReadInteger(QStringLiteral("Region Export"), QStringLiteral("Type"), 0));
  fAccountExport = ScopeOf(ini.ReadInteger(QStringLiteral("Account Export"), QStringLiteral("Type"), 0));
  fExportAccountTotals = ini.ReadBool(QStringLiteral("Account Export"), QStringLiteral("Export Totals"), true);
  fRepExport = ScopeOf(ini.ReadInteger(QStringLiteral("Rep Export"), QStringLiteral("Type"), 0));
  fFolder = ini.ReadString(kOptions, QStringLiteral("Default Folder"));
  fCompress = ini.ReadBool(kOptions, QStringLiteral("Compress"), true);
  fRemoveRedundant = ini.ReadBool(kOptions, QStringLiteral("Remove Redundant"), true);
  fDistrictFolders = ini.ReadBool(kOptions, QStringLiteral("District Folders"), false);

  // Kinds the alignment cannot export are left out.
  fExportScope = TExportScopeSet();
  if (scope[esTerritories])
    fExportScope.Include(esTerritories);
  // One district is not enough: the count must be at least 2, as for regions, whereas a single
  // account or rep suffices.
  if (scope[esDistricts] && fAlignment.District().Count() > 1)
    fExportScope.Include(esDistricts);
  if (scope[esRegions] && fAlignment.Region().Count() > 1)
    fExportScope.Include(esRegions);
  if (scope[esAccounts] && !fAlignment.Account().AccountList().empty())
    fExportScope.Include(esAccounts);
  if (scope[esReps] && fAlignment.Rep().Count() > 0)
    fExportScope.Include(esReps);
}

// Getting the file name is inside the try too, so its failure is handled like a failed write. Only
// exceptions derived from std::exception stop here.
void TKMLExport::WriteSetting(const std::function<void(const QString& fileName)>& write)
{
  try {
    write(SettingsFileName());
  } catch (const std::exception& e) {
    // The value stays in memory; the failure is shown once.
    if (!fWriteFailureShown) {
      // Set before the message is shown and never cleared here, so later failures of this object
      // are silent.
      fWriteFailureShown = true;
      Prompts().MessageDetail(TPromptKind::pkError, QStringLiteral("Terivane"),
                              QStringLiteral("The export settings cannot be saved."), QString::fromUtf8(e.what()));
    }
  }
}

void TKMLExport::WriteBool(bool& field, const char* section, const char* key, bool value)
{
  if (field == value)
    return;
  field = value;
  WriteSetting([&](const QString& fileName) {
    TIniFile::WriteBoolValue(fileName, QString::fromLatin1(section), QString::fromLatin1(key), value);
  });
}

// Stores the enumerator's number, which ReadSettings turns back through ScopeOf. The order of
// TBoundaryScope is thus part of the file format: bsGroupedByDistrict is stored as 3.
void TKMLExport::WriteScope(TBoundaryScope& field, const char* section, TBoundaryScope value)
{
  if (field == value)
    return;
  field = value;
  WriteSetting([&](const QString& fileName) {
    TIniFile::WriteIntegerValue(fileName, QString::fromLatin1(section), QStringLiteral("Type"), int(value));
  });
}

void TKMLExport::SetCoordinateDecimals(int value)
{
  if (value < 2 || value > 10 || value == fDecimals)
    return;
  fDecimals = value;
  WriteSetting([&](const QString& f) { TIniFile::WriteIntegerValue(f, kOptions, QStringLiteral("Decimal Places"), value); });
}

void TKMLExport::SetOpacity(double value)
{
  if (value == fOpacity)
    return;
  fOpacity = value;
  WriteSetting([&](const QString& f) { TIniFile::WriteFloatValue(f, kOptions, QStringLiteral("Opacity"), value); });
}

void TKMLExport::SetBorderWidth(int value)
{
  if (value == fBorderWidth)
    return;
  fBorderWidth = value;
  WriteSetting([&](const QString& f) { TIniFile::WriteIntegerValue(f, kOptions, QStringLiteral("Border Width"), value); });
}

// The section and key in these setters must match the strings in ReadSettings, or a saved value
// would not be found at the next start.
void TKMLExport::SetSplitAccountsFile(bool value) { WriteBool(fSplitAccountsFile, "Options", "Split Segment Files", value); }
void TKMLExport::SetExportLink(bool value) { WriteBool(fExportLink, "Options", "Export Link", value); }
void TKMLExport::SetExportAccountTotals(bool value) { WriteBool(fExportAccountTotals, "Account Export", "Export Totals", value); }
void TKMLExport::SetCompress(bool value) { WriteBool(fCompress, "Options", "Compress", value); }
void TKMLExport::SetRemoveRedundant(bool value) { WriteBool(fRemoveRedundant, "Options", "Remove Redundant", value); }
void TKMLExport::SetDistrictFolders(bool value) { WriteBool(fDistrictFolders, "Options", "District Folders", value); }
void TKMLExport::SetTerritoryExport(TBoundaryScope value) { WriteScope(fTerritoryExport, "Territory Export", value); }
void TKMLExport::SetDistrictExport(TBoundaryScope value) { WriteScope(fDistrictExport, "District Export", value); }
void TKMLExport::SetRegionExport(TBoundaryScope value) { WriteScope(fRegionExport, "Region Export", value); }
void TKMLExport::SetAccountExport(TBoundaryScope value) { WriteScope(fAccountExport, "Account Export", value); }
void TKMLExport::SetRepExport(TBoundaryScope value) { WriteScope(fRepExport, "Rep Export", value); }

void TKMLExport::SetFolder(const QString& value)
{
  if (value == fFolder)
    return;
  fFolder = value;
  WriteSetting([&](const QString& f) { TIniFile::WriteStringValue(f, kOptions, QStringLiteral("Default Folder"), value); });
}

void TKMLExport::SetExportScope(TExportScopeSet value)
{
  if (value == fExportScope)
    return;
  fExportScope = value;
  // All five keys go through one TIniFile and one UpdateFile call. A set of esTerritories and
  // esReps writes true for "Territories" and "Reps" and false for the other three.
  WriteSetting([&](const QString& fileName) {
    TIniFile ini(fileName);
    for (int k = 0; k < 5; ++k)
      ini.WriteBool(kScope, QString::fromLatin1(kScopeKeys[k]), value.Contains(TExportScope(k)));
    ini.UpdateFile();
  });
}

QString TKMLExport::KMLFileName(const QString& fileName) const
{
  return WithExtension(fileName, fCompress ? ".kmz" : ".kml");
}

bool TKMLExport::SaveKML(const QString& fileName, const std::string& document) const
{
  return SaveKMLAs(fileName, document, fCompress);
}

bool TKMLExport::SaveKMLAs(const QString& fileName, const std::string& document, bool compress) const
{
  // With compress, "Map.kml" becomes the file "Map.kmz" holding the entry "Map.kml"; any folder in
  // the path is left out of the entry name.
  const QString target = WithExtension(fileName, compress ? ".kmz" : ".kml");
  try {
    // fromRawData does not copy, so these bytes are valid only while document lives, which covers
    // this call.
    QByteArray bytes = QByteArray::fromRawData(document.data(), qsizetype(document.size()));
    if (compress)
      bytes = ZipInMemory({{WithExtension(QFileInfo(target).fileName(), ".kml"), bytes}});
    // A false result and an exception both end at the message below.
    if (SaveBytesAtomically(target, bytes))
      return true;
  } catch (const std::exception&) {
  }
  ShowSaveError();
  return false;
}

bool TKMLExport::AddToArchive(const QString& entryName, const std::string& document,
                              std::vector<std::pair<QString, QByteArray>>& archive) const
{
  try {
    // Copies the text, unlike SaveKMLAs, because the archive list can outlive document.
    const QByteArray text(document.data(), qsizetype(document.size()));
    // entryName is used as given, so the caller picks its extension. Only the inner name is
    // derived: "North/East.kmz" holds "East.kml". If zipping throws, emplace_back has not run and
    // the archive gains no entry.
    if (fCompress)
      archive.emplace_back(entryName, ZipInMemory({{WithExtension(QFileInfo(entryName).fileName(), ".kml"), text}}));
    else
      archive.emplace_back(entryName, text);
    return true;
  } catch (const std::exception&) {
    ShowSaveError();
    return false;
  }
}
