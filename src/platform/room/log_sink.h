#pragma once
// Where the room service writes its log lines. The service never picks a logger itself: the
// App binding routes client lines to the App's log, the server executable to spdlog.
#include <cstdint>
#include <functional>
#include <string_view>

namespace room {

enum class LogLevel : uint8_t { Debug, Info, Warning, Error };
using LogSink = std::function<void(LogLevel, std::string_view)>;

}  // namespace room
