/*
 * Waits out the lifetime in a coroutine begun at Start, then destroys the whole object, not just
 * this component.
 */
#include "platform/kits/timed_destroy.h"

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kits {

void TimedDestroy::Start() {
  StartCoroutine(Run());
}

engine::Routine TimedDestroy::Run() {
  co_await engine::Seconds(lifetime);
  engine::Destroy(&gameObject());
}

}  // namespace kits
