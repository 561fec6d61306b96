#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

// Event handlers that almost no owner assigns (every point, box corner and
// shape of a loaded geography goes without): one table per handler type
// keyed by the owner's address, so that an owner spends no memory on a
// handler it does not have. An owner removes its entry when it dies; copies
// of an owner never carry the handler. While the table is empty (the rule)
// a lookup is one relaxed atomic load.
template <class F>
class THandlerTable {
public:
  // The owner's handler, or an empty one; valid until the owner's handler
  // changes.
  static const F& Get(const void* owner)
  {
    static const F empty;
    if (sCount.load(std::memory_order_relaxed) == 0)
      return empty;
    const std::lock_guard lock(Mutex());
    const auto it = Map().find(owner);
    return it == Map().end() ? empty : *it->second;
  }
  static bool Has(const void* owner)
  {
    if (sCount.load(std::memory_order_relaxed) == 0)
      return false;
    const std::lock_guard lock(Mutex());
    return Map().count(owner) > 0;
  }
  // An empty handler removes the entry.
  static void Set(const void* owner, F handler)
  {
    const std::lock_guard lock(Mutex());
    if (handler)
      Map()[owner] = std::make_shared<F>(std::move(handler));
    else
      Map().erase(owner);
    sCount.store(Map().size(), std::memory_order_relaxed);
  }
  static void Remove(const void* owner)
  {
    if (sCount.load(std::memory_order_relaxed) != 0)
      Set(owner, F());
  }
  // Calls the owner's handler, if any, outside the table's lock (the handler
  // may change handlers).
  template <class... A>
  static void Call(const void* owner, A&&... args)
  {
    if (sCount.load(std::memory_order_relaxed) == 0)
      return;
    std::shared_ptr<F> handler;
    {
      const std::lock_guard lock(Mutex());
      const auto it = Map().find(owner);
      if (it == Map().end())
        return;
      handler = it->second;
    }
    (*handler)(std::forward<A>(args)...);
  }

private:
  // Never destroyed: owners with static lifetime may die after them.
  static std::mutex& Mutex()
  {
    static auto* mutex = new std::mutex;
    return *mutex;
  }
  static std::unordered_map<const void*, std::shared_ptr<F>>& Map()
  {
    static auto* map = new std::unordered_map<const void*, std::shared_ptr<F>>;
    return *map;
  }
  static inline std::atomic<std::size_t> sCount{0};
};
