/*
 * Builds the models for disguises, furniture, figures and guns from the shared primitives, and
 * attaches a model to a game object. Each family has private Build functions that assemble pieces,
 * and a public accessor that builds the whole family on its first call and then returns the stored
 * result. Names and numbers from callers are first reduced to a known kind by DisguiseKind or
 * GunKind. Show is the last step: it turns the parts of a model into renderers that share its
 * meshes.
 */
#include "scenes/content/models.h"

#include <array>
#include <cctype>

#include "platform/engine/render/mesh_renderer.h"

namespace scenes::content {

namespace {

using engine::Color;

// Turns 0xRRGGBB into channels from 0 to 1 with alpha 1, so 0x2f5fb3 becomes about (0.18, 0.37,
// 0.70).
Color Rgb(int hex) {
  return Color(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
               static_cast<float>((hex >> 8) & 0xff) / 255.0f,
               static_cast<float>(hex & 0xff) / 255.0f, 1.0f);
}

// --- the disguises: each kind its own silhouette and colours ----------------------------------

Model BuildVase() {
  // After the lip at 0.80 the profile turns down again to 0.74 and in to the axis, which gives the
  // mouth a visible hollow. The gold band is an open strip whose radii, 0.262 to 0.27, stay
  // outside the belly's 0.26; its missing back is hidden by the vase.
  ModelBuilder b;
  // A tall amphora: narrow foot, round belly, slim neck, flared lip.
  b.Add(Lathe({{0, 0},
               {0.10f, 0},
               {0.12f, 0.04f},
               {0.22f, 0.22f},
               {0.26f, 0.36f},
               {0.22f, 0.50f},
               {0.10f, 0.64f},
               {0.08f, 0.70f},
               {0.14f, 0.78f},
               {0.12f, 0.80f},
               {0.06f, 0.74f},
               {0, 0.74f}},
              28),
        Paint(Rgb(0x2f5fb3)));
  // A gold band around the belly.
  b.Add(Lathe({{0.262f, 0.33f}, {0.27f, 0.36f}, {0.262f, 0.39f}}, 28), Paint(Rgb(0xd8b040)));
  return b.Build("Vase");
}

// The shade's profile goes up the outside and down the inside, so its inner wall faces the bulb
// and can be seen from below. The pole ends at 0.05 + 1.25 = 1.30, inside the bulb, which spans
// 1.25 to 1.39.
Model BuildLamp() {
  ModelBuilder b;
  const engine::Material metal = Paint(Rgb(0x303030));
  b.Add(Cone(0.22f, 0.18f, 0.05f, 20), metal);  // the round foot
  b.Add(Cylinder(0.025f, 1.25f, 8), metal, Place(Vector3(0, 0.05f, 0)));
  // An open cone shade, wider at the bottom, in warm fabric.
  b.Add(Lathe({{0.30f, 1.20f}, {0.16f, 1.60f}, {0.15f, 1.60f}, {0.28f, 1.21f}}, 24),
        Paint(Rgb(0xf0dca0)));
  b.Add(Sphere(0.07f, 10, 6), Glow(Rgb(0xfff2c0), 1.2f), Place(Vector3(0, 1.32f, 0)));
  return b.Build("Lamp");
}

Model BuildTelevision() {
  ModelBuilder b;
  const engine::Material wood = Paint(Rgb(0x6b4a2b));
  const engine::Material plastic = Paint(Rgb(0x1c1c1e));
  // A low cabinet with the set on top, the screen facing +Z.
  b.Add(Block(Vector3(0.95f, 0.40f, 0.45f)), wood);
  // Starts at 0.40, the cabinet's height. Its front is at Z 0.15, so the screen, 0.02 thick and
  // centred there, stands out by 0.01.
  b.Add(Block(Vector3(0.90f, 0.58f, 0.30f)), plastic, Place(Vector3(0, 0.40f, 0)));
  b.Add(Block(Vector3(0.78f, 0.46f, 0.02f)), Glow(Rgb(0x4aa8e8), 0.8f),
        Place(Vector3(0, 0.46f, 0.15f)));
  // Two antennae make the old set read at a glance.
  b.Add(Cylinder(0.012f, 0.32f, 6), plastic, Place(Vector3(0.1f, 0.98f, 0), Vector3(0, 0, -25)));
  // The antennae stand on the set's top, 0.40 + 0.58 = 0.98. Opposite angles lean them apart into
  // a V.
  b.Add(Cylinder(0.012f, 0.32f, 6), plastic, Place(Vector3(-0.1f, 0.98f, 0), Vector3(0, 0, 25)));
  return b.Build("Television");
}

Model BuildBottle() {
  ModelBuilder b;
  // Alpha alone is not enough: Paint leaves `transparent` at its default, so the flag is set by
  // hand. It also makes this a different material from the cap and label, which get meshes of
  // their own.
  engine::Material glass = Paint(Color(0.15f, 0.55f, 0.25f, 0.85f));
  glass.transparent = true;
  b.Add(Lathe({{0, 0},
               {0.15f, 0},
               {0.16f, 0.02f},
               {0.16f, 0.34f},
               {0.14f, 0.40f},
               {0.06f, 0.48f},
               {0.05f, 0.56f},
               {0, 0.56f}},
              20),
        glass);
  b.Add(Cylinder(0.055f, 0.04f, 12), Paint(Rgb(0xc02020)), Place(Vector3(0, 0.56f, 0)));
  // Only two points, so this is an open strip round the body. Its radius 0.163 lies just outside
  // the glass at 0.16 to avoid surfaces in the same place.
  b.Add(Lathe({{0.163f, 0.12f}, {0.163f, 0.28f}}, 20), Paint(Rgb(0xf2ead0)));  // the label
  return b.Build("Bottle");
}

Model BuildFlowerPot() {
  ModelBuilder b;
  // Terracotta pot with a rim, dark soil, a round bush of leaves and a few red flowers.
  b.Add(Lathe({{0, 0},
               {0.20f, 0},
               {0.28f, 0.30f},
               {0.34f, 0.31f},
               {0.34f, 0.38f},
               {0.30f, 0.38f},
               {0.30f, 0.36f},
               {0, 0.36f}},
              24),
        Paint(Rgb(0xc0643a)));
  // One material for the three leaf balls, so they merge into a single mesh. The large one reaches
  // down to 0.30, below the pot's inner surface at 0.36, and leaves no gap.
  const engine::Material leaf = Paint(Rgb(0x3f8f34));
  b.Add(Sphere(0.20f, 12, 8), leaf, Place(Vector3(0, 0.50f, 0)));
  b.Add(Sphere(0.14f, 10, 6), leaf, Place(Vector3(0.12f, 0.46f, 0.08f)));
  b.Add(Sphere(0.14f, 10, 6), leaf, Place(Vector3(-0.12f, 0.46f, -0.06f)));
  const engine::Material flower = Paint(Rgb(0xe0304a));
  for (Vector3 at : {Vector3(0.05f, 0.66f, 0.08f), Vector3(-0.10f, 0.62f, 0.10f),
                     Vector3(0.14f, 0.58f, -0.08f), Vector3(-0.04f, 0.64f, -0.12f)})
    b.Add(Sphere(0.05f, 8, 5), flower, Place(at));
  return b.Build("FlowerPot");
}

// --- furniture ------------------------------------------------------------------------------

const Color kWood = Rgb(0x8a5a33), kDarkWood = Rgb(0x5a3a22), kFabric = Rgb(0x7a2f3a),
            kCushion = Rgb(0x9b4450), kLinen = Rgb(0xe8e4da), kBlanket = Rgb(0x3d6a9a),
            kSteel = Rgb(0xb8bcc0), kWhite = Rgb(0xeeeeea), kTop = Rgb(0x505058);

// Four legs under a top of `size` (x, height, z), inset a little.
void Legs(ModelBuilder& b, const Vector3& size, float leg, const engine::Material& m) {
  // The legs' centres lie one leg thickness in from the edge, so half a thickness of the top
  // overhangs. For the table x is 0.8 - 0.07 = 0.73 and the outer side of the leg is at 0.765.
  const float x = size.x / 2 - leg, z = size.z / 2 - leg;
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f})
      b.Add(Block(Vector3(leg, size.y, leg)), m, Place(Vector3(sx * x, 0, sz * z)));
}

// Pieces stand on y = 0 and are centred near the origin, with fronts towards +Z. The height given
// to Legs has to equal the height at which the top is placed, or a gap opens. A new kind needs a
// case here, otherwise it comes out as an empty model.
Model BuildPiece(Piece p) {
  ModelBuilder b;
  switch (p) {
    case Piece::Table:  // 1.6 x 0.75 x 0.9
      b.Add(Block(Vector3(1.6f, 0.05f, 0.9f)), Paint(kWood), Place(Vector3(0, 0.70f, 0)));
      Legs(b, Vector3(1.6f, 0.70f, 0.9f), 0.07f, Paint(kDarkWood));
      return b.Build("Table");
    case Piece::Chair:  // 0.45 x 0.9 x 0.45, the back at -Z
      b.Add(Block(Vector3(0.45f, 0.05f, 0.45f)), Paint(kWood), Place(Vector3(0, 0.42f, 0)));
      Legs(b, Vector3(0.45f, 0.42f, 0.45f), 0.04f, Paint(kDarkWood));
      b.Add(Block(Vector3(0.45f, 0.45f, 0.04f)), Paint(kWood), Place(Vector3(0, 0.47f, -0.2f)));
      return b.Build("Chair");
    case Piece::Sofa:  // 2.0 x 0.85 x 0.9, the back at -Z
      b.Add(Block(Vector3(2.0f, 0.42f, 0.9f)), Paint(kFabric));
      // Starts 0.02 below the seat's upper side so that the two overlap, and ends flush with the
      // seat at Z -0.34 - 0.11 = -0.45.
      b.Add(Block(Vector3(2.0f, 0.45f, 0.22f)), Paint(kFabric), Place(Vector3(0, 0.40f, -0.34f)));
      for (float x : {-0.9f, 0.9f})
        b.Add(Block(Vector3(0.2f, 0.22f, 0.9f)), Paint(kFabric), Place(Vector3(x, 0.42f, 0)));
      for (float x : {-0.4f, 0.4f})
        b.Add(Block(Vector3(0.78f, 0.1f, 0.66f)), Paint(kCushion),
              Place(Vector3(x, 0.42f, 0.1f)));
      return b.Build("Sofa");
    case Piece::Shelf:  // 1.2 x 1.8 x 0.4: boards at 0, 0.6, 1.2, 1.78 (top)
      // These are the undersides of the boards; with 0.04 of thickness their tops lie at 0.04,
      // 0.62, 1.20 and 1.78. The last matches the height of the side walls.
      for (float y : {0.0f, 0.58f, 1.16f, 1.74f})
        b.Add(Block(Vector3(1.2f, 0.04f, 0.4f)), Paint(kWood), Place(Vector3(0, y, 0)));
      for (float x : {-0.58f, 0.58f})
        b.Add(Block(Vector3(0.04f, 1.78f, 0.4f)), Paint(kDarkWood), Place(Vector3(x, 0, 0)));
      b.Add(Block(Vector3(1.2f, 1.78f, 0.02f)), Paint(kDarkWood), Place(Vector3(0, 0, -0.19f)));
      return b.Build("Shelf");
    case Piece::Bed:  // 1.6 x 0.55 x 2.1, the head at -Z
      b.Add(Block(Vector3(1.6f, 0.3f, 2.1f)), Paint(kDarkWood));
      b.Add(Block(Vector3(1.5f, 0.2f, 2.0f)), Paint(kLinen), Place(Vector3(0, 0.3f, 0)));
      // The blanket starts inside the mattress, whose top is at 0.5, and ends at 0.54. Being 0.02
      // wider, it also laps over both sides by 0.01.
      b.Add(Block(Vector3(1.52f, 0.06f, 1.3f)), Paint(kBlanket), Place(Vector3(0, 0.48f, 0.35f)));
      b.Add(Block(Vector3(1.1f, 0.1f, 0.4f)), Paint(kWhite), Place(Vector3(0, 0.5f, -0.75f)));
      b.Add(Block(Vector3(1.6f, 0.9f, 0.08f)), Paint(kDarkWood), Place(Vector3(0, 0, -1.05f)));
      return b.Build("Bed");
    case Piece::Counter:  // 2.0 x 0.9 x 0.6 with a sink
      b.Add(Block(Vector3(2.0f, 0.86f, 0.6f)), Paint(kWhite));
      b.Add(Block(Vector3(2.02f, 0.04f, 0.62f)), Paint(kTop), Place(Vector3(0, 0.86f, 0)));
      // The sink is a thin steel plate lying on the worktop, as the worktop is 0.86 + 0.04 = 0.9
      // high; nothing is cut out of it.
      b.Add(Block(Vector3(0.5f, 0.01f, 0.36f)), Paint(kSteel), Place(Vector3(0.4f, 0.9f, 0)));
      for (float x : {-0.75f, -0.25f, 0.25f, 0.75f})
        b.Add(Block(Vector3(0.3f, 0.02f, 0.02f)), Paint(kSteel), Place(Vector3(x, 0.7f, 0.31f)));
      return b.Build("Counter");
    case Piece::Fridge:  // 0.7 x 1.9 x 0.7
      b.Add(Block(Vector3(0.7f, 1.9f, 0.7f)), Paint(kWhite));
      b.Add(Block(Vector3(0.04f, 0.5f, 0.04f)), Paint(kSteel), Place(Vector3(0.28f, 1.1f, 0.37f)));
      // A dark line across the front at Z 0.35 marks the split between the two doors.
      b.Add(Block(Vector3(0.68f, 0.01f, 0.01f)), Paint(kTop), Place(Vector3(0, 1.2f, 0.355f)));
      return b.Build("Fridge");
    case Piece::Stove:  // 0.7 x 0.9 x 0.6 with four rings
      b.Add(Block(Vector3(0.7f, 0.9f, 0.6f)), Paint(kSteel));
      for (float x : {-0.17f, 0.17f})
        for (float z : {-0.13f, 0.13f})
          b.Add(Cylinder(0.1f, 0.015f, 12), Paint(Rgb(0x202020)), Place(Vector3(x, 0.9f, z)));
      b.Add(Block(Vector3(0.5f, 0.3f, 0.01f)), Paint(Rgb(0x202020)),
            Place(Vector3(0, 0.35f, 0.3f)));
      return b.Build("Stove");
    case Piece::TvStand:  // 1.4 x 0.5 x 0.45
      b.Add(Block(Vector3(1.4f, 0.5f, 0.45f)), Paint(kDarkWood));
      b.Add(Block(Vector3(0.6f, 0.3f, 0.01f)), Paint(kWood), Place(Vector3(-0.3f, 0.1f, 0.225f)));
      return b.Build("TvStand");
    case Piece::Desk:  // 1.3 x 0.75 x 0.65
      b.Add(Block(Vector3(1.3f, 0.04f, 0.65f)), Paint(kWood), Place(Vector3(0, 0.71f, 0)));
      // The cupboard on one side covers X 0.23 to 0.63 and the thin board on the other -0.64 to
      // -0.60, leaving the knee room between them.
      b.Add(Block(Vector3(0.4f, 0.71f, 0.6f)), Paint(kDarkWood), Place(Vector3(0.43f, 0, 0)));
      b.Add(Block(Vector3(0.04f, 0.71f, 0.6f)), Paint(kDarkWood), Place(Vector3(-0.62f, 0, 0)));
      return b.Build("Desk");
    case Piece::Wardrobe:  // 1.2 x 2.0 x 0.6
      b.Add(Block(Vector3(1.2f, 2.0f, 0.6f)), Paint(kDarkWood));
      b.Add(Block(Vector3(0.01f, 1.9f, 0.01f)), Paint(kWood), Place(Vector3(0, 0.05f, 0.305f)));
      for (float x : {-0.08f, 0.08f})
        b.Add(Block(Vector3(0.03f, 0.2f, 0.03f)), Paint(kSteel), Place(Vector3(x, 1.0f, 0.31f)));
      return b.Build("Wardrobe");
    case Piece::Rug:  // 2.4 x 0.01 x 1.6
      b.Add(Block(Vector3(2.4f, 0.01f, 1.6f)), Paint(Rgb(0xa04a2a)));
      // Both layers stand on the floor, and the inner one is 0.002 taller. Equal heights would put
      // two colours in the same plane and make them flicker.
      b.Add(Block(Vector3(2.0f, 0.012f, 1.2f)), Paint(Rgb(0xd8b070)));
      return b.Build("Rug");
    case Piece::Tree: {  // a trunk and three stacked crowns, 5 m tall
      b.Add(Cylinder(0.18f, 1.8f, 10), Paint(Rgb(0x6a4a2a)));
      const engine::Material crown = Paint(Rgb(0x2e6b2a));
      // Each crown starts below the tip of the one beneath: they span 1.4 to 3.2, 2.3 to 3.9 and
      // 3.3 to 4.8. The trunk ends at 1.8, inside the first. All three share one material and
      // become one mesh.
      b.Add(Cone(1.6f, 0, 1.8f, 14), crown, Place(Vector3(0, 1.4f, 0)));
      b.Add(Cone(1.25f, 0, 1.6f, 14), crown, Place(Vector3(0, 2.3f, 0)));
      b.Add(Cone(0.9f, 0, 1.5f, 14), crown, Place(Vector3(0, 3.3f, 0)));
      return b.Build("Tree");
    }
    case Piece::Bush:
      // A sphere scaled unevenly: 0.72 wide to each side and 0.48 up and down. Centred at 0.45 it
      // sinks 0.03 into the ground, so no gap shows under it.
      b.Add(Sphere(0.6f, 12, 8), Paint(Rgb(0x3a7a30)), Place(Vector3(0, 0.45f, 0), Vector3(0),
                                                            Vector3(1.2f, 0.8f, 1.0f)));
      return b.Build("Bush");
    case Piece::Fence: {  // a 2 m section along X, 1.1 m tall
      const engine::Material paint = Paint(Rgb(0xf0efe8));
      // Seven pickets from -0.9 to 0.9. The limit lies well between 0.9 and the next step at 1.2,
      // so rounding in x cannot change their number.
      for (float x = -0.9f; x < 1.0f; x += 0.3f)
        b.Add(Block(Vector3(0.1f, 1.1f, 0.05f)), paint, Place(Vector3(x, 0, 0)));
      for (float y : {0.3f, 0.8f})
        b.Add(Block(Vector3(2.0f, 0.1f, 0.04f)), paint, Place(Vector3(0, y, -0.045f)));
      return b.Build("Fence");
    }
    case Piece::Count:
      break;
  }
  return b.Build("Nothing");
}

// --- the hunters ----------------------------------------------------------------------------

const std::array<Color, 2> kUniform = {Rgb(0x2b3a55), Rgb(0x4f5a2c)};  // swat, ranger

// Each part has its joint at the origin, so that turning the part swings it about that joint.
// Limbs therefore hang into negative Y, while torso and head rise from it.
Model BuildFigure(FigurePart part, int team) {
  ModelBuilder b;
  const Color uniform = kUniform[static_cast<size_t>(team) % kUniform.size()];
  const engine::Material skin = Paint(Rgb(0xd9a27a)), cloth = Paint(uniform),
                         gear = Paint(Rgb(0x222222));
  switch (part) {
    case FigurePart::Torso:  // from the hips (origin) up to the shoulders, 0.7 m
      b.Add(Block(Vector3(0.44f, 0.62f, 0.26f)), cloth, Place(Vector3(0, 0.05f, 0)));
      b.Add(Block(Vector3(0.46f, 0.36f, 0.3f)), gear, Place(Vector3(0, 0.3f, 0)));  // the vest
      b.Add(Block(Vector3(0.46f, 0.08f, 0.28f)), gear, Place(Vector3(0, -0.03f, 0)));  // belt
      return b.Build("Figure/Torso");
    case FigurePart::Head:  // from the neck (origin) up
      b.Add(Cylinder(0.06f, 0.08f, 8), skin);
      b.Add(Sphere(0.13f, 12, 8), skin, Place(Vector3(0, 0.18f, 0)));
      b.Add(Lathe({{0.145f, 0.2f}, {0.14f, 0.27f}, {0.09f, 0.33f}, {0, 0.34f}}, 12), cloth,
            Place(Vector3(0, 0.0f, 0)));  // the helmet or cap
      b.Add(Block(Vector3(0.18f, 0.04f, 0.02f)), gear, Place(Vector3(0, 0.19f, 0.125f)));
      return b.Build("Figure/Head");
    case FigurePart::UpperArm:  // hanging from the shoulder (origin) down 0.3 m
      // Capsule stands on y = 0, so it is lowered: it spans -0.32 to +0.02. The 0.02 above the
      // joint overlaps the neighbouring part and keeps the shoulder closed when the arm bends.
      b.Add(Capsule(0.06f, 0.34f, 8, 2), cloth, Place(Vector3(0, -0.32f, 0)));
      return b.Build("Figure/UpperArm");
    case FigurePart::LowerArm:  // hanging from the elbow (origin) down, the hand at the end
      b.Add(Capsule(0.05f, 0.3f, 8, 2), cloth, Place(Vector3(0, -0.28f, 0)));
      b.Add(Sphere(0.055f, 8, 5), skin, Place(Vector3(0, -0.31f, 0)));
      return b.Build("Figure/LowerArm");
    case FigurePart::Leg:  // hanging from the hip (origin) down to the sole, 0.95 m
      b.Add(Capsule(0.085f, 0.85f, 8, 2), cloth, Place(Vector3(0, -0.87f, 0)));
      // The boot's underside is at -0.95, the length of the whole leg. Shifted 0.04 forward, it
      // reaches 0.17 in front of the ankle and 0.09 behind.
      b.Add(Block(Vector3(0.13f, 0.1f, 0.26f)), gear, Place(Vector3(0, -0.95f, 0.04f)));
      return b.Build("Figure/Leg");
    case FigurePart::Count:
      break;
  }
  return b.Build("Nothing");
}

// Lengths by look: pistol, shotgun, rifle, sniper, carbine.
constexpr float kBarrel[] = {0.18f, 0.55f, 0.42f, 0.7f, 0.36f};
// Indexed by the same look as kBarrel. A new look needs an entry in both tables, a higher
// kGunLooks and another model in GunModel.
constexpr float kGunBody[] = {0.16f, 0.35f, 0.32f, 0.38f, 0.34f};
constexpr int kGunLooks = 5;

// Keeps table lookups in range: anything outside 0 to 4 becomes 2, the rifle, so -1 and 7 both
// look like a rifle.
int GunKind(int type) {
  return type < 0 || type >= kGunLooks ? 2 : type;
}

// The grip is at the origin and the muzzle points to +Z. The body runs from -0.05 to its length -
// 0.05, and the barrel starts there. For the rifle that is 0.27, with the muzzle at 0.27 + 0.42 =
// 0.69. GunLength repeats this sum, so moving the barrel means changing it too.
Model BuildGun(int type) {
  ModelBuilder b;
  const engine::Material black = Paint(Rgb(0x1e1e1e)), metal = Paint(Rgb(0x55585c)),
                         wood = Paint(kWood);
  const float* barrel = kBarrel;
  const float* body = kGunBody;
  const int t = GunKind(type);
  b.Add(Box(Vector3(0.05f, 0.08f, body[t])), black, Place(Vector3(0, 0.03f, body[t] / 2 - 0.05f)));
  b.Add(Box(Vector3(0.035f, 0.12f, 0.05f)), black, Place(Vector3(0, -0.05f, 0), Vector3(-15, 0, 0)));
  b.Add(Cylinder(0.014f, barrel[t], 8), metal,
        Place(Vector3(0, 0.04f, body[t] - 0.05f), Vector3(90, 0, 0)));
  if (t > 0)  // the stock of the long guns
    b.Add(Box(Vector3(0.045f, 0.09f, 0.26f)), t == 1 || t == 2 ? wood : black,
          Place(Vector3(0, 0.0f, -0.17f)));
  if (t == 2) {
    // A curved magazine (two boxes bending forward) and a wooden handguard.
    b.Add(Box(Vector3(0.035f, 0.09f, 0.05f)), black,
          Place(Vector3(0, -0.04f, 0.15f), Vector3(-10, 0, 0)));
    b.Add(Box(Vector3(0.035f, 0.09f, 0.05f)), black,
          Place(Vector3(0, -0.12f, 0.18f), Vector3(-30, 0, 0)));
    b.Add(Box(Vector3(0.055f, 0.05f, 0.14f)), wood, Place(Vector3(0, 0.03f, body[t] - 0.02f)));
  }
  if (t == 4) {
    // A straight magazine, a carry handle over the body and a grey handguard.
    b.Add(Box(Vector3(0.035f, 0.15f, 0.05f)), black, Place(Vector3(0, -0.08f, 0.14f)));
    b.Add(Box(Vector3(0.02f, 0.04f, 0.16f)), black, Place(Vector3(0, 0.1f, 0.12f)));
    b.Add(Box(Vector3(0.06f, 0.06f, 0.16f)), metal, Place(Vector3(0, 0.03f, body[t] - 0.02f)));
  }
  if (t == 3)
    b.Add(Cylinder(0.025f, 0.26f, 10), black,
          Place(Vector3(0, 0.1f, 0.0f), Vector3(90, 0, 0)));  // the scope
  // Uses the corrected look, so the name agrees with the shape even when the given type was out of
  // range.
  return b.Build("Gun/" + std::to_string(t));
}

// The flash's cone points along +Z from the origin, so it is to be placed at the muzzle. Unlit and
// without shadows, it is drawn as light rather than as a solid thing; strength 3 lifts its
// emission to (3.0, 2.4, 0.9).
Model BuildMuzzleFlash() {
  ModelBuilder b;
  engine::Material flash = Glow(Color(1.0f, 0.8f, 0.3f, 0.9f), 3.0f);
  flash.transparent = true;
  flash.unlit = true;
  flash.castShadows = false;
  b.Add(Cone(0.05f, 0, 0.18f, 8), flash, Place(Vector3(0), Vector3(90, 0, 0)));
  b.Add(Sphere(0.045f, 8, 5), flash);
  return b.Build("MuzzleFlash");
}

// Builds a model for each value of E on the first call and returns the one asked for. E must
// number its values from 0 without gaps and end with Count, and Count itself is not a valid key.
// The table belongs to the pair of types E and F, not to the function passed: a second builder
// with the same signature for the same E would get the first one's models.
template <class E, class F>
const Model& Cached(E key, F build) {
  static const auto all = [&] {
    std::array<Model, static_cast<size_t>(E::Count)> a;
    for (size_t i = 0; i < a.size(); ++i) a[i] = build(static_cast<E>(i));
    return a;
  }();
  return all[static_cast<size_t>(key)];
}

}  // namespace

// Reduces an object's name to its kind: keeps the leading letters, then drops a closing "Fixed".
// "VaseFixed12" gives "Vase" and "Lamp (3)" gives "Lamp"; a name starting with a digit gives an
// empty string.
std::string DisguiseKind(const std::string& name) {
  size_t end = 0;
  while (end < name.size() && std::isalpha(static_cast<unsigned char>(name[end]))) ++end;
  std::string kind = name.substr(0, end);
  constexpr std::string_view kFixed = "Fixed";
  // Strictly longer, so a name that is only "Fixed" is kept instead of becoming empty.
  if (kind.size() > kFixed.size() && kind.ends_with(kFixed))
    kind.resize(kind.size() - kFixed.size());
  return kind;
}

// Accepts a full object name as well as a bare kind, since it passes the text through
// DisguiseKind. The result is null for an unknown kind, so callers must check it; otherwise it
// points to a static model that they must not delete. Comparison is case-sensitive.
const Model* DisguiseModel(const std::string& kind) {
  static const Model vase = BuildVase(), lamp = BuildLamp(), tv = BuildTelevision(),
                     bottle = BuildBottle(), pot = BuildFlowerPot();
  const std::string k = DisguiseKind(kind);
  if (k == "Vase") return &vase;
  if (k == "Lamp") return &lamp;
  if (k == "Television") return &tv;
  if (k == "Bottle") return &bottle;
  if (k == "FlowerPot") return &pot;
  return nullptr;
}

// The first call builds all the furniture; later ones only look it up. Piece::Count must not be
// passed.
const Model& PieceModel(Piece piece) {
  return Cached(piece, BuildPiece);
}

const Model& FigureModel(FigurePart part, int team) {
  using Set = std::array<Model, static_cast<size_t>(FigurePart::Count)>;
  // Builds a full set of parts for one team. Two sets exist, matching the two entries of kUniform.
  const auto make = [](int t) {
    Set a;
    for (size_t i = 0; i < a.size(); ++i) a[i] = BuildFigure(static_cast<FigurePart>(i), t);
    return a;
  };
  static const std::array<Set, 2> sets = {make(0), make(1)};
  // Even teams use the first set and odd ones the second. Comparing with 0 also covers negative
  // teams, as -1 % 2 is -1 in C++ and would be a bad index.
  return sets[static_cast<size_t>(team % 2 == 0 ? 0 : 1)][static_cast<size_t>(part)];
}

// The name "M4" wins over the animation type, because its look differs from what the type alone
// would choose. The result lies between 0 and 4.
int GunLook(int animationType, const std::string& name) {
  return name == "M4" ? 4 : GunKind(animationType);
}

const Model& GunModel(int look) {
  static const std::array<Model, kGunLooks> guns = {BuildGun(0), BuildGun(1), BuildGun(2),
                                                    BuildGun(3), BuildGun(4)};
  return guns[static_cast<size_t>(GunKind(look))];
}

// Distance from the grip at the origin to the muzzle, for instance 0.16 - 0.05 + 0.18 = 0.29 for
// the pistol. The 0.05 is the piece of body behind the origin in BuildGun.
float GunLength(int look) {
  const int t = GunKind(look);
  return kGunBody[t] - 0.05f + kBarrel[t];
}

const Model& MuzzleFlashModel() {
  static const Model flash = BuildMuzzleFlash();
  return flash;
}

// Adds one renderer per material and removes nothing, so showing a second model on the same object
// draws both. The mesh handles are shared with the stored model, so changing a mesh through one
// object would change it for the others too.
void Show(engine::GameObject& object, const Model& model) {
  for (const ModelPart& part : model.parts) {
    auto& r = object.AddComponent<engine::MeshRenderer>();
    r.mesh = part.mesh;
    r.material = part.material;
  }
}

}  // namespace scenes::content
