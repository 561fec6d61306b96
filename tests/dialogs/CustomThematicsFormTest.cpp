// The thematic style dialogs on the county alignment's territory thematic
// map (account counts of twelve territories).
#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "widgets/RibbonBar.h"
#include "views/ui/ChartWidget.h"
#include "dialogs/CustomThematicsForm.h"
#include "map/layers/ThematicStyle.h"
#include "map/view/ThematicMapView.h"
#include "project/Project.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "tests/commands/CountyAlignment.h"
#include "tests/common/TestSupport.h"
#include "views/ViewList.h"

namespace {

// A plain copy of one category's range and colour. The defaulted comparison is exact, doubles
// included, so a restored style must match to the last bit.
struct TBucket {
  double fStart, fEnd;
  TColor fColor;
  bool operator==(const TBucket&) const = default;
};

// Copies the values out, so the result stays a snapshot while the form goes on editing the same
// style.
std::vector<TBucket> Buckets(const TThematicStyle& s)
{
  std::vector<TBucket> out;
  for (int i = 0; i < s.Count(); ++i)
    out.push_back({s.GetElement(i).StartValue(), s.GetElement(i).EndValue(), s.GetElement(i).Color()});
  return out;
}

// The view owns the style and the form edits it in place. Tests therefore read Style() to see the
// effect of a widget at once, without waiting for OK.
class CustomThematicsFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const QString folder = fDir.filePath("geo");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteCountyBaseFile(folder);
    BuildCountyAlignment(fProject.Alignment(), folder + "/nc.gbf", 7);
    // An ASSERT that fails inside a helper returns only from that helper, so the failure is asked
    // for here before the view is built on a half-made alignment.
    ASSERT_FALSE(HasFatalFailure());
    fView = std::make_unique<TThematicTerritoryMapView>(&fProject.Alignment(), &fProject.MapZoom(),
                                                        &fProject.StaticLayerList(), nullptr, nullptr, nullptr, nullptr);
    // The data type comes first, so the five categories are made for account counts. The colours
    // run from (0, 200, 17) to (160, 80, 17) and all differ, which lets a test tell the bars
    // apart.
    fView->SetDataType(zdtSegmentCount, -1);
    Style().SetCount(5);
    for (int i = 0; i < 5; ++i)
      Style().GetElement(i).SetColor(RGBColor(40 * i, 200 - 30 * i, 17));
  }

  // Returns the view's own style and not a copy; changes made through it are what the form sees.
  TThematicStyle& Style() const { return *fView->Style(); }

  // Builds a new form and destroys the previous one, so a reference from an earlier call must not
  // be used afterwards.
  TCustomThematicsForm& Open()
  {
    fForm = std::make_unique<TCustomThematicsForm>();
    fForm->Prepare(fProject, *fView, &fGallery);
    fForm->show();
    return *fForm;
  }

  QTemporaryDir fDir;
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  std::unique_ptr<TThematicTerritoryMapView> fView;
  // The item size is the same as that of the pictures GalleryPicture() draws.
  TRibbonGallery fGallery{6, QSize(87, 45)};
  // Last member, so the form is destroyed before the project, view and gallery it was prepared
  // with.
  std::unique_ptr<TCustomThematicsForm> fForm;
};

TEST_F(CustomThematicsFormTest, BarsFollowTheBucketsAndTheSelection)
{
  TThematicStyle counts;
  // With counts, a category from 5 to 5 still covers one value and gets a bar of length 1, while 5
  // to 9 gives 4. As plain data the same 5 to 5 has length 0.
  counts.SetDataType(zdtSegmentCount, 0);
  for (const auto& [start, end] : std::vector<std::pair<double, double>>{{5, 5}, {5, 9}}) {
    auto e = std::make_unique<TThematicStyleElement>();
    counts.Add(std::move(e));
    counts.GetElement(counts.Count() - 1).SetEndValue(end);
    counts.GetElement(counts.Count() - 1).SetStartValue(start);
  }
  EXPECT_EQ(TCustomThematicsForm::BarLength(counts, 0), 1);
  EXPECT_EQ(TCustomThematicsForm::BarLength(counts, 1), 4);
  counts.SetDataType(zdtData, 0);
  EXPECT_EQ(TCustomThematicsForm::BarLength(counts, 0), 0);

  TCustomThematicsForm& f = Open();
  TChart& chart = f.Chart();
  // One series per category plus a transparent one in front. That one is as long as the data
  // minimum, so the first visible bar starts there and category i is series i + 1.
  ASSERT_EQ(chart.SeriesCount(), 6);
  EXPECT_TRUE(chart.Series(0).fTransparent);
  EXPECT_EQ(chart.Series(0).fPoints[0].fX, Style().Minimum());
  EXPECT_EQ(chart.fTitle, "Total Accounts");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(chart.Series(i + 1).fPoints[0].fX, TCustomThematicsForm::BarLength(Style(), i));
    EXPECT_EQ(chart.Series(i + 1).fColor, Style().GetElement(i).Color());
  }
  // The first category is selected on opening and marked with a dashed outline. Its minimum cannot
  // be edited, unlike that of the third category below.
  EXPECT_EQ(f.ClickIndex(), 0);
  EXPECT_EQ(chart.Series(1).fOutlineStyle, TChartPenStyle::Dash);
  EXPECT_FALSE(f.seMinimum()->isEnabled());
  EXPECT_EQ(f.sePoint()->maximum(), 5);
  // A click on the third bar selects it; the first gets its outline back.
  chart.Render(f.chart()->size());
  // The layout is read after Render(), which was given the widget's size, so that the pixel
  // position matches what is drawn.
  const QRect plot = chart.Layout().fPlot;
  // Aims at the middle of the third bar, in data units.
  const double middle = Style().GetElement(2).StartValue() + TCustomThematicsForm::BarLength(Style(), 2) / 2;
  const double span = chart.Layout().fXMax - chart.Layout().fXMin;
  // Scales that value from the axis range to pixels: its share of the span times the plot width,
  // counted from the left edge.
  const int x = plot.left() + int((middle - chart.Layout().fXMin) / span * plot.width());
  ASSERT_TRUE(chart.Click(QPoint(x, plot.center().y())));
  EXPECT_EQ(f.ClickIndex(), 2);
  // The spin box counts from one, so index 2 shows as 3.
  EXPECT_EQ(f.sePoint()->value(), 3);
  EXPECT_EQ(chart.Series(1).fOutlineStyle, TChartPenStyle::Solid);
  EXPECT_EQ(chart.Series(1).fOutlineColor, DarkenColor(Style().GetElement(0).Color(), 0.5));
  EXPECT_TRUE(f.seMinimum()->isEnabled());
  // There is no category 9, so the selection must stay where it was.
  f.SelectCategory(9);
  EXPECT_EQ(f.ClickIndex(), 2);

  // A double click opens the colour choice for that bar.
  fPrompts.QueueColor(RGBColor(1, 2, 3));
  // The bars have not moved since the click, so the same x still hits the third one.
  ASSERT_TRUE(chart.DblClick(QPoint(x, plot.center().y())));
  EXPECT_EQ(Style().GetElement(2).Color(), RGBColor(1, 2, 3));
  EXPECT_EQ(chart.Series(3).fColor, RGBColor(1, 2, 3));

  // Moving a maximum moves the next start (counts one apart) and the bar;
  // the last one reaches the data maximum at least.
  f.seMaximum()->setValue(Style().GetElement(2).StartValue() + 1);
  EXPECT_EQ(Style().GetElement(3).StartValue(), Style().GetElement(2).EndValue() + 1);
  // The maximum was set to the start plus 1, so the bar is now one long.
  EXPECT_EQ(chart.Series(3).fPoints[0].fX, 1);
  f.sePoint()->setValue(5);
  // Asks for three below the data maximum. The last category may not leave values uncovered, so
  // both the style and the spin box go back up to the maximum.
  f.seMaximum()->setValue(Style().Maximum() - 3);
  EXPECT_EQ(Style().GetElement(4).EndValue(), Style().Maximum());
  EXPECT_EQ(f.seMaximum()->value(), Style().Maximum());
}

// Compares the colour ramps with a second implementation in Python, then takes the create and
// bucket count dialogs through to the style they fill.
TEST_F(CustomThematicsFormTest, CreateStyleRampsMatchAnIndependentBlend)
{
  TCreateThematicForm create;
  TThematicStyle style;
  create.Prepare(style);
  EXPECT_EQ(create.seCategories()->value(), 20);
  EXPECT_EQ(create.SwatchColor(2), RGBColor(255, 0, 255));
  EXPECT_FALSE(create.btnOK()->isEnabled());
  // The blanks around the name count neither towards enabling OK nor towards the stored name,
  // which is "Sunset" below.
  create.teName()->setText("  Sunset ");
  EXPECT_TRUE(create.btnOK()->isEnabled());
  // The channels rise in some places and fall in others, so a blend that works in one direction
  // only would show.
  const TColor c1 = RGBColor(10, 101, 250), c2 = RGBColor(255, 3, 0), c3 = RGBColor(0, 200, 97);
  QJsonArray cases;
  QJsonArray mine;
  // Pairs of colour count and category count. Three colours are tried with even and odd numbers,
  // because only an odd number has a category exactly in the middle.
  for (const auto& [colors, n] : std::vector<std::pair<int, int>>{{1, 6}, {2, 7}, {3, 4}, {3, 5}, {3, 30}}) {
    cases.append(QJsonArray{colors, n});
    QJsonArray ramp;
    for (TColor c : TCreateThematicForm::Ramp(colors, c1, c2, c3, n))
      ramp.append(QJsonArray{RedOf(c), GreenOf(c), BlueOf(c)});
    mine.append(ramp);
  }
  // With four categories of three colours, m is 1.5: category 1 lies 2/3 of the way to the second
  // colour and category 2 lies 1/3 past it. Halves matter too: two colours in seven steps give red
  // 132.5 in the middle, which Python rounds to the even 132, so Ramp() must do the same.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys
cases = json.loads(sys.argv[1])
c1, c2, c3 = (10, 101, 250), (255, 3, 0), (0, 200, 97)
def blend(a, b, t):
    return [max(0, min(255, round(x * (1 - t) + y * t))) for x, y in zip(a, b)]
out = []
for colors, n in cases:
    ramp = []
    m = (n - 1) / 2
    for i in range(n):
        if colors == 1:
            ramp.append(blend((255, 255, 255), c1, i / (n - 1)))
        elif colors == 2:
            ramp.append(blend(c1, c2, i / (n - 1)))
        elif i <= (n - 1) // 2:
            ramp.append(blend(c1, c2, i / m))
        else:
            ramp.append(blend(c2, c3, (i - m) / (n - 1 - m)))
    out.append(ramp)
print(json.dumps(out))
)PY",
                                      {QString::fromUtf8(QJsonDocument(cases).toJson(QJsonDocument::Compact))});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(r.fStdout.toUtf8()).array(), mine);
  // Five categories of three colours: the middle one is the second colour.
  EXPECT_EQ(TCreateThematicForm::Ramp(3, c1, c2, c3, 5)[2], c2);

  create.SetColorCount(2);
  create.SetSwatchColor(0, c1);
  create.SetSwatchColor(1, c2);
  create.seCategories()->setValue(7);
  // Fills the style given to Prepare(). The first and last categories get the two swatch colours
  // unblended.
  create.Confirm();
  EXPECT_EQ(style.Name(), "Sunset");
  ASSERT_EQ(style.Count(), 7);
  EXPECT_EQ(style.GetElement(0).Color(), c1);
  EXPECT_EQ(style.GetElement(6).Color(), c2);
  EXPECT_FALSE(style.Reversed());

  TBucketCountForm buckets;
  buckets.Prepare(style);
  EXPECT_EQ(buckets.seBucketCount()->value(), 7);
  // 101 is above the limit of the spin box and is held at 100.
  buckets.seBucketCount()->setValue(101);
  EXPECT_EQ(buckets.seBucketCount()->value(), 100);
  buckets.seBucketCount()->setValue(12);
  buckets.Confirm();
  EXPECT_EQ(style.Count(), 12);
}

// Thirty bands of 2 pixels take 60 of the 87, and half of the remaining 27 gives a left margin of
// 13. The bands therefore cover x from 13 to 72, with white on both sides.
TEST_F(CustomThematicsFormTest, PictureBandsOfThirtyCategories)
{
  TThematicStyle style;
  for (int i = 0; i < 30; ++i) {
    auto e = std::make_unique<TThematicStyleElement>();
    e->SetColor(RGBColor(i * 8, 0, 255 - i * 8));
    style.Add(std::move(e));
  }
  const QImage picture = TCustomThematicsForm::GalleryPicture(style);
  ASSERT_EQ(picture.size(), QSize(87, 45));
  // Masks out the alpha byte, so only red, green and blue are compared.
  const auto rgb = [&](int x, int y) { return picture.pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(rgb(12, 20), 0xFFFFFFu);
  EXPECT_EQ(rgb(13, 0), 0x0000FFu);
  // Still the first band, at its second pixel and in the bottom row: bands fill the whole height.
  EXPECT_EQ(rgb(14, 44), 0x0000FFu);
  EXPECT_EQ(rgb(15, 10), QColor(8, 0, 247).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(72, 10), QColor(29 * 8, 0, 255 - 29 * 8).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(73, 10), 0xFFFFFFu);
}

TEST_F(CustomThematicsFormTest, SaveWritesTheStyleFileAndTheGalleryItem)
{
  const QString file = fDir.filePath("Warm Tones.tsf");
  {
    // Puts another section into the target file beforehand, since saving a style must add to the
    // file and not replace it.
    TIniFile other(file, TIniEncoding::ieUtf16);
    other.WriteInteger("Other", "Count", 1);
    other.UpdateFile();
  }
  Style().SetName("Ember");
  TCustomThematicsForm& f = Open();
  bool clicked = false;
  // Notes whether an item click is reported. Saving selects the new item, and that selection must
  // not act as a click.
  fGallery.fOnItemClick = [&](int) { clicked = true; };
  fPrompts.QueueFile(file);
  f.btnSave()->click();
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Terivane Thematic Style File");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFolder, GetDataFolder("Common"));
  EXPECT_EQ(fPrompts.fFileRecords[0].fDefaultExtension, ".tsf");
  // The category is taken from the chosen file name, without folder or extension.
  EXPECT_EQ(Style().Category(), "Warm Tones");
  // An outside reader of the file. Setting optionxform to str keeps the case of the keys, which
  // configparser would otherwise turn to lower case.
  const TPeerResult r = RunPeerPython(R"PY(
import configparser, json, sys
c = configparser.ConfigParser()
c.optionxform = str
c.read_string(open(sys.argv[1], "rb").read().decode("utf-16"))
s = c["Ember"]
print(json.dumps({"sections": c.sections(), "count": int(s["Count"]),
                  "colors": [[int(s["R%d" % i]), int(s["G%d" % i]), int(s["B%d" % i])] for i in range(int(s["Count"]))]}))
)PY",
                                      {file});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_TRUE(out["sections"].toArray().contains("Other"));
  ASSERT_EQ(out["count"].toInt(), 5);
  for (int i = 0; i < 5; ++i) {
    const TColor c = Style().GetElement(i).Color();
    EXPECT_EQ(out["colors"].toArray()[i].toArray(), (QJsonArray{RedOf(c), GreenOf(c), BlueOf(c)})) << i;
  }
  // A new group and item; the item's tag is its style's place in the list.
  const int group = fGallery.FindGroup("Warm Tones");
  ASSERT_GE(group, 0);
  ASSERT_EQ(fGallery.ItemCount(group), 1);
  EXPECT_EQ(fGallery.ItemCaption(group, 0), "Ember");
  const int tag = fGallery.ItemTag(group, 0);
  // A reference, so the size check at the end sees the list as it is after the second save.
  const auto& styles = fProject.ViewList().ThematicStyle();
  ASSERT_EQ(tag, int(styles.size()) - 1);
  EXPECT_EQ(styles[std::size_t(tag)]->Name(), "Ember");
  EXPECT_EQ(fGallery.SelectedTag(), tag);
  EXPECT_FALSE(clicked);
  // The handler must still be in place once the save is over.
  ASSERT_TRUE(fGallery.fOnItemClick);

  // The same name again (other case and blanks): the picture is redrawn,
  // no item is added.
  Style().SetName(" ember");
  // Black in the first category gives the redrawn picture a pixel that can be told from the old
  // one.
  Style().GetElement(0).SetColor(RGBColor(0, 0, 0));
  fPrompts.QueueFile(file);
  f.btnSave()->click();
  EXPECT_EQ(fGallery.ItemCount(group), 1);
  // Five bands of 17 pixels fill 85 of the 87, so x = 1 falls in the first band, which must now be
  // black.
  EXPECT_EQ(fGallery.ItemGlyph(group, 0).toImage().pixel(1, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(styles.size(), std::size_t(tag) + 1);
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(CustomThematicsFormTest, AFailedSaveIsReportedWithTheFile)
{
  const QString folder = fDir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  // Kept for the whole test, so the folder is read-only while the save runs. The test is skipped
  // where that has no effect, as for a user whom permissions do not bind.
  TReadOnlyFolder locked(folder);
  if (!locked.Locked())
    GTEST_SKIP() << "the folder cannot be made read-only here";
  TCustomThematicsForm& f = Open();
  const QString file = folder + "/Styles.tsf";
  fPrompts.QueueFile(file);
  f.btnSave()->click();
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(fPrompts.fRecords[0].fText.contains(file));
  // The gallery must not offer a style that was not written.
  EXPECT_EQ(fGallery.GroupCount(), 0);
}

TEST_F(CustomThematicsFormTest, CancelRestoresTheStyleOfTheOpening)
{
  // Boundaries moved before opening, away from an even split.
  Style().GetElement(1).SetEndValue(Style().GetElement(1).EndValue() + 1);
  Style().SetName("Mine");
  Style().SetCategory("Set");
  Style().SetReversed(true);
  // Taken after the manual changes above, so Cancel must bring back these uneven boundaries and
  // not a fresh even split.
  const std::vector<TBucket> opening = Buckets(Style());
  const TThematicDistribution distribution = Style().Distribution();

  TCustomThematicsForm& f = Open();
  f.sePoint()->setValue(2);
  f.seMaximum()->setValue(Style().GetElement(1).EndValue() + 2);
  // Makes sure the edit did change something; otherwise the check after Cancel would prove
  // nothing.
  ASSERT_NE(Buckets(Style()), opening);
  f.btnCancel()->click();
  EXPECT_EQ(Buckets(Style()), opening);
  EXPECT_EQ(Style().Name(), "Mine");
  EXPECT_EQ(Style().Category(), "Set");
  EXPECT_TRUE(Style().Reversed());
  EXPECT_EQ(Style().Distribution(), distribution);

  // After a change of the bucket count too.
  TCustomThematicsForm& again = Open();
  // The count is changed on the style directly, behind the form, so the chart has to be rebuilt by
  // hand: nine bars and the transparent series.
  Style().SetCount(9);
  again.BuildChart();
  EXPECT_EQ(again.Chart().SeriesCount(), 10);
  again.reject();
  // Restoring must also bring the number of categories back from nine to five.
  EXPECT_EQ(Buckets(Style()), opening);

  // OK keeps the edit.
  TCustomThematicsForm& kept = Open();
  kept.sePoint()->setValue(2);
  // Worked out before the edit, as the spin box changes the very value it is based on.
  const double end = Style().GetElement(1).EndValue() + 2;
  kept.seMaximum()->setValue(end);
  kept.btnOK()->click();
  EXPECT_EQ(Style().GetElement(1).EndValue(), end);
}

}  // namespace
