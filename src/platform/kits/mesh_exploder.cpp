/*
 * Turns an object's visible triangles into flying debris. ExplodeMesh gathers them in world space,
 * pushes nearby bodies, hides the original, then splits and clusters the triangles and builds one
 * physics object per cluster. Each piece ages itself in Update and destroys its object at the end
 * of its life. The per-App list of live pieces is shared: ExplodeMesh appends to it and evicts
 * from its front, and a dying piece removes itself from it.
 */
#include "platform/kits/mesh_exploder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace kits {

namespace {

using engine::Vector3;

struct Tri {
  Vector3 v[3];
  int material;  // index into the burst's materials
  Vector3 Centroid() const { return (v[0] + v[1] + v[2]) / 3.0f; }
};

constexpr size_t kMaxTriangles = 4096;

// Splits long triangles at the middle of their longest edge until there are enough to cut into
// `pieces` chunks of several triangles each (a box has only twelve).
void Subdivide(std::vector<Tri>& tris, int pieces) {
  // Six triangles per piece is the goal: 14 pieces want 84, so a cube's 12 grow to 24, 48 and then
  // 96, where the loop stops. Eight passes bound the work when few triangles qualify for
  // splitting.
  const size_t want = static_cast<size_t>(pieces) * 6;
  for (int pass = 0; pass < 8 && tris.size() < want && tris.size() < kMaxTriangles; ++pass) {
    float longest = 0;
    for (const Tri& t : tris)
      for (int e = 0; e < 3; ++e) longest = std::max(longest, glm::length(t.v[e] - t.v[(e + 1) % 3]));
    // Only triangles whose longest edge is at least 60% of the mesh's longest are cut in this
    // pass, so big faces break up before small detail does.
    const float limit = longest * 0.6f;
    std::vector<Tri> out;
    out.reserve(tris.size() * 2);
    for (const Tri& t : tris) {
      int e = 0;
      float best = -1;
      for (int i = 0; i < 3; ++i) {
        const float l = glm::length(t.v[i] - t.v[(i + 1) % 3]);
        if (l > best) best = l, e = i;
      }
      if (best < limit || out.size() + (tris.size() - out.size()) >= kMaxTriangles) {
        out.push_back(t);
        continue;
      }
      const Vector3 a = t.v[e], b = t.v[(e + 1) % 3], c = t.v[(e + 2) % 3];
      // The sum is the same in either order, so two neighbours that both cut their shared edge get
      // a bit-identical midpoint. Shell's exact edge matching depends on that.
      const Vector3 m = (a + b) * 0.5f;
      // Both halves keep the winding of the source triangle, so their normals still face the same
      // way.
      out.push_back(Tri{{a, m, c}, t.material});
      out.push_back(Tri{{m, b, c}, t.material});
    }
    tris = std::move(out);
  }
}

// Groups triangles into at most `k` chunks of nearby ones: seeds spread by farthest-point
// picking, then two rounds of moving each seed to its chunk's middle.
std::vector<std::vector<int>> Cluster(const std::vector<Tri>& tris, int k) {
  // Needs at least one triangle and a positive `k`, because the first seed is read without a
  // check; ExplodeMesh returns early in the other cases. With fewer triangles than `k`, each can
  // at most become its own chunk.
  const int n = static_cast<int>(tris.size());
  k = std::min(k, n);
  std::vector<Vector3> c(static_cast<size_t>(n));
  Vector3 mean(0);
  for (int i = 0; i < n; ++i) mean += c[i] = tris[i].Centroid();
  mean /= static_cast<float>(std::max(n, 1));
  std::vector<Vector3> seeds;
  std::vector<float> nearest(static_cast<size_t>(n), 1e30f);
  // The first seed is the triangle farthest from the mean, which starts the spread at an extremity
  // instead of in the middle.
  int first = 0;
  for (int i = 0; i < n; ++i)
    if (glm::length(c[i] - mean) > glm::length(c[first] - mean)) first = i;
  seeds.push_back(c[first]);
  while (static_cast<int>(seeds.size()) < k) {
    int far = 0;
    for (int i = 0; i < n; ++i) {
      // Only the newest seed has to be compared, since `nearest` already holds the distance to the
      // closest of the earlier ones.
      nearest[i] = std::min(nearest[i], glm::length(c[i] - seeds.back()));
      if (nearest[i] > nearest[far]) far = i;
    }
    seeds.push_back(c[far]);
  }
  std::vector<int> owner(static_cast<size_t>(n), 0);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < n; ++i) {
      float best = 1e30f;
      for (int s = 0; s < k; ++s) {
        const float d = glm::length(c[i] - seeds[s]);
        if (d < best) best = d, owner[i] = s;
      }
    }
    // The last round only assigns, so the owners match the seeds as they stand after their second
    // move.
    if (round == 2) break;
    std::vector<Vector3> sum(static_cast<size_t>(k), Vector3(0));
    std::vector<int> count(static_cast<size_t>(k), 0);
    for (int i = 0; i < n; ++i) sum[owner[i]] += c[i], ++count[owner[i]];
    for (int s = 0; s < k; ++s)
      if (count[s]) seeds[s] = sum[s] / static_cast<float>(count[s]);
  }
  std::vector<std::vector<int>> chunks(static_cast<size_t>(k));
  for (int i = 0; i < n; ++i) chunks[owner[i]].push_back(i);
  // Seeds can coincide when centroids do. Ties go to the lower seed index, which leaves the other
  // chunk empty, and the code that builds pieces reads `chunk[0]`.
  std::erase_if(chunks, [](const auto& ch) { return ch.empty(); });
  return chunks;
}

struct PointKey {
  uint32_t x, y, z;
  bool operator==(const PointKey&) const = default;
};
// Corners are compared by their exact bits, with no tolerance: two triangles count as neighbours
// only if their shared corners hold identical floats.
PointKey KeyOf(const Vector3& v) {
  PointKey k;
  std::memcpy(&k.x, &v.x, 4);
  std::memcpy(&k.y, &v.y, 4);
  std::memcpy(&k.z, &v.z, 4);
  return k;
}
// An edge has a direction: a to b and b to a are different keys, which is how Shell tells a
// triangle's own edge from its neighbour's.
struct EdgeKey {
  PointKey a, b;
  bool operator==(const EdgeKey&) const = default;
};
struct EdgeHash {
  size_t operator()(const EdgeKey& e) const {
    size_t h = 1469598103934665603ull;
    for (uint32_t w : {e.a.x, e.a.y, e.a.z, e.b.x, e.b.y, e.b.z}) h = (h ^ w) * 1099511628211ull;
    return h;
  }
};

// Every face gets three vertices of its own, so the shading is flat and the edges of a piece look
// sharp. The normal follows the winding of a, b, c.
void AddFace(engine::Mesh& mesh, const Vector3& a, const Vector3& b, const Vector3& c) {
  Vector3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  // A triangle with almost no area has no usable normal; up stands in for it and avoids dividing
  // by zero.
  n = len > 1e-12f ? n / len : Vector3(0, 1, 0);
  const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
  for (const Vector3& p : {a, b, c}) mesh.vertices.push_back({p, n, engine::Vector2(0)});
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
}

// A chunk of surface closed into a shell: the outer triangles, the same shrunk toward the
// middle and turned inward, and walls along the chunk's open edges. Points are relative to
// `middle`.
std::shared_ptr<engine::Mesh> Shell(const std::vector<Tri>& tris, const std::vector<int>& chunk,
                                    const Vector3& middle, float thickness) {
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = "burst piece";
  // The clamp keeps the inner skin from touching the outer one or collapsing to a point. At a
  // thickness of 0.35, a corner 1 m from the middle gets its inner twin at 0.65 m.
  const float keep = 1.0f - std::clamp(thickness, 0.05f, 0.95f);
  auto inner = [&](const Vector3& p) { return (p - middle) * keep; };
  std::unordered_map<EdgeKey, int, EdgeHash> edges;  // directed edge -> uses
  // All edges of the chunk must be recorded before any wall is built, because a triangle's
  // neighbour may come later in the chunk.
  for (int i : chunk)
    for (int e = 0; e < 3; ++e)
      ++edges[EdgeKey{KeyOf(tris[i].v[e]), KeyOf(tris[i].v[(e + 1) % 3])}];
  for (int i : chunk) {
    const Tri& t = tris[i];
    AddFace(*mesh, t.v[0] - middle, t.v[1] - middle, t.v[2] - middle);
    // Corners 1 and 2 are swapped to reverse the winding, so this skin faces the hollow inside.
    AddFace(*mesh, inner(t.v[0]), inner(t.v[2]), inner(t.v[1]));
    for (int e = 0; e < 3; ++e) {
      const Vector3& a = t.v[e];
      const Vector3& b = t.v[(e + 1) % 3];
      // An edge whose neighbour (the same edge the other way) is in another chunk is open.
      if (edges.count(EdgeKey{KeyOf(b), KeyOf(a)})) continue;
      // Two triangles close the gap between the outer edge and its shrunken copy.
      AddFace(*mesh, a - middle, inner(a), inner(b));
      AddFace(*mesh, a - middle, inner(b), b - middle);
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

// The root itself counts as within, and a null start gives false.
bool Within(const engine::Transform* t, const engine::Transform& root) {
  for (; t; t = t->Parent())
    if (t == &root) return true;
  return false;
}

}  // namespace

BurstPieces& BurstPieces::Of(engine::App& app) {
  return app.State<BurstPieces>();
}

// With a lifetime of 3 and a fade of 1, the fade starts at age 2 and the result at 2.5 is 0.5. A
// fade time of 0 gives full alpha to the end and skips the division. A fade longer than the
// lifetime starts partly faded.
float BurstPiece::Alpha() const {
  const float fade_start = lifetime - fadeTime;
  if (age_ <= fade_start || fadeTime <= 0) return 1.0f;
  return std::clamp(1.0f - (age_ - fade_start) / fadeTime, 0.0f, 1.0f);
}

void BurstPiece::Start() {
  // The fade scales the material's own alpha, so a half-transparent source starts at 0.5 and does
  // not jump to opaque.
  if (auto* r = gameObject().GetComponent<engine::MeshRenderer>()) base_alpha_ = r->material.color.a;
}

void BurstPiece::Update() {
  age_ += app().DeltaTime();
  if (age_ >= lifetime) {
    engine::Destroy(&gameObject());
    return;
  }
  const float alpha = Alpha();
  // The material stays as it was copied until the fade begins; only then does it become
  // transparent and stop casting shadows.
  if (alpha < 1.0f)
    if (auto* r = gameObject().GetComponent<engine::MeshRenderer>()) {
      r->material.transparent = true;
      r->material.castShadows = false;
      r->material.color.a = base_alpha_ * alpha;
    }
}

// Keeps Live() truthful however a piece ends, and drops dead references on the way. A piece that
// ExplodeMesh evicted is already off the list, so nothing more is found for it.
void BurstPiece::OnDestroy() {
  auto& live = BurstPieces::Of(app()).live_;
  std::erase_if(live, [this](const engine::Ref<engine::GameObject>& g) {
    return !g || g.Get() == &gameObject();
  });
}

int ExplosionPush(engine::App& app, const Vector3& center, float radius, float force,
                  float upwards, int layer_mask, engine::GameObject* ignore) {
  // Written as a negation so that a NaN radius is rejected too.
  if (!(radius > 0) || !std::isfinite(force)) return 0;
  std::vector<engine::Rigidbody*> pushed;
  for (engine::Collider* c : engine::PhysicsScene::Of(app).OverlapSphere(center, radius, layer_mask)) {
    engine::Rigidbody* rb = c->attachedRigidbody();
    if (!rb || rb->isKinematic()) continue;
    if (ignore && Within(&rb->transform(), ignore->transform())) continue;
    // A body with several colliders in the sphere is reported once per collider; without this
    // check it would take the impulse several times.
    if (std::find(pushed.begin(), pushed.end(), rb) != pushed.end()) continue;
    pushed.push_back(rb);
  }
  for (engine::Rigidbody* rb : pushed) {
    rb->WakeUp();
    rb->AddExplosionForce(force, center, radius, upwards, engine::ForceMode::Impulse);
  }
  return static_cast<int>(pushed.size());
}

BurstResult ExplodeMesh(engine::GameObject& object, const Vector3& center,
                        const BurstSettings& settings) {
  engine::App& app = object.app();
  BurstResult result;
  std::vector<Tri> tris;
  std::vector<engine::Material> materials;
  std::vector<engine::MeshRenderer*> shown = object.GetComponentsInChildren<engine::MeshRenderer>();
  for (engine::MeshRenderer* r : shown) {
    if (!r->Enabled() || !r->mesh) continue;
    // Corners are stored in world space, so meshes with different transforms can share one
    // triangle list and a piece needs only a position.
    const glm::mat4 m = r->transform().LocalToWorld();
    const int material = static_cast<int>(materials.size());
    materials.push_back(r->material);
    const engine::Mesh& mesh = *r->mesh;
    // The triangle limit is shared by all the meshes. Once it is reached, later renderers add no
    // triangles but are still hidden below. An incomplete triple at the end of the indices is
    // ignored.
    for (size_t i = 0; i + 2 < mesh.indices.size() && tris.size() < kMaxTriangles; i += 3) {
      Tri t;
      for (int k = 0; k < 3; ++k)
        t.v[k] = Vector3(m * glm::vec4(mesh.vertices[mesh.indices[i + k]].position, 1));
      t.material = material;
      tris.push_back(t);
    }
  }
  // The blast pushes what was near before the pieces exist, so it does not push them.
  result.pushed = ExplosionPush(app, center, settings.pushRadius, settings.pushForce,
                                settings.pushUpwards, settings.pushMask, &object);
  if (settings.hideOriginal) {
    for (engine::MeshRenderer* r : shown) r->SetEnabled(false);
    for (engine::Collider* c : object.GetComponentsInChildren<engine::Collider>()) c->SetEnabled(false);
  }

  BurstPieces& board = BurstPieces::Of(app);
  const int allowed = std::min(settings.maxPieces, board.cap);
  // By this point the push and the hiding have happened, so an object without triangles, or a
  // limit of 0, still gets both and reports 0 pieces.
  if (tris.empty() || allowed <= 0) return result;
  Subdivide(tris, allowed);
  std::vector<std::vector<int>> chunks = Cluster(tris, allowed);
  // Past the App's cap the oldest pieces make room.
  const int over = board.Live() + static_cast<int>(chunks.size()) - board.cap;
  // With 115 live, 14 new and a cap of 120, nine old pieces go. A burst never has more chunks than
  // the cap, so evicting old pieces is always enough.
  for (int i = 0; i < over && !board.live_.empty(); ++i) {
    engine::Ref<engine::GameObject> old = board.live_.front();
    // Taken off the list before Destroy, because the piece's OnDestroy edits the same list.
    board.live_.erase(board.live_.begin());
    if (old) engine::Destroy(old.Get());
  }

  for (const std::vector<int>& chunk : chunks) {
    Vector3 lo(1e30f), hi(-1e30f);
    for (int i : chunk)
      for (const Vector3& v : tris[i].v) lo = glm::min(lo, v), hi = glm::max(hi, v);
    // The centre of the bounds, not the average of the corners, so a box collider centred on the
    // piece fits its shell.
    const Vector3 middle = (lo + hi) * 0.5f;
    engine::GameObject& piece = *app.Objects().Create(object.name() + " piece");
    piece.SetLayer(settings.pieceLayer);
    piece.transform().localPosition = middle;
    auto& renderer = piece.AddComponent<engine::MeshRenderer>();
    renderer.mesh = Shell(tris, chunk, middle, settings.thickness);
    // A piece has one material: a chunk that spans several takes that of its first triangle.
    renderer.material = materials[static_cast<size_t>(tris[chunk[0]].material)];
    // A chunk cut from a flat surface has no depth; the 4 cm minimum keeps its collider and mass
    // from vanishing.
    const Vector3 size = glm::max(hi - lo, Vector3(0.04f));
    auto& box = piece.AddComponent<engine::BoxCollider>();
    box.size = size * 0.8f;  // a little inside the shell, so neighbours do not start jammed
    auto& rb = piece.AddComponent<engine::Rigidbody>();
    // The shell fills only part of its box, hence the 0.3. A box of 0.5 by 0.5 by 0.2 m at density
    // 300 gives 15 kg, times 0.3 is 4.5 kg.
    rb.SetMass(std::clamp(settings.density * size.x * size.y * size.z * 0.3f, 0.05f, 30.0f));
    rb.SetDrag(0.2f);
    Vector3 out = middle - center;
    const float len = glm::length(out);
    // A piece centred on the blast has no outward direction, so it goes straight up.
    out = len > 1e-3f ? out / len : Vector3(0, 1, 0);
    const float speed = settings.pieceSpeed * app.RandomFloat(0.7f, 1.3f);
    // At the default speed of 5, pieces leave at 3.5 to 6.5 m/s outward, plus 1.5 m/s upward.
    rb.SetVelocity(out * speed + Vector3(0, settings.pieceSpeed * 0.3f, 0));
    rb.SetAngularVelocity(Vector3(app.RandomFloat(-1, 1), app.RandomFloat(-1, 1),
                                  app.RandomFloat(-1, 1)) *
                          settings.spin);
    auto& life = piece.AddComponent<BurstPiece>();
    life.lifetime = settings.lifetime;
    life.fadeTime = settings.fadeTime;
    // Appending keeps the list oldest first, which the eviction above relies on.
    board.live_.push_back(&piece);
    ++result.pieces;
  }
  return result;
}

}  // namespace kits
