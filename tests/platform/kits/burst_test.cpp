// The mesh exploding kit: pieces that fly, fade and are gone, closed shells in the material's
// colour, the push on nearby bodies, and the caps on pieces.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/kits/mesh_exploder.h"

namespace {

using engine::Vector3;

// Thirty steps a second, used for single frames and for longer advances alike.
constexpr double kDt = 1.0 / 30.0;

// A 1 m cube mesh, counter-clockwise seen from outside, 8 shared corners.
engine::MeshHandle Cube() {
  auto mesh = std::make_shared<engine::Mesh>();
  // The bits of i pick the corner: bit 0 gives x, bit 1 y and bit 2 z. Corner 5 is (0.5, -0.5,
  // 0.5).
  for (int i = 0; i < 8; ++i)
    mesh->vertices.push_back({Vector3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f)});
  // Each row walks round one face. {1, 3, 7, 5}, for example, are the corners with bit 0 set, the
  // face at x = 0.5.
  const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Each quad becomes two triangles that share its diagonal and keep its winding, giving 12
  // triangles and 36 indices.
  for (const auto& f : faces) mesh->indices.insert(mesh->indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  mesh->RecalculateBounds();
  return mesh;
}

class BurstTest : public testing_support::AppFixture {
 protected:
  BurstTest() { kits_test::Box(app(), "Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40)); }
  // Gives the object both a renderer and a collider, since a burst is expected to switch off the
  // two of them. The mesh is centred on its origin, so an item at y = 0.5 has its base at y = 0.
  engine::GameObject& Item(Vector3 at, engine::Color color = engine::Color(0.8f, 0.1f, 0.1f, 1)) {
    engine::GameObject& item = *Create("Fridge");
    item.transform().localPosition = at;
    auto& shown = item.AddComponent<engine::MeshRenderer>();
    shown.mesh = Cube();
    shown.material.color = color;
    item.AddComponent<engine::BoxCollider>();
    return item;
  }
  engine::Rigidbody& Ball(Vector3 at) {
    engine::GameObject& ball = *Create("Ball");
    ball.transform().localPosition = at;
    ball.AddComponent<engine::SphereCollider>().radius = 0.25f;
    return ball.AddComponent<engine::Rigidbody>();
  }
  // Searches afresh on each call. The pointers are good until the pieces are destroyed, so later
  // stages ask again instead of keeping an old list.
  std::vector<kits::BurstPiece*> Pieces() { return app().Objects().FindObjectsOfType<kits::BurstPiece>(); }
};

TEST_F(BurstTest, PiecesFlyFadeAndAreGoneAndTheBlastPushesANearbyBody) {
  engine::GameObject& item = Item(Vector3(0, 0.5f, 0));
  engine::Rigidbody& near = Ball(Vector3(2.5f, 0.25f, 0));
  engine::Rigidbody& far = Ball(Vector3(-12, 0.25f, 0));
  Frame(kDt);
  kits::BurstSettings settings;
  settings.maxPieces = 10;
  const Vector3 center(0, 0.3f, 0);
  const kits::BurstResult result = kits::ExplodeMesh(item, center, settings);
  EXPECT_GE(result.pieces, 6);
  EXPECT_LE(result.pieces, settings.maxPieces);
  // The near ball is about 2.5 m from the centre of the blast, the far one about 12 m.
  EXPECT_EQ(result.pushed, 2 - 1);  // the near ball; the far one is out of reach
  // The item is hidden, not destroyed: its components can still be reached, but it neither shows
  // nor collides.
  EXPECT_FALSE(item.GetComponent<engine::MeshRenderer>()->Enabled());
  EXPECT_FALSE(item.GetComponent<engine::BoxCollider>()->Enabled());
  Frame(kDt);
  auto pieces = Pieces();
  ASSERT_EQ(static_cast<int>(pieces.size()), result.pieces);
  std::map<kits::BurstPiece*, float> start;
  for (auto* p : pieces) {
    // Distances are taken one frame after the burst, so the comparison 0.3 s later measures flight
    // and not the spread of the pieces at birth.
    start[p] = glm::length(p->transform().Position() - center);
    auto* shown = p->gameObject().GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(shown->material.color, engine::Color(0.8f, 0.1f, 0.1f, 1));
  }
  Advance(0.3, kDt);
  for (auto* p : pieces) EXPECT_GT(glm::length(p->transform().Position() - center), start[p] + 0.5f);
  EXPECT_GT(near.velocity().x, 0.5f);
  EXPECT_LT(glm::length(far.velocity()), 0.01f);
  // Whole until the fade, then fading, then gone.
  auto age = [&] { return static_cast<double>(Pieces().front()->Age()); };
  // The argument is the target age minus the current age. Reading the age anew for each stage
  // keeps rounding to whole steps from adding up. This stage ends 0.2 s before the fade begins.
  Advance(settings.lifetime - settings.fadeTime - 0.2 - age(), kDt);
  for (auto* p : Pieces()) EXPECT_EQ(p->gameObject().GetComponent<engine::MeshRenderer>()->material.color.a, 1.0f);
  // Half of the fade time is left here, so alpha should be near 0.5; the bounds of 0.2 and 0.8
  // leave room for the step size.
  Advance(settings.lifetime - settings.fadeTime / 2 - age(), kDt);
  ASSERT_FALSE(Pieces().empty());
  for (auto* p : Pieces()) {
    const auto& m = p->gameObject().GetComponent<engine::MeshRenderer>()->material;
    EXPECT_TRUE(m.transparent);
    EXPECT_GT(m.color.a, 0.2f);
    EXPECT_LT(m.color.a, 0.8f);
  }
  Advance(settings.fadeTime / 2 + 0.1, kDt);
  EXPECT_TRUE(Pieces().empty());
  // The live count has to return to zero along with the objects, since the cap on pieces is
  // checked against it.
  EXPECT_EQ(kits::BurstPieces::Of(app()).Live(), 0);
}

// Each piece is a closed shell: every edge of its triangles is met by the same edge the other
// way round, so no side shows a hole.
TEST_F(BurstTest, PiecesAreClosedShells) {
  engine::GameObject& item = Item(Vector3(0, 3, 0));
  const kits::BurstResult result = kits::ExplodeMesh(item, Vector3(0, 3, 0));
  ASSERT_GT(result.pieces, 1);
  for (auto* p : Pieces()) {
    const engine::Mesh& mesh = *p->gameObject().GetComponent<engine::MeshRenderer>()->mesh;
    using Point = std::tuple<float, float, float>;
    // Edges are keyed by position, not by index, so triangles that use separate copies of a corner
    // still match. The comparison is exact: neighbouring faces must share the very same
    // coordinates.
    std::map<std::pair<Point, Point>, int> edges;
    auto key = [&](uint32_t i) {
      const Vector3& v = mesh.vertices[i].position;
      return Point(v.x, v.y, v.z);
    };
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
      for (int e = 0; e < 3; ++e)
        ++edges[{key(mesh.indices[t + e]), key(mesh.indices[t + (e + 1) % 3])}];
    int open = 0;
    for (const auto& [edge, uses] : edges) {
      // The reverse edge must occur equally often. An edge from A to B used once with none from B
      // to A borders a hole and counts as open.
      auto back = edges.find({edge.second, edge.first});
      if (back == edges.end() || back->second != uses) ++open;
    }
    EXPECT_EQ(open, 0) << "piece with " << mesh.indices.size() / 3 << " triangles";
  }
}

TEST_F(BurstTest, AChainOfBurstsStaysUnderTheCaps) {
  // This cap covers the pieces of all bursts in the app together, unlike maxPieces, which belongs
  // to a single burst.
  kits::BurstPieces::Of(app()).cap = 30;
  kits::BurstSettings settings;
  settings.maxPieces = 14;
  std::vector<engine::Ref<engine::GameObject>> first;
  // Six bursts with one frame each take 6/30 = 0.2 s in total, so the first pieces disappear
  // because of the cap and not through age.
  for (int i = 0; i < 6; ++i) {
    engine::GameObject& item = Item(Vector3(3.0f * i, 0.5f, 5));
    const kits::BurstResult r = kits::ExplodeMesh(item, item.transform().Position());
    EXPECT_LE(r.pieces, settings.maxPieces);
    // The count must be within the cap as soon as the burst returns; the objects themselves are
    // counted after the next frame.
    EXPECT_LE(kits::BurstPieces::Of(app()).Live(), 30);
    // Refs are kept because these pieces will be destroyed during the loop, and a Ref can still be
    // tested then.
    if (i == 0)
      for (auto* p : Pieces()) first.push_back(&p->gameObject());
    Frame(kDt);
    EXPECT_LE(static_cast<int>(Pieces().size()), 30);
  }
  // The oldest made room: the first burst's pieces are gone before their time.
  for (const auto& p : first) EXPECT_FALSE(p);
}

TEST_F(BurstTest, NothingShownNoPieces) {
  engine::GameObject& bare = *Create("Crate");
  // A collider alone gives nothing to break up: without a mesh renderer the call returns zero
  // pieces and creates none.
  bare.AddComponent<engine::BoxCollider>();
  const kits::BurstResult r = kits::ExplodeMesh(bare, Vector3(0));
  EXPECT_EQ(r.pieces, 0);
  EXPECT_TRUE(Pieces().empty());
}

}  // namespace
