#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum TQueuePriority { qpMaximum, qpMinimum };

// A binary heap of items keyed by a double, largest (qpMaximum) or smallest
// (qpMinimum) key first. The nodes live in one array (the root at 0, the
// children of i at 2i + 1 and 2i + 2); free room is counted as a pool of
// nodes, so that enqueueing allocates only when the pool runs dry, and the
// pool then grows by half again the heap's room. The queue owns its nodes,
// never the items; the empty item is T{}.
//
// Ties: an entering item stops below an equal parent, a sinking item stops
// above equal children, and of two equal children the left one is taken.
// Every move of a node goes through Exchange.
template <class T> class TkvPriorityQueue {
public:
  struct TPoolType {
    T Item{};
    double Value = 0;
  };

  explicit TkvPriorityQueue(TQueuePriority aPriority = qpMaximum, std::int32_t aCapacity = 0) : fPriority(aPriority)
  {
    if (aCapacity > 0) {
      fList.reserve(std::size_t(aCapacity));
      fPoolCount = aCapacity;
    }
  }
  virtual ~TkvPriorityQueue() = default;
  TkvPriorityQueue(const TkvPriorityQueue&) = delete;
  TkvPriorityQueue& operator=(const TkvPriorityQueue&) = delete;

  // The node's final position (0 for the first item).
  virtual std::int32_t Enqueue(const T& item, double aValue)
  {
    TakeNode();
    fList.push_back(TPoolType{item, aValue});
    return SiftUp(Count() - 1);
  }
  // The first item, taken out; the empty item when the queue is empty.
  virtual T Dequeue()
  {
    if (fList.empty())
      return T{};
    T item = fList.front().Item;
    Exchange(0, Count() - 1);
    ReturnNode();
    fList.pop_back();
    SiftDown(0);
    return item;
  }
  T Peek() const { return fList.empty() ? T{} : fList.front().Item; }
  virtual void Clear()
  {
    fPoolCount += Count();
    fList.clear();
  }

  bool IsEmpty() const { return fList.empty(); }
  std::int32_t Count() const { return std::int32_t(fList.size()); }
  // The root's key; std::out_of_range on an empty queue.
  double GetRootValue() const
  {
    CheckRoot();
    return fList.front().Value;
  }
  // A new key for the root, which then sinks as in Dequeue; std::out_of_range
  // on an empty queue.
  void SetRootValue(double x)
  {
    CheckRoot();
    if (x == fList.front().Value)
      return;
    fList.front().Value = x;
    SiftDown(0);
  }
  // Nodes in the heap plus nodes in the pool.
  std::int32_t Capacity() const { return Count() + fPoolCount; }
  // Nothing when the heap holds at least value nodes; else the heap's room
  // becomes value and the pool holds the rest of it.
  void SetCapacity(std::int32_t value)
  {
    if (Count() >= value)
      return;
    if (fList.capacity() > std::size_t(value)) {
      std::vector<TPoolType> trimmed;
      trimmed.reserve(std::size_t(value));
      trimmed.assign(fList.begin(), fList.end());
      fList.swap(trimmed);
    } else {
      fList.reserve(std::size_t(value));
    }
    fPoolCount = value - Count();
  }
  TQueuePriority Priority() const { return fPriority; }
  // The heap in array order.
  const std::vector<TPoolType>& Items() const { return fList; }

protected:
  // Swaps the nodes at two positions.
  virtual void Exchange(std::int32_t i, std::int32_t j) { std::swap(fList[std::size_t(i)], fList[std::size_t(j)]); }

  // Node a gives way to node b (a position of -1 never does, nor is given
  // way to); equal keys never give way.
  bool Yields(std::int32_t a, std::int32_t b) const
  {
    if (a < 0 || b < 0)
      return false;
    const double d = fList[std::size_t(a)].Value - fList[std::size_t(b)].Value;
    return fPriority == qpMaximum ? d < 0 : d > 0;
  }
  // Moves the node up while its parent gives way to it; its final position.
  std::int32_t SiftUp(std::int32_t i)
  {
    while (i > 0) {
      const std::int32_t parent = (i - 1) / 2;
      if (!Yields(parent, i))
        break;
      Exchange(parent, i);
      i = parent;
    }
    return i;
  }
  // Moves the node down while it gives way to a child: to the right child
  // when the left one gives way to it, else to the left.
  void SiftDown(std::int32_t i)
  {
    const std::int32_t n = Count();
    for (;;) {
      const std::int32_t l = 2 * i + 1 < n ? 2 * i + 1 : -1;
      const std::int32_t r = 2 * i + 2 < n ? 2 * i + 2 : -1;
      if (!Yields(i, l) && !Yields(i, r))
        return;
      const std::int32_t child = Yields(l, r) ? r : l;
      Exchange(i, child);
      i = child;
    }
  }
  // One pool node into the heap; a dry pool first gains one node for an
  // empty heap, else 1.5 x the heap's room (halves to even).
  void TakeNode()
  {
    if (fPoolCount == 0) {
      fPoolCount = fList.empty() ? 1 : std::int32_t(std::lrint(1.5 * double(fList.capacity())));
      fList.reserve(fList.size() + std::size_t(fPoolCount));
    }
    --fPoolCount;
  }
  void ReturnNode() { ++fPoolCount; }

  std::vector<TPoolType> fList;

private:
  void CheckRoot() const
  {
    if (fList.empty())
      throw std::out_of_range("List index out of bounds (0)");
  }

  std::int32_t fPoolCount = 0;
  TQueuePriority fPriority;
};

// The positions of the items of a priority dictionary: an open-addressing
// table (linear probing, deletion by shifting back), so that a look-up is a
// few probes of one array.
template <class T, class Hash = std::hash<T>> class TkvPositionMap {
public:
  std::int32_t Count() const { return fCount; }
  // The item's position, or nullptr.
  std::int32_t* Find(const T& key)
  {
    if (fSlots.empty())
      return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & fMask) {
      TSlot& s = fSlots[i];
      if (s.Position < 0)
        return nullptr;
      if (s.Key == key)
        return &s.Position;
    }
  }
  const std::int32_t* Find(const T& key) const { return const_cast<TkvPositionMap*>(this)->Find(key); }
  // False when the key is there already.
  bool Insert(const T& key, std::int32_t position)
  {
    if (std::size_t(fCount + 1) * 2 > fSlots.size())
      Rehash(std::size_t(fCount + 1));
    std::size_t i = Home(key);
    for (; fSlots[i].Position >= 0; i = (i + 1) & fMask)
      if (fSlots[i].Key == key)
        return false;
    fSlots[i] = TSlot{key, position};
    ++fCount;
    return true;
  }
  bool Erase(const T& key)
  {
    if (fSlots.empty())
      return false;
    std::size_t i = Home(key);
    for (;; i = (i + 1) & fMask) {
      if (fSlots[i].Position < 0)
        return false;
      if (fSlots[i].Key == key)
        break;
    }
    // Shifts later entries of the probe run back into the hole.
    for (std::size_t j = (i + 1) & fMask; fSlots[j].Position >= 0; j = (j + 1) & fMask) {
      const std::size_t home = Home(fSlots[j].Key);
      if (((j - home) & fMask) >= ((j - i) & fMask)) {
        fSlots[i] = fSlots[j];
        i = j;
      }
    }
    fSlots[i] = TSlot{};
    --fCount;
    return true;
  }
  void Clear()
  {
    for (TSlot& s : fSlots)
      s = TSlot{};
    fCount = 0;
  }
  void Reserve(std::int32_t n)
  {
    if (n > 0 && std::size_t(n) * 2 > fSlots.size())
      Rehash(std::size_t(n));
  }
  // The least room the entries need.
  void TrimExcess() { Rehash(std::size_t(fCount)); }

private:
  struct TSlot {
    T Key{};
    std::int32_t Position = -1;  // -1: free
  };
  std::size_t Home(const T& key) const
  {
    return std::size_t((std::uint64_t(Hash{}(key)) * 0x9E3779B97F4A7C15ULL) >> fShift) & fMask;
  }
  // Room for n entries at half load at least.
  void Rehash(std::size_t n)
  {
    std::size_t size = 8;
    int bits = 3;
    while (size < 2 * n) {
      size *= 2;
      ++bits;
    }
    std::vector<TSlot> old;
    old.swap(fSlots);
    fSlots.assign(size, TSlot{});
    fMask = size - 1;
    fShift = 64 - bits;
    fCount = 0;
    for (const TSlot& s : old)
      if (s.Position >= 0) {
        std::size_t i = Home(s.Key);
        while (fSlots[i].Position >= 0)
          i = (i + 1) & fMask;
        fSlots[i] = s;
        ++fCount;
      }
  }

  std::vector<TSlot> fSlots;
  std::size_t fMask = 0;
  int fShift = 61;
  std::int32_t fCount = 0;
};

// The priority queue that also knows where each item sits: membership, the
// key of an item, a new key for an item and removal, each O(log n) at most.
// An item enters at most once.
template <class T, class Hash = std::hash<T>> class TkvPriorityDictionary : public TkvPriorityQueue<T> {
  using Base = TkvPriorityQueue<T>;

public:
  explicit TkvPriorityDictionary(TQueuePriority aPriority = qpMaximum, std::int32_t aCapacity = 0)
      : Base(aPriority, aCapacity)
  {
    fDict.Reserve(aCapacity);
  }

  // An item already present raises std::invalid_argument "Duplicates not
  // allowed".
  std::int32_t Enqueue(const T& item, double aValue) override
  {
    if (!fDict.Insert(item, Base::Count()))
      throw std::invalid_argument("Duplicates not allowed");
    return Base::Enqueue(item, aValue);
  }
  T Dequeue() override
  {
    if (Base::IsEmpty())
      return T{};
    T item = Base::Dequeue();
    fDict.Erase(item);
    return item;
  }
  void Clear() override
  {
    Base::Clear();
    fDict.Clear();
  }
  bool Contains(const T& item) const { return fDict.Find(item) != nullptr; }
  // The item's position in Items(); -1 when absent.
  std::int32_t IndexOf(const T& item) const
  {
    const std::int32_t* p = fDict.Find(item);
    return p ? *p : -1;
  }
  // The item's key; std::invalid_argument "Item not found" when absent.
  double GetValue(const T& item) const { return this->fList[std::size_t(Position(item))].Value; }
  // A new key for the item, which then rises, or sinks when it did not rise.
  void SetValue(const T& item, double value)
  {
    const std::int32_t i = Position(item);
    this->fList[std::size_t(i)].Value = value;
    Restore(i);
  }
  // Takes the item out (nothing when absent): the last node fills its place
  // and rises or sinks from there.
  void Remove(const T& item)
  {
    const std::int32_t* p = fDict.Find(item);
    if (!p)
      return;
    const std::int32_t i = *p;
    const std::int32_t last = Base::Count() - 1;
    Exchange(i, last);
    Base::ReturnNode();
    fDict.Erase(item);
    this->fList.pop_back();
    if (i < Base::Count())
      Restore(i);
  }
  void TrimExcess() { fDict.TrimExcess(); }

protected:
  // The positions follow the swap; an item without one raises
  // std::invalid_argument "Item not found".
  void Exchange(std::int32_t i, std::int32_t j) override
  {
    auto& list = this->fList;
    std::int32_t* pi = fDict.Find(list[std::size_t(i)].Item);
    std::int32_t* pj = fDict.Find(list[std::size_t(j)].Item);
    if (!pi || !pj)
      throw std::invalid_argument("Item not found");
    *pi = j;
    *pj = i;
    std::swap(list[std::size_t(i)], list[std::size_t(j)]);
  }

private:
  std::int32_t Position(const T& item) const
  {
    const std::int32_t* p = fDict.Find(item);
    if (!p)
      throw std::invalid_argument("Item not found");
    return *p;
  }
  void Restore(std::int32_t i)
  {
    if (Base::SiftUp(i) == i)
      Base::SiftDown(i);
  }

  TkvPositionMap<T, Hash> fDict;
};
