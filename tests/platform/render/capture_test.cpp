/*
 * Checks frame readback, PNG writing and shader compile errors. The last two tests use the fixture
 * for its GL context, and Render() must run before At() or WritePng has a picture to use.
 */
#include "platform/render/frame_capture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/gl_program.h"
#include "render_fixture.h"

namespace render_test {
namespace {

TEST(WritePng, RefusesAPictureOfTheWrongSizeAndAnUnwritablePath) {
  std::string error;
  // A 2x2 picture at four bytes a pixel needs 16 bytes, so 10 are refused. The second call passes
  // 16, which leaves the path as the reason to fail.
  EXPECT_FALSE(render::WritePng("x.png", std::vector<uint8_t>(10), 2, 2, &error));
  EXPECT_NE(error.find("2x2"), std::string::npos) << error;
  EXPECT_FALSE(render::WritePng("no-such-dir/x.png", std::vector<uint8_t>(16), 2, 2, &error));
  EXPECT_NE(error.find("no-such-dir/x.png"), std::string::npos) << error;
}

TEST_F(RenderTest, ReadPixelsReturnsTheTopRowFirst) {
  Box({0, 0.6f, 3}, engine::Vector3(4, 1, 1), engine::Color(1, 0, 0, 1));  // upper half of the view
  Render();
  EXPECT_GT(At(kWidth / 2, kHeight / 4).r, 240);
  EXPECT_LT(At(kWidth / 2, kHeight * 3 / 4).r, 40);
  const auto path = std::filesystem::path(::testing::TempDir()) / "frame.png";
  std::string error;
  EXPECT_TRUE(render::WritePng(path.string(), pixels_, width_, height_, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 100u);
}

TEST_F(RenderTest, AShaderThatFailsNamesItselfAndCarriesTheLog) {
  std::string error;
  // The fragment source is valid, so the error has to come from the vertex stage.
  const uint32_t program = render::CompileProgram(
      "broken", "#version 330 core\nvoid main() { gl_Position = vec4(undefinedThing); }\n",
      "#version 330 core\nout vec4 c; void main() { c = vec4(1); }\n", &error);
  EXPECT_EQ(program, 0u);
  EXPECT_NE(error.find("vertex shader of 'broken'"), std::string::npos) << error;
  EXPECT_NE(error.find("undefinedThing"), std::string::npos) << error;
}

}  // namespace
}  // namespace render_test
