#pragma once
// The hint button of the offline modes: 30 s of markers on every item still standing, paid
// from the stored hint count.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/ui/text.h"

namespace offline {

class Hints : public engine::Component {
 public:
  static constexpr int kStartHints = 5;
  static constexpr float kHintSeconds = 30.0f;
  // Above this a stored count can only be a broken store; it is held here.
  static constexpr int kMaxStoredHints = 9999;

  engine::Ref<engine::GameObject> LowHintsPanel;
  engine::Ref<engine::GameObject> loadingTime;  // shown while a hint runs
  engine::Ref<engine::Text> hintCount;

  void Awake() override;
  void Update() override;

  // The hint button.
  void ShowHints();

 private:
  engine::Routine HideHints();

  engine::Ref<engine::Animator> animator;
};

}  // namespace offline
