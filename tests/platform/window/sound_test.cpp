// The mixer voices the App's audio state without a device: it mixes into a buffer.
#include "platform/window/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "support/app_fixture.h"

namespace {

// Takes absolute values, so a negative swing counts as much as a positive one. An empty buffer
// gives 0, the same as silence.
float Peak(const std::vector<float>& v) {
  float p = 0;
  for (float s : v) p = std::max(p, std::abs(s));
  return p;
}

// The gain is 1 - distance / max, held at 0 from the maximum on: 5 of 10 gives 0.5 and 50 of 10
// gives 0. A maximum of 0 has to give silence and not a division by zero.
TEST(DistanceGain, FallsLinearlyToSilenceAtMaxDistance) {
  struct Row {
    float distance, max, gain;
  } rows[] = {{0, 10, 1}, {5, 10, 0.5f}, {10, 10, 0}, {50, 10, 0}, {1, 0, 0}, {250, 500, 0.5f}};
  for (const Row& r : rows)
    EXPECT_NEAR(window::DistanceGain(r.distance, r.max), r.gain, 1e-6) << r.distance << "/" << r.max;
}

TEST(SynthesizeClip, EveryKindOfNameSoundsAndRepeatsExactly) {
  for (const char* name : {"sfx/gunshot", "footstep", "alert", "emote_laugh", "click",
                           "sfx/button_click", "menu_music", "sfx/prop_death", "sfx/prop_dump",
                           "reload", "anything else", ""}) {
    const std::vector<float> clip = window::SynthesizeClip(name, 1.0f);
    ASSERT_FALSE(clip.empty()) << name;
    EXPECT_GT(Peak(clip), 0.05f) << name << " is silent";
    EXPECT_LE(Peak(clip), 1.0f) << name;
    // Compared sample by sample, so synthesis has to depend on its arguments alone, with no clock
    // or changing random state.
    EXPECT_EQ(clip, window::SynthesizeClip(name, 1.0f)) << name;
  }
  EXPECT_NE(window::SynthesizeClip("sfx/gunshot", 1), window::SynthesizeClip("footstep", 1));
}

class MixerTest : public testing_support::AppFixture {
 protected:
  // The camera tagged MainCamera is the listener and is never moved, so Place() sets the source's
  // distance from it. With maxDistance at 20, a distance of 10 halves the sound.
  MixerTest() : mixer_(app()) {
    engine::Ref<engine::GameObject> cam = Create("Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    engine::Ref<engine::GameObject> speaker = Create("Speaker");
    source_ = &speaker->AddComponent<engine::AudioSource>();
    source_->maxDistance = 20;
    Frame();
  }
  // Peak of the next `seconds` of mixed sound, after the mixer looked at the App.
  float Next(double seconds = 0.05) {
    mixer_.Update();
    // The buffer holds two floats for each sample frame, one per channel, while Mix() is told the
    // number of frames, hence the division by 2 below.
    std::vector<float> out(static_cast<size_t>(seconds * window::kSampleRate) * 2);
    mixer_.Mix(out.data(), static_cast<int>(out.size() / 2));
    return Peak(out);
  }
  void Place(float distance) { source_->transform().SetPosition(engine::Vector3(0, 0, distance)); }

  window::Mixer mixer_;
  engine::AudioSource* source_ = nullptr;
};

TEST_F(MixerTest, ALoudnessFallsWithDistanceToTheMainCamera) {
  float peaks[3];
  const float distances[3] = {0, 10, 25};
  for (int i = 0; i < 3; ++i) {
    Place(distances[i]);
    // Each shot lasts 0.3 s and is mixed for 0.3 s, so one shot has played out before the next
    // distance is tried. The gains are 1, 1 - 10/20 = 0.5 and 0.
    source_->PlayOneShot(engine::AudioClip{"sfx/gunshot", 0.3f});
    peaks[i] = Next(0.3);
  }
  EXPECT_GT(peaks[0], 0.2f);
  EXPECT_NEAR(peaks[1], peaks[0] * 0.5f, peaks[0] * 0.02f);
  EXPECT_EQ(peaks[2], 0.0f) << "beyond its max distance a source is not heard";
}

TEST_F(MixerTest, MasterVolumeAndMuteScaleEverySource) {
  source_->clip = engine::AudioClip{"menu_music", 120};
  source_->loop = true;
  source_->Play();
  const float full = Next(0.5);
  app().Audio().masterVolume = 0.25f;
  // The two half seconds cover different parts of the music, whose peaks needn't match exactly,
  // hence the 5% margin.
  EXPECT_NEAR(Next(0.5), full * 0.25f, full * 0.05f);
  source_->mute = true;
  EXPECT_EQ(Next(), 0.0f);
}

TEST_F(MixerTest, GlobalPauseHoldsASoundWhichGoesOnWhereItStopped) {
  source_->PlayOneShot(engine::AudioClip{"alert", 0.4f});
  EXPECT_GT(Next(0.1), 0.0f);
  app().Audio().paused = true;
  // The pause outlasts the 0.4 s clip. If the voice moved on silently, it would be finished by
  // now; instead 0.3 s of it remain.
  EXPECT_EQ(Next(1.0), 0.0f);
  EXPECT_EQ(mixer_.Voices(), 1) << "held, not dropped";
  app().Audio().paused = false;
  EXPECT_GT(Next(0.1), 0.0f) << "the rest of the alert";
  Next(1.0);
  EXPECT_EQ(mixer_.Voices(), 0) << "a one-shot ends with its clip";
}

TEST_F(MixerTest, ALoopPlaysPastItsClipUntilTheSourceStops) {
  source_->clip = engine::AudioClip{"click", 0.04f};
  source_->loop = true;
  source_->Play();
  // Half a second is more than twelve lengths of the 0.04 s clip.
  EXPECT_GT(Next(0.5), 0.0f);
  EXPECT_GT(Next(0.5), 0.0f) << "still clicking after many lengths of the clip";
  // Clearing `loop` lets the current pass finish, so the next mix may still hold sound and its
  // peak isn't checked. Stop() further down silences the voice at once.
  source_->loop = false;
  Next(0.5);
  EXPECT_EQ(Next(0.1), 0.0f) << "played out once looping stopped";
  source_->loop = true;
  source_->Play();
  EXPECT_GT(Next(0.1), 0.0f);
  source_->Stop();
  EXPECT_EQ(Next(0.1), 0.0f);
  EXPECT_EQ(mixer_.Voices(), 0);
}

TEST_F(MixerTest, ASourcesOwnPauseHoldsOnlyItsVoice) {
  source_->clip = engine::AudioClip{"menu_music", 120};
  source_->Play();
  // Play and pause both come before the mixer's first look at the source, so the voice has to
  // begin in the held state.
  source_->Pause();
  EXPECT_EQ(Next(0.2), 0.0f);
  source_->UnPause();
  EXPECT_GT(Next(0.2), 0.0f);
}

TEST_F(MixerTest, EachStartIsHeardOnceEvenPastTheBoundedHistory) {
  // All 70 starts fall between two updates. The history keeps 64, so the other 6 are never voiced.
  for (int i = 0; i < 70; ++i) source_->PlayOneShot(engine::AudioClip{"footstep", 0.1f});
  mixer_.Update();
  EXPECT_EQ(mixer_.Voices(), 64) << "what history still holds";
  Next(0.3);
  EXPECT_EQ(mixer_.Voices(), 0);
  // The App may still list those starts, so the mixer has to know which ones it has already
  // played.
  Next(0.3);
  EXPECT_EQ(mixer_.Voices(), 0) << "nothing replays";
}

TEST_F(MixerTest, PitchPlaysAClipFaster) {
  source_->pitch = 2.0f;
  source_->PlayOneShot(engine::AudioClip{"alert", 0.4f});
  // At pitch 2 the clip needs 0.4 / 2 = 0.2 s, and the extra 0.01 s carries the voice past its
  // end.
  Next(0.21);
  EXPECT_EQ(mixer_.Voices(), 0) << "0.4 s of alert at double speed is over in 0.2 s";
}

}  // namespace
