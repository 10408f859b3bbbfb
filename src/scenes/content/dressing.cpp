/*
 * Puts visible models and first-person effects on player objects whose hierarchy already exists.
 * DressPlayers stores two callbacks in the config; the hunter one dresses the body that others
 * see, then the first-person view. Both steps find their targets by object name, so the named
 * children must be in place when the callback runs, and a missing one is skipped without an error.
 */
#include "scenes/content/dressing.h"

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/world.h"
#include "platform/kits/figure_pose.h"
#include "platform/kits/muzzle_flash.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/third_person_body.h"
#include "scenes/content/models.h"

namespace scenes::content {

namespace {

using engine::GameObject;

// A null parent gives null, so lookups can be nested and one check at the end covers every link in
// the chain.
GameObject* ChildOf(GameObject* parent, const std::string& name) {
  if (!parent) return nullptr;
  engine::Transform* t = parent->transform().Find(name);
  return t ? &t->gameObject() : nullptr;
}

// `at` is in the parent's local space, so the new piece follows the joint it hangs from.
GameObject& Limb(GameObject& parent, const std::string& name, const Vector3& at, const Model& m) {
  GameObject& o = *parent.app().Objects().Create(name, &parent.transform());
  o.SetLayer(parent.layer());
  o.transform().localPosition = at;
  Show(o, m);
  return o;
}

void DressFigure(GameObject& root, int team, const std::vector<players::HunterWeapon>& weapons) {
  GameObject* body = ChildOf(&root, "Body");
  GameObject* spine = ChildOf(body, "Spine");
  GameObject* chest = ChildOf(spine, "Chest");
  GameObject* head = ChildOf(chest, "Head");
  // Checked before anything is created, so a root lacking one of these bones gets no limbs, pose
  // or gun models rather than half a figure.
  if (!body || !spine || !chest || !head) return;
  // The spine bone is at the hips, the chest a little above, the head on the neck.
  Limb(*spine, "TorsoModel", Vector3(0), FigureModel(FigurePart::Torso, team));
  Limb(*head, "HeadModel", Vector3(0), FigureModel(FigurePart::Head, team));
  auto& pose = body->AddComponent<kits::FigurePose>();
  pose.body = body->GetComponent<kits::ThirdPersonBody>();
  // The legs hang from Body, not Spine, so bending the spine leaves them in place. A spine at
  // height 0.95 puts their tops at 0.90.
  const float hip = spine->transform().localPosition.value().y - 0.05f;
  pose.legLeft = &Limb(*body, "LegLeft", Vector3(-0.12f, hip, 0), FigureModel(FigurePart::Leg, team));
  pose.legRight = &Limb(*body, "LegRight", Vector3(0.12f, hip, 0), FigureModel(FigurePart::Leg, team));
  // The sign of x picks the side: -0.28 fills the left pose fields, 0.28 the right. Each forearm
  // is a child of its upper arm and swings with it.
  for (const auto& [side, x] : {std::pair{"Left", -0.28f}, std::pair{"Right", 0.28f}}) {
    GameObject& arm = Limb(*chest, std::string("Arm") + side, Vector3(x, 0.3f, 0),
                           FigureModel(FigurePart::UpperArm, team));
    GameObject& fore = Limb(arm, std::string("Forearm") + side, Vector3(0, -0.3f, 0),
                            FigureModel(FigurePart::LowerArm, team));
    (x < 0 ? pose.armLeft : pose.armRight) = &arm;
    (x < 0 ? pose.forearmLeft : pose.forearmRight) = &fore;
  }
  // The guns the other players see, where the hands meet.
  for (const players::HunterWeapon& w : weapons)
    if (GameObject* gun = ChildOf(chest, "Model_" + w.name)) {
      // Types of 0 or less are held centred and further out; positive types sit to the right and
      // closer in.
      gun->transform().localPosition = w.thirdPersonAnimType <= 0 ? Vector3(0, 0.2f, 0.58f)
                                                                  : Vector3(0.16f, 0.16f, 0.42f);
      Show(*gun, GunModel(GunLook(w.thirdPersonAnimType, w.name)));
    }
}

void DressFirstPerson(GameObject& root, const std::vector<players::HunterWeapon>& weapons) {
  GameObject* fpsCamera = ChildOf(ChildOf(&root, "FPSPlayer"), "FPSCamera");
  // The weapon camera draws over the world with a fresh depth buffer: only what is within reach
  // (the held gun), so a wall close ahead never hides it.
  if (GameObject* weaponCamera = ChildOf(fpsCamera, "WeaponCamera"))
    if (auto* camera = weaponCamera->GetComponent<engine::Camera>()) {
      camera->nearClipPlane = 0.02f;
      camera->farClipPlane = 1.5f;
    }
  GameObject* fpsWeapons = ChildOf(fpsCamera, "FPSWeapons");
  if (!fpsWeapons) return;
  for (const players::HunterWeapon& w : weapons) {
    GameObject* gun = ChildOf(fpsWeapons, w.name);
    if (!gun) continue;
    // Low on the right of the view, pointing where the camera looks.
    const int look = GunLook(w.thirdPersonAnimType, w.name);
    GameObject& view = Limb(*gun, "ViewModel", Vector3(0.2f, -0.2f, 0.42f), GunModel(look));
    // Parented to the view model at its barrel length, so the flash stays at the muzzle as the gun
    // moves. The same `look` must choose both model and length.
    GameObject& flash = Limb(view, "MuzzleFlash", Vector3(0, 0.04f, GunLength(look)),
                             MuzzleFlashModel());
    flash.SetActive(false);
    auto& muzzle = gun->AddComponent<kits::MuzzleFlash>();
    muzzle.flash = &flash;
    muzzle.viewModel = &view;
  }
  // This `weapons` is the component and hides the parameter. The marker is looked up once, so it
  // must exist before the hunter is dressed.
  if (auto* weapons = fpsWeapons->GetComponent<kits::PlayerWeapons>())
    if (GameObject* marker = root.app().Objects().Find("HitMarker"))
      weapons->hitMarker = marker->GetComponent<engine::Image>();
}

}  // namespace

void DressPlayers(players::TemplateConfig& config) {
  config.dressProp = [](GameObject& model, const players::Disguise& d) {
    if (const Model* m = DisguiseModel(d.mapObject)) Show(model, *m);
  };
  // The weapon list is copied here, so fill `config.weapons` before calling DressPlayers; later
  // changes do not reach the callback.
  config.dressHunter = [weapons = config.weapons](GameObject& root, const std::string& name) {
    DressFigure(root, name.find("Ranger") != std::string::npos ? 1 : 0, weapons);
    DressFirstPerson(root, weapons);
  };
}

}  // namespace scenes::content
