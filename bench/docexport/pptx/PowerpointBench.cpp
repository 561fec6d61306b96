// The national deck of a large batch: 560 picture slides of pre-encoded
// 2476 x 1120 PNG maps (about 300 KB each), written from our template.
#include "bench/common/BenchSupport.h"

#include "docexport/pptx/Powerpoint.h"
#include "docexport/pptx/TemplateDeck.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// A map-like picture: flat areas, outlines and a noisy patch that sets the
// encoded size near 300 KB.
QByteArray MapPicture(quint32 seed)
{
  // The sequence of calls below is fixed by the seed, so a given seed repeats the same picture and
  // runs stay comparable in file size.
  QImage image(2476, 1120, QImage::Format_RGB32);
  image.fill(QColor(235, 240, 245));
  QRandomGenerator random(seed);
  {
    // The inner block destroys the painter, which ends painting, before setPixel writes to the
    // same image.
    QPainter painter(&image);
    for (int i = 0; i < 300; ++i) {
      painter.setBrush(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
      painter.drawRect(random.bounded(2400), random.bounded(1050), 20 + random.bounded(120), 20 + random.bounded(90));
    }
  }
  // Random pixels hardly compress, so this patch governs the PNG size: 300 x 300 pixels of 3
  // colour bytes are 270,000 bytes, while the flat rectangles add little. It covers x 1000 to 1299
  // and y 400 to 699, inside the image. The OR sets the top byte, which makes the pixel opaque.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x)
      image.setPixel(x + 1000, y + 400, random.generate() | 0xFF000000u);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

void BM_DeckOf560PictureSlides(benchmark::State& state)
{
  EnsureApplication();
  const QString folder = QDir::tempPath();
  const QString templateFile = folder + QStringLiteral("/template.pptx");
  WriteTemplateDeck(QStringLiteral(TERIVANE_SOURCE_DATA_DIR "/pptx-template"), templateFile);
  std::vector<TSlidePicture> pictures;
  qint64 bytes = 0;
  // Eight different pictures, seeds 1 to 8, serve all the slides: slide i takes picture i % 8, so
  // each is used 70 times.
  for (quint32 i = 0; i < 8; ++i) {
    pictures.push_back({MapPicture(i + 1), QStringLiteral("png")});
    bytes += pictures.back().fData.size();
  }
  // Read after the pictures are encoded, so the growth counter shows just how far the deck pushes
  // the peak beyond that point.
  const double before = PeakRssMB();
  for (auto _ : state) {
    TPowerpoint deck(templateFile, folder + QStringLiteral("/national.pptx"));
    deck.CleanAllSlides();
    deck.AddSlide(QStringLiteral("National"));
    for (int i = 0; i < 560; ++i)
      deck.AddSlide(QStringLiteral("Territory %1").arg(i + 1), pictures[size_t(i) % pictures.size()]);
    deck.Save();
  }
  state.counters["picture_KB"] = double(bytes) / double(pictures.size()) / 1024.0;
  state.counters["rss_growth_MB"] = PeakRssMB() - before;
  state.counters["peak_rss_MB"] = PeakRssMB();
  state.counters["deck_MB"] = double(QFileInfo(folder + QStringLiteral("/national.pptx")).size()) / 1048576.0;
}
BENCHMARK(BM_DeckOf560PictureSlides)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
