#pragma once
// PH_CHECK(condition, message): a broken invariant, a programmer error, stops the program with
// file:line, the condition and the message. Unlike assert it does not depend on NDEBUG, so the
// release builds of the simulator and of CI stop at the fault instead of running on in a state
// nobody reasoned about. Never for input: wire data, files and settings are checked and refused
// with a result, not checked here. Header-only, so libraries that link no engine can use it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace engine::check_detail {

[[noreturn]] inline void Failed(const char* file, int line, const char* condition,
                                std::string_view message) noexcept {
  std::fprintf(stderr, "%s:%d: check failed: %s: %.*s\n", file, line, condition,
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine::check_detail

// `message` is evaluated only when the check fails.
#define PH_CHECK(condition, message)                                                        \
  (__builtin_expect(static_cast<bool>(condition), 1)                                        \
       ? static_cast<void>(0)                                                               \
       : ::engine::check_detail::Failed(__FILE__, __LINE__, #condition, (message)))
