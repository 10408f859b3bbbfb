#pragma once
// What one renderer drew in its last frame (the debug overlay and the benchmark read it).

namespace render {

struct FrameStats {
  int drawCalls = 0;
  int instances = 0;
  int triangles = 0;
};

}  // namespace render
