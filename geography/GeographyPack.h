#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

struct zip;

// A geography pack (.tvg) is a zip archive whose first four bytes hold the
// pack tag in place of the zip local-header signature. The tag is a format
// mark only; it proves nothing about where a pack came from.
inline constexpr char kPackTag[4] = {'T', 'V', 'G', 'P'};
inline constexpr char kZipLocalSignature[4] = {'P', 'K', '\x03', '\x04'};

enum class TGeoPackEncoding { gpZipfile, gpTerivane, gpOther };

// The encoding by the first four bytes; gpOther for a shorter file. Raises
// std::runtime_error when the file cannot be opened.
TGeoPackEncoding ReadPackEncoding(const QString& fileName);
// Overwrites the first four bytes with the zip signature (gpZipfile) or the
// pack tag (gpTerivane); gpOther writes nothing.
void WritePackEncoding(const QString& fileName, TGeoPackEncoding encoding);

// The ReadMe's bytes as text: a byte-order mark decides, else Windows-1252.
QString DecodeReadMe(const QByteArray& bytes);
// The ReadMe's lines, each ended by CR LF: Windows-1252 when every character
// fits, else UTF-8 with a byte-order mark.
QByteArray EncodeReadMe(const QStringList& lines);

struct TPackEntry {
  std::uint64_t fIndex = 0;
  QString fName;              // as stored (UTF-8, backslashes kept)
  std::uint64_t fSize = 0;    // declared uncompressed size
  std::uint64_t fCompressedSize = 0;
  bool fFolder = false;       // the name ends in a separator
  bool fSpecial = false;      // a symbolic link, device or other non-regular file
};

// An open pack, read through a source that shows the zip signature over the
// tag: the file is streamed, never read whole, and never changed.
class TGeographyPackReader {
public:
  // Raises std::runtime_error naming the file when it is no readable archive.
  explicit TGeographyPackReader(const QString& fileName);
  ~TGeographyPackReader();
  TGeographyPackReader(const TGeographyPackReader&) = delete;
  TGeographyPackReader& operator=(const TGeographyPackReader&) = delete;

  // Whether the file opens as a pack (tagged or plain zip).
  static bool IsValidPack(const QString& fileName);

  const QString& FileName() const { return fFileName; }
  // Size of the file on disk; -1 when unknown.
  std::int64_t FileSize() const { return fFileSize; }
  const std::vector<TPackEntry>& Entries() const { return fEntries; }
  // Index into Entries() of "README.TXT" (any letter case) at the root; -1.
  int ReadMeIndex() const { return fReadMe; }
  // The ReadMe's first line; empty without one.
  QString Description() const;
  // The whole content of a small entry (the ReadMe).
  QByteArray ReadEntry(int index, std::uint64_t limit = 1 << 20) const;
  // The furthest byte of the file read so far.
  std::int64_t Position() const;

  zip* Archive() const { return fArchive; }

private:
  struct TSource;
  QString fFileName;
  std::int64_t fFileSize = -1;
  TSource* fSource = nullptr;  // owned by the archive
  zip* fArchive = nullptr;
  std::vector<TPackEntry> fEntries;
  int fReadMe = -1;
};

// Raised when a pack is refused before anything is changed.
class EPackRefused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The parts of a stored name split at both separators; raises EPackRefused
// naming the entry when the name is absolute, has a drive or colon, an empty,
// "." or ".." part, a control character, or is over-long. A folder entry's
// trailing separator is dropped.
QStringList SafeEntryParts(const QString& name);

// Why an entry is none a pack carries, as the end of a sentence after its
// name; empty when it is. Files lie in a folder two or more levels below the
// data folder (a geography's folder, or "Cities & Roads" and "Third-Party
// Data" beside it, which hold only the kinds the builder writes there);
// nothing at the root or directly in a country folder, where settings lie.
QString PackEntryFault(const QStringList& parts, bool folder);

// Installs a pack into a data folder. Every name is checked before anything is
// deleted or written; each file is written through folders opened without
// following links, as a temporary file renamed into place. The folder of the
// first entry, when it lies two or more levels below the data folder, is
// replaced as a whole: its new contents are staged beside it and swapped in
// only when all of them were written.
class TGeographyPackInstaller {
public:
  // The ceiling on the sizes a pack's files declare: [Geography] "Maximum Pack
  // Size MB" of Terivane.ini, 8 GB when missing or not above 0.
  static constexpr const char* kPackLimitSection = "Geography";
  static constexpr const char* kPackLimitKey = "Maximum Pack Size MB";
  static constexpr int kDefaultPackLimitMB = 8192;
  static std::uint64_t MaximumPackBytes();

  // Takes the ceiling from the settings.
  TGeographyPackInstaller();

  // The ceiling of this installer.
  std::uint64_t fMaximumBytes;
  // A failure that does not stop the installation ("Error Extracting File: ...").
  std::function<void(const QString& text)> fOnMessage;
  // The entry being written and the furthest byte of the pack read.
  std::function<void(const QString& entry, std::int64_t position)> fOnProgress;

  // Raises EPackRefused (nothing changed, the message naming the pack and the
  // limit) for an unsafe name, an entry no pack carries (PackEntryFault), a
  // pack whose declared sizes add up to more
  // than fMaximumBytes or than the free space less a margin, or a data folder
  // that cannot be used. An entry that inflates past its declared size is
  // stopped there and fails alone. A symbolic link or other special entry is
  // not installed and named in a message.
  void Install(const TGeographyPackReader& pack, const QString& dataFolder);

  // Messages given by the last Install.
  const QStringList& Messages() const { return fMessages; }

private:
  void Report(const QString& text);
  QStringList fMessages;
};

// What a pack holds besides the geography's own folder.
struct TPackContents {
  bool fRoads = false;         // "Cities & Roads": *.trd, then *.ini
  bool fCities = false;        // "Cities & Roads": *.tcd
  bool fDemographics = false;  // "Third-Party Data/<ShapeTypeID>": *.terivane_data
  QString fShapeTypeID;
};

// The files of a pack for the base-geography file, in the pack's order: the
// chosen side folders beside the geography's folder, then every file of that
// folder and its subfolders (a folder's files first, then each subfolder).
QStringList CollectPackFiles(const QString& geographyFile, const TPackContents& contents);

// The entry name of a file: its path relative to the data folder with
// backslashes. Raises std::runtime_error for a file outside the data folder
// or a name with an empty, "." or ".." part.
QString PackEntryName(const QString& fileName, const QString& dataFolder);

// Writes a pack: every file under its entry name (deflate, its time of last
// change), then "ReadMe.txt" of the description lines; into a temporary file
// beside the target that is tagged and renamed into place. Raises
// std::runtime_error, the target untouched, when the geography folder lies
// fewer than two levels below the data folder or a file cannot be added.
void WriteGeographyPack(const QString& target, const QString& geographyFile, const QString& dataFolder,
                        const QStringList& files, const QStringList& readMe);
