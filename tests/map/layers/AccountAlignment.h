#pragma once
// An alignment with accounts in segments and territories, for the account
// layer tests, and a zoom of 200 x 100 pixels over longitudes -100..-80 and
// stored latitudes 30..40 (10 pixels per degree) that can be scaled.

#include <QImage>
#include <memory>

#include "map/layers/MapLayer.h"
#include "map/zoom/MapZoom.h"
#include "model/Account.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"

class TAccountAlignment {
public:
  TAccountAlignment() { fZoom.SetZoom(200, 100, TGeoPoint(-100, 30), TGeoPoint(-80, 40)); }

  TAccount* AddAccount(const QString& id, const QString& segment, double longitude, double latitude,
                       const QString& name = QString())
  {
    auto owned = std::make_unique<TAccount>(id, fA.DataDefinition().NumericCount(),
                                            fA.DataDefinition().AccountTextCount());
    owned->SetSegment(segment);
    owned->SetLongitude(longitude);
    owned->SetLatitude(latitude);
    owned->SetName(name.isEmpty() ? "Name " + id : name);
    return fA.Account().Add(std::move(owned));
  }
  TSegment* Segment(const QString& name) const { return fA.Account().Segment().GetSegment(name); }
  TTerritory* AddTerritory(const QString& id, TColor color)
  {
    auto owned = std::make_unique<TTerritory>(id, fA.DataDefinition().NumericCount(),
                                              fA.Account().Segment().Count());
    TTerritory* t = owned.get();
    fA.Territory().Add(std::move(owned), false);
    t->SetColor(color);
    return t;
  }
  // A view of the given scale centred where the default one is.
  void SetScale(double ppd, int width = 200, int height = 100)
  {
    fZoom.SetMaxPixelsPerDegree(std::max(ppd, fZoom.MaxPixelsPerDegree()));
    const double w = width / ppd / 2, h = height / ppd / 2;
    fZoom.SetZoom(width, height, TGeoPoint(-90 - w, 35 - h), TGeoPoint(-90 + w, 35 + h));
  }
  double Left() const { return fZoom.Minimum().Longitude(); }
  double Top() const { return fZoom.Maximum().Latitude(); }
  double PPD() const { return fZoom.PixelsPerDegree(); }
  // The pixel of a point at the current zoom.
  QPoint PixelOf(double longitude, double latitude) const
  {
    return QPoint(GeoToPixel(longitude - Left(), PPD()), GeoToPixel(Top() - latitude, PPD()));
  }

  TSalesForceAlignment fA;
  TMapZoom fZoom;
};

inline QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }
// The pixel as an opaque colour, or 0 where the picture is transparent.
inline QRgb PixelAt(const QImage& image, int x, int y)
{
  const QRgb p = image.pixel(x, y);
  return qAlpha(p) == 0 ? 0u : p;
}
