#pragma once
// Links the game opens go to the desktop's browser: only http and https addresses, handed to
// xdg-open as one argument with no shell between, so an address can never become a command.
#include <string>
#include <vector>

namespace client {

// True for an http:// or https:// address with a host and no spaces or control characters.
bool IsWebLink(const std::string& url);

class LinkOpener {
 public:
  ~LinkOpener();
  // Starts `program url` for a web link; anything else is refused. "" or why it was not opened.
  std::string Open(const std::string& url);
  // Collects the helpers that have finished.
  void Reap();

  std::string program = "xdg-open";
  int Running() const { return static_cast<int>(children_.size()); }

 private:
  std::vector<int> children_;
};

}  // namespace client
