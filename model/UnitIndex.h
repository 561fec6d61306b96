#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Objects by their ID. The objects' own IDs are the keys: a slot holds the
// object and a few bits of its ID's hash, about 10 bytes an object in all
// instead of a copy of the ID per entry. An object's ID must not change
// while it is indexed. There is no iteration: the slot order means nothing.
template <class T>
class TUnitIndex {
public:
  TUnitIndex() = default;
  TUnitIndex(TUnitIndex&& o) noexcept { Swap(o); }
  TUnitIndex& operator=(TUnitIndex&& o) noexcept
  {
    if (&o != this) {
      clear();
      Swap(o);
    }
    return *this;
  }
  ~TUnitIndex();

  // The object of the ID, or absent.
  T* value(const QString& id, T* absent = nullptr) const;
  // The objects of n IDs into out (nullptr for an ID not held), as value
  // gives them; the table and the objects are fetched a batch ahead, which
  // saves most of the waiting on memory of many lookups in a row.
  void values(const QString* ids, std::size_t n, T** out) const;
  bool contains(const QString& id) const { return Find(id) != kNone; }
  // Takes the object in under its ID, in place of an object of the same ID.
  void insert(T* unit);
  // Takes the object in unless its ID is held already (then false).
  bool insertNew(T* unit);
  // Into an empty index: the first object of each ID, in the order given,
  // hashed and placed in parallel; nullptr entries are passed over. The
  // result marks the objects taken. An index not empty raises
  // std::logic_error.
  std::vector<char> insertFirsts(const std::vector<T*>& units);
  // False when no object has the ID.
  bool remove(const QString& id);
  void clear();
  // Room for n objects without growing.
  void reserve(std::size_t n);
  std::size_t size() const { return fCount; }
  bool isEmpty() const { return fCount == 0; }
  void Swap(TUnitIndex& o) noexcept;

private:
  static constexpr std::size_t kNone = std::size_t(-1);
  static std::uint16_t Tag(std::size_t hash) { return std::uint16_t(hash >> 48) | 1; }
  // The slot of the ID, or kNone.
  std::size_t Find(const QString& id) const;
  // Empty slots of the given count (a power of two), the objects put back.
  void Rehash(std::size_t slots);

  // Per slot: the object and a tag (0: empty), probed linearly.
  std::unique_ptr<T*[]> fUnits;
  std::unique_ptr<std::uint16_t[]> fTags;
  std::size_t fMask = 0;  // slots - 1 (no slots: 0)
  std::size_t fCount = 0;
};

// The hash of an ID, spread over all bits: the slot takes the low ones, the
// tag the high.
std::size_t UnitIndexHash(const QString& id);
