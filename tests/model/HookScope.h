#pragma once
// A process-wide hook set for the life of a scope: the hook found at the
// start is given back at the end, however the test ends, so the tests of a
// binary run in any order in one process.

#include <functional>
#include <utility>

template <class THook>
class THookScope {
public:
  template <class TGet, class TSet>
  THookScope(TGet get, TSet set, THook hook) : fSaved(get()), fSet(set)
  {
    fSet(std::move(hook));
  }
  ~THookScope() { fSet(fSaved); }
  THookScope(const THookScope&) = delete;
  THookScope& operator=(const THookScope&) = delete;

private:
  THook fSaved;
  std::function<void(THook)> fSet;
};
