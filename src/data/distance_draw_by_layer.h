#pragma once
// Per-layer draw distances for the local player's camera, one row per quality level.
#include <string>
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace data {

struct LayerSetting {
  std::string LayerName;  // for the scene's author only
  int layerIndex = 0;     // render layer, 0..31
  std::vector<float> layerDistance;  // index = quality level; 0 = out to the far plane
};

class DistanceDrawByLayer : public engine::Component {
 public:
  engine::Ref<engine::Camera> camera;
  std::vector<LayerSetting> layerSetting;

  // The component of the current App's scene, or null.
  static DistanceDrawByLayer* Instance();

  void SetCamera(engine::Camera* c);
  // Gives the camera the row of the stored quality level. A row missing for that level, a
  // negative or non-finite distance, or a layer outside 0..31 draws out to the far plane (or
  // is skipped) with a log line: a short table must never hide a layer.
  void ApplySetting();
  void Awake() override;
};

}  // namespace data
