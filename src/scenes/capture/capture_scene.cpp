#include "scenes/capture/capture_scene.h"

#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/capture_manager.h"
#include "offline/match_scene_managers.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "scenes/content/dressing.h"
#include "scenes/content/house.h"
#include "scenes/prophunt/match_hud.h"
#include "scenes/prophunt/match_scene_parts.h"

namespace scenes::capture {

extern const char* const kSceneContent;  // capture_scene.json, generated at build time

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

constexpr const char* kMenuScene = "MultiplayerMenu";

// A capture area: a safe zone ("TimeStoper") standing on the ground at `position`, with a dump
// zone in its middle. Sizes are the boxes' full extents in metres.
struct CaptureArea {
  std::string name;
  Vector3 position{0.0f}, safeSize{1.0f}, dumpSize{1.0f};
};

struct CaptureContent {
  prophunt::MatchContent match;
  Vector3 groundSize{120, 1, 120};
  int32_t deathScore = 100, dumpScore = 50;
  float outOfZoneSeconds = 20;
  std::vector<CaptureArea> areas;
};

Vector3 ReadVector(const nlohmann::json& v) {
  return Vector3(v.at(0).get<float>(), v.at(1).get<float>(), v.at(2).get<float>());
}

// The content is part of the program; a broken file is a build mistake, so it is reported and
// the scene is built with what could be read.
const CaptureContent& SceneContent() {
  static const CaptureContent content = [] {
    CaptureContent c;
    c.match = prophunt::ReadMatchContent(kSceneContent, kSceneName);
    try {
      const nlohmann::json j = nlohmann::json::parse(kSceneContent);
      c.groundSize = ReadVector(j.at("ground").at("size"));
      const nlohmann::json& props = j.at("props");
      c.deathScore = props.at("deathScore").get<int32_t>();
      c.dumpScore = props.at("dumpScore").get<int32_t>();
      c.outOfZoneSeconds = props.at("outOfZoneSeconds").get<float>();
      for (const nlohmann::json& a : j.at("captureAreas"))
        c.areas.push_back({a.at("name").get<std::string>(), ReadVector(a.at("position")),
                           ReadVector(a.at("safeSize")), ReadVector(a.at("dumpSize"))});
    } catch (const std::exception& e) {
      engine::LogError("{} scene content unreadable: {}", kSceneName, e.what());
    }
    std::vector<content::ZoneMark> zones;
    for (const CaptureArea& a : c.areas) {
      zones.push_back({a.position + Vector3(0, a.safeSize.y / 2, 0), a.safeSize, false});
      zones.push_back({a.position + Vector3(0, a.dumpSize.y / 2, 0), a.dumpSize, true});
    }
    c.match.place = &content::FieldLayout(zones);
    return c;
  }();
  return content;
}

// A box zone made at the root, moved under `parent` where it stays in place.
void Adopt(const Ref<GameObject>& zone, GameObject& parent) {
  if (zone) zone->transform().SetParent(&parent.transform());
}

void BuildScene(engine::App& app) {
  const CaptureContent& c = SceneContent();
  const players::TemplateConfig config = PlayerConfig();
  players::RegisterPlayerTemplates(app.Objects(), config);

  const prophunt::MatchSceneHooks hooks =
      prophunt::MatchSceneHooks::Of<offline::CaptureAreaManager, match::CaptureManager>(
          "CaptureAreaManager", "CaptureManager");
  prophunt::MatchSceneParts parts = prophunt::BuildMatchScene(app, c.match, hooks);
  auto& m = static_cast<match::CaptureManager&>(*parts.controller);
  engine::World& world = app.Objects();

  // The ground the player objects stand on; its top is at height 0.
  Ref<GameObject> ground = world.Create("Ground", &parts.environment->transform());
  ground->transform().localPosition = Vector3(0, -c.groundSize.y / 2, 0);
  ground->AddComponent<engine::BoxCollider>().size = c.groundSize;

  // The two scores on a strip at the top, either side of the clock.
  GameObject& scorePanel = engine::CreateRect(*parts.canvas, "TeamScorePanel").gameObject();
  scorePanel.SetActive(false);
  engine::RectTransform& strip = engine::RectTransform::Of(scorePanel);
  strip.anchorMin = strip.anchorMax = strip.pivot = engine::Vector2(0.5f, 1);
  strip.anchoredPosition = engine::Vector2(0, -30);
  strip.sizeDelta = engine::Vector2(640, 64);
  // Each on a dark plate: red and blue figures alone are lost against the sky.
  for (auto [name, x] : {std::pair{"RedTeamScorePlate", -220.0f}, std::pair{"BlueTeamScorePlate", 220.0f}}) {
    engine::Image& plate = engine::CreateImage(scorePanel, name, engine::Sprite{"ui/rounded"});
    plate.color = engine::Color(0.05f, 0.06f, 0.08f, 0.6f);
    plate.raycastTarget = false;
    engine::RectTransform::Of(plate.gameObject()).anchoredPosition = engine::Vector2(x, 0);
    engine::RectTransform::Of(plate.gameObject()).sizeDelta = engine::Vector2(140, 64);
  }
  engine::Text& red = engine::CreateText(scorePanel, "RedTeamScore", "0");
  engine::Text& blue = engine::CreateText(scorePanel, "BlueTeamScore", "0");
  for (auto [score, x, colour] : {std::tuple{&red, -220.0f, engine::Color(1, 0.35f, 0.3f, 1)},
                                  std::tuple{&blue, 220.0f, engine::Color(0.4f, 0.6f, 1, 1)}}) {
    score->color = colour;
    score->fontSize = 40;
    score->alignment = engine::TextAnchor::MiddleCenter;
    engine::RectTransform& at = engine::RectTransform::Of(score->gameObject());
    at.anchoredPosition = engine::Vector2(x, 0);
    at.sizeDelta = engine::Vector2(180, 64);
  }

  const players::PlayerSceneObjects objects =
      players::AddPlayerSceneObjects(app, m, *parts.ui, *parts.canvas);

  // Hidden in the lobby: the zones act only once a round has begun.
  Ref<GameObject> savePoints = world.Create("SavePoints", &parts.environment->transform());
  savePoints->SetActive(false);
  for (const CaptureArea& a : c.areas) {
    Ref<GameObject> area = world.Create("CaptureArea_" + a.name, &savePoints->transform());
    area->transform().localPosition = a.position;
    Adopt(players::CreateTimeStoperZone(app, "SafeZone_" + a.name,
                                        a.position + Vector3(0, a.safeSize.y / 2, 0), a.safeSize),
          *area);
    Adopt(players::CreateDumpZone(app, "DumpZone_" + a.name,
                                  a.position + Vector3(0, a.dumpSize.y / 2, 0), a.dumpSize,
                                  objects.dumpWait),
          *area);
    // Seen from afar: a green volume for the safe zone, a red column for the dump zone.
    content::BuildZoneMark(app, &area->transform(),
                           {Vector3(0, a.safeSize.y / 2, 0), a.safeSize, false},
                           "SafeZoneMark_" + a.name);
    content::BuildZoneMark(app, &area->transform(),
                           {Vector3(0, a.dumpSize.y / 2 + 0.01f, 0), a.dumpSize, true},
                           "DumpZoneMark_" + a.name);
  }

  // Going home here only leaves the room (the scene manager loads nothing); the leave panel's
  // button is what takes the player back to the menu.
  if (engine::Transform* leave = parts.canvas->transform().Find("LeaveRoomPanel"))
    if (engine::Transform* button = leave->Find("MenuButton"))
      if (auto* menu = button->gameObject().GetComponent<engine::Button>()) {
        menu->onClick.RemoveAllListeners();
        menu->onClick.AddListener([&app] { app.Scenes().LoadScene(kMenuScene); });
      }

  m.savePoints = savePoints;
  m.teamScorePanel = &scorePanel;
  m.redTeamScore = &red;
  m.blueTeamScore = &blue;
  players::ApplyTemplateLists(m, config);
  prophunt::LayOutMatchHud(*parts.canvas);
  parts.controllerObject->SetActive(true);
}

}  // namespace

players::TemplateConfig PlayerConfig() {
  const CaptureContent& c = SceneContent();
  players::TemplateConfig config = players::DefaultTemplateConfig();
  content::DressPlayers(config);
  config.deathScore = c.deathScore;
  config.dumpScore = c.dumpScore;
  config.outOfZoneRegainMult = c.outOfZoneSeconds;  // seconds for the meter to fill
  return config;
}

void Register(engine::App& app) {
  prophunt::RegisterMatchTemplates(app);
  app.Scenes().Register(kSceneName, BuildScene);
}

}  // namespace scenes::capture
