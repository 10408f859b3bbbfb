// The content as a player sees it: the five disguises side by side, the house from the map
// camera and from its hallway, a hunter figure, the Capture Area's marked zones. Each frame is
// written to content_shots/ in the working folder and checked at known points.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/window/gl_window.h"
#include "players/templates.h"
#include "scenes/content/dressing.h"
#include "scenes/content/house.h"
#include "scenes/menu/menu_backdrop.h"
#include "support/content_picture.h"

namespace scenes::content {
namespace {

// Fixture for the picture tests. They share one order: put objects in the world, aim with Look,
// call Render with a name, then sample with At. A sample belongs to the latest rendered frame and
// view, so the checks on one view have to stand before the next Look and Render.
class ContentPicture : public ContentPictureBase {
 protected:
  ContentPicture() : ContentPictureBase("content_shots") {}

  engine::GameObject& Put(const Model& model, const Vector3& at, float yaw = 0) {
    engine::GameObject& o = *app_.Objects().Create(model.name);
    o.transform().localPosition = at;
    o.transform().localRotation = engine::Euler(0, yaw, 0);
    Show(o, model);
    return o;
  }

};

TEST_F(ContentPicture, TheFiveDisguisesEachShowTheirOwnColours) {
  Put(PieceModel(Piece::Rug), Vector3(0, 0, 0));
  const char* kinds[] = {"Vase", "Lamp", "Television", "Bottle", "FlowerPot"};
  // The x positions are -2.4, -1.2, 0, 1.2 and 2.4 in the order of the names, and the sample
  // points below rely on them; a new order in kinds would check the wrong disguise. The yaw of 180
  // turns the side at local +z towards the camera, which stands at negative z.
  for (int i = 0; i < 5; ++i) Put(*DisguiseModel(kinds[i]), Vector3(-2.4f + 1.2f * i, 0, 0), 180);
  Look(Vector3(0, 1.2f, -4.2f), Vector3(0, 0.5f, 0));
  Render("disguises");
  // Points on each: the vase's blue belly, the lamp's cream shade, the set's glowing screen,
  // the bottle's green glass, the pot's terracotta.
  const Rgb vase = At(Vector3(-2.4f, 0.24f, -0.24f));
  // The colour checks compare channels within one pixel instead of exact values, so moderate
  // changes in shading pass. A grey pixel has equal channels and fails.
  EXPECT_GT(vase.b, vase.r + 30) << vase.r << "," << vase.g << "," << vase.b;
  const Rgb shade = At(Vector3(-1.2f, 1.4f, -0.22f));
  EXPECT_GT(shade.r + shade.g, 300) << shade.r << "," << shade.g << "," << shade.b;
  const Rgb screen = At(Vector3(0, 0.7f, -0.16f));
  EXPECT_GT(screen.b, screen.r + 40) << screen.r << "," << screen.g << "," << screen.b;
  const Rgb bottle = At(Vector3(1.2f, 0.33f, -0.16f));
  EXPECT_GT(bottle.g, bottle.r + 25) << bottle.r << "," << bottle.g << "," << bottle.b;
  const Rgb pot = At(Vector3(2.4f, 0.2f, -0.26f));
  EXPECT_GT(pot.r, pot.b + 50) << pot.r << "," << pot.g << "," << pot.b;
}

TEST_F(ContentPicture, TheHouseSeenFromTheMapCameraHasItsRoomsAndItsYard) {
  BuildPlace(app_, nullptr, HouseLayout());
  engine::GameObject& group = *app_.Objects().Create("Objects");
  // The lower bound keeps the instance and draw call checks below meaningful: an almost empty
  // house would pass the draw call limit easily.
  EXPECT_GE(BuildMapObjects(app_, group.transform(), HouseLayout(), "Fixed"), 300);
  Look(Vector3(0, 40, -30), Vector3(0, 0, 0));
  Render("house_map_camera");
  const Rgb grass = At(Vector3(-20, 0, -18));
  EXPECT_GT(grass.g, grass.r + 20) << grass.r << "," << grass.g << "," << grass.b;
  EXPECT_GT(grass.g, grass.b + 20);
  const Rgb wall = At(Vector3(-14, 3.0f, -6));  // the top of the west wall
  // A sum above 450 means an average above 150 a channel, that is, a light wall top.
  EXPECT_GT(wall.r + wall.g + wall.b, 450) << wall.r << "," << wall.g << "," << wall.b;
  // Both figures describe the map camera's frame, so they are read before the next Render. More
  // than 300 instances in at most 100 draw calls means over three instances a call on average;
  // drawing each object in its own call would fail.
  EXPECT_GT(renderer_->LastFrame().instances, 300);
  EXPECT_LE(renderer_->LastFrame().drawCalls, 100);

  // This view and the three after it are written as pictures only; no pixel of them is sampled
  // here.
  Look(Vector3(0, 1.7f, -5.5f), Vector3(-8, 1.0f, -7.5f));  // from the hallway into the living room
  Render("house_hallway");
  Look(Vector3(-4, 1.7f, -4), Vector3(-10, 0.5f, -10));
  Render("house_living_room");
  Look(Vector3(5, 1.7f, -4), Vector3(12, 0.6f, -10));
  Render("house_kitchen");
  Look(Vector3(0, 2.0f, -22), Vector3(0, 1.0f, -12));
  Render("house_front");
}

TEST_F(ContentPicture, AHunterIsAFigureHoldingItsGun) {
  // The hunter template's body hierarchy, as players::RegisterPlayerTemplates builds it.
  engine::World& world = app_.Objects();
  engine::GameObject& root = *world.Create("Hunter");
  engine::GameObject& body = *world.Create("Body", &root.transform());
  engine::GameObject& spine = *world.Create("Spine", &body.transform());
  spine.transform().localPosition = Vector3(0, 1.0f, 0);
  engine::GameObject& chest = *world.Create("Chest", &spine.transform());
  chest.transform().localPosition = Vector3(0, 0.35f, 0);
  // Local heights add up along the chain: Spine at 1.0, Chest at 1.35, Head at 1.70. The uniform
  // is sampled at 1.1, between Spine and Chest.
  world.Create("Head", &chest.transform())->transform().localPosition = Vector3(0, 0.35f, 0);
  world.Create("Model_AK-47", &chest.transform());
  players::TemplateConfig config = players::DefaultTemplateConfig();
  DressPlayers(config);
  // The hook is called by hand on the bare hierarchy, so DressPlayers has to receive the config
  // first.
  config.dressHunter(root, "Hunter_Swat");
  // 180 would face the camera squarely; 20 degrees more shows the figure slightly from the side.
  root.transform().localRotation = engine::Euler(0, 200, 0);
  Put(PieceModel(Piece::Rug), Vector3(0, 0, 0));
  Look(Vector3(0, 1.3f, -3.0f), Vector3(0, 1.0f, 0));
  app_.Frame(1.0f / 60);  // the pose
  Render("hunter");
  const Rgb uniform = At(Vector3(0, 1.1f, 0));
  EXPECT_LT(uniform.r + uniform.g + uniform.b, 360) << "dark uniform, not the rug or the sky";
}

TEST_F(ContentPicture, TheCaptureAreaZonesAreMarked) {
  // Read as centre and full size, the first zone covers x -5 to 5 and z 9 to 19, and the second x
  // -1 to 1 and z 13 to 15, both from the ground to y 4. The safe sample at (3.5, 0, 11) is
  // therefore inside the large zone only, and the dump sample at z 13 lies on the small one's near
  // face.
  const std::vector<ZoneMark> zones = {{Vector3(0, 2, 14), Vector3(10, 4, 10), false},
                                       {Vector3(0, 2, 14), Vector3(2, 4, 2), true}};
  BuildPlace(app_, nullptr, FieldLayout(zones));
  engine::GameObject& group = *app_.Objects().Create("Objects");
  EXPECT_GE(BuildMapObjects(app_, group.transform(), FieldLayout(zones), ""), 10);
  BuildZoneMark(app_, nullptr, zones[0], "Safe");
  BuildZoneMark(app_, nullptr, zones[1], "Dump");
  Look(Vector3(0, 12, -6), Vector3(0, 0, 14));
  Render("capture_zones");
  const Rgb safe = At(Vector3(3.5f, 0, 11));
  EXPECT_GT(safe.g, safe.r + 20) << safe.r << "," << safe.g << "," << safe.b;
  const Rgb dump = At(Vector3(0, 2.0f, 13.0f));
  EXPECT_GT(dump.r, dump.g + 30) << dump.r << "," << dump.g << "," << dump.b;
}

TEST_F(ContentPicture, TheMenuBackdropShowsTheHouseUnderTheSky) {
  camera_->SetEnabled(false);
  menu::BuildMenuBackdrop(app_);
  app_.Frame(1.0f / 60);
  Render("menu_backdrop");
  // Works out to about 143, 189, 237 in bytes.
  const Rgb sky{static_cast<int>(std::lround(0.56f * 255)), static_cast<int>(std::lround(0.74f * 255)),
                static_cast<int>(std::lround(0.93f * 255))};
  int skyTop = 0, notSkyBottom = 0;
  for (int x = 0; x < kWidth; ++x) {
    // Pixels are four bytes each, row after row: one row just under the top edge, one two thirds
    // of the way down.
    const uint8_t* top = &pixels_[(static_cast<size_t>(2) * kWidth + x) * 4];
    const uint8_t* low = &pixels_[(static_cast<size_t>(kHeight * 2 / 3) * kWidth + x) * 4];
    // The whole sum of differences is compared first, then the true or false result is added as 1
    // or 0. Differences from 40 to 60 count neither as sky here nor as not sky in the lower row.
    skyTop += std::abs(top[0] - sky.r) + std::abs(top[1] - sky.g) + std::abs(top[2] - sky.b) < 40;
    notSkyBottom += std::abs(low[0] - sky.r) + std::abs(low[1] - sky.g) + std::abs(low[2] - sky.b) > 60;
  }
  EXPECT_GT(skyTop, kWidth * 3 / 4) << "sky above";
  EXPECT_GT(notSkyBottom, kWidth * 9 / 10) << "the house and its yard below";
}

}  // namespace
}  // namespace scenes::content
