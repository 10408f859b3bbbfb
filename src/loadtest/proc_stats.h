#pragma once
// CPU and memory figures of a process or one of its threads, read from /proc.
#include <optional>
#include <vector>

namespace loadtest {

// User + system CPU seconds of process `pid`, or of its thread `tid` when tid != 0.
std::optional<double> CpuSeconds(int pid, int tid = 0);
// Peak resident set size (VmHWM) of `pid` in KiB.
std::optional<long> PeakRssKb(int pid);
// Thread ids of `pid`.
std::vector<int> ThreadIds(int pid);
int CurrentThreadId();

}  // namespace loadtest
