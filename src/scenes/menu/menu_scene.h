#pragma once
// The menu scene "MultiplayerMenu": the main menu with all its panels, the connection manager
// with the room list, the custom room screen, the player list and the two gun shops, built in
// code from the content of the assets folder. Every action a player takes is a button, a
// drop-down or an input field of this scene.
#include <filesystem>
#include <string>

#include "scenes/menu/menu_content.h"

namespace engine {
class App;
}

namespace scenes::menu {

inline constexpr const char* kSceneName = "MultiplayerMenu";
inline constexpr const char* kRoomRowTemplate = "RoomListingItem";
inline constexpr const char* kPlayerRowTemplate = "PlayerListingItem";

// Reads the content of `assets` (problems are written to the App's log as errors), fills the
// App's region-to-server table, and registers the menu scene. The playable scenes named in the
// content that have no builder yet get a placeholder: a scene with one button back to the
// menu, until their own builders are registered (a later registration replaces it).
void RegisterMenuScene(engine::App& app, const std::filesystem::path& assets = AssetsDir());

// Builds the menu scene's objects into the App now (what the registered builder runs).
void BuildMenuScene(engine::App& app, const MenuContent& content);

}  // namespace scenes::menu
