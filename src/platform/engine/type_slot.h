#pragma once
// Small dense numbers for types, so per-type tables looked up every frame are plain vectors.
#include <cstddef>

namespace engine {

size_t NextTypeSlot();

template <class T>
size_t TypeSlot() {
  static const size_t slot = NextTypeSlot();
  return slot;
}

}  // namespace engine
