/*
 * Exercises a list of map layers loaded from a folder: sorting, lookup, the filter layer, and two
 * ways of saving, a binary stream and JSON. Each test writes its layer files to a temporary folder
 * and then builds a master list, whose constructor loads them. Further lists are built from the
 * master as a view, or from a folder to receive saved data or to supply replacement layers. Much
 * of the checking is by pointer, since it matters which list holds a layer object.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestSupport.h"

#include "map/layers/StaticLayerList.h"
#include "support/Prompts.h"
#include "support/Streams.h"

namespace {

// Writes a library layer file with an ini of its own.
void WriteLayer(const QString& folder, const QString& name, const QString& id, int zOrder)
{
  TStaticLayer layer(nullptr);
  layer.SetName(name);
  layer.SetUniqueID(id);
  layer.SetZOrder(zOrder);
  layer.SaveToFile(folder + "/" + name + ".sbf", true);
}

TEST(StaticLayerList, LoadsSortsFindsAndFilters)
{
  QTemporaryDir dir;
  // The files are written as b, a, c and their names sort as a, b, c, so the order IDC, IDA, IDB
  // can only come from the Z order.
  WriteLayer(dir.path(), "b", "IDB", 2);
  WriteLayer(dir.path(), "a", "IDA", 1);
  WriteLayer(dir.path(), "c", "IDC", 0);
  TStaticLayerList master(dir.path(), nullptr);
  ASSERT_EQ(master.Count(), 3);
  EXPECT_EQ(master.Items(0)->UniqueID(), "IDC");
  EXPECT_EQ(master.Items(1)->UniqueID(), "IDA");
  EXPECT_EQ(master.Items(2)->UniqueID(), "IDB");
  EXPECT_EQ(master.Find("IDA"), master.Items(1));
  EXPECT_EQ(master.Find("ida"), nullptr);
  ASSERT_NE(master.FilterLayer(), nullptr); // the first layer added
  master.SetFilterLayer(master.Items(2));
  master.ReZOrder();
  EXPECT_EQ(master.Items(2)->ZOrder(), 2);

  // A view shows the AutoLoad layers; its first becomes its filter layer.
  master.Items(0)->SetAutoLoad(true);
  master.Items(2)->SetAutoLoad(true);
  TStaticLayerList view(master);
  ASSERT_EQ(view.Count(), 2);
  EXPECT_FALSE(view.OwnsLayers());
  EXPECT_EQ(view.FilterLayer(), master.Items(0));
  // The view lists two of the master's three layers, so some are visible but not all.
  EXPECT_FALSE(view.AllVisible());
  EXPECT_TRUE(view.SomeVisible());
  EXPECT_TRUE(master.AllVisible());
  // The view doesn't own its layers, so extracting one here leaves it in the master, and the
  // master's Items(2) is still the filter layer set earlier.
  view.Extract(master.Items(0));
  EXPECT_EQ(view.FilterLayer(), nullptr); // no longer listed
  // The owning list clears its filter layer when it loses it.
  TStaticLayer* filter = master.Items(2);
  master.Extract(filter);
  EXPECT_EQ(master.FilterLayer(), nullptr);
  // The extracted layer is handed back to the list that owned it. Adding it to a list that already
  // has layers doesn't make it the filter layer again.
  master.Add(filter);
  EXPECT_EQ(master.FilterLayer(), nullptr);
}

TEST(StaticLayerList, CustomLayersSurviveTheLegacyStreamAndAGeographyChange)
{
  QTemporaryDir oldDir, newDir;
  WriteLayer(oldDir.path(), "counties", "COUNTIES", 0);
  WriteLayer(oldDir.path(), "gone", "GONE", 1);
  WriteLayer(newDir.path(), "counties", "COUNTIES", 0);
  WriteLayer(newDir.path(), "fresh", "FRESH", 1);
  TStaticLayerList master(oldDir.path(), nullptr);
  auto custom = new TStaticLayer(nullptr);
  custom->SetCustomLayer(true);
  custom->SetName("Territories 2026");
  master.Insert(1, custom);
  master.SetFilterLayer(custom);

  QByteArray bytes;
  TBinaryWriter writer(bytes);
  master.Put(writer);
  TStaticLayerList loaded(oldDir.path(), nullptr);
  TBinaryReader reader(bytes);
  // The constructor has already loaded the two folder layers. Get puts the streamed custom layer
  // ahead of them, although it stood at index 1 in the master.
  loaded.Get(reader);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_TRUE(loaded.Items(0)->CustomLayer());
  EXPECT_EQ(loaded.Items(0)->Name(), "Territories 2026");
  EXPECT_EQ(loaded.FilterLayer(), loaded.Items(0));

  master.SetFilterLayer(master.Find("COUNTIES"));
  TStaticLayerList fresh(newDir.path(), nullptr);
  // Taken before Update, because the matched layer moves to the master and a later Find on fresh
  // would miss it.
  TStaticLayer* newCounties = fresh.Find("COUNTIES");
  // Layers are matched by unique ID. COUNTIES is replaced by the new object, which also takes over
  // as filter layer; GONE is dropped, FRESH is not brought in, and the custom layer stays.
  master.Update(fresh);
  ASSERT_EQ(master.Count(), 2);
  EXPECT_EQ(master.Items(0), newCounties);
  EXPECT_EQ(master.Items(1), custom);
  EXPECT_EQ(master.FilterLayer(), newCounties);
  EXPECT_EQ(master.Find("GONE"), nullptr);
  EXPECT_EQ(master.Find("FRESH"), nullptr);
  EXPECT_EQ(fresh.Count(), 1); // the matched layer left the new list
}

TEST(StaticLayerList, JsonFormRoundTrip)
{
  QTemporaryDir dir;
  WriteLayer(dir.path(), "counties", "COUNTIES", 0);
  TStaticLayerList master(dir.path(), nullptr);
  master.Items(0)->SetLineWidth(6);
  master.Items(0)->SetColor(0xABCDEF);
  auto custom = new TStaticLayer(nullptr);
  custom->SetCustomLayer(true);
  custom->SetName("Regions");
  auto element = std::make_unique<TStaticElement>();
  element->SetName("North");
  element->SetAppearsAt(12);
  auto part = std::make_unique<TGeoPart>();
  for (const auto& [lon, lat] : std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})
    part->AddPoint(lon, lat);
  element->Shape().Add(std::move(part));
  custom->Add(std::move(element));
  master.Add(custom);
  master.SetFilterLayer(custom);
  TJsonWriter writer(false);
  master.WriteProperties(writer);
  const QByteArray text = writer.Text();
  // A custom layer has no file in the folder, so the text must carry its elements too. A folder
  // layer appears as properties keyed by its unique ID, applied on reading to the layer loaded
  // from the file.
  EXPECT_TRUE(text.startsWith("{\"Custom Static Layers\":[{\"Name\":\"Regions\",\"Unique ID\":")) << text.constData();
  EXPECT_TRUE(text.contains("\"Properties of Static Layers\":{\"COUNTIES\":{\"Name\":\"counties\""));
  EXPECT_TRUE(text.contains("\"Line Width\":6"));

  TStaticLayerList loaded(dir.path(), nullptr);
  const TJsonDocument doc = JsonParse(text);
  loaded.ReadProperties(doc);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_TRUE(loaded.Items(0)->CustomLayer());
  EXPECT_EQ(loaded.Items(0)->UniqueID(), custom->UniqueID());
  ASSERT_EQ(loaded.Items(0)->Count(), 1);
  EXPECT_EQ(loaded.Items(0)->GetElement(0).Name(), "North");
  // No ID was set on the element, so its name serves as the ID.
  EXPECT_EQ(loaded.Items(0)->GetElement(0).ID(), "North");
  EXPECT_EQ(loaded.Items(0)->GetElement(0).AppearsAt(), 12);
  EXPECT_EQ(loaded.Items(0)->GetElement(0).Shape().Count(), 1);
  EXPECT_EQ(loaded.Items(1)->LineWidth(), 6);
  EXPECT_EQ(loaded.Items(1)->Color(), 0xABCDEFu);
  EXPECT_EQ(loaded.FilterLayer(), loaded.Items(0));
}

} // namespace

// A damaged layer file in the folder is reported once, naming it, and left
// out; the others load.
TEST(StaticLayerList, DamagedLayerIsReportedAndLeftOut)
{
  QTemporaryDir dir;
  WriteLayer(dir.path(), "a", "IDA", 1);
  const QString bad = dir.filePath("nan.sbf");
  ASSERT_TRUE(QFile::copy(TestDataPath("damaged/nan-centre.sbf"), bad));
  TScriptedPrompts prompts;
  // The scope has to be in place before the list is built, since the constructor does the loading
  // and raises the prompt.
  TPromptsScope scope(&prompts);
  TStaticLayerList master(dir.path(), nullptr);
  ASSERT_EQ(master.Count(), 1);
  EXPECT_EQ(master.Items(0)->UniqueID(), "IDA");
  ASSERT_EQ(prompts.fRecords.size(), 1u);
  EXPECT_EQ(prompts.fRecords[0].fKind, TPromptKind::pkError);
  EXPECT_TRUE(prompts.fRecords[0].fText.contains(bad)) << prompts.fRecords[0].fText.toStdString();
  EXPECT_TRUE(prompts.fRecords[0].fText.contains("not a finite number")) << prompts.fRecords[0].fText.toStdString();
}
