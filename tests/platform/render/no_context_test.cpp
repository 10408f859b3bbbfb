#include <gtest/gtest.h>

#include "platform/render/scene_renderer.h"

namespace {

// Its own binary: no window, so no GL context is current.
TEST(SceneRenderer, CreateWithoutAContextIsAClearError) {
  std::string error;
  EXPECT_FALSE(render::SceneRenderer::Create(&error));
  EXPECT_NE(error.find("current OpenGL context"), std::string::npos) << error;
}

}  // namespace
