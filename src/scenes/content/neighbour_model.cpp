/*
 * Builds a jointed humanoid's look from simple solids: for one body part after another it shapes a
 * mesh around that part's own pivot and stores it with a plain paint under the part's index. Torso
 * and head rise from their pivots, while pelvis and limbs reach below theirs, so turning a part
 * swings it about its joint. The finished look is made on the first request and shared from then
 * on; the size and weight settings are a fresh value per call.
 */
#include "scenes/content/neighbour_model.h"

#include "scenes/content/mesh_builder.h"

namespace scenes::content {

namespace {

// Takes 0xRRGGBB and gives an opaque colour: 0x3aa83a becomes 58, 168 and 58 over 255, about
// (0.23, 0.66, 0.23).
engine::Color Hex(int hex) {
  return engine::Color(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
                       static_cast<float>((hex >> 8) & 0xff) / 255.0f,
                       static_cast<float>(hex & 0xff) / 255.0f, 1.0f);
}

// A limb hanging down from its pivot: a capsule of `length` below the origin.
MeshBuilder Limb(float radius, float length) {
  MeshBuilder m;
  m.Append(Capsule(radius, length, 10, 3), Placement{Vector3(0, -length, 0)});
  return m;
}

kits::HumanoidLook Make() {
  using kits::BodyPart;
  const engine::Material shirt = Paint(Hex(0x3aa83a)), trousers = Paint(Hex(0x4a5a78)),
                         skin = Paint(Hex(0xe0ad8a)), belt = Paint(Hex(0x3a2a1e));
  kits::HumanoidLook look;
  // Files mesh and material under the same enum index. Left and right limbs pass the same builder,
  // and each call builds its own mesh under its own name.
  auto set = [&](BodyPart part, const MeshBuilder& mesh, const engine::Material& material) {
    look.meshes[static_cast<size_t>(part)] = mesh.Build(std::string("Neighbour ") + kits::BodyPartName(part));
    look.materials[static_cast<size_t>(part)] = material;
  };
  // Pelvis: the belt line and hips, below the waist pivot.
  MeshBuilder pelvis;
  pelvis.Append(Box(Vector3(0.38f, 0.22f, 0.24f)), Placement{Vector3(0, -0.09f, 0)});
  set(BodyPart::Pelvis, pelvis, belt);
  // Torso: a broad chest and a belly, up from the waist.
  MeshBuilder torso;
  // The z scale of 0.62 flattens the round profile: at its widest the chest is 0.48 across but
  // about 0.3 deep.
  torso.Append(Lathe({{0, 0}, {0.2f, 0.0f}, {0.24f, 0.18f}, {0.23f, 0.4f}, {0.16f, 0.5f}, {0, 0.52f}}, 20),
               Placement{Vector3(0), engine::IdentityRotation(), Vector3(1.0f, 1.0f, 0.62f)});
  // The belly reaches z = 0.07 + 0.15 = 0.22, past the chest's front at about 0.15, so it shows.
  torso.Append(Sphere(0.15f, 14, 8), Placement{Vector3(0, 0.16f, 0.07f)});
  set(BodyPart::Torso, torso, shirt);
  // Head: neck, a round head and a nose.
  MeshBuilder head;
  head.Append(Cylinder(0.06f, 0.08f, 10));
  head.Append(Sphere(0.125f, 14, 10), Placement{Vector3(0, 0.15f, 0), engine::IdentityRotation(),
                                                Vector3(1.0f, 1.1f, 1.0f)});
  head.Append(Sphere(0.025f, 8, 5), Placement{Vector3(0, 0.15f, 0.125f)});
  set(BodyPart::Head, head, skin);
  set(BodyPart::UpperArmLeft, Limb(0.065f, 0.3f), shirt);
  set(BodyPart::UpperArmRight, Limb(0.065f, 0.3f), shirt);
  MeshBuilder forearm = Limb(0.05f, 0.24f);
  forearm.Append(Sphere(0.055f, 8, 5), Placement{Vector3(0, -0.28f, 0)});  // the hand
  set(BodyPart::LowerArmLeft, forearm, skin);
  set(BodyPart::LowerArmRight, forearm, skin);
  set(BodyPart::UpperLegLeft, Limb(0.085f, 0.42f), trousers);
  set(BodyPart::UpperLegRight, Limb(0.085f, 0.42f), trousers);
  MeshBuilder shin = Limb(0.065f, 0.42f);
  // The shoe spans z from -0.07 to 0.17: the toes point along +Z, the side the nose is on.
  shin.Append(Box(Vector3(0.12f, 0.07f, 0.24f)), Placement{Vector3(0, -0.43f, 0.05f)});  // shoe
  set(BodyPart::LowerLegLeft, shin, trousers);
  set(BodyPart::LowerLegRight, shin, trousers);
  return look;
}

}  // namespace

const kits::HumanoidLook& NeighbourLook() {
  static const kits::HumanoidLook look = Make();
  return look;
}

kits::HumanoidSettings NeighbourBuild() {
  kits::HumanoidSettings s;
  s.height = 1.95f;
  s.mass = 105.0f;
  s.hitPoints = 150.0f;
  return s;
}

}  // namespace scenes::content
