// A presentation template: a deck of a title slide and a picture slide
// written from it.
#include "FuzzSupport.h"
#include "docexport/pptx/Powerpoint.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const QString path = FuzzWriteFile(QStringLiteral("Template.pptx"), data, size);
  const QString deck = QFileInfo(path).absolutePath() + QStringLiteral("/Deck.pptx");
  FuzzRead([&] {
    TPowerpoint writer(path, deck);
    writer.CleanAllSlides();
    writer.AddSlide(QStringLiteral("Title"));
    writer.AddSlide(QStringLiteral("Picture"), TSlidePicture{QByteArray("\x89PNG"), QStringLiteral("png")});
    writer.Save();
  });
  QFile::remove(deck);
  return 0;
}
