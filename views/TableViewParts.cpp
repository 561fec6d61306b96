/*
 * Helpers that table views call to build, colour, sort and store their tables. Some turn counts,
 * states and preferences into grid settings such as check boxes, row colours and captions over
 * column runs. Others carry a column's properties to and from JSON, and the sort setting from JSON
 * or to and from a binary record. Nothing is kept here between calls: results go into the grid,
 * the alignment, the people's tag values or the reference parameters. The look has to be applied
 * before the captions, because it splits merged cells.
 */
#include "views/TableViewParts.h"

#include <algorithm>
#include <string>

#include "geometry/GeoPoint.h"
#include "model/AccountSet.h"
#include "model/DataDefinition.h"
#include "model/Person.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "support/JsonHelpers.h"
#include "support/Preferences.h"
#include "support/Streams.h"
#include "views/TableSheet.h"

TGridCheck CheckOfState(TManagementLevelToggleState state)
{
  switch (state) {
  case mltNone: return TGridCheck::gcUnchecked;
  case mltSome: return TGridCheck::gcGrayed;
  // mltAll lands here, as would a value outside the enumeration.
  default: return TGridCheck::gcChecked;
  }
}

TGridCheck CheckOfCounts(bool allChecked, bool noneChecked)
{
  // If both flags are true, checked wins. With 3 of 5 rows checked both are false, which gives
  // grayed.
  return allChecked ? TGridCheck::gcChecked : noneChecked ? TGridCheck::gcUnchecked : TGridCheck::gcGrayed;
}

void UpdateCheckedHeader(TTableGrid& grid, int aCol, bool on, bool allChecked, bool noneChecked)
{
  const TGridCheck header = grid.CheckState(aCol, 0);
  if (on) {
    if (allChecked)
      grid.SetCheckState(aCol, 0, TGridCheck::gcChecked);
  } else if (header == TGridCheck::gcGrayed && noneChecked) {
    grid.SetCheckState(aCol, 0, TGridCheck::gcUnchecked);
  } else if (header == TGridCheck::gcChecked) {
    grid.SetCheckState(aCol, 0, TGridCheck::gcGrayed);
  }
  grid.RepaintRow(0);
}

TColor RowBackground(const TPreferences* preferences, int aRow, bool checked)
{
  // Tested first, so silver hides the banding. Among unchecked rows, row 3 is pastel and row 4
  // white.
  if (checked)
    return kTableSilver;
  if (aRow % 2 == 1)
    return preferences ? preferences->GridPastleColor() : TColor(15269096);
  return clWhite;
}

TGridLook PreferencesGridLook(const TPreferences* preferences)
{
  TGridLook look;
  if (preferences) {
    look.fGridStyle = preferences->GridStyle();
    // A stored size of 0 or less becomes 1.
    look.fFontSize = std::max(1, preferences->GridFontSize());
    look.fSelectionColor = LightenColor(ResolveColor(preferences->GridSelectionColor()), 0.5);
  }
  return look;
}

void ApplyTableLook(TTableGrid& grid, const TPreferences* preferences)
{
  TGridLook look = PreferencesGridLook(preferences);
  // Set after the preferences are copied in, so the footer floats whatever they say.
  look.fFloatingFooter = true;
  grid.SetLook(look);
  // Splitting undoes merges left from an earlier build, so SetGridGroupCaptions must run after
  // this function, not before it.
  grid.SplitAllCells();
}

void SetGridGroupCaptions(TTableGrid& grid, const TSalesForceAlignment& alignment, const std::vector<TColumnRun>& runs,
                          const QString& levelWord)
{
  for (const TColumnRun& run : runs) {
    grid.SetCell(run.fFirst, 0, GroupCaption(alignment, run.fGroup, levelWord));
    // A run with fFirst 2 and fCount 3 merges columns 2 to 4 of row 0.
    if (run.fCount > 1)
      grid.MergeCells(run.fFirst, 0, run.fCount, 1);
  }
}

void RememberColumnWidth(TSalesForceAlignment& alignment, bool segment, bool data, std::int32_t index, int width)
{
  // The segment test comes first. If its index is out of range, the data test still runs when that
  // flag is set too.
  if (segment && index >= 0 && index < alignment.Account().Segment().Count())
    alignment.Account().Segment().GetSegment(index)->SetColWidth(width);
  else if (data && index >= 0 && index < alignment.DataDefinition().NumericCount())
    alignment.DataDefinition().GetData(index)->SetColWidth(width);
}

void SortPeopleByDistance(std::vector<TSalesRep*>& people, const TGeoPoint& center)
{
  // Distances are stored before the sort, so that comparisons read a fixed number instead of
  // computing it again. Earlier tag values of these people are overwritten.
  for (TSalesRep* person : people)
    person->SetTagValue(center.Distance(person->Latitude(), person->Longitude()));
  // People at equal distances keep the order they came in.
  std::stable_sort(people.begin(), people.end(),
                   [](const TSalesRep* a, const TSalesRep* b) { return a->TagValue() < b->TagValue(); });
}

void WriteTableColumnProperties(TJsonWriter& writer, const QString& typeName, const QString& title, std::int32_t width,
                                std::int32_t index, bool visible)
{
  writer.StartObject();
  JsonWriteString(writer, typeName, "Column Type");
  JsonWriteString(writer, title, "Title");
  JsonWriteInteger(writer, width, "Column Width");
  JsonWriteInteger(writer, index, "Index");
  JsonWriteBoolean(writer, visible, "Visible");
  writer.EndObject();
}

void ReadTableColumnProperties(const TJsonValue& node,
                               const std::function<std::optional<std::uint8_t>(const QString&)>& kindOf,
                               std::uint8_t& type, QString& title, std::int32_t& width, std::int32_t& index,
                               bool& visible)
{
  // A missing, non-text or empty member leaves type as the caller set it.
  if (const TJsonValue* member = JsonMember(node, "Column Type"); member && member->IsString()) {
    const QString name = JsonValueAsString(*member);
    if (!name.isEmpty())
      type = kindOf(name).value_or(kUnknownColumnType);
  }
  JsonReadString(node, title, "Title", QString());
  JsonReadInteger(node, width, "Column Width");
  JsonReadInteger(node, index, "Index");
  JsonReadBoolean(node, visible, "Visible", false);
}

void ReadSortSettings(const TJsonValue& node, const std::function<std::optional<std::uint8_t>(const QString&)>& kindOf,
                      std::uint8_t none, std::uint8_t& sortType, TSortDirection& direction)
{
  // When the member is absent or empty, the caller's value stays, so the caller should set its
  // defaults first.
  if (const TJsonValue* m = JsonMember(node, "Sort Type"); m && m->IsString() && m->GetStringLength() > 0)
    sortType = kindOf(JsonValueAsString(*m)).value_or(none);
  if (const TJsonValue* m = JsonMember(node, "Sort Direction"); m && m->IsString() && m->GetStringLength() > 0)
    direction = SortDirectionOf(JsonValueAsString(*m)).value_or(sdAscending);
}

void PutSortRecord(TBinaryWriter& stream, std::int32_t sortIndex, std::uint8_t sortType, TSortDirection direction)
{
  // The record is read back by position, so a change of order or width here needs the same change
  // in GetSortRecord.
  stream.WriteInt32(1);
  stream.WriteInt32(sortIndex);
  stream.WriteUInt8(sortType);
  stream.WriteInt32(std::int32_t(direction));
}

void GetSortRecord(TBinaryReader& stream, const char* table, int kindCount, std::int32_t& sortIndex,
                   std::uint8_t& sortType, TSortDirection& direction)
{
  const std::string name(table);
  // Read to move past the version; its value is not used.
  stream.ReadInt32((name + " version").c_str());
  sortIndex = stream.ReadInt32((name + " sort index").c_str());
  const std::uint8_t type = stream.ReadUInt8((name + " sort type").c_str());
  // With a kindCount of 6, kinds 0 to 5 are kept and 6 becomes 0.
  sortType = type < kindCount ? type : std::uint8_t(0);
  const std::int32_t value = stream.ReadInt32((name + " sort direction").c_str());
  // Any number other than the ascending one reads as descending, so the result is one of the two
  // directions.
  direction = value == sdAscending ? sdAscending : sdDescending;
}
