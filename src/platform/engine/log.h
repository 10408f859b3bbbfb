#pragma once
// Per-App log. Every line is kept in a bounded capture (tests read exact diagnostics from it)
// and, when echo is on, written to stderr through spdlog.
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  double time;  // game time of the App when written
};

class Log {
 public:
  explicit Log(std::string name);
  ~Log();

  void Write(LogLevel level, std::string_view text, double time);

  const std::deque<LogLine>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // True when some line of at least `level` contains `fragment`.
  bool Contains(std::string_view fragment, LogLevel level = LogLevel::Debug) const;
  size_t Count(std::string_view fragment) const;

  void SetEcho(bool echo) { echo_ = echo; }
  void SetEchoLevel(LogLevel level) { echo_level_ = level; }
  void SetCapacity(size_t lines) { capacity_ = lines; }

 private:
  std::string name_;
  std::deque<LogLine> lines_;
  size_t capacity_ = 100000;
  bool echo_ = false;
  LogLevel echo_level_ = LogLevel::Info;
  std::shared_ptr<spdlog::logger> logger_;
};

// The log of the App running now (App::Current()); silently dropped when none runs.
void Write(LogLevel level, std::string_view text);

template <class... A>
void LogInfo(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void LogWarning(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void LogError(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void LogDebug(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace engine
