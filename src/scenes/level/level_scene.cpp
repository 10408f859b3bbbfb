// The level scene. Sections:
//   [place]     house, yard, street, ground, light
//   [items]     one destroyable item of a level
//   [levels]    the level objects with their points and items
//   [hud]       timer, counts, objective screen and list, pause, failure, completion
//   [scene]     the manager, the player templates, registration
#include "scenes/level/level_scene.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "offline/destruction.h"
#include "offline/ecplode_car.h"
#include "offline/explod_object.h"
#include "offline/hints.h"
#include "offline/level/level.h"
#include "offline/level/level_manager.h"
#include "offline/revive_timer.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/kits/hud_navigation_element.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/humanoid.h"
#include "platform/kits/mesh_exploder.h"
#include "platform/kits/noise.h"
#include "platform/kits/star_effect.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/collider.h"
#include "players/hunter_shot_hits.h"
#include "players/player_hunter.h"
#include "players/shot_noise.h"
#include "players/templates.h"
#include "scenes/content/house.h"
#include "scenes/content/item_models.h"
#include "scenes/content/street.h"
#include "scenes/prophunt/prophunt_scene.h"
#include "scenes/settings/control_layout.h"
#include "scenes/settings/settings_panel.h"

namespace scenes::level {

// The walkable area of the house, the yard and the street.
std::shared_ptr<nav::NavMesh> NavMesh();

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;
using offline::LevelDef;
using offline::LevelItem;

constexpr float kWalkerRadius = 0.3f;
// Half the side of the square ground, 120 across. The ground collider and the navigation mesh both
// use it, so what can be walked on and what can be planned over stay the same size.
constexpr float kGroundHalf = 60.0f;
const engine::Color kTextColor(0.95f, 0.95f, 0.97f, 1);
const engine::Color kPanelColor(0.08f, 0.1f, 0.14f, 0.88f);

// --- [place] -----------------------------------------------------------------------------------

void BuildPlaces(engine::App& app, GameObject& environment) {
  // Everything here hangs under `environment`, so switching that one object shows or hides house,
  // yard, street, light and ground together.
  content::BuildPlace(app, &environment.transform(), content::HouseLayout());
  Ref<GameObject> dressing = app.Objects().Create("HouseDressing", &environment.transform());
  content::BuildMapObjects(app, dressing->transform(), content::HouseLayout(), "");
  content::BuildPlace(app, &environment.transform(), content::StreetLayout());
  content::BuildDaylight(app, &environment.transform());
  const Vector3 ground_size(2 * kGroundHalf, 1, 2 * kGroundHalf);
  Ref<GameObject> ground = app.Objects().Create("Ground", &environment.transform());
  // The box is 1 thick and centred at -0.5, which puts its top at y = 0, the height the navigation
  // mesh's ground box also has.
  ground->transform().localPosition = Vector3(0, -ground_size.y / 2, 0);
  ground->AddComponent<engine::BoxCollider>().size = ground_size;
}

// --- [items] -----------------------------------------------------------------------------------

void AddCollider(GameObject& object, const content::Model& model) {
  auto& box = object.AddComponent<engine::BoxCollider>();
  box.center = (model.boundsMin + model.boundsMax) * 0.5f;
  // Keeps each side at least 0.1, so a flat model still has something to hit: a height of 0.02
  // becomes 0.1 around the same centre.
  box.size = glm::max(model.boundsMax - model.boundsMin, Vector3(0.1f));
}

// Makes one destroyable item under its level: model, collider, sound, health and the part that
// reports its kind. The level object is already inactive when BuildLevel calls this, so components
// can be added first and filled afterwards without waking half set. `n` goes into the name, as in
// a kind's name followed by "_3".
GameObject& BuildItem(engine::App& app, GameObject& level, const LevelItem& def, int n) {
  engine::World& world = app.Objects();
  const std::string name = fmt::format("{}_{}", offline::ItemKindName(def.kind), n);
  Ref<GameObject> item = world.Create(name, &level.transform());
  item->transform().localPosition = def.at.position;
  item->transform().localRotation = engine::Euler(0, def.at.yaw, 0);
  const content::Model& model = content::ItemModel(def.kind);
  content::Show(*item, model);
  AddCollider(*item, model);
  item->AddComponent<engine::AudioSource>().clip = engine::AudioClip{"sfx/item_burst", 1.0f};
  auto& explod = item->AddComponent<offline::ExplodObject>();
  explod.health = def.health;
  explod.isCar = content::IsCar(def.kind);
  // Cars get extra parts: a burnt material to change to, a hidden fire, and separate tyres that
  // can be thrown off.
  if (explod.isCar) {
    auto& car = item->AddComponent<offline::EcplodeCar>();
    car.explodeMaterial = content::BurntCarMaterial();
    Ref<GameObject> fire = world.Create("Fire", &item->transform());
    fire->transform().localPosition = Vector3(0, 0.9f, 0.6f);
    content::Show(*fire, content::FireModel());
    // Built now but hidden; the car keeps a reference to it for when it burns.
    fire->SetActive(false);
    car.explodeFire = fire;
    const content::WheelSpots wheels = content::CarWheels(def.kind);
    // Makes one tyre as a child of the item with a collider of its own, and returns it so that the
    // caller can file it under its side. `at` is relative to the car, so the tyre follows the
    // car's position and yaw.
    const auto add = [&](const Vector3& at, float yaw, const char* side) {
      Ref<GameObject> wheel = world.Create(std::string("Tyre") + side, &item->transform());
      wheel->transform().localPosition = at;
      // Each tyre's forward points out of its side: the fire throws it away from the car.
      wheel->transform().localRotation = engine::Euler(0, yaw, 0);
      content::Show(*wheel, content::WheelModel());
      wheel->AddComponent<engine::SphereCollider>().radius = 0.33f;
      return wheel;
    };
    // A yaw of 270 turns forward from +Z to -X, and 90 turns it to +X, so the two lists face
    // opposite ways.
    for (const Vector3& at : wheels.left) car.leftTyre.push_back(add(at, 270, "Left"));
    for (const Vector3& at : wheels.right) car.rightTyre.push_back(add(at, 90, "Right"));
  }
  item->AddComponent<offline::destruction>().itemsId = def.kind;
  return *item;
}

// --- [neighbour] -------------------------------------------------------------------------------

constexpr const char* kNeighbourName = "Neighbour";

}  // namespace

const kits::HumanoidLook& NeighbourLook() {
  // Boxes in the neighbour's colours: shirt, trousers, skin.
  static const kits::HumanoidLook look = [] {
    // Only the materials are filled in here; the meshes stay as the look's constructor leaves
    // them.
    kits::HumanoidLook l;
    const engine::Color shirt(0.75f, 0.2f, 0.15f, 1), trousers(0.2f, 0.25f, 0.4f, 1),
        skin(0.9f, 0.72f, 0.58f, 1);
    for (int i = 0; i < kits::kBodyPartCount; ++i) {
      const auto part = static_cast<kits::BodyPart>(i);
      // Trousers are the starting choice, so a part that none of the tests below names, such as
      // the pelvis or a leg, keeps that colour.
      engine::Color c = trousers;
      if (part == kits::BodyPart::Head) c = skin;
      if (part == kits::BodyPart::Torso || part == kits::BodyPart::UpperArmLeft ||
          part == kits::BodyPart::UpperArmRight)
        c = shirt;
      if (part == kits::BodyPart::LowerArmLeft || part == kits::BodyPart::LowerArmRight) c = skin;
      l.materials[static_cast<size_t>(i)] = content::Paint(c);
    }
    return l;
  }();
  return look;
}

namespace {

// --- [levels] ----------------------------------------------------------------------------------

Ref<GameObject> Point(engine::App& app, GameObject& parent, const char* name,
                      const offline::LevelSpot& spot) {
  // An empty object that serves as a marker: its position and its yaw are the whole content. Being
  // a child, it goes wherever the level goes.
  Ref<GameObject> p = app.Objects().Create(name, &parent.transform());
  p->transform().localPosition = spot.position;
  p->transform().localRotation = engine::Euler(0, spot.yaw, 0);
  return p;
}

// Turns one level's data into an inactive object holding its settings, its start points and its
// items. `index` counts from 0 while names count from 1, so index 0 makes "Level 1".
offline::Level& BuildLevel(engine::App& app, const LevelDef& def, int index) {
  engine::World& world = app.Objects();
  Ref<GameObject> object = world.Create(fmt::format("Level {}", index + 1));
  object->SetActive(false);  // only the current one is shown, by the manager
  auto& level = object->AddComponent<offline::LevelTimeTrial>();
  level.ItemsList = def.ItemsList;
  // Taken from the items that are really placed below, so the number to destroy matches the
  // objects built.
  level.levelsProp = static_cast<int32_t>(def.items.size());
  level.cashForStar = def.cashForStar;
  level.cashForProp = def.cashForProp;
  level.cashForTime = def.cashForTime;
  level.levelsTime = def.levelTime;
  level.timeFor3Star = def.time3Star;
  level.timeFor2Star = def.time2Star;
  level.playerStartPosition = Point(app, *object, "PlayerStart", def.player);
  // A level without a neighbour leaves both his start point and his route unset, so users of these
  // fields must allow for that.
  if (def.neighbour) {
    level.neighbourPosition = Point(app, *object, "NeighbourStart", *def.neighbour);
    Ref<GameObject> route = world.Create("NeighbourWP", &object->transform());
    // The waypoints become children in patrol order, named WP0, WP1 and so on. An empty patrol
    // still gives a route object, with no children.
    for (size_t i = 0; i < def.patrol.size(); ++i)
      Point(app, *route, "WP", {def.patrol[i], 0})->SetName(fmt::format("WP{}", i));
    level.neighbourWP = route;
  }
  int n = 0;
  // The number runs on across kinds, so no two items of a level share a suffix, even when their
  // kinds differ.
  for (const LevelItem& item : def.items) BuildItem(app, *object, item, n++);
  return level;
}

// --- [hud] ---------------------------------------------------------------------------------------

engine::RectTransform& Place(GameObject& o, float x, float y, float w, float h) {
  // Sets the offset from the anchor and the size, leaving the anchors as the builder chose them.
  // Positive y is up: the top bar sits at 500 and the row of end buttons at -220.
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = Vector2(x, y);
  rt.sizeDelta = Vector2(w, h);
  return rt;
}

engine::Text& Label(GameObject& parent, const std::string& name, const std::string& text, float x,
                    float y, float w = 700, float h = 60, int size = 32) {
  engine::Text& t = engine::CreateText(parent, name, text);
  t.alignment = engine::TextAnchor::MiddleCenter;
  t.fontSize = size;
  // A text inside a button keeps the colour the builder gave it; the light colour is meant for the
  // dark panels.
  if (!parent.GetComponent<engine::Button>()) t.color = kTextColor;
  Place(t.gameObject(), x, y, w, h);
  return t;
}

GameObject& Panel(GameObject& parent, const std::string& name, bool active,
                  engine::Color color = kPanelColor) {
  // Unlike Box below, this sets no position or size of its own and keeps what CreatePanel gives.
  engine::Image& image = engine::CreatePanel(parent, name);
  image.color = color;
  image.gameObject().SetActive(active);
  return image.gameObject();
}

GameObject& Box(GameObject& parent, const std::string& name, float x, float y, float w, float h,
                bool active = true, engine::Color color = kPanelColor) {
  engine::Image& image = engine::CreateImage(parent, name);
  image.color = color;
  Place(image.gameObject(), x, y, w, h);
  image.gameObject().SetActive(active);
  return image.gameObject();
}

engine::Button& AddButton(GameObject& parent, const std::string& name, const std::string& label,
                          float x, float y, std::function<void()> onClick, float w = 300) {
  engine::Button& b = engine::CreateButton(parent, name, label);
  Place(b.gameObject(), x, y, w, 72);
  // The caption is looked up by the child name "Text". If no such child or text component is
  // found, the button still works and keeps its default letter size.
  if (engine::Transform* text = b.transform().Find("Text"))
    if (auto* t = text->gameObject().GetComponent<engine::Text>()) t->fontSize = 30;
  b.onClick.AddListener(std::move(onClick));
  return b;
}

// Shows the objective list's rows while its animator is in "ObjectiveOpen".
class ObjectiveListView : public engine::Component {
 public:
  // Both references are filled in after the component is added, so Update tests them before use.
  Ref<engine::Animator> animator;
  Ref<GameObject> list;
  void Update() override {
    // This runs on the panel around the list, not on the list itself: an inactive object gets no
    // updates, so a list that hid itself could not show itself again.
    if (animator && list) list->SetActive(animator->CurrentState() == "ObjectiveOpen");
  }
};

// Registers builders by name. Each runs when a copy of its template is made, so nothing appears in
// the scene at this point.
void RegisterTemplates(engine::App& app) {
  engine::World& world = app.Objects();
  // One row of the objective list: the row's image, then its name and count texts.
  world.RegisterTemplate(kItemRowTemplate, [](GameObject& row) {
    engine::RectTransform& rt = engine::RectTransform::Of(row);
    rt.sizeDelta = Vector2(420, 48);
    row.AddComponent<engine::Image>().color = engine::Color(0.15f, 0.18f, 0.24f, 0.9f);
    // In a row reaching from -210 to 210 the name covers -200 to 100 and the count 130 to 210, so
    // long names have room without touching the number.
    Label(row, "Name", "", -50, 0, 300, 44, 26).alignment = engine::TextAnchor::MiddleLeft;
    Label(row, "Count", "", 170, 0, 80, 44, 26);
  });
  // An item's marker for the hint: an arrow at the screen's edge toward it.
  world.RegisterTemplate(kItemMarkerTemplate, [](GameObject& marker) {
    auto& element = marker.AddComponent<kits::HUDNavigationElement>();
    element.showOnscreen = true;
    element.markerSprite = engine::Sprite{"ui/marker"};
    element.arrowSprite = engine::Sprite{"ui/arrow"};
    element.markerColor = engine::Color(1, 0.8f, 0.2f, 1);
  });
}

// What BuildScene still has to hand to the manager once the HUD exists. The references are to
// objects owned by the world, not by this struct.
struct Hud {
  offline::UIManager* ui = nullptr;
  Ref<GameObject> canvas, offscreen, objectiveBtn, notify, crosshair;
};

// Builds the whole screen and fills the UI manager's fields as the pieces are made. Order matters:
// later children of the canvas are drawn over earlier ones, so the hint markers come first and the
// loading panel last. The level manager must already have its audio object, because the settings
// panel takes its sound source from there.
Hud BuildHud(engine::App& app, offline::LevelManager& m) {
  engine::World& world = app.Objects();
  engine::Canvas& c = engine::CreateCanvas(app, "LevelCanvas");
  c.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  c.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  GameObject& canvas = c.gameObject();
  Ref<GameObject> ui_object = world.Create("UIManager");
  auto& ui = ui_object->AddComponent<offline::UIManager>();
  Hud hud;
  hud.ui = &ui;
  hud.canvas = &canvas;
  const Ref<offline::LevelManager> mr(&m);
  // Turns a method of the manager into a click handler. The handler copies the reference and the
  // method pointer, since it outlives this function, and does nothing if the manager is gone by
  // the time of the click.
  auto call = [mr](void (offline::LevelManager::*op)()) {
    return [mr, op] {
      if (mr) (mr.Get()->*op)();
    };
  };

  // Markers of the hint, under everything else.
  engine::RectTransform& markers = engine::CreateRect(canvas, "HudOffscreenPanel");
  markers.StretchToParent();
  hud.offscreen = &markers.gameObject();
  Ref<GameObject> nav = world.Create("HUD Navigation");
  nav->SetTag("HudNavigation");
  nav->AddComponent<kits::HUDNavigationSystem>().markerPanel = hud.offscreen;
  engine::RectTransform& floating = engine::CreateRect(canvas, "FloatingText");
  floating.StretchToParent();
  ui.textManager = &floating.gameObject().AddComponent<kits::FloatingTextManager>();

  // The first-person HUD: a cross-hair.
  GameObject& cross = Box(canvas, "Crosshair", 0, 0, 6, 6, true, engine::Color(1, 1, 1, 0.9f));
  // The two bars are children of the small centre dot, so hiding that one object hides the whole
  // cross.
  Box(cross, "H", 0, 0, 28, 2, true, engine::Color(1, 1, 1, 0.9f));
  Box(cross, "V", 0, 0, 2, 28, true, engine::Color(1, 1, 1, 0.9f));
  hud.crosshair = &cross;

  // Top bar: the timer, the items left, the objective list button, pause.
  GameObject& top = Box(canvas, "TopBar", 0, 500, 760, 80);
  ui.timeShow = &Label(top, "TimeShow", "00:00", -220, 0, 260, 70, 44);
  Label(top, "ItemsCaption", "Items left", 90, 0, 220, 70, 30);
  ui.totalItem = &Label(top, "TotalItem", "0", 250, 0, 100, 70, 44);
  // Fully transparent, so it draws nothing; it gives the UI manager an object to hold.
  ui.playerController = &Box(canvas, "PlayerController", 0, -470, 10, 10, true, engine::Color(0, 0, 0, 0));
  engine::RectTransform& buttons_rect = engine::CreateRect(canvas, "ControllerButton");
  buttons_rect.StretchToParent();
  GameObject& buttons = buttons_rect.gameObject();
  ui.controllerButton = &buttons;
  // The hunter's on-screen controls, under the buttons so these stay tappable over its look area.
  GameObject& touch = engine::CreateRect(buttons, "ControllerButtons").gameObject();
  // The controls are added before the layout editor, which needs them in place to apply the stored
  // positions to them.
  scenes::AddTouchControls(touch);
  scenes::AddControlLayoutEditor(app, touch, touch);  // applies the stored layout
  AddButton(buttons, "PauseButton", "Pause", 760, 480, call(&offline::LevelManager::GamePaused), 220);
  AddButton(buttons, "ObjectiveButton", "Objectives", -760, 480,
            call(&offline::LevelManager::ObjectiveShow), 300);
  // The hint button with the hints left, its running mark and the no-hints panel.
  GameObject& hint_holder = *app.Objects().Create("Hints");
  // Asleep until the label, the running mark and the panel below are assigned, then woken once the
  // last of them is set.
  hint_holder.SetActive(false);
  auto& hints = hint_holder.AddComponent<offline::Hints>();
  const Ref<offline::Hints> hints_ref(&hints);
  AddButton(buttons, "HintButton", "Hint", 760, 390, [hints_ref] {
    if (hints_ref) hints_ref->ShowHints();
  }, 220);
  hints.hintCount = &Label(buttons, "HintCount", "5", 910, 390, 80, 60, 34);
  hints.loadingTime = &Box(buttons, "HintRunning", 760, 330, 220, 30, false,
                           engine::Color(1, 0.8f, 0.2f, 0.8f));
  GameObject& low = Panel(canvas, "LowHintsPanel", false);
  Label(low, "Text", "No hints left", 0, 80, 800, 70, 44);
  const Ref<GameObject> low_ref(&low);
  // The panel closes as soon as the request for the video returns, whatever comes of it; the
  // reward is named by the string "Hints".
  AddButton(low, "FreeHints", "2 hints for a video", 0, -20, [mr, low_ref] {
    if (mr) mr->ShowRewaredAd("Hints");
    engine::SetActive(low_ref, false);
  }, 420);
  AddButton(low, "Close", "Close", 0, -120, [low_ref] { engine::SetActive(low_ref, false); });
  hints.LowHintsPanel = &low;
  hint_holder.SetActive(true);

  // The objective list, opened and closed by its animator.
  GameObject& objectives = Box(canvas, "ObjectivePanel", -700, 160, 460, 560, true,
                               engine::Color(0, 0, 0, 0));
  auto& animator = objectives.AddComponent<engine::Animator>();
  // These names are a contract with ObjectiveListView, which compares the current state with
  // "ObjectiveOpen". Renaming a state here alone would keep the list hidden.
  animator.states = {"ObjectiveClose", "ObjectiveOpen"};
  ui.objectivePanel = &objectives;
  // Starts hidden, in step with the closed state, and is switched by the view component added
  // next.
  GameObject& list = Box(objectives, "ItemList", 0, 0, 460, 560, false);
  auto& view = objectives.AddComponent<ObjectiveListView>();
  view.animator = &animator;
  view.list = &list;
  engine::RectTransform& rows = engine::CreateRect(list, "Rows");
  Place(rows.gameObject(), 0, 0, 440, 540);
  ui.itemListParent = &rows.gameObject();
  ui.itemsListPrefab = kItemRowTemplate;
  ui.itemChecked = engine::Sprite{"ui/item_checked"};
  hud.objectiveBtn = &Box(objectives, "Open", 0, 300, 460, 12, false, engine::Color(1, 0.8f, 0.2f, 1));

  // The start screen with the objective.
  GameObject& start = Panel(canvas, "ObjectiveLevel", true);
  // This is the one full panel that starts visible: the player reads the objective and presses
  // Start before playing.
  Label(start, "Title", "Objective", 0, 200, 900, 80, 56);
  ui.objectiveText = &Label(start, "ObjectiveText", "", 0, 60, 1400, 120, 38);
  AddButton(start, "StartButton", "Start", 0, -120, call(&offline::LevelManager::StartGame));
  ui.objectiveLevel = &start;

  GameObject& notify = Box(canvas, "LevelNotify", 0, 300, 900, 90, false);
  Label(notify, "Text", "Watch out: the neighbour is home!", 0, 0, 880, 80, 36);
  hud.notify = &notify;

  // Pause with its settings popup.
  GameObject& paused = Panel(canvas, "GamePaused", false);
  Label(paused, "Title", "Paused", 0, 250, 600, 80, 56);
  AddButton(paused, "ResumeButton", "Resume", 0, 80, call(&offline::LevelManager::GameResume));
  AddButton(paused, "RestartButton", "Restart", 0, -20, call(&offline::LevelManager::GameRestart));
  AddButton(paused, "HomeButton", "Home", 0, -120, call(&offline::LevelManager::HomePaused));
  // Made after the pause panel, so it is drawn over it while both are open.
  GameObject& settings = Panel(canvas, "SettingPanel", false);
  Label(settings, "Title", "Settings", 0, 330, 600, 80, 56);
  AddButton(settings, "BackButton", "Back", 0, -300, [mr] {
    if (mr) mr->GameSettings(false);
  });
  // With no audio object the settings panel is given a null source rather than the builder failing
  // here.
  scenes::BuildSettingsPanel(settings, m.audioObj ? m.audioObj->GetComponent<engine::AudioSource>() : nullptr);
  AddButton(paused, "SettingsButton", "Settings", 0, -220, [mr] {
    if (mr) mr->GameSettings(true);
  });
  ui.gamePaused = &paused;
  ui.SettingPanel = &settings;

  // Failure, with the revive offer (its countdown belongs to the revive feature).
  GameObject& failed = Panel(canvas, "GameFailed", false);
  Label(failed, "Title", "Level Failed", 0, 280, 800, 90, 60);
  ui.failedMsg = &Label(failed, "FailedMsg", "", 0, 170, 1400, 70, 38);
  AddButton(failed, "RestartButton", "Restart", -200, -250, call(&offline::LevelManager::GameRestart));
  AddButton(failed, "HomeButton", "Home", 200, -250, call(&offline::LevelManager::GameHome));
  // A child of the failure panel that starts hidden, so the offer can be shown or left out
  // separately, and goes away with its parent.
  GameObject& revive = Box(failed, "RevivePanel", 0, 0, 700, 220, false);
  Label(revive, "Caption", "Watch a video to revive", 0, 60, 680, 60, 34);
  // The timer sits on the hidden revive box, so its label can be assigned before the box is first
  // shown.
  auto& countdown = revive.AddComponent<offline::ReviveTimer>();
  countdown.timeShow = &Label(revive, "TimeShow", "10", 240, -40, 100, 60, 40);
  const Ref<offline::ReviveTimer> countdown_ref(&countdown);
  AddButton(revive, "ReviveButton", "Revive", -60, -40, [countdown_ref] {
    if (countdown_ref) countdown_ref->ReviveNow();
  });
  ui.gameFailed = &failed;
  ui.RevivePanel = &revive;

  // Completion: stars, the three counters, the buttons.
  GameObject& complete = Panel(canvas, "GameComplete", false);
  Label(complete, "Title", "Level Complete", 0, 380, 900, 90, 60);
  GameObject& stars = engine::CreateRect(complete, "GameCompleteStar").gameObject();
  Place(stars, 0, 250, 600, 140);
  stars.SetActive(false);
  // Three dim grey stars at x = -160, 0 and 160.
  for (int s = 0; s < 3; ++s) {
    GameObject& star = Box(stars, fmt::format("Star{}", s), -160.0f + 160.0f * static_cast<float>(s), 0,
                           120, 120, true, engine::Color(0.3f, 0.3f, 0.3f, 0.6f));
    engine::Image& image = *star.GetComponent<engine::Image>();
    image.sprite = engine::Sprite{"ui/star"};
  }
  ui.gameCompleteStar = &stars;
  auto& starEffect = stars.AddComponent<kits::StarEffect>();
  // The effect gets its star images from the children just made, so this loop has to follow the
  // one that creates them.
  for (auto* star : stars.transform().Children())
    starEffect.stars.push_back(star->gameObject().GetComponent<engine::Image>());
  m.tellStarEffect = [](GameObject& effect, int count) {
    // Its stars pop in over time, which needs it awake.
    effect.SetActive(true);
    // An object without the effect is still shown, just without the stars popping in.
    if (auto* e = effect.GetComponent<kits::StarEffect>()) e->Show(count);
  };
  // Builds one line of the score: caption, number and a hidden coin. `text` and `particle` are
  // references to the UI manager's own fields, so calling this also connects the line to it.
  const auto counter = [&](const char* caption, const char* name, float y, Ref<engine::Text>& text,
                           Ref<GameObject>& particle) {
    Label(complete, std::string(name) + "Caption", caption, -200, y, 400, 60, 34);
    text = &Label(complete, name, "0", 150, y, 240, 60, 40);
    particle = &Box(complete, std::string(name) + "Particle", 320, y, 40, 40, false,
                    engine::Color(1, 0.85f, 0.3f, 1));
    particle->GetComponent<engine::Image>()->sprite = engine::Sprite{"ui/circle"};  // a coin
  };
  counter("Stars bonus", "BonusCash", 90, ui.bonusCash, ui.bonusParticle);
  counter("Items", "PropsCash", 10, ui.propsCash, ui.propsParticle);
  counter("Time left", "TimeCash", -70, ui.timeCash, ui.timeParticle);
  GameObject& bottom = engine::CreateRect(complete, "BottomButton").gameObject();
  // Hidden separately from the completion panel, so the buttons can come later than the score.
  bottom.SetActive(false);
  AddButton(bottom, "NextButton", "Next Level", 0, -220, call(&offline::LevelManager::GameNextLevel));
  AddButton(bottom, "RestartButton", "Restart", -340, -220, call(&offline::LevelManager::GameRestart));
  AddButton(bottom, "HomeButton", "Home", 340, -220, call(&offline::LevelManager::GameHome));
  ui.gameComplete = &complete;
  ui.bottomButton = &bottom;

  // Opaque black and last in the canvas, so it covers everything made before it when shown.
  GameObject& loading = Panel(canvas, "LoadingPanel", false, engine::Color(0, 0, 0, 1));
  Label(loading, "Text", "Loading...", 0, 0, 600, 80, 48);
  ui.loadingPanel = &loading;
  return hud;
}

// --- [scene] -------------------------------------------------------------------------------------

void BuildScene(engine::App& app, const offline::LevelList& list) {
  // Assembles the scene in dependency order: templates and hooks, the places, the manager asleep,
  // its levels, then the HUD that refers to the manager, and last the wake-up. `list` must outlive
  // the call only as far as the build reads it; levels copy what they need into their own objects.
  engine::World& world = app.Objects();
  RegisterTemplates(app);
  const players::TemplateConfig& config = prophunt::PlayerTemplateConfig(app);
  players::RegisterPlayerTemplates(world, config);
  // The hunter's layer-0 hits reach the items; bursts and noises go through the kits.
  players::HitHooks(app).ApplyWeaponDamage = offline::ApplyItemDamage;
  // The game rules call out through these functions, so this is where item damage meets the mesh
  // bursts and noises of the kits. The noise function keeps a reference to the app and must not be
  // called after the app is gone.
  offline::ItemEffects& effects = offline::Effects(app);
  effects.explode = [](GameObject& item) {
    // The burst starts 0.4 above the item's origin, so pieces fly from inside its body rather than
    // from the floor.
    kits::ExplodeMesh(item, item.transform().Position() + Vector3(0, 0.4f, 0));
  };
  effects.noise = [&app](const Vector3& at, float range) { kits::MakeNoise(app, at, range); };
  nav::SetCurrent(app, NavMesh());

  Ref<GameObject> environment = world.Create("Environment");
  environment->SetActive(false);  // shown by the manager
  BuildPlaces(app, *environment);
  Ref<GameObject> audio = world.Create("LevelAudio");
  audio->AddComponent<engine::AudioSource>();

  Ref<GameObject> holder = world.Create("LevelManager");
  holder->SetActive(false);  // filled first, woken last
  auto& m = holder->AddComponent<offline::LevelManager>();
  m.audioObj = audio;
  m.buttonSFX = engine::AudioClip{"click", 0.2f};
  m.counterClip = engine::AudioClip{"sfx/counter", 0.05f};
  // The last hunter in the configuration becomes the level's player. With no hunters configured
  // the list is left as it was.
  if (!config.hunters.empty()) m.playersPrefab = {config.hunters.back()};
  m.OffScreenIndicator = kItemMarkerTemplate;
  m.enviroment = environment;
  int index = 0;
  // The order of the list is the order of the levels, and `index` gives each its number.
  for (const LevelDef& def : list.levels) m.levels.push_back(&BuildLevel(app, def, index++));
  m.neighbourPrefebs = kNeighbourName;
  // A function rather than a ready object: the manager chooses the place and the moment, and the
  // figure is built then. `app` is held by reference.
  m.makeNeighbour = [&app](const Vector3& at) -> Ref<GameObject> {
    return &kits::BuildNeighbour(app, kNeighbourName, at, NeighbourLook());
  };
  const Ref<offline::LevelManager> mr(&m);
  m.giveNeighbourRoute = [mr](GameObject& neighbour, const std::vector<Vector3>& route) {
    auto* patrol = neighbour.GetComponent<kits::AIPatrol>();
    // A neighbour without a patrol component is left alone.
    if (!patrol) return;
    patrol->route = route;
    // The target is set only when the current player exists and is a hunter; otherwise the cast
    // gives null and the patrol gets its route without a new target.
    if (auto* hunter = dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get()))
      patrol->target = hunter->fpsPlayer;
  };
  holder->AddComponent<players::ShotNoise>();
  Ref<GameObject> dummy = world.Create("NeighbourDummy");
  dummy->SetActive(false);
  m.neighbourEnemyDummy = dummy;
  Ref<GameObject> revivePoint = world.Create("NeighbourAIPoint");
  revivePoint->transform().localPosition = Vector3(0, 0, 11);
  m.neighbourAIPoint = revivePoint;

  // Comes after `audioObj` is set, because BuildHud reads it, and before the wake-up, because the
  // fields filled from its result must be ready by then.
  const Hud hud = BuildHud(app, m);
  m.HudOffscreenPanel = hud.offscreen;
  m.objectiveBtn = hud.objectiveBtn;
  m.levelNotyFi = hud.notify;
  m.playerHud = hud.crosshair;
  // Must stay last. Waking the manager earlier would let it start with HUD objects or levels still
  // missing.
  holder->SetActive(true);
}

}  // namespace

std::shared_ptr<nav::NavMesh> NavMesh() {
  // The house and the street never change: one mesh per process, shared by every App.
  static const std::shared_ptr<nav::NavMesh> mesh = [] {
    nav::Geometry g;
    const glm::mat4 world(1.0f);
    // AddBox is given half sizes, unlike the colliders, so the ground's full thickness of 1
    // appears as 0.5 and the layout boxes below are halved.
    g.AddBox(world, Vector3(0, -0.5f, 0), Vector3(kGroundHalf, 0.5f, kGroundHalf));
    // Walls and solids of both layouts block the way. The levels' items are not included, so one
    // mesh serves all levels, and a path may lead through a spot where an item stands.
    for (const content::Layout* layout : {&content::HouseLayout(), &content::StreetLayout()})
      for (const auto* boxes : {&layout->walls, &layout->solids})
        for (const content::SolidBox& b : *boxes) g.AddBox(world, b.center, b.size * 0.5f);
    nav::BuildSettings settings;
    settings.cellSize = 0.2f;
    // Keeps paths about 0.3 away from walls, so a walker's body doesn't scrape along them.
    settings.agentRadius = kWalkerRadius;
    std::string error;
    std::shared_ptr<nav::NavMesh> built = nav::NavMesh::Build(g, settings, &error);
    // A failed build is logged once, and the null result is kept for the rest of the process:
    // later calls return it without trying again.
    if (!built) engine::LogError("level scene: no navigation mesh: {}", error);
    return built;
  }();
  return mesh;
}

bool Walkable(const Vector3& p) {
  // Without a mesh no point counts as walkable. With one, a point may be off by the tolerance of
  // 0.5 and still pass.
  const std::shared_ptr<nav::NavMesh> mesh = NavMesh();
  return mesh && mesh->IsOnMesh(p, 0.5f);
}

const offline::LevelList& Levels(const std::filesystem::path& dir) {
  // Read once per process and folder: every App's level scene and level list share them.
  static std::mutex lock;
  static std::map<std::filesystem::path, offline::LevelList> loaded;
  // The lock is held while a folder is loaded, so two threads can't load it twice. Walkable,
  // called during the load, doesn't take this lock; calling Levels from there would deadlock.
  std::lock_guard<std::mutex> guard(lock);
  auto it = loaded.find(dir);
  // Folders are told apart by their path as written, so two spellings of the same folder are
  // loaded separately.
  if (it == loaded.end()) it = loaded.emplace(dir, offline::LoadLevels(dir / "levels", Walkable)).first;
  // The reference stays valid after the lock is released: map entries don't move when others are
  // added, and none is removed here.
  return it->second;
}

void Register(engine::App& app, const std::filesystem::path& assets) {
  // The levels are read at registration, not when the scene opens. The builder can keep a plain
  // pointer because the list lives in Levels' static map.
  const offline::LevelList* list = &Levels(assets);
  app.Scenes().Register(kSceneName, [list](engine::App& a) { BuildScene(a, *list); });
}

}  // namespace scenes::level
