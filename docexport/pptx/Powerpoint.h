#pragma once
#include "docexport/pptx/PowerpointFiles.h"
#include "docexport/pptx/SlideCreator.h"

#include <QString>

#include <memory>

class QTemporaryDir;

// A presentation written from a template: the template's slides are dropped
// and title slides and picture slides appended. Calling order: construct,
// CleanAllSlides, AddSlide in slide order, Save. The file appears, complete,
// when Save succeeds; a deck destroyed before that leaves any old file as it
// was and no partial file.
class TPowerpoint {
public:
  TPowerpoint(const QString& templateFile, const QString& outputFile);
  ~TPowerpoint();
  TPowerpoint(const TPowerpoint&) = delete;
  TPowerpoint& operator=(const TPowerpoint&) = delete;

  void CleanAllSlides();
  void AddSlide(const QString& title);
  void AddSlide(const QString& title, const TSlidePicture& picture);
  void Save();

  int NumSlides() const { return FNumSlides; }

private:
  pugi::xml_document& Part(const QString& name);
  void AddSlideCommon(const QString& title);
  void AddSlideRelationships(const char* layout, const QString& picturePart);

  int FNumSlides = 0;
  int FNumWords = 0;
  int FNumParagraphs = 0;
  int FNumImages = 2;
  TPowerpointParts FDictFiles;
  std::unique_ptr<TPowerpointFileReader> FFileReader;
  std::unique_ptr<TPowerpointFileWriter> FFileWriter;
  std::unique_ptr<TPowerpointFileCopier> FFileCopier;
  std::unique_ptr<TPowerpointFileCleaner> FFileCleaner;
  std::unique_ptr<QTemporaryDir> fPictureFolder;
  QString fLastRelationshipId;
};

// The part extension of a picture format name ("jpeg" is "jpg").
QString PictureExtension(const QString& format);

// The content type of a picture extension.
QString PictureContentType(const QString& extension);
