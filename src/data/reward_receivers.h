#pragma once
// The reward dispatch reaches three receivers that live in higher layers (the main menu, the
// scene manager, the open world's gun progression). Each registers itself here when created;
// a receiver that is gone reads as null and its part of the reward is skipped.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {
class App;
}

namespace data {

class MenuRewardReceiver {
 public:
  virtual ~MenuRewardReceiver() = default;
  virtual void RefreshCashText() = 0;
  virtual void showMessagePopUp(const std::string& heading, const std::string& message) = 0;
};

class RespawnReceiver {
 public:
  virtual ~RespawnReceiver() = default;
  virtual void Respawn() = 0;
};

class GunChangeReceiver {
 public:
  virtual ~GunChangeReceiver() = default;
  virtual void GunChange(float amount) = 0;
};

struct RewardReceivers {
  engine::Ref<engine::Component> mainMenu;        // a MenuRewardReceiver
  engine::Ref<engine::Component> sceneManager;    // a RespawnReceiver
  engine::Ref<engine::Component> gunProgression;  // a GunChangeReceiver

  static RewardReceivers& Of(engine::App& app);
};

}  // namespace data
