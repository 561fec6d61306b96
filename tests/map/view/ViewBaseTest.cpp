/*
 * Pins the behaviour of TCustomView through a minimal subclass, using in-memory buffers and
 * literal JSON text instead of files. The binary and JSON paths are independent: Put writes the
 * view type as one byte, while WriteProperties and ReadProperties carry the view index. The static
 * column lookup needs no view at all.
 */
#include <gtest/gtest.h>

#include "map/view/CustomView.h"
#include "support/Json.h"
#include "support/Streams.h"

namespace {

class TPlainView : public TCustomView {
public:
  // Assigns the inherited fViewType directly, which lets one class stand in for each type in the
  // ordinal table.
  explicit TPlainView(TViewType type = vtNone) : TCustomView(nullptr) { fViewType = type; }
};

TJsonDocument Parse(const char* text)
{
  return JsonParse(QByteArray(text));
}

} // namespace

TEST(CustomView, FreshView)
{
  TPlainView view;
  EXPECT_EQ(view.ViewIndex(), -1);
  EXPECT_EQ(view.ViewType(), vtNone);
  EXPECT_EQ(view.ViewState(), msDirty);
  EXPECT_EQ(view.Alignment(), nullptr);
  EXPECT_TRUE(view.IsValid());
}

TEST(CustomView, TypeOrdinalsAreTheStoredBytes)
{
  // The numbers are spelled out rather than cast from the enum, so inserting or reordering an
  // enumerator fails here instead of silently changing the written byte.
  const std::pair<TViewType, int> table[] = {
      {vtNone, 0},           {vtTerritoryMap, 1},          {vtAccountTable, 2},         {vtZipTable, 3},
      {vtTerritoryTable, 4}, {vtTerritoryChart, 5},        {vtDistrictTable, 6},        {vtTerritoryOverUnderMap, 7},
      {vtDistrictMap, 8},    {vtThematicZipcodeMap, 9},    {vtThematicTerritoryMap, 10}, {vtRegionMap, 11},
      {vtRegionTable, 12},   {vtBivariateTerritory, 13},   {vtTerritoryCenterChart, 14}};
  for (const auto& [type, ordinal] : table) {
    TPlainView view(type);
    QByteArray bytes;
    TBinaryWriter writer(bytes);
    view.Put(writer);
    // Must stop the test on failure, because the next line indexes the first byte.
    ASSERT_EQ(bytes.size(), 1) << ordinal;
    EXPECT_EQ(std::uint8_t(bytes[0]), ordinal);
  }
}

TEST(CustomView, GetReadsNothing)
{
  QByteArray bytes("\x05\x06", 2);
  TBinaryReader reader(bytes);
  TPlainView view;
  // Get leaves the reader at 0 although two bytes are available, so it does not consume the byte
  // that Put writes.
  view.Get(reader);
  EXPECT_EQ(reader.Position(), 0u);
}

TEST(CustomView, ViewIndexJson)
{
  TPlainView view;
  view.SetViewIndex(3);
  TJsonWriter writer(false);
  writer.StartObject();
  view.WriteProperties(writer);
  writer.EndObject();
  EXPECT_EQ(writer.Text(), QByteArray(R"({"View Index":3})"));

  const struct {
    const char* fJson;
    int fExpected;
  } table[] = {
      {R"({"View Index":7})", 7},
      {R"({})", 3},
      {R"({"View Index":"7"})", 3},
      {R"({"View Index":null})", 3},
      {R"({"View Index":true})", 3},
  };
  for (const auto& row : table) {
    TPlainView read;
    // Starting from 3 shows that a missing or wrongly typed value keeps the current index rather
    // than resetting it to -1.
    read.SetViewIndex(3);
    read.ReadProperties(Parse(row.fJson));
    EXPECT_EQ(read.ViewIndex(), row.fExpected) << row.fJson;
  }
}

TEST(CustomView, NewColumnIndexFromConfiguration)
{
  // Column 2 moved to the front, column 1 removed.
  const TDataDefinitionArray configuration{2, 0, 3};
  // The result is the position at which the old column number occurs: 2 stands first, giving 0,
  // and the absent 1 gives -1.
  EXPECT_EQ(TCustomView::NewColumnIndex(configuration, 2), 0);
  EXPECT_EQ(TCustomView::NewColumnIndex(configuration, 0), 1);
  EXPECT_EQ(TCustomView::NewColumnIndex(configuration, 3), 2);
  EXPECT_EQ(TCustomView::NewColumnIndex(configuration, 1), -1);
}

TEST(CustomView, StateStoredAsSet)
{
  TPlainView view;
  view.SetViewState(msRendered);
  EXPECT_EQ(view.ViewState(), msRendered);
}
