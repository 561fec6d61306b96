#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "AppTestSupport.h"
#include "app/MainForm.h"
#include "app/ui/CommandRegistry.h"
#include "app/ui/PageSelector.h"
#include "app/ui/ViewTabBar.h"
#include "map/view/ThematicMapView.h"
#include "support/Files.h"
#include "support/IniFile.h"
#include "views/ViewList.h"

namespace {

class ThematicViewsApp : public TMainFormTest {
protected:
  // One style file "Seq" with a three-colour style "Greens"; without
  // sections the catalogue is empty.
  void SetCatalogue(bool withStyle)
  {
    const QString common = GetDataFolder("Common");
    QDir().mkpath(common);
    for (const QString& f : QDir(common).entryList({"*.tsf"}))
      QFile::remove(common + f);
    QFile::remove(GetIniFileName("Terivane"));
    if (withStyle) {
      TIniFile file(common + "Seq.tsf", TIniEncoding::ieUtf16);
      file.WriteInteger("Greens", "Count", 3);
      for (int i = 0; i < 3; ++i) {
        file.WriteInteger("Greens", QString("R%1").arg(i), 10 * i);
        file.WriteInteger("Greens", QString("G%1").arg(i), 100 + 50 * i);
        file.WriteInteger("Greens", QString("B%1").arg(i), 20);
      }
      file.UpdateFile();
    }
    fForm->ViewList()->LoadThematicStyles();
  }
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
    EXPECT_EQ(thematic->Style()->GetElement(2).Color(), RGBColor(20, 200, 20));
    EXPECT_EQ(thematic->Style()->DataType(), thematic->DataType());
    EXPECT_EQ(thematic->Style()->DataIndex(), thematic->DataIndex());
  }
  auto* bivariate = dynamic_cast<TBivariateThematicMap*>(Run("actAddBivariateMap"));
  ASSERT_NE(bivariate, nullptr);
  EXPECT_FALSE(bivariate->ShowAccounts());
  EXPECT_EQ(fForm->ChromeTabs()->Count(), 5);
  EXPECT_EQ(fForm->CurrentPage(), vpMap);
}

TEST_F(ThematicViewsApp, EmptyCatalogueKeepsTheViewsOwnStyle)
{
  SetCatalogue(false);
  auto* thematic = dynamic_cast<TThematicTerritoryMapView*>(Run("actAddTerritoryTheratic"));
  ASSERT_NE(thematic, nullptr);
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
#include "app/ui/RibbonBar.h"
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
  ASSERT_EQ(S, 2);
  const QStringList full = FullDataList(a);
  EXPECT_EQ(full, (QStringList{a.Zipcode().ShapeName() + " Count", a.Account().AccountName() + " Count",
                               "Unassigned Segment Count", "Retail Count", "Sales"}));
  EXPECT_EQ(AccountDataList(a), full.mid(1));
  const struct {
    TTerritoryDataType type;
    int index, item;
  } cases[] = {{tdtZipCount, 0, 0}, {tdtAccountCount, 0, 1}, {tdtSegmentCount, 0, 2}, {tdtSegmentCount, 1, 3},
               {tdtData, 0, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(FullDataItemOf(c.type, c.index, S), c.item);
    const TDataChoice back = FullDataChoiceAt(c.item, S);
    EXPECT_EQ(back.fType, c.type);
    EXPECT_EQ(back.fIndex, c.index);
  }
  EXPECT_EQ(FullDataItemOf(tdtNone, 3, S), 0);
}

TEST_F(ThematicViewsApp, OverUnderItemsFillAndChangeTheView)
{
  auto* view = dynamic_cast<TTerritoryMapOverUnder*>(Run("actAddHiLoMap"));
  ASSERT_NE(view, nullptr);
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
  EXPECT_NEAR(lowerPercentage->Value(), -15, 1e-9);
  EXPECT_NEAR(upperPercentage->Value(), 15, 1e-9);
  EXPECT_EQ(overColor->Color(), QColor(0xCC, 0x20, 0x20));

  // No item selected: nothing changes.
  view->SetDataType(tdtAccountCount, 0);
  combo->fOnChange(-1);
  EXPECT_EQ(view->DataType(), tdtAccountCount);
  // The zip-code count: index 0.
  combo->Editor()->setCurrentIndex(1);
  combo->Editor()->setCurrentIndex(0);
  EXPECT_EQ(view->DataType(), tdtZipCount);
  EXPECT_EQ(view->DataIndex(), 0);

  // Percentages are typed with their sign.
  lowerPercentage->Editor()->setText("-30");
  EXPECT_NEAR(view->LowerBoundPercentage(), -0.3, 1e-12);
  EXPECT_NEAR(lowerValue->Value(), view->LowerBoundValue(), 0.01);
  shading->Editor()->setChecked(false);
  EXPECT_FALSE(view->Shading());
  overColor->fOnChange(QColor(0, 255, 0));
  EXPECT_EQ(view->OverColor(), RGBColor(0, 255, 0));
}

TEST_F(ThematicViewsApp, BivariateItemsFillChangeAndReset)
{
  auto* view = dynamic_cast<TBivariateThematicMap*>(Run("actAddBivariateMap"));
  ASSERT_NE(view, nullptr);
  auto* x = fForm->findChild<TRibbonCombo*>("beBivariateXDataCombo");
  auto* xDivide = fForm->findChild<TRibbonNumberEdit*>("beXDivide");
  auto* lowHigh = fForm->findChild<TRibbonColorEdit*>("ceLowHigh");
  ASSERT_TRUE(x && xDivide && lowHigh);
  EXPECT_EQ(x->Index(), FullDataItemOf(view->XSeries(), view->XIndex(), 1));
  EXPECT_EQ(lowHigh->Color(), LayerColor(0xC5EBCC));
  TCommandRegistry* commands = fForm->Commands();
  // Reset is enabled only while the break point is off the median.
  EXPECT_FALSE(commands->Update("actResetXBreakPoint"));
  xDivide->Editor()->setText("12.5");
  EXPECT_EQ(view->XDivide(), 12.5);
  EXPECT_TRUE(commands->Update("actResetXBreakPoint"));
  ASSERT_TRUE(commands->Execute("actResetXBreakPoint"));
  EXPECT_EQ(view->XDivide(), view->XMedian());
  EXPECT_NEAR(xDivide->Value(), view->XMedian(), 1e-9);
  EXPECT_FALSE(commands->Update("actResetXBreakPoint"));
  // A series change moves the break point to the new median.
  x->Editor()->setCurrentIndex(1);
  EXPECT_EQ(view->XSeries(), tdtAccountCount);
  EXPECT_EQ(view->XDivide(), view->XMedian());
  lowHigh->fOnChange(QColor(1, 2, 3));
  EXPECT_EQ(view->LoHi(), RGBColor(1, 2, 3));
  // The break-point dialog is not available yet.
  EXPECT_FALSE(commands->Update("actSetBreakPoints"));
  // Handlers leave other kinds of view alone.
  ASSERT_TRUE(commands->Execute("actAddHiLoMap"));
  x->fOnChange(0);
  EXPECT_EQ(view->XSeries(), tdtAccountCount);
}
