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
