/*
 * Checks the JSON helpers in both directions: text is parsed into a TJsonDocument and read member
 * by member, and TJsonWriter output is compared as bytes or parsed again. The readers treat a
 * missing member or a wrong kind as a case for the fallback, while a number that does not fit,
 * broken text and misuse of a value or writer raise EJsonError. The later tests cover the writer's
 * buffer, its UTF-8 conversion and strings shared between threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/JsonHelpers.h"

namespace {
TJsonDocument Doc(const char* text) { return JsonParse(QByteArray(text)); }
} // namespace

TEST(Json, ReadersFallBackOnWrongKinds)
{
  const auto d = Doc(R"({"s":"text","n":5,"d":2.5,"b":true,"one":1,"ds":"12",
                         "rgb":{"Red":255},"rgb2":{"Red":256,"Green":-1,"Blue":"x"},"arr":[1,"a",3.5],"obj":{}})");
  QString s;
  JsonReadString(d, s, "s", "def");
  EXPECT_EQ(s, "text");
  JsonReadString(d, s, "n", "def");
  EXPECT_EQ(s, "def");
  JsonReadString(d, s, "missing", "def");
  EXPECT_EQ(s, "def");

  // This reader is called without a default: on a wrong kind it leaves the variable as it was,
  // which the start value 42 makes visible. The digits in "ds" are still text, so they are not
  // converted.
  std::int32_t i = 42;
  JsonReadInteger(d, i, "ds");
  EXPECT_EQ(i, 42);
  JsonReadInteger(d, i, "n");
  EXPECT_EQ(i, 5);
  double f = 1;
  JsonReadFloat(d, f, "s");
  EXPECT_EQ(f, 1);
  JsonReadFloat(d, f, "d");
  EXPECT_EQ(f, 2.5);
  JsonReadFloat(d, f, "n");
  EXPECT_EQ(f, 5);

  bool b = false;
  JsonReadBoolean(d, b, "one", false);
  EXPECT_FALSE(b);
  JsonReadBoolean(d, b, "b", false);
  EXPECT_TRUE(b);

  TColor c = 0;
  JsonReadRGB(d, c, "rgb", 77);
  EXPECT_EQ(c, RGBColor(255, 0, 0));
  JsonReadRGB(d, c, "n", 77);
  EXPECT_EQ(c, 77u);
  // The object is there, so 77 is not used and each part is read alone. The result matches the low
  // eight bits: 256 is 0x100 and leaves 0, -1 leaves 255, and the text "x" counts as 0.
  JsonReadRGB(d, c, "rgb2", 77);
  EXPECT_EQ(c, RGBColor(0, 255, 0));
  JsonReadColor(d, c, "n");
  EXPECT_EQ(c, 5u);

  EXPECT_NE(JsonReadArray(d, "arr"), nullptr);
  EXPECT_EQ(JsonReadArray(d, "obj"), nullptr);
  EXPECT_NE(JsonReadObject(d, "obj"), nullptr);
  const auto& arr = *JsonReadArray(d, "arr");
  EXPECT_EQ(JsonValueAsInteger(arr[0]), 1);
  EXPECT_EQ(JsonValueAsInteger(arr[1]), 0);
  EXPECT_EQ(JsonValueAsFloat(arr[2]), 3.5);
  // Text gives 0 above, but a number with a fraction raises: dropping the .5 would lose data
  // without notice.
  EXPECT_THROW(JsonValueAsInteger(arr[2]), EJsonError);

  // A value that is no object reads as an empty object.
  JsonReadString(arr, s, "s", "def");
  EXPECT_EQ(s, "def");
}

TEST(Json, NumbersThatDoNotFitNameTheMember)
{
  // The values sit at the edges of the types: 4294967295 is 2^32 - 1, which fits the unsigned
  // reader but not the signed one, and 7.0 passes as an integer because its fraction is zero.
  const auto d = Doc(R"({"half":3.5,"big":1e20,"huge":18446744073709551615,"neg":-1,"whole":7.0,"max":4294967295})");
  struct Case {
    const char* name;
    bool cardinal;
    bool ok;
  } cases[] = {
      {"half", false, false}, {"big", false, false}, {"huge", false, false}, {"max", false, false},
      {"neg", true, false},   {"whole", false, true}, {"max", true, true},   {"neg", false, true},
  };
  for (const auto& c : cases) {
    try {
      if (c.cardinal) {
        std::uint32_t v = 0;
        JsonReadCardinal(d, v, c.name);
      } else {
        std::int32_t v = 0;
        JsonReadInteger(d, v, c.name);
      }
      EXPECT_TRUE(c.ok) << c.name;
    } catch (const EJsonError& e) {
      EXPECT_FALSE(c.ok) << c.name;
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.name + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(Json, ParserRejectsGarbageAndDeepNestingSafely)
{
  for (const char* bad : {"{", "{\"a\":}", "[1,2", "{} trailing", ""})
    EXPECT_THROW(JsonParse(QByteArray(bad), "x.json"), EJsonError) << bad;
  try {
    JsonParse("{\"a\":tru}", "file.json");
  } catch (const EJsonError& e) {
    EXPECT_NE(std::string(e.what()).find("file.json"), std::string::npos);
  }
  // A parser that called itself for each bracket would run out of stack at 200000 levels.
  const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
  EXPECT_TRUE(JsonParse(deep).IsArray());
  EXPECT_TRUE(JsonParse("\xEF\xBB\xBF{\"a\":1}").IsObject());
  // A misuse of a value raises instead of aborting.
  const auto d = Doc("[1]");
  EXPECT_THROW(d.GetObject(), EJsonError);
}

TEST(Json, WritersKeepOrderSkipEmptyAndRefuseNaN)
{
  TJsonWriter w(false);
  w.StartObject();
  // The last argument drops the member, key included, when the text is empty; without it the next
  // line writes an empty string.
  JsonWriteString(w, "", "Skipped", true);
  JsonWriteString(w, "", "Empty");
  JsonWriteInteger(w, -3, "Int");
  JsonWriteCardinal(w, 4000000000u, "Card");
  JsonWriteInt64(w, 1LL << 40, "Big");
  JsonWriteFloat(w, 0.1, "Float");
  JsonWriteBoolean(w, true, "Bool");
  JsonWriteRGB(w, RGBColor(1, 2, 3), "Color");
  JsonWriteString(w, QString::fromUtf8("\xC3\xA9\"q"), "Text");
  w.Key("List");
  w.StartArray();
  JsonWriteRGBValue(w, 0xFF000005); // system window colour: white
  w.EndArray();
  w.EndObject();
  EXPECT_TRUE(w.IsComplete());
  EXPECT_EQ(w.Text(), QByteArray(R"({"Empty":"","Int":-3,"Card":4000000000,"Big":1099511627776,"Float":0.1,"Bool":true,)"
                                 R"("Color":{"Red":1,"Green":2,"Blue":3},"Text":"é\"q","List":[{"Red":255,"Green":255,"Blue":255}]})"));

  TJsonWriter p;
  p.StartObject();
  try {
    JsonWriteFloat(p, std::nan(""), "Area");
    ADD_FAILURE();
  } catch (const EJsonError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Area\""), std::string::npos) << e.what();
  }
  TJsonWriter q;
  q.StartArray();
  EXPECT_THROW(q.EndObject(), EJsonError);
}

// Every double written is read back to the same bits, so saving and opening
// a project again and again never drifts a coordinate.
TEST(Json, DoublesReadBackExactly)
{
  std::mt19937_64 rnd(11);
  std::uniform_real_distribution<double> coordinate(-180.0, 180.0);
  TJsonWriter w(false);
  w.StartArray();
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    values.push_back(coordinate(rnd));
    w.Double(values.back());
  }
  w.EndArray();
  const TJsonDocument doc = JsonParse(w.Text());
  ASSERT_EQ(doc.Size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(doc[rapidjson::SizeType(i)].GetDouble(), values[i]) << i;
}

TEST(Json, TextHandedOutStaysAsItWasWhenWritingGoesOn)
{
  TJsonWriter w(false);
  w.StartArray();
  for (int i = 0; i < 20000; ++i)  // past the first growth of the buffer
    w.String(i % 2 ? QStringLiteral("abc") : QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  // Taken while the array is still open. If this text shared the writer's buffer, the writes below
  // could change it.
  const QByteArray first = w.Text();
  w.Int(7);
  // The 15 bytes hold two elements, 7 + 1 + 7 with the comma between them, so the array ends with
  // 20000 + 1 + 2 = 20003 elements. The writer sets only the comma in front.
  w.RawValue("{\"a\":1},{\"b\":2}", 15);
  w.EndArray();
  const QByteArray whole = w.Text();
  EXPECT_TRUE(whole.startsWith(first));
  EXPECT_FALSE(first.endsWith("]"));
  EXPECT_TRUE(whole.endsWith(",7,{\"a\":1},{\"b\":2}]"));
  const TJsonDocument doc = JsonParse(whole);
  ASSERT_TRUE(doc.IsArray());
  EXPECT_EQ(doc.Size(), 20003u);
  EXPECT_EQ(QString::fromUtf8(doc[0].GetString()), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
}

// Keys and strings come out as their UTF-8 whatever the length of the text
// and wherever a unit above ASCII (the top bit of either byte) stands.
TEST(Json, StringsOfEveryLengthAndPlace)
{
  const char16_t others[] = {0x80, 0xFF, 0x100, 0x7F00, 0x20AC, 0xD83D};
  // With at = -1 no position matches and the text stays pure ASCII. Otherwise n = 3 and at = 1
  // give a, the other unit, c.
  for (int n = 0; n <= 11; ++n)
    for (int at = -1; at < n; ++at)
      for (const char16_t other : others) {
        QString text;
        for (int i = 0; i < n; ++i)
          text += QChar(char16_t(i == at ? other : u'a' + i));
        // 0xD83D is a high surrogate and has no UTF-8 form alone, so its low half follows it and
        // the text grows to n + 1 units.
        if (other == 0xD83D && at >= 0)
          text.insert(at + 1, QChar(char16_t(0xDDFA)));
        TJsonWriter writer(false);
        writer.StartObject();
        writer.Key(text);
        writer.String(text);
        writer.EndObject();
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(writer.Text(), "{\"" + utf8 + "\":\"" + utf8 + "\"}") << n << " " << at << " " << int(other);
      }
}

// Several writers reading one string that holds literal data, as the
// parallel writers of a save read the model's default words: none may
// reallocate it (ThreadSanitizer and AddressSanitizer see it when one does).
TEST(Json, WritersShareOneLiteralString)
{
  const QString literal = QStringLiteral("Accounts of the default plural word");
  const QString wide = QStringLiteral("Gr\u00FC\u00DFe, \u6771\u4EAC");
  // Sized before the threads start, so that each one can assign its own element without a lock and
  // no element moves.
  std::vector<QByteArray> texts(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < texts.size(); ++t)
    threads.emplace_back([&, t] {
      TJsonWriter w(false);
      w.StartArray();
      for (int i = 0; i < 2000; ++i) {
        w.String(literal);
        w.String(wide);
      }
      w.EndArray();
      texts[t] = w.Text();
    });
  for (std::thread& t : threads)
    t.join();
  const QByteArray one = "\"" + literal.toUtf8() + "\",\"" + wide.toUtf8() + "\"";
  for (const QByteArray& text : texts) {
    // Two brackets, and 2000 rounds of both strings with a comma after each round, less the comma
    // missing after the last.
    EXPECT_EQ(text.size(), 2 + 2000 * (one.size() + 1) - 1);
    EXPECT_TRUE(text.startsWith("[" + one + ","));
  }
  // The literal was never copied into a block of its own.
  EXPECT_FALSE(literal.isDetached());
}
