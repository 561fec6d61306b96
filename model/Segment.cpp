/*
 * Keeps the segments of an alignment in an ordered list with a lookup by name, and stores them as
 * binary records or JSON. Each segment heads a doubly linked chain that runs through the accounts
 * themselves, so changing a segment's name, index or membership also means updating the accounts
 * on its chain. A rename passes through the list before the segment takes it, which keeps the
 * lookup in step and lets a duplicate be refused. A common symbol size travels the other way, from
 * the size settings through a callback to the segments. The unassigned segment, found by its empty
 * name, takes over the accounts of deleted segments.
 */
#include "model/Segment.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/Account.h"
#include "model/ColorPalette.h"
#include "model/ModelInternal.h"
#include "support/JsonHelpers.h"
#include "support/Streams.h"

namespace {

using model_internal::kZero;

// Must follow the order of TSegmentShape, because the enum value is the index here. The array size
// is also the upper bound for a shape byte read from a binary record, so a new shape belongs at
// the end of both.
const char* const kShapeNames[] = {"ssRectangle", "ssCircle",       "ssRoundedRectangle",
                                   "ssDiamond",   "ssStar",         "ssH",
                                   "ssUpTriangle", "ssDownTriangle", "ssCross"};
const char* const kSizeTypeNames[] = {"sstIndividual", "sstAllSame"};

std::string SegmentText(const QString& name) { return "segment \"" + name.toStdString() + "\""; }

}  // namespace

QString SegmentShapeName(TSegmentShape shape)
{
  // A value beyond the table is written as "ssRectangle" instead of reading past the array.
  const auto i = std::size_t(shape);
  return QString::fromLatin1(i < std::size(kShapeNames) ? kShapeNames[i] : kShapeNames[0]);
}

bool SegmentShapeFromName(const QString& name, TSegmentShape& shape)
{
  // On an unknown name the shape argument stays untouched. ReadSymbol ignores the result and
  // relies on this to keep the shape a segment already has.
  for (std::size_t i = 0; i < std::size(kShapeNames); ++i)
    if (name == QLatin1String(kShapeNames[i])) {
      shape = TSegmentShape(i);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------
// TSegment

TSegment::TSegment(const QString& xName) : fName(xName) {}

void TSegment::SetName(const QString& value)
{
  // Without this exit, the list would find the segment's own name in its lookup and refuse it as a
  // duplicate.
  if (value == fName)
    return;
  // Has to run before fName changes: the listener needs the old name to find its entry, and if it
  // raises, the segment and its accounts keep the old name.
  if (fOnSegmentNameChange)
    fOnSegmentNameChange(this, fName, value);
  fName = value;
  for (TAccount* a = fFirst; a; a = a->Next())
    a->SegmentNameChange(value);
}

// Overwrites both links of the account, so the account must already be off any other chain;
// otherwise its old neighbours would still point at it.
void TSegment::PushAccount(TAccount* account)
{
  account->SetPrevious(nullptr);
  account->SetNext(fFirst);
  if (fFirst)
    fFirst->SetPrevious(account);
  fFirst = account;
  ++fCount;
}

bool TSegment::UnlinkAccount(TAccount* account)
{
  // An account with no previous neighbour that is not the head is on no chain here. One that has a
  // previous neighbour is taken to be on this chain, so callers must pass an account of this very
  // segment.
  if (!account->Previous() && fFirst != account)
    return false;
  if (account->Previous())
    account->Previous()->SetNext(account->Next());
  else
    fFirst = account->Next();
  if (account->Next())
    account->Next()->SetPrevious(account->Previous());
  // Cleared links let a second call for the same account return false instead of lowering the
  // count again.
  account->SetPrevious(nullptr);
  account->SetNext(nullptr);
  --fCount;
  return true;
}

void TSegment::Merge(TSegment& x)
{
  // Merging a segment into itself would take the head off and push it back without end.
  if (&x == this)
    return;
  // Each pass must remove the head of x, or the loop would not finish. SetSegment may cause the
  // move; if the same account is still the head afterwards, it is moved by hand. Moved by hand, a
  // chain A, B, C in front of D ends up as C, B, A, D.
  while (TAccount* a = x.FirstAccount()) {
    a->SetSegment(fName);
    if (x.FirstAccount() == a) {
      // Not kept by an account set: moved here directly.
      x.UnlinkAccount(a);
      PushAccount(a);
      a->SegmentNameChange(fName);
      a->SetSegmentIndex(fIndex);
    }
  }
}

void TSegment::SetAccountIndex()
{
  for (TAccount* a = fFirst; a; a = a->Next())
    a->SetSegmentIndex(fIndex);
}

// A weight within kZero of zero counts as no weight, so rounding remains do not make an empty
// segment invalid.
bool TSegment::ValidIndexWeight() const { return std::fabs(fIndexWeight) <= kZero || fCount > 0; }

void TSegment::Put(TBinaryWriter& s) const
{
  // The record version. Get reads the fields in exactly this order, so a new field goes at the end
  // under a higher version, as the index weight did with version 2.
  s.WriteInt32(2);
  StreamWriteString(s, fName);
  s.WriteInt32(fIndex);
  s.WriteUInt8(std::uint8_t(fShape));
  s.WriteInt32(fShapeSize);
  s.WriteInt32(std::int32_t(fFillColor));
  s.WriteInt32(std::int32_t(fPenColor));
  s.WriteInt32(fPenWidth);
  s.WriteBool(fTransparent);
  s.WriteInt32(fAppearsAt);
  s.WriteInt32(fMaxSizeAt);
  s.WriteInt32(fColWidth);
  s.WriteDouble(fCoverage);
  s.WriteDouble(fFrequency);
  s.WriteDouble(fCallDuration);
  s.WriteBool(fUseInProximityCalc);
  s.WriteDouble(fIndexWeight);
}

void TSegment::Get(TBinaryReader& s)
{
  const std::int32_t version = s.ReadInt32("segment version");
  // Stored directly, without SetName, so no listener hears of it. The list therefore reads a
  // segment first and enters it in the lookup afterwards.
  fName = StreamReadString(s);
  fIndex = s.ReadInt32("segment index");
  const std::uint8_t shape = s.ReadUInt8("segment shape");
  // The table has nine names, so bytes 0 to 8 are kept and 9 or more becomes a rectangle.
  fShape = shape < std::size(kShapeNames) ? TSegmentShape(shape) : ssRectangle;
  fShapeSize = s.ReadInt32("segment shape size");
  fFillColor = TColor(s.ReadInt32("segment fill colour"));
  fPenColor = TColor(s.ReadInt32("segment pen colour"));
  fPenWidth = s.ReadInt32("segment pen width");
  fTransparent = s.ReadBool("segment transparency");
  fAppearsAt = s.ReadInt32("segment appears at");
  fMaxSizeAt = s.ReadInt32("segment max size at");
  fColWidth = s.ReadInt32("segment column width");
  fCoverage = s.ReadDouble("segment coverage");
  fFrequency = s.ReadDouble("segment frequency");
  fCallDuration = s.ReadDouble("segment call duration");
  fUseInProximityCalc = s.ReadBool("segment proximity flag");
  // A version 1 record ends before this field; the segment then keeps the weight it had, which is
  // 0 for a newly made one.
  if (version >= 2)
    fIndexWeight = s.ReadDouble("segment index weight");
}

void TSegment::WriteSymbol(TJsonWriter& w) const
{
  JsonWriteInteger(w, fIndex, "Index");
  JsonWriteString(w, SegmentShapeName(fShape), "Shape");
  JsonWriteInteger(w, fShapeSize, "Shape Size");
  JsonWriteInteger(w, fAppearsAt, "Appears At");
  JsonWriteInteger(w, fMaxSizeAt, "Max Size At");
}

void TSegment::ReadSymbol(const TJsonValue& node)
{
  JsonReadInteger(node, fIndex, "Index");
  QString shape;
  JsonReadString(node, shape, "Shape", QString());
  // The result is ignored on purpose of the fallback: an empty or unknown name leaves fShape as it
  // was.
  SegmentShapeFromName(shape, fShape);
  JsonReadInteger(node, fShapeSize, "Shape Size");
  JsonReadInteger(node, fAppearsAt, "Appears At");
  JsonReadInteger(node, fMaxSizeAt, "Max Size At");
}

// The name is not part of this object. The list writes it as the key under which the object
// stands, or uses a fixed key for the unassigned segment.
void TSegment::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  WriteSymbol(w);
  JsonWriteInteger(w, std::int32_t(fFillColor), "Fill Color");
  JsonWriteInteger(w, std::int32_t(fPenColor), "Pen Color");
  JsonWriteInteger(w, fPenWidth, "Pen Width");
  JsonWriteBoolean(w, fTransparent, "Transparent");
  JsonWriteInteger(w, fColWidth, "Column Width");
  JsonWriteFloat(w, fCoverage, "Coverage");
  JsonWriteFloat(w, fFrequency, "Frequency");
  JsonWriteFloat(w, fCallDuration, "Call Duration");
  JsonWriteBoolean(w, fUseInProximityCalc, "Use in Proximity Calculation");
  JsonWriteFloat(w, fIndexWeight, "Index Weight");
  w.EndObject();
}

void TSegment::ReadProperties(const TJsonValue& node)
{
  ReadSymbol(node);
  JsonReadColor(node, fFillColor, "Fill Color");
  JsonReadColor(node, fPenColor, "Pen Color");
  JsonReadInteger(node, fPenWidth, "Pen Width");
  JsonReadBoolean(node, fTransparent, "Transparent", false);
  JsonReadInteger(node, fColWidth, "Column Width");
  JsonReadFloat(node, fCoverage, "Coverage");
  JsonReadFloat(node, fFrequency, "Frequency");
  JsonReadFloat(node, fCallDuration, "Call Duration");
  JsonReadBoolean(node, fUseInProximityCalc, "Use in Proximity Calculation", false);
  JsonReadFloat(node, fIndexWeight, "Index Weight");
}

// Unlike WriteProperties, this form carries the name and RGB colours but leaves out coverage,
// frequency, call duration, the proximity flag and the index weight.
void TSegment::WriteBasicProperties(TJsonWriter& w) const
{
  w.StartObject();
  JsonWriteString(w, fName, "Name");
  WriteSymbol(w);
  JsonWriteRGB(w, fFillColor, "Fill Color");
  JsonWriteRGB(w, fPenColor, "Pen Color");
  JsonWriteInteger(w, fPenWidth, "Pen Width");
  JsonWriteBoolean(w, fTransparent, "Transparent");
  JsonWriteInteger(w, fColWidth, "Column Width");
  w.EndObject();
}

void TSegment::ReadBasicProperties(const TJsonValue& node)
{
  // Sets the name without announcing it or renaming accounts. On a segment already in a list, the
  // lookup would keep the old name, so this suits a segment that has not been added yet.
  JsonReadString(node, fName, "Name", QString());
  ReadSymbol(node);
  JsonReadRGB(node, fFillColor, "Fill Color", clBlack);
  JsonReadRGB(node, fPenColor, "Pen Color", clBlack);
  JsonReadInteger(node, fPenWidth, "Pen Width");
  JsonReadBoolean(node, fTransparent, "Transparent", false);
  JsonReadInteger(node, fColWidth, "Column Width");
}

// ---------------------------------------------------------------------------
// TSegmentSize

void TSegmentSize::Announce()
{
  // With sstIndividual the values are only stored. They reach the segments once the type is
  // switched to sstAllSame, which announces all three together.
  if (fSegmentSizeType == sstAllSame && fOnSetSegmentSize)
    fOnSetSegmentSize(this, fShapeSize, fAppearsAt, fMaxSizeAt);
}

void TSegmentSize::SetSizeType(TSegmentSizeType v)
{
  fSegmentSizeType = v;
  Announce();
}

void TSegmentSize::Store(std::int32_t& field, std::int32_t v)
{
  // An unchanged value is not announced, so setting it again does not overwrite sizes that
  // segments were given one by one in the meantime.
  if (v == field)
    return;
  field = v;
  Announce();
}

void TSegmentSize::WriteProperties(TJsonWriter& w) const
{
  w.StartObject();
  JsonWriteString(w, QString::fromLatin1(kSizeTypeNames[fSegmentSizeType == sstAllSame ? 1 : 0]),
                  "Segment Size Type");
  JsonWriteInteger(w, fShapeSize, "Shape Size");
  JsonWriteInteger(w, fAppearsAt, "Appears At");
  JsonWriteInteger(w, fMaxSizeAt, "Max Size At");
  w.EndObject();
}

void TSegmentSize::ReadProperties(const TJsonValue& node)
{
  QString type;
  JsonReadString(node, type, "Segment Size Type", QString());
  // Any text other than "sstAllSame", including none, is read as individual sizes.
  fSegmentSizeType = type == QLatin1String(kSizeTypeNames[1]) ? sstAllSame : sstIndividual;
  JsonReadInteger(node, fShapeSize, "Shape Size");
  JsonReadInteger(node, fAppearsAt, "Appears At");
  JsonReadInteger(node, fMaxSizeAt, "Max Size At");
  // The fields above are filled directly and announced once here, so segments never receive a mix
  // of old and new values.
  Announce();
}

// ---------------------------------------------------------------------------
// TSegmentList

TSegmentList::TSegmentList() : fColorPalette(std::make_unique<TColorPaletteList>(QStringLiteral("Accounts")))
{
  // The first segment gets the empty name, since the lookup is still empty, and index 0. Add also
  // picks a rectangle for it, so the circle must be set afterwards. Called from a constructor, Add
  // runs this class's version even when a derived class overrides it.
  TSegment* unassigned = Add(std::make_unique<TSegment>(QString()));
  unassigned->SetShape(ssCircle);
  unassigned->SetTransparent(true);
  // Capturing this is sound because the list owns fSegmentSize and cannot be copied.
  fSegmentSize.SetOnSetSegmentSize(
      [this](void*, std::int32_t size, std::int32_t appears, std::int32_t maxAt) {
        DoSetSegmentSize(size, appears, maxAt);
      });
}

// Defined here because the header only declares TColorPaletteList, and unique_ptr needs the
// complete type to delete it.
TSegmentList::~TSegmentList() = default;

TSegment* TSegmentList::GetSegment(std::int32_t xIndex) const
{
  if (xIndex < 0 || xIndex >= Count())
    throw std::out_of_range("Segment index " + std::to_string(xIndex) + " out of range (" +
                            std::to_string(Count()) + " segments)");
  return fList[std::size_t(xIndex)].get();
}

std::int32_t TSegmentList::IndexOf(const TSegment* xSegment) const
{
  for (std::size_t i = 0; i < fList.size(); ++i)
    if (fList[i].get() == xSegment)
      return std::int32_t(i);
  return -1;
}

QString TSegmentList::GetUniqueName(const QString& xName) const
{
  // Once "North" is taken, the next one becomes "North (1)", then "North (2)". An empty name is
  // taken by the unassigned segment, so a second nameless segment becomes " (1)".
  if (!fDictionary.contains(xName))
    return xName;
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("%1 (%2)").arg(xName).arg(n);
    if (!fDictionary.contains(name))
      return name;
  }
}

void TSegmentList::Hook(TSegment* segment)
{
  segment->SetOnSegmentNameChange(
      [this](TSegment* s, const QString& oldName, const QString& newName) { DoSegmentNameChange(s, oldName, newName); });
}

TSegment* TSegmentList::Add(std::unique_ptr<TSegment> xSegment)
{
  static const TSegmentShape kCycle[] = {ssRectangle, ssCircle, ssRoundedRectangle, ssDiamond};
  // The count before appending is the new segment's position, and it also selects shape and
  // colour. At position 7 with a palette of 5 colours, the shape is 7 % 4 = 3, a diamond, and the
  // colour is number 2.
  const std::size_t n = fList.size();
  TSegment* s = xSegment.get();
  // Comes before Hook, because the list's rename handler expects the old name to be in the lookup
  // already.
  s->SetName(GetUniqueName(s->Name()));
  s->SetShape(kCycle[n % 4]);
  const TColorPalette* palette = fColorPalette->Current();
  // At least 1, so that the remainder below never divides by zero; an empty palette uses the fixed
  // colour instead.
  const int k = std::max(1, palette->Count());
  const TColor fill = palette->Count() > 0 ? palette->Color(int(n % std::size_t(k))) : TColor(255);
  s->SetFillColor(fill);
  s->SetPenColor(ContrastTextColor(fill));
  s->SetIndex(std::int32_t(n));
  fList.push_back(std::move(xSegment));
  fDictionary.insert(s->Name(), s);
  Hook(s);
  if (fOnAddSegment)
    fOnAddSegment(this, s);
  return s;
}

void TSegmentList::DoSegmentNameChange(TSegment*, const QString& oldName, const QString& newName)
{
  // Raising here, before the lookup is touched, also stops SetName before it stores the name, so
  // both sides still agree.
  if (fDictionary.contains(newName))
    throw std::invalid_argument("Duplicates not allowed: " + SegmentText(newName) + " exists already");
  TSegment* s = fDictionary.take(oldName);
  fDictionary.insert(newName, s);
}

TSegment* TSegmentList::Unassigned() const
{
  // Found by name, not by position. After Clear there is none, so this raises until a segment with
  // the empty name is in the list again.
  TSegment* s = fDictionary.value(QString(), nullptr);
  if (!s)
    throw std::out_of_range("Item not found: the unassigned segment");
  return s;
}

void TSegmentList::Delete(std::int32_t i)
{
  TSegment* s = GetSegment(i);
  TSegment* unassigned = Unassigned();
  if (s == unassigned)
    throw std::invalid_argument("The unassigned segment cannot be deleted");
  // Empties the chain before the segment is freed, since its accounts would otherwise be left
  // linked to nothing. An account that SetSegment leaves at the head is moved by hand, which also
  // keeps the loop from running forever.
  while (TAccount* a = s->FirstAccount()) {
    a->SetSegment(QString());
    if (s->FirstAccount() == a) {
      // Not kept by an account set: moved directly.
      s->UnlinkAccount(a);
      unassigned->PushAccount(a);
      a->SegmentNameChange(QString());
    }
    a->SetSegmentIndex(unassigned->Index());
  }
  // The listener sees the segment already without accounts but still in the list at its old
  // position.
  if (fOnDeleteSegment)
    fOnDeleteSegment(this, s);
  // The segment is still in the list here, so those behind it move up by one: deleting 2 of five
  // gives the accounts of 3 and 4 the indexes 2 and 3. The segments' own indexes follow after the
  // erase.
  for (std::int32_t j = i + 1; j < Count(); ++j)
    for (TAccount* a = fList[std::size_t(j)]->FirstAccount(); a; a = a->Next())
      a->SetSegmentIndex(j - 1);
  // Must precede the erase, which frees the segment whose name is read here.
  fDictionary.remove(s->Name());
  fList.erase(fList.begin() + i);
  for (std::int32_t j = i; j < Count(); ++j)
    fList[std::size_t(j)]->SetIndex(j);
}

void TSegmentList::Delete(TSegment* xSegment)
{
  // A null pointer matches no entry and ends in the same error as a segment from elsewhere.
  const std::int32_t i = IndexOf(xSegment);
  if (i < 0)
    throw std::invalid_argument("Item not found: " + SegmentText(xSegment ? xSegment->Name() : QString()));
  Delete(i);
}

void TSegmentList::Clear()
{
  // The lookup holds plain pointers to segments that the list owns, so it is emptied first.
  // Accounts are not touched and keep their segment name and index.
  fDictionary.clear();
  fList.clear();
}

void TSegmentList::Exchange(std::int32_t i1, std::int32_t i2)
{
  // Both positions are checked before anything changes, so a bad one leaves the list as it was.
  TSegment* a = GetSegment(i1);
  TSegment* b = GetSegment(i2);
  a->SetIndex(i2);
  b->SetIndex(i1);
  a->SetAccountIndex();
  b->SetAccountIndex();
  std::swap(fList[std::size_t(i1)], fList[std::size_t(i2)]);
  if (fOnExchangeSegments)
    fOnExchangeSegments(this, i1, i2);
}

void TSegmentList::Sort()
{
  // Stable, so segments with equal indexes keep their present order.
  std::stable_sort(fList.begin(), fList.end(),
                   [](const auto& a, const auto& b) { return a->Index() < b->Index(); });
}

void TSegmentList::SetAccountIndexes()
{
  for (const auto& s : fList)
    s->SetAccountIndex();
}

void TSegmentList::ResetChains()
{
  for (const auto& s : fList)
    s->ResetChain();
}

double TSegmentList::TotalIndexWeight() const
{
  double total = 0;
  for (const auto& s : fList)
    total += s->IndexWeight();
  return total;
}

bool TSegmentList::ValidIndexWeights() const
{
  return std::all_of(fList.begin(), fList.end(), [](const auto& s) { return s->ValidIndexWeight(); });
}

void TSegmentList::ResetWeights()
{
  for (const auto& s : fList)
    s->ResetWeight();
}

bool TSegmentList::Integrity() const { throw std::runtime_error("Integrity Check in Release Code"); }

void TSegmentList::DoSetSegmentSize(std::int32_t shapeSize, std::int32_t appearsAt, std::int32_t maxSizeAt)
{
  // Covers the unassigned segment too. These setters raise no events, so nothing is announced back
  // to the size settings.
  for (const auto& s : fList) {
    s->SetShapeSize(shapeSize);
    s->SetAppearsAt(appearsAt);
    s->SetMaxSizeAt(maxSizeAt);
  }
}

void TSegmentList::Put(TBinaryWriter& s) const
{
  // The list's own version, separate from the one in each segment record. Neither the size
  // settings nor the palette is part of this record.
  s.WriteInt32(1);
  s.WriteInt32(Count());
  for (const auto& seg : fList)
    seg->Put(s);
}

void TSegmentList::Get(TBinaryReader& s)
{
  Clear();
  // Read to move past it; the value does not steer the reading, as each segment record has its own
  // version.
  s.ReadInt32("segment list version");
  // A segment record holds at least 67 bytes.
  const std::int32_t n = s.ReadCount("segment count", 67);
  // Does not go through Add, which would replace the stored name, shape, colours and index. When a
  // later record fails, the segments read before it stay in the list.
  for (std::int32_t i = 0; i < n; ++i) {
    auto seg = std::make_unique<TSegment>(QString());
    seg->Get(s);
    if (fDictionary.contains(seg->Name()))
      throw std::invalid_argument("Duplicates not allowed: " + SegmentText(seg->Name()) + " is stored twice");
    TSegment* p = seg.get();
    fList.push_back(std::move(seg));
    Hook(p);
    fDictionary.insert(p->Name(), p);
    if (fOnAddSegment)
      fOnAddSegment(this, p);
  }
}

void TSegmentList::WriteProperties(TJsonWriter& w) const
{
  const TSegment* unassigned = Unassigned();
  w.StartObject();
  w.Key("Unassigned Segment");
  unassigned->WriteProperties(w);
  w.Key("Segment Info");
  w.StartObject();
  for (const auto& s : fList) {
    // Already written under its own key above; its empty name would make an empty key here.
    if (s.get() == unassigned)
      continue;
    w.Key(s->Name());
    s->WriteProperties(w);
  }
  w.EndObject();
  w.Key("Segment Size");
  fSegmentSize.WriteProperties(w);
  w.EndObject();
}

void TSegmentList::ReadProperties(const TJsonValue& node)
{
  // The list must still hold its unassigned segment, so this cannot follow a bare Clear. Other
  // segments already present are updated by name, and those the file does not mention stay.
  TSegment* unassigned = Unassigned();
  if (const TJsonValue* u = JsonReadObject(node, "Unassigned Segment"))
    unassigned->ReadProperties(*u);
  if (const TJsonValue* info = JsonReadObject(node, "Segment Info")) {
    for (auto it = info->MemberBegin(); it != info->MemberEnd(); ++it) {
      if (!it->value.IsObject())
        continue;
      const QString name = JsonValueAsString(it->name);
      TSegment* s = GetSegment(name);
      // Add gives a new segment a palette colour, shape and index first; the properties read next
      // then replace what the file holds.
      if (!s)
        s = Add(std::make_unique<TSegment>(name));
      s->ReadProperties(it->value);
    }
  }
  // By the stored indexes, the unassigned segment first; positions then
  // become the indexes again, so gaps or repeats in a file cannot leave an
  // account with the index of a segment that is not there.
  std::stable_sort(fList.begin(), fList.end(), [unassigned](const auto& a, const auto& b) {
    if (a.get() == unassigned || b.get() == unassigned)
      return a.get() == unassigned && b.get() != unassigned;
    return a->Index() < b->Index();
  });
  for (std::size_t i = 0; i < fList.size(); ++i)
    fList[i]->SetIndex(std::int32_t(i));
  SetAccountIndexes();
  // Comes last because a common size overwrites the individual sizes just read. Without this
  // object the type becomes individual, nothing is announced, and each segment keeps its own size.
  if (const TJsonValue* size = JsonReadObject(node, "Segment Size"))
    fSegmentSize.ReadProperties(*size);
  else
    fSegmentSize.SetSizeType(sstIndividual);
}
