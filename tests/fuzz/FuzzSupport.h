#pragma once
// Shared by the reader harnesses: the process set-up, the input files and the
// bundles that hand several files to one reader.
//
// A harness defines LLVMFuzzerTestOneInput (and may define
// LLVMFuzzerInitialize); it builds with libFuzzer and, in the normal build,
// with the replay driver that runs it once over every stored input.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

class TBaseGeography;
class TBaseGeographyList;
struct TRepositoryFileNames;

// Once per process: an offscreen Qt application, silent prompts and a data
// root in a temporary folder (removed at exit).
void FuzzSetUp();
// The temporary data root of the process.
QString FuzzDataRoot();

// A bundle: the parts' lengths (32-bit little-endian) but the last's, then
// the parts one after the other. Lengths are clamped to what remains, so any
// bytes make some bundle.
std::vector<QByteArray> FuzzSplit(const std::uint8_t* data, std::size_t size, int parts);
QByteArray FuzzJoin(const std::vector<QByteArray>& parts);

// Writes the parts to <folder>/<base>.<extension[i]> in a fresh folder below
// the data root (an empty part is left out, so a reader sees a missing
// file) and returns the first path. The folder is emptied by the next call.
QString FuzzWriteFiles(const QString& base, const QStringList& extensions, const std::vector<QByteArray>& parts);
// Writes the parts to the named files of a fresh folder (an empty part is
// left out) and returns the folder.
QString FuzzWriteNamedFiles(const QStringList& fileNames, const std::vector<QByteArray>& parts);
// One file.
QString FuzzWriteFile(const QString& fileName, const std::uint8_t* data, std::size_t size);
// The bytes of a file; aborts when it cannot be read.
QByteArray FuzzReadFile(const QString& path);

// Runs one reader. Its documented errors are the expected outcome of damaged
// input; any other exception escaping it (a logic error such as
// std::out_of_range, an allocation failure, an exception of no known type)
// is a finding and aborts. FuzzReadAs names the documented types (none: the
// reader never raises); FuzzRead takes the program's own errors (see
// FuzzIsProgramError) and the further types a reader documents, e.g.
// FuzzRead<std::invalid_argument>.
void FuzzReadChecked(const std::function<void()>& read, bool (*documented)(const std::exception&),
                     const char* documentedNames);
template <class... TDocumented>
void FuzzReadAs(const std::function<void()>& read)
{
  FuzzReadChecked(
      read, [](const std::exception& e) { return (false || ... || (dynamic_cast<const TDocumented*>(&e) != nullptr)); },
      sizeof...(TDocumented) == 0 ? "none" : __PRETTY_FUNCTION__);
}
// std::runtime_error and the program's kinds of it, not the standard
// library's (std::system_error, std::overflow_error, std::underflow_error,
// std::range_error, std::regex_error), which no reader documents.
bool FuzzIsProgramError(const std::exception& e);
template <class... TAlso>
void FuzzRead(const std::function<void()>& read)
{
  FuzzReadChecked(
      read,
      [](const std::exception& e) {
        return FuzzIsProgramError(e) || (false || ... || (dynamic_cast<const TAlso*>(&e) != nullptr));
      },
      __PRETTY_FUNCTION__);
}

// A small real geography (the North Carolina counties of the test data)
// installed under the data root as US/NC Counties.gbf, and its catalogue.
const TBaseGeography& FuzzGeography();
const TBaseGeographyList& FuzzCatalogue();

// A harness body: the bytes as a project file of that name, opened on the
// test geography.
int FuzzOpenProject(const QString& fileName, const std::uint8_t* data, std::size_t size);

// The files of a repository bundle, in bundle order: the five fixed JSON
// files, then the eleven recorded ones under the names FuzzRepositoryNames
// gives them.
const QStringList& FuzzRepositoryFiles();
void FuzzRepositoryNames(TRepositoryFileNames& names);
