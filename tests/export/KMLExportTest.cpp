/*
 * Tests TKMLExport at three levels: settings kept in an ini file, KML text returned as strings,
 * and the files a whole DoExport run leaves on disk. The fixtures build a project, the exporter
 * reads it, and much of the output goes to a Python child process that answers in JSON, so parsers
 * independent of the exporter judge it. The settings file is shared state: each fixture removes it
 * before and after a test, because a value left there would change the next exporter's defaults.
 * Messages to the user are caught by scripted prompts and counted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CountyFixture.h"
#include "ExportShapes.h"
#include "TestSupport.h"
#include "export/KMLExport.h"
#include "geometry/GeoShape.h"
#include "map/layers/SegmentLayer.h"
#include "map/layers/StaticLayer.h"
#include "views/StoredView.h"
#include "map/view/TerritoryMapView.h"
#include "model/Account.h"
#include "model/BaseGeography.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/TerritoryList.h"
#include "project/Project.h"
#include "support/IniFile.h"
#include "support/Prompts.h"
#include "views/ViewList.h"

namespace {

// Converts document bytes for searching; the length is passed along, so an embedded zero byte
// would not cut the text short.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Runs the exporter on an empty project, so what it reports comes from its defaults or the
// settings file. The prompts are declared before the scope that points to them and before the
// project, and therefore outlive both.
class KMLExportSettings : public ::testing::Test {
protected:
  void SetUp() override { QFile::remove(TKMLExport::SettingsFileName()); }
  // One test puts a folder where the settings file belongs, which QFile::remove cannot delete.
  // removeRecursively handles that case and does nothing when the path is an ordinary file, which
  // the second call then removes.
  void TearDown() override
  {
    QDir(TKMLExport::SettingsFileName()).removeRecursively();
    QFile::remove(TKMLExport::SettingsFileName());
  }
  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
};

TEST_F(KMLExportSettings, DefaultsPrunedScopeAndKeysWrittenOnlyWhenChanged)
{
  {
    TKMLExport e(fProject);
    EXPECT_EQ(e.CoordinateDecimals(), 6);
    EXPECT_EQ(e.Opacity(), 0.4);
    EXPECT_EQ(e.BorderWidth(), 2);
    EXPECT_TRUE(e.Compress());
    EXPECT_TRUE(e.RemoveRedundant());
    EXPECT_TRUE(e.ExportLink());
    EXPECT_TRUE(e.ExportAccountTotals());
    EXPECT_FALSE(e.DistrictFolders());
    // An empty alignment exports territories only.
    EXPECT_EQ(e.ExportScope(), TExportScopeSet{esTerritories});
    // Constructing an exporter and reading its settings must not create the file.
    EXPECT_FALSE(QFile::exists(TKMLExport::SettingsFileName()));
    // 1 and 11 lie outside the accepted range on either side. The setter ignores them: the value
    // stays 6 and nothing is stored.
    e.SetCoordinateDecimals(1);
    e.SetCoordinateDecimals(11);
    EXPECT_EQ(e.CoordinateDecimals(), 6);
    EXPECT_FALSE(QFile::exists(TKMLExport::SettingsFileName()));
    // Both values equal the current ones, so there is no change to write and still no file.
    e.SetOpacity(0.4);
    e.SetCompress(true);
    EXPECT_FALSE(QFile::exists(TKMLExport::SettingsFileName()));
    // From here on the values differ from the defaults, so the file comes into being.
    e.SetCoordinateDecimals(8);
    e.SetOpacity(0.25);
    e.SetTerritoryExport(bsGroupedByDistrict);
    e.SetAccountExport(bsOnlyExported);
    e.SetFolder("/tmp/Out/");
    e.SetExportScope({esTerritories, esAccounts});
    e.SetCompress(false);
    // A bad index throws, unlike a bad number of decimals, which is silently ignored.
    EXPECT_THROW(e.SetExportData(0, true), std::out_of_range);
  }
  // Another program's value of a key that does not change stays.
  TIniFile::WriteStringValue(TKMLExport::SettingsFileName(), "Options", "Border Width", "7");
  {
    // A new exporter is needed to see the 7, since settings are read on construction.
    TKMLExport e(fProject);
    EXPECT_EQ(e.BorderWidth(), 7);
    // Both values match what this exporter has just read, so neither call has anything to store;
    // the file check below still expects 8 and 7.
    e.SetCoordinateDecimals(8);
    e.SetBorderWidth(7);
  }
  // Reads the raw bytes first, because decoding as utf-16 uses the byte order mark and drops it.
  // The mark ff fe means little-endian UTF-16. The path is argv[2], as "check" takes argv[1].
  const TPeerResult r = RunPeerPython(R"PY(
import sys, json
raw = open(sys.argv[2], "rb").read()
text = raw.decode("utf-16")
out = {"bom": raw[:2] == b"\xff\xfe", "lines": [l for l in text.splitlines() if l]}
print(json.dumps(out))
)PY",
                                      {"check", TKMLExport::SettingsFileName()});
  // Fatal, because without a successful run there is no JSON to look at.
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  EXPECT_TRUE(out["bom"].toBool());
  QStringList lines;
  for (const QJsonValue& v : out["lines"].toArray())
    lines << v.toString();
  // Whole lines are compared, not substrings, and their order is not checked. Enum choices are
  // stored as numbers: Type=3 is bsGroupedByDistrict. The scope is stored as one flag per kind, so
  // kinds left out of the set appear as 0 instead of being absent.
  for (const char* line : {"[Options]", "Decimal Places=8", "Opacity=0.25", "Default Folder=/tmp/Out/", "Compress=0",
                           "Border Width=7", "[Territory Export]", "Type=3", "[Account Export]", "[Scope]",
                           "Territories=1", "Districts=0", "Accounts=1", "Reps=0", "Regions=0"})
    EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << "\n" << lines.join("\n").toStdString();
  EXPECT_TRUE(fPrompts.fRecords.empty());

  // A third exporter shows that the stored text converts back to the same values.
  TKMLExport again(fProject);
  EXPECT_EQ(again.CoordinateDecimals(), 8);
  EXPECT_EQ(again.Opacity(), 0.25);
  EXPECT_EQ(again.TerritoryExport(), bsGroupedByDistrict);
  EXPECT_EQ(again.AccountExport(), bsOnlyExported);
  EXPECT_EQ(again.Folder(), "/tmp/Out/");
  EXPECT_FALSE(again.Compress());
}

TEST_F(KMLExportSettings, OutOfRangeValuesReadAsDefaultsAndAnUnreadableFileIsReported)
{
  // Writes the file directly, since the exporter's own setters would refuse such values.
  TIniFile ini(TKMLExport::SettingsFileName());
  ini.WriteInteger("Options", "Decimal Places", 1);
  ini.WriteFloat("Options", "Opacity", 1.5);
  ini.WriteInteger("Territory Export", "Type", 9);
  // The one valid entry among bad ones: it must survive, which shows that defaults replace single
  // keys and not the whole file.
  ini.WriteInteger("Rep Export", "Type", 1);
  // Writes the collected values out before the exporter below reads the file.
  ini.UpdateFile();
  {
    TKMLExport e(fProject);
    EXPECT_EQ(e.CoordinateDecimals(), 6);
    EXPECT_EQ(e.Opacity(), 0.4);
    EXPECT_EQ(e.TerritoryExport(), bsAll);
    EXPECT_EQ(e.RepExport(), bsOnlyExported);
    // Values out of range are replaced without a message, unlike the unreadable file further down.
    EXPECT_TRUE(fPrompts.fRecords.empty());
  }
  ASSERT_TRUE(QFile::remove(TKMLExport::SettingsFileName()));
  // A folder at the settings path exists but cannot be read as a file, which forces the read
  // error.
  ASSERT_TRUE(QDir().mkpath(TKMLExport::SettingsFileName()));
  TKMLExport e(fProject);
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Error reading default values for export");
  // The 1 stored for reps went with the deleted file, so this is the default again.
  EXPECT_EQ(e.RepExport(), bsAll);
  EXPECT_EQ(e.CoordinateDecimals(), 6);
  // The next setting written keeps the folder beside the new file.
  e.SetBorderWidth(5);
  // A second change after the first has replaced the folder. It must save quietly: the count of 3
  // below is one message from reading plus two from the first write.
  e.SetBorderWidth(6);
  EXPECT_EQ(e.BorderWidth(), 6);
  // The first write names the folder and where it is kept.
  ASSERT_EQ(fPrompts.fRecords.size(), 3u);
  EXPECT_TRUE(fPrompts.fRecords[1].fText.contains(TKMLExport::SettingsFileName()));
  EXPECT_TRUE(fPrompts.fRecords[2].fText.contains(TKMLExport::SettingsFileName() + ".damaged"))
      << fPrompts.fRecords[2].fText.toStdString();
  // The folder is moved aside under the new name, not deleted, and an ordinary file takes its old
  // place.
  EXPECT_TRUE(QFileInfo(TKMLExport::SettingsFileName() + ".damaged").isDir());
  EXPECT_TRUE(QFileInfo(TKMLExport::SettingsFileName()).isFile());
}

// An alignment with districts, regions, segments, accounts and people, and
// names that would break a document written raw.
class KMLExportDocuments : public ::testing::Test {
protected:
  // Builds the model in order of dependence: segments before the territories and accounts that are
  // constructed with their count, then territories, districts and regions, and last the accounts
  // and reps assigned to territories.
  void SetUp() override
  {
    QFile::remove(TKMLExport::SettingsFileName());
    TSalesForceAlignment& a = fProject.Alignment();
    auto e = std::make_unique<TDataDefinitionElement>();
    // Markup characters in a data field's name reach both the field list and the balloon template,
    // which treat them differently.
    e->SetName("Sales <&>");
    e->SetDataScope(desBoth);
    a.DataDefinition().AddNumeric(std::move(e), false);
    TSegment* retail = a.Account().Segment().Add(std::make_unique<TSegment>("Retail & Trade"));
    // Both segments get the same orange, so only the shape can tell their pins apart.
    retail->SetFillColor(RGBColor(255, 165, 0));
    retail->SetShape(ssCircle);
    TSegment* star = a.Account().Segment().Add(std::make_unique<TSegment>("Star ]]> <b>"));
    star->SetFillColor(RGBColor(255, 165, 0));
    star->SetShape(ssStar);
    // Index 0 is taken before the two additions, so "Retail & Trade" is 1 and the star segment is
    // 2.
    const int segments = a.Account().Segment().Count();
    // One-degree squares with one-degree gaps: k = 0 spans -80 to -79, k = 1 spans -78 to -77. The
    // odd ID and name on the first two carry spaces, angle brackets, an ampersand and a CDATA end
    // mark.
    for (int k = 0; k < 4; ++k) {
      auto t = std::make_unique<TTerritory>(k == 0 ? QString(" <A&1> ") : QString("T%1").arg(k), 1, segments);
      // Add takes ownership, so the plain pointer is saved before the move.
      TTerritory* raw = t.get();
      a.Territory().Add(std::move(t), false);
      raw->SetName(k == 1 ? QString("Sales & Marketing ]]>") : QString("Name %1").arg(k));
      // Two red and two blue territories, which should share two styles in the document.
      raw->SetColor(k < 2 ? RGBColor(255, 0, 0) : RGBColor(0, 0, 255));
      raw->Shape()->Add(Square(-80 + 2 * k, 35, -79 + 2 * k, 36));
      // Gives the last territory a hole: the square from -74 to -73 is cut out between -73.75 and
      // -73.25, a quarter degree in from each side.
      if (k == 3)
        raw->Shape()->Add(Square(-80 + 2 * k + 0.25, 35.25, -79 + 2 * k - 0.25, 35.75, true));
      fTerritories.push_back(raw);
    }
    for (int d = 0; d < 2; ++d) {
      auto district = std::make_unique<TDistrict>(QString("D%1").arg(d));
      district->SetName(d == 0 ? QString("\"North\" & 'South'") : QString("East"));
      TDistrict* raw = district.get();
      a.District().Add(std::move(district), true);
      // District 0 receives territories 0 and 1, district 1 receives 2 and 3.
      fTerritories[std::size_t(2 * d)]->SetDistrict(raw);
      fTerritories[std::size_t(2 * d + 1)]->SetDistrict(raw);
    }
    // Called after the territories have their districts; region shapes likewise wait until the
    // districts have their regions.
    a.District().CreateShapes();
    for (int r = 0; r < 2; ++r) {
      a.Region().Add(std::make_unique<TRegion>(QString("R%1").arg(r)), true);
      a.District().District(r)->SetRegion(a.Region().Region(r));
    }
    a.Region().CreateShapes();
    const char* segmentNames[] = {"", "Retail & Trade", "Star ]]> <b>"};
    // The modulo by 4 puts C4 and C5 on the same spots as C0 and C1. They get no territory,
    // though, so six accounts exist while each territory holds one.
    for (int k = 0; k < 6; ++k) {
      auto account = std::make_unique<TAccount>(QString("C%1").arg(k), 1, segments);
      account->SetName(QString("Shop <%1> & Co").arg(k));
      account->SetLongitude(-79.5 + 2 * (k % 4));
      // Latitudes of points are handed to the model in Mercator form, not in degrees.
      account->SetLatitude(LatitudeToMercator(35.5));
      account->SetSegment(segmentNames[k % 3]);
      // Name and index are set separately and must agree; k % 3 gives C1 and C4 index 1, the
      // "Retail & Trade" segment.
      account->SetSegmentIndex(k % 3);
      TAccount* raw = a.Account().Add(std::move(account));
      if (k < 4)
        fTerritories[std::size_t(k)]->AssignAccounts(raw);
    }
    // Two reps of different sex, placed slightly south of the accounts and assigned to the first
    // two territories.
    for (int k = 0; k < 2; ++k) {
      TSalesRep* rep = a.Rep().Add(std::make_unique<TSalesRep>(QString("P%1").arg(k), nullptr));
      rep->SetNameIsID(false);
      rep->SetName(k == 0 ? QString("Kim & <Lee>") : QString("Jo"));
      rep->SetMale(k == 0);
      rep->SetLongitude(-79.5 + 2 * k);
      rep->SetLatitude(LatitudeToMercator(35.4));
      fTerritories[std::size_t(k)]->SetRep(rep);
    }
  }
  void TearDown() override { QFile::remove(TKMLExport::SettingsFileName()); }

  // Every document through xmllint, python's parser (each styleUrl names a
  // written style) and GDAL's LIBKML driver; the placemark count of each.
  QStringList Check(const std::vector<std::pair<QString, std::string>>& documents, QList<int>& counts)
  {
    // Keeps the order of the input, since the counts come back as a plain list matched by
    // position.
    QStringList files;
    for (const auto& [name, text] : documents) {
      // Local to the loop body, so the file is closed and flushed before Python opens it.
      QFile f(fDir.filePath(name));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text.data(), qint64(text.size()));
      files << f.fileName();
    }
    // Collects problems as data instead of failing, so one run reports on all documents. Equal
    // counts of LF and CRLF mean that no line ends in a bare LF. A styleUrl is compared without
    // its leading #. A document that xmllint rejects adds an error but no count, which shifts the
    // later counts.
    const TPeerResult r = RunPeerPython(R"PY(
import json, subprocess, sys
from xml.etree import ElementTree as ET
from osgeo import gdal
gdal.UseExceptions()
ns = "{http://www.opengis.net/kml/2.2}"
errors, counts = [], []
for path in sys.argv[2:]:
    raw = open(path, "rb").read()
    if raw.startswith(b"\xef\xbb\xbf") or raw.count(b"\n") != raw.count(b"\r\n"):
        errors.append(path + ": BOM or lines")
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if lint.returncode:
        errors.append(path + ": " + lint.stderr)
        continue
    root = ET.fromstring(raw)
    styles = {s.get("id") for s in root.iter(ns + "Style")}
    for u in root.iter(ns + "styleUrl"):
        if u.text[1:] not in styles:
            errors.append("%s: styleUrl %s has no style" % (path, u.text))
    marks = list(root.iter(ns + "Placemark"))
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=["LIBKML"])
    total = sum(ds.GetLayer(i).GetFeatureCount() for i in range(ds.GetLayerCount()))
    if total != len(marks):
        errors.append("%s: LIBKML reads %d of %d placemarks" % (path, total, len(marks)))
    counts.append(len(marks))
print(json.dumps({"errors": errors, "counts": counts}))
)PY",
                                        QStringList{"check"} + files);
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this method
    // returns a list.
    EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
    const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
    QStringList errors;
    for (const QJsonValue& e : out["errors"].toArray())
      errors << e.toString();
    for (const QJsonValue& c : out["counts"].toArray())
      counts << c.toInt();
    return errors;
  }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  // Borrowed pointers; the alignment inside fProject owns the territories.
  std::vector<TTerritory*> fTerritories;
  QTemporaryDir fDir;
};

TEST_F(KMLExportDocuments, EveryDocumentIsWellFormedAndReadByLibkml)
{
  TKMLExport e(fProject);
  TSalesForceAlignment& a = fProject.Alignment();
  // With all kinds present nothing is pruned, in contrast to the empty alignment, which keeps
  // territories alone.
  EXPECT_EQ(e.ExportScope(), (TExportScopeSet{esTerritories, esDistricts, esRegions, esAccounts, esReps}));
  // The document methods are called directly here, without DoExport, so the lists they work from
  // are filled by hand.
  e.TerritoryList = a.Territory().List();
  e.DistrictList = a.District().List();
  e.RegionList = {a.Region().Region(0), a.Region().Region(1)};
  for (const auto& account : a.Account().AccountList())
    e.AccountList.push_back(account.get());
  e.RepList = {a.Rep().GetSalesRep(0), a.Rep().GetSalesRep(1)};
  // Counts progress calls across the two documents that receive the callback; two districts and
  // two regions should give 4.
  int reports = 0;
  const TOnTaskProgress progress = [&](const void*, const QString&, double) { ++reports; };
  TStaticLayer layer(nullptr);
  layer.SetName("Lakes & <Rivers>");
  layer.SetColor(RGBColor(0, 0, 255));
  auto element = std::make_unique<TStaticElement>();
  element->SetName("Lake ]]>");
  element->Shape().Add(Square(-80, 35, -79, 36));
  layer.Add(std::move(element));

  const std::string territories = e.TerritoriesDocument("Areas & Zones");
  const std::string accounts = e.AccountsDocument("Export <Accounts>");
  const QString acc = Text(accounts);
  // The single-territory document takes the territory's accounts.
  const std::string single = e.TerritoryDocument(*fTerritories[0], true, true);
  QList<int> counts;
  const QStringList errors = Check({{"territories.kml", territories},
                                    {"districts.kml", e.DistrictsDocument(progress)},
                                    {"regions.kml", e.RegionsDocument(progress)},
                                    {"accounts.kml", accounts},
                                    {"reps.kml", e.RepsDocument()},
                                    {"static.kml", e.StaticLayerDocument(layer)},
                                    {"alignment.kml", e.AlignmentDocument()},
                                    {"single.kml", single}},
                                   counts);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  // In file order: 4 territories, 2 districts, 2 regions, 6 accounts including the two without a
  // territory, 2 reps, 1 lake, 4 for the alignment, and 3 for the single document, namely the
  // territory, its account and its rep.
  EXPECT_EQ(counts, (QList<int>{4, 2, 2, 6, 2, 1, 4, 3}));
  EXPECT_EQ(reports, 4);

  const QString t = Text(territories);
  // Two colours, two styles, both before the first placemark.
  EXPECT_EQ(t.count("<Style id="), 2);
  EXPECT_LT(t.lastIndexOf("<Style id="), t.indexOf("<Placemark>"));
  // KML writes colours as alpha, blue, green, red. Opacity 0.4 of 255 is 102, hex 66, and pure red
  // becomes 0000FF, which together make the style's id.
  EXPECT_TRUE(t.contains("<Style id=\"660000FF\">"));
  EXPECT_TRUE(t.contains("<name>Export of Areas + Zones</name>"));
  // The ID " <A&1> " loses its outer spaces, its ampersand becomes a plus sign and its angle
  // brackets are escaped.
  EXPECT_TRUE(t.contains("<name>&lt;A+1&gt;</name>"));
  EXPECT_TRUE(t.contains("<description>Sales + Marketing ]]&gt; (T1)</description>"));
  // The visible label is escaped, but the $[...] placeholder keeps its brackets raw because it has
  // to match the field's name. The ampersand turns into a plus in both.
  EXPECT_TRUE(t.contains("<tr><td><b>Sales &lt;+&gt;</b></td><td>$[Sales <+>]</td></tr>"));
  EXPECT_TRUE(t.contains("<Data name=\"Total Accounts\">"));
  // Comes from the last territory, the one with a hole.
  EXPECT_EQ(t.count("<innerBoundaryIs>"), 1);
  const QString s = Text(e.StaticLayerDocument(layer));
  // Blue is FF0000 in KML's order. The id starts with 00 while the line colour is fully opaque
  // with ff.
  EXPECT_TRUE(s.contains("<Style id=\"00FF0000\">\r\n<LineStyle>\r\n<color>ffFF0000</color>"));
  // The style id and the styleUrl checked below must change the ampersand in the same way, or the
  // placemarks would lose their pin.
  EXPECT_TRUE(acc.contains("<Style id=\"Retail + Trade\"><IconStyle><Icon>\r\n"
                           "<href>https://maps.google.com/mapfiles/ms/micons/orange.png</href>"));
  // The star segment has the same orange as the circle, and its shape selects the dotted pin.
  EXPECT_TRUE(acc.contains("mapfiles/ms/micons/orange-dot.png"));
  EXPECT_TRUE(acc.contains("<styleUrl>#Retail + Trade</styleUrl>"));
  EXPECT_TRUE(acc.endsWith("</Document></kml>\r\n"));
  // Star segment's "]]>" cannot end the balloon block.
  EXPECT_EQ(acc.count("]]></text>"), acc.count("<text> <![CDATA["));
}

TEST_F(KMLExportDocuments, SegmentsSwitchedOffOnTheFirstMapAndATableFirstView)
{
  TKMLExport e(fProject);
  // No view at all, then a stored table first: every segment counts as shown.
  TViewList& views = fProject.ViewList();
  ASSERT_EQ(views.Count(), 0);
  EXPECT_TRUE(e.SegmentShown(1));
  // A table view has no segment layers to ask, so it must not hide anything.
  views.Add(std::make_unique<TStoredView>(&fProject.Alignment(), vtAccountTable));
  EXPECT_TRUE(e.SegmentShown(1));
  // T1 holds a single account, C1, and reps are switched off by the last argument, so one point is
  // expected.
  EXPECT_EQ(Text(e.TerritoryDocument(*fTerritories[1], true, false)).count("<Point>"), 1);
  auto map = std::make_unique<TTerritoryMapView>(&fProject.Alignment(), &fProject.MapZoom(),
                                                 &fProject.StaticLayerList(), nullptr, nullptr, nullptr, nullptr);
  TTerritoryMapView* raw = map.get();
  // Replaces the table at index 0. The list now owns the map, and the raw pointer stays good while
  // the map remains there.
  views.SetView(0, std::move(map));
  // Fatal, because LayerAt(1) below needs at least two layers.
  ASSERT_GE(raw->SegmentLayer()->Count(), 2);
  // Layer 1 belongs to segment 1, "Retail & Trade", the segment of C1.
  raw->SegmentLayer()->LayerAt(1)->SetVisible(false);
  EXPECT_FALSE(e.SegmentShown(1));
  // An index beyond the layers counts as shown.
  EXPECT_TRUE(e.SegmentShown(99));
  // The account of T1 is in the hidden segment: its style stays, its
  // placemark goes.
  const QString single = Text(e.TerritoryDocument(*fTerritories[1], true, false));
  EXPECT_EQ(single.count("<Point>"), 0);
  EXPECT_TRUE(single.contains("<Style id=\"Retail + Trade\">"));
  // The rep style is written even though this document was asked for without the rep.
  EXPECT_TRUE(single.contains("<Style id=\"Male\">"));
}

TEST_F(KMLExportDocuments, ThinningAndPins)
{
  TKMLExport e(fProject);
  const TGeoVertex a{-80, 35}, b{-79.5, 35}, c{-79, 35}, up{-79.5, 35.5}, n1{-80, 36}, n2{-80, 37}, n3{-79, 36};
  // A vertex with its neighbours on either side; a null neighbour means the vertex is the end of a
  // line.
  struct TCase {
    const TGeoVertex* fP;
    TGeoVertex fC;
    const TGeoVertex* fN;
    bool fDropped;
  };
  // Midpoints on a level, upright or slanted line go, while line ends and corners stay. The sixth
  // case is a spike: the path climbs from 35 to 37 and turns back to 36, so the tip is on the line
  // but not between its neighbours and must stay. The last two test the tolerance on a slant whose
  // exact midpoint is 35.5: off by 0.0000004 is dropped, off by 0.000002 is kept. Six decimals can
  // show the second difference but not the first.
  const TCase cases[] = {{&a, b, &c, true},     {nullptr, b, &c, false}, {&a, b, nullptr, false},
                         {&a, up, &c, false},   {&a, n1, &n2, true},     {&a, n2, &n1, false},
                         {&a, {-79.5, 35.5000004}, &n3, true},  {&a, {-79.5, 35.500002}, &n3, false}};
  for (const TCase& k : cases)
    EXPECT_EQ(e.IsCollinearPoint(k.fP, k.fC, k.fN), k.fDropped) << k.fC.fLongitude << " " << k.fC.fLatitude;

  TSegmentList& segments = fProject.Alignment().Account().Segment();
  segments[1]->SetFillColor(RGBColor(114, 138, 250));
  EXPECT_TRUE(e.SegmentIconURL("Retail & Trade").endsWith("/mapfiles/ms/micons/blue.png"));
  // Halfway between orange and red: the earlier pin.
  segments[1]->SetFillColor(RGBColor((235 + 228) / 2, (155 + 118) / 2 + 1, (32 + 103) / 2));
  // Integer division makes the colour (231, 137, 67). It is 4, 18 and 35 away from (235, 155, 32)
  // and 3, 19 and 36 away from (228, 118, 103), so the two are nearly level.
  EXPECT_TRUE(e.SegmentIconURL("Retail & Trade").endsWith("orange.png"));
  // A transparent segment has no pin, which shows as an empty URL.
  segments[1]->SetTransparent(true);
  EXPECT_EQ(e.SegmentIconURL("Retail & Trade"), "");
}

TEST_F(KMLExportDocuments, SavedAsKmlOrKmzAndAddedToArchives)
{
  TKMLExport e(fProject);
  e.TerritoryList = fProject.Alignment().Territory().List();
  const std::string doc = e.TerritoriesDocument("x");
  // Compression is on by default, and the next save relies on it.
  ASSERT_TRUE(e.Compress());
  EXPECT_TRUE(e.SaveKML(fDir.filePath("Map.kml"), doc));
  // The setting decides the extension: Map.kml was asked for, Map.kmz is written, and no
  // uncompressed copy stays beside it.
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList{"Map.kmz"});
  e.SetCompress(false);
  // The same rule the other way round, with .kmz turned into .kml.
  EXPECT_TRUE(e.SaveKML(fDir.filePath("Plain.kmz"), doc));
  EXPECT_TRUE(QFile::exists(fDir.filePath("Plain.kml")));
  // Plain.kml is a file, so no path can exist beneath it and the save fails. It returns false and
  // reports once.
  EXPECT_FALSE(e.SaveKML(fDir.filePath("Plain.kml/x.kml"), doc));
  ASSERT_EQ(fPrompts.fRecords.size(), 1u);
  EXPECT_EQ(fPrompts.fRecords[0].fText, "Error Saving File");
  std::vector<std::pair<QString, QByteArray>> archive;
  // Compression is still off here, so the entry must hold the document byte for byte; after
  // SetCompress(true) the next entry is itself a zip, which begins with PK.
  EXPECT_TRUE(e.AddToArchive("A.kml", doc, archive));
  e.SetCompress(true);
  EXPECT_TRUE(e.AddToArchive("B.kmz", doc, archive));
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive[0].second, QByteArray(doc.data(), qsizetype(doc.size())));
  EXPECT_TRUE(archive[1].second.startsWith("PK"));
}


// One call of the owner's events.
struct TCall {
  // Whether the event came with a sender. DoExport is given null in these runs, yet some prompts
  // still carry one.
  bool fSender;
  QString fTitle;
  // What the destination held when the event was raised, before the answer replaced it.
  QString fProposed;
  // Recorded as false for folder requests, whose event has no such argument.
  bool fCompress;
  // EXPECT_EQ on vectors of calls needs this comparison, and the stream operator below makes a
  // mismatch readable.
  bool operator==(const TCall& o) const
  {
    return fSender == o.fSender && fTitle == o.fTitle && fProposed == o.fProposed && fCompress == o.fCompress;
  }
};

std::ostream& operator<<(std::ostream& os, const TCall& c)
{
  return os << c.fSender << "|" << c.fTitle.toStdString() << "|" << c.fProposed.toStdString() << "|" << c.fCompress;
}

// One row of the table: prepare the exporter, answer its prompts in order, then compare the
// prompts and files with the expected ones.
struct TRunCase {
  const char* fName;
  // Runs after the exporter is constructed and before DoExport; it may change the model as well as
  // the settings.
  std::function<void(TKMLExport&, std::vector<TTerritory*>&, TProject&)> fSetUp;
  QStringList fAnswers;  // answered file names (relative), "" to cancel
  std::vector<TCall> fCalls;
  QStringList fFiles;    // the files written, relative, sorted
};

// Inherits the small alignment; the parameter is an index into RunCases().
class KMLExportRun : public KMLExportDocuments, public ::testing::WithParamInterface<int> {};

// Includes hidden files so that leftovers show up too. The iterator promises no order, hence the
// sort. It goes by character code, so "A-1 (2).kmz" comes before "A-1.kmz", as a space precedes a
// dot, and the expected lists must follow that order.
QStringList FilesUnder(const QString& root)
{
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

const QString kOut = QStringLiteral("out");

// Built on first use and kept for the whole program, so the references handed out remain valid.
// Both the suite's instantiation and the tests read it.
const std::vector<TRunCase>& RunCases()
{
  static const std::vector<TRunCase> cases = {
      {"batch",
       [](TKMLExport& e, std::vector<TTerritory*>& t, TProject& p) {
         // Batch mode writes one file per territory; accounts and reps are in scope but get no
         // files of their own.
         e.SetExportScope({esTerritories, esAccounts, esReps, esDistricts});
         e.SetTerritoryExport(bsBatchTerritory);
         // A hidden territory is left out, so no T2.kmz is expected.
         t[2]->SetVisible(false);
         // IDs that become one file name.
         TTerritoryList& list = p.Alignment().Territory();
         // The slash becomes a dash, so both IDs lead to A-1, and a " (2)" keeps one file from
         // overwriting the other.
         for (const char* id : {"A/1", "A-1"}) {
           auto extra = std::make_unique<TTerritory>(QString::fromLatin1(id), 1, p.Alignment().Account().Segment().Count());
           extra->Shape()->Add(Square(-70, 35, -69, 36));
           list.Add(std::move(extra), false);
         }
       },
       {"out/"},
       {{false, "Folder for Batch Export", "", false}},
       {" (A&1) .kmz", "A-1 (2).kmz", "A-1.kmz", "T1.kmz", "T3.kmz"}},
      {"grouped into archives",
       [](TKMLExport& e, std::vector<TTerritory*>&, TProject&) {
         // The three kinds end up together in one zip per district. The zip appears although
         // compression is off, and double quotes in the district's name become dashes.
         e.SetExportScope({esTerritories, esAccounts, esReps});
         e.SetTerritoryExport(bsGroupedByDistrict);
         e.SetAccountExport(bsOnlyExported);
         e.SetRepExport(bsOnlyExported);
         e.SetCompress(false);
       },
       {"out/"},
       {{true, "Select the Export Folder", "", false}},
       {"-North- & 'South'.zip", "East.zip"}},
      {"grouped into folders, a district named ..",
       [](TKMLExport& e, std::vector<TTerritory*>&, TProject& p) {
         e.SetExportScope({esTerritories});
         e.SetTerritoryExport(bsGroupedByDistrict);
         e.SetDistrictFolders(true);
         // Used as it stands, this name would lead out of the chosen folder. The folder is called
         // "_" instead, and the prefix of the file name is left empty.
         p.Alignment().District().District(1)->SetName("..");
       },
       {"out/"},
       {{true, "Select the Export Folder", "", false}},
       {"-North- & 'South'/-North- & 'South' - Territories.kmz", "_/ - Territories.kmz"}},
      {"one account file per segment",
       [](TKMLExport& e, std::vector<TTerritory*>&, TProject&) {
         // One file per segment, including the segment with the empty name. The answer "out" has
         // no trailing slash and must still be taken as a folder. In file names < and > turn into
         // round brackets.
         e.SetExportScope({esAccounts});
         e.SetSplitAccountsFile(true);
         e.SetCompress(false);
       },
       {"out"},
       {{false, "Folder for Account Segment Export", "", false}},
       {"Accounts - .kml", "Accounts - Retail & Trade.kml", "Accounts - Star ]]) (b).kml"}},
      {"only exported after a cancelled territory prompt",
       [](TKMLExport& e, std::vector<TTerritory*>& t, TProject&) {
         // An empty answer cancels the territory file, but the account prompt still follows and
         // its file is written.
         e.SetExportScope({esTerritories, esAccounts});
         e.SetAccountExport(bsOnlyExported);
         t[1]->SetVisible(false);
       },
       {"", "out/acc.kml"},
       {{true, "File for Territory Export)", "Territories.kmz", true},
        {false, "Account Export", "Accounts.kmz", true}},
       {"acc.kml"}},
      {"only visible with nothing visible",
       [](TKMLExport& e, std::vector<TTerritory*>& t, TProject&) {
         e.SetExportScope({esTerritories, esReps});
         e.SetTerritoryExport(bsOnlyVisible);
         e.SetRepExport(bsOnlyExported);
         // With nothing visible the territory prompt still appears, but no file is written, and
         // the reps tied to exported territories are not asked for.
         for (TTerritory* x : t)
           x->SetVisible(false);
       },
       {"out/t.kmz"},
       {{true, "File for Territory Export)", "Territories.kmz", true}},
       {}},
      {"a stored batch choice without territories",
       [](TKMLExport& e, std::vector<TTerritory*>&, TProject&) {
         e.SetExportScope({esDistricts, esRegions, esAccounts, esReps});
         // Batch applies to territories, which are out of scope here, so no folder is requested.
         // Of the four kinds in scope only the reps lead to a prompt, and the upper-case extension
         // of the answer is kept.
         e.SetTerritoryExport(bsBatchTerritory);
         e.SetAccountExport(bsOnlyExported);
       },
       {"out/reps.KMZ"},
       {{true, "File for Sales Rep Export)", "Sales Rep.kmz", true}},
       {"reps.KMZ"}},
      {"every file kind, answered names deciding",
       [](TKMLExport& e, std::vector<TTerritory*>&, TProject&) { e.SetCompress(false); },
       {"out/t.kmz", "out/a.kml", "out/d", "out/r.kml", "out/p.kml"},
       {{true, "File for Territory Export)", "Territories.kml", false},
        {false, "Account Export", "Accounts.kml", false},
        {true, "File for District Export)", "Districts.kml", false},
        {true, "File for Region Export)", "Regions.kml", false},
        {true, "File for Sales Rep Export)", "Sales Rep.kml", false}},
       {"a.kml", "d.kml", "p.kml", "r.kml", "t.kmz"}},
  };
  return cases;
}

TEST_P(KMLExportRun, CallsAndFiles)
{
  const TRunCase& c = RunCases()[std::size_t(GetParam())];
  SCOPED_TRACE(c.fName);
  TKMLExport e(fProject);
  // Must come before the compression setting is read below, since several cases change it.
  c.fSetUp(e, fTerritories, fProject);
  std::vector<TCall> calls;
  // A copy, because answers are used up while the table is shared by all cases.
  QStringList answers = c.fAnswers;
  const QString root = fDir.filePath(kOut);
  ASSERT_TRUE(QDir().mkpath(root));
  // An empty entry is consumed and cancels one prompt, so {"", "out/acc.kml"} refuses the first
  // and answers the second. A list that has run out cancels too, and the extra prompt then shows
  // up in the comparison of calls.
  const auto answer = [&](QString& destination) {
    if (answers.isEmpty() || answers.front().isEmpty()) {
      if (!answers.isEmpty())
        answers.pop_front();
      return false;
    }
    destination = fDir.filePath(answers.takeFirst());
    return true;
  };
  e.fOnGetFolder = [&](const void* sender, const QString& title, QString& destination) {
    // Recorded before answering, because the answer overwrites the proposed destination.
    calls.push_back({sender != nullptr, title, destination, false});
    return answer(destination);
  };
  e.fOnGetFileName = [&](const void* sender, const QString& title, QString& destination, bool compress) {
    calls.push_back({sender != nullptr, title, destination, compress});
    return answer(destination);
  };
  const bool compress = e.Compress();
  e.DoExport(nullptr);
  EXPECT_EQ(calls, c.fCalls);
  EXPECT_EQ(FilesUnder(root), c.fFiles);
  // Nothing outside the chosen folder.
  EXPECT_EQ(FilesUnder(fDir.path()).size(), c.fFiles.size());
  // An answered name such as t.kmz can go against the setting for one file; the setting itself
  // must come out of the run unchanged.
  EXPECT_EQ(e.Compress(), compress);
  // The streamed part is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(fPrompts.fRecords.empty()) << fPrompts.fRecords.front().fText.toStdString();
}

// Range excludes its upper end, so the indexes run from 0 to the last case.
INSTANTIATE_TEST_SUITE_P(Cases, KMLExportRun, ::testing::Range(0, int(RunCases().size())),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores here, and the
                           // names must be unique. "a district named .." becomes
                           // "a_district_named___". The cast is needed because isalnum is
                           // undefined for negative values.
                           std::string n = RunCases()[std::size_t(info.param)].fName;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

TEST_F(KMLExportDocuments, GroupedArchivesHoldTheExpectedEntries)
{
  TKMLExport e(fProject);
  e.SetExportScope({esTerritories, esAccounts, esReps});
  e.SetTerritoryExport(bsGroupedByDistrict);
  e.SetAccountExport(bsOnlyExported);
  e.SetRepExport(bsOnlyExported);
  // Two districts of one name still get two archives.
  fProject.Alignment().District().District(1)->SetName("East");
  fProject.Alignment().District().District(0)->SetName("East");
  e.fOnGetFolder = [&](const void*, const QString&, QString& destination) {
    destination = fDir.path() + "/";
    return true;
  };
  const QString tmp = fDir.filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  // Qt takes its temporary folder from TMPDIR on Unix. Pointing it at an empty folder lets the
  // test see whether the export cleans up after itself; the old value is put back before Python
  // starts.
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.toUtf8());
  e.DoExport(nullptr);
  qputenv("TMPDIR", oldTmp);
  EXPECT_TRUE(QDir(tmp).isEmpty());
  // Opens each entry of an archive as a zip in its own right, so a .kmz entry that is not a real
  // archive makes the script fail. Entries keep their order in the archive, while the file names
  // are sorted.
  const TPeerResult r = RunPeerPython(R"PY(
import json, sys, zipfile
out = {}
for path in sys.argv[2:]:
    z = zipfile.ZipFile(path)
    out[path.split("/")[-1]] = [[i.filename, zipfile.ZipFile(z.open(i.filename)).namelist()] for i in z.infolist()]
print(json.dumps(out, sort_keys=True))
)PY",
                                      {"check", fDir.filePath("East.zip"), fDir.filePath("East (2).zip")});
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  // Compared as exact text, so the order of entries counts: territories, accounts, then sales
  // reps, each .kmz holding one .kml of the same base name.
  EXPECT_EQ(r.fStdout.trimmed(),
            R"({"East (2).zip": [["East - Territories.kmz", ["East - Territories.kml"]], ["East - Accounts.kmz", ["East - Accounts.kml"]], ["East - Sales Reps.kmz", ["East - Sales Reps.kml"]]], )"
            R"("East.zip": [["East - Territories.kmz", ["East - Territories.kml"]], ["East - Accounts.kmz", ["East - Accounts.kml"]], ["East - Sales Reps.kmz", ["East - Sales Reps.kml"]]]})");
}


// The export run on the shipped counties, every document checked by
// independent readers.
class KMLExportCounties : public TCountyGeographySuite {
protected:
  void SetUp() override
  {
    // Comes first, so that nothing is loaded when the county shapefile is not there.
    SKIP_WITHOUT_SHARED_DATA(kSources[0].fShapefile);
    QFile::remove(TKMLExport::SettingsFileName());
    TBaseGeography entry;
    entry.SetFileName(GeographyFile());
    fProject.LoadBaseGeography(entry);
    TSalesForceAlignment& a = fProject.Alignment();
    FillCountyExportAlignment(a);
    for (const char* name : {"Retail", "Clinic & Co", "Farm <x>"})
      a.Account().Segment().Add(std::make_unique<TSegment>(QString::fromUtf8(name)));
    int k = 0;
    for (const auto& account : a.Account().AccountList()) {
      // Deals the accounts out over four segments: 0, 1, 2, 3, 0 and so on, where 0 means no
      // segment name.
      const int s = k++ % 4;
      account->SetSegment(s == 0 ? QString() : a.Account().Segment()[s]->Name());
      account->SetSegmentIndex(s);
    }
    // Three hidden territories make the count for "only visible" differ from the total.
    for (int t : {1, 6, 7})
      a.Territory().Territory(t)->SetVisible(false);
    // The project's first view is its territory map.
    fMap = dynamic_cast<TMapView*>(fProject.ViewList().GetView(0));
    // The cast yields null for another kind of view; a fatal failure here keeps the test body from
    // running.
    ASSERT_TRUE(fMap);
  }
  void TearDown() override { QFile::remove(TKMLExport::SettingsFileName()); }

  TScriptedPrompts fPrompts;
  TPromptsScope fScope{&fPrompts};
  TProject fProject;
  // Borrowed from the project's view list.
  TMapView* fMap = nullptr;
  QTemporaryDir fOut;
};

TEST_F(KMLExportCounties, GroupedAndSingleFilesReadBackAsTheModelHoldsThem)
{
  // Guards LayerAt(3) below.
  ASSERT_GE(fMap->SegmentLayer()->Count(), 4);
  // Hides "Clinic & Co" and "Farm <x>", which leaves indexes 0 and 1 shown. The expected account
  // count further down relies on that.
  fMap->SegmentLayer()->LayerAt(2)->SetVisible(false);
  fMap->SegmentLayer()->LayerAt(3)->SetVisible(false);
  TKMLExport e(fProject);
  e.SetCompress(false);
  e.SetExportScope({esTerritories, esDistricts, esRegions, esAccounts, esReps});
  e.SetTerritoryExport(bsGroupedByDistrict);
  e.SetDistrictFolders(true);
  e.SetAccountExport(bsOnlyExported);
  e.SetRepExport(bsOnlyExported);
  e.SetSplitAccountsFile(true);
  e.fOnGetFolder = [&](const void*, const QString&, QString& destination) {
    destination = fOut.filePath("grouped") + "/";
    return QDir().mkpath(destination);
  };
  // Accepts each proposed name as it is, so the file names checked later are the exporter's own.
  e.fOnGetFileName = [&](const void*, const QString&, QString& destination, bool) {
    destination = fOut.filePath(destination);
    return true;
  };
  e.DoExport(nullptr);
  // Then every kind in its own file, only the visible.
  e.SetTerritoryExport(bsOnlyVisible);
  e.SetAccountExport(bsOnlyVisible);
  e.SetSplitAccountsFile(false);
  e.SetRepExport(bsAll);
  e.SetDistrictExport(bsAll);
  e.DoExport(nullptr);
  EXPECT_TRUE(fPrompts.fRecords.empty());

  QStringList files;
  QDirIterator it(fOut.path(), {"*.kml"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << it.next();
  files.sort();
  // Pairs placemarks with LIBKML's features by position and compares names and data values, which
  // a mere count would miss. An empty XML element reads as None, hence the fallback to "". Fields
  // that LIBKML does not expose are skipped. Counts are keyed by bare file name, which works
  // because grouped files carry their district's name.
  const TPeerResult r = RunPeerPython(R"PY(
import json, subprocess, sys
from xml.etree import ElementTree as ET
from osgeo import gdal
gdal.UseExceptions()
ns = "{http://www.opengis.net/kml/2.2}"
errors, counts = [], {}
for path in sys.argv[2:]:
    name = path.split("/")[-1]
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if lint.returncode:
        errors.append(name + ": " + lint.stderr)
        continue
    root = ET.parse(path).getroot()
    styles = {s.get("id") for s in root.iter(ns + "Style")}
    marks = list(root.iter(ns + "Placemark"))
    for u in root.iter(ns + "styleUrl"):
        if u.text[1:] not in styles:
            errors.append("%s: styleUrl %s has no style" % (name, u.text))
    ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=["LIBKML"])
    feats = [f for i in range(ds.GetLayerCount()) for f in ds.GetLayer(i)]
    if len(feats) != len(marks):
        errors.append("%s: LIBKML reads %d of %d placemarks" % (name, len(feats), len(marks)))
    for m, f in zip(marks, feats):
        if f.GetField("Name") != (m.find(ns + "name").text or ""):
            errors.append("%s: name %r" % (name, f.GetField("Name")))
        for d in m.iter(ns + "Data"):
            i = f.GetFieldIndex(d.get("name"))
            if i >= 0 and f.GetFieldAsString(i) != (d.find(ns + "value").text or ""):
                errors.append("%s: %s = %r, written %r" % (name, d.get("name"), f.GetFieldAsString(i), d.find(ns + "value").text))
    counts[name] = len(marks)
print(json.dumps({"errors": errors, "counts": counts}, sort_keys=True))
)PY",
                                      QStringList{"check"} + files);
  ASSERT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  const QJsonObject out = QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
  QStringList errors;
  for (const QJsonValue& v : out["errors"].toArray())
    errors << v.toString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

  // What the model says each file holds.
  TSalesForceAlignment& a = fProject.Alignment();
  int visible = 0;
  for (const TTerritory* t : a.Territory().List())
    visible += t->Visible() ? 1 : 0;
  int shownAccounts = 0;
  // An account is expected when its territory is visible and its segment is one of the two shown;
  // accounts without a territory are left out.
  for (const auto& account : a.Account().AccountList())
    if (account->Territory() && account->Territory()->Visible() && account->SegmentIndex() < 2)
      ++shownAccounts;
  const QJsonObject counts = out["counts"].toObject();
  EXPECT_EQ(counts["Territories.kml"].toInt(), visible);
  EXPECT_EQ(counts["Accounts.kml"].toInt(), shownAccounts);
  EXPECT_EQ(counts["Districts.kml"].toInt(), a.District().Count());
  EXPECT_EQ(counts["Regions.kml"].toInt(), 2);
  // The rep file's proposed name differs here from the "Sales Rep" of the small alignment. All
  // reps count, since the choice is bsAll.
  EXPECT_EQ(counts["Vertreter.kml"].toInt(), a.Rep().Count());
  // One folder per district, each with its territories and the accounts of
  // the shown segments.
  const QString first = QString::fromUtf8("Bezirk Süd 0");
  EXPECT_EQ(counts[first + " - Territories.kml"].toInt(), 4);
  // Splitting by segment gives the shown "Retail" a file, while the hidden "Clinic & Co" gets none
  // at all, not even an empty one.
  EXPECT_TRUE(counts.contains(first + " - Retail.kml"));
  EXPECT_FALSE(counts.contains(first + " - Clinic & Co.kml"));
  EXPECT_TRUE(counts.contains(first + " - Personnel.kml") || counts.contains(first + " - Sales Reps.kml"));
}

} // namespace
