// The project loads the islands file beside its geography, with the
// geography and when a project file is opened.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "model/SalesForceAlignment.h"
#include "optimizer/Islands.h"
#include "project/Project.h"
#include "tests/common/TestSupport.h"
#include "tests/model/AlignmentFixture.h"

namespace {

// Writes an islands file with a single box, half a degree on each side, to the path given as the
// first argument.
const char* const kOneIsland = R"PY(
import json, sys
json.dump({"Islands": [{"Name": "Key", "Status": "isDedicated",
                        "Box": {"Minimum": [-100, 30], "Maximum": [-99.5, 30.5]}}]}, open(sys.argv[1], "w"))
)PY";

}  // namespace

// Loads the same geography at four moments: before an islands file exists, after it is written,
// through a saved project, and after the file is removed.
TEST(ProjectIslands, LoadedWithTheGeographyAndWithTheProjectFile)
{
  QTemporaryDir dir;
  const TBaseGeography geography = WriteAlignmentGrid(dir.path(), 1);
  TBaseGeographyList catalogue(false, dir.path() + "/none");
  auto entry = std::make_unique<TBaseGeography>(geography.FileName());
  catalogue.GetCountry(entry->Country())->GetBaseGeographyType(entry->ShapeTypeID())->Add(std::move(entry), false);

  TProject plain;
  EXPECT_EQ(plain.Islands().Count(), 0);
  plain.LoadBaseGeography(geography);
  EXPECT_EQ(plain.Islands().Count(), 0);

  // The geography was loaded above without this file, so the islands found from here on come from
  // the new file alone.
  const TPeerResult r = RunPeerPython(kOneIsland, {TIslandList::FileName(geography.FileName())});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  TProject project;
  project.LoadBaseGeography(geography);
  ASSERT_EQ(project.Islands().Count(), 1);
  EXPECT_EQ(project.Islands()[0]->Name(), "Key");
  EXPECT_EQ(project.Islands()[0]->Status(), isDedicated);
  // The box takes in the first grid code but not the second. Island indexes count from 0, and -1
  // marks a zip code on no island.
  EXPECT_EQ(project.Alignment().Zipcode().Zipcode(Code(0))->IslandIndex(), 0);
  EXPECT_EQ(project.Alignment().Zipcode().Zipcode(Code(1))->IslandIndex(), -1);
  const QString saved = dir.filePath("p.json");
  project.SaveJSON(saved);

  std::unique_ptr<TProject> opened = TProject::OpenFile(saved, catalogue);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->Islands().Count(), 1);
  EXPECT_EQ(opened->Alignment().Zipcode().Zipcode(Code(0))->IslandIndex(), 0);

  // A geography without an islands file leaves the project without islands.
  QFile::remove(TIslandList::FileName(geography.FileName()));
  // This project still holds one island from its earlier load, so a count of 0 shows that loading
  // a geography replaces the old list.
  project.LoadBaseGeography(geography);
  EXPECT_EQ(project.Islands().Count(), 0);
}
