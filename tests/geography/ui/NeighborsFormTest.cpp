/*
 * Drives the link window on a geography built from the nc-counties shapefile, with a link file
 * beside it that Python wrote. The fixture opens the project twice: once to choose six units while
 * no link file exists, and again after the file is written, so that loading applies the links. The
 * tests then follow the neighbour relations before, during and after the window is open, edit rows
 * through its grid, and read the saved file back independently. Default speed and minutes are
 * checked at the end without the fixture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "geography/ZipLinks.h"
#include "geography/ui/NeighborsForm.h"
#include "geometry/Projection.h"
#include "map/view/MapSelection.h"
#include "map/zoom/MapZoom.h"
#include "model/AlignmentZipcodes.h"
#include "model/SalesForceAlignment.h"
#include "model/Zipcode.h"
#include "project/Project.h"
#include "tests/geography/DataLoadFixture.h"
#include "views/TableGrid.h"

namespace {

// Writes "User.brg" as another program would: UTF-16 with its mark, lines
// naming unknown units, a zero time, a line of three fields and one of
// another kind.
const char kWritePython[] = R"(
import sys
folder, a, b, c, d, e, f = sys.argv[1:8]
lines = ['+|%s|%s|25' % (a, b), '+|%s|%s|0' % (c, d), '+|%s|99999' % a, '+|nope|%s|5' % a,
         '-|%s|%s' % (e, f), '*|%s|%s|3' % (c, e), '-|%s|gone|1' % f]
open(folder + '/User.brg', 'w', encoding='utf-16', newline='').write('\r\n'.join(lines) + '\r\n')
)";

// Reads the file back and computes the default time of the zero-time link.
const char kReadPython[] = R"(
import sys, json, math
raw = open(sys.argv[1], 'rb').read()
lat1, lon1, lat2, lon2 = map(float, sys.argv[2:6])
r = math.radians
c = math.cos(r(lat1)) * math.cos(r(lat2)) * math.cos(r(lon1 - lon2)) + math.sin(r(lat1)) * math.sin(r(lat2))
miles = math.acos(max(-1.0, min(1.0, c))) * 3963.0
print(json.dumps({'bom': raw[:2] == b'\xff\xfe', 'crlf': raw.decode('utf-16').count('\r\n'),
                  'lines': raw.decode('utf-16').split('\r\n'), 'minutes': round(miles * 60 / 42)}))
)";

// True only when each unit lists the other, so a link entered on one side alone counts as
// unrelated.
bool Related(const TZipcode* a, const TZipcode* b)
{
  return a->Neighbors().Contains(b) && b->Neighbors().Contains(a);
}

class NeighborsFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A skip here also keeps the test bodies from running, so they never meet the null members.
    if (!QFileInfo::exists(SharedDataPath(QStringLiteral("nc-counties/nc.shp"))))
      GTEST_SKIP() << "no shared data nc-counties";
    fBase = std::make_unique<TVoronoiBaseFile>(SharedDataPath(QStringLiteral("nc-counties/nc.shp")), 5, 4);
    ASSERT_TRUE(fBase->fError.isEmpty()) << fBase->fError.toStdString();
    // Pairs taken from the geography as it stands: two neighbours (a, b),
    // two units apart (c, d), two more neighbours (e, f).
    auto plain = ProjectOn(fBase->fFileName);
    const TAlignmentZipcodes& zips = plain->Alignment().Zipcode();
    const TZipcode* a = zips.Zipcode(0);
    const TZipcode* b = a->Neighbors()[0]->Zipcode();
    const TZipcode* c = zips.Zipcode(10);
    // The search runs from the last unit backwards and stops at the first one that does not touch
    // c and is none of a, b and c. If there is none, d stays null.
    const TZipcode* d = nullptr;
    for (int i = zips.Count() - 1; i >= 0 && !d; --i)
      if (!c->Neighbors().Contains(zips.Zipcode(i)) && zips.Zipcode(i) != c && zips.Zipcode(i) != a &&
          zips.Zipcode(i) != b)
        d = zips.Zipcode(i);
    const TZipcode* e = zips.Zipcode(40);
    const TZipcode* f = e->Neighbors()[0]->Zipcode();
    // The test for d comes first, so a failed search ends here instead of being dereferenced in
    // Related.
    ASSERT_TRUE(d && !Related(c, d) && Related(a, b) && Related(e, f));
    // The IDs are kept rather than the pointers, because the units belong to the project opened
    // above, which is destroyed when SetUp returns.
    fIDs = {a->ID(), b->ID(), c->ID(), d->ID(), e->ID(), f->ID()};
    // The script takes the folder and then the six IDs in the order a to f, which is also the
    // index order of Unit.
    const TPeerResult w = RunPeerPython(QLatin1String(kWritePython), QStringList{fBase->fDir.path()} + fIDs);
    ASSERT_EQ(w.fExitCode, 0) << w.fStderr.toStdString();
    // Opened only now, since the link file has to exist when the geography is loaded.
    fProject = ProjectOn(fBase->fFileName);
    fSelection = std::make_unique<TMapSelection>(&fProject->MapZoom(), &fProject->Alignment());
  }
  // Index 0 to 5 stands for a to f, looked up in the second project.
  TZipcode* Unit(int i) const { return fProject->Alignment().Zipcode().Zipcode(fIDs[i]); }

  // Members are destroyed in reverse order: the selection goes before the project whose zoom and
  // alignment it was given, and the project before its base file.
  std::unique_ptr<TVoronoiBaseFile> fBase;
  QStringList fIDs;
  std::unique_ptr<TProject> fProject;
  std::unique_ptr<TMapSelection> fSelection;
};

}  // namespace

TEST_F(NeighborsFormTest, TheFileIsTakenOutWhileOpenAndPutBackOnOKAndCancel)
{
  // The loader applied the file.
  EXPECT_TRUE(Related(Unit(0), Unit(1)));
  EXPECT_TRUE(Related(Unit(2), Unit(3)));
  EXPECT_FALSE(Related(Unit(4), Unit(5)));
  // The second round works on the file the first one saved, so it also shows that OK kept all
  // three usable lines.
  for (const bool ok : {true, false}) {
    int redraws = 0;
    TNeighborsForm form;
    form.Prepare(fProject.get(), nullptr, fSelection.get(), [&] { ++redraws; });
    EXPECT_EQ(form.windowTitle(), fProject->Alignment().Zipcode().ShapeName() + QStringLiteral(" Links"));
    // Of the seven lines written, two additions and one broken link name known units in a complete
    // form; the other four are not listed.
    ASSERT_EQ(form.Links().size(), 2u);
    ASSERT_EQ(form.BrokenLinks().size(), 1u);
    // One heading row above the two links, so link i stands in grid row i + 1.
    EXPECT_EQ(form.BridgeGrid->RowCount(), 3);
    EXPECT_EQ(form.BridgeGrid->Cell(0, 1), TZipLink::UnitText(Unit(0)));
    // While open: the geography without the file.
    EXPECT_FALSE(Related(Unit(0), Unit(1)));
    EXPECT_FALSE(Related(Unit(2), Unit(3)));
    EXPECT_TRUE(Related(Unit(4), Unit(5)));
    // Drawing the first row selects both units and highlights their outline.
    form.TimerTimer();
    EXPECT_EQ(fSelection->SelectedZips().Count(), 2);
    EXPECT_GT(fSelection->SelectedShape().Count(), 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(form.actDeleteBrokenLink->isEnabled());  // the last row stays
    EXPECT_TRUE(form.actDeleteLink->isEnabled());
    if (ok)
      form.btnOKClick();
    else
      form.btnCancelClick();
    EXPECT_TRUE(Related(Unit(0), Unit(1)));
    EXPECT_TRUE(Related(Unit(2), Unit(3)));
    EXPECT_FALSE(Related(Unit(4), Unit(5)));
    EXPECT_EQ(Unit(0)->Neighbors().GetNeighbor(Unit(1))->TravelTime(), 25);
    EXPECT_EQ(fSelection->SelectedZips().Count(), 0);  // cleared on closing
  }

  // Cancel dropped the unknown lines and filled the zero time.
  const TZipcode& c = *Unit(2);
  const TZipcode& d = *Unit(3);
  // Latitudes are stored in Mercator form and are turned back into degrees for the script, while
  // longitudes pass as they are. Seventeen significant digits carry a double through text without
  // loss.
  const TPeerResult r = RunPeerPython(
      QLatin1String(kReadPython),
      {TZipLinkFile::FileNameOf(fProject->Alignment().Zipcode()), QString::number(MercatorToLatitude(c.Location().Latitude()), 'g', 17),
       QString::number(c.Location().Longitude(), 'g', 17), QString::number(MercatorToLatitude(d.Location().Latitude()), 'g', 17),
       QString::number(d.Location().Longitude(), 'g', 17)});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_TRUE(o["bom"].toBool());
  // Each of the three lines ends in CRLF, so splitting on it yields a fourth, empty string, which
  // the expected array below includes.
  EXPECT_EQ(o["crlf"].toInt(), 3);
  const int minutes = o["minutes"].toInt();
  // Without this, a time still left at zero could agree with a computed zero. At 42 miles an hour,
  // 42 miles make 60 minutes.
  EXPECT_GT(minutes, 0);
  EXPECT_EQ(o["lines"].toArray(),
            (QJsonArray{QStringLiteral("+|%1|%2|25").arg(fIDs[0], fIDs[1]),
                        QStringLiteral("+|%1|%2|%3").arg(fIDs[2], fIDs[3]).arg(minutes),
                        QStringLiteral("-|%1|%2|%3").arg(fIDs[4], fIDs[5])
                            .arg(TZipLinkFile::DefaultMinutes(*Unit(4), *Unit(5), 42)),
                        QString()}));
}

TEST_F(NeighborsFormTest, EditedRowsAreCheckedAndIncompleteOnesAreNotSaved)
{
  TNeighborsForm form;
  form.Prepare(fProject.get(), nullptr, fSelection.get(), {});
  form.actAddLinkExecute();
  // The two links of the file and the new one, which has index 2 and grid row 3.
  ASSERT_EQ(form.Links().size(), 3u);
  TTableGrid& grid = *form.BridgeGrid;
  // An unknown ID stays in red text; the same unit twice is incomplete.
  ASSERT_TRUE(grid.UserStartEdit(0, 3));
  grid.UserEditText(QStringLiteral("nowhere"));
  grid.UserEndEdit();
  EXPECT_EQ(form.Links()[2]->Zip1(), nullptr);
  EXPECT_EQ(grid.Cell(0, 3), QStringLiteral("nowhere"));
  TGridCellLook look;
  grid.Events()->GetCellColor(0, 3, look);
  EXPECT_EQ(look.fFontColor, TColor(0x0000FF));
  // Both ends get the same known unit: the cell shows its full text, yet the row stays red because
  // a link needs two different units.
  for (int col : {0, 1}) {
    ASSERT_TRUE(grid.UserStartEdit(col, 3));
    grid.UserEditText(fIDs[4]);
    grid.UserEndEdit();
  }
  EXPECT_EQ(grid.Cell(1, 3), TZipLink::UnitText(Unit(4)));
  grid.Events()->GetCellColor(1, 3, look);
  EXPECT_EQ(look.fFontColor, TColor(0x0000FF));
  form.btnOKClick();
  TZipLinkFile file(fProject->Alignment().Zipcode());
  file.LoadLinks();
  // The third row was open when OK was pressed, but only the two complete links reached the file.
  EXPECT_EQ(file.Links.size(), 2u);
  file.ApplyLinks();
}

// An empty list gives 42, and 90 is held to the same value, while 5 is raised to 10. For 55 and 30
// the result is 18, below both entries, so it is neither one of them nor their mean.
TEST(ZipLinkFile, DefaultSpeedAndMinutes)
{
  EXPECT_DOUBLE_EQ(TZipLinkFile::DefaultSpeed({}), 42.0);
  EXPECT_DOUBLE_EQ(TZipLinkFile::DefaultSpeed({55, 30}), 18.0);
  EXPECT_DOUBLE_EQ(TZipLinkFile::DefaultSpeed({5}), 10.0);
  EXPECT_DOUBLE_EQ(TZipLinkFile::DefaultSpeed({90}), 42.0);
}
