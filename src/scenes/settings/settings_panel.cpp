/*
 * Makes the widgets of a settings panel and connects them both ways with one data::Settings
 * component. The component gets pointers to the images and sliders, and each widget's callback
 * calls one of its methods. The widgets are children of the panel, while the component sits on an
 * object of its own and works with the panel closed. A separate function creates the object that
 * holds the draw distances by layer.
 */
#include "scenes/settings/settings_panel.h"

#include <string>

#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quality.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"

namespace scenes {
namespace {

constexpr int kPropLayer = 22;  // the prop players and their name tags

void Place(engine::GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
}

}  // namespace

data::Settings& BuildSettingsPanel(engine::GameObject& panel, engine::AudioSource* music) {
  // The component lives outside the (inactive) panel so it starts with the scene: a stored
  // mute, quality level and volume then hold from the first frame, not from the first visit
  // to the panel.
  engine::Ref<engine::GameObject> holder = panel.app().Objects().Create("SettingsManager");
  auto& s = holder->AddComponent<data::Settings>();
  s.audioBG = music;
  s.soundOn = engine::Sprite{"ui/sound_on"};
  s.soundOff = engine::Sprite{"ui/sound_off"};
  s.check = engine::Sprite{"ui/check"};
  s.uncheck = engine::Sprite{"ui/uncheck"};
  // Each callback tests this Ref before use, so a widget that outlives the component does nothing.
  const engine::Ref<data::Settings> ref(&s);

  const std::vector<std::string>& names = panel.app().Quality().names;
  // One button for each quality level, in the engine's order: the index is the level passed on,
  // and qualityBtn keeps the same order. Centres lie at -300, 0 and 300, so three levels sit
  // centred with gaps of 40; a fourth would go to 600.
  for (size_t i = 0; i < names.size(); ++i) {
    engine::Button& b = engine::CreateButton(panel, "Quality" + names[i], names[i]);
    Place(b.gameObject(), -300.0f + 300.0f * static_cast<float>(i), 200, 260, 64);
    s.qualityBtn.push_back(b.gameObject().GetComponent<engine::Image>());
    const int lvl = static_cast<int>(i);
    b.onClick.AddListener(s, [ref, lvl] {
      if (ref) ref->ChangeQualityLevel(lvl);
    });
  }

  engine::Button& sound = engine::CreateButton(panel, "SoundButton", "Sound");
  Place(sound.gameObject(), 0, 80, 260, 64);
  s.soundBtn = sound.gameObject().GetComponent<engine::Image>();
  sound.onClick.AddListener(s, [ref] {
    if (ref) ref->ChangeBGSound();
  });

  // What each slider sets, above it.
  const auto caption = [&panel](const char* name, const char* text, float y) {
    engine::Text& t = engine::CreateText(panel, name, text);
    t.fontSize = 26;
    t.color = engine::Color(0.92f, 0.93f, 0.95f, 1);  // light on the dark panel
    t.alignment = engine::TextAnchor::MiddleCenter;
    Place(t.gameObject(), 0, y, 600, 40);
  };
  // Captions sit 45 units above their slider (5 over -40, -115 over -160); both are 40 high, so 5
  // units stay free between them.
  caption("VolumeCaption", "Volume", 5);
  // Starts at its minimum, and the listener is added only afterwards, so creating the slider does
  // not call SFXVolume with 0.
  engine::Slider& volume = engine::CreateSlider(panel, "VolumeSlider", 0, 1, 0);
  Place(volume.gameObject(), 0, -40, 600, 40);
  s.SFXSlider = &volume;
  volume.onValueChanged.AddListener(s, [ref](float v) {
    if (ref) ref->SFXVolume(v);
  });

  caption("SensitivityCaption", "Look sensitivity", -115);
  // The lower end is 0.5, so the slider cannot bring the look sensitivity down to zero.
  engine::Slider& sens = engine::CreateSlider(panel, "SensitivitySlider", 0.5f, 10, 0.5f);
  Place(sens.gameObject(), 0, -160, 600, 40);
  s.sensitivity = &sens;
  sens.onValueChanged.AddListener(s, [ref](float v) {
    if (ref) ref->PlayerSensitivity(v);
  });
  return s;
}

data::DistanceDrawByLayer& AddDistanceDrawByLayer(engine::App& app) {
  engine::Ref<engine::GameObject> o = app.Objects().Create("DistanceDrawByLayer");
  auto& d = o->AddComponent<data::DistanceDrawByLayer>();
  // Only the prop layer has an entry; this table sets no distance for other layers.
  d.layerSetting = {{"Props", kPropLayer, {40, 80, 0}}};
  return d;
}

}  // namespace scenes
