#include "scenes/menu/menu_backdrop.h"

#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "scenes/content/house.h"

namespace scenes::menu {

namespace {

using content::Vector3;

// Circles the house, always looking at its middle.
class BackdropOrbit : public engine::Component {
 public:
  float radius = 34, height = 11, degreesPerSecond = 4, angle = 200;

  void Update() override {
    angle += degreesPerSecond * app().UnscaledDeltaTime();
    if (angle >= 360) angle -= 360;
    const float a = angle * 3.14159265f / 180.0f;
    transform().localPosition = Vector3(radius * std::sin(a), height, radius * std::cos(a));
    transform().LookAt(Vector3(0, 1.5f, 0));
  }
};

}  // namespace

void BuildMenuBackdrop(engine::App& app) {
  engine::World& world = app.Objects();
  engine::Ref<engine::GameObject> root = world.Create("MenuBackdrop");
  content::BuildDaylight(app, &root->transform());
  engine::Ref<engine::GameObject> look = world.Create("BackdropLook", &root->transform());
  content::Show(*look, content::HouseLayout().look);  // shared with the match scene
  engine::Ref<engine::GameObject> eye = world.Create("BackdropCamera", &root->transform());
  auto& camera = eye->AddComponent<engine::Camera>();
  camera.depth = -1;  // under anything a menu panel might add
  camera.fieldOfView = 50;
  auto& orbit = eye->AddComponent<BackdropOrbit>();
  orbit.Update();  // in place before the first frame is drawn
}

}  // namespace scenes::menu
