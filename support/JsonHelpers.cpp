/*
 * Reads typed members out of parsed JSON and writes typed members through TJsonWriter. The readers
 * look a member up with JsonMember and test its kind; the integer and colour readers then pass the
 * number through IntegerOf, which decides whether it fits and throws by way of NumberDoesNotFit. A
 * member of the wrong kind is thus a quiet fallback, while a number that does not fit is an error.
 * The named writers emit the key and then the value, so an object must be open at that point.
 * JsonWriteValue copies a whole parsed tree, keeping its place on a stack of its own.
 */
#include "support/JsonHelpers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Expects a JSON number; any other kind would fail the assertion inside GetInt64. The unsigned
// test comes before the signed one, so 18446744073709551615 is printed in full and only negative
// integers reach GetInt64.
[[noreturn]] void NumberDoesNotFit(const TJsonValue& v, const char* name, const char* target)
{
  std::string text;
  if (v.IsDouble()) {
    text = std::to_string(v.GetDouble());
  } else if (v.IsUint64()) {
    text = std::to_string(v.GetUint64());
  } else {
    text = std::to_string(v.GetInt64());
  }
  throw EJsonError(std::string("JSON member \"") + name + "\": the number " + text +
                   " does not fit " + target);
}

// The integral value of a JSON number within [lo, hi], else EJsonError.
std::int64_t IntegerOf(const TJsonValue& v, const char* name, std::int64_t lo, std::int64_t hi,
                       const char* target)
{
  std::int64_t n;
  if (v.IsInt64()) {
    n = v.GetInt64();
  } else if (v.IsUint64()) {
    // An integer that is unsigned 64-bit but not signed 64-bit lies above 9223372036854775807,
    // beyond every target used here.
    NumberDoesNotFit(v, name, target);
  } else {
    const double d = v.GetDouble();
    // The bounds are tested before the cast, because converting a double outside the 64-bit range
    // is undefined. The upper bound is 2^63 itself and is excluded, as the largest 64-bit integer
    // is one less. The negated comparison also catches NaN. So 3.0 passes as 3, while 3.5 and 1e20
    // throw.
    if (!(std::trunc(d) == d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
      NumberDoesNotFit(v, name, target);
    n = std::int64_t(d);
  }
  if (n < lo || n > hi)
    NumberDoesNotFit(v, name, target);
  return n;
}

// Held as 64-bit values so that IntegerOf compares without mixing signed and unsigned; 4294967295
// fits here as a positive number.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

} // namespace

// The pointer leads into obj itself, so it holds only while the document lives and its members are
// not changed. Of duplicate names, the first is found.
const TJsonValue* JsonMember(const TJsonValue& obj, const char* name)
{
  if (!obj.IsObject())
    return nullptr;
  const auto it = obj.FindMember(name);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

QString JsonValueAsString(const TJsonValue& value)
{
  if (!value.IsString())
    return QString();
  // The length is passed on, so a NUL character inside the string does not cut it short.
  return QString::fromUtf8(value.GetString(), qsizetype(value.GetStringLength()));
}

void JsonReadString(const TJsonValue& obj, QString& var, const char* name, const QString& def)
{
  var = def;
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsString())
    var = JsonValueAsString(*m);
}

void JsonReadInteger(const TJsonValue& obj, std::int32_t& var, const char* name)
{
  // A missing member or one that is no number leaves var as the caller set it, and so does a
  // throw, since the assignment comes last.
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsNumber())
    var = std::int32_t(IntegerOf(*m, name, kInt32Min, kInt32Max, "a 32-bit integer"));
}

void JsonReadCardinal(const TJsonValue& obj, std::uint32_t& var, const char* name)
{
  // The lower bound of 0 makes -1 throw instead of wrapping to 4294967295.
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsNumber())
    var = std::uint32_t(IntegerOf(*m, name, 0, kUInt32Max, "an unsigned 32-bit integer"));
}

void JsonReadInt64(const TJsonValue& obj, std::int64_t& var, const char* name)
{
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsNumber())
    var = IntegerOf(*m, name, std::numeric_limits<std::int64_t>::min(),
                    std::numeric_limits<std::int64_t>::max(), "a 64-bit integer");
}

void JsonReadFloat(const TJsonValue& obj, double& var, const char* name)
{
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsNumber())
    var = m->GetDouble();
}

void JsonReadBoolean(const TJsonValue& obj, bool& var, const char* name, bool def)
{
  const TJsonValue* m = JsonMember(obj, name);
  var = (m && m->IsBool()) ? m->GetBool() : def;
}

void JsonReadColor(const TJsonValue& obj, TColor& var, const char* name)
{
  // The range spans the signed and the unsigned 32-bit form, since both may denote the same bits:
  // -1 and 4294967295 give the same colour.
  if (const TJsonValue* m = JsonMember(obj, name); m && m->IsNumber())
    var = TColor(std::uint32_t(IntegerOf(*m, name, kInt32Min, kUInt32Max, "a colour")));
}

void JsonReadRGB(const TJsonValue& obj, TColor& var, const char* name, TColor def)
{
  const TJsonValue* m = JsonMember(obj, name);
  if (!m || !m->IsObject()) {
    var = def;
    return;
  }
  // A channel that is missing or no number counts as 0. Others keep their low eight bits, so 300
  // becomes 44 and -1 becomes 255. Errors name the full path, such as "name.Red".
  auto channel = [&](const char* key) -> int {
    const TJsonValue* c = JsonMember(*m, key);
    if (!c || !c->IsNumber())
      return 0;
    const std::string full = std::string(name) + "." + key;
    return int(IntegerOf(*c, full.c_str(), kInt32Min, kInt32Max, "a 32-bit integer") & 0xFF);
  };
  var = RGBColor(channel("Red"), channel("Green"), channel("Blue"));
}

const TJsonValue* JsonReadArray(const TJsonValue& obj, const char* name)
{
  const TJsonValue* m = JsonMember(obj, name);
  return (m && m->IsArray()) ? m : nullptr;
}

const TJsonValue* JsonReadObject(const TJsonValue& obj, const char* name)
{
  const TJsonValue* m = JsonMember(obj, name);
  return (m && m->IsObject()) ? m : nullptr;
}

double JsonValueAsFloat(const TJsonValue& value) { return value.IsNumber() ? value.GetDouble() : 0.0; }

std::int32_t JsonValueAsInteger(const TJsonValue& value)
{
  if (!value.IsNumber())
    return 0;
  return std::int32_t(IntegerOf(value, "array element", kInt32Min, kInt32Max, "a 32-bit integer"));
}

void JsonWriteString(TJsonWriter& writer, const QString& value, const char* name, bool skipEmpty)
{
  // An empty value leaves out the key as well, so a later JsonReadString yields its default for
  // it.
  if (skipEmpty && value.isEmpty())
    return;
  writer.Key(name);
  writer.String(value);
}

void JsonWriteInteger(TJsonWriter& writer, std::int32_t value, const char* name)
{
  writer.Key(name);
  writer.Int(value);
}

void JsonWriteCardinal(TJsonWriter& writer, std::uint32_t value, const char* name)
{
  writer.Key(name);
  writer.Uint(value);
}

void JsonWriteInt64(TJsonWriter& writer, std::int64_t value, const char* name)
{
  writer.Key(name);
  writer.Int64(value);
}

void JsonWriteFloat(TJsonWriter& writer, double value, const char* name)
{
  writer.Key(name);
  writer.Double(value);
}

void JsonWriteBoolean(TJsonWriter& writer, bool value, const char* name)
{
  writer.Key(name);
  writer.Bool(value);
}

// Writes no key, so it serves as an array element or as the value after a key written by the
// caller.
void JsonWriteRGBValue(TJsonWriter& writer, TColor color)
{
  std::uint8_t r, g, b;
  ColorToRGBBytes(color, r, g, b);
  writer.StartObject();
  JsonWriteInteger(writer, r, "Red");
  JsonWriteInteger(writer, g, "Green");
  JsonWriteInteger(writer, b, "Blue");
  writer.EndObject();
}

void JsonWriteRGB(TJsonWriter& writer, TColor color, const char* name)
{
  writer.Key(name);
  JsonWriteRGBValue(writer, color);
}

void JsonWriteValue(TJsonWriter& writer, const TJsonValue& value)
{
  // An open object or array and the index of its next child. The pointer leads into the source
  // value, which must stay unchanged during the walk.
  struct TFrame {
    const TJsonValue* fValue;
    rapidjson::SizeType fNext;
  };
  std::vector<TFrame> stack;
  // Writes a simple value completely, but only starts a container and pushes it; the loop below
  // writes its children and its end.
  auto open = [&](const TJsonValue& v) {
    if (v.IsObject()) {
      writer.StartObject();
      stack.push_back({&v, 0});
    } else if (v.IsArray()) {
      writer.StartArray();
      stack.push_back({&v, 0});
    } else if (v.IsString()) {
      writer.String(QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength())));
    } else if (v.IsBool()) {
      writer.Bool(v.GetBool());
    } else if (v.IsInt()) {
      // The integer kinds are tested before IsNumber, which is true for them too; otherwise 5
      // would be written as 5.0.
      writer.Int(v.GetInt());
    } else if (v.IsUint()) {
      writer.Uint(v.GetUint());
    } else if (v.IsInt64()) {
      writer.Int64(v.GetInt64());
    } else if (v.IsNumber()) {
      writer.Double(v.GetDouble());
    } else {
      writer.Null();
    }
  };
  open(value);
  while (!stack.empty()) {
    // The index is advanced before open runs, because open may push and move the stack's storage,
    // after which top no longer holds. v stays good, as it refers to the JSON tree.
    TFrame& top = stack.back();
    const TJsonValue& v = *top.fValue;
    if (v.IsObject()) {
      // An empty object has 0 members and is closed on its first visit.
      if (top.fNext == v.MemberCount()) {
        writer.EndObject();
        stack.pop_back();
        continue;
      }
      const auto member = v.MemberBegin() + top.fNext++;
      writer.Key(QString::fromUtf8(member->name.GetString(), qsizetype(member->name.GetStringLength())));
      open(member->value);
    } else {
      if (top.fNext == v.Size()) {
        writer.EndArray();
        stack.pop_back();
        continue;
      }
      open(v[top.fNext++]);
    }
  }
}
