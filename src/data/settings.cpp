/*
 * Loads the stored settings into the panel and applies each change to the store, the audio and the
 * engine's quality. Start cleans the stored values and pushes them through the same methods that
 * handle later changes, so widgets and engine agree from the first frame. The two free functions
 * bound the quality level for other readers, among them the draw-distance component, which is told
 * to reapply its table whenever the level changes.
 */
#include "data/settings.h"

#include <algorithm>
#include <cmath>

#include "data/distance_draw_by_layer.h"
#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/quality.h"

namespace data {
namespace {

// A stored float that must be finite and within [lo, hi]; anything else is logged and clamped
// (NaN takes `fallback`).
float StoredFloat(engine::App& app, const char* key, float fallback, float lo, float hi) {
  const float v = app.Settings().GetFloat(key, fallback);
  // NaN is tested first because clamp would pass it through. It also compares unequal to
  // everything, so the check below logs it too.
  const float clean = std::isnan(v) ? fallback : std::clamp(v, lo, hi);
  if (clean != v) engine::LogWarning("stored {} {} out of range; using {}", key, v, clean);
  return clean;
}

void SetSprite(engine::Image* image, const engine::Sprite& sprite) {
  if (image) image->sprite = sprite;
}

}  // namespace

int EngineQualityLevels(engine::App& app) {
  // An empty list of names still counts as one level, which keeps levels - 1 a valid upper bound
  // for the clamps.
  return std::max(1, static_cast<int>(app.Quality().names.size()));
}

int StoredQualityLevel(engine::App& app, int levels) {
  const int stored = app.Settings().GetInt(keys::QualityLevel, keys::kDefaultQualityLevel);
  // With 3 levels a stored 5 becomes 2. The inner max keeps the upper bound from falling below 0,
  // which clamp does not allow. The store itself is not corrected here.
  const int clean = std::clamp(stored, 0, std::max(levels, 1) - 1);
  if (clean != stored)
    engine::LogWarning("stored QualityLevel {} out of range; using {}", stored, clean);
  return clean;
}

// Limits the choice to levels that have both an engine setting and a button: 6 engine levels with
// 3 buttons give 3. A panel without buttons allows every engine level.
int Settings::LevelCount() {
  const int engine_levels = EngineQualityLevels(app());
  return qualityBtn.empty() ? engine_levels
                            : std::min(engine_levels, static_cast<int>(qualityBtn.size()));
}

void Settings::Start() {
  engine::App& a = app();
  // A bad stored value is written back clean, so the look controller (which reads the key
  // every frame) never sees it again.
  const float sens = StoredFloat(a, keys::CameraSensitivity, keys::kSliderCameraSensitivity,
                                 sensitivity ? sensitivity->minValue : 0.0f,
                                 sensitivity ? sensitivity->maxValue : 100.0f);
  if (sensitivity) sensitivity->SetValue(sens);
  a.Settings().SetFloat(keys::CameraSensitivity, sens);

  const float volume = StoredFloat(a, keys::SFXVolume, keys::kDefaultSFXVolume, 0.0f, 1.0f);
  if (SFXSlider) SFXSlider->SetValue(volume);
  SFXVolume(volume);

  // The raw stored value goes in because this call clamps it, writes it back, marks the button and
  // applies the level.
  ChangeQualityLevel(a.Settings().GetInt(keys::QualityLevel, keys::kDefaultQualityLevel));

  const int sound = a.Settings().GetInt(keys::BGSound, keys::kDefaultBGSound);
  if (sound == 1) {
    SetSprite(soundBtn.Get(), soundOn);
    a.Audio().masterVolume = 1;
  } else if (sound == 0) {
    SetSprite(soundBtn.Get(), soundOff);
    a.Audio().masterVolume = 0;
  } else {
    engine::LogWarning("stored BGSound {} is neither 0 nor 1; sound left as it is", sound);
  }
}

void Settings::ChangeQualityLevel(int lvl) {
  const int levels = LevelCount();
  const int clean = std::clamp(lvl, 0, levels - 1);
  if (clean != lvl) engine::LogWarning("quality level {} out of range; using {}", lvl, clean);
  // Must be stored before ApplySetting below, which reads the level back from the store to pick
  // its row.
  app().Settings().SetInt(keys::QualityLevel, clean);
  for (auto& button : qualityBtn) SetSprite(button.Get(), uncheck);
  // The bound check covers a panel without buttons, where level 0 has nothing to mark.
  if (clean < static_cast<int>(qualityBtn.size())) SetSprite(qualityBtn[clean].Get(), check);
  app().Quality().SetQualityLevel(clean);
  if (DistanceDrawByLayer* d = DistanceDrawByLayer::Instance()) d->ApplySetting();
}

void Settings::ChangeBGSound() {
  engine::SettingsStore& store = app().Settings();
  const int sound = store.GetInt(keys::BGSound, keys::kDefaultBGSound);
  if (sound == 1) {
    store.SetInt(keys::BGSound, 0);
    SetSprite(soundBtn.Get(), soundOff);
  } else if (sound == 0) {
    store.SetInt(keys::BGSound, 1);
    SetSprite(soundBtn.Get(), soundOn);
  } else {
    // A value other than 0 or 1 has no opposite to switch to, so store, icon and volume all stay
    // as they are.
    return;
  }
  // The stored 0 or 1 doubles as the master volume, so it is read back after the switch.
  app().Audio().masterVolume = static_cast<float>(store.GetInt(keys::BGSound, 1));
}

void Settings::SFXVolume(float value) {
  // NaN would survive the clamp and end up in the store, so it is dropped and the previous volume
  // stays.
  if (std::isnan(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  app().Settings().SetFloat(keys::SFXVolume, value);
  if (audioBG) audioBG->volume = value;
}

void Settings::PlayerSensitivity(float value) {
  // Rejects infinities as well as NaN, since no clamp follows. A finite value outside the slider's
  // range is stored as given and clamped at the next Start.
  if (!std::isfinite(value)) return;
  app().Settings().SetFloat(keys::CameraSensitivity, value);
}

}  // namespace data
