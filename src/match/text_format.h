#pragma once
// Numbers as the match screens print them.
#include <cstdint>
#include <string>

namespace match {

// An integer in the custom format "00": at least two digits, a minus sign in front of the
// digits (-5 is "-05"), longer values in full (100 stays "100").
std::string Format00(int64_t value);
// "mm:ss" of a count of seconds: Format00(t / 60) + ":" + Format00(t % 60), both truncating
// toward zero as the clock does.
std::string MinutesSeconds(int32_t seconds);

}  // namespace match
