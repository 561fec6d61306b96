/*
 * Drives the over/under, thematic and bivariate maps and the hot spot of the territory map through
 * the main window. Commands create the views, the ribbon items are filled from the current view,
 * and changes made in an item's editor or callback are read back from that view. The same ribbon
 * items serve one view after another, so several tests switch views to see that filling an item
 * does not write to the wrong one. The style catalogue and the settings lie in the shared data
 * folder, so the fixture moves them aside and restores them. The lists of data choices and the
 * gallery pictures are checked on their own.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "widgets/CommandRegistry.h"
#include "widgets/PageSelector.h"
#include "widgets/ViewTabBar.h"
#include "commands/CommandCenter.h"
#include "dialogs/CustomThematicsForm.h"
#include "dialogs/tools/BivariateDivideForm.h"
#include "map/view/ThematicMapView.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "views/ViewList.h"

namespace {

// Main-window fixture with a style catalogue that a test can replace. SetCatalogue is meant to be
// called once in a test: a second call would put the test's own Seq.tsf aside as if it were
// installed, and TearDown would then bring it back.
class ThematicViewsApp : public TMainFormTest {
protected:
  // One style file "Seq" with a three-colour style "Greens"; without
  // sections the catalogue is empty.
  // The installed style files and settings are put aside and restored.
  void SetCatalogue(bool withStyle)
  {
    // The folder name ends with a separator, so file names are simply appended to it.
    const QString common = GetDataFolder("Common");
    QDir().mkpath(common);
    // With ".kept" at the end the files no longer match *.tsf and are not loaded as styles.
    for (const QString& f : QDir(common).entryList({"*.tsf"}))
      QFile::rename(common + f, common + f + ".kept");
    QFile::rename(GetIniFileName("Terivane"), GetIniFileName("Terivane") + ".kept");
    fCatalogueSet = true;
    if (withStyle) {
      // The file name gives the style's category and the section its name, which the tests check
      // as "Seq" and "Greens".
      TIniFile file(common + "Seq.tsf", TIniEncoding::ieUtf16);
      file.WriteInteger("Greens", "Count", 3);
      for (int i = 0; i < 3; ++i) {
        // The three colours are (0, 100, 20), (10, 150, 20) and (20, 200, 20), so each one can be
        // recognised.
        file.WriteInteger("Greens", QString("R%1").arg(i), 10 * i);
        file.WriteInteger("Greens", QString("G%1").arg(i), 100 + 50 * i);
        file.WriteInteger("Greens", QString("B%1").arg(i), 20);
      }
      // The values must be in the file before the styles are loaded from it below.
      file.UpdateFile();
    }
    // The window filled its catalogue at start-up from the installed files, so it is loaded again.
    fForm->ViewList()->LoadThematicStyles();
  }
  void TearDown() override
  {
    // Only a test that moved the files may clean up here. For the others this would delete the
    // installed styles and settings.
    if (fCatalogueSet) {
      const QString common = GetDataFolder("Common");
      // The test's own files go first, because QFile::rename does not overwrite and a restore onto
      // an existing name would fail.
      for (const QString& f : QDir(common).entryList({"*.tsf"}))
        QFile::remove(common + f);
      // ".kept" has five characters, so "Seq.tsf.kept" becomes "Seq.tsf" again.
      for (const QString& f : QDir(common).entryList({"*.tsf.kept"}))
        QFile::rename(common + f, common + f.chopped(5));
      // Removes a settings file made while the test ran, so that the one put aside can take its
      // name back.
      QFile::remove(GetIniFileName("Terivane"));
      QFile::rename(GetIniFileName("Terivane") + ".kept", GetIniFileName("Terivane"));
    }
    TMainFormTest::TearDown();
  }
  bool fCatalogueSet = false;
  // A numeric column of the alignment with its decimals and suffix.
  void AddColumn(const QString& name, int decimals, const QString& suffix)
  {
    // Ownership passes to the data definition. Tests add the column before they create a view that
    // should start with it.
    auto column = std::make_unique<TDataDefinitionElement>();
    column->SetName(name);
    column->SetDecimals(decimals);
    column->SetSuffix(suffix);
    fForm->Alignment()->DataDefinition().AddNumeric(std::move(column), true);
  }
  // Runs an add command and returns the view that is current afterwards, which the callers cast to
  // the kind they expect. The checks are EXPECT because an ASSERT cannot be used in a function
  // that returns a value.
  TCustomView* Run(const char* id)
  {
    TCommandRegistry* commands = fForm->Commands();
    commands->UpdateAll();
    EXPECT_TRUE(commands->Action(QString::fromLatin1(id))->isEnabled()) << id;
    EXPECT_TRUE(commands->Execute(QString::fromLatin1(id))) << id;
    return fForm->ViewAt(fForm->CurrentViewIndex());
  }
};

}  // namespace

TEST_F(ThematicViewsApp, AddCommandsCreateTheFourKinds)
{
  SetCatalogue(true);
  auto* ou = dynamic_cast<TTerritoryMapOverUnder*>(Run("actAddHiLoMap"));
  ASSERT_NE(ou, nullptr);
  EXPECT_FALSE(ou->ShowAccounts());
  EXPECT_FALSE(ou->ShowRoads());
  EXPECT_EQ(fForm->ViewKindAt(fForm->CurrentViewIndex()), vkOverUnderMap);

  // Both kinds share the base TThematicMapView, so the same checks serve the zip-code and the
  // territory map.
  for (const char* id : {"actAddZipThematic", "actAddTerritoryTheratic"}) {
    auto* thematic = dynamic_cast<TThematicMapView*>(Run(id));
    ASSERT_NE(thematic, nullptr) << id;
    EXPECT_FALSE(thematic->ShowAccounts());
    EXPECT_FALSE(thematic->ShowPointZips());
    EXPECT_FALSE(thematic->ShowDistricts());
    // A copy of the default gallery style, with the view's own data.
    EXPECT_EQ(thematic->Style()->Name(), "Greens");
    EXPECT_EQ(thematic->Style()->Category(), "Seq");
    ASSERT_EQ(thematic->Style()->Count(), 3);
    // The entry with i = 2 from SetCatalogue: red 10 * 2, green 100 + 50 * 2, blue 20.
    EXPECT_EQ(thematic->Style()->GetElement(2).Color(), RGBColor(20, 200, 20));
    EXPECT_EQ(thematic->Style()->DataType(), thematic->DataType());
    EXPECT_EQ(thematic->Style()->DataIndex(), thematic->DataIndex());
  }
  auto* bivariate = dynamic_cast<TBivariateThematicMap*>(Run("actAddBivariateMap"));
  ASSERT_NE(bivariate, nullptr);
  EXPECT_FALSE(bivariate->ShowAccounts());
  // The map the project opens with, the over/under map, two thematic maps and the bivariate map.
  EXPECT_EQ(fForm->ChromeTabs()->Count(), 5);
  EXPECT_EQ(fForm->CurrentPage(), vpMap);
}

TEST_F(ThematicViewsApp, EmptyCatalogueKeepsTheViewsOwnStyle)
{
  SetCatalogue(false);
  auto* thematic = dynamic_cast<TThematicTerritoryMapView*>(Run("actAddTerritoryTheratic"));
  ASSERT_NE(thematic, nullptr);
  // There is no gallery style to copy, so the view keeps a style without categories or a name.
  EXPECT_EQ(thematic->Style()->Count(), 0);
  EXPECT_TRUE(thematic->Style()->Name().isEmpty());
}

TEST_F(ThematicViewsApp, NewViewCardsAreAvailable)
{
  for (const char* name : {"cardAddHiLoMap", "cardAddZipThematic", "cardAddTerritoryTheratic", "cardAddBivariateMap"}) {
    auto* card = fForm->NewViewPager()->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(card, nullptr) << name;
    EXPECT_TRUE(card->isEnabled()) << name;
  }
}

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>

#include "app/DataLists.h"
#include "widgets/RibbonBar.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/DataDefinition.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"

TEST_F(ThematicViewsApp, DataListsAndTheirMapping)
{
  TSalesForceAlignment& a = *fForm->Alignment();
  a.Account().Segment().Add(std::make_unique<TSegment>("Retail"));
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("Sales");
  a.DataDefinition().AddNumeric(std::move(column), false);
  const int S = a.Account().Segment().Count();
  // The segment for unassigned accounts is there from the start, so adding "Retail" makes two.
  ASSERT_EQ(S, 2);
  const QStringList full = FullDataList(a);
  EXPECT_EQ(full, (QStringList{a.Zipcode().ShapeName() + " Count", a.Account().AccountName() + " Count",
                               "Unassigned Segment Count", "Retail Count", "Sales"}));
  // The account list is the full list without its first entry, the zip-code count. The same choice
  // therefore stands one place lower in it.
  EXPECT_EQ(AccountDataList(a), full.mid(1));
  // Item 0 is the zip-code count and item 1 the account count. The S segments follow from item 2
  // and the numeric columns from item 2 + S, so with S = 2 the first column is item 4.
  const struct {
    TTerritoryDataType type;
    int index, item;
  } cases[] = {{tdtZipCount, 0, 0}, {tdtAccountCount, 0, 1}, {tdtSegmentCount, 0, 2}, {tdtSegmentCount, 1, 3},
               {tdtData, 0, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(FullDataItemOf(c.type, c.index, S), c.item);
    // The way back from item to type and index must give the same pair, since the ribbon uses one
    // direction to fill and the other to write.
    const TDataChoice back = FullDataChoiceAt(c.item, S);
    EXPECT_EQ(back.fType, c.type);
    EXPECT_EQ(back.fIndex, c.index);
  }
  // A type that has no item falls back to item 0, whatever its index.
  EXPECT_EQ(FullDataItemOf(tdtNone, 3, S), 0);
}

TEST_F(ThematicViewsApp, OverUnderItemsFillAndChangeTheView)
{
  // Added before the view is created, so the view starts with this column. One decimal and the
  // suffix " u" give the mask with ".0" and the quoted suffix checked below.
  AddColumn("Sales", 1, " u");
  auto* view = dynamic_cast<TTerritoryMapOverUnder*>(Run("actAddHiLoMap"));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->DataType(), tdtData);
  auto* combo = fForm->findChild<TRibbonCombo*>("beDataToPlot2");
  auto* shading = fForm->findChild<TRibbonCheck*>("beShading");
  auto* lowerValue = fForm->findChild<TRibbonNumberEdit*>("beValue3");
  auto* lowerPercentage = fForm->findChild<TRibbonNumberEdit*>("bePercentage3");
  auto* upperPercentage = fForm->findChild<TRibbonNumberEdit*>("bePercentage4");
  auto* overColor = fForm->findChild<TRibbonColorEdit*>("beColor3");
  ASSERT_TRUE(combo && shading && lowerValue && lowerPercentage && upperPercentage && overColor);
  // Filled from the view, without writing back.
  EXPECT_EQ(combo->Editor()->count(), FullDataList(*fForm->Alignment()).size());
  EXPECT_EQ(combo->Index(), FullDataItemOf(view->DataType(), view->DataIndex(),
                                           fForm->Alignment()->Account().Segment().Count()));
  EXPECT_TRUE(shading->Checked());
  // The ribbon works in percent and the view in fractions, so a stored -0.15 is shown as -15.
  EXPECT_NEAR(lowerPercentage->Value(), -15, 1e-9);
  EXPECT_NEAR(upperPercentage->Value(), 15, 1e-9);
  EXPECT_EQ(overColor->Color(), QColor(0xCC, 0x20, 0x20));
  // The bounds in the column's mask, the percentages signed with their sign.
  EXPECT_EQ(view->Mask(), "#,##0.0\" u\"");
  EXPECT_EQ(lowerValue->DisplayFormat(), view->Mask());
  EXPECT_EQ(lowerValue->Editor()->text(), FormatInMask(view->LowerBoundValue(), view->Mask()));
  EXPECT_EQ(lowerPercentage->Editor()->text(), "-15%");
  EXPECT_EQ(upperPercentage->Editor()->text(), "15%");
  // The percent sign belongs to the display only. While the number is edited it has up to three
  // decimals and no sign for percent.
  EXPECT_EQ(lowerPercentage->EditFormat(), "###0.###");

  // No item selected: nothing changes.
  view->SetDataType(tdtAccountCount, 0);
  // A combo box reports -1 when nothing is selected. The view was set to the account count just
  // before, so a write by the handler would show.
  combo->fOnChange(-1);
  EXPECT_EQ(view->DataType(), tdtAccountCount);
  // The zip-code count: index 0.
  combo->Editor()->setCurrentIndex(1);
  // A combo box reports only a change of its index. Going through 1 first makes sure that the step
  // to 0 is one.
  combo->Editor()->setCurrentIndex(0);
  EXPECT_EQ(view->DataType(), tdtZipCount);
  EXPECT_EQ(view->DataIndex(), 0);
  // Counts are whole numbers, so the column's decimal and suffix are gone from the mask.
  EXPECT_EQ(lowerValue->DisplayFormat(), "#,##0");

  // Percentages are typed with their sign.
  lowerPercentage->Editor()->setText("-30");
  // Typing -30 stores -0.3, and the bound's value shown beside it follows from the view.
  EXPECT_NEAR(view->LowerBoundPercentage(), -0.3, 1e-12);
  EXPECT_NEAR(lowerValue->Value(), view->LowerBoundValue(), 0.01);
  shading->Editor()->setChecked(false);
  EXPECT_FALSE(view->Shading());
  // Calls the handler directly, as the colour picker would after a choice.
  overColor->fOnChange(QColor(0, 255, 0));
  EXPECT_EQ(view->OverColor(), RGBColor(0, 255, 0));
}

TEST_F(ThematicViewsApp, BivariateItemsFillChangeAndReset)
{
  AddColumn("Call Potential", 2, QString());
  auto* view = dynamic_cast<TBivariateThematicMap*>(Run("actAddBivariateMap"));
  ASSERT_NE(view, nullptr);
  // The numeric column added above is the first series, which is why its two decimals appear in
  // the X mask below.
  ASSERT_EQ(view->XSeries(), tdtData);
  auto* x = fForm->findChild<TRibbonCombo*>("beBivariateXDataCombo");
  auto* xDivide = fForm->findChild<TRibbonNumberEdit*>("beXDivide");
  auto* yDivide = fForm->findChild<TRibbonNumberEdit*>("beYDivide");
  auto* lowHigh = fForm->findChild<TRibbonColorEdit*>("ceLowHigh");
  ASSERT_TRUE(x && xDivide && yDivide && lowHigh);
  // The last argument is the number of segments, here only the one for unassigned accounts.
  EXPECT_EQ(x->Index(), FullDataItemOf(view->XSeries(), view->XIndex(), 1));
  // Each break point in its series' mask.
  EXPECT_EQ(xDivide->DisplayFormat(), "#,##0.00");
  EXPECT_EQ(xDivide->Editor()->text(), FormatInMask(view->XDivide(), "#,##0.00"));
  EXPECT_EQ(yDivide->DisplayFormat(), view->YMask());
  EXPECT_EQ(lowHigh->Color(), LayerColor(0xC5EBCC));
  TCommandRegistry* commands = fForm->Commands();
  // The reset buttons show their image only.
  int resets = 0;
  for (const QToolButton* button : fForm->findChildren<QToolButton*>())
    if (button->defaultAction() == commands->Action("actResetXBreakPoint") ||
        button->defaultAction() == commands->Action("actResetYBreakPoint")) {
      // Counted so that the style check cannot pass merely because no button was found.
      ++resets;
      EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
  EXPECT_EQ(resets, 2);
  // Reset is enabled only while the break point is off the median.
  EXPECT_FALSE(commands->Update("actResetXBreakPoint"));
  // Typing writes through to the view at once and moves the break point off the median, which
  // enables the reset.
  xDivide->Editor()->setText("12.5");
  EXPECT_EQ(view->XDivide(), 12.5);
  EXPECT_TRUE(commands->Update("actResetXBreakPoint"));
  ASSERT_TRUE(commands->Execute("actResetXBreakPoint"));
  EXPECT_EQ(view->XDivide(), view->XMedian());
  // The reset changes the view and must also refresh the number in the ribbon.
  EXPECT_NEAR(xDivide->Value(), view->XMedian(), 1e-9);
  EXPECT_FALSE(commands->Update("actResetXBreakPoint"));
  // A series change moves the break point to the new median.
  x->Editor()->setCurrentIndex(1);
  // Item 1 of the full list is the account count. Its mask has no decimals, so the format changes
  // along with the series.
  EXPECT_EQ(view->XSeries(), tdtAccountCount);
  EXPECT_EQ(view->XDivide(), view->XMedian());
  EXPECT_EQ(xDivide->DisplayFormat(), "#,##0");
  lowHigh->fOnChange(QColor(1, 2, 3));
  EXPECT_EQ(view->LoHi(), RGBColor(1, 2, 3));
  // The break-point dialog needs a territory; its refreshes show in the
  // ribbon's break points.
  EXPECT_FALSE(commands->Update("actSetBreakPoints"));
  fForm->CommandCenter().AddTerritory();
  EXPECT_TRUE(commands->Update("actSetBreakPoints"));
  // Moved 3 off the median, since otherwise the check after the dialog would hold even if its
  // reset did nothing.
  view->SetXDivide(view->XMedian() + 3);
  QString caption;
  // Queued before the command because the dialog is modal. If it does not appear, the caption
  // stays empty and the check below fails.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TBivariateDivideForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    caption = form->actResetX()->text();
    form->actResetX()->trigger();
    form->btnOK()->click();
  });
  ASSERT_TRUE(commands->Execute("actSetBreakPoints"));
  EXPECT_EQ(caption, "Reset X Break Point");
  EXPECT_EQ(view->XDivide(), view->XMedian());
  EXPECT_NEAR(xDivide->Value(), view->XMedian(), 1e-9);
  // Handlers leave other kinds of view alone.
  ASSERT_TRUE(commands->Execute("actAddHiLoMap"));
  EXPECT_FALSE(commands->Update("actSetBreakPoints"));
  // The ribbon item is still there, but the over/under map is now current. Item 0 would be the
  // zip-code count, so a write to the bivariate map would be noticed.
  x->fOnChange(0);
  EXPECT_EQ(view->XSeries(), tdtAccountCount);
}

#include "widgets/CommandRegistry.h"

TEST_F(ThematicViewsApp, ThematicItemsFillAndChangeTheView)
{
  // The gallery was filled at start-up from the installed catalogue.
  auto* gallery = fForm->findChild<TRibbonGallery*>("ThematicGallery");
  ASSERT_NE(gallery, nullptr);
  // This test needs the installed styles and so does not call SetCatalogue.
  ASSERT_GT(gallery->GroupCount(), 0);
  EXPECT_EQ(gallery->Columns(), 6);
  auto* zip = dynamic_cast<TThematicZipcodeMapView*>(Run("actAddZipThematic"));
  ASSERT_NE(zip, nullptr);
  auto* data = fForm->findChild<TRibbonCombo*>("beDataToPlot3");
  auto* hide = fForm->findChild<TRibbonCheck*>("beHideUnassigned");
  ASSERT_TRUE(data && hide);
  // This map offers the account list, without the zip-code count, so its items stand one place
  // lower than in the full list.
  EXPECT_EQ(data->Editor()->count(), AccountDataList(*fForm->Alignment()).size());
  EXPECT_TRUE(hide->isEnabled());
  hide->Editor()->setChecked(true);
  EXPECT_TRUE(zip->HideUnassigned());
  // "Unassigned Segment Count" is segment 0; the first item every account.
  data->Editor()->setCurrentIndex(1);
  EXPECT_EQ(zip->DataType(), zdtSegmentCount);
  EXPECT_EQ(zip->DataIndex(), 0);
  data->Editor()->setCurrentIndex(0);
  // An index of -1 stands for no single segment, that is, all accounts together.
  EXPECT_EQ(zip->DataIndex(), -1);
  // The style holds its own copy of the data choice, which has to change together with the view's.
  EXPECT_EQ(zip->Style()->DataIndex(), -1);

  TCommandRegistry* commands = fForm->Commands();
  ASSERT_TRUE(commands->Execute("actEqualCount"));
  // The check marks are brought up to date before they are read.
  commands->UpdateAll();
  EXPECT_TRUE(commands->IsChecked("actEqualCount"));
  EXPECT_FALSE(commands->IsChecked("actEqualRange"));
  // Chosen after Equal Count to show that the two exclude each other. It stays the map's
  // distribution for the dialog below.
  ASSERT_TRUE(commands->Execute("actEqualRange"));
  EXPECT_EQ(zip->Style()->Distribution(), tdEqualRange);
  commands->UpdateAll();
  EXPECT_TRUE(commands->IsChecked("actEqualRange"));
  EXPECT_FALSE(commands->IsChecked("actEqualCount"));
  // Custom Categories edits the current map's style; Cancel leaves it as it
  // was, and Equal Count is checked again from it.
  ASSERT_TRUE(commands->Update("actCustomZipcodeThematic"));
  const int buckets = zip->Style()->Count();
  QString title;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TCustomThematicsForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    title = form->windowTitle();
    // Changes the map's style while the dialog is open, so that Cancel has something to undo.
    zip->Style()->SetCount(buckets + 1);
    form->btnCancel()->click();
  });
  ASSERT_TRUE(commands->Execute("actCustomZipcodeThematic"));
  EXPECT_EQ(title, "Customize Thematic Categories");
  EXPECT_EQ(zip->Style()->Count(), buckets);
  // Equal Range was chosen before the dialog and is still checked after Cancel.
  EXPECT_TRUE(commands->IsChecked("actEqualRange"));

  // A gallery click takes the style's colours.
  gallery->fOnItemClick(gallery->ItemTag(0, 0));
  // An item's tag is the position of its style in the view list's catalogue, so the expected
  // colours are taken from that same entry.
  const TThematicStyle& chosen = *fForm->ViewList()->ThematicStyle()[std::size_t(gallery->ItemTag(0, 0))];
  ASSERT_EQ(zip->Style()->Count(), chosen.Count());
  EXPECT_EQ(zip->Style()->GetElement(0).Color(), chosen.GetElement(0).Color());
  // Read before the command because the installed style decides the starting value. Only the
  // change is checked.
  const bool reversed = zip->Style()->Reversed();
  ASSERT_TRUE(commands->Execute("actReverse"));
  EXPECT_NE(zip->Style()->Reversed(), reversed);
  commands->UpdateAll();
  EXPECT_NE(commands->IsChecked("actReverse"), reversed);

  // The territory thematic map: Hide Unassigned unchecked and disabled; the
  // zip-code map keeps its flag.
  ASSERT_NE(dynamic_cast<TThematicTerritoryMapView*>(Run("actAddTerritoryTheratic")), nullptr);
  // Both maps share this one check box. Clearing it for the territory map must not be taken for a
  // user's change and written to the zip-code map, which keeps its true.
  EXPECT_FALSE(hide->isEnabled());
  EXPECT_FALSE(hide->Checked());
  EXPECT_TRUE(zip->HideUnassigned());
  // The distribution commands serve both thematic maps but not the over/under map added next.
  EXPECT_TRUE(commands->Update("actEqualRange"));
  ASSERT_TRUE(commands->Execute("actAddHiLoMap"));
  EXPECT_FALSE(commands->Update("actEqualRange"));
  EXPECT_FALSE(commands->Update("actCustomZipcodeThematic"));
}

TEST(ThematicGalleryGlyph, BandsAndEmptyStyle)
{
  TThematicStyle empty;
  const QImage white = ThematicStyleGlyph(empty).toImage();
  EXPECT_EQ(white.size(), QSize(87, 45));
  // Two opposite corners and the middle stand for the whole picture: a style without categories
  // gives plain white.
  for (const QPoint& p : {QPoint(0, 0), QPoint(43, 22), QPoint(86, 44)})
    EXPECT_EQ(white.pixel(p), qRgb(255, 255, 255));
  TThematicStyle style;
  style.SetCount(4);  // 87 div 4 = 21, starting at (87 mod 4) div 2 = 1
  // Red rises by 10 with each band, so a pixel tells which band it belongs to.
  for (int i = 0; i < 4; ++i)
    style.GetElement(i).SetColor(RGBColor(10 * i, 0, 200));
  const QImage bands = ThematicStyleGlyph(style).toImage();
  // The four bands take 4 * 21 = 84 of the 87 columns. Column 0 stays white, the bands cover 1 to
  // 21, 22 to 42, 43 to 63 and 64 to 84, and columns 85 and 86 are white again.
  EXPECT_EQ(bands.pixel(0, 10), qRgb(255, 255, 255));
  EXPECT_EQ(bands.pixel(1, 10), qRgb(0, 0, 200));
  EXPECT_EQ(bands.pixel(22, 10), qRgb(10, 0, 200));
  EXPECT_EQ(bands.pixel(84, 43), qRgb(30, 0, 200));
  EXPECT_EQ(bands.pixel(85, 10), qRgb(255, 255, 255));
  EXPECT_EQ(bands.pixel(40, 44), qRgb(255, 255, 255));  // one pixel above the bottom
}

#include <QDoubleSpinBox>

#include "geometry/GeoShape.h"
#include "map/view/TerritoryMapView.h"
#include "model/Account.h"

TEST_F(ThematicViewsApp, HotspotGroupFollowsTheTerritoryMap)
{
  TSalesForceAlignment& a = *fForm->Alignment();
  // View 0 is the territory map that the project opens with.
  auto* view = dynamic_cast<TTerritoryMapView*>(fForm->ViewAt(0));
  ASSERT_NE(view, nullptr);
  TCommandRegistry* commands = fForm->Commands();
  // A project without accounts and numeric data: no hot spot.
  ASSERT_EQ(a.DataDefinition().NumericCount(), 0);
  ASSERT_EQ(a.Account().Count(), 0);
  EXPECT_FALSE(commands->Update("actShowHotspot"));
  auto column = std::make_unique<TDataDefinitionElement>();
  column->SetName("Sales");
  // One numeric column is enough to make the hot spot available, even without accounts.
  a.DataDefinition().AddNumeric(std::move(column), false);
  QAction* show = commands->Action("actShowHotspot");
  EXPECT_EQ(show->shortcutContext(), Qt::WindowShortcut);
  EXPECT_EQ(show->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
  auto* data = fForm->findChild<TRibbonCombo*>("cbHotspot");
  auto* contrast = fForm->findChild<TRibbonSpinEdit*>("seHotspotContrast");
  ASSERT_TRUE(data && contrast);
  EXPECT_TRUE(commands->Update("actShowHotspot"));
  // The command is available, but its data and contrast items stay off until the hot spot is
  // shown.
  EXPECT_FALSE(data->isEnabled());
  EXPECT_FALSE(contrast->isEnabled());
  ASSERT_TRUE(commands->Execute("actShowHotspot"));
  EXPECT_TRUE(view->ShowHotspot());
  // Called for its side effect: updating the command also sets the enabled state of the two items.
  commands->Update("actShowHotspot");
  EXPECT_TRUE(data->isEnabled());
  EXPECT_TRUE(contrast->isEnabled());

  // Refilled from the view when it is shown again; an index beyond the items
  // selects the last one.
  view->SetHotspot(hvData, 9);
  // Another view is brought forward and the map shown again, which makes the ribbon refill from
  // the map.
  ASSERT_TRUE(commands->Execute("actAddHiLoMap"));
  fForm->ChromeTabs()->SetActiveIndex(0);
  const QStringList items = AccountDataList(a);
  EXPECT_EQ(data->Editor()->count(), items.size());
  // The list has the account count, the unassigned segment and "Sales". Index 9 is beyond these,
  // so the last item, 2, is selected.
  EXPECT_EQ(data->Index(), items.size() - 1);
  data->Editor()->setCurrentIndex(1);
  // Item 1 is the first segment, so the index within the segments is 0.
  EXPECT_EQ(view->HotspotVariable(), hvSegment);
  EXPECT_EQ(view->HotspotIndex(), 0);
  data->Editor()->setCurrentIndex(0);
  EXPECT_EQ(view->HotspotVariable(), hvAccounts);
  contrast->Editor()->setValue(40);
  // The ribbon takes percent and the view keeps a fraction, so 40 becomes 0.4.
  EXPECT_DOUBLE_EQ(view->HotspotContrast(), 0.4);
  // The command is a toggle: running it a second time hides the hot spot.
  ASSERT_TRUE(commands->Execute("actShowHotspot"));
  EXPECT_FALSE(view->ShowHotspot());
}
