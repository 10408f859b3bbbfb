#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/game_object.h"

namespace data {

// The 31 kinds of destroyable item, in the order of their display names.
enum class ItemId : int32_t {
  bottle,
  food_basket,
  beans_jar,
  books,
  flower_plant,
  painting,
  cup_board,
  dust_bean,
  hydrants,
  trashbins,
  aircondition,
  redbarrel,
  bluebarrel,
  whitebarrel,
  mailbox,
  wind_shade,
  water_pipe,
  van,
  suv,
  sedan,
  pickup,
  hybrid,
  compact,
  powerbox,
  tyre,
  wood_chair,
  wood_teble,
  umbrella,
  boundry,
  cars,
  barrel,
};
inline constexpr int kItemKindCount = 31;

// What the level and open-world managers keep per item kind on screen.
struct itemInfo {
  std::string itemName;
  ItemId itemId = ItemId::bottle;
  engine::Ref<engine::GameObject> item;  // the list entry on screen
  int32_t itemCount = 0;
};

}  // namespace data
