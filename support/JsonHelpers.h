#pragma once
#include "support/Json.h"

#include "support/Colors.h"

// Typed readers of one member of a JSON object, found by its exact name. A
// missing member or one of another kind falls back as each reader says; a
// value that is not an object reads as an object without members. A number
// that does not fit its target (3.5 or 1e20 for an integer) throws EJsonError
// naming the member.
void JsonReadString(const TJsonValue& obj, QString& var, const char* name, const QString& def);
void JsonReadInteger(const TJsonValue& obj, std::int32_t& var, const char* name);
void JsonReadCardinal(const TJsonValue& obj, std::uint32_t& var, const char* name);
void JsonReadInt64(const TJsonValue& obj, std::int64_t& var, const char* name);
void JsonReadFloat(const TJsonValue& obj, double& var, const char* name);
void JsonReadBoolean(const TJsonValue& obj, bool& var, const char* name, bool def);
// A colour stored as a plain integer (a negative value is a system colour).
void JsonReadColor(const TJsonValue& obj, TColor& var, const char* name);
// A colour stored as {"Red", "Green", "Blue"}; the default when the member is
// not an object.
void JsonReadRGB(const TJsonValue& obj, TColor& var, const char* name, TColor def);
// The member when it is an array / an object, else nullptr.
const TJsonValue* JsonReadArray(const TJsonValue& obj, const char* name);
const TJsonValue* JsonReadObject(const TJsonValue& obj, const char* name);
inline void JsonReadArray(const TJsonValue& obj, const TJsonValue*& var, const char* name) { var = JsonReadArray(obj, name); }
inline void JsonReadObject(const TJsonValue& obj, const TJsonValue*& var, const char* name) { var = JsonReadObject(obj, name); }
// Array elements: the value when it is a number, else 0.
double JsonValueAsFloat(const TJsonValue& value);
std::int32_t JsonValueAsInteger(const TJsonValue& value);
// The member itself, or nullptr when obj is no object or lacks it.
const TJsonValue* JsonMember(const TJsonValue& obj, const char* name);
// A JSON string as text (empty for any other kind).
QString JsonValueAsString(const TJsonValue& value);

// Writers of one named member at the writer's position inside an open object;
// the value comes before the name.
void JsonWriteString(TJsonWriter& writer, const QString& value, const char* name, bool skipEmpty = false);
void JsonWriteInteger(TJsonWriter& writer, std::int32_t value, const char* name);
void JsonWriteCardinal(TJsonWriter& writer, std::uint32_t value, const char* name);
void JsonWriteInt64(TJsonWriter& writer, std::int64_t value, const char* name);
void JsonWriteFloat(TJsonWriter& writer, double value, const char* name);
void JsonWriteBoolean(TJsonWriter& writer, bool value, const char* name);
// {"Red", "Green", "Blue"} of the resolved colour.
void JsonWriteRGB(TJsonWriter& writer, TColor color, const char* name);
void JsonWriteRGBValue(TJsonWriter& writer, TColor color);
// Any JSON value as it stands, members and elements in their order, written
// without recursion so that deep nesting cannot exhaust the stack.
void JsonWriteValue(TJsonWriter& writer, const TJsonValue& value);
