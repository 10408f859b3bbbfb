#pragma once

namespace render {

// What one Draw sent to the GPU.
struct FrameStats {
  int drawCalls = 0;
  int instances = 0;
  int triangles = 0;
};

}  // namespace render
