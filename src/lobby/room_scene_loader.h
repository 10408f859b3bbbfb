#pragma once
// The room client's scene loads (the master's own, and the scene synchronisation that brings
// other clients along) go to the App's scene manager. Installed once per App by the menu.
namespace engine {
class App;
}

namespace lobby {

void InstallRoomSceneLoader(engine::App& app);

}  // namespace lobby
