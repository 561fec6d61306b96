// Rendered charts against reviewed reference pictures, with a small
// tolerance for anti-aliasing. TV_WRITE_CHART_PICTURES=<folder> writes the
// pictures there instead, for review.

#include <QDir>
#include <QImage>
#include <cstdlib>

#include "TableFixture.h"
#include "TestSupport.h"
#include "support/BundledFonts.h"
#include "views/Chart.h"
#include "views/SimpleTerritoryChartView.h"
#include "views/TerritoryCenterChartView.h"

namespace {

// Draws charts at a fixed size and compares them pixel by pixel with stored pictures. Each test
// lets a view fill fChart and hands the picture's name to Check, which either compares the drawing
// or, with the environment variable set, saves it and compares nothing.
class ChartPictureTest : public TableFixture {
protected:
  void Check(const QString& name)
  {
    // Registered before drawing, so that the chart's text can use the bundled fonts.
    RegisterBundledFonts();
    const QImage image = fChart.Render(QSize(800, 500));
    if (const char* out = std::getenv("TV_WRITE_CHART_PICTURES")) {
      ASSERT_TRUE(image.save(QDir(QString::fromLocal8Bit(out)).filePath(name)));
      return;
    }
    QImage expected(TestDataPath("charts/" + name));
    ASSERT_FALSE(expected.isNull()) << name.toStdString();
    expected = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The loops below read both pictures at the same positions, so the sizes must agree.
    ASSERT_EQ(expected.size(), image.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor a = image.pixelColor(x, y), b = expected.pixelColor(x, y);
        // A pixel counts once, however many channels are off: 100 against 148 still passes, 149
        // does not.
        if (std::abs(a.red() - b.red()) > 48 || std::abs(a.green() - b.green()) > 48 ||
            std::abs(a.blue() - b.blue()) > 48 || std::abs(a.alpha() - b.alpha()) > 48)
          ++differing;
      }
    // Text may shift a pixel with another font engine build.
    EXPECT_LT(differing, image.width() * image.height() / 200) << name.toStdString();
  }
  TChart fChart;
};

TEST_F(ChartPictureTest, ValueChart)
{
  TSimpleTerritoryChartView view(fAlignment.get());
  view.SetChartType(tdtData, 0);
  view.SetChart(&fChart);
  view.RenderChart();
  Check("value-chart.png");
}

TEST_F(ChartPictureTest, ConcentrationAndRadiusCharts)
{
  TTerritoryCenterChartView view(fAlignment.get(), &fChart);
  view.SetMetric(ccmTotalAccounts);
  view.SetMaxRadius(150);
  view.SetupView();
  Check("concentration-chart.png");
  // The same view goes on with its metric; only the chart type, colouring and radius change.
  view.SetChartType(cctRadius);
  view.SetColorType(ccDistrict);
  view.SetRadius(40);
  view.SetupView();
  Check("radius-chart.png");
}

}  // namespace
