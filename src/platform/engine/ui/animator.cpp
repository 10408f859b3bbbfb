/*
 * Runs a state machine whose parameters are set by callers and read once per LateUpdate, when at
 * most one transition is taken. Both Play and transitions go through Enter, which restarts the
 * state clock. Until the first Enter, the current state is a fallback worked out on each call.
 */
#include "platform/engine/ui/animator.h"

#include <algorithm>
#include <utility>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace engine {

bool Animator::Known(const std::string& state) const {
  return states.empty() || std::find(states.begin(), states.end(), state) != states.end();
}

// boolParameter stays empty, so the trigger alone decides.
void Animator::AddTransition(std::string from, std::string trigger, std::string to) {
  Transition t;
  t.from = std::move(from);
  t.trigger = std::move(trigger);
  t.to = std::move(to);
  transitions.push_back(std::move(t));
}

void Animator::AddBoolTransition(std::string from, std::string boolParameter, bool value,
                                 std::string to) {
  Transition t;
  t.from = std::move(from);
  t.boolParameter = std::move(boolParameter);
  t.boolValue = value;
  t.to = std::move(to);
  transitions.push_back(std::move(t));
}

// Falls back from the entered state to defaultState, then the first listed state, then an empty
// string. The static gives that last case something to return by reference.
const std::string& Animator::CurrentState() const {
  static const std::string kNone;
  if (!current_.empty()) return current_;
  if (!defaultState.empty()) return defaultState;
  return states.empty() ? kNone : states.front();
}

void Animator::Enter(const std::string& state) {
  current_ = state;
  time_in_state_ = 0;
}

void Animator::Play(const std::string& state) {
  if (!Known(state)) {
    app().GetLog().Write(
        LogLevel::Warning,
        "Animator on " + gameObject().name() + ": state " + state + " could not be found",
        app().Time());
    return;
  }
  Enter(state);
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

float Animator::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

int Animator::GetInteger(const std::string& name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

void Animator::LateUpdate() {
  // A frame of 0.02 s at speed 2 adds 0.04.
  time_in_state_ += app().DeltaTime() * speed;
  const std::string current = CurrentState();
  for (const Transition& t : transitions) {
    if (!t.from.empty() && t.from != current) continue;
    // Without this, a from-any transition on a bool that stays true would re-enter its state each
    // frame and keep the clock at 0.
    if (t.from.empty() && t.to == current) continue;
    if (!t.trigger.empty()) {
      // erase both tests and consumes the trigger. It comes after the state checks, so a
      // transition that cannot apply leaves the trigger set for a later one or a later frame.
      if (!triggers_.erase(t.trigger)) continue;
    } else if (t.boolParameter.empty() || GetBool(t.boolParameter) != t.boolValue) {
      continue;
    }
    // The target is not checked against states, unlike in Play.
    Enter(t.to);
    return;
  }
}

}  // namespace engine
