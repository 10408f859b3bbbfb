/*
 * Tests how draw items become batches, with plain data and no window. The builders cull the items
 * against a view or a light, write the survivors into one instance array and describe runs of it
 * as batches, each with a first index and a count. The still-caster test works across frames
 * instead: Track is called with each frame's items, and Rebuild follows only when Track returns
 * true.
 */
#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using render::Batch;
using render::DrawItem;

render::CameraView LookingAlongZ() {
  render::CameraView view;
  const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 500.0f);
  // glm::perspective looks along -Z, so the scale flips z before projecting and puts +Z ahead of
  // the camera.
  view.frustum = render::Frustum::From(projection * glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)));
  view.cullDistance.fill(500);
  return view;
}

// The centre also ends up in the model's translation column, so the tests can tell which item an
// instance came from by reading model[3].
DrawItem At(glm::vec3 center, int mesh, uint8_t flags = 0) {
  DrawItem item;
  item.mesh = mesh;
  item.center = center;
  item.radius = 0.5f;
  item.flags = flags;
  item.model = glm::translate(glm::mat4(1), center);
  return item;
}

TEST(DrawList, GroupsEqualLooksAndSortsTransparentFarthestFirst) {
  // Equal meshes are kept apart in the input, so the expected batches can't come out of the input
  // order by chance.
  std::vector<DrawItem> items = {
      At({0, 0, 5}, 1),  At({1, 0, 6}, 2), At({0, 1, 7}, 1),
      At({0, 0, 4}, 1, render::kTransparent), At({0, 0, 9}, 1, render::kTransparent),
      At({0, 0, 6}, 2, render::kTransparent), At({0, 0, 3}, 1, render::kTransparent),
      At({0, 0, -5}, 1),  // behind the camera
  };
  render::BatchScratch scratch;
  std::vector<render::Instance> instances;
  std::vector<Batch> opaque, transparent;
  BuildCameraBatches(items, LookingAlongZ(), scratch, instances, opaque, transparent);
  ASSERT_EQ(opaque.size(), 2u);
  EXPECT_EQ(opaque[0].mesh, 1);
  EXPECT_EQ(opaque[0].count, 2);
  EXPECT_EQ(opaque[1].count, 1);
  // Far to near: 9 (mesh 1), 6 (mesh 2), then 4 and 3 share a batch (mesh 1) in that order.
  ASSERT_EQ(transparent.size(), 3u);
  EXPECT_FLOAT_EQ(instances[transparent[0].first].model[3].z, 9);
  EXPECT_EQ(transparent[1].mesh, 2);
  ASSERT_EQ(transparent[2].count, 2);
  EXPECT_FLOAT_EQ(instances[transparent[2].first].model[3].z, 4);
  EXPECT_FLOAT_EQ(instances[transparent[2].first + 1].model[3].z, 3);
  // Three opaque and four transparent items share the array; the one behind the camera adds
  // nothing.
  EXPECT_EQ(instances.size(), 7u);
}

TEST(DrawList, LayersFartherThanTheirCullDistanceAreLeftOut) {
  std::vector<DrawItem> items = {At({0, 0, 10}, 1), At({0, 0, 30}, 1), At({0, 0, 30}, 1)};
  // The third item stays on its default layer, so its distance of 30 is not held against the limit
  // of 20.
  items[0].layer = items[1].layer = 5;
  render::CameraView view = LookingAlongZ();
  view.cullDistance[5] = 20;
  render::BatchScratch scratch;
  std::vector<render::Instance> instances;
  std::vector<Batch> opaque, transparent;
  BuildCameraBatches(items, view, scratch, instances, opaque, transparent);
  ASSERT_EQ(instances.size(), 2u);
  // The sum does not depend on the order of the instances. Had the near item been dropped, it
  // would be 30 + 30 = 60.
  EXPECT_FLOAT_EQ(instances[0].model[3].z + instances[1].model[3].z, 40);  // the near one and layer 0
}

// The sun slants down towards +X; the camera looks along +Z from the origin. A caster counts when
// its shadow can land in view, even when the caster itself is out of it.
TEST(DrawList, ShadowCastersAreThoseWhoseShadowCanBeSeen) {
  struct Case {
    const char* what;
    glm::vec3 at;
    bool cast;
  };
  // At z = 10 the 60 degree view reaches about 5.8 to each side. From {-12, 8, 10} the shadow
  // moves 8 right while falling 8, reaching {-4, 0, 10} after about 11.3 units, within the reach
  // of 30. From x = 12 it only moves farther away.
  const Case cases[] = {
      {"in view", {0, 0, 10}, true},
      {"out of view to the left, its shadow falls into it", {-12, 8, 10}, true},
      {"out of view to the right, its shadow falls farther right", {12, 0, 10}, false},
      {"behind the camera", {0, 0, -10}, false},
  };
  // Each position lies inside this box, so in the first call below only the receivers can turn a
  // caster away.
  const render::Frustum light = render::Frustum::From(glm::ortho(-50.0f, 50.0f, -50.0f, 50.0f, -50.0f, 50.0f));
  render::ShadowReceivers receivers;
  receivers.views = {LookingAlongZ().frustum};
  receivers.direction = glm::normalize(glm::vec3(1, -1, 0));
  receivers.reach = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DrawItem> items = {At(c.at, 1, render::kCastShadows)};
    render::BatchScratch scratch;
    std::vector<render::Instance> instances;
    std::vector<Batch> casters;
    BuildShadowBatches(items, light, {&receivers, nullptr, false}, scratch, instances, casters);
    EXPECT_EQ(instances.size(), c.cast ? 1u : 0u);
    casters.clear();
    instances.clear();
    BuildShadowBatches(items, light, {}, scratch, instances, casters);
    EXPECT_EQ(instances.size(), 1u) << "without receivers every caster in the light's box";
  }
}

// Two casters stand still long enough to join the kept set; then one thing happens to the first.
TEST(DrawList, StillCastersLeaveTheKeptSetWhenTheyChange) {
  struct Case {
    const char* what;
    void (*change)(std::vector<DrawItem>& items);
    bool stale;
    bool firstStill;  // after the set is made again
  };
  const Case cases[] = {
      {"nothing", [](std::vector<DrawItem>&) {}, false, true},
      {"moves", [](std::vector<DrawItem>& v) { v[0].model[3].x += 0.01f; }, true, false},
      {"gets another mesh", [](std::vector<DrawItem>& v) { v[0].meshSerial++; }, true, false},
      {"stops casting", [](std::vector<DrawItem>& v) { v[0].flags = 0; }, true, false},
      {"is gone", [](std::vector<DrawItem>& v) { v.erase(v.begin()); }, true, false},
      {"a new caster comes", [](std::vector<DrawItem>& v) {
         // The newcomer has not stood still yet, so the kept set remains valid. The vector's own
         // address serves as a key that differs from both entries of keys.
         v.push_back(At({5, 0, 5}, 2, render::kCastShadows));
         v.back().key = &v;
       }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int keys[2];
    std::vector<DrawItem> items = {At({0, 0, 5}, 1, render::kCastShadows),
                                   At({1, 0, 5}, 1, render::kCastShadows)};
    items[0].key = &keys[0];
    items[1].key = &keys[1];
    render::StillCasters still;
    int made = 0;
    // The extra five frames show that the set is not made again while nothing changes.
    for (int f = 0; f < render::StillCasters::kStillFrames + 5; ++f)
      if (still.Track(items)) {
        still.Rebuild(items);
        ++made;
      }
    ASSERT_EQ(made, 1) << "the set is made once, when both have been still long enough";
    ASSERT_EQ(still.Count(), 2);
    c.change(items);
    const bool stale = still.Track(items);
    EXPECT_EQ(stale, c.stale);
    if (stale) still.Rebuild(items);
    // After the erase, items[0] is the second caster. The key check keeps its still flag from
    // being taken for the first one's.
    const bool firstIsTheOne = !items.empty() && items[0].key == &keys[0];
    EXPECT_EQ(firstIsTheOne && still.Still()[0] != 0, c.firstStill);
    // The second caster is untouched in each case and stays in the set, which gives the constant
    // 1.
    EXPECT_EQ(still.Count(), (c.firstStill ? 1 : 0) + 1);
  }
}

}  // namespace
