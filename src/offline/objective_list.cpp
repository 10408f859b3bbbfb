/*
 * Keeps one list entry and one on-screen row per item kind in step. Adding raises an existing
 * entry's count or builds a new row, and removing lowers the count until the row is ticked. The
 * caller owns the list and the open flag, so the functions hold no state of their own; when UI
 * pieces are absent the counts still change.
 */
#include "offline/objective_list.h"

#include <string>

#include "data/constants.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace offline {

namespace {

// Child 0 of a row is its name text, child 1 its count text.
engine::Text* RowText(const engine::Ref<engine::GameObject>& row, int index) {
  // A null row or a missing child gives null, so callers test the text and not the row. A row with
  // one child passes for index 0 and fails for index 1.
  if (!row || row->transform().ChildCount() <= index) return nullptr;
  return row->transform().GetChild(index).gameObject().GetComponent<engine::Text>();
}

}  // namespace

void AddObjectiveItem(engine::App& app, std::vector<data::itemInfo>& list, data::ItemId itemId) {
  for (data::itemInfo& info : list)
    if (info.itemId == itemId) {
      info.itemCount += 1;
      if (engine::Text* count = RowText(info.item, 1)) count->text = std::to_string(info.itemCount);
      return;
    }
  UIManager* ui = UIManager::instance();
  data::itemInfo info;
  info.itemCount = 1;
  const auto& names = data::Constants::itemName();
  const auto index = static_cast<size_t>(itemId);
  // An id past the end of the name table gets an empty name instead of an out-of-range read.
  info.itemName = index < names.size() ? names[index] : std::string();
  info.itemId = itemId;
  if (ui && !ui->itemsListPrefab.empty() && ui->itemListParent)
    info.item = app.Objects().Instantiate(ui->itemsListPrefab, engine::Vector3(0),
                                          engine::IdentityRotation(),
                                          &ui->itemListParent->transform());
  if (engine::Text* name = RowText(info.item, 0)) name->text = info.itemName;
  if (engine::Text* count = RowText(info.item, 1)) count->text = std::string("1");
  list.push_back(std::move(info));
}

void RemoveObjectiveItem(std::vector<data::itemInfo>& list, data::ItemId itemId) {
  for (data::itemInfo& info : list) {
    if (info.itemId != itemId) continue;
    info.itemCount -= 1;
    engine::Text* count = RowText(info.item, 1);
    if (count) count->text = std::to_string(info.itemCount);
    // The entry stays in the list at 0, which keeps its ticked row. With two items, the first
    // removal shows 1; the second writes 0, then ticks the row and clears that text.
    if (info.itemCount <= 0) {
      UIManager* ui = UIManager::instance();
      if (auto* image = info.item ? info.item->GetComponent<engine::Image>() : nullptr; image && ui)
        image->sprite = ui->itemChecked;
      if (engine::Text* name = RowText(info.item, 0)) name->color = engine::Color(0, 1, 0, 1);
      if (count) count->text.clear();
    }
    return;
  }
}

void ToggleObjectiveList(bool& isObjectiveShow, const engine::Ref<engine::GameObject>& button) {
  UIManager* ui = UIManager::instance();
  engine::Animator* animator =
      ui && ui->objectivePanel ? ui->objectivePanel->GetComponent<engine::Animator>() : nullptr;
  if (isObjectiveShow) {
    if (animator) animator->Play("ObjectiveClose");
    isObjectiveShow = false;
    engine::SetActive(button, false);
  } else {
    if (animator) animator->Play("ObjectiveOpen");
    engine::SetActive(button, true);
    isObjectiveShow = true;
  }
}

}  // namespace offline
