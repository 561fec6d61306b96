/*
 * Gives the fallback behaviour for operations that a kind of view does not override: the state and
 * alignment are just stored, and the column and segment notifications do nothing. The index is the
 * one setting saved to JSON here, while Put writes the kind byte alone.
 */
#include "map/view/CustomView.h"

#include <algorithm>

#include "support/JsonHelpers.h"
#include "support/Streams.h"

TCustomView::TCustomView(TSalesForceAlignment* alignment) : fAlignment(alignment) {}

TCustomView::~TCustomView() = default;

void TCustomView::SetViewState(TViewState state)
{
  fViewState = state;
}

void TCustomView::SetAlignment(TSalesForceAlignment* alignment)
{
  fAlignment = alignment;
}

void TCustomView::Put(TBinaryWriter& stream) const
{
  stream.WriteUInt8(std::uint8_t(fViewType));
}

void TCustomView::Get(TBinaryReader&) {}

void TCustomView::WriteProperties(TJsonWriter& writer) const
{
  JsonWriteInteger(writer, fIndex, "View Index");
}

void TCustomView::ReadProperties(const TJsonValue& node)
{
  JsonReadInteger(node, fIndex, "View Index");
}

void TCustomView::ConfigureNumericData(TDataDefinition*, const TDataDefinitionArray&) {}

void TCustomView::ConfigureTextData(TDataDefinition*, const TDataDefinitionArray&) {}

void TCustomView::DeleteSegment(TSegment*) {}

void TCustomView::ExchangeSegments(std::int32_t, std::int32_t) {}

void TCustomView::AddSegment(TSegment*) {}

void TCustomView::SetupView() {}

bool TCustomView::IsValid() const
{
  return true;
}

std::int32_t TCustomView::NewColumnIndex(const TDataDefinitionArray& configuration, std::int32_t oldIndex)
{
  // The list is searched by value and the position is the answer: with 2, 0, 1 old column 2 gives
  // 0, old column 1 gives 2 and old column 3 gives -1.
  const auto it = std::find(configuration.begin(), configuration.end(), oldIndex);
  return it == configuration.end() ? -1 : std::int32_t(it - configuration.begin());
}
