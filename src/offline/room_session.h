#pragma once
// What the scene managers need of the room service.
namespace engine {
class App;
}

namespace offline {

// Leaves the current room, if any; `becomeInactive` is passed to the room service as set.
void LeaveRoom(engine::App& app, bool becomeInactive);
// True while the App's room client is connected (online or in offline mode).
bool IsConnected(engine::App& app);

}  // namespace offline
