/*
 * Reads process and thread figures from the text files under /proc, opening them afresh on each
 * call so that callers can sample over time. A file that can't be opened gives nullopt or an empty
 * list, as happens once the process has gone.
 */
#include "loadtest/proc_stats.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace loadtest {

std::optional<double> CpuSeconds(int pid, int tid) {
  std::string path = tid != 0
                         ? "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat"
                         : "/proc/" + std::to_string(pid) + "/stat";
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name may hold spaces and parentheses; fields restart after the last ')'.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips the parenthesis and the space after it, so the first field read is the state, number 3.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After ')' the fields are numbered from 3 (state); utime is 14, stime 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  static const long ticks = sysconf(_SC_CLK_TCK);
  // Both counters are in clock ticks: with 100 ticks a second, 250 user and 50 system ticks give
  // 3.0 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(ticks);
}

std::optional<long> PeakRssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind from position 0 is a prefix test; stol skips the padding and stops before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

std::vector<int> ThreadIds(int pid) {
  std::vector<int> ids;
  std::string path = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return ids;
  while (dirent* entry = readdir(dir)) {
    // Leaves out "." and "..", since the other entries are named by thread id.
    if (entry->d_name[0] != '.') ids.push_back(std::atoi(entry->d_name));
  }
  closedir(dir);
  return ids;
}

int CurrentThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}

}  // namespace loadtest
