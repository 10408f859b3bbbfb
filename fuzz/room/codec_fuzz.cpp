// Arbitrary bytes into the value decoder and the relay's skip check. Whatever decodes must
// survive a round trip exactly, and skip and decode must agree on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/room/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  room::CodecLimits limits;
  limits.max_depth = 8;  // small limits reach the limit paths with short inputs
  limits.max_array = 64;
  limits.max_string = 64;
  limits.max_bytes = 64;
  limits.max_elements = 256;

  auto decoded = room::Decode(in, limits);
  room::Reader skip(in);
  auto span = skip.SkipValue(limits);
  const bool skip_whole = skip.ok() && skip.AtEnd();
  if (decoded.has_value() != skip_whole) std::abort();
  if (!decoded) return 0;
  if (span.size() != size) std::abort();
  if (room::CheckLimits(*decoded, limits) != room::CodecError::None) std::abort();
  room::Bytes again = room::Encode(*decoded);
  if (again.size() != room::EncodedSize(*decoded)) std::abort();
  // Shortest-form varints and 0/1 bools make the encoding canonical.
  if (again != room::Bytes(in.begin(), in.end())) std::abort();
  auto twice = room::Decode(again, limits);
  if (!twice || !(*twice == *decoded)) std::abort();
  (void)room::ToDebugString(*decoded);
  return 0;
}
