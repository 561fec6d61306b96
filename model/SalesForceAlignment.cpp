/*
 * Ties the accounts, territories, districts, regions, people, geographic units and data columns of
 * one alignment into a single model that is loaded, saved, cleared and re-based as a whole. The
 * lists hold raw pointers into one another, so links are cut or redirected before their targets
 * are freed, and reading goes from units and accounts up through territories, districts and
 * regions to people. Changes to the column definitions come back through callbacks and are passed
 * to the holders of that data. Long edits run with the territory list in update mode, so that the
 * shapes are rebuilt once at the end.
 */
#include "model/SalesForceAlignment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <algorithm>
#include <exception>
#include <malloc.h>
#include <vector>

#include "support/Parallel.h"

#include "model/AccountSet.h"
#include "model/AlignmentIndex.h"
#include "model/AlignmentZipcodes.h"
#include "model/District.h"
#include "model/DistrictList.h"
#include "model/PersonnelList.h"
#include "model/Region.h"
#include "model/Territory.h"
#include "model/TerritoryList.h"
#include "support/JsonHelpers.h"

namespace {

// Wraps a dictionary of pointers as a lookup function that gives nullptr for an unknown ID. The
// value call inside decltype is never run; it only supplies the pointer type.
template <class TDict> auto LookupOf(const TDict& dict)
{
  using T = std::remove_pointer_t<decltype(dict.value(QString(), nullptr))>;
  // The dictionary is captured by reference, not copied, so it must outlive the returned function.
  return std::function<T*(const QString&)>([&dict](const QString& id) { return dict.value(id, nullptr); });
}

// Keeps the territory list in update mode for a scope, leaving it on every
// way out so that an error does not leave territories without shapes.
class TUpdateScope {
public:
  explicit TUpdateScope(TTerritoryList& list) : fList(list) { fList.SetUpdating(true); }
  ~TUpdateScope()
  {
    // After Finish the list has already left update mode, so there is nothing to undo.
    if (fDone)
      return;
    // A destructor that throws ends the program, and this one may run while another error is on
    // its way out. An error of the rebuild is therefore dropped here; callers that need to see it
    // use Finish.
    try {
      fList.SetUpdating(false);
    } catch (...) {
    }
  }
  // Leaves update mode now, letting an error of the shape rebuild through.
  void Finish()
  {
    // Set before the call: if the rebuild throws, the destructor must not start it a second time.
    fDone = true;
    fList.SetUpdating(false);
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
  TTerritoryList& fList;
  bool fDone = false;
};

}  // namespace

// The callbacks capture this, so they are tied to this object's address. The index comes last
// because it is handed pointers to the data definition and to the accounts' segments, which must
// exist by then.
TSalesForceAlignment::TSalesForceAlignment()
{
  fAccounts = std::make_unique<TAlignmentAccounts>();
  fTerritoryList = std::make_unique<TTerritoryList>(true);
  fTerritoryList->SetOnDeleteTerritory([this](TTerritoryList*, TTerritory* t) { DeleteTerritory(t); });
  fTerritoryList->SetOnGetClosestZipcode(
      [this](TTerritory*, double longitude, double latitude) { return GetClosestZipcode(longitude, latitude); });
  fRepList = std::make_unique<TSalesRepList>();
  fZipcodes = std::make_unique<TAlignmentZipcodes>();
  fDataDefinition = std::make_unique<TDataDefinition>(
      [this](TDataDefinition* s, const TDataDefinitionArray& o) { ConfigureNumericData(s, o); },
      [this](TDataDefinition* s, const TDataDefinitionArray& o) { ConfigureAccountTextData(s, o); },
      [this](TDataDefinition* s, const TDataDefinitionArray& o) { ConfigureZipcodeTextData(s, o); },
      [this](TDataDefinitionElement* e) { ResetIndexData(e); });
  fDistrictList = std::make_unique<TDistrictList>(true);
  fRegionList = std::make_unique<TRegionList>();
  fIndex = std::make_unique<TAlignmentIndex>(fDataDefinition.get(), &fAccounts->Segment());
}

// The territory list goes before the district list because its delete callback, DeleteTerritory,
// reaches into fDistrictList.
TSalesForceAlignment::~TSalesForceAlignment()
{
  fRepList.reset();
  fTerritoryList.reset();
  fZipcodes.reset();
  fAccounts.reset();
  fDataDefinition.reset();
  fDistrictList.reset();
  fRegionList.reset();
  fIndex.reset();
}

void TSalesForceAlignment::SetIgnoreGender(bool value)
{
  fIgnoreGender = value;
  fRepList->SetIgnoreGender(value);
}

// Clears the three upward links of each person but leaves the people in the list. The setters get
// nullptr while the territories, districts and regions still exist, so this has to run before
// those lists are emptied.
void TSalesForceAlignment::DetachPeople()
{
  for (TSalesRep* rep : fRepList->List()) {
    rep->SetTerritory(nullptr);
    rep->SetDistrict(nullptr);
    rep->SetRegion(nullptr);
  }
}

void TSalesForceAlignment::Clear()
{
  // The lists free their members without detaching them; the people hold
  // the only links that outlive a list, so they let go first.
  DetachPeople();
  fAccounts->Clear();
  fTerritoryList->Clear();
  fRepList->Clear();
  fZipcodes->Clear();
  fDataDefinition->Clear();
  fDistrictList->Clear();
  fRegionList->Clear();
}

// Replaces the whole model, not only its units: accounts, territories and people are cleared as
// well. The currency settings are copied after the load because Clear has emptied the data
// definition and the values come from the loaded units.
void TSalesForceAlignment::LoadBaseGeography(const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress)
{
  Clear();
  fZipcodes->LoadBaseFile(baseGeography, true, onLoadProgress);
  // The file's image and the read's buffers are freed by now; the allocator
  // would keep their pages. A geography is loaded once and held for the
  // session, so they go back to the system.
  malloc_trim(0);
  fDataDefinition->SetCurrency(fZipcodes->Currency());
  fDataDefinition->SetCurrencyPrefix(fZipcodes->CurrencyPrefix());
  fDataDefinition->SetCurrencySuffix(fZipcodes->CurrencySuffix());
  fDataDefinition->SetCurrencyDecimals(fZipcodes->CurrencyDecimals());
}

void TSalesForceAlignment::RemoveGeography()
{
  fZipcodes->RemoveGeography();
  fTerritoryList->RemoveGeography();
  fDistrictList->RemoveGeography();
}

// Moves the open alignment to a new version of its geography while keeping its assignments. A
// second, temporary model loads the new version; its units are merged into this one by ID, then
// its descriptive fields are copied. A different ShapeTypeID raises EGeographyUpdateError with
// this model still unchanged.
void TSalesForceAlignment::UpdateGeography(const TBaseGeography& newBaseGeography,
                                           const TOnTaskProgress& onLoadProgress)
{
  // The new version is loaded and checked before the open model is touched.
  auto fresh = std::make_unique<TSalesForceAlignment>();
  fresh->LoadBaseGeography(newBaseGeography, onLoadProgress);
  TAlignmentZipcodes& next = fresh->Zipcode();
  if (next.ShapeTypeID() != fZipcodes->ShapeTypeID())
    throw EGeographyUpdateError("The geography \"" + next.FileName().toStdString() + "\" (" +
                                next.ShapeTypeID().toStdString() + ") is not a version of the alignment's geography (" +
                                fZipcodes->ShapeTypeID().toStdString() + ")");

  // From here on the open model is edited in place, so a check that may refuse the new geography
  // belongs above this line.
  RemoveGeography();
  ApplyNewGeography(*fresh);

  TAlignmentZipcodes& z = *fZipcodes;
  z.SetCountry(next.Country());
  z.SetCopyright(next.Copyright());
  z.SetDescription(next.Description());
  z.SetDateAsText(next.DateAsText());
  z.SetGeographyVersion(next.GeographyVersion());
  z.SetShapeCount(next.ShapeCount());
  z.SetShapeName(next.ShapeName());
  z.SetShapeNamePlural(next.ShapeNamePlural());
  z.SetShapeType(next.ShapeType());
  z.SetCharacterCount(next.CharacterCount());
  z.SetDelimiter(next.Delimiter());
  z.SetNumericFormat(next.NumericFormat());
  z.SetShapeTypeID(next.ShapeTypeID());
  z.SetFileName(next.FileName());
  z.SetCurrency(next.Currency());
  z.SetCurrencyPrefix(next.CurrencyPrefix());
  z.SetCurrencySuffix(next.CurrencySuffix());
  z.SetCurrencyDecimals(next.CurrencyDecimals());
  z.SetMiles(next.Miles());
  // The reference next points into this temporary model and is dead after the reset, so every
  // value taken from it has to be copied above.
  fresh.reset();
  z.Sort();
}

// Merges by ID in a fixed order: add new units, hand over what the removed ones held, refresh all
// units from the new version, redirect remaining hosts, then delete. Units present in both
// versions keep their objects, so pointers to them stay valid.
void TSalesForceAlignment::ApplyNewGeography(TSalesForceAlignment& newModel)
{
  TUpdateScope updating(*fTerritoryList);
  TAlignmentZipcodes& current = *fZipcodes;
  TAlignmentZipcodes& next = newModel.Zipcode();

  // Both differences are collected before either list is edited. With current units A, B, C and
  // new units B, C, D, added holds D and removed holds A.
  std::vector<TZipcode*> added, removed;
  for (const auto& z : next.ZipcodeList())
    if (!current.Zipcode(z->ID()))
      added.push_back(z.get());
  for (const auto& z : current.ZipcodeList())
    if (!next.Zipcode(z->ID()))
      removed.push_back(z.get());

  // New units get as many numeric and text columns as the project defines. Only ID and name are
  // set here; location, shape and neighbours follow in the pass over all new units.
  const std::int32_t numericCount = fDataDefinition->NumericCount();
  const std::int32_t textCount = fDataDefinition->ZipcodeTextCount();
  for (const TZipcode* z : added) {
    auto zip = std::make_unique<TZipcode>(z->ID(), numericCount, textCount);
    zip->SetName(z->Name());
    current.Add(std::move(zip), false);
  }

  // Maps each removed unit to its successor, or to nullptr when no new unit was found at its
  // location.
  QHash<const TZipcode*, TZipcode*> replacement;
  for (TZipcode* r : removed) {
    if (TTerritory* t = r->Territory())
      t->UnassignZip(r, false);
    // The search runs in the new geography, and the hit is translated by ID to this model's own
    // unit. That is why the added units go in first: the successor may be one of them. It is never
    // a removed unit, since its ID exists in the new version.
    const TZipcode* holder = next.Find(r->Location(), 0.0);
    TZipcode* into = holder ? current.Zipcode(holder->ID()) : nullptr;
    // The successor takes over the numbers by addition: 120 in a removed unit and 300 in its
    // successor give 420. Two removed units with the same successor both add to it. Without a
    // successor the numbers go with the removed unit.
    if (into)
      for (std::int32_t i = 0; i < r->NumericDataCount() && i < into->NumericDataCount(); ++i)
        into->SetNumbericData(i, into->GetNumbericData(i) + r->GetNumbericData(i));
    // A copy of the entries, so that rehosting an account cannot disturb the list being walked.
    const std::vector<TZipAccounts::TEntry> hosted = r->Accounts().Entries();
    for (const TZipAccounts::TEntry& e : hosted)
      if (auto* account = dynamic_cast<TAccount*>(e.fAccount))
        account->SetHostZip(into);
    replacement.insert(r, into);
  }

  // Every unit of the new version now has a counterpart here, because the missing ones were added
  // above; the lookup result is used without a null check for that reason.
  for (const auto& n : next.ZipcodeList()) {
    TZipcode* z = current.Zipcode(n->ID());
    z->Location() = n->Location();
    z->SetName(n->Name());
    // The shape is taken out of the temporary model rather than copied, so the new version's units
    // should not be relied on for their shapes afterwards.
    z->SetShape(n->ExtractShape());
    for (std::int32_t i = 0; i < n->Neighbors().Count(); ++i) {
      // The link points to a unit of the temporary model, which is freed later, so the neighbour
      // is looked up by ID among this model's units. The Contains test keeps a pair from being
      // linked twice.
      const TNeighbor* link = n->Neighbors()[i];
      if (TZipcode* other = current.Zipcode(link->Zipcode()->ID()); other && !z->Neighbors().Contains(other))
        z->Neighbors().Add(other, link->TravelTime(), 0);
    }
  }

  // Catches accounts, and below them people, whose host is still a removed unit. This must come
  // before the deletion, which would leave those pointers dangling. A unit without a successor
  // maps to nullptr, so its guests end up without a host.
  for (const auto& a : fAccounts->AccountList())
    if (a->HostZip() && replacement.contains(a->HostZip()))
      a->SetHostZip(replacement.value(a->HostZip()));
  for (TSalesRep* rep : fRepList->List())
    if (rep->HostZip() && replacement.contains(rep->HostZip()))
      rep->SetHostZip(replacement.value(rep->HostZip()));

  for (TZipcode* r : removed)
    current.Delete(r, false);
  current.ReIndex();
  // Point units find their hosts again among the new shapes.
  for (const auto& z : current.ZipcodeList())
    z->SetHostZipcode(nullptr);
  // Called explicitly so that an error of the shape rebuild reaches the caller; the scope's
  // destructor would swallow it.
  updating.Finish();
}

// The section names must match those ReadProperties asks for. Sections are looked up by name
// there, so the reading order is set by that method and not by the order written here.
void TSalesForceAlignment::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  w.Key("Data Definition");
  fDataDefinition->WriteProperties(w);
  w.Key("Index");
  fIndex->WriteProperties(w);
  w.Key("Base Geography");
  fZipcodes->WriteProperties(w);
  w.Key("Accounts");
  fAccounts->WriteProperties(w, true);
  w.Key("Territories");
  fTerritoryList->WriteProperties(w);
  w.Key("Districts");
  fDistrictList->WriteProperties(w);
  w.Key("Regions");
  fRegionList->WriteProperties(w);
  w.Key("People");
  fRepList->WriteProperties(w);
  JsonWriteBoolean(w, fIgnoreGender, "Ignore Gender");
  w.EndObject();
}

void TSalesForceAlignment::ReadProperties(const TJsonValue& node, bool includeShapes,
                                          const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress)
{
  ReadProperties(node, includeShapes, baseGeography, onLoadProgress, nullptr);
}

// Each step needs the results of earlier ones: the column counts size the units, accounts look up
// units, territories look up units and accounts, and each higher level looks up the one below. An
// absent section leaves its part as Clear left it, except that the base geography is loaded in any
// case.
void TSalesForceAlignment::ReadProperties(const TJsonValue& node, bool includeShapes,
                                          const TBaseGeography& baseGeography, const TOnTaskProgress& onLoadProgress,
                                          std::unique_ptr<TAlignmentZipcodes> zipcodes)
{
  Clear();
  TUpdateScope updating(*fTerritoryList);
  if (const TJsonValue* v = JsonReadObject(node, "Data Definition"))
    fDataDefinition->ReadProperties(*v);
  if (const TJsonValue* v = JsonReadObject(node, "Index"))
    fIndex->ReadProperties(*v);
  // The account records need the text only: the thread pool reads them while
  // this thread loads the base geography (and reports its progress).
  const TJsonValue* accounts = JsonReadObject(node, "Accounts");
  // The records and the error slot are declared before the task group and written by its task, so
  // they must stay alive until the wait. This thread must not touch either one before then.
  TAlignmentAccounts::TAccountRecords records;
  std::exception_ptr recordsError;
  par::task_group reading;
  if (accounts)
    reading.run([&] {
      // The error is stored and raised again on the loading thread once the wait is over.
      try {
        records = TAlignmentAccounts::ReadAccountRecords(*accounts);
      } catch (...) {
        recordsError = std::current_exception();
      }
    });
  try {
    if (const TJsonValue* v = JsonReadObject(node, "Base Geography")) {
      fZipcodes->ReadProperties(*v, baseGeography, includeShapes, onLoadProgress, fDataDefinition->NumericCount(),
                                fDataDefinition->ZipcodeTextCount(), std::move(zipcodes));
    } else {
      fZipcodes->LoadBaseFile(baseGeography, includeShapes, onLoadProgress, std::move(zipcodes));
      // The units of the file get the model's columns.
      fZipcodes->UpdateNewZipcodes(fDataDefinition->NumericCount());
      for (const auto& z : fZipcodes->ZipcodeList())
        z->SetTextDataCount(fDataDefinition->ZipcodeTextCount());
    }
  } catch (...) {
    // The task writes to local variables of this method, so it has to end before the stack
    // unwinds. If both sides fail, the geography's error is the one raised.
    reading.wait();
    throw;
  }
  reading.wait();
  if (recordsError)
    std::rethrow_exception(recordsError);
  const auto& zipDict = fZipcodes->ZipcodeDict();
  if (accounts)
    fAccounts->ReadProperties(*accounts, std::move(records), LookupOf(zipDict), onLoadProgress);
  // A territory declares as many data columns and segments as the project
  // has (segment 0 included); more would size its arrays from the file alone.
  fTerritoryList->SetReadLimits(std::max(fDataDefinition->NumericCount(), std::int32_t(0)),
                                fAccounts->Segment().Count() + 1);
  if (const TJsonValue* v = JsonReadObject(node, "Territories"))
    fTerritoryList->ReadProperties(*v, zipDict, fAccounts->AccountLookup(), onLoadProgress);
  if (const TJsonValue* v = JsonReadObject(node, "Districts"))
    fDistrictList->ReadProperties(*v, fTerritoryList->Lookup());
  if (const TJsonValue* v = JsonReadObject(node, "Regions"))
    fRegionList->ReadProperties(*v, fDistrictList->Lookup());
  // People are read last because they may refer to units, territories, districts and regions, and
  // all four lookups have to be filled by then.
  if (const TJsonValue* v = JsonReadObject(node, "People"))
    fRepList->ReadProperties(*v, fZipcodes->FirstNonePoint(), LookupOf(zipDict), LookupOf(fTerritoryList->Lookup()),
                             LookupOf(fDistrictList->Lookup()), LookupOf(fRegionList->Lookup()));
  // A file without the key gives false, so the setting of a previously open model does not carry
  // over; Clear does not reset it.
  bool ignoreGender = false;
  JsonReadBoolean(node, ignoreGender, "Ignore Gender", false);
  SetIgnoreGender(ignoreGender);
  // Leaves update mode only when all links are in place. If an earlier step throws, the scope's
  // destructor does it and the first error continues to the caller.
  updating.Finish();
}

QString TSalesForceAlignment::CopyJSON() const
{
  TJsonWriter w(true);
  WriteProperties(w);
  const QString text = QString::fromUtf8(w.Text());
  // The clipboard needs a QGuiApplication. Under a plain QCoreApplication, or with no application
  // object, the cast gives nullptr and the text is only returned.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
  }
  return text;
}

// Unlinks the account from its territory and its host unit before the account list deletes it, so
// that neither keeps a pointer to it. A null account is ignored.
void TSalesForceAlignment::Delete(TAccount* xAccount)
{
  if (!xAccount)
    return;
  if (TTerritory* t = xAccount->Territory())
    t->UnassignAccounts(xAccount);
  xAccount->SetHostZip(nullptr);
  fAccounts->Delete(xAccount);
}

// Units, districts and regions do not count, so a model with only a geography loaded is still
// empty.
bool TSalesForceAlignment::IsEmpty() const
{
  return fAccounts->Count() == 0 && fTerritoryList->Count() == 0 && fRepList->Count() == 0 &&
         fDataDefinition->NumericCount() == 0;
}

std::int32_t TSalesForceAlignment::UnassignedTerritoryCount() const
{
  return std::int32_t(std::count_if(fTerritoryList->List().begin(), fTerritoryList->List().end(),
                                    [](const TTerritory* t) { return t->District() == nullptr; }));
}

std::int32_t TSalesForceAlignment::UnassigedDistrictCount() const
{
  return std::int32_t(std::count_if(fDistrictList->List().begin(), fDistrictList->List().end(),
                                    [](const TDistrict* d) { return d->Region() == nullptr; }));
}

// Always throws, whatever the state of the model.
void TSalesForceAlignment::Integrity() const
{
  throw std::runtime_error("Sales Force Alignment: Integrity Check in Release Code");
}

// The same order goes to every holder of numeric columns, so that a column index keeps meaning the
// same column in all of them. The outside handler runs last and sees the model already rearranged.
void TSalesForceAlignment::ConfigureNumericData(TDataDefinition* sender, const TDataDefinitionArray& order)
{
  fAccounts->ConfigureNumericData(order);
  fZipcodes->ConfigureNumericData(order);
  fTerritoryList->ConfigureData(order);
  fIndex->ConfigureData(order);
  if (fOnConfigureNumericData)
    fOnConfigureNumericData(sender, order);
}

void TSalesForceAlignment::ConfigureAccountTextData(TDataDefinition* sender, const TDataDefinitionArray& order)
{
  fAccounts->ConfigureTextData(order);
  if (fOnConfigureTextData)
    fOnConfigureTextData(sender, order);
}

void TSalesForceAlignment::ConfigureZipcodeTextData(TDataDefinition* sender, const TDataDefinitionArray& order)
{
  fZipcodes->ConfigureTextData(order);
  if (fOnConfigureZipcodeTextData)
    fOnConfigureZipcodeTextData(sender, order);
}

// Sets an element's index range from its data and its weight to 0. The statistics are calculated
// first because the range is read from them.
void TSalesForceAlignment::ResetIndexData(TDataDefinitionElement* element)
{
  if (!element)
    return;
  fIndex->CalcStats(*element, fZipcodes->ZipcodeList(), *fAccounts);
  element->SetIndexMaximum(element->Maximum());
  // The lower end is never above 0: a minimum of 12 gives 0, a minimum of -5 stays -5.
  element->SetIndexMinimum(std::min(0.0, element->Minimum()));
  element->SetIndexWeight(0);
}

// Runs as the territory list's delete callback, so the district list learns of the territory's
// removal.
void TSalesForceAlignment::DeleteTerritory(TTerritory* territory) { fDistrictList->DeleteTerritory(territory); }

// The callback passes longitude first while Find takes latitude first, so the arguments are
// swapped here on purpose.
TZipcode* TSalesForceAlignment::GetClosestZipcode(double longitude, double latitude) const
{
  return fZipcodes->Find(latitude, longitude, 0.0);
}
