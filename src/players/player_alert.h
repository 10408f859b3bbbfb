#pragma once
// PlayerAlert: a prop that stands still too long gives itself away. On the owner's copy a stay
// meter fills while the prop is still and drains while it moves; above 0.7 the prop is alerted,
// and every `loopAlertWait` seconds the owner broadcasts either an emote with a sound that
// carries further the fuller the meter ("RPC_AlertPlayer") or the emote's end
// ("RPC_DisableEmoji"). Enabled by PlayerProp in Prop Hunt, on every copy.
//
// The meter's value lives here and only the owner's copy writes the HUD meter: another prop's
// copy being enabled on this client leaves the local player's meter alone.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/image.h"
#include "platform/physics/character_controller.h"

namespace kits {
class CharacterInput;
}

namespace players {

class ParticleRenderer;
class PlayerNetwork;

inline constexpr const char* kRpcAlertPlayer = "RPC_AlertPlayer";
inline constexpr const char* kRpcDisableEmoji = "RPC_DisableEmoji";

class PlayerAlert : public engine::Component {
 public:
  float fallMult = 0.05f;    // moving: the fill drops by frame time / fallMult per frame
  float regainMult = 0.05f;  // still: the fill rises by frame time / regainMult per frame
  float loopAlertWait = 2;   // seconds between two broadcasts
  std::vector<engine::Sprite> emojiSprite;
  engine::Ref<engine::Image> _stayUI;
  engine::Ref<engine::GameObject> _emoji;
  bool isAlert = false;
  engine::Ref<engine::AudioSource> audio;
  engine::Ref<engine::CharacterController> rig;  // the prop's physics body: its capsule
  engine::Ref<kits::CharacterInput> CKI;
  engine::Ref<ParticleRenderer> pr;

  // Strictly above this fill the prop is alerted.
  static constexpr float kAlertThreshold = 0.7f;

  float Fill() const { return fill_; }

  // Remote call handlers.
  void RPC_AlertPlayer(int index, float multyplier);
  void RPC_DisableEmoji();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool IsMine() const;
  engine::Routine AlertRoutine();
  // The round being played, or none between rounds (and without a match controller).
  std::optional<int32_t> RoundNow() const;
  engine::Ref<PlayerNetwork> network_;
  float fill_ = 0;
  std::optional<int32_t> roundOfEnable_;
};

}  // namespace players
