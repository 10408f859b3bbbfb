#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using render::Batch;
using render::DrawItem;

render::CameraView LookingAlongZ() {
  render::CameraView view;
  const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 500.0f);
  view.frustum = render::Frustum::From(projection * glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)));
  view.cullDistance.fill(500);
  return view;
}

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
  EXPECT_EQ(instances.size(), 7u);
}

TEST(DrawList, LayersFartherThanTheirCullDistanceAreLeftOut) {
  std::vector<DrawItem> items = {At({0, 0, 10}, 1), At({0, 0, 30}, 1), At({0, 0, 30}, 1)};
  items[0].layer = items[1].layer = 5;
  render::CameraView view = LookingAlongZ();
  view.cullDistance[5] = 20;
  render::BatchScratch scratch;
  std::vector<render::Instance> instances;
  std::vector<Batch> opaque, transparent;
  BuildCameraBatches(items, view, scratch, instances, opaque, transparent);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_FLOAT_EQ(instances[0].model[3].z + instances[1].model[3].z, 40);  // the near one and layer 0
}

}  // namespace
