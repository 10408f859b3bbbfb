#pragma once
// One button of the level-selection screen: the level's number, locked, unlocked or completed,
// its stars; pressing it stores the level as the current one and opens the gun selection.
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace menus {

class LevelSelection : public engine::Component {
 public:
  bool unlocked = false;  // playable whatever the stored status says
  int32_t levelNo = 0;    // from 0
  engine::Ref<engine::Text> levelText;
  engine::Ref<engine::GameObject> Lock;  // shown for playable levels
  engine::Sprite unlockBg;
  engine::Sprite lockBg;
  std::vector<engine::Ref<engine::GameObject>> stars;  // at least three
  engine::Ref<engine::Button> levelButton;

  void Awake() override;
  void OnEnable() override;

 private:
  void selectLevel();
};

}  // namespace menus
