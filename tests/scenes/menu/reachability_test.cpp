// Every control of every panel takes a tap at its centre once the panel is up, so a player (or
// a bot, which only taps and types) can reach each action; nothing is covered or overlapped.
#include <gtest/gtest.h>

#include <functional>

#include "support/menu_scene_fixture.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/slider.h"

namespace {

using menu_test::Device;

// Buttons, drop-downs and fields shown under `panel`; each must be the one a tap reaches.
void ExpectControlsTappable(Device& d, engine::GameObject& panel) {
  engine::App::Scope scope(d.app());
  // Gathers the controls from the panel's whole subtree, so one added to a panel later is covered
  // without a change here.
  std::vector<engine::Selectable*> controls = panel.GetComponentsInChildren<engine::Selectable>();
  // A panel without controls would pass the loop unchecked, so an empty list counts as a failure.
  ASSERT_FALSE(controls.empty()) << panel.name();
  for (engine::Selectable* control : controls) {
    engine::GameObject& object = control->gameObject();
    const engine::Vector2 at = engine::ScreenRectOf(object).Center();
    // A slider is taken by its press (it sets the value under the pointer), not by a click.
    const auto hits = engine::EventSystem::Of(d.app()).Raycast(at);
    // Looks up which object would handle the press or click among everything hit at that point. An
    // object lying over the control that handles the event itself turns up here in its place.
    engine::GameObject* taken =
        object.GetComponent<engine::Slider>()
            ? engine::FindEventHandler<engine::IPointerDownHandler>(hits)
            : engine::FindEventHandler<engine::IPointerClickHandler>(hits);
    // The handler must be the control's own object. Another object, or null when nothing handles
    // the event, fails and is named in the message.
    EXPECT_EQ(taken, &object) << panel.name() << "/" << object.name() << ": a tap there reaches "
                              << (taken ? taken->name() : "no control");
  }
}

// One case of the suite: how to bring a panel up on a fresh device, and the panel whose controls
// are then checked.
struct Screen {
  // Shown in failure messages and turned into the test's name, so it has to differ from the names
  // of the other screens.
  const char* name;
  std::function<engine::Ref<engine::GameObject>(Device&)> open;  // returns the panel on top
};

class Reachability : public testing::TestWithParam<Screen> {};

TEST_P(Reachability, EveryControlOfThePanelTakesItsTap) {
  Device d;
  engine::Ref<engine::GameObject> panel;
  {
    // The scope covers only the opening of the panel. ExpectControlsTappable enters a scope of its
    // own.
    engine::App::Scope scope(d.app());
    panel = GetParam().open(d);
  }
  // One frame runs between switching the panels on and reading their rectangles on screen.
  d.Frame();
  // ActiveInHierarchy also needs the panel's parents to be on, so a chain in the list below that
  // forgets one is caught here and not as a row of missed taps.
  ASSERT_TRUE(panel && panel->ActiveInHierarchy()) << GetParam().name;
  ExpectControlsTappable(d, *panel);
}

// Switches on the given panels in order and returns the last one. The chain holds pointers to
// members of MenuManager, not objects, because the list is written before any device exists. For
// example, {&M::modeSlection_2, &M::levelSelectionScreen} shows the modes, then the levels, and
// returns the levels. An empty chain returns an empty Ref, which the test rejects.
engine::Ref<engine::GameObject> Show(
    Device& d, std::initializer_list<engine::Ref<engine::GameObject> menus::MenuManager::*> chain) {
  engine::Ref<engine::GameObject> last;
  for (auto member : chain) {
    last = d.menu().*member;
    last->SetActive(true);
  }
  return last;
}

using M = menus::MenuManager;

// The lambdas run inside the test body, each on its own new Device, so no screen inherits panels
// that another one opened.
INSTANTIATE_TEST_SUITE_P(
    Screens, Reachability,
    testing::Values(
        Screen{"home", [](Device& d) { return d.menu().home_1; }},
        Screen{"modes", [](Device& d) { return Show(d, {&M::modeSlection_2}); }},
        // The online menu's top bar stays reachable over each of its panels.
        Screen{"online shop",
               [](Device& d) {
                 // Show's result is dropped on purpose. Returning the menu object makes the check
                 // cover the controls of the whole online menu with the shop open in it.
                 Show(d, {&M::menu, &M::GunSelectionMultiplayer});
                 return d.menu().menu;
               }},
        Screen{"online modes",
               [](Device& d) {
                 Show(d, {&M::menu, &M::ModeSelectionMultiplayer_3});
                 return d.menu().menu;
               }},
        Screen{"rooms",
               [](Device& d) {
                 // Only the rooms panel is checked here. The two panels before it are switched on
                 // as its background and must not take its taps.
                 return Show(d, {&M::menu, &M::ModeSelectionMultiplayer_3, &M::planalRooms});
               }},
        Screen{"create room",
               [](Device& d) {
                 return Show(d, {&M::menu, &M::ModeSelectionMultiplayer_3, &M::planalCreateRoom});
               }},
        Screen{"players",
               [](Device& d) {
                 return Show(d, {&M::menu, &M::ModeSelectionMultiplayer_3, &M::panalPlayer});
               }},
        Screen{"levels",
               [](Device& d) {
                 return Show(d, {&M::modeSlection_2, &M::levelSelectionScreen});
               }},
        Screen{"offline shop",
               [](Device& d) {
                 return Show(d, {&M::levelSelectionScreen, &M::GunSelection});
               }},
        Screen{"settings", [](Device& d) { return Show(d, {&M::Settings}); }},
        Screen{"name", [](Device& d) { return Show(d, {&M::GetPlayerNamePanel}); }},
        Screen{"joining", [](Device& d) { return Show(d, {&M::loadingJoinRoom}); }},
        Screen{"creation failed", [](Device& d) { return Show(d, {&M::failRoomCreation}); }},
        Screen{"connection error",
               [](Device& d) {
                 // The error panel is tested with the connecting panel still on, so it has to win
                 // the taps over it.
                 return Show(d, {&M::LoadingConnectToMaster, &M::ErrorInConnection});
               }},
        Screen{"message", [](Device& d) { return Show(d, {&M::messagePanel}); }},
        Screen{"buy popup",
               [](Device& d) {
                 Show(d, {&M::GunSelection});
                 // The popup is not looked up through a MenuManager member but by name under the
                 // shop. Switching on the shop does not replace switching on the popup, which is
                 // done separately below.
                 engine::Ref<engine::GameObject> popup(
                     menu_test::Child(*d.menu().GunSelection, "BuyGunCashPopUp"));
                 popup->SetActive(true);
                 return popup;
               }},
        Screen{"low cash popup",
               [](Device& d) {
                 Show(d, {&M::GunSelection});
                 engine::Ref<engine::GameObject> popup(
                     menu_test::Child(*d.menu().GunSelection, "LowCashPopUp"));
                 popup->SetActive(true);
                 return popup;
               }}),
    [](const testing::TestParamInfo<Screen>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "low cash
      // popup" becomes "low_cash_popup".
      std::string n = info.param.name;
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

}  // namespace
