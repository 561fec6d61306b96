#pragma once
// An alignment's JSON and its comparison after undo and redo: people go back
// to the end of their list when a deletion or a rename is undone, so the
// "People" array is compared as a set keyed by "ID"; everything else byte
// for byte.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <algorithm>

#include "model/SalesForceAlignment.h"
#include "support/Json.h"

inline QByteArray AlignmentJson(const TSalesForceAlignment& alignment)
{
  TJsonWriter writer(false);
  alignment.WriteProperties(writer);
  return writer.Text();
}

// The text with the array of persons (the "People" array inside the
// "People" object) cut out, and the persons by ID.
struct TSplitJson {
  QByteArray fRest;
  QMap<QString, QByteArray> fPeople;
};

inline TSplitJson Split(const QByteArray& json)
{
  TSplitJson split;
  const QByteArray key = "\"People\":[";
  const qsizetype at = json.indexOf(key);
  if (at < 0) {
    split.fRest = json;
    return split;
  }
  qsizetype end = at + key.size() - 1;
  int depth = 0;
  bool inString = false;
  for (; end < json.size(); ++end) {
    const char ch = json[end];
    if (inString) {
      if (ch == '\\')
        ++end;
      else if (ch == '"')
        inString = false;
      continue;
    }
    if (ch == '"')
      inString = true;
    else if (ch == '[' || ch == '{')
      ++depth;
    else if ((ch == ']' || ch == '}') && --depth == 0) {
      ++end;
      break;
    }
  }
  const qsizetype from = at + key.size() - 1;
  const QByteArray people = json.mid(from, end - from);
  split.fRest = json.left(at) + json.mid(end);
  const QJsonDocument doc = QJsonDocument::fromJson(people);
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject person = v.toObject();
    split.fPeople.insert(person.value("ID").toString(), QJsonDocument(person).toJson(QJsonDocument::Compact));
  }
  return split;
}

inline void ExpectSameAlignment(const QByteArray& expected, const QByteArray& actual)
{
  const TSplitJson e = Split(expected), a = Split(actual);
  EXPECT_EQ(e.fRest.size(), a.fRest.size());
  EXPECT_TRUE(e.fRest == a.fRest) << "first difference at byte "
                                   << std::mismatch(e.fRest.begin(), e.fRest.end(), a.fRest.begin(), a.fRest.end()).first -
                                          e.fRest.begin();
  EXPECT_EQ(e.fPeople.keys(), a.fPeople.keys());
  for (auto it = e.fPeople.begin(); it != e.fPeople.end(); ++it)
    EXPECT_EQ(it.value(), a.fPeople.value(it.key())) << it.key().toStdString();
}
