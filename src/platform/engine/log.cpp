/*
 * Keeps recent lines in memory for searching and, when echo is on, also prints them to stderr
 * through spdlog. The two outputs are independent, so a capacity of 0 still echoes. The free Write
 * function stamps text with the current App's scaled time and drops it when no App is current.
 */
#include "platform/engine/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/engine/app.h"

namespace engine {

namespace {
spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

Log::Log(std::string name) : name_(std::move(name)) {}
Log::~Log() = default;

void Log::Write(LogLevel level, std::string_view text, double time) {
  if (capacity_ > 0) {
    if (lines_.size() >= capacity_) lines_.pop_front();
    lines_.push_back(LogLine{level, std::string(text), time});
  }
  if (echo_ && level >= echo_level_) {
    if (!logger_) {
      // One stderr sink shared by every App of the process; each App names its lines.
      static auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
      logger_ = std::make_shared<spdlog::logger>(name_, sink);
      logger_->set_pattern("[%n %^%l%$] %v");
      // A new spdlog logger drops debug lines by default; echo_level_ has already done the
      // filtering.
      logger_->set_level(spdlog::level::debug);
    }
    // The text goes in as an argument, so braces inside it are not read as format fields.
    logger_->log(ToSpd(level), "{:.3f} {}", time, text);
  }
}

bool Log::Contains(std::string_view fragment, LogLevel level) const {
  for (auto& line : lines_)
    if (line.level >= level && line.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts lines, not occurrences: a line holding the fragment twice adds 1.
size_t Log::Count(std::string_view fragment) const {
  size_t n = 0;
  for (auto& line : lines_)
    if (line.text.find(fragment) != std::string::npos) ++n;
  return n;
}

void Write(LogLevel level, std::string_view text) {
  if (App* app = App::CurrentOrNull()) app->GetLog().Write(level, text, app->Time());
}

}  // namespace engine
