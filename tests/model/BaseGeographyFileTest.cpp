/*
 * Checks the reader and writer of base geographies against an independent Python script that knows
 * the same layout. A test describes a file as JSON, the script turns it into bytes and
 * ReadBaseGeography parses them; the other way round, bytes from WriteBaseGeography go through the
 * script and come back as JSON to compare. Both sides exchange files in the fixture's temporary
 * directory under fixed names, so a later call replaces what an earlier one left. The file holds
 * true latitudes while the units hold projected ones, which is why expected latitudes pass through
 * LatitudeToMercator. The remaining tests alter the sample description or its bytes and check
 * which error, or which unit data, results.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>

#include "BaseGeographyPeer.h"
#include "TestSupport.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/BaseGeographyFile.h"
#include "support/Streams.h"

namespace {

QByteArray ReadAll(const QString& path)
{
  QFile f(path);
  // A fatal assertion needs a function that returns void, so this one only records the failure;
  // readAll on a file that did not open then gives an empty array.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
  // The file is closed when f goes out of scope, so the bytes have reached it before the peer
  // process opens it.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Google Test builds a new fixture for each test, so each has a directory of its own, removed with
// the fixture.
class BaseGeographyFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
  QString Path(const QString& name) const { return fDir.filePath(name); }

  // A failed assertion leaves only this method. PeerFile and PeerRead still go on to read the
  // output file, so one failing script run can show up as several failures.
  void Peer(const QStringList& args)
  {
    const TPeerResult r = RunPeerPython(kBaseGeographyPeer, args);
    ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  }
  // Writes the description with the peer and returns the file's bytes.
  QByteArray PeerFile(const QJsonObject& desc)
  {
    WriteAll(Path("spec.json"), QJsonDocument(desc).toJson());
    Peer({"write", Path("spec.json"), Path("peer.vbf")});
    return ReadAll(Path("peer.vbf"));
  }
  // Leaves the bytes behind as ours.vbf, which the round-trip test uses again for the rewrite and
  // for the catalogue.
  QJsonObject PeerRead(const QByteArray& bytes)
  {
    WriteAll(Path("ours.vbf"), bytes);
    Peer({"read", Path("ours.vbf"), Path("read.json")});
    return QJsonDocument::fromJson(ReadAll(Path("read.json"))).object();
  }

  QTemporaryDir fDir;
};

// Takes latitude before longitude, the order of the peer's description and of the file.
QJsonArray Ring(std::initializer_list<std::pair<double, double>> latLon)
{
  QJsonArray ring;
  for (const auto& [lat, lon] : latLon)
    ring.append(QJsonArray{lat, lon});
  return ring;
}

// Three units: a square with a hole, its neighbour, and a point unit.
QJsonObject Sample()
{
  // Format, DateAsText and ShapeCount are left out, so the peer writes 1, an empty string and the
  // number of units, here 3.
  QJsonObject header{{"Title", "Some Title"}, {"Country", "US"},          {"Copyright", "(c) Data"},
                     {"Description", "Zip Codes"}, {"FileVersion", 4},   {"Example", "27513"},
                     {"ShapeName", "Zip"},      {"ShapeNamePlural", "Zips"}, {"ShapeType", 1},
                     {"CharacterCount", 5},     {"Delimiter", "|"},      {"NumericFormat", "00000"},
                     {"ShapeTypeID", "ZIP5"},   {"Currency", "Dollar"},  {"CurrencyPrefix", "$"},
                     {"CurrencySuffix", ""},    {"CurrencyDecimals", 2}, {"Miles", 1}};
  QJsonArray units;
  // The outer ring runs clockwise and the hole the other way. The location (35.55, -78.95) lies
  // between them, south-west of the hole's corner (35.6, -78.9), so it is inside the shape and the
  // reader has to keep it as it is.
  units.append(QJsonObject{
      {"code", "27513"},
      {"name", "Cary"},
      {"lon", -78.95},
      {"lat", 35.55},
      {"parts", QJsonArray{Ring({{35.5, -79.0}, {36.0, -79.0}, {36.0, -78.5}, {35.5, -78.5}, {35.5, -79.0}}),
                           Ring({{35.6, -78.9}, {35.6, -78.6}, {35.9, -78.6}, {35.9, -78.9}, {35.6, -78.9}})}},
      {"links", QJsonArray{QJsonArray{1, 7}}}});
  // The dash in the name is outside ASCII, which puts the two-byte characters to use. Links are
  // mutual with equal minutes: 0 and 1 share 7, 1 and 2 share 3.
  units.append(QJsonObject{
      {"code", "27514"},
      {"name", "Chapel Hill – Nord"},
      {"lon", -78.2},
      {"lat", 35.7},
      {"parts", QJsonArray{Ring({{35.5, -78.5}, {36.0, -78.5}, {36.0, -78.0}, {35.5, -78.0}, {35.5, -78.5}})}},
      {"links", QJsonArray{QJsonArray{0, 7}, QJsonArray{2, 3}}}});
  // No parts makes this a point unit. Its empty name is written as a zero length alone, without
  // the character-size field that follows other lengths.
  units.append(QJsonObject{
      {"code", "27599"}, {"name", ""}, {"lon", -78.3}, {"lat", 35.75}, {"parts", QJsonArray{}}, {"links", QJsonArray{QJsonArray{1, 3}}}});
  return {{"header", header}, {"units", units}};
}

}  // namespace

TEST_F(BaseGeographyFile, ReadsThePeersFileAndThePeerReadsOurs)
{
  const QJsonObject desc = Sample();
  const QByteArray peer = PeerFile(desc);
  TBaseGeography header;
  std::vector<std::int32_t> progress;
  TBaseGeographyUnits read = ReadBaseGeography(peer, header, true, 2, 1, [&](std::int32_t done, std::int32_t) {
    progress.push_back(done);
  });
  auto& units = read.fUnits;
  // Progress comes at the start of a block of units, so three units give the single call with 0.
  EXPECT_EQ(progress, std::vector<std::int32_t>{0});
  EXPECT_EQ(read.fPointUnits, std::vector<std::int32_t>{2});
  EXPECT_EQ(header.Country(), "US");
  EXPECT_EQ(header.ShapeType(), stFixedString);
  EXPECT_EQ(header.Delimiter(), QChar('|'));
  EXPECT_EQ(header.ShapeCount(), 3);
  ASSERT_EQ(units.size(), 3u);
  const QJsonArray expected = desc["units"].toArray();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const TZipcode& u = *units[i];
    const QJsonObject e = expected[qsizetype(i)].toObject();
    // Exact comparison of doubles is right here: longitudes are taken over as they stand, and the
    // expected latitude goes through the same projection as the one read.
    EXPECT_EQ(u.ID(), e["code"].toString());
    EXPECT_EQ(u.Name(), e["name"].toString());
    EXPECT_EQ(u.Index(), std::int32_t(i));
    EXPECT_EQ(u.NumericDataCount(), 2);
    EXPECT_EQ(u.TextDataCount(), 1);
    EXPECT_EQ(u.Location().Longitude(), e["lon"].toDouble());
    EXPECT_EQ(u.Location().Latitude(), LatitudeToMercator(e["lat"].toDouble()));
    const QJsonArray parts = e["parts"].toArray();
    ASSERT_EQ(u.Shape()->Count(), parts.size());
    EXPECT_EQ(u.IsPoint(), parts.isEmpty());
    const QJsonArray links = e["links"].toArray();
    ASSERT_EQ(u.Neighbors().Count(), links.size());
    for (qsizetype l = 0; l < links.size(); ++l) {
      // Compares addresses: a link has to lead to the very unit in this list, not to an equal one.
      EXPECT_EQ(u.Neighbors()[std::int32_t(l)]->Zipcode(), units[std::size_t(links[l][0].toInt())].get());
      EXPECT_EQ(u.Neighbors()[std::int32_t(l)]->TravelTime(), links[l][1].toInt());
      // The file holds only a position and minutes for a link, so the border has no source and
      // stays 0.
      EXPECT_EQ(u.Neighbors()[std::int32_t(l)]->Border(), 0);
    }
  }
  // The parts are held largest first; the hole is the second ring.
  const TGeoShape& cary = *units[0]->Shape();
  EXPECT_FALSE(cary.Part(0).IsHole());
  EXPECT_TRUE(cary.Part(1).IsHole());
  EXPECT_EQ(cary.Part(0).PointCount(), 5);
  // Vertex 1 is the second point sent, {36.0, -79.0}, so the ring kept its starting point and
  // direction.
  EXPECT_EQ(cary.Part(0).Vertex(1).fLatitude, LatitudeToMercator(36.0));
  EXPECT_EQ(cary.Part(0).Vertex(1).fLongitude, -79.0);
  // A point unit has a box around its location.
  EXPECT_EQ(units[2]->Shape()->Box().Minimum().Longitude(), -78.3);

  // Ours, read back by the peer: every field, latitudes to rounding.
  const QByteArray ours = WriteBaseGeography(header, units);
  const QJsonObject back = PeerRead(ours);
  const QJsonObject h = back["header"].toObject();
  // The writer sets its own title, with the current year, in place of the "Some Title" that was
  // read; the loop over the header fields therefore passes over this key.
  EXPECT_EQ(h["Title"].toString(), BaseGeographyTitle(QDate::currentDate().year()));
  EXPECT_TRUE(h["Title"].toString().contains("Terivane") && h["Title"].toString().contains("Velnar"));
  EXPECT_EQ(h["Format"].toInt(), 1);
  const QJsonObject sent = desc["header"].toObject();
  for (auto it = sent.begin(); it != sent.end(); ++it)
    if (it.key() != "Title") {
      EXPECT_EQ(h[it.key()], it.value()) << it.key().toStdString();
    }
  EXPECT_EQ(h["ShapeCount"].toInt(), 3);
  const QJsonArray got = back["units"].toArray();
  ASSERT_EQ(got.size(), expected.size());
  for (qsizetype i = 0; i < got.size(); ++i) {
    const QJsonObject g = got[i].toObject(), e = expected[i].toObject();
    EXPECT_EQ(g["code"], e["code"]);
    EXPECT_EQ(g["name"], e["name"]);
    EXPECT_EQ(g["lon"], e["lon"]);
    // Latitude is projected on reading and turned back on writing, which can cost the last bits.
    // Longitude is not projected, so it has to match exactly.
    EXPECT_NEAR(g["lat"].toDouble(), e["lat"].toDouble(), 1e-9);
    EXPECT_EQ(g["links"], e["links"]);
    const QJsonArray gp = g["parts"].toArray(), ep = e["parts"].toArray();
    // Stops before the loops below index past the end of the shorter array.
    ASSERT_EQ(gp.size(), ep.size());
    for (qsizetype p = 0; p < gp.size(); ++p) {
      const QJsonArray gr = gp[p].toArray(), er = ep[p].toArray();
      ASSERT_EQ(gr.size(), er.size());
      for (qsizetype k = 0; k < gr.size(); ++k) {
        EXPECT_NEAR(gr[k][0].toDouble(), er[k][0].toDouble(), 1e-9);
        EXPECT_EQ(gr[k][1], er[k][1]);
      }
    }
  }
  // The peer's own writer gives our bytes back exactly.
  Peer({"rewrite", Path("ours.vbf"), Path("again.vbf")});
  // Compared as hex so that a mismatch can be read in the failure message.
  EXPECT_EQ(ReadAll(Path("again.vbf")).toHex(), ours.toHex());
  // And the catalogue takes our file.
  EXPECT_TRUE(TBaseGeographyList::IsValidProjectFile(Path("ours.vbf")));
  // This constructor takes the header from the file itself, so the field shows that the path was
  // really read.
  EXPECT_EQ(TBaseGeography(Path("ours.vbf")).ShapeTypeID(), "ZIP5");
}

TEST_F(BaseGeographyFile, EmptySetIsTheHeaderAlone)
{
  TBaseGeography header;
  header.SetCountry("Nowhere");
  // The header's own count is not set: the number written comes from the list of units.
  const QByteArray ours = WriteBaseGeography(header, {});
  // The peer raises an error on bytes left after the last unit, so a successful read also shows
  // that nothing follows the header.
  const QJsonObject back = PeerRead(ours);
  EXPECT_EQ(back["header"].toObject()["ShapeCount"].toInt(), 0);
  EXPECT_EQ(back["header"].toObject()["Country"].toString(), "Nowhere");
  EXPECT_TRUE(back["units"].toArray().isEmpty());
  TBaseGeography read;
  EXPECT_TRUE(ReadBaseGeography(ours, read, true, 0, 0).fUnits.empty());
  EXPECT_EQ(read.Country(), "Nowhere");
  EXPECT_TRUE(read.Miles());
}

TEST_F(BaseGeographyFile, WithoutGeographyKeepsNoShapesOrLinks)
{
  QJsonObject desc = Sample();
  // Qt's JSON accessors return copies. A changed unit has to go back into the array, and the array
  // into the description, or the peer would write the old values.
  QJsonArray units = desc["units"].toArray();
  QJsonObject first = units[0].toObject();
  // With three units the valid positions are 0 to 2; with geography on, position 9 would be
  // refused.
  first["links"] = QJsonArray{QJsonArray{9, 1}};  // not resolved without geography
  units[0] = first;
  QJsonObject second = units[1].toObject();
  second["lon"] = -70.0;  // outside its shape: the centre is found inside
  units[1] = second;
  desc["units"] = units;
  TBaseGeography header;
  const TBaseGeographyUnits read = ReadBaseGeography(PeerFile(desc), header, false, 0, 0);
  const auto& list = read.fUnits;
  // The shapes are needed while reading, to find point units and to place centres, and are gone
  // only in the result. The point unit is therefore still listed here.
  EXPECT_EQ(read.fPointUnits, std::vector<std::int32_t>{2});
  ASSERT_EQ(list.size(), 3u);
  for (const auto& u : list) {
    EXPECT_EQ(u->Shape(), nullptr);
    EXPECT_EQ(u->Neighbors().Count(), 0);
  }
  EXPECT_EQ(list[1]->Name(), "Chapel Hill – Nord");
  const TGeoPoint& centre = list[1]->Location();
  // The square spans -78.5 to -78.0, so the -70.0 sent must have been replaced, and by a point
  // strictly inside.
  EXPECT_TRUE(centre.Longitude() > -78.5 && centre.Longitude() < -78.0) << centre.Longitude();
  EXPECT_TRUE(centre.Latitude() > LatitudeToMercator(35.5) && centre.Latitude() < LatitudeToMercator(36.0));
  // A point unit has no shape to test its location against, so the location stays as sent.
  EXPECT_EQ(list[2]->Location().Latitude(), LatitudeToMercator(35.75));
}

TEST_F(BaseGeographyFile, DamagedFilesGiveClearErrors)
{
  const QByteArray good = PeerFile(Sample());
  TBaseGeography header;
  // Every cut of the file fails as a truncated file.
  for (qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(40), good.size() / 2, good.size() - 9, good.size() - 1}) {
    // The cuts fall in different fields. At 3 the title's length is incomplete; at 40, after 28
    // bytes of title and 4 of format, the country has its length and character size but no
    // characters. The last unit ends in a 4-byte link count and one 8-byte link, so 9 bytes off
    // the end break the count and 1 byte breaks the minutes.
    try {
      ReadBaseGeography(good.left(cut), header, true, 0, 0);
      ADD_FAILURE() << "a file cut at " << cut << " of " << good.size() << " was read";
    } catch (const EStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("Damaged data"), std::string::npos) << e.what();
    }
  }

  // Each case edits a fresh sample and names a part of the expected message. These files are
  // complete but contradict themselves, which gives std::invalid_argument where missing bytes give
  // EStreamError.
  struct {
    const char* name;
    std::function<void(QJsonObject&)> change;
    const char* message;
  } cases[] = {
      {"duplicate code",
       [](QJsonObject& d) {
         QJsonArray u = d["units"].toArray();
         QJsonObject x = u[2].toObject();
         x["code"] = "27513";
         u[2] = x;
         d["units"] = u;
       },
       "Duplicate zip code \"27513\""},
      {"link out of range",
       [](QJsonObject& d) {
         // Position 3 is the first one past the three units, so this tests the exact bound.
         QJsonArray u = d["units"].toArray();
         QJsonObject x = u[1].toObject();
         x["links"] = QJsonArray{QJsonArray{3, 1}};
         u[1] = x;
         d["units"] = u;
       },
       "Zip code \"27514\" links to unit 3"},
      {"negative link",
       [](QJsonObject& d) {
         QJsonArray u = d["units"].toArray();
         QJsonObject x = u[0].toObject();
         x["links"] = QJsonArray{QJsonArray{-1, 1}};
         u[0] = x;
         d["units"] = u;
       },
       "links to unit -1"},
      {"twice the same neighbour",
       [](QJsonObject& d) {
         // The two links differ in minutes, 1 and 2: a repeat is judged by the neighbour alone.
         QJsonArray u = d["units"].toArray();
         QJsonObject x = u[0].toObject();
         x["links"] = QJsonArray{QJsonArray{1, 1}, QJsonArray{1, 2}};
         u[0] = x;
         d["units"] = u;
       },
       "Duplicate neighbour link"},
  };
  for (const auto& c : cases) {
    QJsonObject desc = Sample();
    c.change(desc);
    try {
      ReadBaseGeography(PeerFile(desc), header, true, 0, 0);
      ADD_FAILURE() << c.name << " was read";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }

  // A unit count far beyond the bytes is refused before anything is allocated.
  QJsonObject desc = Sample();
  QJsonObject h = desc["header"].toObject();
  // The peer writes this count as given but still only three units. Each code takes at least 4
  // bytes for its length, so the count would need 400 MB of codes alone.
  h["ShapeCount"] = 100000000;
  desc["header"] = h;
  EXPECT_THROW(ReadBaseGeography(PeerFile(desc), header, true, 0, 0), EStreamError);
  // A title the program never writes.
  h["Title"] = "";
  // Without the key the peer counts the units again, which leaves the empty title as the only
  // fault in the file.
  h.remove("ShapeCount");
  desc["header"] = h;
  EXPECT_THROW(ReadBaseGeography(PeerFile(desc), header, true, 0, 0), EStreamError);
}

TEST_F(BaseGeographyFile, NonFiniteCoordinatesAreRefused)
{
  const QByteArray good = PeerFile(Sample());
  TBaseGeography header;
  // Copies the double as it lies in memory, which matches the peer's little-endian output on a
  // little-endian machine.
  auto bytesOf = [](double v) { return QByteArray(reinterpret_cast<const char*>(&v), sizeof v); };
  // A unit's location (its centre) and a point of its ring.
  for (const double value : {-78.95, 36.0})
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
      QByteArray damaged = good;
      // Finds the first match: the longitude of the first unit for -78.95, and the second point of
      // its outer ring for 36.0. Eight bytes replace eight, so the fields after it keep their
      // places.
      const qsizetype at = damaged.indexOf(bytesOf(value));
      // indexOf gives -1 when the value is not there, and 0 is impossible because the title comes
      // first.
      ASSERT_GT(at, 0) << value;
      damaged.replace(at, 8, bytesOf(bad));
      try {
        ReadBaseGeography(damaged, header, true, 0, 0);
        ADD_FAILURE() << value << " replaced by " << bad << " was read";
      } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a finite number"), std::string::npos) << e.what();
      }
    }
}

// The codes and names are read into shared blocks: each string ends in a
// null, changing one leaves the others as they were, and a string kept
// outlives the units it was read for.
TEST_F(BaseGeographyFile, CodesAndNamesReadStayTheirOwn)
{
  QJsonObject desc = Sample();
  QJsonArray units = desc["units"].toArray();
  QJsonObject third = units[2].toObject();
  third["name"] = "Cary";  // a name two units have
  units[2] = third;
  desc["units"] = units;
  TBaseGeography header;
  TBaseGeographyUnits read = ReadBaseGeography(PeerFile(desc), header, true, 0, 0);
  auto& list = read.fUnits;
  ASSERT_EQ(list.size(), 3u);
  for (const auto& u : list)
    for (const QString* s : {&u->ID(), &u->Name()}) {
      // The sample's third unit has no name; the one given above also keeps this check from
      // failing.
      ASSERT_FALSE(s->isEmpty());
      EXPECT_EQ(s->utf16()[s->size()], 0) << s->toStdString();
    }
  EXPECT_EQ(list[2]->Name(), "Cary");

  // This copy may share its characters with the unit's code. Writing to it must detach it first,
  // so "27514" becomes "97514" here and stays as it was in the unit.
  QString code = list[1]->ID();
  code[0] = u'9';
  // Makes a code longer in place. Had it been written over the shared block, the codes checked
  // below would show the damage.
  list[0]->SetID(list[0]->ID() + "-A");
  QString name = list[0]->Name();
  name.append(" Town");
  EXPECT_EQ(code, "97514");
  EXPECT_EQ(name, "Cary Town");
  EXPECT_EQ(list[0]->ID(), "27513-A");
  EXPECT_EQ(list[1]->ID(), "27514");
  EXPECT_EQ(list[2]->ID(), "27599");
  EXPECT_EQ(list[1]->Name(), "Chapel Hill – Nord");
  EXPECT_EQ(list[2]->Name(), "Cary");

  // These copies are taken before the units are destroyed. Growing them afterwards has to read the
  // old characters, so the storage must live as long as the last string that uses it.
  QString kept = list[2]->ID(), keptName = list[1]->Name();
  list.clear();
  kept.append(u"0123456789");
  keptName.prepend(u"North ");
  EXPECT_EQ(kept, "275990123456789");
  EXPECT_EQ(keptName, "North Chapel Hill – Nord");
}
