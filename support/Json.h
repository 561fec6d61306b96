#pragma once
// The one entry to RapidJSON: every file that uses RapidJSON includes this
// header before any RapidJSON header, so that a failed RapidJSON assertion
// throws EJsonError instead of aborting or reading garbage.
#ifdef RAPIDJSON_RAPIDJSON_H_
#error "Include support/Json.h before any RapidJSON header"
#endif

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// A JSON text that cannot be read or written. what() names the member or
// the position.
class EJsonError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void JsonAssertFailed(const char* expression);

#define RAPIDJSON_ASSERT(x) ((x) ? (void)0 : ::JsonAssertFailed(#x))
#define RAPIDJSON_HAS_STDSTRING 1

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using TJsonValue = rapidjson::Value;
using TJsonDocument = rapidjson::Document;

// Parses a whole JSON text with the iterative (non-recursive) parser; a UTF-8
// byte-order mark is skipped. Throws EJsonError naming the source, the offset
// and the reason.
TJsonDocument JsonParse(const QByteArray& text, const QString& source = QString());

// RapidJSON output stream over a QByteArray, so the finished text is handed
// out without a copy.
class TJsonOutput {
public:
  using Ch = char;
  void Put(char c)
  {
    if (fCursor == fEnd)
      Grow(1);
    *fCursor++ = c;
  }
  void Reserve(std::size_t count)
  {
    if (std::size_t(fEnd - fCursor) < count)
      Grow(count);
  }
  void PutUnsafe(char c) { *fCursor++ = c; }
  void Append(const char* data, std::size_t length);
  void Flush() {}
  // The text so far, shared; later writes go to a copy.
  QByteArray Text() const;

private:
  void Grow(std::size_t more);
  mutable QByteArray fData;
  char* fBase = nullptr;
  char* fCursor = nullptr;
  mutable char* fEnd = nullptr;
};

inline void PutReserve(TJsonOutput& stream, std::size_t count) { stream.Reserve(count); }
inline void PutUnsafe(TJsonOutput& stream, char c) { stream.PutUnsafe(c); }

// Streaming JSON text writer, pretty (indented) or compact. Every call checks
// the writer's result: a NaN or an infinity, a key outside an object or an
// unbalanced end throws EJsonError naming the member.
class TJsonWriter {
public:
  // The pretty form indents each level by indentWidth blanks.
  explicit TJsonWriter(bool pretty = true, unsigned indentWidth = 2);
  ~TJsonWriter();
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();
  void Key(const char* name);
  void Key(const QString& name);
  void String(const QString& value);
  void Int(std::int32_t value);
  void Uint(std::uint32_t value);
  void Int64(std::int64_t value);
  void Double(double value);
  void Bool(bool value);
  void Null();
  // Copies JSON text that already holds one or more complete values, comma
  // separated, as the next array element(s).
  void RawValue(const char* json, std::size_t length);
  bool IsPretty() const { return fPretty != nullptr; }
  // Room for that many more bytes of text.
  void Reserve(std::size_t bytes) { fBuffer.Reserve(bytes); }

  // True once the root value is complete.
  bool IsComplete() const;
  // The UTF-8 text written so far.
  QByteArray Text() const;

private:
  void Check(bool ok, const char* what);
  const std::string& Utf8(const QString& text);
  TJsonOutput fBuffer;
  std::unique_ptr<rapidjson::Writer<TJsonOutput>> fCompact;
  std::unique_ptr<rapidjson::PrettyWriter<TJsonOutput>> fPretty;
  std::string fLastKey;
  std::string fScratch;
};
