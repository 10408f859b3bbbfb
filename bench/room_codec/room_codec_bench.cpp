// Encoding and decoding the match's player list: 10 records of
// [int32 actor, string username, int32 kills, int32 deaths, int32 team, bool red, bool alive,
//  float propTime, int32 score]. Also the relay's check-without-decoding of the same payload,
// which is what the server pays per event.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "platform/room/codec.h"

namespace {

room::Value PlayerList() {
  room::ValueArray records;
  for (int32_t i = 0; i < 10; ++i) {
    records.push_back(room::MakeArray(i + 1, fmt::format("Player{}", 100 + i * 37), i * 3, i,
                                      int32_t{1 + i % 2}, i % 2 == 0, i != 4, 12.5f * i, i * 10));
  }
  return room::Value(std::move(records));
}

void BM_EncodePlayerList(benchmark::State& state) {
  const room::Value list = PlayerList();
  room::Bytes out;
  for (auto _ : state) {
    out.clear();
    room::Encode(list, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_EncodePlayerList);

void BM_DecodePlayerList(benchmark::State& state) {
  const room::Bytes wire = room::Encode(PlayerList());
  for (auto _ : state) {
    auto v = room::Decode(wire);
    if (!v) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}
BENCHMARK(BM_DecodePlayerList);

void BM_SkipPlayerList(benchmark::State& state) {
  const room::Bytes wire = room::Encode(PlayerList());
  const room::CodecLimits limits;
  for (auto _ : state) {
    room::Reader r(wire);
    auto span = r.SkipValue(limits);
    if (!r.ok()) state.SkipWithError("skip failed");
    benchmark::DoNotOptimize(span.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}
BENCHMARK(BM_SkipPlayerList);

}  // namespace

BENCHMARK_MAIN();
