#pragma once
// What a player does in the menu scene to get online, as taps and typing.
#include "support/menu_scene_fixture.h"
#include "platform/engine/ui/dropdown.h"

namespace menu_test {

// Home screen -> mode selection -> online: connects to the stored region.
inline void GoOnline(Device& d) {
  d.Tap("Home/Play");
  d.Tap("ModeSelection/Online");
}

// Past the online gun shop to the online mode selection.
inline void PickGun(Device& d) {
  d.Tap("OnlineMenu/GunSelectionMultiplayer/StartGame");
}

// Opens the drop-down and taps entry `index` of its list.
inline void Choose(Device& d, engine::Dropdown& dropdown, int index) {
  d.Tap(&dropdown.gameObject());
  ASSERT_TRUE(dropdown.IsExpanded());
  d.Tap(&dropdown.List()->transform().GetChild(index).gameObject());
}

}  // namespace menu_test
