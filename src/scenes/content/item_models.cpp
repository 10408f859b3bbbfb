/*
 * Builds the looks of level items from coloured primitives and hands them out as shared, read-only
 * models. Build maps an item kind to a recipe of pieces, going through Barrel and Car for the
 * families that differ only in colour and size. ItemModel runs Build for the whole table on its
 * first call and serves from that table afterwards. Car bodies come without wheels: WheelModel is
 * a separate model and CarWheels gives its spots, using sizes from ShapeOf that have to agree with
 * those Build passes to Car.
 */
#include "scenes/content/item_models.h"

#include <array>
#include <mutex>

namespace scenes::content {

namespace {

using data::ItemId;
using engine::Color;

// Unpacks 0xRRGGBB into channels from 0 to 1 with full alpha: 0xff7a20 gives red 255/255 = 1.0,
// green 122/255 = 0.48 and blue 32/255 = 0.13.
Color Rgb(int hex) {
  return Color(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
               static_cast<float>((hex >> 8) & 0xff) / 255.0f,
               static_cast<float>(hex & 0xff) / 255.0f, 1.0f);
}

const Color kWood = Rgb(0x9a6b3f), kDarkWood = Rgb(0x5c3b22), kSteel = Rgb(0xa8adb3),
            kBlack = Rgb(0x1e1e20), kGlass = Rgb(0x8fc4d8);

// The profile starts and ends at radius 0, so the barrel is closed at both ends. The slight bulge
// at mid-height turns the side by under 8 degrees, which Lathe shades as one smooth curve.
Model Barrel(const Color& color, const char* name) {
  ModelBuilder b;
  b.Add(Lathe({{0, 0}, {0.28f, 0}, {0.31f, 0.45f}, {0.28f, 0.9f}, {0, 0.9f}}, 20), Paint(color));
  // The hoops need a radius above the belly's 0.31, or they would vanish inside the barrel. Both
  // share one steel material and so end up in a single mesh.
  for (float y : {0.25f, 0.65f})
    b.Add(Cylinder(0.315f, 0.04f, 20), Paint(kSteel), Place(Vector3(0, y, 0)));
  return b.Build(name);
}

// Body, cabin, windows, lights; wheels apart. Sizes in metres: length along Z.
Model Car(const Color& paint, float length, float width, float bodyH, float cabinH,
          float cabinLen, float cabinOffset, bool openBed, const char* name) {
  // A negative cabinOffset moves the cabin towards the tail, as +Z is the front. The body hangs
  // 0.3 above the ground to leave room for the separate wheels.
  ModelBuilder b;
  const float ground = 0.3f;
  b.Add(Block(Vector3(width, bodyH, length)), Paint(paint), Place(Vector3(0, ground, 0)));
  // The upper edge of the body, from which cabin, lamps and bed are measured: 0.3 + 0.6 = 0.9 for
  // the sedan.
  const float top = ground + bodyH;
  b.Add(Block(Vector3(width * 0.92f, cabinH, cabinLen)), Paint(paint),
        Place(Vector3(0, top, cabinOffset)));
  // Glass all round the cabin, just outside its faces.
  b.Add(Block(Vector3(width * 0.94f, cabinH * 0.7f, cabinLen * 0.9f)), Paint(kGlass),
        Place(Vector3(0, top + cabinH * 0.15f, cabinOffset)));
  // Box is centred on its position, unlike Block. A lamp 0.03 thick placed 0.01 beyond the end
  // therefore reaches 0.025 out of the body, while its back stays sunk in it.
  for (float x : {-width * 0.35f, width * 0.35f}) {
    b.Add(Box(Vector3(0.25f, 0.12f, 0.03f)), Glow(Rgb(0xfff4c8), 0.8f),
          Place(Vector3(x, top - 0.15f, length / 2 + 0.01f)));
    b.Add(Box(Vector3(0.25f, 0.1f, 0.03f)), Glow(Rgb(0xd02020), 0.6f),
          Place(Vector3(x, top - 0.15f, -length / 2 - 0.01f)));
  }
  // The bumpers are 0.04 wider than the body, so 0.02 shows at either side.
  b.Add(Box(Vector3(width + 0.04f, 0.12f, 0.08f)), Paint(kBlack),
        Place(Vector3(0, ground + 0.1f, length / 2)));
  b.Add(Box(Vector3(width + 0.04f, 0.12f, 0.08f)), Paint(kBlack),
        Place(Vector3(0, ground + 0.1f, -length / 2)));
  // The dark plate rises 0.01 above the body to be seen. It covers Z from -0.475 to -0.125 of the
  // length; on the pickup that is -2.47 to -0.65, clear of the cabin, which starts at 0.
  if (openBed)
    b.Add(Block(Vector3(width * 0.85f, 0.05f, length * 0.35f)), Paint(kBlack),
          Place(Vector3(0, top - 0.04f, -length * 0.3f)));
  return b.Build(name);
}

// The part of a car's measurements that the wheel spots depend on.
struct CarShape {
  float length, width;
};
// These numbers repeat the length and width given to Car in Build. Change both together, or the
// wheels will no longer line up with the body. A kind that is not a car also gets the default
// size, so ask IsCar first.
CarShape ShapeOf(ItemId kind) {
  switch (kind) {
    case ItemId::van: return {4.8f, 1.9f};
    case ItemId::suv: return {4.6f, 1.9f};
    case ItemId::pickup: return {5.2f, 1.9f};
    case ItemId::compact: return {3.6f, 1.6f};
    default: return {4.4f, 1.75f};  // sedan, hybrid, cars
  }
}

// Each case returns its own finished model, so the builder is still empty when a kind without a
// case reaches the fallback at the end.
Model Build(ItemId kind) {
  ModelBuilder b;
  switch (kind) {
    case ItemId::bottle:
      b.Add(Lathe({{0, 0}, {0.07f, 0}, {0.07f, 0.2f}, {0.03f, 0.28f}, {0.02f, 0.34f}, {0, 0.34f}}, 14),
            Paint(Rgb(0x2f7a3a)));
      return b.Build("Bottle");
    case ItemId::food_basket:
      // The top radius is larger than the bottom one, so the basket widens upwards. Cone closes it
      // with a lid at 0.28, and the fruit are sunk partly into that lid.
      b.Add(Cone(0.22f, 0.3f, 0.28f, 16), Paint(Rgb(0xc49a5a)));
      b.Add(Sphere(0.09f, 10, 6), Paint(Rgb(0xd83a2a)), Place(Vector3(-0.08f, 0.3f, 0)));
      b.Add(Sphere(0.08f, 10, 6), Paint(Rgb(0xe8c02a)), Place(Vector3(0.1f, 0.3f, 0.05f)));
      b.Add(Sphere(0.08f, 10, 6), Paint(Rgb(0x5aa83a)), Place(Vector3(0.02f, 0.31f, -0.1f)));
      return b.Build("FoodBasket");
    case ItemId::beans_jar:
      b.Add(Cylinder(0.12f, 0.3f, 16), Paint(Rgb(0xb05030)));
      b.Add(Cylinder(0.125f, 0.05f, 16), Paint(kSteel), Place(Vector3(0, 0.3f, 0)));
      return b.Build("BeansJar");
    case ItemId::books: {
      const Color covers[] = {Rgb(0x8a2a2a), Rgb(0x2a4a8a), Rgb(0x2a7a4a), Rgb(0xc0902a)};
      // Each book lies 0.06 higher and is turned 8 degrees further than the one below, giving 0,
      // 8, 16 and 24 degrees; odd ones also shift by 0.01 to look casually stacked.
      for (int i = 0; i < 4; ++i)
        b.Add(Block(Vector3(0.3f, 0.06f, 0.22f)), Paint(covers[i]),
              Place(Vector3(0.01f * static_cast<float>(i % 2), 0.06f * static_cast<float>(i), 0),
                    Vector3(0, 8.0f * static_cast<float>(i), 0)));
      return b.Build("Books");
    }
    case ItemId::flower_plant:
      b.Add(Cone(0.15f, 0.2f, 0.3f, 16), Paint(Rgb(0xb8603a)));
      b.Add(Sphere(0.3f, 12, 8), Paint(Rgb(0x3f8f3a)), Place(Vector3(0, 0.55f, 0)));
      // Turns one offset about Y in steps of 120 degrees. The flowers sit about 0.27 from the
      // centre of the bush, so with their radius of 0.07 they poke out of its 0.3 sphere.
      for (float a : {0.0f, 120.0f, 240.0f})
        b.Add(Sphere(0.07f, 8, 5), Paint(Rgb(0xe84a8a)),
              Place(engine::Euler(0, a, 0) * Vector3(0.22f, 0.7f, 0)));
      return b.Build("FlowerPlant");
    case ItemId::painting:
      b.Add(Block(Vector3(1.0f, 0.75f, 0.06f)), Paint(Rgb(0xc09a40)));
      // The layers step forward in depth to avoid faces in the same plane: the frame ends at Z
      // 0.03, the sky at 0.045 and the meadow at 0.0465.
      b.Add(Block(Vector3(0.86f, 0.61f, 0.02f)), Paint(Rgb(0x4a7ab0)), Place(Vector3(0, 0.07f, 0.035f)));
      b.Add(Block(Vector3(0.86f, 0.25f, 0.021f)), Paint(Rgb(0x4f9a40)), Place(Vector3(0, 0.07f, 0.036f)));
      b.Add(Sphere(0.07f, 10, 6), Paint(Rgb(0xf0d040)), Place(Vector3(0.25f, 0.5f, 0.05f)));
      return b.Build("Painting");
    case ItemId::cup_board:
      b.Add(Block(Vector3(1.0f, 1.6f, 0.45f)), Paint(kWood));
      // The cupboard's front is at 0.45 / 2 = 0.225. A strip 0.01 deep centred on 0.23 starts
      // exactly there and reads as the gap between two doors.
      b.Add(Block(Vector3(0.01f, 1.5f, 0.01f)), Paint(kDarkWood), Place(Vector3(0, 0.05f, 0.23f)));
      for (float x : {-0.07f, 0.07f})
        b.Add(Sphere(0.025f, 8, 5), Paint(kSteel), Place(Vector3(x, 0.85f, 0.24f)));
      return b.Build("CupBoard");
    case ItemId::dust_bean:
      b.Add(Cone(0.17f, 0.2f, 0.45f, 16), Paint(Rgb(0x5a6a7a)));
      b.Add(Cylinder(0.21f, 0.04f, 16), Paint(kBlack), Place(Vector3(0, 0.45f, 0)));
      return b.Build("DustBean");
    case ItemId::hydrants:
      b.Add(Cylinder(0.14f, 0.7f, 14), Paint(Rgb(0xd02a20)));
      b.Add(Sphere(0.15f, 12, 6), Paint(Rgb(0xd02a20)), Place(Vector3(0, 0.7f, 0)));
      b.Add(Cylinder(0.06f, 0.35f, 10), Paint(Rgb(0xe0b020)), Place(Vector3(-0.17f, 0.45f, 0), Vector3(0, 0, 90)));
      return b.Build("Hydrant");
    case ItemId::trashbins:
      b.Add(Block(Vector3(0.6f, 1.0f, 0.7f)), Paint(Rgb(0x2f6a3a)));
      b.Add(Block(Vector3(0.64f, 0.06f, 0.74f)), Paint(Rgb(0x245030)), Place(Vector3(0, 1.0f, 0)));
      for (float x : {-0.22f, 0.22f})
        b.Add(Cylinder(0.08f, 0.05f, 10), Paint(kBlack), Place(Vector3(x, 0.08f, -0.38f), Vector3(0, 0, 90)));
      return b.Build("TrashBin");
    case ItemId::aircondition:
      b.Add(Block(Vector3(0.9f, 0.65f, 0.35f)), Paint(Rgb(0xe8e8e4)));
      b.Add(Cylinder(0.24f, 0.02f, 18), Paint(Rgb(0x505050)), Place(Vector3(-0.15f, 0.32f, 0.18f), Vector3(90, 0, 0)));
      for (float y = 0.1f; y < 0.6f; y += 0.1f)
        b.Add(Block(Vector3(0.25f, 0.02f, 0.01f)), Paint(Rgb(0x707070)), Place(Vector3(0.28f, y, 0.18f)));
      return b.Build("AirCondition");
    case ItemId::redbarrel: return Barrel(Rgb(0xc02a20), "RedBarrel");
    case ItemId::bluebarrel: return Barrel(Rgb(0x2a50b0), "BlueBarrel");
    case ItemId::whitebarrel: return Barrel(Rgb(0xe4e4e0), "WhiteBarrel");
    case ItemId::barrel: return Barrel(Rgb(0x4f6a3a), "Barrel");
    case ItemId::mailbox:
      b.Add(Block(Vector3(0.08f, 1.0f, 0.08f)), Paint(kDarkWood));
      b.Add(Block(Vector3(0.3f, 0.3f, 0.5f)), Paint(Rgb(0x2a50a0)), Place(Vector3(0, 1.0f, 0)));
      b.Add(Block(Vector3(0.03f, 0.2f, 0.08f)), Paint(Rgb(0xd02020)), Place(Vector3(0.17f, 1.15f, -0.1f)));
      return b.Build("MailBox");
    case ItemId::wind_shade:
      // The canopy tilts about the middle of its underside, so the edge at +Z drops by about 0.5 *
      // sin(15) = 0.13 and the rear one rises as much.
      b.Add(Block(Vector3(1.6f, 0.05f, 1.0f)), Paint(Rgb(0xd84a3a)), Place(Vector3(0, 2.0f, 0), Vector3(15, 0, 0)));
      for (float x : {-0.75f, 0.75f})
        b.Add(Block(Vector3(0.05f, 2.0f, 0.05f)), Paint(kSteel), Place(Vector3(x, 0, 0)));
      return b.Build("WindShade");
    case ItemId::water_pipe:
      b.Add(Cylinder(0.1f, 2.0f, 12), Paint(Rgb(0x7a8a9a)));
      b.Add(Cylinder(0.13f, 0.1f, 12), Paint(Rgb(0x505a64)), Place(Vector3(0, 0.9f, 0)));
      return b.Build("WaterPipe");
    case ItemId::powerbox:
      b.Add(Block(Vector3(0.7f, 1.1f, 0.4f)), Paint(Rgb(0x8a9a7a)));
      b.Add(Block(Vector3(0.2f, 0.2f, 0.01f)), Paint(Rgb(0xf0d020)), Place(Vector3(0, 0.7f, 0.205f)));
      return b.Build("PowerBox");
    case ItemId::tyre:
      // Turning by 90 degrees about X lays the cylinder along Z. The height 0.36 equals the
      // radius, so the tyre touches the ground, and -0.125 is half its thickness, which centres
      // it.
      b.Add(Cylinder(0.36f, 0.25f, 18), Paint(kBlack), Place(Vector3(0, 0.36f, -0.125f), Vector3(90, 0, 0)));
      b.Add(Cylinder(0.18f, 0.27f, 12), Paint(kSteel), Place(Vector3(0, 0.36f, -0.135f), Vector3(90, 0, 0)));
      return b.Build("Tyre");
    case ItemId::wood_chair:
      b.Add(Block(Vector3(0.45f, 0.05f, 0.45f)), Paint(kWood), Place(Vector3(0, 0.45f, 0)));
      for (float x : {-0.2f, 0.2f})
        for (float z : {-0.2f, 0.2f})
          b.Add(Block(Vector3(0.04f, 0.45f, 0.04f)), Paint(kDarkWood), Place(Vector3(x, 0, z)));
      b.Add(Block(Vector3(0.45f, 0.5f, 0.04f)), Paint(kWood), Place(Vector3(0, 0.5f, -0.2f)));
      return b.Build("WoodChair");
    case ItemId::wood_teble:
      b.Add(Block(Vector3(1.2f, 0.06f, 0.8f)), Paint(kWood), Place(Vector3(0, 0.72f, 0)));
      for (float x : {-0.52f, 0.52f})
        for (float z : {-0.32f, 0.32f})
          b.Add(Block(Vector3(0.06f, 0.72f, 0.06f)), Paint(kDarkWood), Place(Vector3(x, 0, z)));
      return b.Build("WoodTable");
    case ItemId::umbrella:
      b.Add(Cylinder(0.03f, 2.1f, 8), Paint(kSteel));
      // The canopy spans 1.75 to 2.2, so the pole's end at 2.1 stays hidden inside it.
      b.Add(Cone(1.1f, 0.05f, 0.45f, 16), Paint(Rgb(0xe8d040)), Place(Vector3(0, 1.75f, 0)));
      b.Add(Cylinder(0.3f, 0.08f, 12), Paint(kBlack));
      return b.Build("Umbrella");
    case ItemId::boundry:
      b.Add(Block(Vector3(2.0f, 0.08f, 0.06f)), Paint(Rgb(0xe8e4dc)), Place(Vector3(0, 0.45f, 0)));
      b.Add(Block(Vector3(2.0f, 0.08f, 0.06f)), Paint(Rgb(0xe8e4dc)), Place(Vector3(0, 0.85f, 0)));
      // The limit 0.91 leaves room for rounding that builds up in x, so that the seventh picket at
      // 0.9 is not lost.
      for (float x = -0.9f; x <= 0.91f; x += 0.3f)
        b.Add(Block(Vector3(0.08f, 1.0f, 0.04f)), Paint(Rgb(0xf4f0e8)), Place(Vector3(x, 0, 0.05f)));
      return b.Build("Fence");
    // Arguments after the colour: length, width, body height, cabin height, cabin length, cabin
    // offset, open bed. The first two must match ShapeOf.
    case ItemId::van: return Car(Rgb(0xe8e8e8), 4.8f, 1.9f, 0.9f, 1.0f, 3.6f, -0.5f, false, "Van");
    case ItemId::suv: return Car(Rgb(0x2a3a5a), 4.6f, 1.9f, 0.8f, 0.75f, 2.6f, -0.3f, false, "SUV");
    case ItemId::sedan: return Car(Rgb(0xb02a2a), 4.4f, 1.75f, 0.6f, 0.55f, 2.2f, -0.2f, false, "Sedan");
    case ItemId::pickup: return Car(Rgb(0x3a6a3a), 5.2f, 1.9f, 0.75f, 0.7f, 1.8f, 0.9f, true, "Pickup");
    case ItemId::hybrid: return Car(Rgb(0x5ab0c8), 4.4f, 1.75f, 0.6f, 0.6f, 2.4f, -0.1f, false, "Hybrid");
    case ItemId::compact: return Car(Rgb(0xe8b020), 3.6f, 1.6f, 0.6f, 0.6f, 2.0f, -0.1f, false, "Compact");
    case ItemId::cars: return Car(Rgb(0x707880), 4.4f, 1.75f, 0.6f, 0.55f, 2.2f, -0.2f, false, "Car");
  }
  // A kind without a recipe shows as a bright magenta cube, easy to spot in a level.
  b.Add(Block(Vector3(0.5f)), Paint(Rgb(0xff00ff)));
  return b.Build("Item");
}

}  // namespace

// Lists the same kinds that Build makes with Car; a new car kind has to be added in both places.
bool IsCar(ItemId kind) {
  switch (kind) {
    case ItemId::van: case ItemId::suv: case ItemId::sedan: case ItemId::pickup:
    case ItemId::hybrid: case ItemId::compact: case ItemId::cars: return true;
    default: return false;
  }
}

// The first call builds all kinds, and other threads arriving meanwhile wait in call_once.
// Afterwards the table is only read, so the returned reference stays valid until the program ends.
// The kind is used as an index unchecked and must lie below kItemKindCount.
const Model& ItemModel(ItemId kind) {
  static std::array<Model, data::kItemKindCount> models;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < data::kItemKindCount; ++i) models[static_cast<size_t>(i)] = Build(static_cast<ItemId>(i));
  });
  return models[static_cast<size_t>(kind)];
}

// One shared material, made on first use; callers get a reference to it rather than their own
// copy.
const engine::Material& BurntCarMaterial() {
  static const engine::Material burnt = Paint(Rgb(0x2a2622));
  return burnt;
}

const Model& WheelModel() {
  static const Model wheel = [] {
    ModelBuilder b;
    // Axle along X, centred on the origin.
    b.Add(Cylinder(0.33f, 0.24f, 16), Paint(kBlack), Place(Vector3(-0.12f, 0, 0), Vector3(0, 0, -90)));
    // The hub is 0.26 wide against the tyre's 0.24, so it shows 0.01 on both sides. Starting at
    // minus half the width keeps each cylinder centred on the origin.
    b.Add(Cylinder(0.17f, 0.26f, 10), Paint(kSteel), Place(Vector3(-0.13f, 0, 0), Vector3(0, 0, -90)));
    return b.Build("Wheel");
  }();
  return wheel;
}

const Model& FireModel() {
  static const Model fire = [] {
    ModelBuilder b;
    // A top radius of 0 makes pointed flames. The two thinner cones are taller than this one, so
    // their brighter tips rise out of it.
    b.Add(Cone(0.9f, 0.0f, 1.6f, 12), Glow(Rgb(0xff7a20), 2.0f));
    b.Add(Cone(0.5f, 0.0f, 2.2f, 10), Glow(Rgb(0xffd040), 2.5f), Place(Vector3(0.3f, 0, 0.4f)));
    b.Add(Cone(0.4f, 0.0f, 1.8f, 10), Glow(Rgb(0xffa030), 2.2f), Place(Vector3(-0.4f, 0, -0.5f)));
    return b.Build("Fire");
  }();
  return fire;
}

WheelSpots CarWheels(ItemId kind) {
  const CarShape s = ShapeOf(kind);
  // The height equals the wheel's radius of 0.33, which puts it on the ground. For the sedan x is
  // 0.875 and z is 4.4 * 0.32 = 1.408; the wheel's centre lies in the plane of the body's side, so
  // half its width stands outside.
  const float x = s.width / 2, z = s.length * 0.32f, y = 0.33f;
  return WheelSpots{{Vector3(-x, y, z), Vector3(-x, y, -z)}, {Vector3(x, y, z), Vector3(x, y, -z)}};
}

}  // namespace scenes::content
