// HUDNavigationSystem and HUDNavigationElement: the elements register per App, the system
// places their markers.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/kits/hud_navigation_element.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/screen_point.h"

namespace kits {

namespace {
// The list the elements and the system share, one per App. An entry can turn null, so readers test
// each one before use.
struct ElementRegistry {
  std::vector<engine::Ref<HUDNavigationElement>> elements;
};
ElementRegistry& Registry(engine::App& app) {
  return app.State<ElementRegistry>();
}

// The distance label's centre below the marker's, in marker sizes: clear of the marker.
constexpr float kLabelDrop = 0.85f;

// The dark plate behind a distance label of a marker `marker_size` units tall: the glyphs'
// extent (digits are some six tenths of the font size wide) and a margin.
engine::Vector2 PlateSize(const engine::Text& text, float marker_size) {
  // With markers of 56 units the font size is 28, so "12m" takes 0.6 * 28 * 3 = 50.4 units; with
  // the margin of 14 the plate is 64.4 wide and 33.6 tall.
  const float glyphs =
      0.6f * static_cast<float>(text.fontSize) * static_cast<float>(text.text.size());
  return engine::Vector2(glyphs + marker_size * 0.25f, marker_size * 0.6f);
}
}  // namespace

// --- elements ----------------------------------------------------------------------------

void HUDNavigationElement::OnEnable() {
  Registry(app()).elements.push_back(this);
}

void HUDNavigationElement::OnDisable() {
  // Drops this element and, in the same pass, entries that have become null.
  std::erase_if(Registry(app()).elements, [this](const engine::Ref<HUDNavigationElement>& e) {
    return !e || e.Get() == this;
  });
  // The marker is only hidden here, so an element that is enabled again gets the same one back.
  engine::SetActive(marker_, false);
}

void HUDNavigationElement::OnDestroy() {
  // The marker sits under the system's panel, not under this element's object, so it has to be
  // destroyed separately.
  if (marker_) engine::Destroy(marker_);
}

// --- system ------------------------------------------------------------------------------

std::vector<HUDNavigationElement*> HUDNavigationSystem::Elements(engine::App& app) {
  std::vector<HUDNavigationElement*> out;
  for (auto& e : Registry(app).elements)
    if (e) out.push_back(e.Get());
  return out;
}

void HUDNavigationSystem::ChangePlayerController(engine::Transform* player) {
  PlayerController = player ? &player->gameObject() : nullptr;
}

void HUDNavigationSystem::EnableSystem(bool enabled) {
  // Switching on only sets the flag; the markers come back with the next LateUpdate.
  enabled_ = enabled;
  if (!enabled) HideAll();
}

void HUDNavigationSystem::OnDisable() {
  HideAll();
}

void HUDNavigationSystem::HideAll() {
  for (HUDNavigationElement* e : Elements(app()))
    engine::SetActive(e->marker_, false);
}

void HUDNavigationSystem::LateUpdate() {
  // The camera may be missing or inactive, for instance before the local player exists. Hiding the
  // markers keeps them from standing at stale positions.
  if (!enabled_ || !PlayerCamera || !PlayerCamera->IsActiveAndEnabled()) {
    HideAll();
    return;
  }
  engine::GameObject& panel = markerPanel ? *markerPanel : gameObject();
  std::vector<HUDNavigationElement*> shown;
  // Every element is placed before any is decluttered, because Declutter needs all the distances
  // and positions of this frame. Place hides the markers it rejects but leaves switching the
  // others on to Declutter.
  for (HUDNavigationElement* e : Elements(app()))
    if (Place(*e, panel)) shown.push_back(e);
  Declutter(shown);
}

// Many targets in one direction pile their markers and labels on one spot, which reads as
// noise: nearest first, a label that would cover a nearer one's goes, and so does an edge
// marker on top of a nearer edge marker (it points the same way).
void HUDNavigationSystem::Declutter(std::vector<HUDNavigationElement*>& shown) const {
  // The stable sort keeps elements at equal distance in registration order, so their labels do not
  // take turns from frame to frame.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto* a, const auto* b) { return a->distance_ < b->distance_; });
  struct Box {
    engine::Vector2 at, half;
  };
  std::vector<Box> labels, edges;
  const auto overlaps = [](const std::vector<Box>& taken, const Box& box) {
    return std::any_of(taken.begin(), taken.end(), [&](const Box& t) {
      // Centres closer than the summed half sizes on both axes mean an overlap; boxes that only
      // touch do not count.
      return std::abs(t.at.x - box.at.x) < t.half.x + box.half.x &&
             std::abs(t.at.y - box.at.y) < t.half.y + box.half.y;
    });
  };
  for (HUDNavigationElement* e : shown) {
    engine::GameObject& marker = *e->marker_;
    const engine::Vector2 at = engine::RectTransform::Of(marker).anchoredPosition;
    bool show = true;
    if (e->offscreen_) {
      // A half size of 0.4 is a little less than the marker's own half. At 56 units that is 22.4,
      // so an edge marker goes when it is within 44.8 units of a nearer one on both axes.
      const Box box{at, engine::Vector2(markerSize * 0.4f)};
      show = !overlaps(edges, box);
      if (show) edges.push_back(box);
    }
    // Each marker and label is switched once a frame, to what it shows in the end.
    marker.SetActive(show);
    engine::Transform* label = marker.transform().Find("Distance");
    // A hidden marker leaves before its label is boxed, so it takes no label room from farther
    // targets.
    if (!show || !label) continue;
    bool labelled = e->showDistance;
    if (labelled) {
      // The plate's own rectangle: no two labels' plates overlap.
      const auto* text = label->gameObject().GetComponent<engine::Text>();
      const Box box{at + engine::Vector2(0, -markerSize * kLabelDrop),
                    text ? PlateSize(*text, markerSize) * 0.5f : engine::Vector2(markerSize)};
      labelled = !overlaps(labels, box);
      if (labelled) labels.push_back(box);
    }
    label->gameObject().SetActive(labelled);
    if (engine::Transform* plate = marker.transform().Find("DistancePlate"))
      plate->gameObject().SetActive(labelled);
  }
}

// Builds the marker on first use and returns the same one afterwards. Sprites, colours, markerSize
// and the panel are read only at that first call, so later changes to them do not restyle or move
// an existing marker. The child names matter: Place and Declutter find the parts by them.
engine::GameObject& HUDNavigationSystem::MarkerOf(HUDNavigationElement& element,
                                                  engine::GameObject& panel) {
  if (element.marker_) return *element.marker_;
  engine::Image& icon =
      engine::CreateImage(panel, element.gameObject().name() + " Marker", element.markerSprite);
  icon.color = element.markerColor;
  // The markers are display only and must not take pointer hits from the interface beneath them.
  icon.raycastTarget = false;
  engine::RectTransform::Of(icon.gameObject()).sizeDelta = engine::Vector2(markerSize);
  engine::Image& arrow = engine::CreateImage(icon.gameObject(), "Arrow", element.arrowSprite);
  arrow.color = element.markerColor;
  arrow.raycastTarget = false;
  engine::RectTransform::Of(arrow.gameObject()).sizeDelta = engine::Vector2(markerSize * 1.6f);
  // Light figures on a dark plate read over sky, grass and walls alike.
  const engine::Vector2 below(0, -markerSize * kLabelDrop);
  engine::Image& plate = engine::CreateImage(icon.gameObject(), "DistancePlate",
                                             engine::Sprite{"ui/rounded"});
  plate.color = engine::Color(0.05f, 0.06f, 0.08f, 0.65f);
  plate.raycastTarget = false;
  engine::RectTransform::Of(plate.gameObject()).anchoredPosition = below;
  engine::Text& distance = engine::CreateText(icon.gameObject(), "Distance", "");
  distance.alignment = engine::TextAnchor::MiddleCenter;
  distance.raycastTarget = false;
  distance.color = engine::Color(0.97f, 0.97f, 0.97f, 1);
  distance.fontSize = static_cast<int>(std::lround(markerSize * 0.5f));
  distance.horizontalOverflow = engine::Text::Overflow::Overflow;
  engine::RectTransform& label = engine::RectTransform::Of(distance.gameObject());
  label.anchoredPosition = below;
  label.sizeDelta = engine::Vector2(markerSize * 2.5f, markerSize * 0.6f);
  element.marker_ = &icon.gameObject();
  return icon.gameObject();
}

// Works in screen pixels up to the end and converts to the panel's anchored units once. The
// distance is stored before the early returns, and the marker is hidden on each path that returns
// false.
bool HUDNavigationSystem::Place(HUDNavigationElement& element, engine::GameObject& panel) {
  engine::GameObject& marker = MarkerOf(element, panel);
  const engine::Camera& camera = *PlayerCamera;
  const engine::Vector3 target = element.transform().Position();
  const engine::Vector3 from =
      PlayerController ? PlayerController->transform().Position() : camera.transform().Position();
  const float distance = glm::length(target - from);
  element.distance_ = distance;
  if (element.maxDistance > 0 && distance > element.maxDistance) {
    marker.SetActive(false);
    return false;
  }

  const engine::Vector3 p = WorldToScreenPoint(camera, target);
  const engine::Rect screen = engine::ScreenRectOf(panel);
  const engine::Vector2 centre = screen.Center();
  // A point behind the camera can still project inside the rectangle, so the depth has to be
  // tested as well.
  const bool onscreen = p.z > 0 && p.x >= screen.min.x && p.x <= screen.max.x &&
                        p.y >= screen.min.y && p.y <= screen.max.y;
  element.offscreen_ = !onscreen;
  if (onscreen ? !element.showOnscreen : !element.showOffscreen) {
    marker.SetActive(false);
    return false;
  }

  engine::Vector2 pixel(p.x, p.y);
  engine::GameObject* arrow = nullptr;
  if (engine::Transform* t = marker.transform().Find("Arrow")) arrow = &t->gameObject();
  if (!onscreen) {
    // Behind the camera the projection is mirrored: flip it so the edge marker points the
    // way the player has to turn.
    engine::Vector2 v = pixel - centre;
    if (p.z <= 0) v = -v;
    // A target straight behind projects onto the centre and gives no direction, so its marker goes
    // to the bottom edge.
    if (glm::length(v) < 1e-3f) v = engine::Vector2(0, -1);
    float pixels_per_unit = 1.0f;
    // borderPadding is in canvas units while the clamping is in pixels. A panel 1920 units wide on
    // an 800 pixel screen gives 0.417 pixels per unit, so a padding of 40 becomes 16.7 pixels. A
    // panel without width keeps the factor 1, which avoids a division by zero.
    if (const auto* rect = panel.GetComponent<engine::RectTransform>();
        rect && rect->rect().Width() > 0)
      pixels_per_unit = screen.Width() / rect->rect().Width();
    const float padding_px = borderPadding * pixels_per_unit;
    // Held at zero so that a screen smaller than the padding cannot turn the edges inside out.
    const engine::Vector2 half =
        glm::max(screen.Size() * 0.5f - engine::Vector2(padding_px), engine::Vector2(0));
    // Each factor stretches v to one pair of edges, and the smaller one reaches its edge first.
    // With half (380, 205) and v (760, 205) they are 0.5 and 1, so the marker lands at (380,
    // 102.5) from the centre. A near-zero component gets infinity and so never decides.
    const float sx = std::abs(v.x) > 1e-6f ? half.x / std::abs(v.x) : INFINITY;
    const float sy = std::abs(v.y) > 1e-6f ? half.y / std::abs(v.y) : INFINITY;
    pixel = centre + v * std::min(sx, sy);
    if (arrow) {
      arrow->SetActive(true);
      // An angle of zero points along +X, so the arrow sprite has to be drawn pointing right.
      arrow->transform().localRotation =
          glm::angleAxis(std::atan2(v.y, v.x), engine::Vector3(0, 0, 1));
    }
  } else if (arrow) {
    arrow->SetActive(false);
  }
  engine::RectTransform::Of(marker).anchoredPosition = ScreenToAnchored(panel, pixel);

  if (engine::Transform* t = marker.transform().Find("Distance"))
    if (auto* text = t->gameObject().GetComponent<engine::Text>()) {
      // The cast drops the fraction, so 12.9 metres reads "12m". The text is set before the plate
      // is sized, since PlateSize measures the string.
      text->text = fmt::format("{}m", static_cast<int>(distance));
      if (engine::Transform* plate = marker.transform().Find("DistancePlate"))
        engine::RectTransform::Of(plate->gameObject()).sizeDelta = PlateSize(*text, markerSize);
    }
  return true;
}

}  // namespace kits
