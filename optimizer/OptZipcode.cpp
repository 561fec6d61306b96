/*
 * Makes the optimizer's own zip codes from those of the alignment and links them with each other.
 * Add extends the list, the sources and both look-ups together, so one position serves them all.
 * LinkNeighbors belongs after the last Add, since a neighbour not yet in the list gets no link.
 */
#include "optimizer/OptZipcode.h"

#include <stdexcept>

#include "model/Zipcode.h"

TOptZipcode::TOptZipcode(const TZipcode& xZip, TRandomSource& random)
    : fLongitude(xZip.Location().Longitude()),
      fLatitude(xZip.Location().Latitude()),
      fHash(NewHash(random)),
      fID(xZip.ID()),
      fArea(xZip.Area()),
      fConurbationIndex(xZip.ConurbationIndex()),
      fIslandIndex(xZip.IslandIndex()),
      fClusterIndex(xZip.IslandIndex())
{
}

std::uint64_t TOptZipcode::NewHash(TRandomSource& random)
{
  std::uint64_t hash = 0;
  // Draws of 1, 2, 0 and 0 give 0x20001.
  for (int group = 0; group < 4; ++group)
    hash |= std::uint64_t(random.NextInt(65535)) << (16 * group);
  return hash;
}

TOptZipcodeList::TOptZipcodeList(std::uint64_t seed) : fSeed(seed), fRandom(seed) {}

void TOptZipcodeList::Reserve(std::int32_t n)
{
  fList.reserve(std::size_t(n));
  fSources.reserve(std::size_t(n));
  fLookup.reserve(n);
  fMatch.Reserve(n);
}

TOptZipcode* TOptZipcodeList::Add(const TZipcode& xZip)
{
  // Indexing creates a null entry for a new ID, so one look-up both detects a duplicate and
  // provides the place to store the pointer.
  TOptZipcode*& slot = fLookup[xZip.ID()];
  if (slot)
    throw std::invalid_argument("Duplicates not allowed");
  TOptZipcode* z = &fStore.emplace_back(xZip, fRandom);
  slot = z;
  fMatch.Insert(&xZip, std::int32_t(fList.size()));
  fList.push_back(z);
  fSources.push_back(&xZip);
  return z;
}

void TOptZipcodeList::LinkNeighbors()
{
  for (std::size_t i = 0; i < fList.size(); ++i) {
    TOptZipcode& z = *fList[i];
    const TNeighborList& links = fSources[i]->Neighbors();
    z.Neighbors().clear();
    z.Neighbors().reserve(std::size_t(links.Count()));
    for (std::int32_t k = 0; k < links.Count(); ++k) {
      const TNeighbor* link = links[k];
      if (TOptZipcode* n = Match(link->Zipcode()))
        z.Neighbors().emplace_back(n, link->TravelTime());
    }
  }
}
