// Writes the seeds that the program's own writers make, on the test geography:
//   fuzz_seeds <corpus folder>
// Each goes to <corpus>/<reader>/ours-<what>.
#include <QDate>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <memory>

#include "FuzzSupport.h"
#include "docexport/pptx/TemplateDeck.h"
#include "geometry/GeoPart.h"
#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "map/layers/RoadLayer.h"
#include "map/layers/StaticLayer.h"
#include "map/layers/TownLayer.h"
#include "map/layers/WorldLayer.h"
#include "model/AlignmentZipcodes.h"
#include "model/AccountSet.h"
#include "model/BaseGeography.h"
#include "model/DataDefinition.h"
#include "model/LegacyModelFile.h"
#include "model/SalesForceAlignment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "project/PortableFormat.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/IniFile.h"
#include "support/Json.h"
#include "support/XlsFile.h"
#include "tools/GeographyBuild.h"

namespace {

// main sets both folders before any seed is made: gCorpus receives the seeds, gWork holds the
// files they are read back from.
QString gCorpus;
QString gWork;

// Makes the reader's folder if needed and replaces a seed of the same name. A failure ends the
// program with code 1, leaving the seeds already written in place.
void Seed(const QString& reader, const QString& name, const QByteArray& bytes)
{
  const QString folder = gCorpus + QLatin1Char('/') + reader;
  QDir().mkpath(folder);
  QFile f(folder + QStringLiteral("/ours-") + name);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write the seed %s\n", qPrintable(name));
    std::exit(1);
  }
  std::printf("%s/ours-%s: %lld bytes\n", qPrintable(reader), qPrintable(name), qlonglong(bytes.size()));
}

QString Work(const QString& name) { return gWork + QLatin1Char('/') + name; }

// Takes the corner with the lowest longitude and latitude, and the side in degrees. The hole is
// half as wide and centred: Square(10, 40, 5, true) spans 10 to 15 by 40 to 45, with a hole from
// 11.25 to 13.75 by 41.25 to 43.75.
std::unique_ptr<TGeoShape> Square(double lon, double lat, double side, bool hole)
{
  auto shape = std::make_unique<TGeoShape>();
  auto ring = [](double x, double y, double s) {
    auto part = std::make_unique<TGeoPart>();
    // The first corner comes again at the end to close the ring. Latitudes are converted after the
    // offset is added, so the side is measured in degrees and not in Mercator units.
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})
      part->AddPoint(x + dx * s, LatitudeToMercator(y + dy * s));
    return part;
  };
  shape->Add(ring(lon, lat, side));
  if (hole)
    shape->Add(ring(lon + side / 4, lat + side / 4, side / 2));
  return shape;
}

// Works in a chain: the county shapes are merged into one outline, the outline is saved as a
// country file, and that file is read back as a country of the world file. The steps therefore
// cannot be reordered.
void GeographySeeds(TAlignmentZipcodes& units)
{
  Seed(QStringLiteral("geography"), QStringLiteral("nc.gbf"), FuzzReadFile(FuzzGeography().FileName()));
  {
    TGeoShapeList shapes;
    // Units without a shape, and those that are points, have no area to add to the outline.
    for (const auto& zip : units.ZipcodeList())
      if (zip->Shape() && !zip->IsPoint())
        shapes.Add(zip->Shape());
    WriteCountryOutline(Work(QStringLiteral("nc.cbf")), QStringLiteral("US"), *TGeoShape::Merge(shapes));
  }
  Seed(QStringLiteral("country"), QStringLiteral("nc.cbf"), FuzzReadFile(Work(QStringLiteral("nc.cbf"))));

  TWorldLayer world(nullptr);
  world.SetName(QStringLiteral("Seeds"));
  world.BeginUpdate();
  auto nc = std::make_unique<TCountryShape>(QStringLiteral("United States"));
  nc->SetShape(ReadCountryOutline(Work(QStringLiteral("nc.cbf"))));
  world.Add(std::move(nc));
  auto square = std::make_unique<TCountryShape>(QStringLiteral("Squareland"));
  square->SetShape(Square(10, 40, 5, true));
  world.Add(std::move(square));
  auto east = std::make_unique<TCountryShape>(QStringLiteral("Eastland"));
  // Spans longitudes 170 to 178 and latitudes -20 to -12, which brings negative latitudes and a
  // place near the 180 degree line into the seed.
  east->SetShape(Square(170, -20, 8, false));
  world.Add(std::move(east));
  world.EndUpdate();
  world.SaveToFile(Work(QStringLiteral("World.wbf")));
  Seed(QStringLiteral("world"), QStringLiteral("world.wbf"), FuzzReadFile(Work(QStringLiteral("World.wbf"))));
}

void LayerSeeds()
{
  TStaticLayer layer(nullptr);
  layer.SetName(QStringLiteral("Squares"));
  layer.SetAutoLoad(true);
  layer.SetLineWidth(3);
  layer.SetZOrder(2);
  // Six squares side by side from longitude -80 to -74, each sharing an edge with the next. Those
  // with odd i (1, 3 and 5) have a hole, so elements of one part and of two both occur.
  for (int i = 0; i < 6; ++i) {
    auto e = std::make_unique<TStaticElement>();
    e->SetName(QStringLiteral("Square %1").arg(i));
    const std::unique_ptr<TGeoShape> shape = Square(-80 + i, 35, 1, i % 2 == 1);
    // The parts are copied into the element's own shape, because the square made above is
    // destroyed at the end of each round.
    for (int p = 0; p < shape->Count(); ++p)
      e->Shape().Add(std::make_unique<TGeoPart>(shape->Part(p)));
    layer.Add(std::move(e));
  }
  const QString sbf = Work(QStringLiteral("Squares.sbf"));
  // Squares.ini is read back below and nothing else here writes it, so this call has to leave it
  // beside the .sbf file; FuzzReadFile aborts if it is missing.
  layer.SaveToFile(sbf, true);
  // The parts stand in the order in which the harness splits them, the .sbf first and then the
  // .ini.
  Seed(QStringLiteral("static_layer"), QStringLiteral("squares"),
       FuzzJoin({FuzzReadFile(sbf), FuzzReadFile(Work(QStringLiteral("Squares.ini")))}));

  TCityList towns;
  towns.BeginUpdate();
  QFile tsv(QStringLiteral(FUZZ_SEED_DATA "/towns/us_towns_2000.tsv"));
  if (!tsv.open(QIODevice::ReadOnly))
    std::exit(1);
  // Reads at most 60 lines. A line with fewer than four columns is skipped but still counts
  // towards the 60.
  for (int n = 0; n < 60 && !tsv.atEnd(); ++n) {
    // trimmed() removes the line end, which would otherwise stay attached to the last column.
    const QStringList f = QString::fromUtf8(tsv.readLine()).trimmed().split(QLatin1Char('\t'));
    if (f.size() < 4)
      continue;
    // The columns are name, population, latitude and longitude. Only the latitude is converted to
    // Mercator; the longitude stays in degrees, as in the squares above.
    auto c = std::make_unique<TCity>();
    c->Name = f[0];
    c->Population = f[1].toInt();
    c->Latitude = LatitudeToMercator(f[2].toDouble());
    c->Longitude = f[3].toDouble();
    towns.Add(std::move(c));
  }
  towns.EndUpdate();
  const QString tcd = Work(QStringLiteral("Cities.tcd"));
  towns.SaveToFile(tcd);
  // Gives the bundle its second part. The same file also serves as a seed for the reader of .ini
  // files.
  TIniFile::WriteFloatValue(Work(QStringLiteral("Cities.ini")), QStringLiteral("Cities"), QStringLiteral("Density"), 1.5);
  Seed(QStringLiteral("towns"), QStringLiteral("towns"), FuzzJoin({FuzzReadFile(tcd), FuzzReadFile(Work(QStringLiteral("Cities.ini")))}));
  Seed(QStringLiteral("ini"), QStringLiteral("density.ini"), FuzzReadFile(Work(QStringLiteral("Cities.ini"))));

  TRoadsLayer roads(QStringLiteral("Interstate"), nullptr);
  // Makes I-5, I-15 and so on to I-45, with 4 to 8 points. Odd r runs north from latitude 33 and
  // even r south: for r = 2 and k = 3 the point is at longitude -87.1 and latitude 32.4.
  for (int r = 0; r < 5; ++r) {
    auto road = std::make_unique<TRoad>(QStringLiteral("I-%1").arg(10 * r + 5));
    for (int k = 0; k < 4 + r; ++k)
      road->Add(TGeoVertex{-90.0 + r + 0.3 * k, LatitudeToMercator(33.0 + 0.2 * k * (r % 2 ? 1 : -1))});
    roads.Add(std::move(road));
  }
  const QString trd = Work(QStringLiteral("Interstate.trd"));
  roads.SaveToFile(trd);
  const QString roadIni = Work(QStringLiteral("Interstate.ini"));
  // The same class twice, the second drawn far below.
  const QString lowIni = Work(QStringLiteral("Low.ini"));
  // QFile::copy does not overwrite an existing file; it works here because the work folder is new
  // in each run.
  QFile::copy(roadIni, lowIni);
  // One above the smallest 32-bit int, so the ordering by z-order is tried near the end of its
  // range.
  TIniFile::WriteIntegerValue(lowIni, QStringLiteral("General"), QStringLiteral("Z-Order"), -2147483647);
  // Four parts in the order A.trd, A.ini, B.trd, B.ini. Both classes have the same roads and
  // differ only in their settings.
  Seed(QStringLiteral("roads"), QStringLiteral("interstate"),
       FuzzJoin({FuzzReadFile(trd), FuzzReadFile(roadIni), FuzzReadFile(trd), FuzzReadFile(lowIni)}));
  if (QFile::exists(roadIni))
    Seed(QStringLiteral("ini"), QStringLiteral("roads.ini"), FuzzReadFile(roadIni));
}

void ProjectSeeds()
{
  TProject project;
  project.LoadBaseGeography(FuzzGeography());
  TSalesForceAlignment& a = project.Alignment();
  const auto& list = a.Zipcode().ZipcodeList();
  // Territory t is offered up to eight units from index 10 * t: T1 takes 0 to 7, T2 10 to 17 and
  // T3 20 to 27. Units 8, 9, 18 and 19 are passed over, so the project also holds units that were
  // given to no territory here.
  for (int t = 0; t < 3; ++t) {
    auto territory = std::make_unique<TTerritory>(QStringLiteral("T%1").arg(t + 1),
                                                  a.DataDefinition().NumericCount(), a.Account().Segment().Count());
    // Taken before the move, which leaves the unique_ptr null. The units are assigned only once
    // the territory is part of the alignment.
    TTerritory* raw = territory.get();
    a.Territory().Add(std::move(territory), false);
    TTerritoryZips zips;
    for (std::size_t k = std::size_t(t) * 10; k < std::size_t(t) * 10 + 8 && k < list.size(); ++k)
      zips.TryAdd(list[k].get());
    raw->AssignZips(zips, true);
  }
  // The same project is saved several times under different extensions, so the seeds of these
  // readers describe the same three territories.
  project.Save(Work(QStringLiteral("Project.terivane")));
  project.Save(Work(QStringLiteral("Project.json")));
  Seed(QStringLiteral("project_terivane"), QStringLiteral("three.terivane"), FuzzReadFile(Work(QStringLiteral("Project.terivane"))));
  Seed(QStringLiteral("project_json"), QStringLiteral("three.json"), FuzzReadFile(Work(QStringLiteral("Project.json"))));
  project.Save(Work(QStringLiteral("Project.tvb")));
  Seed(QStringLiteral("legacy_project"), QStringLiteral("three.tvb"), FuzzReadFile(Work(QStringLiteral("Project.tvb"))));
  TPortableFormat().SaveToFile(project, Work(QStringLiteral("Project.ptv")));
  Seed(QStringLiteral("portable"), QStringLiteral("three.ptv"), FuzzReadFile(Work(QStringLiteral("Project.ptv"))));
  const QString folder = Work(QStringLiteral("repository/"));
  QDir().mkpath(folder);
  TRepository repository(folder, nullptr, TOnProjectHookGUI(), TOnReloadRepository(), &FuzzCatalogue());
  // Must come before Save: the files are read back below under these names, and one that is
  // missing would abort the program.
  FuzzRepositoryNames(repository.FileNames());
  repository.Save(project);
  std::vector<QByteArray> files;
  for (const QString& name : FuzzRepositoryFiles())
    files.push_back(FuzzReadFile(folder + name));
  // No names put into "Config.json", no member made a link.
  files.resize(files.size() + 2);
  // Eighteen parts, the sixteen files and two empty ones. The last length is not stored, so the
  // bundle begins with seventeen lengths, 68 bytes in all.
  Seed(QStringLiteral("repository"), QStringLiteral("three"), FuzzJoin(files));

  // The alignment alone, without the project around it, in both of its forms: JSON and the legacy
  // binary image.
  TJsonWriter w(false);
  a.WriteProperties(w);
  Seed(QStringLiteral("alignment"), QStringLiteral("three.json"), w.Text());
  Seed(QStringLiteral("legacy_model"), QStringLiteral("three.bin"), LegacyModelFileImage(a, 2024));

  // The geography is loaded but no territory is added, which gives both readers a case without
  // assignments made here.
  TSalesForceAlignment empty;
  empty.LoadBaseGeography(FuzzGeography());
  TJsonWriter e(false);
  empty.WriteProperties(e);
  Seed(QStringLiteral("alignment"), QStringLiteral("empty.json"), e.Text());
  Seed(QStringLiteral("legacy_model"), QStringLiteral("empty.bin"), LegacyModelFileImage(empty, 2024));
}

void WorkbookSeeds()
{
  TXlsFile book(1, true);
  book.SetCellValue(1, 1, TCellValue(QStringLiteral("Code")));
  book.SetCellValue(1, 2, TCellValue(QStringLiteral("Sales")));
  // Rows 2 to 11 hold codes from "37002" to "37011" and sales from 25 to 137.5. The code is stored
  // as text and the sales as a number, so both kinds of cell are in the seed.
  for (int r = 2; r < 12; ++r) {
    book.SetCellValue(r, 1, TCellValue(QStringLiteral("370%1").arg(r, 2, 10, QLatin1Char('0'))));
    book.SetCellValue(r, 2, TCellValue(r * 12.5));
  }
  book.Save(Work(QStringLiteral("Book.xlsx")));
  Seed(QStringLiteral("xlsx"), QStringLiteral("book.xlsx"), FuzzReadFile(Work(QStringLiteral("Book.xlsx"))));
  // The same cells as in the .xlsx seed, here with the format named in the call.
  book.Save(Work(QStringLiteral("Book.csv")), TFileFormatType::Csv);
  Seed(QStringLiteral("csv"), QStringLiteral("book.csv"), FuzzReadFile(Work(QStringLiteral("Book.csv"))));
}

// The deck is built from the template folder of the source data and needs nothing from the other
// seed functions.
void DeckSeeds()
{
  const QString deck = Work(QStringLiteral("Template.pptx"));
  WriteTemplateDeck(DefaultSourceDataFolder() + QStringLiteral("/pptx-template"), deck);
  Seed(QStringLiteral("pptx_template"), QStringLiteral("template.pptx"), FuzzReadFile(deck));
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  // Comes first, as the seeds need the Qt application, the silent prompts and the data root.
  FuzzSetUp();
  gCorpus = QString::fromLocal8Bit(argv[1]);
  // Lies beside the input folder and not in it, so the harness writers would not empty it. It goes
  // with the temporary data root at exit.
  gWork = FuzzDataRoot() + QStringLiteral("/seeds");
  QDir().mkpath(gWork);
  TAlignmentZipcodes units;
  // Loaded once here for the county shapes that GeographySeeds merges; the project seeds load the
  // geography for themselves.
  units.LoadBaseFile(FuzzGeography(), true);
  GeographySeeds(units);
  LayerSeeds();
  ProjectSeeds();
  WorkbookSeeds();
  DeckSeeds();
  return 0;
}
