#pragma once
// Draws the App's scene: every enabled Camera (lowest depth first) sees the MeshRenderers of
// active objects within its per-layer cull distances, lit by the scene's Lights, the ambient light
// and the fog of engine::RenderSettings, at the App's quality preset (shadow map size, shadows
// on or off, resolution scale). Game code never calls it; the client's frame loop does.
#include <memory>
#include <string>

#include "platform/engine/app.h"
#include "platform/render/frame_stats.h"
#include "platform/render/textures.h"

namespace render {

class SceneRenderer {
 public:
  // Needs a current OpenGL 3.3 core context, which must outlive the renderer. Null with *error
  // naming what is missing (no context, GL below 3.3, a shader that failed with its log).
  static std::unique_ptr<SceneRenderer> Create(std::string* error);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws into the framebuffer bound now, width x height pixels. Clears to the sky colour first;
  // a size below one pixel draws nothing. Leaves depth test, culling and blending off.
  void Draw(engine::App& app, int width, int height);
  const FrameStats& LastFrame() const { return stats_; }

  // Textures by the names materials give; content may register its own.
  TextureRegistry& Textures();
  // Meshes that hold GPU buffers now; a mesh's buffers go at the first frame after it died.
  int MeshBuffers() const;

 private:
  struct Impl;
  explicit SceneRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  FrameStats stats_;
};

}  // namespace render
