#pragma once
// Helpers the geometry sources share.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace geometry_internal {

// The failure of an index outside a list of count items.
[[noreturn]] inline void IndexError(std::size_t index, std::size_t count)
{
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + "), count " +
                          std::to_string(count));
}

} // namespace geometry_internal
