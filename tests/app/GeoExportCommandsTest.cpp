#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/MapPaintBox.h"
#include "app/ui/CommandRegistry.h"
#include "app/ui/RadialMenu.h"
#include "commands/CommandCenter.h"
#include "export/ui/ExportGeoForm.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"

namespace {

class GeoExportCommands : public TMainFormTest {
protected:
  void SetUp() override
  {
    TMainFormTest::SetUp();
    ZoomToEasternKansas(*fForm);
    fForm->Alignment()->Territory().SetTerritoryName("Area/Zone");
    fForm->Alignment()->Territory().SetTerritoryNamePlural("Areas: All");
  }

  TCommandRegistry& Commands() const { return *fForm->Commands(); }
  bool Run(const char* id) const { return Commands().Execute(QString::fromLatin1(id)); }

  TTerritory* Territory(const char* county, const QString& name) const
  {
    TCommandCenter& center = fForm->CommandCenter();
    TTerritory* territory = center.AddTerritory();
    territory->SetName(name);
    if (county) {
      TTerritoryZips zips;
      zips.Add(fForm->Alignment()->Zipcode().Find(QString::fromLatin1(county), false));
      center.AssignZips(territory, zips);
    }
    return territory;
  }

  QJsonDocument ReadJson(const QString& fileName, QByteArray* raw = nullptr) const
  {
    QFile f(fileName);
    const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (raw)
      *raw = text;
    return QJsonDocument::fromJson(text);
  }

  QTemporaryDir fDir;
};

TEST_F(GeoExportCommands, GeoJSONOfAllTerritoriesIsCompactAndSkipsShapelessOnes)
{
  EXPECT_FALSE(Commands().Update("actExportGeoJSON"));
  Territory(nullptr, "Empty");
  // Territories without shapes: no dialog, nothing said.
  EXPECT_TRUE(Commands().Update("actExportGeoJSON"));
  ASSERT_TRUE(Run("actExportGeoJSON"));
  EXPECT_TRUE(fPrompts.fFileRecords.empty());
  EXPECT_TRUE(fPrompts.fRecords.empty());

  Territory(kShawnee, "West");
  Territory(kDouglas, "Middle");
  const QString file = fDir.filePath("all.geojson");
  fPrompts.QueueFile(file);
  ASSERT_TRUE(Run("actExportGeoJSON"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const TScriptedPrompts::TFileRecord& r = fPrompts.fFileRecords[0];
  EXPECT_EQ(r.fKind, TScriptedPrompts::TFileRecord::fdSave);
  EXPECT_EQ(r.fTitle, "Save Areas: All as a GeoJSON file");
  EXPECT_EQ(r.fFileName, "Areas - All.geojson");
  EXPECT_EQ(r.fDefaultExtension, ".geojson");
  ASSERT_EQ(r.fTypes.size(), 1u);
  EXPECT_EQ(r.fTypes[0].fCaption, "GeoJSON File");
  EXPECT_EQ(r.fTypes[0].fMask, "*.geojson");
  QByteArray raw;
  const QJsonObject doc = ReadJson(file, &raw).object();
  EXPECT_FALSE(raw.contains('\n'));
  EXPECT_EQ(doc["type"], "FeatureCollection");
  QStringList names;
  for (const QJsonValue& f : doc["features"].toArray())
    names << f.toObject()["properties"].toObject()["Area/Zone Name"].toString();
  EXPECT_EQ(names, (QStringList{"West", "Middle"}));
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

TEST_F(GeoExportCommands, TerritoryMenuWritesOneFeature)
{
  EXPECT_FALSE(Commands().Contains("actExportTerritoryGeoJSON"));
  TTerritory* territory = Territory(kDouglas, "North <East>");
  QTest::mousePress(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
  QTest::mouseRelease(fForm->MapPaintBox(), Qt::RightButton, Qt::NoModifier, ZipPixel(*fForm, kDouglas));
  fForm->TerritoryRadialMenu()->Close();
  ASSERT_EQ(fForm->RadialTerritory(), territory);
  const QString file = fDir.filePath("one.geojson");
  fPrompts.QueueFile(file);
  EXPECT_TRUE(Commands().Update("actExportGeoJSONTerritory"));
  ASSERT_TRUE(Run("actExportGeoJSONTerritory"));
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fFileRecords[0].fTitle, "Save Area/Zone as a GeoJSON file");
  EXPECT_EQ(fPrompts.fFileRecords[0].fFileName, "Area-Zone - North (East).geojson");
  EXPECT_EQ(fForm->RadialTerritory(), nullptr);
  QByteArray raw;
  const QJsonObject feature = ReadJson(file, &raw).object();
  EXPECT_FALSE(raw.contains('\n'));
  EXPECT_EQ(feature["type"], "Feature");
  EXPECT_EQ(feature["properties"].toObject()["Area/Zone ID"], territory->ID());
  EXPECT_EQ(feature["properties"].toObject()["fill-opacity"], 0.5);
}

TEST_F(GeoExportCommands, ExportGeographyShapesOpensTheWizardFromTheAdministratorTools)
{
  QAction* action = Commands().Action("actExportGeoFiles");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text(), "Export Geography Shapes");
  EXPECT_TRUE(fForm->AdminToolsMenu()->actions().contains(action));
  EXPECT_FALSE(Commands().Update("actExportGeoFiles"));
  Territory(kJohnson, "East");
  EXPECT_TRUE(Commands().Update("actExportGeoFiles"));
  QString caption;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TExportGeoForm*>(QApplication::activeModalWidget());
    if (!form)
      return;
    caption = form->cbTerritories()->text();
    form->Cancel();
  });
  ASSERT_TRUE(Run("actExportGeoFiles"));
  EXPECT_EQ(caption, "Areas: All");
  EXPECT_EQ(fForm->FreezeDepth(), 0);
  EXPECT_TRUE(fPrompts.fRecords.empty());
}

} // namespace
