#pragma once
#include <cstdint>
#include <functional>

#include "map/layers/MapLayer.h"
#include "model/DataDefinition.h"
#include "support/Json.h"

class TBinaryReader;
class TBinaryWriter;
class TSalesForceAlignment;
class TSegment;

// The kind of a view. The ordinal is the one-byte view type of the legacy
// project file.
enum TViewType : std::uint8_t {
  vtNone,                  // not set
  vtTerritoryMap,          // territory map
  vtAccountTable,          // account table
  vtZipTable,              // zip-code table
  vtTerritoryTable,        // territory table
  vtTerritoryChart,        // territory value chart
  vtDistrictTable,         // district table
  vtTerritoryOverUnderMap, // over-and-under territory map
  vtDistrictMap,           // district map
  vtThematicZipcodeMap,    // thematic zip-code map
  vtThematicTerritoryMap,  // thematic territory map
  vtRegionMap,             // region map
  vtRegionTable,           // region table
  vtBivariateTerritory,    // bivariate territory map
  vtTerritoryCenterChart   // territory centre chart
};
constexpr int kViewTypeCount = 15;

// The base of every view a user can open in a tab: map, table and chart
// views. It holds the view's place in the project's view list, its kind, the
// alignment it shows (not owned) and its render state, and the operations
// through which the project, the view list and the main window drive a view
// without knowing its kind.
class TCustomView {
public:
  // Index -1, kind vtNone and state msDirty until the concrete view and the
  // view list set them.
  explicit TCustomView(TSalesForceAlignment* alignment);
  virtual ~TCustomView();
  TCustomView(const TCustomView&) = delete;
  TCustomView& operator=(const TCustomView&) = delete;

  std::int32_t ViewIndex() const { return fIndex; }
  void SetViewIndex(std::int32_t index) { fIndex = index; }
  TViewType ViewType() const { return fViewType; }
  TSalesForceAlignment* Alignment() const { return fAlignment; }
  TViewState ViewState() const { return fViewState; }

  // Stores the state (map views pass it on to their layers).
  virtual void SetViewState(TViewState state);
  virtual void SetAlignment(TSalesForceAlignment* alignment);
  // Legacy project record: the kind as one byte, then the descendant's
  // settings. The reader of the view list consumes the kind byte itself, so
  // the base Get reads nothing.
  virtual void Put(TBinaryWriter& stream) const;
  virtual void Get(TBinaryReader& stream);
  // Writes "View Index" into the object the descendant has opened.
  virtual void WriteProperties(TJsonWriter& writer) const;
  // Reads "View Index" when it is a number; otherwise the index stays.
  virtual void ReadProperties(const TJsonValue& node);
  // A new column order: entry i holds the old position of the column now at
  // position i; an old position missing from the list is a removed column.
  virtual void ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& configuration);
  virtual void ConfigureTextData(TDataDefinition* sender, const TDataDefinitionArray& configuration);
  virtual void DeleteSegment(TSegment* segment);
  virtual void ExchangeSegments(std::int32_t index1, std::int32_t index2);
  virtual void AddSegment(TSegment* segment);
  // Prepares the shared control that shows this view when it becomes current.
  virtual void SetupView();
  // False when the view's settings no longer fit the data.
  virtual bool IsValid() const;

  // The new position of a column from a configuration list; -1 when the
  // column was removed.
  static std::int32_t NewColumnIndex(const TDataDefinitionArray& configuration, std::int32_t oldIndex);

protected:
  std::int32_t fIndex = -1;
  TViewType fViewType = vtNone;
  TSalesForceAlignment* fAlignment = nullptr;
  TViewState fViewState = msDirty;
};

