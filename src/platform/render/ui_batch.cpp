/*
 * Collects coloured, textured quads on the CPU during a frame and draws them in one pass, all from
 * one atlas texture. Create builds the GL objects; after that each frame runs Begin, any mix of
 * SetClip and Quad, then End. Consecutive quads with the same clip form a run, and each run
 * becomes one draw call. End also brings the atlas texture up to date before drawing, so glyphs
 * rasterised while the frame was being gathered are there in time.
 */
#include "platform/render/ui_batch.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "platform/render/gl_program.h"

namespace render {
namespace {

// Maps pixels with the origin at the bottom left to clip space: on a 1920 px wide screen x = 0
// gives -1, 960 gives 0 and 1920 gives 1. #version follows the opening parenthesis directly
// because it has to come first in the source.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() { o_color = texture(u_atlas, v_uv) * v_color; }
)";

}  // namespace

// atlas_size must equal the size of the atlas later passed to End: it fixes both the texture's
// storage and the scale of the texture coordinates.
std::unique_ptr<UiBatch> UiBatch::Create(int atlas_size, std::string* error) {
  if (!glGetString(GL_VERSION) || epoxy_gl_version() < 33) {
    if (error) *error = "the UI renderer needs a current OpenGL 3.3 core context";
    return nullptr;
  }
  std::unique_ptr<UiBatch> b(new UiBatch());
  std::string compile_error;
  b->program_ = CompileProgram("ui", kVertexShader, kFragmentShader, &compile_error);
  if (!b->program_) {
    if (error) *error = compile_error;
    return nullptr;
  }
  b->screen_uniform_ = glGetUniformLocation(b->program_, "u_screen");
  glUseProgram(b->program_);
  glUniform1i(glGetUniformLocation(b->program_, "u_atlas"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &b->vao_);
  glGenBuffers(1, &b->vbo_);
  glGenBuffers(1, &b->ibo_);
  glBindVertexArray(b->vao_);
  glBindBuffer(GL_ARRAY_BUFFER, b->vbo_);
  // The vertex array object records this index buffer binding, so End gets it back by binding vao_
  // alone. The attribute calls below likewise capture the vertex buffer bound at that moment.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ibo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // Normalised bytes: a channel of 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);

  glGenTextures(1, &b->texture_);
  glBindTexture(GL_TEXTURE_2D, b->texture_);
  // Only reserves storage; the pixels arrive through End as the atlas reports changed rows.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas_size, atlas_size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  b->inv_atlas_ = 1.0f / static_cast<float>(atlas_size);
  return b;
}

// The context that created the batch must still be current.
UiBatch::~UiBatch() {
  glDeleteTextures(1, &texture_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void UiBatch::Begin(int width, int height) {
  width_ = width;
  height_ = height;
  vertices_.clear();
  runs_.clear();
  // Drops the clip left from the previous frame.
  clip_ = {};
}

void UiBatch::SetClip(const ClipRect& clip) {
  clip_ = clip;
}

void UiBatch::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                   float v1, Rgba8 color) {
  // Invisible or inverted quads are dropped early, so they cost no vertices and start no run.
  if (color.a == 0 || x1 <= x0 || y1 <= y0) return;
  if (clip_.enabled && (clip_.w <= 0 || clip_.h <= 0)) return;
  const size_t quad = vertices_.size() / 4;
  // Only neighbouring quads are merged, which keeps the painting order: clips A, A, B, A give
  // three runs, not two.
  if (runs_.empty() || !(runs_.back().clip == clip_)) runs_.push_back({quad, 0, clip_});
  ++runs_.back().quads;
  // Texture coordinates come in as atlas texels: 256 in a 1024 atlas becomes 0.25.
  u0 *= inv_atlas_;
  u1 *= inv_atlas_;
  v0 *= inv_atlas_;
  v1 *= inv_atlas_;
  // Screen y points up while atlas rows run downwards, so the bottom corners take v1 and the top
  // corners v0.
  vertices_.push_back({x0, y0, u0, v1, color});
  vertices_.push_back({x1, y0, u1, v1, color});
  vertices_.push_back({x1, y1, u1, v0, color});
  vertices_.push_back({x0, y1, u0, v0, color});
}

void UiBatch::End(SpriteAtlas& atlas, FrameStats* stats) {
  *stats = {};
  int min_row = 0, max_row = -1;
  atlas.TakeDirtyRows(&min_row, &max_row);
  // The row range is inclusive: 10 to 13 uploads four rows. This stands before the early return
  // below so that atlas changes reach the texture even on a frame without quads.
  if (max_row >= min_row) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, min_row, atlas.size(), max_row - min_row + 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, atlas.Texel(0, min_row));
  }
  if (vertices_.empty() || width_ <= 0 || height_ <= 0) return;

  const size_t quads = vertices_.size() / 4;
  glBindVertexArray(vao_);
  // The index pattern is the same for every frame, so it is rebuilt only when more quads are
  // needed. Capacity doubles from 1024: 3000 quads lead to 4096.
  if (quads > index_capacity_quads_) {
    size_t capacity = index_capacity_quads_ ? index_capacity_quads_ : 1024;
    while (capacity < quads) capacity *= 2;
    std::vector<uint32_t> indices(capacity * 6);
    for (uint32_t q = 0; q < capacity; ++q) {
      const uint32_t base = q * 4;
      uint32_t* i = &indices[q * 6];
      // Two triangles share the diagonal: quad 2 uses vertices 8, 9, 10 and 8, 10, 11.
      i[0] = base;
      i[1] = base + 1;
      i[2] = base + 2;
      i[3] = base;
      i[4] = base + 2;
      i[5] = base + 3;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4),
                 indices.data(), GL_STATIC_DRAW);
    index_capacity_quads_ = capacity;
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = vertices_.size() * sizeof(Vertex);
  if (bytes > vertex_capacity_bytes_) {
    // Twice the need is reserved, so slowly growing frames do not reallocate each time.
    vertex_capacity_bytes_ = bytes * 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_capacity_bytes_), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());

  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has its own factors so that the target gathers coverage: alpha 0.5 over an empty target
  // leaves 0.5, where the colour factors would leave 0.25.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(screen_uniform_, static_cast<float>(width_), static_cast<float>(height_));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  for (const Run& run : runs_) {
    if (run.clip.enabled) {
      glEnable(GL_SCISSOR_TEST);
      // Scissor rectangles are in window pixels from the bottom left, matching the quads because
      // the viewport starts at (0, 0).
      glScissor(run.clip.x, run.clip.y, run.clip.w, run.clip.h);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // The last argument is a byte offset into the index buffer: a run starting at quad 3 begins at
    // 3 * 6 * 4 = 72.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.quads * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(run.firstQuad * 6 * sizeof(uint32_t)));
    ++stats->drawCalls;
    stats->triangles += static_cast<int>(run.quads * 2);
  }
  stats->instances = static_cast<int>(quads);
  // Scissor and blending are switched off again, but depth testing and face culling stay disabled,
  // so later drawing that wants them must enable them itself.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace render
