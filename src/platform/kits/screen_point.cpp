/*
 * Projects world points by hand from the camera's transform and vertical field of view, and
 * converts screen pixels to canvas units. The x and y of the first result can feed the second, but
 * z needs checking first, since points behind the camera are not rejected here.
 */
#include "platform/kits/screen_point.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/screen.h"

namespace kits {

engine::Vector3 WorldToScreenPoint(const engine::Camera& camera, const engine::Vector3& world) {
  const engine::Transform& t = camera.transform();
  const engine::Vector3 d = world - t.Position();
  const float x = glm::dot(d, t.Right());
  const float y = glm::dot(d, t.Up());
  const float z = glm::dot(d, t.Forward());
  const engine::Screen& screen = engine::Screen::Of(camera.app());
  const float tan_half = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const float aspect = screen.height > 0 ? screen.width / screen.height : 1.0f;
  // A point in the camera plane has no projection; keep it far off to the side it lies on.
  const float depth = std::abs(z) < 1e-6f ? (z < 0 ? -1e-6f : 1e-6f) : z;
  // With a 90 degree field of view tan_half is 1, so a point 10 ahead and 5 up gets ndc_y 0.5,
  // which is 75 % of the screen height.
  const float ndc_x = x / (depth * tan_half * aspect);
  const float ndc_y = y / (depth * tan_half);
  return engine::Vector3((ndc_x + 1.0f) * 0.5f * screen.width,
                         (ndc_y + 1.0f) * 0.5f * screen.height, z);
}

engine::Vector2 ScreenToAnchored(const engine::GameObject& area, const engine::Vector2& screen) {
  const engine::Rect pixels = engine::ScreenRectOf(area);
  float units_per_pixel = 1.0f;
  // The width ratio serves both axes: 800 units drawn over 1600 pixels give 0.5 units per pixel.
  if (const auto* rect = area.GetComponent<engine::RectTransform>(); rect && pixels.Width() > 0)
    units_per_pixel = rect->rect().Width() / pixels.Width();
  return (screen - pixels.Center()) * units_per_pixel;
}

}  // namespace kits
