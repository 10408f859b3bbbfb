#pragma once
// A named state machine standing in for an animation controller: the current state, its
// parameters, and transitions taken in LateUpdate (so triggers set during Update are consumed
// in the same frame). Animation curves are the renderer's business.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace engine {

class Animator : public Component {
 public:
  struct Transition {
    std::string from;  // empty: from any state (never into the state it is in)
    std::string to;
    std::string trigger;        // taken when this trigger is set (and it is consumed) ...
    std::string boolParameter;  // ... or, without a trigger, while this bool has boolValue
    bool boolValue = true;
  };

  float speed = 1.0f;
  // Known states; when empty any name may be played. The first is the default.
  std::vector<std::string> states;
  std::string defaultState;             // overrides states[0]
  std::vector<Transition> transitions;  // the first that applies wins, one per frame
  void AddTransition(std::string from, std::string trigger, std::string to);
  void AddBoolTransition(std::string from, std::string boolParameter, bool value, std::string to);

  // Enters `state` at once; an unknown state is logged and ignored.
  void Play(const std::string& state);
  const std::string& CurrentState() const;
  bool IsInState(const std::string& state) const { return CurrentState() == state; }
  // Scaled seconds in the current state, times speed.
  float TimeInState() const { return time_in_state_; }

  void SetTrigger(const std::string& name) { triggers_.insert(name); }
  void ResetTrigger(const std::string& name) { triggers_.erase(name); }
  bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) != 0; }
  void SetBool(const std::string& name, bool v) { bools_[name] = v; }
  bool GetBool(const std::string& name) const;
  void SetFloat(const std::string& name, float v) { floats_[name] = v; }
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int v) { ints_[name] = v; }
  int GetInteger(const std::string& name) const;

  void LateUpdate() override;

 private:
  bool Known(const std::string& state) const;
  void Enter(const std::string& state);
  std::string current_;
  float time_in_state_ = 0;
  std::set<std::string> triggers_;
  std::map<std::string, bool> bools_;
  std::map<std::string, float> floats_;
  std::map<std::string, int> ints_;
};

}  // namespace engine
