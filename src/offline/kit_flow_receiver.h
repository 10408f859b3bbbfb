#pragma once
// Turns the character kit's reports into game-flow calls on the current scene's managers.
namespace engine {
class App;
}

namespace offline {

// Idempotent: one receiver per App, living as long as the App.
void InstallKitFlowReceiver(engine::App& app);

}  // namespace offline
