/*
 * Checks an address and hands it to a separate opener process, keeping the pid of every child
 * until it is collected. Open collects finished children before it checks and spawns, so the list
 * stays short, and the destructor blocks until the rest have exited.
 */
#include "client/links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace client {

bool IsWebLink(const std::string& url) {
  std::string lower(url.size(), ' ');
  std::transform(url.begin(), url.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t rest = 0;
  if (lower.rfind("https://", 0) == 0)
    rest = 8;
  else if (lower.rfind("http://", 0) == 0)
    rest = 7;
  else
    return false;
  if (rest >= url.size() || url[rest] == '/') return false;  // no host
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

LinkOpener::~LinkOpener() {
  for (int pid : children_) waitpid(pid, nullptr, 0);
}

std::string LinkOpener::Open(const std::string& url) {
  Reap();
  if (!IsWebLink(url)) return fmt::format("refused to open \"{}\": only http and https links", url);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()),
                             nullptr};
  pid_t pid = 0;
  if (int e = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); e != 0)
    return fmt::format("cannot start {}: {}", program, std::strerror(e));
  children_.push_back(pid);
  return {};
}

void LinkOpener::Reap() {
  // With WNOHANG, 0 means the child still runs; its pid or -1 drops the entry.
  std::erase_if(children_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace client
