#pragma once
// A square grid of zip codes in memory with the territory, district and region
// lists over it, and a python reader of JSON key orders.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "GridAlignment.h"
#include "TerritoryGrid.h"
#include "model/DistrictList.h"
#include "model/ZipcodeIndex.h"
#include "model/Region.h"
#include "model/TerritoryList.h"

// The territory tests' grid of unit-degree cells (ids "row,column", two data
// columns, rook neighbours both ways). The lists are declared after the grid,
// so they go first.
struct THierarchyGrid {
  explicit THierarchyGrid(int side = 10) : fGrid(side, side) {}

  // Cells by position, row by row, then any point units added.
  TZipcode* Cell(int k) const { return fGrid.fZips[std::size_t(k)].get(); }

  // A new territory of the list holding the cells (by position).
  TTerritory* AddTerritory(const QString& id, std::initializer_list<int> cells, std::int32_t segments = 0)
  {
    return AddTerritory(id, std::vector<int>(cells), segments);
  }
  TTerritory* AddTerritory(const QString& id, const std::vector<int>& cells, std::int32_t segments = 0)
  {
    auto t = std::make_unique<TTerritory>(id, TTerritoryGrid::kColumns, segments);
    TTerritory* raw = t.get();
    fTerritories.Add(std::move(t), false);
    TTerritoryZips zips;
    for (int k : cells)
      zips.TryAdd(Cell(k));
    raw->AssignZips(zips, false);
    return raw;
  }

  TDistrict* AddDistrict(const QString& id, std::initializer_list<TTerritory*> territories)
  {
    return AddDistrictTo(fDistricts, id, territories);
  }
  TRegion* AddRegion(const QString& id, std::initializer_list<TDistrict*> districts)
  {
    return AddRegionTo(fRegions, id, districts);
  }

  // The zip dictionary a project reader passes.
  TZipcodeIndex ZipLookup() const
  {
    TZipcodeIndex lookup;
    for (const auto& z : fGrid.fZips)
      lookup.insert(z.get());
    return lookup;
  }

  TTerritoryGrid fGrid;
  TTerritoryList fTerritories{true};
  TDistrictList fDistricts{true};
  TRegionList fRegions;
};

template <class T> QByteArray JsonText(const T& object)
{
  TJsonWriter writer(false);
  object.WriteProperties(writer);
  return writer.Text();
}

// Prints the JSON file as python's parser reads it, every object with its
// members' names in file order under "__keys__".
inline const char* kKeyOrderPython = R"PY(
import json, sys
def conv(v):
    if isinstance(v, list) and all(isinstance(e, tuple) for e in v) and v:
        out = {"__keys__": [k for k, _ in v]}
        for k, vv in v:
            out[k] = conv(vv)
        return out
    if isinstance(v, list):
        return [conv(e) for e in v]
    return v
doc = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=lambda pairs: list(pairs))
print(json.dumps(conv(doc)))
)PY";

// The key orders of the JSON text through the python reader.
inline QJsonObject PeerKeyOrder(const QByteArray& json)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("section.json");
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size())
    return {};
  f.close();
  const TPeerResult r = RunPeerPython(kKeyOrderPython, {file});
  EXPECT_EQ(r.fExitCode, 0) << r.fStderr.toStdString();
  return QJsonDocument::fromJson(r.fStdout.toUtf8()).object();
}

inline QStringList Strings(const QJsonValue& value)
{
  QStringList list;
  for (const QJsonValue& v : value.toArray())
    list << v.toString();
  return list;
}
