#pragma once
#include <memory>
#include <utility>

// An event handler that most owners never assign: the std::function lives on
// the heap only while one is assigned, so that an owner without a handler
// (every point, box corner and shape of a loaded geography) spends one
// pointer on it instead of the function's whole body.
template <class F>
class TRareHandler {
public:
  TRareHandler() = default;
  TRareHandler(TRareHandler&&) noexcept = default;
  TRareHandler& operator=(TRareHandler&&) noexcept = default;

  // The assigned handler, or an empty one.
  const F& Get() const { return fHandler ? *fHandler : Empty(); }
  void Set(F handler)
  {
    if (handler)
      fHandler = std::make_unique<F>(std::move(handler));
    else
      fHandler.reset();
  }
  explicit operator bool() const { return fHandler != nullptr; }
  template <class... A>
  void operator()(A&&... args) const
  {
    if (fHandler)
      (*fHandler)(std::forward<A>(args)...);
  }

private:
  static const F& Empty()
  {
    static const F empty;
    return empty;
  }
  std::unique_ptr<F> fHandler;
};
