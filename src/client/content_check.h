#pragma once
// prophunt --check-content: whether the content the game reads at start (the menu's files, the
// levels) and its fonts are all there, without opening a window. For a fresh install.
#include <string>

namespace client {

struct ContentCheck {
  bool ok = false;
  std::string message;  // one line: the folder read and what was found, or the first problem
};

ContentCheck CheckContent();

}  // namespace client
