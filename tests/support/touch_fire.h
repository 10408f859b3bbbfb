#pragma once
// The on-screen controls of an offline scene: a stored layout for Fire, and Fire pressed where
// it is drawn.
#include <gtest/gtest.h>

#include <string>

#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"

namespace test_support {

// A saved layout, as the editor leaves it: Fire (control 0) at `at`, its size and opacity.
inline void StoreFireLayout(engine::App& app, engine::Vector2 at, float scale, float opacity) {
  engine::SettingsStore& store = app.Settings();
  store.SetInt(data::keys::IsPositionChanged, 1);
  store.SetFloat(data::keys::ControlPositionX(0), at.x);
  store.SetFloat(data::keys::ControlPositionY(0), at.y);
  for (const std::string& key : {data::keys::ControlScaleX(0), data::keys::ControlScaleY(0),
                                 data::keys::ControlScaleZ(0)})
    store.SetFloat(key, scale);
  store.SetFloat(data::keys::ControlTransparency(0), opacity);
}

// The offline scenes' Fire button on `canvas`, in the run's controls.
inline engine::RectTransform* FireButton(engine::App& app, const std::string& canvas) {
  engine::GameObject* root = app.Objects().Find(canvas);
  engine::Transform* t = root ? &root->transform() : nullptr;
  for (const char* name : {"ControllerButton", "ControllerButtons", "FireButton"})
    t = t ? t->Find(name) : nullptr;
  return t ? &engine::RectTransform::Of(t->gameObject()) : nullptr;
}

// The kit animator's tint on the control's child 0.
inline float ControlAlpha(engine::RectTransform& control) {
  return control.gameObject().transform().GetChild(0).gameObject().GetComponent<engine::Image>()
      ->color.a;
}

// A finger down at the centre of `control` as drawn, `frames` frames of `dt`, lifted.
inline void HoldOnScreen(engine::App& app, engine::RectTransform& control, int frames, double dt) {
  const engine::Vector2 at = control.ScreenRect().Center();
  engine::EventSystem::Of(app).PointerDown(at);
  for (int i = 0; i < frames; ++i) app.Frame(dt);
  engine::EventSystem::Of(app).PointerUp(at);
  app.Frame(dt);
}

}  // namespace test_support
