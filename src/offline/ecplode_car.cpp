#include "offline/ecplode_car.h"

#include "platform/engine/audio.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/physics/rigidbody.h"

namespace offline {

namespace {
constexpr float kCarMass = 1000.0f;
constexpr float kTyrePush = 50.0f;

void ThrowTyre(const engine::Ref<engine::GameObject>& tyre) {
  if (!tyre) return;
  auto* body = tyre->GetComponent<engine::Rigidbody>();
  if (!body) body = &tyre->AddComponent<engine::Rigidbody>();
  body->AddForce(tyre->transform().Forward() * kTyrePush, engine::ForceMode::Force);
}
}  // namespace

void EcplodeCar::Explode() {
  if (exploded_) return;
  exploded_ = true;
  engine::SetActive(explodeFire, true);
  if (auto* source = gameObject().GetComponent<engine::AudioSource>()) source->Play();
  StartCoroutine(Burn());
}

engine::Routine EcplodeCar::Burn() {
  co_await engine::Seconds(0.4);
  // Every part of the body's look burns; the tyres (children) keep theirs.
  for (auto* look : gameObject().GetComponents<engine::MeshRenderer>()) look->material = explodeMaterial;
  auto* body = gameObject().GetComponent<engine::Rigidbody>();
  if (!body) body = &gameObject().AddComponent<engine::Rigidbody>();
  body->SetMass(kCarMass);
  // Exactly two a side, whatever the arrays hold; a car built with fewer loses what it has.
  for (size_t i = 0; i < 2; ++i) {
    if (i < leftTyre.size()) ThrowTyre(leftTyre[i]);
    if (i < rightTyre.size()) ThrowTyre(rightTyre[i]);
  }
}

}  // namespace offline
