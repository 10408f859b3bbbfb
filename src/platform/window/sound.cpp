/*
 * Makes clips in code from their names and mixes the playing ones into a stereo stream for SDL.
 * SynthesizeClip picks a recipe by words in the name and evens out its peak; Mixer caches the
 * result. Update reads the engine's audio sources and turns new plays into voices with gain and
 * pitch, Mix advances those voices and writes samples, and AudioDevice::Feed pulls from Mix until
 * enough is queued. Update has to run for changes in the sources to be heard, because Mix looks
 * only at the voices.
 */
#include "platform/window/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace window {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

bool Has(const std::string& name, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (name.find(w) != std::string::npos) return true;
  return false;
}

uint32_t Hash(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// A reproducible noise source per clip.
struct Noise {
  uint32_t state;
  float Next() {
    state = state * 1664525u + 1013904223u;
    // Drops the weaker low bits and maps the remaining 24 to a range from -1 to just below 1: 0
    // gives -1 and 8388608 gives 0.
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

std::vector<float> Make(float seconds) {
  // The floor of 0.02 s keeps clips from being empty, which the division in Chirp and the wrap in
  // Mix depend on.
  return std::vector<float>(static_cast<size_t>(std::max(0.02f, seconds) * kSampleRate), 0.0f);
}

float T(size_t i) { return static_cast<float>(i) / kSampleRate; }

std::vector<float> Gunshot(Noise& n) {
  std::vector<float> v = Make(0.35f);
  float low = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const float t = T(i);
    low += (n.Next() - low) * 0.15f;
    v[i] = n.Next() * std::exp(-t * 30.0f) * 0.6f + low * std::exp(-t * 9.0f) * 1.5f +
           std::sin(kTau * 70.0f * t) * std::exp(-t * 14.0f) * 0.5f;
  }
  return v;
}

std::vector<float> Footstep(Noise& n) {
  std::vector<float> v = Make(0.12f);
  float low = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    low += (n.Next() - low) * 0.08f;
    v[i] = low * std::exp(-T(i) * 40.0f) * 3.0f;
  }
  return v;
}

std::vector<float> Chirp(float seconds, float from, float to) {
  std::vector<float> v = Make(seconds);
  float phase = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const float k = static_cast<float>(i) / static_cast<float>(v.size());
    // The phase is summed step by step so the pitch can glide without jumps; the sine of the
    // current frequency times t would sweep too far.
    phase += kTau * (from + (to - from) * k) / kSampleRate;
    // Rises over the first 1/40 of the clip, then falls to near 0 at the end, so Alert can join
    // two of these.
    const float env = std::min(1.0f, k * 40.0f) * (1.0f - k);
    v[i] = (std::sin(phase) * 0.7f + std::sin(phase * 2.0f) * 0.2f) * env * 0.6f;
  }
  return v;
}

std::vector<float> Alert() {
  // Two rising notes, the second higher: it should carry across a room.
  std::vector<float> a = Chirp(0.18f, 880.0f, 990.0f), b = Chirp(0.22f, 1320.0f, 1480.0f);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<float> Click() {
  std::vector<float> v = Make(0.04f);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = std::sin(kTau * 2000.0f * T(i)) * std::exp(-T(i) * 120.0f) * 0.5f;
  return v;
}

std::vector<float> Thud(Noise& n) {
  std::vector<float> v = Make(0.4f);
  for (size_t i = 0; i < v.size(); ++i) {
    const float t = T(i);
    // As the frequency falls inside the product with t, the heard pitch falls twice as fast: 90 -
    // 120t, which is 42 Hz at 0.4 s.
    v[i] = (std::sin(kTau * (90.0f - 60.0f * t) * t) * 0.7f + n.Next() * 0.1f) * std::exp(-t * 8.0f);
  }
  return v;
}

std::vector<float> Reload(Noise& n) {
  std::vector<float> v = Make(0.5f);
  for (float at : {0.0f, 0.3f}) {
    const size_t start = static_cast<size_t>(at * kSampleRate);
    for (size_t i = 0; start + i < v.size() && i < 2400; ++i)
      v[start + i] += n.Next() * std::exp(-T(i) * 90.0f) * 0.6f;
  }
  return v;
}

std::vector<float> Music(float seconds) {
  // A slow arpeggio over four chords; whole bars so the loop joins without a click.
  const float bar = 2.0f;
  // A length of 11 s gives 5.5, rounded to 6 bars or 12 s; the result stays between 4 and 8 bars.
  const float bars = std::max(4.0f, std::round(std::min(seconds, 16.0f) / bar));
  std::vector<float> v = Make(bars * bar);
  const float chords[4][3] = {{220.0f, 261.6f, 329.6f},
                              {174.6f, 220.0f, 261.6f},
                              {196.0f, 246.9f, 293.7f},
                              {164.8f, 207.7f, 246.9f}};
  const float note = bar / 8.0f;
  for (size_t i = 0; i < v.size(); ++i) {
    const float t = T(i);
    const int b = static_cast<int>(t / bar) % 4;
    // Counts over the whole piece, not per bar: the second bar opens at step 8, which is its
    // chord's third note. The last three of every six steps repeat the chord an octave up.
    const int step = static_cast<int>(t / note);
    const float local = t - static_cast<float>(step) * note;
    const float f = chords[b][step % 3] * (step % 6 >= 3 ? 2.0f : 1.0f);
    const float env = std::min(1.0f, local * 200.0f) * std::exp(-local * 5.0f);
    const float pad = std::sin(kTau * chords[b][0] * 0.5f * t) * 0.12f;
    v[i] = (std::sin(kTau * f * t) * 0.3f + std::sin(kTau * 2.0f * f * t) * 0.08f) * env + pad;
  }
  return v;
}

std::vector<float> Shape(const std::string& raw, float seconds) {
  std::string name = raw;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  Noise n{Hash(name) | 1u};
  // The first match wins, so the order matters: footstep_loop becomes music, not a step.
  if (Has(name, {"music", "theme", "loop"})) return Music(seconds);
  if (Has(name, {"shot", "fire", "gun", "shoot"})) return Gunshot(n);
  if (Has(name, {"step", "walk", "foot"})) return Footstep(n);
  if (Has(name, {"alert", "emote", "whistle"})) return Alert();
  if (Has(name, {"click", "button", "ui"})) return Click();
  if (Has(name, {"reload", "empty"})) return Reload(n);
  if (Has(name, {"dump", "land", "thud", "melee"})) return Thud(n);
  if (Has(name, {"death", "die", "pain", "hurt"})) return Chirp(0.7f, 600.0f, 150.0f);
  // Anything else: a short tone of its own pitch, so no clip is ever silent.
  return Chirp(std::clamp(seconds, 0.1f, 0.6f), 300.0f + static_cast<float>(Hash(name) % 600), 400.0f);
}

}  // namespace

std::vector<float> SynthesizeClip(const std::string& name, float seconds) {
  // Every clip peaks at one level: loudness is the sources' business.
  std::vector<float> v = Shape(name, seconds);
  float peak = 0;
  for (float s : v) peak = std::max(peak, std::abs(s));
  if (peak > 0)
    for (float& s : v) s *= 0.8f / peak;
  return v;
}

float DistanceGain(float distance, float maxDistance) {
  if (maxDistance <= 0) return 0;
  // A linear fall: at 5 of 20 the gain is 0.75, and from 20 on it is 0.
  return std::clamp(1.0f - distance / maxDistance, 0.0f, 1.0f);
}

Mixer::Mixer(engine::App& app) : app_(app) {}
Mixer::~Mixer() = default;

// Cached by name alone, so seconds matters only on the first request. Voices keep pointers to the
// returned samples, so entries must not move or go away while one plays.
const std::vector<float>& Mixer::Clip(const std::string& name, float seconds) {
  auto it = clips_.find(name);
  if (it == clips_.end()) it = clips_.emplace(name, SynthesizeClip(name, seconds)).first;
  return it->second;
}

void Mixer::Update() {
  engine::App::Scope scope(app_);
  const engine::AudioSettings& settings = app_.Audio();
  engine::Vector3 listener(0);
  if (engine::Camera* camera = engine::Camera::Main()) listener = camera->transform().Position();

  // What each source started since the last look.
  for (engine::AudioSource* s : app_.Objects().FindObjectsOfType<engine::AudioSource>()) {
    Seen& seen = seen_[s];
    if (seen.source.Get() != s) seen = Seen{s, 0};  // a new source at a reused address
    // Plays since the last Update. With 5 plays now, 3 seen and 8 in the history, entries 6 and 7
    // start; plays that have already left the history are skipped.
    const uint64_t fresh = s->PlayCount() - seen.plays;
    seen.plays = s->PlayCount();
    const auto& history = s->History();
    const size_t count = static_cast<size_t>(std::min<uint64_t>(fresh, history.size()));
    for (size_t i = history.size() - count; i < history.size(); ++i) {
      const engine::AudioSource::Played& p = history[i];
      if (!p.one_shot)  // a new Play restarts the source's own voice
        std::erase_if(voices_, [&](const Voice& v) { return !v.oneShot && v.source.Get() == s; });
      Voice v;
      v.source = s;
      v.pcm = &Clip(p.clip, p.one_shot ? 1.0f : s->clip.length);
      v.oneShot = p.one_shot;
      v.volumeScale = p.volume_scale;
      voices_.push_back(v);
    }
  }
  std::erase_if(seen_, [](const auto& kv) { return !kv.second.source; });

  std::erase_if(voices_, [&](Voice& v) {
    engine::AudioSource* s = v.source.Get();
    if (!s) return !v.oneShot;  // a one-shot outlives its source at its last loudness
    if (!v.oneShot) {
      // Under a global pause a source that reads as not playing keeps its voice, so it can go on
      // later.
      if (!s->IsPlaying() && !s->IsPaused() && !settings.paused) return true;  // stopped
      v.loop = s->loop;
    }
    v.held = settings.paused || s->IsPaused();
    // A pitch of 0 or less would leave the voice stuck or step it backwards out of the samples.
    v.pitch = std::max(0.01f, s->pitch);
    const float distance = glm::length(s->transform().Position() - listener);
    v.gain = s->mute ? 0.0f
                     : s->volume * v.volumeScale * settings.masterVolume *
                           DistanceGain(distance, s->maxDistance);
    return false;
  });
  // Voices without a source skipped the update above, so only the global pause reaches them.
  for (Voice& v : voices_)
    if (!v.source) v.held = settings.paused;
}

void Mixer::Mix(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  for (Voice& v : voices_) {
    if (v.held) continue;
    const std::vector<float>& pcm = *v.pcm;
    const double length = static_cast<double>(pcm.size());
    for (int i = 0; i < frames; ++i) {
      if (v.position >= length) {
        if (!v.loop) break;
        v.position = std::fmod(v.position, length);
      }
      const size_t a = static_cast<size_t>(v.position);
      // Position 2.25 mixes 0.75 of sample 2 with 0.25 of sample 3. The last sample blends into
      // the first in a loop and into itself otherwise.
      const size_t b = a + 1 < pcm.size() ? a + 1 : (v.loop ? 0 : a);
      const float k = static_cast<float>(v.position - static_cast<double>(a));
      const float sample = (pcm[a] * (1.0f - k) + pcm[b] * k) * v.gain;
      out[2 * i] += sample;
      out[2 * i + 1] += sample;
      v.position += v.pitch;
    }
  }
  // Clamped after summing, as two full-gain clips peaking at 0.8 can reach 1.6.
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  std::erase_if(voices_, [](const Voice& v) {
    return !v.loop && !v.held && v.position >= static_cast<double>(v.pcm->size());
  });
}

std::unique_ptr<AudioDevice> AudioDevice::Open(Mixer& mixer, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = fmt::format("no sound: {}", SDL_GetError());
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  // No callback is set, so samples go in through SDL_QueueAudio. Allowing no changes makes SDL
  // convert if the hardware differs, so Mix can count on this format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) {
    *error = fmt::format("no sound output: {}", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return std::unique_ptr<AudioDevice>(new AudioDevice(mixer, id));
}

AudioDevice::~AudioDevice() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Feed(double seconds) {
  constexpr int kChunk = 512;
  const uint32_t bytesPerFrame = 2 * sizeof(float);
  const uint32_t target = static_cast<uint32_t>(seconds * kSampleRate) * bytesPerFrame;
  buffer_.resize(2 * kChunk);
  // Only whole chunks are queued, so the queue may end above the target: from empty, 2400 frames
  // (19200 bytes) take five chunks of 4096 bytes, or 2560 frames.
  while (SDL_GetQueuedAudioSize(device_) < target) {
    mixer_.Mix(buffer_.data(), kChunk);
    SDL_QueueAudio(device_, buffer_.data(), kChunk * bytesPerFrame);
  }
}

}  // namespace window
