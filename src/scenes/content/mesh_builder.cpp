/*
 * Generates triangle meshes and gathers them into models. Cone, Cylinder, Sphere and Capsule only
 * work out a profile and leave the surface to Lathe; Box and Extrude emit their faces directly.
 * ModelBuilder::Add moves each piece into place through MeshBuilder::Append, in the group of its
 * material, and ModelBuilder::Build turns each group that has vertices into one engine mesh.
 * Counter-clockwise winding seen from outside is kept throughout, so profiles and outlines have to
 * be given in the expected direction.
 */
#include "scenes/content/mesh_builder.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace scenes::content {

namespace {

constexpr float kPi = 3.14159265358979f;
// Neighbouring profile segments closer than this share their normal (a smooth surface).
const float kSmoothCos = std::cos(35.0f * kPi / 180.0f);

// Turns the direction from a to b clockwise by a quarter. A profile going up, (0, 1), gets (1, 0),
// away from the axis, and a base going outwards, (1, 0), gets (0, -1), downwards. A profile listed
// from top to bottom would thus face inwards. Coinciding points give "up" instead of dividing by
// zero.
Vector2 SegmentNormal(const Vector2& a, const Vector2& b) {
  const Vector2 t = b - a;
  const float len = glm::length(t);
  return len > 0 ? Vector2(t.y, -t.x) / len : Vector2(0, 1);
}

// Returns the new vertex's index, for use in Triangle.
uint32_t Push(MeshBuilder& m, const Vector3& p, const Vector3& n, const Vector2& uv) {
  m.vertices.push_back(engine::Vertex{p, n, uv});
  return static_cast<uint32_t>(m.vertices.size() - 1);
}

// The order of a, b and c is the winding and decides which side is the outside.
void Triangle(MeshBuilder& m, uint32_t a, uint32_t b, uint32_t c) {
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Twice the signed area of the triangle: positive when c lies to the left of the line from a to b,
// zero when the three are in line.
float Cross2(const Vector2& a, const Vector2& b, const Vector2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Expects a counter-clockwise triangle. Points on an edge count as inside, so a corner touching a
// candidate ear blocks it.
bool InTriangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
  return Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise simple polygon: triangles as index triples into it.
std::vector<uint32_t> Triangulate(const std::vector<Vector2>& poly) {
  // `left` holds the indices of corners not yet cut off. Each round removes one corner and emits
  // one triangle, so n corners give n - 2 triangles: a square first yields {3, 0, 1}, then {1, 2,
  // 3}.
  std::vector<uint32_t> out, left;
  for (uint32_t i = 0; i < poly.size(); ++i) left.push_back(i);
  while (left.size() > 3) {
    bool clipped = false;
    for (size_t i = 0; i < left.size(); ++i) {
      const uint32_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                     c = left[(i + 1) % left.size()];
      if (Cross2(poly[a], poly[b], poly[c]) <= 0) continue;  // a reflex corner
      bool ear = true;
      // An ear may be cut only if no other remaining corner lies in it; otherwise the triangle
      // would cover ground outside the polygon.
      for (uint32_t o : left)
        if (o != a && o != b && o != c && InTriangle(poly[o], poly[a], poly[b], poly[c])) {
          ear = false;
          break;
        }
      if (!ear) continue;
      out.insert(out.end(), {a, b, c});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // not simple or not counter-clockwise: keep what was found
  }
  // The last three corners form the final triangle. After an early stop more than three are left,
  // and an outline of under three points has fewer, so neither adds anything here.
  if (left.size() == 3) out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

}  // namespace

// Scales first, then rotates, then moves. `other` must be a different builder, because its
// vertices are read while this one's vector grows. No scale component may be 0, as the matrix is
// inverted for the normals.
void MeshBuilder::Append(const MeshBuilder& other, const Placement& at) {
  const glm::mat4 m = glm::translate(glm::mat4(1), at.position) * glm::mat4_cast(at.rotation) *
                      glm::scale(glm::mat4(1), at.scale);
  // The inverse transpose keeps normals perpendicular to the surface under uneven scaling, where
  // the plain matrix would tilt them.
  const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(m)));
  // Taken before any vertex is added: the other mesh counts its indices from 0, so they are
  // shifted by this amount.
  const auto base = static_cast<uint32_t>(vertices.size());
  for (const engine::Vertex& v : other.vertices)
    vertices.push_back(engine::Vertex{Vector3(m * glm::vec4(v.position, 1)),
                                      glm::normalize(normals * v.normal), v.uv});
  // A mirroring scale turns the winding over; keep the outside outside.
  const bool flip = at.scale.x * at.scale.y * at.scale.z < 0;
  for (size_t i = 0; i + 2 < other.indices.size(); i += 3) {
    const uint32_t a = base + other.indices[i], b = base + other.indices[i + 1],
                   c = base + other.indices[i + 2];
    if (flip)
      Triangle(*this, a, c, b);
    else
      Triangle(*this, a, b, c);
  }
}

// Copies the triangles, so the builder can be extended and built again without touching earlier
// meshes. The bounds have to be computed here, since ModelBuilder::Build reads them.
engine::MeshHandle MeshBuilder::Build(const std::string& name) const {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = name;
  mesh->vertices = vertices;
  mesh->indices = indices;
  mesh->RecalculateBounds();
  return mesh;
}

MeshBuilder Box(const Vector3& size) {
  MeshBuilder m;
  const Vector3 h = size * 0.5f;
  // Each face: its normal and two axes spanning it, counter-clockwise seen from outside.
  const Vector3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const Vector3 n = f[0], u = f[1], v = f[2];
    // Multiplying by the normal keeps one half-size, giving the face's centre. Each face then has
    // its own four vertices, 24 in all, so that normals are not shared across an edge.
    const Vector3 c = n * h;
    const Vector3 du = u * h, dv = v * h;
    // UVs in metres so that textures keep their scale on long walls.
    const float su = glm::length(du) * 2, sv = glm::length(dv) * 2;
    const uint32_t a = Push(m, c - du - dv, n, {0, 0});
    const uint32_t b = Push(m, c + du - dv, n, {su, 0});
    const uint32_t d = Push(m, c + du + dv, n, {su, sv});
    const uint32_t e = Push(m, c - du + dv, n, {0, sv});
    Triangle(m, a, b, d);
    Triangle(m, a, d, e);
  }
  return m;
}

MeshBuilder Block(const Vector3& size) {
  MeshBuilder m;
  m.Append(Box(size), Place(Vector3(0, size.y / 2, 0)));
  return m;
}

// Each profile segment gets two rings of its own, so two segments can meet at one point with
// different normals. Fewer than two points, or a profile without length, give an empty mesh. Radii
// must not be negative.
MeshBuilder Lathe(const std::vector<Vector2>& profile, int segments) {
  MeshBuilder m;
  segments = std::max(segments, 3);
  if (profile.size() < 2) return m;
  const size_t n = profile.size();
  float total = 0;
  std::vector<float> along(n, 0.0f);
  // Distance along the profile up to each point; divided by the total it becomes the V coordinate,
  // so the texture is not squeezed where points lie close together.
  for (size_t i = 1; i < n; ++i) along[i] = total += glm::length(profile[i] - profile[i - 1]);
  if (total <= 0) return m;

  for (size_t i = 0; i + 1 < n; ++i) {
    const Vector2 a = profile[i], b = profile[i + 1];
    if (glm::length(b - a) <= 0) continue;
    const Vector2 ns = SegmentNormal(a, b);
    // Both ends start with the segment's flat normal and are averaged with a neighbour's only
    // where the bend is gentle. On a cylinder the side meets the lid at 90 degrees, so that rim
    // stays sharp.
    Vector2 na = ns, nb = ns;
    if (i > 0) {
      const Vector2 prev = SegmentNormal(profile[i - 1], a);
      if (glm::dot(prev, ns) > kSmoothCos) na = glm::normalize(prev + ns);
    }
    if (i + 2 < n) {
      const Vector2 next = SegmentNormal(b, profile[i + 2]);
      if (glm::dot(next, ns) > kSmoothCos) nb = glm::normalize(next + ns);
    }
    const auto first = static_cast<uint32_t>(m.vertices.size());
    // One step more than there are segments: the last pair repeats the first position with U = 1,
    // so the texture does not run backwards across the seam.
    for (int j = 0; j <= segments; ++j) {
      const float angle = 2 * kPi * static_cast<float>(j) / static_cast<float>(segments);
      const float c = std::cos(angle), s = std::sin(angle);
      const float u = static_cast<float>(j) / static_cast<float>(segments);
      Push(m, Vector3(a.x * c, a.y, a.x * s), Vector3(na.x * c, na.y, na.x * s),
           {u, along[i] / total});
      Push(m, Vector3(b.x * c, b.y, b.x * s), Vector3(nb.x * c, nb.y, nb.x * s),
           {u, along[i + 1] / total});
    }
    for (int j = 0; j < segments; ++j) {
      // Vertices alternate between the ring at a (even offsets) and the ring at b (odd offsets),
      // so the next step round is always two further on.
      const uint32_t b0 = first + 2 * j, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
      if (a.x > 0) Triangle(m, b0, t0, b1);  // no sliver where the ring is a point
      if (b.x > 0) Triangle(m, b1, t0, t1);
    }
  }
  return m;
}

MeshBuilder Cone(float radius, float topRadius, float height, int segments) {
  std::vector<Vector2> p = {{0, 0}, {radius, 0}, {topRadius, height}};
  // With a top radius above 0 an extra point on the axis closes the lid; at 0 the profile already
  // ends there.
  if (topRadius > 0) p.push_back({0, height});
  return Lathe(p, segments);
}

MeshBuilder Cylinder(float radius, float height, int segments) {
  return Cone(radius, radius, height, segments);
}

// Runs the profile from the bottom pole to the top one so that normals point outwards. Six or more
// rings look smooth: 180 / 6 = 30 degrees per bend is under Lathe's limit of 35, while five give
// 36 and show as bands.
MeshBuilder Sphere(float radius, int segments, int rings) {
  rings = std::max(rings, 2);
  std::vector<Vector2> p;
  for (int i = 0; i <= rings; ++i) {
    const float t = kPi * static_cast<float>(i) / static_cast<float>(rings);
    p.push_back({radius * std::sin(t), -radius * std::cos(t)});
  }
  // Rounding leaves the sine at the pole slightly off zero; exact zeros let Lathe close the ends
  // and drop the empty triangles.
  p.front().x = p.back().x = 0;
  return Lathe(p, segments);
}

MeshBuilder Capsule(float radius, float height, int segments, int rings) {
  rings = std::max(rings, 1);
  // What remains between the two caps: 0.3 high with radius 0.05 leaves 0.2. A height below two
  // radii gives 0, and the capsule is then two radii tall. The joint between the loops forms this
  // straight part.
  const float straight = std::max(0.0f, height - 2 * radius);
  std::vector<Vector2> p;
  for (int i = 0; i <= rings; ++i) {  // the lower cap, from the pole to the equator
    const float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(rings);
    p.push_back({radius * std::sin(t), radius - radius * std::cos(t)});
  }
  for (int i = 0; i <= rings; ++i) {  // the upper cap, from the equator to the pole
    const float t = 0.5f * kPi * static_cast<float>(i) / static_cast<float>(rings);
    p.push_back({radius * std::cos(t), radius + straight + radius * std::sin(t)});
  }
  p.front().x = p.back().x = 0;
  return Lathe(p, segments);
}

// Front and back use the same triangles, with two corners swapped at the back so that it faces -Z.
// The sides get four vertices per edge to keep the corners sharp. A depth of 0 or less would not
// give a proper solid.
MeshBuilder Extrude(const std::vector<Vector2>& outline, float depth) {
  MeshBuilder m;
  if (outline.size() < 3) return m;
  const float h = depth / 2;
  const std::vector<uint32_t> tris = Triangulate(outline);
  for (int side = 0; side < 2; ++side) {
    const float z = side == 0 ? h : -h;
    const Vector3 n(0, 0, side == 0 ? 1 : -1);
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (const Vector2& p : outline) Push(m, Vector3(p, z), n, p);
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      if (side == 0)
        Triangle(m, base + tris[i], base + tris[i + 1], base + tris[i + 2]);
      else
        Triangle(m, base + tris[i], base + tris[i + 2], base + tris[i + 1]);
    }
  }
  // Distance walked round the outline, used as U so that a texture runs on from one side face to
  // the next.
  float along = 0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vector2 a = outline[i], b = outline[(i + 1) % outline.size()];
    const Vector2 e = b - a;
    const float len = glm::length(e);
    if (len <= 0) continue;
    const Vector3 n(e.y / len, -e.x / len, 0);  // outward for a counter-clockwise outline
    const uint32_t p0 = Push(m, Vector3(a, h), n, {along, 0});
    const uint32_t p1 = Push(m, Vector3(a, -h), n, {along, depth});
    const uint32_t p2 = Push(m, Vector3(b, -h), n, {along + len, depth});
    const uint32_t p3 = Push(m, Vector3(b, h), n, {along + len, 0});
    Triangle(m, p0, p1, p2);
    Triangle(m, p0, p2, p3);
    along += len;
  }
  return m;
}

// Sets the colour alone; the rest keeps the engine's defaults, so transparency has to be switched
// on by the caller.
engine::Material Paint(const engine::Color& color) {
  engine::Material m;
  m.color = color;
  return m;
}

engine::Material Glow(const engine::Color& color, float strength) {
  engine::Material m = Paint(color);
  // Not clamped, so a strength above 1 gives emission above 1: red 1.0 at strength 2 becomes 2.0.
  m.emission = engine::Color(color.r * strength, color.g * strength, color.b * strength, 1);
  return m;
}

size_t Model::VertexCount() const {
  size_t n = 0;
  for (const ModelPart& p : parts) n += p.mesh ? p.mesh->vertices.size() : 0;
  return n;
}

void ModelBuilder::Add(const MeshBuilder& mesh, const engine::Material& material,
                       const Placement& at) {
  // Materials are compared by value, so two separate Paint calls with the same colour land in one
  // group. Groups keep the order of first use.
  auto it = std::find_if(groups_.begin(), groups_.end(),
                         [&](const Group& g) { return g.material == material; });
  if (it == groups_.end()) {
    groups_.push_back(Group{material, {}});
    // Fetched again because push_back may have moved the groups and invalidated the old iterator.
    it = groups_.end() - 1;
  }
  it->mesh.Append(mesh, at);
}

void ModelBuilder::Add(const Model& model, const Placement& at) {
  for (const ModelPart& part : model.parts) {
    if (!part.mesh) continue;
    // Copied back into a builder so that the parts merge with groups of equal material already
    // here. The same placement applies to each part, which keeps them together.
    MeshBuilder m;
    m.vertices = part.mesh->vertices;
    m.indices = part.mesh->indices;
    Add(m, part.material, at);
  }
}

Model ModelBuilder::Build(const std::string& name) const {
  Model model;
  model.name = name;
  // The first mesh sets the bounds; merging it with the initial zeros would stretch them to the
  // origin. A builder without pieces gives a model with no parts and zero bounds.
  bool first = true;
  for (size_t i = 0; i < groups_.size(); ++i) {
    const Group& g = groups_[i];
    if (g.mesh.vertices.empty()) continue;
    // A single group keeps the plain name, while several are numbered, such as "Vase/0" and
    // "Vase/1".
    engine::MeshHandle mesh =
        g.mesh.Build(groups_.size() == 1 ? name : name + "/" + std::to_string(i));
    model.boundsMin = first ? mesh->boundsMin : glm::min(model.boundsMin, mesh->boundsMin);
    model.boundsMax = first ? mesh->boundsMax : glm::max(model.boundsMax, mesh->boundsMax);
    first = false;
    model.parts.push_back(ModelPart{std::move(mesh), g.material});
  }
  return model;
}

}  // namespace scenes::content
