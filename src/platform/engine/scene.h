#pragma once
// Scenes are builders registered by name. Loading one replaces every object that is not marked
// to survive scene changes with what the builder creates.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/event.h"

namespace engine {

class App;

// A background scene load. Progress rises to 0.9 over a few frames and holds there until
// activation is allowed; activation then happens in the scene phase of a frame, after which
// progress is 1 and IsDone is true.
class AsyncOperation {
 public:
  explicit AsyncOperation(std::string scene) : scene_(std::move(scene)) {}
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  bool allowSceneActivation = true;
  const std::string& Scene() const { return scene_; }

 private:
  friend class SceneManager;
  std::string scene_;
  float progress_ = 0;
  bool done_ = false;
  int frames_loaded_ = 0;
};

class SceneManager {
 public:
  explicit SceneManager(App& app) : app_(app) {}

  using Builder = std::function<void(App&)>;
  void Register(const std::string& name, Builder builder);
  bool Has(const std::string& name) const { return builders_.count(name) != 0; }

  // Replaces the scene in the scene phase of the current (or next) frame.
  void LoadScene(const std::string& name);
  // Replaces the scene now; for set-up outside a frame.
  void LoadSceneNow(const std::string& name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);

  const std::string& ActiveScene() const { return active_; }
  // The background load in progress, or null.
  const AsyncOperation* BackgroundLoad() const { return async_.get(); }
  // Frames a background load takes to reach 0.9.
  void SetLoadFrames(int frames) { load_frames_ = frames < 1 ? 1 : frames; }

  // Fired after a scene's builder has run, with the scene's name.
  Event<const std::string&> sceneLoaded;

  // The scene phase of a frame.
  void Step();

 private:
  void Activate(const std::string& name);

  App& app_;
  std::map<std::string, Builder> builders_;
  std::string active_;
  std::string pending_;  // from LoadScene
  std::shared_ptr<AsyncOperation> async_;
  int load_frames_ = 5;
};

}  // namespace engine
