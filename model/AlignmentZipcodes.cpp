/*
 * Holds the zip code units of an alignment: it loads them from a base geography file, links
 * neighbours, and stores or restores them in a binary stream or as JSON. fZipList owns the units
 * in list order, while the dictionary by code and the list sorted by location only point into it,
 * so adding, cutting and deleting must keep all three in step. Loading builds a separate set,
 * applies the link files to it and swaps its contents in, after which saved per-unit data is laid
 * over the units. Index and VisibleIndex come from ReIndex and go stale when units are deleted
 * without it.
 */
#include "support/Json.h"

#include "model/AlignmentZipcodes.h"
#include "model/LinkFile.h"
#include "support/TextDecode.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "geometry/GeoShape.h"
#include "geometry/Projection.h"
#include "model/BaseGeographyFile.h"
#include "model/ParallelLoop.h"
#include "model/RetiredZipcodes.h"
#include "support/Collation.h"
#include "support/Files.h"
#include "support/JsonHelpers.h"
#include "support/Prompts.h"
#include "support/Streams.h"
#include "support/Strings.h"

TAlignmentZipcodes::TTerritoryOpen TAlignmentZipcodes::sTerritoryOpen = nullptr;

namespace {

std::string Quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }

QByteArray ReadWholeFile(const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open the base geography " + Quoted(fileName) + ": " +
                             file.errorString().toStdString());
  // A short read shows as a damaged file when the image is checked.
  QByteArray bytes;
  ReadOpenFile(file, bytes);
  return bytes;
}

// The lines of a text file, decoded by its byte-order mark, else as UTF-8
// when valid, else as Windows-1252; a missing file gives none, and so does a
// damaged one, reported once.
QStringList ReadLines(const QString& fileName)
{
  // Lines are cut at the line feed and a trailing carriage return is dropped, so files with either
  // line ending give the same codes.
  QString text;
  if (!ReadInstalledText(fileName, text))
    return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  return lines;
}

// Adds one direction only, so callers make a mutual link with two calls. A link already there
// keeps its own minutes; the new value is ignored.
void LinkOnce(TZipcode* from, TZipcode* to, std::int32_t minutes)
{
  if (!from->Neighbors().Contains(to))
    from->Neighbors().Add(to, minutes, 0);
}

}  // namespace

TAlignmentZipcodes::TAlignmentZipcodes() = default;

TAlignmentZipcodes::TAlignmentZipcodes(const QString& fileName, const TOnTaskProgress& onLoadProgress)
{
  const QFileInfo info(fileName);
  fOldZipcodes = TOldZipcodeList::ReadOrReport(info.absolutePath());
  fFileName = fileName;
  LoadImage(fileName, true, onLoadProgress, this);
  // The link file lies beside the base file and differs only in its last suffix: base.v2.dat leads
  // to base.v2.brg.
  const QString linkFile = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".brg");
  for (const QString& line : ReadLines(linkFile)) {
    // Each line names two codes as first|second. Lines without a bar, with a code that finds no
    // unit, or linking a unit to itself are passed over.
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (bar < 0)
      continue;
    TZipcode* a = Zipcode(line.left(bar));
    TZipcode* b = Zipcode(line.mid(bar + 1));
    if (!a || !b || a == b)
      continue;
    LinkOnce(a, b, 0);
    LinkOnce(b, a, 0);
  }
}

// Going through Clear drops the plain pointers before the units they point to, whatever the order
// in which the members are declared.
TAlignmentZipcodes::~TAlignmentZipcodes() { Clear(); }

void TAlignmentZipcodes::SetOldZipcodes(std::unique_ptr<TOldZipcodeList> list) { fOldZipcodes = std::move(list); }

// An index out of range throws, whereas the lookup by code can give null, which its callers test.
TZipcode* TAlignmentZipcodes::Zipcode(std::int32_t index) const
{
  if (index < 0 || index >= Count())
    throw std::out_of_range("Zip code index " + std::to_string(index) + " out of range (" +
                            std::to_string(Count()) + " zip codes)");
  return fZipList[std::size_t(index)].get();
}

TZipcode* TAlignmentZipcodes::SortedZipcode(std::int32_t index) const
{
  if (index < 0 || index >= std::int32_t(fSortedZipList.size()))
    throw std::out_of_range("Sorted zip code index " + std::to_string(index) + " out of range (" +
                            std::to_string(fSortedZipList.size()) + " zip codes)");
  return fSortedZipList[std::size_t(index)];
}

// Shrinking destroys the units from position v on; growing only reserves memory. A negative v
// counts as 0 and so empties the list.
void TAlignmentZipcodes::SetCapacity(std::int32_t v)
{
  v = std::max(v, 0);
  if (v < Count()) {
    // The cut units leave the dictionary and the sorted list before they are
    // freed, so that neither holds a freed unit.
    QHash<const TZipcode*, bool> cut;
    for (std::size_t i = std::size_t(v); i < fZipList.size(); ++i) {
      cut.insert(fZipList[i].get(), true);
      fDictionary.remove(fZipList[i]->ID());
    }
    std::erase_if(fSortedZipList, [&](TZipcode* z) { return cut.contains(z); });
    // The remaining units may still link to cut ones, so those links go as well. Neighbours are
    // walked from the last to the first because deleting entry k shifts the later ones down, and a
    // forward walk would skip one.
    for (const auto& z : fZipList)
      for (std::int32_t k = z->Neighbors().Count() - 1; k >= 0; --k)
        if (cut.contains(z->Neighbors()[k]->Zipcode()))
          z->Neighbors().Delete(k);
    fZipList.resize(std::size_t(v));
  }
  fZipList.reserve(std::size_t(v));
  fSortedZipList.reserve(std::size_t(v));
}

// All units of the set share one finder, made on first use, which saves a function object per
// unit. It captures this set, so units that move to another set must be given that set's finder,
// as TakeOver does.
void TAlignmentZipcodes::SetHostFinder(TZipcode* zip)
{
  if (!fHostFinder)
    fHostFinder = std::make_shared<const TZipcode::TOnGetHostEvent>(
        [this](TZipcode* z) { return Find(z->Location(), 0.0); });
  zip->SetOnGetHost(fHostFinder);
}

// Takes ownership and returns the plain pointer. A duplicate code throws before anything is
// changed. The unit is not given an Index here, and with doSort false the sorted list stays out of
// order until the caller runs Sort, which spares a sort per unit when many are added.
TZipcode* TAlignmentZipcodes::Add(std::unique_ptr<TZipcode> zip, bool doSort)
{
  if (fDictionary.contains(zip->ID()))
    throw std::invalid_argument("Duplicate zip code " + Quoted(zip->ID()));
  TZipcode* z = zip.get();
  fDictionary.insert(z);
  fZipList.push_back(std::move(zip));
  fSortedZipList.push_back(z);
  SetHostFinder(z);
  if (doSort)
    Sort();
  return z;
}

void TAlignmentZipcodes::Delete(std::int32_t xIndex, bool doReIndex)
{
  // A bad index throws here, before anything has been removed.
  TZipcode* zip = Zipcode(xIndex);
  fDictionary.remove(zip->ID());
  std::erase(fSortedZipList, zip);
  std::erase(fAddList, zip);
  std::erase(fRemoveList, zip);
  // Every link to the unit goes, one-way links included, and no point unit
  // keeps it as its cached host.
  for (const auto& z : fZipList)
    if (z.get() != zip) {
      z->DeleteNeighbor(zip);
      if (z->IsPoint())
        z->SetHostZipcode(nullptr);
    }
  // This frees the unit, so it must come after every list, link and cached host has let go of it.
  // The units behind it move down one place, and their Index is wrong until ReIndex runs.
  fZipList.erase(fZipList.begin() + xIndex);
  fShapeCount = Count();
  if (doReIndex)
    ReIndex();
}

// Searches by pointer and not by the unit's Index, which may be out of date after deletions that
// skipped the re-indexing. A unit that is not in the set throws.
void TAlignmentZipcodes::Delete(TZipcode* zip, bool doReIndex)
{
  for (std::size_t i = 0; i < fZipList.size(); ++i)
    if (fZipList[i].get() == zip) {
      Delete(std::int32_t(i), doReIndex);
      return;
    }
  throw std::invalid_argument("The zip code is not in the set");
}

// The dictionary and the pointer lists are emptied first because fZipList owns the units and frees
// them. The header fields keep their values.
void TAlignmentZipcodes::Clear()
{
  fDictionary.clear();
  fSortedZipList.clear();
  fAddList.clear();
  fRemoveList.clear();
  fZipList.clear();
}

// Orders by longitude, then by latitude. Units at the same spot keep their relative order because
// the sort is stable.
void TAlignmentZipcodes::Sort()
{
  std::stable_sort(fSortedZipList.begin(), fSortedZipList.end(), [](const TZipcode* a, const TZipcode* b) {
    const double la = a->Location().Longitude(), lb = b->Location().Longitude();
    if (la != lb)
      return la < lb;
    return a->Location().Latitude() < b->Location().Latitude();
  });
}

// Compares longitudes only: units at equal longitude pass in any order of latitude. An empty set
// or a single unit counts as sorted.
bool TAlignmentZipcodes::SortedOK() const
{
  for (std::size_t i = 1; i < fSortedZipList.size(); ++i)
    if (fSortedZipList[i]->Location().Longitude() < fSortedZipList[i - 1]->Location().Longitude())
      return false;
  return true;
}

// Index is the position in the list, while VisibleIndex counts only the units that are not points.
// For area A, point P and area B the indexes are 0, 1, 2 and the visible ones 0, 1, 1; if P's
// first neighbour is A, the second pass then sets P to 0.
void TAlignmentZipcodes::ReIndex()
{
  std::int32_t visible = 0;
  for (std::size_t i = 0; i < fZipList.size(); ++i) {
    TZipcode* z = fZipList[i].get();
    z->SetIndex(std::int32_t(i));
    z->SetVisibleIndex(visible);
    if (!z->IsPoint())
      ++visible;
  }
  // This needs a pass of its own: the first neighbour of a point may stand later in the list and
  // would not have its new number yet. A point without neighbours keeps the running count.
  for (const auto& z : fZipList)
    if (z->IsPoint() && z->Neighbors().Count() > 0)
      z->SetVisibleIndex(z->Neighbors()[0]->Zipcode()->VisibleIndex());
}

void TAlignmentZipcodes::ReadHeader(const TBaseGeography& h)
{
  // Every header field but the file name, which stays the set's own.
  const QString fileName = fFileName;
  TGeographyHeader::operator=(h);
  fFileName = fileName;
}

// The slice copies all header fields, the file name included; the shape count is then taken from
// the units really held and not from the stored field.
TBaseGeography TAlignmentZipcodes::Header() const
{
  TBaseGeography h;
  static_cast<TGeographyHeader&>(h) = *this;
  h.SetShapeCount(Count());
  return h;
}

// Expects an empty set: the sorted list is appended to, and pointers left in it from earlier units
// would dangle once fZipList is replaced.
void TAlignmentZipcodes::LoadImage(const QString& fileName, bool includeGeography,
                                   const TOnTaskProgress& onLoadProgress, const void* sender)
{
  const QByteArray bytes = ReadWholeFile(fileName);
  TBaseGeography header;
  // The callback refers to the local header, so it names the units with whatever the reader has
  // filled in by then. A total of 0 is reported as complete, which avoids a division by zero.
  TBaseGeographyProgress progress;
  if (onLoadProgress)
    progress = [&](std::int32_t done, std::int32_t total) {
      onLoadProgress(sender, header.ShapeNamePlural(), total > 0 ? double(done) / total : 1.0);
    };
  // Reads into locals first, so an image that fails to read throws before the header or the units
  // of this set are touched.
  TBaseGeographyUnits read = ReadBaseGeography(bytes, header, includeGeography, 0, 0, progress);
  ReadHeader(header);

  fZipList = std::move(read.fUnits);
  fPointZipCount = std::int32_t(read.fPointUnits.size());
  fDictionary.reserve(fZipList.size());
  fSortedZipList.reserve(fZipList.size());
  for (const auto& u : fZipList) {
    TZipcode* z = u.get();
    fDictionary.insert(z);
    fSortedZipList.push_back(z);
    SetHostFinder(z);
  }
  Sort();

  ReIndex();
  for (const auto& z : fZipList)
    if (z->IsPoint() && z->Neighbors().Count() == 0)
      Prompts().Beep();
}

// Lines take effect in file order, so a later line can undo an earlier one: "+" links both ways
// with the line's minutes, "-" removes both directions, and other kinds do nothing. Lines that
// touch a point unit are skipped, which leaves alone the first neighbour that ReIndex takes a
// point's visible index from.
void TAlignmentZipcodes::ApplyLinkFile(const QString& fileName)
{
  for (const TLinkLine& line : ReadLinkLines(*this, fileName)) {
    TZipcode* a = line.fZip1;
    TZipcode* b = line.fZip2;
    if (a == b || a->IsPoint() || b->IsPoint())
      continue;
    if (line.fKind == QLatin1String("+")) {
      LinkOnce(a, b, line.fMinutes);
      LinkOnce(b, a, line.fMinutes);
    } else if (line.fKind == QLatin1String("-")) {
      a->DeleteNeighbor(b);
      b->DeleteNeighbor(a);
    }
  }
}

void TAlignmentZipcodes::ApplyLinkFiles(const QString& folder)
{
  QStringList files;
  FindFiles(folder, QStringLiteral("*.brg"), false, files);
  for (const QString& f : files)
    ApplyLinkFile(f);
}

// Exchanges contents instead of copying, so no unit is duplicated and the previous units end up in
// the other set, to be freed with it. A field added to the class or its header has to be added
// here too, or it keeps its old value after a load.
void TAlignmentZipcodes::TakeOver(TAlignmentZipcodes& o)
{
  std::swap(fDecimals, o.fDecimals);
  std::swap(fPrefix, o.fPrefix);
  std::swap(fSuffix, o.fSuffix);
  std::swap(fCurrency, o.fCurrency);
  std::swap(fPointZipCount, o.fPointZipCount);
  std::swap(fOldZipcodes, o.fOldZipcodes);
  std::swap(fMiles, o.fMiles);
  std::swap(fAddList, o.fAddList);
  std::swap(fRemoveList, o.fRemoveList);
  std::swap(fDateAsText, o.fDateAsText);
  fDictionary.Swap(o.fDictionary);
  std::swap(fZipList, o.fZipList);
  std::swap(fSortedZipList, o.fSortedZipList);
  std::swap(fShapeType, o.fShapeType);
  std::swap(fFileName, o.fFileName);
  std::swap(fFileVersion, o.fFileVersion);
  std::swap(fCharacterCount, o.fCharacterCount);
  std::swap(fNumericFormat, o.fNumericFormat);
  std::swap(fShapeName, o.fShapeName);
  std::swap(fDelimiter, o.fDelimiter);
  std::swap(fShapeNamePlural, o.fShapeNamePlural);
  std::swap(fShapeTypeID, o.fShapeTypeID);
  std::swap(fDescription, o.fDescription);
  std::swap(fCountry, o.fCountry);
  std::swap(fShapeCount, o.fShapeCount);
  std::swap(fCopyright, o.fCopyright);
  std::swap(fExample, o.fExample);
  // The units arrive with a finder that captured the other set, which may soon be destroyed.
  // fHostFinder is not swapped for that reason, and each unit is pointed at this set's finder.
  for (const auto& z : fZipList)
    SetHostFinder(z.get());
}

// Fills a set of its own and leaves existing ones alone, so the result can be prepared ahead and
// handed to LoadBaseFile. The link files come last because their lines name units that must
// already be loaded.
std::unique_ptr<TAlignmentZipcodes> TAlignmentZipcodes::ReadBaseFile(const TBaseGeography& baseGeography,
                                                                     bool includeGeography,
                                                                     const TOnTaskProgress& onLoadProgress,
                                                                     const void* sender)
{
  const QString fileName = baseGeography.FileName();
  const QString folder = QFileInfo(fileName).absolutePath();
  auto fresh = std::make_unique<TAlignmentZipcodes>();
  fresh->fOldZipcodes = TOldZipcodeList::ReadOrReport(folder);
  fresh->fFileName = fileName;
  fresh->LoadImage(fileName, includeGeography, onLoadProgress, sender);
  fresh->ApplyLinkFiles(folder);
  return fresh;
}

void TAlignmentZipcodes::LoadBaseFile(const TBaseGeography& baseGeography, bool includeGeography,
                                      const TOnTaskProgress& onLoadProgress, std::unique_ptr<TAlignmentZipcodes> read)
{
  // A set read ahead is used only if geography is wanted and it came from the same file; otherwise
  // the file is read again. If that read throws, this set has not been changed yet.
  if (!read || !includeGeography || read->fFileName != baseGeography.FileName())
    read = ReadBaseFile(baseGeography, includeGeography, onLoadProgress, this);
  TakeOver(*read);
}

// Returns false when the target file is not closed or its folder is not writable, and throws when
// the writing itself fails.
bool TAlignmentZipcodes::SaveBaseFile(const QString& fileName)
{
  // Links are written by Index: a set with gaps is renumbered first.
  for (std::size_t i = 0; i < fZipList.size(); ++i)
    if (fZipList[i]->Index() != std::int32_t(i)) {
      ReIndex();
      break;
    }
  const QByteArray image = WriteBaseGeography(Header(), fZipList);
  if (!EnsureFileClosed(fileName))
    return false;
  if (!IsFolderWritable(QFileInfo(fileName).absolutePath())) {
    Prompts().Message(TPromptKind::pkError, QStringLiteral("Error"), QStringLiteral("Cannot write file to disk"));
    return false;
  }
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the previous file as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
    throw std::runtime_error("Cannot write the base geography " + Quoted(fileName) + ": " +
                             file.errorString().toStdString());
  return true;
}

namespace {
// A shape type ID equal to this marks a set that is stored whole in the stream; other sets store
// only what is laid over their base file.
constexpr char kInProjectID[] = "000000000000000000";
}

// Writes a version, a kind byte and one of two layouts. Get reads the fields back in exactly this
// order, so a change here needs the same change there.
void TAlignmentZipcodes::Put(TBinaryWriter& stream) const
{
  stream.WriteInt32(1);
  const bool inProject = fShapeTypeID == QLatin1String(kInProjectID);
  stream.WriteUInt8(inProject ? 1 : 0);
  if (!inProject) {
    stream.WriteInt32(Count());
    for (const auto& z : fZipList) {
      StreamWriteString(stream, z->ID());
      // Locations hold the latitude in Mercator form, while the stream carries the plain latitude;
      // Get converts it back before it searches by place.
      stream.WriteDouble(MercatorToLatitude(z->Location().Latitude()));
      stream.WriteDouble(z->Location().Longitude());
      z->PutStreamData(stream);
    }
    return;
  }
  StreamWriteString(stream, fCountry);
  StreamWriteString(stream, fDescription);
  StreamWriteString(stream, fDateAsText);
  StreamWriteString(stream, fShapeTypeID);
  stream.WriteInt32(fFileVersion);
  StreamWriteString(stream, fFileName);
  StreamWriteString(stream, fCopyright);
  StreamWriteString(stream, fExample);
  StreamWriteString(stream, fShapeName);
  StreamWriteString(stream, fShapeNamePlural);
  stream.WriteUInt8(std::uint8_t(fShapeType));
  stream.WriteInt32(fShapeCount);
  stream.WriteInt32(fPointZipCount);
  stream.WriteBool(fMiles);
  stream.WriteInt32(fCharacterCount);
  stream.WriteInt16(std::int16_t(fDelimiter.unicode()));
  StreamWriteString(stream, fNumericFormat);
  StreamWriteString(stream, fCurrency);
  StreamWriteString(stream, fPrefix);
  StreamWriteString(stream, fSuffix);
  stream.WriteInt32(fDecimals);
  stream.WriteInt32(Count());
  // All codes come before the first record, so that Get can create every unit before it reads
  // records that are given the whole list.
  for (const auto& z : fZipList)
    StreamWriteString(stream, z->ID());
  for (const auto& z : fZipList)
    z->Put(stream);
}

// Clears the set first, so a failure later on does not bring the earlier units back. The kind byte
// decides whether the units come from the base file, with the saved data laid over them, or
// entirely from the stream.
void TAlignmentZipcodes::Get(TBinaryReader& stream, const TBaseGeography& baseGeography, bool includeShapes,
                             const TOnTaskProgress& onLoadProgress)
{
  stream.ReadInt32("zip code section version");
  Clear();
  const bool inProject = stream.ReadUInt8("zip code section kind") != 0;
  if (!inProject) {
    LoadBaseFile(baseGeography, includeShapes, onLoadProgress);
    const std::int32_t n = stream.ReadCount("zip code count", 4 + 16 + 4);
    for (std::int32_t i = 0; i < n; ++i) {
      const QString code = StreamReadString(stream);
      const double latitude = LatitudeToMercator(stream.ReadDouble("zip code latitude"));
      const double longitude = stream.ReadDouble("zip code longitude");
      // The code is tried first. If the base file has no such code, the unit found at the saved
      // location takes the data instead.
      TZipcode* z = Zipcode(code);
      if (!z)
        z = Find(TGeoPoint(longitude, latitude), 0);
      if (z) {
        z->GetStreamData(stream);
      } else {
        // The record has to be consumed even when no unit wants it, or the next one would be read
        // from the wrong position. A throwaway unit takes it.
        TZipcode dropped(code, 0, 0);
        dropped.GetStreamData(stream);
      }
    }
    return;
  }
  // The value is checked before the cast, so fShapeType only ever receives one of the known types
  // and Clean can switch on it.
  const auto readShapeType = [&] {
    const std::uint8_t v = stream.ReadUInt8("shape type");
    if (v > stDelimiterPlusChar)
      stream.Fail("unknown shape type " + std::to_string(v));
    return TShapeType(v);
  };
  fCountry = StreamReadString(stream);
  fDescription = StreamReadString(stream);
  fDateAsText = StreamReadString(stream);
  fShapeTypeID = StreamReadString(stream);
  fFileVersion = stream.ReadInt32("geography version");
  fFileName = StreamReadString(stream);
  fCopyright = StreamReadString(stream);
  fExample = StreamReadString(stream);
  fShapeName = StreamReadString(stream);
  fShapeNamePlural = StreamReadString(stream);
  fShapeType = readShapeType();
  fShapeCount = stream.ReadInt32("shape count");
  fPointZipCount = stream.ReadInt32("point zip count");
  fMiles = stream.ReadBool("miles");
  fCharacterCount = stream.ReadInt32("character count");
  // Put stores the delimiter as a signed 16-bit number. A character above 0x7FFF is negative there
  // and the cast restores it: 0xFFFD is stored as -3 and comes back as 0xFFFD.
  fDelimiter = QChar(char16_t(stream.ReadInt16("delimiter")));
  fNumericFormat = StreamReadString(stream);
  fCurrency = StreamReadString(stream);
  fPrefix = StreamReadString(stream);
  fSuffix = StreamReadString(stream);
  fDecimals = stream.ReadInt32("currency decimals");
  const std::int32_t n = stream.ReadCount("zip code count", 4);
  fZipList.reserve(std::size_t(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // First pass: units with only a code and an Index, left unsorted because their locations
    // arrive with the records. A code that occurs twice makes Add throw.
    auto z = std::make_unique<TZipcode>(StreamReadString(stream), 0, 0);
    z->SetIndex(i);
    Add(std::move(z), false);
  }
  bool renamed = false;
  for (std::int32_t i = 0; i < n; ++i) {
    TZipcode* z = fZipList[std::size_t(i)].get();
    const QString code = z->ID();
    z->Get(stream, fZipList);
    renamed = renamed || z->ID() != code;
    // The record is read in full even if shapes are not wanted, which keeps the stream in step;
    // the geography is dropped afterwards.
    if (!includeShapes)
      z->RemoveGeography();
    if (onLoadProgress && i % 1024 == 0)
      onLoadProgress(this, fShapeNamePlural, double(i) / n);
  }
  // The index is keyed by the units' codes: a record that named its unit
  // anew is indexed under the new code.
  if (renamed) {
    fDictionary.clear();
    fDictionary.reserve(fZipList.size());
    for (const auto& z : fZipList)
      fDictionary.insert(z.get());
  }
  Sort();
}

void TAlignmentZipcodes::WriteProperties(TJsonWriter& writer) const
{
  // Sorts a list of pointers by code, so the output order does not depend on the list order and
  // the set itself stays as it is.
  std::vector<const TZipcode*> sorted;
  sorted.reserve(fZipList.size());
  for (const auto& z : fZipList)
    sorted.push_back(z.get());
  CollateStableSort(sorted.begin(), sorted.end(), [](const TZipcode* z) -> const QString& { return z->ID(); });
  writer.StartObject();
  writer.Key("Zip Code List");
  writer.StartObject();
  for (const TZipcode* z : sorted) {
    writer.Key(z->ID());
    z->WriteProperties(writer);
  }
  writer.EndObject();
  writer.EndObject();
}

void TAlignmentZipcodes::ReadProperties(const TJsonValue& xNode, const TBaseGeography& baseGeography,
                                        bool includeShapes, const TOnTaskProgress& onLoadProgress,
                                        std::int32_t numericCount, std::int32_t textCount,
                                        std::unique_ptr<TAlignmentZipcodes> read)
{
  Clear();
  LoadBaseFile(baseGeography, includeShapes, onLoadProgress, std::move(read));
  if (const TJsonValue* list = JsonReadObject(xNode, "Zip Code List")) {
    // The codes are looked up in parallel; each unit then reads its record,
    // in parallel when no code is named twice, else in member order (a later
    // record over an earlier one).
    const auto n = std::int32_t(list->MemberCount());
    // One slot per member, so the parallel lookups write to separate elements and need no lock. A
    // member that is no object, or whose code finds no unit, leaves null and is skipped later.
    std::vector<TZipcode*> target(std::size_t(n), nullptr);
    ParallelForEach(n, [&](std::int32_t i) {
      const auto& member = list->MemberBegin()[i];
      if (member.value.IsObject())
        target[std::size_t(i)] = Zipcode(JsonValueAsString(member.name));
    });
    std::vector<TZipcode*> named;
    named.reserve(target.size());
    std::copy_if(target.begin(), target.end(), std::back_inserter(named), [](TZipcode* z) { return z != nullptr; });
    // Sorting brings equal pointers together, so one pass finds a unit named twice. Members that
    // lead to units A, B, A sort to A, A, B or B, A, A and are read one after another, since two
    // threads would otherwise write to the same unit. Comparing units also catches two different
    // codes that lead to one unit.
    std::sort(named.begin(), named.end(), std::less<TZipcode*>());
    const auto readAt = [&](std::int32_t i) {
      if (TZipcode* z = target[std::size_t(i)])
        z->ReadProperties(list->MemberBegin()[i].value);
    };
    if (std::adjacent_find(named.begin(), named.end()) == named.end()) {
      ParallelForEach(n, readAt);
    } else {
      for (std::int32_t i = 0; i < n; ++i)
        readAt(i);
    }
  }
  // Units without a record, and records with another number of columns, are brought to the given
  // counts, so every unit has the same columns afterwards.
  for (const auto& z : fZipList) {
    if (z->NumericDataCount() != numericCount)
      z->SetNumericDataCount(numericCount);
    if (z->TextDataCount() != textCount)
      z->SetTextDataCount(textCount);
  }
  // The records change no location: the base file's order stands.
}

// Each zip code's columns are its own: they are rearranged side by side.
void TAlignmentZipcodes::ConfigureNumericData(const TDataDefinitionArray& xDataConfiguration)
{
  ParallelForEach(std::int32_t(fZipList.size()),
                  [&](std::int32_t i) { fZipList[std::size_t(i)]->ConfigureNumericData(xDataConfiguration); });
}

void TAlignmentZipcodes::ConfigureTextData(const TDataDefinitionArray& xDataConfiguration)
{
  ParallelForEach(std::int32_t(fZipList.size()),
                  [&](std::int32_t i) { fZipList[std::size_t(i)]->ConfigureTextData(xDataConfiguration); });
}

void TAlignmentZipcodes::UpdateNewZipcodes(std::int32_t numericCount)
{
  for (const auto& z : fZipList)
    z->SetNumericDataCount(numericCount);
}

void TAlignmentZipcodes::SetTag(std::int32_t xValue)
{
  for (const auto& z : fZipList)
    z->SetTag(xValue);
}

void TAlignmentZipcodes::RemoveGeography()
{
  for (const auto& z : fZipList)
    z->RemoveGeography();
}

std::int32_t TAlignmentZipcodes::MaximumNeighbors() const
{
  std::int32_t m = 0;
  for (const auto& z : fZipList)
    m = std::max(m, z->Neighbors().Count());
  return m;
}

// An empty set gives null. The loop stops before the last unit, which is returned without a test
// when no earlier one qualifies.
TZipcode* TAlignmentZipcodes::FirstNonePoint() const
{
  if (fZipList.empty())
    return nullptr;
  for (std::size_t i = 0; i + 1 < fZipList.size(); ++i)
    if (!fZipList[i]->IsPoint())
      return fZipList[i].get();
  return fZipList.back().get();
}

QString TAlignmentZipcodes::ThirdPartyDataFolder() const
{
  // The shape type ID becomes a folder name in the path, so one that is not a plain name gives an
  // empty string instead of a folder.
  if (!IsPlainName(fShapeTypeID))
    return QString();
  QString folder = ExpandRelativePath(QStringLiteral("../Third-Party Data/"), QFileInfo(fFileName).absolutePath());
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  return folder + fShapeTypeID + QLatin1Char('/');
}

// Brings a code into the form of this geography's shape type. A non-zero number takes precedence
// over the text, but only for numeric types; 0 means that the text is to be used.
QString TAlignmentZipcodes::Clean(const QString& code, std::int32_t number) const
{
  QString text = code;
  text.replace(QChar(0x00A0), QLatin1Char(' '));
  text = text.trimmed();
  const qsizetype count = fCharacterCount;
  switch (fShapeType) {
  case stNumeric:
    if (number != 0) {
      // Widened to 64 bits because the smallest 32-bit integer has no positive counterpart. With a
      // count of 5, 501 gives 00501 and -501 gives -00501, the sign coming on top of the width;
      // 123456 stays whole, as padding does not cut.
      QString digits = QString::number(std::abs(std::int64_t(number)));
      if (count > 0)
        digits = digits.rightJustified(count, QLatin1Char('0'));
      return number < 0 ? QLatin1Char('-') + digits : digits;
    }
    // Text, unlike a number, is also cut: with a count of 5, "501" becomes "00501" and "123456"
    // becomes "12345".
    if (count > 0)
      return text.size() < count ? text.rightJustified(count, QLatin1Char('0')) : text.left(count);
    return text;
  case stFixedString:
    return (text.size() < count ? text : text.left(std::max<qsizetype>(count, 0))).toUpper();
  // Keeps what stands before the first delimiter: with a hyphen, "ab-12" becomes "AB". Without a
  // delimiter the whole text is kept in upper case.
  case stDelimiter: {
    const qsizetype p = text.indexOf(fDelimiter);
    return (p >= 0 ? text.left(p) : text).toUpper();
  }
  // Keeps the delimiter and up to count characters after it: with a hyphen and a count of 1,
  // "ab-12" has p = 2, so 4 characters remain, "AB-1".
  case stDelimiterPlusChar: {
    const qsizetype p = text.indexOf(fDelimiter);
    return (p >= 0 ? text.left(p + 1 + std::max<qsizetype>(count, 0)) : text).toUpper();
  }
  }
  return text;
}

void TAlignmentZipcodes::Integrity() const { throw std::logic_error("Integrity Check in Release Code"); }
