/*
 * Builds a legend as a picture kept between calls, and draws the block of centre symbols that can
 * stand in it. The setters here and a binary read only set fDirty; the next call of Legend, Width
 * or Height runs Redraw before it answers. Gaps and symbol sizes follow from the font height, so
 * text is measured first, the picture is then allocated, and drawing must use the same font.
 */
#include "map/layers/Legend.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "map/layers/MapLayer.h"
#include "map/layers/Symbols.h"
#include "support/BundledFonts.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

// --- TCentersLegend ------------------------------------------------------------

TCentersLegend::TCentersLegend(std::vector<const TGeoCenter*> geoCentersList)
    : fGeoCentersList(std::move(geoCentersList))
{
}

// A set flag with no level chosen still counts as hidden, so the size methods return 0 for it.
bool TCentersLegend::IsVisible() const { return fVisible && !fCentersVisible.Empty(); }

// The level's enum value is its index in fGeoCentersList. Levels beyond the end of a short list or
// with a null entry are skipped, and the order of the loop is the order of the rows.
std::vector<const TGeoCenter*> TCentersLegend::ChosenLevels() const
{
  std::vector<const TGeoCenter*> levels;
  for (TCentersVisible level : {cvTerritories, cvDistricts, cvRegions})
    if (fCentersVisible.Contains(level) && std::size_t(level) < fGeoCentersList.size() &&
        fGeoCentersList[level])
      levels.push_back(fGeoCentersList[level]);
  return levels;
}

// Works from the font set on the canvas at the time of the call. A font height of 20 gives a
// horizontal gap of 10, a vertical gap of 5 and a shape size of 10, which is half a symbol's
// width.
void TCentersLegend::CalculateSizes(QPainter& canvas)
{
  fMaxHeight = canvas.fontMetrics().height();
  fHorizontalGap = fMaxHeight / 2;
  fVerticalGap = fMaxHeight / 4;
  fShapeSize = fMaxHeight / 2;
  fCount = int(ChosenLevels().size());
}

int TCentersLegend::GetHeight(QPainter& canvas)
{
  if (!IsVisible())
    return 0;
  CalculateSizes(canvas);
  // One gap above each row and one below the last: 3 rows of height 20 with gaps of 5 take 60 + 20
  // = 80.
  return fCount * fMaxHeight + (fCount + 1) * fVerticalGap;
}

int TCentersLegend::GetTextWidth(QPainter& canvas)
{
  if (!IsVisible())
    return 0;
  CalculateSizes(canvas);
  const QFontMetrics metrics = canvas.fontMetrics();
  int width = 0;
  for (const TGeoCenter* center : ChosenLevels())
    width = std::max(width, metrics.horizontalAdvance(center->LegendText()));
  return width;
}

int TCentersLegend::GetWidth(QPainter& canvas)
{
  if (!IsVisible())
    return 0;
  const int textWidth = GetTextWidth(canvas);
  // From left to right: gap, symbol, gap, text, gap. With a text of 100, a shape size of 10 and
  // gaps of 10 this is 100 + 20 + 30 = 150.
  return textWidth + 2 * fShapeSize + 3 * fHorizontalGap;
}

void TCentersLegend::DrawLegend(QPainter& canvas, int x, int y)
{
  if (!fVisible)
    return;
  // Measured again here, as the canvas may carry another font than the one last measured.
  CalculateSizes(canvas);
  if (fCount <= 0)
    return;
  canvas.save();
  // The caller's pen gives the text colour; it is kept because each symbol replaces the pen.
  const QColor textColor = canvas.pen().color();
  const int ascent = canvas.fontMetrics().ascent();
  const int s = fShapeSize;
  int k = 0;
  for (const TGeoCenter* center : ChosenLevels()) {
    canvas.setBrush(LayerColor(center->FillColor()));
    canvas.setPen(QPen(LayerColor(center->StrokeColor()), 1));
    const int left = x + fHorizontalGap;
    const int cx = left + s;
    // The middle of row k: with y = 0, row height 20 and gap 5, row 1 has its top at 30 and its
    // centre at 40.
    const int cy = y + (k + 1) * fVerticalGap + k * fMaxHeight + fMaxHeight / 2;
    DrawCenterSymbol(canvas, center->Shape(), cx, cy, s);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(textColor);
    const int top = y + (k + 1) * fVerticalGap + k * fMaxHeight;
    // drawText takes the baseline, so the ascent is added to the row's top.
    canvas.drawText(x + 2 * (fHorizontalGap + s), top + ascent, center->LegendText());
    ++k;
  }
  canvas.restore();
}

// --- TCustomLegend -------------------------------------------------------------

TCustomLegend::TCustomLegend(TOnGetMapHeight onGetMapHeight, std::vector<const TGeoCenter*> geoCentersList)
    : fOnGetMapHeight(std::move(onGetMapHeight)),
      fLegend(NewLayerPicture(200, 200)),
      fCentersLegend(std::make_unique<TCentersLegend>(std::move(geoCentersList)))
{
  RegisterBundledFonts();
}

TCustomLegend::~TCustomLegend() = default;

const QImage& TCustomLegend::Legend()
{
  if (fDirty)
    Redraw();
  return fLegend;
}

// Goes through Legend, so asking for a size can trigger a redraw.
int TCustomLegend::Width() { return Legend().width(); }

int TCustomLegend::Height() { return Legend().height(); }

void TCustomLegend::SetAutoSize(bool value)
{
  if (value != fAutoSize) {
    fAutoSize = value;
    fDirty = true;
  }
}

void TCustomLegend::SetFontName(const QString& name)
{
  if (name != fFontName) {
    fFontName = name;
    fDirty = true;
  }
}

void TCustomLegend::SetFontSize(int size)
{
  if (size != fFontSize) {
    fFontSize = size;
    fDirty = true;
  }
}

void TCustomLegend::SetMinimumFontSize(int size)
{
  if (size != fMinFontSize) {
    fMinFontSize = size;
    fDirty = true;
  }
}

QFont TCustomLegend::LegendFont(int pointSize, bool bold) const
{
  QFont font(fFontName);
  font.setPointSize(std::max(pointSize, 1));
  font.setBold(bold);
  return font;
}

// Without a callback the height is in effect unlimited.
int TCustomLegend::MapHeight() { return fOnGetMapHeight ? fOnGetMapHeight(this) : INT_MAX; }

void TCustomLegend::SetLegendSize(int width, int height)
{
  // Negative sizes become 0, and the resulting empty picture is what the isNull tests after this
  // call catch.
  fLegend = NewLayerPicture(std::max(width, 0), std::max(height, 0));
}

void TCustomLegend::DrawBackground(QPainter& canvas)
{
  // Source mode overwrites the pixels; in SourceOver mode a transparent fill would change nothing.
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  canvas.fillRect(fLegend.rect(), Qt::transparent);
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.setPen(QPen(LayerColor(0x808080), 1));
  canvas.setBrush(Qt::NoBrush);
  DrawBoxRectangle(canvas, 0, 0, fLegend.width(), fLegend.height());
}

// Returns a painter on fLegend, or null for an empty picture. The painter must be gone before
// fLegend is replaced by another picture.
std::unique_ptr<QPainter> TCustomLegend::StartPicture(int width, int height)
{
  SetLegendSize(width, height);
  // Cleared before the empty test, so an empty legend also counts as drawn.
  fDirty = false;
  if (fLegend.isNull())
    return nullptr;
  auto canvas = std::make_unique<QPainter>(&fLegend);
  canvas->setRenderHint(QPainter::Antialiasing, false);
  DrawBackground(*canvas);
  canvas->setPen(Qt::black);
  return canvas;
}

void TCustomLegend::DrawCentred(QPainter& canvas, int top, const QString& text)
{
  const QFontMetrics metrics = canvas.fontMetrics();
  // A text of 60 in a picture of 200 starts at 70; one wider than the picture starts left of it
  // and is cut on both sides.
  canvas.drawText((fLegend.width() - metrics.horizontalAdvance(text)) / 2, top + metrics.ascent(), text);
}

void TCustomLegend::RedrawCentersOnly()
{
  if (!fCentersLegend->IsVisible())
    return;
  int width, height;
  {
    // A scratch canvas is needed because the size of fLegend depends on the result. Its font must
    // match the one set for drawing below.
    TLegendMeasure measure;
    measure.Canvas().setFont(LegendFont(fFontSize));
    width = fCentersLegend->GetWidth(measure.Canvas());
    height = fCentersLegend->GetHeight(measure.Canvas());
  }
  SetLegendSize(width, height);
  if (fLegend.isNull())
    return;
  QPainter canvas(&fLegend);
  canvas.setFont(LegendFont(fFontSize));
  DrawBackground(canvas);
  // DrawBackground leaves a grey pen, and DrawLegend takes its text colour from the pen.
  canvas.setPen(Qt::black);
  fCentersLegend->DrawLegend(canvas, 0, 0);
}

void TCustomLegend::Put(TBinaryWriter& stream) const
{
  // Version 2 is the layout with the auto-size flag and the minimum font size at its end.
  stream.WriteInt32(2);
  stream.WriteBool(fVisible);
  StreamWriteString(stream, fFontName);
  stream.WriteInt32(fFontSize);
  stream.WriteBool(fAutoSize);
  stream.WriteInt32(fMinFontSize);
}

void TCustomLegend::Get(TBinaryReader& stream)
{
  const std::int32_t version = stream.ReadInt32("legend version");
  fVisible = stream.ReadBool("legend visible flag");
  fFontName = StreamReadString(stream);
  fFontSize = stream.ReadInt32("legend font size");
  // An older record ends before these two fields, which then keep their present values.
  if (version >= 2) {
    fAutoSize = stream.ReadBool("legend auto-size flag");
    fMinFontSize = stream.ReadInt32("legend minimum font size");
  }
  // The fields were set directly, past the setters that would have marked the change.
  fDirty = true;
}

void TCustomLegend::WriteProperties(TJsonWriter& writer) const
{
  JsonWriteBoolean(writer, fVisible, "Visible");
  JsonWriteString(writer, fFontName, "Font");
  JsonWriteInteger(writer, fFontSize, "Font Size");
  JsonWriteInteger(writer, fMinFontSize, "Minimum Font Size");
  JsonWriteBoolean(writer, fAutoSize, "Auto Size");
  JsonWriteBoolean(writer, fCentersLegend->Visible(), "Centers Legend Visible");
}

void TCustomLegend::ReadProperties(const TJsonValue& obj)
{
  JsonReadBoolean(obj, fVisible, "Visible", false);
  JsonReadString(obj, fFontName, "Font", QString());
  JsonReadInteger(obj, fFontSize, "Font Size");
  JsonReadInteger(obj, fMinFontSize, "Minimum Font Size");
  JsonReadBoolean(obj, fAutoSize, "Auto Size", false);
  // The flag belongs to the centres legend, so it is read into a local and passed on.
  bool centers = true;
  JsonReadBoolean(obj, centers, "Centers Legend Visible", true);
  fCentersLegend->SetVisible(centers);
}

// --- TLegendMeasure ------------------------------------------------------------

TLegendMeasure::TLegendMeasure() : fImage(NewLayerPicture(1, 1)), fPainter(std::make_unique<QPainter>(&fImage)) {}

// Ends painting while fImage still exists, whatever the order in which the members are destroyed.
TLegendMeasure::~TLegendMeasure() { fPainter->end(); }
