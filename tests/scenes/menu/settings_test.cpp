// The settings panel of the menu scene, as a player reaches it, over the stored settings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <unistd.h>

#include "support/menu_scene_fixture.h"
#include "data/settings.h"
#include "data/stored_keys.h"
#include "platform/engine/audio.h"
#include "platform/engine/quality.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"

namespace {

using menu_test::Device;
using menu_test::DeviceOptions;

// A wrong path is recorded as a failure and yields an empty name, so the test goes on to its other
// checks without using a null object. An object that is found must have an Image.
std::string SpriteOf(Device& d, const std::string& path) {
  engine::GameObject* o = d.Find(path);
  EXPECT_NE(o, nullptr) << path;
  return o ? o->GetComponent<engine::Image>()->sprite.name : "";
}
// For a missing object the result is NAN, which equals no number, so the caller's comparison fails
// as well.
float SliderOf(Device& d, const std::string& path) {
  engine::GameObject* o = d.Find(path);
  EXPECT_NE(o, nullptr) << path;
  return o ? o->GetComponent<engine::Slider>()->value() : NAN;
}
// The background music follows the volume slider, so tests read its source to see what a setting
// really does to the sound.
engine::AudioSource& Music(Device& d) {
  return *d.menu().audioBG->GetComponent<engine::AudioSource>();
}
// Runs a frame before the tap so that the menu has started. A failed ASSERT leaves only this
// helper, not the test that called it.
void OpenSettings(Device& d) {
  d.Frame();
  d.Tap("Home/Settings");
  ASSERT_TRUE(d.Shown(d.menu().Settings));
}

TEST(MenuSettings, FreshInstallShowsMediumQualitySoundOnAndTheDefaultSliders) {
  Device d;
  OpenSettings(d);
  EXPECT_EQ(SpriteOf(d, "Settings/QualityLow"), "ui/uncheck");
  EXPECT_EQ(SpriteOf(d, "Settings/QualityMedium"), "ui/check");
  EXPECT_EQ(SpriteOf(d, "Settings/QualityHigh"), "ui/uncheck");
  // Quality levels count from 0, so the medium button stands for 1 and the high one for 2.
  EXPECT_EQ(d.app().Quality().GetQualityLevel(), 1);
  EXPECT_EQ(SpriteOf(d, "Settings/SoundButton"), "ui/sound_on");
  EXPECT_EQ(d.app().Audio().masterVolume, 1.0f);
  EXPECT_FLOAT_EQ(SliderOf(d, "Settings/VolumeSlider"), 0.7f);
  // The slider and the music are checked apart: the first shows what the panel displays, the
  // second that the value was applied.
  EXPECT_FLOAT_EQ(Music(d).volume, 0.7f);
  EXPECT_FLOAT_EQ(SliderOf(d, "Settings/SensitivitySlider"), 3.0f);
}

TEST(MenuSettings, TheSoundToggleMutesEverySoundAndTwiceReturnsToSoundOn) {
  Device d;
  OpenSettings(d);
  // The music has to be audible first, or the check that it falls silent would prove nothing.
  ASSERT_TRUE(Music(d).IsAudible());
  d.Tap("Settings/SoundButton");
  // The fallback passed to GetInt is the opposite of the expected value, here and after the second
  // tap, so a key that was never written fails the check.
  EXPECT_EQ(d.app().Settings().GetInt(data::keys::BGSound, 1), 0);
  EXPECT_EQ(SpriteOf(d, "Settings/SoundButton"), "ui/sound_off");
  EXPECT_EQ(d.app().Audio().masterVolume, 0.0f);
  EXPECT_FALSE(Music(d).IsAudible());
  EXPECT_FALSE(d.menu().audioSource->IsAudible()) << "the click source is muted too";
  d.Tap("Settings/SoundButton");
  EXPECT_EQ(d.app().Settings().GetInt(data::keys::BGSound, 0), 1);
  EXPECT_EQ(SpriteOf(d, "Settings/SoundButton"), "ui/sound_on");
  EXPECT_EQ(d.app().Audio().masterVolume, 1.0f);
  EXPECT_TRUE(Music(d).IsAudible());
}

TEST(MenuSettings, ChoicesSurviveARestartWithTheSameProfile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("prophunt_settings_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  DeviceOptions o;
  // The lambda keeps its own copy of the path and opens a store whenever it is called, so both
  // devices made from these options get separate stores over the same folder.
  o.settings = [dir] { return engine::OpenSettingsStore(dir); };
  {
    // The inner block ends the first device before the second one is made, so the later values can
    // only come from the folder.
    Device d(o);
    OpenSettings(d);
    d.Tap("Settings/QualityHigh");
    EXPECT_EQ(d.app().Quality().GetQualityLevel(), 2);
    EXPECT_EQ(d.app().Quality().Preset().shadowMapSize, 2048);
    d.Tap("Settings/SoundButton");
    {
      // SetValue is called directly and not through a tap, so the test has to enter the app's
      // scope itself.
      engine::App::Scope scope(d.app());
      d.Find("Settings/VolumeSlider")->GetComponent<engine::Slider>()->SetValue(0.25f);
    }
    EXPECT_FLOAT_EQ(Music(d).volume, 0.25f);
  }
  Device again(o);
  again.Frame();
  // Applied at the scene's start, before the panel is opened again.
  EXPECT_EQ(again.app().Quality().GetQualityLevel(), 2);
  EXPECT_EQ(again.app().Audio().masterVolume, 0.0f);
  EXPECT_FLOAT_EQ(Music(again).volume, 0.25f);
  OpenSettings(again);
  EXPECT_EQ(SpriteOf(again, "Settings/QualityHigh"), "ui/check");
  EXPECT_EQ(SpriteOf(again, "Settings/SoundButton"), "ui/sound_off");
  std::filesystem::remove_all(dir);
}

// Covers four kinds of bad value. A quality of 7 drops to the top level 2, a volume that is not a
// number falls back to 0.7, a sensitivity of -3 rises to 0.5, and a sound flag of 5 leaves the
// sound on.
TEST(MenuSettings, BadStoredValuesAreClampedWithALogLine) {
  DeviceOptions o;
  o.settings = [] {
    auto store = engine::MakeMemorySettingsStore();
    store->SetInt(data::keys::QualityLevel, 7);
    // Ordered comparisons with NaN are all false, so it has no nearest bound to be moved to, and
    // the default volume is expected in its place.
    store->SetFloat(data::keys::SFXVolume, std::numeric_limits<float>::quiet_NaN());
    store->SetFloat(data::keys::CameraSensitivity, -3);
    store->SetInt(data::keys::BGSound, 5);
    return store;
  };
  Device d(o);
  d.Frame();
  EXPECT_EQ(d.app().Quality().GetQualityLevel(), 2);
  // The corrected value must also be stored. The fallback 0 would show up if the key were gone.
  EXPECT_EQ(d.app().Settings().GetInt(data::keys::QualityLevel, 0), 2);
  EXPECT_TRUE(d.Logged("quality level 7 out of range; using 2"));
  EXPECT_FLOAT_EQ(Music(d).volume, 0.7f);
  EXPECT_FLOAT_EQ(d.app().Settings().GetFloat(data::keys::SFXVolume, 0), 0.7f);
  EXPECT_TRUE(d.Logged("stored SFXVolume nan out of range; using 0.7"));
  EXPECT_FLOAT_EQ(d.app().Settings().GetFloat(data::keys::CameraSensitivity, 0), 0.5f)
      << "written back clean for the look controller";
  EXPECT_TRUE(d.Logged("stored CameraSensitivity -3 out of range; using 0.5"));
  EXPECT_EQ(d.app().Audio().masterVolume, 1.0f) << "an unknown sound value changes nothing";
  OpenSettings(d);
  EXPECT_EQ(SpriteOf(d, "Settings/QualityHigh"), "ui/check");
  // One tap from the unknown value 5 has to end with full volume, not with a mute.
  d.Tap("Settings/SoundButton");
  EXPECT_EQ(d.app().Audio().masterVolume, 1.0f);
}

}  // namespace
