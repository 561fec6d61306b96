/*
 * Turns a project file's text into a JSON root, copies out the header members and looks up the
 * base geography they name in a catalogue. When zip codes are wanted too, a streaming scan of the
 * first 64 KiB guesses that geography, so its base file can be read on the constructor's thread
 * while a second thread parses the whole text. The parsed header has the last word: the zip codes
 * stay only when the catalogue lookup gives the same entry as the guess. The other methods answer
 * from the fields the constructor filled.
 */
#include "project/TerivaneFileInfo.h"

#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <string>

#include "model/AlignmentZipcodes.h"
#include "model/BaseGeography.h"
#include "project/ProjectFile.h"

namespace {

// A missing member and one of another type both give an empty QString, so an incomplete header
// still loads.
QString StringMember(const TJsonValue& root, const char* name)
{
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsString())
    return QString();
  return QString::fromUtf8(it->value.GetString(), int(it->value.GetStringLength()));
}

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined. 2.9 gives 2, while 3000000000 and NaN give 0.
std::int32_t IntegerOf(double d)
{
  if (!std::isfinite(d) || d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
    return 0;
  return std::int32_t(d);
}

std::int32_t IntegerMember(const TJsonValue& root, const char* name)
{
  const auto it = root.FindMember(name);
  if (it == root.MemberEnd() || !it->value.IsNumber())
    return 0;
  const TJsonValue& v = it->value;
  if (v.IsInt())
    return v.GetInt();
  return IntegerOf(v.GetDouble());
}

// The members that name the base geography, taken from the start of the
// text as the writer puts them: before "Alignment", the first of each name.
// Only a guess, which the whole text confirms or not.
class THeaderScan : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, THeaderScan> {
public:
  QString fCountry, fShapeID;
  std::int32_t fVersion = 0;

  // Null and boolean values land here. They take no field but still use up the pending key.
  bool Default() { return Value([] {}); }
  bool String(const char* text, rapidjson::SizeType length, bool)
  {
    return Value([&] {
      if (fKey == "Country")
        Take(fHasCountry, fCountry, text, length);
      else if (fKey == "Shape ID")
        Take(fHasShapeID, fShapeID, text, length);
    });
  }
  bool Int(int v) { return Number(double(v)); }
  bool Uint(unsigned v) { return Number(double(v)); }
  bool Int64(std::int64_t v) { return Number(double(v)); }
  bool Uint64(std::uint64_t v) { return Number(double(v)); }
  bool Double(double v) { return Number(v); }
  bool Key(const char* text, rapidjson::SizeType length, bool)
  {
    // Keys of nested objects are passed over, so a "Country" deeper in the text cannot be mistaken
    // for the root's.
    if (fDepth == 1)
      fKey.assign(text, length);
    return true;
  }
  bool StartObject() { return Open(); }
  bool StartArray() { return Open(); }
  // Returning false stops the parser, here once the root itself has closed.
  bool EndObject(rapidjson::SizeType) { return --fDepth > 0; }
  bool EndArray(rapidjson::SizeType) { return --fDepth > 0; }

private:
  // Runs use for a value directly under the root, then forgets the key. The result turns false as
  // soon as the three members are found, which ends the parse early.
  template <class Use> bool Value(Use use)
  {
    if (fDepth == 1 && !fKey.empty()) {
      use();
      fKey.clear();
    }
    return !(fHasCountry && fHasShapeID && fHasVersion);
  }
  bool Number(double v)
  {
    return Value([&] {
      if (fKey == "Version of Geography" && !fHasVersion) {
        fHasVersion = true;
        fVersion = IntegerOf(v);
      }
    });
  }
  bool Open()
  {
    if (fDepth == 1 && fKey == "Alignment")
      return false;
    // Spends the key of the container before going deeper. The result can be dropped, since the
    // third member found would already have stopped the parse.
    Value([] {});
    ++fDepth;
    return true;
  }
  static void Take(bool& has, QString& into, const char* text, rapidjson::SizeType length)
  {
    if (!has)
      into = QString::fromUtf8(text, qsizetype(length));
    has = true;
  }

  int fDepth = 0;
  std::string fKey;
  bool fHasCountry = false, fHasShapeID = false, fHasVersion = false;
};

// The catalogue entry named by the start of the file's text, if any.
TBaseGeography* GuessBaseGeography(const QString& fileName, const TBaseGeographyList& catalogue)
{
  const QByteArray start = LoadProjectFileTextStart(fileName, 64 * 1024);
  THeaderScan scan;
  rapidjson::Reader reader;
  rapidjson::MemoryStream bytes(start.constData(), std::size_t(start.size()));
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
  // The parse result is not looked at: a text cut at 64 KiB or a scan that stopped early ends in
  // an error, and the members seen until then still count.
  reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(input, scan);
  return catalogue.Find(scan.fCountry, scan.fShapeID, scan.fVersion, false);
}

// The file's text parsed; nullptr when it is no JSON text.
std::unique_ptr<TJsonDocument> ParsedText(const QString& fileName)
{
  const QByteArray text = LoadProjectFileText(fileName);
  auto document = std::make_unique<TJsonDocument>();
  try {
    *document = JsonParse(text, fileName);
  } catch (const EJsonError&) {
    // Only malformed JSON becomes nullptr. A failure to load the text arises outside the try block
    // and reaches the caller.
    return nullptr;
  }
  return document;
}

} // namespace

TTerivaneFileInfo::TTerivaneFileInfo(const QString& fileName, const TBaseGeographyList& catalogue,
                                     TFileInfoRead read, const TOnTaskProgress& onLoadProgress)
    : fFileName(fileName)
{
  std::unique_ptr<TJsonDocument> document;
  TBaseGeography* guess = nullptr;
  if (read == TFileInfoRead::frWithZipcodes) {
    try {
      guess = GuessBaseGeography(fileName, catalogue);
    } catch (const std::exception&) {
      guess = nullptr;
    }
  }
  if (guess) {
    // Not a task of the thread pool: this thread's waits inside the base
    // file's read could take it up and hold the read back.
    auto text = std::async(std::launch::async, [&fileName] { return ParsedText(fileName); });
    try {
      fZipcodes = TAlignmentZipcodes::ReadBaseFile(*guess, true, onLoadProgress, this);
    } catch (const std::exception&) {
      fZipcodes.reset();
    }
    // get() waits for the other thread and rethrows what ParsedText threw there, so both branches
    // fail alike.
    document = text.get();
  } else {
    document = ParsedText(fileName);
  }
  if (!document || !document->IsObject()) {
    // fLoadError keeps its initial true and fJSON stays null on this way out.
    fZipcodes.reset();
    return;
  }
  fJSON = std::move(document);
  const TJsonValue& root = *fJSON;
  fCopyright = StringMember(root, "Copyright Notice");
  fCountry = StringMember(root, "Country");
  fGeography = StringMember(root, "Description");
  fGeographyID = StringMember(root, "Shape ID");
  fCreatedVersion = IntegerMember(root, "Version of Geography");
  fBaseGeography = catalogue.Find(fCountry, fGeographyID, fCreatedVersion, false);
  fInstalledVersion = fBaseGeography ? fBaseGeography->FileVersion() : 0;
  fLoadError = false;
  // Comparing pointers is enough because both entries come from the same catalogue.
  if (fBaseGeography != guess)
    fZipcodes.reset();
}

// Defined here, where TAlignmentZipcodes is a complete type, as the unique_ptr member needs for
// its deletion.
TTerivaneFileInfo::~TTerivaneFileInfo() = default;

std::unique_ptr<TAlignmentZipcodes> TTerivaneFileInfo::TakeZipcodes() { return std::move(fZipcodes); }

bool TTerivaneFileInfo::IsTerivaneFile() const
{
  const QString notice = fCopyright.toUpper();
  return notice.contains(QLatin1String("VELNAR")) && notice.contains(QLatin1String("TERIVANE"));
}

bool TTerivaneFileInfo::HasAlignment() const
{
  if (!fJSON)
    return false;
  const auto it = fJSON->FindMember("Alignment");
  return it != fJSON->MemberEnd() && it->value.IsObject();
}

bool TTerivaneFileInfo::OldGeograph() const
{
  return !fBaseGeography || fBaseGeography->FileVersion() < fCreatedVersion;
}
