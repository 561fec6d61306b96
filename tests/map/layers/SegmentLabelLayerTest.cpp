/*
 * Checks which accounts get text beneath their symbols, what that text says, how large and in
 * which colours it is drawn, and how its settings survive a binary stream or JSON. The tests share
 * one small alignment and its zoom; layers take pointers to both, so a later change of scale,
 * account or territory shows at the next draw. Some tests draw into a caller's picture, others
 * render into the layer's own map after setting its state, and both are judged by their pixels.
 * Lists hold the layer of the unassigned segment at index 0 and that of "Big" at index 1.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QSet>

#include "AccountAlignment.h"
#include "map/layers/SegmentLabelLayer.h"
#include "model/DataDefinition.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

// A1 is alone in the unassigned segment and B1 alone in "Big", so hiding or moving one account
// decides whether its whole layer is blank. A test that adds accounts to either segment gives up
// that property.
class SegmentLabelLayerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TDataDefinition& d = fX.fA.DataDefinition();
    auto sales = std::make_unique<TDataDefinitionElement>();
    sales->SetName("Sales");
    sales->SetPrefix("$");
    sales->SetThousandSeparator(true);
    d.AddNumeric(std::move(sales), true);
    auto calls = std::make_unique<TDataDefinitionElement>();
    calls->SetName("Calls");
    d.AddNumeric(std::move(calls), true);
    d.AddAccountTextField(std::make_unique<TAccountTextDataDefinitionElement>(), true);
    fA1 = fX.AddAccount("A1", "", -90, 35, "Acme");
    fB1 = fX.AddAccount("B1", "Big", -95, 32, "Bolt");
    // With the prefix and the separator of "Sales" this reads "$12,345". "Calls" is never set,
    // which gives FormattedLines its zero case.
    fB1->SetData(0, 12345);
    fB1->SetTextData(0, "Gold");
  }
  TAccountAlignment fX;
  TAccount* fA1 = nullptr;
  TAccount* fB1 = nullptr;
};

// Unites the one-pixel rectangles of the pixels that are not 0. A null QRect united with another
// yields the other, so no first-pixel case is needed, and a blank picture returns an empty
// rectangle.
QRect OpaqueBounds(const QImage& picture)
{
  QRect r;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (PixelAt(picture, x, y))
        r |= QRect(x, y, 1, 1);
  return r;
}

// Pixel values are compared with their alpha, so a half-covered edge pixel counts as a further
// colour. An exact set of two colours therefore also proves that nothing was blended.
QSet<QRgb> Colours(const QImage& picture)
{
  QSet<QRgb> set;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (QRgb p = PixelAt(picture, x, y))
        set.insert(p);
  return set;
}

} // namespace

TEST_F(SegmentLabelLayerTest, Defaults)
{
  TSegmentLabelLayerList list(&fX.fA, &fX.fZoom);
  ASSERT_EQ(list.Count(), 2);
  const TSegmentLabelLayer& layer = *list[1];
  EXPECT_EQ(layer.SegmentName(), "Big");
  ASSERT_EQ(layer.Count(), 1);
  EXPECT_EQ(layer.Element(0)->LabelType(), altName);
  EXPECT_EQ(layer.Element(0)->Color(), TColor(0xFFFFFF));
  EXPECT_EQ(layer.ShowLabelsAt(), 1500);
  EXPECT_EQ(layer.MaxLabelAt(), 5000);
  EXPECT_EQ(layer.MinSizeOfLabel(), 11);
  EXPECT_EQ(layer.MaxSizeOfLabel(), 48);
  EXPECT_EQ(layer.FontName(), "Oswald");
  EXPECT_EQ(layer.FontQuality(), fqNonAntialiased);
  EXPECT_TRUE(layer.FontShowStroke());
  EXPECT_EQ(layer.FontStrokeColor(), TColor(0));
  EXPECT_TRUE(layer.Visible());
  EXPECT_EQ(list.GetLayer(""), list[0]);
  EXPECT_EQ(list.GetLayer("Big"), list[1]);
  // Segment names are matched with their case, and an unknown name gives null rather than the
  // unassigned layer.
  EXPECT_EQ(list.GetLayer("big"), nullptr);
  // A line built outside a layer starts grey, while the layer's own first line above is white.
  TSegmentLabelElement free(altID, &fX.fA.DataDefinition());
  EXPECT_EQ(free.Color(), TColor(0x808080));
  EXPECT_EQ(free.Index(), 0);
}

TEST_F(SegmentLabelLayerTest, LabelSizeRamp)
{
  TSegmentLabelLayer layer(&fX.fA, fX.Segment("Big"), &fX.fZoom);
  // Between ShowLabelsAt and MaxLabelAt the size grows linearly from 11 to 48: 11 + 37 * (scale -
  // 1500) / 3500.
  EXPECT_EQ(layer.LabelSizeAt(1500), 11);
  EXPECT_EQ(layer.LabelSizeAt(3250), 29);  // 37 * 1750 / 3500 = 18.5 -> 18
  // 37 * 3499 / 3500 = 36.99 rounds to 37, giving 48; cutting off the fraction would give 47.
  // Together with 18.5 -> 18 above, this fixes rounding to nearest with halves to even.
  EXPECT_EQ(layer.LabelSizeAt(4999), 48);
  EXPECT_EQ(layer.LabelSizeAt(5000), 48);
  EXPECT_EQ(layer.LabelSizeAt(9000), 48);
  // The ramp now has no length, and below it even starts after its end. Both must give the maximum
  // size without dividing by the zero range.
  layer.SetShowLabelsAt(5000);
  EXPECT_EQ(layer.LabelSizeAt(5000), 48);
  layer.SetShowLabelsAt(6000);
  EXPECT_EQ(layer.LabelSizeAt(6000), 48);
}

TEST_F(SegmentLabelLayerTest, FormattedLines)
{
  TDataDefinition* d = &fX.fA.DataDefinition();
  struct TCase {
    TSegmentLabelElementType fType;
    int fIndex;
    const char* fCaption;
    QString fExpected;
  };
  // Caption and value are joined by one space even if either is empty, hence the leading space in
  // most expected texts. An index outside the fields gives an empty value, not an error.
  const TCase cases[] = {
      {altID, 0, "", " B1"},
      {altName, 0, "", " Bolt"},
      {altName, 0, "Sales", "Sales Bolt"},
      {altNumericData, 0, "", " $12,345"},
      {altNumericData, 1, "", " -"},  // a hidden zero shows the zero text
      {altNumericData, 2, "", " "},   // no such field
      {altNumericData, -1, "", " "},
      {altTextData, 0, "Level", "Level Gold"},
      {altTextData, 1, "", " "},  // beyond the account's text values
      {altTextData, -1, "", " "},
  };
  for (const TCase& c : cases) {
    TSegmentLabelElement e(c.fType, d);
    e.SetIndex(c.fIndex);
    e.SetCaption(c.fCaption);
    EXPECT_EQ(e.FormattedLabel(*fB1), c.fExpected) << int(c.fType) << " " << c.fIndex;
  }
}

// White text with a black halo on the four diagonals, the first line one
// pixel below the symbol.
TEST_F(SegmentLabelLayerTest, DrawsTextUnderTheSymbolWithHalo)
{
  fX.SetScale(5000, 400, 300);
  TSegmentLabelLayer layer(&fX.fA, fX.Segment(""), &fX.fZoom);
  // The half-size of the symbol sets where the text starts: the first line's yDelta is 6 + 1 = 7,
  // checked below.
  layer.SetAccountPixels(6);
  QImage picture = NewLayerPicture(400, 300);
  layer.Draw(picture, fX.Left(), fX.Top());
  const QPoint p = fX.PixelOf(-90, 35);
  const QRect bounds = OpaqueBounds(picture);
  ASSERT_FALSE(bounds.isEmpty());
  // The halo reaches one pixel above the line's top at p.y + 6 + 1.
  EXPECT_GE(bounds.top(), p.y() + 6);
  // The text is centred on the account, so it must reach to both sides of the point.
  EXPECT_LT(bounds.left(), p.x());
  EXPECT_GT(bounds.right(), p.x());
  // The exact set holds because the default quality is not antialiased; a smoothing quality would
  // add mixed shades.
  EXPECT_EQ(Colours(picture), (QSet<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}));
  EXPECT_EQ(layer.Element(0)->yDelta(), 7);

  // Without halo only the text colour.
  layer.SetFontShowStroke(false);
  layer.Render();
  EXPECT_EQ(Colours(layer.Map()), (QSet<QRgb>{qRgb(255, 255, 255)}));

  // A second line in its own colour lies below the first.
  auto second = std::make_unique<TSegmentLabelElement>(altID, &fX.fA.DataDefinition());
  // Add takes ownership and returns the line, so the colour is set through the returned pointer,
  // not through the moved-from one.
  layer.Add(std::move(second))->SetColor(RGBColor(255, 0, 0));
  layer.SetMapState(msDirty);
  layer.Render();
  EXPECT_GT(layer.Element(1)->yDelta(), layer.Element(0)->yDelta());
  EXPECT_TRUE(Colours(layer.Map()).contains(qRgb(255, 0, 0)));
}

TEST_F(SegmentLabelLayerTest, WhatIsLabelled)
{
  fX.SetScale(2000, 400, 300);
  TSegmentLabelLayer layer(&fX.fA, fX.Segment(""), &fX.fZoom);
  QImage picture = NewLayerPicture(400, 300);
  layer.Draw(picture, fX.Left(), fX.Top());
  EXPECT_FALSE(OpaqueBounds(picture).isEmpty());

  // Below ShowLabelsAt, hidden, or without lines: nothing.
  fX.SetScale(1499, 400, 300);
  // The picture still holds the labels of the previous draw. It must come back empty, so Draw has
  // to replace old content rather than paint over it.
  layer.Draw(picture, fX.Left(), fX.Top());
  EXPECT_TRUE(OpaqueBounds(picture).isEmpty());
  fX.SetScale(2000, 400, 300);
  layer.SetVisible(false);
  layer.Draw(picture, fX.Left(), fX.Top());
  EXPECT_TRUE(OpaqueBounds(picture).isEmpty());
  // Visibility is restored before the next case, which would otherwise find a blank picture for
  // the wrong reason.
  layer.SetVisible(true);

  // A hidden territory's accounts lose their labels.
  TTerritory* t = fX.AddTerritory("T1", RGBColor(9, 9, 9));
  t->AssignAccounts(fA1);
  t->SetVisible(false);
  layer.Draw(picture, fX.Left(), fX.Top());
  EXPECT_TRUE(OpaqueBounds(picture).isEmpty());
  t->SetVisible(true);

  // An account at (0, 0) is labelled when the point is in view.
  fX.fZoom.SetZoom(400, 300, TGeoPoint(-0.1, -0.075), TGeoPoint(0.1, 0.075));
  // The view spans 0.2 degrees over 400 pixels, which is 2000 pixels per degree and above the
  // threshold of 1500, with (0, 0) in its middle. The symbol layer differs: its test expects an
  // account with a zero coordinate to be skipped.
  fA1->SetLongitude(0);
  fA1->SetLatitude(0);
  layer.Draw(picture, fX.Left(), fX.Top());
  EXPECT_FALSE(OpaqueBounds(picture).isEmpty());

  // Partial states keep the picture.
  layer.Render();
  const QImage before = layer.Map();
  // 0.05 degrees are 100 pixels at this scale, so any redraw would change the map. That it stays
  // equal shows the partial state skipped the drawing.
  fA1->SetLongitude(0.05);
  layer.SetMapState(msPartiallyDirty);
  layer.Render();
  EXPECT_EQ(layer.Map(), before);
  layer.SetMapState(msDirty);
  layer.Render();
  EXPECT_NE(layer.Map(), before);
}

TEST_F(SegmentLabelLayerTest, SettersMarkDirtyOnlyOnChange)
{
  TSegmentLabelLayer layer(&fX.fA, fX.Segment("Big"), &fX.fZoom);
  // Starting from a rendered state makes a needless change visible. The three setters that follow
  // repeat the default values.
  layer.SetMapState(msRendered);
  layer.SetShowLabelsAt(1500);
  layer.SetFontName("Oswald");
  layer.SetFontShowStroke(true);
  EXPECT_EQ(layer.MapState(), msRendered);
  layer.SetFontColor(RGBColor(1, 1, 1));
  EXPECT_EQ(layer.MapState(), msDirty);
  EXPECT_EQ(layer.Element(0)->Color(), TColor(0xFFFFFF));  // existing lines keep their colour
}

TEST_F(SegmentLabelLayerTest, DataFieldChanges)
{
  TSegmentLabelLayerList list(&fX.fA, &fX.fZoom);
  TSegmentLabelLayer& layer = *list[1];
  // Removes the default name line so that only lines bound to data fields remain.
  layer.Delete(0);
  TDataDefinition* d = &fX.fA.DataDefinition();
  auto line = [&](TSegmentLabelElementType type, int index) {
    auto e = std::make_unique<TSegmentLabelElement>(type, d);
    e->SetIndex(index);
    layer.Add(std::move(e));
  };
  line(altNumericData, 0);
  line(altNumericData, 1);
  line(altTextData, 0);
  // Field 0 deleted, field 1 now first, a new field added.
  list.ConfigureNumericData(d, {1, -1});
  // A position in the list is the new field index and its value the old one, with -1 for a field
  // that had none. In {1, -1} old field 0 does not occur, so its line is removed, and the line on
  // old field 1 gets index 0. Text lines have their own mapping and stay.
  ASSERT_EQ(layer.Count(), 2);
  EXPECT_EQ(layer.Element(0)->LabelType(), altNumericData);
  EXPECT_EQ(layer.Element(0)->Index(), 0);
  EXPECT_EQ(layer.Element(1)->LabelType(), altTextData);
  list.ConfigureTextData(d, {});
  list.ConfigureNumericData(d, {-1});
  ASSERT_EQ(layer.Count(), 1);
  // Once the last data line is gone the layer falls back to a name line and is hidden, so it
  // neither stays without lines nor suddenly shows names.
  EXPECT_EQ(layer.Element(0)->LabelType(), altName);
  EXPECT_FALSE(layer.Visible());
  // The layer of the unassigned segment kept its name line.
  EXPECT_TRUE(list[0]->Visible());
  EXPECT_EQ(list[0]->Count(), 1);
}

TEST_F(SegmentLabelLayerTest, CopyFontSettings)
{
  TSegmentLabelLayerList list(&fX.fA, &fX.fZoom);
  TSegmentLabelLayer source(&fX.fA, nullptr, &fX.fZoom);
  source.SetFontName("DejaVu Sans");
  source.SetFontColor(RGBColor(1, 2, 3));
  source.SetFontStrokeColor(RGBColor(4, 5, 6));
  source.SetFontQuality(fqAntialiased);
  source.SetFontShowStroke(false);
  // The size limits are not among the copied settings: the layers below keep 48.
  source.SetMaxSizeOfLabel(20);
  list[0]->SetMapState(msRendered);
  list.CopyFontSettings(source);
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i]->FontName(), "DejaVu Sans");
    EXPECT_EQ(list[i]->FontColor(), RGBColor(1, 2, 3));
    EXPECT_EQ(list[i]->FontStrokeColor(), RGBColor(4, 5, 6));
    EXPECT_EQ(list[i]->FontQuality(), fqAntialiased);
    EXPECT_FALSE(list[i]->FontShowStroke());
    EXPECT_EQ(list[i]->MaxSizeOfLabel(), 48);
    EXPECT_EQ(list[i]->MapState(), msDirty);
  }
}

TEST_F(SegmentLabelLayerTest, StreamRecord)
{
  TSegmentLabelLayer layer(&fX.fA, fX.Segment("Big"), &fX.fZoom);
  layer.Element(0)->SetCaption("Hi");
  QByteArray bytes;
  TBinaryWriter writer(bytes);
  layer.Put(writer);
  QByteArray expected;
  TBinaryWriter e(expected);
  e.WriteInt32(1);
  StreamWriteString(e, "Oswald");
  e.WriteInt32(0xFFFFFF);
  // The order is ShowLabelsAt, maximum size, minimum size, MaxLabelAt, with the maximum before the
  // minimum. Reordering these would break streams already written.
  for (std::int32_t v : {1500, 48, 11, 5000})
    e.WriteInt32(v);
  e.WriteBool(true);
  e.WriteInt32(1);
  e.WriteInt32(1);
  e.WriteInt32(0xFFFFFF);
  StreamWriteString(e, "Hi");
  e.WriteInt32(0);
  e.WriteInt32(altName);
  EXPECT_EQ(bytes.toHex(), expected.toHex());

  TSegmentLabelLayer read(&fX.fA, fX.Segment("Big"), &fX.fZoom);
  // Differs from the streamed 5000, so the check below proves that Get overwrote it.
  read.SetMaxLabelAt(7000);
  TBinaryReader reader(bytes);
  read.Get(reader);
  // Get must consume exactly what Put wrote, or whatever follows in a larger stream would be read
  // from the wrong place.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(read.MaxLabelAt(), 5000);
  // The streamed line replaces the layer's default name line instead of being added to it.
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Element(0)->Caption(), "Hi");

  // A damaged count is refused before anything is allocated.
  QByteArray damaged = bytes.left(bytes.size() - 32);
  // The cut removes the record's tail from the count on, and these bytes take its place:
  // little-endian 0x7FFFFFFF, or 2147483647 lines. Reserving room for that many before checking
  // the count would exhaust memory.
  damaged.append(QByteArray::fromHex("ffffff7f"));
  TBinaryReader bad(damaged);
  EXPECT_THROW(read.Get(bad), EStreamError);
}

TEST_F(SegmentLabelLayerTest, JsonObjects)
{
  TSegmentLabelLayerList list(&fX.fA, &fX.fZoom);
  list[1]->Element(0)->SetCaption("");
  TJsonWriter writer(false);
  list.WriteProperties(writer);
  // Both layers have the same settings, so one text serves for both. The segment's name is the key
  // in front of the object, not a member of it.
  const std::string layerText =
      R"({"Visible":true,"Show Label At":1500,"Maximum Size At":5000,"Maximum Size":48,"Minimum Size":11,)"
      R"("Font":"Oswald","Font Color":16777215,"Font Show Stroke":true,"Font Stroke Color":0,)"
      R"("Font Quality":"fqNonAntialiased","Elements":[{"Type":"altName","Index":0,"Color":16777215,"Caption":""}]})";
  EXPECT_EQ(writer.Text().toStdString(),
            R"({"Unassigned Segment":)" + layerText + R"(,"Segment Label List":{"Big":)" + layerText + "}}");

  // Read back by name, a stale name passed over, the layers sorted.
  const QByteArray text = R"({"Segment Label List":{"Gone":{"Visible":true},"Big":{"Show Label At":900,
      "Font Quality":"fqSharp","Elements":[{"Type":"altTextData","Caption":"T"},3,{"Type":"nope"}]}},
      "Unassigned Segment":{"Elements":[]}})";
  TSegmentLabelLayerList read(&fX.fA, &fX.fZoom);
  // Puts "Big" first, so that finding the unassigned layer at index 0 afterwards proves the
  // sorting.
  read.Exchange(0, 1);
  read.ReadProperties(JsonParse(text));
  EXPECT_EQ(read[0]->SegmentName(), "");
  const TSegmentLabelLayer& big = *read[1];
  // Missing keys do not share one rule: "Visible" becomes false and the font name empty, while the
  // stroke stays on and MaxLabelAt is 5000. An unknown quality name gives fqDefault.
  EXPECT_FALSE(big.Visible());
  EXPECT_EQ(big.ShowLabelsAt(), 900);
  EXPECT_EQ(big.MaxLabelAt(), 5000);
  EXPECT_EQ(big.FontName(), "");
  EXPECT_TRUE(big.FontShowStroke());
  EXPECT_EQ(big.FontQuality(), fqDefault);
  // Of the three elements the number 3 is passed over, while the object with an unknown type is
  // kept as a name line.
  ASSERT_EQ(big.Count(), 2);
  EXPECT_EQ(big.Element(0)->LabelType(), altTextData);
  EXPECT_EQ(big.Element(0)->Caption(), "T");
  EXPECT_EQ(big.Element(0)->Color(), TColor(0xFFFFFF));
  EXPECT_EQ(big.Element(1)->LabelType(), altName);
  // An empty "Elements" gives one ID line.
  ASSERT_EQ(read[0]->Count(), 1);
  EXPECT_EQ(read[0]->Element(0)->LabelType(), altID);

  // Without "Elements" the layer has no line and draws nothing.
  TSegmentLabelLayer bare(&fX.fA, fX.Segment(""), &fX.fZoom);
  bare.ReadProperties(JsonParse(R"({"Visible":true})"));
  EXPECT_EQ(bare.Count(), 0);
  fX.SetScale(2000, 400, 300);
  QImage picture = NewLayerPicture(400, 300);
  bare.Draw(picture, fX.Left(), fX.Top());
  EXPECT_TRUE(OpaqueBounds(picture).isEmpty());

  // Written, read and written again, the text stays the same.
  TJsonWriter again(false);
  TSegmentLabelLayerList copy(&fX.fA, &fX.fZoom);
  copy.ReadProperties(JsonParse(writer.Text()));
  copy.WriteProperties(again);
  EXPECT_EQ(again.Text(), writer.Text());
}

// Labels composed from their lines' coverage look as the glyphs written
// five times by the painter: all halos under all texts, overlapping labels
// included, at each quality and size.
TEST_F(SegmentLabelLayerTest, ComposedLabelsAreTheGlyphsWrittenFiveTimes)
{
  // Neighbours whose labels overlap those of A1.
  fX.AddAccount("A2", "", -89.996, 35.002, "Acme Two");
  // At 5000 pixels per degree A2 lies 20 pixels east and 10 north of A1, far less than the width
  // of a label, so the texts overlap at each scale.
  fX.AddAccount("A3", "", -90.004, 34.999, "Third account");
  for (const double ppd : {1600.0, 3250.0, 5000.0})
    for (const TFontQuality quality : {fqNonAntialiased, fqAntialiased})
      for (const bool stroke : {true, false}) {
        SCOPED_TRACE(::testing::Message() << ppd << " quality " << int(quality) << " stroke " << stroke);
        fX.SetScale(ppd, 400, 300);
        TSegmentLabelLayer layer(&fX.fA, fX.Segment(""), &fX.fZoom);
        layer.SetAccountPixels(4);
        layer.SetFontQuality(quality);
        layer.SetFontShowStroke(stroke);
        layer.Add(std::make_unique<TSegmentLabelElement>(altID, &fX.fA.DataDefinition()))->SetColor(0x0000FF);
        QImage composed = NewLayerPicture(400, 300);
        layer.Draw(composed, fX.Left(), fX.Top());
        // The same lines written by the painter.
        QImage written = NewLayerPicture(400, 300);
        // The reference must use the layer's font, size and quality strategy, or the glyphs would
        // differ before any composing is compared.
        QFont font(layer.FontName());
        font.setPointSize(layer.LabelSizeAt(ppd));
        font.setStyleStrategy(FontQualityStrategy(quality));
        QPainter canvas(&written);
        canvas.setFont(font);
        const QFontMetrics metrics = canvas.fontMetrics();
        // Pass 0 writes the halos of all accounts, pass 1 all texts. In a single pass the halo of
        // a later account would cover the text of an earlier neighbour.
        for (const int pass : {0, 1}) {
          if (pass == 0 && !stroke)
            continue;
          // Where texts overlap the last one written wins, so the accounts must be walked in the
          // order in which the layer draws them.
          for (const TAccount* a = fX.Segment("")->FirstAccount(); a; a = a->Next()) {
            const QPoint p = fX.PixelOf(a->Longitude(), a->Latitude());
            for (const auto& e : layer.Elements()) {
              const QString text = e->FormattedLabel(*a);
              const int x = p.x() - metrics.horizontalAdvance(text) / 2;
              // drawText places the baseline, while yDelta gives the top of the line, so the
              // ascent is added. yDelta is read after the layer has drawn.
              const int y = p.y() + e->yDelta() + metrics.ascent();
              if (pass == 0) {
                canvas.setPen(Qt::black);
                for (const QPoint d : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)})
                  canvas.drawText(x + d.x(), y + d.y(), text);
              } else {
                canvas.setPen(Rgb(e->Color()));
                canvas.drawText(x, y, text);
              }
            }
          }
        }
        // The painter is ended before the pixels are read, so that its drawing is complete.
        canvas.end();
        int largest = 0, inked = 0;
        for (int y = 0; y < 300; ++y)
          for (int x = 0; x < 400; ++x) {
            const QRgb p = composed.pixel(x, y), q = written.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            inked += qAlpha(q) ? 1 : 0;
          }
        // Guards against two blank pictures passing as equal.
        EXPECT_GT(inked, 500);
        // The four halo copies are composed as one coverage, which rounds
        // apart from four blends by a step or two.
        EXPECT_LE(largest, 2);
      }
}
