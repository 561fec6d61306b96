/*
 * Carries raw input bytes to a reader: the bytes are cut into parts, written as files to a folder
 * that is emptied first, and the reader runs under a filter that aborts on undocumented
 * exceptions. Two objects built on first use hold the shared state, the process set-up and the
 * test geography, and the second calls for the first. The writers share one input folder, so the
 * files of one call are gone after the next. Joining parts and the table of repository names serve
 * the making of bundles in the layout that the split reads.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "geometry/Dbf.h"
#include "geometry/Shapefile.h"
#include "map/layers/LayerFiles.h"
#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "project/Project.h"
#include "project/Repository.h"
#include "support/DataRoot.h"
#include "support/Files.h"
#include "support/Prompts.h"
#include "tools/GeographyBuild.h"

namespace {

// Answers every question with Cancel/No and shows nothing.
class TQuietPrompts : public IPrompts {
public:
  void Message(TPromptKind, const QString&, const QString&) override {}
  bool OkCancel(TPromptKind, const QString&, const QString&) override { return false; }
  bool YesNo(TPromptKind, const QString&, const QString&) override { return false; }
  void Beep() override {}
};

struct TFuzzProcess {
  TFuzzProcess()
  {
    // Qt chooses its platform while the application is constructed, so this has to be set before
    // fApp is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*=false");
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static and not locals of the constructor.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Kept to the end: Qt cannot take the application apart during exit.
    fApp = new QGuiApplication(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Terivane"));
    // fPrompts is a member, so it is already constructed here and outlives this body; the
    // destructor withdraws the pointer.
    SetPrompts(&fPrompts);
    if (!fRoot.isValid()) {
      std::fprintf(stderr, "fuzz: no temporary folder\n");
      std::abort();
    }
    SetDataRoot(fRoot.path());
    // On Linux QStandardPaths follows these two variables, so the places it names also fall inside
    // the temporary folder and not in the user's home.
    qputenv("XDG_DATA_HOME", fRoot.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (fRoot.path() + QStringLiteral("/config")).toUtf8());
    // The font database is filled on first use and kept: filled here, it is
    // not taken for memory an input leaked.
    InstallLayerFontSubstitutions();
    LayerTextSize(LayerFont(QStringLiteral("Arial"), 10), QStringLiteral("Terivane"));
  }
  // Runs before the members are destroyed, so no pointer to fPrompts is left behind once it is
  // gone.
  ~TFuzzProcess() { SetPrompts(nullptr); }

  TQuietPrompts fPrompts;
  QTemporaryDir fRoot;
  QGuiApplication* fApp = nullptr;
};

// The static is constructed on the first call only, so a harness can ask for it on each input at
// little cost.
TFuzzProcess& Process()
{
  static TFuzzProcess process;
  return process;
}

// Stops the process on failure: a file missing for want of disk space would otherwise look to the
// reader like part of the input.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

// Empties and remakes the one folder that inputs are written to, so a reader is not handed files
// of an earlier input. Paths returned before this call should not be used after it.
QString InputFolder()
{
  const QString folder = FuzzDataRoot() + QStringLiteral("/input");
  QDir dir(folder);
  if (dir.exists())
    dir.removeRecursively();
  QDir().mkpath(folder);
  return folder;
}

// Builds a geography from the county shapefile, saves it, and finds it again through a catalogue.
// The catalogue is handed nothing here, so it can learn of the geography only from the saved file;
// the save must come first.
struct TFuzzGeography {
  TFuzzGeography()
  {
    const QString shpName = QStringLiteral(FUZZ_TEST_DATA "/nc-counties/nc.shp");
    // chopped(4) takes off ".shp", so this opens nc.dbf beside the shapefile. It is needed to turn
    // the column names into the indexes that the settings hold.
    TDBFReader dbf(shpName.chopped(4) + QStringLiteral(".dbf"));
    TBaseGeographySettings settings = SettingsOfHeader(CountyGeographyHeader());
    settings.fPolygonFile = shpName;
    settings.fPolygonID = dbf.GetFieldIndex(QStringLiteral("FIPS"));
    settings.fPolygonName = dbf.GetFieldIndex(QStringLiteral("NAME"));
    settings.fDescription = QStringLiteral("NC Counties");
    settings.fShapeTypeID = QStringLiteral("NCCOUNTY");
    const std::unique_ptr<TAlignmentZipcodes> set = BuildGeography(settings).fSet;
    const QString folder = GetDataFolder(QStringLiteral("Terivane")) + QStringLiteral("US/");
    QDir().mkpath(folder);
    if (!set->SaveBaseFile(folder + QStringLiteral("NC Counties.gbf"))) {
      std::fprintf(stderr, "fuzz: cannot write the geography\n");
      std::abort();
    }
    fCatalogue = std::make_unique<TBaseGeographyList>();
    fGeography = fCatalogue->DefaultBaseGeography();
    if (!fGeography) {
      std::fprintf(stderr, "fuzz: the geography is not in the catalogue\n");
      std::abort();
    }
  }

  std::unique_ptr<TBaseGeographyList> fCatalogue;
  // Points to what fCatalogue returned and is not owned here, so the catalogue is kept alive
  // beside it.
  TBaseGeography* fGeography = nullptr;
};

TFuzzGeography& Geography()
{
  // Called before the static below, as the geography is saved under the data root. Statics are
  // destroyed in reverse order, so the geography also goes before the temporary folder does.
  FuzzSetUp();
  static TFuzzGeography geography;
  return geography;
}

}  // namespace

// Leak checks of the fuzz build: fontconfig keeps the patterns of every font
// asked for (Qt's font database holds them) for the rest of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

void FuzzSetUp() { Process(); }

QString FuzzDataRoot() { return Process().fRoot.path(); }

// With two parts, the bytes 03 00 00 00 followed by "abcde" give "abc" and "de". Were the length
// 99, the first part would take all five bytes and the second would be empty. The number of parts
// returned does not depend on the data.
std::vector<QByteArray> FuzzSplit(const std::uint8_t* data, std::size_t size, int parts)
{
  std::vector<QByteArray> out;
  std::size_t pos = 0;
  std::vector<std::size_t> lengths;
  for (int i = 0; i + 1 < parts; ++i) {
    std::uint32_t n = 0;
    // Lowest byte first. Bytes beyond the end of a short input count as zero, so the single byte
    // 05 gives the length 5, later clamped to 0 because nothing remains.
    for (int b = 0; b < 4; ++b)
      if (pos < size)
        n |= std::uint32_t(data[pos++]) << (8 * b);
    lengths.push_back(n);
  }
  for (std::size_t n : lengths) {
    // pos starts no higher than size and grows only by clamped lengths, so size - pos cannot wrap
    // around.
    n = std::min(n, size - pos);
    out.emplace_back(reinterpret_cast<const char*>(data + pos), qsizetype(n));
    pos += n;
  }
  // The last part has no stored length and takes whatever is left, which may be nothing.
  out.emplace_back(reinterpret_cast<const char*>(data + pos), qsizetype(size - pos));
  return out;
}

// The reverse of FuzzSplit when that is asked for the same number of parts: "abc" and "de" become
// 03 00 00 00 and "abcde". Writing the loop bound as i + 1 keeps an empty vector from wrapping the
// unsigned size.
QByteArray FuzzJoin(const std::vector<QByteArray>& parts)
{
  QByteArray out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::uint32_t n = std::uint32_t(parts[i].size());
    for (int b = 0; b < 4; ++b)
      out.append(char((n >> (8 * b)) & 0xff));
  }
  for (const QByteArray& p : parts)
    out.append(p);
  return out;
}

// Names and parts are paired by position, and the loop stops at the end of the shorter list.
QString FuzzWriteNamedFiles(const QStringList& fileNames, const std::vector<QByteArray>& parts)
{
  const QString folder = InputFolder();
  for (std::size_t i = 0; i < parts.size() && i < std::size_t(fileNames.size()); ++i)
    if (!parts[i].isEmpty())
      WriteBytes(folder + QLatin1Char('/') + fileNames[qsizetype(i)], parts[i]);
  return folder;
}

// The path returned is that of the first extension even when its part was empty, so it may name no
// file.
QString FuzzWriteFiles(const QString& base, const QStringList& extensions, const std::vector<QByteArray>& parts)
{
  QStringList names;
  for (const QString& extension : extensions)
    names.append(base + QLatin1Char('.') + extension);
  return FuzzWriteNamedFiles(names, parts) + QLatin1Char('/') + names.value(0);
}

// An empty input still makes a file here, of zero bytes, where the bundle writers would leave it
// out.
QString FuzzWriteFile(const QString& fileName, const std::uint8_t* data, std::size_t size)
{
  const QString path = InputFolder() + QLatin1Char('/') + fileName;
  WriteBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  return path;
}

QByteArray FuzzReadFile(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fuzz: cannot read %s\n", qPrintable(path));
    std::abort();
  }
  return f.readAll();
}

// The excluded types derive from std::runtime_error, so the first cast alone would accept them. A
// std::logic_error such as std::out_of_range already fails that first cast.
bool FuzzIsProgramError(const std::exception& e)
{
  return dynamic_cast<const std::runtime_error*>(&e) && !dynamic_cast<const std::system_error*>(&e) &&
         !dynamic_cast<const std::overflow_error*>(&e) && !dynamic_cast<const std::underflow_error*>(&e) &&
         !dynamic_cast<const std::range_error*>(&e) && !dynamic_cast<const std::regex_error*>(&e);
}

// The order of the handlers matters: std::bad_alloc and std::length_error derive from
// std::exception, so they are caught first and abort even if a caller lists them as documented.
// documentedNames serves the message only.
void FuzzReadChecked(const std::function<void()>& read, bool (*documented)(const std::exception&),
                     const char* documentedNames)
{
  try {
    read();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "fuzz: allocation failed (std::bad_alloc)\n");
    std::abort();
  } catch (const std::length_error& e) {
    std::fprintf(stderr, "fuzz: allocation too large (%s)\n", e.what());
    std::abort();
  } catch (const std::exception& e) {
    if (!documented(e)) {
      std::fprintf(stderr, "fuzz: an exception the reader does not document escaped (%s: %s; documented: %s)\n",
                   typeid(e).name(), e.what(), documentedNames);
      std::abort();
    }
    // A damaged input reported as such; FUZZ_VERBOSE shows the report.
    static const bool verbose = qEnvironmentVariableIsSet("FUZZ_VERBOSE");
    if (verbose)
      std::fprintf(stderr, "fuzz: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "fuzz: an exception of no known type\n");
    std::abort();
  }
}

const TBaseGeography& FuzzGeography() { return *Geography().fGeography; }

const TBaseGeographyList& FuzzCatalogue() { return *Geography().fCatalogue; }

// The catalogue is fetched outside FuzzRead, so an error while the test geography is built is not
// mistaken for the report of a damaged project file.
int FuzzOpenProject(const QString& fileName, const std::uint8_t* data, std::size_t size)
{
  FuzzSetUp();
  const TBaseGeographyList& catalogue = FuzzCatalogue();
  const QString path = FuzzWriteFile(fileName, data, size);
  FuzzRead([&] { TProject::OpenFile(path, catalogue); });
  return 0;
}

namespace {

// The recorded names of a repository bundle, in bundle order after the
// fixed files.
const std::vector<std::pair<QString TRepositoryFileNames::*, const char*>>& RecordedNames()
{
  using N = TRepositoryFileNames;
  // Pointers to members tie each name to the field that holds it, so this one table gives both the
  // order of the bundle and the names set on a repository.
  static const std::vector<std::pair<QString N::*, const char*>> names = {
      {&N::fSegmentConfigFile, "segments.json"},      {&N::fAccountConfigFile, "accounts.json"},
      {&N::fAccountDataFile, "account-data.json"},    {&N::fGeoDataFile, "zip-data.json"},
      {&N::fTerritoryConfigFile, "territories.json"}, {&N::fDistrictConfigFile, "districts.json"},
      {&N::fRegionConfigFile, "regions.json"},        {&N::fGeoAssignmentFile, "zips-to-territory.json"},
      {&N::fAccountAssignmentFile, "accounts-to-territory.json"},
      {&N::fTerritoryAssignmentFile, "territories-to-district.json"},
      {&N::fDistrictAssignmentFile, "districts-to-region.json"}};
  return names;
}

}  // namespace

// A part is matched to its file by position alone, so moving or inserting a name changes what
// stored bundles mean.
const QStringList& FuzzRepositoryFiles()
{
  static const QStringList files = [] {
    QStringList list = {QStringLiteral("Config.json"), QStringLiteral("Data-Config.json"),
                        QStringLiteral("Personnel-Config.json"), QStringLiteral("Personnel-to-Roles.json"),
                        QStringLiteral("Views.json")};
    for (const auto& [member, name] : RecordedNames())
      list << QString::fromLatin1(name);
    return list;
  }();
  return files;
}

// Sets only the fields listed in the table; the others keep their values.
void FuzzRepositoryNames(TRepositoryFileNames& names)
{
  for (const auto& [member, name] : RecordedNames())
    names.*member = QString::fromLatin1(name);
}
