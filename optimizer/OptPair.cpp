/*
 * Re-divides the zip codes of two territories by growing both from opposite ends of a fitted
 * order, then undoes the result if it breaks the union or, on request, the balance. Execute drives
 * it: SaveOld, two candidate orders, SplitZips, the checks, and last the history entry. The steps
 * rely on AssignedTo being -1 for a free zip code, so both territories are emptied before each
 * growth pass. The queues, block sets and work lists are members and are reused from call to call.
 */
#include "optimizer/OptPair.h"

#include <cmath>

#include "optimizer/OptLineFit.h"

TOptPair::TOptPair(TOptTerritory* t1, TOptTerritory* t2) : fTerritory2(t2), fTerritory1(t1) {}

double TOptPair::ValueDifference() const { return std::fabs(fTerritory1->Value() - fTerritory2->Value()); }

void TOptPair::SaveOld()
{
  fOldZipsTerr1 = fTerritory1->Zipcodes();
  fOldZipsTerr2 = fTerritory2->Zipcodes();
  fOldDelta = ValueDifference();
}

void TOptPair::RestoreOld()
{
  // Both are emptied before either is refilled, because a zip code may now sit in the other
  // territory.
  fTerritory1->ClearZips();
  fTerritory2->ClearZips();
  for (TOptZipcode* z : fOldZipsTerr1)
    fTerritory1->AddZip(z);
  for (TOptZipcode* z : fOldZipsTerr2)
    fTerritory2->AddZip(z);
}

void TOptPair::Execute(bool restoreIfWorse)
{
  if (InHistory())
    return;
  SaveOld();
  fZipList = fTerritory1->Zipcodes();
  fZipList.insert(fZipList.end(), fTerritory2->Zipcodes().begin(), fTerritory2->Zipcodes().end());
  fHorizontalList = fZipList;
  const double h = OrderByLongitudeFit(fHorizontalList);
  fVerticalList = fZipList;
  const double v = OrderByLatitudeFit(fVerticalList);
  // The shorter walk wins. A failed fit returns 1e30 and loses to an ordinary one; if both fail,
  // the vertical list is still the plain union, territory 1 first.
  SplitZips(h < v ? fHorizontalList : fVerticalList);
  // A split must keep every zip code of the union in the run and must not
  // cut a territory into more pieces: such a split is undone.
  if (SplitIsBroken() || (restoreIfWorse && ValueDifference() > fOldDelta))
    RestoreOld();
  // Entered after a broken split has been undone, so the union is whole again. XOR gives the same
  // key whichever of the two comes first, so the exchange in SplitZips does not matter.
  fHistory.insert(fTerritory1->Hash() ^ fTerritory2->Hash());
  fProcessed = true;
}

TOptPair::TZipSet* TOptPair::AcquireBlock()
{
  if (fZipDictStack.empty()) {
    fZipDictStore.push_back(std::make_unique<TZipSet>());
    return fZipDictStore.back().get();
  }
  // A spare set still holds its old zip codes; the caller has to clear it.
  TZipSet* set = fZipDictStack.back();
  fZipDictStack.pop_back();
  return set;
}

void TOptPair::ReleaseBlocks()
{
  for (std::int32_t side = 0; side < 2; ++side) {
    for (const TBlock& block : fBlockList[side])
      fZipDictStack.push_back(block.fZips);
    fBlockList[side].clear();
    fBlockKeys[side].Clear();
  }
}

void TOptPair::AssignConnected(TOptTerritory& t, TOptZipcode* z, const TZipSet& scope, TZipSet* record)
{
  fStack.clear();
  t.AddZip(z);
  if (record)
    record->Insert(z, 0);
  fStack.push_back(z);
  while (!fStack.empty()) {
    TOptZipcode* at = fStack.back();
    fStack.pop_back();
    for (const TOptNeighbor& link : at->Neighbors()) {
      TOptZipcode* n = link.Zip();
      // Scope first: only the union's own zip codes are looked at.
      if (!scope.Find(n) || n->AssignedTo() != -1)
        continue;
      // Joining the territory before the push marks the zip code as taken, so it is not stacked
      // twice.
      t.AddZip(n);
      if (record)
        record->Insert(n, 0);
      fStack.push_back(n);
    }
  }
}

void TOptPair::Step(std::int32_t side)
{
  TOptTerritory& s = side == 0 ? *fTerritory1 : *fTerritory2;
  TkvPriorityDictionary<TOptZipcode*>& queue = side == 0 ? fT1ZipQueue : fT2ZipQueue;
  const TkvPriorityDictionary<TOptZipcode*>& other = side == 0 ? fT2ZipQueue : fT1ZipQueue;
  TOptZipcode* z = queue.Dequeue();
  // A flood or the other side may have taken it since it was queued; the step then only uses up
  // the entry.
  if (z->AssignedTo() != -1)
    return;
  // Contested means that the other side has it queued too and that it opens no new free neighbour
  // for this side; the loop below clears the flag when it does.
  bool border = other.Contains(z) && !fBorderZipQueue.Contains(z);
  s.AddZip(z);
  for (const TOptNeighbor& link : z->Neighbors()) {
    TOptZipcode* n = link.Zip();
    const std::int32_t* rank = fDistanceDict.Find(n);
    if (!rank || n->AssignedTo() != -1 || queue.Contains(n))
      continue;
    border = false;
    if (const std::int32_t* block = fBlockKeys[side].Find(n))
      AssignConnected(s, n, *fBlockList[side][std::size_t(*block)].fZips, nullptr);
    else
      queue.Enqueue(n, *rank);
  }
  if (border)
    fBorderZipQueue.Enqueue(z, z->Value());
}

void TOptPair::SplitZips(const std::vector<TOptZipcode*>& list)
{
  fDistanceDict.Clear();
  fDistanceDict.Reserve(std::int32_t(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i)
    fDistanceDict.Insert(list[i], std::int32_t(i));
  // Territory 1 grows from the front of the list, so it must be the owner of the first zip code.
  // The saved lists are exchanged as well, or RestoreOld and SplitIsBroken would pair them with
  // the wrong territory.
  if (list.front()->AssignedTo() != fTerritory1->Index()) {
    std::swap(fTerritory1, fTerritory2);
    std::swap(fOldZipsTerr1, fOldZipsTerr2);
  }
  ReleaseBlocks();
  // Every pass starts again from empty territories but keeps the blocks found so far, and the
  // first pass that finds no new block is final.
  for (;;) {
    fBorderZipQueue.Clear();
    fTerritory1->ClearZips();
    fTerritory2->ClearZips();
    fT1ZipQueue.Clear();
    fT2ZipQueue.Clear();
    fT1ZipQueue.Enqueue(list.front(), 0);
    fT2ZipQueue.Enqueue(list.back(), double(list.size() - 1));
    for (;;) {
      // Territory 1 steps when it is not the heavier and has something queued. If territory 2 is
      // lighter but its queue is empty, growth stops, even though territory 1 may still have zip
      // codes waiting.
      const bool first = fTerritory2->Value() >= fTerritory1->Value() && !fT1ZipQueue.IsEmpty();
      if (!first && fT2ZipQueue.IsEmpty())
        break;
      Step(first ? 0 : 1);
    }
    // What territory 1 could still reach forms blocks it takes whole in
    // the next pass.
    bool formed = false;
    while (!fT1ZipQueue.IsEmpty()) {
      TOptZipcode* z = fT1ZipQueue.Dequeue();
      if (z->AssignedTo() != -1 || fBlockKeys[0].Find(z))
        continue;
      TZipSet* block = AcquireBlock();
      block->Clear();
      AssignConnected(*fTerritory1, z, fDistanceDict, block);
      fBlockKeys[0].Insert(z, std::int32_t(fBlockList[0].size()));
      fBlockList[0].push_back(TBlock{z, block});
      formed = true;
    }
    if (!formed)
      break;
  }
  if (fBorderZipQueue.IsEmpty())
    return;
  // All contested zip codes are taken out before the first is handed back, so the values compared
  // below are those of the undisputed parts.
  for (const auto& node : fBorderZipQueue.Items()) {
    TOptZipcode* z = node.Item;
    if (!fTerritory1->RemoveZip(z))
      fTerritory2->RemoveZip(z);
  }
  // Largest value first, ties to territory 2. At 10 against 12, contested values 5 and 3 go to
  // territory 1 and then territory 2, giving 15 each.
  while (!fBorderZipQueue.IsEmpty()) {
    TOptZipcode* z = fBorderZipQueue.Dequeue();
    if (fTerritory2->Value() > fTerritory1->Value())
      fTerritory1->AddZip(z);
    else
      fTerritory2->AddZip(z);
  }
}

std::int32_t TOptPair::Groups(const std::vector<TOptZipcode*>& members)
{
  fGroupDict.Clear();
  fGroupDict.Reserve(std::int32_t(members.size()));
  for (std::size_t i = 0; i < members.size(); ++i)
    fGroupDict.Insert(members[i], std::int32_t(i));
  // Marks are kept by position in members, so a link to a zip code outside the list finds no
  // position and is not followed.
  fVisited.assign(members.size(), 0);
  std::int32_t groups = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (fVisited[i])
      continue;
    ++groups;
    fVisited[i] = 1;
    fStack.assign(1, members[i]);
    while (!fStack.empty()) {
      const TOptZipcode* z = fStack.back();
      fStack.pop_back();
      for (const TOptNeighbor& link : z->Neighbors())
        if (const std::int32_t* at = fGroupDict.Find(link.Zip()); at && !fVisited[std::size_t(*at)]) {
          fVisited[std::size_t(*at)] = 1;
          fStack.push_back(link.Zip());
        }
    }
  }
  return groups;
}

bool TOptPair::SplitIsBroken()
{
  const std::size_t held = fTerritory1->Zipcodes().size() + fTerritory2->Zipcodes().size();
  // The sizes are compared with the union before the floods, which are needed only if nothing was
  // lost and neither side is empty.
  if (held != fZipList.size() || fTerritory1->Zipcodes().empty() || fTerritory2->Zipcodes().empty())
    return true;
  return Groups(fTerritory1->Zipcodes()) > Groups(fOldZipsTerr1) ||
         Groups(fTerritory2->Zipcodes()) > Groups(fOldZipsTerr2);
}
