/*
 * Turns the rows of per-layer draw distances into the camera's cull table for the stored quality
 * level. Awake publishes the component as the App's instance, through which the settings panel
 * reapplies the table after storing a new level; SetCamera does the same for a new camera.
 */
#include "data/distance_draw_by_layer.h"

#include <array>
#include <cmath>

#include "data/settings.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace data {
namespace {

struct DistanceStatics {
  engine::Ref<DistanceDrawByLayer> instance;
};

}  // namespace

DistanceDrawByLayer* DistanceDrawByLayer::Instance() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? app->State<DistanceStatics>().instance.Get() : nullptr;
}

void DistanceDrawByLayer::Awake() {
  app().State<DistanceStatics>().instance = this;
}

void DistanceDrawByLayer::SetCamera(engine::Camera* c) {
  camera = c;
  ApplySetting();
}

void DistanceDrawByLayer::ApplySetting() {
  if (!camera) return;
  const int level = StoredQualityLevel(app(), EngineQualityLevels(app()));
  // Rebuilt from zeros each time, so nothing from the previous quality level remains and layers
  // without an entry reach the far plane. Two entries for one layer leave the later one in force.
  std::array<float, 32> table{};
  for (const LayerSetting& s : layerSetting) {
    if (s.layerIndex < 0 || s.layerIndex >= 32) {
      engine::LogWarning("draw distance for layer {} ({}) ignored: no such layer", s.layerIndex,
                         s.LayerName);
      continue;
    }
    float d = 0;
    // A row of three distances covers levels 0 to 2; at level 3 the distance stays 0.
    if (level < static_cast<int>(s.layerDistance.size())) {
      d = s.layerDistance[level];
      if (!std::isfinite(d) || d < 0) {
        engine::LogWarning("draw distance {} of layer {} at quality {} is invalid; far plane used",
                           d, s.layerIndex, level);
        d = 0;
      }
    } else {
      engine::LogWarning("layer {} ({}) has no draw distance for quality {}; far plane used",
                         s.layerIndex, s.LayerName, level);
    }
    table[s.layerIndex] = d;
  }
  camera->layerCullDistances = table;
}

}  // namespace data
