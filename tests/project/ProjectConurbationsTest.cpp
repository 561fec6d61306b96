// The project loads the conurbations file beside its geography and tags the
// zip codes; a damaged file makes opening fail with both file names.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "optimizer/OptConurbations.h"
#include "project/Project.h"
#include "support/Prompts.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// The grid's west half (columns 0-2) and east half (3-5) in true latitude;
// with "damaged" a link to an unknown ID.
const char* const kHalves = R"PY(
import json, sys
def half(x0, x1):
    return [[[x0, 30], [x0, 33], [x1, 33], [x1, 30], [x0, 30]]]
links = [{"Conurbation 1": "West", "Conurbation 2": "East", "Link Value": 3}]
if sys.argv[2] == "damaged":
    links.append({"Conurbation 1": "West", "Conurbation 2": "North", "Link Value": 1})
doc = {"Conurbations": [{"ID": "West", "Shape": half(-100, -98.5)}, {"ID": "East", "Shape": half(-98.5, -97)}],
       "Links": links}
with open(sys.argv[1], "w", encoding="utf-8-sig") as f:
    json.dump(doc, f)
)PY";

QString ConurbationsFile(const TBaseGeography& geography)
{
  QString name = geography.FileName();
  return name.left(name.lastIndexOf('.')) + ".conurbations";
}

void WriteHalves(const TBaseGeography& geography, const char* kind)
{
  const TPeerResult r = RunPeerPython(kHalves, {ConurbationsFile(geography), kind});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
}

}  // namespace

TEST(ProjectConurbations, LoadedWithTheGeographyTaggingTheZipCodesAndWithTheProjectFile)
{
  QTemporaryDir dir;
  const TBaseGeography geography = WriteAlignmentGrid(dir.path(), 1);
  TBaseGeographyList catalogue(false, dir.path() + "/none");
  auto entry = std::make_unique<TBaseGeography>(geography.FileName());
  catalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);

  TProject plain;
  EXPECT_EQ(plain.Conurbations(), nullptr);
  plain.LoadBaseGeography(geography);
  EXPECT_EQ(plain.Conurbations(), nullptr);
  EXPECT_EQ(plain.Alignment().Zipcode().Zipcode(Code(0))->ConurbationIndex(), -1);

  ASSERT_NO_FATAL_FAILURE(WriteHalves(geography, "plain"));
  TProject project;
  project.LoadBaseGeography(geography);
  ASSERT_NE(project.Conurbations(), nullptr);
  EXPECT_EQ(project.Conurbations()->ConurbationList().size(), 2u);
  EXPECT_EQ(project.Conurbations()->LinkList().size(), 1u);
  const TAlignmentZipcodes& zips = project.Alignment().Zipcode();
  for (int k = 0; k < 36; ++k)
    EXPECT_EQ(zips.Zipcode(Code(k))->ConurbationIndex(), k % 6 < 3 ? 0 : 1) << k;
  // The point unit lies in the west half.
  EXPECT_EQ(zips.Zipcode("28001")->ConurbationIndex(), 0);

  const QString saved = dir.filePath("p.json");
  project.SaveJSON(saved);

  // Moved to another version of the geography, the new zip codes are tagged
  // with the same conurbations.
  {
    TProject moved;
    moved.LoadBaseGeography(geography);
    moved.UpdateGeography(WriteAlignmentGrid(dir.path(), 2));
    ASSERT_NE(moved.Conurbations(), nullptr);
    EXPECT_EQ(moved.Alignment().Zipcode().Zipcode("29007")->ConurbationIndex(), 0);
    // East of the grid, outside both halves: the nearest tagged zip code's.
    EXPECT_EQ(moved.Alignment().Zipcode().Zipcode("29100")->ConurbationIndex(), 1);
  }
  std::unique_ptr<TProject> opened = TProject::OpenFile(saved, catalogue);
  ASSERT_NE(opened->Conurbations(), nullptr);
  EXPECT_EQ(opened->Alignment().Zipcode().Zipcode(Code(5))->ConurbationIndex(), 1);
  opened->Clear();
  EXPECT_EQ(opened->Conurbations(), nullptr);

  // A damaged file is reported once, naming it, and left out: the project
  // opens without natural boundaries; the open project keeps its own.
  ASSERT_NO_FATAL_FAILURE(WriteHalves(geography, "damaged"));
  TScriptedPrompts prompts;
  TPromptsScope scope(&prompts);
  std::unique_ptr<TProject> damaged = TProject::OpenFile(saved, catalogue);
  EXPECT_EQ(damaged->Conurbations(), nullptr);
  EXPECT_EQ(damaged->Alignment().Zipcode().Zipcode(Code(5))->ConurbationIndex(), -1);
  TProject fresh;
  fresh.LoadBaseGeography(geography);
  EXPECT_EQ(fresh.Conurbations(), nullptr);
  int reports = 0;
  for (const auto& r : prompts.fRecords)
    if (r.fText.contains(ConurbationsFile(geography))) {
      ++reports;
      EXPECT_TRUE(r.fText.contains("Item not found")) << r.fText.toStdString();
    }
  EXPECT_EQ(reports, 1);
  ASSERT_NE(project.Conurbations(), nullptr);
  EXPECT_EQ(project.Conurbations()->ConurbationList().size(), 2u);
}
