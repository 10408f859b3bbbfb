#pragma once
// A private X display for window tests: starts Xvfb (Mesa's software OpenGL) on a free display
// number once per test binary, points DISPLAY at it and stops it when the binary ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

class XvfbDisplay {
 public:
  // The shared display; error() says why there is none.
  static XvfbDisplay& Shared() {
    static XvfbDisplay display;
    return display;
  }
  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }

  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      error_ = "fork failed";
      return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      waitpid(pid, nullptr, 0);
      error_ = "Xvfb did not start (is the xvfb package installed?)";
      return;
    }
    pid_ = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace test_support
