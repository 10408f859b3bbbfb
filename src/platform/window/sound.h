#pragma once
// The App's audio state voiced: a mixer that follows every AudioSource (what it started, its
// pause, stop, loop, pitch, volume, mute; the listener's master volume and global pause) and
// attenuates each by its distance to the main camera, down to silence at the source's max
// distance. Clips are synthesised from their names (gunshot, footstep, alert, click, music...).
// Mixing runs on the game's thread into a buffer; the device only queues what was mixed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace engine {
class App;
class AudioSource;
}  // namespace engine

namespace window {

inline constexpr int kSampleRate = 48000;

// Mono samples at kSampleRate, peak below 1; never empty and never silent.
std::vector<float> SynthesizeClip(const std::string& name, float seconds);

// Gain of a source `distance` metres from the listener: 1 at the listener, falling linearly to
// 0 at `maxDistance`.
float DistanceGain(float distance, float maxDistance);

class Mixer {
 public:
  explicit Mixer(engine::App& app);
  ~Mixer();

  // Looks at the App's sources once (each frame): starts voices for what they started since
  // the last look and takes their volume, pitch and position.
  void Update();
  // Writes `frames` interleaved stereo frames, advancing every voice that is not held.
  void Mix(float* out, int frames);

  int Voices() const { return static_cast<int>(voices_.size()); }
  // The clip of a name (made on first use).
  const std::vector<float>& Clip(const std::string& name, float seconds);

 private:
  struct Voice {
    engine::Ref<engine::AudioSource> source;
    const std::vector<float>* pcm = nullptr;
    double position = 0;  // samples
    float pitch = 1;
    float volumeScale = 1;
    float gain = 0;
    bool loop = false;
    bool oneShot = false;
    bool held = false;
  };
  struct Seen {
    engine::Ref<engine::AudioSource> source;
    uint64_t plays = 0;
  };

  engine::App& app_;
  std::map<std::string, std::vector<float>> clips_;
  std::map<const engine::AudioSource*, Seen> seen_;
  std::vector<Voice> voices_;
};

// SDL2's audio output fed from a Mixer. Without an audio device the game runs silent.
class AudioDevice {
 public:
  // Null with *error when no output could be opened.
  static std::unique_ptr<AudioDevice> Open(Mixer& mixer, std::string* error);
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Mixes and queues until `seconds` of sound wait in the device.
  void Feed(double seconds = 0.06);

 private:
  AudioDevice(Mixer& mixer, uint32_t device) : mixer_(mixer), device_(device) {}
  Mixer& mixer_;
  uint32_t device_;
  std::vector<float> buffer_;
};

}  // namespace window
