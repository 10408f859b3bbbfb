/*
 * Switches a component on and off and ties its coroutines to the App's scheduler. SetEnabled
 * shares enabled_called_ with GameObject's activation code, so OnEnable and OnDisable alternate
 * whichever side causes the change.
 */
#include "platform/engine/component.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

Component::~Component() = default;

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroyed_ && game_object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (game_object_) game_object_->app().Objects().NoteActivity(*this);
  // An unattached component has awoken_ false, so the null game_object_ is not read. Under an
  // inactive object only the flag changes, and PropagateActivation calls OnEnable later.
  if (!awoken_ || destroyed_ || !game_object_->ActiveInHierarchy()) return;
  if (enabled && !enabled_called_) {
    enabled_called_ = true;
    OnEnable();
  } else if (!enabled && enabled_called_) {
    enabled_called_ = false;
    OnDisable();
  }
}

RoutineId Component::StartCoroutine(Routine routine) {
  // An inactive object cannot run routines; the routine is dropped unstarted.
  if (destroyed_ || !game_object_->ActiveInHierarchy()) return 0;
  return app().Routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineId id) {
  app().Routines().Stop(id);
}
void Component::StopAllCoroutines() {
  app().Routines().StopAll(*this);
}

}  // namespace engine
