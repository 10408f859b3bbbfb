// [1] shaders  [2] GPU meshes  [3] gathering the scene  [4] shadows  [5] drawing a camera
#include "platform/render/scene_renderer.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quality.h"
#include "platform/engine/render/light.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl_program.h"

namespace render {

namespace {

// [1] shaders -------------------------------------------------------------------------------
constexpr int kMaxDirectional = 4;
// This limit and the one above appear again as the literal array sizes in kSceneFragmentBody, and
// SceneLook::Key has four bits for each count, so they must be changed together.
constexpr int kMaxPoint = 8;

// Both programs read the mesh's position and, per instance, the model matrix's columns at
// locations 3..6; the scene program also colour (7) and emission (8).
#define PH_INSTANCE_INPUTS                    \
  "#version 330 core\n"                       \
  "layout(location = 0) in vec3 aPosition;\n" \
  "layout(location = 3) in vec4 iModel0;\n"   \
  "layout(location = 4) in vec4 iModel1;\n"   \
  "layout(location = 5) in vec4 iModel2;\n"   \
  "layout(location = 6) in vec4 iModel3;\n"

// One vertex stage serves every look, so it writes outputs, such as vShadow, that some fragment
// variants do not read.
const char* const kSceneVertex = PH_INSTANCE_INPUTS R"(
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vEmission;
out vec4 vShadow;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(model) * aNormal;
  vUv = aUv;
  vColor = iColor;
  vEmission = iEmission.rgb;
  vShadow = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
)";

// Compiled once per look it is used for (SceneLook: the counts of lights, texture or none, the
// shadowed light, unlit, fog; put in front by SceneFragmentSource). Loops of a constant length
// unroll and what a look lacks leaves no code: the software rasteriser runs both sides of a
// branch on a uniform, so a loop up to a uniform count of lights cost it about a third of its
// time per fragment even with no point light, and so did sampling the white texture of an
// untextured material.
const char* const kSceneFragmentBody = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vEmission;
in vec4 vShadow;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPosition;
uniform vec3 uAmbient;
uniform vec3 uDirectionalDirection[4];  // the way the light travels
uniform vec3 uDirectionalColor[4];
uniform vec3 uPointPosition[8];
uniform vec3 uPointColor[8];
uniform float uPointRange[8];
uniform vec3 uFogColor;
uniform vec2 uFogRange;  // start, end in metres
out vec4 fragColor;

#if SHADOW_LIGHT >= 0
float Shadow() {
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // One linear compare: the driver blends four texels' results (software rasterisers pay per tap).
  return texture(uShadowMap, vec3(p.xy, p.z - 0.0015));
}
#endif

void main() {
#if TEXTURED
  vec4 albedo = vColor * texture(uTexture, vUv);
#else
  vec4 albedo = vColor;
#endif
#if UNLIT
  fragColor = vec4(albedo.rgb + vEmission, albedo.a);
#else
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 light = uAmbient;
  for (int i = 0; i < DIRECTIONAL_COUNT; ++i) {
    float lambert = max(dot(n, -uDirectionalDirection[i]), 0.0);
#if SHADOW_LIGHT >= 0
    if (i == SHADOW_LIGHT && lambert > 0.0) lambert *= Shadow();
#endif
    light += uDirectionalColor[i] * lambert;
  }
  for (int i = 0; i < POINT_COUNT; ++i) {
    vec3 to = uPointPosition[i] - vWorld;
    float d2 = dot(to, to);
    // Out of range for a whole block of fragments: the rasteriser skips the rest.
    if (d2 >= uPointRange[i] * uPointRange[i]) continue;
    float d = sqrt(d2);
    float fall = 1.0 - d / uPointRange[i];
    light += uPointColor[i] * (fall * fall * max(dot(n, to / max(d, 1e-4)), 0.0));
  }
  vec3 color = albedo.rgb * light + vEmission;
#if FOG
  float d = length(vWorld - uCameraPosition);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
  color = mix(color, uFogColor, f);
#endif
  fragColor = vec4(color, albedo.a);
#endif
}
)";

// Takes the same attribute locations as the scene program, so DrawBatch can use one vertex array
// and one instance layout for both. uViewProjection is the light's here.
const char* const kShadowVertex = PH_INSTANCE_INPUTS R"(
uniform mat4 uViewProjection;
void main() {
  gl_Position = uViewProjection * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
}
)";

#undef PH_INSTANCE_INPUTS

// Depth is written without any fragment output, and the shadow framebuffers have no colour
// attachment.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// What a scene program is compiled for.
struct SceneLook {
  int directional = 0, point = 0;  // lights
  bool textured = false;
  int shadowLight = -1;  // the directional light whose shadow map it reads, or none
  bool unlit = false, fog = false;
  // Packs the look into distinct bit ranges: directional in 0-3, point in 4-7, textured in 8,
  // shadowLight + 1 in 9-11, unlit in 12, fog in 13. The + 1 turns "none" (-1) into 0. Four
  // directional and eight point lights, textured, shadowed by light 0 and with fog give 0x4 + 0x80
  // + 0x100 + 0x200 + 0x2000 = 0x2384. Two looks sharing a key would share a program, so a new
  // field needs bits of its own.
  uint32_t Key() const {
    return static_cast<uint32_t>(directional) | static_cast<uint32_t>(point) << 4 |
           static_cast<uint32_t>(textured) << 8 | static_cast<uint32_t>(shadowLight + 1) << 9 |
           static_cast<uint32_t>(unlit) << 12 | static_cast<uint32_t>(fog) << 13;
  }
};

// #version has to be the first line, so the body carries none and the defines follow it here. The
// body goes in as an argument and not as part of the format string, where its braces would be read
// as placeholders.
std::string SceneFragmentSource(const SceneLook& l) {
  return fmt::format(
      "#version 330 core\n#define DIRECTIONAL_COUNT {}\n#define POINT_COUNT {}\n#define TEXTURED {}\n"
      "#define SHADOW_LIGHT {}\n#define UNLIT {}\n#define FOG {}\n{}",
      l.directional, l.point, l.textured ? 1 : 0, l.shadowLight, l.unlit ? 1 : 0, l.fog ? 1 : 0,
      kSceneFragmentBody);
}

// Locate fills this by position, so the fields and its list must keep the same order.
struct SceneUniforms {
  GLint viewProjection, lightViewProjection, texture, shadowMap, cameraPosition, ambient,
      directionalDirection, directionalColor, pointPosition, pointColor, pointRange, fogColor,
      fogRange;
};

// A uniform that a look compiled away gets location -1, which glUniform calls silently ignore.
// That lets Draw set them all without asking which exist.
SceneUniforms Locate(GLuint p) {
  auto at = [p](const char* name) { return glGetUniformLocation(p, name); };
  return {at("uViewProjection"),       at("uLightViewProjection"), at("uTexture"),
          at("uShadowMap"),            at("uCameraPosition"),      at("uAmbient"),
          at("uDirectionalDirection"), at("uDirectionalColor"),    at("uPointPosition"),
          at("uPointColor"),           at("uPointRange"),          at("uFogColor"),
          at("uFogRange")};
}

// The engine's axes: +X right, +Y up, +Z forward (left-handed). GL's eye space looks down -Z,
// so the view flips Z; that mirrors winding too, hence front faces are clockwise on screen.
glm::mat4 ViewOf(const glm::vec3& position, const glm::quat& rotation) {
  glm::mat4 world = glm::translate(glm::mat4(1), position) * glm::mat4_cast(rotation);
  return glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

}  // namespace

// [2] GPU meshes ----------------------------------------------------------------------------
struct GpuMesh {
  // Weak, so that having buffers on the GPU does not keep a mesh alive; FreeDeadMeshes watches for
  // its expiry.
  std::weak_ptr<const engine::Mesh> owner;
  // The raw address, needed to find the meshSlots entry once the owner has expired. Null marks a
  // free slot.
  const engine::Mesh* key = nullptr;
  GLuint vao = 0, vbo = 0, ibo = 0;
  uint32_t serial = 0;  // of the upload, told apart from an earlier mesh in the same slot
  // 0 for a mesh that was refused; Gather leaves such a mesh out.
  int indexCount = 0;
  // A sphere around the bounds in the mesh's own space; Gather moves it into the world.
  glm::vec3 center{0};
  float radius = 0;
};

// What one camera draws: two half-open ranges into Impl::batches, the transparent one directly
// after the opaque one.
struct CameraPass {
  const engine::Camera* camera;
  glm::mat4 viewProjection;
  glm::vec3 position;
  size_t opaqueBegin, opaqueEnd, transparentBegin, transparentEnd;
};

// The scene program of one look.
struct SceneProgram {
  GLuint id = 0;
  SceneUniforms u{};
  bool failed = false;  // tried and would not compile: logged once, its batches left out
  // The frame and camera pass its uniforms were last set for.
  uint64_t frame = 0;
  // Compared as an address and never followed. Impl::passes reuses its storage, so an address can
  // return in a later frame, which is why the frame is compared too.
  const void* pass = nullptr;
};

struct SceneRenderer::Impl {
  // By SceneLook::Key; made when a scene first needs one.
  std::unordered_map<uint32_t, SceneProgram> scenePrograms;
  // Draw raises this before using it, so a new program, whose frame is 0, never looks up to date.
  uint64_t frames = 0;
  GLuint shadowProgram = 0;
  GLint shadowViewProjection = -1;
  GLuint instanceBuffer = 0;
  size_t instanceCapacity = 0;  // in instances
  GLuint shadowTexture = 0, shadowFramebuffer = 0;
  // Side in texels of both the shadow map and the kept map; 0 after a failed attempt.
  int shadowSize = 0;
  // The still casters' shadows, drawn again only when the set, the light or the map's place
  // changes, and copied into the shadow map each frame before the moving casters are drawn.
  GLuint keptTexture = 0, keptFramebuffer = 0;
  // Whether the kept map holds a finished drawing; resizing it clears this.
  bool keptValid = false;
  glm::mat4 keptLightViewProjection{0};
  StillCasters still;
  std::vector<Batch> stillCasters;
  // Where the shadow map is centred; it follows the camera in steps (see Draw).
  glm::vec3 shadowFocus{0};
  glm::vec3 shadowFocusDirection{0};
  // Counts uploads, not meshes, and is never wound back when a slot is freed.
  uint32_t meshSerials = 0;
  GLuint scaledFramebuffer = 0, scaledColor = 0, scaledDepth = 0;
  int scaledWidth = 0, scaledHeight = 0;
  TextureRegistry textures;

  std::vector<GpuMesh> meshes;
  std::vector<int> freeMeshes;
  // Keyed by address alone, so a hit must still be checked against GpuMesh::owner.
  std::unordered_map<const engine::Mesh*, int> meshSlots;

  // Reused every frame.
  std::vector<DrawItem> items;
  std::vector<const engine::Camera*> cameras;
  std::vector<const engine::Light*> lights;
  // One list for all cameras and shadow casters of a frame; batches refer to it by index.
  std::vector<Instance> instances;
  std::vector<Batch> batches;
  std::vector<Batch> casters;
  std::vector<Batch> transparent;
  std::vector<CameraPass> passes;
  ShadowReceivers receivers;
  BatchScratch scratch;

  ~Impl();
  SceneProgram* MakeSceneProgram(const SceneLook& look, std::string* error);
  int MeshSlot(const engine::MeshHandle& mesh, const TextureRegistry::Report& report);
  void FreeDeadMeshes();
  void Gather(engine::App& app);
  bool PrepareShadowMap(int size);
  bool PrepareScaledTarget(int width, int height);
  void UploadInstances();
  void SetInstanceAttributes(size_t first);
  void DrawBatch(const Batch& b, FrameStats& stats);
};

// GL deletes names in the current context, so the one these objects were made in has to be current
// here.
SceneRenderer::Impl::~Impl() {
  for (auto& m : meshes) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
  }
  if (instanceBuffer) glDeleteBuffers(1, &instanceBuffer);
  for (GLuint fb : {shadowFramebuffer, keptFramebuffer})
    if (fb) glDeleteFramebuffers(1, &fb);
  for (GLuint t : {shadowTexture, keptTexture})
    if (t) glDeleteTextures(1, &t);
  if (scaledFramebuffer) glDeleteFramebuffers(1, &scaledFramebuffer);
  if (scaledColor) glDeleteRenderbuffers(1, &scaledColor);
  if (scaledDepth) glDeleteRenderbuffers(1, &scaledDepth);
  for (auto& [key, p] : scenePrograms)
    if (p.id) glDeleteProgram(p.id);
  if (shadowProgram) glDeleteProgram(shadowProgram);
}

// Null if the look's program would not compile; *error says why the first time only.
SceneProgram* SceneRenderer::Impl::MakeSceneProgram(const SceneLook& look, std::string* error) {
  // References into an unordered_map survive later insertions, so the pointers handed out,
  // including the one Draw holds as current, stay good when further looks are added.
  SceneProgram& p = scenePrograms[look.Key()];
  // A failed look keeps its entry, so it is not compiled again each frame, and *error stays
  // untouched on those later calls.
  if (p.id || p.failed) return p.id ? &p : nullptr;
  p.id = CompileProgram(fmt::format("scene (look {:#x})", look.Key()), kSceneVertex,
                        SceneFragmentSource(look).c_str(), error);
  if (!p.id) {
    p.failed = true;
    return nullptr;
  }
  p.u = Locate(p.id);
  glUseProgram(p.id);
  // glUniform writes to the program in use, hence glUseProgram first. The units match Draw:
  // material textures on 0, the shadow map on 1.
  glUniform1i(p.u.texture, 0);
  glUniform1i(p.u.shadowMap, 1);
  return &p;
}

// The slot of a mesh's buffers, made on first sight. A dead mesh's address may come back for a
// new mesh, so the slot also checks that it is the same owner.
int SceneRenderer::Impl::MeshSlot(const engine::MeshHandle& mesh,
                                   const TextureRegistry::Report& report) {
  auto found = meshSlots.find(mesh.get());
  if (found != meshSlots.end()) {
    GpuMesh& g = meshes[found->second];
    // Neither side ordered before the other means both share one control block. The weak owner
    // keeps the old block allocated, so a new mesh's block cannot be mistaken for it.
    const bool same = !g.owner.owner_before(mesh) && !mesh.owner_before(g.owner) && !g.owner.expired();
    if (same) return found->second;
  }
  int slot;
  // A stale entry for this address is taken over first, then a freed slot, and only then does the
  // list grow. Taking over reuses the GL names already in the slot.
  if (found != meshSlots.end()) {
    slot = found->second;
  } else if (!freeMeshes.empty()) {
    slot = freeMeshes.back();
    freeMeshes.pop_back();
  } else {
    slot = static_cast<int>(meshes.size());
    // This can move the whole list, so references to its elements are taken only after it, here
    // and in Gather.
    meshes.emplace_back();
  }
  GpuMesh& g = meshes[slot];
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  g.owner = mesh;
  g.key = mesh.get();
  // Taking over a slot also gets a new serial, so a DrawItem with the same slot number but another
  // mesh can be told apart.
  g.serial = ++meshSerials;
  meshSlots[mesh.get()] = slot;
  // An index past the vertices would have the driver read outside the buffer: such a mesh is
  // kept out (with no triangles) rather than drawn.
  const size_t vertex_count = mesh->vertices.size();
  // With 3 vertices, indices {0, 1, 3} fail because 3 < 3 is false. An empty index list would
  // pass, but Gather drops those meshes before asking for a slot.
  const bool whole = mesh->indices.size() % 3 == 0 &&
                     std::all_of(mesh->indices.begin(), mesh->indices.end(),
                                 [&](uint32_t i) { return i < vertex_count; });
  if (!whole) {
    // The slot is already registered, so later frames find it and return early: the report comes
    // once per upload, not once per frame.
    g.indexCount = 0;
    report(fmt::format("mesh '{}' is not drawn: its indices do not make whole triangles of its {} "
                       "vertices", mesh->name, vertex_count));
    return slot;
  }
  g.indexCount = static_cast<int>(mesh->indices.size());
  // Relies on bounds computed beforehand. The radius is half the box's diagonal: for a 1 x 1 x 1
  // box, about 0.87.
  g.center = (mesh->boundsMin + mesh->boundsMax) * 0.5f;
  g.radius = glm::length(mesh->boundsMax - mesh->boundsMin) * 0.5f;
  // The vertex array records the index buffer binding and the attribute pointers set below, so it
  // must be bound first.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(engine::Vertex)),
               mesh->vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t)),
               mesh->indices.data(), GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(engine::Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(engine::Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(engine::Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(engine::Vertex, uv)));
  // A divisor of 1 advances these once per instance instead of once per vertex. Their pointers are
  // left to SetInstanceAttributes, as they differ from batch to batch.
  for (GLuint a = 3; a <= 8; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return slot;
}

void SceneRenderer::Impl::FreeDeadMeshes() {
  for (int slot = 0; slot < static_cast<int>(meshes.size()); ++slot) {
    GpuMesh& g = meshes[slot];
    // The null key skips slots that are already free, which would otherwise enter freeMeshes
    // twice.
    if (!g.key || !g.owner.expired()) continue;
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
    auto found = meshSlots.find(g.key);
    // The entry is removed only if it still leads to this slot.
    if (found != meshSlots.end() && found->second == slot) meshSlots.erase(found);
    // Zeroes the GL names too, so MeshSlot generates new ones when the slot is used again.
    g = GpuMesh{};
    freeMeshes.push_back(slot);
  }
}

// [3] gathering the scene -------------------------------------------------------------------
void SceneRenderer::Impl::Gather(engine::App& app) {
  // clear() keeps the capacity, so a scene of steady size fills these lists without allocating.
  items.clear();
  cameras.clear();
  lights.clear();
  const TextureRegistry::Report report = [&app](const std::string& message) {
    app.GetLog().Write(engine::LogLevel::Warning, message, app.Time());
  };
  for (const auto& object : app.Objects().All()) {
    if (object->PendingDestroy() || !object->ActiveInHierarchy()) continue;
    for (const auto& component : object->Components()) {
      if (!component->Enabled()) continue;
      if (auto* r = dynamic_cast<const engine::MeshRenderer*>(component.get())) {
        // Tested before MeshSlot, so that an empty mesh takes no slot.
        if (!r->mesh || r->mesh->indices.empty()) continue;
        DrawItem item;
        item.key = r;
        item.mesh = MeshSlot(r->mesh, report);
        const GpuMesh& g = meshes[item.mesh];
        item.meshSerial = g.serial;
        if (g.indexCount == 0) continue;
        const engine::Material& m = r->material;
        // Materials without a texture share the white one; Draw compares against it to pick the
        // untextured look.
        item.texture = m.texture.empty() ? textures.White() : textures.Get(m.texture, report);
        item.flags = static_cast<uint8_t>((m.unlit ? kUnlit : 0) | (m.transparent ? kTransparent : 0) |
                                          (m.castShadows ? kCastShadows : 0) |
                                          (m.receiveShadows ? kReceiveShadows : 0));
        item.layer = object->layer();
        item.triangles = g.indexCount / 3;
        item.model = object->transform().LocalToWorld();
        item.color = m.color;
        item.emission = m.emission;
        item.center = glm::vec3(item.model * glm::vec4(g.center, 1));
        // The longest axis of the model matrix: a scale of (1, 2, 3) multiplies the radius by 3,
        // so the sphere still covers the mesh where it is stretched most.
        const float scale = std::max({glm::length(glm::vec3(item.model[0])),
                                      glm::length(glm::vec3(item.model[1])),
                                      glm::length(glm::vec3(item.model[2]))});
        item.radius = g.radius * scale;
        items.push_back(item);
      } else if (auto* c = dynamic_cast<const engine::Camera*>(component.get())) {
        cameras.push_back(c);
      } else if (auto* l = dynamic_cast<const engine::Light*>(component.get())) {
        lights.push_back(l);
      }
    }
  }
  // By depth, equal depths in scene order; insertion sort, as std::stable_sort may allocate.
  for (size_t i = 1; i < cameras.size(); ++i)
    for (size_t j = i; j > 0 && cameras[j - 1]->depth > cameras[j]->depth; --j)
      std::swap(cameras[j - 1], cameras[j]);
}

// [4] shadows -------------------------------------------------------------------------------
namespace {

// Makes the GL names on first use and otherwise only gives them new storage, so a change of size
// keeps the same names. Leaves the framebuffer bound; callers bind the one they need next.
bool MakeDepthTarget(GLuint& texture, GLuint& framebuffer, int size) {
  if (!texture) glGenTextures(1, &texture);
  if (!framebuffer) glGenFramebuffers(1, &framebuffer);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Turns reads through sampler2DShadow into comparisons: 1 where the fragment is no farther from
  // the light than the stored depth. With linear filtering the results are blended, not the
  // depths.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
  // There is no colour attachment, so drawing to or reading from one must be switched off.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

bool SceneRenderer::Impl::PrepareShadowMap(int size) {
  // The usual case: the size changes only with the quality preset.
  if (shadowSize == size && shadowTexture) return true;
  // New storage has no defined content, so the still casters must be drawn again.
  keptValid = false;
  const bool ok = MakeDepthTarget(shadowTexture, shadowFramebuffer, size) &&
                  MakeDepthTarget(keptTexture, keptFramebuffer, size);
  // A failure is remembered as size 0, which matches no request, so the next call tries again.
  shadowSize = ok ? size : 0;
  return ok;
}

// Resizes the offscreen colour and depth buffers to exactly this size, and returns at once if they
// already have it. On success after a resize, the scaled framebuffer is left bound.
bool SceneRenderer::Impl::PrepareScaledTarget(int width, int height) {
  if (scaledFramebuffer && scaledWidth == width && scaledHeight == height) return true;
  if (!scaledFramebuffer) {
    glGenFramebuffers(1, &scaledFramebuffer);
    glGenRenderbuffers(1, &scaledColor);
    glGenRenderbuffers(1, &scaledDepth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, scaledColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, scaledDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, scaledFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scaledColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaledDepth);
  const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Zero sizes after a failure make the next call try again; until then Draw renders at full size.
  scaledWidth = ok ? width : 0;
  scaledHeight = ok ? height : 0;
  return ok;
}

// [5] drawing a camera ----------------------------------------------------------------------
void SceneRenderer::Impl::UploadInstances() {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  // Grows by half beyond the need and never shrinks: 100 instances reserve 256, 1000 reserve 1500.
  // The slack saves a larger allocation for each object that appears.
  if (instances.size() > instanceCapacity) {
    instanceCapacity = std::max<size_t>(instances.size() * 3 / 2, 256);
  }
  // Orphaning: the driver hands out fresh storage instead of waiting for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity * sizeof(Instance)),
               nullptr, GL_STREAM_DRAW);
  if (!instances.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                    instances.data());
}

// Shifts the instance attributes to a batch's first instance, since OpenGL 3.3 draw calls take no
// base instance. The pointers are stored in the bound vertex array, so the mesh's must be bound
// before this runs.
void SceneRenderer::Impl::SetInstanceAttributes(size_t first) {
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
  const auto stride = static_cast<GLsizei>(sizeof(Instance));
  const size_t base = first * sizeof(Instance);
  // A mat4 attribute takes four vec4 locations. The columns are read from offset 0, so the model
  // matrix must stay the first member of Instance.
  for (GLuint column = 0; column < 4; ++column)
    glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + column * sizeof(glm::vec4)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(Instance, color)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(base + offsetof(Instance, emission)));
}

// Used by the shadow and the scene passes alike, so the statistics count shadow drawing too. The
// program and framebuffer are the caller's business.
void SceneRenderer::Impl::DrawBatch(const Batch& b, FrameStats& stats) {
  const GpuMesh& g = meshes[b.mesh];
  glBindVertexArray(g.vao);
  SetInstanceAttributes(static_cast<size_t>(b.first));
  glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, b.count);
  stats.drawCalls++;
  stats.instances += b.count;
  stats.triangles += b.triangles * b.count;
}

SceneRenderer::SceneRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as destroying a unique_ptr to it requires.
SceneRenderer::~SceneRenderer() = default;

TextureRegistry& SceneRenderer::Textures() { return impl_->textures; }

// Refused meshes count as well: they hold a slot and GL names although nothing is drawn from them.
int SceneRenderer::MeshBuffers() const {
  return static_cast<int>(impl_->meshes.size() - impl_->freeMeshes.size());
}

std::unique_ptr<SceneRenderer> SceneRenderer::Create(std::string* error) {
  // Without a current context glGetString has nothing to answer with.
  const auto* version = glGetString(GL_VERSION);
  if (!version) {
    *error = "the scene renderer needs a current OpenGL context, and there is none";
    return nullptr;
  }
  // epoxy reports ten times the major version plus the minor one, so 3.3 is 33. The second test
  // turns away OpenGL ES, whose shaders need another #version line.
  if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0) {
    *error = fmt::format("the scene renderer needs OpenGL 3.3 core; the driver offers {}",
                         reinterpret_cast<const char*>(version));
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Every part of the scene shader compiled once, so that a broken one shows here.
  if (!impl->MakeSceneProgram({kMaxDirectional, kMaxPoint, true, 0, false, true}, error) ||
      !impl->MakeSceneProgram({0, 0, true, -1, true, false}, error))
    return nullptr;
  impl->shadowProgram = CompileProgram("shadow", kShadowVertex, kShadowFragment, error);
  if (!impl->shadowProgram) return nullptr;
  impl->shadowViewProjection = glGetUniformLocation(impl->shadowProgram, "uViewProjection");
  // Only the name is made here; UploadInstances gives it storage each frame.
  glGenBuffers(1, &impl->instanceBuffer);
  impl->textures.White();
  glUseProgram(0);
  // The shadow sampler must always have a depth texture behind it, even with shadows off.
  if (!impl->PrepareShadowMap(1)) {
    *error = "the driver cannot render into a depth texture (shadow map)";
    return nullptr;
  }
  // PrepareShadowMap leaves a depth framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return std::unique_ptr<SceneRenderer>(new SceneRenderer(std::move(impl)));
}

// Draws one frame in two halves. The first only collects: items, lights, and the batches of all
// cameras and shadow casters, which index one shared instance list. After a single upload the
// second half issues the draws: shadow map, then each camera by depth, then the enlarging copy if
// the scene was drawn smaller. A batch added after the upload would point at instances the GPU
// does not have.
void SceneRenderer::Draw(engine::App& app, int width, int height) {
  stats_ = FrameStats{};
  // Also keeps the aspect ratio below from dividing by zero; the statistics read zero for such a
  // frame.
  if (width < 1 || height < 1) return;
  Impl& r = *impl_;
  // The caller's framebuffer, noted now because the shadow and scaled passes bind their own.
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);

  r.Gather(app);
  // Meshes in the item list are still held by their renderers, so no slot needed this frame is
  // freed.
  r.FreeDeadMeshes();
  const engine::RenderSettings& look = app.State<engine::RenderSettings>();
  const engine::QualityPreset& quality = app.Quality().Preset();

  // Lights: directional ones first, the first with shadows gets the map.
  glm::vec3 dirDirection[kMaxDirectional] = {}, dirColor[kMaxDirectional] = {};
  glm::vec3 pointPosition[kMaxPoint] = {}, pointColor[kMaxPoint] = {};
  float pointRange[kMaxPoint] = {};
  int dirCount = 0, pointCount = 0, shadowLight = -1;
  glm::vec3 shadowDirection(0);
  for (const engine::Light* l : r.lights) {
    const glm::vec3 color = glm::vec3(l->color) * l->intensity;
    if (l->type == engine::Light::Type::Directional) {
      // A fifth directional light is dropped, along with any shadow it would cast.
      if (dirCount == kMaxDirectional) continue;
      dirDirection[dirCount] = glm::normalize(l->transform().Forward());
      dirColor[dirCount] = color;
      // Keeps the light's index, because the shader compares it with its loop counter to apply the
      // shadow to that light alone.
      if (l->shadows && shadowLight < 0 && quality.shadows) {
        shadowLight = dirCount;
        shadowDirection = dirDirection[dirCount];
      }
      dirCount++;
    } else if (pointCount < kMaxPoint && l->range > 0) {
      // The range was tested above zero because the shader divides by it.
      pointPosition[pointCount] = l->transform().Position();
      pointColor[pointCount] = color;
      pointRange[pointCount] = l->range;
      pointCount++;
    }
  }

  // Views of every camera, and the shadow map's view fitted around the main one.
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  r.instances.clear();
  r.batches.clear();
  r.casters.clear();
  r.passes.clear();
  glm::mat4 lightViewProjection(1);
  bool redrawKept = false;
  for (const engine::Camera* camera : r.cameras) {
    const glm::vec3 position = camera->transform().Position();
    // The clamps keep the projection finite: a field of view of 0 would divide by tan(0), and a
    // near plane of 0 would ruin the depth mapping.
    const glm::mat4 projection =
        glm::perspective(glm::radians(std::clamp(camera->fieldOfView, 1.0f, 179.0f)), aspect,
                         std::max(camera->nearClipPlane, 1e-3f),
                         std::max(camera->farClipPlane, camera->nearClipPlane + 1e-3f));
    CameraPass pass{camera, projection * ViewOf(position, camera->transform().Rotation()), position,
                    0, 0, 0, 0};
    CameraView view;
    view.position = position;
    view.frustum = Frustum::From(pass.viewProjection);
    for (int layer = 0; layer < 32; ++layer) view.cullDistance[layer] = camera->CullDistance(layer);
    const size_t before = r.batches.size();
    // Opaque batches of this camera first, then its transparent ones, in one list.
    r.transparent.clear();
    BuildCameraBatches(r.items, view, r.scratch, r.instances, r.batches, r.transparent);
    // If the first camera yields 5 opaque and 2 transparent batches, its ranges are [0, 5) and [5,
    // 7), and the next camera starts at 7.
    pass.opaqueBegin = before;
    pass.opaqueEnd = r.batches.size();
    pass.transparentBegin = r.batches.size();
    r.batches.insert(r.batches.end(), r.transparent.begin(), r.transparent.end());
    pass.transparentEnd = r.batches.size();
    r.passes.push_back(pass);
  }
  // One map serves all cameras, so one has to be chosen: the first tagged MainCamera, or else the
  // one with the lowest depth. The pointer is good because passes no longer grows.
  const CameraPass* shadowPass = nullptr;
  for (const CameraPass& p : r.passes)
    if (!shadowPass && p.camera->gameObject().CompareTag("MainCamera")) shadowPass = &p;
  if (!shadowPass && !r.passes.empty()) shadowPass = &r.passes.front();
  // If the map cannot be made, the frame goes on without shadows through the else branch.
  if (shadowLight >= 0 && shadowPass && r.PrepareShadowMap(std::max(quality.shadowMapSize, 16))) {
    // A box of kShadowHalf metres around a point ahead of the camera, snapped to whole texels
    // so that edges do not crawl as the camera moves. The point moves only once the camera's
    // has gone kShadowSlack from it, so that the still casters' map is kept while the camera
    // looks round or takes a few steps.
    constexpr float kShadowHalf = 20.0f, kShadowDepth = 80.0f, kShadowSlack = 3.0f;
    const glm::vec3 forward = shadowPass->camera->transform().Forward();
    // 12 m ahead, since most of what a camera sees lies in front of it; the box still reaches 8 m
    // behind.
    const glm::vec3 wanted = shadowPass->position + forward * (kShadowHalf * 0.6f);
    // Turning on the spot by 10 degrees shifts the wanted point about 2.1 m and keeps the focus;
    // 20 degrees shifts it about 4.2 m and moves it. The stored direction starts as zero, which no
    // light direction equals, so the first frame always sets the focus.
    if (glm::distance(wanted, r.shadowFocus) > kShadowSlack || shadowDirection != r.shadowFocusDirection) {
      r.shadowFocus = wanted;
      r.shadowFocusDirection = shadowDirection;
    }
    const glm::vec3 focus = r.shadowFocus;
    // lookAt breaks down when up is parallel to the view direction, as it would be with a light
    // shining straight down.
    const glm::vec3 up = std::abs(shadowDirection.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The eye stands 40 m back, which puts the focus in the middle of the 80 m depth range, so
    // casters between it and the light are caught too.
    glm::mat4 lightView = glm::lookAt(focus - shadowDirection * (kShadowDepth * 0.5f), focus, up);
    const float texel = 2 * kShadowHalf / static_cast<float>(r.shadowSize);
    glm::vec4 origin = lightView * glm::vec4(focus, 1);
    lightView = glm::translate(glm::mat4(1), glm::vec3(std::round(origin.x / texel) * texel - origin.x,
                                                        std::round(origin.y / texel) * texel - origin.y, 0)) *
                lightView;
    lightViewProjection =
        glm::ortho(-kShadowHalf, kShadowHalf, -kShadowHalf, kShadowHalf, 0.0f, kShadowDepth) * lightView;
    r.receivers.views.clear();
    // Every camera's frustum is listed, not just the chosen one's, because all passes read this
    // map.
    for (const CameraPass& p : r.passes) r.receivers.views.push_back(Frustum::From(p.viewProjection));
    r.receivers.direction = shadowDirection;
    r.receivers.reach = kShadowDepth;  // no shadow in the map falls farther than its depth
    const Frustum lightFrustum = Frustum::From(lightViewProjection);
    // Called on its own line so that the || below cannot skip it: it has to see the items of each
    // frame with shadows.
    const bool stale = r.still.Track(r.items);
    // The matrices are compared exactly, which works because an unmoved focus and light produce
    // the same numbers again.
    redrawKept = stale || !r.keptValid || r.keptLightViewProjection != lightViewProjection;
    if (redrawKept) {
      r.still.Rebuild(r.items);
      r.stillCasters.clear();
      // Built without receivers: the kept map outlives this frame's view, and a caster left out
      // because no camera sees its shadow now would be missing after a turn. The batches index
      // this frame's instances, so the list is only good for drawing in the frame that built it.
      BuildShadowBatches(r.items, lightFrustum, {nullptr, &r.still.Still(), true}, r.scratch,
                         r.instances, r.stillCasters);
      r.keptLightViewProjection = lightViewProjection;
    }
    // Moving casters are drawn anew each frame, so here the cameras' views may be used to leave
    // some out.
    BuildShadowBatches(r.items, lightFrustum, {&r.receivers, &r.still.Still(), false}, r.scratch,
                       r.instances, r.casters);
  } else {
    // Also covers a missing camera or a failed map; lookOf then picks programs that do not sample
    // the map.
    shadowLight = -1;
  }
  // Waits for the last batch of the frame, since the buffer is filled only once.
  r.UploadInstances();

  // Shadow pass.
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask, so writing must be on before the clears below.
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  if (shadowLight >= 0) {
    glViewport(0, 0, r.shadowSize, r.shadowSize);
    glUseProgram(r.shadowProgram);
    glUniformMatrix4fv(r.shadowViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    // Both faces cast, pushed back by slope, so that thin walls and open meshes still shadow.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    if (redrawKept) {
      // Runs only in frames that rebuilt stillCasters; otherwise its batches would point into an
      // instance list that has since been refilled.
      glBindFramebuffer(GL_FRAMEBUFFER, r.keptFramebuffer);
      glClear(GL_DEPTH_BUFFER_BIT);
      for (const Batch& b : r.stillCasters) r.DrawBatch(b, stats_);
      r.keptValid = true;
    }
    // Covers the whole shadow map, so that needs no clear. Depth can be copied only between equal
    // formats and with GL_NEAREST; both maps come from MakeDepthTarget with the same size.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.keptFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.shadowFramebuffer);
    glBlitFramebuffer(0, 0, r.shadowSize, r.shadowSize, 0, 0, r.shadowSize, r.shadowSize,
                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFramebuffer);
    // Drawn over the copied depth with the test on, so at each texel the caster nearest the light
    // remains, still or moving.
    for (const Batch& b : r.casters) r.DrawBatch(b, stats_);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
  }

  // Scene passes, into the scaled target when the preset asks for one.
  const float scale = std::clamp(quality.resolutionScale, 0.1f, 1.0f);
  // 1366 x 768 at 0.75 becomes 1025 x 576, as 1024.5 rounds up. The lower bound keeps a tiny
  // window from reaching size 0.
  const int sw = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(height * scale)));
  // At full size, or if the smaller target cannot be made, the scene goes straight to the caller's
  // framebuffer.
  const bool scaled = (sw != width || sh != height) && r.PrepareScaledTarget(sw, sh);
  glBindFramebuffer(GL_FRAMEBUFFER, scaled ? r.scaledFramebuffer : static_cast<GLuint>(target));
  const int vw = scaled ? sw : width, vh = scaled ? sh : height;
  glViewport(0, 0, vw, vh);
  glClearColor(look.skyColor.r, look.skyColor.g, look.skyColor.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Bound once for the whole frame. Unit 0 is made active again because drawLook binds material
  // textures without choosing a unit.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, r.shadowTexture);
  glActiveTexture(GL_TEXTURE0);

  // Each batch's look picks its program; a program gets this frame's and this pass's uniforms
  // the first time the pass uses it.
  const uint64_t frame = ++r.frames;
  const uint32_t white = r.textures.White();
  const SceneProgram* current = nullptr;
  // Means that the binding is unknown, so the first batch with a texture binds it whatever the
  // last frame left behind.
  uint32_t boundTexture = 0;
  // Unlit looks keep the default light counts, shadow and fog, as their shader uses none of these.
  // That leaves two unlit keys at most, 0x1000 and 0x1100, however the lights change.
  auto lookOf = [&](uint8_t flags, bool textured) {
    SceneLook want;
    want.unlit = (flags & kUnlit) != 0;
    want.textured = textured;
    if (!want.unlit) {
      want.directional = dirCount;
      want.point = pointCount;
      want.shadowLight = (flags & kReceiveShadows) ? shadowLight : -1;
      want.fog = look.fog;
    }
    return want;
  };
  auto programOf = [&](const SceneLook& want) {
    std::string error;
    SceneProgram* p = r.MakeSceneProgram(want, &error);
    // The error is filled only on the attempt that fails, so a broken look is not logged again for
    // each batch and frame.
    if (!p && !error.empty()) app.GetLog().Write(engine::LogLevel::Error, error, app.Time());
    return p;
  };
  // The programs of every look in the scene, seen or not yet, are made now: a look first seen
  // when the camera turns would otherwise stall that frame while it compiles.
  uint32_t looks = 0;  // bit per (unlit, receives shadows, textured)
  // A lit, shadow-receiving, textured item has index 0 + 2 + 1 = 3 and sets bit 3. Gathering the
  // looks first means at most 8 lookups instead of one per item.
  for (const DrawItem& it : r.items)
    looks |= 1u << (((it.flags & kUnlit) ? 4 : 0) | ((it.flags & kReceiveShadows) ? 2 : 0) |
                    (it.texture != white ? 1 : 0));
  // Takes the index apart again. Unlit items with and without shadow reception lead to the same
  // key, so the second is merely found.
  for (int bit = 0; bit < 8; ++bit)
    if (looks & (1u << bit))
      programOf(lookOf(static_cast<uint8_t>(((bit & 4) ? kUnlit : 0) | ((bit & 2) ? kReceiveShadows : 0)),
                       (bit & 1) != 0));
  auto drawLook = [&](const Batch& b, const CameraPass& pass) {
    SceneProgram* p = programOf(lookOf(b.flags, b.texture != white));
    if (!p) return;
    // Making a program leaves it in use, but a new one also differs from current, so the two
    // cannot drift apart.
    if (p != current) {
      glUseProgram(p->id);
      current = p;
    }
    // Uniform values belong to the program and outlast a switch to another. With two cameras and
    // one look, the lights are set once and the camera values twice.
    if (p->frame != frame || p->pass != &pass) {
      const SceneUniforms& u = p->u;
      if (p->frame != frame) {
        glUniform3fv(u.ambient, 1, glm::value_ptr(glm::vec3(look.ambientLight)));
        // Sends full arrays whatever the look's light count: GL ignores location -1 and elements
        // past an array's active size.
        glUniform3fv(u.directionalDirection, kMaxDirectional, glm::value_ptr(dirDirection[0]));
        glUniform3fv(u.directionalColor, kMaxDirectional, glm::value_ptr(dirColor[0]));
        glUniform3fv(u.pointPosition, kMaxPoint, glm::value_ptr(pointPosition[0]));
        glUniform3fv(u.pointColor, kMaxPoint, glm::value_ptr(pointColor[0]));
        glUniform1fv(u.pointRange, kMaxPoint, pointRange);
        glUniformMatrix4fv(u.lightViewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
        glUniform3fv(u.fogColor, 1, glm::value_ptr(glm::vec3(look.fogColor)));
        glUniform2f(u.fogRange, look.fogStart, look.fogEnd);
      }
      glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(pass.viewProjection));
      glUniform3fv(u.cameraPosition, 1, glm::value_ptr(pass.position));
      p->frame = frame;
      p->pass = &pass;
    }
    if (b.texture != boundTexture) {
      glBindTexture(GL_TEXTURE_2D, b.texture);
      boundTexture = b.texture;
    }
    r.DrawBatch(b, stats_);
  };
  for (size_t i = 0; i < r.passes.size(); ++i) {
    const CameraPass& pass = r.passes[i];
    if (i > 0) glClear(GL_DEPTH_BUFFER_BIT);  // later cameras draw over the earlier ones
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (size_t b = pass.opaqueBegin; b < pass.opaqueEnd; ++b) drawLook(r.batches[b], pass);
    // Skips the blend state changes for a camera that has nothing transparent.
    if (pass.transparentBegin == pass.transparentEnd) continue;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still tested against the opaque depth but leave none of their own,
    // so one does not hide another drawn after it.
    glDepthMask(GL_FALSE);
    for (size_t b = pass.transparentBegin; b < pass.transparentEnd; ++b) drawLook(r.batches[b], pass);
    // The next camera's depth clear comes before its own glDepthMask and would do nothing with
    // writing still off.
    glDepthMask(GL_TRUE);
  }

  if (scaled) {
    // Stretches the smaller picture over the caller's target. Only colour is copied, so the
    // target's depth buffer receives nothing from the scene.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scaledFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  // Sets the read and draw bindings together, which the copy above had split.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  glViewport(0, 0, width, height);
  glBindVertexArray(0);
  glUseProgram(0);
  // Code drawing after this, such as a flat overlay, finds these three off; the clockwise front
  // face and the blend function stay as set.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
}

}  // namespace render
