/*
 * Numbers the live components and packs one due bit for each per phase, 64 to a word. Rebuild
 * renumbers them all; between rebuilds Note refreshes a single component's bits from its current
 * state.
 */
#include "platform/engine/live_components.h"

#include "platform/engine/game_object.h"

namespace engine {

void LiveComponents::Rebuild(const std::vector<std::unique_ptr<GameObject>>& objects) {
  components_.clear();
  for (auto& o : objects)
    for (auto& c : o->Components())
      if (!c->destroyed_) {
        c->live_index_ = components_.size();
        components_.push_back(c.get());
      }
  // Rounds up: 65 components need (65 + 63) / 64 = 2 words. Sized before Note, because Set does
  // not check bounds.
  for (auto& bits : due_) bits.assign((components_.size() + 63) / 64, 0);
  for (Component* c : components_) Note(*c);
}

void LiveComponents::Note(Component& c) {
  const size_t i = c.live_index_;
  if (i >= components_.size() || components_[i] != &c) return;
  const bool active = c.IsActiveAndEnabled();
  // A type with only Update is due here too, since its later bits wait for started_.
  Set(kStart, i, active && !c.started_ && c.hooks_ != 0);
  Set(kUpdate, i, active && c.started_ && (c.hooks_ & kHookUpdate));
  Set(kLateUpdate, i, active && c.started_ && (c.hooks_ & kHookLateUpdate));
}

void LiveComponents::Set(Phase phase, size_t i, bool due) {
  const uint64_t bit = uint64_t{1} << (i % 64);
  if (due)
    due_[phase][i / 64] |= bit;
  else
    due_[phase][i / 64] &= ~bit;
}

}  // namespace engine
