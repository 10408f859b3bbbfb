/*
 * Finds objects on the screen and works them through the App's event system, as a finger and
 * keyboard would. Typing begins with a tap, which in turn needs the object shown and uncovered. A
 * false or null result means the step could not be done now.
 */
#include "sim/hands.h"

#include "menus/name_rules.h"
#include "platform/engine/app.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace sim {

// Goes down one child name at a time: "Panel/Button" finds Panel under the root, then Button under
// Panel. An empty path gives the root itself, and a missing step gives null.
engine::GameObject* Hands::Find(const std::string& root, const std::string& path) const {
  engine::GameObject* at = app_.Objects().Find(root);
  size_t start = 0;
  while (at && start < path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    engine::Transform* child = at->transform().Find(part);
    at = child ? &child->gameObject() : nullptr;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

bool Hands::Shown(const engine::GameObject* object) {
  return object && !object->PendingDestroy() && object->ActiveInHierarchy();
}

bool Hands::Tap(engine::GameObject* object) {
  if (!Shown(object)) return false;
  engine::App::Scope scope(app_);
  engine::EventSystem& events = engine::EventSystem::Of(app_);
  // Only the centre is tried, so an object covered there is not tapped even if its edges are free.
  const engine::Vector2 at = engine::ScreenRectOf(*object).Center();
  // What a finger there would press: the top-most handler, which may be a cover over it.
  if (engine::FindEventHandler<engine::IPointerClickHandler>(events.Raycast(at)) != object)
    return false;
  events.Tap(at);
  return true;
}

bool Hands::Type(engine::GameObject* field, const std::string& text) {
  if (!Tap(field)) return false;
  engine::App::Scope scope(app_);
  engine::EventSystem& events = engine::EventSystem::Of(app_);
  // A tap need not select the field, and the keys go to whatever is selected.
  if (events.currentSelectedGameObject() != field) return false;
  // The count is taken once, before the backspaces shorten the text, so the old text is removed
  // before the new is sent.
  if (const auto* input = field->GetComponent<engine::InputField>())
    for (size_t n = menus::CharacterCount(input->text()); n > 0; --n) events.SendBackspace();
  events.SendText(text);
  events.SendSubmit();
  return true;
}

engine::GameObject* Hands::DropdownEntry(const engine::Dropdown& dropdown,
                                         const std::string& option) {
  engine::GameObject* list = dropdown.List();
  if (!list) return nullptr;
  // Relies on child i of the open list being option i. Of options with equal text the first is
  // taken.
  for (size_t i = 0; i < dropdown.options.size(); ++i) {
    if (dropdown.options[i].text != option) continue;
    // The list may hold fewer children than there are options.
    if (static_cast<int>(i) >= list->transform().ChildCount()) return nullptr;
    return &list->transform().GetChild(static_cast<int>(i)).gameObject();
  }
  return nullptr;
}

}  // namespace sim
