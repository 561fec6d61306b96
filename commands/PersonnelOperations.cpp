/*
 * Turns edits of people and of managers' posts into tasks and hands them to PerformRecord, so the
 * model is changed by the tasks and not here. Tasks that must restore a former value read it when
 * they are constructed, which is why a task is built at the moment of the edit. Some edits also
 * ask for a view refresh through DoSetViewState, either after the call or as a callback given to
 * PerformRecord.
 */
#include "commands/CommandCenter.h"
#include "commands/PersonnelTasks.h"
#include "commands/TerritoryTasks.h"
#include "model/District.h"
#include "model/Region.h"
#include "model/Territory.h"

TSalesRep* TCommandCenter::AddRep(std::unique_ptr<TSalesRep> salesRep)
{
  // The pointer is taken first because salesRep is empty once it has been moved into the task.
  TSalesRep* rep = salesRep.get();
  PerformRecord(std::make_unique<TAddRep>(fAlignment, std::move(salesRep)));
  return rep;
}

void TCommandCenter::DeleteRep(TSalesRep* salesRep)
{
  PerformRecord(std::make_unique<TDeleteRep>(fAlignment, salesRep));
}

void TCommandCenter::ChangeRep(TTerritory* territory, TSalesRep* salesRep)
{
  // A null salesRep vacates the territory; a null territory takes the person off the one it
  // serves.
  PerformRecord(std::make_unique<TTerritoryRep>(territory, salesRep));
  DoSetViewState(msDirty);
}

void TCommandCenter::ChangeManager(TDistrict* district, TSalesRep* salesRep)
{
  PerformRecord(std::make_unique<TChangeDistrictManager>(district, salesRep), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeManager(TRegion* region, TSalesRep* salesRep)
{
  PerformRecord(std::make_unique<TChangeRegionManager>(region, salesRep), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeRepName(TSalesRep* salesRep, const QString& name)
{
  PerformRecord(std::make_unique<TChangeRepName>(fAlignment, salesRep, name), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeRepID(TSalesRep* salesRep, const QString& id)
{
  // A duplicate ID is not tested for here: the task throws std::invalid_argument and the person
  // keeps its ID.
  PerformRecord(std::make_unique<TChangeRepID>(fAlignment, salesRep, id), [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeRepRoles(TSalesRep* salesRep, TRepRoles roles)
{
  // Equal roles would only add a history entry that changes nothing when undone.
  if (roles == salesRep->Roles())
    return;
  PerformRecord(std::make_unique<TChangeRepRoles>(salesRep, roles));
}

void TCommandCenter::ChangeRepPerformanceRating(TSalesRep* salesRep, double rating)
{
  PerformRecord(std::make_unique<TChangeRepPerformanceRating>(salesRep, rating),
                [this] { DoSetViewState(msDirty); });
}

void TCommandCenter::ChangeRepJobTitle(TSalesRep* salesRep, const QString& text)
{
  // The text goes on as given, untrimmed, and an unchanged value is not filtered out.
  PerformRecord(std::make_unique<TChangeRepJobTitle>(salesRep, text));
}

void TCommandCenter::ChangeRepStreet1(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepStreet1>(salesRep, text));
}

void TCommandCenter::ChangeRepStreet2(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepStreet2>(salesRep, text));
}

void TCommandCenter::ChangeRepCity(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepCity>(salesRep, text));
}

void TCommandCenter::ChangeRepState(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepState>(salesRep, text));
}

void TCommandCenter::ChangeRepZipcode(TSalesRep* salesRep, TZipcode* zipcode)
{
  PerformRecord(std::make_unique<TChangeRepZipCode>(salesRep, zipcode));
}

void TCommandCenter::ChangeRepSex(TSalesRep* salesRep, bool male)
{
  PerformRecord(std::make_unique<TChangeRepSex>(salesRep, male));
}

void TCommandCenter::ChangeRepEmail(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepEmail>(salesRep, text));
}

void TCommandCenter::ChangeRepPhoneNumber(TSalesRep* salesRep, const QString& text)
{
  PerformRecord(std::make_unique<TChangeRepPhoneNumber>(salesRep, text));
}
