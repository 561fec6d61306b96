#pragma once
#include <QString>
#include <cstdint>
#include <memory>

class TZipcode;

// The units of a set by code. The units' own codes are the keys: a slot holds
// the unit and a few bits of its code's hash, about 10 bytes a unit in all
// instead of a copy of the code per entry. A unit's code must not change
// while it is indexed.
class TZipcodeIndex {
public:
  TZipcodeIndex() = default;
  TZipcodeIndex(TZipcodeIndex&& o) noexcept { Swap(o); }
  TZipcodeIndex& operator=(TZipcodeIndex&& o) noexcept
  {
    if (&o != this) {
      clear();
      Swap(o);
    }
    return *this;
  }
  ~TZipcodeIndex();

  // The unit of the code, or absent.
  TZipcode* value(const QString& code, TZipcode* absent = nullptr) const;
  bool contains(const QString& code) const { return Find(code) != kNone; }
  // Takes the unit in under its code, in place of a unit of the same code.
  void insert(TZipcode* zip);
  // False when no unit has the code.
  bool remove(const QString& code);
  void clear();
  // Room for n units without growing.
  void reserve(std::size_t n);
  std::size_t size() const { return fCount; }
  bool isEmpty() const { return fCount == 0; }
  void Swap(TZipcodeIndex& o) noexcept;

private:
  static constexpr std::size_t kNone = std::size_t(-1);
  static std::size_t Hash(const QString& code);
  static std::uint16_t Tag(std::size_t hash) { return std::uint16_t(hash >> 48) | 1; }
  // The slot of the code, or kNone.
  std::size_t Find(const QString& code) const;
  // Empty slots of the given count (a power of two), the units put back.
  void Rehash(std::size_t slots);

  // Per slot: the unit and a tag (0: empty), probed linearly.
  std::unique_ptr<TZipcode*[]> fUnits;
  std::unique_ptr<std::uint16_t[]> fTags;
  std::size_t fMask = 0;  // slots - 1 (no slots: 0)
  std::size_t fCount = 0;
};
