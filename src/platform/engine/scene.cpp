/*
 * Registers scene builders by name and swaps scenes: LoadScene and LoadSceneAsync only note a
 * request, which Step carries out in the scene phase, while LoadSceneNow goes straight to
 * Activate. Activate destroys the old scene's objects before the builder makes new ones, and fires
 * sceneLoaded last.
 */
#include "platform/engine/scene.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace engine {

void SceneManager::Register(const std::string& name, Builder builder) {
  builders_[name] = std::move(builder);
}

void SceneManager::LoadScene(const std::string& name) {
  if (!Has(name)) {
    LogError("Scene '{}' couldn't be loaded because it has not been registered", name);
    return;
  }
  pending_ = name;
}

void SceneManager::LoadSceneNow(const std::string& name) {
  if (!Has(name)) {
    LogError("Scene '{}' couldn't be loaded because it has not been registered", name);
    return;
  }
  Activate(name);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>(name);
  if (!Has(name)) {
    LogError("Scene '{}' couldn't be loaded because it has not been registered", name);
    return nullptr;
  }
  if (async_) LogWarning("scene load of '{}' replaced by '{}'", async_->scene_, name);
  async_ = op;
  return op;
}

void SceneManager::Step() {
  if (!pending_.empty()) {
    std::string name = std::move(pending_);
    pending_.clear();
    async_.reset();  // an immediate load wins over a background one
    Activate(name);
    return;
  }
  if (!async_) return;
  auto op = async_;
  // With 5 load frames, progress reads 0.18, 0.36, 0.54, 0.72 and 0.9; the sixth Step is the first
  // that can activate.
  if (op->frames_loaded_ < load_frames_) {
    ++op->frames_loaded_;
    // The last step is exactly 0.9: 0.9f * n / n rounds below 0.9f for many n, and callers
    // wait for Progress() >= 0.9f before they allow activation.
    op->progress_ = op->frames_loaded_ == load_frames_
                        ? 0.9f
                        : 0.9f * static_cast<float>(op->frames_loaded_) /
                              static_cast<float>(load_frames_);
    return;
  }
  if (!op->allowSceneActivation) return;
  // Cleared before activation, so a background load that the builder starts is kept.
  async_.reset();
  Activate(op->scene_);
  // Set last: sceneLoaded handlers still see 0.9 and IsDone() false.
  op->progress_ = 1.0f;
  op->done_ = true;
}

void SceneManager::Activate(const std::string& name) {
  app_.Objects().DestroySceneObjects();
  active_ = name;
  // A copy, so the builder may register its own name anew while it runs.
  auto builder = builders_.at(name);
  builder(app_);
  sceneLoaded.Invoke(name);
}

}  // namespace engine
