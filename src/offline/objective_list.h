#pragma once
// The objective list of the offline modes: one row per item kind, counting the items still
// standing, ticked off when the last one of its kind is destroyed.
#include <vector>

#include "data/item_id.h"
#include "platform/engine/game_object.h"

namespace engine {
class App;
}

namespace offline {

// Counts one more item of `itemId`; the first of its kind gets a new row under the panel
// holder's list.
void AddObjectiveItem(engine::App& app, std::vector<data::itemInfo>& list, data::ItemId itemId);
// Counts one item of `itemId` less; at 0 the row is ticked (image, green name, no count).
void RemoveObjectiveItem(std::vector<data::itemInfo>& list, data::ItemId itemId);
// Opens the list when closed and closes it when open (the panel's animator states), with
// `button` shown while it is open.
void ToggleObjectiveList(bool& isObjectiveShow, const engine::Ref<engine::GameObject>& button);

}  // namespace offline
