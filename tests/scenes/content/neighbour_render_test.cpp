// The neighbour and a burst as a player sees them, under the test binary's own Xvfb: the
// pictures are written to kit_shots/ in the working folder and checked at known points.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/world.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/mesh_exploder.h"
#include "platform/physics/physics.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/window/gl_window.h"
#include "scenes/content/house.h"
#include "scenes/content/mesh_builder.h"
#include "scenes/content/neighbour_model.h"
#include "support/content_picture.h"

namespace scenes::content {
namespace {

// Draws models in a real window and judges them by the colours that come out. SetUp lays a grey
// floor; a test then adds its object, runs frames to pose or move it, aims the camera with Look
// and calls Render. At samples the colour at a world position, while Count and Spread go over the
// whole frame. They all read the last rendered picture, so Render has to come before them, and
// again after any change. Colours are compared with each other or with an earlier sample, which
// leaves room for lighting.
class KitPicture : public ContentPictureBase {
 protected:
  KitPicture() : ContentPictureBase("kit_shots") {}

  void SetUp() override {
    ContentPictureBase::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // floor would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    // A grey floor with its collider.
    engine::GameObject& floor = *app_.Objects().Create("Floor");
    // Half the thickness down, which puts the top of the floor at y = 0.
    floor.transform().localPosition = Vector3(0, -0.05f, 0);
    floor.AddComponent<engine::BoxCollider>().size = Vector3(20, 0.1f, 20);
    auto& shown = floor.AddComponent<engine::MeshRenderer>();
    shown.mesh = Box(Vector3(20, 0.1f, 20)).Build("Floor");
    shown.material = Paint(engine::Color(0.45f, 0.45f, 0.45f, 1));
  }
  // Pixels of the frame close to `c`.
  int Count(Rgb c, int tolerance) const {
    int n = 0;
    // Four bytes a pixel, the fourth ignored. The three channel differences are added up, so a
    // tolerance of 30 allows 10 on each or 30 on one.
    for (size_t i = 0; i + 3 < pixels_.size(); i += 4)
      n += std::abs(pixels_[i] - c.r) + std::abs(pixels_[i + 1] - c.g) + std::abs(pixels_[i + 2] - c.b) <= tolerance;
    return n;
  }

  // Where the frame's strongly red pixels lie.
  struct RedSpread {
    float width = 0, height = 0;
    int pixels = 0;
  };
  RedSpread Spread() const {
    // The limits start inside out, so the first red pixel sets all four.
    int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1, n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* px = &pixels_[(static_cast<size_t>(y) * kWidth + x) * 4];
        // Red must lead both other channels by more than 60: (200, 100, 90) counts, (200, 150,
        // 140) does not.
        if (px[0] <= px[1] + 60 || px[0] <= px[2] + 60) continue;
        ++n;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    // With no red pixel the inverted limits would give a negative size.
    if (n == 0) return {};
    // Both end pixels belong to the spread, so columns 10 to 12 are 3 wide.
    return {static_cast<float>(x1 - x0 + 1), static_cast<float>(y1 - y0 + 1), n};
  }

};

TEST_F(KitPicture, TheNeighbourStandsInHisGreenShirt) {
  engine::GameObject& n = kits::BuildNeighbour(app_, "Neighbour", Vector3(0), NeighbourLook(), NeighbourBuild());
  n.transform().localRotation = engine::Euler(0, 180, 0);  // facing the camera
  // With the patrol running he could walk away from the fixed points sampled below.
  n.GetComponent<kits::AIPatrol>()->SetEnabled(false);
  app_.Frame(1.0f / 60);  // the standing pose
  Look(Vector3(0, 1.4f, -3.6f), Vector3(0, 1.0f, 0));
  Render("neighbour_standing");
  // The camera looks from negative z, so the sampled points sit slightly towards it, on the front
  // of the body.
  const Rgb chest = At(Vector3(0, 1.45f, -0.2f));
  EXPECT_GT(chest.g, chest.r + 40) << chest.r << "," << chest.g << "," << chest.b;
  EXPECT_GT(chest.g, chest.b + 40);
  const Rgb thigh = At(Vector3(0.12f, 0.7f, -0.1f));
  EXPECT_GT(thigh.b, thigh.r + 10) << "blue-grey trousers " << thigh.r << "," << thigh.g << "," << thigh.b;
  const Rgb face = At(Vector3(0, 1.82f, -0.14f));
  EXPECT_GT(face.r, face.b + 15) << "skin " << face.r << "," << face.g << "," << face.b;
  // Nearly equal channels mean grey, which shows that the green and blue above come from him and
  // not from a tint over the whole picture.
  const Rgb beside = At(Vector3(0.9f, 1.0f, 0));
  EXPECT_LT(std::abs(beside.r - beside.g) + std::abs(beside.g - beside.b), 40) << "not him beside him";
}

TEST_F(KitPicture, KilledHeLiesLimpOnTheFloor) {
  engine::GameObject& n = kits::BuildNeighbour(app_, "Neighbour", Vector3(0), NeighbourLook(), NeighbourBuild());
  n.transform().localRotation = engine::Euler(0, 150, 0);
  n.GetComponent<kits::AIPatrol>()->SetEnabled(false);
  app_.Frame(1.0f / 60);
  auto* ai = n.GetComponent<kits::AICharacter>();
  kits::DamageInfo shot;
  shot.amount = 1000;
  ai->ApplyDamage(shot);
  ASSERT_TRUE(ai->RagdollActive());
  // A shove backwards at the chest as the shot lands.
  n.transform().Find("Body")->Find("Torso")->gameObject().GetComponent<engine::Rigidbody>()->AddForce(
      Vector3(0, 0, 60), engine::ForceMode::Impulse);
  // Three seconds in 180 small steps give the shove and the fall time to die down before the
  // picture.
  app_.Advance(3.0, 1.0 / 60);
  Look(Vector3(1.6f, 1.5f, -1.4f), Vector3(0, 0.1f, 0.6f));
  Render("neighbour_ragdoll");
  for (auto* body : n.GetComponentsInChildren<engine::Rigidbody>())
    EXPECT_LT(body->transform().Position().y, 0.6f) << body->gameObject().name();
  // The colour is sampled just above the torso's centre, wherever it came to rest, and must fill
  // more than 150 pixels, so a stray dot is not enough.
  EXPECT_GT(Count(At(n.transform().Find("Body")->Find("Torso")->Position() + Vector3(0, 0.15f, 0)), 30), 150);
}

TEST_F(KitPicture, ABurstScattersRedPiecesThatFade) {
  engine::GameObject& item = *app_.Objects().Create("Cabinet");
  item.transform().localPosition = Vector3(0, 0.6f, 0);
  item.AddComponent<engine::BoxCollider>().size = Vector3(1.2f);
  auto& shown = item.AddComponent<engine::MeshRenderer>();
  shown.mesh = Box(Vector3(1.2f)).Build("Cabinet");
  shown.material = Paint(engine::Color(0.85f, 0.12f, 0.1f, 1));
  Look(Vector3(0, 2.2f, -5.5f), Vector3(0, 0.6f, 0));
  app_.Frame(1.0f / 60);
  Render("burst_before");
  // The front face of the 1.2 cube, at z = -0.6, is the one turned to the camera.
  const Rgb whole = At(Vector3(0, 0.6f, -0.6f));
  EXPECT_GT(whole.r, whole.g + 60) << whole.r << "," << whole.g << "," << whole.b;
  // Both measures are taken before the burst, as the later checks are relative to them.
  const int red_before = Count(whole, 60);
  const RedSpread before = Spread();

  kits::BurstSettings settings;
  settings.pieceSpeed = 3.5f;
  const kits::BurstResult burst = kits::ExplodeMesh(item, Vector3(0, 0.3f, 0), settings);
  ASSERT_GE(burst.pieces, 8);
  // A piece that keeps to 3.5 units a second covers about 0.9 in this quarter second, more than
  // half the cabinet's width.
  app_.Advance(0.25, 1.0 / 60);
  Render("burst_flying");
  // Red is scattered wider than the cabinet was, to both sides of it.
  const RedSpread after = Spread();
  EXPECT_GT(after.width, before.width * 1.4f) << before.width << " -> " << after.width;
  EXPECT_GT(after.height, before.height * 1.2f) << before.height << " -> " << after.height;
  // Scattered pieces may hide each other or turn away from the light, so a quarter of the earlier
  // area is enough.
  EXPECT_GT(after.pixels, red_before / 4);
  // Counted on top of the quarter second already run, so the pieces are well past their lifetime.
  app_.Advance(settings.lifetime + 0.2, 1.0 / 60);
  Render("burst_gone");
  EXPECT_LT(Count(whole, 60), 20);
}

}  // namespace
}  // namespace scenes::content
