#pragma once
// Draws every active canvas of an App over the scene: images and sprites, text, and the looks
// of the controls (pressed and disabled tints, slider parts, check marks, drop-down arrows, the
// input caret), scroll views clipped to their viewports. Needs a current GL 3.3 core context.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/frame_stats.h"

namespace engine {
class App;
}

namespace render {

// Empty paths take the packaged Debian fonts (DejaVu Sans, Noto Color Emoji).
struct UiConfig {
  std::string fontPath;
  std::string emojiFontPath;
};

class UiRenderer {
 public:
  // Null with *error naming what is missing: a font file, a GL context.
  static std::unique_ptr<UiRenderer> Create(const UiConfig& config, std::string* error);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  void Draw(engine::App& app, int width, int height);
  // Adds a picture made elsewhere (straight-alpha RGBA, top row first) as the sprite `name`; a
  // name already there keeps its picture. False when the atlas has no room for it.
  bool AddSprite(const std::string& name, const uint8_t* rgba, int width, int height);
  const FrameStats& LastFrame() const;

 private:
  struct Impl;
  explicit UiRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace render
