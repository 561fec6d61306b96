#include <QFile>
#include <QStringDecoder>

#include "dialogs/RoadEditForm.h"
#include "dialogs/RoadLinks.h"
#include "support/Random.h"
#include "tests/common/TestSupport.h"
#include "tests/dialogs/RoadGrid.h"

namespace {

class RoadLinksTest : public TRoadGridFixture {
protected:
  TRoadZipSteps Bridges(const std::vector<TGeoPoint>& points, bool crossingTest = true) const
  {
    const TLinkSnapshot links(Zips());
    TRoadZipSteps steps;
    WalkBridges(TZipPointIndex(Zips()), links, *GridRoad(points), crossingTest, steps);
    return steps;
  }
  TRoadZipSteps DriveTimes(const std::vector<TGeoPoint>& points, int speed = 30) const
  {
    TRoadZipSteps steps;
    WalkDriveTimes(TZipPointIndex(Zips()), *GridRoad(points), speed, steps);
    return steps;
  }
  static QStringList Ids(const TRoadZipSteps& steps)
  {
    QStringList ids;
    for (const TRoadZipStep& s : steps)
      ids << s.fFrom->ID() + QLatin1Char('>') + s.fTo->ID();
    return ids;
  }
  std::unique_ptr<TRoadEditForm> OpenEditor()
  {
    auto form = std::make_unique<TRoadEditForm>();
    EXPECT_TRUE(form->Prepare(fAlignment));
    return form;
  }
  QStringList BridgeFileLines(const QString& fileName) const
  {
    QFile f(fileName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    QString text = QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
  }
};

TEST_F(RoadLinksTest, WalksFollowTheZipCodesOfTheRoadPoints)
{
  // Both ends in one zip code: nothing, though the road leaves it.
  const std::vector<TGeoPoint> loop = {CellCentre(1, 1), GridPoint(1.5, 1.9), CellCentre(2, 2), CellCentre(2, 0),
                                       GridPoint(1.5, 1.2)};
  EXPECT_TRUE(Bridges(loop).empty());
  EXPECT_TRUE(DriveTimes(loop).empty());

  // Starting outside every zip code: the bridge walk comes back from the last
  // point (index n - 2 down to 0) and links the diagonals, which share only a
  // corner; the drive-time walk ignores the road.
  const std::vector<TGeoPoint> outside = {GridPoint(-1, -1), CellCentre(0, 0), CellCentre(1, 1), CellCentre(2, 2)};
  EXPECT_EQ(Ids(Bridges(outside)), QStringList({"Z22>Z11", "Z11>Z00"}));
  EXPECT_TRUE(DriveTimes(outside).empty());

  // From the first point the point at index 1 is not looked at: the step
  // goes from Z00 straight to Z22, which crosses Z11.
  const std::vector<TGeoPoint> forward = {CellCentre(0, 0), CellCentre(1, 1), CellCentre(2, 2), GridPoint(2.5, 2.6)};
  EXPECT_TRUE(Bridges(forward).empty());
  EXPECT_EQ(Ids(Bridges(forward, false)), QStringList({"Z00>Z22"}));

  // A linked pair gets no bridge; the drive-time walk takes every change of
  // zip code between index 2 and n - 2 while the last zip is not reached.
  const std::vector<TGeoPoint> row = {CellCentre(0, 0), GridPoint(0.5, 0.7), CellCentre(0, 1), GridPoint(0.5, 1.8),
                                      CellCentre(0, 2), GridPoint(0.5, 2.9)};
  EXPECT_TRUE(Bridges(row).empty());
  EXPECT_EQ(Ids(DriveTimes(row)), QStringList({"Z00>Z01", "Z01>Z02"}));
  const TRoadZipSteps times = DriveTimes(row, 45);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0].fMinutes, Zip("Z00")->TravelTime(Zip("Z01"), 45));
}

TEST_F(RoadLinksTest, CrossingTestSamplesTheStoredCoordinates)
{
  // Steps from Z00 to Z11 past the corner they share with Z10: the wide step
  // spends its middle half in Z10, the narrow one only a tenth about its
  // midpoint (the samples at 300, 600 and 900 feet of 1,000 miss it).
  const TGeoPoint corner = GridPoint(1, 1);
  const auto step = [&](double feet, bool wide) {
    const double a = wide ? 0.75 : 0.55, b = wide ? 0.25 : 0.45;
    const auto make = [&](double scale) {
      return std::pair(TGeoPoint(corner.Longitude() - a * scale, corner.Latitude() - b * scale),
                       TGeoPoint(corner.Longitude() + (1 - a) * scale, corner.Latitude() + (1 - b) * scale));
    };
    const auto [p, q] = make(1e-3);
    const double scale = 1e-3 * feet / 5280 / p.Miles(q);
    return make(scale);
  };
  const struct {
    double fFeet;
    bool fWide;
    bool fCrosses;
  } rows[] = {
      {250, true, false},   // shorter than 300 feet: never
      {500, true, true},    // the midpoint lies in Z10
      {500, false, true},
      {1000, true, true},   // a sample lies in Z10
      {1000, false, false}, // every sample misses it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fFeet);
    SCOPED_TRACE(row.fWide);
    const auto [p, q] = step(row.fFeet, row.fWide);
    ASSERT_EQ(Zips().Find(p, 0), Zip("Z00"));
    ASSERT_EQ(Zips().Find(q, 0), Zip("Z11"));
    EXPECT_NEAR(p.Miles(q) * 5280, row.fFeet, 1);
    EXPECT_EQ(CrossesAnotherZip(TZipPointIndex(Zips()), p, q), row.fCrosses);
  }
  // A crossing step makes no bridge: the walk with the test refuses it.
  const auto [p, q] = step(1000, true);
  EXPECT_TRUE(Bridges({p, p, q}).empty());
  EXPECT_EQ(Ids(Bridges({p, p, q}, false)), QStringList({"Z00>Z11"}));
  // Long steps: through the zip code between, into the next one, and along
  // a diagonal through the shared corner only.
  EXPECT_TRUE(CrossesAnotherZip(TZipPointIndex(Zips()), CellCentre(0, 0), CellCentre(0, 2)));
  EXPECT_FALSE(CrossesAnotherZip(TZipPointIndex(Zips()), CellCentre(0, 0), CellCentre(0, 1)));
  EXPECT_FALSE(CrossesAnotherZip(TZipPointIndex(Zips()), CellCentre(0, 0), CellCentre(1, 1)));
}

TEST(ZipPointIndex, FindsTheZipCodeTheSetsFindGives)
{
  // Overlapping squares of many sizes, a point zip code and a zip code
  // without outline: where several hold a point, Find's order decides.
  TAlignmentZipcodes zips;
  TRandomSource rnd(11);
  for (int i = 0; i < 300; ++i) {
    auto z = std::make_unique<TZipcode>(QStringLiteral("Z%1").arg(i), 0, 0);
    const double x = -100 + rnd.NextDouble() * 2, y = 40 + rnd.NextDouble() * 2;
    const double size = i % 50 == 0 ? 1.5 : 0.02 + rnd.NextDouble() * 0.2;
    z->Location() = TGeoPoint(x + size * rnd.NextDouble(), y + size * rnd.NextDouble());
    if (i == 7) {
      z->EnsureShape();  // a point zip code
    } else if (i != 8) {
      auto part = std::make_unique<TGeoPart>();
      for (const auto& [dx, dy] : {std::pair(0.0, 0.0), {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}})
        part->AddPoint(x + dx * size, y + dy * size);
      z->EnsureShape().Add(std::move(part));
    }
    zips.Add(std::move(z), false);
  }
  zips.Sort();
  const TZipPointIndex index(zips);
  int held = 0;
  for (int k = 0; k < 20000; ++k) {
    const TGeoPoint p(-100.5 + rnd.NextDouble() * 3.5, 39.5 + rnd.NextDouble() * 3.5);
    TZipcode* theirs = zips.Find(p, 0);
    ASSERT_EQ(index.Find(p), theirs) << k;
    held += theirs ? 1 : 0;
  }
  EXPECT_GT(held, 5000);
  EXPECT_EQ(index.Find(zips.Zipcode(QStringLiteral("Z7"))->Location()), zips.Find(zips.Zipcode(QStringLiteral("Z7"))->Location(), 0));
  EXPECT_EQ(TZipPointIndex(TAlignmentZipcodes()).Find(TGeoPoint(0, 0)), nullptr);
}

TEST_F(RoadLinksTest, SpeedsComeFromTheSlowestRoadType)
{
  const struct {
    std::vector<int> fSpeeds;
    double fBridge;
    double fDrive;
  } rows[] = {
      {{55, 30, 65}, 18, 15},
      {{12}, 10, 10},
      {{90, 80}, 42, 35},
      {{0, 50}, 10, 10},
  };
  for (const auto& row : rows) {
    std::vector<std::unique_ptr<TRoadsLayer>> owned;
    std::vector<TRoadsLayer*> types;
    for (int speed : row.fSpeeds) {
      owned.push_back(std::make_unique<TRoadsLayer>(QStringLiteral("T"), nullptr));
      owned.back()->SetSpeed(speed);
      types.push_back(owned.back().get());
    }
    EXPECT_DOUBLE_EQ(BridgeSpeed(types), row.fBridge);
    EXPECT_DOUBLE_EQ(DefaultDriveSpeed(types), row.fDrive);
  }
}

TEST_F(RoadLinksTest, NeighborsLinksBothWaysAndOffersTheBridgeFile)
{
  std::vector<std::unique_ptr<TRoad>> roads;
  roads.push_back(GridRoad({GridPoint(-1, -1), CellCentre(0, 0), CellCentre(1, 1), CellCentre(2, 2)}));
  // The same diagonal again: the bridge exists by then.
  roads.push_back(GridRoad({CellCentre(0, 0), GridPoint(0.4, 0.4), CellCentre(1, 1), GridPoint(1.6, 1.6)}));
  WriteRoadType(QStringLiteral("local.trd"), QStringLiteral("Local"), 55, 0, std::move(roads));
  std::vector<std::unique_ptr<TRoad>> slow;
  slow.push_back(GridRoad({CellCentre(2, 0), GridPoint(2.5, 0.2), CellCentre(1, 1), GridPoint(1.6, 1.4)}));
  WriteRoadType(QStringLiteral("slow.trd"), QStringLiteral("Slow"), 30, 1, std::move(slow));

  auto form = OpenEditor();
  const QString target = fDir.filePath(QStringLiteral("geo/bridges"));
  fPrompts.fFileAnswers.push_back({target});
  form->CreateBridges();
  // 0.6 x 30 mph.
  const auto minutes = [&](const char* a, const char* b) {
    return int(std::nearbyint(Zip(a)->Location().Miles(Zip(b)->Location()) * 60 / 18));
  };
  for (const auto& [a, b] : {std::pair("Z22", "Z11"), {"Z11", "Z00"}, {"Z20", "Z11"}}) {
    EXPECT_EQ(Minutes(a, b), minutes(a, b)) << a << b;
    EXPECT_EQ(Minutes(b, a), minutes(a, b)) << a << b;
  }
  EXPECT_EQ(Minutes("Z00", "Z22"), -2);
  ASSERT_EQ(fPrompts.fFileRecords.size(), 1u);
  const auto& dialog = fPrompts.fFileRecords[0];
  EXPECT_EQ(dialog.fTitle, QStringLiteral("Save Bridge File to Disk"));
  ASSERT_EQ(dialog.fTypes.size(), 1u);
  EXPECT_EQ(dialog.fTypes[0].fCaption, QStringLiteral("Terivane Bridge File"));
  EXPECT_EQ(dialog.fTypes[0].fMask, QStringLiteral("*.brg"));
  EXPECT_EQ(dialog.fDefaultExtension, QStringLiteral(".brg"));
  EXPECT_EQ(dialog.fFileName, fDir.filePath(QStringLiteral("geo/grid.brg")));
  const auto line = [&](const char* a, const char* b) {
    return QStringLiteral("+|%1|%2|%3").arg(QLatin1String(a), QLatin1String(b)).arg(minutes(a, b));
  };
  EXPECT_EQ(BridgeFileLines(target + QStringLiteral(".brg")),
            QStringList({line("Z22", "Z11"), line("Z11", "Z00"), line("Z20", "Z11")}));
  // The captions: before the first road and after every bridge.
  ASSERT_FALSE(fProgress.empty());
  EXPECT_EQ(fProgress.front(), std::pair(QStringLiteral("New Neighbors: 0"), 0));
  EXPECT_EQ(fProgress.back().first, QStringLiteral("New Neighbors: 3"));

  // A second run finds the links in place; cancelling the save writes nothing.
  const int links = LinkCount();
  QFile::remove(target + QStringLiteral(".brg"));
  form->CreateBridges();
  EXPECT_EQ(LinkCount(), links);
  EXPECT_FALSE(QFile::exists(target + QStringLiteral(".brg")));
}

TEST_F(RoadLinksTest, DrivetimeShortensLinksAlongRoadsAndKeepsTheOldGeography)
{
  std::vector<std::unique_ptr<TRoad>> fast;
  fast.push_back(GridRoad({CellCentre(0, 0), GridPoint(0.5, 0.7), CellCentre(0, 1), GridPoint(0.5, 1.8),
                           CellCentre(0, 2), GridPoint(0.5, 2.9)}));
  WriteRoadType(QStringLiteral("fast.trd"), QStringLiteral("Fast"), 65, 0, std::move(fast));
  // Speed 0: no travel time; left out of the road pass.
  std::vector<std::unique_ptr<TRoad>> closed;
  closed.push_back(GridRoad({CellCentre(1, 0), GridPoint(1.5, 0.7), CellCentre(1, 1), GridPoint(1.5, 1.8),
                             CellCentre(1, 2), GridPoint(1.5, 2.9)}));
  WriteRoadType(QStringLiteral("closed.trd"), QStringLiteral("Closed"), 0, 1, std::move(closed));
  std::vector<std::unique_ptr<TRoad>> slow;
  slow.push_back(GridRoad({CellCentre(2, 0), GridPoint(2.5, 0.7), CellCentre(2, 1), GridPoint(2.5, 1.8),
                           CellCentre(2, 2), GridPoint(2.5, 2.9)}));
  WriteRoadType(QStringLiteral("slow.trd"), QStringLiteral("Slow"), 30, 2, std::move(slow));

  QFile original(fGeography);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();

  auto form = OpenEditor();
  form->CreateDrivetime();
  // The slowest type is 0 mph: the default speed is 10 mph.
  const auto at = [&](const char* a, const char* b, int speed) { return Zip(a)->TravelTime(Zip(b), speed); };
  EXPECT_EQ(Minutes("Z00", "Z01"), at("Z00", "Z01", 65));
  EXPECT_EQ(Minutes("Z02", "Z01"), at("Z01", "Z02", 65));
  EXPECT_EQ(Minutes("Z10", "Z11"), at("Z10", "Z11", 10));
  EXPECT_EQ(Minutes("Z20", "Z21"), at("Z20", "Z21", 30));
  EXPECT_EQ(Minutes("Z10", "Z20"), at("Z10", "Z20", 10));
  EXPECT_GT(Minutes("Z10", "Z20"), Minutes("Z20", "Z21"));
  // Links to the point zip code take 0 minutes, its own link the default.
  EXPECT_EQ(Minutes("Z11", "P11"), 0);
  EXPECT_EQ(Minutes("P11", "Z11"), at("P11", "Z11", 10));

  // The captions: the default pass, then each type at its start.
  std::vector<QString> captions;
  for (const auto& [caption, position] : fProgress)
    if (captions.empty() || captions.back() != caption)
      captions.push_back(caption);
  EXPECT_EQ(captions, std::vector<QString>({"Set Default Speed", "Fast", "Closed", "Slow"}));

  // The previous file is kept byte for byte; the new one reloads with the times.
  QFile backup(fGeography + QStringLiteral(".bak"));
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), before);
  TAlignmentZipcodes reloaded(fGeography, {});
  ASSERT_EQ(reloaded.Count(), Zips().Count());
  for (const auto& zip : Zips().ZipcodeList()) {
    const TZipcode* other = reloaded.Zipcode(zip->ID());
    ASSERT_TRUE(other);
    ASSERT_EQ(other->Neighbors().Count(), zip->Neighbors().Count());
    for (std::int32_t i = 0; i < zip->Neighbors().Count(); ++i) {
      EXPECT_EQ(other->Neighbors()[i]->Zipcode()->ID(), zip->Neighbors()[i]->Zipcode()->ID());
      EXPECT_EQ(other->Neighbors()[i]->TravelTime(), zip->Neighbors()[i]->TravelTime());
    }
  }
  // One generation: a second run keeps the file the first one wrote.
  QFile first(fGeography);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  const QByteArray written = first.readAll();
  first.close();
  form->CreateDrivetime();
  QFile again(fGeography + QStringLiteral(".bak"));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), written);
}

TEST_F(RoadLinksTest, DrivetimeThatCannotKeepThePreviousGeographyWritesNothing)
{
  std::vector<std::unique_ptr<TRoad>> roads;
  roads.push_back(GridRoad({CellCentre(0, 0), GridPoint(0.5, 0.7), CellCentre(0, 1), GridPoint(0.5, 1.9)}));
  WriteRoadType(QStringLiteral("fast.trd"), QStringLiteral("Fast"), 65, 0, std::move(roads));
  QFile original(fGeography);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  auto form = OpenEditor();
  TReadOnlyFolder locked(fDir.filePath(QStringLiteral("geo")));
  if (!locked.Locked())
    GTEST_SKIP() << "the folder cannot be made read-only here";
  form->CreateDrivetime();
  ASSERT_FALSE(fPrompts.fRecords.empty());
  EXPECT_EQ(fPrompts.fRecords.back().fKind, TPromptKind::pkError);
  EXPECT_TRUE(fPrompts.fRecords.back().fText.contains(fGeography)) << fPrompts.fRecords.back().fText.toStdString();
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  EXPECT_FALSE(QFile::exists(fGeography + QStringLiteral(".bak")));
}

}  // namespace
