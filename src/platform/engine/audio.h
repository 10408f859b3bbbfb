#pragma once
// Audio state: clips, sources and the listener's master volume and global pause. Playback is
// modelled (what plays, how loud, for how long); the windowed client may voice it.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/engine/component.h"

namespace engine {

struct AudioClip {
  std::string name;     // empty = no clip
  float length = 1.0f;  // seconds
  explicit operator bool() const { return !name.empty(); }
};

// The listener: one per App.
struct AudioSettings {
  float masterVolume = 1.0f;  // AudioListener volume, 0..1
  bool paused = false;        // global pause: every source holds
};

class AudioSource : public Component {
 public:
  AudioClip clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  float maxDistance = 500.0f;  // beyond this the source is not heard

  void Play();
  void Stop();
  void Pause() { paused_ = true; }
  void UnPause() { paused_ = false; }
  bool IsPaused() const { return paused_; }  // its own pause, not the global one
  void PlayOneShot(const AudioClip& one_shot, float volume_scale = 1.0f);
  // Playing, active and enabled, and not held by a pause (its own or the global one).
  bool IsPlaying() const;
  bool IsAudible() const;
  float PlaybackTime() const { return position_; }
  // Clips started so far (Play and one-shots), beyond what History still holds.
  uint64_t PlayCount() const { return plays_; }

  // What this source started, newest last (bounded); tests and the client's mixer read it.
  struct Played {
    std::string clip;
    bool one_shot;
    double time;
    float volume_scale = 1.0f;
  };
  const std::deque<Played>& History() const { return history_; }

  void Awake() override;
  void Update() override;

 private:
  void Record(const std::string& name, bool one_shot, float volume_scale = 1.0f);
  bool playing_ = false;
  bool paused_ = false;
  float position_ = 0;
  uint64_t plays_ = 0;
  std::deque<Played> history_;
};

}  // namespace engine
