/*
 * Checks the smaller app services one at a time: audio, camera, quality level, input and
 * application events. Each test sets state on a service or component, plays frames where time
 * matters, and reads the result back.
 */
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/application.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/input.h"
#include "platform/engine/quality.h"

namespace {

class ServicesTest : public testing_support::AppFixture {};

TEST_F(ServicesTest, GlobalAudioPauseHoldsEverySource) {
  auto& source = Create("music")->AddComponent<engine::AudioSource>();
  source.clip = {"theme", 2.0f};
  source.Play();
  Advance(1.0);
  EXPECT_TRUE(source.IsPlaying());
  app().Audio().paused = true;
  EXPECT_FALSE(source.IsPlaying());
  // The clip has played 1 s of its 2 s. These 5 s must not count; the 1.2 s after the pause then
  // bring it to 2.2 s and end it.
  Advance(5.0);
  app().Audio().paused = false;
  EXPECT_TRUE(source.IsPlaying());  // held, not finished
  Advance(1.2);
  EXPECT_FALSE(source.IsPlaying());  // a 2 s clip without loop ends
  source.loop = true;
  source.Play();
  Advance(5.0);
  EXPECT_TRUE(source.IsPlaying());
  app().Audio().masterVolume = 0;
  // The source still plays; only its audibility depends on the master volume.
  EXPECT_FALSE(source.IsAudible());
}

TEST_F(ServicesTest, CameraCullDistancesFallBackToFarPlane) {
  auto cam = Create("cam");
  cam->SetTag("MainCamera");
  auto& camera = cam->AddComponent<engine::Camera>();
  camera.farClipPlane = 800;
  camera.layerCullDistances[22] = 60;
  EXPECT_EQ(engine::Camera::Main(), &camera);
  EXPECT_FLOAT_EQ(camera.CullDistance(22), 60);
  // Neither layer 0 nor layer 40 was given a distance, so both get the far plane.
  EXPECT_FLOAT_EQ(camera.CullDistance(0), 800);
  EXPECT_FLOAT_EQ(camera.CullDistance(40), 800);
  cam->SetActive(false);
  // An inactive camera is passed over even though it keeps its tag.
  EXPECT_EQ(engine::Camera::Main(), nullptr);
}

TEST_F(ServicesTest, QualityLevelIsClampedToTheKnownLevels) {
  auto& q = app().Quality();
  // The known levels are 0 to 2, so 7 comes down to 2 and -1 goes up to 0.
  for (auto [asked, got] : {std::pair{0, 0}, {2, 2}, {7, 2}, {-1, 0}}) {
    q.SetQualityLevel(asked);
    EXPECT_EQ(q.GetQualityLevel(), got) << asked;
  }
}

TEST_F(ServicesTest, ButtonEdgesLastOneFrameAndLookDeltasAreSpent) {
  auto& in = app().GetInput();
  in.PressButton("Fire1");
  in.SetAxis("Mouse X", 3);
  in.SetAxis("Horizontal", 1);
  EXPECT_TRUE(in.GetButtonDown("Fire1"));
  Frame();
  EXPECT_FALSE(in.GetButtonDown("Fire1"));
  EXPECT_TRUE(in.GetButton("Fire1"));
  // A look delta belongs to one frame and is zeroed, whereas a held axis such as Horizontal keeps
  // its value.
  EXPECT_EQ(in.GetAxis("Mouse X"), 0);
  EXPECT_EQ(in.GetAxis("Horizontal"), 1);
  in.ReleaseButton("Fire1");
  EXPECT_TRUE(in.GetButtonUp("Fire1"));
}

TEST_F(ServicesTest, PauseNotificationReachesAwakeComponents) {
  struct Listener : engine::Component {
    void OnApplicationPause(bool paused) override { seen.push_back(paused); }
    std::vector<bool> seen;
  };
  auto& l = Create("l")->AddComponent<Listener>();
  // No frame has run yet, so being awake is enough to be notified; Start is not needed.
  app().NotifyApplicationPause(true);
  app().NotifyApplicationPause(false);
  EXPECT_EQ(l.seen, (std::vector<bool>{true, false}));
  app().GetApplication().OpenURL("https://example.invalid/store");
  EXPECT_EQ(app().GetApplication().openedUrls.size(), 1u);
}

}  // namespace
