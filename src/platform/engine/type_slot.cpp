/*
 * Hands out slot numbers counting up from 0, atomically, so concurrent callers get distinct ones.
 */
#include "platform/engine/type_slot.h"

#include <atomic>

namespace engine {

size_t NextTypeSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

}  // namespace engine
