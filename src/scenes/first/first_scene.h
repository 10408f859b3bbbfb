#pragma once
// The scene the game starts in: the advert manager with its consent popup. After consent it
// loads "LoadNextScene", which hands over to `menuScene`.
#include <string>

namespace engine {
class App;
}

namespace scenes::first {

inline constexpr const char* kSceneName = "FirstScene";
inline constexpr const char* kLoaderSceneName = "LoadNextScene";

// Registers both scenes; `menuScene` is what the loader scene loads.
void Register(engine::App& app, const std::string& menuScene);

}  // namespace scenes::first
