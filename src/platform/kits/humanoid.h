#pragma once
// A jointed humanoid body for AI characters: eleven parts (head, torso, pelvis, upper and lower
// arms and legs), each a kinematic Rigidbody with a box collider and an AIBodyPart, held to its
// parent part by a physics Joint. HumanoidPose poses the parts from the character's own motion
// while it stands; AICharacter::ActivateRagdoll lets them fall limp, and the joints hold.
//
// BuildNeighbour makes the whole character: root at the feet with a CharacterController, an
// AICharacter, an AIPatrol, the parts under child "Body" (flat, so every part's pose is its own)
// and each part's look under its own child "Look".
#include <array>
#include <string>

#include "platform/base/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/render/material.h"
#include "platform/engine/render/mesh.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace kits {

class AIPatrol;
class AICharacter;

enum class BodyPart {
  Pelvis,  // the root of the joints
  Torso,
  Head,
  UpperArmLeft,
  LowerArmLeft,
  UpperArmRight,
  LowerArmRight,
  UpperLegLeft,
  LowerLegLeft,
  UpperLegRight,
  LowerLegRight,
};
inline constexpr int kBodyPartCount = 11;
const char* BodyPartName(BodyPart part);

// How each part looks. A null mesh draws a box of the part's size. Meshes are in the part's
// frame: origin at its pivot (the joint to its parent: hip, shoulder, knee...), the part hanging
// down -Y (the torso and head stand up +Y from the waist and the neck), front +Z, scaled to the
// figure (1 = a 1.8 m man).
struct HumanoidLook {
  std::array<engine::MeshHandle, kBodyPartCount> meshes{};
  std::array<engine::Material, kBodyPartCount> materials{};
};

struct HumanoidSettings {
  float height = 1.8f;        // metres, feet to crown
  float mass = 80.0f;         // kilograms over all parts
  float hitPoints = 100.0f;
  int partLayer = 0;          // the layer of the parts (what shots and sight rays see)
  float headDamage = 3.0f;    // damage multiplier of a head hit
  float limbDamage = 0.6f;    // of arms and legs
};

// Poses the parts of a standing humanoid: walk and run from its horizontal speed, arms reaching
// forward while `reaching` (an attack). Stops once the ragdoll is active.
class HumanoidPose : public engine::Component {
 public:
  std::array<engine::Ref<engine::GameObject>, kBodyPartCount> parts{};
  float height = 1.8f;
  float runSpeed = 2.8f;  // m/s from which it runs
  bool reaching = false;

  void LateUpdate() override;

 private:
  engine::Vector3 last_ = engine::Vector3(0);
  bool have_last_ = false;
  float speed_ = 0;
  float phase_ = 0;
};

// The rest (standing) pivot of a part relative to the feet, for a figure of `height`.
engine::Vector3 RestPivot(BodyPart part, float height);
// The part's box (size, and centre in the part's frame) for a figure of `height`.
void PartBox(BodyPart part, float height, engine::Vector3& size, engine::Vector3& center);

// The neighbour: a humanoid AI character at `position` (feet), facing +Z.
engine::GameObject& BuildNeighbour(engine::App& app, const std::string& name,
                                   const engine::Vector3& position, const HumanoidLook& look,
                                   const HumanoidSettings& settings = {});

}  // namespace kits
