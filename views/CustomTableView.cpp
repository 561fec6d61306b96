/*
 * Supplies what the table views share: their part of the stored record, the opening step of a grid
 * rebuild, the cell text formats and the forwarding of events to the owner. An event without a
 * handler is skipped, since calling an empty std::function throws.
 */
#include "views/CustomTableView.h"

#include <cmath>

#include "commands/CommandCenter.h"
#include "model/DataDefinition.h"
#include "support/Streams.h"

TCustomTableView::TCustomTableView(TCommandCenter* aCommandCenter)
    : TCustomTableView(aCommandCenter, aCommandCenter ? aCommandCenter->Alignment() : nullptr)
{
}

TCustomTableView::TCustomTableView(TCommandCenter* aCommandCenter, TSalesForceAlignment* alignment)
    : TCustomView(alignment), fCommandCenter(aCommandCenter)
{
}

TCustomTableView::~TCustomTableView() = default;

void TCustomTableView::Put(TBinaryWriter& stream) const
{
  TCustomView::Put(stream);
  stream.WriteInt32(1);
}

void TCustomTableView::Get(TBinaryReader& stream)
{
  TCustomView::Get(stream);
  // Read only to move the stream past the number that Put wrote.
  stream.ReadInt32("table view version");
}

void TCustomTableView::SetupView()
{
  if (!fGrid)
    return;
  fGrid->BeginUpdate();
  fGrid->SetEvents(nullptr);
}

QString TCustomTableView::FormatCount(std::int32_t value)
{
  return value == 0 ? QStringLiteral("-") : FormatNumber(double(value), 0, true);
}

QString TCustomTableView::FormatPercent(double value)
{
  // Tested on the fraction, before scaling: 0.0001 is no dash but "0.0%", and 0.125 gives "12.5%".
  if (std::fabs(value) <= 1e-8)
    return QStringLiteral("-");
  return FormatNumber(value * 100, 1, true) + QLatin1Char('%');
}

QString TCustomTableView::TrimCellText(const QString& text)
{
  qsizetype first = 0, last = text.size();
  while (first < last && text[first].unicode() <= 0x20)
    ++first;
  while (last > first && text[last - 1].unicode() <= 0x20)
    --last;
  // Text of blanks alone ends with first equal to last and gives an empty string.
  return text.mid(first, last - first);
}

void TCustomTableView::DoShowMap()
{
  if (fOnShowMap)
    fOnShowMap(this);
}

void TCustomTableView::DoStopMouseZoom()
{
  if (fOnStopMouseZoom)
    fOnStopMouseZoom(this);
}

void TCustomTableView::DoStartMouseZoom()
{
  if (fOnStartMouseZoom)
    fOnStartMouseZoom(this);
}

void TCustomTableView::DoUpdateGeographyCount()
{
  if (fOnUpdateGeography)
    fOnUpdateGeography(this);
}
