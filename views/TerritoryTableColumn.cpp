/*
 * Turns one measure of a territory into a table cell, a number or an on/off state, depending on
 * the column's type. The constructor picks the title from the alignment's own wording and, for
 * segments and data elements, the width as well. GetValue and GetNumericValue then switch on the
 * same type, so a new type needs a case in each. State changes do not touch the territory directly
 * but go through the command center.
 */
#include "views/TerritoryTableColumn.h"

#include <cmath>
#include <stdexcept>

#include "commands/CommandCenter.h"
#include "geometry/Projection.h"
#include "model/AccountSet.h"
#include "model/AlignmentZipcodes.h"
#include "model/CustomDistrict.h"
#include "model/DataDefinition.h"
#include "model/DistrictList.h"
#include "model/Person.h"
#include "model/PersonnelList.h"
#include "model/SalesForceAlignment.h"
#include "model/Segment.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "model/Zipcode.h"
#include "support/JsonHelpers.h"
#include "views/CustomTableView.h"
#include "views/TableViewParts.h"

// The test for zero comes after rounding, so small values also show the dash. In the default
// rounding mode 0.5 becomes 0 and shows "-", 1.5 becomes 2 and 2.5 becomes 2.
QString CountText(double value)
{
  const double rounded = std::nearbyint(value);
  return rounded == 0 ? QStringLiteral("-") : FormatNumber(rounded, 0, true);
}

namespace {

QString PercentText(double value)
{
  return TCustomTableView::FormatPercent(value);
}

}  // namespace

QString PersonText(const TCustomRep* person)
{
  if (!person)
    return QStringLiteral("Open");
  if (person->NameIsID() || person->ID() == person->Name())
    return person->Name();
  return person->Name() + QStringLiteral(" (") + person->ID() + QLatin1Char(')');
}

// Without a command center the alignment is null too, and the other constructor then leaves the
// title empty.
TTerritoryTableColumn::TTerritoryTableColumn(TCommandCenter* xCommandCenter, std::uint8_t xType, std::int32_t xIndex)
    : TTerritoryTableColumn(xCommandCenter, xCommandCenter ? xCommandCenter->Alignment() : nullptr, xType, xIndex)
{
}

TTerritoryTableColumn::TTerritoryTableColumn(TCommandCenter* xCommandCenter, TSalesForceAlignment* xAlignment,
                                             std::uint8_t xType, std::int32_t xIndex)
    : fColumnType(xType), fIndex(xIndex), fCommandCenter(xCommandCenter), fAlignment(xAlignment)
{
  // Titles and widths are looked up in the alignment; without one the column keeps only its type
  // and index.
  if (!fAlignment)
    return;
  const TSalesForceAlignment& a = Alignment();
  switch (fColumnType) {
  case tsID: fTitle = QStringLiteral("ID"); break;
  case tsName: fTitle = QStringLiteral("Name"); break;
  case tsRep: fTitle = a.Rep().RepsCalled(); break;
  case tsVisible: fTitle = QStringLiteral("Visible"); break;
  case tsLocked: fTitle = QStringLiteral("Locked"); break;
  case tsContiguous: fTitle = QStringLiteral("Contiguous"); break;
  case tsZipCount: fTitle = a.Zipcode().ShapeNamePlural(); break;
  case tsDistrict: fTitle = a.District().DistrictName(); break;
  case tsOverrides: fTitle = QStringLiteral("Gains"); break;
  case tsNegativeOverride: fTitle = QStringLiteral("Loses"); break;
  case tsSegment: {
    // The segment is fetched for index 0 as well, since its width is used even though its name
    // gives way to "Unassigned".
    const TSegment* segment = a.Account().Segment().GetSegment(fIndex);
    fTitle = fIndex == 0 ? QStringLiteral("Unassigned") : segment->Name();
    fColumnWidth = segment->ColWidth();
    break;
  }
  case tsData: {
    const TDataDefinitionElement* element = a.DataDefinition().GetData(fIndex);
    fTitle = element->Name();
    fColumnWidth = element->ColWidth();
    break;
  }
  case tsArea: fTitle = QStringLiteral("Area"); break;
  case tsCompactness: fTitle = QStringLiteral("Compactness"); break;
  case tsColor: fTitle = QStringLiteral("Color"); break;
  case tsTotalAccounts: fTitle = QStringLiteral("Total ") + a.Account().AccountPlural(); break;
  case tsTotalVisible: fTitle = QStringLiteral("Total Visible ") + a.Account().AccountPlural(); break;
  case tsCenter: fTitle = QStringLiteral("Center"); break;
  case tsPartsCount: fTitle = QStringLiteral("Parts Count"); break;
  // Types without a case, an unknown kind among them, keep an empty title.
  default: break;
  }
}

// Needs an alignment: a column built without one must be given it through SetAlignment before area
// or data cells are read.
TSalesForceAlignment& TTerritoryTableColumn::Alignment() const
{
  return *fAlignment;
}

double TTerritoryTableColumn::AreaInUnit(const TTerritory* xTerritory) const
{
  // The shape's area is taken as square miles and converted only when the alignment does not use
  // miles.
  const double area = xTerritory->Shape()->Area();
  return Alignment().Zipcode().Miles() ? area : SquareMilesToSquareKilometers(area);
}

QString TTerritoryTableColumn::GetValue(TTerritory* t) const
{
  switch (fColumnType) {
  case tsNone:
    throw std::runtime_error("No columns should have a type of none");
  case tsID: return t->ID();
  case tsName: return t->Name();
  case tsRep: return PersonText(t->Rep());
  case tsContiguous: return t->IsContiguous() ? QStringLiteral("Yes") : QStringLiteral("No");
  case tsZipCount: return CountText(t->Zipcodes().Count());
  case tsDistrict: {
    const TCustomDistrict* d = t->District();
    if (!d)
      return QStringLiteral("Unassigned");
    // An ID equal to the name is shown once; otherwise both appear, as in "North (12)".
    if (d->ID() == d->Name())
      return d->ID();
    return d->Name() + QStringLiteral(" (") + d->ID() + QLatin1Char(')');
  }
  case tsOverrides: return CountText(t->Overrides());
  case tsNegativeOverride: return CountText(t->LostOverrides());
  case tsSegment: return CountText(t->GetSegmentCount(fIndex));
  case tsData:
    return Alignment().DataDefinition().GetData(fIndex)->Format(t->GetData(fIndex), true, true, false);
  // The area is shown as a whole number, so 0.4 appears as "-", while GetNumericValue returns it
  // unrounded.
  case tsArea: return CountText(AreaInUnit(t));
  case tsCompactness: return PercentText(t->Compactness());
  case tsColor: return QStringLiteral("g");
  case tsTotalAccounts: return CountText(t->Accounts().Count());
  // Goes through GetNumericValue so that the text and the number come from the same callback.
  case tsTotalVisible: return CountText(GetNumericValue(t));
  case tsCenter: {
    const TZipcode* center = t->Center();
    return center ? center->ID() : QString();
  }
  case tsPartsCount: return CountText(t->PartsCount());
  // Visible and locked columns end here with empty text; their value is read with GetState.
  default: return QString();
  }
}

// Columns that hold only text, such as ID, name, district or center, give 0. So does tsNone, which
// raises an error in GetValue.
double TTerritoryTableColumn::GetNumericValue(TTerritory* t) const
{
  switch (fColumnType) {
  case tsVisible: return t->Visible() ? 1 : 0;
  case tsLocked: return t->Locked() ? 1 : 0;
  case tsContiguous: return t->IsContiguous() ? 1 : 0;
  case tsZipCount: return t->Zipcodes().Count();
  case tsOverrides: return t->Overrides();
  case tsNegativeOverride: return t->LostOverrides();
  case tsSegment: return t->GetSegmentCount(fIndex);
  case tsData: return t->GetData(fIndex);
  case tsArea: return AreaInUnit(t);
  case tsCompactness: return t->Compactness();
  case tsTotalAccounts: return t->Accounts().Count();
  // The column does not know which segments are shown and asks the callback; without one the total
  // is 0 and the cell reads "-".
  case tsTotalVisible: return fOnGetTotalVisible ? fOnGetTotalVisible(t) : 0;
  case tsPartsCount: return t->PartsCount();
  default: return 0;
  }
}

bool TTerritoryTableColumn::GetState(const TTerritory* t) const
{
  switch (fColumnType) {
  case tsVisible: return t->Visible();
  case tsLocked: return t->Locked();
  default: return false;
  }
}

// The current state is compared first, so setting the same value again never reaches the command
// center. A real change needs the command center to be set. Other column types ignore the call.
void TTerritoryTableColumn::SetState(TTerritory* t, bool value) const
{
  if (fColumnType == tsVisible && value != t->Visible())
    fCommandCenter->ChangeVisible(t, value);
  else if (fColumnType == tsLocked && value != t->Locked())
    fCommandCenter->ChangeLock(t, value);
}

void TTerritoryTableColumn::WriteProperties(TJsonWriter& writer) const
{
  // The type is written as its name, not its number, and ReadProperties turns the name back into a
  // type.
  WriteTableColumnProperties(writer, TerritoryTableColumnTypeName(fColumnType), fTitle, fColumnWidth, fIndex, fVisible);
}

void TTerritoryTableColumn::ReadProperties(const TJsonValue& xNode)
{
  ReadTableColumnProperties(xNode, TerritoryTableColumnTypeOf, fColumnType, fTitle, fColumnWidth, fIndex, fVisible);
  // The width may just have been replaced, so an earlier fitting no longer counts.
  fWidthFitted = false;
}
