/*
 * Builds a jointed humanoid from one table of body parts and animates it while it stands.
 * BuildNeighbour reads kParts to create the colliders, bodies, joints and looks, and stores each
 * part in HumanoidPose. HumanoidPose then measures how fast the root moves and writes a walking,
 * running or reaching pose to those parts each frame, until the ragdoll takes over. Sizes in the
 * table are for a 1.8 m figure, and Scale fits them to other heights.
 */
#include "platform/kits/humanoid.h"

#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/ai_patrol.h"
#include "platform/physics/physics.h"

namespace kits {

namespace {

using engine::Vector3;

// The pivots are all measured from the feet, not from the parent, so a child's offset is its pivot
// minus its parent's.
struct PartSpec {
  BodyPart part;
  const char* name;
  BodyPart parent;  // itself for the pelvis
  Vector3 pivot;    // at the feet, for a 1.8 m figure
  Vector3 size;
  Vector3 center;  // of the box, in the part's frame
  float massShare;
  Vector3 axis;  // of its joint, local
  engine::Joint::Kind kind;
  float a, b;  // cone: swing, twist; hinge: low, high (degrees)
};

using K = engine::Joint::Kind;
using P = BodyPart;
// Spec indexes this table by the enum value, so the rows must stay in BodyPart order. Parents must
// also come first, because BuildNeighbour connects each joint to a parent part it has already
// made.
constexpr PartSpec kParts[kBodyPartCount] = {
    {P::Pelvis, "Pelvis", P::Pelvis, {0, 1.0f, 0}, {0.36f, 0.22f, 0.22f}, {0, -0.08f, 0}, 0.15f,
     {0, 1, 0}, K::Ball, 0, 0},
    {P::Torso, "Torso", P::Pelvis, {0, 1.02f, 0}, {0.44f, 0.5f, 0.26f}, {0, 0.25f, 0}, 0.30f,
     {0, 1, 0}, K::ConeTwist, 20, 15},
    {P::Head, "Head", P::Torso, {0, 1.54f, 0}, {0.22f, 0.26f, 0.24f}, {0, 0.13f, 0}, 0.08f,
     {0, 1, 0}, K::ConeTwist, 35, 30},
    {P::UpperArmLeft, "UpperArmLeft", P::Torso, {-0.3f, 1.48f, 0}, {0.12f, 0.3f, 0.12f},
     {0, -0.15f, 0}, 0.035f, {0, -1, 0}, K::ConeTwist, 70, 30},
    {P::LowerArmLeft, "LowerArmLeft", P::UpperArmLeft, {-0.3f, 1.17f, 0}, {0.1f, 0.3f, 0.1f},
     {0, -0.15f, 0}, 0.025f, {1, 0, 0}, K::Hinge, -130, 5},
    {P::UpperArmRight, "UpperArmRight", P::Torso, {0.3f, 1.48f, 0}, {0.12f, 0.3f, 0.12f},
     {0, -0.15f, 0}, 0.035f, {0, -1, 0}, K::ConeTwist, 70, 30},
    {P::LowerArmRight, "LowerArmRight", P::UpperArmRight, {0.3f, 1.17f, 0}, {0.1f, 0.3f, 0.1f},
     {0, -0.15f, 0}, 0.025f, {1, 0, 0}, K::Hinge, -130, 5},
    {P::UpperLegLeft, "UpperLegLeft", P::Pelvis, {-0.11f, 0.9f, 0}, {0.16f, 0.42f, 0.16f},
     {0, -0.21f, 0}, 0.10f, {0, -1, 0}, K::ConeTwist, 50, 15},
    {P::LowerLegLeft, "LowerLegLeft", P::UpperLegLeft, {-0.11f, 0.47f, 0}, {0.13f, 0.45f, 0.13f},
     {0, -0.225f, 0}, 0.06f, {1, 0, 0}, K::Hinge, -5, 130},
    {P::UpperLegRight, "UpperLegRight", P::Pelvis, {0.11f, 0.9f, 0}, {0.16f, 0.42f, 0.16f},
     {0, -0.21f, 0}, 0.10f, {0, -1, 0}, K::ConeTwist, 50, 15},
    {P::LowerLegRight, "LowerLegRight", P::UpperLegRight, {0.11f, 0.47f, 0},
     {0.13f, 0.45f, 0.13f}, {0, -0.225f, 0}, 0.06f, {1, 0, 0}, K::Hinge, -5, 130},
};

const PartSpec& Spec(BodyPart p) {
  return kParts[static_cast<int>(p)];
}

float Scale(float height) {
  return height / 1.8f;
}

// A unit cube centred on the origin, for parts without a mesh of their own.
engine::MeshHandle UnitCube() {
  // Each of the six faces gets its own four vertices, 24 in all, because the corners cannot share
  // a normal between faces.
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = "part box";
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      Vector3 n(0);
      n[axis] = static_cast<float>(sign);
      // u only has to be at right angles to n: Y serves the X faces and X serves the others.
      const Vector3 u = axis == 0 ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
      const Vector3 v = glm::cross(n, u);
      const uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the side along u and bit 1 the side along v, so corners 0 to 3 run
        // (-,-), (+,-), (-,+), (+,+).
        const float su = (k & 1) ? 0.5f : -0.5f, sv = (k & 2) ? 0.5f : -0.5f;
        mesh->vertices.push_back({n * 0.5f + u * su + v * sv, n, engine::Vector2(k & 1, (k >> 1) & 1)});
      }
      // (u, v, n) is right-handed, so 0-1-3 turns counter-clockwise seen from outside.
      mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
    }
  mesh->RecalculateBounds();
  return mesh;
}

// A limb hanging down -Y swings toward +Z, the figure's front, for negative degrees; at -90 it
// points straight ahead.
engine::Quaternion Pitch(float degrees) {
  return glm::angleAxis(glm::radians(degrees), Vector3(1, 0, 0));
}

}  // namespace

const char* BodyPartName(BodyPart part) {
  return Spec(part).name;
}

Vector3 RestPivot(BodyPart part, float height) {
  return Spec(part).pivot * Scale(height);
}

// Uses the same table and scale as the colliders in BuildNeighbour, so the two agree for equal
// heights.
void PartBox(BodyPart part, float height, Vector3& size, Vector3& center) {
  size = Spec(part).size * Scale(height);
  center = Spec(part).center * Scale(height);
}

void HumanoidPose::LateUpdate() {
  // Once the ragdoll is active physics moves the parts, and writing a pose here would fight it.
  if (auto* character = gameObject().GetComponent<AICharacter>();
      character && character->RagdollActive())
    return;
  const float dt = app().DeltaTime();
  const Vector3 at = transform().Position();
  // The first frame has no earlier position to compare with, and a paused frame would divide by
  // zero.
  if (have_last_ && dt > 0) {
    const Vector3 v = (at - last_) / dt;
    // Only horizontal motion counts, so falling does not make the legs walk. At 60 frames a second
    // the speed closes a sixth of the gap each frame, which smooths jitter; the cap at 1 prevents
    // overshooting on frames longer than a tenth of a second.
    speed_ += (std::sqrt(v.x * v.x + v.z * v.z) - speed_) * std::min(1.0f, dt * 10.0f);
  }
  last_ = at;
  have_last_ = true;
  const bool moving = speed_ > 0.3f;
  const float stride = speed_ > runSpeed ? 45.0f : 28.0f;
  // The phase follows the speed, so steps quicken with movement: 1.5 m/s gives 6 radians a second,
  // just under one full cycle. One turn is 2 pi, taken off below.
  if (moving) phase_ += dt * speed_ * 4.0f;
  if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
  const float s = moving ? std::sin(phase_) : 0.0f;
  const float k = Scale(height);

  // Angles (degrees about the figure's X; negative swings forward) per part.
  float angle[kBodyPartCount] = {};
  // These angles are relative to the figure, not to the parent part, so a shin repeats its thigh's
  // angle and adds the knee bend. At s = 1 with a stride of 28, the left thigh is at -28 and its
  // shin at 2, a bend of 30, while the right leg is straight at 28.
  angle[static_cast<int>(P::UpperLegLeft)] = -stride * s;
  angle[static_cast<int>(P::UpperLegRight)] = stride * s;
  angle[static_cast<int>(P::LowerLegLeft)] = -stride * s + 30.0f * std::max(0.0f, s);
  angle[static_cast<int>(P::LowerLegRight)] = stride * s + 30.0f * std::max(0.0f, -s);
  if (reaching) {
    // The upper arms rise almost level and the forearms point straight ahead.
    angle[static_cast<int>(P::UpperArmLeft)] = angle[static_cast<int>(P::UpperArmRight)] = -80;
    angle[static_cast<int>(P::LowerArmLeft)] = angle[static_cast<int>(P::LowerArmRight)] = -90;
  } else {
    // Each arm swings against the leg on its own side, at 0.7 of the stride; the forearms add 15
    // degrees of elbow bend.
    angle[static_cast<int>(P::UpperArmLeft)] = 0.7f * stride * s;
    angle[static_cast<int>(P::UpperArmRight)] = -0.7f * stride * s;
    angle[static_cast<int>(P::LowerArmLeft)] = 0.7f * stride * s - 15;
    angle[static_cast<int>(P::LowerArmRight)] = -0.7f * stride * s - 15;
  }
  // The body is highest as the legs pass each other and lowest at full stride, twice per cycle;
  // the rise is 2 cm for a 1.8 m figure.
  const float bob = moving ? 0.02f * k * std::abs(std::cos(phase_)) : 0.0f;

  // Parents come before children in kParts, so each child reads its parent's new pose.
  Vector3 pivot[kBodyPartCount];
  engine::Quaternion turn[kBodyPartCount];
  for (const PartSpec& spec : kParts) {
    const int i = static_cast<int>(spec.part);
    if (spec.part == P::Pelvis) {
      pivot[i] = spec.pivot * k + Vector3(0, bob, 0);
      turn[i] = engine::IdentityRotation();
    } else {
      const int p = static_cast<int>(spec.parent);
      // The parent's turn carries the joint along. The left knee rests 0.43 m below the hip; with
      // the thigh at -28 degrees it comes to 0.38 m below and 0.20 m in front.
      pivot[i] = pivot[p] + turn[p] * ((spec.pivot - Spec(spec.parent).pivot) * k);
      // The parent's turn is left out here because the angles are already relative to the figure.
      turn[i] = Pitch(angle[i]);
    }
    if (auto& part = parts[static_cast<size_t>(i)]) {
      part->transform().localPosition = pivot[i];
      part->transform().localRotation = turn[i];
    }
  }
}

engine::GameObject& BuildNeighbour(engine::App& app, const std::string& name,
                                   const Vector3& position, const HumanoidLook& look,
                                   const HumanoidSettings& settings) {
  const float k = Scale(settings.height);
  engine::GameObject& root = *app.Objects().Create(name);
  root.transform().localPosition = position;
  auto& cc = root.AddComponent<engine::CharacterController>();
  cc.radius = 0.32f * k;
  cc.height = settings.height;
  // Half the height lifts the capsule's centre so that its bottom is at the root, which stands at
  // the feet.
  cc.center = Vector3(0, settings.height / 2, 0);
  cc.stepOffset = 0.35f;
  root.AddComponent<engine::AudioSource>();
  auto& character = root.AddComponent<AICharacter>();
  character.hitPoints = settings.hitPoints;
  character.alertSoundObject = app.Objects().Create("Alert", &root.transform());
  auto& patrol = root.AddComponent<AIPatrol>();
  patrol.eyeHeight = 1.68f * k;
  auto& pose = root.AddComponent<HumanoidPose>();
  pose.height = settings.height;

  engine::GameObject& body = *app.Objects().Create("Body", &root.transform());
  // Made at the first part without a mesh and then shared by the others; each part stretches it
  // through its own scale.
  engine::MeshHandle cube;
  for (const PartSpec& spec : kParts) {
    const int i = static_cast<int>(spec.part);
    engine::GameObject& part = *app.Objects().Create(spec.name, &body.transform());
    part.SetLayer(settings.partLayer);
    part.transform().localPosition = spec.pivot * k;
    auto& box = part.AddComponent<engine::BoxCollider>();
    box.size = spec.size * k;
    box.center = spec.center * k;
    auto& rb = part.AddComponent<engine::Rigidbody>();
    rb.SetMass(settings.mass * spec.massShare);
    // Kinematic and without gravity, the bodies follow HumanoidPose instead of falling while the
    // character stands.
    rb.SetIsKinematic(true);
    rb.SetUseGravity(false);
    rb.SetDrag(0.1f);
    rb.SetAngularDrag(0.8f);
    auto& hit = part.AddComponent<AIBodyPart>();
    // Ties the part to the one AICharacter on the root, with a multiplier by region: head, trunk
    // at 1, or limb.
    hit.character = &character;
    hit.damageMultiplier = spec.part == P::Head   ? settings.headDamage
                           : spec.part == P::Torso || spec.part == P::Pelvis ? 1.0f
                                                                             : settings.limbDamage;
    // The pelvis is its own parent in the table, so a joint for it would connect it to itself.
    if (spec.part != P::Pelvis) {
      auto& joint = part.AddComponent<engine::Joint>();
      joint.kind = spec.kind;
      joint.connectedBody =
          pose.parts[static_cast<size_t>(spec.parent)]->GetComponent<engine::Rigidbody>();
      joint.axis = spec.axis;
      // The same two table columns mean low and high angle for a hinge, but swing and twist for a
      // cone.
      if (spec.kind == K::Hinge) {
        joint.lowAngleDegrees = spec.a;
        joint.highAngleDegrees = spec.b;
      } else {
        joint.swingLimitDegrees = spec.a;
        joint.twistLimitDegrees = spec.b;
      }
    }
    engine::GameObject& shown = *app.Objects().Create("Look", &part.transform());
    shown.SetLayer(settings.partLayer);
    auto& renderer = shown.AddComponent<engine::MeshRenderer>();
    renderer.material = look.materials[static_cast<size_t>(i)];
    if (look.meshes[static_cast<size_t>(i)]) {
      renderer.mesh = look.meshes[static_cast<size_t>(i)];
      // A supplied mesh already has its origin at the pivot and its size for 1.8 m, so it needs
      // only the uniform scale. The cube is centred on its origin and has to be moved and
      // stretched to match the collider.
      shown.transform().localScale = Vector3(k);
    } else {
      if (!cube) cube = UnitCube();
      renderer.mesh = cube;
      shown.transform().localPosition = spec.center * k;
      shown.transform().localScale = spec.size * k;
    }
    // Later rows look up their parent here to connect their joints, so each part must be stored
    // before its children are built.
    pose.parts[static_cast<size_t>(i)] = &part;
  }
  return root;
}

}  // namespace kits
