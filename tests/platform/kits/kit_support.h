#pragma once
// Small builders shared by the kit tests: level boxes, a first-person weapon rig, a damage
// receiver that records what reached it, and a flow receiver that records reports.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/kits/damage.h"
#include "platform/kits/flow_reports.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/physics.h"

namespace kits_test {

inline engine::GameObject& Box(engine::App& app, const std::string& name, engine::Vector3 position,
                               engine::Vector3 size, int layer = 0) {
  engine::GameObject& box = *app.Objects().Create(name);
  box.transform().localPosition = position;
  box.SetLayer(layer);
  box.AddComponent<engine::BoxCollider>().size = size;
  return box;
}

// Records every damage it is dealt.
class Target : public kits::Damageable {
 public:
  std::vector<kits::DamageInfo> hits;
  void ApplyDamage(const kits::DamageInfo& damage) override { hits.push_back(damage); }
};

inline Target& TargetBox(engine::App& app, const std::string& name, engine::Vector3 position,
                         engine::Vector3 size, int layer = 0) {
  return Box(app, name, position, size, layer).AddComponent<Target>();
}

// A player root at `position` facing +Z: child "Camera" (the aim) and child "Weapons" with one
// child weapon per slot. The weapons start as the kit's defaults with unlimited-looking stock.
struct Rig {
  engine::GameObject* root = nullptr;
  engine::Camera* camera = nullptr;
  kits::PlayerWeapons* weapons = nullptr;
  std::vector<kits::WeaponBehavior*> guns;
};

inline Rig MakeRig(engine::App& app, int slots,
                   engine::Vector3 position = engine::Vector3(0, 1, 0)) {
  Rig rig;
  rig.root = app.Objects().Create("Player").Get();
  rig.root->transform().localPosition = position;
  engine::GameObject& cam = *app.Objects().Create("Camera", &rig.root->transform());
  rig.camera = &cam.AddComponent<engine::Camera>();
  engine::GameObject& holder = *app.Objects().Create("Weapons", &rig.root->transform());
  rig.weapons = &holder.AddComponent<kits::PlayerWeapons>();
  rig.weapons->aimCamera = rig.camera;
  for (int i = 0; i < slots; ++i) {
    engine::GameObject& gun = *app.Objects().Create("Gun" + std::to_string(i), &holder.transform());
    gun.AddComponent<engine::AudioSource>();
    rig.guns.push_back(&gun.AddComponent<kits::WeaponBehavior>());
    rig.weapons->weaponOrder.push_back(&gun);
  }
  return rig;
}

struct Receiver : kits::FlowReceiver {
  int deaths = 0;
  std::vector<engine::Ref<engine::GameObject>> killed, dropped;
  std::function<void()> onDeath;
  std::function<void(engine::GameObject&)> onKilled, onDropped;
  void LocalPlayerDied() override {
    ++deaths;
    if (onDeath) onDeath();
  }
  void AiCharacterKilled(engine::GameObject& character) override {
    killed.push_back(&character);
    if (onKilled) onKilled(character);
  }
  void WeaponDropped(engine::GameObject& pickup) override {
    dropped.push_back(&pickup);
    if (onDropped) onDropped(pickup);
  }
};

// Installs a Receiver for the test's life.
class ScopedReceiver {
 public:
  explicit ScopedReceiver(engine::App& app) : app_(app) { kits::SetFlowReceiver(app, &receiver); }
  ~ScopedReceiver() { kits::SetFlowReceiver(app_, nullptr); }
  Receiver receiver;

 private:
  engine::App& app_;
};

}  // namespace kits_test
