/*
 * Builds a hidden update prompt under the menu canvas and a separate holder object for the
 * component that runs the check. The component gets a pointer to the prompt, and the prompt's
 * button calls back into the component.
 */
#include "scenes/menu/version_prompt.h"

#include "ads/config_setting.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"

namespace scenes::menu {

void AddVersionCheck(engine::GameObject& canvas) {
  engine::App& app = canvas.app();
  engine::Image& panel = engine::CreatePanel(canvas, "UpdatePopUp");
  panel.color = engine::Color(0, 0, 0, 0.85f);
  engine::GameObject& p = panel.gameObject();
  engine::Text& text = engine::CreateText(p, "Text", "A new version of the game is out!");
  text.fontSize = 48;
  text.alignment = engine::TextAnchor::MiddleCenter;
  engine::RectTransform::Of(text.gameObject()).anchoredPosition = engine::Vector2(0, 80);
  engine::RectTransform::Of(text.gameObject()).sizeDelta = engine::Vector2(1200, 100);
  engine::Button& update = engine::CreateButton(p, "UpdateButton", "Update");
  engine::RectTransform::Of(update.gameObject()).anchoredPosition = engine::Vector2(0, -80);
  engine::RectTransform::Of(update.gameObject()).sizeDelta = engine::Vector2(360, 80);
  p.SetActive(false);

  engine::Ref<engine::GameObject> holder = app.Objects().Create("ConfigSetting");
  // The holder is inactive while the component is added and wired, so nothing can run on it before
  // PopUp is set.
  holder->SetActive(false);
  ads::ConfigSetting& check = holder->AddComponent<ads::ConfigSetting>();
  check.PopUp = &p;
  const engine::Ref<ads::ConfigSetting> ref(&check);
  // The listener keeps a Ref and tests it, so a click after the component is gone does nothing.
  update.onClick.AddListener([ref] {
    if (ref) ref->UpdateGame();
  });
  holder->SetActive(true);
}

}  // namespace scenes::menu
