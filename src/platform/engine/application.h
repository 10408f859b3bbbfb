#pragma once
// What the game knows of the application it runs in.
#include <string>
#include <vector>

namespace engine {

struct Application {
  std::string version = "1.0";
  std::string identifier = "com.studio.prophunt";
  // Links are recorded; a windowed client also hands them to the desktop.
  std::vector<std::string> openedUrls;
  bool quitRequested = false;

  void OpenURL(const std::string& url) { openedUrls.push_back(url); }
  void Quit() { quitRequested = true; }
};

}  // namespace engine
