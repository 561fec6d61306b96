/*
 * Checks the size, margins and scale of a page for a range of paper sizes, orientations and
 * resolutions, and how failures are reported. One THighResExport, made new for each test, is
 * changed by its setters and then asked for a bitmap or a PDF; sizes are read back from the
 * bitmap, the page object or the PDF tools. Settings stay from one step to the next, so the table
 * cases set size, orientation and resolution each time.
 */
#include <QRegularExpression>

#include "PageFixture.h"
#include "support/DetailedError.h"

namespace {

class PageLayout : public PageFixture {
protected:
  std::unique_ptr<TTerritoryMapView> fView = nullptr;
  // Declared after fView, to which it was given a pointer, so it is destroyed first.
  std::unique_ptr<THighResExport> fHiRes;
  void SetUp() override
  {
    // Runs first: it removes the stored defaults before the page is made and fills the alignment
    // that the view shows.
    PageFixture::SetUp();
    fView = MakeView<TTerritoryMapView>();
    fHiRes = std::make_unique<THighResExport>(fView.get(), GridBox());
    fHiRes->SetView(GridBox());
    fHiRes->Prepare();
  }
  // The page size in points and the page count that pdfinfo reads.
  void PdfInfo(const QString& file, QSizeF& points, int& pages)
  {
    const QString info = RunTool("pdfinfo", {file});
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    const auto count = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    // A failure leaves only this function; pages then stays 0 and the caller's own check fails
    // too.
    ASSERT_TRUE(size.hasMatch() && count.hasMatch()) << info.toStdString();
    points = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    pages = count.captured(1).toInt();
  }
};

TEST_F(PageLayout, PdfPageSizesAreThoseOfThePaperTable)
{
  struct TCase {
    THiResPaperSize fSize;
    TPaperOrientation fOrientation;
    double fWidth, fHeight;
  };
  // Metric sizes exactly, to the hundredth of a point (210 mm is 595.28 pt).
  const TCase cases[] = {
      {psLetter, poPortrait, 612, 792},       {psA4, poPortrait, 595.28, 841.89},
      {psA0, poPortrait, 2383.94, 3370.39},   {psPoster16x20, poPortrait, 1152, 1440},
      {psLetter, poLandscape, 792, 612},      {psLegal, poPortrait, 612, 1008},
      {psA5, poLandscape, 595.28, 419.53},    {psA3, poPortrait, 841.89, 1190.55},
      {psA4, poAuto, 841.89, 595.28}, // a square box gives a landscape PDF page
      // Custom sizes as stored: 8.5 x 11 in, and 816 x 1056 page pixels at 150 per inch.
      {psCustomInches, poLandscape, 612, 792},
      {psCustomPixels, poLandscape, 816 / 150.0 * 72, 1056 / 150.0 * 72},
  };
  fHiRes->SetOpenAfterSave(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.fSize));
    fHiRes->SetPaperSize(c.fSize);
    fHiRes->SetOrientation(c.fOrientation);
    // Points do not depend on the resolution except for psCustomPixels, where 816 pixels at 150
    // per inch are 391.68 pt.
    fHiRes->SetResolution(c.fSize == psA0 ? 72 : 150);
    fHiRes->SetView(c.fOrientation == poAuto ? Box(-100, 30, -96, 34) : GridBox());
    // Letter and A4 come twice and overwrite their file, so the file is checked within the loop.
    const QString file = Path(QString("page%1.pdf").arg(int(c.fSize)));
    fHiRes->DrawView(file);
    QSizeF points;
    int pages = 0;
    PdfInfo(file, points, pages);
    EXPECT_EQ(pages, 1);
    EXPECT_NEAR(points.width(), c.fWidth, 0.005);
    EXPECT_NEAR(points.height(), c.fHeight, 0.005);
    int rc = -1;
    const QString check = RunTool("qpdf", {"--check", file}, &rc);
    EXPECT_EQ(rc, 0) << check.toStdString();
    // The first two lines of pdffonts are its table header.
    const QStringList fonts = RunTool("pdffonts", {file}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(fonts.isEmpty()) << "the title's font";
    for (const QString& line : fonts) {
      const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
      ASSERT_GE(cols.size(), 5) << line.toStdString();
      // Counted from the end, since a font type such as "CID TrueType" contains a space: the last
      // five columns are embedded, subset, unicode and the two numbers of the object.
      EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << line.toStdString();
    }
  }
}

TEST_F(PageLayout, BitmapSizesFollowSizeOrientationAndResolution)
{
  struct TCase {
    THiResPaperSize fSize;
    TPaperOrientation fOrientation;
    int fResolution;
    TGeoBox fBox;
    int fWidth, fHeight;
  };
  const TGeoBox square = Box(-100, 30, -96, 34);
  // Inch and metric sizes scale with the resolution and are rounded: 210 mm at 100 per inch is
  // 826.77, so 827. Pixel sizes ignore it, and poPortrait exchanges the stored 2476 x 1120.
  const TCase cases[] = {
      {psLetter, poPortrait, 300, GridBox(), 2550, 3300},
      {psLetter, poLandscape, 300, GridBox(), 3300, 2550},
      {psA4, poPortrait, 100, GridBox(), 827, 1169},
      {psLetter, poAuto, 100, square, 850, 1100},     // an inch size: portrait
      {psCustomPixels, poAuto, 100, square, 1056, 816}, // a pixel size: landscape
      {psCustomPixels, poLandscape, 300, GridBox(), 2476, 1120},
      {psCustomPixels, poLandscape, 72, GridBox(), 2476, 1120},
      {psCustomPixels, poPortrait, 600, GridBox(), 1120, 2476},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.fSize) << " " << c.fResolution);
    fHiRes->SetPaperSize(c.fSize);
    fHiRes->SetOrientation(c.fOrientation);
    fHiRes->SetResolution(c.fResolution);
    if (c.fWidth == 2476 || c.fHeight == 2476) {
      fHiRes->SetCustomWidthPixels(2476);
      fHiRes->SetCustomHeightPixels(1120);
    } else {
      fHiRes->SetCustomWidthPixels(816);
      fHiRes->SetCustomHeightPixels(1056);
    }
    const QImage page = fHiRes->CreatePageBitmap(c.fBox, false);
    EXPECT_EQ(page.size(), QSize(c.fWidth, c.fHeight));
    EXPECT_EQ(fHiRes->Width(), c.fWidth);
    EXPECT_EQ(fHiRes->Height(), c.fHeight);
    EXPECT_EQ(page.dotsPerMeterX(), int(std::nearbyint(c.fResolution / 0.0254)));
  }
}

TEST_F(PageLayout, CustomPixelSizeInInchesDropsTheRemainder)
{
  fHiRes->SetPaperSize(psCustomPixels);
  fHiRes->SetCustomWidthPixels(1056);
  fHiRes->SetCustomHeightPixels(816);
  fHiRes->SetResolution(300);
  fHiRes->SetOrientation(poLandscape);
  // 1056 / 300 = 3.52 and 816 / 300 = 2.72; both lose their fraction.
  EXPECT_EQ(fHiRes->PaperWidth(), 3);
  EXPECT_EQ(fHiRes->PaperHeight(), 2);
  fHiRes->SetOrientation(poAuto);
  fHiRes->SetView(Box(0, 0, 1, 1));
  EXPECT_EQ(fHiRes->PaperWidth(), 3);
  fHiRes->SetPaperSize(psLetter);
  // For a square box PaperWidth takes poAuto as landscape, as the PDF page does, while
  // CreatePageBitmap makes an inch size portrait.
  EXPECT_EQ(fHiRes->PaperWidth(), 11);
  EXPECT_EQ(fHiRes->PaperHeight(), 8.5);
  EXPECT_EQ(fHiRes->MemoryLoad(), 3300LL * 2550 * 4);
  fHiRes->SetCustomWidthPixels(50);
  fHiRes->SetCustomHeightInches(0.2);
  // Smaller values are raised to the least allowed, 100 pixels and 1 inch.
  EXPECT_EQ(fHiRes->CustomWidthPixels(), 100);
  EXPECT_EQ(fHiRes->CustomHeightInches(), 1);
}

TEST_F(PageLayout, PaperViewMarginsTitleBandAndOrigin)
{
  fHiRes->SetPaperSize(psLetter);
  fHiRes->SetOrientation(poPortrait);
  fHiRes->SetResolution(300);
  fHiRes->SetTitle("   ");
  fHiRes->CreatePageBitmap(GridBox(), false);
  // A blank title takes no band. The corners of a QRect are inclusive: 2550 - 150 - 1 = 2399 and
  // 3300 - 150 - 1 = 3149.
  EXPECT_EQ(fHiRes->PaperView(), QRect(QPoint(150, 150), QPoint(2399, 3149)));
  fHiRes->SetTitle("Territories");
  fHiRes->CreatePageBitmap(GridBox(), false);
  EXPECT_EQ(fHiRes->PaperView().top(), 300);
  // Fill mode: the grid (7 x 4 degrees) fills the width, the view grows in
  // latitude; its centre is the paper view's centre.
  EXPECT_DOUBLE_EQ(fHiRes->PixelsPerDegree(), 2250.0 / 7);
  // The paper view is 2250 x 2850 pixels, so at 321.43 per degree it spans 8.87 degrees of
  // latitude.
  EXPECT_NEAR(fHiRes->View().Height(), 2850 / (2250.0 / 7), 1e-9);
  const TGeoPoint c = GridBox().Center();
  const QPoint center = fHiRes->GeoToPaper(c.Longitude(), c.Latitude());
  EXPECT_NEAR(center.x(), (150 + 2400) / 2, 1);
  EXPECT_NEAR(center.y(), (300 + 3150) / 2, 1);
  // Exact mode keeps the box and leaves bands above and below.
  fHiRes->CreatePageBitmap(GridBox(), true);
  EXPECT_TRUE(fHiRes->View().Equal(GridBox()));
  EXPECT_EQ(fHiRes->PaperView().left(), 150);
  // 4 degrees at that scale are 1285.7 pixels; each of the two edges may be rounded.
  EXPECT_NEAR(fHiRes->PaperView().height(), 4 * 2250.0 / 7, 2);
  const QPoint corner = fHiRes->GeoToPaper(kLon0, kLat0 + kRows);
  EXPECT_NEAR(corner.x(), fHiRes->PaperView().left(), 1);
  EXPECT_NEAR(corner.y(), fHiRes->PaperView().top(), 1);
}

TEST_F(PageLayout, APageThatCannotBeMadeIsRefusedWithItsSize)
{
  fHiRes->SetPaperSize(psPoster36x48);
  fHiRes->SetResolution(1200); // 43200 x 57600 pixels
  try {
    fHiRes->CreatePageBitmap(GridBox(), false);
    FAIL() << "no error";
  } catch (const EDetailedError& e) {
    EXPECT_STREQ(e.what(), "page too large");
    EXPECT_TRUE(e.Detail().contains("57600")) << e.Detail().toStdString();
    EXPECT_TRUE(e.Detail().contains("1200"));
  }
  fHiRes->SetResolution(0);
  EXPECT_THROW(fHiRes->CreatePageBitmap(GridBox(), false), EDetailedError);
  fHiRes->SetPaperSize(psCustomPixels);
  // A pixel size has no length in inches at resolution 0; the result is 0, and the PDF is refused
  // without leaving a file.
  EXPECT_EQ(fHiRes->PaperWidth(), 0);
  EXPECT_THROW(fHiRes->DrawView(Path("zero.pdf")), EDetailedError);
  EXPECT_FALSE(QFile::exists(Path("zero.pdf")));
}

TEST_F(PageLayout, AFailedWriteLeavesTheOldFileAndNamesIt)
{
  const QString file = Path("old.png");
  QImage old(300, 200, QImage::Format_RGB32);
  old.fill(Qt::red);
  THighResExport::SavePNG(old, file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  // The first IDAT's zlib header tells the highest compression.
  const int idat = int(bytes.indexOf("IDAT"));
  ASSERT_GT(idat, 0);
  // The chunk's type name takes 4 bytes and its data starts after it. 78 stands for deflate with a
  // 32K window; the two top bits of da are the level, here 3 on a scale from 0 to 3.
  EXPECT_EQ(bytes.mid(idat + 4, 2).toHex(), "78da");
  try {
    THighResExport::SavePNG(QImage(), file); // nothing to write
    FAIL() << "no error";
  } catch (const EDetailedError& e) {
    EXPECT_TRUE(e.Detail().contains(file));
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bytes);
  const QString missing = Path("no/such/folder/page.pdf");
  fHiRes->SetOpenAfterSave(false);
  try {
    fHiRes->DrawView(missing);
    FAIL() << "no error";
  } catch (const EDetailedError& e) {
    EXPECT_TRUE(e.Detail().contains(missing));
  }
}

} // namespace
