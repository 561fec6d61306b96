#pragma once
// The portable project workbook: a project's data in an ordinary Excel
// workbook, one sheet each for the accounts, zip codes, customer segments,
// territories, districts, people, the numeric data definition, the base
// geography, the territory label lines and the level vocabulary.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>

#include "project/Project.h"
#include "support/DetailedError.h"
#include "support/TaskProgress.h"

class TBaseGeographyList;
class TkvXLSFile;
class TPreferences;

// The workbook names no installed geography ("Geography Not Valid").
class EInvalidGeography : public std::runtime_error {
public:
  EInvalidGeography() : std::runtime_error("Geography Not Valid") {}
};

// A sheet could not be read ("Loading File"); the detail names the sheet,
// the row and the reason.
class EInvalidFile : public EDetailedError {
public:
  explicit EInvalidFile(const QString& detail) : EDetailedError("Loading File", detail) {}
};

class TPortableFormat {
public:
  // Catalogues the base geographies of the data folder (the program's when
  // empty).
  explicit TPortableFormat(const QString& dataFolder = QString());
  ~TPortableFormat();
  TPortableFormat(const TPortableFormat&) = delete;
  TPortableFormat& operator=(const TPortableFormat&) = delete;

  // The workbook opens, has at least 8 sheets and its sheet 8 names an
  // installed base geography of exactly that version; a workbook that
  // cannot be opened raises "Cannot Open File".
  static bool CanLoadFile(const QString& fileName, const QString& dataFolder = QString());
  // The same test on the open workbook; false without one or on an error the workbook reports.
  bool IsValidFile() const;
  // A new project built from the workbook, which stays open in the object.
  // The workbook engine's errors pass through; EInvalidGeography and
  // EInvalidFile as above (the sheets' readers' errors; a logic error is not wrapped).
  std::unique_ptr<TProject> LoadFromFile(const QString& fileName, const TPreferences* preferences = nullptr,
                                         const TOnTaskProgress& onLoadProgress = {});
  // Writes the workbook (Excel Open XML whatever the extension) once the
  // file is free and its folder writable; the project takes the name only
  // when the file was written. A folder that is not writable shows "Cannot
  // write file to disk" and is a failure; errors of the engine raise.
  TSaveResult SaveToFile(TProject& project, const QString& fileName);
  void SaveToStream(const TProject& project, QIODevice& stream);

  const QStringList& SheetNames() const { return fSheetNames; }

private:
  void BuildWorkbook(const TProject& project);
  void AddSheet(const QString& name);

  QStringList fSheetNames;
  std::unique_ptr<TkvXLSFile> fWorkbook;
  std::unique_ptr<TBaseGeographyList> fGeography;
};
