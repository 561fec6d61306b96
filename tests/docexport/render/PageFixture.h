#pragma once
// A small alignment on a grid of square zip codes with a territory map view,
// and the outside readers the page tests use.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "docexport/render/HighResExport.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "map/layers/StaticLayerList.h"
#include "map/layers/ZipcodeLayer.h"
#include "map/view/DistrictMapView.h"
#include "map/view/TerritoryMapView.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/Files.h"

// A clockwise (solid) square ring from (lon, lat) with the given side.
inline std::unique_ptr<TGeoPart> SquareRing(double lon, double lat, double side)
{
  auto part = std::make_unique<TGeoPart>();
  part->AddPoint(lon, lat);
  part->AddPoint(lon, lat + side);
  part->AddPoint(lon + side, lat + side);
  part->AddPoint(lon + side, lat);
  part->AddPoint(lon, lat);
  return part;
}

inline TGeoBox Box(double lon0, double lat0, double lon1, double lat1)
{
  TGeoBox b; // corners set directly: a box at (0, 0) counts as empty to Add
  b.Minimum().SetLongitude(lon0);
  b.Minimum().SetLatitude(lat0);
  b.Maximum().SetLongitude(lon1);
  b.Maximum().SetLatitude(lat1);
  return b;
}

// The program's output of a command, empty when it cannot run.
inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000))
    return QString();
  if (exitCode)
    *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The share of pixels on which a PDF page rasterized by pdftoppm (without
// antialiasing) agrees with a page bitmap, each channel within 8; -1 when
// the PDF could not be rasterized at the bitmap's size.
inline double PdfAgreement(const QString& pdf, int resolution, const QImage& page, const QString& scratchBase)
{
  int rc = -1;
  RunTool("pdftoppm", {"-aa", "no", "-aaVector", "no", "-r", QString::number(resolution), "-png", "-singlefile", pdf,
                       scratchBase},
          &rc);
  const QImage ref = QImage(scratchBase + ".png").convertToFormat(QImage::Format_RGB32);
  const QImage png = page.convertToFormat(QImage::Format_RGB32);
  if (rc != 0 || ref.size() != png.size())
    return -1;
  qint64 same = 0;
  for (int y = 0; y < png.height(); ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(png.constScanLine(y));
    const QRgb* b = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
    for (int x = 0; x < png.width(); ++x)
      same += std::abs(qRed(a[x]) - qRed(b[x])) <= 8 && std::abs(qGreen(a[x]) - qGreen(b[x])) <= 8 &&
              std::abs(qBlue(a[x]) - qBlue(b[x])) <= 8;
  }
  return double(same) / (qint64(png.width()) * png.height());
}

// cols x rows zip codes of 1 degree from (-100, 30); the territories take
// columns [0, 2), [2, 4), ... in their own colours; the last column is
// left unassigned.
class PageFixture : public ::testing::Test {
protected:
  static constexpr int kCols = 7;
  static constexpr int kRows = 4;
  static constexpr double kLon0 = -100, kLat0 = 30;

  TSalesForceAlignment fAlignment;
  TMapZoom fZoom;
  TStaticLayerList fMaster{&fZoom, true};
  std::vector<TTerritory*> fTerritories;
  std::vector<TZipcode*> fZips;
  QTemporaryDir fDir;

  void SetUp() override
  {
    QFile::remove(THighResExport::DefaultsFileName());
    const TColor colors[] = {RGBColor(200, 30, 30), RGBColor(30, 160, 30), RGBColor(30, 30, 200)};
    for (int t = 0; t < 3; ++t) {
      auto owned = std::make_unique<TTerritory>(QString("T%1").arg(t), 1, 0);
      owned->SetColor(colors[t]);
      fTerritories.push_back(owned.get());
      fAlignment.Territory().Add(std::move(owned), false);
    }
    for (int c = 0; c < kCols; ++c)
      for (int r = 0; r < kRows; ++r) {
        auto z = std::make_unique<TZipcode>(QString("%1%2").arg(c).arg(r), 1, 0);
        z->EnsureShape().Add(SquareRing(kLon0 + c, kLat0 + r, 1));
        z->Location() = TGeoPoint(kLon0 + c + 0.5, kLat0 + r + 0.5);
        TZipcode* zip = fAlignment.Zipcode().Add(std::move(z), false);
        fZips.push_back(zip);
        if (c / 2 < 3)
          fTerritories[std::size_t(c / 2)]->AssignZips(zip, false, nullptr, false);
      }
  }
  TZipcode* Zip(int col, int row) const { return fZips[std::size_t(col * kRows + row)]; }
  TGeoBox GridBox() const { return Box(kLon0, kLat0, kLon0 + kCols, kLat0 + kRows); }

  template <class TView> std::unique_ptr<TView> MakeView()
  {
    auto view = std::make_unique<TView>(&fAlignment, &fZoom, &fMaster, nullptr, nullptr, nullptr, nullptr);
    // The page takes the base view's colour (the level views keep their own).
    static_cast<TMapView&>(*view).SetUnassignedColor(RGBColor(250, 250, 210));
    return view;
  }
  QString Path(const QString& name) const { return fDir.filePath(name); }
};

// A Letter landscape page at 300 per inch of a county map view, not opened
// after saving, with the given title and without symbols, towns, legends or
// labels (the tests switch on what they look at).
inline std::unique_ptr<THighResExport> CountyLetterPage(TMapView& view, const TGeoBox& box, const QString& title)
{
  static_cast<TMapView&>(view).SetUnassignedColor(RGBColor(250, 250, 210));
  auto page = std::make_unique<THighResExport>(&view, box);
  page->SetPaperSize(psLetter);
  page->SetOrientation(poLandscape);
  page->SetResolution(300);
  page->SetOpenAfterSave(false);
  page->SetTitle(title);
  for (auto set : {&THighResExport::SetShowAccounts, &THighResExport::SetShowAccountLabels,
                   &THighResExport::SetShowCities, &THighResExport::SetShowPeople, &THighResExport::SetShowCenters,
                   &THighResExport::SetShowLabels, &THighResExport::SetShowLegend})
    (page.get()->*set)(false);
  page->SetView(box);
  return page;
}

inline QColor Pixel(const QImage& image, QPoint p) { return QColor(image.pixel(p)); }
inline QColor ToQ(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
