/*
 * Leave puts two strings on a new object kept across scene loads, and Update polls until a popup
 * exists to take them.
 */
#include "match/menu_message.h"

#include "common/seams.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace match {

void MenuMessage::Leave(engine::App& app, std::string heading, std::string text) {
  engine::Ref<engine::GameObject> holder = app.Objects().Create("MenuMessage");
  app.Objects().DontDestroyOnLoad(holder.Get());
  MenuMessage& message = holder->AddComponent<MenuMessage>();
  message.heading = std::move(heading);
  message.text = std::move(text);
}

void MenuMessage::Update() {
  common::MessagePopup* popup = common::Provided<common::MessagePopup>(app());
  if (!popup) return;
  popup->showMessagePopUp(heading, text);
  // Once handed over the object must go, or the next Update would show the popup again.
  app().Objects().Destroy(&gameObject());
}

}  // namespace match
