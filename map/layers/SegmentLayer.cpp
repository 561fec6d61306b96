/*
 * Paints a segment's accounts into a map picture and finds the account under a map point. A
 * TSegmentLayer walks its segment's accounts, drops those outside the map box or in a hidden
 * territory, and sets one pixel or stamps one symbol for the rest. TSegmentLayerList owns the
 * layers, passes its colouring mode and unassigned colour down to them, and answers hit-tests from
 * the alignment's longitude-sorted accounts. Layers are matched to segments by position alone,
 * both in Find and in the stored records, so layer order must stay equal to segment order.
 */
#include "map/layers/SegmentLayer.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "geometry/GeoPoint.h"
#include "map/layers/SegmentSymbols.h"
#include "map/zoom/MapZoom.h"
#include "model/AccountSet.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {



// Indexed by the enum value, so the order must follow TAccountRender; a new member needs its name
// here and the arOther bounds below moved.
const char* const kAccountRenderNames[] = {"arSegment", "arTerritory", "arOther"};

// QColor::rgb() gives alpha 255, so the value can be written straight into a 32-bit picture.
QRgb OpaquePixel(TColor color) { return LayerColor(color).rgb(); }

// The accounts a drawing shows, with their pixel positions.
template <class Visit> void ForEachShownAccount(const TSegment& segment, const TGeoBox& box, double left, double top,
                                                double ppd, Visit visit)
{
  const double south = box.Minimum().Latitude(), north = box.Maximum().Latitude();
  const double west = box.Minimum().Longitude(), east = box.Maximum().Longitude();
  for (TAccount* a = segment.FirstAccount(); a; a = a->Next()) {
    // An account without a territory is still visited; only one whose territory is hidden is
    // skipped.
    const TTerritory* t = a->Territory();
    if (t && !t->Visible())
      continue;
    const double lat = a->Latitude(), lon = a->Longitude();
    if (std::fabs(lat * lon) <= kZeroTolerance)
      continue;
    if (lat < south || lat > north || lon < west || lon > east)
      continue;
    // Offsets run east from the left edge and south from the top edge, hence lon - left but top -
    // lat.
    visit(a, GeoToPixel(lon - left, ppd), GeoToPixel(top - lat, ppd));
  }
}

} // namespace

QString AccountRenderName(TAccountRender value)
{
  return value <= arOther ? QString::fromLatin1(kAccountRenderNames[value]) : QString();
}

bool AccountRenderFromName(const QString& name, TAccountRender& value)
{
  // On failure the caller's value is left untouched, so a default set beforehand survives.
  for (int i = 0; i <= arOther; ++i)
    if (name == QLatin1String(kAccountRenderNames[i])) {
      value = TAccountRender(i);
      return true;
    }
  return false;
}

// --- TSegmentLayer -------------------------------------------------------------

TSegmentLayer::TSegmentLayer(TSalesForceAlignment* alignment, TSegment* segment, TMapZoom* zoom)
    : TMapLayer(zoom, true), fAlignment(alignment), fSegment(segment)
{
}

bool TSegmentLayer::KeepsPicture() const
{
  // Segment colours do not depend on assignments, so the old picture stays valid in both partial
  // states. Territory colours do, so that mode has to draw again.
  const TViewState state = MapState();
  return (state == msPartiallyDirty || state == msPartiallyRendered) && fAccountRender == arSegment;
}

void TSegmentLayer::Render()
{
  // Returning here leaves the state at msPartiallyDirty, since the base class is not called;
  // RenderEx does the same for msPartiallyRendered.
  if (MapState() == msPartiallyDirty && fAccountRender == arSegment)
    return;
  TMapLayer::Render();
}

void TSegmentLayer::RenderEx()
{
  if (MapState() == msPartiallyRendered && fAccountRender == arSegment)
    return;
  TMapLayer::RenderEx();
}

void TSegmentLayer::SetVisible(bool value)
{
  if (value != fVisible) {
    fVisible = value;
    SetMapState(msDirty);
  }
}

void TSegmentLayer::SetAccountRender(TAccountRender value)
{
  // There is no test for an equal value: TSegmentLayerList::ReadProperties calls this with an
  // unchanged mode just to get the layer marked dirty.
  fAccountRender = value;
  SetMapState(msDirty);
}

void TSegmentLayer::Draw(QImage& target, double left, double top)
{
  // Must come before the clearing below, which would wipe the picture being kept. The later
  // returns come after it, so they leave a cleared picture.
  if (KeepsPicture())
    return;
  ClearLayerPicture(target);
  if (!Zoom() || !fSegment || target.isNull())
    return;
  const double ppd = Zoom()->PixelsPerDegree();
  // The zoom is rounded before the comparison: with AppearsAt 1500, 1499.6 pixels per degree
  // rounds to 1500 and draws, while 1499.4 does not.
  if (std::lrint(ppd) < fSegment->AppearsAt())
    return;
  // ForEachShownAccount filters by MapBox(), so the box has to be set for this target and zoom
  // first.
  SetMapBox(target, left, top, ppd);
  if (fAccountRender == arOther)
    return;
  const int f = fAccountPixels;
  const int width = target.width(), height = target.height();
  // At a half-size of 2 or less the shape and pen are ignored. A transparent segment then has
  // nothing to show in its own colour, but by territory it is still drawn.
  if (f <= 2) {
    // Single pixels.
    const bool byTerritory = fAccountRender == arTerritory;
    if (!byTerritory && fSegment->Transparent())
      return;
    const QRgb segmentPixel = OpaquePixel(fSegment->FillColor());
    const QRgb unassignedPixel = OpaquePixel(fUnassignedColor);
    QHash<const TTerritory*, QRgb> territoryPixels;
    ForEachShownAccount(*fSegment, MapBox(), left, top, ppd, [&](TAccount* a, int x, int y) {
      // The pixel is written through a raw pointer without clipping, and the box test lets its
      // edges through. In a picture 800 wide, x = 800 is rejected and 799 is the last column.
      if (x < 0 || y < 0 || x >= width || y >= height)
        return;
      QRgb pixel = segmentPixel;
      if (byTerritory) {
        const TTerritory* t = a->Territory();
        if (!t)
          pixel = unassignedPixel;
        else {
          // Each territory's colour is converted once per drawing. The table is local, so a
          // changed colour shows at the next drawing.
          auto it = territoryPixels.constFind(t);
          if (it == territoryPixels.constEnd())
            it = territoryPixels.insert(t, OpaquePixel(t->Color()));
          pixel = *it;
        }
      }
      reinterpret_cast<QRgb*>(target.scanLine(y))[x] = pixel;
    });
    return;
  }
  // Symbols: every symbol of one colour is the same picture, stamped at
  // each account.
  const TSegmentShape shape = fSegment->Shape();
  if (!SegmentShapeDrawn(shape))
    return;
  const QColor pen = LayerColor(fSegment->PenColor());
  if (fAccountRender == arSegment) {
    // A transparent segment passes a default, invalid QColor as the fill and keeps its pen
    // outline.
    const TSymbolStamp stamp(shape, f, pen, fSegment->Transparent() ? QColor() : LayerColor(fSegment->FillColor()));
    ForEachShownAccount(*fSegment, MapBox(), left, top, ppd,
                        [&](TAccount*, int x, int y) { stamp.StampAt(target, x, y); });
    return;
  }
  // Stamps are made when a territory is first met and then reused. They are held by shared pointer
  // so that the hash copies pointers, not pictures.
  QHash<const TTerritory*, std::shared_ptr<TSymbolStamp>> stamps;
  // Outline and shape still come from the segment here; only the fill follows the territory, and
  // the segment's transparency is not consulted.
  const TSymbolStamp unassigned(shape, f, pen, LayerColor(fUnassignedColor));
  ForEachShownAccount(*fSegment, MapBox(), left, top, ppd, [&](TAccount* a, int x, int y) {
    const TTerritory* t = a->Territory();
    if (!t) {
      unassigned.StampAt(target, x, y);
      return;
    }
    auto it = stamps.constFind(t);
    if (it == stamps.constEnd())
      it = stamps.insert(t, std::make_shared<TSymbolStamp>(shape, f, pen, LayerColor(t->Color())));
    (*it)->StampAt(target, x, y);
  });
}

void TSegmentLayer::Put(TBinaryWriter& stream) const
{
  stream.WriteBool(fVisible);
  stream.WriteInt32(std::int32_t(fUnassignedColor));
  stream.WriteUInt8(fAccountRender);
}

void TSegmentLayer::Get(TBinaryReader& stream)
{
  fVisible = stream.ReadBool("account layer visible flag");
  fUnassignedColor = TColor(stream.ReadInt32("account layer unassigned colour"));
  const std::uint8_t render = stream.ReadUInt8("account layer colouring");
  // An unknown byte, say 7, falls back to arSegment, so the enum never holds a value outside its
  // members.
  fAccountRender = render <= arOther ? TAccountRender(render) : arSegment;
  SetMapState(msDirty);
}

void TSegmentLayer::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteBoolean(writer, fVisible, "Visible");
  writer.EndObject();
}

// Sets the field directly without changing the map state; the list marks the layer dirty
// afterwards.
void TSegmentLayer::ReadProperties(const TJsonValue& obj) { JsonReadBoolean(obj, fVisible, "Visible", false); }

// --- TSegmentLayerList ---------------------------------------------------------

TSegmentLayerList::TSegmentLayerList(TSalesForceAlignment* alignment, TMapZoom* zoom, TColor unassignedColor)
    : TSegmentLayerItems(alignment, zoom), fUnassignedColor(unassignedColor)
{
  // Called here and not in the base constructor, where the virtual Added would not yet reach this
  // class's override. The colour and mode that Added hands out are already initialised.
  AddSegments();
}

TSegmentLayerList::~TSegmentLayerList() = default;

void TSegmentLayerList::Added(TSegmentLayer* layer)
{
  layer->SetUnassignedColor(fUnassignedColor);
  layer->SetAccountRender(fAccountRender);
  layer->SetMapState(msDirty);
}

void TSegmentLayerList::SetAccountRender(TAccountRender value)
{
  if (value == fAccountRender)
    return;
  fAccountRender = value;
  for (const auto& layer : fItems)
    layer->SetAccountRender(value);
}

void TSegmentLayerList::SetUnassignedColor(TColor value)
{
  if (value == fUnassignedColor)
    return;
  fUnassignedColor = value;
  for (const auto& layer : fItems)
    layer->SetUnassignedColor(value);
}

bool TSegmentLayerList::AllVisible() const
{
  return std::all_of(fItems.begin(), fItems.end(), [](const auto& layer) { return layer->Visible(); });
}

bool TSegmentLayerList::SomeVisible() const
{
  return std::any_of(fItems.begin(), fItems.end(), [](const auto& layer) { return layer->Visible(); });
}

TAccount* TSegmentLayerList::Find(double latitude, double longitude) const
{
  // TGeoPoint takes longitude first, the reverse of this overload's parameters.
  return Find(TGeoPoint(longitude, latitude));
}

TAccount* TSegmentLayerList::Find(const TGeoPoint& point) const
{
  if (!fAlignment)
    return nullptr;
  TAlignmentAccounts& accounts = fAlignment->Account();
  const int count = accounts.Count();
  if (count == 0)
    return nullptr;
  // The largest half-size among the visible layers bounds the search: no symbol reaches further
  // than this from its account. It stays 0 when no layer is visible.
  double a = 0;
  for (const auto& layer : fItems)
    if (layer->Visible())
      a = std::max(a, layer->AccountSize());
  if (std::fabs(a) <= kZeroTolerance)
    return nullptr;
  const double lon = point.Longitude(), lat = point.Latitude();
  // The symbol counts as a square in degrees, edges included, with the half-size of the account's
  // own layer. A segment index without a layer is no hit.
  auto hit = [&](const TAccount* account) {
    const TSegmentLayer* layer = LayerAt(account->SegmentIndex());
    if (!layer || !layer->Visible())
      return false;
    const double size = layer->AccountSize();
    return std::fabs(lon - account->Longitude()) <= size && std::fabs(lat - account->Latitude()) <= size;
  };
  // m holds the last index probed and stays valid even when hi drops to -1, so it is used as the
  // start instead of lo or hi. With one account the loop is skipped and m is 0.
  int lo = 0, hi = count - 1, m = hi / 2;
  while (lo < hi) {
    m = (lo + hi) / 2;
    const double mLon = accounts.GetSortedAccount(m)->Longitude();
    if (mLon == lon)
      break;
    if (lon > mLon)
      lo = m + 1;
    else
      hi = m - 1;
  }
  TAccount* account = accounts.GetSortedAccount(m);
  if (hit(account))
    return account;
  // The start need not be the nearest account, because each direction runs until it passes its own
  // limit. With lon 10 and a 0.5, east closes at the first account beyond 10.5 and west at the
  // first below 9.5. The first hit wins, not the closest.
  const double eastLimit = lon + a, westLimit = lon - a;
  int east = m + 1, west = m - 1;
  bool eastOpen = true, westOpen = true;
  while (eastOpen || westOpen) {
    if (eastOpen) {
      if (east >= count)
        eastOpen = false;
      else {
        account = accounts.GetSortedAccount(east++);
        if (hit(account))
          return account;
        eastOpen = account->Longitude() <= eastLimit;
      }
    }
    if (westOpen) {
      if (west < 0)
        westOpen = false;
      else {
        account = accounts.GetSortedAccount(west--);
        if (hit(account))
          return account;
        westOpen = account->Longitude() >= westLimit;
      }
    }
  }
  return nullptr;
}

void TSegmentLayerList::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(std::int32_t(fUnassignedColor));
  stream.WriteUInt8(fAccountRender);
  // Each record takes 6 bytes after the 5 of the list, so three layers make 23. Reading needs the
  // same number of layers or everything after it is misaligned.
  for (const auto& layer : fItems)
    layer->Put(stream);
}

void TSegmentLayerList::Get(TBinaryReader& stream)
{
  fUnassignedColor = TColor(stream.ReadInt32("account layers unassigned colour"));
  const std::uint8_t render = stream.ReadUInt8("account layers colouring");
  fAccountRender = render <= arOther ? TAccountRender(render) : arSegment;
  // Each layer takes colour and mode from its own record, not from the list values just read.
  for (const auto& layer : fItems)
    layer->Get(stream);
}

void TSegmentLayerList::WriteProperties(TJsonWriter& writer) const
{
  writer.StartObject();
  JsonWriteString(writer, AccountRenderName(fAccountRender), "Account Render");
  writer.Key("Segment Layer List");
  writer.StartArray();
  for (const auto& layer : fItems)
    layer->WriteProperties(writer);
  writer.EndArray();
  writer.EndObject();
}

void TSegmentLayerList::ReadProperties(const TJsonValue& obj)
{
  // Without this member the current mode stays; an unknown name gives arSegment.
  if (const TJsonValue* render = JsonMember(obj, "Account Render")) {
    TAccountRender value = arSegment;
    if (!AccountRenderFromName(JsonValueAsString(*render), value))
      value = arSegment;
    fAccountRender = value;
    // Every layer carries the list's mode.
    for (const auto& layer : fItems)
      if (layer->AccountRender() != value)
        layer->SetAccountRender(value);
  }
  if (const TJsonValue* list = JsonReadArray(obj, "Segment Layer List")) {
    // Elements beyond the layers (segments gone since the file was saved) are
    // passed over.
    const int n = std::min(int(list->Size()), Count());
    for (int k = 0; k < n; ++k) {
      const TJsonValue& element = (*list)[rapidjson::SizeType(k)];
      // A skipped element still uses up its position, so the following ones keep matching their
      // layers.
      if (!element.IsObject())
        continue;
      TSegmentLayer* layer = fItems[std::size_t(k)].get();
      layer->ReadProperties(element);
      // Needed even when the mode is unchanged: it marks the layer dirty after its visibility was
      // read.
      layer->SetAccountRender(fAccountRender);
    }
  }
}
