#pragma once
// Textured, tinted quads in screen pixels, sent in one draw call per clip rectangle. Buffers
// keep their capacity across frames, so a steady frame allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/frame_stats.h"
#include "platform/render/sprite_atlas.h"

namespace render {

struct Rgba8 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Pixels, origin bottom-left; `enabled` false draws unclipped.
struct ClipRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool enabled = false;
  bool operator==(const ClipRect&) const = default;
};

class UiBatch {
 public:
  // Needs a current GL 3.3 core context.
  static std::unique_ptr<UiBatch> Create(int atlas_size, std::string* error);
  ~UiBatch();
  UiBatch(const UiBatch&) = delete;
  UiBatch& operator=(const UiBatch&) = delete;

  void Begin(int width, int height);
  void SetClip(const ClipRect& clip);
  // Screen rectangle (x0,y0)-(x1,y1) showing atlas texels (u0,v0)-(u1,v1), v0 at the top.
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            Rgba8 color);
  void End(SpriteAtlas& atlas, FrameStats* stats);

 private:
  UiBatch() = default;
  struct Vertex {
    float x, y, u, v;
    Rgba8 color;
  };
  struct Run {
    size_t firstQuad;
    size_t quads;
    ClipRect clip;
  };
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
  ClipRect clip_;
  int width_ = 0, height_ = 0;
  float inv_atlas_ = 1;
  size_t index_capacity_quads_ = 0;
  size_t vertex_capacity_bytes_ = 0;
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, texture_ = 0;
  int screen_uniform_ = -1;
};

}  // namespace render
