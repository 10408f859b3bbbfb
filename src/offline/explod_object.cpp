/*
 * Carries an item from a hit to its demolition. ApplyItemDamage finds the item that owns the
 * struck object and hands the damage to ApplyWeaponDamage, which calls Demolish once health runs
 * out. Demolish makes the noise, then takes one of three ways: the car's fire, the installed
 * burst, or plain hiding. The burst and noise hooks are shared through per-App state, and either
 * may be unset.
 */
#include "offline/explod_object.h"

#include "offline/destruction.h"
#include "offline/ecplode_car.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"

namespace offline {

namespace {
// The loud end of a demolition, in metres of hearing range.
constexpr float kBurstNoiseRange = 18.0f;

void Hide(engine::GameObject& object) {
  for (auto* r : object.GetComponentsInChildren<engine::MeshRenderer>(true)) r->SetEnabled(false);
  for (auto* c : object.GetComponentsInChildren<engine::Collider>(true)) c->SetEnabled(false);
}
}  // namespace

ItemEffects& Effects(engine::App& app) {
  return app.State<ItemEffects>();
}

void ExplodObject::Awake() {
  isDead = false;
  Mesh_Filter = gameObject().GetComponent<engine::MeshRenderer>();
  if (Mesh_Filter) _mesh = Mesh_Filter->mesh;
  audioSource = gameObject().GetComponent<engine::AudioSource>();
}

void ExplodObject::Start() {
  GameManager* manager = GameManager::instance();
  if (!manager || manager->OffScreenIndicator.empty()) return;
  offScreenIndicator = app().Objects().Instantiate(
      manager->OffScreenIndicator, transform().Position(), engine::IdentityRotation(),
      &transform());
}

void ExplodObject::Update() {
  if (offScreenIndicator) offScreenIndicator->SetActive(GameManager::isShowIndicator());
}

void ExplodObject::ApplyWeaponDamage(float damage) {
  health -= damage;
  // `isDead` keeps the demolition single: from health 50, hits of 30 leave 20 and then -10, which
  // demolishes; a further call only lowers health.
  if (health <= 0 && !isDead) {
    isDead = true;
    Demolish();
  }
}

void ExplodObject::Demolish() {
  if (Mesh_Filter) Mesh_Filter->mesh = _mesh;
  ItemEffects& effects = Effects(app());
  if (effects.noise) effects.noise(transform().Position(), kBurstNoiseRange);
  if (isCar) {
    if (auto* car = gameObject().GetComponent<EcplodeCar>()) car->Explode();
    // The component goes: the burnt shell is no longer an item.
    SetEnabled(false);
  } else if (effects.explode) {
    effects.explode(gameObject());
  } else {
    Hide(gameObject());
  }
  // Reached from all three branches, so the item's `destruction` is told whichever way the item
  // went.
  if (auto* counted = gameObject().GetComponent<destruction>()) counted->Crushing();
}

bool ApplyItemDamage(engine::GameObject& object, float damage) {
  ExplodObject* item = object.GetComponentInParent<ExplodObject>();
  if (!item || !item->Enabled()) return false;
  item->ApplyWeaponDamage(damage);
  return true;
}

}  // namespace offline
