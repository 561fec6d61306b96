/*
 * Checks that a parsed tree written by JsonWriteValue gives an equal tree or the same text, for
 * mixed kinds and extreme nesting.
 */
#include <gtest/gtest.h>

#include "support/JsonHelpers.h"

TEST(JsonWriteValue, WritesEveryKindBackToAnEqualValue)
{
  const QByteArray text = R"({"a":[1,-2,3000000000,-5000000000,18446744073709551615,2.5,"é\u0000x",true,false,null,{},[]],
                              "b":{"c":{"d":[[{"e":"f"}]]}},"":0})";
  const TJsonDocument source = JsonParse(text);
  TJsonWriter writer(false);
  JsonWriteValue(writer, source);
  ASSERT_TRUE(writer.IsComplete());
  const TJsonDocument copy = JsonParse(writer.Text());
  EXPECT_TRUE(copy == source) << writer.Text().toStdString();
}

TEST(JsonWriteValue, DeepNestingNeedsNoStack)
{
  const int depth = 100000;
  QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
  const TJsonDocument source = JsonParse(text);
  TJsonWriter writer(false);
  JsonWriteValue(writer, source);
  EXPECT_EQ(writer.Text(), text);
}
