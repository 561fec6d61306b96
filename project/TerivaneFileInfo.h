#pragma once
#include "support/Json.h"

#include <QString>
#include <cstdint>
#include <memory>

#include "support/TaskProgress.h"

class TAlignmentZipcodes;
class TBaseGeography;
class TBaseGeographyList;

// What a file's header read does besides: nothing, or read the zip codes of
// the base geography ahead of the project's load.
enum class TFileInfoRead { frHeader, frWithZipcodes };

// The header of a project file in either form: the parsed root object, kept
// for the loader, the header members and the installed base geography that
// will carry the project.
class TTerivaneFileInfo {
public:
  // Reads and parses the file and finds its base geography in the catalogue
  // (exact version, else the current one of that country and shape ID). A
  // compressed file that cannot be read or inflated raises "Error Loading
  // File"; a text that is not a JSON object leaves LoadError() true.
  // With frWithZipcodes, the base geography that the file's first members
  // name is read with its shapes on this thread (reporting progress) while
  // the text is read and parsed on another; TakeZipcodes hands it on.
  TTerivaneFileInfo(const QString& fileName, const TBaseGeographyList& catalogue,
                    TFileInfoRead read = TFileInfoRead::frHeader, const TOnTaskProgress& onLoadProgress = {});
  ~TTerivaneFileInfo();
  TTerivaneFileInfo(const TTerivaneFileInfo&) = delete;
  TTerivaneFileInfo& operator=(const TTerivaneFileInfo&) = delete;

  // The upper-cased notice names both the maker and the product.
  bool IsTerivaneFile() const;
  // The root holds an "Alignment" object: a project, not a header alone.
  bool HasAlignment() const;
  bool MissingGeography() const { return fBaseGeography == nullptr; }
  // No geography found, or the one found is older than the file's.
  bool OldGeograph() const;

  const QString& FileName() const { return fFileName; }
  TBaseGeography* BaseGeography() const { return fBaseGeography; }
  const QString& Country() const { return fCountry; }
  const QString& Geography() const { return fGeography; }
  std::int32_t CreatedVersion() const { return fCreatedVersion; }
  std::int32_t InstalledVersion() const { return fInstalledVersion; }
  // The root object; nullptr when the file held no JSON object.
  const TJsonValue* JSON() const { return fJSON.get(); }
  bool LoadError() const { return fLoadError; }
  const QString& Copyright() const { return fCopyright; }
  const QString& GeographyID() const { return fGeographyID; }
  // The zip codes read ahead when they are those of BaseGeography(), for
  // TProject::LoadFile; nullptr otherwise (not asked for, another geography
  // found, or a read that failed and the load will meet again).
  std::unique_ptr<TAlignmentZipcodes> TakeZipcodes();

private:
  std::unique_ptr<TAlignmentZipcodes> fZipcodes;
  QString fFileName;
  TBaseGeography* fBaseGeography = nullptr;
  QString fCountry;
  QString fGeography;
  std::int32_t fCreatedVersion = 0;
  std::int32_t fInstalledVersion = 0;
  std::unique_ptr<TJsonDocument> fJSON;
  bool fLoadError = true;
  QString fCopyright;
  QString fGeographyID;
};
