#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/text_layout.h"
#include "platform/render/ui_renderer.h"

namespace {

TEST(Utf8, DecodesCodePointsAndReplacesMalformedBytes) {
  struct Case {
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"Ab", {'A', 'b'}},
      {"\xC3\xA9", {0xE9}},                    // é
      {"\xE2\x82\xAC", {0x20AC}},              // €
      {"\xF0\x9F\x98\x82", {0x1F602}},         // an emoji
      {"a\xFFz", {'a', 0xFFFD, 'z'}},          // a byte that starts nothing
      {"\xC3", {0xFFFD}},                      // cut short at the end
      {"\xE2\x82z", {0xFFFD, 0xFFFD, 'z'}},    // cut short before a letter
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},          // overlong '/'
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a UTF-16 surrogate
  };
  std::vector<uint32_t> out;
  for (const Case& c : cases) {
    render::DecodeUtf8(c.in, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A missing font stops the renderer with the file named, before any GL is touched.
TEST(UiFonts, MissingFontFileIsNamedInTheError) {
  struct Case {
    render::UiConfig config;
    std::string named;
  } cases[] = {
      {{.fontPath = "/nonexistent/Font.ttf", .emojiFontPath = ""}, "/nonexistent/Font.ttf"},
      {{.fontPath = "", .emojiFontPath = "/nonexistent/Emoji.ttf"}, "/nonexistent/Emoji.ttf"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(render::UiRenderer::Create(c.config, &error), nullptr);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_NE(error.find("font file not found"), std::string::npos) << error;
  }
}

}  // namespace
