#pragma once
// The settings panel: quality level, sound on/off, music volume and look sensitivity. Every
// choice is stored at once and takes effect at once.
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"

namespace engine {
class App;
}

namespace data {

class Settings : public engine::Component {
 public:
  engine::Ref<engine::Image> soundBtn;
  engine::Sprite soundOn, soundOff;
  engine::Ref<engine::AudioSource> audioBG;
  engine::Ref<engine::Slider> SFXSlider;
  std::vector<engine::Ref<engine::Image>> qualityBtn;  // index = quality level
  engine::Sprite check, uncheck;
  engine::Ref<engine::Slider> sensitivity;

  void ChangeQualityLevel(int lvl);
  void ChangeBGSound();
  void SFXVolume(float value);
  void PlayerSensitivity(float value);

  void Start() override;

 private:
  int LevelCount();
};

// The stored quality level within 0..levels-1 (levels >= 1); a value outside is logged and
// clamped. Readers of the level share this so a bad value cannot index past a table.
int StoredQualityLevel(engine::App& app, int levels);
// The engine's quality levels in `app` (at least 1).
int EngineQualityLevels(engine::App& app);

}  // namespace data
