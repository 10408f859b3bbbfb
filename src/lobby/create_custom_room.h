#pragma once
// The custom room screen: mode, size, rounds and round minutes from drop-downs whose entry
// texts are whole numbers, and a room name.
#include "platform/engine/component.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"

namespace lobby {

class CreateCustomRoom : public engine::Component {
 public:
  engine::Ref<engine::Dropdown> gameMode;  // 1 Prop Hunt, 2 Capture Area, else either at random
  engine::Ref<engine::Dropdown> maxPlayer;
  engine::Ref<engine::Dropdown> region;  // shown only; creation does not read it
  engine::Ref<engine::Dropdown> totalRounds;
  engine::Ref<engine::Dropdown> RoundTime;
  engine::Ref<engine::InputField> roomName;
  engine::Ref<engine::Text> ErrorMessage;

  void createRoom();
  void OnEnable() override;
};

}  // namespace lobby
