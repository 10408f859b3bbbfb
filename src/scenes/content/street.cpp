/*
 * Lays out a straight street along x as drawn boxes plus the collision boxes that go with them.
 * Road, pavements and kerbs go into the look alone, lamp posts also add solids, and house bodies
 * also add walls. The layout is built on the first call and shared afterwards, so callers read it
 * and must not expect a copy of their own.
 */
#include "scenes/content/street.h"

namespace scenes::content {

namespace {

using engine::Color;

Color Rgb(int hex) {
  return Color(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
               static_cast<float>((hex >> 8) & 0xff) / 255.0f,
               static_cast<float>(hex & 0xff) / 255.0f, 1.0f);
}

// Turns two corners into centre and size: x from -7 to 7 gives centre 0 and size 14. `lo` must be
// the smaller corner on each axis, or the size comes out negative.
SolidBox FromMinMax(const Vector3& lo, const Vector3& hi) {
  return SolidBox{(lo + hi) * 0.5f, hi - lo};
}

Layout MakeStreet() {
  Layout out;
  ModelBuilder look;
  // The road is 120 long and, between kerbs at -31 and -45, 14 wide with its middle at z = -38.
  constexpr float x0 = -60, x1 = 60;
  const engine::Material asphalt = Paint(Rgb(0x3c3f44)), paving = Paint(Rgb(0xb4b0a8)),
                         kerb = Paint(Rgb(0x8c8a86)), line = Glow(Rgb(0xf0f0e8), 0.15f);
  // The road between the kerbs, a hair above the grass.
  look.Add(Box(Vector3(x1 - x0, 0.02f, kStreetNearKerbZ - kStreetFarKerbZ)), asphalt,
           Place(Vector3(0, 0.0f, (kStreetNearKerbZ + kStreetFarKerbZ) / 2)));
  // Dashed centre line.
  for (float x = x0 + 2; x < x1; x += 6)
    look.Add(Box(Vector3(3, 0.01f, 0.15f)), line,
             Place(Vector3(x, 0.015f, (kStreetNearKerbZ + kStreetFarKerbZ) / 2)));
  // Pavements: from the fence to the near kerb, and beyond the far kerb.
  look.Add(Box(Vector3(x1 - x0, 0.04f, 4.5f)), paving, Place(Vector3(0, 0.0f, -28.75f)));
  // Centred 2 beyond the kerb and 4 wide, so it covers z from -45 to -49.
  look.Add(Box(Vector3(x1 - x0, 0.04f, 4)), paving, Place(Vector3(0, 0.0f, kStreetFarKerbZ - 2)));
  for (float z : {kStreetNearKerbZ, kStreetFarKerbZ})
    look.Add(Box(Vector3(x1 - x0, 0.12f, 0.2f)), kerb, Place(Vector3(0, 0.06f, z)));
  // Street lamps on the near pavement, clear of the gate.
  for (float x : {-30.0f, -15.0f, 15.0f, 30.0f}) {
    look.Add(Cylinder(0.08f, 4.5f, 8), Paint(Rgb(0x2c2c30)), Place(Vector3(x, 0, -30.6f)));
    look.Add(Box(Vector3(0.5f, 0.12f, 0.3f)), Paint(Rgb(0x2c2c30)), Place(Vector3(x, 4.5f, -30.8f)));
    // The glowing plate reaches down to 4.41, just under the lamp head's underside at 4.44, so it
    // can be seen from below.
    look.Add(Box(Vector3(0.4f, 0.04f, 0.2f)), Glow(Rgb(0xfff0c0), 1.0f), Place(Vector3(x, 4.43f, -30.8f)));
    // Only the post gets a solid, 0.2 square around z = -30.6; the lamp head overhead has none.
    out.solids.push_back(FromMinMax(Vector3(x - 0.1f, 0, -30.7f), Vector3(x + 0.1f, 4.5f, -30.5f)));
  }
  // Houses across the road: walls that end the level, with windows, doors and roofs.
  const Color fronts[] = {Rgb(0xd8c8a8), Rgb(0xb8c8d0), Rgb(0xe0b8a0), Rgb(0xc8d0b0), Rgb(0xd0c0c8)};
  int i = 0;
  // Seven houses stand at x = -54 to 54; with five colours the sixth and seventh repeat the first
  // two.
  for (float x = -54; x <= 54; x += 18, ++i) {
    // The front face's z. The body runs 8 back from it, to -63.
    const float z = -55;
    const SolidBox body = FromMinMax(Vector3(x - 7, 0, z - 8), Vector3(x + 7, 6, z));
    look.Add(Box(body.size), Paint(fronts[i % 5]), Place(body.center));
    out.walls.push_back(body);
    look.Add(Extrude({{-7.4f, 0}, {7.4f, 0}, {0, 3.2f}}, 8.6f), Paint(Rgb(0x8a3a2a)),
             Place(Vector3(x, 6, z - 4)));
    // The door's back sits 0.005 in front of the wall, as do the windows' below, so the surfaces
    // don't coincide and flicker.
    look.Add(Box(Vector3(1.2f, 2.2f, 0.05f)), Paint(Rgb(0x5a3a22)), Place(Vector3(x, 1.1f, z + 0.03f)));
    for (float wx : {-4.0f, 4.0f})
      for (float wy : {1.6f, 4.2f})
        look.Add(Box(Vector3(1.6f, 1.1f, 0.05f)), Paint(Rgb(0x9ac4dc)), Place(Vector3(x + wx, wy, z + 0.03f)));
  }
  out.look = look.Build("Street");
  return out;
}

}  // namespace

const Layout& StreetLayout() {
  static const Layout layout = MakeStreet();
  return layout;
}

}  // namespace scenes::content
