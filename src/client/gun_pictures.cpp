#include "client/gun_pictures.h"

#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/light.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "scenes/content/models.h"

namespace client {

namespace {

constexpr int kWidth = 384, kHeight = 192;  // the shop's picture is twice as wide as high
// Cleared to a colour no lit gun part has, so the background can be told apart exactly.
const engine::Color kKey(1, 0, 1, 1);

std::vector<uint8_t> Draw(render::SceneRenderer& scene, int look) {
  engine::App app;
  engine::App::Scope scope(app);
  auto& settings = app.State<engine::RenderSettings>();
  settings.skyColor = kKey;
  settings.ambientLight = engine::Color(0.6f, 0.6f, 0.65f, 1);
  settings.fog = false;

  auto gun = app.Objects().Create("Gun");
  scenes::content::Show(*gun, scenes::content::GunModel(look));
  const float length = scenes::content::GunLength(look);
  const engine::Vector3 middle(0, -0.04f, length * 0.35f);

  auto sun = app.Objects().Create("Sun");
  sun->transform().LookAt(engine::Vector3(-0.5f, -1.0f, 0.3f));
  sun->AddComponent<engine::Light>().intensity = 1.1f;

  auto eye = app.Objects().Create("Eye");
  auto& camera = eye->AddComponent<engine::Camera>();
  camera.fieldOfView = 30;
  camera.nearClipPlane = 0.05f;
  camera.gameObject().SetTag("MainCamera");
  // From +X the barrel (+Z) points right; the gun fills about four fifths of the width.
  const float half_width = std::tan(camera.fieldOfView * 3.14159265f / 360.0f) * kWidth / kHeight;
  const float distance = length * 0.95f / half_width;
  eye->transform().localPosition = middle + engine::Vector3(distance, 0.04f, 0);
  eye->transform().LookAt(middle);

  scene.Draw(app, kWidth, kHeight);
  std::vector<uint8_t> rgba = render::ReadPixels(kWidth, kHeight);
  // A light showcase behind the dark metal, brighter towards the top.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      if (p[0] != 255 || p[1] != 0 || p[2] != 255) continue;
      const int lift = 30 * (kHeight - y) / kHeight;
      p[0] = static_cast<uint8_t>(180 + lift);
      p[1] = static_cast<uint8_t>(186 + lift);
      p[2] = static_cast<uint8_t>(194 + lift);
    }
  return rgba;
}

}  // namespace

const std::vector<GunPicture>& ShopGunPictures() {
  static const std::vector<GunPicture> pictures = {
      {"gun_tec9", 0}, {"gun_shotgun", 1}, {"gun_ak47", 2}, {"gun_m4", 4}, {"gun_sniper", 3}};
  return pictures;
}

std::vector<std::string> AddGunPictures(render::SceneRenderer& scene, render::UiRenderer& ui) {
  std::vector<std::string> failed;
  for (const GunPicture& p : ShopGunPictures()) {
    const std::vector<uint8_t> rgba = Draw(scene, p.look);
    if (!ui.AddSprite(p.sprite, rgba.data(), kWidth, kHeight)) failed.push_back(p.sprite);
  }
  return failed;
}

}  // namespace client
