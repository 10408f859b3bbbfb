#include "offline/ui_manager.h"

#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace offline {

namespace {
struct UIManagerStatics {
  engine::Ref<UIManager> instance;
};

// A scene with a panel holder always has a scene manager; if one is missing the press is
// dropped with a line rather than crashing.
GameManager* Manager(const char* operation) {
  GameManager* manager = GameManager::instance();
  if (!manager) engine::LogError("UIManager.{}: the scene has no scene manager", operation);
  return manager;
}
}  // namespace

UIManager* UIManager::instance() {
  return engine::App::Current().State<UIManagerStatics>().instance.Get();
}

void UIManager::Awake() {
  app().State<UIManagerStatics>().instance = this;
}

void UIManager::StartGame() {
  if (auto* m = Manager("StartGame")) m->StartGame();
}
void UIManager::GamePaused() {
  if (auto* m = Manager("GamePaused")) m->GamePaused();
}
void UIManager::GameResume() {
  if (auto* m = Manager("GameResume")) m->GameResume();
}
void UIManager::GameHome() {
  if (auto* m = Manager("GameHome")) m->GameHome();
}
void UIManager::GameFailed(const std::string& msg) {
  if (auto* m = Manager("GameFailed")) m->GameFailed(msg, true, 1);
}

}  // namespace offline
