#pragma once
// The size of the App's screen (window) in pixels; the windowed client writes it, headless Apps
// keep the default. Screen coordinates run from the bottom-left corner, y up.
#include "platform/base/math.h"

namespace engine {

class App;

struct Screen {
  // Seconds of no input before the device dims and sleeps; kNeverSleep keeps it awake.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  float width = 1920.0f;
  float height = 1080.0f;
  int sleepTimeout = kSystemSetting;  // the windowed client hands it to the desktop

  Vector2 Size() const { return Vector2(width, height); }
  static Screen& Of(App& app);
};

// Sets the screen size and re-applies the scaler of every canvas that scales with the screen.
void SetScreenSize(App& app, float width, float height);

}  // namespace engine
