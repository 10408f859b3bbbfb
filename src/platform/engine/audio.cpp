/*
 * Models playback as a clock, without making sound: Play and PlayOneShot record what started, and
 * Update moves the position on for as long as IsPlaying holds. A one-shot leaves only a history
 * entry, so it neither disturbs the current clip nor shows in IsPlaying.
 */
#include "platform/engine/audio.h"

#include "platform/engine/app.h"

namespace engine {

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::Play() {
  if (!clip) return;
  playing_ = true;
  paused_ = false;
  position_ = 0;
  Record(clip.name, false);
}

void AudioSource::Stop() {
  playing_ = false;
  position_ = 0;
}

void AudioSource::PlayOneShot(const AudioClip& one_shot, float volume_scale) {
  if (one_shot) Record(one_shot.name, true, volume_scale);
}

bool AudioSource::IsPlaying() const {
  // A source on an inactive object (or disabled) is silent; it resumes where it was.
  return playing_ && !paused_ && !app().Audio().paused && IsActiveAndEnabled();
}

bool AudioSource::IsAudible() const {
  return IsPlaying() && !mute && volume > 0 && app().Audio().masterVolume > 0;
}

void AudioSource::Update() {
  if (!IsPlaying()) return;
  // Unscaled time, so a time scale of 0 does not hold sound. At pitch 2 a 1-second clip ends after
  // half a second.
  position_ += app().UnscaledDeltaTime() * pitch;
  if (position_ >= clip.length) {
    if (loop) {
      position_ = 0;
    } else {
      playing_ = false;
      position_ = 0;
    }
  }
}

void AudioSource::Record(const std::string& name, bool one_shot, float volume_scale) {
  if (history_.size() >= 64) history_.pop_front();
  history_.push_back(Played{name, one_shot, app().Time(), volume_scale});
  ++plays_;
}

}  // namespace engine
