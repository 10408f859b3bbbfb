#pragma once
// A destroyable item: health, the player's shot damage, and its demolition (a burst into
// pieces, or a car's fire for cars). Items that count toward a level also carry `destruction`.
#include <functional>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh.h"

namespace engine {
class MeshRenderer;
}

namespace offline {

// How an item bursts, per App: the mesh exploding kit's explode operation once a scene
// installs it. With none installed the item is hidden (its renderers and colliders go).
struct ItemEffects {
  std::function<void(engine::GameObject& object)> explode;
  // Every shot and burst is a noise the neighbour may hear: where, and how far it carries (m).
  std::function<void(const engine::Vector3& at, float range)> noise;
};
ItemEffects& Effects(engine::App& app);

class ExplodObject : public engine::Component {
 public:
  float health = 50;
  bool isCar = false;
  engine::AudioClip destroyClip;
  engine::Ref<engine::GameObject> offScreenIndicator;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Called by the shot-hit path once per striking ray.
  void ApplyWeaponDamage(float damage);
  bool IsDead() const { return isDead; }

 private:
  void Demolish();

  engine::Ref<engine::AudioSource> audioSource;
  bool isDead = false;
  engine::Ref<engine::MeshRenderer> Mesh_Filter;
  engine::MeshHandle _mesh;
};

// The layer-0 hit receiver: the item `object` belongs to takes `damage`; false when `object`
// is no part of a live item (a car's burnt shell takes no more).
bool ApplyItemDamage(engine::GameObject& object, float damage);

}  // namespace offline
